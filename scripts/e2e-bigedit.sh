#!/usr/bin/env bash
# End to end: a whole large document converted at once and taken back. A 6 MB text of Japanese and
# ASCII lines is opened in the real program under a virtual X server; everything is selected and
# upper-cased (one replacement of the whole text), then undone and redone, saving after each step and
# comparing the bytes on disk. Screenshots of each step go to $build/e2e-bigedit/.
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-bigedit Xvfb xdotool import python3
shots="$build/e2e-bigedit"
mkdir -p "$shots"

python3 - "$work/big.txt" "$work/original" "$work/upper" <<'EOF'
import sys
parts = ["吾輩は猫である。名前はまだ無い。", "the quick brown fox jumps over the lazy dog", "どこで生れたかとんと見当がつかぬ",
         "int main(void) { return 0; }", "国境の長いトンネルを抜けると雪国であった。 and a long tail of words to wrap around"]
lines = []
for i in range(120000):
    lines.append(parts[i % 5] + " %d" % i if i % 7 else "")
text = "\n".join(lines) + "\n"
upper = "".join(c.upper() if "a" <= c <= "z" else c for c in text)
data = text.encode("utf-8")
for path, content in ((sys.argv[1], data), (sys.argv[2], data), (sys.argv[3], upper.encode("utf-8"))):
    open(path, "wb").write(content)
EOF

ASAN_OPTIONS=detect_leaks=0 "$program" "$work/big.txt" >"$work/app.log" 2>&1 &
app_pid=$!
window "big.txt - Qarvin" >/dev/null
shot e2e-bigedit/1-loaded.png

# The bytes are on disk before the save has finished in the window: the next key waits for it.
save_and_expect() {
  xdotool key ctrl+s
  expect_bytes "$work/big.txt" "$1"
  sleep 3
}

# Everything selected and upper-cased: one replacement of the whole text.
xdotool key --delay 100 ctrl+a ctrl+shift+u
sleep 2
xdotool key --delay 100 ctrl+End
sleep 1
shot e2e-bigedit/2-upper-end.png
save_and_expect "$work/upper"

xdotool key --delay 100 ctrl+z
sleep 2
shot e2e-bigedit/3-undone.png
save_and_expect "$work/original"

xdotool key --delay 100 ctrl+y ctrl+Home
sleep 2
shot e2e-bigedit/4-redone-top.png
save_and_expect "$work/upper"

xdotool key ctrl+q
wait_exit
echo "e2e-bigedit: passed (screenshots in $shots)"
