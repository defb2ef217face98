#!/usr/bin/env bash
# End to end: case-sensitive regular expressions that stay within a line (the kind the JIT engine runs)
# in the real program: replace-all with groups over Japanese text with surrogate pairs equals sed -E
# byte for byte and one undo restores it; grep over files in three encodings lists exactly the lines
# and UTF-16 columns that the expression matches.
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-regex Xvfb xdotool iconv sed xclip python3

export ASAN_OPTIONS=detect_leaks=0

# click_in WINDOW DX DY: a click at that offset from the window's top-left corner. The replace dialog's
# case check box is clicked: its Alt+M does not toggle it here.
click_in() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove "$((X + $2))" "$((Y + $3))" click 1
  sleep 0.2
}

# 1. Replace-all with groups, case-sensitive, then a second one over Japanese brackets; each equals sed -E,
#    and undo goes back one replace-all at a time.
mkdir -p "$work/d1"
python3 - "$work/d1/big.txt" <<'EOF'
import sys, random
random.seed(13)
words = ["foo", "bar", "size", "count", "Foo", "BAR", "x"]
out, size, i = [], 0, 0
while size < 1 << 20:
    a, b = random.choice(words), random.choice(words)
    kind = i % 5
    if kind == 0:
        line = "%s(int %s) 日本語の「%s」𠀋と𠀋\n" % (a, b, random.choice(["かな", "カナ𠀋", "x(int y)"]))
    elif kind == 1:
        line = "「%s」と「」と「%s(int %s)」\n" % (a, b, a)
    elif kind == 2:
        line = "no call here %d 「unclosed\n" % i
    elif kind == 3:
        line = "%s(int %s), %s(int %s); // 𠀋%s(int\n" % (a, b, b, a, a)
    else:
        line = "\n"
    out.append(line)
    size += len(line.encode())
    i += 1
open(sys.argv[1], "w", encoding="utf-8").write("".join(out))
EOF
cp "$work/d1/big.txt" "$work/original"
LC_ALL=C sed -E 's/([a-z]+)\(int ([a-z]+)/\2(int \1/g' "$work/original" >"$work/expected1"
LC_ALL=C.UTF-8 sed -E 's/「([^」]+)」/『\1』/g' "$work/expected1" >"$work/expected2"
cmp -s "$work/original" "$work/expected1" && fail "sed changed nothing: the scenario would prove nothing"
cmp -s "$work/expected1" "$work/expected2" && fail "the second sed changed nothing"
start "$work/d1" big.txt
window "big.txt - Qarvin" >/dev/null
xdotool key ctrl+h
dialog=$(window "^置換$")
xdotool type --delay 20 '([a-z]+)\(int ([a-z]+)'
xdotool key alt+r
xdotool type --delay 20 '$2(int $1'
click_in "$dialog" 18 66  # 大/小文字を区別
xdotool key alt+g
sleep 0.3
shot e2e-regex-replace-dialog.png
xdotool key alt+a
window "^確認$" >/dev/null
xdotool key Return
no_window "^確認$"
window "^置換$" >/dev/null
xdotool key alt+f ctrl+a
xdotool type --delay 20 '「([^」\n]+)」'
xdotool key alt+r ctrl+a
xdotool type --delay 20 '『$1』'
xdotool key alt+a
window "^確認$" >/dev/null
xdotool key Return
no_window "^確認$"
xdotool key Escape
no_window "^置換$"
window "big.txt.*Qarvin" >/dev/null
xdotool key ctrl+s
expect_bytes "$work/d1/big.txt" "$work/expected2"
xdotool key ctrl+z
sleep 0.3
xdotool key ctrl+s
expect_bytes "$work/d1/big.txt" "$work/expected1"
xdotool key ctrl+z
sleep 0.3
xdotool key ctrl+s
expect_bytes "$work/d1/big.txt" "$work/original"
xdotool key ctrl+q
wait_exit
echo "e2e-regex: two case-sensitive replace-alls with groups on 1 MB equal sed -E; each undo restored its step"

# 2. Grep with an expression over Japanese brackets (without case: nothing in it folds, so the JIT engine
#    runs it) over UTF-8, Shift-JIS and UTF-16 files: the lines, and columns and lengths in UTF-16 units
#    (a surrogate pair counts two), as the expression finds them.
tree="$work/d2/tree"
mkdir -p "$tree"
printf 'int main(int argc)\n𠀋𠀋 「かな𠀋」 and 「x」\n「unclosed\nFoo(int Bar) 𠀋 x(int y)\n' >"$tree/a-utf8.txt"
printf '日本語 「カナ」です\nなし」「\n' | iconv -f UTF-8 -t CP932 >"$tree/b-sjis.txt"
printf '\xff\xfe' >"$tree/c-utf16.txt"
printf '𠀋「y𠀋」\r\nno\r\n' | iconv -f UTF-8 -t UTF-16LE >>"$tree/c-utf16.txt"
python3 - "$tree" >"$work/expected-grep" <<'EOF'
import sys, re, os
tree = sys.argv[1]
files = [("a-utf8.txt", "utf-8"), ("b-sjis.txt", "cp932"), ("c-utf16.txt", "utf-16")]
u16 = lambda s: len(s.encode("utf-16-le")) // 2
for name, enc in files:
    text = open(os.path.join(tree, name), "rb").read().decode(enc)
    for n, line in enumerate(text.replace("\r\n", "\n").split("\n"), 1):
        m = re.search("「[^」\n]+」", line)
        if m:
            print("%s(%d/%d/%d):%s" % (os.path.join(tree, name), n, u16(line[:m.start()]) + 1, u16(m.group()), line))
EOF
[ "$(wc -l <"$work/expected-grep")" -eq 3 ] || fail "the expected grep result is not the three lines planned"
start "$work/d2"
window "Qarvin" >/dev/null
xdotool key ctrl+shift+f
window "ファイルから検索" >/dev/null
xdotool key alt+n ctrl+a
xdotool type --delay 30 '「[^」\n]+」'
xdotool key alt+k ctrl+a
xdotool type --delay 30 '*'
xdotool key alt+d ctrl+a
xdotool type --delay 20 "$tree"
xdotool key alt+g
sleep 0.3
shot e2e-regex-grep-dialog.png
xdotool key alt+s
window "^検索結果$" >/dev/null
sleep 0.3
xdotool key Return
no_window "ファイルから検索"
window "検索結果 - Qarvin" >/dev/null
sleep 0.5
shot e2e-regex-grep-result.png
xdotool key ctrl+a ctrl+c
sleep 0.5
xclip -o -selection clipboard 2>/dev/null | tr -d '\r' >"$work/got-grep" || true
expect_bytes "$work/got-grep" "$work/expected-grep"
echo "e2e-regex: grep with an expression listed exactly the expected lines and UTF-16 columns"

# 3. The same files with a case-sensitive ASCII expression: the dialog keeps the case switch that the
#    replace dialog left on, so "Foo(int Bar" is not listed.
python3 - "$tree" >"$work/expected-grep2" <<'EOF'
import sys, re, os
tree = sys.argv[1]
files = [("a-utf8.txt", "utf-8"), ("b-sjis.txt", "cp932"), ("c-utf16.txt", "utf-16")]
u16 = lambda s: len(s.encode("utf-16-le")) // 2
for name, enc in files:
    text = open(os.path.join(tree, name), "rb").read().decode(enc)
    for n, line in enumerate(text.replace("\r\n", "\n").split("\n"), 1):
        m = re.search(r"[a-z]+\(int [a-z]+", line)
        if m:
            print("%s(%d/%d/%d):%s" % (os.path.join(tree, name), n, u16(line[:m.start()]) + 1, u16(m.group()), line))
EOF
grep -q 'Foo(int Bar) 𠀋 x(int y)' "$work/expected-grep2" || fail "the planned case-sensitive hit is missing"
xdotool key ctrl+shift+f
window "ファイルから検索" >/dev/null
xdotool key alt+n ctrl+a
xdotool type --delay 30 '[a-z]+\(int [a-z]+'
sleep 0.3
shot e2e-regex-grep-case-dialog.png
xdotool key alt+s
window "^検索結果$" >/dev/null
sleep 0.3
xdotool key Return
no_window "ファイルから検索"
window "検索結果 - Qarvin" >/dev/null
sleep 1
shot e2e-regex-grep-case-result.png
xdotool key ctrl+a ctrl+c
sleep 0.5
xclip -o -selection clipboard 2>/dev/null | tr -d '\r' >"$work/got-grep2" || true
expect_bytes "$work/got-grep2" "$work/expected-grep2"
xdotool key ctrl+q
sleep 0.5
wait_exit
echo "e2e-regex: a case-sensitive grep listed exactly the expected lines and UTF-16 columns"
