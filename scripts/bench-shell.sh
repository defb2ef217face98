#!/usr/bin/env bash
# The hand-over of a second start, measured on the release build under a virtual X server: the time
# until the second process has ended, and until the first instance shows the file's tab (its title).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
program="$here/${QARVIN_BENCH_BUILD:-build/bench}/src/shell/qarvin"
[ -x "$program" ] || { echo "bench-shell: $program not built" >&2; exit 1; }
runs=${RUNS:-15}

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
export XDG_STATE_HOME="$work/home/.local/state" XDG_RUNTIME_DIR="$work/run"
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

"$program" >/dev/null 2>&1 &
app_pid=$!
for _ in $(seq 100); do xdotool search --onlyvisible --name "Untitled1 - Qarvin" >/dev/null 2>&1 && break; sleep 0.1; done

exits=()
shown=()
for i in $(seq "$runs"); do
  printf 'file %s\n' "$i" >"$work/files/f$i.txt"
  start=$(date +%s%N)
  (cd "$work/files" && "$program" "f$i.txt")
  ended=$(date +%s%N)
  until xdotool search --onlyvisible --name "f$i.txt - Qarvin" >/dev/null 2>&1; do sleep 0.002; done
  seen=$(date +%s%N)
  exits+=($(( (ended - start) / 1000 )))
  shown+=($(( (seen - start) / 1000 )))
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "second start handing a file over ($runs runs, median):"
echo "  second process ended:   $(( $(median "${exits[@]}") / 1000 )) ms"
echo "  tab shown in the first: $(( $(median "${shown[@]}") / 1000 )) ms"
