#!/usr/bin/env bash
# Prepares a Wine prefix whose programs run inside a 1280x1024 virtual desktop. There Wine offers
# the usual list of display modes (640x480 up to the desktop size) and mode changes succeed, as on
# a real machine; a bare X server offers only its one screen size.
#   scripts/wine-desktop-prefix.sh PREFIX
set -euo pipefail
export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe,winealsa.drv=d"
if [ ! -f "$WINEPREFIX/.desktop-ready" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null 2>&1
  wineserver -w || true
  touch "$WINEPREFIX/.desktop-ready"
fi
# Wine's crash dialog would hold a crashed player open; tests of crashes need it to end.
if [ ! -f "$WINEPREFIX/.crash-dialog-off" ]; then
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wineserver -w || true
  touch "$WINEPREFIX/.crash-dialog-off"
fi
