#!/usr/bin/env bash
# End to end: macros that edit a document through its Caret, Search, Marks and Highlight objects, run
# from the real program's menu, with the bytes saved compared on disk: the edits and a save; a
# replace-all that one undo takes back whole; a document object used after its tab was closed, which
# ends the macro with the invalid-object error. Screenshots in the build folder.
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-scriptdoc Xvfb xdotool import

export ASAN_OPTIONS=detect_leaks=0
mkdir -p "$here/$build/e2e-scriptdoc"

title() { xdotool getwindowname "$win" 2>/dev/null || true; }
expect_title() {
  for _ in $(seq 80); do
    [ "$(title)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "caption is \"$(title)\", expected \"$1\""
}
# run_jscript: Macro menu > Run script > JScript, by the menus' own accelerators, on the active document.
run_jscript() {
  xdotool key alt+m
  sleep 0.4
  xdotool key a
  sleep 0.4
  xdotool key j
}

# 1. Every line numbered through LineString, words swapped by a regular-expression replace-all, a
#    marked line found with GotoNext and written at, a line added, the word "tart" highlighted, saved.
mkdir -p "$work/d1"
printf 'apple pie\nbanana split\ncherry tart\n' >"$work/d1/doc.txt"
cat >"$work/d1/edit.js" <<'JS'
var d = Documents.NewDocument(0);
var c = d.Caret, s = d.Search, m = d.Marks, h = d.Highlight;
for (var i = 0; i < c.LineCount; ++i)
  if (c.LineString(i) != '') c.LineString[i] = '#' + i + ' ' + c.LineString(i);
s.Regexp = true;
var n = s.ReplaceAll('([a-z]+) ([a-z]+)', '$2 $1');
if (!m.Add(2) || m.Add(2)) throw new Error('marks');
c.SelStart = 0;
if (!m.GotoNext() || c.Line != 2) throw new Error('GotoNext');
c.SelText = '* ';
c.Add('replaced ' + n);
h.SearchText = 'tart';
h.Update();
if (!d.Save(true)) throw new Error('not saved');
Documents.ActiveIndex = d.TabIndex;
JS
start "$work/d1" doc.txt edit.js
win=$(window "edit.js - Qarvin")
run_jscript
printf '#0 pie apple\n#1 split banana\n* #2 tart cherry\nreplaced 3' >"$work/expect1"
expect_bytes "$work/d1/doc.txt" "$work/expect1"
expect_title "doc.txt - Qarvin"
sleep 0.5
shot e2e-scriptdoc/1-edited-marked-highlighted.png
xdotool key ctrl+q
wait_exit

# 2. A replace-all of eleven matches, saved by the macro; one undo in the window takes them all back.
mkdir -p "$work/d2"
printf 'foo foo\nfoo\nboo foo fo\n' >"$work/d2/doc.txt"
cat >"$work/d2/replace.js" <<'JS'
var d = Documents.NewDocument(0);
if (d.Search.ReplaceAll('o', '0') != 11) throw new Error('count');
d.Save(true);
Documents.ActiveIndex = d.TabIndex;
JS
start "$work/d2" doc.txt replace.js
win=$(window "replace.js - Qarvin")
run_jscript
printf 'f00 f00\nf00\nb00 f00 f0\n' >"$work/expect2"
expect_bytes "$work/d2/doc.txt" "$work/expect2"
expect_title "doc.txt - Qarvin"
xdotool key ctrl+z
sleep 0.3
xdotool key ctrl+s
printf 'foo foo\nfoo\nboo foo fo\n' >"$work/expect2b"
expect_bytes "$work/d2/doc.txt" "$work/expect2b"
xdotool key ctrl+q
wait_exit

# 3. The macro closes the document it holds an object of, waits for the window, then uses the object:
#    the run ends with the invalid-object error, and the file stays as it was.
mkdir -p "$work/d3"
printf 'keep me\n' >"$work/d3/doc.txt"
cat >"$work/d3/closed.js" <<'JS'
var d = Documents.NewDocument(0);
var c = d.Caret;
Documents.Close(0);
App.DoEvents();
c.Text = 'lost';
d.Save(true);
JS
start "$work/d3" doc.txt closed.js
win=$(window "closed.js - Qarvin")
run_jscript
box=$(window "Qarvin v3")
shot e2e-scriptdoc/3-invalid-object.png
xdotool key Return
no_window "Qarvin v3"
printf 'keep me\n' >"$work/expect3"
expect_bytes "$work/d3/doc.txt" "$work/expect3"
win=$(window "closed.js - Qarvin")
xdotool key ctrl+q
wait_exit
echo "e2e-scriptdoc: ok"
