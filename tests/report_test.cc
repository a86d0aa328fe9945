// SPDX-License-Identifier: MIT
// The report line, against lines that printf's %g gave apart from this code.
#include "report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>

#include "golden.h"
#include "reported.h"

TEST(Report, ReferenceIsTheDoubleNearestToPi) { EXPECT_EQ(bits_of(PI25DT), 0x400921fb54442d18U); }

// Each row is "bits<TAB>line": fixed and scientific notation, trailing zeros
// and a bare point dropped, two- and three-digit exponents, a zero error and
// estimates below the reference, whose error must print without a sign.
TEST(Report, WritesTheGoldenLines) {
  const std::vector<std::string> rows = golden_lines("report_lines.txt");
  ASSERT_GE(rows.size(), 10U) << "golden/report_lines.txt is missing or short";
  for (const std::string& row : rows) {
    const std::size_t tab = row.find('\t');
    ASSERT_NE(tab, std::string::npos) << "unreadable row: " << row;
    const double pi = from_bits(std::stoull(row.substr(0, tab), nullptr, 16));
    EXPECT_EQ(reported(pi), std::make_pair(true, row.substr(tab + 1) + "\n"))
        << "for " << std::hexfloat << pi;
  }
}

// /dev/full takes no data: unbuffered, the write itself fails; buffered,
// the write lands in the buffer and the flush fails. Either way the cause
// is left in errno.
TEST(Report, FailsWhenTheWriteOrTheFlushFails) {
  for (const int buffering : {_IONBF, _IOFBF}) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, buffering, BUFSIZ);
    errno = 0;
    EXPECT_FALSE(report(full, 3.0)) << (buffering == _IONBF ? "unbuffered" : "buffered");
    EXPECT_EQ(errno, ENOSPC);
    std::fclose(full);
  }
}
