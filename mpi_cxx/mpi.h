// SPDX-License-Identifier: MIT
// The part of the MPI C++ binding (namespace MPI) that pi-estimate uses,
// written over the MPI C interface: for an MPI that ships no binding (the
// binding left the standard with MPI-3.0; Open MPI 5 and MPICH built with
// --disable-cxx have none), and for Open MPI 4.1, whose binding drops the
// error codes of the C calls. It stands in for <mpi.h>, whose C interface
// it includes, so the program's own sources read the same with either.
//
// It covers exactly what the program calls: MPI::Init and MPI::Finalize;
// MPI::COMM_WORLD with Get_size, Get_rank, Bcast, Reduce and
// Call_errhandler; MPI::INT, MPI::DOUBLE and MPI::SUM. As in the binding,
// every call that fails hands its error code to the communicator's error
// handler (MPI::Init and MPI::Finalize to COMM_WORLD's): under the default
// handler, MPI_ERRORS_ARE_FATAL, an error ends the job. A handler that
// returns lets the call return as well, with its results unset.
//
// Built for the MPI standard ABI (PI_ESTIMATE_MPI_LOAD), it links no MPI
// library: MPI::Init first loads the one that mpi_library_for() names for
// the process's launcher, or ends the process with status 127 and a line on
// standard error where it cannot.
#ifndef PI_ESTIMATE_MPI_CXX_MPI_H
#define PI_ESTIMATE_MPI_CXX_MPI_H

// The MPI's own binding, where it has one, would declare namespace MPI too.
#ifndef MPICH_SKIP_MPICXX
#define MPICH_SKIP_MPICXX 1
#endif
#ifndef OMPI_SKIP_MPICXX
#define OMPI_SKIP_MPICXX 1
#endif
#include_next <mpi.h>

namespace MPI {

struct Datatype {
  MPI_Datatype handle;
};

struct Op {
  MPI_Op handle;
};

struct Intracomm {
  MPI_Comm handle;

  int Get_size() const;
  int Get_rank() const;
  void Bcast(void* buffer, int count, const Datatype& type, int root) const;
  void Reduce(const void* send, void* receive, int count, const Datatype& type, const Op& op, int root) const;
  // Hands CODE to this communicator's error handler.
  void Call_errhandler(int code) const;
};

extern const Intracomm COMM_WORLD;
extern const Datatype INT;
extern const Datatype DOUBLE;
extern const Op SUM;

void Init(int& argc, char**& argv);
void Finalize();

}  // namespace MPI

#endif
