#!/usr/bin/env bash
# End to end: the tabs under the mouse, a split document typed into from both views, and the web
# preview of a page whose image is found through its folder; screenshots in the build folder.
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-tabs Xvfb xdotool import

# The leak checker would report the X libraries' and the browser's process-lifetime allocations, and
# the browser library (not built with the sanitizer) frees some objects with a size of its own.
export ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0
# Previews of unsaved text go to a private folder under the temporary folder: ours, to look into.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
shots="$here/$build/e2e-tabs"
mkdir -p "$shots"

# title: the caption of the program's main window.
title() { xdotool getwindowname "$win" 2>/dev/null || true; }

# expect_title TEXT: waits until the main window's caption is TEXT.
expect_title() {
  for _ in $(seq 50); do
    [ "$(title)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "caption is \"$(title)\", expected \"$1\""
}

# find_window TITLE: the main window, focused, in $win.
find_window() { win=$(window "$1"); }

# A first run makes the settings file; the split and preview commands get keys there (the shipped key
# map leaves them without): F9 top/bottom, F8 left/right, F11 preview, F7 refresh.
mkdir -p "$work/d0"
start "$work/d0"
find_window " - Qarvin"
xdotool key ctrl+q
wait_exit
settings="$XDG_DATA_HOME/Qarvin v3/XML/Setting.xml"
[ -f "$settings" ] || fail "the first run made no settings file"
sed -i 's|</Keys>|<DivHorizontal Key="120"/><DivVertical Key="119"/><DivWebPreview Key="122"/><Refresh Key="118"/></Keys>|' "$settings"
grep -q 'CloseButton="True"' "$settings" || fail "the shipped settings have no close glyphs on the tabs"
# The toolbars are switched off so that the tab row sits right under the menu bar, where it is measured.
sed -i '/Parent="DockTop"/s/Visible="True"/Visible="False"/' "$settings"

# 1. Five tabs. Equal names make equal tabs: tab k spans the same pixels whatever stands in it.
mkdir -p "$work/d1"
for i in 1 2 3 4 5; do printf 'tab %s\n' "$i" >"$work/d1/t$i.txt"; done
start "$work/d1" t1.txt t2.txt t3.txt t4.txt t5.txt
find_window "t5.txt - Qarvin"
eval "$(xdotool getwindowgeometry --shell "$win")"
# The tab row lies under the menu bar; the first tab starts at the left edge and each is as wide as the
# distance between the tabs' left edges, measured on the screenshot of this layout.
row=$((Y + 32))
tab_x() { echo $((X + 55 + 95 * ($1 - 1))); }
glyph_x() { echo $((X + 83 + 95 * ($1 - 1))); }
xdotool mousemove "$(tab_x 1)" "$row" click 1
expect_title "t1.txt - Qarvin"
xdotool mousemove "$(tab_x 2)" "$row" click 1
expect_title "t2.txt - Qarvin"

# 2. Dragging the first tab onto the fourth puts it fourth: t2 t3 t4 t1 t5.
xdotool mousemove "$(tab_x 1)" "$row" mousedown 1
for step in 1 2 3 4 5 6 7 8 9 10 11 12; do
  xdotool mousemove $(( $(tab_x 1) + ($(tab_x 4) - $(tab_x 1)) * step / 12 )) "$row"
  sleep 0.05
done
xdotool mouseup 1
expect_title "t1.txt - Qarvin"
sleep 0.3
import -window root "$shots/1-dragged.png"
# Its neighbours now: t5 after it, t4 before it (Ctrl+Tab and Ctrl+Shift+Tab walk the tabs).
xdotool key ctrl+Tab
expect_title "t5.txt - Qarvin"
xdotool key ctrl+shift+Tab ctrl+shift+Tab
expect_title "t4.txt - Qarvin"
xdotool mousemove "$(tab_x 1)" "$row" click 1
expect_title "t2.txt - Qarvin"
echo "e2e-tabs: dragging the first tab onto the fourth moved its document there"

# 3. The close glyph of the second tab (t3, not active) closes it; its left neighbour t2 is active.
xdotool mousemove "$(glyph_x 2)" "$row"
sleep 0.3
import -window root "$shots/2-close-glyph.png"
xdotool click 1
expect_title "t2.txt - Qarvin"
seen=""
for _ in 1 2 3 4; do
  xdotool key ctrl+Tab
  sleep 0.3
  seen="$seen $(title | sed 's/ - Qarvin//')"
done
[ "$seen" = " t4.txt t1.txt t5.txt t2.txt" ] || fail "tabs after the close: $seen"
echo "e2e-tabs: the close glyph closed t3 and its left neighbour became active"

# 4. A split document: typing in the top view, then in the bottom one (F6 moves the focus), shows in
# both and is one text on disk.
xdotool key F9
sleep 0.5
xdotool key ctrl+Home
xdotool type --delay 50 'top '
xdotool key F6
sleep 0.2
xdotool type --delay 50 'bottom '
sleep 0.5
import -window root "$shots/3-split.png"
xdotool key ctrl+s
printf 'top bottom tab 2\n' >"$work/expected"
expect_bytes "$work/d1/t2.txt" "$work/expected"
xdotool key F9
sleep 0.3
xdotool key F8
sleep 0.5
xdotool key ctrl+End
xdotool type --delay 50 'end'
sleep 0.3
import -window root "$shots/4-split-side-by-side.png"
xdotool key ctrl+s
printf 'top bottom tab 2\nend' >"$work/expected"
expect_bytes "$work/d1/t2.txt" "$work/expected"
echo "e2e-tabs: typed into both views of a split document, saved as one text"
xdotool key ctrl+q
wait_exit

# 5. The web preview of a page in a folder with spaces whose image is referred to relatively: shown
# from the file, then, with unsaved changes, from a private copy whose base is the page's folder.
site="$work/my site"
mkdir -p "$site"
cat >"$site/pic.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="120" height="60"><rect width="120" height="60" fill="#2a7"/><text x="10" y="38" font-size="20" fill="white">pic.svg</text></svg>
SVG
printf '<html>\n<HEAD><title>Preview page</title></HEAD>\n<body><h1>Hello preview</h1><img src="pic.svg"></body>\n</html>\n' >"$site/page.html"
start "$site" page.html
find_window "page.html - Qarvin"
xdotool key F11
sleep 4
# The browser's drawing surface makes the window system re-create the top-level window; without a
# window manager nobody gives the new one the focus.
find_window "page.html - Qarvin"
import -window root "$shots/5-preview.png"
ls "$TMPDIR"/qarvin-preview-*/Temp*.html >/dev/null 2>&1 && fail "a saved page was copied for the preview"
xdotool key ctrl+End
xdotool type --delay 50 '<p>unsaved line</p>'
xdotool key F7
sleep 3
import -window root "$shots/6-preview-unsaved.png"
ls -A "$TMPDIR" >"$work/tmp-during"
copy=$(ls "$TMPDIR"/qarvin-preview-*/Temp0.html 2>/dev/null || true)
[ -n "$copy" ] || fail "no preview copy of the unsaved page"
grep -q '<HEAD><base href="file://.*/my%20site/">' "$copy" || fail "the copy has no base reference: $(cat "$copy")"
ls "$site"/Temp*.html >/dev/null 2>&1 && fail "a preview file landed beside the page"
xdotool key ctrl+s
sleep 0.3
xdotool key ctrl+q
wait_exit
# (The browser keeps files of its own there too; only ours are checked.)
left=$(ls -d "$TMPDIR"/qarvin-preview-* 2>/dev/null || true)
[ -z "$left" ] || fail "preview files left after exit: $left"
echo "e2e-tabs: the preview showed the page and its unsaved copy; the copies were removed on exit"
echo "e2e-tabs: the temporary folder held: $(tr '\n' ' ' <"$work/tmp-during")and after: $(ls -A "$TMPDIR" | tr '\n' ' ')"
echo "e2e-tabs: passed (screenshots in $build/e2e-tabs)"
