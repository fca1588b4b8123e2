#!/usr/bin/env bash
# Set-up (idempotent) and build of Velquin and its tests into $VELQUIN_BUILD (default build/).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export VELQUIN_BUILD=${VELQUIN_BUILD:-$ROOT/build}
"$ROOT/tools/setup.sh"
cmake -S "$ROOT" -B "$VELQUIN_BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/tools/mingw32.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DVELQUIN_DEPS="${VELQUIN_DEPS:-$ROOT/build/deps}" >/dev/null
cmake --build "$VELQUIN_BUILD" -j"$(nproc)" "$@"
