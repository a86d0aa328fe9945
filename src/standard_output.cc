// SPDX-License-Identifier: MIT
#include "standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

int claim_standard_output() {
  if (fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF) {
    return 0;
  }
  const int fd = open("/dev/null", O_RDONLY);
  if (fd != -1 && fd != STDOUT_FILENO) {
    // Descriptor 0 was closed as well and took /dev/null first.
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  return EBADF;
}
