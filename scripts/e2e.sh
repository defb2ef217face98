#!/usr/bin/env bash
# End to end: starts the real program under a virtual X server on a Japanese Shift-JIS file, types
# into it with xdotool, saves with Ctrl+S and checks the bytes on disk.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

build=${QARVIN_TEST_BUILD:-build/test}
program="$build/src/shell/qarvin"
if [ ! -x "$program" ]; then
  echo "e2e: $program not built; skipped" >&2
  exit 0
fi
for tool in Xvfb xdotool iconv; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number: the first without a lock file.
display=99
while [ -e "/tmp/.X${display}-lock" ] || [ -e "/tmp/.X11-unix/X${display}" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

file="$work/nihongo.txt"
printf '日本語のテキスト\r\n二行目\r\n' | iconv -f UTF-8 -t CP932 >"$file"
printf '日本語のテキスト\r\n二行目です。ok\r\n' | iconv -f UTF-8 -t CP932 >"$work/expected"

unset QT_QPA_PLATFORM
# The leak checker would report the X libraries' process-lifetime allocations; this run tests behaviour.
ASAN_OPTIONS=detect_leaks=0 "$program" "$file" >"$work/app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name "nihongo.txt - Qarvin v3" 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "e2e: the editor window did not appear" >&2
  cat "$work/app.log" >&2
  exit 1
fi
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.3
# Down to the second line, to its end, then type Japanese and ASCII text.
xdotool key --delay 50 ctrl+Home Down End
xdotool type --delay 60 'です。ok'
sleep 0.3
xdotool key ctrl+s
for _ in $(seq 50); do
  cmp -s "$file" "$work/expected" && break
  sleep 0.1
done
if ! cmp -s "$file" "$work/expected"; then
  echo "e2e: saved bytes differ" >&2
  echo "expected:" >&2; od -An -tx1 "$work/expected" >&2
  echo "got:" >&2; od -An -tx1 "$file" >&2
  cat "$work/app.log" >&2
  exit 1
fi
xdotool key ctrl+q
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then
  echo "e2e: the editor did not quit after saving" >&2
  exit 1
fi
app_pid=""
echo "e2e: typed, saved as Shift-JIS with CR LF, bytes match"
