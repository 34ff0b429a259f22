#!/bin/sh
# Builds the program and starts it on this display: natively, or with --windows the Windows
# build in Wine. Where there is no display, it runs on a virtual screen instead and records an
# animated GIF of the eyes following the pointer, whose absolute path it prints.
#   tools/run.sh [--windows]
set -e
cd "$(dirname "$0")/.."
root=$PWD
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
# A display that is named but cannot be opened the program says itself, in one line.
if [ -n "$DISPLAY" ] || [ -n "$WAYLAND_DISPLAY" ]; then
    exec $start
fi
echo "No display here: running the face on a virtual screen and recording it instead."
tools/install-deps demo
GLIMMERKIN_EXE=$root/$program exec /usr/bin/python3 tools/demo.py "$root/build/glimmerkin-demo.gif"
