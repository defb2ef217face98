#!/usr/bin/env bash
# End to end on a large C file: opens it in the real program under a virtual X server, types "/*" on the
# first line (everything below turns into a comment, parsed in the background), jumps to the end, closes
# the comment again, moves a word left on a very long last line and types there, saves and checks the
# bytes on disk. Screenshots of each step go to $build/e2e-large/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

build=${QARVIN_TEST_BUILD:-build/test}
program="$build/src/shell/qarvin"
if [ ! -x "$program" ]; then
  echo "e2e-large: $program not built; skipped" >&2
  exit 0
fi
for tool in Xvfb xdotool import python3; do
  command -v "$tool" >/dev/null || { echo "e2e-large: $tool missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

shots="$build/e2e-large"
mkdir -p "$shots"
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private home and XDG folders: the run reads and writes nothing of the user's.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

display=99
while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 300); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
if ! xdotool getdisplaygeometry >/dev/null 2>&1; then
  echo "e2e-large: the virtual X server did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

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

unset QT_QPA_PLATFORM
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
