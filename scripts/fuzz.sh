#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (QARVIN_FUZZ_SECONDS,
# default 30). Exits non-zero when a target finds a crash; the reproducer is left in build/fuzz.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/install-deps.sh

build=${QARVIN_FUZZ_BUILD:-build/fuzz}
seconds=${QARVIN_FUZZ_SECONDS:-30}
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug \
  -DQARVIN_FUZZ=ON -DQARVIN_TESTS=OFF -DQARVIN_GUI=OFF -DQARVIN_SANITIZE=OFF >/dev/null
targets=(fuzz_decode fuzz_encode fuzz_profile fuzz_settings fuzz_project fuzz_clipdat fuzz_printer)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

for t in "${targets[@]}"; do
  corpus="$build/corpus-$t"
  mkdir -p "$corpus"
  # A target with its own seed folder (fuzz/seeds-<name without "fuzz_">) starts from it; settings
  # and profile files are larger than texts, so their inputs may be longer.
  seeds="$here/fuzz/seeds"
  [ -d "$here/fuzz/seeds-${t#fuzz_}" ] && seeds="$here/fuzz/seeds-${t#fuzz_}"
  max_len=4096
  case "$t" in fuzz_profile|fuzz_settings|fuzz_project|fuzz_printer) max_len=16384 ;; esac
  echo "== $t (${seconds}s)"
  (cd "$build" && "./fuzz/$t" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 \
     -print_final_stats=1 "corpus-$t" "$seeds" 2>&1 | tail -n 12)
  status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ]; then
    echo "$t failed (status $status)"
    exit 1
  fi
done
echo "fuzz: all targets ran clean"
