#!/usr/bin/env bash
# Installs what is missing, makes a release build and starts the editor with the given arguments.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/install-deps.sh

build=build/release
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DQARVIN_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

program="$build/src/shell/qarvin"
if [ ! -x "$program" ]; then
  echo "The editor program is not part of the build yet; the core libraries were built in $build." >&2
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  echo "No display found: start it under a virtual X server with: xvfb-run -a scripts/run.sh $*" >&2
  exit 1
fi
exec "$program" "$@"
