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
win=$(window "form.js - Qarvin")
shot e2e-forms/after.png
xdotool key ctrl+q
# Quitting may ask about the macro document; it was not changed, so nothing is asked.
wait_exit
echo "e2e-forms: ok"
