#!/usr/bin/env bash
# Builds the Windows products (into dist/) and the native portable core; `asan` builds the native
# core once more with AddressSanitizer and UBSan (build/asan, its products kept out of dist/), which
# is where the test command runs the native tests.
#   scripts/build.sh [win|native|asan|all] [TARGET...]   (default: all = win and native)
# With TARGETs (win or native only) just those and what they need are built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-all}
[ $# -gt 0 ] && shift
targets=()
if [ $# -gt 0 ]; then
  [ "$what" = all ] && { echo "build.sh: targets need win, native or asan" >&2; exit 2; }
  targets=(--target "$@")
fi
bash "$root/scripts/setup.sh"

jobs=$(nproc)
# CI builds treat warnings as errors; a local build only shows them.
werror=OFF
[ -n "${CI:-}" ] && werror=ON
if [ "$what" = all ] || [ "$what" = win ]; then
  cmake -S "$root" -B "$root/build/win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DWARNINGS_AS_ERRORS=$werror >/dev/null
  cmake --build "$root/build/win" -j "$jobs" "${targets[@]+"${targets[@]}"}"
fi
if [ "$what" = all ] || [ "$what" = native ]; then
  cmake -S "$root" -B "$root/build/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=$werror >/dev/null
  cmake --build "$root/build/native" -j "$jobs" "${targets[@]+"${targets[@]}"}"
fi
if [ "$what" = asan ]; then
  cmake -S "$root" -B "$root/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENABLE_SANITIZERS=ON \
        -DDIST_DIR="$root/build/asan/dist" -DWARNINGS_AS_ERRORS=$werror >/dev/null
  cmake --build "$root/build/asan" -j "$jobs" "${targets[@]+"${targets[@]}"}"
fi
