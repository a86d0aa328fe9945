// SPDX-License-Identifier: MIT
// How many processes the launcher says it started for this job.
#ifndef PI_ESTIMATE_LAUNCHER_SIZE_H
#define PI_ESTIMATE_LAUNCHER_SIZE_H

// Returns the number of processes that this process's launcher started as
// one job, as the launcher wrote it into ENVIRONMENT (a NAME=VALUE array
// ended by a null pointer, as environ): the launcher's own count first,
// PMI_SIZE (MPICH's Hydra, srun --mpi=pmi2) or OMPI_COMM_WORLD_SIZE (Open
// MPI's mpiexec), then Slurm's count of the step's tasks,
// SLURM_STEP_NUM_TASKS (every srun step, whatever its plugin). A value that
// is not a plain positive decimal number that fits an int is not trusted,
// and counts as unset. Where both launchers' counts are set, one launcher
// was started inside the other's job, and the smaller count wins, so that a
// real job of one is never taken for a broken one. Returns 0 where nothing
// says: a process started directly, also inside a Slurm allocation.
int launcher_size(const char* const* environment);

#endif
