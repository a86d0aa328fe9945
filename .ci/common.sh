# SPDX-License-Identifier: MIT
# shellcheck shell=sh
# What CI's steps share, on this machine and in the roots of each release
# (sourced by .ci/run and .ci/root).

# ci_step TEXT: says which step begins, and how long CI has run so far.
# Where CI_TIMES names a directory, the step's start is also recorded there
# (a line "SECONDS-SINCE-1970 PLACE: TEXT" in steps.PLACE, PLACE being where
# CI runs: this machine, or a root or node of a release), for ci_summary.
ci_start=${ci_start:-$(date +%s)}
ci_place=${ci_place:-machine}
ci_step() {
  now=$(date +%s)
  echo "ci: [$((now - ci_start)) s] $*"
  [ -z "${CI_TIMES:-}" ] || echo "$now $ci_place: $*" >>"$CI_TIMES/steps.$ci_place"
}

# ci_record_tests DIR: each test of DIR's last ctest run, as "SECONDS NAME
# (PLACE, DIR)" in CI_TIMES/tests, from CTest's own log of the run.
ci_record_tests() {
  [ -n "${CI_TIMES:-}" ] && [ -f "$1/Testing/Temporary/LastTest.log" ] || return 0
  awk -v where="($ci_place, $1)" '/^[0-9]+\/[0-9]+ Test: / { name = $NF }
    /^Test time = / && name != "" { print $4, name, where; name = "" }' \
    "$1/Testing/Temporary/LastTest.log" >>"$CI_TIMES/tests"
}

# ci_end: the end of this place's last step, for ci_summary.
ci_end() {
  [ -z "${CI_TIMES:-}" ] || echo "$(date +%s) $ci_place: end" >>"$CI_TIMES/steps.$ci_place"
}

# ci_summary DIR: the seconds of every step recorded in DIR, in the order
# they started (a step lasts until the next one of its place, the last one
# until its place's end or now), and the 15 slowest tests of the whole run.
ci_summary() {
  echo "ci: seconds of each step"
  for steps in "$1"/steps.*; do
    [ -f "$steps" ] || continue
    awk -v now="$(date +%s)" 'NR > 1 { print start, $1 - start, text }
      { start = $1; $1 = ""; text = substr($0, 2) }
      END { if (text !~ /: end$/) print start, now - start, text }' "$steps"
  done | sort -k1,1 -n -s | awk '{ $1 = ""; printf "ci: %6d %s\n", $2, substr($0, length($2) + 3) }'
  echo "ci: the 15 slowest tests (seconds, name, place and build)"
  [ ! -f "$1/tests" ] || sort -k1,1 -g -r "$1/tests" | head -n 15 | sed 's/^/ci: /'
  echo "ci: $(($(date +%s) - ci_start)) s in all"
}

# ci_locked COMMAND...: COMMAND (a program or a function of these) while no
# other run of CI on this machine holds the lock: runs side by side
# (.ci/soak ci) share the machine's packages, which apt changes one at a
# time and which the package steps install, run and remove. What COMMAND
# starts does not hold the lock (a daemon an install starts would keep it
# for good); a COMMAND inside one that holds it goes on at once.
ci_locked() (
  if [ -z "${ci_lock_held:-}" ]; then
    exec 9>>/tmp/pi-estimate-ci.lock
    flock 9
    ci_lock_held=1
  fi
  "$@" 9>&-
  # Not the subshell's last command, which sh would exec, closing the lock.
  :
)

# ci_install PACKAGE...: the Debian packages CI needs beyond the set-up's.
ci_install() {
  ci_locked tools/apt_install.sh "$@"
}

# ci_install_unstable PACKAGE...: PACKAGEs from Debian unstable, and all
# they need from the release itself: unstable's source is added from the
# mirror the release's own sources name, pinned below every package but
# these.
ci_install_unstable() {
  mirror=$(sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\) .*/\2/p; s/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list \
    /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
  [ -n "$mirror" ] || { echo "ci: no Debian mirror in this release's apt sources" >&2; return 1; }
  echo "deb $mirror sid main" >/etc/apt/sources.list.d/unstable.list
  {
    printf 'Package: *\nPin: release n=sid\nPin-Priority: -10\n'
    for wanted; do
      printf '\nPackage: %s\nPin: release n=sid\nPin-Priority: 500\n' "$wanted"
    done
  } >/etc/apt/preferences.d/unstable
  ci_install --no-install-recommends "$@"
}

# ci_cluster_packages: a real Slurm for the slurm tests (the tests start its
# daemons themselves), with the PMIx library its srun --mpi=pmix loads, and
# delay, loss and partitions between the simulated hosts for the netfaults
# tests.
ci_cluster_packages() {
  for daemon in slurmctld slurmd srun munged; do
    command -v "$daemon" >/dev/null || { ci_install slurmctld slurmd slurm-client munge; break; }
  done
  dpkg-query -W -f='${Status}\n' libpmix-dev 2>/dev/null | grep -q ' installed$' || ci_install libpmix-dev
  for tool in nft vde_switch wirefilter ping; do
    command -v "$tool" >/dev/null || { ci_install nftables vde-switch vde-wirefilter iputils-ping; break; }
  done
}

# ci_background NAME COMMAND...: COMMAND (a function too) in the
# background, its output in NAME.log, its pid in NAME.pid and, as it ends,
# its status in NAME.status; ci_wait NAME waits for it (in this shell,
# its parent: not in a command substitution) and sets ci_status to that
# status ("none (killed)" where it left none). The shell's own memory of
# a background job's status is lost once another child of it takes the
# same pid, which on a busy machine (32768 ids) comes within a minute,
# and wait then says another's status or 127.
ci_background() {
  ci_job=$1
  shift
  (code=0; "$@" || code=$?; echo "$code" >"$ci_job.status") >"$ci_job.log" 2>&1 </dev/null &
  echo "$!" >"$ci_job.pid"
}
ci_wait() {
  wait "$(cat "$1.pid")" 2>/dev/null || true
  # shellcheck disable=SC2034 # for the caller
  ci_status=$(cat "$1.status" 2>/dev/null) || ci_status="none (killed)"
}

# ci_test MUST DIR CTEST-ARGUMENTS...: ctest (or, with DIR "setup", the
# README's test command), failing as well when a case whose name starts
# with one of MUST (as slurm|netfaults) was skipped: on a user's machine
# those cases may skip for want of a component, here CI has installed it.
# Only a case that skips for a known fault of the release's own packages
# ("skipped: known fault ID ...", which no install can mend), whose record
# in tests/known_faults.txt lets that case skip, may skip, and is listed
# with its reason.
# With CI_ROUNDS set to N above 1, each test runs N times in a row and
# must pass every time (a soak of the suite: .ci/soak).
# (Under set -e, a failing command in the braces would end them before the
# status is written: hence the "|| code=".)
ci_test() {
  must=$1
  shift
  log=$(mktemp)
  ci_where=$1
  shift
  [ "${CI_ROUNDS:-1}" -le 1 ] || set -- --repeat "until-fail:$CI_ROUNDS" "$@"
  if [ "$ci_where" = setup ]; then
    dir=$(tools/mpi.sh "${MPI:-mpich}" build)
    { code=0; ./setup.sh test "$@" 2>&1 || code=$?; echo "$code" >"$log.status"; } | tee "$log"
  else
    dir=$ci_where
    { code=0; ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" "$@" 2>&1 || code=$?
      echo "$code" >"$log.status"; } | tee "$log"
  fi
  status=$(cat "$log.status")
  ci_record_tests "$dir"
  skipped=$(sed -n -E "s/^[[:space:]]*[0-9]+ - (($must)_[^ ]*) \(Skipped\).*/\1/p" "$log")
  rm -f "$log" "$log.status"
  [ "$status" -eq 0 ] || exit "$status"
  unexpected='' known=''
  for name in $skipped; do
    # The case's own line, from ctest's log of the run.
    why=$(awk -v name="$name" '$0 ~ "^[0-9]+/[0-9]+ Test: " && $NF == name { on = 1; next }
      on && /^skipped: / { print; exit } on && /^<end of output>$/ { exit }' "$dir/Testing/Temporary/LastTest.log")
    # "skipped: known fault ID: ...", ID a record of tests/known_faults.txt
    # that lets this test skip.
    id=$(printf '%s\n' "$why" | sed -n 's/^skipped: known fault \([a-z0-9-]*\)[ :].*/\1/p')
    if [ -n "$id" ] && ci_fault_allows_skip "$id" "$name"; then
      echo "ci: skipped for the known fault $id: $name"
      known=$(printf '%s\n%s' "$known" "${why#skipped: }" | sort -u)
    else
      unexpected="$unexpected $name"
    fi
  done
  printf '%s\n' "$known" | sed '/^$/d; s/^/ci: /'
  if [ -n "$unexpected" ]; then
    echo "ci: these cases were skipped, and must run here:"
    # shellcheck disable=SC2086 # one word a name
    printf '%s\n' $unexpected
    exit 1
  fi
}

# ci_fault_allows_skip ID NAME: tests/known_faults.txt has a record ID
# that lets the test NAME skip.
ci_fault_allows_skip() {
  [ "$(tests/known_fault.sh "$1" Accepts)" = skip ] || return 1
  tests=$(tests/known_fault.sh "$1" Tests)
  [ -n "$tests" ] && printf '%s\n' "$2" | grep -E -q -e "$tests"
}

# ci_large_test MUST DIR [LABELS [CTEST-ARGUMENTS...]]: ci_test, without
# the tests of any of LABELS (as hosts|slurm), nor the big jobs on a
# machine of fewer than 8 cores or where CI_NO_LARGE is set.
ci_large_test() {
  large=large
  if [ -n "${CI_NO_LARGE:-}" ]; then
    echo "ci: skipping the tests labelled large here (CI_NO_LARGE)"
  elif [ "$(nproc)" -ge 8 ]; then
    large=
  else
    echo "ci: $(nproc) cores, fewer than 8: skipping the tests labelled large"
  fi
  must=$1 dir=$2 out=${3:-}
  shift 2
  [ $# -eq 0 ] || shift
  [ -z "$large" ] || out=${out:+$out|}$large
  if [ -n "$out" ]; then
    ci_test "$must" "$dir" -LE "^($out)\$" "$@"
  else
    ci_test "$must" "$dir" "$@"
  fi
}

# The job sizes between 8 and 64, for ctest -E where this MPI has run every
# size with another build of the program, and this build (its binding)
# every size under another MPI: the arithmetic of each size is the unit
# tests', and an MPI's handling of each size its own build's. The sizes 1
# to 8 and 64 stay, and are nearly all of a binding's or a library's paths
# (a job of one, of a few, of more ranks than cores); 9 to 32 are four
# fifths of the job sizes' CPU (86 s under MPICH 4.0.2 on 2 cores).
# shellcheck disable=SC2034 # for .ci/run and .ci/root
ci_seen_sizes='^pi_np_(9|[1-5][0-9]|6[0-3])$'

# ci_suite MUST [LABELS]: the README's test command (ci_test), for the MPI
# that $MPI names (MPICH by default), without the tests of any of LABELS.
ci_suite() {
  ci_large_test "$1" setup "${2:-}"
}

# ci_package [-n] BUILD-DIR LAUNCHER...: the build's Debian package made;
# lintian has nothing to say about it (no error, warning or note; it always
# complains about running as root), but with -n, where this release's
# lintian has passed the same package on CI's own machine; its version is
# the project's; then it is installed and run as a 2-process job under
# LAUNCHER. The caller removes it (with ci_locked, where it has to be
# gone before another run of CI installs one).
ci_package() {
  ci_locked ci_package_locked "$@"
}
ci_package_locked() {
  lintian=1
  [ "$1" != -n ] || { lintian=; shift; }
  build=$1
  shift
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  (cd "$build" && cpack -G DEB)
  package=$(ls "$build"/pi-estimate*_"${version}"_amd64.deb)
  dpkg-deb -f "$package" Package Version Depends Maintainer Conflicts Replaces
  if [ -n "$lintian" ]; then
    # Its own dependencies are all it runs with; what they recommend (a
    # hundred packages more in a minimal root) it does not use.
    command -v lintian >/dev/null || ci_install --no-install-recommends lintian
    echo "ci: lintian $package"
    findings=$(lintian --fail-on error,warning "$package" 2>&1 | grep -v '^running with root privileges is not recommended!$' || true)
    if [ -n "$findings" ]; then
      printf '%s\n' "$findings"
      exit 1
    fi
  fi
  tests/check_release.sh versions "$version" . "$package"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./$package"
  tests/check_run.sh --stdout tests/golden/job_stdout.txt --stderr /dev/null -- "$@" -n 2 /usr/bin/pi-estimate
}

# ci_images [--no-mpi] RELEASE BUILD MUST PACKAGE...: the container
# runtimes' PACKAGEs installed; an image of RELEASE made
# (tools/image.sh, with --no-mpi one that holds none) of the Debian
# package in BUILD, which ci_package made, where every user reaches it;
# and the tests labelled images run against it, none of MUST skipped (as
# for ci_test). Then BUILD is as before, and the image gone; but with
# ci_image_keep set, BUILD stays configured with the image, and $ci_image
# names it, for the caller to run more rows and remove.
ci_images() {
  no_mpi=
  [ "$1" != --no-mpi ] || { no_mpi=$1; shift; }
  image_release=$1 build=$2 must=$3
  shift 3
  ci_install --no-install-recommends "$@"
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  image=$(mktemp -d "/var/tmp/pi-image-$image_release.XXXXXX")
  chmod 0755 "$image"
  # shellcheck disable=SC2086 # none or one flag
  tools/image.sh $no_mpi "$image_release" "$(ls "$build"/pi-estimate*_"${version}"_amd64.deb)" "$image"
  cmake -S . -B "$build" -DPI_ESTIMATE_IMAGE="$image"
  ci_test "$must" "$build" -L '^images$'
  if [ -n "${ci_image_keep:-}" ]; then
    # shellcheck disable=SC2034 # the caller's
    ci_image=$image
    return
  fi
  cmake -S . -B "$build" -DPI_ESTIMATE_IMAGE= >/dev/null
  rm -rf "$image"
}
