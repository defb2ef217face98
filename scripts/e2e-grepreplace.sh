#!/usr/bin/env bash
# End to end: replacing across the files of a grep, with a preview, in the real program under a virtual
# X server with a private home and XDG folders, driven by xdotool; bytes compared on disk.
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-grepreplace Xvfb xdotool iconv xclip

export ASAN_OPTIONS=detect_leaks=0
shots="e2e-grepreplace"

# A tree in three encodings and two kinds of line end, a file without a match, and one that another
# program changes between the preview and the replacement.
tree="$work/d/tree"
mkdir -p "$tree/sub"
printf 'needle one 一\nkeep needle\n' >"$tree/a-utf8.txt"
printf '一 needle\r\n二 needle\r\n' | iconv -f UTF-8 -t CP932 >"$tree/b-sjis.txt"
printf '\xff\xfe' >"$tree/sub/c-utf16.txt"
printf 'needle\r\n' | iconv -f UTF-8 -t UTF-16LE >>"$tree/sub/c-utf16.txt"
printf 'needle d\n' >"$tree/d-changed.txt"
printf 'nothing\n' >"$tree/e-none.txt"

printf 'ピン one 一\nkeep needle\n' >"$work/expect-a"
printf '一 ピン\r\n二 ピン\r\n' | iconv -f UTF-8 -t CP932 >"$work/expect-b"
{ printf '\xff\xfe'; printf 'ピン\r\n' | iconv -f UTF-8 -t UTF-16LE; } >"$work/expect-c"
printf 'needle d, changed elsewhere\n' >"$work/expect-d"
cp "$tree/e-none.txt" "$work/expect-e"

start "$work/d"
window "Qarvin" >/dev/null
xdotool key ctrl+shift+f
window "ファイルから検索" >/dev/null
xdotool key alt+n ctrl+a
xdotool type --delay 30 'needle'
xdotool key alt+k ctrl+a
xdotool type --delay 30 '*.txt'
xdotool key alt+d ctrl+a
xdotool type --delay 20 "$tree"
sleep 0.3
xdotool key alt+r
window "ファイルの置換" >/dev/null
# The replacement comes from the clipboard: typing non-ASCII text through xdotool's temporary key
# mappings now and then loses a character.
printf 'ピン' | xclip -selection clipboard
xdotool key alt+r ctrl+a ctrl+v
xdotool key alt+v
sleep 1.5
# The preview takes the focus on its first file; the second line of a-utf8.txt is left out.
xdotool key Down Down space
sleep 0.5
shot "$shots/preview.png"
printf 'needle d, changed elsewhere\n' >"$tree/d-changed.txt"
window "ファイルの置換" >/dev/null
xdotool key alt+a
window "^置換結果$" >/dev/null
sleep 0.3
shot "$shots/result.png"
xdotool key Return
no_window "^置換結果$"
expect_bytes "$tree/a-utf8.txt" "$work/expect-a"
expect_bytes "$tree/b-sjis.txt" "$work/expect-b"
expect_bytes "$tree/sub/c-utf16.txt" "$work/expect-c"
expect_bytes "$tree/d-changed.txt" "$work/expect-d"
expect_bytes "$tree/e-none.txt" "$work/expect-e"
echo "e2e-grepreplace: the checked changes were written in UTF-8, Shift-JIS (CR LF) and UTF-16; the unchecked line and the file changed since the preview were left alone"
xdotool key Escape
no_window "ファイルの置換"
xdotool key Escape
no_window "ファイルから検索"
window "Qarvin" >/dev/null
xdotool key ctrl+q
wait_exit
