#!/usr/bin/env bash
# Sets up, builds and runs every test under Wine on a private virtual display:
# each suite tools/arch.sh picks for this machine, one after the other.
# Ends with CTest's summary of each suite and a line per suite; exits non-zero
# when any test of any suite fails. Extra arguments go to CTest.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export VELQUIN_BUILD=${VELQUIN_BUILD:-$ROOT/build}
BUILD=$VELQUIN_BUILD
"$ROOT/tools/build.sh"
. "$ROOT/tools/arch.sh"
decide_test_arch

[ -z "$VELQUIN_NO_EMULATION" ] ||
  echo "[test] the 32-bit suite cannot run here, so the 64-bit suite runs alone: $VELQUIN_ARCH_WHY"
status=0
results=()
for suite in $VELQUIN_SUITES; do
  line="[test] tests of the $(suite_words "$suite"): $VELQUIN_ARCH_WHY"
  echo "$line"
  suite_settings "$suite"
  run=("$ROOT/tools/ctest-suite.sh")
  [ -z "$VELQUIN_EMULATED" ] || run=("$ROOT/tools/emulate32.sh" "${run[@]}")
  result=0
  "${run[@]}" "$@" || result=$?
  if [ $result -eq 0 ]; then
    results+=("[test] passed: tests of the $(suite_words "$suite")")
  else
    results+=("[test] FAILED: tests of the $(suite_words "$suite")")
    status=1
  fi
done
printf '%s\n' "${results[@]}"
[ -z "$VELQUIN_NO_EMULATION" ] || echo "[test] the 32-bit suite did not run: $VELQUIN_NO_EMULATION"
exit $status
