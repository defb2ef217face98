#!/usr/bin/env bash
# End to end: the key macro and the macro list in the real program. Keystrokes (letters, a selection,
# a command's shortcut and Japanese text) are recorded, repeated three times from the macro menu and
# saved as a macro file; the document and the macro file are compared byte for byte, and the file read
# back and played into another document gives the same text. A macro of the
# macro list runs from the macro-script menu. Screenshots of the repeat dialog and the macro dialog
# are kept in the build folder.
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-macro Xvfb xdotool import iconv

export ASAN_OPTIONS=detect_leaks=0
mkdir -p "$here/$build/e2e-macro"

# A first run prepares the data folder; keys are then given to saving a macro and to the macro dialog.
mkdir -p "$work/d0"
start "$work/d0"
win=$(window " - Qarvin")
xdotool key ctrl+q
wait_exit
data="$XDG_DATA_HOME/Qarvin v3"
settings="$data/XML/Setting.xml"
[ -f "$settings" ] || fail "the first run made no settings file"
# Ctrl+Shift+M saves the key macro, Ctrl+Shift+K opens the macro dialog.
sed -i 's|<Keys>|<Keys><SaveMacro Key="24653"/><MacroSet Key="24651"/>|' "$settings"

# 1. Record: "ab", Home, Shift+End, Ctrl+Shift+U (upper case), End, Japanese text, Enter; stop with the
#    recording key. Repeat three times from the menu, save the document and the macro.
mkdir -p "$work/d1"
printf '\xEF\xBB\xBF' >"$work/d1/doc.txt"
start "$work/d1" doc.txt
win=$(window "doc.txt - Qarvin")
xdotool key ctrl+shift+r
sleep 0.3
xdotool type --delay 80 'ab'
xdotool key --delay 80 Home shift+End ctrl+shift+u End
xdotool type --delay 120 '日本'
xdotool key Return
xdotool key ctrl+shift+r
sleep 0.3
# Macro > Repeat (T): the count dialog, answered with 3.
xdotool key alt+m
sleep 0.4
xdotool key t
dlg=$(window "マクロの繰り返し再生")
xdotool key ctrl+a
xdotool type 3
sleep 0.3
shot e2e-macro/1-repeat-dialog.png
xdotool key Return
no_window "マクロの繰り返し再生"
win=$(window "doc.txt.* - Qarvin")
sleep 0.5
shot e2e-macro/1b-repeated.png
# Without a window manager the keyboard focus does not come back by itself when a dialog closes.
xdotool mousemove --window "$win" 400 400 click 1
sleep 0.3
xdotool key ctrl+s
# A file of a mark alone held no text, so the save asks before it overwrites: Yes.
sleep 1
xdotool key shift+Tab space
{ printf '\xEF\xBB\xBF'; for _ in 1 2 3 4; do printf 'AB日本\r\n'; done; } >"$work/expect-doc"
expect_bytes "$work/d1/doc.txt" "$work/expect-doc"

win=$(window "doc.txt - Qarvin")
xdotool mousemove --window "$win" 400 400 click 1
sleep 0.3
xdotool key ctrl+shift+m
dlg=$(window "ファイルへ保存")
xdotool type --delay 60 'recorded'
xdotool key Return
no_window "ファイルへ保存"
{
  printf 'with (App){\r\n'
  printf '\tkeyEmulate(0, 0x0041, 0, 0, 0);\r\n\tkeyEmulate(1, 0x0061, 0, 0, 0); // a\r\n'
  printf '\tkeyEmulate(0, 0x0042, 0, 0, 0);\r\n\tkeyEmulate(1, 0x0062, 0, 0, 0); // b\r\n'
  printf '\tkeyEmulate(0, 0x0024, 0, 0, 0);\r\n'
  printf '\tkeyEmulate(0, 0x0023, 128, 0, 0);\r\n'
  printf '\tkeyEmulate(0, 0x0055, 128, 128, 0);\r\n'
  printf '\tkeyEmulate(0, 0x0023, 0, 0, 0);\r\n'
  printf '\tkeyEmulate(1, 0x65E5, 0, 0, 0); // 日\r\n'
  printf '\tkeyEmulate(1, 0x672C, 0, 0, 0); // 本\r\n'
  printf '\tkeyEmulate(0, 0x000D, 0, 0, 0);\r\n'
  printf '}\r\n'
} | iconv -f UTF-8 -t UTF-16LE >"$work/body"
{ printf '\xFF\xFE'; cat "$work/body"; } >"$work/expect-macro"
expect_bytes "$data/Macros/recorded.js" "$work/expect-macro"

# 2. The macro dialog, as it opens with the shipped list.
win=$(window "doc.txt - Qarvin")
xdotool mousemove --window "$win" 400 400 click 1
sleep 0.3
xdotool key ctrl+shift+k
dlg=$(window "マクロの設定")
sleep 0.3
shot e2e-macro/2-macro-dialog.png
xdotool key Escape
no_window "マクロの設定"
win=$(window "doc.txt.* - Qarvin")
xdotool key ctrl+q
wait_exit

# 2b. The saved macro, read back from the macro folder and played into another document, gives what
#     the recording gave: its shortcut runs the upper-case command again.
mkdir -p "$work/d2"
printf '\xEF\xBB\xBF' >"$work/d2/replay.txt"
start "$work/d2" replay.txt
win=$(window "replay.txt - Qarvin")
xdotool key alt+m
sleep 0.4
xdotool key o
dlg=$(window "ファイルを読み込む")
xdotool type --delay 60 'recorded.js'
xdotool key Return
no_window "ファイルを読み込む"
win=$(window "replay.txt - Qarvin")
xdotool mousemove --window "$win" 400 400 click 1
sleep 0.3
xdotool key alt+m
sleep 0.4
xdotool key p
sleep 1
shot e2e-macro/2b-replayed.png
win=$(window "replay.txt.* - Qarvin")
xdotool key ctrl+s
sleep 1
shot e2e-macro/2b-save.png
xdotool key shift+Tab space
{ printf '\xEF\xBB\xBF'; printf 'AB日本\r\n'; } >"$work/expect-replay"
expect_bytes "$work/d2/replay.txt" "$work/expect-replay"
win=$(window "replay.txt - Qarvin")
xdotool mousemove --window "$win" 400 400 click 1
sleep 0.3
xdotool key ctrl+q
wait_exit

# 3. A macro of the list, run from Macro > Macro script: the shipped one wraps the selection in 「」.
mkdir -p "$work/d3"
printf '\xEF\xBB\xBFxyz' >"$work/d3/wrap.txt"
start "$work/d3" wrap.txt
win=$(window "wrap.txt - Qarvin")
xdotool key ctrl+a
xdotool key alt+m
sleep 0.4
xdotool key f
sleep 0.4
shot e2e-macro/3-macro-menu.png
xdotool key Return
sleep 0.5
xdotool key ctrl+s
printf '\xEF\xBB\xBF「xyz」' >"$work/expect-wrap"
expect_bytes "$work/d3/wrap.txt" "$work/expect-wrap"
xdotool key ctrl+q
wait_exit
echo "e2e-macro: ok"
