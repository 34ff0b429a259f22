#!/bin/sh
# Builds everything and runs every test on a Debian 12 machine, installing what is missing: the
# native Linux build under AddressSanitizer and UndefinedBehaviorSanitizer and as it ships, then
# the Windows build in Wine; unit and end-to-end tests under Xvfb; then the Debian package and the
# Windows zip, made by cpack and checked as a user would get them. The Windows installer is made
# by cpack before the Windows tests, which install it in Wine.
# What the steps print goes to build/test.log; the end is one line per suite (passed, failed,
# skipped), and the last line names the log.
set -e
cd "$(dirname "$0")/.."
mkdir -p build
log="$PWD/build/test.log"
: >"$log"
summary=$(mktemp)
failed=0
tools/install-deps test >>"$log" 2>&1 || { echo "installing what the tests need failed; see $log" >&2; exit 1; }

pidfile=$(mktemp)
DISPLAY=$(tools/xvfb-display "$pidfile")
export DISPLAY
export WINEPREFIX="$PWD/build/wineprefix"
cleanup() {
    status=$?
    wineserver -k 2>/dev/null || true
    kill "$(cat "$pidfile")" 2>/dev/null || true
    rm -f "$pidfile"
    [ -s "$summary" ] && cat "$summary"
    rm -f "$summary"
    [ $status -ne 0 ] && [ $failed -eq 0 ] && echo "stopped at: $step"
    echo "full logs: $log"
}
trap cleanup EXIT

# A step's output goes to the log; a step that fails stops the run, as nothing after it can run.
step() {
    step="$*"
    echo "== $*" >>"$log"
    "$@" >>"$log" 2>&1
}

# A suite of tests: its failures do not stop the others.
suite() {
    preset=$1
    junit="$PWD/build/$preset/ctest-junit.xml"
    echo "== ctest --preset $preset" >>"$log"
    ctest --preset "$preset" --output-junit "$junit" >>"$log" 2>&1 || failed=1
    /usr/bin/python3 - "$preset" "$junit" >>"$summary" <<'PY' || echo "$preset: no results" >>"$summary"
import sys
import xml.etree.ElementTree as ET
suite = ET.parse(sys.argv[2]).getroot()
count = lambda name: int(suite.get(name, 0))
skipped = count('skipped') + count('disabled')
failed = count('failures') + count('errors')
print(f'{sys.argv[1]}: {count("tests") - failed - skipped} passed, {failed} failed, {skipped} skipped')
PY
}

for preset in sanitize linux; do
    step cmake --preset $preset -DGLIMMERKIN_TESTS=ON
    step cmake --build --preset $preset
    suite $preset
done

step cmake --preset windows -DGLIMMERKIN_TESTS=ON
step cmake --build --preset windows
step sh -c 'cd build/windows && rm -f Glimmerkin-*-win32.exe && cpack -G NSIS'
step tools/wine-run
wineserver -p  # stays up between the many short Wine processes
# Wine's own background processes start with the first program and inherit its output; started
# here, they hold no test's output open.
tools/wine-run cmd /c exit </dev/null >/dev/null 2>&1
suite windows

step sh -c 'cd build/linux && rm -f glimmerkin_*.deb && cpack -G DEB'
step sh -c 'cd build/windows && rm -f Glimmerkin-*-win32.zip && cpack -G ZIP'
echo "== packages" >>"$log"
if /usr/bin/python3 tools/check_packages.py build/linux/glimmerkin_*.deb build/windows/Glimmerkin-*-win32.zip \
        build/windows/Glimmerkin.exe build/windows/Glimmerkin-*-win32.exe >"$PWD/build/packages.log" 2>&1; then :; else failed=1; fi
cat "$PWD/build/packages.log" >>"$log"
echo "packages: $(grep -c '^ok' "$PWD/build/packages.log") passed, $(grep -c '^FAIL' "$PWD/build/packages.log") failed, 0 skipped" >>"$summary"
rm -f "$PWD/build/packages.log"
exit $failed
