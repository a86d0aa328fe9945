#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the golden fixtures of the tests, computed apart from the C++ code.

Python floats are IEEE 754 binary64 and every operation below is one rounded
binary64 operation, done in the program's order, with no fused multiply-add.

  partial_sums.txt  n rank size bits     (bits: the binary64 result in hex)
  report_lines.txt  bits<TAB>line        (the line %g writes for that estimate)
  job_stdout.txt    what a whole job writes to standard output

Run it from anywhere; it rewrites the files beside itself.
"""

import math
import os
import struct
from fractions import Fraction

PI25DT = 3.141592653589793238462643
N = 1000


def bits(value):
    return struct.pack(">d", value).hex()


def partial_sum(n, rank, size):
    h = 1.0 / float(n)
    total = 0.0
    i = rank + 1
    while i <= n:
        x = (float(i) - 0.5) * h
        total = total + 4.0 / (x * x + 1.0)
        i += size
    return total * h


def fused_partial_sum(n, rank, size):
    """partial_sum as a build that fuses x*x + 1.0 into one rounding gives it."""
    h = 1.0 / float(n)
    total = 0.0
    i = rank + 1
    while i <= n:
        x = (float(i) - 0.5) * h
        total = total + 4.0 / float(Fraction(x) * Fraction(x) + 1)
        i += size
    return total * h


def line(pi):
    return "pi is approximately %g, Error is %g\n" % (pi, abs(pi - PI25DT))


# (n, rank, size): one process, every rank of small jobs, single and empty
# shares of large jobs, and a few other interval counts.
SHARES = [(N, 0, 1)]
SHARES += [(N, rank, size) for size in (2, 3, 4, 7, 8) for rank in range(size)]
SHARES += [
    (N, 0, 64), (N, 63, 64), (N, 255, 256), (N, 0, 999), (N, 998, 999),
    (N, 0, 1000), (N, 999, 1000), (N, 999, 1001), (N, 1000, 1001),
    (N, 1023, 1024), (N, 4095, 4096),
    # shares whose bits change when x*x + 1.0 is fused (most sums absorb it)
    (N, 3, 16), (N, 8, 32), (N, 25, 64), (N, 15, 256), (N, 122, 1000), (N, 416, 1001),
    (1, 0, 1), (2, 1, 2), (10, 0, 1), (10, 9, 3), (12345, 2, 3),
    (100000, 0, 1),
    (2147483647, 2147483646, 2147483647), (2147483647, 0, 1073741824),
]

# Estimates whose lines cover fixed and scientific notation, dropped zeros
# and points, two- and three-digit exponents, a zero and a negative error.
ESTIMATES = [
    partial_sum(N, 0, 1),
    PI25DT,
    math.nextafter(PI25DT, 0.0),
    PI25DT - 1e-9,
    PI25DT + 2.5e-5,
    3.0,
    3.5,
    0.0,
    -1.0,
    0.0001,
    0.00001234,
    99999.95,
    99999.97,
    999999.7,
    0.000099999996,
    123456.0,
    1e6,
    -2.5e-300,
    1e100,
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    caught = sum(partial_sum(*row) != fused_partial_sum(*row) for row in SHARES)
    assert caught >= 5, "the table must catch a build that fuses multiply-adds"
    print("rows a fused build gets wrong: %d of %d" % (caught, len(SHARES)))
    with open(os.path.join(here, "partial_sums.txt"), "w") as out:
        for n, rank, size in SHARES:
            out.write("%d %d %d %s\n" % (n, rank, size, bits(partial_sum(n, rank, size))))
    with open(os.path.join(here, "report_lines.txt"), "w") as out:
        for pi in ESTIMATES:
            out.write("%s\t%s" % (bits(pi), line(pi)))
    with open(os.path.join(here, "job_stdout.txt"), "w") as out:
        out.write(line(partial_sum(N, 0, 1)))


if __name__ == "__main__":
    main()
