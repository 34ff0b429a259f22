#!/bin/sh
# Builds the program and starts it: on this display in Wine, or, where there is no display,
# on a virtual screen, writing an animated GIF of the eyes following the pointer.
set -e
cd "$(dirname "$0")/.."
tools/install-deps run
cmake --preset windows >/dev/null
cmake --build --preset windows --target Glimmerkin
if [ -n "$DISPLAY" ] && xdpyinfo >/dev/null 2>&1; then
    exec tools/wine-run build/windows/Glimmerkin.exe
fi
echo "No display here: running the face on a virtual screen and recording it instead."
exec /usr/bin/python3 tools/demo.py build/glimmerkin-demo.gif
