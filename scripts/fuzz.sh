#!/usr/bin/env bash
# Builds a fuzz target with clang (ASan + UBSan + libFuzzer) and runs it.
#   scripts/fuzz.sh [seconds]            the package target (default 60 seconds)
#   scripts/fuzz.sh TARGET [seconds]     TARGET: package, save_records, score_records or
#                                        registry_records (the fuzz_ prefix may be given)
# The corpus grows in fuzz-corpus/<target>. The package target's seeds are packages made by the
# package tool; the store targets' seeds are committed in tests/fuzz/corpus/fuzz_<target>
# (regenerate them with the build's make_store_seeds tests/fuzz/corpus).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=package
if [[ $# -gt 0 && ! $1 =~ ^[0-9]+$ ]]; then
  name=${1#fuzz_}
  shift
fi
seconds=${1:-60}
case $name in
  package | save_records | score_records | registry_records) ;;
  *)
    echo "fuzz.sh: unknown target $name (package, save_records, score_records, registry_records)" >&2
    exit 2
    ;;
esac
build=${FUZZ_BUILD:-$root/build/fuzz}
source_dir=${FUZZ_SOURCE:-$root}

CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DENABLE_FUZZING=ON -DDIST_DIR="$build/dist" >/dev/null

corpus="$root/fuzz-corpus/$name"
mkdir -p "$corpus"
if [[ $name == package ]]; then
  cmake --build "$build" --target fuzz_package paktool
  # Seeds: a few small packages, stored and compressed, with the default key, no key and another.
  seeds="$root/fuzz-corpus/package-seeds"
  mkdir -p "$seeds"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/game/movies/sub" "$work/one"
  printf '<init><set name="GAMENAME" value="demo"/></init>\n' >"$work/game/init.xml"
  head -c 600 /dev/zero | tr '\0' 'a' >"$work/game/movies/intro.swf"
  printf 'x' >"$work/game/movies/sub/b.txt"
  : >"$work/game/empty.bin"
  printf 'only' >"$work/one/a"
  tool="$build/dist/paktool"
  "$tool" pack "$work/game" "$seeds/compressed.pak" >/dev/null
  "$tool" pack --stored "$work/game" "$seeds/stored.pak" >/dev/null
  "$tool" pack --key "" "$work/game" "$seeds/nokey.pak" >/dev/null
  "$tool" pack --key Other9 "$work/one" "$seeds/otherkey.pak" >/dev/null
  "$tool" pack --stored "$work/one" "$seeds/one.pak" >/dev/null
else
  cmake --build "$build" --target "fuzz_$name"
  seeds="$root/tests/fuzz/corpus/fuzz_$name"
fi

cd "$root/fuzz-corpus"
target=$(find "$build" -name "fuzz_$name" -type f -perm -u+x | head -1)
nice -n 10 "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 "$corpus" "$seeds"
