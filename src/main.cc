// SPDX-License-Identifier: MIT
// pi-estimate: one process of an MPI job that estimates pi by the midpoint
// rule. Every process runs this same sequence; rank 0 prints the result.
#include <mpi.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "error_line.h"
#include "launcher_size.h"
#include "partial_sum.h"
#include "report.h"
#include "standard_output.h"

namespace {

// The MPI libraries' own constructors run before main, and one can start a
// thread that opens files at once (UCX 1.23's): a closed descriptor 1 could
// go to one of them, and the report line with it. The program's
// pre-initialisers run before any library's constructor, so the claim is
// made there; descriptor 1 then stays unwritable to the end.
void claim_before_libraries(int /*argc*/, char** /*argv*/, char** /*envp*/) { claim_standard_output(); }
[[gnu::used, gnu::section(".preinit_array")]] void (*const claim_first)(int, char**,
                                                                        char**) = claim_before_libraries;

}  // namespace

int main(int argc, char* argv[]) {
  constexpr int intervals = 1000;
  constexpr int root = 0;
  // The exit status of a process that its launcher started as one of a
  // job's processes but that MPI runs alone (sysexits' EX_CONFIG).
  constexpr int not_one_job = 78;

  // Standard output, if it was closed, was claimed before the libraries
  // loaded (above): the report line's write then fails with EBADF.
  // Read before MPI starts: a library that runs a process alone may write
  // its own count of one into the environment.
  const int launched = launcher_size(environ);

  MPI::Init(argc, argv);
  const int size = MPI::COMM_WORLD.Get_size();
  const int rank = MPI::COMM_WORLD.Get_rank();

  // A launcher whose process-manager interface this MPI library does not
  // speak starts N processes that each come up as a job of one: each would
  // print the line, and every one exit 0, though no job was formed.
  if (size == 1 && launched > 1) {
    error_line(
        "pi-estimate: the launcher started %d processes, but MPI sees a job of 1: the launcher and "
        "this MPI library do not speak the same process-manager interface, so the processes did "
        "not form one job. Start the program with %s",
        launched, PI_ESTIMATE_LAUNCHERS);
    MPI::Finalize();
    return not_one_job;
  }

  // Every rank uses the root's interval count, so all shares fit together.
  int n = intervals;
  MPI::COMM_WORLD.Bcast(&n, 1, MPI::INT, root);

  const double mypi = partial_sum(n, rank, size);
  double pi = 0.0;
  MPI::COMM_WORLD.Reduce(&mypi, &pi, 1, MPI::DOUBLE, MPI::SUM, root);

  // A result that could not be written is a failed run, not a success.
  int status = 0;
  if (rank == root) {
    errno = 0;
    if (!report(stdout, pi)) {
      const int cause = errno;
      if (cause != 0) {
        error_line("pi-estimate: write error: %s", std::strerror(cause));
      } else {
        error_line("pi-estimate: write error");
      }
      status = 1;
    }
  }

  MPI::Finalize();
  return status;
}
