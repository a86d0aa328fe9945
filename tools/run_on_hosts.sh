#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs a command as an MPI job across simulated hosts on this machine (see
# hosts.sh), then tears them down, whatever happens. The launcher runs on
# the head and reaches the hosts h1, h2, ... through launch.sh.
#
#   run_on_hosts.sh [-m mpich|openmpi] [-l LAUNCHER] [-E FILE] [-t SECONDS]
#                   [-T SECONDS] [-p LIBRARY] [-e VARIABLE]... [-d MS+JITTER]
#                   [-L PERCENT] [-c HOST:WHEN] RANKS -- PROGRAM [ARGS...]
#
# RANKS is the number of ranks on each host, as 3,3,2. -E names the settings
# the ranks need there, NAME=VALUE a line (the build writes them to
# tests/hosts/ranks.env); -p preloads LIBRARY into the ranks (LD_PRELOAD),
# after any library those settings preload; -e hands this environment's
# VARIABLE to them.
# -t stops the whole run after SECONDS (60); -T gives the launcher its own
# time limit (MPIEXEC_TIMEOUT for Hydra, --timeout for Open MPI).
# Faults on the network (hosts.sh), each checked to have taken effect:
#   -d  delays every host's link by MS +- JITTER ms each way; a round trip
#       between two hosts must then take at least 3 x MS, or status 91
#   -L  drops PERCENT of the frames; some must have been dropped, or 92
#   -c  cuts HOST off before the job (WHEN "before"), once every rank has
#       entered the reduction ("reduce") or the finalisation, after the line
#       ("finalize"); frames must have been dropped, or 93. The last two need
#       the fault library (tests/faults) in -p: it holds each rank there
#       after leaving a mark, the cut comes once every rank's mark is there
#       (or the run fails with 94), and then the ranks are let go. A cut
#       leaves the mark cut in $PI_FAULT_MARKS (where check_run.sh gives
#       it one) as soon as it has dropped frames, while the job runs.
# The job's standard output and standard error are passed on, and its
# status is the script's. After a job without faults, every host's link
# must have carried traffic, or the script fails with status 90. Needs
# root: without it the script says so and exits 77, which the tests count
# as skipped; so do faults without their packages.
set -eu

mpi=mpich
launcher=
settings=/dev/null
seconds=60
limit=
preload=
variables=()
delay=
loss=
cut=
while getopts m:l:E:t:T:p:e:d:L:c: option; do
  case $option in
    m) mpi=$OPTARG ;;
    l) launcher=$OPTARG ;;
    E) settings=$OPTARG ;;
    t) seconds=$OPTARG ;;
    T) limit=$OPTARG ;;
    p) preload=$OPTARG ;;
    e) variables+=("$OPTARG") ;;
    d) delay=$OPTARG ;;
    L) loss=$OPTARG ;;
    c) cut=$OPTARG ;;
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
hosts_need
[ -z "$delay$loss$cut" ] || hosts_need_faults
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

if [ -n "$delay" ]; then
  ms=${delay%+*} jitter=${delay#*+}
  for i in "${!ranks[@]}"; do hosts_delay "h$((i + 1))" "$ms" "$jitter"; done
  far=h2
  [ "${#ranks[@]}" -ge 2 ] || far="head"
  rtt=$(hosts_rtt h1 "$far")
  if ! awk -v rtt="$rtt" -v ms="$ms" 'BEGIN { exit !(rtt >= 3 * ms) }'; then
    echo "run_on_hosts.sh: the delay did not take: a round trip from h1 to $far took $rtt ms" >&2
    exit 91
  fi
fi
if [ -n "$loss" ]; then
  hosts_loss "$loss"
  # A burst of pings, so that even a small loss has frames to drop.
  ip netns exec "$PI_HOSTS_PREFIX-h1" ping -q -n -c 300 -i 0.002 -W 1 "$(hosts_address head)" >/dev/null || true
fi
# Where the cut's mark goes (check_run.sh --struck cut); the ranks' own
# marks go elsewhere.
outer_marks=${PI_FAULT_MARKS:-}
cut_host=${cut%%:*}
cut_when=${cut#*:}
marks=$PI_HOSTS_DIR/marks
case $cut_when in
  '') ;;
  before) hosts_cut "$cut_host" ;;
  reduce | finalize)
    mkdir "$marks"
    # Held until the cut is made (at most 20 s): a fixed hold of 3 s let
    # the job finish its reduction before the cut on a busy machine.
    export PI_FAULT_CALL=$cut_when PI_FAULT_RANK=all PI_FAULT_ACTION=hold PI_FAULT_MARKS=$marks PI_FAULT_HOLD=20 \
      PI_FAULT_RELEASE=$PI_HOSTS_DIR/released
    variables+=(PI_FAULT_CALL PI_FAULT_RANK PI_FAULT_ACTION PI_FAULT_MARKS PI_FAULT_HOLD PI_FAULT_RELEASE) ;;
  *) echo "run_on_hosts.sh: a cut comes before, at reduce or at finalize, not $cut_when" >&2; exit 2 ;;
esac

# The environment the ranks get, in the launcher's own syntax.
hosts_settings "$settings"
preload=$hosts_preload${hosts_preload:+${preload:+:}}$preload
environment=()
case $mpi in
  mpich)
    [ -z "$preload" ] || environment+=(-genv LD_PRELOAD "$preload")
    for variable in "${variables[@]}"; do environment+=(-genv "$variable" "${!variable}"); done
    [ -z "$limit" ] || export MPIEXEC_TIMEOUT=$limit
    command=(env "${hosts_network[@]}" "${launcher:-mpiexec.mpich}" -launcher ssh -launcher-exec "$here/launch.sh"
             -localhost "$(hosts_address head)" -hosts "$host_list" -n "$total" "${environment[@]}" "$@") ;;
  openmpi)
    [ -z "$preload" ] || environment+=(-x "LD_PRELOAD=$preload")
    for variable in "${variables[@]}"; do environment+=(-x "$variable"); done
    [ -z "$limit" ] || environment+=(--timeout "$limit")
    # Open MPI 5 maps by core and, allowed to oversubscribe, fills the first
    # host: --map-by slot keeps to the counts given.
    command=(env "${hosts_network[@]}" "${launcher:-mpiexec.openmpi}" --allow-run-as-root --oversubscribe
             --map-by slot --mca plm_rsh_agent "$here/launch.sh" --host "$host_list" -np "$total" "${environment[@]}" "$@") ;;
  *) echo "run_on_hosts.sh: unknown MPI $mpi" >&2; exit 2 ;;
esac

status=0
# The job leaves its status in a file as it ends: its pid, once the shell
# has reaped it, may be any new process's on a busy machine, and the
# shell's memory of its status is lost once another child takes that pid.
ended=$PI_HOSTS_DIR/job.status
rm -f "$ended"
{ code=0; hosts_on_head "$seconds" "${command[@]}" || code=$?; echo "$code" >"$ended"; } &
job=$!
if [ -d "$marks" ]; then
  # Cut once every rank has left its mark, while each is held there.
  while [ ! -e "$ended" ] && [ "$(find "$marks" -type f | wc -l)" -lt "$total" ]; do sleep 0.05; done
  if [ "$(find "$marks" -type f | wc -l)" -lt "$total" ]; then
    wait "$job" || true
    echo "run_on_hosts.sh: the job ended before every rank reached the $cut_when" >&2
    exit 94
  fi
  hosts_cut "$cut_host"
  touch "$PI_HOSTS_DIR/released"
fi
# The cut's mark, left as soon as the cut drops frames, while the job
# runs: where a launcher outlives its own limit for the cut host, the
# run is stopped before this script's end.
watcher=
if [ -n "$cut" ] && [ -n "$outer_marks" ] && [ -d "$outer_marks" ]; then
  { until [ -e "$ended" ] || [ "$(hosts_dropped)" -gt 0 ]; do sleep 0.2; done
    [ "$(hosts_dropped)" -eq 0 ] || : >"$outer_marks/cut"; } &
  watcher=$!
fi
code=0
wait "$job" || code=$?
[ -z "$watcher" ] || wait "$watcher" || true
# (None where the job itself was killed: then wait's.)
status=$(cat "$ended" 2>/dev/null) || status=$code

if [ -n "$loss$cut" ] && [ "$(hosts_dropped)" -eq 0 ]; then
  echo "run_on_hosts.sh: the ${loss:+loss}${cut:+cut} dropped no frame" >&2
  [ -n "$loss" ] && exit 92
  exit 93
fi
[ -z "$cut" ] || exit "$status"
for i in "${!ranks[@]}"; do
  host=h$((i + 1))
  if [ "$(hosts_bytes "$host")" -le "${before[$host]}" ]; then
    echo "run_on_hosts.sh: no traffic crossed $host's link" >&2
    [ "$status" -ne 0 ] || status=90
  fi
done
exit "$status"
