#!/usr/bin/env bash
# End to end: the menu bar and the toolbars of the real program. Every menu opens from its Alt key and
# is kept as a screenshot; a view switch chosen from a menu reaches the settings file on exit.
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-menus Xvfb xdotool import

export ASAN_OPTIONS=detect_leaks=0
settings="$XDG_DATA_HOME/Qarvin v3/XML/Setting.xml"

mkdir -p "$work/d"
printf 'int main() {\n  return 0;\n}\n' >"$work/d/menus.c"
start "$work/d" "$work/d/menus.c"
w=$(window "menus.c - Qarvin")
xdotool windowsize "$w" 1000 700
sleep 0.5
shot e2e-menus/main.png

# Each menu by its accelerator; the screenshot shows it open.
for key in f e s v m t w p h; do
  xdotool key "alt+$key"
  sleep 0.6
  shot "e2e-menus/menu-$key.png"
  xdotool key Escape
  sleep 0.2
  xdotool key Escape
  sleep 0.2
done

# 表示(&V) → ステータスバー(&S): the status bar goes, and the choice is written at exit.
xdotool key alt+v
sleep 0.4
xdotool key s
sleep 0.4
shot e2e-menus/no-status-bar.png
xdotool key ctrl+q
wait_exit
grep -q '<Status Visible="False"' "$settings" || fail "the status bar switch did not reach the settings file"

# The next start keeps the menus working with a read-only file: 編集 → 削除 changes nothing on disk.
printf 'keep me\n' >"$work/d/ro.txt"
cp "$work/d/ro.txt" "$work/expected"
start "$work/d" "$work/d/ro.txt" /n
window "ro.txt - Qarvin" >/dev/null
xdotool key ctrl+a
xdotool key alt+e
sleep 0.4
# Two entries of this menu share "D": the key selects 削除, Return runs it.
xdotool key d Return
sleep 0.3
xdotool key ctrl+s
sleep 1
shot e2e-menus/read-only-save.png
xdotool key ctrl+q
wait_exit
expect_bytes "$work/d/ro.txt" "$work/expected"

# Conversions from the menu: 編集 → 選択範囲の変換 → 大文字, then → 全角; the saved bytes show both.
printf 'abc ｶﾞ ひら ＡＢ\n' >"$work/d/conv.txt"
printf 'ＡＢＣ　ガ　ひら　ＡＢ\n' >"$work/expected"
start "$work/d" "$work/d/conv.txt"
window "conv.txt - Qarvin" >/dev/null
xdotool key ctrl+a
xdotool key alt+e
sleep 0.4
xdotool key v
sleep 0.4
xdotool key u
sleep 0.4
xdotool key ctrl+a alt+e
sleep 0.4
xdotool key v
sleep 0.4
xdotool key w
sleep 0.4
shot e2e-menus/converted.png
xdotool key ctrl+s
expect_bytes "$work/d/conv.txt" "$work/expected"

# A web search hands exactly the escaped address to the desktop's opener (a stand-in logs it).
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s"\n' "$work/opened" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
xdotool key ctrl+q
wait_exit
printf 'ひら & 1%%\n' >"$work/d/web.txt"
PATH="$work/bin:$PATH" start "$work/d" "$work/d/web.txt"
window "web.txt - Qarvin" >/dev/null
xdotool key shift+End
xdotool key alt+s
sleep 0.4
xdotool key i
sleep 0.4
xdotool key g
for _ in $(seq 50); do [ -s "$work/opened" ] && break; sleep 0.1; done
echo 'https://www.google.co.jp/search?hl=ja&lr=lang_ja&ie=UTF-8&oe=UTF-8&num=50&q=%E3%81%B2%E3%82%89+%26+%31%25' >"$work/expected"
expect_bytes "$work/opened" "$work/expected"
xdotool key ctrl+q
wait_exit
echo "e2e-menus: nine menus opened, the status bar switch was stored, a read-only file stayed as it was, two conversions saved, the web search address escaped"
