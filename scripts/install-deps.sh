#!/usr/bin/env bash
# Installs the Debian 12 packages that building, playing and testing M3917 need.
# Called by the README's two commands and so by CI; safe to run again (apt skips
# what is already there). Uses sudo when not run as root. dpkg-dev (dpkg-shlibdeps)
# and file (which cpack asks what each installed file is) make the Debian
# package's dependencies; desktop-file-utils, appstream and
# man-db check the installed desktop entry, metainfo and manual pages;
# fonts-dejavu-core is the face the start-up warning is set in at build time;
# libssl-dev (libcrypto's SHA-256) and nlohmann-json3-dev (header-only JSON)
# are for m3917-capture's manifests and its verify command; clang-format (14
# on Debian 12) is what scripts/format.sh runs. parallel, rsync and the
# OpenSSH client and server run scripts/capture-farm.sh's parts on other
# machines (rsync moves the parts) and test it on the loopback address. python3-numpy is for
# content/inspect/picture_figures.py.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libgl-dev libgl1-mesa-dri mesa-utils
  libphysfs-dev libzip-dev libstb-dev libvorbis-dev libkissfft-dev libgtk-3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev nlohmann-json3-dev
  zlib1g-dev xvfb xauth ffmpeg zip xdotool x11-utils x11-xserver-utils libxtst-dev openbox
  python3-numpy
  dpkg-dev file desktop-file-utils appstream man-db
  fonts-dejavu-core
  clang-format
  parallel rsync openssh-client openssh-server
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
