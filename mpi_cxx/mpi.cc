// SPDX-License-Identifier: MIT
// The C calls behind the project's MPI C++ layer (mpi.h).
#include <mpi.h>

#ifdef PI_ESTIMATE_MPI_LOAD
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "error_line.h"
#include "mpi_library.h"
#endif

namespace {

#ifdef PI_ESTIMATE_MPI_LOAD
// Built for the standard ABI, the layer links no MPI library: MPI::Init
// loads the one of the MPI whose launcher started the process, and every
// call is looked up by name in the process's global scope, so that a
// library preloaded in front of MPI (a tool's, or the tests' faults) is
// still called first, as with a linked library. The ABI fixes the
// predefined handles as constants, so no data is looked up.

// The status of a process whose MPI library cannot be loaded, as the
// loader's own for a linked library that is missing.
constexpr int cannot_load = 127;

void* mpi_function(const char* name) {
  void* function = dlsym(RTLD_DEFAULT, name);
  if (function == nullptr) {
    error_line("%s: the MPI library has no %s: it is not an MPI standard ABI library",
               program_invocation_short_name, name);
    std::exit(cannot_load);
  }
  return function;
}

// Its components look up the library's own symbols, so it goes in the
// global scope.
void load_mpi(const char* const* environment) {
  const char* library = mpi_library_for(environment);
  if (dlopen(library, RTLD_NOW | RTLD_GLOBAL) == nullptr) {
    error_line(
        "%s: cannot load %s MPI library, %s, for the MPI standard ABI: %s. Install that MPI, or start "
        "the program with the launcher of an MPI that is installed",
        program_invocation_short_name, mpi_library_owner(library), library, dlerror());
    std::exit(cannot_load);
  }
}
#define MPI_CALL(name) (reinterpret_cast<decltype(&(name))>(mpi_function(#name)))
#else
#define MPI_CALL(name) name
#endif

}  // namespace

namespace MPI {

const Intracomm COMM_WORLD{MPI_COMM_WORLD};
const Datatype INT{MPI_INT};
const Datatype DOUBLE{MPI_DOUBLE};
const Op SUM{MPI_SUM};

namespace {

// What the binding does with every C call's code: a failure goes to the
// communicator's error handler, which by default ends the job.
void check(const Intracomm& comm, int code) {
  if (code != MPI_SUCCESS) {
    comm.Call_errhandler(code);
  }
}

}  // namespace

void Intracomm::Call_errhandler(int code) const { MPI_CALL(MPI_Comm_call_errhandler)(handle, code); }

int Intracomm::Get_size() const {
  int size = 0;
  check(*this, MPI_CALL(MPI_Comm_size)(handle, &size));
  return size;
}

int Intracomm::Get_rank() const {
  int rank = 0;
  check(*this, MPI_CALL(MPI_Comm_rank)(handle, &rank));
  return rank;
}

void Intracomm::Bcast(void* buffer, int count, const Datatype& type, int root) const {
  check(*this, MPI_CALL(MPI_Bcast)(buffer, count, type.handle, root, handle));
}

void Intracomm::Reduce(const void* send, void* receive, int count, const Datatype& type, const Op& op,
                       int root) const {
  check(*this, MPI_CALL(MPI_Reduce)(send, receive, count, type.handle, op.handle, root, handle));
}

void Init(int& argc, char**& argv) {
#ifdef PI_ESTIMATE_MPI_LOAD
  load_mpi(environ);
#endif
  check(COMM_WORLD, MPI_CALL(MPI_Init)(&argc, &argv));
}

void Finalize() { check(COMM_WORLD, MPI_CALL(MPI_Finalize)()); }

}  // namespace MPI
