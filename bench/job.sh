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
# big jobs (large-job-flags); with BIG_FLAGS set, the first program's
# (pi-estimate with the defaults) take those in its place (BIG_FLAGS= for
# none), so that a row weighs the big jobs' flags too.
# Writes bench/results/job.csv (job-openmpi.csv) and, with gnuplot, the
# same name with .png.
#   bench/job.sh --abi                 the program built for the MPI standard
#                                      ABI (MPI=abi) against each MPI's own
#                                      build, under that MPI's launcher (the
#                                      ABI's program loading that MPI's
#                                      library itself), A B A B: N = 1 8 64
#                                      256;
#                                      writes bench/results/job-abi.csv
#   bench/job.sh --image DIR           the program on this machine against
#                                      the same in a container image that
#                                      tools/image.sh made in DIR,
#                                      started by ch-run under the same
#                                      mpiexec, A B A B: N = 1 8 64; writes
#                                      bench/results/job-image.csv; for an
#                                      image of the standard ABI's package
#                                      (with both MPIs or none), the ABI's
#                                      program under each MPI's launcher,
#                                      which it loads the library of:
#                                      bench/results/job-image-abi.csv
#   bench/job.sh --plot PNG NAME=CSV...  one plot of several runs' job.csv
#                                        files, as for two releases
#   bench/job.sh --plot-startup PNG NAME=CSV...  the same of --startup's
#                                        files: defaults, the tests'
#                                        settings and /bin/true by size
#   bench/job.sh --startup             what a job's start costs, and what
#                                      each setting of the MPI's
#                                      dependencies saves: pi-estimate
#                                      with the default settings against
#                                      each setting, the tests' settings
#                                      (job-environment), the launcher
#                                      starting /bin/true, and pi-floor
#                                      with the tests' settings, A B A B:
#                                      N = 1 64 256 1000 (PAIRS for fewer
#                                      than 256, BIG_PAIRS, 3, from 256;
#                                      ROWS="tests true" for those rows
#                                      alone);
#                                      writes bench/results/startup.csv
#                                      (startup-openmpi.csv), with each
#                                      job's CPU seconds, and startup-
#                                      limit.csv: the tests' job against
#                                      its limit, the launcher's start
#                                      (/bin/true) plus N times one
#                                      process's CPU over the cores (needs
#                                      N = 1); with gnuplot a .png beside
#                                      it
set -eu
cd "$(dirname "$0")/.."

# plot_lines PNG TITLE LINES [SETTINGS]: gnuplot's LINES (a plot command's
# list, of CSV files) as median wall time against the processes, both
# logarithmic; SETTINGS, gnuplot's commands, after the usual ones.
plot_lines() {
  gnuplot <<PLOT
set datafile separator ","
set terminal pngcairo size 800,500
set output "$1"
set logscale xy
set xlabel "processes"
set ylabel "median wall time (s)"
set title "$2"
set key top left
${4:-}
plot $3
PLOT
}

# row_files CSV PREFIX: of a CSV of --startup, each setting's cells in a
# file of its own, PREFIX-SETTING (N,seconds), and those of the defaults
# (measured beside the tests' settings) in PREFIX-defaults: gnuplot joins
# the points of a file, where a filter of one file's rows leaves gaps.
row_files() {
  awk -F, -v out="$2" 'NR > 1 { print $1 "," $4 > out "-" $2 }
                       $2 == "tests" { print $1 "," $3 > out "-defaults" }' "$1"
}

# plot PNG TITLE NAME=CSV...: the program and the floor of each run, against
# the processes.
plot() {
  local png=$1 title=$2 lines='' run
  shift 2
  for run; do
    lines="$lines${lines:+, }\"${run#*=}\" using 1:2 skip 1 with linespoints title \"pi-estimate, ${run%%=*}\""
    lines="$lines, \"\" using 1:3 skip 1 with linespoints dashtype 2 title \"pi-floor, ${run%%=*}\""
  done
  plot_lines "$png" "$title" "$lines"
}
if [ "${1:-}" = --plot ]; then
  png=$2
  shift 2
  plot "$png" "pi-estimate against the floor of its MPI job" "$@"
  exit 0
fi
# --plot-startup PNG NAME=CSV...: of each run of --startup, a colour, the
# defaults, the tests' settings (dashed) and the launcher starting /bin/true
# (dotted), against the processes.
if [ "${1:-}" = --plot-startup ]; then
  png=$2 lines='' colour=0
  shift 2
  rows=$(mktemp -d)
  trap 'rm -rf "$rows"' EXIT
  for run; do
    colour=$((colour + 1))
    row_files "${run#*=}" "$rows/$colour"
    lines="$lines${lines:+, }\"$rows/$colour-defaults\" using 1:2 with linespoints lc $colour dt 1 title \"${run%%=*}\""
    lines="$lines, \"$rows/$colour-tests\" using 1:2 with linespoints lc $colour dt 2 notitle"
    lines="$lines, \"$rows/$colour-true\" using 1:2 with linespoints lc $colour dt 3 notitle"
  done
  plot_lines "$png" "The start of a job: defaults (solid), the tests' settings (dashed), /bin/true (dotted)" "$lines" \
    "set terminal pngcairo size 1000,560
set key outside right top noenhanced
set xrange [0.8:1300]"
  exit 0
fi

cores=$(nproc)
pairs=${PAIRS:-10}
job_limit=${JOB_LIMIT:-1200}
counts=${COUNTS:-$(printf '%s\n' 1 2 4 8 16 "$cores" $((4 * cores)) | sort -n -u)}
results=bench/results
mkdir -p "$results"
# The jobs' scratch files, gone however the run ends.
trap 'rm -f "$results/.time" "$results/.cpu" "$results/.pairs" "$results/.cpus"' EXIT

# use BUILD: the jobs start with BUILD's launcher and flags.
use() {
  launcher=$(sed -n 's/^MPIEXEC_EXECUTABLE:[A-Z]*=//p' "$1/CMakeCache.txt")
  common=$(cat "$1/job-flags")
  large=$(tr ';' ' ' <"$1/large-job-flags")
}

# run PROGRAM N [NAME=VALUE...]: prints "seconds peak-KB" for one job, with
# the settings in its environment (PROGRAM: its words, as a runtime and
# its arguments before the program), and adds a line of the job's CPU
# seconds (user and system, of the launcher and every process under it)
# to $results/.cpus. The peak is the largest resident set among the
# launcher's descendants, which is a rank's.
# A job that fails or outlasts $JOB_LIMIT seconds (1200) stops the run.
# (The CPU seconds are bash's, to the millisecond: GNU time's are to the
# hundredth, too coarse for one process, whose cost the start-up limit
# multiplies by N.)
run() {
  local TIMEFORMAT='%3U %3S'
  flags=$common
  [ "$2" -lt 256 ] || flags="$flags $large"
  start=$(date +%s%N)
  # shellcheck disable=SC2086 # one word a flag, and the program's words
  if ! { time env "${@:3}" /usr/bin/time -f '%M' -o "$results/.time" timeout -k 10 "$job_limit" \
    "$launcher" -n "$2" $flags $1 >/dev/null 2>&3; } 3>&2 2>"$results/.cpu"; then
    echo "$0: a job of $2 failed or passed its limit of $job_limit s (JOB_LIMIT): $launcher -n $2 $flags $1" >&2
    return 1
  fi
  end=$(date +%s%N)
  awk '{ printf "%.3f\n", $1 + $2 }' "$results/.cpu" >>"$results/.cpus"
  awk -v ns=$((end - start)) '{ printf "%.4f %s\n", ns / 1e9, $1 }' "$results/.time"
}

# time_pairs N A B [NAME=VALUE...]: a warm-up job of each of programs A
# and B (as run takes them; the settings are B's), then $pairs jobs of each,
# A B A B, into $results/.pairs: "A-seconds A-KB B-seconds B-KB" a line
# (and their CPU seconds into $results/.cpus, A's and B's in turn).
time_pairs() {
  local n=$1 a=$2 b=$3
  shift 3
  run_a "$a" "$n" >/dev/null
  run "$b" "$n" "$@" >/dev/null
  : >"$results/.pairs"
  : >"$results/.cpus"
  local first second
  for _ in $(seq "$pairs"); do
    first=$(run_a "$a" "$n")
    second=$(run "$b" "$n" "$@")
    echo "$first $second" >>"$results/.pairs"
  done
}

# run_a PROGRAM N: run, for program A, whose big jobs start with $BIG_FLAGS
# in place of the build's big-job flags where that is set.
run_a() {
  local large=${BIG_FLAGS-$large}
  run "$@"
}

# cpu_medians: of $results/.cpus, "A-CPU-seconds B-CPU-seconds".
cpu_medians() {
  awk 'NR % 2 == 1' "$results/.cpus" | median
  awk 'NR % 2 == 0' "$results/.cpus" | median
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# medians: of the pairs in $results/.pairs, "A-seconds B-seconds ratio
# A-KB B-KB", the ratio the median of the pair-by-pair ratios.
medians() {
  local c
  for c in 1 3; do awk -v c=$c '{ print $c }' "$results/.pairs" | median; done
  awk '{ print ($1 > 0) ? $3 / $1 : 1 }' "$results/.pairs" | median
  for c in 2 4; do awk -v c=$c '{ print $c }' "$results/.pairs" | median; done
}

# use_mpi MPI: that MPI's own build, made by setup.sh, and its launcher.
use_mpi() {
  build=$(tools/mpi.sh "$1" build)
  MPI=$1 ./setup.sh bench >/dev/null
  use "$build"
}

if [ "${1:-}" = --abi ]; then
  MPI=abi ./setup.sh bench >/dev/null
  echo "N,mpi,native_s,abi_s,ratio" >"$results/job-abi.csv"
  printf '%6s %8s %10s %10s %7s\n' N mpi native_s abi_s ratio
  for mpi in mpich openmpi; do
    use_mpi "$mpi"
    for n in ${COUNTS:-1 8 64 256}; do
      time_pairs "$n" "$build/pi-estimate" "$(tools/mpi.sh abi build)/pi-estimate"
      read -r native abi_s ratio _ _ <<<"$(medians | tr '\n' ' ')"
      echo "$n,$mpi,$native,$abi_s,$ratio" >>"$results/job-abi.csv"
      printf '%6s %8s %10s %10s %7.3f\n' "$n" "$mpi" "$native" "$abi_s" "$ratio"
    done
  done
  echo "wrote $results/job-abi.csv"
  exit 0
fi

if [ "${1:-}" = --image ]; then
  image=$(cd "$2" && pwd)
  # ch-run wants $USER; each container needs the shared-memory setting
  # that the README gives (tests/images/CMakeLists.txt says why).
  export USER=${USER:-$(id -un)}
  binds='' name=job-image mpis=mpich program=build/pi-estimate
  # The standard ABI's image, with both MPIs or none: the ABI's program
  # under each MPI's launcher, whose library it loads on both sides, the
  # ranks of the one host in one namespace (--join-ct), as doc/images.md
  # advises for MPICH 5. The one with none runs on the host's libraries.
  join=
  case $(cat "$image/mpi") in
    abi | no-mpi)
      MPI=abi ./setup.sh bench >/dev/null
      name=job-image-abi mpis="mpich openmpi" program=$(tools/mpi.sh abi build)/pi-estimate join=1 ;;
  esac
  libraries=/usr/lib/$(gcc -print-multiarch)
  [ "$(cat "$image/mpi")" != no-mpi ] || binds="-b $libraries:$libraries"
  echo "N,mpi,host_s,image_s,ratio,host_rss_kb,image_rss_kb" >"$results/$name.csv"
  printf '%6s %8s %10s %10s %7s %10s %10s\n' N mpi host_s image_s ratio host_KB image_KB
  for mpi in $mpis; do
    use_mpi "$mpi"
    for n in ${COUNTS:-1 8 64}; do
      container=("ch-run ${join:+--join-ct=$n} $binds $image/root -- pi-estimate" UCX_POSIX_USE_PROC_LINK=n)
      time_pairs "$n" "$program" "${container[@]}"
      read -r host in_image ratio host_kb image_kb <<<"$(medians | tr '\n' ' ')"
      echo "$n,$mpi,$host,$in_image,$ratio,$host_kb,$image_kb" >>"$results/$name.csv"
      printf '%6s %8s %10s %10s %7.3f %10s %10s\n' "$n" "$mpi" "$host" "$in_image" "$ratio" "$host_kb" "$image_kb"
    done
  done
  echo "wrote $results/$name.csv"
  exit 0
fi

if [ "${1:-}" = --startup ]; then
  build=$(tools/mpi.sh "${MPI:-mpich}" build) name=startup
  [ "${MPI:-mpich}" = mpich ] || name=startup-$MPI
  ./setup.sh bench >/dev/null
  use "$build"
  read -r -a tests <"$build/job-environment" || true
  # Each candidate: its name in the table, then its settings. Each MPI's
  # own lead besides the shared ones: Open MPI without its libfabric
  # transport, MPICH 5 sleeping rather than yielding as it waits.
  candidates=("ucx_mem_events_no UCX_MEM_EVENTS=no" "hwloc_no_io HWLOC_COMPONENTS=-pci,-linuxio")
  # MPICH's throttle is what its own CI sets for jobs of more ranks than
  # cores; skip_pmi_barrier leaves out the launcher's barrier in MPI_Init.
  if [ "${MPI:-mpich}" = openmpi ]; then
    candidates+=("btl_no_ofi OMPI_MCA_btl=^ofi")
  else
    candidates+=("heavy_yield MPIR_CVAR_ENABLE_HEAVY_YIELD=1"
      "throttle MPIR_CVAR_POLLS_BEFORE_YIELD=1 MPIR_CVAR_CH4_PROGRESS_THROTTLE=true MPIR_CVAR_CH4_PROGRESS_THROTTLE_NO_PROGRESS_COUNT=1"
      "skip_pmi_barrier MPIR_CVAR_INIT_SKIP_PMI_BARRIER=1")
  fi
  echo "N,setting,default_s,setting_s,ratio,default_cpu_s,setting_cpu_s" >"$results/$name.csv"
  printf '%6s %18s %10s %10s %7s %9s %9s\n' N setting default_s setting_s ratio cpu_def cpu_set
  # row N NAME PROGRAM [NAME=VALUE...]: pi-estimate with the defaults
  # against PROGRAM with the settings, as jobs of N.
  row() {
    local n=$1 what=$2 program=$3
    shift 3
    case " ${ROWS:-$what} " in *" $what "*) ;; *) return 0 ;; esac
    time_pairs "$n" "$build/pi-estimate" "$program" "$@"
    read -r default setting ratio _ _ <<<"$(medians | tr '\n' ' ')"
    read -r default_cpu setting_cpu <<<"$(cpu_medians | tr '\n' ' ')"
    echo "$n,$what,$default,$setting,$ratio,$default_cpu,$setting_cpu" >>"$results/$name.csv"
    printf '%6s %18s %10s %10s %7.3f %9s %9s\n' "$n" "$what" "$default" "$setting" "$ratio" "$default_cpu" "$setting_cpu"
  }
  for n in ${COUNTS:-1 64 256 1000}; do
    pairs=${PAIRS:-10}
    [ "$n" -lt 256 ] || pairs=${BIG_PAIRS:-3}
    for candidate in "${candidates[@]}"; do
      # shellcheck disable=SC2086 # the name, then one word a setting
      row "$n" ${candidate%% *} "$build/pi-estimate" ${candidate#* }
    done
    row "$n" tests "$build/pi-estimate" "${tests[@]}"
    row "$n" true /bin/true
    row "$n" floor_tests "$build/pi-floor" "${tests[@]}"
  done
  # The limit of a job of N: the launcher's own start (its row of
  # /bin/true) and N ranks' own start, at what one process of the tests'
  # settings costs in CPU, shared out over the cores; the job with the
  # tests' settings against it. Needs the rows of N = 1.
  awk -F, -v cores="$cores" 'NR > 1 { cell[$1 "," $2] = $4; cpu[$1 "," $2] = $7; if (!seen[$1]++) order[++n] = $1 }
    END {
      print "N,job_s,job_cpu_s,limit_s,job_over_limit"
      one = cpu["1,tests"]
      for (i = 1; i <= n; i++) {
        k = order[i]
        if (one == "" || cell[k ",tests"] == "" || cell[k ",true"] == "") continue
        limit = one * k / (k < cores ? k : cores) + cell[k ",true"]
        printf "%s,%s,%s,%.4f,%.3f\n", k, cell[k ",tests"], cpu[k ",tests"], limit, cell[k ",tests"] / limit
      }
    }' "$results/$name.csv" >"$results/$name-limit.csv"
  column -s, -t "$results/$name-limit.csv" 2>/dev/null || cat "$results/$name-limit.csv"
  if command -v gnuplot >/dev/null; then
    rows=$(mktemp -d)
    row_files "$results/$name.csv" "$rows/row"
    lines="\"$rows/row-defaults\" using 1:2 with linespoints title \"default\""
    # shellcheck disable=SC2013 # one word a name
    for what in $(awk -F, 'NR > 1 && !seen[$2]++ { print $2 }' "$results/$name.csv"); do
      lines="$lines, \"$rows/row-$what\" using 1:2 with linespoints title \"$what\""
    done
    plot_lines "$results/$name.png" "The start of a job of pi-estimate, by setting ($cores cores)" "$lines" \
      "set key noenhanced"
    rm -rf "$rows"
    echo "wrote $results/$name.csv, $results/$name-limit.csv and $results/$name.png"
  else
    echo "wrote $results/$name.csv and $results/$name-limit.csv (install gnuplot for the plot)"
  fi
  exit 0
fi

build=$(tools/mpi.sh "${MPI:-mpich}" build) name=job
[ "${MPI:-mpich}" = mpich ] || name=job-$MPI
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

if command -v gnuplot >/dev/null; then
  plot "$results/$name.png" "pi-estimate against the floor of its MPI job ($cores cores)" "this machine=$results/$name.csv"
  echo "wrote $results/$name.csv and $results/$name.png"
else
  echo "wrote $results/$name.csv (install gnuplot for the plot)"
fi
