// SPDX-License-Identifier: MIT
// Test-only fault injection: makes MPI_Bcast, MPI_Reduce or MPI_Finalize
// fail on chosen ranks, or holds them there for a moment, through the MPI
// profiling interface (this library defines the MPI_ names and calls the
// PMPI_ ones). Loaded into the ranks with LD_PRELOAD; never linked into or
// installed with the program. Set by the environment:
//
//   PI_FAULT_CALL    bcast | reduce | finalize   the call; unset: none
//   PI_FAULT_RANK    N | last | all    on which rank (default all)
//   PI_FAULT_WHEN    before | after    the real call (default before; the
//                                      finalisation only before)
//   PI_FAULT_ACTION  error             return MPI_ERR_OTHER
//                    nul               write a line with a NUL byte in it to
//                                      standard error (as a launcher's
//                                      output can hold), then as error
//                    sigkill, sigsegv  raise that signal
//                    abort             MPI_Abort with code 3
//                    exit:N            _exit(N)
//                    hang              block forever
//                    hold              wait until the file $PI_FAULT_RELEASE
//                                      exists, or $PI_FAULT_HOLD seconds
//                                      (default 2) have passed, then go on:
//                                      a test can act while every rank is
//                                      there, and let them go once it has
//   PI_FAULT_MARKS   a directory: a rank about to carry out its fault first
//                    leaves the mark <rank> there (an empty file), so a test
//                    sees that the fault struck, and where
#include <fcntl.h>
#include <mpi.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* setting(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : otherwise;
}

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Waits until the file release names exists (where it names one), or for
// seconds at most: a test lets the ranks go once it has acted, however
// long that took on a busy machine.
void hold(int seconds, const char* release) {
  for (int tick = 0; tick < seconds * 100; ++tick) {
    if (*release != '\0' && access(release, F_OK) == 0) {
      return;
    }
    usleep(10000);
  }
}

bool on_this_rank(MPI_Comm comm) {
  const char* wanted = setting("PI_FAULT_RANK", "all");
  if (is(wanted, "all")) {
    return true;
  }
  int rank = 0;
  int size = 0;
  PMPI_Comm_rank(comm, &rank);
  PMPI_Comm_size(comm, &size);
  return is(wanted, "last") ? rank == size - 1 : rank == std::atoi(wanted);
}

void leave_mark() {
  const char* marks = setting("PI_FAULT_MARKS", nullptr);
  if (marks == nullptr) {
    return;
  }
  int rank = 0;
  PMPI_Comm_rank(MPI_COMM_WORLD, &rank);
  char mark[4096];
  std::snprintf(mark, sizeof mark, "%s/%d", marks, rank);
  const int fd = open(mark, O_WRONLY | O_CREAT, 0644);
  if (fd != -1) {
    close(fd);
  }
}

// Carries out the fault if it is set for this call, this moment and this
// rank; returns the code the call is to report.
int strike(const char* call, const char* moment, MPI_Comm comm) {
  if (!is(setting("PI_FAULT_CALL", ""), call) || !is(setting("PI_FAULT_WHEN", "before"), moment) ||
      !on_this_rank(comm)) {
    return MPI_SUCCESS;
  }
  leave_mark();
  const char* action = setting("PI_FAULT_ACTION", "error");
  if (is(action, "sigkill")) {
    raise(SIGKILL);
  } else if (is(action, "sigsegv")) {
    raise(SIGSEGV);
  } else if (is(action, "abort")) {
    PMPI_Abort(MPI_COMM_WORLD, 3);
  } else if (std::strncmp(action, "exit:", 5) == 0) {
    _exit(std::atoi(action + 5));
  } else if (is(action, "hang")) {
    for (;;) {
      pause();
    }
  } else if (is(action, "hold")) {
    hold(std::atoi(setting("PI_FAULT_HOLD", "2")), setting("PI_FAULT_RELEASE", ""));
    return MPI_SUCCESS;
  } else if (is(action, "nul")) {
    static const char line[] = "pi_faults: a NUL byte \0 in standard error\n";
    if (write(STDERR_FILENO, line, sizeof line - 1) < 0) {
      return MPI_ERR_OTHER;
    }
  }
  return MPI_ERR_OTHER;
}

}  // namespace

extern "C" int MPI_Bcast(void* buffer, int count, MPI_Datatype type, int root, MPI_Comm comm) {
  int code = strike("bcast", "before", comm);
  if (code == MPI_SUCCESS) {
    code = PMPI_Bcast(buffer, count, type, root, comm);
  }
  return code == MPI_SUCCESS ? strike("bcast", "after", comm) : code;
}

extern "C" int MPI_Reduce(const void* send, void* receive, int count, MPI_Datatype type, MPI_Op op, int root,
                          MPI_Comm comm) {
  int code = strike("reduce", "before", comm);
  if (code == MPI_SUCCESS) {
    code = PMPI_Reduce(send, receive, count, type, op, root, comm);
  }
  return code == MPI_SUCCESS ? strike("reduce", "after", comm) : code;
}

extern "C" int MPI_Finalize() {
  const int code = strike("finalize", "before", MPI_COMM_WORLD);
  return code == MPI_SUCCESS ? PMPI_Finalize() : code;
}
