#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need
# (libqt6svg6 draws the icons and reads SVG pictures, qt6-image-formats-plugins reads
# WebP; qt6-webengine-dev and its helper process in libqt6webenginecore6-bin draw the
# preview pane, through Mesa's software GL under Xvfb; clang, cups and poppler serve the
# fuzz and printer runs; openbox manages the windows of the tests on a real X display;
# chromium reads the pages the editor writes; xdg-utils opens them in the desktop's
# browser; libtidy-dev checks the pages' markup and tidy, its command-line tool, is what
# the checker's counts are held against; python3 checks the layer rule; attr and acl set
# the extended attributes and ACLs that saving must keep; dbus-daemon gives the
# accessibility test a session bus of its own (dbus-run-session); the rest the install tests).
set -euo pipefail
packages=(cmake ninja-build g++ qt6-base-dev qt6-translations-l10n fonts-ipafont-gothic libgl-dev xvfb xauth
  qt6-webengine-dev libqt6webenginecore6-bin libgl1-mesa-dri
  libqt6svg6 qt6-image-formats-plugins desktop-file-utils appstream xdotool x11-utils openbox
  chromium xdg-utils
  libtidy-dev tidy
  clang libclang-rt-14-dev
  cups printer-driver-cups-pdf poppler-utils
  python3 dbus-daemon
  attr acl)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
