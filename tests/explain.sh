#!/bin/sh
# SPDX-License-Identifier: MIT
# Prints everything one registered test expects, as configure resolved it:
# where it is declared, its labels, ctest's limit and processors, its
# environment, what check_run.sh is to check (each option on a line), the
# command, and each known fault it applies with what that fault lets the
# run show instead: those the runner is told of, those whose workaround its
# command or environment holds, and those asked by the file that declares
# it (where one holds, that file's rows may expect another outcome).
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
  awk '$1 ~ /CMakeLists[.]txt$/ && $2 > 0 { i = index($1, "/tests/"); print (i ? substr($1, i + 1) : "CMakeLists.txt") ":" $2 }')
# Where it is declared: the row that starts with the name without its job
# size or hosts, or the helper's call that gives it, or else the longest
# end of it that a row starts with (a table that several labels read, as
# fault_reduce_sigkill's); a job across hosts or nodes, the row of its
# layout (as 3,3,2) in its label's folder. Of several such lines, those
# that registered it, where some did (one loop of pi_np_N's three).
declared() {
  found=$( (cd "$(dirname "$0")/$1" && grep -rn -E "$2" --include=CMakeLists.txt --exclude-dir=fixtures .) |
    sed "s|^\./|tests/${1:+$1/}|; s/^\([^:]*:[0-9]*\):.*/\1/" | head -n 3)
  called=$(printf '%s\n' "$found" | grep -x -F "$calls" || true)
  [ "$(printf '%s\n' "$found" | wc -l)" -le 1 ] || [ -z "$called" ] || found=$called
  printf '%s\n' "$found" | paste -s -d ' '
}
stem=$(printf '%s\n' "$name" | sed -E 's/_np_[0-9]+$//')
where=$(declared "" "(\"${stem}( |\")|add_[a-z_]+[(]${stem}[ )]|NAME ${stem}[ )])")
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
  where=$(declared "" "(\"${end}( |\")|add_[a-z_]+[(]${end}[ )]|NAME ${end}[ )])")
  [ -z "$where" ] || echo "declared:    $where (the row $end)"
done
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

# The known faults it applies, with what each accepts; each once.
# fault ID [HOW]: the record of ID, after the line HOW.
fault() {
  awk -v id="$1" -v how="${2:-}" '
    /^Id: / { on = ($2 == id); if (on) { print "known fault: " id; if (how) print "  " how } }
    on && /^(Versions|Accepts|Reference|Fault): / { print "  " $0 }
    on && /^$/ { exit }' "$faults"
}
told=$(printf '%s\n' "$command" | grep -o '"--known" "[^"]*"' | sed 's/.* "\(.*\)"/\1/')
for id in $told; do
  fault "$id"
done
shown=$(printf '%s\n' "$told" | paste -s -d ' ')
if [ -f "$build/workarounds" ]; then
  while read -r id word what; do
    printf '%s\n' "$listing" | grep -q -F -- "$word" || continue
    fault "$id" "Workaround: ${what:-$word}"
    shown="$shown $id"
  done <"$build/workarounds"
fi
# Those asked by a file that declares it, not shown above: where one
# holds, some rows of that file expect another outcome (this one's, as
# printed above, already is what it expects here).
files=$(printf '%s\n%s\n' "$where" "$calls" | tr ' ' '\n' | sed -n 's/:[0-9]*$//p' | sort -u)
if [ -f "$build/known-faults-asked" ] && [ -n "$files" ]; then
  sort -u "$build/known-faults-asked" | while read -r file id; do
    printf '%s\n' "$files" | grep -q -x -F "$file" || continue
    case " $shown " in *" $id "*) continue ;; esac
    echo "asked there: $id (by $file)"
  done
fi
