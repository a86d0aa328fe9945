// The report line, against lines that printf's %g gave apart from this code.
#include "report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <streambuf>

#include "golden.h"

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
    std::ostringstream out;
    EXPECT_TRUE(report(out, pi));
    EXPECT_EQ(out.str(), row.substr(tab + 1) + "\n") << "for " << std::hexfloat << pi;
  }
}

namespace {

// Takes nothing: every write fails.
struct RefusingBuffer : std::streambuf {
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// Takes the line but cannot pass it on.
struct UnflushableBuffer : std::stringbuf {
  int sync() override { return -1; }
};

}  // namespace

TEST(Report, FailsWhenTheWriteFails) {
  RefusingBuffer buffer;
  std::ostream out(&buffer);
  EXPECT_FALSE(report(out, 3.0));
}

TEST(Report, FailsWhenTheFlushFails) {
  UnflushableBuffer buffer;
  std::ostream out(&buffer);
  EXPECT_FALSE(report(out, 3.0));
  EXPECT_EQ(buffer.str(), "pi is approximately 3, Error is 0.141593\n");
}

TEST(Report, FailsOnAStreamThatHasFailedBefore) {
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  EXPECT_FALSE(report(out, 3.0));
  EXPECT_EQ(out.str(), "");
}
