#!/usr/bin/env bash
# Sets up and builds Velquin, then runs it beside the SAP GUI stand-in serving
# the realistic fixture. Without a display it uses a virtual one, leaves a
# screenshot of the window and says where.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export VELQUIN_BUILD=${VELQUIN_BUILD:-$ROOT/build}
LOG=$(mktemp)
"$ROOT/tools/build.sh" >"$LOG" 2>&1 || { tail -n 60 "$LOG"; echo "[run] build failed"; exit 1; }
rm -f "$LOG"
. "$ROOT/tools/xvfb.sh"
export WINEPREFIX=$VELQUIN_BUILD/wineprefix WINEARCH=win64 WINEDEBUG=-all

headless=0
if [ -z "${DISPLAY:-}" ]; then
  start_virtual_display
  headless=1
  wineserver -k 2>/dev/null || true
fi

winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }

# The program in a folder of its own, with settings that name the stand-in's
# fixture folder as the SAP GUI folder (it holds the stand-in's type library).
RUN=$VELQUIN_BUILD/run
FIXTURES=$VELQUIN_BUILD/fixtures/sapgui
mkdir -p "$RUN"
cp "$VELQUIN_BUILD/app/Velquin.exe" "$RUN/"
[ -f "$FIXTURES/Velquin.ini" ] && cp "$FIXTURES/Velquin.ini" "$RUN/Velquin.ini"

STANDIN=$(find "$VELQUIN_BUILD/standin" -name SapGuiStandIn.exe 2>/dev/null | head -n1)
if [ -n "$STANDIN" ]; then
  echo "[run] SAP GUI stand-in serving $(winpath "$FIXTURES/main.xml")"
  wine "$STANDIN" --fixture "$(winpath "$FIXTURES/main.xml")" --roots SAPGUI >/dev/null 2>&1 &
  sleep 3
fi

echo "[run] starting Velquin"
wine "$RUN/Velquin.exe" >/dev/null 2>&1 &
VELQUIN=$!

if [ $headless -eq 1 ]; then
  sleep 8
  SHOT=$VELQUIN_BUILD/screenshot.png
  import -window root "$SHOT"
  echo "[run] no display: Velquin ran on a virtual display; screenshot of its window: $SHOT"
  wineserver -k 2>/dev/null || true
else
  wait $VELQUIN || true
  wineserver -k 2>/dev/null || true
fi
