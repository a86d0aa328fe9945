#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command as the user nobody, from /, as a user without privileges
# starts a job from an image; its output and status are the script's.
#
#   as_nobody.sh [-n PATH] IMAGE -- COMMAND [ARGS...]
#
# Exits 77 (skipped) with one line where it cannot: becoming nobody needs
# root, and nobody must reach IMAGE (a directory image), and open PATH for
# reading and writing where -n names one (as a runtime's FUSE mount needs
# /dev/fuse).
set -eu

needs=
if [ "$1" = -n ]; then
  needs=$2
  shift 2
fi
image=$1
shift
[ "$1" = -- ] && shift
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: becoming nobody needs root; as this user, the other rows run without privileges" >&2
  exit 77
fi
become="setpriv --reuid=65534 --regid=65534 --clear-groups"
if ! $become test -x "$image/usr/bin/pi-estimate"; then
  echo "skipped: nobody cannot reach the image $image (a directory on its way is closed to other users)" >&2
  exit 77
fi
if [ -n "$needs" ] && ! $become test -r "$needs" -a -w "$needs"; then
  echo "skipped: nobody cannot open $needs here ($(stat -c %A "$needs" 2>/dev/null || echo missing)), which the runtime needs for this image" >&2
  exit 77
fi
exec $become env -C / USER=nobody HOME=/nonexistent "$@"
