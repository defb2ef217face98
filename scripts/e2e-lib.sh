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

  e2e_name=$name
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

# ---- helpers every scenario uses

fail() {
  echo "$e2e_name: $*" >&2
  cat "$work/app.log" >&2 2>/dev/null || true
  exit 1
}

# start DIR ARGS...: the program started from DIR, in the background.
start() {
  local dir=$1
  shift
  mkdir -p "$dir"
  (cd "$dir" && exec "$program" "$@") >"$work/app.log" 2>&1 &
  app_pid=$!
}

# window TITLE: waits for a visible window whose title matches and focuses it.
window() {
  local w=""
  for _ in $(seq 150); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && break
    sleep 0.1
  done
  [ -n "$w" ] || fail "no window titled \"$1\""
  xdotool windowactivate --sync "$w" 2>/dev/null || xdotool windowfocus "$w" 2>/dev/null || true
  sleep 0.3
  echo "$w"
}

# no_window TITLE: waits until no visible window has that title.
no_window() {
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "a window titled \"$1\" is still shown"
}

# expect_bytes FILE EXPECTED: waits until FILE holds the bytes of EXPECTED.
expect_bytes() {
  for _ in $(seq 50); do
    cmp -s "$1" "$2" && return 0
    sleep 0.1
  done
  echo "expected:" >&2; od -An -c "$2" >&2
  echo "got:" >&2; od -An -c "$1" >&2
  fail "bytes of $1 differ"
}

# wait_exit: the program must end within thirty seconds (a sanitizer build on a busy machine is slow to tear down).
wait_exit() {
  for _ in $(seq 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "the editor did not end"
  app_pid=""
}

# shot NAME: a screenshot of the whole screen in the build folder, kept as a test artefact.
shot() {
  command -v import >/dev/null || return 0
  mkdir -p "$(dirname "$here/$build/$1")"
  import -window root "$here/$build/$1" 2>/dev/null || true
  echo "$e2e_name: screenshot in $build/$1"
}
