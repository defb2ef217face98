#!/usr/bin/env bash
# End to end: headless batch runs of the real program. The README's example converts Shift-JIS files
# to UTF-8 with LF with no display at all; Ctrl+C (SIGINT) ends a running script with status 3; a
# loop over every line sees an edit made half-way and saves what it read; a long text upper-cased keeps
# the engine's own case rules; a batch run beside an open
# editor neither shows a window nor hands its files to the editor. The
# screenshot in the build folder shows the editor untouched after that run.
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-batch Xvfb xdotool import

export ASAN_OPTIONS=detect_leaks=0
shots="$here/$build/e2e-batch"
mkdir -p "$shots"

# The README's own example block.
mkdir -p "$work/b1"
awk '/^```js$/ { inside = 1; text = ""; next }
     inside && /^```$/ { if (text ~ /^\/\/ sjis-to-utf8\.js/) { printf "%s", text; exit } inside = 0; next }
     inside { text = text $0 "\n" }' README.md >"$work/b1/sjis-to-utf8.js"
[ -s "$work/b1/sjis-to-utf8.js" ] || fail "no example in the README"
# "日本語のテキスト。" / "ｶﾀｶﾅ～" in Shift-JIS with CR LF, and the same in UTF-8 with LF.
printf '\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x81\x42\r\n\xb6\xc0\xb6\xc5\x81\x60\r\n' >"$work/b1/one.txt"
cp "$work/b1/one.txt" "$work/b1/two.txt"
printf 'already UTF-8: \xe6\x97\xa5\xe6\x9c\xac\r\n' >"$work/b1/utf8.txt"
cp "$work/b1/utf8.txt" "$work/expect-utf8"
printf '\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x86\xe3\x82\xad\xe3\x82\xb9\xe3\x83\x88\xe3\x80\x82\n\xef\xbd\xb6\xef\xbe\x80\xef\xbd\xb6\xef\xbe\x85\xef\xbd\x9e\n' >"$work/expect-one"

status=0
(cd "$work/b1" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --batch sjis-to-utf8.js one.txt two.txt utf8.txt) \
  >"$work/b1.out" 2>"$work/b1.err" || status=$?
[ "$status" -eq 0 ] || { cat "$work/b1.err" >&2; fail "the example ended with status $status"; }
expect_bytes "$work/b1/one.txt" "$work/expect-one"
expect_bytes "$work/b1/two.txt" "$work/expect-one"
expect_bytes "$work/b1/utf8.txt" "$work/expect-utf8"
grep -qx "converted: $work/b1/two.txt" "$work/b1.out" || fail "no report of the conversion: $(cat "$work/b1.out")"
grep -qx "skipped, not Shift-JIS: $work/b1/utf8.txt" "$work/b1.out" || fail "no report of the skipped file"
[ -z "$(ls -A "$XDG_RUNTIME_DIR")" ] || fail "the batch run left something in the runtime folder: $(ls -A "$XDG_RUNTIME_DIR")"
[ ! -e "$XDG_DATA_HOME/Qarvin v3" ] || fail "the batch run made a data folder"

# Ctrl+C: the script stops, the status is 3.
mkdir -p "$work/b2"
cat >"$work/b2/forever.js" <<'JS'
console.error('started');
var n = 0;
while (true) { n++; }
JS
(cd "$work/b2" && exec env -u DISPLAY "$program" --batch forever.js) >"$work/b2.out" 2>"$work/b2.err" &
batch_pid=$!
for _ in $(seq 300); do grep -q started "$work/b2.err" 2>/dev/null && break; sleep 0.1; done
grep -q started "$work/b2.err" || fail "the looping script did not start: $(cat "$work/b2.err")"
sleep 0.5
kill -INT "$batch_pid"
status=0
wait "$batch_pid" || status=$?
[ "$status" -eq 3 ] || { cat "$work/b2.err" >&2; fail "Ctrl+C ended the run with status $status, not 3"; }
grep -q "forever.js: interrupted" "$work/b2.err" || fail "no word of the interruption"

# A loop over every line of a 20 000-line file, which the program answers in runs of lines: an edit made
# through another call half-way shows when the loop reaches that line, and what the loop read goes
# back as the whole text, saved. Then Ctrl+C stops a loop that reads lines without end.
mkdir -p "$work/b4"
awk 'BEGIN { for (i = 0; i < 20000; i++) printf "line %05d \xe6\x97\xa5\xe6\x9c\xac\n", i }' >"$work/b4/lines.txt"
cat >"$work/b4/lines.js" <<'JS'
var d = Documents.NewDocument(0), c = d.Caret, n = c.LineCount, out = [];
for (var i = 0; i < n; i++) {
  if (i === 10000) c.LineString[15000] = 'edited at ' + i;
  out.push(c.LineString(i).toUpperCase());
}
c.Text = out.join('\n');
if (!d.Save()) throw new Error('not saved');
console.log('lines ' + n);
JS
awk 'BEGIN { for (i = 0; i < 20000; i++) if (i == 15000) printf "EDITED AT 10000\n"; else printf "LINE %05d \xe6\x97\xa5\xe6\x9c\xac\n", i }' >"$work/expect-lines"
out=$(cd "$work/b4" && env -u DISPLAY "$program" --batch lines.js lines.txt 2>"$work/b4.err") || fail "the line loop: $(cat "$work/b4.err")"
[ "$out" = "lines 20001" ] || fail "the line loop saw: $out"
expect_bytes "$work/b4/lines.txt" "$work/expect-lines"
cat >"$work/b4/endless.js" <<'JS'
var c = Documents.NewDocument(0).Caret, n = c.LineCount - 1;
console.error('started');
while (true) for (var i = 0; i < n; i++) c.LineString(i);
JS
(cd "$work/b4" && exec env -u DISPLAY "$program" --batch endless.js lines.txt) >"$work/b4.out" 2>"$work/b4-endless.err" &
batch_pid=$!
for _ in $(seq 300); do grep -q started "$work/b4-endless.err" 2>/dev/null && break; sleep 0.1; done
grep -q started "$work/b4-endless.err" || fail "the endless line loop did not start: $(cat "$work/b4-endless.err")"
sleep 0.5
kill -INT "$batch_pid"
status=0
wait "$batch_pid" || status=$?
[ "$status" -eq 3 ] || { cat "$work/b4-endless.err" >&2; fail "Ctrl+C ended the line loop with status $status, not 3"; }

# The whole-text route on a text long enough for the program's own case conversion, with characters
# that grow in upper case (ß, ﬃ) and others that it leaves alone; a loop bounded by c.LineCount, read on
# every pass, counts every unit first.
mkdir -p "$work/b6"
awk 'BEGIN { for (i = 0; i < 300; i++) printf "stra\xc3\x9fe \xef\xac\x83 caf\xc3\xa9 \xcf\x83 \xef\xbd\x81 \xe6\x97\xa5\xe6\x9c\xac %05d\n", i }' >"$work/b6/mixed.txt"
awk 'BEGIN { for (i = 0; i < 300; i++) printf "STRASSE FFI CAF\xc3\x89 \xce\xa3 \xef\xbc\xa1 \xe6\x97\xa5\xe6\x9c\xac %05d\n", i }' >"$work/expect-mixed"
cat >"$work/b6/upper.js" <<'JS'
var d = Documents.NewDocument(0), c = d.Caret, total = 0;
for (var i = 0; i < c.LineCount; i++) total += c.LineString(i).length;
c.Text = c.Text.toUpperCase();
if (!d.Save()) throw new Error('not saved');
console.log('units ' + total);
JS
out=$(cd "$work/b6" && env -u DISPLAY "$program" --batch upper.js mixed.txt 2>"$work/b6.err") || fail "the whole-text route: $(cat "$work/b6.err")"
[ "$out" = "units 7800" ] || fail "the LineCount loop counted: $out"
expect_bytes "$work/b6/mixed.txt" "$work/expect-mixed"

# A lone surrogate at the end of a document of several megabytes (UTF-8, CR LF): the save finds it
# while writing, after the first megabytes went to a temporary file. Declined (the policy), the file
# and its folder stay as they were; accepted (--answers), U+FFFD is written and every line end is CR LF.
mkdir -p "$work/b5"
awk 'BEGIN { for (i = 0; i < 200000; i++) printf "line %d \xe6\x97\xa5\xe6\x9c\xac\r\n", i }' >"$work/b5/big.txt"
cp "$work/b5/big.txt" "$work/expect-b5-declined"
{ cat "$work/b5/big.txt"; printf 'lone \xef\xbf\xbd end'; } >"$work/expect-b5-accepted"
cat >"$work/b5/lone.js" <<'JS'
var d = Documents.NewDocument(0), c = d.Caret;
c.Text = c.Text + 'lone \uD800 end';
console.log('saved ' + d.Save());
JS
out=$(cd "$work/b5" && "$program" --batch lone.js big.txt 2>"$work/b5.err") || fail "lone surrogate, declined: $(cat "$work/b5.err")"
[ "$out" = "saved false" ] || fail "the declined save said: $out"
grep -q "save-encoding" "$work/b5.err" || fail "no question before the lone surrogate was lost: $(cat "$work/b5.err")"
expect_bytes "$work/b5/big.txt" "$work/expect-b5-declined"
[ "$(ls -A "$work/b5" | tr '\n' ' ')" = "big.txt lone.js " ] || fail "the declined save left files: $(ls -A "$work/b5")"
printf 'save-encoding = yes\n' >"$work/b5/answers"
out=$(cd "$work/b5" && "$program" --batch --answers answers lone.js big.txt 2>"$work/b5-yes.err") \
  || fail "lone surrogate, accepted: $(cat "$work/b5-yes.err")"
[ "$out" = "saved true" ] || fail "the accepted save said: $out"
expect_bytes "$work/b5/big.txt" "$work/expect-b5-accepted"

# Beside a running editor (display present): no window, no hand-over, no lock taken from it.
mkdir -p "$work/b3"
printf 'open in the editor\n' >"$work/b3/shown.txt"
printf 'batch only\n' >"$work/b3/hidden.txt"
printf "var d = Documents.NewDocument(0); d.Caret.Add('added by batch'); d.Save(); console.log(Documents.Count);\n" \
  >"$work/b3/add.js"
start "$work/b3" shown.txt
win=$(window "shown.txt - Qarvin")
out=$(cd "$work/b3" && "$program" --batch add.js hidden.txt 2>"$work/b3.err") || fail "batch beside the editor: $(cat "$work/b3.err")"
[ "$out" = "1" ] || fail "the batch run saw $out documents"
printf 'batch only\nadded by batch' >"$work/expect-hidden"
expect_bytes "$work/b3/hidden.txt" "$work/expect-hidden"
if xdotool search --onlyvisible --name "hidden.txt" >/dev/null 2>&1; then fail "a window shows the batch's file"; fi
[ "$(xdotool getwindowname "$win")" = "shown.txt - Qarvin" ] || fail "the editor changed: $(xdotool getwindowname "$win")"
shot e2e-batch/1-editor-after-batch.png
xdotool key ctrl+q
wait_exit
echo "e2e-batch: ok"
