#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
#   tools/install-deps.sh [--no-tests]   (--no-tests: only what the programs need)
set -euo pipefail

packages=(cmake make g++ binutils pkg-config libunicorn-dev libansilove-dev)
# The peers the tests check us against: PonyProg drives our chip models, gputils
# and srecord make the files users bring, gpsim runs a program read back.
test_packages=(libgtest-dev clang-format dosbox libpng-dev ponyprog gputils gpsim srecord)
[ "${1:-}" = --no-tests ] || packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
