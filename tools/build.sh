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

configure() { # suite, toolchain file, deps folder
  suite_settings "$1"
  cmake -S "$ROOT" -B "$VELQUIN_TEST_BUILD" -DCMAKE_TOOLCHAIN_FILE="$2" -DCMAKE_BUILD_TYPE=Release \
        -DVELQUIN_DEPS="$3" -DWINEPREFIX_DIR="$VELQUIN_TEST_BUILD/wineprefix" -DVELQUIN_WINE="$VELQUIN_WINE" >/dev/null
}
configure i686 "$ROOT/tools/mingw32.cmake" "$DEPS/i686"
if suite_runs i686; then
  cmake --build "$BUILD" -j"$(nproc)" "$@"
else
  cmake --build "$BUILD" -j"$(nproc)" --target Velquin
fi
if suite_runs x86_64; then
  configure x86_64 "$ROOT/tools/mingw64.cmake" "$DEPS/x86_64"
  cmake --build "$BUILD/x64" -j"$(nproc)" "$@"
fi
