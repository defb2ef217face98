#!/usr/bin/env bash
# End to end: the editor's popup menus chosen by the modifier keys, a right-drag gesture that opens no
# popup, a toolbar button that drops its menu down, the document's file handed to the desktop's opener,
# and tabs on several rows. Screenshots in build/test/e2e-commands/.
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-commands Xvfb xdotool import

export ASAN_OPTIONS=detect_leaks=0
settings="$XDG_DATA_HOME/Qarvin v3/XML/Setting.xml"

# A stand-in for the desktop's opener, first in PATH: it logs each argument on a line of its own.
mkdir -p "$work/bin" "$work/d"
printf '#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done >>"%s"\n' "$work/opened" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

# title_is TEXT: the main window's title becomes TEXT.
title_is() {
  for _ in $(seq 50); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the title is \"$(xdotool getwindowname "$w")\", not \"$1\""
}

doc="$work/d/a b (c) 'x'.txt"
printf 'alpha beta\n' >"$doc"
start "$work/d" "$doc"
w=$(window "'x'.txt - Qarvin")  # the title search is a regular expression
xdotool windowmove "$w" 0 0 windowsize "$w" 1000 700
sleep 0.8
shot e2e-commands/main.png

# A plain right click opens the editor's popup: its すべて選択(&A), then typing replaces the text.
xdotool mousemove --window "$w" 500 420 click 3
sleep 0.8
shot e2e-commands/popup-plain.png
xdotool key a
sleep 0.3
xdotool type Z
xdotool key ctrl+s
printf 'Z' >"$work/expected"
expect_bytes "$doc" "$work/expected"

# A drag with the right button is a gesture: the status bar shows it while it is drawn, and no popup
# opens, so the keys typed after it reach the text.
xdotool mousemove --window "$w" 300 300 mousedown 3
for x in 310 330 360 390 420; do xdotool mousemove --window "$w" "$x" 302; sleep 0.05; done
for y in 330 360 390 420; do xdotool mousemove --window "$w" 424 "$y"; sleep 0.05; done
sleep 0.3
shot e2e-commands/gesture.png
xdotool mouseup 3
sleep 0.6
shot e2e-commands/after-gesture.png
xdotool key ctrl+End
xdotool type Q
xdotool key ctrl+s
printf 'ZQ' >"$work/expected"
expect_bytes "$doc" "$work/expected"

# Shift with the right click opens the other popup: its Google entry searches for the selection.
xdotool key ctrl+a
xdotool mousemove --window "$w" 500 420 keydown shift click 3 keyup shift
sleep 0.8
shot e2e-commands/popup-shift.png
xdotool key g
for _ in $(seq 50); do [ -s "$work/opened" ] && break; sleep 0.1; done
echo 'https://www.google.co.jp/search?hl=ja&lr=lang_ja&ie=UTF-8&oe=UTF-8&num=50&q=ZQ' >"$work/expected"
expect_bytes "$work/opened" "$work/expected"

# Ctrl with the right click: 関連付けで開く(&O) hands exactly the path to the opener, as one argument.
xdotool mousemove --window "$w" 500 420 keydown ctrl click 3 keyup ctrl
sleep 0.8
shot e2e-commands/popup-ctrl.png
xdotool key o
printf '%s\n' "$doc" >>"$work/expected"
expect_bytes "$work/opened" "$work/expected"

# The new-document button drops its list of file types down: its first type makes a new document.
xdotool mousemove --window "$w" "${NEW_ARROW_X:-43}" "${NEW_ARROW_Y:-34}" click 1
sleep 0.8
shot e2e-commands/dropdown-new.png
xdotool key Down Return
title_is "Untitled1 - Qarvin"
xdotool key ctrl+q
sleep 0.5
# The untitled document is empty: nothing to ask.
wait_exit

# Many documents with multi-line tabs: the strip wraps onto rows, and a tab of a lower row is chosen
# with the mouse.
files=()
for i in $(seq -w 1 24); do
  printf 'file %s\n' "$i" >"$work/d/document-$i.txt"
  files+=("$work/d/document-$i.txt")
done
start "$work/d" "${files[@]}"
w=$(window "document-24.txt - Qarvin")
xdotool windowmove "$w" 0 0 windowsize "$w" 1000 700
sleep 0.8
shot e2e-commands/tabs-one-row.png
# 表示(&V) → タブバー(&B) → マルチライン(&M)
xdotool key alt+v
sleep 0.4
xdotool key b
sleep 0.4
xdotool key m
sleep 0.8
shot e2e-commands/tabs-multi-line.png
xdotool mousemove --window "$w" "${ROW2_X:-60}" "${ROW2_Y:-120}" click 1
sleep 0.5
shot e2e-commands/tabs-row-chosen.png
title_is "${ROW2_TITLE:-document-07.txt} - Qarvin"
xdotool key ctrl+q
wait_exit
grep -q '<Tab [^>]*MultiLine="True"' "$settings" || fail "the multi-line switch did not reach the settings file"

# "Notepad" is the desktop's own text editor for text/plain: a private one is registered as the
# default, and the command, bound to Ctrl+F10 here, hands it the file as one argument.
printf '#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done >>"%s"\n' "$work/notepad-args" >"$work/bin/my pad"
chmod +x "$work/bin/my pad"
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
printf '[Desktop Entry]\nType=Application\nName=My Pad\nExec="%s" %%F\nMimeType=text/plain;\n' "$work/bin/my pad" \
  >"$XDG_DATA_HOME/applications/mypad.desktop"
printf '[Default Applications]\ntext/plain=mypad.desktop;\n' >"$XDG_CONFIG_HOME/mimeapps.list"
sed -i 's|</Keys>|<ExecNotePad Key="16505"/></Keys>|' "$settings"
start "$work/d" "$doc"
w=$(window "'x'.txt - Qarvin")
xdotool key ctrl+F10
for _ in $(seq 50); do [ -s "$work/notepad-args" ] && break; sleep 0.1; done
printf '%s\n' "$doc" >"$work/expected"
expect_bytes "$work/notepad-args" "$work/expected"
xdotool key ctrl+q
wait_exit
echo "e2e-commands: three popups by modifier, a gesture without a popup, a drop-down button, the file handed to the opener and to the desktop's text editor, tabs on several rows"
