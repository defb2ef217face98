#!/usr/bin/env bash
# End to end: the program as a desktop installs and starts it. `cmake --install` into a prefix of its
# own; the desktop entry is found through XDG_DATA_DIRS and registered for the text types ("Open
# with"); its Exec line is run as a launcher runs it, with two files for %F; the installed program
# opens both with its own data (the key map of the installed settings saves with Ctrl+S).
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-install Xvfb xdotool iconv import update-desktop-database

export ASAN_OPTIONS=detect_leaks=0

# quit_installed: Ctrl+Q, and the installed program must end within eight seconds.
quit_installed() {
  xdotool key ctrl+q
  for _ in $(seq 80); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "the installed program did not quit"
  return 0
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "cmake --install"; }
entry="$prefix/share/applications/qarvin.desktop"
[ -f "$entry" ] || fail "no desktop entry installed"

# What a desktop reads: the entries of XDG_DATA_DIRS and the cache of which of them opens which type.
export XDG_DATA_DIRS="$prefix/share:/usr/share"
grep -Eq '^text/plain=(.*;)?qarvin\.desktop;' "$prefix/share/applications/mimeinfo.cache" 2>/dev/null ||
  update-desktop-database "$prefix/share/applications"
for type in text/plain text/x-python; do
  grep -Eq "^$type=(.*;)?qarvin\.desktop;" "$prefix/share/applications/mimeinfo.cache" ||
    fail "qarvin.desktop is not offered for $type"
done
if command -v gio >/dev/null; then
  offered=$(gio mime text/plain 2>/dev/null || true)
  grep -q 'qarvin.desktop' <<<"$offered" || fail "gio does not offer qarvin.desktop for text/plain"
fi

# The launcher's part: Exec with %F replaced by the files, each a separate argument.
mkdir -p "$work/docs"
printf '日本語の行\r\n' | iconv -f UTF-8 -t CP932 >"$work/docs/メモ.txt"
printf 'print(1)\n' >"$work/docs/script.py"
printf '日本語の行。追記\r\n' | iconv -f UTF-8 -t CP932 >"$work/expected"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
command=$(printf '%s' "$exec_line" | sed -n 's/^"\([^"]*\)" %F$/\1/p')
[ -n "$command" ] || fail "unexpected Exec line: $exec_line"
[ "$command" = "$prefix/bin/qarvin" ] || fail "Exec runs $command, not the installed program"
(cd "$HOME" && exec "$command" "$work/docs/メモ.txt" "$work/docs/script.py") >"$work/app.log" 2>&1 &
app_pid=$!

# The last file named is the active document; the first has a tab of its own.
w=$(window "script.py - Qarvin")
sleep 0.2
mkdir -p "$here/$build"
import -window root "$here/$build/e2e-install.png"
# Ctrl+Tab to the Shift-JIS file, type at its line end, save: keys and data are the installed ones.
xdotool key ctrl+Tab
for _ in $(seq 50); do
  xdotool search --onlyvisible --name "メモ.txt - Qarvin" >/dev/null 2>&1 && break
  sleep 0.1
done
xdotool search --onlyvisible --name "メモ.txt - Qarvin" >/dev/null 2>&1 || fail "no tab of メモ.txt"
xdotool key --delay 50 ctrl+Home End
xdotool type --delay 60 '。追記'
sleep 0.3
xdotool key ctrl+s
for _ in $(seq 50); do cmp -s "$work/docs/メモ.txt" "$work/expected" && break; sleep 0.1; done
cmp -s "$work/docs/メモ.txt" "$work/expected" || { od -An -c "$work/docs/メモ.txt" >&2; fail "bytes of メモ.txt differ"; }
[ -f "$XDG_DATA_HOME/Qarvin v3/FileType/Python.qfd" ] || fail "the user's data folder did not come from the installed _Data"
quit_installed
app_pid=""
echo "e2e-install: installed under a prefix, offered for text/plain, opened two files through its Exec line, saved Shift-JIS bytes"

# The data-folder mode: the common settings write "AllUser.txt" beside the installed program (in its own
# folder, which bin/qarvin links to), and the next start takes its data from there (the first run's copy
# of the shipped folders made it).
settings="$XDG_DATA_HOME/Qarvin v3/XML/Setting.xml"
sed -i 's|</Keys>|<CommonSet Key="16505"/></Keys>|' "$settings"
(cd "$HOME" && exec "$command") >"$work/app.log" 2>&1 &
app_pid=$!
win=$(window " - Qarvin")
xdotool key ctrl+F10
dlg=$(window "共通設定")
# Ctrl+Tab from the first page to the last ("データフォルダ"), Tab goes to its mode box, Down picks
# the modes one by one down to the last, Tab goes on to its path.
for _ in 1 2 3 4 5 6; do xdotool key ctrl+Tab; sleep 0.15; done
xdotool key Tab Down Down Down Tab
xdotool type --delay 40 './my data'
sleep 0.3
shot e2e-install/data-folder-page.png
xdotool key Return
no_window "共通設定"
printf 'AllUser=3\nDataPath=./my data\nMacroPath=\n' >"$work/alluser-expected"
expect_bytes "$prefix/lib/qarvin/AllUser.txt" "$work/alluser-expected"
# No window manager gives the focus back after the dialog: a click in the text does.
xdotool mousemove --window "$win" 300 300 click 1
quit_installed
(cd "$HOME" && exec "$command") >"$work/app.log" 2>&1 &
app_pid=$!
win=$(window " - Qarvin")
[ -f "$prefix/lib/qarvin/my data/XML/Setting.xml" ] || fail "the next start did not make its data folder beside the program"
quit_installed
app_pid=""
echo "e2e-install: the data-folder mode was written beside the program and the next start used it"
