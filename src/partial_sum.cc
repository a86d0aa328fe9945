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

namespace {

// Two binary64 lanes, each computed exactly as a lone double would be: one
// packed division costs about as much as a single one, and the divisions,
// not the additions, bound the loop otherwise.
using lanes = double __attribute__((vector_size(2 * sizeof(double))));

}  // namespace

double partial_sum(int n, int rank, int size) {
  const double h = 1.0 / static_cast<double>(n);
  double sum = 0.0;
  if (rank < n) {
    // Midpoints i - 0.5 as doubles: each has at most 33 significant bits,
    // so stepping them by size is exact and gives the bits that converting
    // i and subtracting 0.5 would.
    const int terms = (n - rank - 1) / size + 1;
    const double step = static_cast<double>(size);
    lanes midpoint = {static_cast<double>(rank) + 0.5, static_cast<double>(rank) + 0.5 + step};
    int k = 0;
    for (; terms - k >= 2; k += 2) {
      const lanes x = midpoint * h;
      const lanes term = 4.0 / (x * x + 1.0);
      sum = sum + term[0];  // one by one, in increasing i
      sum = sum + term[1];
      midpoint = midpoint + 2.0 * step;
    }
    if (k < terms) {
      const double x = midpoint[0] * h;
      sum = sum + 4.0 / (x * x + 1.0);
    }
  }
  return sum * h;
}
