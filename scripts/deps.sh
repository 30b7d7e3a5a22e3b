#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the dialog need,
# when any is missing.  Safe to run again.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libexpat1-dev libpng-dev libgif-dev libcups2-dev libxxhash-dev libpoppler-cpp-dev libpoppler-qt6-dev xdg-utils
  qt6-base-dev libx11-dev xvfb xauth x11-utils x11-apps xdotool openbox fonts-dejavu-core fonts-wqy-microhei
  cups cups-client cups-bsd cups-ipp-utils gdb dbus-daemon libdbus-1-dev
  python3-gi python3-gi-cairo gir1.2-gtk-3.0 libgtk-3-0 libgtk-3-dev at-spi2-core gir1.2-atspi-2.0
  openprinting-ppds foomatic-db-compressed-ppds
  dpkg-dev file desktop-file-utils systemd man-db groff-base libxml2-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
