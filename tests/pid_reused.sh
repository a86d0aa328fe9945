#!/bin/bash
# SPDX-License-Identifier: MIT
# Shows that tools/time_limit.sh ends with its command's status when the
# command's pid is taken by another process after it ended, as on a busy
# machine: in a pid namespace of its own (as root), the command exits 3,
# time_limit.sh is held (SIGSTOP) once it has reaped it, a stranger that
# sleeps is started with that very pid (ns_last_pid), and time_limit.sh,
# let go, must end with 3 rather than wait for the stranger until its
# limit. Prints time_limit.sh's status.
#   tests/pid_reused.sh
set -eu
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
  echo "skipped: a pid namespace of its own needs root and unshare (util-linux)" >&2
  exit 77
fi
here=$(cd "$(dirname "$0")/.." && pwd)
exec unshare --pid --fork --mount-proc bash -c '
  set -eu
  scratch=$(mktemp -d)
  trap "rm -rf \"\$scratch\"" EXIT
  "$1/tools/time_limit.sh" 20 sh -c "echo \$\$ >\"$scratch/pid\"; exit 3" &
  limit=$!
  until [ -s "$scratch/pid" ]; do sleep 0.05; done
  pid=$(cat "$scratch/pid")
  # Reaped by time_limit.sh: the pid is free.
  while [ -e "/proc/$pid" ]; do sleep 0.05; done
  kill -STOP "$limit"
  echo $((pid - 1)) >/proc/sys/kernel/ns_last_pid
  sleep 60 &
  stranger=$!
  [ "$stranger" = "$pid" ] || { echo "pid_reused.sh: the stranger got pid $stranger, not $pid" >&2; exit 1; }
  kill -CONT "$limit"
  status=0
  wait "$limit" || status=$?
  kill "$stranger"
  echo "time_limit.sh: status $status"
' pid_reused "$here"
