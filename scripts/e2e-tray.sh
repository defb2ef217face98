#!/usr/bin/env bash
# End to end: the window comes back where it was closed, also when its screen is gone; hiding and a
# resident close never leave unsaved work in an invisible process; and, with a small notification
# area of our own, the tray icon, its menus and the ways back to the window.
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-tray Xvfb xdotool

# The leak checker would report the X libraries' process-lifetime allocations; these runs test behaviour.
export ASAN_OPTIONS=detect_leaks=0
host_pid=""
trap '[ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null; e2e_cleanup' EXIT

# geometry WINDOW: "X,Y WxH" as the X server has it.
geometry() {
  xdotool getwindowgeometry "$1" | awk '/Position:/ {p=$2} /Geometry:/ {g=$2} END {print p " " g}'
}

still_running() {
  sleep 1
  kill -0 "$app_pid" 2>/dev/null || fail "the editor ended"
}

settings="$XDG_DATA_HOME/Qarvin v3/XML/Setting.xml"

# 1. Placed and sized, quit, started again: the same place and size.
start "$work/d0"
w=$(window "Untitled1 - Qarvin")
xdotool windowmove "$w" 120 90
xdotool windowsize "$w" 640 480
for _ in $(seq 30); do [ "$(geometry "$w")" = "120,90 640x480" ] && break; sleep 0.1; done
[ "$(geometry "$w")" = "120,90 640x480" ] || fail "the window did not take 120,90 640x480: $(geometry "$w")"
xdotool key ctrl+q
wait_exit
grep -q '<Window State="0"[^>]* Top="90" Left="120" Width="640" Height="480"' "$settings" ||
  fail "the settings hold no placement: $(grep -o '<Window State[^>]*>' "$settings")"
start "$work/d0"
w=$(window "Untitled1 - Qarvin")
[ "$(geometry "$w")" = "120,90 640x480" ] || fail "restarted at $(geometry "$w"), not 120,90 640x480"
shot e2e-tray-restored.png
xdotool key ctrl+q
wait_exit
echo "e2e-tray: placed at 120,90 and sized 640x480, quit, started again at 120,90 640x480"

# 2. Last closed on a screen right of this one that is gone now: it comes onto this screen, same size.
sed -i 's/Top="90" Left="120"/Top="2000" Left="3000"/' "$settings"
start "$work/d0"
w=$(window "Untitled1 - Qarvin")
read -r pos size <<<"$(geometry "$w")"
x=${pos%,*} y=${pos#*,} width=${size%x*} height=${size#*x}
[ "$size" = "640x480" ] || fail "the size changed to $size"
[ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + width)) -le 1024 ] && [ $((y + height)) -le 768 ] ||
  fail "the window at $pos $size is not on the 1024x768 screen"
xdotool key ctrl+q
wait_exit
echo "e2e-tray: a window from a screen that is gone came back at $pos, $size"

# 3. No notification area here: Hide leaves the window on screen with its unsaved text, and the
# close question still saves it.
mkdir -p "$work/d1"
printf 'first\n' >"$work/d1/a.txt"
start "$work/d1" a.txt
window "a.txt - Qarvin" >/dev/null
xdotool key ctrl+End
xdotool type --delay 60 'unsaved'
sleep 0.2
xdotool key alt+f
sleep 0.3
xdotool key i  # 隠す(&I)
still_running
window "a.txt \* - Qarvin" >/dev/null
printf 'first\nunsaved' >"$work/expected"
xdotool key ctrl+q
window "確認" >/dev/null
xdotool key Return
expect_bytes "$work/d1/a.txt" "$work/expected"
wait_exit
echo "e2e-tray: without a notification area Hide kept the window and its unsaved text, which was saved on quit"

# 4. Reside on without a notification area: the close asks and then the program really ends.
sed -i 's/Reside Reside="False"/Reside Reside="True"/' "$settings"
grep -q 'Reside Reside="True"' "$settings" || fail "no Reside setting to switch on"
start "$work/d1" a.txt
window "a.txt - Qarvin" >/dev/null
xdotool key ctrl+End
xdotool type --delay 60 'dropped'
sleep 0.2
xdotool key ctrl+q
window "確認" >/dev/null
xdotool key n  # No
wait_exit
expect_bytes "$work/d1/a.txt" "$work/expected"
echo "e2e-tray: with Reside on and no notification area the close asked and the program ended"

# 5. A notification area of our own.
if ! cc -O1 -o "$work/trayhost" scripts/e2e-trayhost.c -lX11 2>"$work/cc.log"; then
  cat "$work/cc.log" >&2
  echo "e2e-tray: no C compiler or X11 headers: the tray icon was not tried on a real display" >&2
  exit 1
fi
start_host() {
  "$work/trayhost" >"$work/tray.log" 2>&1 &
  host_pid=$!
  for _ in $(seq 50); do grep -q '^ready' "$work/tray.log" && break; sleep 0.1; done
  grep -q '^ready' "$work/tray.log" || fail "the notification area did not start: $(cat "$work/tray.log")"
}
start_host

# docked N: waits for the N-th docking and puts the pointer on that icon.
docked() {
  local line=""
  for _ in $(seq 80); do
    line=$(grep '^docked' "$work/tray.log" | sed -n "${1}p")
    [ -n "$line" ] && break
    sleep 0.1
  done
  [ -n "$line" ] || fail "no icon docked: $(cat "$work/tray.log")"
  read -r _ _ ix iy <<<"$line"
  xdotool mousemove "$ix" "$iy"
}
undocked() {
  for _ in $(seq 50); do [ "$(grep -c '^undocked' "$work/tray.log")" -ge "$1" ] && return 0; sleep 0.1; done
  fail "the icon stayed in the notification area"
}

# 5a. Hide: the window goes, the icon comes; its menu shows the window again with the unsaved text.
sed -i 's/Reside Reside="True"/Reside Reside="False"/' "$settings"
printf 'tray\n' >"$work/d1/b.txt"
start "$work/d1" b.txt
window "b.txt - Qarvin" >/dev/null
xdotool key ctrl+End
xdotool type --delay 60 'kept'
sleep 0.2
xdotool key alt+f
sleep 0.3
xdotool key i
no_window "b.txt"
docked 1
sleep 0.3
shot e2e-tray-icon.png
xdotool click 3
sleep 0.7
shot e2e-tray-hide-menu.png
xdotool key s  # 表示する(&S)
window "b.txt \* - Qarvin" >/dev/null
undocked 1
xdotool key ctrl+s
printf 'tray\nkept' >"$work/expected"
expect_bytes "$work/d1/b.txt" "$work/expected"
# Hidden again, a left click on the icon brings it back too.
hide() {
  xdotool key alt+f
  sleep 0.3
  xdotool key i
  no_window "b.txt"
}
hide
docked 2
xdotool click 1
window "b.txt - Qarvin" >/dev/null
undocked 2
# And so does a second start without arguments.
hide
docked 3
(cd "$work/d1" && "$program") >"$work/second.log" 2>&1 || fail "the second start failed: $(cat "$work/second.log")"
window "b.txt - Qarvin" >/dev/null
undocked 3
echo "e2e-tray: Hide put the icon in the notification area; its menu, a click and a second start showed the unsaved text again"

# 5b. The notification area ends while the window is hidden with unsaved text: the window comes back.
xdotool key ctrl+End
xdotool type --delay 60 '!'
hide
docked 4
kill "$host_pid"
wait "$host_pid" 2>/dev/null || true
host_pid=""
window "b.txt \* - Qarvin" >/dev/null
xdotool key ctrl+s
printf 'tray\nkept!' >"$work/expected"
expect_bytes "$work/d1/b.txt" "$work/expected"
xdotool key ctrl+q
wait_exit
echo "e2e-tray: when the notification area ended, the hidden window came back with its unsaved text"
start_host

# 5c. Reside on: a close leaves the icon; a second start shows the window with its file; the icon's
# terminate ends the program.
sed -i 's/Reside Reside="False"/Reside Reside="True"/' "$settings"
start "$work/d1" b.txt
window "b.txt - Qarvin" >/dev/null
xdotool key ctrl+q
no_window "Qarvin"
still_running
docked 1
xdotool click 3
sleep 0.7
shot e2e-tray-reside-menu.png
xdotool key Escape
printf 'second\n' >"$work/d1/c.txt"
(cd "$work/d1" && "$program" c.txt) >"$work/second.log" 2>&1 || fail "the second start failed: $(cat "$work/second.log")"
window "c.txt - Qarvin" >/dev/null
undocked 1
xdotool key ctrl+q
no_window "Qarvin"
docked 2
# On a busy machine the menu may not be up when the key comes: open it again until the program ends.
for _ in 1 2 3; do
  xdotool click 3
  sleep 1
  xdotool key y  # 常駐せず終了(&Y)
  for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null || break
  xdotool key Escape
done
wait_exit
undocked 2
echo "e2e-tray: Reside kept the program in the notification area, a second start showed it, terminate ended it"
