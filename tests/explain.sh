#!/bin/sh
# SPDX-License-Identifier: MIT
# Prints everything one registered test expects, as configure resolved it:
# where it is declared, its labels, ctest's limit and processors, its
# environment, what ctest decides from besides the status (will-fail, the
# regular expressions, fixtures), what check_run.sh is to check (each
# option on a line), the command (or a skip's reason), and each known
# fault it applies with what that fault lets the run show instead: those
# the runner is told of, those whose workaround its command or environment
# holds, and those its row asks for it.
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

suite_faults=$(dirname "$0")/known_faults.txt
(cd "$build" && ctest -N -R "^$name\$") | grep -q "Test *#[0-9]*: $name\$" ||
  { echo "explain.sh: no test $name in $build (ctest -N lists them)" >&2; exit 1; }
echo "test:        $name"
# The calls that registered it, as FILE:LINE of the CMakeLists.txt files
# on the way (the helpers' own lines left out).
calls=$("$(dirname "$0")/registrations.sh" "$build" | awk -v name="$name" '$1 == name && $2 ~ /CMakeLists[.]txt:/ {
  i = index($2, "/tests/"); print (i ? substr($2, i + 1) : "CMakeLists.txt:" substr($2, index($2, ":") + 1)) }')
# The fixtures' projects are searched for a test of theirs alone.
fixtures=--exclude-dir=fixtures
case $calls in *tests/fixtures/*) fixtures= ;; esac
# Where it is declared: the line (not a comment) that names it whole, or
# else the row or the helper's call that starts with its name without its
# job size (a row of several sizes, as image_chrun's). A call that names it
# whole but did not register it (the other branch: its skip) is not that.
# Of several such lines, the row or call that starts with it; else the call
# that registered it; else the row whose first count is its job size
# (image_chrun's rows of 1 and 4); else the nearest line above that call (a
# list that the loop below it registers, as pi_np_N's).
# declared REGEX [KEY]: each line, FILE:LINE:TEXT.
declared() {
  found=$( (cd "$(dirname "$0")" && grep -rn -E "$1" --include=CMakeLists.txt $fixtures .) |
    grep -v -E '^[^:]*:[0-9]+: *#' | sed 's|^\./|tests/|')
  # A name written whole counts in the files that registered it alone
  # (another file's line may hold it as data, as the rows of explain_).
  if [ -z "${2:-}" ] && [ -n "$calls" ]; then
    found=$(printf '%s\n' "$found" | awk -F: -v calls="$calls" -v name="$name" '
      BEGIN { n = split(calls, call, "\n"); for (i = 1; i <= n; i++) { is[call[i]] = 1; split(call[i], at, ":"); file[at[1]] = 1 } }
      ($1 in file) && !(index($0, "(" name) && $0 ~ "add_[a-z_]+[(]" name && !(($1 ":" $2) in is)) &&
        $0 !~ "FOR +\"?\\^" name "\\$"')
  fi
  several() { [ "$(printf '%s\n' "$found" | wc -l)" -gt 1 ]; }
  # narrow LINES: LINES in place of found, where there are any.
  narrow() { [ -z "$1" ] || found=$1; }
  if several; then
    narrow "$(printf '%s\n' "$found" | grep -E -- "$(starts "${2:-$name}")" || true)"
  fi
  if several; then
    narrow "$(printf '%s\n' "$found" | awk -F: -v calls="$calls" '
      BEGIN { n = split(calls, call, "\n"); for (i = 1; i <= n; i++) is[call[i]] = 1 } ($1 ":" $2) in is')"
  fi
  if several && [ -n "${2:-}" ] && [ -n "$np" ]; then
    narrow "$(printf '%s\n' "$found" | grep -E -- "$2 +$np([ \")]|\$)" || true)"
  fi
  if several; then
    narrow "$(printf '%s\n' "$found" | awk -F: -v calls="$calls" '
      BEGIN { n = split(calls, call, "\n"); for (i = 1; i <= n; i++) { split(call[i], at, ":"); line[at[1]] = at[2] } }
      ($1 in line) && $2 + 0 <= line[$1] + 0 { best[$1] = $0 } END { for (file in best) print best[file] }')"
  fi
  printf '%s\n' "$found"
}
# starts KEY: a row or a helper's call that starts with KEY.
starts() {
  printf '%s\n' "(\"$1( |\")|add_[a-z_]+[(]$1([ )]|\$)|NAME $1([ )]|\$))"
}
np=$(printf '%s\n' "$name" | sed -n -E 's/.*_np_([0-9]+)$/\1/p')
stem=$(printf '%s\n' "$name" | sed -E 's/_np_[0-9]+$//')
case $name in
  *.*)
    # A GoogleTest case: its TEST line in the suite's sources.
    lines=$(cd "$(dirname "$0")" && grep -n -E "^TEST(_F|_P)?[(]${name%%.*}, *${name#*.}[)]" ./*.cc | sed 's|^\./|tests/|') ;;
  *)
    lines=$(declared "(^|[^A-Za-z0-9_])$name([^A-Za-z0-9_]|\$)")
    [ -n "$lines" ] || [ "$stem" = "$name" ] || lines=$(declared "$(starts "$stem")" "$stem") ;;
esac
printf '%s\n' "$lines" | awk -F: 'NF > 2 { text = $0; sub(/^[^:]*:[0-9]+: */, "", text); print "declared:    " $1 ":" $2 ": " text }'
where=$(printf '%s\n' "$lines" | sed -n 's/^\([^:]*:[0-9]*\):.*/\1/p' | paste -s -d ' ')
# The calls that registered it, where they are not where it is declared
# (a row of a table that another label's loop reads).
registered=$(printf '%s\n' "$calls" | grep -v -x -F -e "$(printf '%s\n' "$where" | tr ' ' '\n' | grep . || echo -)" | paste -s -d ' ')
[ -z "$registered" ] || echo "registered:  $registered"
# A row run from another label's table (the srun and image fault rows
# read the fault table's row of their name's end): that row too.
case $stem in
  fault_*) ;;
  *_fault_*)
    row=fault_${stem#*_fault_}
    (cd "$(dirname "$0")" && grep -n -E "^ *\"$row " faults/CMakeLists.txt) |
      sed "s|^\([0-9]*\): *|fault row:   tests/faults/CMakeLists.txt:\1: |" ;;
esac
# ctest's record of the test (of it alone: -R also lists the fixtures it
# requires), a line each: "property NAME VALUE", one for each value of a
# list, and "word WORD" for each word of its command, in order, unescaped.
record=$( (cd "$build" && ctest --show-only=json-v1 -R "^$name\$") | awk -v want="$name" '
  function text(s) { sub(/^ *"/, "", s); sub(/",?$/, "", s); gsub(/\\"/, "\"", s); gsub(/\\\\/, "\\", s); return s }
  function flush() { if (test == want) printf "%s", lines; lines = ""; test = "" }
  /"command" : *$/ { flush(); in_command = 1; in_properties = 0; next }
  in_command && /^ *\]/ { in_command = 0; next }
  in_command && /^ *"/ { lines = lines "word " text($0) "\n"; next }
  /"properties" : *$/ { in_properties = 1; next }
  /^ *"name" : / { value = $0; sub(/^ *"name" : /, "", value)
    if (in_properties) property = text(value); else test = text(value); next }
  !in_properties { next }
  /^ *"value" : *$/ { listed = 1; next }
  listed && /^ *\[/ { next }
  listed && /^ *\]/ { listed = 0; next }
  listed { lines = lines "property " property " " text($0) "\n"; next }
  /^ *"value" : / { value = $0; sub(/^ *"value" : /, "", value); lines = lines "property " property " " text(value) "\n" }
  END { flush() }')
# property NAME: its values, a line each, or nothing.
property() {
  printf '%s\n' "$record" | sed -n "s/^property $1 //p"
}
# The known faults' table, as the runner reads it.
faults=$(property ENVIRONMENT | sed -n 's/^PI_KNOWN_FAULTS=//p')
[ -n "$faults" ] || faults=$suite_faults
labels=$(property LABELS | paste -s -d ' ')
[ -z "$labels" ] || echo "labels:      $labels"
limit=$(property TIMEOUT) processors=$(property PROCESSORS)
[ -n "$limit" ] || limit="ctest's default"
echo "ctest-limit: $limit"
[ -z "$processors" ] || echo "processors:  $processors"
property ENVIRONMENT | sed 's/^/environment: /'
# What ctest itself decides from, besides the status.
for each in WILL_FAIL PASS_REGULAR_EXPRESSION FAIL_REGULAR_EXPRESSION SKIP_REGULAR_EXPRESSION SKIP_RETURN_CODE \
  FIXTURES_SETUP FIXTURES_REQUIRED FIXTURES_CLEANUP DEPENDS RESOURCE_LOCK RUN_SERIAL; do
  property "$each" | while read -r value; do
    printf '%-12s %s\n' "$(printf '%s' "$each" | tr 'A-Z_' 'a-z-'):" "$value"
  done
done

# quoted: the words on standard input, a line each, as one command line a
# shell takes back (a word with spaces or a shell's special characters in
# single quotes).
quoted() {
  awk '{ w = $0; if (w == "" || w ~ /[^A-Za-z0-9_.\/=:,@%+^-]/) { gsub(/\047/, "\047\\\047\047", w); w = "\047" w "\047" }
    line = line (NR > 1 ? " " : "") w } END { if (NR) print "command:     " line }'
}
# The command's words: a skip's reason; else what check_run.sh is to
# check, each option resolved as it resolves them, then the command; else
# the command as it is.
words=$(printf '%s\n' "$record" | sed -n 's/^word //p')
runner=$(printf '%s\n' "$words" | head -n 1)
# shellcheck disable=SC2016 # the skip's own script, as add_skipped_test writes it
case $(printf '%s\n' "$words" | sed -n 3p) in
  *'"skipped: $1"'*) echo "skipped:     $(printf '%s\n' "$words" | sed -n 5p)" ;;
  *)
    echo "runner:      $runner"
    case $runner in
      */check_run.sh)
        # Its options, a word a line, up to the command.
        printf '%s\n' "$words" | sed 1d | awk '$0 == "--" { exit } { print }' | {
          set --
          while IFS= read -r word; do set -- "$@" "$word"; done
          PI_CHECK_RUN_SHOW=1 "$runner" "$@" -- true || echo "  (check_run.sh refuses these options: above)"
        } 2>&1
        printf '%s\n' "$words" | awk '$0 == "--" && !on { on = 1; next } on' | quoted ;;
      *) printf '%s\n' "$words" | sed 1d | quoted ;;
    esac ;;
esac

# The known faults it applies, each once: those the runner is told of
# (--known), with what each lets the run show; those whose workaround
# configure wrote to workarounds with a word that its command, its
# environment or an environment file its command names holds, or with -
# where the runner is told of the fault; those its row asks for it
# (known-faults-asked, whose pattern its name matches); and another
# component's than the MPI's whose Tests its name matches, which a script
# applies where it meets the fault.
told=$(printf '%s\n' "$words" | awk '$0 == "--" { exit } known { print; known = 0 } $0 == "--known" { known = 1 }' | paste -s -d ' ')
context=$(
  printf '%s\n' "$words"
  property ENVIRONMENT
  printf '%s\n' "$words" | grep '[.]env$' | while read -r word; do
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
  awk '/^Id: / { id = $2 } /^Component: / { component = $2 }
    /^Tests: / && $2 != "-" && component != "mpich" && component != "openmpi" { print id, $2 }' "$suite_faults" |
    while read -r id pattern; do
      printf '%s\n' "$name" | grep -q -E -- "$pattern" || continue
      # Where a script of its command names the fault.
      scripts=$(printf '%s\n' "$words" | while read -r word; do
        case $word in /*) [ ! -f "$word" ] || ! grep -q -w -F -- "$id" "$word" || echo "${word##*/}" ;; esac
      done | paste -s -d ' ')
      [ -n "$scripts" ] || continue
      printf '%s\tMay apply at run time: %s names it where it meets it\n' "$id" "$scripts"
    done
)
for id in $(printf '%s\n' "$applied" | cut -f 1 | awk 'NF && !seen[$0]++'); do
  echo "known fault: $id"
  printf '%s\n' "$applied" | awk -F '\t' -v id="$id" '$1 == id && $2 { print "  " $2 }'
  # What it lets the run show counts where the runner is told of it.
  # (Those the runner is told of are in the table it reads; the others,
  # the suite's.)
  case " $told " in
    *" $id "*) fields='Versions|Accepts|Pattern|Reference|Fault' table=$faults ;;
    *) fields='Versions|Reference|Fault' table=$suite_faults ;;
  esac
  awk -v id="$id" -v fields="^($fields): " '
    /^Id: / { on = ($2 == id) }
    on && $0 ~ fields { print "  " $0 }
    on && /^$/ { exit }' "$table"
done
