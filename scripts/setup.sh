#!/usr/bin/env bash
# Installs the build and test toolchain from Debian packages. Safe to run again:
# it only installs what is missing.
set -euo pipefail

need=()
pkgs=(g++-mingw-w64-i686-posix libz-mingw-w64-dev wine wine32:i386 xvfb xauth cmake ninja-build
      googletest g++ zlib1g-dev clang libclang-rt-14-dev x11-utils imagemagick libbenchmark-dev zip)
sudo_cmd=()
if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  force_update=1
fi
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
# The posix thread model gives std::thread and std::shared_mutex.
if [ "$(readlink -f /usr/bin/i686-w64-mingw32-g++)" != /usr/bin/i686-w64-mingw32-g++-posix ]; then
  "${sudo_cmd[@]}" update-alternatives --set i686-w64-mingw32-g++ /usr/bin/i686-w64-mingw32-g++-posix >/dev/null 2>&1 || true
  "${sudo_cmd[@]}" update-alternatives --set i686-w64-mingw32-gcc /usr/bin/i686-w64-mingw32-gcc-posix >/dev/null 2>&1 || true
fi
echo "setup: toolchain ready"
