#!/usr/bin/env bash
# Installs the build into a staging folder (DESTDIR) under a prefix of its own and checks the tree a
# desktop sees: the program and the link to it, the shipped data with the compiled file types, the
# desktop entry (valid, opening files, with the text types), the icons, and that the installed program
# starts and fills a new user's data folder from its own _Data.
# Usage: check-install.sh BUILD-FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
prefix=/opt/qarvin-check
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

DESTDIR="$work/stage" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }
root="$work/stage$prefix"

# The program's own folder, and the command in bin that leads to it.
[ -x "$root/lib/qarvin/qarvin" ] || fail "no program in lib/qarvin"
[ -L "$root/bin/qarvin" ] || fail "bin/qarvin is not a link"
[ "$(readlink "$root/bin/qarvin")" = "../lib/qarvin/qarvin" ] || fail "bin/qarvin does not lead to the program relatively"

# The shipped data: every readable file-type source compiled, the settings and the other folders.
data="$root/lib/qarvin/_Data"
for folder in XML Complete FileType Macros Projects Events; do
  [ -d "$data/$folder" ] || fail "_Data/$folder missing"
done
[ -f "$data/XML/Setting.xml" ] || fail "_Data/XML/Setting.xml missing"
for qft in "$source_dir"/data/filetypes-src/*.qft; do
  name=$(basename "$qft" .qft)
  [ -s "$data/FileType/$name.qfd" ] || fail "_Data/FileType/$name.qfd missing"
done

# The desktop entry.
entry="$root/share/applications/qarvin.desktop"
if [ -f "$entry" ]; then
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" >"$work/validate.log" 2>&1 || { cat "$work/validate.log" >&2; fail "desktop-file-validate"; }
    [ ! -s "$work/validate.log" ] || { cat "$work/validate.log" >&2; fail "desktop-file-validate warns"; }
  else
    fail "desktop-file-validate missing (scripts/install-deps.sh installs desktop-file-utils)"
  fi
  grep -qx "Exec=\"$prefix/bin/qarvin\" %F" "$entry" || fail "Exec does not run $prefix/bin/qarvin with %F"
  grep -qx "TryExec=$prefix/bin/qarvin" "$entry" || fail "TryExec is not $prefix/bin/qarvin"
  grep -qx 'Icon=qarvin' "$entry" || fail "Icon is not the theme's qarvin"
  grep -q '^Name\[ja\]=' "$entry" || fail "no Japanese name"
  grep -q '^GenericName\[ja\]=' "$entry" || fail "no Japanese generic name"
  for type in text/plain text/x-c++src text/x-python application/xml; do
    grep -q "^MimeType=.*$type;" "$entry" || fail "MimeType lacks $type"
  done
else
  fail "no desktop entry"
fi

# Icons: the SVG, and PNGs whose header says the size of the folder they are in.
icons="$root/share/icons/hicolor"
grep -q '<svg' "$icons/scalable/apps/qarvin.svg" 2>/dev/null || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256; do
  png="$icons/${size}x${size}/apps/qarvin.png"
  if [ ! -f "$png" ]; then
    fail "no ${size}x${size} icon"
    continue
  fi
  signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
  [ "$signature" = "89504e470d0a1a0a" ] || fail "${size}x${size} icon is not a PNG"
  width=$((16#$(od -An -tx1 -j16 -N4 "$png" | tr -d ' \n')))
  height=$((16#$(od -An -tx1 -j20 -N4 "$png" | tr -d ' \n')))
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "${size}x${size} icon is ${width}x${height}"
done

# The installed program starts through the link and fills a new user's data folder from its own
# _Data: a file only the installed copy has proves it was not the build's data that was used.
if [ -d "$data/Macros" ]; then
  echo "installed copy" >"$data/Macros/only-in-the-installed-data.txt"
fi
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export XDG_STATE_HOME="$work/home/.local/state" XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
status=0
(cd "$work" && QT_QPA_PLATFORM=offscreen QARVIN_EXIT_AFTER_FIRST_PAINT=1 timeout 120 "$root/bin/qarvin") >"$work/run.log" 2>&1 ||
  status=$?
[ "$status" -eq 0 ] || { cat "$work/run.log" >&2; fail "the installed program ended with status $status"; }
grep -q '^qarvin-first-paint ' "$work/run.log" || { cat "$work/run.log" >&2; fail "the installed program did not paint"; }
user="$XDG_DATA_HOME/Qarvin v3"
[ -f "$user/Macros/only-in-the-installed-data.txt" ] || fail "the user's data folder was not copied from the installed _Data"
[ -s "$user/FileType/Text.qfd" ] || fail "the user's data folder has no compiled file types"

if [ "$failures" -gt 0 ]; then
  echo "install check: $failures failures" >&2
  exit 1
fi
echo "install check: the installed tree under $prefix is complete and its program runs"
