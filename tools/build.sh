#!/usr/bin/env bash
# Set-up (idempotent) and build of Velquin and its tests into $VELQUIN_BUILD (default build/).
# The 32-bit program is always built there; where the tests run the 64-bit
# build (see tools/arch.sh), that one is built with its tests into build/x64.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export VELQUIN_BUILD=${VELQUIN_BUILD:-$ROOT/build}
BUILD=$VELQUIN_BUILD
DEPS=${VELQUIN_DEPS:-$ROOT/build/deps}
"$ROOT/tools/setup.sh"
. "$ROOT/tools/arch.sh"
decide_test_arch

configure() { # build folder, toolchain file, deps folder
  cmake -S "$ROOT" -B "$1" -DCMAKE_TOOLCHAIN_FILE="$2" -DCMAKE_BUILD_TYPE=Release \
        -DVELQUIN_DEPS="$3" -DWINEPREFIX_DIR="$BUILD/wineprefix" -DVELQUIN_WINE="$VELQUIN_WINE" >/dev/null
}
configure "$BUILD" "$ROOT/tools/mingw32.cmake" "$DEPS/i686"
if [ "$VELQUIN_TEST_ARCH" = x86_64 ]; then
  cmake --build "$BUILD" -j"$(nproc)" --target Velquin
  configure "$VELQUIN_TEST_BUILD" "$ROOT/tools/mingw64.cmake" "$DEPS/x86_64"
fi
cmake --build "$VELQUIN_TEST_BUILD" -j"$(nproc)" "$@"
