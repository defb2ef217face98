#!/usr/bin/env bash
# End to end: projects and the folder tree in the real program. A project is made, saved and checked
# byte for byte against a file built here by hand; it comes back after a restart; a damaged project
# handed over keeps the tree; the folder tree opens a file with Enter.
set -euo pipefail
. "$(dirname "$0")/e2e-lib.sh"
e2e_begin e2e-project Xvfb xdotool python3

export ASAN_OPTIONS=detect_leaks=0
settings="$XDG_DATA_HOME/Qarvin v3/XML/Setting.xml"
# A fake desktop opener first in PATH: anything handed to the desktop is logged, nothing opens.
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/xdg-open.log"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

# The first run makes the data folder; then the project commands get keys (Ctrl+Alt+N new, F add
# files, S save, X the folder tree) and the folder tree a root of its own.
mkdir -p "$work/p" "$work/tree/sub"
start "$work/p"
window "Untitled1 - Qarvin" >/dev/null
xdotool key ctrl+q
wait_exit
[ -f "$settings" ] || fail "no settings file"
python3 - "$settings" "$work/tree" <<'PY'
import re, sys
path, root = sys.argv[1], sys.argv[2]
s = open(path, encoding='utf-8').read()
keys = '<AddGroupP Key="49223"/><ProjectNewP Key="49230"/><AddFilesP Key="49222"/><ProjectSaveP Key="49235"/><ExpPanel Key="49240"/>'
s = s.replace('<Keys>', '<Keys>' + keys, 1)
s = re.sub(r'<DirTreeView([^>]*)/>', lambda m: '<DirTreeView' + m.group(1) + '><Root>' + root + '</Root></DirTreeView>', s, 1)
open(path, 'w', encoding='utf-8').write(s)
PY

# Presses KEY until a window titled TITLE shows (a loaded machine may still be applying the keys).
press_for() {
  local key=$1 title=$2
  for _ in 1 2 3; do
    xdotool key "$key"
    for _ in $(seq 50); do
      xdotool search --onlyvisible --name "$title" >/dev/null 2>&1 && { window "$title" >/dev/null; return 0; }
      sleep 0.1
    done
  done
  fail "$key opened no window titled \"$title\""
}

# The project file of a tree, built here byte by byte: signature, tree text, one record per item.
fixture() {  # fixture OUT CAPTION FILE...
  python3 - "$@" <<'PY'
import os, sys
out, caption, files = sys.argv[1], sys.argv[2], sys.argv[3:]
le = lambda s: s.encode('utf-16-le')
st = lambda s: len(le(s)).to_bytes(2, 'little') + le(s)
def rec(kind, path='', workdir=''):
    return bytes([kind, 0]) + st(path) + st('') + st(workdir) + st('') + st('') + st('') + b'\0' + bytes(8)
lines = caption + '\r\n' + ''.join('\t' + os.path.basename(f) + '\r\n' for f in reversed(files)) + 'ごみ箱\r\n'
text = b'\xff\xfe' + le(lines)
records = rec(0) + b''.join(rec(8, f, os.path.dirname(f)) for f in reversed(files)) + rec(1)
open(out, 'wb').write(b'\xfe\x83\xff\xff' + len(text).to_bytes(4, 'little') + text + records)
PY
}

# 1. A new project with one file, saved under a name without extension.
printf 'first\n' >"$work/p/doc.txt"
printf 'second\n' >"$work/p/more.txt"
start "$work/p" "$work/p/doc.txt"
window "doc.txt - Qarvin" >/dev/null
press_for ctrl+alt+n "プロジェクトの新規作成"
shot e2e-project/new-project-dialog.png
xdotool type --delay 40 'Demo'
xdotool key Return
sleep 0.5
window "doc.txt - Qarvin" >/dev/null  # no window manager gives the focus back
press_for ctrl+alt+f "ファイルアイテムの追加"
shot e2e-project/add-files-dialog.png
xdotool type --delay 20 "$work/p/doc.txt"
xdotool key Return
sleep 0.5
window "doc.txt - Qarvin" >/dev/null
press_for ctrl+alt+s "プロジェクトに名前を付けて保存"
xdotool type --delay 20 "$work/p/demo"
xdotool key Return
fixture "$work/expected1.qapd" Demo "$work/p/doc.txt"
expect_bytes "$work/p/demo.qapd" "$work/expected1.qapd"
window "doc.txt - Qarvin" >/dev/null
shot e2e-project/project-panel.png
press_for ctrl+alt+g "グループの追加"
shot e2e-project/group-dialog.png
xdotool key Escape
sleep 0.3
window "doc.txt - Qarvin" >/dev/null
xdotool key ctrl+q
wait_exit
grep -q "<ProjectFile>$work/p/demo.qapd</ProjectFile>" "$settings" || fail "the settings do not remember the project"
echo "e2e-project: a new project saved as demo.qapd matches the hand-made file byte for byte"

# 2. After a restart the project is back: a second file added and saved without a dialog keeps the first.
start "$work/p"
window "Untitled1 - Qarvin" >/dev/null
sleep 0.5
press_for ctrl+alt+f "ファイルアイテムの追加"
xdotool type --delay 20 "$work/p/more.txt"
xdotool key Return
sleep 0.5
window "Untitled1 - Qarvin" >/dev/null
xdotool key ctrl+alt+s
fixture "$work/expected2.qapd" Demo "$work/p/doc.txt" "$work/p/more.txt"
expect_bytes "$work/p/demo.qapd" "$work/expected2.qapd"
echo "e2e-project: the project came back after a restart and saved in place"

# 3. A damaged project handed over by a second start is refused and the tree stays.
head -c 60 "$work/p/demo.qapd" >"$work/p/damaged.qapd"
(cd "$work/p" && "$program" damaged.qapd) >"$work/second.log" 2>&1 || fail "the second start failed"
window "エラー" >/dev/null
shot e2e-project/damaged-project.png
xdotool key Return
sleep 0.5
window "Untitled1 - Qarvin" >/dev/null
xdotool key ctrl+alt+s
sleep 0.5
expect_bytes "$work/p/demo.qapd" "$work/expected2.qapd"
echo "e2e-project: a damaged project was refused and the old tree saved unchanged"

# 4. The folder tree: its root, a file under it, Enter opens it; the typed text is saved.
printf 'note\n' >"$work/tree/a-note.txt"
printf 'notez\n' >"$work/expected-note"
xdotool key ctrl+alt+x
sleep 0.8
shot e2e-project/folder-tree.png
xdotool key Right
sleep 0.3
xdotool key Down Down
sleep 0.3
xdotool key Return
window "a-note.txt - Qarvin" >/dev/null
xdotool key ctrl+Home End
xdotool type --delay 40 'z'
xdotool key ctrl+s
expect_bytes "$work/tree/a-note.txt" "$work/expected-note"
shot e2e-project/folder-tree-opened.png
# The tree's own menu and its settings dialog.
xdotool key ctrl+alt+x
sleep 0.3
xdotool key ctrl+alt+x
sleep 0.5
xdotool key Menu
sleep 0.5
shot e2e-project/folder-tree-menu.png
xdotool key u
window "フォルダツリーの設定" >/dev/null
shot e2e-project/folder-tree-settings.png
xdotool key Escape
sleep 0.3
window "a-note.txt - Qarvin" >/dev/null
xdotool key ctrl+q
wait_exit
echo "e2e-project: the folder tree opened a-note.txt with Enter"
