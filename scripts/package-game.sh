#!/usr/bin/env bash
# Turns a game folder into a release folder and its zip:
#   scripts/package-game.sh [--dist DIR] [--symbols DIR] GAME_FOLDER OUT
# The game folder (a maker's working copy):
#   content/            everything that goes into data.pak, init.xml at its top. Without a
#                       content/ folder, the one subfolder that holds an init.xml is the content
#                       (samples/ keeps the demo in demo/).
#   addons/NAME/        each becomes Addons/NAME.ulm; addon.xml at its top
#   extensions/*.dll    native extensions, copied beside the player. An extension kept as source
#                       (extensions/NAME.cpp) is taken as built: DIST/NAME.dll
# OUT receives player.exe, data.pak, Addons/*.ulm and the extension DLLs; gamecheck then runs on
# it (through Wine) and the packaging stops on its errors; last, OUT.zip is written beside OUT, and
# OUT.sha256, the SHA-256 of every file in the zip and of the zip (sha256sum -c checks them).
# DIST (default: dist/ of this checkout) holds the built player.exe, gamecheck.exe and paktool,
# stripped. The symbols of the player and of the extensions built here are copied from SYMBOLS
# (default: build/symbols of this checkout) to OUT-symbols/, beside the release, never into it:
# scripts/symbolize.sh --symbols OUT-symbols resolves a crash of this release.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dist=$root/dist
symbols=$root/build/symbols
usage() {
  sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --dist) [ $# -ge 2 ] || usage; dist=$2; shift 2 ;;
    --symbols) [ $# -ge 2 ] || usage; symbols=$2; shift 2 ;;
    -h|--help) usage ;;
    -*) echo "package-game.sh: unknown option $1" >&2; usage ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || usage
game=$(cd "$1" 2>/dev/null && pwd) || { echo "package-game.sh: $1 is not a folder" >&2; exit 2; }
out=$2
dist=$(cd "$dist" && pwd)

for f in player.exe gamecheck.exe; do
  [ -f "$dist/$f" ] || { echo "package-game.sh: $dist/$f is not built (bash scripts/build.sh win)" >&2; exit 1; }
done

export WINEPREFIX=${WINEPREFIX:-$root/build/win/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml,winedbg.exe,winealsa.drv=d}

# The package tool: the native one when it runs here, else the Windows one through Wine.
pack() {
  if [ -x "$dist/paktool" ] && "$dist/paktool" --help >/dev/null 2>&1; then
    "$dist/paktool" pack "$1" "$2" >/dev/null
  elif [ -f "$dist/paktool.exe" ]; then
    wine "$dist/paktool.exe" pack "Z:$1" "Z:$2" >/dev/null
  else
    echo "package-game.sh: no paktool in $dist" >&2
    exit 1
  fi
}

content=$game/content
if [ ! -d "$content" ]; then
  found=()
  for d in "$game"/*/; do
    [ -f "$d/init.xml" ] && found+=("${d%/}")
  done
  if [ ${#found[@]} -ne 1 ]; then
    echo "package-game.sh: $game has no content/ folder and not exactly one subfolder with an init.xml" >&2
    exit 1
  fi
  content=${found[0]}
fi
[ -f "$content/init.xml" ] || { echo "package-game.sh: $content has no init.xml" >&2; exit 1; }

objdump=$(command -v i686-w64-mingw32-objdump || true)
objcopy=$(command -v i686-w64-mingw32-objcopy || true)
# A binary we built goes out stripped (dist/ holds it so) and its symbols beside the release.
ship() {
  local from=$1 to=$2 name id
  name=$(basename "$to")
  if [ -n "$objdump" ] && [ -n "$objcopy" ] && [[ $("$objdump" -h "$from") == *.debug_* ]]; then
    "$objcopy" --strip-all "$from" "$to"
  else
    cp "$from" "$to"
  fi
  [ -n "$objdump" ] || return 0
  id=$("$objdump" -p "$to" | sed -n 's/.*RSDS signature \([0-9a-f]*\).*/\1/p' | head -n 1)
  if [ -n "$id" ] && [ -f "$symbols/$name-$id.debug" ]; then
    mkdir -p "$out-symbols"
    cp "$symbols/$name-$id.debug" "$out-symbols/"
  else
    echo "package-game.sh: no symbols of this $name in $symbols: its crashes cannot be resolved" >&2
  fi
}

rm -rf "$out" "$out-symbols"
mkdir -p "$out"
out=$(cd "$out" && pwd)
ship "$dist/player.exe" "$out/player.exe"
pack "$content" "$out/data.pak"
echo "data.pak      from ${content#$game/}/"

if [ -d "$game/addons" ]; then
  for d in "$game"/addons/*/; do
    [ -d "$d" ] || continue
    name=$(basename "$d")
    mkdir -p "$out/Addons"
    pack "${d%/}" "$out/Addons/$name.ulm"
    echo "Addons/$name.ulm from addons/$name/"
  done
fi

if [ -d "$game/extensions" ]; then
  for f in "$game"/extensions/*.dll; do
    [ -f "$f" ] || continue
    cp "$f" "$out/"
    echo "$(basename "$f") from extensions/"
  done
  for f in "$game"/extensions/*.cpp; do
    [ -f "$f" ] || continue
    name=$(basename "$f" .cpp)
    [ -f "$game/extensions/$name.dll" ] && continue
    if [ ! -f "$dist/$name.dll" ]; then
      echo "package-game.sh: extensions/$name.cpp is not built: no $dist/$name.dll" >&2
      exit 1
    fi
    ship "$dist/$name.dll" "$out/$name.dll"
    echo "$name.dll from $dist/"
  done
fi

echo "== gamecheck"
status=0
GAMECHECK_EXE="$dist/gamecheck.exe" bash "$root/scripts/gamecheck.sh" "$out" || status=$?
if [ $status -ne 0 ]; then
  echo "package-game.sh: gamecheck found errors in $out: not zipped" >&2
  exit 1
fi

zipfile="$out.zip"
sums="$out.sha256"
rm -f "$zipfile" "$sums"
(
  cd "$(dirname "$out")"
  base=$(basename "$out")
  zip -qr "$zipfile" "$base"
  # Paths as the zip holds them, so the list checks an unpacked copy as well as this folder.
  find "$base" -type f | LC_ALL=C sort | xargs -d '\n' sha256sum >"$sums"
  sha256sum "$(basename "$zipfile")" >>"$sums"
)
echo "release: $out, $zipfile and its checksums $sums"
