#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs a command as an MPI job across simulated hosts on this machine, then
# tears them down, whatever happens. Each host is a network namespace with
# its own address on a bridge (10.231.0.2, .3, ...); the launcher runs in a
# head namespace (10.231.0.1); the machine's own network is not touched.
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

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: simulated hosts need root (network namespaces)" >&2
  exit 77
fi

here=$(cd "$(dirname "$0")" && pwd)
prefix=pih$$
export PI_HOSTS_PREFIX=$prefix

made=()
teardown() {
  for ns in "${made[@]}"; do
    ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
    ip netns delete "$ns" 2>/dev/null || true
  done
}
trap teardown EXIT

# add_host NAME ADDRESS: a namespace joined to the bridge by a veth, eth1.
add_host() {
  ip netns add "$prefix-$1"
  made+=("$prefix-$1")
  ip -n "$prefix-$1" link set lo up
  ip -n "$prefix-br" link add "v-$1" type veth peer name eth1 netns "$prefix-$1"
  ip -n "$prefix-br" link set "v-$1" master br0 up
  ip -n "$prefix-$1" addr add "$2/24" dev eth1
  ip -n "$prefix-$1" link set eth1 up
}

ip netns add "$prefix-br"
made+=("$prefix-br")
ip -n "$prefix-br" link add br0 type bridge
ip -n "$prefix-br" link set br0 up
add_host head 10.231.0.1
hosts=()
total=0
for i in "${!ranks[@]}"; do
  host=h$((i + 1))
  add_host "$host" "10.231.0.$((i + 2))"
  hosts+=("$host:${ranks[$i]}")
  total=$((total + ranks[i]))
done
host_list=$(IFS=,; echo "${hosts[*]}")

# bytes HOST: what the host's link has carried so far, both ways.
bytes() {
  ip netns exec "$prefix-br" cat "/sys/class/net/v-$1/statistics/rx_bytes" \
    "/sys/class/net/v-$1/statistics/tx_bytes" | awk '{ total += $1 } END { print total }'
}
declare -A before
for i in "${!ranks[@]}"; do before[h$((i + 1))]=$(bytes "h$((i + 1))"); done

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
timeout -k 5 "$seconds" ip netns exec "$prefix-head" unshare --uts --ipc \
  sh -c 'hostname head && exec "$@"' sh "${command[@]}" || status=$?

for i in "${!ranks[@]}"; do
  host=h$((i + 1))
  if [ "$(bytes "$host")" -le "${before[$host]}" ]; then
    echo "run_on_hosts.sh: no traffic crossed $host's link" >&2
    [ "$status" -ne 0 ] || status=90
  fi
done
exit "$status"
