# Sourced by the set-up, build, run and test scripts: which build the tests and
# the run command use here, and how Wine runs it.
#
# The 32-bit Velquin.exe is what users get and is always built. Wine 8 needs its
# 32-bit loader for any 32-bit Windows program; on a machine whose kernel
# refuses 32-bit Linux programs the tests run a 64-bit build of the same
# sources under Wine's 64-bit loader instead. VELQUIN_ARCH=x64 forces that
# path on any machine.
#
# Needs BUILD. Sets VELQUIN_TEST_ARCH (i686 or x86_64), VELQUIN_ARCH_WHY,
# VELQUIN_TEST_BUILD (the build folder the tests and the run command use) and
# VELQUIN_WINE (the loader for programs of that build).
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

decide_test_arch() {
  case "${VELQUIN_ARCH:-}" in
    x64|x86_64|64)
      VELQUIN_TEST_ARCH=x86_64
      VELQUIN_ARCH_WHY="VELQUIN_ARCH=$VELQUIN_ARCH asks for it" ;;
    *)
      if machine_runs_32bit; then
        VELQUIN_TEST_ARCH=i686
        VELQUIN_ARCH_WHY="this machine runs 32-bit programs"
      else
        VELQUIN_TEST_ARCH=x86_64
        VELQUIN_ARCH_WHY="this machine cannot run 32-bit programs ($(cut -d' ' -f2- "$BUILD/.machine-arch"))"
      fi ;;
  esac
  if [ "$VELQUIN_TEST_ARCH" = x86_64 ]; then
    VELQUIN_TEST_BUILD=$BUILD/x64
    VELQUIN_WINE=$WINE64_LOADER
  else
    VELQUIN_TEST_BUILD=$BUILD
    VELQUIN_WINE=wine
  fi
  export VELQUIN_TEST_ARCH VELQUIN_ARCH_WHY VELQUIN_TEST_BUILD VELQUIN_WINE
}

arch_words() { # i686 -> 32-bit
  [ "$1" = x86_64 ] && echo 64-bit || echo 32-bit
}
