// SPDX-License-Identifier: MIT
// claim_standard_output, in child processes, since it acts on the test's own
// descriptors.
#include "standard_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// Exits 0 when descriptor 1 is /dev/null, a file opened next does not get
// descriptor 1, and claim returned EBADF.
[[noreturn]] void claim_and_check() {
  const int result = claim_standard_output();
  const int next = open("/dev/null", O_RDONLY);
  struct stat held {};
  struct stat null {};
  const bool is_null = fstat(STDOUT_FILENO, &held) == 0 && stat("/dev/null", &null) == 0 &&
                       held.st_rdev == null.st_rdev && S_ISCHR(held.st_mode);
  std::_Exit(result == EBADF && next != STDOUT_FILENO && is_null ? 0 : 1);
}

}  // namespace

TEST(ClaimStandardOutputDeathTest, HoldsAClosedOutput) {
  EXPECT_EXIT(
      {
        close(STDOUT_FILENO);
        claim_and_check();
      },
      testing::ExitedWithCode(0), "");
}

TEST(ClaimStandardOutputDeathTest, HoldsAClosedOutputWhenInputIsClosedToo) {
  EXPECT_EXIT(
      {
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        claim_and_check();
      },
      testing::ExitedWithCode(0), "");
}

TEST(ClaimStandardOutput, LeavesAnOpenOutputAlone) {
  EXPECT_EQ(claim_standard_output(), 0);
  EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1);
}
