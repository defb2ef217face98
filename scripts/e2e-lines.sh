#!/usr/bin/env bash
# End to end: opens a 2-million-line file in the real program under a virtual X server, adds a line at
# the end and one at the top with xdotool, saves with Ctrl+S and checks the bytes on disk. Screenshots
# of the end and the top of the document, with their logical line numbers in the left bar, are left in
# the build folder (e2e-lines-end.png, e2e-lines-top.png).
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-lines Xvfb xdotool

file="$work/big.txt"
seq 1 2000000 | sed 's/^/line /' >"$file"
{ printf 'top\n'; cat "$file"; printf '\nend'; } >"$work/expected"

# A screenshot of the screen once the window has painted (the key presses before it may still be queued
# behind the sanitizer build's work): retried until it shows more than a blank screen.
shot() {
  command -v import >/dev/null || return 0
  for _ in $(seq 120); do
    import -window root "$build/$1" 2>/dev/null || true
    [ "$(identify -format %k "$build/$1" 2>/dev/null || echo 0)" -gt 16 ] && return 0
    sleep 0.5
  done
  echo "e2e-lines: screenshot $1 shows nothing" >&2
}

ASAN_OPTIONS=detect_leaks=0 "$program" "$file" >"$work/app.log" 2>&1 &
app_pid=$!

window=""
# Reading and wrapping two million lines takes a while in a sanitizer build.
for _ in $(seq 1200); do
  window=$(xdotool search --onlyvisible --name "big.txt - Qarvin" 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "e2e-lines: the editor window did not appear" >&2
  cat "$work/app.log" >&2
  exit 1
fi
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.5
# The last line is the empty one after the final LF: a new line below it, then text on it.
xdotool key --delay 100 ctrl+End Return
xdotool type --delay 80 'end'
# The title marks the document modified once the first key has been handled; give the rest a moment.
for _ in $(seq 600); do
  case "$(xdotool getwindowname "$window" 2>/dev/null)" in *" *"*) break ;; esac
  sleep 0.1
done
sleep 2
shot e2e-lines-end.png
xdotool key --delay 100 ctrl+Home
xdotool type --delay 80 'top'
xdotool key --delay 100 Return
sleep 2
shot e2e-lines-top.png
xdotool key ctrl+s
for _ in $(seq 300); do
  cmp -s "$file" "$work/expected" && break
  sleep 0.1
done
if ! cmp -s "$file" "$work/expected"; then
  echo "e2e-lines: saved bytes differ" >&2
  cmp "$file" "$work/expected" >&2 || true
  head -c 200 "$file" | od -c | head >&2
  tail -c 60 "$file" | od -c >&2
  cat "$work/app.log" >&2
  exit 1
fi
xdotool key ctrl+q
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then
  echo "e2e-lines: the editor did not quit after saving" >&2
  exit 1
fi
app_pid=""
echo "e2e-lines: two million lines, a line added at each end, saved bytes match"
