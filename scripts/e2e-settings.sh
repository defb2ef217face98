#!/usr/bin/env bash
# End to end: the settings dialogs in the real program. A colour of a file type changed and a keyword
# added repaint the open document at OK; a key bound to a command runs it at once and after a restart;
# a key bound twice is reported; Cancel leaves the settings file byte for byte. Screenshots of every
# dialog are kept in the build folder.
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-settings Xvfb xdotool import compare convert

export ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0
shots="$here/$build/e2e-settings"
mkdir -p "$shots"
title() { xdotool getwindowname "$win" 2>/dev/null || true; }
expect_title() {
  for _ in $(seq 80); do
    [ "$(title)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "caption is \"$(title)\", expected \"$1\""
}
# editor_shot NAME: the document area of the main window (below the bars, left of the edge).
editor_shot() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  import -window root -crop "600x160+$((X + 10))+$((Y + 110))" "$shots/$1"
}
# differs A B: the two pictures differ in more than a few pixels.
differs() {
  local n
  n=$(compare -metric AE "$shots/$1" "$shots/$2" null: 2>&1 || true)
  n=${n%% *}
  [ "${n%.*}" -gt 50 ] 2>/dev/null
}

# A first run makes the data folder; the settings dialogs get keys there: Ctrl+F12 file types,
# Ctrl+F11 keys, Ctrl+F10 common settings, Ctrl+F9 .. Ctrl+F4 tools, fixed forms, help entries, the
# file toolbar, the editor popups and the tab popup.
start "$work/d0"
win=$(window " - Qarvin")
xdotool key ctrl+q
wait_exit
data="$XDG_DATA_HOME/Qarvin v3"
settings="$data/XML/Setting.xml"
[ -f "$settings" ] || fail "the first run made no settings file"
sed -i 's|</Keys>|<TypeSet Key="16507"/><KeySet Key="16506"/><CommonSet Key="16505"/><ToolSet Key="16504"/><FixedFormSet Key="16503"/><HelpSet Key="16502"/><FileToolBarSet Key="16501"/><PopupSet Key="16500"/><TabPopupSet Key="16499"/></Keys>|' "$settings"

# 1. A C++ file, its digits and a word that is no keyword yet.
mkdir -p "$work/d1"
printf 'int x = 4242424242;\nqarvin_word = 77777777;\n' >"$work/d1/a.cpp"
start "$work/d1" a.cpp
win=$(window "a.cpp - Qarvin")
sleep 1
editor_shot before.png
cp "$data/FileType/C++.qfd" "$work/cpp-before.qfd"

# The file-type dialog opens on the document's type; the colour page, the digits item, a red text colour.
xdotool key ctrl+F12
dlg=$(window "ファイルタイプ設定")
xdotool key alt+c
sleep 0.3
xdotool key alt+i Home Down Down
sleep 0.3
shot e2e-settings/type-dialog-colors.png
xdotool key alt+f
sleep 0.3
xdotool key space
cdlg=$(window "色の設定")
xdotool key alt+h ctrl+a
xdotool type --delay 30 '#ff0000'
xdotool key Return
no_window "色の設定"
# Without a window manager nobody hands the focus back to the dialog.
dlg=$(window "ファイルタイプ設定")
sleep 0.5
shot e2e-settings/type-dialog-preview.png
# The keyword page: one more word.
xdotool key alt+k
sleep 0.3
xdotool key alt+w ctrl+End Return
xdotool type --delay 30 'qarvin_word'
sleep 0.8
shot e2e-settings/type-dialog-keywords.png
xdotool key alt+o
no_window "ファイルタイプ設定"
win=$(window "a.cpp - Qarvin")
sleep 1
editor_shot after.png
differs before.png after.png || fail "the document was not repainted after OK"
# Red digits are there now.
red=$(convert "$shots/after.png" -fuzz 10% -fill white +opaque '#ff0000' -fill black -opaque '#ff0000' -format '%[fx:int(w*h*(1-mean))]' info:)
[ "$red" -gt 20 ] || fail "no red digits after OK ($red pixels)"
# The new keyword takes the keywords' blue.
blue() { convert "$shots/$1" -fuzz 10% -fill white +opaque '#0000ff' -fill black -opaque '#0000ff' -format '%[fx:int(w*h*(1-mean))]' info:; }
[ "$(blue after.png)" -gt $(( $(blue before.png) + 20 )) ] || fail "the added keyword is not coloured"
cmp -s "$data/FileType/C++.qfd" "$work/cpp-before.qfd" && fail "the profile file was not written at OK"
echo "e2e-settings: the digit colour and a new keyword repainted the open document ($red red pixels)"

# 2. A key for a command: Shift+F11 duplicates the document; it works at once after OK.
cp "$settings" "$work/settings-before-keys.xml"
xdotool key ctrl+F11
dlg=$(window "ショートカットキーの設定")
xdotool key alt+s
xdotool type --delay 30 'CopyDoc'
sleep 0.3
xdotool key alt+k shift+F11
sleep 0.2
xdotool key space
sleep 0.3
shot e2e-settings/key-dialog.png
xdotool key alt+o
no_window "ショートカットキーの設定"
for _ in $(seq 50); do grep -q '<CopyDoc Key="8314"' "$settings" && break; sleep 0.1; done
grep -q '<CopyDoc Key="8314"' "$settings" || fail "the key is not in the settings file after OK"
win=$(window "a.cpp - Qarvin")
xdotool key shift+F11
expect_title "Untitled1 - Qarvin"
echo "e2e-settings: Shift+F11 bound to duplicating the document ran it right after OK"

# 3. A key held twice: Ctrl+N is the new-document key; giving it to the open command is shown and
# refused at OK; Cancel then leaves the file byte for byte.
cp "$settings" "$work/settings-before-clash.xml"
xdotool key ctrl+F11
dlg=$(window "ショートカットキーの設定")
xdotool key alt+s
xdotool type --delay 30 'FileOpen'
sleep 0.3
xdotool key alt+k ctrl+n
sleep 0.3
xdotool key space
sleep 0.3
shot e2e-settings/key-dialog-clash.png
xdotool key alt+o
box=$(window "Qarvin v3")
shot e2e-settings/key-clash-refused.png
xdotool key Return
no_window "Qarvin v3"
dlg=$(window "ショートカットキーの設定")
xdotool key Escape
no_window "ショートカットキーの設定"
cmp -s "$settings" "$work/settings-before-clash.xml" || fail "the refused and cancelled key dialog changed the settings file"
echo "e2e-settings: a key bound twice was reported and refused; Cancel left the settings file as it was"

# 4. Cancel in the common settings changes nothing on disk.
win=$(window " - Qarvin")
xdotool key ctrl+F10
dlg=$(window "共通設定")
xdotool key Tab Tab space
sleep 0.3
shot e2e-settings/common-dialog.png
xdotool key Escape
no_window "共通設定"
cmp -s "$settings" "$work/settings-before-clash.xml" || fail "Cancel in the common settings changed the settings file"
echo "e2e-settings: Cancel in the common settings left the settings file byte for byte"

# The list editors: each shown (and kept as a screenshot), each cancelled without a trace on disk.
for pair in "F9:ツールの設定:tools" "F8:定型文の設定:fixed-forms" "F7:ヘルプの設定:helps" \
            "F6:ファイルツールバーの設定:file-toolbar" "F5:ポップアップメニューの設定:popups" \
            "F4:タブのポップアップメニューの設定:tab-popup"; do
  IFS=: read -r key name file <<<"$pair"
  win=$(window " - Qarvin")
  xdotool key "ctrl+$key"
  dlg=$(window "$name")
  sleep 0.3
  shot "e2e-settings/$file-dialog.png"
  xdotool key Escape
  no_window "$name"
done
cmp -s "$settings" "$work/settings-before-clash.xml" || fail "a cancelled list editor changed the settings file"
echo "e2e-settings: the tool, fixed-form, help, toolbar and popup editors opened and cancelled cleanly"
win=$(window " - Qarvin")
xdotool key ctrl+q
wait_exit

# 5. After a restart the key, the colour and the keyword are still there.
start "$work/d1" a.cpp
win=$(window "a.cpp - Qarvin")
sleep 1
editor_shot restarted.png
red=$(convert "$shots/restarted.png" -fuzz 10% -fill white +opaque '#ff0000' -fill black -opaque '#ff0000' -format '%[fx:int(w*h*(1-mean))]' info:)
[ "$red" -gt 20 ] || fail "the digit colour was lost at the restart"
xdotool key shift+F11
expect_title "Untitled1 - Qarvin"
shot e2e-settings/restarted.png
echo "e2e-settings: the key and the colours survived a restart"
xdotool key ctrl+q
wait_exit
echo "e2e-settings: passed (screenshots in $build/e2e-settings)"
