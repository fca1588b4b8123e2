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
# Wine's server and its service processes start with the first Wine program
# and inherit its output: started from a test, they would hold CTest's pipe
# open until they end. Start them here, with their output elsewhere, and keep
# them up with one idle program for the whole run.
wineserver -p >/dev/null 2>&1 </dev/null || true
sleep infinity | "$VELQUIN_WINE" cmd.exe >/dev/null 2>&1 &
HOLDER=$!
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$HOLDER" "$XVFB_PID" 2>/dev/null || true
  pkill -P $$ sleep 2>/dev/null || true
}
trap cleanup EXIT
cd "$VELQUIN_TEST_BUILD"
status=0
ctest --output-on-failure -j"${VELQUIN_TEST_JOBS:-2}" "$@" || status=$?
echo "$ARCH_LINE"
exit $status
