#!/bin/bash
# SPDX-License-Identifier: MIT
# Stands in for ssh when a launcher starts its daemons on simulated hosts
# (hosts.sh):
#   launch.sh [ssh options] HOST COMMAND...
# runs COMMAND on HOST. COMMAND is a line for a remote shell, as ssh would
# run it (Open MPI sets variables in it first). With no simulated hosts up
# ($PI_HOSTS_PREFIX unset), it runs COMMAND here: that starts Hydra's proxy
# as on another host, so that it reaches mpiexec over TCP (the big jobs in
# tests/CMakeLists.txt).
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
[ -n "${PI_HOSTS_PREFIX:-}" ] || exec sh -c "$*"
# shellcheck source=hosts.sh
. "$(dirname "$0")/hosts.sh"
hosts_shell "$host" "$*"
