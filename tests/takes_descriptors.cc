// SPDX-License-Identifier: MIT
// Test-only library, preloaded: at load, before the program's main, it
// opens a file for writing and keeps it, as an MPI library's constructor
// (or a thread it starts) may. Where the program's standard output is
// closed, the file takes descriptor 1 unless the program claimed it first,
// and the report line then goes into that file, and the run looks good.
#include <fcntl.h>
#include <unistd.h>

namespace {

[[gnu::constructor]] void take_descriptor() {
  // Not inherited: each process of the run takes its own.
  if (open("/dev/null", O_WRONLY | O_CLOEXEC) == -1) {
    _exit(3);
  }
}

}  // namespace
