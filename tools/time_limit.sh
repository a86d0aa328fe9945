#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs a command under a time limit, as `timeout -k 5 SECONDS` does, but
# first records what the command's processes were doing when the limit
# came, so that a stop is named from its log alone.
#
#   time_limit.sh SECONDS COMMAND [ARGS...]
#
# The command runs in a process group of its own, which the stop (TERM,
# then KILL 5 s later) reaches as a whole. Its processes are that group,
# their descendants and every process that carries this run's mark in its
# environment (PI_LIMIT_MARKS, which the launchers hand on to their ranks,
# across hosts too, and srun to its tasks under slurmstepd), with theirs.
# The record: the CPU its processes had in the next second against how
# busy the CPUs it may use were in it (busy with others: it starved); each
# process's state, wait channel and CPU time (and what it used of a CPU in
# that second: a rank that spins shows about 1.0, one that starves or
# waits little or none), then gdb's stacks of one process
# of each kind (name, state and wait channel), at most 6, 10 s each and
# 20 s in all, the busiest first, then the ranks before their launchers.
# The processes are stopped (SIGSTOP) once their CPU is sampled and
# continued after their stacks, so that a job of many spinning ranks
# neither starves the record nor moves under it. It goes to a file in
# the directory $PI_LIMIT_EVIDENCE, where that is set (for check_run.sh to
# print), else to standard error. Exits as timeout does:
# the command's status, or 124 when stopped, 137 when it had to be killed.
set -eu

seconds=$1
shift
export PI_LIMIT_MARKS="${PI_LIMIT_MARKS:-}:$$:"

# Job control gives the command a process group of its own; the shell's
# notices of its jobs go to /dev/null, the command's streams stay.
exec 3>&2
set -m
"$@" 2>&3 3>&- &
pid=$!
set +m
exec 2>/dev/null
# A signal to this script, as CTest's own limit sends, stops the command
# too, and continues what a record had stopped, so that it ends.
trap 'kill -TERM -- -"$pid"; kill -CONT -- -"$pid" ${seen[@]:+"${seen[@]}"} 2>/dev/null' TERM INT HUP

# start_time PID: the process's start (clock ticks since boot) into
# $start_of; fails where it has gone.
start_time() {
  local line
  read -r line <"/proc/$1/stat" 2>/dev/null || return 1
  # shellcheck disable=SC2086 # the fields after the name, a word each
  set -- ${line##*) }
  start_of=${20}
}
start_time "$pid" && started=$start_of || started=
# running: the command has not ended. The shell reaps it as it ends, and
# its pid is then free for any new process (32768 of them, reused within
# a minute on a busy machine), so the pid alone would take a stranger for
# it: the start time tells them apart.
running() {
  [ -n "$started" ] && start_time "$pid" && [ "$start_of" = "$started" ]
}

# wait_for SECONDS: waits until the command ends (its status in $status) or
# SECONDS have passed; fails in the second case. It looks every 0.2 s: a
# plain wait for the command's pid then finds its status, even where it
# ended long before, where wait -n, given a sleeper beside it, can miss a
# command that ended before it was called, and a watcher that signals can
# leave its sleep behind.
wait_for() {
  local deadline=$((SECONDS + $1))
  while running; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
  status=0
  wait "$pid" || status=$?
}

# proc_stat PID: the process's name, state, parent, process group and CPU time
# (user and system, in clock ticks) from /proc, into $name_of, $state_of,
# $parent_of, $group_of and $ticks_of; fails where it has gone. (No command
# is forked per process: under a job of a thousand spinning ranks each
# fork can take a tenth of a second.)
proc_stat() {
  local line fields
  read -r line <"/proc/$1/stat" 2>/dev/null || return 1
  name_of=${line#*(}
  name_of=${name_of%)*}
  read -r -a fields <<<"${line##*) }"
  state_of=${fields[0]} parent_of=${fields[1]} group_of=${fields[2]} ticks_of=$((fields[11] + fields[12]))
}

# busy_ticks NAME: the ticks the CPUs this script may use ($allowed) have
# spent busy since boot, of /proc/stat, into $NAME (idle and waiting for
# I/O left out).
busy_ticks() {
  local line cpu fields total=0 i
  while read -r cpu line; do
    case $cpu in cpu[0-9]*) ;; *) continue ;; esac
    [ -n "${allowed_cpu[${cpu#cpu}]:-}" ] || continue
    read -r -a fields <<<"$line"
    for i in 0 1 2 5 6; do total=$((total + fields[i])); done
  done </proc/stat
  printf -v "$1" %d "$total"
}

# as_seconds TICKS NAME: the ticks as seconds, to two places, into $NAME.
as_seconds() {
  printf -v "$2" '%d.%02d' $(($1 / hz)) $(($1 % hz * 100 / hz))
}

# record: the job's processes and their stacks, as the script's first
# comment says. The processes are stopped while it looks (and continued
# after), so that it is not starved by them and sees them as they were.
record() {
  local p more members=() seen=() kinds=() shown=0 hz wchan arguments cpu rate
  local name_of state_of parent_of group_of ticks_of allowed range c cpus_before cpus_after jobs_ticks
  declare -A allowed_cpu=()
  allowed=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/$$/status)
  for range in ${allowed//,/ }; do
    for c in $(seq "${range%-*}" "${range#*-}"); do allowed_cpu[$c]=1; done
  done
  declare -A parent=() name=() state=() chosen=() before=() kind=() used=() total=() channel=() command=()
  hz=$(getconf CLK_TCK)
  # Ahead of the job's own processes where it may (as root), which may be
  # a thousand spinning ranks.
  renice -n -15 -p $$ >/dev/null 2>&1 || true
  for p in /proc/[0-9]*; do
    p=${p#/proc/}
    proc_stat "$p" || continue
    parent[$p]=$parent_of
    [ "$group_of" != "$pid" ] || chosen[$p]=1
  done
  while read -r p; do
    p=${p#/proc/}
    chosen[${p%/environ}]=1
  done < <(grep -l -z -E -e "^PI_LIMIT_MARKS=.*:$$:" /proc/[0-9]*/environ)
  # Descendants, until no process is added.
  more=1
  while [ -n "$more" ]; do
    more=
    for p in "${!parent[@]}"; do
      if [ -z "${chosen[$p]:-}" ] && [ -n "${chosen[${parent[$p]}]:-}" ]; then
        chosen[$p]=1 more=1
      fi
    done
  done
  mapfile -t members < <(printf '%s\n' "${!chosen[@]}" | sort -n)
  for p in "${members[@]}"; do
    if proc_stat "$p"; then before[$p]=$ticks_of; fi
  done
  busy_ticks cpus_before
  sleep 1
  busy_ticks cpus_after
  for p in "${members[@]}"; do
    if [ -z "${before[$p]:-}" ] || ! proc_stat "$p"; then continue; fi
    seen+=("$p")
    name[$p]=$name_of state[$p]=$state_of parent[$p]=$parent_of total[$p]=$ticks_of used[$p]=$((ticks_of - before[$p]))
    wchan=-
    read -r wchan <"/proc/$p/wchan" 2>/dev/null || [ -n "$wchan" ] || wchan=-
    channel[$p]=$wchan
    arguments=()
    mapfile -d '' -t arguments <"/proc/$p/cmdline" 2>/dev/null || true
    command[$p]=${arguments[*]:-[${name[$p]}]}
    kind[$p]="${name[$p]} ${state[$p]} $wchan"
  done
  kill -STOP "${seen[@]}" 2>/dev/null || true
  echo "time_limit.sh: the limit of ${seconds} s came; the command's processes (${#allowed_cpu[@]} CPUs, load $(cut -d ' ' -f 1-3 /proc/loadavg)):"
  jobs_ticks=0
  for p in "${seen[@]}"; do jobs_ticks=$((jobs_ticks + used[$p])); done
  as_seconds "$jobs_ticks" cpu
  as_seconds $((cpus_after - cpus_before)) rate
  # Of the CPUs it may use: busy with others while its processes had
  # little, it was starved; idle, its processes were waiting.
  echo "time_limit.sh: in that second its processes had $cpu s of CPU, and the ${#allowed_cpu[@]} CPUs it may use ($allowed) were busy for $rate s in all"
  echo "    PID    PPID S   CPU s  CPU/s WCHAN                COMMAND"
  for p in "${seen[@]}"; do
    as_seconds "${total[$p]}" cpu
    as_seconds "${used[$p]}" rate
    printf '%7d %7d %s %7s %6s %-20s %.100s\n' "$p" "${parent[$p]}" "${state[$p]}" "$cpu" "$rate" \
      "${channel[$p]}" "${command[$p]}"
  done
  stacks
  kill -CONT "${seen[@]}" 2>/dev/null || true
}

# stacks: gdb's stacks of the processes record saw ($seen), one of each
# kind, as the script's first comment says.
stacks() {
  # The bound counts from here: on a loaded machine the table before can
  # take a while, and the processes are stopped now.
  local start=$SECONDS
  if ! command -v gdb >/dev/null; then
    echo "time_limit.sh: no stacks: no gdb here (Debian's gdb brings it)"
    return 0
  fi
  # The stacks that say most come first: of the processes that used the
  # most CPU in that second (a spinning rank), then of those with no child
  # among these (the ranks, before their launchers).
  declare -A parents=()
  for p in "${seen[@]}"; do parents[${parent[$p]}]=1; done
  mapfile -t seen < <(for p in "${seen[@]}"; do echo "${used[$p]} ${parents[$p]:-0} $p"; done | sort -k1,1nr -k2,2n -k3,3n | cut -d ' ' -f 3)
  for p in "${seen[@]}"; do
    case " ${kinds[*]:-} " in *" ${kind[$p]// /_} "*) continue ;; esac
    kinds+=("${kind[$p]// /_}")
    if [ "$shown" -ge 6 ] || [ $((SECONDS - start)) -ge 20 ]; then
      echo "time_limit.sh: the stacks of more kinds left out, for time"
      break
    fi
    shown=$((shown + 1))
    echo "time_limit.sh: the stacks of $p (${name[$p]}; of its kind: $(for q in "${seen[@]}"; do [ "${kind[$q]}" != "${kind[$p]}" ] || printf '%s ' "$q"; done))"
    timeout -k 2 10 gdb -nx -q -batch -iex 'set debuginfod enabled off' -p "$p" -ex 'thread apply all bt 20' \
      </dev/null 2>&1 | grep -E '^(#[0-9]|Thread )' | head -n 60 || echo "  (gdb showed no stack)"
  done
}

if wait_for "$seconds"; then
  exit "$status"
fi
# Where a limit inside the command (a script's own, under this one) is
# recording, it is given the time to finish.
if [ -d "${PI_LIMIT_EVIDENCE:-}" ]; then
  for _ in $(seq 30); do
    compgen -G "$PI_LIMIT_EVIDENCE/*.partial" >/dev/null || break
    sleep 1
  done
  record >"$PI_LIMIT_EVIDENCE/$$.partial" && mv "$PI_LIMIT_EVIDENCE/$$.partial" "$PI_LIMIT_EVIDENCE/$$"
else
  record >&3
fi
kill -TERM -- -"$pid" || true
wait_for 5 && exit 124
kill -KILL -- -"$pid" || true
wait "$pid" || true
exit 137
