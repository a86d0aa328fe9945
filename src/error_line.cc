// SPDX-License-Identifier: MIT
#include "error_line.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>

void error_line(const char* format, ...) {
  char line[1024];
  va_list arguments;
  va_start(arguments, format);
  // One byte is kept for the newline.
  const int length = std::vsnprintf(line, sizeof line - 1, format, arguments);
  va_end(arguments);
  if (length < 0) {
    return;
  }
  const std::size_t size = std::min(static_cast<std::size_t>(length), sizeof line - 2);
  line[size] = '\n';
  // Nothing is left to tell if standard error itself fails.
  if (write(STDERR_FILENO, line, size + 1) < 0) {
    return;
  }
}
