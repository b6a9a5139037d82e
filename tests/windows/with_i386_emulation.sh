#!/bin/sh
# Runs a command in which 32-bit x86 Linux programs start even on a kernel that
# runs none itself: inside a private user and mount namespace, a binfmt_misc of
# the namespace's own hands i386 ELF files to qemu-i386-static. Nothing is
# registered outside the namespace, which lasts as long as the command and
# whatever it leaves running (a wine server, for one).
#
#   with_i386_emulation.sh COMMAND [ARG...]
#
# Exits with the command's status, or 77 with a line saying why when the
# namespace or the binfmt_misc mount is refused (Linux before 6.7, user
# namespaces switched off) or qemu-i386-static is not installed.
set -eu

SKIPPED=77
QEMU=/usr/bin/qemu-i386-static
MOUNT_POINT=/proc/sys/fs/binfmt_misc

skip() {
  echo "SKIPPED: 32-bit x86 programs cannot be started here: $*" >&2
  exit "$SKIPPED"
}

if [ "${1:-}" = "--inside" ]; then
  shift
  mount -t binfmt_misc binfmt_misc "$MOUNT_POINT" 2>/dev/null ||
    skip "this kernel refuses a binfmt_misc mount inside a user namespace (it needs Linux 6.7 or later)"
  # The i386 ELF header: class 32-bit, little-endian, machine 3 (EM_386),
  # executable or shared object. F opens the interpreter now, so the entry
  # keeps working whatever the command later mounts or changes.
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf '%s' ":qemu-i386:M::$magic:$mask:$QEMU:F" >"$MOUNT_POINT/register"
  exec "$@"
fi

[ "$#" -gt 0 ] || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; }
[ -x "$QEMU" ] || skip "$QEMU is missing (Debian package qemu-user-static; .ci/run installs it)"
command -v unshare >/dev/null || skip "unshare is missing (Debian package util-linux)"
# Tried on its own first, so that a refusal is told apart from the command failing.
refusal=$(unshare --user --map-root-user --mount true 2>&1) ||
  skip "a private user and mount namespace is refused ($refusal)"
exec unshare --user --map-root-user --mount --fork sh "$0" --inside "$@"
