#!/bin/sh
# Builds the program and starts it on this display: natively, or with --windows the Windows
# build in Wine. Where there is no display, it runs on a virtual screen instead and records an
# animated GIF of the eyes following the pointer.
#   tools/run.sh [--windows]
set -e
cd "$(dirname "$0")/.."
if [ "$1" = --windows ]; then
    tools/install-deps run-windows
    cmake --preset windows >/dev/null
    cmake --build --preset windows --target Glimmerkin
    program=build/windows/Glimmerkin.exe
    start="tools/wine-run $program"
else
    tools/install-deps run
    cmake --preset linux >/dev/null
    cmake --build --preset linux --target glimmerkin
    program=build/linux/glimmerkin
    start=$program
fi
if [ -n "$DISPLAY" ] && xdpyinfo >/dev/null 2>&1; then
    exec $start
fi
echo "No display here: running the face on a virtual screen and recording it instead."
GLIMMERKIN_EXE=$program exec /usr/bin/python3 tools/demo.py build/glimmerkin-demo.gif
