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

log() { printf '[setup] %s\n' "$*"; }

# --- Debian packages -------------------------------------------------------
PKGS=(g++-mingw-w64-i686 mingw-w64-tools cmake make googletest wine wine32:i386 wine64
      xvfb xauth imagemagick dpkg-dev fonts-wine)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  log "adding the i386 architecture"
  $SUDO dpkg --add-architecture i386
  need_update=1
fi
SRCLIST=/etc/apt/sources.list.d/velquin-src.sources
if [ ! -f "$SRCLIST" ]; then
  # Source entries made from the machine's own binary entry, first stanza only.
  log "adding source package entries"
  awk 'BEGIN{RS="";ORS="\n\n"} NR==1{sub(/Types: deb/,"Types: deb-src"); print}' \
      /etc/apt/sources.list.d/debian.sources | $SUDO tee "$SRCLIST" >/dev/null
  need_update=1
fi
if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  log "apt-get update"
  $SUDO apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  log "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

mkdir -p "$DEPS"

# --- source packages -------------------------------------------------------
fetch_source() { # package, glob of the unpacked folder
  local pkg=$1 glob=$2
  if ! compgen -G "$DEPS/src/$glob" >/dev/null; then
    log "fetching source package $pkg"
    mkdir -p "$DEPS/src"
    (cd "$DEPS/src" && apt-get source -qq "$pkg" >/dev/null 2>&1 || apt-get source "$pkg")
  fi
}
fetch_source scite 'scite-*/'
fetch_source expat 'expat-*/'

SCITE_DIR=$(compgen -G "$DEPS/src/scite-*/" | head -n1)
EXPAT_DIR=$(compgen -G "$DEPS/src/expat-*/" | head -n1)

# --- Scintilla -------------------------------------------------------------
if [ ! -f "$DEPS/scintilla/lib/libscintilla.a" ]; then
  log "building Scintilla"
  make -s -C "$SCITE_DIR/scintilla/win32" -j"$JOBS" \
    CXX=i686-w64-mingw32-g++-posix AR=i686-w64-mingw32-ar RANLIB=i686-w64-mingw32-ranlib \
    WINDRES=i686-w64-mingw32-windres ../bin/libscintilla.a >"$DEPS/scintilla-build.log" 2>&1 \
    || { tail -n 40 "$DEPS/scintilla-build.log"; exit 1; }
  mkdir -p "$DEPS/scintilla/lib" "$DEPS/scintilla/include"
  cp "$SCITE_DIR/scintilla/include/"*.h "$DEPS/scintilla/include/"
  cp "$SCITE_DIR/scintilla/bin/libscintilla.a" "$DEPS/scintilla/lib/"
fi

# --- expat -----------------------------------------------------------------
if [ ! -f "$DEPS/expat/lib/libexpat.a" ]; then
  log "building expat"
  EXPAT_SRC=$EXPAT_DIR
  [ -f "$EXPAT_SRC/CMakeLists.txt" ] || EXPAT_SRC=$EXPAT_DIR/expat
  cmake -S "$EXPAT_SRC" -B "$DEPS/expat-build" -DCMAKE_TOOLCHAIN_FILE="$ROOT/tools/mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_DOCS=OFF \
    -DEXPAT_DTD=OFF -DEXPAT_NS=ON -DCMAKE_INSTALL_PREFIX="$DEPS/expat" >/dev/null
  cmake --build "$DEPS/expat-build" -j"$JOBS" >"$DEPS/expat-build.log" 2>&1 \
    || { tail -n 40 "$DEPS/expat-build.log"; exit 1; }
  cmake --install "$DEPS/expat-build" >/dev/null
  [ -f "$DEPS/expat/lib/libexpat.a" ] || cp "$DEPS"/expat/lib/libexpat*.a "$DEPS/expat/lib/libexpat.a"
fi

# --- Wine prefix (64-bit, so 32-bit programs run under WoW64) -------------
mkdir -p "$BUILD"
export WINEPREFIX=$BUILD/wineprefix WINEARCH=win64 WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  log "creating the Wine prefix"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
  [ -f "$WINEPREFIX/system.reg" ] || { log "the Wine prefix could not be created in $WINEPREFIX"; exit 1; }
fi
if [ ! -f "$WINEPREFIX/.velquin-unmanaged" ]; then
  # Virtual displays have no window manager: unmanaged windows spare Wine its
  # two-second wait for one on every hide and destroy.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -w || true
  touch "$WINEPREFIX/.velquin-unmanaged"
fi
log "ready"
