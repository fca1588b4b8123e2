#!/usr/bin/env bash
# emulate32.sh COMMAND [ARGUMENT...]
# Runs COMMAND where 32-bit Linux programs (Wine's 32-bit loader above all)
# run through qemu-user, also on a machine whose kernel refuses them.
#
# Nothing outside changes: the command runs in a user and mount namespace of
# its own, with its own binfmt_misc (kernels from 6.7 give each user namespace
# one) in which i386 programs go to the qemu the set-up fetched. 64-bit
# programs, wineserver among them, run natively as before. A preloaded library
# gives segmentation faults the trap number qemu leaves out (tools/trapno).
#
# Needs the set-up's qemu and trap-number library; VELQUIN_BUILD and
# VELQUIN_DEPS as for the other scripts.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${VELQUIN_BUILD:-$ROOT/build}
DEPS=${VELQUIN_DEPS:-$ROOT/build/deps}
QEMU=${VELQUIN_QEMU:-$DEPS/qemu/qemu-i386}
TRAPNO=$BUILD/trapno

[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGUMENT...]" >&2; exit 2; }
if [ "${VELQUIN_EMULATE32_INSIDE:-}" != "$$" ]; then
  [ -x "$QEMU" ] || { echo "[emulate32] no qemu-i386 at $QEMU: run tools/setup.sh" >&2; exit 1; }
  # exec keeps the process id, by which the namespace side knows itself.
  export VELQUIN_EMULATE32_INSIDE=$$
  exec unshare --user --map-root-user --mount --propagation private "$0" "$@"
fi
unset VELQUIN_EMULATE32_INSIDE

BINFMT=/proc/sys/fs/binfmt_misc
if ! mount -t binfmt_misc binfmt_misc "$BINFMT" 2>/dev/null; then
  echo "[emulate32] binfmt_misc cannot be mounted in a user namespace here (kernels before 6.7 do not allow it)" >&2
  exit 1
fi
# i386 ELF programs and libraries (e_ident class 1, little-endian, version 1;
# e_type 2 or 3; e_machine 3). F opens qemu now, P keeps the program's argv[0].
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\xfc\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
printf ':velquin-i386:M::%s:%s:%s:FP' "$magic" "$mask" "$QEMU" >"$BINFMT/register"

# $LIB is left for the dynamic loader: it picks the i386 library in 32-bit
# processes and the empty 64-bit twin in all others.
export LD_PRELOAD="$TRAPNO/\$LIB/libvelquin-trapno.so${LD_PRELOAD:+ $LD_PRELOAD}"
exec "$@"
