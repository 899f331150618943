#!/usr/bin/env bash
# Installs the Debian 12 packages Pounceo builds, plays and tests with (only the missing ones).
# With --list, prints them instead.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libvorbis-dev libwebp-dev libbrotli-dev
  libcurl4-openssl-dev nlohmann-json3-dev libsimdjson-dev libsqlite3-dev libzip-dev zlib1g-dev
  libcpp-httplib-dev libmicrohttpd-dev libpq-dev postgresql libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev openssl python3 python3-fonttools curl time
  nginx-light
)
if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi
