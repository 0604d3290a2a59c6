#!/bin/bash
# Everything a fresh Debian 12 machine needs to build and test Tarnwick; safe to run again.
# Installs missing packages, then builds (or finds cached) the MinGW glslang libraries.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

pkgs=(cmake ninja-build clang g++ googletest libclang-rt-14-dev
      g++-mingw-w64-x86-64 wine wine64 xvfb x11-utils imagemagick xdotool
      glslang-dev glslang-tools spirv-tools spirv-headers dpkg-dev binutils-mingw-w64-x86-64
      fonts-dejavu-core)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_=""; [ "$(id -u)" = 0 ] || sudo_=sudo
  $sudo_ apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_ apt-get install -y -qq "${missing[@]}" >/dev/null
fi

"$here/build_deps.sh"
