#!/bin/bash
# SPDX-License-Identifier: MIT
# Brings up simulated hosts (hosts.sh), runs one command on the head, and
# tears the hosts down, whatever happens:
#   on_hosts.sh [-t SECONDS] [-f] HOSTS -- COMMAND [ARGS...]
# COMMAND can reach h1 ... hHOSTS, by name too; launch.sh stands in for ssh.
# Its output and status are the script's; it is stopped after SECONDS (600).
# -f: COMMAND puts faults on the links (hosts.sh), whose tools must be
# there, or the script says which are missing and exits 77.
set -eu
seconds=600
faults=
while getopts t:f option; do
  case $option in
    t) seconds=$OPTARG ;;
    f) faults=1 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
count=$1
shift
[ "$1" = -- ] && shift
# shellcheck source=hosts.sh
. "$(dirname "$0")/hosts.sh"
hosts_need
[ -z "$faults" ] || hosts_need_faults
hosts_up "$count"
status=0
hosts_on_head "$seconds" "$@" || status=$?
exit "$status"
