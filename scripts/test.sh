#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test. Exits non-zero on any failure.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/install-deps.sh

build=${QARVIN_TEST_BUILD:-build/test}
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DQARVIN_SANITIZE=ON -DQARVIN_TESTS=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
cmake --build "$build" -j "$(nproc)"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
log="$build/ctest-summary.log"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" | tee "$log"

# Optional extras that exist only once their subsystems do.
extras=(
  scripts/fuzz.sh
  scripts/e2e.sh
  scripts/e2e-lines.sh
  scripts/e2e_textmodel.sh
  scripts/e2e-large.sh
  scripts/e2e-tray.sh
  scripts/e2e-menus.sh
  scripts/e2e-ime.sh
  scripts/e2e-install.sh
  scripts/e2e-tabs.sh
  scripts/e2e-search.sh
  scripts/e2e-regex.sh
  scripts/e2e-tools.sh
  scripts/e2e-project.sh
  scripts/e2e-script.sh
  scripts/e2e-scriptdoc.sh
  scripts/e2e-scriptapp.sh
  scripts/e2e-print.sh
  scripts/e2e-settings.sh
  scripts/e2e-macro.sh
  scripts/e2e-grepreplace.sh
  scripts/e2e-batch.sh
  scripts/e2e-projectrun.sh
  scripts/e2e-forms.sh
  scripts/e2e-commands.sh
  scripts/e2e-bigedit.sh
)
for extra in "${extras[@]}"; do
  if [ -x "$extra" ]; then
    bash "$extra"
  fi
done

# The unit-test summary again as the last line, after the fuzz and end-to-end runs have printed theirs.
grep -E '^[0-9]+% tests passed' "$log" | tail -n 1
