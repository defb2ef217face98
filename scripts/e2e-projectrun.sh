#!/usr/bin/env bash
# End to end: a console application item of a project runs with the document's whole text on its
# standard input and its output in the output panel, as a console tool does; saving a large project
# shows its progress window and writes the same bytes back. Screenshots in the build folder.
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-projectrun Xvfb xdotool import python3

export ASAN_OPTIONS=detect_leaks=0
settings="$XDG_DATA_HOME/Qarvin v3/XML/Setting.xml"
shots="$here/$build/e2e-projectrun"
mkdir -p "$shots"

# The first run makes the data folder; then keys: Ctrl+Alt+E runs the selected project item,
# Ctrl+Alt+O shows the output panel, Ctrl+Alt+S saves the project, Ctrl+Alt+T toggles the project
# panel (showing it focuses the tree).
mkdir -p "$work/r"
start "$work/r"
window "Untitled1 - Qarvin" >/dev/null
xdotool key ctrl+q
wait_exit
[ -f "$settings" ] || fail "no settings file"
python3 - "$settings" <<'PY'
import sys
path = sys.argv[1]
s = open(path, encoding='utf-8').read()
keys = '<ExecP Key="49221"/><OutputPanel Key="49231"/><ProjectSaveP Key="49235"/><TreePanel Key="49236"/>'
s = s.replace('<Keys>', '<Keys>' + keys, 1)
open(path, 'w', encoding='utf-8').write(s)
PY

# A project file built here byte for byte: signature, tree text, one record per item.
# project OUT CAPTION KIND:CAPTION:PATH:APPPATH:WORKDIR:FLAGS ...
project() {
  python3 - "$@" <<'PY'
import sys
out, caption, items = sys.argv[1], sys.argv[2], sys.argv[3:]
le = lambda s: s.encode('utf-16-le')
st = lambda s: len(le(s)).to_bytes(2, 'little') + le(s)
def rec(kind, path='', app='', workdir='', flags=0):
    return (bytes([kind, 0]) + st(path) + st(app) + st(workdir) + st('') + st('') + st('') + b'\0' + bytes(4)
            + int(flags).to_bytes(4, 'little'))
if items and items[0].startswith('many:'):
    n = int(items[0][5:])
    items = ['8:file%06d.txt:/nowhere/file%06d.txt:::0' % (i, i) for i in range(n)]
lines, records = [caption + '\r\n'], [rec(0)]
for item in items:
    kind, cap, path, app, workdir, flags = item.split(':')
    lines.append('\t' + cap + '\r\n')
    records.append(rec(int(kind), path, app, workdir, flags))
lines.append('ごみ箱\r\n')
records.append(rec(1))
text = b'\xff\xfe' + le(''.join(lines))
open(out, 'wb').write(b'\xfe\x83\xff\xff' + len(text).to_bytes(4, 'little') + text + b''.join(records))
PY
}

# 1. The console application item: "tool.sh" copies its input to a file and says so on both streams.
cat >"$work/r/tool.sh" <<EOF2
#!/bin/sh
cat >"$work/r/received.txt"
echo "tool: \$(wc -l <"$work/r/received.txt") lines received"
echo "tool: a word on standard error" >&2
EOF2
chmod +x "$work/r/tool.sh"
printf 'first line\nsecond 行\n' >"$work/r/doc.txt"
# Flags 9: console, standard input the whole text.
project "$work/r/run.qapd" Run "9:tool.sh::$work/r/tool.sh:$work/r:9"
start "$work/r" doc.txt run.qapd
win=$(window "doc.txt - Qarvin")
xdotool key ctrl+alt+o
sleep 0.5
# The tree takes the focus when its panel is shown again; the root is selected: the item below it.
xdotool key ctrl+alt+t
sleep 0.4
xdotool key ctrl+alt+t
sleep 0.4
xdotool key Down
sleep 0.3
xdotool key ctrl+alt+e
window "確認" >/dev/null
shot e2e-projectrun/1-run-question.png
xdotool key alt+y
expect_bytes "$work/r/received.txt" "$work/r/doc.txt"
sleep 1
window "doc.txt - Qarvin" >/dev/null
shot e2e-projectrun/2-console-item-output.png
xdotool key ctrl+q
wait_exit
echo "e2e-projectrun: the console item got the whole text; its output is in 2-console-item-output.png"

# 2. A large project: the save shows its progress window and writes the same bytes.
project "$work/r/big.qapd" Big many:400000
cp "$work/r/big.qapd" "$work/r/expected-big.qapd"
start "$work/r" big.qapd
win=$(window "Untitled1 - Qarvin")
sleep 1
: >"$work/r/big.qapd"
xdotool key ctrl+alt+s
progress=""
for _ in $(seq 100); do
  progress=$(xdotool search --onlyvisible --name "プロジェクトの保存" 2>/dev/null | head -1 || true)
  [ -n "$progress" ] && break
  sleep 0.05
done
[ -n "$progress" ] && shot e2e-projectrun/3-save-progress.png
expect_bytes "$work/r/big.qapd" "$work/r/expected-big.qapd"
[ -n "$progress" ] || fail "no progress window while the large project was saved"
no_window "プロジェクトの保存"
# Without a window manager the keyboard focus does not come back when the progress window goes.
xdotool mousemove --window "$win" 500 250 click 1
sleep 0.3
xdotool key ctrl+q
# Taking down 400 000 items in a sanitizer build takes longer than the shared thirty seconds.
for _ in $(seq 1200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
wait_exit
echo "e2e-projectrun: the large project saved behind its progress window, byte for byte"
