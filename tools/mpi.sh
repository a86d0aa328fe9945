#!/bin/sh
# SPDX-License-Identifier: MIT
# What tools/mpis says of one of the project's builds:
#   tools/mpi.sh NAME FIELD...   each FIELD of the row NAME (a column's name),
#                                one a line: - for none, a list's commas as
#                                spaces; status 2 where there is no such row
#                                or column
#   tools/mpi.sh                 the names, one a line
set -eu
awk -v name="${1:-}" -v fields="$(shift $(($# > 0)) && echo "$*")" '
  /^#/ || NF == 0 { next }
  !columns { for (i = 1; i <= NF; i++) column[$i] = i; columns = NF; next }
  name == "" { print $1; next }
  $1 == name {
    found = 1
    n = split(fields, field, " ")
    for (i = 1; i <= n; i++) {
      if (!(field[i] in column)) { print "tools/mpi.sh: no column " field[i] > "/dev/stderr"; exit 2 }
      value = $(column[field[i]])
      gsub(",", " ", value)
      print value
    }
  }
  END { if (name != "" && !found) { print "tools/mpi.sh: no MPI " name > "/dev/stderr"; exit 2 } }
' "$(dirname "$0")/mpis"
