#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Velquin,
# fetches and builds the third-party sources, and prepares the Wine prefix.
# Idempotent: every step checks whether it is already done.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${VELQUIN_BUILD:-$ROOT/build}
DEPS=${VELQUIN_DEPS:-$ROOT/build/deps}
JOBS=$(nproc)
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
. "$ROOT/tools/arch.sh"

log() { printf '[setup] %s\n' "$*"; }
fail() { printf '[setup] %s\n' "$*" >&2; exit 1; }

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
install_missing() {
  local missing=() p
  for p in "$@"; do installed "$p" || missing+=("$p"); done
  if [ ${#missing[@]} -gt 0 ]; then
    [ -n "$APT_UPDATED" ] || { log "apt-get update"; $SUDO apt-get update -qq; APT_UPDATED=1; }
    log "installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}
APT_UPDATED=""

# --- Debian packages -------------------------------------------------------
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  log "adding the i386 architecture"
  $SUDO dpkg --add-architecture i386
  APT_UPDATED=""
  NEED_UPDATE=1
fi
SRCLIST=/etc/apt/sources.list.d/velquin-src.sources
OWN=/etc/apt/sources.list.d/debian.sources
[ -s "$SRCLIST" ] || $SUDO rm -f "$SRCLIST"   # an empty file left by an earlier run
if [ ! -f "$SRCLIST" ]; then
  # Source entries made from the machine's own binary entry, first stanza only.
  entry=""
  [ -f "$OWN" ] && entry=$(awk 'BEGIN{RS="";ORS="\n\n"} NR==1{sub(/Types: deb/,"Types: deb-src"); print}' "$OWN")
  if [ -n "$entry" ]; then
    log "adding source package entries"
    printf '%s\n' "$entry" | $SUDO tee "$SRCLIST" >/dev/null
    NEED_UPDATE=1
  else
    log "no $OWN to make source entries from; relying on the entries the machine has"
  fi
fi
if [ -n "${NEED_UPDATE:-}" ]; then log "apt-get update"; $SUDO apt-get update -qq; APT_UPDATED=1; fi
install_missing g++-mingw-w64-i686 mingw-w64-tools cmake make googletest wine wine32:i386 wine64 \
                xvfb xauth x11-utils imagemagick dpkg-dev fonts-wine

decide_test_arch
log "tests and the run command use the $(arch_words "$VELQUIN_TEST_ARCH") build: $VELQUIN_ARCH_WHY"
ARCHS=(i686)
if [ "$VELQUIN_TEST_ARCH" = x86_64 ]; then
  install_missing g++-mingw-w64-x86-64
  ARCHS+=(x86_64)
fi

mkdir -p "$DEPS"

# --- source packages -------------------------------------------------------
fetch_source() { # package, glob of the unpacked folder
  local pkg=$1 glob=$2
  if ! compgen -G "$DEPS/src/$glob" >/dev/null; then
    log "fetching source package $pkg"
    mkdir -p "$DEPS/src"
    (cd "$DEPS/src" && apt-get source -qq "$pkg" >/dev/null 2>&1 || apt-get source "$pkg") \
      || fail "apt-get source $pkg failed: the machine needs a deb-src entry for Debian 12 (see $SRCLIST)"
    compgen -G "$DEPS/src/$glob" >/dev/null || fail "apt-get source $pkg did not unpack $glob in $DEPS/src"
  fi
}
fetch_source scite 'scite-*/'
fetch_source expat 'expat-*/'

SCITE_DIR=$(compgen -G "$DEPS/src/scite-*/" | head -n1)
EXPAT_DIR=$(compgen -G "$DEPS/src/expat-*/" | head -n1)

toolchain_file() { [ "$1" = x86_64 ] && echo "$ROOT/tools/mingw64.cmake" || echo "$ROOT/tools/mingw32.cmake"; }

for ARCH in "${ARCHS[@]}"; do
  OUT=$DEPS/$ARCH
  # --- Scintilla (built in a copy per architecture: its makefile builds in place)
  if [ ! -f "$OUT/scintilla/lib/libscintilla.a" ]; then
    log "building Scintilla ($ARCH)"
    rm -rf "$OUT/scintilla-src"
    mkdir -p "$OUT"
    cp -r "$SCITE_DIR/scintilla" "$OUT/scintilla-src"
    find "$OUT/scintilla-src" \( -name '*.o' -o -name '*.a' -o -name '*.dll' \) -delete
    make -s -C "$OUT/scintilla-src/win32" -j"$JOBS" \
      CXX=$ARCH-w64-mingw32-g++-posix AR=$ARCH-w64-mingw32-ar RANLIB=$ARCH-w64-mingw32-ranlib \
      WINDRES=$ARCH-w64-mingw32-windres ../bin/libscintilla.a >"$OUT/scintilla-build.log" 2>&1 \
      || { tail -n 40 "$OUT/scintilla-build.log"; fail "Scintilla did not build for $ARCH"; }
    mkdir -p "$OUT/scintilla/lib" "$OUT/scintilla/include"
    cp "$OUT/scintilla-src/include/"*.h "$OUT/scintilla/include/"
    cp "$OUT/scintilla-src/bin/libscintilla.a" "$OUT/scintilla/lib/"
  fi
  # --- expat
  # DTD support brings expat's limits on entity expansion (without it, entities are
  # still expanded, unbounded). The options are kept beside the library, so a
  # library built with other options is built again.
  EXPAT_OPTIONS="-DCMAKE_BUILD_TYPE=Release -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
-DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_DTD=ON -DEXPAT_NS=ON"
  EXPAT_STAMP=$OUT/expat/velquin-options
  if [ ! -f "$OUT/expat/lib/libexpat.a" ] || [ "$(cat "$EXPAT_STAMP" 2>/dev/null)" != "$EXPAT_OPTIONS" ]; then
    log "building expat ($ARCH)"
    EXPAT_SRC=$EXPAT_DIR
    [ -f "$EXPAT_SRC/CMakeLists.txt" ] || EXPAT_SRC=$EXPAT_DIR/expat
    rm -rf "$OUT/expat-build" "$OUT/expat"
    # shellcheck disable=SC2086 # the options are separate words
    cmake -S "$EXPAT_SRC" -B "$OUT/expat-build" -DCMAKE_TOOLCHAIN_FILE="$(toolchain_file "$ARCH")" \
      $EXPAT_OPTIONS -DCMAKE_INSTALL_PREFIX="$OUT/expat" >/dev/null
    # Debian's security fixes test "#if XML_DTD == 1", as its own build defines it;
    # the CMake build defines it empty.
    sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$OUT/expat-build/expat_config.h"
    cmake --build "$OUT/expat-build" -j"$JOBS" >"$OUT/expat-build.log" 2>&1 \
      || { tail -n 40 "$OUT/expat-build.log"; fail "expat did not build for $ARCH"; }
    cmake --install "$OUT/expat-build" >/dev/null
    [ -f "$OUT/expat/lib/libexpat.a" ] || cp "$OUT"/expat/lib/libexpat*.a "$OUT/expat/lib/libexpat.a"
    printf '%s' "$EXPAT_OPTIONS" >"$EXPAT_STAMP"
  fi
done

# --- Wine prefix (64-bit: 32-bit programs run in it under WoW64) -----------
mkdir -p "$BUILD"
export WINEPREFIX=$BUILD/wineprefix WINEARCH=win64 WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  log "creating the Wine prefix with $VELQUIN_WINE"
  if ! out=$("$VELQUIN_WINE" wineboot -i 2>&1); then
    printf '%s\n' "$out" | tail -n 20 >&2
  fi
  wineserver -w || true
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    printf '%s\n' "$out" | tail -n 20 >&2
    fail "the Wine prefix could not be created in $WINEPREFIX: Wine's own words are above. Check that '$VELQUIN_WINE --version' runs; on a machine without 32-bit support, VELQUIN_ARCH=x64 uses Wine's 64-bit loader; remove $WINEPREFIX and try again."
  fi
fi
if [ ! -f "$WINEPREFIX/.velquin-configured" ]; then
  # Virtual displays have no window manager: unmanaged windows spare Wine its
  # two-second wait for one on every hide and destroy.
  "$VELQUIN_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  # A program that crashes prints its backtrace and ends instead of waiting
  # for a click in a crash dialog nobody sees.
  "$VELQUIN_WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wineserver -w || true
  touch "$WINEPREFIX/.velquin-configured"
fi
log "ready"
