#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds a build's Debian package into a scratch directory, as cpack -G DEB
# does for a user, and checks that its Depends: names the Debian package
# that ships LIBRARY, the MPI library the program loads, as dpkg knows it
# (- for a program that links none and loads one itself: the files named
# then), and each PACKAGE, or for a PACKAGE that is a file's path, the
# package that ships that file (alone or among alternatives); and that the
# documents it carries, compressed, link one another:
#   check_package.sh CPACK BUILD-DIR LIBRARY|- [PACKAGE | /FILE ...]
set -eu
cpack=$1 build=$2 library=$3
shift 3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/log" 2>&1 || {
  cat "$scratch/log"
  exit 1
}
# Its documents, compressed, still link one another.
dpkg-deb -x "$scratch"/*.deb "$scratch/files"
"$(dirname "$0")/check_doc_links.sh" "$(echo "$scratch"/files/usr/share/doc/pi-estimate*)" || exit 1
depends=$(dpkg-deb -f "$scratch"/*.deb Depends)
owner=
if [ "$library" != - ]; then
  path=$(ldd "$build/pi-estimate" | awk -v library="$library" '$1 == library { print $3 }')
  [ -n "$path" ] || { echo "FAIL: the program does not load $library"; exit 1; }
  owner=$(dpkg-query -S "$(readlink -f "$path")" | sed 's/:.*//')
fi
# Alternatives (A | B) count as names of their own.
names=", $(printf '%s' "$depends" | sed 's/ | /, /g'),"
failed=0
for package in ${owner:+"$owner"} "$@"; do
  case $package in
    /*) package=$(dpkg-query -S "$(readlink -f "$package")" | sed 's/:.*//') ;;
  esac
  case $names in
    *", $package ("* | *", $package,"*) ;;
    *) echo "FAIL: Depends: $depends does not name $package"; failed=1 ;;
  esac
done
[ "$failed" -eq 0 ] && echo "ok: Depends: $depends${owner:+; $library is $owner's}"
exit "$failed"
