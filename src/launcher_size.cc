// SPDX-License-Identifier: MIT
#include "launcher_size.h"

#include <climits>
#include <cstring>

namespace {

// The value of NAME in ENVIRONMENT as a positive int, or 0 where it is
// unset or anything but digits (no sign, space or leading zero) or too big.
int count_of(const char* const* environment, const char* name) {
  const std::size_t length = std::strlen(name);
  for (const char* const* entry = environment; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, name, length) != 0 || (*entry)[length] != '=') {
      continue;
    }
    const char* digit = *entry + length + 1;
    if (*digit < '1' || *digit > '9') {
      return 0;
    }
    long count = 0;
    for (; *digit != '\0'; ++digit) {
      if (*digit < '0' || *digit > '9') {
        return 0;
      }
      count = count * 10 + (*digit - '0');
      if (count > INT_MAX) {
        return 0;
      }
    }
    return static_cast<int>(count);
  }
  return 0;
}

}  // namespace

int launcher_size(const char* const* environment) {
  const int pmi = count_of(environment, "PMI_SIZE");
  const int open_mpi = count_of(environment, "OMPI_COMM_WORLD_SIZE");
  if (pmi > 0 && open_mpi > 0) {
    return pmi < open_mpi ? pmi : open_mpi;
  }
  if (pmi > 0 || open_mpi > 0) {
    return pmi > 0 ? pmi : open_mpi;
  }
  return count_of(environment, "SLURM_STEP_NUM_TASKS");
}
