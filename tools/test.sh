#!/bin/sh
# Builds everything and runs every test on a Debian 12 machine, installing what is missing: the
# native Linux build under AddressSanitizer and UndefinedBehaviorSanitizer and as it ships, then
# the Windows build in Wine; unit and end-to-end tests under Xvfb; then the Debian package and the
# Windows zip, made by cpack and checked as a user would get them. The Windows installer is made
# by cpack before the Windows tests, which install it in Wine.
# What the steps print goes to build/test.log; the end is one line per suite (passed, failed,
# skipped) with the failed tests named under it, and the last line names the log.
# The run has a HOME and TMPDIR of its own under build/, removed at its end, D-Bus's autolaunch and
# Wine's menu builder off: it leaves nothing in the user's home or /tmp (but the picture that a
# failed end-to-end test names). Each end-to-end test process has folders of its own below those
# again (tools/harness/places.py).
# GLIMMERKIN_DISPLAYS=FIRST-LAST (e.g. 100-199) keeps the X servers' display numbers in that range,
# as users of a shared machine need; without it any free number is taken.
set -e
cd "$(dirname "$0")/.."
mkdir -p build
log="$PWD/build/test.log"
: >"$log"
tools/install-deps test >>"$log" 2>&1 || { echo "installing what the tests need failed; see $log" >&2; exit 1; }
run="$PWD/build/test-run-$(id -u)"
rm -rf "$run"
mkdir -p "$run/home" "$run/tmp"
chmod 1777 "$run/tmp"  # as /tmp: the tests run some programs as another user
HOME="$run/home" TMPDIR="$run/tmp" DBUS_SESSION_BUS_ADDRESS=disabled: \
    WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
export HOME TMPDIR DBUS_SESSION_BUS_ADDRESS WINEDLLOVERRIDES
summary="$run/summary"
: >"$summary"
failed=0

pidfile="$run/xvfb.pid"
DISPLAY=$(tools/xvfb-display "$pidfile")
export DISPLAY
# A prefix belongs to one user: after a run as root, another user has one of their own.
WINEPREFIX=$(WINEPREFIX="$PWD/build/wineprefix" tools/wine-run --prefix)
export WINEPREFIX
cleanup() {
    status=$?
    tools/wine-run --end
    kill "$(cat "$pidfile")" 2>/dev/null || true
    [ -s "$summary" ] && cat "$summary"
    [ $status -ne 0 ] && [ $failed -eq 0 ] && echo "stopped at: $step"
    echo "full logs: $log"
    chmod -R u+rwX "$run" 2>/dev/null || true
    rm -rf "$run"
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
for case in suite.iter('testcase'):
    if case.get('status') == 'fail' or case.find('failure') is not None or case.find('error') is not None:
        print(f'    failed: {case.get("name")}')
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
grep '^FAIL' "$PWD/build/packages.log" | sed 's/^FAIL */    failed: /' >>"$summary" || true
rm -f "$PWD/build/packages.log"
exit $failed
