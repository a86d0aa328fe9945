#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs a command as an MPI job across simulated hosts on this machine (see
# hosts.sh), then tears them down, whatever happens. The launcher runs on
# the head and reaches the hosts h1, h2, ... through launch.sh.
#
#   run_on_hosts.sh [-m mpich|openmpi] [-l LAUNCHER] [-t SECONDS] [-p LIBRARY]
#                   [-e VARIABLE]... RANKS -- PROGRAM [ARGS...]
#
# RANKS is the number of ranks on each host, as 3,3,2. -p preloads LIBRARY
# into the ranks (LD_PRELOAD); -e hands this environment's VARIABLE to them.
# The job's standard output and standard error are passed on, and its
# status is the script's. After the job, every host's link must have
# carried traffic, or the script fails with status 90. Needs root: without
# it the script says so and exits 77, which the tests count as skipped.
set -eu

mpi=mpich
launcher=
seconds=60
preload=
variables=()
while getopts m:l:t:p:e: option; do
  case $option in
    m) mpi=$OPTARG ;;
    l) launcher=$OPTARG ;;
    t) seconds=$OPTARG ;;
    p) preload=$OPTARG ;;
    e) variables+=("$OPTARG") ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
IFS=, read -r -a ranks <<<"$1"
shift
[ "$1" = -- ] && shift

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=hosts.sh
. "$here/hosts.sh"
hosts_need_root
hosts_up "${#ranks[@]}"

hosts=()
total=0
for i in "${!ranks[@]}"; do
  hosts+=("h$((i + 1)):${ranks[$i]}")
  total=$((total + ranks[i]))
done
host_list=$(IFS=,; echo "${hosts[*]}")

declare -A before
for i in "${!ranks[@]}"; do before[h$((i + 1))]=$(hosts_bytes "h$((i + 1))"); done

# The environment the ranks get, in the launcher's own syntax.
environment=()
case $mpi in
  mpich)
    [ -z "$preload" ] || environment+=(-genv LD_PRELOAD "$preload")
    for variable in "${variables[@]}"; do environment+=(-genv "$variable" "${!variable}"); done
    command=("${launcher:-mpiexec.mpich}" -launcher ssh -launcher-exec "$here/launch.sh"
             -localhost 10.231.0.1 -hosts "$host_list" -n "$total"
             -genv UCX_TLS self,sm,tcp -genv UCX_NET_DEVICES eth1 "${environment[@]}" "$@") ;;
  openmpi)
    [ -z "$preload" ] || environment+=(-x "LD_PRELOAD=$preload")
    for variable in "${variables[@]}"; do environment+=(-x "$variable"); done
    command=("${launcher:-mpiexec.openmpi}" --allow-run-as-root --oversubscribe
             --mca plm_rsh_agent "$here/launch.sh" --host "$host_list" -np "$total"
             --mca pml ob1 --mca btl self,vader,tcp --mca btl_tcp_if_include eth1
             --mca oob_tcp_if_include eth1 "${environment[@]}" "$@") ;;
  *) echo "run_on_hosts.sh: unknown MPI $mpi" >&2; exit 2 ;;
esac

status=0
timeout -k 5 "$seconds" bash -c '. "$0/hosts.sh" && hosts_exec head "$@"' "$here" "${command[@]}" || status=$?

for i in "${!ranks[@]}"; do
  host=h$((i + 1))
  if [ "$(hosts_bytes "$host")" -le "${before[$host]}" ]; then
    echo "run_on_hosts.sh: no traffic crossed $host's link" >&2
    [ "$status" -ne 0 ] || status=90
  fi
done
exit "$status"
