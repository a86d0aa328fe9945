#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command in a container of an OCI archive (image.sh makes one) under
# podman, with podman's storage and configuration in a scratch directory of
# its own, removed at the end: nothing of the machine's podman is read or
# written.
#
#   podman_run.sh ARCHIVE -- COMMAND [ARGS...]
#
# The container's network is its own loopback alone. Its output and status
# are the script's. Exits 77 (skipped) with one line without podman, or not
# as root (podman without root needs the user's subordinate ids, which this
# test does not set up).
set -eu

archive=$1
shift
[ "$1" = -- ] && shift
command -v podman >/dev/null || { echo "skipped: no podman: Debian's podman is not installed" >&2; exit 77; }
command -v runc >/dev/null || { echo "skipped: no runc: Debian's runc is not installed" >&2; exit 77; }
[ "$(id -u)" -eq 0 ] || { echo "skipped: the podman test runs as root" >&2; exit 77; }

scratch=$(mktemp -d /var/tmp/pi-podman.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# A sandbox's kernel may refuse what podman's defaults ask of it, and a
# real host does not mind these: runc (crun, the default, needs more of the
# kernel), no ulimits of podman's own (raising the open files' hard limit
# is refused there), and cgroups of the file system's rather than
# systemd's, which may not run.
cat >"$scratch/containers.conf" <<CONF
[containers]
default_ulimits = []
[engine]
runtime = "runc"
cgroup_manager = "cgroupfs"
events_logger = "file"
CONF
cat >"$scratch/storage.conf" <<CONF
[storage]
driver = "vfs"
graphroot = "$scratch/storage"
runroot = "$scratch/run"
CONF
export CONTAINERS_CONF="$scratch/containers.conf" CONTAINERS_STORAGE_CONF="$scratch/storage.conf"
image=$(podman load -q -i "$archive" | sed -n 's/^Loaded image: //p')
[ -n "$image" ] || { echo "podman_run.sh: podman loaded no image from $archive" >&2; exit 1; }
status=0
podman run --rm --network none "$image" "$@" || status=$?
exit "$status"
