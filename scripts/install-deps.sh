#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, benchmark and run.
# Idempotent: when everything is present it only asks dpkg and returns at once.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev python3 perl
  # GUI toolkit and its script engine
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-declarative-dev libgl-dev
  # the web preview of a split document
  qt6-webengine-dev
  # core libraries
  libonig-dev libpcre2-dev libpugixml-dev zlib1g-dev
  # the desktop's registered applications (the plain-text editor)
  libglib2.0-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # fonts, virtual display and input for end-to-end runs
  fonts-ipafont-gothic xvfb xauth xdotool imagemagick
  # the desktop icons the toolbars use
  adwaita-icon-theme
  # a real Japanese input method for the end-to-end runs, with its own session bus
  fcitx5 fcitx5-mozc fcitx5-frontend-qt6 dbus dbus-x11
  # checks the desktop entry the install step writes
  desktop-file-utils
  # converters and highlighters the benchmarks compare against
  nkf ripgrep icu-devtools source-highlight
  # the clipboard from outside and the pages of a printed PDF, for end-to-end checks
  xclip poppler-utils
  # the editor the start-up and open benchmarks compare against
  featherpad
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
