#!/usr/bin/env bash
# The whole program beside a peer whole program, on the release build under one virtual X server, each
# measured the same way: from exec to a visible window of it (for a file, one whose title names the
# file), polled with xdotool. The peer is FeatherPad, a light Qt text editor.
#   1. launch to the first window (warm: one unmeasured run first), ours against FeatherPad;
#   2. a generated 100 MB Shift-JIS file (Japanese text, CR LF) from the command line to its window,
#      beside `iconv -f CP932 -t UTF-16LE` of the same file; ours and FeatherPad on the same text in
#      UTF-8, with peak memory (/usr/bin/time); FeatherPad opens nothing over 100 MiB, so the UTF-8
#      file is the text cut at the last line end before 100,000,000 bytes;
#   3. a second start handing a file over: until the second process ends, and until the first
#      instance shows the file's tab.
# RUNS (hand-over, default 15), LAUNCH_RUNS (default 7), BIG_RUNS (default 3), BENCH_MB (default 100).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
program="$here/${QARVIN_BENCH_BUILD:-build/bench}/src/shell/qarvin"
[ -x "$program" ] || { echo "bench-shell: $program not built" >&2; exit 1; }
for tool in Xvfb xdotool featherpad iconv /usr/bin/time awk; do
  command -v "$tool" >/dev/null || { echo "bench-shell: $tool missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
runs=${RUNS:-15}
launch_runs=${LAUNCH_RUNS:-7}
big_runs=${BIG_RUNS:-3}
mb=${BENCH_MB:-100}

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export XDG_STATE_HOME="$work/home/.local/state" XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/files" && chmod 700 "$XDG_RUNTIME_DIR"
# Xvfb picks a free display itself and writes its number: no race with other runs on the machine.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=$(tr -d '[:space:]' <"$work/display")
[ -n "$display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
unset QT_QPA_PLATFORM
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ms() { echo $(( $1 / 1000000 )); }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
# wait_window SECONDS XDOTOOL-SEARCH-ARGS...: polls until a visible window matches; false on time-out.
wait_window() {
  local limit=$(( $(now) + $1 * 1000000000 ))
  shift
  until xdotool search --onlyvisible "$@" >/dev/null 2>&1; do
    [ "$(now)" -lt "$limit" ] || return 1
    sleep 0.005
  done
}
# stop PID: ends a program this script started, and waits for it.
stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# ---- 1. launch to the first window, alternating the two programs
declare -A launch
for i in $(seq 0 "$launch_runs"); do
  for name in qarvin featherpad; do
    if [ "$name" = qarvin ]; then cmd=("$program"); else cmd=(featherpad); fi
    start=$(now)
    (cd "$work/files" && exec "${cmd[@]}") >/dev/null 2>&1 &
    app_pid=$!
    wait_window 60 --pid "$app_pid" || { echo "bench-shell: $name showed no window" >&2; exit 1; }
    shown=$(now)
    stop "$app_pid"
    app_pid=""
    # Run 0 warms the caches and is not counted.
    [ "$i" -gt 0 ] && launch[$name]+="$((shown - start)) "
  done
done
ours_launch=$(median ${launch[qarvin]})
peer_launch=$(median ${launch[featherpad]})
echo "launch to the first visible window (median of $launch_runs, warm, the same Xvfb):"
echo "  qarvin:     $(ms "$ours_launch") ms"
echo "  FeatherPad: $(ms "$peer_launch") ms"
echo "  ratio qarvin / FeatherPad: $(ratio "$ours_launch" "$peer_launch") (target <= 1.0)"

# ---- 2. a large file
# Japanese and ASCII lines, some half-width katakana, CR LF; a pool of lines repeated to the size.
awk -v lines=4000 'BEGIN {
  srand(4242)
  n = split("吾輩は猫である。名前はまだ無い。|どこで生れたかとんと見当がつかぬ。|何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。|国境の長いトンネルを抜けると雪国であった。|夜の底が白くなった。信号所に汽車が止まった。|設定ファイルを読み込んで、文字コードを自動判別します。|全角英数字ＡＢＣ１２３と記号「」『』【】※→を含む行。|東京都千代田区丸の内一丁目、電話番号０３（１２３４）５６７８。", jp, "|")
  m = split("int main(int argc, char** argv) { return 0; }|for (std::size_t i = 0; i < n; ++i) sum += a[i];|// TODO: handle the error case and log it|SELECT id, name FROM users WHERE age > 20;|The quick brown fox jumps over the lazy dog.", as, "|")
  k = split("ｶﾀｶﾅﾃﾞｽ|ﾊﾝｶｸｶﾅ ﾃｽﾄ|ｺﾝﾋﾟｭｰﾀ|ﾃﾞｰﾀﾍﾞｰｽ", hk, "|")
  for (i = 0; i < lines; ++i) {
    line = ""
    while (length(line) < 80) {
      r = rand()
      if (r < 0.5) line = line jp[int(rand() * n) + 1]
      else if (r < 0.9) line = line as[int(rand() * m) + 1]
      else line = line hk[int(rand() * k) + 1]
      line = line " "
    }
    printf "%s\r\n", line
  }
}' >"$work/pool-utf8.txt"
iconv -f UTF-8 -t CP932 "$work/pool-utf8.txt" >"$work/pool-sjis.txt"
target=$((mb * 1000000))
pool_bytes=$(stat -c %s "$work/pool-sjis.txt")
copies=$(( (target + pool_bytes - 1) / pool_bytes ))
for _ in $(seq "$copies"); do cat "$work/pool-sjis.txt"; done >"$work/files/big-sjis.txt"
for _ in $(seq "$copies"); do cat "$work/pool-utf8.txt"; done >"$work/whole-utf8.txt"
head -c "$target" "$work/whole-utf8.txt" >"$work/cut.txt"
rm "$work/whole-utf8.txt"
# The UTF-8 file ends at the last whole line.
cut_bytes=$(stat -c %s "$work/cut.txt")
last=$(tail -c 4096 "$work/cut.txt" | grep -abo $'\r$' | tail -n 1 | cut -d: -f1)
head -c $((cut_bytes - 4096 + last + 2)) "$work/cut.txt" >"$work/files/big-utf8.txt"
rm "$work/cut.txt"
sjis_bytes=$(stat -c %s "$work/files/big-sjis.txt")
utf8_bytes=$(stat -c %s "$work/files/big-utf8.txt")
# The text a document holds: UTF-16, one unit per line end (LF).
text_bytes() {
  local units lines
  units=$(( $(iconv -f "$1" -t UTF-16LE "$2" | wc -c) ))
  lines=$(wc -l <"$2")
  echo $((units - 2 * lines))
}
sjis_text=$(text_bytes CP932 "$work/files/big-sjis.txt")
utf8_text=$(text_bytes UTF-8 "$work/files/big-utf8.txt")

# open_file NAME FILE: time to a visible window whose title names the file, and peak memory (KB). The
# window is found by the program's process once, then only its title is read: one cheap query per poll.
open_file() {
  local name=$1 file=$2 cmd start shown child="" w="" limit
  if [ "$name" = qarvin ]; then cmd=("$program"); else cmd=(featherpad); fi
  start=$(now)
  (cd "$work/files" && exec /usr/bin/time -f %M -o "$work/peak" "${cmd[@]}" "$file") >/dev/null 2>&1 &
  app_pid=$!
  for _ in $(seq 1000); do
    child=$(pgrep -P "$app_pid" || true)
    [ -n "$child" ] && break
    sleep 0.001
  done
  [ -n "$child" ] || { echo "bench-shell: $name did not start" >&2; exit 1; }
  wait_window 600 --pid "$child" || { echo "bench-shell: $name showed no window" >&2; exit 1; }
  w=$(xdotool search --onlyvisible --pid "$child" | head -n 1)
  limit=$(( $(now) + 600 * 1000000000 ))
  until [[ "$(xdotool getwindowname "$w" 2>/dev/null)" == *"$file"* ]]; do
    [ "$(now)" -lt "$limit" ] || { echo "bench-shell: $name did not show $file" >&2; exit 1; }
    sleep 0.005
  done
  shown=$(now)
  # Settled: whatever the program still does with the file after its window shows it is counted in its peak.
  sleep 1
  kill "$child"
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  echo "$((shown - start)) $(tail -n 1 "$work/peak")"
}
declare -A open_ns open_kb
for i in $(seq "$big_runs"); do
  for run in "qarvin big-sjis.txt" "qarvin big-utf8.txt" "featherpad big-utf8.txt"; do
    read -r ns kb < <(open_file $run)
    open_ns[$run]+="$ns "
    open_kb[$run]+="$kb "
  done
done
iconv_ns=()
for i in $(seq 5); do
  start=$(now)
  iconv -f CP932 -t UTF-16LE "$work/files/big-sjis.txt" >/dev/null
  iconv_ns+=($(( $(now) - start )))
done
ours_sjis=$(median ${open_ns[qarvin big-sjis.txt]})
ours_utf8=$(median ${open_ns[qarvin big-utf8.txt]})
peer_utf8=$(median ${open_ns[featherpad big-utf8.txt]})
iconv_med=$(median "${iconv_ns[@]}")
ours_sjis_kb=$(median ${open_kb[qarvin big-sjis.txt]})
ours_utf8_kb=$(median ${open_kb[qarvin big-utf8.txt]})
peer_utf8_kb=$(median ${open_kb[featherpad big-utf8.txt]})
mbytes() { awk -v b="$1" 'BEGIN {printf "%.1f MB", b / 1e6}'; }
echo
echo "a large file from the command line to a visible window whose title names it (median of $big_runs; iconv of 5):"
echo "  Shift-JIS $(mbytes "$sjis_bytes") ($(mbytes "$sjis_text") of UTF-16 text), UTF-8 copy $(mbytes "$utf8_bytes") ($(mbytes "$utf8_text"))"
echo "  qarvin, Shift-JIS:           $(ms "$ours_sjis") ms, peak $(mbytes $((ours_sjis_kb * 1024)))"
echo "  iconv -f CP932 -t UTF-16LE:  $(ms "$iconv_med") ms"
echo "  ratio qarvin / iconv: $(ratio "$ours_sjis" "$iconv_med") (target <= 2)"
limit=$((sjis_bytes + sjis_text * 3 / 2))
echo "  peak $(mbytes $((ours_sjis_kb * 1024))) against file + 1.5 x text = $(mbytes "$limit")"
echo "  qarvin, UTF-8:               $(ms "$ours_utf8") ms, peak $(mbytes $((ours_utf8_kb * 1024)))"
echo "  FeatherPad, UTF-8:           $(ms "$peer_utf8") ms, peak $(mbytes $((peer_utf8_kb * 1024)))"
echo "  ratio qarvin / FeatherPad on the UTF-8 file: $(ratio "$ours_utf8" "$peer_utf8") (target < 1)"
echo "  ratio qarvin on Shift-JIS / FeatherPad on UTF-8: $(ratio "$ours_sjis" "$peer_utf8") (target < 1)"

# ---- 3. a second start handing a file over
"$program" >/dev/null 2>&1 &
app_pid=$!
wait_window 60 --name "Untitled1 - Qarvin" || { echo "bench-shell: no first window" >&2; exit 1; }

exits=()
shown=()
for i in $(seq "$runs"); do
  printf 'file %s\n' "$i" >"$work/files/f$i.txt"
  start=$(now)
  (cd "$work/files" && "$program" "f$i.txt")
  ended=$(now)
  until xdotool search --onlyvisible --name "f$i.txt - Qarvin" >/dev/null 2>&1; do sleep 0.002; done
  seen=$(now)
  exits+=($(( (ended - start) / 1000 )))
  shown+=($(( (seen - start) / 1000 )))
done
echo
echo "second start handing a file over ($runs runs, median):"
echo "  second process ended:   $(( $(median "${exits[@]}") / 1000 )) ms"
echo "  tab shown in the first: $(( $(median "${shown[@]}") / 1000 )) ms (target <= 150 ms)"
