#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs Debian packages as setup.sh, CI and the tools do: apt-get update,
# then apt-get install -y, both waiting (up to APT_LOCK_WAIT seconds, 600
# unless told) where another apt holds its lock, as unattended-upgrades does
# on a fresh machine's first minutes, rather than failing at once. apt-get
# install waits for dpkg's lock itself (DPkg::Lock::Timeout); apt-get
# update has no such wait for the lock of its lists, so it is tried again
# while that lock alone stops it. Any other failure ends it with apt's
# status and words.
#   apt_install.sh [APT-GET-INSTALL-OPTION...] PACKAGE...
set -eu
limit=${APT_LOCK_WAIT:-600}
err=$(mktemp)
trap 'rm -f "$err"' EXIT
start=$(date +%s) said=
while :; do
  status=0
  apt-get update -q 2>"$err" || status=$?
  [ "$status" -ne 0 ] || break
  grep -q '^E: Could not get lock' "$err" || break
  [ $(($(date +%s) - start)) -lt "$limit" ] || break
  if [ -z "$said" ]; then
    echo "apt_install.sh: another apt holds the lock of the package lists ($(sed -n 's/.*It is held by //p' "$err" | head -n 1)); waiting up to $limit s" >&2
    said=1
  fi
  sleep 5
done
cat "$err" >&2
[ "$status" -eq 0 ] || exit "$status"
DEBIAN_FRONTEND=noninteractive exec apt-get -o DPkg::Lock::Timeout="$limit" install -y -q "$@"
