#!/bin/sh
# Builds everything and runs every test on a Debian 12 machine, installing what is missing:
# the platform-free logic natively under AddressSanitizer and UndefinedBehaviorSanitizer, then
# the Windows build's unit and end-to-end tests in Wine under Xvfb.
set -e
cd "$(dirname "$0")/.."
tools/install-deps test

cmake --preset pure >/dev/null
cmake --build --preset pure
ctest --preset pure

cmake --preset windows >/dev/null
cmake --build --preset windows

pidfile=$(mktemp)
DISPLAY=$(tools/xvfb-display "$pidfile")
export DISPLAY
export WINEPREFIX="$PWD/build/wineprefix"
cleanup() {
    wineserver -k 2>/dev/null || true
    kill "$(cat "$pidfile")" 2>/dev/null || true
    rm -f "$pidfile"
}
trap cleanup EXIT
tools/wine-run
wineserver -p  # stays up between the many short Wine processes
# Wine's own background processes start with the first program and inherit its output; started
# here, they hold no test's output open.
tools/wine-run cmd /c exit </dev/null >/dev/null 2>&1
ctest --preset windows
