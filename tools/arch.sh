# Sourced by the set-up, build, run and test scripts: which builds the tests
# run here, and how Wine runs them.
#
# The 32-bit Velquin.exe is what users get and is always built. Wine 8 needs its
# 32-bit loader for any 32-bit Windows program. Where the kernel runs 32-bit
# Linux programs, the tests run the 32-bit build natively. Where it refuses
# them, the tests run a 64-bit build of the same sources under Wine's 64-bit
# loader, and then the 32-bit build with qemu-user running the 32-bit loader
# (tools/emulate32.sh); when that cannot be had here, the 64-bit suite runs
# alone and the scripts say why.
#
# VELQUIN_ARCH=x64 forces the 64-bit suite alone; VELQUIN_ARCH=x86-emulated the
# emulated 32-bit suite alone, on any machine.
#
# Needs BUILD. Sets
#   VELQUIN_SUITES       the suites to run, in order: "x86_64", "i686" (native)
#                        or "i686-emulated"
#   VELQUIN_ARCH_WHY     why
#   VELQUIN_NO_EMULATION why the emulated 32-bit suite cannot run, when it was
#                        wanted and cannot (empty otherwise)
# and for the first suite (the one the run command uses)
#   VELQUIN_TEST_ARCH (i686 or x86_64), VELQUIN_TEST_BUILD (its build folder),
#   VELQUIN_WINE (the loader for its programs), VELQUIN_EMULATED (1 or empty).
WINE32_LOADER=/usr/lib/wine/wine
WINE64_LOADER=/usr/lib/wine/wine64

# Runs Wine's 32-bit loader once and keeps the answer in the build folder.
machine_runs_32bit() {
  local mark=$BUILD/.machine-arch
  if [ ! -f "$mark" ]; then
    [ -e "$WINE32_LOADER" ] || [ -e "$WINE64_LOADER" ] || return 1  # Wine not installed yet: ask again later
    mkdir -p "$BUILD"
    local out
    if out=$("$WINE32_LOADER" --version 2>&1); then
      echo "32" >"$mark"
    else
      # The shell's own prefix ("...: line N: /usr/lib/wine/wine: ") says nothing new.
      printf '64 %s\n' "Wine's 32-bit loader fails: $(printf '%s' "$out" | head -n1 | sed 's/.*: //')" >"$mark"
    fi
  fi
  [ "$(cut -d' ' -f1 "$mark")" = 32 ]
}

# The set-up's answer whether the emulated 32-bit suite can run here: "yes
# <qemu version>", "no <reason>", or nothing before the set-up has tried.
EMULATION_MARK_NAME=.emulation-32
emulation_mark() { cat "$BUILD/$EMULATION_MARK_NAME" 2>/dev/null || true; }

decide_test_arch() {
  local no_32bit mark
  VELQUIN_NO_EMULATION=""
  case "${VELQUIN_ARCH:-}" in
    x64|x86_64|64)
      VELQUIN_SUITES=x86_64
      VELQUIN_ARCH_WHY="VELQUIN_ARCH=$VELQUIN_ARCH asks for it" ;;
    x86-emulated|i686-emulated|32-emulated)
      VELQUIN_SUITES=i686-emulated
      VELQUIN_ARCH_WHY="VELQUIN_ARCH=$VELQUIN_ARCH asks for it" ;;
    *)
      if machine_runs_32bit; then
        VELQUIN_SUITES=i686
        VELQUIN_ARCH_WHY="this machine runs 32-bit programs"
      else
        no_32bit="this machine cannot run 32-bit programs ($(cut -d' ' -f2- "$BUILD/.machine-arch" 2>/dev/null || echo "Wine is not installed yet"))"
        mark=$(emulation_mark)
        if [ "${mark%% *}" = no ]; then
          VELQUIN_SUITES=x86_64
          VELQUIN_NO_EMULATION=${mark#no }
          VELQUIN_ARCH_WHY="$no_32bit, and it cannot emulate them: $VELQUIN_NO_EMULATION"
        else
          VELQUIN_SUITES="x86_64 i686-emulated"
          VELQUIN_ARCH_WHY="$no_32bit; qemu-user runs the 32-bit ones"
        fi
      fi ;;
  esac
  suite_settings "${VELQUIN_SUITES%% *}"
  export VELQUIN_SUITES VELQUIN_ARCH_WHY VELQUIN_NO_EMULATION
}

# Sets VELQUIN_TEST_ARCH, VELQUIN_TEST_BUILD, VELQUIN_WINE and VELQUIN_EMULATED for one suite.
suite_settings() {
  VELQUIN_EMULATED=""
  case "$1" in
    x86_64)
      VELQUIN_TEST_ARCH=x86_64
      VELQUIN_TEST_BUILD=$BUILD/x64
      VELQUIN_WINE=$WINE64_LOADER ;;
    *)
      VELQUIN_TEST_ARCH=i686
      VELQUIN_TEST_BUILD=$BUILD
      VELQUIN_WINE=wine
      [ "$1" = i686-emulated ] && VELQUIN_EMULATED=1 ;;
  esac
  export VELQUIN_TEST_ARCH VELQUIN_TEST_BUILD VELQUIN_WINE VELQUIN_EMULATED
}

# True when a suite of this architecture runs here.
suite_runs() { case " $VELQUIN_SUITES " in *" $1 "*|*" $1-emulated "*) return 0 ;; esac; return 1; }

arch_words() { # i686 -> 32-bit
  [ "$1" = x86_64 ] && echo 64-bit || echo 32-bit
}

# "64-bit build (build/x64, native)" for a suite name.
suite_words() {
  local how=native dir=$BUILD/x64
  [ "$1" = x86_64 ] || dir=$BUILD
  [ "$1" = i686-emulated ] && how="emulated by qemu-user $(emulation_mark | cut -d' ' -f2)"
  echo "$(arch_words "${1%-emulated}") build ($dir, $how)"
}

# For a script that runs the first suite's Windows programs itself (the run
# command, the benchmarks): where that suite is emulated, the script starts
# again under qemu-user, once; VELQUIN_IN_EMULATION tells the second start.
emulate_first_suite() { # script, its arguments
  if [ -n "$VELQUIN_EMULATED" ] && [ -z "${VELQUIN_IN_EMULATION:-}" ]; then
    VELQUIN_IN_EMULATION=1 exec "$ROOT/tools/emulate32.sh" "$@"
  fi
}
