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

# One line per step; what each step's tools say goes to a log that the line names.
LOGS=$BUILD/logs
mkdir -p "$LOGS"
APT_LOG=$LOGS/apt.log
log() { printf '[setup] %s\n' "$*"; }
fail() { printf '[setup] %s\n' "$*" >&2; exit 1; }

# Runs a command with its words in a log; when it fails, the log's end and the words after it.
logged() { # log, failure words, command...
  local file=$1 words=$2
  shift 2
  "$@" >>"$file" 2>&1 || { tail -n 30 "$file" >&2; fail "$words; the whole log: $file"; }
}
apt_update() { log "apt-get update, log: $APT_LOG"; logged "$APT_LOG" "apt-get update failed" $SUDO apt-get update; APT_UPDATED=1; }

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
install_missing() {
  local missing=() p
  for p in "$@"; do installed "$p" || missing+=("$p"); done
  if [ ${#missing[@]} -gt 0 ]; then
    [ -n "$APT_UPDATED" ] || apt_update
    log "installing ${missing[*]}, log: $APT_LOG"
    logged "$APT_LOG" "installing ${missing[*]} failed" \
      $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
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
if [ -n "${NEED_UPDATE:-}" ]; then apt_update; fi
install_missing g++-mingw-w64-i686 mingw-w64-tools cmake make googletest wine wine32:i386 wine64 \
                xvfb xauth x11-utils imagemagick dpkg-dev patch fonts-wine

# A failed try at emulation is tried again (the registry may be reachable now).
[ "$(emulation_mark | cut -d' ' -f1)" = no ] && rm -f "$BUILD/$EMULATION_MARK_NAME"
decide_test_arch
ARCHS=(i686)
if suite_runs x86_64; then
  install_missing g++-mingw-w64-x86-64
  ARCHS+=(x86_64)
fi

mkdir -p "$DEPS"

# --- qemu-user for the 32-bit suite where the kernel refuses 32-bit programs
# Debian 12's own qemu (7.2) cannot run Wine: without wine32-preloader every
# process takes about a minute to start, with it the address space runs out,
# and its threads share one segment table. Backports has qemu 10, whose
# qemu-user package holds static programs: qemu-i386 is taken out of it
# through apt with a source list and state of its own (the machine's apt
# configuration stays as it is).
QEMU_DIR=$DEPS/qemu
qemu_version() { "$1" --version 2>/dev/null | sed -n '1s/^qemu-i386 version \([0-9][0-9.]*\).*/\1/p'; }
qemu_usable() { local v; v=$(qemu_version "$1"); [ -n "$v" ] && [ "${v%%.*}" -ge 10 ]; }

# The machine's first Debian entry, with the backports suite of its release.
backports_entry() { # suite
  local list=/etc/apt/sources.list.d/debian.sources
  if [ -f "$list" ]; then
    awk -v suite="$1" 'BEGIN{RS="";ORS="\n"} /(^|\n)Types:[^\n]*deb( |$|\n)/ && !done {
        n=split($0, line, "\n")
        for (i=1; i<=n; i++) {
          if (line[i] ~ /^Types:/) line[i]="Types: deb"
          else if (line[i] ~ /^Suites:/) line[i]="Suites: " suite
          else if (line[i] ~ /^Components:/) line[i]="Components: main"
          if (line[i] !~ /^#/) print line[i]
        }
        done=1 }' "$list"
    return
  fi
  [ -f /etc/apt/sources.list ] || return 0
  awk -v suite="$1" '$1=="deb" && !done {
      i=2; opts=""
      if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts=opts $i " "; i++ } opts=opts $i " "; i++ }
      print "deb " opts $i " " suite " main"; done=1 }' /etc/apt/sources.list
}

fetch_qemu() {
  qemu_usable "$QEMU_DIR/qemu-i386" && return 0
  mkdir -p "$QEMU_DIR"
  local own
  own=$(command -v qemu-i386 || true)
  if [ -n "$own" ] && qemu_usable "$own"; then
    ln -sfn "$own" "$QEMU_DIR/qemu-i386"
    return 0
  fi
  local codename=bookworm
  [ -f /etc/os-release ] && codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  local apt=$QEMU_DIR/apt entry ext=sources
  rm -rf "$apt"
  mkdir -p "$apt/state/lists/partial" "$apt/cache/archives/partial" "$apt/parts" "$apt/prefs" "$apt/unpacked"
  entry=$(backports_entry "$codename-backports")
  [ -n "$entry" ] || { echo "no Debian entry in the machine's apt sources to derive $codename-backports from"; return 1; }
  case "$entry" in deb\ *) ext=list ;; esac
  printf '%s\n' "$entry" >"$apt/parts/backports.$ext"
  local opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/parts"
              -o Dir::Etc::Preferences=/dev/null -o Dir::Etc::PreferencesParts="$apt/prefs"
              -o Dir::State="$apt/state" -o Dir::Cache="$apt/cache"
              -o APT::Architectures::="$(dpkg --print-architecture)" -o APT::Sandbox::User=root)
  local alog=$LOGS/qemu-user.log
  log "fetching qemu-user from $codename-backports, log: $alog" >&2
  apt-get "${opts[@]}" update >"$alog" 2>&1 \
    && (cd "$apt" && apt-get "${opts[@]}" download "qemu-user/$codename-backports" >>"$alog" 2>&1) \
    || { echo "apt could not fetch qemu-user from $codename-backports: $(grep -E '^(E|W):' "$alog" | head -n1)"; return 1; }
  local deb
  deb=$(compgen -G "$apt/qemu-user_*.deb" | head -n1)
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$apt/unpacked" ./usr/bin/qemu-i386 \
    || { echo "qemu-i386 is not in $(basename "$deb")"; return 1; }
  qemu_usable "$apt/unpacked/usr/bin/qemu-i386" \
    || { echo "$codename-backports has qemu $(qemu_version "$apt/unpacked/usr/bin/qemu-i386"), not 10 or later"; return 1; }
  mv "$apt/unpacked/usr/bin/qemu-i386" "$QEMU_DIR/qemu-i386"
  rm -rf "$apt"
}

# The trap-number library (tools/trapno), i386 and its empty 64-bit twin, in
# the folders the dynamic loader's $LIB names.
build_trapno() {
  local src=$ROOT/tools/trapno/trapno.c pair flag dir out
  for pair in -m32:i386-linux-gnu -m64:x86_64-linux-gnu; do
    flag=${pair%%:*} dir=$BUILD/trapno/lib/${pair#*:}
    out=$dir/libvelquin-trapno.so
    if [ ! -f "$out" ] || [ "$src" -nt "$out" ]; then
      mkdir -p "$dir"
      gcc "$flag" -shared -nostdlib -fPIC -fno-stack-protector -O2 -Wall -Wextra -Werror -o "$out" "$src" 2>&1 \
        || { echo "the trap-number library did not build ($flag)"; return 1; }
    fi
  done
}

# Sets up and tries the emulation once; its answer goes into the mark.
setup_emulation() {
  local why out
  install_missing gcc
  if ! why=$(fetch_qemu) || ! why=$(build_trapno); then
    echo "no $why" >"$BUILD/$EMULATION_MARK_NAME"
    return
  fi
  if out=$("$ROOT/tools/emulate32.sh" "$WINE32_LOADER" --version 2>&1); then
    echo "yes $(qemu_version "$QEMU_DIR/qemu-i386")" >"$BUILD/$EMULATION_MARK_NAME"
  else
    echo "no Wine's 32-bit loader does not run under qemu-user: $(printf '%s' "$out" | grep -v '^$' | head -n1)" \
      >"$BUILD/$EMULATION_MARK_NAME"
  fi
}
if [[ " $VELQUIN_SUITES " == *" i686-emulated "* ]] && [ "$(emulation_mark | cut -d' ' -f1)" != yes ]; then
  mkdir -p "$BUILD"
  setup_emulation
  decide_test_arch
  if [ "${VELQUIN_SUITES}" = i686-emulated ] && [ "$(emulation_mark | cut -d' ' -f1)" != yes ]; then
    fail "the emulated 32-bit suite cannot run here: $(emulation_mark | cut -d' ' -f2-)"
  fi
fi
for suite in $VELQUIN_SUITES; do log "tests of the $(suite_words "$suite"): $VELQUIN_ARCH_WHY"; done

# --- source packages -------------------------------------------------------
fetch_source() { # package, glob of the unpacked folder
  local pkg=$1 glob=$2
  if ! compgen -G "$DEPS/src/$glob" >/dev/null; then
    local slog=$LOGS/source-$pkg.log
    log "fetching source package $pkg, log: $slog"
    mkdir -p "$DEPS/src"
    (cd "$DEPS/src" && apt-get source "$pkg" >"$slog" 2>&1) \
      || { tail -n 20 "$slog" >&2; fail "apt-get source $pkg failed: the machine needs a deb-src entry for Debian 12 (see $SRCLIST); the whole log: $slog"; }
    compgen -G "$DEPS/src/$glob" >/dev/null || fail "apt-get source $pkg did not unpack $glob in $DEPS/src"
  fi
}
fetch_source scite 'scite-*/'
fetch_source expat 'expat-*/'

SCITE_DIR=$(compgen -G "$DEPS/src/scite-*/" | head -n1)
EXPAT_DIR=$(compgen -G "$DEPS/src/expat-*/" | head -n1)

SCINTILLA_PATCHES=$(cat "$ROOT"/tools/scintilla-*.patch | sha256sum | cut -d' ' -f1)

toolchain_file() { [ "$1" = x86_64 ] && echo "$ROOT/tools/mingw64.cmake" || echo "$ROOT/tools/mingw32.cmake"; }

for ARCH in "${ARCHS[@]}"; do
  OUT=$DEPS/$ARCH
  # --- Scintilla (built in a copy per architecture: its makefile builds in place)
  # Our own patches are applied to the copy; a library built with other
  # patches (or none) is built again.
  SCINTILLA_STAMP=$OUT/scintilla/velquin-patches
  if [ ! -f "$OUT/scintilla/lib/libscintilla.a" ] || [ "$(cat "$SCINTILLA_STAMP" 2>/dev/null)" != "$SCINTILLA_PATCHES" ]; then
    log "building Scintilla ($ARCH), log: $OUT/scintilla-build.log"
    rm -rf "$OUT/scintilla-src" "$OUT/scintilla"
    mkdir -p "$OUT"
    cp -r "$SCITE_DIR/scintilla" "$OUT/scintilla-src"
    find "$OUT/scintilla-src" \( -name '*.o' -o -name '*.a' -o -name '*.dll' \) -delete
    # Never a question (patch asks on a terminal when a change is there
    # already): one the source holds is skipped, one that does not apply stops
    # the set-up with the end of its log.
    PATCH_LOG=$LOGS/scintilla-patches-$ARCH.log
    : >"$PATCH_LOG"
    for p in "$ROOT"/tools/scintilla-*.patch; do
      if patch -d "$OUT/scintilla-src" -p1 -R --dry-run --force <"$p" >>"$PATCH_LOG" 2>&1; then
        log "the Scintilla source holds $(basename "$p") already: skipped"
      else
        logged "$PATCH_LOG" "$(basename "$p") does not apply to Scintilla" \
          patch -d "$OUT/scintilla-src" -p1 --forward --force --no-backup-if-mismatch <"$p"
      fi
    done
    make -s -C "$OUT/scintilla-src/win32" -j"$JOBS" \
      CXX=$ARCH-w64-mingw32-g++-posix AR=$ARCH-w64-mingw32-ar RANLIB=$ARCH-w64-mingw32-ranlib \
      WINDRES=$ARCH-w64-mingw32-windres ../bin/libscintilla.a >"$OUT/scintilla-build.log" 2>&1 \
      || { tail -n 40 "$OUT/scintilla-build.log"; fail "Scintilla did not build for $ARCH"; }
    mkdir -p "$OUT/scintilla/lib" "$OUT/scintilla/include"
    cp "$OUT/scintilla-src/include/"*.h "$OUT/scintilla/include/"
    cp "$OUT/scintilla-src/bin/libscintilla.a" "$OUT/scintilla/lib/"
    printf '%s' "$SCINTILLA_PATCHES" >"$SCINTILLA_STAMP"
  fi
  # --- expat
  # DTD support brings expat's limits on entity expansion (without it, entities are
  # still expanded, unbounded). The options are kept beside the library, so a
  # library built with other options is built again.
  EXPAT_OPTIONS="-DCMAKE_BUILD_TYPE=Release -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
-DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_DTD=ON -DEXPAT_NS=ON"
  EXPAT_STAMP=$OUT/expat/velquin-options
  if [ ! -f "$OUT/expat/lib/libexpat.a" ] || [ "$(cat "$EXPAT_STAMP" 2>/dev/null)" != "$EXPAT_OPTIONS" ]; then
    log "building expat ($ARCH), log: $OUT/expat-build.log"
    EXPAT_SRC=$EXPAT_DIR
    [ -f "$EXPAT_SRC/CMakeLists.txt" ] || EXPAT_SRC=$EXPAT_DIR/expat
    rm -rf "$OUT/expat-build" "$OUT/expat"
    # shellcheck disable=SC2086 # the options are separate words
    cmake -S "$EXPAT_SRC" -B "$OUT/expat-build" -DCMAKE_TOOLCHAIN_FILE="$(toolchain_file "$ARCH")" \
      $EXPAT_OPTIONS -DCMAKE_INSTALL_PREFIX="$OUT/expat" >"$OUT/expat-build.log" 2>&1 \
      || { tail -n 40 "$OUT/expat-build.log"; fail "expat did not configure for $ARCH"; }
    # Debian's security fixes test "#if XML_DTD == 1", as its own build defines it;
    # the CMake build defines it empty.
    sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$OUT/expat-build/expat_config.h"
    cmake --build "$OUT/expat-build" -j"$JOBS" >>"$OUT/expat-build.log" 2>&1 \
      || { tail -n 40 "$OUT/expat-build.log"; fail "expat did not build for $ARCH"; }
    cmake --install "$OUT/expat-build" >/dev/null
    [ -f "$OUT/expat/lib/libexpat.a" ] || cp "$OUT"/expat/lib/libexpat*.a "$OUT/expat/lib/libexpat.a"
    printf '%s' "$EXPAT_OPTIONS" >"$EXPAT_STAMP"
  fi
done

# --- Wine prefixes (64-bit: 32-bit programs run in them under WoW64) -------
# One per build folder, made by the loader of that build: wineboot run by the
# 32-bit loader also sets up the 32-bit side of the prefix, which only a
# 32-bit build needs and which the 64-bit build must not meet. A mark says
# which loader made a prefix; a prefix made by the other one is made again.
export WINEARCH=win64 WINEDEBUG=-all
make_prefix() { # suite
  suite_settings "$1"
  export WINEPREFIX=$VELQUIN_TEST_BUILD/wineprefix
  local made=$WINEPREFIX/.velquin-made-by run=() out
  [ -n "$VELQUIN_EMULATED" ] && run=("$ROOT/tools/emulate32.sh")
  if [ -e "$WINEPREFIX" ] && [ "$(cat "$made" 2>/dev/null)" != "$VELQUIN_TEST_ARCH" ]; then
    log "the Wine prefix $WINEPREFIX was not made by the $(arch_words "$VELQUIN_TEST_ARCH") loader: making it again"
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    local plog=$LOGS/wineprefix-$VELQUIN_TEST_ARCH.log
    log "creating the Wine prefix $WINEPREFIX with ${run[*]:+qemu-user and }$VELQUIN_WINE, log: $plog"
    mkdir -p "$VELQUIN_TEST_BUILD"
    out=$("${run[@]}" sh -c '"$1" wineboot -i && wineserver -w' sh "$VELQUIN_WINE" 2>&1) || true
    printf '%s\n' "$out" >"$plog"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      printf '%s\n' "$out" | tail -n 20 >&2
      fail "the Wine prefix could not be created in $WINEPREFIX: Wine's own words are above. Check that '$VELQUIN_WINE --version' runs; on a machine without 32-bit support, VELQUIN_ARCH=x64 uses Wine's 64-bit loader alone; remove $WINEPREFIX and try again."
    fi
    echo "$VELQUIN_TEST_ARCH" >"$made"
  fi
  if [ ! -f "$WINEPREFIX/.velquin-configured" ]; then
    # Virtual displays have no window manager: unmanaged windows spare Wine its
    # two-second wait for one on every hide and destroy.
    # A program that crashes prints its backtrace and ends instead of waiting
    # for a click in a crash dialog nobody sees.
    "${run[@]}" sh -c '"$1" reg add "HKCU\Software\Wine\X11 Driver" /v Managed /d N /f
                       "$1" reg add "HKCU\Software\Wine\WineDbg" /v ShowCrashDialog /t REG_DWORD /d 0 /f
                       wineserver -w' sh "$VELQUIN_WINE" >/dev/null 2>&1 || true
    touch "$WINEPREFIX/.velquin-configured"
  fi
}
mkdir -p "$BUILD"
for suite in $VELQUIN_SUITES; do make_prefix "$suite"; done
log "ready"
