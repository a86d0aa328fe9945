#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the README's "Is the job good?" command as it stands, as a user
# pastes it straight after the quick start (in a directory whose build/ is
# BUILD-DIR), and passes on what it prints and its status:
#   check_readme_job.sh README BUILD-DIR
set -eu
readme=$1 build=$2
command=$(awk '/^## / { section = ($0 == "## Is the job good?") }
               section && fenced { print; exit }
               section && $0 == "```sh" { fenced = 1 }' "$readme")
[ -n "$command" ] || { echo "check_readme_job.sh: no command under \"Is the job good?\" in $readme" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ln -s "$build" "$scratch/build"
cd "$scratch"
sh -c "$command"
