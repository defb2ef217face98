#!/usr/bin/env bash
# End to end: printing to PDF with the setup dialog and its preview, HTML export to a file, the
# clipboard history fed by another program, across a restart, and printing the HTML rendering through
# the web engine.
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-print Xvfb xdotool pdfinfo pdftotext pdftoppm xclip convert

# The leak checker would report the X libraries' and the browser's process-lifetime allocations, and
# the browser library (not built with the sanitizer) frees some objects with a size of its own.
export ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0
data="$XDG_DATA_HOME/Qarvin v3"
docs="$HOME/Documents"
mkdir -p "$docs"

# The first run makes the data folder; the history is then switched on and a printer setup is given.
start "$work/d"
window "Qarvin" >/dev/null
xdotool key ctrl+q
wait_exit
sed -i 's/<Clipboard Check="False"/<Clipboard Check="True"/' "$data/XML/Setting.xml"
grep -q '<Clipboard Check="True"' "$data/XML/Setting.xml" || fail "could not switch the history on"
mkdir -p "$data/XML/Printer"
printer="$data/XML/Printer/DefaultPrinter.printer.xml"
cat >"$printer" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<printer>
	<columncount>2</columncount>
	<columnspace>4</columnspace>
	<fontsize>10</fontsize>
	<footer>%p/%P</footer>
	<footeralign>2</footeralign>
	<header>%F</header>
	<headeralign>1</headeralign>
	<marginbottom>10</marginbottom>
	<marginleft>10</marginleft>
	<marginline>0</marginline>
	<marginright>10</marginright>
	<margintop>10</margintop>
	<printmode>1</printmode>
	<linenumber>TRUE</linenumber>
	<numbercolor>255</numbercolor>
	<marginnumber>3</marginnumber>
</printer>
XML
sed 's/TRUE/true/' "$printer" >"$work/printer-expected"

# 1. A coloured C source printed to PDF: three pages, footers 1/3..3/3, the preview on the way.
mkdir -p "$work/d"
src="$work/d/colour.c"
{
  printf '/* a coloured source */\n#include <stdio.h>\n'
  for i in $(seq 1 350); do
    printf 'int f%d(int x) { return x * %d; }\n' "$i" "$i"
  done
} >"$src"
start "$work/d" "$src"
window "colour.c - Qarvin" >/dev/null
xdotool key ctrl+p
window "印刷設定" >/dev/null
shot e2e-print/setup.png
xdotool key alt+v
window "印刷プレビュー" >/dev/null
sleep 0.5
shot e2e-print/preview.png
xdotool key Escape
sleep 0.5
window "印刷設定" >/dev/null
xdotool key alt+p
pdf="$docs/colour.pdf"
for _ in $(seq 100); do [ -s "$pdf" ] && pdfinfo "$pdf" >/dev/null 2>&1 && break; sleep 0.1; done
pages=$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')
[ "$pages" = 3 ] || fail "the PDF has $pages pages, not 3"
footers=$(pdftotext -layout "$pdf" - | grep -oE '\b[0-9]/3\b' | tr '\n' ' ')
[ "$footers" = "1/3 2/3 3/3 " ] || fail "footers were \"$footers\""
pdftotext "$pdf" - >"$work/text.txt"; grep -q "f1(int x)" "$work/text.txt" || { head -20 "$work/text.txt" >&2; fail "the text is not in the PDF"; }
echo "e2e-print: 3 pages with footers $footers"

# 2. Only page 2 of 2..2.
no_window "印刷設定"
rm -f "$pdf"
window "colour.c - Qarvin" >/dev/null
xdotool key ctrl+p
window "印刷設定" >/dev/null
xdotool key --delay 200 alt+l alt+u ctrl+a
xdotool type --delay 100 2
xdotool key --delay 200 alt+d ctrl+a
xdotool type --delay 100 2
sleep 0.3
shot e2e-print/range.png
xdotool key alt+p
for _ in $(seq 100); do [ -s "$pdf" ] && pdfinfo "$pdf" >/dev/null 2>&1 && break; sleep 0.1; done
pages=$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')
[ "$pages" = 1 ] || fail "the range 2-2 gave $pages pages"
pdftotext -layout "$pdf" - | grep -qE '\b2/3\b' || fail "the one page is not page 2"
echo "e2e-print: the range 2-2 printed one page, 2/3"

# 3. OK writes the setup back in its element order.
no_window "印刷設定"
window "colour.c - Qarvin" >/dev/null
xdotool key ctrl+p
window "印刷設定" >/dev/null
xdotool key alt+o
expect_bytes "$printer" "$work/printer-expected"
echo "e2e-print: OK kept the printer file's element order"
no_window "印刷設定"
window "colour.c - Qarvin" >/dev/null
xdotool key ctrl+q
wait_exit

# 4. HTML export of "a<b> R&D" to a file, byte for byte.
printf 'a<b> R&D\n' >"$work/d/plain.txt"
start "$work/d" "$work/d/plain.txt"
window "plain.txt - Qarvin" >/dev/null
xdotool key alt+f
sleep 0.4
xdotool key m
window "HTML 出力" >/dev/null
shot e2e-print/html-dialog.png
xdotool key alt+c
sleep 1
xdotool type --delay 20 "$work/d/out.html"
xdotool key Return
printf '<pre style="color: #000000; background-color: #ffffff; font-size: medium;">\na&lt;b<span style="color: #808080">&gt; R&amp;D</span>\n\n</pre>\n' >"$work/expected.html"
expect_bytes "$work/d/out.html" "$work/expected.html"
echo "e2e-print: HTML export wrote the expected fragment"

# 5. Three texts copied by another program join the history.
for t in one 'b1
b2' three; do
  printf '%s' "$t" | xclip -selection clipboard
  sleep 0.8
done
no_window "HTML 出力"
window "plain.txt - Qarvin" >/dev/null
shot e2e-print/after-copies.png
xdotool key ctrl+q
wait_exit
{
  printf '\x03\x00\x00\x00'
  printf '\x0a\x00\x00\x00t\0h\0r\0e\0e\0'
  printf '\x0a\x00\x00\x00b\x001\x00\n\x00b\x002\x00'
  printf '\x06\x00\x00\x00o\0n\0e\0'
} >"$work/expected-clip"
expect_bytes "$data/Clip.dat" "$work/expected-clip"
[ "$(stat -c %a "$data/Clip.dat")" = 600 ] || fail "Clip.dat is not private"
echo "e2e-print: the history was written to Clip.dat (mode 600)"

# 6. After a restart the history inserts, plainly and as a box.
printf 'xy\nxy\n' >"$work/d/box.txt"
start "$work/d" "$work/d/box.txt"
window "box.txt - Qarvin" >/dev/null
xdotool key ctrl+Home Right
# 編集 → 高度な編集 → クリップボード履歴.
xdotool key alt+e
sleep 0.4
xdotool key q
sleep 0.4
shot e2e-print/edit-menu.png
xdotool key h
window "クリップボード履歴" >/dev/null
shot e2e-print/clip-dialog.png
xdotool key Return
no_window "クリップボード履歴"
window "box.txt" >/dev/null
xdotool key ctrl+Home Right
xdotool key alt+e
sleep 0.4
xdotool key q
sleep 0.4
xdotool key h
window "クリップボード履歴" >/dev/null
xdotool key ctrl+Tab
sleep 0.2
xdotool key alt+b
no_window "クリップボード履歴"
window "box.txt" >/dev/null
xdotool key ctrl+s
printf 'xb1threey\nxb2y\n' >"$work/expected-box"
expect_bytes "$work/d/box.txt" "$work/expected-box"
echo "e2e-print: the history survived the restart and inserted plainly and as a box"
xdotool key ctrl+q
wait_exit

# 7. "IEで印刷": a small coloured source laid out by the web engine, previewed, and printed to a PDF
#    whose text is text and whose keywords keep their colour.
printf '/* printed by the browser */\nint main(void) {\n  return 42; // answer\n}\n' >"$work/d/small.c"
pdf="$docs/small.pdf"
rm -f "$pdf"
start "$work/d" "$work/d/small.c"
window "small.c - Qarvin" >/dev/null
xdotool key alt+f
sleep 0.4
xdotool key j
window "InternetExplorerで印刷" >/dev/null
shot e2e-print/ie-dialog.png
xdotool key alt+v
# The engine starts and loads the page before the preview opens: slow under the sanitizer.
for _ in $(seq 120); do xdotool search --onlyvisible --name "印刷プレビュー" >/dev/null 2>&1 && break; sleep 0.5; done
window "印刷プレビュー" >/dev/null
sleep 2
shot e2e-print/ie-preview.png
xdotool key Escape
no_window "印刷プレビュー"
window "InternetExplorerで印刷" >/dev/null
[ -e "$pdf" ] && fail "the preview wrote the PDF"
xdotool key alt+p
for _ in $(seq 300); do [ -s "$pdf" ] && pdfinfo "$pdf" >/dev/null 2>&1 && break; sleep 0.2; done
[ -s "$pdf" ] || fail "the browser wrote no PDF"
pdftotext "$pdf" - >"$work/ie.txt"
grep -q "return 42;" "$work/ie.txt" || { cat "$work/ie.txt" >&2; fail "the text is not in the browser's PDF"; }
grep -q "printed by the browser" "$work/ie.txt" || fail "the comment is not in the browser's PDF"
# Colour survives: the page has strongly saturated pixels (keywords, comment), not only black on white.
pdftoppm -r 60 -png -f 1 -l 1 -singlefile "$pdf" "$work/ie-page"
cp "$work/ie-page.png" "$here/$build/e2e-print/ie-pdf-page1.png"
saturation=$(convert "$work/ie-page.png" -colorspace HSL -channel G -separate +channel -format '%[fx:maxima]' info:)
awk -v s="$saturation" 'BEGIN { exit !(s > 0.4) }' || fail "the browser's PDF has no colour (saturation $saturation)"
echo "e2e-print: IEで印刷 previewed and printed through the web engine (text found, colour $saturation)"

xdotool key Escape
no_window "InternetExplorerで印刷"
window "small.c - Qarvin" >/dev/null
xdotool key ctrl+q
wait_exit

# 8. A long job keeps the window alive: a large source takes the engine a while, a progress window
#    offers to cancel, and after the cancel the dialog prints again.
{
  for i in $(seq 1 12000); do
    printf 'int g%d(int x) { return x + %d; } /* line %d */\n' "$i" "$i" "$i"
  done
} >"$work/d/large.c"
large="$docs/large.pdf"
rm -f "$large"
start "$work/d" "$work/d/large.c"
window "large.c - Qarvin" >/dev/null
xdotool key alt+f
sleep 0.4
xdotool key j
window "InternetExplorerで印刷" >/dev/null
xdotool key alt+p
window "しばらくお待ちください" >/dev/null
shot e2e-print/ie-wait.png
xdotool key Escape
no_window "しばらくお待ちください"
window "InternetExplorerで印刷" >/dev/null
sleep 1
# No message: a cancel is the user's own choice.
[ "$(xdotool search --onlyvisible --name "InternetExplorerで印刷" | wc -l)" = 1 ] || fail "the cancel was answered with a message"
echo "e2e-print: the long print was cancelled ($( [ -e "$large" ] && echo "a PDF was left" || echo "no PDF written"))"
rm -f "$large"
xdotool key alt+p
for _ in $(seq 900); do [ -s "$large" ] && pdfinfo "$large" >/dev/null 2>&1 && break; sleep 0.2; done
pdftotext "$large" - | grep -q "return x + 12000;" || fail "the large print after the cancel is incomplete"
echo "e2e-print: printed again after the cancel: $(pdfinfo "$large" | awk '/^Pages:/ {print $2}') pages"
xdotool key Escape
no_window "InternetExplorerで印刷"
window "large.c - Qarvin" >/dev/null
xdotool key ctrl+q
wait_exit
