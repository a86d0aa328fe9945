#!/bin/bash
# SPDX-License-Identifier: MIT
# Stands in for ssh when a launcher starts its daemons on simulated hosts
# (hosts.sh):
#   launch.sh [ssh options] HOST COMMAND...
# runs COMMAND on HOST. COMMAND is a line for a remote shell, as ssh would
# run it (Open MPI sets variables in it first).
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
# shellcheck source=hosts.sh
. "$(dirname "$0")/hosts.sh"
hosts_shell "$host" "$*"
