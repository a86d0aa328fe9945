#!/bin/bash
# SPDX-License-Identifier: MIT
# Times pi-estimate against pi-floor (the same MPI calls, nothing else) as
# jobs across simulated nodes under each launcher: Hydra over the simulated
# ssh, srun --mpi=pmi2 and Hydra inside salloc for the MPICH build, srun
# --mpi=pmix and mpiexec.openmpi inside salloc for the Open MPI build. For
# each node count it brings up one Slurm cluster of simulated nodes
# (tools/slurm_cluster.sh), runs the two programs alternately, A B A B,
# after a warm-up, and prints and saves the median wall time of each and the
# median of the pair-by-pair ratios. Every job must print exactly its line.
#   bench/launch.sh                        1 2 4 8 16 nodes, 10 pairs
#   PAIRS=2 NODES="1 2" bench/launch.sh    fewer
#   LAUNCHERS=hydra-ssh PER_NODE=1 NODES="1 64 200" NAME=hosts bench/launch.sh
#                                          one launcher, one rank a host
# Jobs have max(8, nodes) ranks, or PER_NODE ranks a node. Without a Slurm
# launcher in LAUNCHERS the hosts come up without Slurm. Needs root;
# installs Slurm when missing and builds both builds through setup.sh.
# Writes bench/results/NAME.csv and, with gnuplot, bench/results/NAME.png
# (NAME is "launch" unless set); bench/launch.sh --plot NAME draws it again.
set -eu
cd "$(dirname "$0")/.."
root=$PWD

launchers=${LAUNCHERS:-hydra-ssh srun-pmi2 salloc-hydra srun-pmix salloc-openmpi}

# --inside NODES RANKS PAIRS: run on the cluster's head by the outer call.
if [ "${1:-}" = --inside ]; then
  nodes=$2 ranks=$3 pairs=$4
  cpus=$(((ranks + nodes - 1) / nodes))
  hosts=$(for ((i = 1; i <= nodes; i++)); do printf 'h%d:%d,' "$i" "$cpus"; done)
  # shellcheck source=../tools/hosts.sh
  . "$root/tools/hosts.sh"
  # job LAUNCHER PROGRAM: the job's command line, as the array "command",
  # with what the build's ranks need on the hosts.
  job() {
    local build
    build=$("$root/tools/mpi.sh" mpich build)
    case $1 in *pmix | *openmpi) build=$("$root/tools/mpi.sh" openmpi build) ;; esac
    hosts_settings "$root/$build/tests/hosts/ranks.env"
    local program=$root/$build/$2 env=(env "${hosts_network[@]}") genv=()
    [ -z "$hosts_preload" ] || genv=(-genv LD_PRELOAD "$hosts_preload")
    case $1 in
      hydra-ssh) command=("${env[@]}" mpiexec.mpich -launcher ssh -launcher-exec "$root/tools/launch.sh"
                          -hosts "${hosts%,}" -n "$ranks" "${genv[@]}" "$program") ;;
      srun-pmi2) command=("${env[@]}" srun -K --mpi=pmi2 -N "$nodes" -n "$ranks"
                          "--export=ALL${hosts_preload:+,LD_PRELOAD=$hosts_preload}" "$program") ;;
      salloc-hydra) command=("${env[@]}" salloc --quiet -N "$nodes" -n "$ranks" mpiexec.mpich "${genv[@]}" "$program") ;;
      srun-pmix) command=("${env[@]}" srun -K --mpi=pmix -N "$nodes" -n "$ranks" "$program") ;;
      salloc-openmpi) command=("${env[@]}" salloc --quiet -N "$nodes" -n "$ranks" mpiexec.openmpi
                               --allow-run-as-root "$program") ;;
    esac
  }
  # run LAUNCHER PROGRAM EXPECTED: prints the job's wall time in seconds.
  run() {
    job "$1" "$2"
    local start end output
    start=$(date +%s%N)
    output=$(timeout -k 5 60 "${command[@]}")
    end=$(date +%s%N)
    if [ "$output" != "$3" ]; then
      echo "launch.sh: $1 $2 on $nodes nodes printed '$output', not '$3'" >&2
      exit 1
    fi
    awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
  }
  median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  line=$(cat "$root/tests/golden/job_stdout.txt")
  for launcher in $launchers; do
    a=$(run "$launcher" pi-estimate "$line")
    b=$(run "$launcher" pi-floor "")
    results=
    for _ in $(seq "$pairs"); do
      a=$(run "$launcher" pi-estimate "$line")
      b=$(run "$launcher" pi-floor "")
      results="$results$a $b
"
    done
    results=${results%
}
    program=$(awk '{ print $1 }' <<<"$results" | median)
    floor=$(awk '{ print $2 }' <<<"$results" | median)
    ratio=$(awk '{ print ($2 > 0) ? $1 / $2 : 1 }' <<<"$results" | median)
    echo "$nodes,$ranks,$launcher,$program,$floor,$ratio"
  done
  exit 0
fi

results=bench/results
# plot NAME: the plot of bench/results/NAME.csv, as bench/results/NAME.png.
plot() {
  if ! command -v gnuplot >/dev/null; then
    echo "wrote $results/$1.csv (install gnuplot for the plot)"
    return
  fi
  local seen
  seen=$(sed 1d "$results/$1.csv" | cut -d, -f3 | awk '!seen[$0]++' | tr '\n' ' ')
  gnuplot <<PLOT
set datafile separator ","
set terminal pngcairo size 800,500
set output "$results/$1.png"
set logscale x 2
set xlabel "simulated nodes"
set ylabel "median wall time (s)"
set title "pi-estimate (lines) and pi-floor (points), $1"
set key top left
launchers = "$seen"
rows(l) = sprintf("< grep ',%s,' $results/$1.csv", l)
plot for [i=1:words(launchers)] rows(word(launchers, i)) using 1:4 with linespoints linecolor i \\
       title word(launchers, i), \\
     for [i=1:words(launchers)] rows(word(launchers, i)) using 1:5 with points linecolor i pointtype 6 notitle
PLOT
  echo "wrote $results/$1.csv and $results/$1.png"
}
# --plot NAME: draw an earlier run's results again.
if [ "${1:-}" = --plot ]; then
  plot "$2"
  exit 0
fi

pairs=${PAIRS:-10}
counts=${NODES:-1 2 4 8 16}
name=${NAME:-launch}
mkdir -p "$results"
hosts=tools/on_hosts.sh
case $launchers in
  *srun* | *salloc*)
    hosts=tools/slurm_cluster.sh
    for daemon in slurmctld slurmd srun munged; do
      command -v "$daemon" >/dev/null && continue
      tools/apt_install.sh slurmctld slurmd slurm-client munge
      break
    done ;;
esac
./setup.sh bench >/dev/null
MPI=openmpi ./setup.sh bench >/dev/null

echo "nodes,ranks,launcher,program_s,floor_s,ratio" >"$results/$name.csv"
printf '%6s %6s %15s %10s %10s %7s\n' nodes ranks launcher program_s floor_s ratio
for nodes in $counts; do
  ranks=$((nodes > 8 ? nodes : 8))
  [ -z "${PER_NODE:-}" ] || ranks=$((nodes * PER_NODE))
  cpus=$(((ranks + nodes - 1) / nodes))
  options=(-t 1800)
  [ "$hosts" = tools/on_hosts.sh ] || options+=(-c "$cpus")
  "$hosts" "${options[@]}" "$nodes" -- env LAUNCHERS="$launchers" "$root/bench/launch.sh" --inside "$nodes" \
    "$ranks" "$pairs" | tee -a "$results/$name.csv" | tr , ' ' | xargs -L 1 printf '%6s %6s %15s %10s %10s %7.3f\n'
done

plot "$name"
