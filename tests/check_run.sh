#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs one command under a time limit and checks its exit status, and its
# standard output and standard error byte for byte against expected files.
#
#   check_run.sh [-o full|closed] [-x REGEX] [-w REGEX]... [-s REGEX]...
#                [-r RANK | -R RANK] [-f RANK] [-k FAULT] [-H FAULT] [-i REGEX] SECONDS
#                STATUS STDOUT STDERR COMMAND...
#
# STATUS is a number, or "nonzero"; a command that exits 77 is skipped.
# STDOUT and STDERR name files with the exact expected text; "-" leaves
# that stream unchecked. -x fails the run
# when a line of standard output matches REGEX (grep -E); -w fails it unless
# a line of standard output matches REGEX, and -s unless a line of standard
# error does (each -w or -s on its own). -o full sends the
# command's standard output to /dev/full, -o closed closes it; it cannot be
# checked then. -r fails the run unless rank RANK's own exit status, which
# faults/rank_status.sh records in $PI_RANK_STATUS_DIR, was non-zero. -R
# is -r for a rank that ends by aborting the job through the launcher,
# which then kills every process of the job, the rank's wrapper too, and
# may do so before the wrapper records the rank's status: a status that
# was recorded must still be non-zero, and none says so. -f
# fails it unless the fault library (faults/fault.cc) left its mark for rank
# RANK in $PI_FAULT_MARKS: the fault struck there, and the run did not end
# for another reason first, such as a launcher that refused its flags. -k
# names a known fault of the launcher by which it can report 0 for a job
# that failed: where STATUS is "nonzero" and the status is 0, the run says
# so, with FAULT, instead of failing on it; everything else still holds. -i
# names a line a launcher is known to print on standard error by a fault of
# its own (REGEX, the whole line): such lines are counted and shown as that
# known fault, and left out before standard error is checked. -H names a
# known fault by which the launcher or the ranks can hang for good or
# crash (SIGSEGV, status 139) as the job ends: a run stopped at the limit
# (this script's, or the command's own, which then exits 124 as timeout
# does), or a 139 where another status is wanted, says so with FAULT
# instead of failing on it; everything else still holds (the marks), but
# for the output after a stop: standard error holds the launcher's own
# complaints at being stopped, and is shown, not compared; standard output
# may be cut off anywhere or carry the launcher's banners, and must only
# hold no line that begins as the expected first line does up to its first
# digit (as "pi is approximately ") and is not one of the expected lines.
set -eu

output=capture
reject=
wanted=
wanted_out=
rank=
unrecorded=
struck=
known=
stuck=
noise=
while getopts o:x:w:s:r:R:f:k:H:i: option; do
  case $option in
    o) output=$OPTARG ;;
    x) reject=$OPTARG ;;
    w) wanted_out="$wanted_out$OPTARG
" ;;
    s) wanted="$wanted$OPTARG
" ;;
    r) rank=$OPTARG ;;
    R) rank=$OPTARG unrecorded=1 ;;
    f) struck=$OPTARG ;;
    k) known=$OPTARG ;;
    H) stuck=$OPTARG ;;
    i) noise=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
seconds=$1 want_status=$2 want_stdout=$3 want_stderr=$4
shift 4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/ranks" "$scratch/marks"
export PI_RANK_STATUS_DIR="$scratch/ranks" PI_FAULT_MARKS="$scratch/marks"

status=0
start=$(date +%s)
case $output in
  capture) timeout -k 5 "$seconds" "$@" >"$scratch/stdout" 2>"$scratch/stderr" || status=$? ;;
  full) timeout -k 5 "$seconds" "$@" >/dev/full 2>"$scratch/stderr" || status=$? ;;
  closed) timeout -k 5 "$seconds" "$@" 2>"$scratch/stderr" >&- || status=$? ;;
  *) echo "check_run.sh: unknown output mode $output" >&2; exit 2 ;;
esac

elapsed=$(($(date +%s) - start))

# 77: the command could not run here and says why (the tests count it as skipped).
if [ "$status" -eq 77 ]; then
  cat "$scratch/stderr"
  exit 77
fi

if [ -n "$noise" ] && grep -E -q -x -e "$noise" "$scratch/stderr"; then
  echo "known fault: $(grep -E -c -x -e "$noise" "$scratch/stderr") line(s) of standard error from the launcher, left out:"
  grep -E -x -e "$noise" "$scratch/stderr" | head -n 3
  grep -E -v -x -e "$noise" "$scratch/stderr" >"$scratch/stderr.kept" || true
  mv "$scratch/stderr.kept" "$scratch/stderr"
fi

failed=0
if [ -n "$stuck" ] && { [ "$elapsed" -ge "$seconds" ] || [ "$status" -eq 124 ]; }; then
  echo "known fault: still running after ${elapsed}s, stopped: $stuck"
  if [ "$want_stderr" != - ]; then
    echo "standard error of the stopped run, not compared with $want_stderr:"
    head -n 20 "$scratch/stderr"
    want_stderr=-
  fi
  if [ "$output" = capture ] && [ "$want_stdout" != - ]; then
    lead=$(head -n 1 "$want_stdout" | sed 's/[0-9].*//')
    if [ -n "$lead" ] && grep -F -e "$lead" "$scratch/stdout" | grep -q -v -x -F -f "$want_stdout"; then
      echo "FAIL: the stopped run printed a line that is not one of $want_stdout:"
      cat "$scratch/stdout"
      failed=1
    else
      echo "standard output of the stopped run, which holds no wrong line:"
      head -n 20 "$scratch/stdout"
    fi
    want_stdout=-
  fi
elif [ "$elapsed" -ge "$seconds" ]; then
  echo "FAIL: still running after ${seconds}s, stopped"
  failed=1
elif [ "$status" -eq 139 ] && [ "$want_status" != 139 ] && [ -n "$stuck" ]; then
  echo "known fault: exit status 139, the launcher crashed: $stuck"
elif [ "$want_status" = nonzero ] && [ "$status" -eq 0 ] && [ -n "$known" ]; then
  echo "known fault: exit status 0 for a failed job: $known"
elif [ "$want_status" = nonzero ]; then
  [ "$status" -ne 0 ] || { echo "FAIL: exit status 0, want non-zero"; failed=1; }
elif [ "$status" -ne "$want_status" ]; then
  echo "FAIL: exit status $status, want $want_status"
  failed=1
fi

if [ -n "$rank" ]; then
  own=$(cat "$scratch/ranks/$rank" 2>/dev/null || echo none)
  case $own in
    none)
      if [ -n "$unrecorded" ]; then
        echo "rank $rank recorded no status of its own: it aborted the job, and the launcher may kill it first"
      else
        echo "FAIL: rank $rank recorded no status of its own"
        failed=1
      fi ;;
    0) echo "FAIL: rank $rank's own status is 0, want non-zero"; failed=1 ;;
    *) echo "rank $rank's own status: $own" ;;
  esac
fi

if [ -n "$struck" ] && [ ! -e "$scratch/marks/$struck" ]; then
  echo "FAIL: the fault never struck rank $struck (no mark)"
  failed=1
fi

# compare NAME EXPECTED-FILE
compare() {
  [ "$2" = - ] && return 0
  if ! cmp -s "$2" "$scratch/$1"; then
    echo "FAIL: $1 differs from $2; want:"
    cat "$2"
    echo "--- got:"
    cat "$scratch/$1"
    echo "---"
    failed=1
  fi
}
if [ "$output" = capture ]; then
  compare stdout "$want_stdout"
  if [ -n "$reject" ] && grep -E -q -e "$reject" "$scratch/stdout"; then
    echo "FAIL: standard output has a line that matches '$reject':"
    cat "$scratch/stdout"
    failed=1
  fi
fi
compare stderr "$want_stderr"
# want STREAM REGEXES: every one of REGEXES (one a line) matches a line of STREAM.
want() {
  while IFS= read -r regex; do
    [ -n "$regex" ] || continue
    if ! grep -E -q -e "$regex" "$scratch/$1"; then
      echo "FAIL: no line of $1 matches '$regex':"
      cat "$scratch/$1"
      failed=1
    fi
  done <<WANTED
$2
WANTED
}
want stderr "$wanted"
[ "$output" != capture ] || want stdout "$wanted_out"

[ "$failed" -eq 0 ] && echo "ok: status $status; $*"
exit "$failed"
