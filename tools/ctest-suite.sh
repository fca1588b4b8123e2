#!/usr/bin/env bash
# Runs one build's tests (VELQUIN_TEST_BUILD, with VELQUIN_WINE as the loader,
# as tools/arch.sh sets them) with CTest on a private virtual display.
# Extra arguments go to CTest. tools/test.sh calls it once per suite.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
: "${VELQUIN_TEST_BUILD:?} ${VELQUIN_WINE:?}"
. "$ROOT/tools/xvfb.sh"
start_virtual_display
export WINEPREFIX=$VELQUIN_TEST_BUILD/wineprefix WINEARCH=win64 WINEDEBUG=-all
wineserver -k 2>/dev/null || true   # a fresh wineserver that sees this display
# Wine's server and its service processes start with the first Wine program
# and inherit its output: started from a test, they would hold CTest's pipe
# open until they end (and a slow start makes the first test time out).
# Start them here, with their output elsewhere, wait until they are up, and
# keep them up with one idle program for the whole run.
wineserver -p >/dev/null 2>&1 </dev/null || true
"$VELQUIN_WINE" cmd.exe /c exit >/dev/null 2>&1 </dev/null || true
sleep infinity | "$VELQUIN_WINE" cmd.exe >/dev/null 2>&1 &
HOLDER=$!
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$HOLDER" "$XVFB_PID" 2>/dev/null || true
  pkill -P $$ sleep 2>/dev/null || true
}
trap cleanup EXIT
cd "$VELQUIN_TEST_BUILD"
ctest --output-on-failure -j"${VELQUIN_TEST_JOBS:-2}" "$@"
