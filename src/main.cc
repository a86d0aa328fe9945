// SPDX-License-Identifier: MIT
// pi-estimate: one process of an MPI job that estimates pi by the midpoint
// rule. Every process runs this same sequence; rank 0 prints the result.
#include <mpi.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "partial_sum.h"
#include "report.h"
#include "standard_output.h"

int main(int argc, char* argv[]) {
  constexpr int intervals = 1000;
  constexpr int root = 0;

  // Started with standard output closed, the MPI library's own pipes would
  // take its descriptor and the report line would go into them; the line
  // then counts as unwritable (EBADF).
  const int stdout_error = claim_standard_output();

  MPI::Init(argc, argv);
  const int size = MPI::COMM_WORLD.Get_size();
  const int rank = MPI::COMM_WORLD.Get_rank();

  // Every rank uses the root's interval count, so all shares fit together.
  int n = intervals;
  MPI::COMM_WORLD.Bcast(&n, 1, MPI::INT, root);

  const double mypi = partial_sum(n, rank, size);
  double pi = 0.0;
  MPI::COMM_WORLD.Reduce(&mypi, &pi, 1, MPI::DOUBLE, MPI::SUM, root);

  // A result that could not be written is a failed run, not a success.
  int status = 0;
  if (rank == root) {
    errno = stdout_error;
    if (stdout_error != 0 || !report(stdout, pi)) {
      const int cause = errno;
      if (cause != 0) {
        std::fprintf(stderr, "pi-estimate: write error: %s\n", std::strerror(cause));
      } else {
        std::fputs("pi-estimate: write error\n", stderr);
      }
      status = 1;
    }
  }

  MPI::Finalize();
  return status;
}
