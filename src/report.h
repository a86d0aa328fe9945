// SPDX-License-Identifier: MIT
// The program's one line of output.
#ifndef PI_ESTIMATE_REPORT_H
#define PI_ESTIMATE_REPORT_H

#include <cstdio>

// The binary64 value nearest to pi; estimates are measured against it.
constexpr double PI25DT = 3.141592653589793238462643;

// Writes "pi is approximately <pi>, Error is <|pi - PI25DT|>" and a newline to
// out as one write, both numbers as printf's %g gives them, then flushes out.
// Returns true when the write and the flush both worked; on false, errno
// holds the cause.
bool report(std::FILE* out, double pi);

#endif
