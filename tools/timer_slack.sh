#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command with a timer slack of NANOSECONDS, which its processes
# inherit:
#   timer_slack.sh NANOSECONDS COMMAND [ARGS...]
# A short sleep then lasts up to that long, so a process that polls in a
# loop of short sleeps wakes that much less often. The big jobs under Open
# MPI start their ranks through it (tests/workarounds.cmake). Where the
# kernel has no per-process slack (/proc/self/timerslack_ns, Linux 4.6),
# the command runs with the default.
set -eu
slack=$1
shift
echo "$slack" 2>/dev/null >/proc/self/timerslack_ns || true
exec "$@"
