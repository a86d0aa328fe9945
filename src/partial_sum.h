// SPDX-License-Identifier: MIT
// One process's share of the midpoint-rule estimate of pi.
#ifndef PI_ESTIMATE_PARTIAL_SUM_H
#define PI_ESTIMATE_PARTIAL_SUM_H

// Returns h times the sum of 4/(1 + x*x) over the midpoints x = (i - 0.5)*h,
// h = 1/n, of the subintervals i = rank+1, rank+1+size, rank+1+2*size, ... up
// to n, added one by one in increasing i. Every step is a single binary64
// operation rounded to nearest, so the result depends on n, rank and size
// alone, bit for bit, whatever the compiler or the machine. A rank with no
// subinterval (rank >= n) gets +0.0. Needs n >= 1, 0 <= rank < size.
double partial_sum(int n, int rank, int size);

#endif
