#!/bin/sh
# SPDX-License-Identifier: MIT
# Sets up and builds pi-estimate on Debian (the releases of doc/installing.md), then runs it or its tests:
#   ./setup.sh            install what is missing, build, run a 4-process job
#   ./setup.sh test [..]  install what is missing, build, run the test suite
#                         (further arguments go to ctest, e.g. -L unit)
#   ./setup.sh bench      install what is missing, build with the benchmarks
# against MPICH, in build/; with MPI=openmpi in the environment, against
# Open MPI, in build-openmpi/; with MPI=abi, for the MPI standard ABI, in
# build-abi/ (the rows of tools/mpis). Installs with apt-get, through sudo
# when not root.
set -eu
cd "$(dirname "$0")"

mode=${1:-run}
[ $# -eq 0 ] || shift
case $mode in
  run | test | bench) ;;
  *) echo "usage: [MPI=$(tools/mpi.sh | paste -s -d '|')] $0 [run | test [ctest arguments] | bench]" >&2; exit 2 ;;
esac

# dpkg-dev: dpkg-shlibdeps, which the Debian package (cpack -G DEB) needs,
# and file, which its dependency scan runs (dpkg-dev only recommends it).
packages="cmake make g++ libgtest-dev dpkg-dev file"
# The MPI's build, wrapper, launcher and packages: tools/mpis.
fields=$(tools/mpi.sh "${MPI:-mpich}" build wrapper launcher develop preflags root_flags cmake 2>/dev/null) || {
  echo "$0: MPI is $(tools/mpi.sh | paste -s -d '|'), not $MPI" >&2
  exit 2
}
{ read -r build; read -r wrapper; read -r launcher; read -r develop; read -r preflags; read -r root_flags; read -r more; } <<EOF
$fields
EOF
packages="$packages $develop"
[ "$preflags" != - ] || preflags=
[ "$(id -u)" -ne 0 ] || [ "$root_flags" = - ] || preflags="$root_flags${preflags:+;$preflags}"
[ "$more" != - ] || more=
# The test suite's own tools: ip for the simulated hosts, valgrind for the
# memcheck job, groff to check the manual page, gdb for the stacks of a job
# stopped at its limit, Debian's table of its releases for the release
# check. (Slurm and the network fault tools are for the labels that say
# they need them.)
[ "$mode" != test ] || packages="$packages iproute2 valgrind groff-base gdb distro-info-data"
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
  # shellcheck disable=SC2086 # one word a package
  $as_root tools/apt_install.sh $missing
fi

wrapper=$(command -v "$wrapper" || true)
launcher=$(command -v "$launcher" || true)
cmake -S . -B "$build" ${wrapper:+"-DMPI_CXX_COMPILER=$wrapper"} ${launcher:+"-DMPIEXEC_EXECUTABLE=$launcher"} \
  ${preflags:+"-DMPIEXEC_PREFLAGS=$preflags"} $benchmarks ${more:+"$more"}
cmake --build "$build" --parallel "$(nproc)"

case $mode in
  run)
    launcher=$(sed -n 's/^MPIEXEC_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
    # shellcheck disable=SC2046 # one word a flag
    exec "$launcher" $(cat "$build/job-flags") -n 4 "$build/pi-estimate"
    ;;
  test) exec ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@" ;;
esac
