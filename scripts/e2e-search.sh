#!/usr/bin/env bash
# End to end: find, replace and grep in the real program under a virtual X server with a private home
# and XDG folders, driven by xdotool; bytes compared on disk.
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-search Xvfb xdotool iconv sed xclip convert python3 mkfifo

export ASAN_OPTIONS=detect_leaks=0

# centre_of_colour FILE R G B N: the screen point at the middle of the N-th band of rows (from the top)
# that hold pixels of that colour, as "X Y".
centre_of_colour() {
  convert "$1" -depth 8 rgb:- | python3 -c '
import sys
w, h = map(int, sys.argv[1:3]); r, g, b, n = map(int, sys.argv[3:7])
data = sys.stdin.buffer.read()
rows = {}
for y in range(h):
    line = data[y * w * 3:(y + 1) * w * 3]
    xs = [x for x in range(w) if line[3 * x] == r and line[3 * x + 1] == g and line[3 * x + 2] == b]
    if len(xs) > 3:
        rows[y] = xs
# Rows of one band touch and start at the same x; the next text row starts elsewhere.
bands, last, mid = [], -2, -100
for y in sorted(rows):
    m = rows[y][len(rows[y]) // 2]
    if y != last + 1 or abs(m - mid) > 10:
        bands.append([])
    bands[-1].append(y)
    last, mid = y, m
# The highlight of a text row is a band as tall as the row; icons with a little yellow are not.
bands = [b for b in bands if len(b) >= 6]
band = bands[n - 1]
y = band[len(band) // 2]
xs = rows[y]
print((xs[0] + xs[-1]) // 2, y)
' "$(xdotool getdisplaygeometry | cut -d" " -f1)" "$(xdotool getdisplaygeometry | cut -d" " -f2)" "$2" "$3" "$4" "$5"
}

# 1. Find next does not wrap around and says so; find previous (Shift+F3) finds the match above.
mkdir -p "$work/d1"
printf 'foo one\nfoo two\nend\n' >"$work/d1/find.txt"
printf 'foo one\nX two\nend\n' >"$work/expected"
start "$work/d1" find.txt
window "find.txt - Qarvin" >/dev/null
xdotool key ctrl+End
xdotool key ctrl+f
window "^検索$" >/dev/null
xdotool type --delay 40 'foo'
sleep 0.3
shot e2e-search-find-dialog.png
xdotool key Return
window "^確認$" >/dev/null
shot e2e-search-not-found.png
xdotool key Return
no_window "^確認$"
xdotool key Escape
no_window "^検索$"
window "find.txt - Qarvin" >/dev/null
xdotool key shift+F3
sleep 0.2
xdotool type --delay 40 'X'
xdotool key ctrl+s
expect_bytes "$work/d1/find.txt" "$work/expected"
xdotool key ctrl+q
wait_exit
echo "e2e-search: find next said not found at the end (no wrap); find previous found the match above"

# 2. Replace-all with groups over 1 MB equals sed -E byte for byte; one undo restores the original.
mkdir -p "$work/d2"
python3 - "$work/d2/big.txt" <<'EOF'
import sys, random
random.seed(7)
words = ["alpha", "beta", "gamma", "delta", "key"]
out = []
size = 0
i = 0
while size < 1 << 20:
    line = "%s%d=%d some text %s%d=%d;\n" % (random.choice(words), i, i * 7, random.choice(words), i % 13, i % 5)
    if i % 11 == 0:
        line = "no pair here %d\n" % i
    out.append(line)
    size += len(line)
    i += 1
open(sys.argv[1], "w").write("".join(out))
EOF
cp "$work/d2/big.txt" "$work/original"
sed -E 's/([a-z]+)([0-9]+)=([0-9]+)/\3=\1\2/g' "$work/d2/big.txt" >"$work/expected"
cmp -s "$work/original" "$work/expected" && fail "sed changed nothing: the scenario would prove nothing"
start "$work/d2" big.txt
window "big.txt - Qarvin" >/dev/null
xdotool key ctrl+h
window "^置換$" >/dev/null
xdotool type --delay 20 '([a-z]+)([0-9]+)=([0-9]+)'
xdotool key alt+r
xdotool type --delay 20 '$3=$1$2'
xdotool key alt+g
sleep 0.3
shot e2e-search-replace-dialog.png
xdotool key alt+a
window "^確認$" >/dev/null
xdotool key Return
no_window "^確認$"
xdotool key Escape
no_window "^置換$"
window "big.txt.*Qarvin" >/dev/null
xdotool key ctrl+s
expect_bytes "$work/d2/big.txt" "$work/expected"
xdotool key ctrl+z
sleep 0.3
xdotool key ctrl+s
expect_bytes "$work/d2/big.txt" "$work/original"
xdotool key ctrl+q
wait_exit
echo "e2e-search: replace-all with groups on 1 MB equals sed -E; one undo restored the original"

# 3. Replace from a selection with the confirm loop: Yes, No, then All.
mkdir -p "$work/d3"
printf 'a a a a a\n' >"$work/d3/c.txt"
printf 'a b a b b\n' >"$work/expected"
start "$work/d3" c.txt
window "c.txt - Qarvin" >/dev/null
xdotool key --delay 40 ctrl+Home Right Right shift+Right shift+Right shift+Right
xdotool key ctrl+h
window "^置換$" >/dev/null
xdotool key ctrl+a
xdotool type --delay 40 'a'
xdotool key alt+r ctrl+a
xdotool type --delay 40 'b'
xdotool key alt+g  # off again (the last run left it on)
xdotool key alt+c
xdotool key alt+p
window "置換の確認" >/dev/null
shot e2e-search-confirm.png
xdotool key alt+y
sleep 0.5
window "置換の確認" >/dev/null
xdotool key alt+n
sleep 0.5
window "置換の確認" >/dev/null
xdotool key alt+a
window "^確認$" >/dev/null
xdotool key Return
window "^置換$" >/dev/null
sleep 0.5
xdotool key alt+c  # the confirm option off for the next runs
sleep 0.2
shot e2e-search-replace-again.png
xdotool key Escape
no_window "^置換$"
window "c.txt.*Qarvin" >/dev/null
xdotool key ctrl+s
expect_bytes "$work/d3/c.txt" "$work/expected"
xdotool key ctrl+q
wait_exit
echo "e2e-search: the confirm loop asked at the caret; Yes, No and All gave the expected bytes"

# 4. Grep over a tree of encodings with a binary file, a FIFO, a link loop, a dangling link and an
#    unreadable file: it ends, lists exactly the expected lines, and a double click opens the Shift-JIS hit.
tree="$work/d4/tree"
mkdir -p "$tree/sub"
printf 'first line\nneedle 日本\n' >"$tree/a-utf8.txt"
printf 'これは一行目の日本語のテキストです。\n二行目 needle\n三行目の文章もここにあります。\n' | iconv -f UTF-8 -t CP932 >"$tree/b-sjis.txt"
printf 'needle euc 日本語の文章をここに書きます。\n' | iconv -f UTF-8 -t EUC-JP >"$tree/c-eucjp.txt"
printf '\xff\xfe' >"$tree/d-utf16.txt"
printf 'utf16 needle\n' | iconv -f UTF-8 -t UTF-16LE >>"$tree/d-utf16.txt"
printf 'needle\0\0\1\2\3binary' >"$tree/e-binary.bin"
mkfifo "$tree/f-fifo"
printf 'needle hidden\n' >"$tree/h-unreadable.txt"
chmod 000 "$tree/h-unreadable.txt"
ln -s "$tree/nowhere" "$tree/i-dangling.txt"
ln -s .. "$tree/sub/loop"
# UTF-8 searched in its own bytes: a surrogate pair before the hit, CR LF, a last line without an end.
printf '\xf0\x9f\x98\x80 needle x\r\nline\r\nend needle' >"$tree/j-utf8-crlf.txt"
printf 'sub needle\n' >"$tree/sub/g.txt"
{
  printf '%s(2/1/6):needle 日本\n' "$tree/a-utf8.txt"
  printf '%s(2/5/6):二行目 needle\n' "$tree/b-sjis.txt"
  printf '%s(1/1/6):needle euc 日本語の文章をここに書きます。\n' "$tree/c-eucjp.txt"
  printf '%s(1/7/6):utf16 needle\n' "$tree/d-utf16.txt"
  # Root reads a file whatever its mode; anyone else cannot, and the file is skipped.
  [ "$(id -u)" = 0 ] && printf '%s(1/1/6):needle hidden\n' "$tree/h-unreadable.txt"
  printf '%s(1/4/6):\xf0\x9f\x98\x80 needle x\n' "$tree/j-utf8-crlf.txt"
  printf '%s(3/5/6):end needle\n' "$tree/j-utf8-crlf.txt"
  printf '%s(1/5/6):sub needle\n' "$tree/sub/g.txt"
} >"$work/expected-grep"
start "$work/d4"
window "Qarvin" >/dev/null
xdotool key ctrl+shift+f
window "ファイルから検索" >/dev/null
xdotool key alt+n ctrl+a
xdotool type --delay 30 'needle'
xdotool key alt+k ctrl+a
xdotool type --delay 30 '*'
xdotool key alt+d ctrl+a
xdotool type --delay 20 "$tree"
sleep 0.3
shot e2e-search-grep-dialog.png
xdotool key alt+s
window "^検索結果$" >/dev/null
sleep 0.3
xdotool key Return
no_window "ファイルから検索"
window "検索結果 - Qarvin" >/dev/null
sleep 0.5
shot e2e-search-grep-result.png
xdotool key ctrl+a ctrl+c
sleep 0.5
xclip -o -selection clipboard 2>/dev/null | tr -d '\r' >"$work/got-grep" || true
expect_bytes "$work/got-grep" "$work/expected-grep"
xdotool key ctrl+Home
sleep 0.5
import -window root "$work/result.png"
# The hits are highlighted in yellow; the second band of rows is the Shift-JIS file's line.
read -r x y < <(centre_of_colour "$work/result.png" 255 255 0 2)
xdotool mousemove "$x" "$y" click --repeat 2 --delay 80 1
window "b-sjis.txt - Qarvin" >/dev/null
sleep 0.3
# The jump selected the hit: typing replaces it.
xdotool type --delay 40 'X'
xdotool key ctrl+s
printf 'これは一行目の日本語のテキストです。\n二行目 X\n三行目の文章もここにあります。\n' | iconv -f UTF-8 -t CP932 >"$work/expected"
expect_bytes "$tree/b-sjis.txt" "$work/expected"
echo "e2e-search: grep over the tree listed exactly the expected lines; a double click opened the Shift-JIS hit"

# 5. Cancel keeps the results found so far: a slow expression over many files, cancelled at once.
many="$work/d4/many"
mkdir -p "$many"
python3 - "$many" <<'EOF'
import sys, os
body = (("x" * 60 + "\n") * 99 + "a needle\n") * 20
for i in range(400):
    open(os.path.join(sys.argv[1], "f%04d.txt" % i), "w").write(body)
EOF
xdotool key ctrl+shift+f
window "ファイルから検索" >/dev/null
xdotool key alt+n ctrl+a
xdotool type --delay 20 'x{10}y|needle'
xdotool key alt+g
xdotool key alt+d ctrl+a
xdotool type --delay 20 "$many"
xdotool key alt+s
window "検索中" >/dev/null
shot e2e-search-grep-progress.png
xdotool key Escape
window "^検索結果$" >/dev/null
xdotool key Return
window "検索結果 - Qarvin" >/dev/null
sleep 0.5
xdotool key ctrl+a ctrl+c
sleep 0.5
lines=$(xclip -o -selection clipboard 2>/dev/null | wc -l)
[ "$lines" -gt 0 ] || fail "the cancelled grep kept no results"
[ "$lines" -lt $((400 * 20)) ] || fail "the grep was not cancelled ($lines lines)"
echo "e2e-search: a cancelled grep kept its $lines result lines"
xdotool key ctrl+q
sleep 0.5
# Unsaved documents may ask; the result documents are unmodified and must not.
if xdotool search --onlyvisible --name "^確認$" >/dev/null 2>&1; then
  fail "closing asked about an unmodified grep result"
fi
wait_exit
chmod 600 "$tree/h-unreadable.txt"

# 6. The fixed-string list: the type's pattern set through its dialog, listed, and a jump to a match.
mkdir -p "$work/d6"
printf 'line one\nfix TODO here\nend\n' >"$work/d6/todo.txt"
printf 'line one\nfix X here\nend\n' >"$work/expected"
start "$work/d6" todo.txt
window "todo.txt - Qarvin" >/dev/null
xdotool key --delay 150 alt+s s s
window "固定文字列検索の設定" >/dev/null
xdotool key Tab
xdotool type --delay 40 'TODO'
sleep 0.3
shot e2e-search-strfind-set.png
xdotool key Return
no_window "固定文字列検索の設定"
window "todo.txt - Qarvin" >/dev/null
xdotool key --delay 150 alt+s s l
window "固定文字列の検索一覧" >/dev/null
sleep 0.3
shot e2e-search-strfind-list.png
xdotool key Return
sleep 0.3
xdotool key Escape
no_window "固定文字列の検索一覧"
window "todo.txt.*Qarvin" >/dev/null
xdotool type --delay 40 'X'
xdotool key ctrl+s
expect_bytes "$work/d6/todo.txt" "$work/expected"
xdotool key ctrl+q
wait_exit
echo "e2e-search: the fixed-string list listed the type's pattern and jumped to the match"

# 7. The mark list: a marked line is listed and the jump puts the caret at its start.
mkdir -p "$work/d7"
printf 'one\ntwo\nthree\nfour\n' >"$work/d7/marks.txt"
printf 'one\ntwo\nXthree\nfour\n' >"$work/expected"
start "$work/d7" marks.txt
window "marks.txt - Qarvin" >/dev/null
xdotool key --delay 80 ctrl+Home Down Down End ctrl+F2 ctrl+End
xdotool key alt+F2
window "マークの一覧" >/dev/null
sleep 0.3
shot e2e-search-mark-list.png
xdotool key Return
sleep 0.3
xdotool key Escape
no_window "マークの一覧"
window "marks.txt.*Qarvin" >/dev/null
xdotool type --delay 40 'X'
xdotool key ctrl+s
expect_bytes "$work/d7/marks.txt" "$work/expected"
xdotool key ctrl+q
wait_exit
echo "e2e-search: the mark list listed the marked line and jumped to its start"
