#!/usr/bin/env bash
# Runs gamecheck (dist/gamecheck.exe, the player's own loader and script engine) through Wine on
# a game folder: scripts/gamecheck.sh [--json] [--log FILE] [FOLDER]   (default: the current folder),
# or on a crash report: scripts/gamecheck.sh --crash FILE
# Exit codes as gamecheck's: 0 no errors, 1 errors, 2 bad usage. GAMECHECK_EXE names another
# build's executable; WINEPREFIX, WINEDEBUG and WINEDLLOVERRIDES keep values already set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=${GAMECHECK_EXE:-$root/dist/gamecheck.exe}
if [ ! -f "$exe" ]; then
  echo "gamecheck.sh: $exe is not built (bash scripts/build.sh win)" >&2
  exit 2
fi
export WINEPREFIX=${WINEPREFIX:-$root/build/win/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml,winedbg.exe,winealsa.drv=d}

# Options pass as they are; a folder becomes its Windows name (Wine's drive Z: is the root).
args=()
folder_given=0
for a in "$@"; do
  case "$a" in
    -*) args+=("$a") ;;
    *)
      folder_given=1
      if [ -d "$a" ]; then args+=("Z:$(cd "$a" && pwd)"); else args+=("$a"); fi
      ;;
  esac
done
[ $folder_given = 1 ] || args+=("Z:$(pwd)")
exec wine "$exe" "${args[@]}"
