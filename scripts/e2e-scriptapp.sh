#!/usr/bin/env bash
# End to end: the objects a macro creates, in the real program. A macro run from the menu sorts a
# string list read from delimited text, rewrites it in a text buffer with a regular expression, asks a
# three-button message box (answered with its default, the second button), offers a popup menu
# (the second item chosen with the keys) and writes everything it got to a file. A second macro asks
# for a file name in the save dialog and writes a string list there. Bytes compared on disk;
# screenshots of the message box, the popup and the save dialog in the build folder.
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-scriptapp Xvfb xdotool import

export ASAN_OPTIONS=detect_leaks=0
shots="$here/$build/e2e-scriptapp"
mkdir -p "$shots"

# run_jscript: Macro menu > Run script > JScript, by the menus' own accelerators.
run_jscript() {
  xdotool key alt+m
  sleep 0.4
  xdotool key a
  sleep 0.4
  xdotool key j
}

# 1. Lists, buffer, message box and popup.
mkdir -p "$work/d1"
cat >"$work/d1/macro.js" <<'JS'
var l = NewObject('StringList');
l.Sorted = true;
l.CaseSensitive = false;
l.DelimitedText = 'pear, "green apple" ,Fig,apple,PEAR';
var b = NewObject('StringBuffer');
b.Append(l.DelimitedText + '\n');
b.Regexp = true;
if (b.Find('"([a-z]+) ([a-z]+)"')) b.Replace(b.MatchPos, b.MatchLen, '$2($1)');
b.Append('answer ' + MsgBox('Keep going?', 'Macro question', 3 + 32 + 256) + '\n');
var p = NewObject('PopupMenu');
p.Add('first');
p.Add('second');
p.Add('third');
b.Append('chosen ' + p.Execute() + '\n');
b.Append(ToWebString('a b&c1') + '\n');
b.SaveToFile('@OUT@', 65001, 2);
JS
sed -i "s|@OUT@|$work/d1/out.txt|" "$work/d1/macro.js"
start "$work/d1" macro.js
win=$(window "macro.js - Qarvin")
run_jscript
box=$(window "Macro question")
shot e2e-scriptapp/1-message-box.png
xdotool key Return
no_window "Macro question"
# The popup has no title: give it time to open, then take the second item with the keys.
sleep 1.2
shot e2e-scriptapp/2-popup.png
xdotool key Down
sleep 0.2
xdotool key Down
sleep 0.2
xdotool key Return
printf 'apple,Fig,apple(green),pear\nanswer 7\nchosen 1\na+b%%26c%%31\n' >"$work/expect1"
expect_bytes "$work/d1/out.txt" "$work/expect1"
# The popup took the keyboard: the window gets it back before the quit key.
win=$(window "macro.js - Qarvin")
xdotool key ctrl+q
wait_exit

# 2. The save dialog: the name typed there is where the list goes.
mkdir -p "$work/d2/target"
cat >"$work/d2/save.js" <<'JS'
var d = NewObject('SaveDialog');
d.Filter = 'Text|*.txt|All|*.*';
d.InitialDir = '@DIR@';
d.FileName = 'proposed.txt';
if (d.Execute()) {
  var l = NewObject('StringList');
  l.Add(d.FileName.replace(/.*\//, ''));
  l.Add('filter ' + d.FilterIndex);
  l.SaveToFile(d.FileName, 65001, 2);
}
JS
sed -i "s|@DIR@|$work/d2/target|" "$work/d2/save.js"
start "$work/d2" save.js
win=$(window "save.js - Qarvin")
run_jscript
dlg=$(window "名前を付けて保存")
sleep 0.5
shot e2e-scriptapp/3-save-dialog.png
xdotool key ctrl+a
xdotool type --delay 40 'chosen.txt'
sleep 0.3
xdotool key Return
no_window "名前を付けて保存"
printf 'chosen.txt\nfilter 1\n' >"$work/expect2"
expect_bytes "$work/d2/target/chosen.txt" "$work/expect2"
[ ! -e "$work/d2/target/proposed.txt" ] || fail "the proposed name was written too"
win=$(window "save.js - Qarvin")
xdotool key ctrl+q
wait_exit
echo "e2e-scriptapp: ok"
