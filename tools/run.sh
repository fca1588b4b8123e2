#!/usr/bin/env bash
# Sets up and builds Velquin, then runs it beside the SAP GUI stand-in serving
# the realistic fixture. Without a display it uses a virtual one, leaves a
# screenshot of the window and says where.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export VELQUIN_BUILD=${VELQUIN_BUILD:-$ROOT/build}
BUILD=$VELQUIN_BUILD
if [ -z "${VELQUIN_IN_EMULATION:-}" ]; then
  "$ROOT/tools/build.sh" || { echo "[run] build failed"; exit 1; }
fi
. "$ROOT/tools/arch.sh"
decide_test_arch
# Only VELQUIN_ARCH=x86-emulated makes the run command emulate: the rest of
# this script then runs where qemu-user runs 32-bit programs.
emulate_first_suite "$0" "$@"
echo "[run] running the $(suite_words "${VELQUIN_SUITES%% *}"): $VELQUIN_ARCH_WHY"
. "$ROOT/tools/xvfb.sh"
export WINEPREFIX=$VELQUIN_TEST_BUILD/wineprefix WINEARCH=win64 WINEDEBUG=-all
WINE=$VELQUIN_WINE
TB=$VELQUIN_TEST_BUILD

headless=0
if [ -z "${DISPLAY:-}" ]; then
  start_virtual_display
  headless=1
  wineserver -k 2>/dev/null || true
fi

winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }
# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() { local n=$1; shift; for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done; return 1; }

# The program in a folder of its own, with settings that name the stand-in's
# fixture folder as the SAP GUI folder (it holds the stand-in's type library).
# A Velquin.ini the user placed there is kept.
RUN=$TB/run
FIXTURES=$TB/fixtures/sapgui
mkdir -p "$RUN"
cp "$TB/app/Velquin.exe" "$RUN/"
[ -f "$RUN/Velquin.ini" ] || { [ -f "$FIXTURES/Velquin.ini" ] && cp "$FIXTURES/Velquin.ini" "$RUN/Velquin.ini"; } || true

STANDIN=$(find "$TB/standin" -name SapGuiStandIn.exe 2>/dev/null | head -n1)
STANDIN_PID=""
if [ -n "$STANDIN" ]; then
  echo "[run] SAP GUI stand-in serving $(winpath "$FIXTURES/main.xml")"
  SLOG=$(mktemp)
  "$WINE" "$STANDIN" --fixture "$(winpath "$FIXTURES/main.xml")" --roots SAPGUI >"$SLOG" 2>&1 &
  STANDIN_PID=$!
  # It says "serving" once its entry is in the running object table.
  if ! wait_for 600 grep -q serving "$SLOG"; then
    cat "$SLOG"
    echo "[run] the stand-in did not register within 60 s; Velquin starts without it"
  fi
fi

echo "[run] starting Velquin"
"$WINE" "$RUN/Velquin.exe" >/dev/null 2>&1 &
VELQUIN=$!

if [ $headless -eq 1 ]; then
  shown() { xwininfo -root -tree 2>/dev/null | grep -q '"Scripting Velquin'; }
  wait_for 600 shown || true
  sleep 1   # let it paint
  if ! kill -0 $VELQUIN 2>/dev/null || ! shown; then
    echo "[run] Velquin is not running: it ended or showed no window"
    wineserver -k 2>/dev/null || true
    exit 1
  fi
  SHOT=$BUILD/screenshot.png
  import -window root "$SHOT"
  echo "[run] no display: Velquin ran on a virtual display; screenshot of its window: $SHOT"
  wineserver -k 2>/dev/null || true
else
  wait $VELQUIN || true
  wineserver -k 2>/dev/null || true
fi
