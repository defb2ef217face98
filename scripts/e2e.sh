#!/usr/bin/env bash
# End to end: starts the real program under a virtual X server on a Japanese Shift-JIS file, types
# into it with xdotool, saves with Ctrl+S and checks the bytes on disk; then opens a file with NUL
# bytes, presses Ctrl+S and checks that the window refuses (screenshot in the build folder) and that
# the bytes on disk did not change.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

build=${QARVIN_TEST_BUILD:-build/test}
program="$build/src/shell/qarvin"
if [ ! -x "$program" ]; then
  echo "e2e: $program not built; skipped" >&2
  exit 0
fi
for tool in Xvfb xdotool iconv import; do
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
# A user of its own: nothing from the machine's home or settings folders takes part.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
shots="$build/e2e-screens"
mkdir -p "$shots"

# Waits for a visible window whose title matches $1 and prints its id.
wait_window() {
  local id=""
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}

wait_quit() {
  for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then
    echo "e2e: the editor did not quit: $1" >&2
    exit 1
  fi
  app_pid=""
}

file="$work/nihongo.txt"
printf '日本語のテキスト\r\n二行目\r\n' | iconv -f UTF-8 -t CP932 >"$file"
printf '日本語のテキスト\r\n二行目です。ok\r\n' | iconv -f UTF-8 -t CP932 >"$work/expected"

unset QT_QPA_PLATFORM
# The leak checker would report the X libraries' process-lifetime allocations; this run tests behaviour.
ASAN_OPTIONS=detect_leaks=0 "$program" "$file" >"$work/app.log" 2>&1 &
app_pid=$!

window=$(wait_window "nihongo.txt - Qarvin v3")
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
wait_quit "after saving"
echo "e2e: typed, saved as Shift-JIS with CR LF, bytes match"

# A 20-byte file with NUL bytes and FF FE further in opens as zero-byte text (NULs shown as spaces,
# read-only). Ctrl+S with nothing typed must not write it: a warning says why, the bytes stay.
binary="$work/damaged.bin"
printf 'ab\000\377\376\000cd\r\n\000\000\377\376hello\000' >"$binary"
cp "$binary" "$work/damaged.orig"
[ "$(wc -c <"$binary")" -eq 20 ] || { echo "e2e: fixture is not 20 bytes" >&2; exit 1; }
ASAN_OPTIONS=detect_leaks=0 "$program" "$binary" >"$work/app2.log" 2>&1 &
app_pid=$!
window=$(wait_window "damaged.bin - Qarvin v3")
if [ -z "$window" ]; then
  echo "e2e: the editor window did not appear for the binary file" >&2
  cat "$work/app2.log" >&2
  exit 1
fi
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.3
xdotool key ctrl+s
warning=$(wait_window "^警告$")
if [ -z "$warning" ]; then
  echo "e2e: Ctrl+S on a zero-byte text showed no warning" >&2
  cat "$work/app2.log" >&2
  exit 1
fi
sleep 0.3
import -window root "$shots/save-refused.png"
xdotool windowfocus --sync "$warning" 2>/dev/null || true
xdotool key Return
sleep 0.5
if ! cmp -s "$binary" "$work/damaged.orig"; then
  echo "e2e: Ctrl+S rewrote the zero-byte file" >&2
  echo "before:" >&2; od -An -tx1 "$work/damaged.orig" >&2
  echo "after:" >&2; od -An -tx1 "$binary" >&2
  exit 1
fi
if ls -a "$work" | grep -q '^\.damaged\.bin\.'; then
  echo "e2e: a temporary file was left beside the binary file" >&2
  exit 1
fi
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key ctrl+q
wait_quit "after the refused save"
echo "e2e: Ctrl+S on a zero-byte text refused with a warning ($shots/save-refused.png), bytes unchanged"
