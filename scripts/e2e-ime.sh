#!/usr/bin/env bash
# End to end with a real Japanese input method: fcitx5 with Mozc and its Qt 6 frontend types romaji
# into the real program under a virtual X server; the screen of each composition state is kept as a
# screenshot in the build folder and the saved bytes are compared.
#
# Mozc refuses to run as root, so everything that talks to it (a private session bus, fcitx5 and the
# program) runs as an unprivileged user inside a user namespace, which also has its own process
# namespace: whatever it started (the Mozc server included) ends with it.
set -euo pipefail

if [ "${1:-}" != --inside ]; then
  . "$(dirname "$0")/e2e-lib.sh"
  e2e_begin e2e-ime Xvfb xdotool import
  skip() {
    echo "e2e-ime: skipped: $*" >&2
    exit 0
  }
  for tool in fcitx5 fcitx5-remote dbus-run-session dbus-send unshare; do
    command -v "$tool" >/dev/null || { echo "e2e-ime: $tool missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
  done
  mozc=$(ls /usr/lib/*/fcitx5/fcitx5-mozc.so 2>/dev/null | head -1 || true)
  [ -n "$mozc" ] || { echo "e2e-ime: fcitx5-mozc missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
  ls /usr/lib/*/qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so >/dev/null 2>&1 ||
    { echo "e2e-ime: fcitx5-frontend-qt6 missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
  # Root is mapped to an ordinary user id inside the namespace; anyone else stays who they are.
  uid=$(id -u)
  gid=$(id -g)
  [ "$uid" -eq 0 ] && uid=1000 gid=1000
  ns=(unshare --user --map-user="$uid" --map-group="$gid" --pid --fork --mount-proc)
  "${ns[@]}" true 2>/dev/null ||
    skip "user namespaces are not available here, and Mozc refuses to run as root"
  export here build program work
  # Exits with the scenario's status; the library's trap stops Xvfb and removes the scratch folder.
  "${ns[@]}" dbus-run-session -- bash "$here/scripts/e2e-ime.sh" --inside
  exit $?
fi

# ---------------------------------------------------------------- inside the namespace, on its own bus

export ASAN_OPTIONS=detect_leaks=0
shots="$here/$build"
log="$work/ime.log"
: >"$log"

fail() {
  echo "e2e-ime: $*" >&2
  echo "--- program" >&2; cat "$work/app.log" >&2 2>/dev/null || true
  echo "--- fcitx5" >&2; tail -n 40 "$work/fcitx5.log" >&2 2>/dev/null || true
  exit 1
}

# wait_for SECONDS COMMAND...: runs COMMAND every tenth of a second until it succeeds.
wait_for() {
  local tenths=$(($1 * 10))
  shift
  for _ in $(seq "$tenths"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

shot() {
  import -window root "$shots/e2e-ime-$1.png" 2>/dev/null || true
  echo "e2e-ime: screenshot $build/e2e-ime-$1.png" >>"$log"
}

# Mozc as the only input method besides the keyboard, active by default.
mkdir -p "$XDG_CONFIG_HOME/fcitx5"
cat >"$XDG_CONFIG_HOME/fcitx5/profile" <<'EOF'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=mozc

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=mozc
Layout=

[GroupOrder]
0=Default
EOF

# Started here, not by the bus on the first request, so that exactly one runs; it is ready once it owns
# its bus name (asking fcitx5-remote before that would start a second one).
fcitx5 --disable=wayland,waylandim,kimpanel,notificationitem,notifications >"$work/fcitx5.log" 2>&1 &
has_name() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 | grep -q 'boolean true'
}
wait_for 30 has_name || fail "fcitx5 did not start"
wait_for 10 fcitx5-remote || fail "fcitx5 does not answer"

export QT_IM_MODULE=fcitx XMODIFIERS=@im=fcitx GTK_IM_MODULE=fcitx
mkdir -p "$work/doc"
file="$work/doc/ime.txt"
long=""
for _ in $(seq 20); do long+="0123456789"; done
printf '左右\nabc\n%s\n' "$long" >"$file"
(cd "$work/doc" && exec "$program" "$file") >"$work/app.log" 2>&1 &

win=""
for _ in $(seq 300); do
  win=$(xdotool search --onlyvisible --name "ime.txt - Qarvin" 2>/dev/null | head -1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "no window titled ime.txt - Qarvin"
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"

# Mozc switched on for the program's input context with fcitx5's own command (2 = active).
active() { [ "$(fcitx5-remote 2>/dev/null)" = 2 ]; }
for _ in $(seq 30); do
  fcitx5-remote -o 2>/dev/null || true
  wait_for 1 active && break
done
active || fail "fcitx5 did not switch the input method on"
[ "$(fcitx5-remote -n)" = mozc ] || fail "the active input method is $(fcitx5-remote -n), not mozc"

# Key strokes travel X -> program -> fcitx5 -> Mozc and back; a round trip to fcitx5 after them, and a
# moment for the program to paint, before each look at the screen.
settle() {
  sleep "${1:-0.8}"
  fcitx5-remote >/dev/null 2>&1 || true
}
typeit() { xdotool type --delay 90 "$1"; }
key() { xdotool key --delay 120 "$@"; }

# The x position of Fcitx5's candidate window once it is shown, and not at x=$1 when given (empty when
# it does not appear within five seconds).
candidate_x() {
  local w x
  for _ in $(seq 50); do
    w=$(xdotool search --onlyvisible --name "Fcitx5 Input Window" 2>/dev/null | head -1 || true)
    if [ -n "$w" ]; then
      x=$(xdotool getwindowgeometry "$w" 2>/dev/null | sed -n 's/.*Position: \([0-9]*\),.*/\1/p')
      if [ -n "$x" ] && [ "$x" != "${1:-}" ]; then
        echo "$x"
        return 0
      fi
    fi
    sleep 0.1
  done
}

# 1. At the end of a row: にほんご, converted to 日本語, committed.
key ctrl+Home Down End
typeit nihongo
settle
shot 1-row-end-composing
key space
settle
shot 2-row-end-converted
key Return
settle

# 2. In the middle of a row: between 左 and 右, 右 is pushed right, not hidden.
key ctrl+Home Right
typeit nihongo
settle
shot 3-mid-line-composing
key space
settle
shot 4-mid-line-converted
key Return
settle

# 3. Three clauses (私は|日本語を|話す): the candidate list follows the clause being converted; Escape
#    goes back to the kana and then drops the composition, leaving the text as it was.
key End
typeit watashihanihongowohanasu
settle
key space
settle
shot 5-clauses-converted
key space
settle 1
shot 6-clauses-first-candidates
first=$(candidate_x)
key Right Right
settle
key space
settle 1
shot 7-clauses-third-candidates
third=$(candidate_x "$first")
if [ -n "$first" ] && [ -n "$third" ]; then
  [ "$third" -gt $((first + 40)) ] ||
    fail "the candidate list stayed at x=$third for the third clause (first clause: x=$first)"
  echo "e2e-ime: the candidate list moved from x=$first (first clause) to x=$third (third clause)"
elif [ -n "$first" ]; then
  fail "the candidate list stayed at x=$first for the third clause"
else
  fail "no candidate window seen for the first clause"
fi
key Escape
settle
shot 8-escape-back-to-kana
key Escape
settle
shot 9-escape-dropped

# 4. Backspace inside a composition: かなあ becomes かな, which is committed.
key ctrl+Home Down End
typeit kanaa
settle
key BackSpace
settle
shot 10-backspace
key Return
settle

# 5. Across the wrap: three cells before the end of the long line's first row, 日本語 does not fit; the
#    row breaks inside the composition and the rest of the row moves to the next screen line.
key ctrl+Home Down Down End Left Left Left
typeit nihongo
settle
key space
settle
shot 11-across-wrap
key Return
settle

# 6. A click during a composition: かな is committed between 左 and 右 first, then the caret goes to
#    the click (below the text: the end of the document), where おわり is typed.
key ctrl+Home Right
typeit kana
settle
shot 12-before-click
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT - 120)) click 1
settle
shot 13-after-click
typeit owari
settle
key Return
settle
shot 14-final

key ctrl+s
# The long line got 日本語 where its first row ended, which depends on the window's width: read where
# it went and check that the rest of the line is untouched.
line3() { sed -n 3p "$file" 2>/dev/null; }
saved() { line3 | grep -q '日本語' && tail -c 9 "$file" | grep -q 'おわり'; }
wait_for 10 saved || { od -c "$file" | head -20 >&2; fail "the file was not saved with every commit"; }
got3=$(line3)
before=${got3%%日本語*}
after=${got3#*日本語}
[ "$before$after" = "$long" ] || fail "the long line changed beyond the insertion: $got3"
[ "${#before}" -ge 20 ] || fail "日本語 went to column ${#before} of the long line, not to the end of its first row"
printf '左かな日本語右\nabc日本語かな\n%s日本語%s\nおわり' "$before" "$after" >"$work/expected"
cmp -s "$file" "$work/expected" || {
  echo "expected:" >&2; od -c "$work/expected" >&2
  echo "got:" >&2; od -c "$file" >&2
  fail "the saved bytes differ"
}
cat "$log"
echo "e2e-ime: romaji typed through fcitx5 and Mozc at a row end, mid-line, across the wrap (column ${#before}), with Backspace, Escape and a click; saved bytes match"
