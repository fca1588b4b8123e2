#!/usr/bin/env bash
# Set-up (idempotent) and build of Velquin and its tests into $VELQUIN_BUILD (default build/).
# The 32-bit program is always built there, with its tests where the 32-bit
# suite runs (natively or emulated, see tools/arch.sh); where the 64-bit suite
# runs, the 64-bit build is built with its tests into build/x64.
# Extra arguments go to every `cmake --build`.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export VELQUIN_BUILD=${VELQUIN_BUILD:-$ROOT/build}
BUILD=$VELQUIN_BUILD
DEPS=${VELQUIN_DEPS:-$ROOT/build/deps}
"$ROOT/tools/setup.sh"
. "$ROOT/tools/arch.sh"
decide_test_arch

# One line per build on the terminal; the compiler's words go to a log, whose
# end is shown when the build fails.
LOGS=$BUILD/logs
mkdir -p "$LOGS"
build() { # suite, toolchain file, deps folder, what, cmake --build arguments...
  local suite=$1 toolchain=$2 deps=$3 what=$4 log
  shift 4
  suite_settings "$suite"
  log=$LOGS/build-$VELQUIN_TEST_ARCH.log
  echo "[build] building $what of the $(arch_words "$VELQUIN_TEST_ARCH") build in $VELQUIN_TEST_BUILD, log: $log"
  if ! { cmake -S "$ROOT" -B "$VELQUIN_TEST_BUILD" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
           -DVELQUIN_DEPS="$deps" -DWINEPREFIX_DIR="$VELQUIN_TEST_BUILD/wineprefix" -DVELQUIN_WINE="$VELQUIN_WINE" &&
         cmake --build "$VELQUIN_TEST_BUILD" -j"$(nproc)" "$@"; } >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "[build] the $(arch_words "$VELQUIN_TEST_ARCH") build failed; the whole log: $log" >&2
    exit 1
  fi
}
if suite_runs i686; then
  build i686 "$ROOT/tools/mingw32.cmake" "$DEPS/i686" "the program and its tests" "$@"
else
  build i686 "$ROOT/tools/mingw32.cmake" "$DEPS/i686" "the program" --target Velquin
fi
if suite_runs x86_64; then
  build x86_64 "$ROOT/tools/mingw64.cmake" "$DEPS/x86_64" "the program and its tests" "$@"
fi
