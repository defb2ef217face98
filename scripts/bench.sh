#!/usr/bin/env bash
# Installs what is missing, makes a release build with the benchmarks and runs every benchmark
# program to its end, each from a working folder of its own (none depends on where it is started).
# Extra arguments go to every benchmark program (for example --benchmark_filter=Rewrap).
# QARVIN_BENCH_PROGRAMS="bench_tools bench_output" runs only the programs named there (bench-shell.sh
# is one of the names); unset, every program runs.
# Exits non-zero when any program failed, after all of them have run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/install-deps.sh

build=build/bench
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DQARVIN_TESTS=OFF -DQARVIN_BENCH=ON -DQARVIN_GUI=ON
cmake --build "$build" -j "$(nproc)"

# Every program runs as a private user: what one run leaves behind (recovery journals of documents a
# benchmark did not close, settings) must not reach the next run, where a recovery question would wait
# for an answer that never comes, nor the real home.
bench_home=$(mktemp -d)
trap 'rm -rf "$bench_home"' EXIT
export HOME="$bench_home/home" XDG_DATA_HOME="$bench_home/home/.local/share" XDG_CONFIG_HOME="$bench_home/home/.config"
export XDG_STATE_HOME="$bench_home/home/.local/state" XDG_CACHE_HOME="$bench_home/home/.cache" XDG_RUNTIME_DIR="$bench_home/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

failed=()
ran=0
for b in "$here/$build"/bench/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  name=$(basename "$b")
  if [ -n "${QARVIN_BENCH_PROGRAMS:-}" ] && [[ " $QARVIN_BENCH_PROGRAMS " != *" $name "* ]]; then
    continue
  fi
  echo "== $name"
  ran=$((ran + 1))
  # A crash or a failed check stops this program only; the others still run.
  status=0
  (cd "$(dirname "$b")" && "$b" "$@") || status=$?
  if [ "$status" -ne 0 ]; then
    echo "== $name failed (exit status $status)" >&2
    failed+=("$name")
  fi
done

# The whole program beside FeatherPad, and the hand-over of a second start, under a virtual X server.
if [ -z "${QARVIN_BENCH_PROGRAMS:-}" ] || [[ " $QARVIN_BENCH_PROGRAMS " == *" bench-shell.sh "* ]]; then
  echo "== bench-shell.sh"
  ran=$((ran + 1))
  status=0
  QARVIN_BENCH_BUILD="$build" bash scripts/bench-shell.sh || status=$?
  if [ "$status" -ne 0 ]; then
    echo "== bench-shell.sh failed (exit status $status)" >&2
    failed+=("bench-shell.sh")
  fi
fi

if [ "$ran" -eq 0 ]; then
  echo "bench: no benchmark program was built" >&2
  exit 1
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "bench: ${#failed[@]} of $ran programs failed: ${failed[*]}" >&2
  exit 1
fi
echo "bench: all $ran programs ran to their end"
