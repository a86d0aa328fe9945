#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that a program loads each of the named shared libraries, and that
# each one is found on this machine.
#   check_links.sh PROGRAM LIBRARY...
set -eu
program=$1
shift
loaded=$(ldd "$program")
for library; do
  if ! printf '%s\n' "$loaded" | grep -q "^[[:space:]]*$library => /"; then
    echo "FAIL: $program does not load $library; ldd says:"
    printf '%s\n' "$loaded"
    exit 1
  fi
done
echo "ok: $program loads $*"
