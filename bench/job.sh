#!/bin/bash
# SPDX-License-Identifier: MIT
# Times pi-estimate against pi-floor (the same MPI calls, nothing else) as
# jobs of N processes, A B A B, and prints and saves, for each N, the median
# wall time of each, the median of the pair-by-pair ratios and the peak
# resident memory of one rank of each. Builds what it needs with setup.sh:
# against MPICH in build/, or with MPI=openmpi against Open MPI in
# build-openmpi/.
#   bench/job.sh                      N = 1 2 4 8 16 cores 4*cores, 10 pairs
#   PAIRS=3 COUNTS="1 2" bench/job.sh  fewer
# Every job starts with the flags the tests give a job (job-flags in the
# build), and those of 256 processes or more also with the flags they give
# big jobs (large-job-flags).
# Writes bench/results/job.csv (job-openmpi.csv) and, with gnuplot, the
# same name with .png.
#   bench/job.sh --abi                 the program built for the MPI standard
#                                      ABI (MPI=abi) against each MPI's own
#                                      build, under that MPI's launcher and
#                                      library, A B A B: N = 1 8 64 256;
#                                      writes bench/results/job-abi.csv
#   bench/job.sh --image DIR           the program on this machine against
#                                      the same in a container image that
#                                      tests/images/image.sh made in DIR,
#                                      started by ch-run under the same
#                                      mpiexec, A B A B: N = 1 8 64; writes
#                                      bench/results/job-image.csv
#   bench/job.sh --plot PNG NAME=CSV...  one plot of several runs' job.csv
#                                        files, as for two releases
set -eu
cd "$(dirname "$0")/.."

# plot PNG TITLE NAME=CSV...: the program and the floor of each run, against
# the processes.
plot() {
  local png=$1 title=$2 lines='' run
  shift 2
  for run; do
    lines="$lines${lines:+, }\"${run#*=}\" using 1:2 skip 1 with linespoints title \"pi-estimate, ${run%%=*}\""
    lines="$lines, \"\" using 1:3 skip 1 with linespoints dashtype 2 title \"pi-floor, ${run%%=*}\""
  done
  gnuplot <<PLOT
set datafile separator ","
set terminal pngcairo size 800,500
set output "$png"
set logscale xy
set xlabel "processes"
set ylabel "median wall time (s)"
set title "$title"
set key top left
plot $lines
PLOT
}
if [ "${1:-}" = --plot ]; then
  png=$2
  shift 2
  plot "$png" "pi-estimate against the floor of its MPI job" "$@"
  exit 0
fi

cores=$(nproc)
pairs=${PAIRS:-10}
counts=${COUNTS:-$(printf '%s\n' 1 2 4 8 16 "$cores" $((4 * cores)) | sort -n -u)}
results=bench/results
mkdir -p "$results"

# use BUILD: the jobs start with BUILD's launcher and flags.
use() {
  launcher=$(sed -n 's/^MPIEXEC_EXECUTABLE:[A-Z]*=//p' "$1/CMakeCache.txt")
  common=$(cat "$1/job-flags")
  large=$(tr ';' ' ' <"$1/large-job-flags")
}

# run PROGRAM N [NAME=VALUE...]: prints "seconds peak-KB" for one job, with
# the settings in its environment (PROGRAM: its words, as a runtime and
# its arguments before the program). The peak is the largest resident set
# among the launcher's descendants, which is a rank's.
run() {
  flags=$common
  [ "$2" -lt 256 ] || flags="$flags $large"
  start=$(date +%s%N)
  # shellcheck disable=SC2086 # one word a flag, and the program's words
  env "${@:3}" /usr/bin/time -f '%M' -o "$results/.time" "$launcher" -n "$2" $flags $1 >/dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) -v kb="$(cat "$results/.time")" 'BEGIN { printf "%.4f %s\n", ns / 1e9, kb }'
}

# time_pairs N A B [NAME=VALUE...]: a warm-up job of each of programs A
# and B (as run takes them; the settings are B's), then $pairs jobs of each,
# A B A B, into $results/.pairs: "A-seconds A-KB B-seconds B-KB" a line.
time_pairs() {
  local n=$1 a=$2 b=$3
  shift 3
  run "$a" "$n" >/dev/null
  run "$b" "$n" "$@" >/dev/null
  : >"$results/.pairs"
  for _ in $(seq "$pairs"); do
    echo "$(run "$a" "$n") $(run "$b" "$n" "$@")" >>"$results/.pairs"
  done
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

if [ "${1:-}" = --abi ]; then
  # Each MPI's own file of the library, which LD_LIBRARY_PATH then names
  # for the ABI's program (as the README tells users).
  MPI=abi ./setup.sh bench >/dev/null
  echo "N,mpi,native_s,abi_s,ratio" >"$results/job-abi.csv"
  printf '%6s %8s %10s %10s %7s\n' N mpi native_s abi_s ratio
  for mpi in mpich openmpi; do
    build=build
    [ "$mpi" = mpich ] || build=build-$mpi
    MPI=$mpi ./setup.sh bench >/dev/null
    use "$build"
    library=$(ls /usr/lib/"$(gcc -print-multiarch)"/libmpi_abi_"$mpi".so.1* | head -n 1)
    mkdir -p "$results/.abi-$mpi"
    ln -sf "$library" "$results/.abi-$mpi/libmpi_abi.so.1"
    abi=("LD_LIBRARY_PATH=$PWD/$results/.abi-$mpi")
    for n in ${COUNTS:-1 8 64 256}; do
      time_pairs "$n" "$build/pi-estimate" build-abi/pi-estimate "${abi[@]}"
      native=$(awk '{ print $1 }' "$results/.pairs" | median)
      abi_s=$(awk '{ print $3 }' "$results/.pairs" | median)
      ratio=$(awk '{ print ($1 > 0) ? $3 / $1 : 1 }' "$results/.pairs" | median)
      echo "$n,$mpi,$native,$abi_s,$ratio" >>"$results/job-abi.csv"
      printf '%6s %8s %10s %10s %7.3f\n' "$n" "$mpi" "$native" "$abi_s" "$ratio"
    done
    rm -rf "$results/.abi-$mpi"
  done
  rm -f "$results/.time" "$results/.pairs"
  echo "wrote $results/job-abi.csv"
  exit 0
fi

if [ "${1:-}" = --image ]; then
  image=$(cd "$2" && pwd)
  ./setup.sh bench >/dev/null
  use build
  # ch-run wants $USER; each container needs the shared-memory setting
  # that the README gives (tests/images/CMakeLists.txt says why).
  export USER=${USER:-$(id -un)}
  container=("ch-run $image/root -- pi-estimate" UCX_POSIX_USE_PROC_LINK=n)
  echo "N,host_s,image_s,ratio,host_rss_kb,image_rss_kb" >"$results/job-image.csv"
  printf '%6s %10s %10s %7s %10s %10s\n' N host_s image_s ratio host_KB image_KB
  for n in ${COUNTS:-1 8 64}; do
    time_pairs "$n" build/pi-estimate "${container[@]}"
    host=$(awk '{ print $1 }' "$results/.pairs" | median)
    in_image=$(awk '{ print $3 }' "$results/.pairs" | median)
    ratio=$(awk '{ print ($1 > 0) ? $3 / $1 : 1 }' "$results/.pairs" | median)
    host_kb=$(awk '{ print $2 }' "$results/.pairs" | median)
    image_kb=$(awk '{ print $4 }' "$results/.pairs" | median)
    echo "$n,$host,$in_image,$ratio,$host_kb,$image_kb" >>"$results/job-image.csv"
    printf '%6s %10s %10s %7.3f %10s %10s\n' "$n" "$host" "$in_image" "$ratio" "$host_kb" "$image_kb"
  done
  rm -f "$results/.time" "$results/.pairs"
  echo "wrote $results/job-image.csv"
  exit 0
fi

build=build name=job
[ "${MPI:-mpich}" != openmpi ] || build=build-openmpi name=job-openmpi
./setup.sh bench >/dev/null
use "$build"

echo "N,program_s,floor_s,ratio,program_rss_kb,floor_rss_kb" >"$results/$name.csv"
printf '%6s %11s %11s %7s %12s %12s\n' N program_s floor_s ratio program_KB floor_KB
for n in $counts; do
  time_pairs "$n" "$build/pi-estimate" "$build/pi-floor"
  program=$(awk '{ print $1 }' "$results/.pairs" | median)
  floor=$(awk '{ print $3 }' "$results/.pairs" | median)
  ratio=$(awk '{ print ($3 > 0) ? $1 / $3 : 1 }' "$results/.pairs" | median)
  program_kb=$(awk '{ print $2 }' "$results/.pairs" | median)
  floor_kb=$(awk '{ print $4 }' "$results/.pairs" | median)
  echo "$n,$program,$floor,$ratio,$program_kb,$floor_kb" >>"$results/$name.csv"
  printf '%6s %11s %11s %7.3f %12s %12s\n' "$n" "$program" "$floor" "$ratio" "$program_kb" "$floor_kb"
done
rm -f "$results/.time" "$results/.pairs"

if command -v gnuplot >/dev/null; then
  plot "$results/$name.png" "pi-estimate against the floor of its MPI job ($cores cores)" "this machine=$results/$name.csv"
  echo "wrote $results/$name.csv and $results/$name.png"
else
  echo "wrote $results/$name.csv (install gnuplot for the plot)"
fi
