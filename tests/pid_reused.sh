#!/bin/bash
# SPDX-License-Identifier: MIT
# Shows that tools/time_limit.sh ends with its command's status when the
# command's pid is taken by another process after it ended, as on a busy
# machine: in a pid namespace of its own (as root), time_limit.sh's first
# wait between its looks (its sleep, here one held at a gate) lets the
# command exit 3 and be reaped, a stranger that sleeps is started with
# that very pid (ns_last_pid), and only then does it look again: it must
# end with 3 rather than wait for the stranger until its limit. Prints
# time_limit.sh's status.
#   tests/pid_reused.sh
set -eu
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
  echo "skipped: a pid namespace of its own needs root and unshare (util-linux)" >&2
  exit 77
fi
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck disable=SC2016 # the inner shell's own
exec unshare --pid --fork --mount-proc bash -c '
  set -eu
  gate=$(mktemp -d)
  trap "rm -rf \"\$gate\"" EXIT
  # time_limit.sh'"'"'s sleep: the first one says so and waits at the gate,
  # a fifo it reads, so that nothing in the namespace makes a process
  # until the stranger has taken the pid.
  mkdir "$gate/bin"
  mkfifo "$gate/gate"
  printf "%s\n" "#!/bin/sh" \
    "if mkdir \"$gate/first\" 2>/dev/null; then : >\"$gate/sleeping\"; read -r _ <\"$gate/gate\"; fi" \
    "exec /bin/sleep \"\$@\"" >"$gate/bin/sleep"
  chmod +x "$gate/bin/sleep"
  PATH=$gate/bin:$PATH "$1/tools/time_limit.sh" 20 /bin/sh -c \
    "echo \$\$ >\"$gate/pid\"; while [ ! -e \"$gate/sleeping\" ]; do /bin/sleep 0.01; done; exit 3" &
  limit=$!
  until [ -s "$gate/pid" ]; do /bin/sleep 0.01; done
  pid=$(cat "$gate/pid")
  # Reaped by time_limit.sh, which waits at the gate: the pid is free.
  while [ -e "/proc/$pid" ]; do /bin/sleep 0.01; done
  echo $((pid - 1)) >/proc/sys/kernel/ns_last_pid
  /bin/sleep 60 &
  stranger=$!
  [ "$stranger" = "$pid" ] || { echo "pid_reused.sh: the stranger got pid $stranger, not $pid" >&2; exit 1; }
  echo open >"$gate/gate"
  status=0
  wait "$limit" || status=$?
  kill "$stranger"
  echo "time_limit.sh: status $status"
' pid_reused "$here"
