#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds a build's Debian package into a scratch directory, as cpack -G DEB
# does for a user, and checks that its Depends: names the Debian package
# that ships LIBRARY, the MPI library the program loads, as dpkg knows it:
#   check_package.sh CPACK BUILD-DIR LIBRARY
set -eu
cpack=$1 build=$2 library=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/log" 2>&1 || {
  cat "$scratch/log"
  exit 1
}
depends=$(dpkg-deb -f "$scratch"/*.deb Depends)
path=$(ldd "$build/pi-estimate" | awk -v library="$library" '$1 == library { print $3 }')
[ -n "$path" ] || { echo "FAIL: the program does not load $library"; exit 1; }
owner=$(dpkg-query -S "$(readlink -f "$path")" | sed 's/:.*//')
case ", $depends," in
  *", $owner ("* | *", $owner,"*) echo "ok: Depends: $depends; $library is $owner's" ;;
  *) echo "FAIL: Depends: $depends does not name $owner, whose $library the program loads"; exit 1 ;;
esac
