#!/bin/sh
# SPDX-License-Identifier: MIT
# Submits a batch script to Slurm as a user would, with DIR first on PATH
# (where an installed pi-estimate would be), waits for the job, prints the
# job's output file and exits with the job's status:
#   sbatch_wait.sh DIR SCRIPT [SBATCH OPTIONS...]
# (SCRIPT may be --wrap=COMMAND, a script of that one command).
# The output file goes into $PI_SLURM_DIR, the cluster's scratch directory.
set -eu
dir=$1 script=$2
shift 2
output=$PI_SLURM_DIR/job-$$.out
status=0
PATH=$dir:$PATH sbatch --quiet --wait --output="$output" "$@" "$script" || status=$?
cat "$output"
exit "$status"
