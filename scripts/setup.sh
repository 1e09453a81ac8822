#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking need.
# Safe to run again: it only calls apt when something is missing, and is quiet then.
set -euo pipefail
# A script that has just run this (.ci/run) says so to the ones it calls.
[ "${QV_SETUP_DONE:-0}" = 1 ] && exit 0

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libwxgtk3.2-dev libgtk-3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libssl-dev libgmp-dev openssl
  gnupg age xvfb xauth xdotool x11-apps x11-xserver-utils
  python3-gi gir1.2-atspi-2.0 gir1.2-gtk-3.0 at-spi2-core dbus-daemon dbus-x11 libglib2.0-bin
  python3 python3-cryptography
  clang libclang-rt-14-dev lld
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
