#!/usr/bin/env bash
# Sets up, builds and runs every test under Wine on a private virtual display.
# Ends with CTest's summary; exits non-zero when any test fails.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export VELQUIN_BUILD=${VELQUIN_BUILD:-$ROOT/build}
"$ROOT/tools/build.sh"
. "$ROOT/tools/xvfb.sh"
start_virtual_display
export WINEPREFIX=$VELQUIN_BUILD/wineprefix WINEARCH=win64 WINEDEBUG=-all
wineserver -k 2>/dev/null || true   # a fresh wineserver that sees this display
cleanup() { wineserver -k 2>/dev/null || true; kill "$XVFB_PID" 2>/dev/null || true; }
trap cleanup EXIT
cd "$VELQUIN_BUILD"
ctest --output-on-failure -j"${VELQUIN_TEST_JOBS:-2}" "$@"
