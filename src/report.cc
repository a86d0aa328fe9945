#include "report.h"

#include <cmath>
#include <cstdio>

bool report(std::ostream& out, double pi) {
  // The whole line goes out in one write, so a relaying launcher never sees
  // it in pieces. 128 bytes hold it for any two doubles in %g.
  char line[128];
  const double error = std::fabs(pi - PI25DT);
  const int length = std::snprintf(line, sizeof line, "pi is approximately %g, Error is %g\n", pi, error);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof line) {
    return false;
  }
  out.write(line, length);
  out.flush();
  return static_cast<bool>(out);
}
