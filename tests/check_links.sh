#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that a program loads each of the named shared libraries, found on
# this machine, and none of those named with a leading "!"; with -n, among
# the libraries the program names itself (its NEEDED entries) rather than
# all it loads, theirs included.
#   check_links.sh [-n] PROGRAM [LIBRARY | !LIBRARY]...
set -eu
direct=
if [ "$1" = -n ]; then
  direct=1
  shift
fi
program=$1
shift
loaded=$(ldd "$program")
if [ -n "$direct" ]; then
  names=$(readelf -d "$program" | sed -n 's/^.*(NEEDED).*\[\(.*\)\]$/\1/p')
else
  names=$(printf '%s\n' "$loaded" | awk '{ print $1 }')
fi
for library; do
  case $library in
    !*)
      if printf '%s\n' "$names" | grep -qxF "${library#!}"; then
        echo "FAIL: $program loads ${library#!}; ldd says:"
        printf '%s\n' "$loaded"
        exit 1
      fi
      ;;
    *)
      if ! printf '%s\n' "$names" | grep -qxF "$library" ||
        ! printf '%s\n' "$loaded" | grep -q "^[[:space:]]*$library => /"; then
        echo "FAIL: $program does not load $library; ldd says:"
        printf '%s\n' "$loaded"
        exit 1
      fi
      ;;
  esac
done
echo "ok: $program: $*"
