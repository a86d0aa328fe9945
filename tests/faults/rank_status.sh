#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs one rank of a job and records the rank's own exit status, so a test
# can check it beside the launcher's:
#   rank_status.sh PROGRAM [ARGS...]
# writes the status (as a shell gives it: 128 + N after signal N) to
# $PI_RANK_STATUS_DIR/<rank>, the rank as the launcher numbers it (Hydra's
# PMI_RANK, Slurm's SLURM_PROCID, Open MPI's OMPI_COMM_WORLD_RANK), then
# ends as the rank did, with its exit code or by its signal, so that the
# launcher sees the same end. Should this shell be killed first, the rank
# goes with it (setpriv's parent-death signal): no rank outlives the job.
set -u
rank=${PMI_RANK:-${SLURM_PROCID:-${OMPI_COMM_WORLD_RANK:-unknown}}}
status=0
setpriv --pdeathsig KILL -- "$@" || status=$?
echo "$status" >"${PI_RANK_STATUS_DIR:?}/$rank"
if [ "$status" -gt 128 ]; then
  signal=$((status - 128))
  trap - "$signal"
  kill -s "$signal" $$
fi
exit "$status"
