#!/bin/sh
# Prints what trimming the face costs and what a tick allocates, in Wine under Xvfb.
set -e
cd "$(dirname "$0")/.."
tools/install-deps test
cmake --preset windows >/dev/null
cmake --build --preset windows --target glimmerkin_bench
pidfile=$(mktemp)
DISPLAY=$(tools/xvfb-display "$pidfile")
export DISPLAY
export WINEPREFIX="$PWD/build/wineprefix"
# Wine's own processes go before their display does.
trap 'wineserver -k 2>/dev/null; kill "$(cat "$pidfile")" 2>/dev/null; rm -f "$pidfile"' EXIT
tools/wine-run build/windows/tests/glimmerkin_bench.exe
