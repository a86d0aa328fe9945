#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs a build into a scratch prefix, checks that the program and the
# cluster check, their manual pages, the table of known faults, the README
# (and the documents it links) and the Slurm example are there, then runs COMMAND with the
# installed program's path appended and exits with its status.
#   check_install.sh CMAKE BUILD-DIR COMMAND...
set -eu
cmake=$1 build=$2
shift 2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
# The example sits in the package's own doc directory (pi-estimate, or
# pi-estimate-openmpi).
for file in bin/pi-estimate bin/pi-estimate-check share/man/man1/pi-estimate.1 share/man/man1/pi-estimate-check.1 \
  share/pi-estimate/known_faults.txt 'share/doc/pi-estimate*/examples/pi-estimate.sbatch' \
  'share/doc/pi-estimate*/README.md'; do
  found=0
  for path in $prefix/$file; do
    [ ! -f "$path" ] || found=1
  done
  [ "$found" -eq 1 ] || { echo "FAIL: $file was not installed" >&2; exit 1; }
done
# The README's links reach the documents installed beside it.
links=$("$(dirname "$0")/check_doc_links.sh" "$(echo "$prefix"/share/doc/pi-estimate*)") || {
  echo "$links" >&2
  exit 1
}
status=0
"$@" "$prefix/bin/pi-estimate" || status=$?
exit "$status"
