# Shared by the end-to-end scripts (sourced, not run): the real program under a virtual X server of its
# own, as a private user whose home, XDG folders and single-instance runtime folder live in a scratch
# folder that is removed at the end.

# e2e_begin NAME TOOL...: sets here, build, program and work; skips (exit 0) when the program is not
# built; fails when a tool is missing; starts Xvfb and exports DISPLAY.
e2e_begin() {
  local name=$1
  shift
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  cd "$here"
  build=${QARVIN_TEST_BUILD:-build/test}
  program="$here/$build/src/shell/qarvin"
  if [ ! -x "$program" ]; then
    echo "$name: $program not built; skipped" >&2
    exit 0
  fi
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$name: $tool missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
  done

  work=$(mktemp -d)
  xvfb_pid=""
  app_pid=""
  trap e2e_cleanup EXIT

  # A private user: nothing of the real home is read or written, and the single-instance lock and
  # socket live in a runtime folder of our own.
  export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
  export XDG_STATE_HOME="$work/home/.local/state" XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

  # Xvfb picks a free display itself and writes its number: no race with other runs on the machine.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  local display=""
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  display=$(tr -d '[:space:]' <"$work/display")
  [ -n "$display" ] || { echo "$name: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$display"
  for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  unset QT_QPA_PLATFORM
}

e2e_cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
