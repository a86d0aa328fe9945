// SPDX-License-Identifier: MIT
// partial_sum, bit for bit, against results computed apart from this code.
#include "partial_sum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

#include "golden.h"

TEST(PartialSum, OneProcessGivesTheWholeEstimate) {
  // 17 significant digits name exactly one binary64 value.
  EXPECT_EQ(bits_of(partial_sum(1000, 0, 1)), bits_of(3.1415927369231227));
}

// Each row is "n rank size bits". The table covers every rank of small jobs,
// single-term and empty shares of large ones (an empty share is +0.0, so its
// bits are all zero), and strides that end near the largest int. A build
// that fuses x*x + 1.0 into one multiply-add fails most rows.
TEST(PartialSum, MatchesTheGoldenTable) {
#ifdef PARTIAL_SUM_FUSED
  if (!__builtin_cpu_supports("fma")) {
    GTEST_SKIP() << "this CPU has no fused multiply-add";
  }
#endif
  const std::vector<std::string> rows = golden_lines("partial_sums.txt");
  ASSERT_GE(rows.size(), 40U) << "golden/partial_sums.txt is missing or short";
  for (const std::string& row : rows) {
    std::istringstream fields(row);
    int n = 0;
    int rank = 0;
    int size = 0;
    std::uint64_t bits = 0;
    fields >> n >> rank >> size >> std::hex >> bits;
    ASSERT_FALSE(fields.fail()) << "unreadable row: " << row;
    const double got = partial_sum(n, rank, size);
    EXPECT_EQ(bits_of(got), bits) << "n=" << n << " rank=" << rank << " size=" << size << ": got "
                                  << std::hexfloat << got << ", want " << from_bits(bits);
  }
}
