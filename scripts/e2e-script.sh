#!/usr/bin/env bash
# End to end: scripts in the real program. A macro run from the menu edits another document and saves
# it; an events script changes typed characters and adds to a document before it is saved; a script
# that never ends is stopped by the watchdog and the editor takes typing again. Screenshots in the
# build folder.
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-script Xvfb xdotool import

export ASAN_OPTIONS=detect_leaks=0
shots="$here/$build/e2e-script"
mkdir -p "$shots"

title() { xdotool getwindowname "$win" 2>/dev/null || true; }
expect_title() {
  for _ in $(seq 80); do
    [ "$(title)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "caption is \"$(title)\", expected \"$1\""
}
# run_jscript: Macro menu > Run script > JScript, by the menus' own accelerators.
run_jscript() {
  xdotool key alt+m
  sleep 0.4
  xdotool key a
  sleep 0.4
  xdotool key j
}

# A first run prepares the data folder; the events script goes into its Events folder.
mkdir -p "$work/d0"
start "$work/d0"
win=$(window " - Qarvin")
xdotool key ctrl+q
wait_exit
events="$XDG_DATA_HOME/Qarvin v3/Events"
[ -d "$events" ] || fail "the first run made no events folder"

# 1. A macro that upper-cases the first document, adds a line and saves it, run from the menu while
#    the macro itself is the active document.
mkdir -p "$work/d1"
printf 'alpha\n' >"$work/d1/doc.txt"
cat >"$work/d1/macro.js" <<'JS'
var d = Documents.NewDocument(0);
if (d.Caret !== d.Caret) throw new Error('two wrappers');
d.Caret.Text = d.Caret.Text.toUpperCase();
d.caret.add('BETA');
d.Save(true);
JS
start "$work/d1" doc.txt macro.js
win=$(window "macro.js - Qarvin")
run_jscript
printf 'ALPHA\nBETA' >"$work/expect1"
expect_bytes "$work/d1/doc.txt" "$work/expect1"
shot e2e-script/1-macro-ran.png
xdotool key ctrl+q
wait_exit

# 2. The events script: "a" typed becomes "b", and a save first adds a line naming the tab.
cat >"$events/Events.js" <<'JS'
App.SetDocumentEvent({
  onKeyPress: function (type, ch) { return ch == 97 ? 98 : ch; },
  onSaving: function (type, tab) { Documents.NewActiveDocument().Caret.Add('[saving ' + tab + ']'); return true; }
});
JS
mkdir -p "$work/d2"
printf '' >"$work/d2/ev.txt"
start "$work/d2" ev.txt
win=$(window "ev.txt - Qarvin")
xdotool type --delay 60 'aXa'
sleep 0.5
xdotool key ctrl+s
printf 'bXb\r\n[saving 0]' >"$work/expect2"
expect_bytes "$work/d2/ev.txt" "$work/expect2"
shot e2e-script/2-events.png
xdotool key ctrl+q
wait_exit
rm "$events/Events.js"

# 3. A script that never ends: the watchdog stops it and says so; afterwards typing works again.
mkdir -p "$work/d3"
printf 'while (true) {}\n' >"$work/d3/loop.js"
printf '' >"$work/d3/after.txt"
start "$work/d3" after.txt loop.js
win=$(window "loop.js - Qarvin")
run_jscript
box=$(window "スクリプトエラー")
shot e2e-script/3-watchdog.png
xdotool key Return
no_window "スクリプトエラー"
win=$(window "loop.js - Qarvin")
# Back to the first document, typed into and saved.
xdotool key ctrl+Tab
expect_title "after.txt - Qarvin"
xdotool type --delay 60 'typed after the stop'
xdotool key ctrl+s
printf 'typed after the stop' >"$work/expect3"
expect_bytes "$work/d3/after.txt" "$work/expect3"
xdotool key ctrl+q
wait_exit

# 4. A script error: the report offers the jump; Yes puts the caret on the failing line, where the
#    next typing lands.
mkdir -p "$work/d4"
printf 'var a = 1;\nvar b = ;\n' >"$work/d4/bad.js"
start "$work/d4" bad.js
win=$(window "bad.js - Qarvin")
run_jscript
box=$(window "スクリプトエラー")
shot e2e-script/4-script-error.png
xdotool key Return
no_window "スクリプトエラー"
win=$(window "bad.js - Qarvin")
xdotool type --delay 60 '//'
xdotool key ctrl+s
printf 'var a = 1;\n//var b = ;\n' >"$work/expect4"
expect_bytes "$work/d4/bad.js" "$work/expect4"
xdotool key ctrl+q
wait_exit
echo "e2e-script: ok"
