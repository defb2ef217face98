#!/usr/bin/env bash
# End to end on a large C file: opens it in the real program under a virtual X server, types "/*" on the
# first line (everything below turns into a comment, parsed in the background), jumps to the end, closes
# the comment again, moves a word left on a very long last line and types there, saves and checks the
# bytes on disk. Screenshots of each step go to $build/e2e-large/.
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-large Xvfb xdotool import python3
shots="$build/e2e-large"
mkdir -p "$shots"

# 300 000 lines of C, then one line of 200 000 characters of words, without a final line end; and the
# bytes expected after the edits: "/**/" at the very start, "X" before the last word.
python3 - "$work/big.c" "$work/expected" <<'EOF'
import sys
lines = "".join("int value%d = f(x, 42); // comment\n" % i for i in range(300000))
words = "alpha beta_1 gamma, delta(epsilon) "
last = (words * (200000 // len(words))) + "omega"
open(sys.argv[1], "w").write(lines + last)
open(sys.argv[2], "w").write("/**/" + lines + last[:-5] + "Xomega")
EOF

ASAN_OPTIONS=detect_leaks=0 "$program" "$work/big.c" >"$work/app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name "big.c - Qarvin" 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "e2e-large: the editor window did not appear" >&2
  cat "$work/app.log" >&2
  exit 1
fi
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.5
import -window root "$shots/1-loaded.png"

xdotool key --delay 50 ctrl+Home
xdotool type --delay 80 '/*'
sleep 0.3
import -window root "$shots/2-comment-opened.png"
# The end of the document: coloured as a comment, whether the background got there first or not.
xdotool key --delay 50 ctrl+End Up
sleep 4
import -window root "$shots/3-end-inside-comment.png"
xdotool key --delay 50 ctrl+Home Right Right
xdotool type --delay 80 '*/'
sleep 0.3
xdotool key --delay 50 ctrl+End
sleep 4
import -window root "$shots/4-end-comment-closed.png"
# A word to the left on the long last line, then a letter.
xdotool key --delay 50 ctrl+Left
xdotool type --delay 80 'X'
sleep 2
import -window root "$shots/5-long-line.png"
xdotool key ctrl+s
for _ in $(seq 100); do
  cmp -s "$work/big.c" "$work/expected" && break
  sleep 0.1
done
if ! cmp -s "$work/big.c" "$work/expected"; then
  echo "e2e-large: saved bytes differ" >&2
  cmp "$work/big.c" "$work/expected" >&2 || true
  cat "$work/app.log" >&2
  exit 1
fi
xdotool key ctrl+q
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then
  echo "e2e-large: the editor did not quit after saving" >&2
  exit 1
fi
app_pid=""
echo "e2e-large: passed (screenshots in $shots)"
