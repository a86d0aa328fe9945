#!/bin/sh
# SPDX-License-Identifier: MIT
# Names a Debian release as Debian's own table of its releases does
# (distro-info-data's debian.csv), for in_root.sh and the release check:
#   debian_release.sh RELEASE
# RELEASE is a code name, a number or testing; prints its code name and
# its number, or "testing" for the first numbered release without a
# release date there, or "-" for one without a number (sid). A release
# the table lacks: one line, status 2.
set -eu
table=/usr/share/distro-info/debian.csv
[ -f "$table" ] || { echo "debian_release.sh: no $table (Debian's distro-info-data)" >&2; exit 1; }
awk -F, -v asked="${1:-}" 'NR > 1 && $1 != "" && $5 == "" && testing == "" { testing = $3 }
  NR > 1 && (($1 != "" && $1 == asked) || $3 == asked || (asked == "testing" && $3 == testing)) {
    print $3, ($3 == testing ? "testing" : ($1 != "" ? $1 : "-")); found = 1; exit }
  END { exit !found }' "$table" || {
  echo "debian_release.sh: ${1:-} is no Debian release of $table (a code name, a number, or testing)" >&2
  exit 2
}
