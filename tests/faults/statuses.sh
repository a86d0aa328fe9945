#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a job COUNT times, each under a time limit of SECONDS, and tallies
# how it ended: for each exit status, how many runs, and how many of them
# printed the report line, and the longest run. What the README says of
# launchers' statuses comes from this.
#   statuses.sh COUNT SECONDS COMMAND...
# prints lines "status S: N runs, L with the line, longest T s", most
# frequent first.
set -eu
count=$1 seconds=$2
shift 2
out=$(mktemp)
tally=$(mktemp)
trap 'rm -f "$out" "$tally"' EXIT
i=0
while [ "$i" -lt "$count" ]; do
  status=0
  start=$(date +%s%N)
  timeout -k 5 "$seconds" "$@" >"$out" 2>/dev/null || status=$?
  end=$(date +%s%N)
  line=0
  ! grep -q '^pi is approximately' "$out" || line=1
  echo "$status $line $(((end - start) / 1000000))" >>"$tally"
  i=$((i + 1))
done
awk '{ runs[$1]++; lines[$1] += $2; if ($3 > longest[$1]) longest[$1] = $3 }
     END { for (s in runs) printf "status %s: %d runs, %d with the line, longest %.1f s\n", s, runs[s], lines[s], longest[s] / 1000 }' "$tally" |
  sort -t: -k2 -rn
