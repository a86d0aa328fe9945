// SPDX-License-Identifier: MIT
// A line of standard error that stays whole beside other processes'.
#ifndef PI_ESTIMATE_ERROR_LINE_H
#define PI_ESTIMATE_ERROR_LINE_H

// Writes one line to standard error, formatted as printf formats it and
// ended by a newline, with a single write(2), so that it reaches a shared
// pipe or a launcher's relay in one piece: stdio writes an unbuffered
// stream in pieces (glibc 2.37 and later, 128 bytes at a time), and the
// pieces of the processes of one job then interleave. A line is cut at
// 1022 characters.
[[gnu::format(printf, 1, 2)]] void error_line(const char* format, ...);

#endif
