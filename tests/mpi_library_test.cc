// SPDX-License-Identifier: MIT
// mpi_library_for over the environments that launchers give their
// processes: the standard ABI's program loads its launcher's MPI.
#include "mpi_library.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Each case pairs a list of NAME=value entries with the library name expected back. One fixture
// test walks the table: it fills in the directory marks, lays the entries out as a null-terminated
// array like environ, and compares the answer as text. The fixture makes real directories because
// a case can turn on whether a file exists in them. The last test passes the same three names to
// mpi_library_owner.
constexpr const char* mpich = "libmpi_abi_mpich.so.1.0.0";
constexpr const char* open_mpi = "libmpi_abi_openmpi.so.1.0.0";
constexpr const char* standard = "libmpi_abi.so.1";

struct Case {
  const char* what;
  std::vector<std::string> environment;
  const char* library;
};

// A directory that holds a libmpi_abi.so.1, as a user names a library, and
// one that does not; the cases name them as @NAMED@ and @OTHER@.
class MpiLibrary : public ::testing::Test {
 protected:
  // mkdtemp writes the directory's final name over the XXXXXX, so the templates are writable
  // arrays, copied to the members only afterwards.
  void SetUp() override {
    char named_template[] = "/tmp/mpi-library-named.XXXXXX";
    char other_template[] = "/tmp/mpi-library-other.XXXXXX";
    ASSERT_NE(mkdtemp(named_template), nullptr);
    ASSERT_NE(mkdtemp(other_template), nullptr);
    named = named_template;
    other = other_template;
    // The file stays empty: its presence under this name is all that sets the two directories
    // apart.
    std::FILE* file = std::fopen((named + "/" + standard).c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so the file goes first.
    std::remove((named + "/" + standard).c_str());
    rmdir(named.c_str());
    rmdir(other.c_str());
  }
  std::string named;
  std::string other;
};

// The launchers' variables as measured under each (Debian forky), with
// others around them.
const std::vector<Case> cases = {
    {"started directly", {"HOME=/root", "PATH=/usr/bin"}, standard},
    {"an empty environment", {}, standard},
    {"MPICH's mpiexec (Hydra)", {"PMI_RANK=0", "PMI_FD=9", "PMI_SIZE=4", "MPI_LOCALNRANKS=4"}, mpich},
    {"srun --mpi=pmi2",
     {"SLURM_STEP_NUM_TASKS=8", "PMI_FD=5", "PMI_RANK=3", "PMI_SIZE=8", "PMI_JOBID=2.0"},
     mpich},
    {"a PMI server's port", {"PMI_PORT=host:4000", "PMI_ID=0"}, mpich},
    {"Open MPI's mpiexec",
     {"PMIX_NAMESPACE=prterun-vm-5658@1", "PMIX_RANK=0", "OMPI_COMM_WORLD_SIZE=4"},
     open_mpi},
    {"srun --mpi=pmix", {"SLURM_STEP_NUM_TASKS=8", "PMIX_NAMESPACE=slurm.pmix.2.0", "PMIX_RANK=1"}, open_mpi},
    {"srun --mpi=none: no process manager to speak to",
     {"SLURM_STEP_NUM_TASKS=8", "SLURM_PROCID=1"},
     standard},
    {"PMIx and PMI both offered: PMIx", {"PMI_SIZE=4", "PMIX_NAMESPACE=x"}, open_mpi},
    {"names that only begin like the launchers'",
     {"PMIX_NAMESPACES=x", "PMI_SIZES=4", "XPMI_FD=3"},
     standard},
    {"a library named on LD_LIBRARY_PATH wins",
     {"LD_LIBRARY_PATH=@OTHER@:@NAMED@", "PMIX_NAMESPACE=x"},
     standard},
    {"the same under MPICH's launcher", {"PMI_SIZE=4", "LD_LIBRARY_PATH=@NAMED@"}, standard},
    {"LD_LIBRARY_PATH without one", {"LD_LIBRARY_PATH=@OTHER@::/nonexistent", "PMI_SIZE=4"}, mpich},
    {"an empty LD_LIBRARY_PATH", {"LD_LIBRARY_PATH=", "PMIX_NAMESPACE=x"}, open_mpi},
};

TEST_F(MpiLibrary, FollowsTheLauncherUnlessOneIsNamed) {
  for (const Case& c : cases) {
    std::vector<std::string> entries;
    // A copy, so the shared table keeps its marks.
    for (std::string entry : c.environment) {
      // The directories' names exist only once SetUp has run, so the table cannot hold them. Each
      // mark is replaced once per entry: @OTHER@:@NAMED@ becomes
      // /tmp/mpi-library-other.a1b2c3:/tmp/mpi-library-named.d4e5f6, say.
      for (const auto& [mark, directory] : {std::pair{std::string("@NAMED@"), named}, {"@OTHER@", other}}) {
        const std::size_t at = entry.find(mark);
        if (at != std::string::npos) {
          entry.replace(at, mark.size(), directory);
        }
      }
      entries.push_back(entry);
    }
    // Pointers are taken only once entries is complete, since a push_back that reallocates would
    // leave earlier ones dangling.
    std::vector<const char*> environment;
    for (const std::string& entry : entries) {
      environment.push_back(entry.c_str());
    }
    // The null ends the list; for the empty environment it is the sole element.
    environment.push_back(nullptr);
    EXPECT_STREQ(mpi_library_for(environment.data()), c.library) << c.what;
  }
}

TEST(MpiLibraryOwner, NamesEachMpi) {
  EXPECT_STREQ(mpi_library_owner(mpich), "MPICH's");
  EXPECT_STREQ(mpi_library_owner(open_mpi), "Open MPI's");
  EXPECT_STREQ(mpi_library_owner(standard), "the system's or LD_LIBRARY_PATH's");
}

}  // namespace
