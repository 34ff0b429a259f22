#!/bin/sh
# Builds everything and runs every test on a Debian 12 machine, installing what is missing: the
# native Linux build under AddressSanitizer and UndefinedBehaviorSanitizer and as it ships, then
# the Windows build in Wine; unit and end-to-end tests under Xvfb; then the Debian package and the
# Windows zip, made by cpack and checked as a user would get them. The Windows installer is made
# by cpack before the Windows tests, which install it in Wine.
set -e
cd "$(dirname "$0")/.."
tools/install-deps test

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

for preset in sanitize linux; do
    cmake --preset $preset -DGLIMMERKIN_TESTS=ON >/dev/null
    cmake --build --preset $preset
    ctest --preset $preset
done

cmake --preset windows -DGLIMMERKIN_TESTS=ON >/dev/null
cmake --build --preset windows
(cd build/windows && rm -f Glimmerkin-*-win32.exe && cpack -G NSIS >/dev/null)
tools/wine-run
wineserver -p  # stays up between the many short Wine processes
# Wine's own background processes start with the first program and inherit its output; started
# here, they hold no test's output open.
tools/wine-run cmd /c exit </dev/null >/dev/null 2>&1
ctest --preset windows

(cd build/linux && rm -f glimmerkin_*.deb && cpack -G DEB >/dev/null)
(cd build/windows && rm -f Glimmerkin-*-win32.zip && cpack -G ZIP >/dev/null)
/usr/bin/python3 tools/check_packages.py build/linux/glimmerkin_*.deb build/windows/Glimmerkin-*-win32.zip \
    build/windows/Glimmerkin.exe
