#!/bin/sh
# SPDX-License-Identifier: MIT
# Sets up and builds pi-estimate on Debian 12, 13 or testing, then runs it or its tests:
#   ./setup.sh            install what is missing, build, run a 4-process job
#   ./setup.sh test [..]  install what is missing, build, run the test suite
#                         (further arguments go to ctest, e.g. -L unit)
#   ./setup.sh bench      install what is missing, build with the benchmarks
# against MPICH, in build/; with MPI=openmpi in the environment, against
# Open MPI, in build-openmpi/; with MPI=abi, for the MPI standard ABI, in
# build-abi/ (MPICH 5 or Open MPI 6: Debian testing), run with MPICH's
# library and launcher. Installs with apt-get, through sudo when not root.
set -eu
cd "$(dirname "$0")"

mode=${1:-run}
[ $# -eq 0 ] || shift
case $mode in
  run | test | bench) ;;
  *) echo "usage: [MPI=mpich|openmpi|abi] $0 [run | test [ctest arguments] | bench]" >&2; exit 2 ;;
esac

# dpkg-dev: dpkg-shlibdeps, which the Debian package (cpack -G DEB) needs,
# and file, which its dependency scan runs (dpkg-dev only recommends it).
packages="cmake make g++ libgtest-dev dpkg-dev file"
# Name the MPI's own wrapper and launcher: Debian's generic mpicxx and
# mpiexec follow the machine's alternatives and switch to Open MPI as soon
# as that is installed too.
case ${MPI:-mpich} in
  mpich)
    packages="$packages mpich libmpich-dev"
    build=build wrapper=mpicxx.mpich launcher=mpiexec.mpich
    preflags='' ;;
  openmpi)
    packages="$packages openmpi-bin libopenmpi-dev"
    build=build-openmpi wrapper=mpicxx.openmpi launcher=mpiexec.openmpi
    # Open MPI refuses more ranks than cores, and root, unless told.
    preflags=--oversubscribe
    [ "$(id -u)" -ne 0 ] || preflags="--allow-run-as-root;$preflags" ;;
  abi)
    packages="$packages mpich libmpich-dev"
    build=build-abi wrapper=mpicxx.mpich launcher=mpiexec.mpich
    preflags='' abi=-DPI_ESTIMATE_MPI_ABI=ON ;;
  *) echo "$0: MPI is mpich, openmpi or abi, not $MPI" >&2; exit 2 ;;
esac
# The test suite's own tools: ip for the simulated hosts, valgrind for the
# memcheck job, groff to check the manual page, gdb for the stacks of a job
# stopped at its limit. (Slurm and the network fault tools are for the
# labels that say they need them.)
[ "$mode" != test ] || packages="$packages iproute2 valgrind groff-base gdb"
benchmarks=
if [ "$mode" = bench ]; then
  packages="$packages libbenchmark-dev time"
  benchmarks=-DPI_ESTIMATE_BENCHMARKS=ON
fi
missing=
for package in $packages; do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q ' installed$' || missing="$missing $package"
done
if [ -n "$missing" ]; then
  as_root=
  [ "$(id -u)" -eq 0 ] || as_root=sudo
  echo "setup.sh: installing$missing"
  $as_root apt-get update -q
  # shellcheck disable=SC2086 # one word a package
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing
fi

wrapper=$(command -v "$wrapper" || true)
launcher=$(command -v "$launcher" || true)
cmake -S . -B "$build" ${wrapper:+"-DMPI_CXX_COMPILER=$wrapper"} ${launcher:+"-DMPIEXEC_EXECUTABLE=$launcher"} \
  ${preflags:+"-DMPIEXEC_PREFLAGS=$preflags"} $benchmarks ${abi:-}
cmake --build "$build" --parallel "$(nproc)"

case $mode in
  run)
    launcher=$(sed -n 's/^MPIEXEC_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
    # shellcheck disable=SC2046 # one word a flag
    exec "$launcher" $(cat "$build/job-flags") -n 4 "$build/pi-estimate"
    ;;
  test) exec ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@" ;;
esac
