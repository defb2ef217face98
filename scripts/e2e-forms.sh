#!/usr/bin/env bash
# End to end: a script form in the real program. A macro shows a form whose edit upper-cases what is
# typed into it; Enter presses the default button (the run answers 1), and the close box ends the
# form with 2. What the macro writes is compared on disk. A screenshot of the form is kept in the
# build folder.
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-forms Xvfb xdotool import cc

export ASAN_OPTIONS=detect_leaks=0
shots="$here/$build/e2e-forms"
mkdir -p "$shots"
cc -O1 -o "$work/closebox" scripts/e2e-closebox.c -lX11 2>"$work/cc.log" || { cat "$work/cc.log" >&2; fail "closebox did not build"; }

# run_jscript: Macro menu > Run script > JScript, by the menus' own accelerators.
run_jscript() {
  xdotool key alt+m
  sleep 0.4
  xdotool key a
  sleep 0.4
  xdotool key j
}

mkdir -p "$work/d1"
printf '' >"$work/d1/out.txt"
cat >"$work/d1/form.js" <<'JS'
var f = VCL.newVCLObject('Form');
f.caption = 'Upper case';
f.width = 320; f.height = 130;
var l = VCL.newVCLObject('Label', f);
l.caption = '&Name:'; l.left = 10; l.top = 14;
var e = VCL.newVCLObject('Edit', f);
e.left = 70; e.top = 10; e.width = 240;
l.setFocusControl(e);
var ok = VCL.newVCLObject('Button', f);
ok.caption = 'OK'; ok.left = 150; ok.top = 90; ok.modalResult = 1; ok.defaultBtn = true;
var cancel = VCL.newVCLObject('Button', f);
cancel.caption = 'Cancel'; cancel.left = 235; cancel.top = 90; cancel.modalResult = 2; cancel.cancelBtn = true;
e.setEvent({ onKeyPress: function (k) { return String.fromCharCode(k).toUpperCase().charCodeAt(0); } });
var r = f.showModal();
var d = Documents.NewDocument(0);
var before = d.Caret.Text;
d.Caret.Text = (before ? before + ' ' : '') + r + ':' + e.text;
d.Save(true);
JS
start "$work/d1" out.txt form.js
win=$(window "form.js - Qarvin")

# 1. Typed text is upper-cased by the handler; Enter presses OK, so the form answers 1.
run_jscript
form=$(window "Upper case")
xdotool type --delay 80 'abc'
sleep 0.5
shot e2e-forms/form.png
xdotool key Return
no_window "Upper case"
printf '1:ABC' >"$work/expect1"
expect_bytes "$work/d1/out.txt" "$work/expect1"

# 2. The close box: the form answers 2.
win=$(window "form.js - Qarvin")
run_jscript
form=$(window "Upper case")
xdotool type --delay 80 'xy'
sleep 0.3
"$work/closebox" "$form"
no_window "Upper case"
printf '1:ABC 2:XY' >"$work/expect2"
expect_bytes "$work/d1/out.txt" "$work/expect2"

# 3. Escape goes through the cancel button (whose modal result is 2 as well).
win=$(window "form.js - Qarvin")
run_jscript
form=$(window "Upper case")
xdotool type --delay 80 'q'
xdotool key Escape
no_window "Upper case"
printf '1:ABC 2:XY 2:Q' >"$work/expect3"
expect_bytes "$work/d1/out.txt" "$work/expect3"
# 4. A form with every kind of control, docked and anchored by the form's own layout; its choices
#    are read back after the close box ended it.
cat >"$work/d1/all.js" <<'JS'
var f = VCL.newVCLObject('Form');
f.caption = 'All controls';
f.width = 460; f.height = 330;
var bar = VCL.newVCLObject('Panel', f);
bar.height = 40; bar.align = 2; bar.caption = '';
var ok = VCL.newVCLObject('Button', bar);
ok.caption = 'OK'; ok.top = 8; ok.left = 290; ok.anchors = 1 | 4; ok.modalResult = 1; ok.defaultBtn = true;
var cancel = VCL.newVCLObject('Button', bar);
cancel.caption = 'Cancel'; cancel.top = 8; cancel.left = 375; cancel.anchors = 1 | 4; cancel.cancelBtn = true; cancel.modalResult = 2;
var g = VCL.newVCLObject('GroupBox', f);
g.caption = 'Options'; g.left = 8; g.top = 8; g.width = 210; g.height = 120;
var c = VCL.newVCLObject('CheckBox', g);
c.caption = 'Match case'; c.left = 10; c.top = 24; c.width = 180; c.checked = true;
var r1 = VCL.newVCLObject('RadioButton', g);
r1.caption = 'Forward'; r1.left = 10; r1.top = 50;
var r2 = VCL.newVCLObject('RadioButton', g);
r2.caption = 'Backward'; r2.left = 10; r2.top = 74; r2.checked = true;
var rg = VCL.newVCLObject('RadioGroup', f);
rg.caption = 'Scope'; rg.left = 230; rg.top = 8; rg.width = 220; rg.height = 120; rg.columns = 2;
rg.add('Selection'); rg.add('Document'); rg.add('All open'); rg.add('Project');
rg.itemIndex = 1;
var lb = VCL.newVCLObject('ListBox', f);
lb.left = 8; lb.top = 136; lb.width = 130; lb.height = 100;
lb.add('alpha'); lb.add('beta'); lb.add('gamma'); lb.itemIndex = 1;
var cb = VCL.newVCLObject('ComboBox', f);
cb.left = 146; cb.top = 136; cb.width = 150;
cb.add('UTF-8'); cb.add('Shift_JIS'); cb.itemIndex = 0;
var m = VCL.newVCLObject('Memo', f);
m.left = 304; m.top = 136; m.width = 146; m.height = 100;
m.add('日本語のメモ'); m.add('second line');
var lab = VCL.newVCLObject('Label', f);
lab.caption = 'Label: 文字列'; lab.left = 146; lab.top = 170; lab.fontStyle = 1;
var e = VCL.newVCLObject('Edit', f);
e.left = 146; e.top = 196; e.width = 150; e.text = 'edit';
f.width = 480;
var r = f.showModal();
var d = Documents.NewDocument(0);
d.Caret.Text = d.Caret.Text + ' ' + r + ':' + rg.itemIndex + ':' + lb.itemText[lb.itemIndex] + ':' + cb.text + ':' + ok.left;
d.Save(true);
JS
win=$(window "form.js - Qarvin")
xdotool key ctrl+q
wait_exit
start "$work/d1" out.txt all.js
win=$(window "all.js - Qarvin")
run_jscript
form=$(window "All controls")
shot e2e-forms/all-controls.png
"$work/closebox" "$form"
no_window "All controls"
printf '1:ABC 2:XY 2:Q 2:1:beta:UTF-8:310' >"$work/expect4"
expect_bytes "$work/d1/out.txt" "$work/expect4"

win=$(window "all.js - Qarvin")
shot e2e-forms/after.png
xdotool key ctrl+q
# Quitting may ask about the macro document; it was not changed, so nothing is asked.
wait_exit
echo "e2e-forms: ok"
