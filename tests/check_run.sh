#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs one command under a time limit and checks how it ended: its exit
# status, its standard output and standard error, and the marks that the
# tests' fault library and rank wrapper leave.
#
#   check_run.sh [OPTION...] -- COMMAND...
#
# (With PI_CHECK_RUN_SHOW=1 it prints what it would check, and runs
# nothing.)
#   --timeout SECONDS     the limit (60); the command is stopped there
#   --outcome line|no-line|failed
#                         what the run must show, as the options below
#                         would say it: line is --status 0, --stdout the
#                         report line (golden/job_stdout.txt) and --stderr
#                         /dev/null; no-line a non-zero status and no report
#                         line (--reject), the streams unchecked; failed a
#                         non-zero status, the line or not (an error after
#                         the result is in). An option below given as well
#                         wins.
#   --status N|nonzero    the exit status wanted (0)
#   --stdout FILE         standard output must be FILE's text exactly
#   --stderr FILE         standard error must be FILE's text exactly
#                         (- for either: unchecked, as by default)
#   --output full|closed  standard output on /dev/full, or closed (it is
#                         not checked then)
#   --reject REGEX        no line of standard output may match
#   --want-stdout REGEX   a line of standard output must match (each one)
#   --want-stderr REGEX   a line of standard error must match (each one)
#   --rank-fails RANK     rank RANK's own exit status, which
#                         faults/rank_status.sh records in
#                         $PI_RANK_STATUS_DIR, was recorded and not 0
#   --rank-fails-if-recorded RANK
#                         the same where one was recorded: a rank that
#                         aborts the job through the launcher may have
#                         its wrapper killed before it records
#   --struck RANK         the fault library (faults/fault.cc) left its
#                         mark for RANK in $PI_FAULT_MARKS (or a word, as
#                         cut, the mark tools/run_on_hosts.sh leaves once
#                         its network fault dropped frames): the fault
#                         struck, and the run did not end for another
#                         reason first
#   --known ID            a known fault of a dependency holds here: its
#                         record in known_faults.txt (beside this script,
#                         or $PI_KNOWN_FAULTS) says what the run may show
#                         in place of its outcome (Accepts), and the run
#                         says so with ID
#
# The verdicts, in this order:
#   1. Status 77: the command could not run here and says why; skipped.
#   2. A stderr fault's lines (its Pattern, the whole line) are counted,
#      shown and left out of standard error.
#   3. A stop at the limit (timeout's status 124, or 137 after its own
#      kill) fails, but for a hang fault, which also takes a stop by the
#      command's own, shorter limit (status 124 before this one; without a
#      hang fault that is a non-zero status like any other): then standard
#      error is shown, not
#      compared, and standard output must only hold no line that begins
#      as the expected first line does up to its first digit and is not
#      one of the expected lines. A launcher's crash (139) where another
#      status is wanted is also a hang fault's.
#   4. The status; a status-0 fault lets a run that must fail end 0.
#   5. Standard output and error, the rejected and the wanted lines.
#   6. Where 4 or 5 failed, a no-line fault's outcome in their place: a
#      non-zero status, no report line, and a line of standard error or
#      output (where a batch job's output file is passed on) that holds
#      its Pattern where it has one.
#   7. The rank's own status (a lost-rank fault lets it go unrecorded) and
#      the fault's mark, whatever the outcome (a no-line fault's outcome,
#      as in 6, lets it go unmarked: the job failed first).
set -eu

timeout=60
outcome=
want_status=
want_stdout=
want_stderr=
output=capture
reject=
rejected=
wanted_out=
wanted_err=
rank=
unrecorded=
struck=
known=
usage() {
  echo "check_run.sh: $1 (see the script's first lines)" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --) shift; break ;;
    --*) [ $# -ge 2 ] || usage "$1 wants a value" ;;
    *) usage "$1: not an option; the command comes after --" ;;
  esac
  case $1 in
    --timeout) timeout=$2 ;;
    --outcome) outcome=$2 ;;
    --status) want_status=$2 ;;
    --stdout) want_stdout=$2 ;;
    --stderr) want_stderr=$2 ;;
    --output) output=$2 ;;
    --reject) reject=$2 rejected=1 ;;
    --want-stdout) wanted_out="$wanted_out$2
" ;;
    --want-stderr) wanted_err="$wanted_err$2
" ;;
    --rank-fails) rank=$2 unrecorded= ;;
    --rank-fails-if-recorded) rank=$2 unrecorded=1 ;;
    --struck) struck=$2 ;;
    --known) known="$known $2" ;;
    *) usage "no such option: $1" ;;
  esac
  shift 2
done
[ $# -gt 0 ] || usage "no command"
case $output in capture | full | closed) ;; *) usage "--output is full or closed, not $output" ;; esac
# The outcome's options, but where one was given.
report='^pi is approximately'
case $outcome in
  line) set_status=0 set_stdout=$(dirname "$0")/golden/job_stdout.txt set_stderr=/dev/null set_reject= ;;
  no-line) set_status=nonzero set_stdout=- set_stderr=- set_reject=$report ;;
  failed) set_status=nonzero set_stdout=- set_stderr=- set_reject= ;;
  '') set_status=0 set_stdout=- set_stderr=- set_reject= ;;
  *) usage "--outcome is line, no-line or failed, not $outcome" ;;
esac
want_status=${want_status:-$set_status}
want_stdout=${want_stdout:-$set_stdout}
want_stderr=${want_stderr:-$set_stderr}
[ -n "$rejected" ] || reject=$set_reject

# With PI_CHECK_RUN_SHOW=1 it prints what it would check, each option
# resolved (the outcome's, but where one was given), and runs nothing
# (tests/explain.sh).
if [ "${PI_CHECK_RUN_SHOW:-}" = 1 ]; then
  printf '  %-14s %s\n' limit "$timeout s" status "$want_status"
  case $output in
    capture)
      printf '  %-14s %s\n' stdout "$( [ "$want_stdout" = - ] && echo unchecked || echo "$want_stdout")"
      printf '  %-14s %s\n' stderr "$( [ "$want_stderr" = - ] && echo unchecked || echo "$want_stderr")" ;;
    *) printf '  %-14s %s\n' stdout "on $output, unchecked" stderr "$( [ "$want_stderr" = - ] && echo unchecked || echo "$want_stderr")" ;;
  esac
  [ -z "$reject" ] || printf '  %-14s %s\n' reject "$reject"
  printf '%s' "$wanted_out" | while IFS= read -r line; do printf '  %-14s %s\n' want-stdout "$line"; done
  printf '%s' "$wanted_err" | while IFS= read -r line; do printf '  %-14s %s\n' want-stderr "$line"; done
  [ -z "$rank" ] || printf '  %-14s %s\n' rank-fails "rank $rank's own status not 0${unrecorded:+, where it was recorded}"
  case $struck in
    '') ;;
    *[!0-9]*) printf '  %-14s %s\n' struck "the $struck's mark" ;;
    *) printf '  %-14s %s\n' struck "the fault's mark for rank $struck" ;;
  esac
  exit 0
fi

# The known faults named, by what each lets a run show.
faults=${PI_KNOWN_FAULTS:-$(dirname "$0")/known_faults.txt}
# field ID NAME: the field NAME of ID's record, or nothing.
field() {
  "$(dirname "$0")/known_fault.sh" "$1" "$2"
}
status_0='' hang='' stderr_faults='' lost_rank='' no_line=''
for id in $known; do
  accepts=$(field "$id" Accepts)
  [ -n "$accepts" ] || usage "--known $id: no such record in $faults"
  case $accepts in
    status-0) status_0="$status_0 $id" ;;
    hang) hang="$hang $id" ;;
    stderr) stderr_faults="$stderr_faults $id" ;;
    lost-rank) lost_rank="$lost_rank $id" ;;
    no-line) no_line="$no_line $id" ;;
    *) usage "--known $id: a run can show nothing in place of its outcome for it (Accepts: $accepts)" ;;
  esac
done
# says IDS TEXT: the known faults that each let the run show TEXT, as the
# run says it (of several, any could be the one that struck).
says() {
  named=
  for id in $1; do
    named="${named:+$named, or }known fault $id ($(field "$id" Reference))"
  done
  echo "$named: $2"
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/ranks" "$scratch/marks" "$scratch/evidence"
export PI_RANK_STATUS_DIR="$scratch/ranks" PI_FAULT_MARKS="$scratch/marks" PI_LIMIT_EVIDENCE="$scratch/evidence"

# time_limit.sh stops the command as timeout does, and this script's limit
# and every limit inside the command that goes through it (the simulated
# hosts', the Slurm cluster's) leave what the processes were doing in
# $PI_LIMIT_EVIDENCE; it is shown first, whatever the verdict.
run() {
  "$(dirname "$0")/../tools/time_limit.sh" "$timeout" "$@" 2>"$scratch/stderr"
}
status=0
start=$(date +%s)
case $output in
  capture) run "$@" >"$scratch/stdout" || status=$? ;;
  full) run "$@" >/dev/full || status=$? ;;
  closed) run "$@" >&- || status=$? ;;
esac
# timeout exits 124 when it stopped the command, and 137 when the command
# outlived the signal and was killed. A command stopped by a limit of its
# own, shorter than this one, exits 124 as well, and one that died of
# SIGKILL 137: those ended before this limit.
elapsed=$(($(date +%s) - start))
stopped='' own_limit=''
if { [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; } && [ "$elapsed" -ge "$timeout" ]; then
  stopped=1
elif [ "$status" -eq 124 ]; then
  own_limit=1
fi

for record in "$scratch"/evidence/*; do
  if [ -f "$record" ]; then cat "$record"; fi
done

# 1
if [ "$status" -eq 77 ]; then
  cat "$scratch/stderr"
  exit 77
fi

# 2
for id in $stderr_faults; do
  pattern=$(field "$id" Pattern)
  if grep -E -q -x -e "$pattern" "$scratch/stderr"; then
    says "$id" "$(grep -E -c -x -e "$pattern" "$scratch/stderr") line(s) of standard error, left out:"
    grep -E -x -e "$pattern" "$scratch/stderr" | head -n 3
    grep -E -v -x -e "$pattern" "$scratch/stderr" >"$scratch/stderr.kept" || true
    mv "$scratch/stderr.kept" "$scratch/stderr"
  fi
done

# 3 and 4. What fails the outcome is gathered in $missed (6 may stand in
# for it); what fails the evidence of the fault fails the run in any case.
failed=0
missed=
miss() {
  missed="$missed$1
"
}
if [ -n "$stopped$own_limit" ] && [ -n "$hang" ]; then
  says "$hang" "stopped at a limit after ${elapsed}s (status $status; this script's limit is ${timeout}s)"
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
elif [ -n "$stopped" ]; then
  echo "FAIL: stopped at a limit after ${elapsed}s (status $status; this script's limit is ${timeout}s)"
  failed=1
elif [ "$status" -eq 139 ] && [ "$want_status" != 139 ] && [ -n "$hang" ]; then
  says "$hang" "exit status 139, the launcher crashed"
elif [ "$want_status" = nonzero ] && [ "$status" -eq 0 ] && [ -n "$status_0" ]; then
  says "$status_0" "exit status 0 for a failed job"
elif [ "$want_status" = nonzero ]; then
  [ "$status" -ne 0 ] || miss "FAIL: exit status 0, want non-zero"
elif [ "$status" -ne "$want_status" ]; then
  miss "FAIL: exit status $status, want $want_status"
fi

# 5
# compare NAME EXPECTED-FILE
compare() {
  [ "$2" = - ] && return 0
  cmp -s "$2" "$scratch/$1" ||
    miss "FAIL: $1 differs from $2; want:
$(cat "$2")
--- got:
$(cat "$scratch/$1")
---"
}
# want STREAM REGEXES: every one of REGEXES (one a line) matches a line of STREAM.
want() {
  while IFS= read -r regex; do
    [ -n "$regex" ] || continue
    grep -E -q -e "$regex" "$scratch/$1" || miss "FAIL: no line of $1 matches '$regex':
$(cat "$scratch/$1")"
  done <<WANTED
$2
WANTED
}
if [ "$output" = capture ]; then
  compare stdout "$want_stdout"
  if [ -n "$reject" ] && grep -E -q -e "$reject" "$scratch/stdout"; then
    miss "FAIL: standard output has a line that matches '$reject':
$(cat "$scratch/stdout")"
  fi
  want stdout "$wanted_out"
fi
compare stderr "$want_stderr"
want stderr "$wanted_err"

# 6
# no_line_shown: the no-line faults whose outcome the run shows (a
# non-zero status, not stopped, no report line, and a line of standard
# error or output that holds the fault's Pattern) into $shown.
no_line_shown() {
  shown=
  [ -n "$no_line" ] && [ -z "$stopped" ] && [ "$status" -ne 0 ] || return 0
  if [ "$output" = capture ] && grep -q -e "$report" "$scratch/stdout"; then return 0; fi
  for id in $no_line; do
    pattern=$(field "$id" Pattern)
    if [ -z "$pattern" ] || grep -E -q -s -e "$pattern" "$scratch/stderr" "$scratch/stdout"; then
      shown="$shown $id"
    fi
  done
}
if [ -n "$missed" ]; then
  no_line_shown
  if [ -n "$shown" ]; then
    says "$shown" "the job failed without the line (status $status), in place of what this test wants"
    missed=
  fi
fi
if [ -n "$missed" ]; then
  printf '%s' "$missed"
  failed=1
fi

# 7
if [ -n "$rank" ]; then
  own=$(cat "$scratch/ranks/$rank" 2>/dev/null || true)
  # An empty record is a wrapper killed between opening it and writing.
  [ -n "$own" ] || own=none
  case $own in
    none)
      if [ -n "$unrecorded" ]; then
        echo "rank $rank recorded no status of its own: it aborted the job, and the launcher may kill it first"
      elif [ -n "$lost_rank" ]; then
        says "$lost_rank" "rank $rank recorded no status of its own"
      else
        echo "FAIL: rank $rank recorded no status of its own"
        failed=1
      fi ;;
    0) echo "FAIL: rank $rank's own status is 0, want non-zero"; failed=1 ;;
    *) echo "rank $rank's own status: $own" ;;
  esac
fi
if [ -n "$struck" ] && [ ! -e "$scratch/marks/$struck" ]; then
  # A no-line fault that failed the job first, as in MPI_Init, left the
  # injected fault no time to strike: the run says which.
  no_line_shown
  if [ -n "$shown" ]; then
    says "$shown" "the job failed (status $status) before the fault could strike rank $struck (no mark)"
  else
    case $struck in
      *[!0-9]*) echo "FAIL: the $struck never took effect (no mark)" ;;
      *) echo "FAIL: the fault never struck rank $struck (no mark)" ;;
    esac
    failed=1
  fi
fi

# What the run said on standard error, where the test does not compare
# it, is the evidence of why it failed.
if [ "$failed" -ne 0 ] && [ "$want_stderr" = - ] && [ -z "$wanted_err" ] && [ -s "$scratch/stderr" ]; then
  echo "standard error of the run (not compared), its last 20 lines:"
  tail -n 20 "$scratch/stderr"
fi
[ "$failed" -eq 0 ] && echo "ok: status $status; $*"
exit "$failed"
