#!/bin/sh
# SPDX-License-Identifier: MIT
# Prints everything one registered test expects, as configure resolved it:
# where it is declared, its labels, ctest's limit and processors, its
# environment, what check_run.sh is to check (each option on a line), the
# command, and each known fault it applies with what that fault lets the
# run show instead: those the runner is told of, those whose workaround its
# command or environment holds, and those its row asks for it.
#
#   tests/explain.sh [BUILD-DIRECTORY] NAME
#
# BUILD-DIRECTORY is build/ by default (build-openmpi/ for Open MPI's
# build). NAME is the test's whole name, as ctest prints it.
set -eu

build=build
if [ $# -eq 2 ]; then
  build=$1
  shift
fi
[ $# -eq 1 ] || { echo "usage: tests/explain.sh [BUILD-DIRECTORY] NAME" >&2; exit 2; }
name=$1
faults=$(dirname "$0")/known_faults.txt

listing=$(cd "$build" && ctest -N -V -R "^$name\$")
printf '%s\n' "$listing" | grep -q "Test *#[0-9]*: $name\$" ||
  { echo "explain.sh: no test $name in $build (ctest -N lists them)" >&2; exit 1; }
echo "test:        $name"
# The calls that registered it, as FILE:LINE of the CMakeLists.txt files
# on the way (from ctest's files: the helpers' own lines left out).
calls=$(grep -rh -F "set_tests_properties([=[$name]=]" "$build" --include=CTestTestfile.cmake |
  sed -n 's/.*_BACKTRACE_TRIPLES "\([^"]*\)".*/\1/p' | tr ';' '\n' | paste -d ' ' - - - |
  awk '$1 ~ /CMakeLists[.]txt$/ && $1 !~ /\/tests\/fixtures\// && $2 > 0 { i = index($1, "/tests/"); print (i ? substr($1, i + 1) : "CMakeLists.txt") ":" $2 }')
# Where it is declared: the row that starts with the name without its job
# size or hosts, or the helper's call that gives it, or else the longest
# end of it that a row starts with (a table that several labels read, as
# fault_reduce_sigkill's); a job across hosts or nodes, the row of its
# layout (as 3,3,2) in its label's folder. Of several such lines, those
# that registered it, where some did (one loop of pi_np_N's three), else
# those whose first counts are its job size (image_chrun's row of 4).
# declared FOLDER REGEX [KEY]: FILE:LINE of each, on one line.
declared() {
  found=$( (cd "$(dirname "$0")/$1" && grep -rn -E "$2" --include=CMakeLists.txt --exclude-dir=fixtures .) |
    sed "s|^\./|tests/${1:+$1/}|" | head -n 3)
  several() { [ "$(printf '%s\n' "$found" | wc -l)" -gt 1 ]; }
  if several; then
    called=$(printf '%s\n' "$found" | awk -F: -v calls="$calls" '
      BEGIN { n = split(calls, call, "\n"); for (i = 1; i <= n; i++) is[call[i]] = 1 } ($1 ":" $2) in is')
    [ -z "$called" ] || found=$called
  fi
  if several && [ -n "${3:-}" ] && [ -n "$np" ]; then
    sized=$(printf '%s\n' "$found" | grep -E -- "$3 +$np([ \")]|\$)" || true)
    [ -z "$sized" ] || found=$sized
  fi
  printf '%s\n' "$found" | sed 's/^\([^:]*:[0-9]*\):.*/\1/' | paste -s -d ' '
}
# starts KEY: a row or a helper's call that starts with KEY.
starts() {
  printf '%s\n' "(\"$1( |\")|add_[a-z_]+[(]$1([ )]|\$)|NAME $1([ )]|\$))"
}
np=$(printf '%s\n' "$name" | sed -n -E 's/.*_np_([0-9]+)$/\1/p')
stem=$(printf '%s\n' "$name" | sed -E 's/_np_[0-9]+$//')
where=$(declared "" "$(starts "$name")")
[ -n "$where" ] || [ "$stem" = "$name" ] || where=$(declared "" "$(starts "$stem")" "$stem")
[ -z "$where" ] || echo "declared:    $where"
# (A layout is two counts or more, as 3_3_2; the row's first word, as srun,
# picks its row where several rows share a layout.)
layout=$(printf '%s\n' "$stem" | sed -n -E 's/^(hosts|slurm)_(([a-z]+)_)?([a-z_]*_)?(([0-9]+_)+[0-9]+)$/\1 \3 \5/p')
if [ -z "$where" ] && [ -n "$layout" ]; then
  # shellcheck disable=SC2086 # its label, word and counts
  set -- $layout
  ranks=$(printf '%s\n' "${3:-$2}" | tr _ ,)
  [ $# -lt 3 ] || where=$(declared "$1" "[( \"]$2 +${ranks}[ )\"]")
  [ -n "$where" ] || where=$(declared "$1" "[( ]${ranks}[ )\"]")
  [ -z "$where" ] || echo "declared:    $where (the layout $ranks)"
fi
# Many hosts of as many ranks each (hosts_64x4): the row "64 4".
shape=$(printf '%s\n' "$stem" | sed -n -E 's/^hosts_(where_)?([0-9]+)x([0-9]+)$/\2 \3/p')
if [ -z "$where" ] && [ -n "$shape" ]; then
  where=$(declared hosts "\"${shape}\"")
  [ -z "$where" ] || echo "declared:    $where (the shape ${shape% *}x${shape#* })"
fi
# Else the longest end of the name that a row starts with: the ends of the
# name as it is (the whole was looked up first), then of it without its
# last counts.
# ends WORD: WORD, then each end of it after an underscore, a line each.
ends() {
  printf '%s\n' "$1" | awk -F_ '{ for (i = 1; i <= NF; i++) { s = $i; for (j = i + 1; j <= NF; j++) s = s "_" $j; print s } }'
}
counted=$(printf '%s\n' "$stem" | sed -E 's/(_[0-9]+)+$//')
for end in $({ ends "$stem" | sed 1d; [ "$counted" = "$stem" ] || ends "$counted"; }); do
  [ -z "$where" ] || break
  where=$(declared "" "$(starts "$end")")
  [ -z "$where" ] || echo "declared:    $where (the row $end)"
done
# The calls that registered it, where they are not where it is declared
# (a row of a table that another label's loop reads).
registered=$(printf '%s\n' "$calls" | grep -v -x -F -e "$(printf '%s\n' "$where" | tr ' ' '\n' | grep . || echo -)" | paste -s -d ' ')
[ -z "$registered" ] || echo "registered:  $registered"
printf '%s\n' "$listing" | sed -n 's/^Labels: /labels:      /p'
(cd "$build" && ctest --show-only=json-v1 -R "^$name\$") | tr ',{}' '\n\n\n' | awk -F'"' '
  $2 == "name" { property = $4 }
  $2 == "value" && (property == "TIMEOUT" || property == "PROCESSORS") {
    sub(/.*: */, ""); printf "%-12s %s\n", (property == "TIMEOUT" ? "ctest-limit" : "processors") ":", $0; property = "" }'
printf '%s\n' "$listing" | sed -n '/Environment variables:/,/^Labels:/p' | sed -n 's/^[0-9]*:  \(.*\)/environment: \1/p'

# The command's words, one a line: check_run.sh's options, then the command.
command=$(printf '%s\n' "$listing" | sed -n 's/^[0-9]*: Test command: //p')
printf '%s\n' "$command" | sed 's/^\([^ "]*\) /"\1" /' | grep -o '"[^"]*"' | sed 's/^"//; s/"$//' | awk '
  NR == 1 { print "runner:      " $0; next }
  !command && $0 == "--" { command = 1; next }
  !command && /^--/ { option = $0; next }
  !command && option { printf "  %-22s %s\n", option, $0; option = ""; next }
  { line = line (line ? " " : "") $0 }
  END { if (line) print "command:     " line }'

# The known faults it applies, with what each accepts, each once: those
# the runner is told of (--known); those whose workaround configure wrote
# to workarounds with a word that its command, its environment or an
# environment file its command names holds, or with - where the runner is
# told of the fault; those its row asks for it (known-faults-asked, whose
# pattern its name matches).
told=$(printf '%s\n' "$command" | grep -o '"--known" "[^"]*"' | sed 's/.* "\(.*\)"/\1/' | paste -s -d ' ')
context=$(
  printf '%s\n' "$listing"
  for word in $(printf '%s\n' "$command" | grep -o '"[^"]*[.]env"' | tr -d '"'); do
    [ ! -f "$word" ] || cat "$word"
  done
)
# Each line: the id, a tab, what it does here (or nothing).
applied=$(
  for id in $told; do
    printf '%s\t\n' "$id"
  done
  if [ -f "$build/workarounds" ]; then
    while read -r id word what; do
      if [ "$word" = - ]; then
        case " $told " in *" $id "*) ;; *) continue ;; esac
      else
        printf '%s\n' "$context" | grep -q -F -- "$word" || continue
      fi
      printf '%s\tWorkaround: %s\n' "$id" "${what:-$word}"
    done <"$build/workarounds"
  fi
  if [ -f "$build/known-faults-asked" ]; then
    sort -u "$build/known-faults-asked" | while read -r id pattern; do
      printf '%s\n' "$name" | grep -q -E -- "$pattern" || continue
      printf '%s\tAsked by its row: the expectations above are those it takes where this holds\n' "$id"
    done
  fi
)
for id in $(printf '%s\n' "$applied" | cut -f 1 | awk 'NF && !seen[$0]++'); do
  echo "known fault: $id"
  printf '%s\n' "$applied" | awk -F '\t' -v id="$id" '$1 == id && $2 { print "  " $2 }'
  awk -v id="$id" '
    /^Id: / { on = ($2 == id) }
    on && /^(Versions|Accepts|Reference|Fault): / { print "  " $0 }
    on && /^$/ { exit }' "$faults"
done
