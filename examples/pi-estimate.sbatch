#!/bin/sh
# SPDX-License-Identifier: MIT
# pi-estimate as a Slurm batch job, 8 ranks on 3 nodes. Submit it with
#   sbatch pi-estimate.sbatch
# The job's output file, pi-estimate-<job id>.out, then holds the report
# line, and the job's exit status is the program's: 0 only when every rank
# ran, took part and finished (sbatch --wait returns it).
#SBATCH --job-name=pi-estimate
#SBATCH --nodes=3
#SBATCH --ntasks=8
#SBATCH --time=5
#SBATCH --output=pi-estimate-%j.out

# -K (--kill-on-bad-exit) ends the whole step as soon as one rank fails;
# without it the other ranks wait in the reduction until the time limit.
# --mpi=pmi2 is the plugin for MPICH; a build against Open MPI takes
# --mpi=pmix.
srun -K --mpi=pmi2 pi-estimate
