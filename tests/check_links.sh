#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that a program loads each of the named shared libraries, found on
# this machine, and none of those named with a leading "!".
#   check_links.sh PROGRAM [LIBRARY | !LIBRARY]...
set -eu
program=$1
shift
loaded=$(ldd "$program")
for library; do
  case $library in
    !*)
      if printf '%s\n' "$loaded" | grep -q "^[[:space:]]*${library#!} "; then
        echo "FAIL: $program loads ${library#!}; ldd says:"
        printf '%s\n' "$loaded"
        exit 1
      fi
      ;;
    *)
      if ! printf '%s\n' "$loaded" | grep -q "^[[:space:]]*$library => /"; then
        echo "FAIL: $program does not load $library; ldd says:"
        printf '%s\n' "$loaded"
        exit 1
      fi
      ;;
  esac
done
echo "ok: $program: $*"
