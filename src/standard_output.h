// SPDX-License-Identifier: MIT
// Keeps a closed standard output from being taken over by other files.
#ifndef PI_ESTIMATE_STANDARD_OUTPUT_H
#define PI_ESTIMATE_STANDARD_OUTPUT_H

// Returns 0 when descriptor 1 is open. When it is closed, opens /dev/null on
// it for reading only, so that no file or pipe the process opens later gets
// descriptor 1 and with it what was meant for standard output, and a write
// to standard output fails with EBADF; returns EBADF.
int claim_standard_output();

#endif
