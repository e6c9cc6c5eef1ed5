#!/usr/bin/env bash
# Builds everything and runs every test: the native portable-core tests, then the Windows tests
# under Wine inside a virtual X display (message boxes, focus and input need a real display).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh" all
bash "$root/scripts/build.sh" asan

status=0
echo "== native tests (AddressSanitizer, UBSan)"
ctest --test-dir "$root/build/asan" --output-on-failure -j "$(nproc)" || status=1
echo "== Windows tests (Wine)"
export WINEPREFIX="$root/build/win/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe,winealsa.drv=d"
# The first use of a prefix sets it up; doing it once here keeps that out of the tests' time.
[ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1 || true; wineserver -w || true; }
# Wine's crash dialog would hold a crashed test process open; the crash tests need it to end.
if [ ! -f "$WINEPREFIX/.crash-dialog-off" ]; then
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
  wineserver -w || true
  touch "$WINEPREFIX/.crash-dialog-off"
fi
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$root/build/win" --output-on-failure -j "$(nproc)" || status=1
exit $status
