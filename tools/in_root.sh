#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs a command in a fresh minimal root of a Debian release, as on a new
# machine of that release, then tears the root down, whatever happens.
#
#   in_root.sh [-g REPOSITORY] [-s DIR] [-t SECONDS] RELEASE -- COMMAND [ARGS...]
#
# RELEASE is a Debian code name (bookworm), number (12) or testing, as
# Debian's own table of its releases says (debian_release.sh). The
# root is debootstrap's minbase from the mirror
# this machine's own apt sources name, unpacked anew for every run. It gets a mount namespace of its
# own, whose root it is (pivot_root, not chroot, so that a user namespace,
# as a container runtime makes, can be made inside), with /proc, /sys, /dev,
# a fresh /run, /tmp and /dev/shm, and a hosts file that names this
# machine. It shares this machine's network, so apt reaches the mirror. With -g,
# a clean clone of REPOSITORY's checked-out commit is made at
# /root/pi-estimate and COMMAND starts there (else in /root). With -s, the
# directory DIR of this machine is /shared in the root, for files to pass
# between roots (as a package built in one and installed in another).
# COMMAND runs as
# root, in a clean environment, in a process namespace of its own, and is
# stopped after SECONDS (3600; timeout's status 124 then);
# its output and status are the script's. When it ends, the kernel kills
# every process left in that namespace; then the root is removed.
#
# Bootstrapped roots are kept in $PI_ROOTS_CACHE (/var/cache/pi-estimate/roots)
# for a day, to save the download; without that cache a run bootstraps.
# Roots of one release made at once share one bootstrap.
# Needs root, and Debian's debootstrap and distro-info-data (installed when
# missing).
set -eu

repository=
shared=
seconds=3600
while getopts g:s:t: option; do
  case $option in
    g) repository=$OPTARG ;;
    s) shared=$(cd "$OPTARG" && pwd) ;;
    t) seconds=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
asked=${1:-}
[ $# -eq 0 ] || shift
[ "${1:-}" = -- ] && shift

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: a root of Debian needs root (debootstrap, mounts)" >&2
  exit 77
fi
# pivot_root is util-linux's on Debian 12 and 13, util-linux-extra's from
# forky's util-linux 2.42 on (a root of forky that makes a root).
missing=
command -v debootstrap >/dev/null || missing=debootstrap
command -v pivot_root >/dev/null || missing="$missing util-linux-extra"
[ -f /usr/share/distro-info/debian.csv ] || missing="$missing distro-info-data"
if [ -n "$missing" ]; then
  # shellcheck disable=SC2086 # one word a package
  "$(dirname "$0")/apt_install.sh" $missing
fi
# The release asked for: its code name, and its number or testing.
found=$("$(dirname "$0")/debian_release.sh" "$asked") || exit 2
release=${found% *} number=${found#* }

root=$(mktemp -d /var/tmp/pi-root-$release.XXXXXX)
# down: kill whatever still runs in the root (its process namespace is
# gone with its first process; this is for a run ended from outside), then
# remove it. Its mounts live only in the mount namespace, which is gone
# with its last process.
down() {
  local pid link again=1 id
  # A signal now (a session stopped as a whole sends one to every process
  # at once) must not cut the clean-up short.
  trap '' INT TERM
  id=$(stat -c %d:%i "$root")
  while [ "$again" -eq 1 ]; do
    again=0
    for link in /proc/[0-9]*/root; do
      pid=${link#/proc/}
      pid=${pid%/root}
      if [ "$(stat -L -c %d:%i "$link" 2>/dev/null)" = "$id" ]; then
        kill -9 "$pid" 2>/dev/null && again=1
      fi
    done
    [ "$again" -eq 0 ] || sleep 0.2
  done
  rm -rf --one-file-system "$root"
  rm -f "$root.log"
}
trap down EXIT
# A signal ends what runs in the background (child: the bootstrap, or the
# root's unshare), and the script.
child=
trap 'kill -KILL "$child" 2>/dev/null; exit 130' INT TERM

cache=${PI_ROOTS_CACHE:-/var/cache/pi-estimate/roots}
archive=$cache/$release-minbase.tar
# One bootstrap of a release at a time: another root of it waits for the
# first's archive rather than fetch the same packages beside it (CI's two
# roots of forky; five CI runs side by side lost downloads from the
# mirror). The lock is let go once the root is unpacked.
if mkdir -p "$cache" 2>/dev/null; then
  exec 8>>"$cache/$release.lock"
  flock 8 &
  child=$!
  wait "$child"
  child=
fi
if [ -n "$(find "$archive" -mmin -1440 2>/dev/null)" ]; then
  tar -xf "$archive" -C "$root"
else
  # The mirror is the one this machine's apt sources name for its own
  # release, read now: the project writes none down.
  mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' | awk '$2 !~ /-/ { print $1; exit }')
  [ -n "$mirror" ] || { echo "in_root.sh: no Debian mirror in this machine's apt sources" >&2; exit 1; }
  # An older debootstrap has no script for a release newer than itself;
  # testing bootstraps as unstable does.
  script=/usr/share/debootstrap/scripts/$release
  [ -e "$script" ] || script=/usr/share/debootstrap/scripts/sid
  # In the background, as the root's unshare below, so that a signal
  # ends it at once rather than once the bootstrap is done.
  debootstrap --variant=minbase "$release" "$root" "$mirror" "$script" >"$root.log" 2>&1 &
  child=$!
  wait "$child" || { tail -n 20 "$root.log" >&2; exit 1; }
  child=
  if [ -d "$cache" ]; then
    tar -cf "$archive.$$" -C "$root" . && mv "$archive.$$" "$archive" || rm -f "$archive.$$"
  fi
fi
exec 8>&-

# Its users (_apt, munge) must reach its files, as on a real machine.
chmod 0755 "$root"
printf '127.0.0.1 localhost %s\n' "$(hostname)" >"$root/etc/hosts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# A mirror may hold a frozen copy of testing, whose Release file has passed
# its Valid-Until date: apt refuses it unless told. Only that release's root
# is told, and it says so.
if [ "$number" = testing ]; then
  echo "in_root.sh: $release: apt accepts an expired Release file in this root (a frozen mirror of testing)" >&2
  echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99expired-release"
fi
work=/root
if [ -n "$repository" ]; then
  git clone -q "$repository" "$root/root/pi-estimate"
  work=/root/pi-estimate
fi

# The root runs in the background, and this shell waits for it, so that a
# signal from outside ends it at once (bash runs a trap only once the
# command in the foreground is over): killing unshare kills every process
# of the root's namespace (--kill-child), and down removes the root.
# (With job control on, the background command does not ignore SIGINT, as
# a script's background commands otherwise do.)
status=0
set -m
unshare --mount --propagation private --pid --kill-child bash -c '
  set -e
  root=$1 work=$2 shared=$3 seconds=$4
  shift 4
  mount --bind "$root" "$root"
  if [ -n "$shared" ]; then
    mkdir -p "$root/shared"
    mount --bind "$shared" "$root/shared"
  fi
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs tmpfs "$root/dev/shm"
  mount -t tmpfs tmpfs "$root/run"
  mount -t tmpfs tmpfs "$root/tmp"
  cd "$root"
  mkdir -p .host
  pivot_root . .host
  umount -l /.host
  rmdir /.host
  # timeout must not be the first process of the namespace (this shell
  # stays that, and reaps what is left to it, so timeout is not its last
  # command, which bash would exec): GNU timeout 9.10 (forky) takes a
  # parent of pid 1 for its own death and exits 125 before it starts the
  # command.
  code=0
  timeout -k 10 "$seconds" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    TERM="${TERM:-dumb}" /bin/sh -c "cd \"\$0\" && exec \"\$@\"" "$work" "$@" || code=$?
  exit "$code"
' in_root "$root" "$work" "$shared" "$seconds" "$@" <&0 &
child=$!
set +m
wait "$child" || status=$?
exit "$status"
