#!/usr/bin/env bash
# End to end: starts the real program under a virtual X server with a private home and XDG folders,
# drives it with xdotool and checks the bytes on disk.
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e Xvfb xdotool iconv

# The leak checker would report the X libraries' process-lifetime allocations; these runs test behaviour.
export ASAN_OPTIONS=detect_leaks=0

# 1. Japanese typed into a Shift-JIS CR LF file, saved with the key map's Ctrl+S.
mkdir -p "$work/d0"
file="$work/d0/nihongo.txt"
printf '日本語のテキスト\r\n二行目\r\n' | iconv -f UTF-8 -t CP932 >"$file"
printf '日本語のテキスト\r\n二行目です。ok\r\n' | iconv -f UTF-8 -t CP932 >"$work/expected"
start "$work/d0" "$file"
window "nihongo.txt - Qarvin" >/dev/null
# Down to the second line, to its end, then type Japanese and ASCII text.
xdotool key --delay 50 ctrl+Home Down End
xdotool type --delay 60 'です。ok'
sleep 0.3
xdotool key ctrl+s
expect_bytes "$file" "$work/expected"
xdotool key ctrl+q
wait_exit
[ -f "$XDG_DATA_HOME/Qarvin v3/XML/Setting.xml" ] || fail "the first run made no data folder"
echo "e2e: typed, saved as Shift-JIS with CR LF, bytes match"

# 2. A line and column from the command line, then a second start from another folder.
mkdir -p "$work/d1" "$work/d2"
for i in $(seq -w 1 12); do printf 'line%sabcdef\n' "$i"; done >"$work/d1/a.txt"
sed 's/^line10abcdef$/lineX10abcdef/' "$work/d1/a.txt" >"$work/expected"
start "$work/d1" a.txt /r10 /c5
first_pid=$app_pid
window "a.txt - Qarvin" >/dev/null
xdotool type --delay 60 'X'
sleep 0.2
xdotool key ctrl+s
expect_bytes "$work/d1/a.txt" "$work/expected"
echo "e2e: /r10 /c5 put the caret on line 10, column 5"

printf 'second\n' >"$work/d2/b.txt"
before=$(date +%s%N)
(cd "$work/d2" && "$program" b.txt) >"$work/second.log" 2>&1 || fail "the second start failed: $(cat "$work/second.log")"
after=$(date +%s%N)
kill -0 "$first_pid" 2>/dev/null || fail "the first instance ended"
window "b.txt - Qarvin" >/dev/null
echo "e2e: a second start from another folder handed b.txt over and ended ($(( (after - before) / 1000000 )) ms)"

# 3. The close question: Yes saves and the program ends.
xdotool key --delay 50 ctrl+End
xdotool type --delay 60 'more'
sleep 0.2
printf 'second\nmore' >"$work/expected"
xdotool key ctrl+q
window "確認" >/dev/null
xdotool key Return
expect_bytes "$work/d2/b.txt" "$work/expected"
wait_exit
echo "e2e: the close question's Yes saved b.txt and the program ended"

# 4. Five tabs; closing the active middle one activates its left neighbour.
mkdir -p "$work/d3"
for i in 1 2 3 4 5; do printf 'tab %s\n' "$i" >"$work/d3/t$i.txt"; done
start "$work/d3" t1.txt t2.txt t3.txt t4.txt t5.txt
window "t5.txt - Qarvin" >/dev/null
xdotool key --delay 100 ctrl+shift+Tab ctrl+shift+Tab
window "t3.txt - Qarvin" >/dev/null
xdotool key ctrl+w
window "t2.txt - Qarvin" >/dev/null
sleep 0.3
if command -v import >/dev/null; then
  import -window root "$here/$build/e2e-main-window.png" 2>/dev/null || true
  echo "e2e: screenshot in $build/e2e-main-window.png"
  # The save dialog with its encoding, line-end and folder panel.
  xdotool key ctrl+shift+s
  window "名前を付けて保存" >/dev/null
  import -window root "$here/$build/e2e-save-dialog.png" 2>/dev/null || true
  xdotool key Escape
  sleep 0.3
  window "t2.txt - Qarvin" >/dev/null  # no window manager gives the focus back
fi
xdotool key ctrl+q
wait_exit
echo "e2e: closing the middle of five tabs activated its left neighbour"

# 5. Backups after n keystrokes, a file changed on disk, and /n.
settings="$XDG_DATA_HOME/Qarvin v3/XML/Setting.xml"
sed -i 's/MakeBackup="False"/MakeBackup="True"/; s/BackupInterval="15"/BackupInterval="10"/' "$settings"
mkdir -p "$work/d4" "$work/d5"
printf 'c\n' >"$work/d4/c.txt"
start "$work/d4" c.txt
window "c.txt - Qarvin" >/dev/null
xdotool key ctrl+End
xdotool type --delay 60 'abcdefghi'
sleep 0.5
[ -e "$work/d4/c.txt.bak" ] && fail "a backup before the tenth change"
xdotool type --delay 60 'j'
for _ in $(seq 50); do [ -s "$work/d4/c.txt.bak" ] && break; sleep 0.1; done
[ "$(head -c 2 "$work/d4/c.txt.bak" | od -An -tx1 | tr -d ' ')" = "fffe" ] || fail "no backup with FF FE after 10 keystrokes"
printf '\xff\xfec\x00\n\x00' >"$work/expected"
printf 'abcdefghij' | iconv -f UTF-8 -t UTF-16LE >>"$work/expected"
expect_bytes "$work/d4/c.txt.bak" "$work/expected"
echo "e2e: the tenth keystroke wrote c.txt.bak in UTF-16LE with FF FE"

printf 'external\n' >"$work/d4/c.txt"
cp "$work/d4/c.txt" "$work/expected"
xdotool key ctrl+s
window "確認" >/dev/null
xdotool key Return  # No is the default
sleep 0.5
expect_bytes "$work/d4/c.txt" "$work/expected"
echo "e2e: saving over a file changed on disk asked, and No left the disk untouched"

printf 'read only\n' >"$work/d5/r.txt"
cp "$work/d5/r.txt" "$work/expected.r"
(cd "$work/d5" && "$program" r.txt /n) >"$work/second.log" 2>&1 || fail "the second start failed"
window "r.txt - Qarvin" >/dev/null
xdotool type --delay 60 'Z'
xdotool key ctrl+s
sleep 0.5
expect_bytes "$work/d5/r.txt" "$work/expected.r"
echo "e2e: /n opened r.txt read-only"

xdotool key ctrl+q
window "確認" >/dev/null
xdotool key n
wait_exit
expect_bytes "$work/d4/c.txt" "$work/expected"
echo "e2e: the close question's No left c.txt as the other program wrote it"

# 6. Killed while typing: the next start offers the untitled text back, exactly.
mkdir -p "$work/d6"
start "$work/d6"
window "Untitled1 - Qarvin" >/dev/null
xdotool type --delay 60 'rescued text'
sleep 1.5  # the journal is at most about a second behind
kill -9 "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
start "$work/d6"
window "確認" >/dev/null
xdotool key Return  # Yes: restore
window "Untitled1 \\* - Qarvin" >/dev/null
xdotool key ctrl+shift+s
window "名前を付けて保存" >/dev/null
xdotool type --delay 30 "$work/d6/rescued.txt"
xdotool key Return
printf 'rescued text' >"$work/expected"
expect_bytes "$work/d6/rescued.txt" "$work/expected"
window "rescued.txt - Qarvin" >/dev/null
xdotool key ctrl+q
wait_exit
ls "$XDG_STATE_HOME/Qarvin v3/"*.qjournal >/dev/null 2>&1 && fail "a journal stayed after a clean end"
echo "e2e: killed with -9 while typing, the untitled text came back on the next start"

# 7. A file with NUL bytes loads as binary: Ctrl+S refuses to write it over its file and says so; the
#    bytes on disk stay as they were.
mkdir -p "$work/d7"
binary="$work/d7/damaged.bin"
printf 'ab\000\377\376\000cd\r\n\000\000\377\376hello\000' >"$binary"
cp "$binary" "$work/damaged.orig"
[ "$(wc -c <"$binary")" -eq 20 ] || fail "fixture is not 20 bytes"
start "$work/d7" "$binary"
window "damaged.bin - Qarvin" >/dev/null
xdotool key ctrl+s
window "警告" >/dev/null
import -window root "$here/$build/e2e-save-unfaithful.png" 2>/dev/null || true
xdotool key Return
sleep 0.5
cmp -s "$binary" "$work/damaged.orig" || fail "Ctrl+S rewrote the binary file"
ls -a "$work/d7" | grep -q '^\.damaged\.bin\.' && fail "a temporary file was left beside the binary file"
window "damaged.bin - Qarvin" >/dev/null
xdotool key ctrl+q
wait_exit
echo "e2e: Ctrl+S on a file with NUL bytes was refused ($build/e2e-save-unfaithful.png); bytes unchanged"
