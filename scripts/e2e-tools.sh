#!/usr/bin/env bash
# End to end: external tools and input completion in the real program under a virtual X server. Tools
# registered in the settings run on a document that sits in a folder and under a name made of shell
# syntax: the whole text reaches a tool byte for byte, nothing of the names is ever run, a long tool's
# output arrives while typing goes on, typing and saving go on while a tool floods the output panel,
# and a waited-for tool holds the window's input until it ends.
# Then "ret" Ctrl+Space Enter completes to "return". Screenshots in the build folder (e2e-tools/).
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-tools Xvfb xdotool import

export ASAN_OPTIONS=detect_leaks=0
data="$XDG_DATA_HOME/Qarvin v3"
settings="$data/XML/Setting.xml"

# Stand-ins first in PATH: "x" would be run by a "$(x)" that escaped its quotes, xdg-open logs what
# it is asked to open.
mkdir -p "$work/bin"
printf '#!/bin/sh\ntouch "%s/EXECUTED"\n' "$work" >"$work/bin/x"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/xdg-open.log"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/x" "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

# The user's data folder as a first start makes it, with five tools on F7..F11 and the output panel shown.
mkdir -p "$XDG_DATA_HOME"
cp -r "$here/$build/_Data" "$data"
tools='<Tools>'
tools+='<Tool Name="WriteAll" Key="118" Src="tee" Param="%n.out" WorkDir="%d" Console="True" ImputMode="2"/>'
tools+='<Tool Name="Names" Key="119" Src="/bin/echo" Param="[%f] &quot;[%n]&quot; '"'"'[%d]'"'"'" WorkDir="%d" Console="True" ImputMode="0"/>'
tools+='<Tool Name="Long" Key="120" Src="sh" Param="-c '"'"'for i in 1 2 3 4 5 6 7 8; do echo tick $i; echo $i &gt;&gt; ticks.log; sleep 0.5; done'"'"'" WorkDir="%d" Console="True" ImputMode="0"/>'
tools+='<Tool Name="Flood" Key="122" Src="sh" Param="-c '"'"': &gt; flooding; while [ ! -e stop ]; do seq 1 20000; done; echo flood over; : &gt; over'"'"'" WorkDir="%d" Console="True" ImputMode="0"/>'
tools+='<Tool Name="Wait" Key="121" Src="sleep" Param="%W3" WorkDir="" Console="False" ImputMode="0"/>'
tools+='</Tools>'
python3 - "$settings" "$tools" <<'PY'
import sys
path, tools = sys.argv[1], sys.argv[2]
s = open(path, encoding="utf-8").read()
s = s.replace("<Tools/>", tools)
s = s.replace('<OutputPanel Parent="DockTabBottom" DockPos="2" DockRow="0" DockWidth="400" DockHeight="160" FloatWidth="400" FloatHeight="160" Visible="False"/>',
              '<OutputPanel Parent="DockTabBottom" DockPos="2" DockRow="0" DockWidth="400" DockHeight="160" FloatWidth="400" FloatHeight="160" Visible="True"/>')
open(path, "w", encoding="utf-8").write(s)
PY
grep -q 'Name="WriteAll"' "$settings" || fail "the tools did not reach the settings file"

# ---- a hostile folder and file name
dir="$work/q'\"\$(x) dir"
file="$dir/a'; touch pwned #.txt"
mkdir -p "$dir"
printf 'first line\nsecond "quoted" $HOME `x`\n\ttabbed 日本語\n' >"$file"
cp "$file" "$work/expected-out"
start "$work" "$file"
w=$(window "pwned #.txt - Qarvin")
xdotool windowsize "$w" 1000 700
sleep 0.5

xdotool key F7
expect_bytes "$file.out" "$work/expected-out"
xdotool key F8
sleep 1.5
shot e2e-tools/hostile-names.png
[ -e "$work/EXECUTED" ] && fail "a file name was run as a command"
find "$work" -name pwned | grep -q . && fail "a file name was run as a command (pwned)"

# ---- typing goes on while a long tool prints; its output arrives line by line
xdotool key F9
sleep 1
xdotool key ctrl+End
xdotool type --delay 50 'typed meanwhile'
xdotool key ctrl+s
printf 'first line\nsecond "quoted" $HOME `x`\n\ttabbed 日本語\ntyped meanwhile' >"$work/expected-typed"
expect_bytes "$file" "$work/expected-typed"
ticks=$(wc -l <"$dir/ticks.log")
[ "$ticks" -lt 8 ] || fail "the save waited for the tool to end ($ticks ticks)"
shot e2e-tools/long-tool-running.png
for _ in $(seq 100); do [ "$(wc -l <"$dir/ticks.log")" -ge 8 ] && break; sleep 0.1; done
sleep 1
shot e2e-tools/long-tool-done.png

# ---- a waited-for tool: keys during the wait never reach the text; afterwards they do
xdotool key F10
sleep 0.8
xdotool type --delay 50 'lost'
sleep 3
xdotool key ctrl+End
xdotool type --delay 50 ' kept'
xdotool key ctrl+s
printf 'first line\nsecond "quoted" $HOME `x`\n\ttabbed 日本語\ntyped meanwhile kept' >"$work/expected-wait"
expect_bytes "$file" "$work/expected-wait"

# ---- a tool that floods the panel until it is told to stop: typing and saving go on meanwhile, and
# its last line arrives after the flood
xdotool key F11
for _ in $(seq 50); do [ -e "$dir/flooding" ] && break; sleep 0.1; done
[ -e "$dir/flooding" ] || fail "the flooding tool did not start"
sleep 1
xdotool key ctrl+End
xdotool type --delay 50 ' flooded'
xdotool key ctrl+s
printf 'first line\nsecond "quoted" $HOME `x`\n\ttabbed 日本語\ntyped meanwhile kept flooded' >"$work/expected-flood"
expect_bytes "$file" "$work/expected-flood"
shot e2e-tools/flooding.png
: >"$dir/stop"
for _ in $(seq 100); do [ -e "$dir/over" ] && break; sleep 0.1; done
[ -e "$dir/over" ] || fail "the flooding tool did not end"
sleep 1.5
shot e2e-tools/flood-over.png

# ---- the tool dialog: ツール → ツール → ツールの設定
xdotool key alt+t
sleep 0.5
xdotool key Return
sleep 0.5
xdotool key Up Return
sleep 1
shot e2e-tools/tool-set-dialog.png
xdotool search --onlyvisible --name "ツールの設定" >/dev/null 2>&1 || fail "the tool dialog did not open"
xdotool key Escape
no_window "ツールの設定"
shot e2e-tools/after-dialog.png
w=$(window "pwned #.txt - Qarvin")
xdotool key ctrl+q
wait_exit

# ---- completion: "ret" Ctrl+Space Enter gives "return" (Ctrl+Space first switches completion on)
mkdir -p "$work/c"
: >"$work/c/comp.cpp"
printf 'return' >"$work/expected-comp"
start "$work/c" "$work/c/comp.cpp"
window "comp.cpp - Qarvin" >/dev/null
xdotool key ctrl+space
sleep 0.3
xdotool type --delay 80 'ret'
xdotool key ctrl+space
sleep 1
shot e2e-tools/completion-popup.png
xdotool key Return
sleep 0.5
xdotool key ctrl+s
expect_bytes "$work/c/comp.cpp" "$work/expected-comp"
xdotool key ctrl+q
wait_exit
[ -e "$work/EXECUTED" ] && fail "a file name was run as a command"
[ -s "$work/xdg-open.log" ] && fail "something was handed to xdg-open: $(cat "$work/xdg-open.log")"
echo "e2e-tools: tools ran on hostile names without running them, output arrived while typing, the wait held input, completion gave return"
