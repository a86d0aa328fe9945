// SPDX-License-Identifier: MIT
#include "report.h"

#include <cmath>

// Plain stdio, not iostreams: setting up iostreams would cost every rank
// half a megabyte of memory for this one line.
bool report(std::FILE* out, double pi) {
  // The whole line goes out in one write, so a relaying launcher never sees
  // it in pieces. 128 bytes hold it for any two doubles in %g.
  char line[128];
  const double error = std::fabs(pi - PI25DT);
  const int length = std::snprintf(line, sizeof line, "pi is approximately %g, Error is %g\n", pi, error);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof line) {
    return false;
  }
  if (std::fwrite(line, 1, static_cast<std::size_t>(length), out) != static_cast<std::size_t>(length)) {
    return false;
  }
  return std::fflush(out) == 0;
}
