#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs a command against a real Slurm cluster of simulated nodes on this
# machine, then tears the cluster down, whatever happens.
#
#   slurm_cluster.sh [-c CPUS] [-t SECONDS] [-e SECONDS] [-P] NODES -- COMMAND [ARGS...]
#
# The nodes h1 ... hNODES are simulated hosts (hosts.sh) of CPUS
# processors each (3 by default), each with its own slurmd; slurmctld and
# COMMAND run on the head, with SLURM_CONF naming the cluster's
# configuration, and one munged serves them all through its socket. All
# configuration, state, logs and sockets live in a scratch directory:
# nothing is read from or written to /etc. COMMAND's output is passed on
# and its status is the script's; it is stopped after SECONDS (120).
# $PI_SLURM_DIR is the scratch directory, for COMMAND's own files. With -e,
# every job's epilog takes that many seconds on each of its nodes, which
# stay completing meanwhile, as on a busy machine.
# Exits 77 (skipped) with one line when not root or without Slurm, and with
# -P (COMMAND uses srun --mpi=pmix) when Slurm cannot load its PMIx library
# or has no PMIx plugin.
set -eu

cpus=3
seconds=120
epilog=
pmix=
while getopts c:t:e:P option; do
  case $option in
    c) cpus=$OPTARG ;;
    t) seconds=$OPTARG ;;
    e) epilog=$OPTARG ;;
    P) pmix=1 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
nodes=$1
shift
[ "$1" = -- ] && shift

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=hosts.sh
. "$here/hosts.sh"
hosts_need
for daemon in slurmctld slurmd srun munged; do
  if ! command -v "$daemon" >/dev/null; then
    echo "skipped: no $daemon; Debian's slurmctld, slurmd, slurm-client and munge packages bring Slurm" >&2
    exit 77
  fi
done

hosts_up "$nodes"
dir=$PI_HOSTS_DIR/slurm
export PI_SLURM_DIR=$dir
mkdir -p "$dir/state" "$dir/spool" "$dir/tmp" "$dir/log"
mkdir -m 0700 "$dir/munge-key"
mkdir -m 0755 "$dir/munge"
chmod 0755 "$PI_HOSTS_DIR"

# stop PIDFILE NAME: kill the daemon whose pid the file holds, if it is
# still running: a daemon that died early leaves its pid free for any new
# process, which is then not NAME.
stop() {
  local pid
  [ -s "$1" ] || return 0
  pid=$(cat "$1")
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$2" ] || return 0
  kill -9 "$pid" 2>/dev/null || true
}
hosts_on_down "stop '$dir/munged.pid' munged"
hosts_on_down "stop '$dir/slurmctld.pid' slurmctld"
for ((i = 1; i <= nodes; i++)); do hosts_on_down "stop '$dir/slurmd-h$i.pid' slurmd"; done

# One key, one munged: every host reaches it through the socket, since
# unix sockets are files and not network addresses.
dd if=/dev/urandom of="$dir/munge-key/munge.key" bs=1024 count=1 status=none
chmod 0400 "$dir/munge-key/munge.key"
munged --force --socket="$dir/munge/munge.socket" --key-file="$dir/munge-key/munge.key" \
  --pid-file="$dir/munged.pid" --log-file="$dir/log/munged.log" --seed-file="$dir/munge/seed"

export SLURM_CONF=$dir/slurm.conf
{
  cat <<CONF
ClusterName=pisim
SlurmctldHost=head($(hosts_address head))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/%n
TmpFS=$dir/tmp/%n
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd-%n.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd-%n.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
ReturnToService=2
# A request the partition can never hold is refused at once, not queued.
EnforcePartLimits=ALL
MpiDefault=none
KillWait=2
MessageTimeout=20
# sbatch --wait looks for its job's end 2 s after submitting, then ever
# more rarely (8 s later, then every 32 s) while the wait stays under half
# of MinJobAge, the time an ended job's record is kept (300 s by default).
# On a busy machine a job that ended just after the second look was seen
# only past the tests' limits; with records kept for 4 s, sbatch looks
# every 2 s, and still sees the record.
MinJobAge=4
# Big jobs on one node (Slurm allows 512 tasks a node unless told).
MaxTasksPerNode=4096
CONF
  if [ -n "$epilog" ]; then
    printf '#!/bin/sh\nsleep %s\n' "$epilog" >"$dir/epilog"
    chmod 0755 "$dir/epilog"
    echo "Epilog=$dir/epilog"
  fi
  for ((i = 1; i <= nodes; i++)); do
    echo "NodeName=h$i NodeAddr=$(hosts_address "h$i") CPUs=$cpus State=UNKNOWN"
  done
  echo "PartitionName=sim Nodes=ALL Default=YES MaxTime=INFINITE State=UP"
} >"$SLURM_CONF"
# Without a plugin named here, slurmd looks for a cgroup file system to pick
# one and fails inside a network namespace; none of the plugins above uses it.
echo "CgroupPlugin=cgroup/v1" >"$dir/cgroup.conf"
for ((i = 1; i <= nodes; i++)); do mkdir -p "$dir/spool/h$i" "$dir/tmp/h$i"; done

hosts_exec head slurmctld -i
for ((i = 1; i <= nodes; i++)); do hosts_exec "h$i" slurmd -N "h$i"; done

# all_idle WHAT: waits until the cluster holds no job and every node is
# idle and done with any job (State=IDLE and no flag: a node whose job is
# still completing is IDLE+COMPLETING, which sinfo -t idle lists as idle,
# and a job submitted then waits: "queued and waiting for resources" on
# srun's standard error), for 30 s at most, or stops, saying WHAT did not
# happen.
all_idle() {
  local idle jobs
  for _ in $(seq 150); do
    jobs=$(hosts_exec head squeue -h -o %i 2>/dev/null | wc -l) || jobs=1
    idle=$(hosts_exec head scontrol -o show node 2>/dev/null | grep -c ' State=IDLE ') || idle=0
    [ "$jobs" -ne 0 ] || [ "$idle" -ne "$nodes" ] || return 0
    sleep 0.2
  done
  echo "slurm_cluster.sh: $1; squeue and sinfo say:" >&2
  hosts_exec head squeue >&2 || true
  hosts_exec head sinfo -N -o '%N %T' >&2 || true
  tail -n 20 "$dir"/log/*.log >&2 || true
  exit 1
}
all_idle "the cluster did not come up"

# Slurm 22.05 (Debian 12) loads libpmix.so, which only Debian's libpmix-dev
# installs; Slurm 24.11 loads libpmix.so.2. Debian forky's Slurm 26.05 has
# no PMIx plugin at all: a known fault, which CI accepts as a reason to skip.
if [ -n "$pmix" ] && ! hosts_exec head srun --mpi=pmix -N 1 -n 1 true >/dev/null 2>"$dir/pmix.err"; then
  if grep -q 'can not load PMIx library' "$dir/pmix.err"; then
    echo "skipped: Slurm cannot load its PMIx library for srun --mpi=pmix; Debian's libpmix-dev brings it" >&2
    exit 77
  fi
  if grep -q "Invalid MPI type 'pmix'" "$dir/pmix.err"; then
    echo "skipped: known fault debian-slurm-without-pmix (Debian bug #1149781): this Slurm has no PMIx plugin, so srun --mpi=pmix starts nothing" >&2
    exit 77
  fi
fi
[ -z "$pmix" ] || all_idle "the PMIx probe's job did not end"

status=0
hosts_on_head "$seconds" "$@" || status=$?
exit "$status"
