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
# Wine's server, its service processes and the desktop process start with the
# first Wine program that needs them and inherit its output: started from a
# test, they would hold CTest's pipe open until they end, and the test times
# out. Start them here, with their output elsewhere, and wait until they are
# up: the services with a first program, the desktop (which closes again
# while no program holds it) with a call that needs it, made while one idle
# program holds it for the whole run. The idle program and the call run under
# the 64-bit loader, which starts at once also where the 32-bit one is emulated.
wineserver -p >/dev/null 2>&1 </dev/null || true
"$VELQUIN_WINE" cmd.exe /c exit >/dev/null 2>&1 </dev/null || true
HOLDER_OUT=$(mktemp)
sleep infinity | /usr/lib/wine/wine64 cmd.exe >"$HOLDER_OUT" 2>&1 &
HOLDER=$!
for _ in $(seq 600); do [ -s "$HOLDER_OUT" ] && break; sleep 0.1; done   # its banner: it is up
/usr/lib/wine/wine64 rundll32.exe user32.dll,GetDesktopWindow >/dev/null 2>&1 </dev/null || true
cleanup() {
  wineserver -k 2>/dev/null || true
  kill "$HOLDER" "$XVFB_PID" 2>/dev/null || true
  rm -f "$HOLDER_OUT"
  pkill -P $$ sleep 2>/dev/null || true
}
trap cleanup EXIT
cd "$VELQUIN_TEST_BUILD"
ctest --output-on-failure -j"${VELQUIN_TEST_JOBS:-2}" "$@"
