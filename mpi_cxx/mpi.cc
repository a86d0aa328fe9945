// SPDX-License-Identifier: MIT
// The C calls behind the project's MPI C++ layer (mpi.h).
#include <mpi.h>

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

void Intracomm::Call_errhandler(int code) const { MPI_Comm_call_errhandler(handle, code); }

int Intracomm::Get_size() const {
  int size = 0;
  check(*this, MPI_Comm_size(handle, &size));
  return size;
}

int Intracomm::Get_rank() const {
  int rank = 0;
  check(*this, MPI_Comm_rank(handle, &rank));
  return rank;
}

void Intracomm::Bcast(void* buffer, int count, const Datatype& type, int root) const {
  check(*this, MPI_Bcast(buffer, count, type.handle, root, handle));
}

void Intracomm::Reduce(const void* send, void* receive, int count, const Datatype& type, const Op& op,
                       int root) const {
  check(*this, MPI_Reduce(send, receive, count, type.handle, op.handle, root, handle));
}

void Init(int& argc, char**& argv) { check(COMM_WORLD, MPI_Init(&argc, &argv)); }

void Finalize() { check(COMM_WORLD, MPI_Finalize()); }

}  // namespace MPI
