#!/bin/sh
# SPDX-License-Identifier: MIT
# Submits a batch script to Slurm as a user would, with DIR first on PATH
# (where an installed pi-estimate would be), waits for the job, prints the
# job's output file and exits with the job's status:
#   sbatch_wait.sh DIR SCRIPT [SBATCH OPTIONS...]
# (SCRIPT may be --wrap=COMMAND, a script of that one command).
# The output file goes into $PI_SLURM_DIR, the cluster's scratch directory.
# sbatch --wait exits 0 when the job's record was gone before it looked
# (a known fault): that is no status, and this script fails with 1 then.
set -eu
dir=$1 script=$2
shift 2
output=$PI_SLURM_DIR/job-$$.out
errors=$PI_SLURM_DIR/job-$$.sbatch-err
status=0
PATH=$dir:$PATH sbatch --quiet --wait --output="$output" "$@" "$script" 2>"$errors" || status=$?
cat "$errors" >&2
cat "$output"
if grep -q 'no longer found and exit code not found' "$errors"; then
  echo "sbatch_wait.sh: sbatch lost the job's status (known fault sbatch-wait-lost-status: its record was gone before sbatch looked)" >&2
  exit 1
fi
exit "$status"
