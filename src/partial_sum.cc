// SPDX-License-Identifier: MIT
#include "partial_sum.h"

#include <cfloat>
#include <limits>

// The result is promised bit for bit, so refuse to build where the compiler
// could evaluate in a wider format or reorder the additions. (Fused
// multiply-adds are switched off by the build, which no macro can detect.)
static_assert(std::numeric_limits<double>::is_iec559, "double must be IEEE 754 binary64");
static_assert(FLT_EVAL_METHOD == 0, "binary64 expressions must be evaluated in binary64");
#if defined(__FAST_MATH__)
#error "fast-math reorders the sum; build this file with -fno-fast-math"
#endif

double partial_sum(int n, int rank, int size) {
  const double h = 1.0 / static_cast<double>(n);
  double sum = 0.0;
  int i = rank + 1;
  while (i <= n) {
    const double x = (static_cast<double>(i) - 0.5) * h;
    sum = sum + 4.0 / (x * x + 1.0);
    // Stop here when the next subinterval would be past n: i + size could
    // then also be past the largest int, where it would not wrap to a
    // number the loop can stop at.
    if (n - i < size) {
      break;
    }
    i = i + size;
  }
  const double mypi = sum * h;
  return mypi;
}
