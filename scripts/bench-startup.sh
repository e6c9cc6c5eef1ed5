#!/usr/bin/env bash
# Start-up against an empty window program: builds the player and the harness, then times, in a
# Wine virtual desktop inside a virtual display, launch to the movie's first frame against launch
# to an empty window's visible window (paired runs, alternating; medians and their ratio).
#   scripts/bench-startup.sh [rounds] [another player.exe]
# The other player (an earlier build, say) is timed in the same rounds, so both see the same load.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-31}
other=${2:-}
bash "$root/scripts/build.sh" win bench_startup >/dev/null
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe,winealsa.drv=d"
export WINEPREFIX="$root/build/win/wineprefix-desktop"
bash "$root/scripts/wine-desktop-prefix.sh" "$WINEPREFIX"
args=("$rounds")
[ -n "$other" ] && args+=("Z:$(realpath "$other" | tr / '\\')")
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
# The system's server reports the change notices it drops for deleted files; they say nothing here.
xvfb-run -a -s "-screen 0 1280x1024x24" wine "$root/build/win/tests/bench/startup/bench_startup.exe" "${args[@]}" \
  2> >(grep -v '^no inode matches' >&2)
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
