#!/usr/bin/env bash
# End to end, text model: the real program under a virtual X server, with a private HOME and XDG
# folders. Two documents are edited with xdotool and saved with Ctrl+S, and the bytes on disk are
# compared:
#  - a line with an emoji (a surrogate pair): Right steps over the pair and BackSpace removes it whole;
#  - box typing over the first rows, its undo (the file comes back byte for byte) and its redo.
# Screenshots of the box edit are left in the build folder.
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e Xvfb xdotool
shots="$here/$build/e2e-textmodel"
mkdir -p "$shots"

# Starts the program on $1 and waits for its window.
start() {
  local name
  name=$(basename "$1")
  ASAN_OPTIONS=detect_leaks=0 "$program" "$1" >"$work/app.log" 2>&1 &
  app_pid=$!
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "$name - Qarvin" 2>/dev/null | head -1 || true)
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
}

# Saves with Ctrl+S and waits until $1 holds the bytes of $2.
save_and_expect() {
  xdotool key ctrl+s
  for _ in $(seq 50); do
    cmp -s "$1" "$2" && return 0
    sleep 0.1
  done
  echo "e2e: saved bytes differ ($3)" >&2
  echo "expected:" >&2; od -An -tx1 "$2" >&2
  echo "got:" >&2; od -An -tx1 "$1" >&2
  cat "$work/app.log" >&2
  exit 1
}

quit() {
  xdotool key ctrl+q
  for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then
    echo "e2e: the editor did not quit" >&2
    exit 1
  fi
  app_pid=""
}

# 1. A surrogate pair is one character for the caret and for BackSpace.
file="$work/emoji.txt"
printf 'a\xf0\x9f\x98\x80b\n' >"$file"
printf 'ab\n' >"$work/emoji.expected"
start "$file"
xdotool key --delay 80 ctrl+Home Right Right BackSpace
sleep 0.3
save_and_expect "$file" "$work/emoji.expected" "BackSpace after an emoji"
quit
echo "e2e: the emoji went whole"

# 2. A key typed over a box of three rows (the box goes, the key lands on its first row), undone to the original bytes, then redone.
file="$work/box.txt"
printf 'alpha\nbravo\ncharlie\ndelta\n' >"$file"
cp "$file" "$work/box.original"
printf 'aXpha\nbavo\ncarlie\ndelta\n' >"$work/box.typed"
start "$file"
xdotool key --delay 80 ctrl+Home Right shift+alt+Right shift+alt+Down shift+alt+Down
xdotool type --delay 80 'X'
sleep 0.3
import -window "$window" "$shots/box-typed.png" 2>/dev/null || true
save_and_expect "$file" "$work/box.typed" "box typing"
xdotool key ctrl+z
sleep 0.3
import -window "$window" "$shots/box-undone.png" 2>/dev/null || true
save_and_expect "$file" "$work/box.original" "box undo"
xdotool key ctrl+y
sleep 0.3
save_and_expect "$file" "$work/box.typed" "box redo"
quit
echo "e2e: box typing, its undo and its redo saved the expected bytes"
