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
# The record: each process's state, wait channel and CPU time (and what it
# used of a CPU in the next second: a rank that spins shows about 1.0, one
# that starves or waits little or none), then gdb's stacks of one process
# of each kind (name, state and wait channel), at most 6, 10 s each, the
# busiest first, then the ranks before their launchers. It goes
# to a file in the directory $PI_LIMIT_EVIDENCE, where that is set (for
# check_run.sh to print), else to standard error. Exits as timeout does:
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
# A signal to this script, as CTest's own limit sends, stops the command too.
trap 'kill -TERM -- -"$pid"' TERM INT HUP

# wait_for SECONDS: waits until the command ends (its status in $status) or
# SECONDS have passed; fails in the second case. It looks every 0.2 s: a
# plain wait for the command's pid then finds its status, even where it
# ended long before, where wait -n, given a sleeper beside it, can miss a
# command that ended before it was called, and a watcher that signals can
# leave its sleep behind.
wait_for() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
  status=0
  wait "$pid" || status=$?
}

# cpu_ticks PID: the process's user and system CPU time in clock ticks.
cpu_ticks() {
  local line fields
  read -r line <"/proc/$1/stat" || return 1
  read -r -a fields <<<"${line##*) }"
  echo $((fields[11] + fields[12]))
}

# record: the job's processes and their stacks, as the script's first
# comment says.
record() {
  local line fields p c more members=() seen=() kinds=() shown=0 start=$SECONDS ticks
  declare -A parent=() name=() state=() chosen=() before=() kind=() used=()
  for p in /proc/[0-9]*; do
    p=${p#/proc/}
    read -r line <"/proc/$p/stat" || continue
    c=${line#*(}
    name[$p]=${c%)*}
    read -r -a fields <<<"${line##*) }"
    state[$p]=${fields[0]} parent[$p]=${fields[1]}
    [ "${fields[2]}" != "$pid" ] || chosen[$p]=1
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
  for p in "${members[@]}"; do before[$p]=$(cpu_ticks "$p") || before[$p]=; done
  sleep 1
  echo "time_limit.sh: the limit of ${seconds} s came; the command's processes ($(nproc) CPUs, load $(cut -d ' ' -f 1-3 /proc/loadavg)):"
  echo "    PID    PPID S   CPU s  CPU/s WCHAN                COMMAND"
  for p in "${members[@]}"; do
    if [ -z "${before[$p]}" ] || ! ticks=$(cpu_ticks "$p"); then continue; fi
    seen+=("$p")
    used[$p]=$((ticks - before[$p]))
    kind[$p]="${name[$p]} ${state[$p]} $(cat "/proc/$p/wchan" || echo -)"
    printf '%7d %7d %s %7.2f %6.2f %-20s %.100s\n' "$p" "${parent[$p]}" "${state[$p]}" \
      "$(echo "$ticks" | awk '{ print $1 / 100 }')" "$(echo "$((ticks - before[$p]))" | awk '{ print $1 / 100 }')" \
      "$(cat "/proc/$p/wchan" || echo -)" "$(tr '\0' ' ' <"/proc/$p/cmdline" || echo "[${name[$p]}]")"
  done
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
