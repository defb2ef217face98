#!/usr/bin/env bash
# Installs what is missing, makes a release build with the benchmarks and runs them.
# Extra arguments go to every benchmark program (for example --benchmark_filter=Rewrap).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/install-deps.sh

build=build/bench
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DQARVIN_TESTS=OFF -DQARVIN_BENCH=ON -DQARVIN_GUI=ON
cmake --build "$build" -j "$(nproc)"

for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
