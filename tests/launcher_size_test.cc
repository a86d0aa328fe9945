// SPDX-License-Identifier: MIT
// launcher_size over the environments that launchers give their processes.
#include "launcher_size.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table: an environment and the count launcher_size must return for it. Rows are
// built in member order by aggregate initialisation, so reordering the members breaks the table.
struct Case {
  // Printed only when the row fails, to tell which one it was.
  const char* what;
  // Holds no terminating null pointer; the test adds it. The order of entries matters, since
  // count_of stops at the first entry whose name matches: PMI_SIZE=4 before PMI_SIZE=1 gives 4.
  std::vector<const char*> environment;
  // 0 covers both no variable set and every value rejected: 2147483648 is one past INT_MAX and
  // gives 0, while 2147483647 comes back unchanged.
  int size;
};

// The environments are those measured under each launcher, cut to the
// variables that matter, with others around them.
const std::vector<Case> cases = {
    {"a direct run", {"HOME=/root", "PATH=/usr/bin"}, 0},
    {"an empty environment", {}, 0},
    {"Hydra", {"PMI_RANK=2", "PMI_SIZE=4"}, 4},
    {"Hydra, a job of one", {"PMI_RANK=0", "PMI_SIZE=1"}, 1},
    {"Open MPI's mpiexec", {"OMPI_COMM_WORLD_SIZE=8", "OMPI_UNIVERSE_SIZE=15", "PMIX_RANK=3"}, 8},
    {"srun --mpi=pmi2", {"SLURM_STEP_NUM_TASKS=8", "PMI_SIZE=8", "SLURM_NTASKS=8"}, 8},
    {"srun --mpi=none", {"SLURM_NTASKS=8", "SLURM_STEP_NUM_TASKS=8"}, 8},
    {"a direct run inside an allocation", {"SLURM_NTASKS=4", "SLURM_JOB_ID=12"}, 0},
    {"Open MPI's mpiexec -n 1 inside an allocation: the launcher's count wins over the step of its daemons",
     {"SLURM_STEP_NUM_TASKS=2", "OMPI_COMM_WORLD_SIZE=1"},
     1},
    {"Hydra's proxies started by srun: the launcher's count wins",
     {"SLURM_STEP_NUM_TASKS=3", "PMI_SIZE=8"},
     8},
    {"one launcher inside another's job: the smaller count", {"PMI_SIZE=4", "OMPI_COMM_WORLD_SIZE=1"}, 1},
    {"the same, the other way round", {"OMPI_COMM_WORLD_SIZE=4", "PMI_SIZE=1"}, 1},
    {"a name that only begins like one", {"PMI_SIZES=4", "XPMI_SIZE=4", "PMI_SIZE_=4"}, 0},
    {"no value", {"PMI_SIZE="}, 0},
    {"zero", {"PMI_SIZE=0"}, 0},
    {"a sign", {"PMI_SIZE=+4"}, 0},
    {"a negative count", {"PMI_SIZE=-4"}, 0},
    {"a leading zero", {"PMI_SIZE=04"}, 0},
    {"a space", {"PMI_SIZE= 4"}, 0},
    {"trailing text", {"PMI_SIZE=4x"}, 0},
    {"more than an int holds", {"PMI_SIZE=2147483648"}, 0},
    {"the largest int", {"PMI_SIZE=2147483647"}, 2147483647},
    {"a count that is not trusted falls through to the next",
     {"PMI_SIZE=many", "OMPI_COMM_WORLD_SIZE=junk", "SLURM_STEP_NUM_TASKS=6"},
     6},
    {"an untrusted launcher count beside a good one", {"PMI_SIZE=oops", "OMPI_COMM_WORLD_SIZE=3"}, 3},
    {"an untrusted step count", {"SLURM_STEP_NUM_TASKS=8 "}, 0},
    {"the first of two entries of one name, as getenv", {"PMI_SIZE=4", "PMI_SIZE=1"}, 4},
};

}  // namespace

// Passes each array straight to launcher_size instead of changing the process's own environment,
// so variables set by a launcher running the tests cannot alter the outcome.
TEST(LauncherSize, ReadsEachLaunchersCount) {
  for (const Case& c : cases) {
    // The table is const, so the terminator goes into a copy. Only pointers are copied; the string
    // literals they point to last for the whole run.
    std::vector<const char*> environment = c.environment;
    // count_of stops only at a null pointer. For the empty environment this also gives data() one
    // element to point at, which count_of reads at once.
    environment.push_back(nullptr);
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    EXPECT_EQ(launcher_size(environment.data()), c.size) << c.what;
  }
}
