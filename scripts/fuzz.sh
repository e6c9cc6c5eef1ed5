#!/usr/bin/env bash
# Builds a fuzz target with clang (ASan + UBSan + libFuzzer) and runs it.
#   scripts/fuzz.sh [seconds]            the package target (default 60 seconds)
#   scripts/fuzz.sh TARGET [seconds]     TARGET: package, save_records, score_records,
#                                        registry_records, xml_reader, script_engine,
#                                        command_fields, movie or gamepad (the fuzz_ prefix may be given)
# The corpus grows in fuzz-corpus/<target>; the committed seeds are in tests/fuzz/corpus/fuzz_<target>
# (the store targets' are regenerated with the build's make_store_seeds tests/fuzz/corpus). Every
# native build replays the committed seeds (ctest -L fuzz-corpus): copy a crash's input there once
# it is fixed. A tests/fuzz/fuzz_<target>.dict is passed as the dictionary. Extra libFuzzer options
# go in FUZZ_OPTIONS, e.g. FUZZ_OPTIONS=-jobs=2.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=package
if [[ $# -gt 0 && ! $1 =~ ^[0-9]+$ ]]; then
  name=${1#fuzz_}
  shift
fi
seconds=${1:-60}
case $name in
  package | save_records | score_records | registry_records | xml_reader | script_engine | command_fields | movie | gamepad) ;;
  *)
    echo "fuzz.sh: unknown target $name (package, save_records, score_records, registry_records," \
      "xml_reader, script_engine, command_fields, movie, gamepad)" >&2
    exit 2
    ;;
esac
build=${FUZZ_BUILD:-$root/build/fuzz}
source_dir=${FUZZ_SOURCE:-$root}

CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DENABLE_FUZZING=ON -DDIST_DIR="$build/dist" >/dev/null

corpus="$root/fuzz-corpus/$name"
mkdir -p "$corpus"
seeds=("$root/tests/fuzz/corpus/fuzz_$name")
if [[ $name == package ]]; then
  cmake --build "$build" --target fuzz_package paktool
  # More seeds: a few small packages, stored and compressed, with the default key, no key and another.
  generated="$root/fuzz-corpus/package-seeds"
  mkdir -p "$generated"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/game/movies/sub" "$work/one"
  printf '<init><set name="GAMENAME" value="demo"/></init>\n' >"$work/game/init.xml"
  head -c 600 /dev/zero | tr '\0' 'a' >"$work/game/movies/intro.swf"
  printf 'x' >"$work/game/movies/sub/b.txt"
  : >"$work/game/empty.bin"
  printf 'only' >"$work/one/a"
  tool="$build/dist/paktool"
  "$tool" pack "$work/game" "$generated/compressed.pak" >/dev/null
  "$tool" pack --stored "$work/game" "$generated/stored.pak" >/dev/null
  "$tool" pack --key "" "$work/game" "$generated/nokey.pak" >/dev/null
  "$tool" pack --key Other9 "$work/one" "$generated/otherkey.pak" >/dev/null
  "$tool" pack --stored "$work/one" "$generated/one.pak" >/dev/null
  seeds+=("$generated")
else
  cmake --build "$build" --target "fuzz_$name"
fi

options=(-max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 -timeout=60 -print_final_stats=1)
dict="$root/tests/fuzz/fuzz_$name.dict"
[[ -f $dict ]] && options+=(-dict="$dict")
cd "$root/fuzz-corpus"
target=$(find "$build" -name "fuzz_$name" -type f -perm -u+x | head -1)
# shellcheck disable=SC2086
nice -n 10 "$target" "${options[@]}" ${FUZZ_OPTIONS:-} "$corpus" "${seeds[@]}"
