#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command of the README as it stands, as a user pastes it with the
# package installed (BUILD-DIR, which holds the program and the check, first
# on the PATH, and as build/ of the directory it runs in), and passes on
# what it prints and its status:
#   check_readme_job.sh README BUILD-DIR [SECTION [LINE]]
# The command is line LINE (1 unless told) of the shell blocks under the
# heading SECTION ("Is the job good?" unless told), counted across them,
# without its comment.
set -eu
readme=$1 build=$2 section=${3:-Is the job good?} line=${4:-1}
command=$(awk -v want="$section" -v line="$line" '
  /^#+ / { heading = $0; sub(/^#+ /, "", heading); on = (heading == want); fenced = 0; next }
  on && fenced && $0 == "```" { fenced = 0; next }
  on && fenced && ++n == line { sub(/[ \t]+# .*$/, ""); print; exit }
  on && $0 == "```sh" { fenced = 1 }' "$readme")
[ -n "$command" ] || { echo "check_readme_job.sh: no line $line in a command block under \"$section\" in $readme" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ln -s "$build" "$scratch/build"
cd "$scratch"
PATH=$build:$PATH
sh -c "$command"
