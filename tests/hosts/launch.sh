#!/bin/sh
# SPDX-License-Identifier: MIT
# Stands in for ssh when a launcher starts its daemons on simulated hosts:
#   launch.sh [ssh options] HOST COMMAND...
# runs COMMAND in HOST's network namespace ($PI_HOSTS_PREFIX-HOST) with a
# UTS and IPC namespace of its own, so the host has its own name and no
# shared memory reaches it from the others.
set -eu
while [ $# -gt 0 ]; do
  case $1 in
    -[io] | -[lpF]) shift 2 ;;  # ssh options that take a value
    -*) shift ;;
    *) break ;;
  esac
done
host=$1
shift
# COMMAND is a line for a remote shell, as ssh would run it (Open MPI sets
# variables in it first).
exec ip netns exec "$PI_HOSTS_PREFIX-$host" unshare --uts --ipc sh -c "hostname $host && $*"
