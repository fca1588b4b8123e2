#!/usr/bin/env bash
# Sets up, builds and runs every test under Wine on a private virtual display.
# Ends with CTest's summary; exits non-zero when any test fails.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export VELQUIN_BUILD=${VELQUIN_BUILD:-$ROOT/build}
BUILD=$VELQUIN_BUILD
"$ROOT/tools/build.sh"
. "$ROOT/tools/arch.sh"
decide_test_arch
ARCH_LINE="[test] the tests run as the $(arch_words "$VELQUIN_TEST_ARCH") build ($VELQUIN_TEST_BUILD): $VELQUIN_ARCH_WHY"
echo "$ARCH_LINE"
. "$ROOT/tools/xvfb.sh"
start_virtual_display
export WINEPREFIX=$BUILD/wineprefix WINEARCH=win64 WINEDEBUG=-all
wineserver -k 2>/dev/null || true   # a fresh wineserver that sees this display
# Started here with its output elsewhere: a wineserver that inherits a test's
# output pipe keeps CTest waiting for it.
wineserver -p >/dev/null 2>&1 </dev/null || true
# The first Wine program of a fresh wineserver starts the prefix's services
# (services.exe, rpcss.exe, ...), which keep that program's output pipes: start
# them here, away from CTest, or the first test waits for its time-out.
"$VELQUIN_WINE" cmd /c exit >/dev/null 2>&1 </dev/null || true
cleanup() { wineserver -k 2>/dev/null || true; kill "$XVFB_PID" 2>/dev/null || true; }
trap cleanup EXIT
cd "$VELQUIN_TEST_BUILD"
status=0
ctest --output-on-failure -j"${VELQUIN_TEST_JOBS:-2}" "$@" || status=$?
echo "$ARCH_LINE"
exit $status
