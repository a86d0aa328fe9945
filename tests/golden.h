// SPDX-License-Identifier: MIT
// Access to the golden fixtures that golden/make_golden.py writes.
#ifndef PI_ESTIMATE_TESTS_GOLDEN_H
#define PI_ESTIMATE_TESTS_GOLDEN_H

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// The lines of golden/<name>, without their newlines.
inline std::vector<std::string> golden_lines(const std::string& name) {
  std::ifstream in(std::string(GOLDEN_DIR) + "/" + name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

inline std::uint64_t bits_of(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline double from_bits(std::uint64_t bits) {
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

#endif
