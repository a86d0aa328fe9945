// SPDX-License-Identifier: MIT
// Which MPI library a program built for the MPI standard ABI loads: the
// one of the MPI whose launcher started the process.
#ifndef PI_ESTIMATE_MPI_CXX_MPI_LIBRARY_H
#define PI_ESTIMATE_MPI_CXX_MPI_LIBRARY_H

// Returns the file name to load (dlopen's name, found on the loader's own
// search path) for a process whose environment is ENVIRONMENT (NAME=VALUE
// entries ended by a null pointer, as environ):
//  - libmpi_abi.so.1 where a directory on LD_LIBRARY_PATH holds a file of
//    that name: the library the user named, the standard way;
//  - else Open MPI's, libmpi_abi_openmpi.so.1.0.0, where the launcher
//    offers PMIx (PMIX_NAMESPACE: Open MPI's mpiexec, srun --mpi=pmix);
//  - else MPICH's, libmpi_abi_mpich.so.1.0.0, where it offers PMI-1 or
//    PMI-2 (PMI_SIZE, PMI_FD or PMI_PORT: MPICH's mpiexec, srun
//    --mpi=pmi2);
//  - else, started directly, libmpi_abi.so.1: the system's choice.
// The names are those Debian installs each MPI's library under (both have
// the soname libmpi_abi.so.1).
const char* mpi_library_for(const char* const* environment);

// Says whose library NAME (a result of mpi_library_for) is, for a message:
// "MPICH's", "Open MPI's", or "the system's or LD_LIBRARY_PATH's".
const char* mpi_library_owner(const char* name);

#endif
