#!/usr/bin/env bash
# Sets up and builds Velquin, then runs its benchmarks under Wine on a private
# virtual display, with the build the run command uses (tools/arch.sh;
# VELQUIN_ARCH picks another). Each benchmark prints figures measured in one
# run. Arguments name the benchmarks to run (default: all of them), e.g.
#   ./tools/bench.sh script_open_bench
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export VELQUIN_BUILD=${VELQUIN_BUILD:-$ROOT/build}
BUILD=$VELQUIN_BUILD
ALL=(script_open_bench editor_bench apipage_bench startup_bench scan_bench autocom_bench typelib_bench)
[ -n "${VELQUIN_IN_EMULATION:-}" ] || "$ROOT/tools/build.sh"
. "$ROOT/tools/arch.sh"
decide_test_arch
emulate_first_suite "$0" "$@"
SUITE=${VELQUIN_SUITES%% *}
echo "[bench] the $(suite_words "$SUITE"): $VELQUIN_ARCH_WHY"
. "$ROOT/tools/xvfb.sh"
start_virtual_display
export WINEPREFIX=$VELQUIN_TEST_BUILD/wineprefix WINEARCH=win64 WINEDEBUG=-all
wineserver -k 2>/dev/null || true
wineserver -p >/dev/null 2>&1 </dev/null || true
"$VELQUIN_WINE" cmd.exe /c exit >/dev/null 2>&1 </dev/null || true
trap 'wineserver -k 2>/dev/null || true; kill $XVFB_PID 2>/dev/null || true' EXIT
status=0
for name in "${@:-${ALL[@]}}"; do
  # Only this build's own: the 64-bit build's folder lies inside the 32-bit one's.
  exe=$(compgen -G "$VELQUIN_TEST_BUILD/*/bench/$name.exe" | head -n1 || true)
  if [ -z "$exe" ]; then
    echo "[bench] no benchmark $name in the $(suite_words "$SUITE") (known: ${ALL[*]})"
    status=1
    continue
  fi
  echo "[bench] $name of the $(suite_words "$SUITE"): $exe"
  (cd "$(dirname "$exe")" && "$VELQUIN_WINE" "$exe" </dev/null) || { echo "[bench] $name failed"; status=1; }
done
exit $status
