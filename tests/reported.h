// SPDX-License-Identifier: MIT
// What report writes, caught in memory, for the tests.
#ifndef PI_ESTIMATE_TESTS_REPORTED_H
#define PI_ESTIMATE_TESTS_REPORTED_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "report.h"

// What report writes for pi into a memory stream, and whether it said it
// worked.
inline std::pair<bool, std::string> reported(double pi) {
  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&text, &length);
  EXPECT_NE(out, nullptr);
  const bool worked = report(out, pi);
  std::fclose(out);
  std::string written(text, length);
  std::free(text);
  return {worked, written};
}

#endif
