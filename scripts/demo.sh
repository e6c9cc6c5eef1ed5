#!/usr/bin/env bash
# Builds what the demo needs (the player, its movie runtime, the sample extension, the demo's
# package and add-on; no tests, benchmarks or native build) and plays the demo game in dist/ under
# Wine. Without a display it plays in a virtual one for a few seconds and saves a screenshot (path
# printed at the end).
#   scripts/demo.sh [seconds]    (default 12; only used without a display)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-12}
echo "demo: building the player, its movie runtime, the sample extension and the demo game, then playing it" \
  "(the first run takes about 4 minutes on two cores, later ones about 15 seconds)"
targets=(player movieruntime sample_extension demo_package)
for d in "$root"/samples/addons/*/; do
  [ -d "$d" ] && targets+=("addon_$(basename "$d")")
done
bash "$root/scripts/build.sh" win "${targets[@]}"

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe,winealsa.drv=d"
cd "$root/dist"
if [ -n "${DISPLAY:-}" ]; then
  export WINEPREFIX="$root/build/demo-prefix"
  [ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1 || true; wineserver -w || true; }
  exec wine player.exe
fi
# Headless: a virtual desktop inside the virtual display, so the game gets real display modes.
export WINEPREFIX="$root/build/demo-desktop-prefix"
bash "$root/scripts/wine-desktop-prefix.sh" "$WINEPREFIX"
shot="$root/build/demo-screenshot.png"
rm -f "$shot"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  wine player.exe &
  sleep "$1"
  import -window root "$2" || xwd -root -silent | convert xwd:- "$2"
  wineserver -k || true
  wait || true
' _ "$seconds" "$shot"
echo "demo: screenshot saved to ${shot#$root/}"
