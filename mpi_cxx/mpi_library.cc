// SPDX-License-Identifier: MIT
#include "mpi_library.h"

#include <unistd.h>

#include <climits>
#include <cstring>

namespace {

constexpr const char* standard = "libmpi_abi.so.1";
constexpr const char* mpich = "libmpi_abi_mpich.so.1.0.0";
constexpr const char* open_mpi = "libmpi_abi_openmpi.so.1.0.0";

// The value of NAME in ENVIRONMENT, or nullptr where it is unset.
const char* value_of(const char* const* environment, const char* name) {
  const std::size_t length = std::strlen(name);
  for (const char* const* entry = environment; *entry != nullptr; ++entry) {
    // The equals sign must follow at once, or a longer name would match too: for PMI_FD, an entry
    // PMI_FD_X=3 agrees in six characters but has an underscore next.
    if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') {
      return *entry + length + 1;
    }
  }
  return nullptr;
}

// Whether a directory of the colon-separated list PATH holds the standard
// name. An empty entry is the current directory, as the loader takes it.
bool on_path(const char* path) {
  char file[PATH_MAX];
  const std::size_t name_length = std::strlen(standard);
  // An unset variable arrives as null and skips the loop; one set to nothing enters it once and
  // checks the current directory.
  while (path != nullptr) {
    const char* end = std::strchr(path, ':');
    std::size_t length = end != nullptr ? static_cast<std::size_t>(end - path) : std::strlen(path);
    const char* directory = path;
    if (length == 0) {
      directory = ".";
      length = 1;
    }
    // Leaves room for the slash and the terminating null; a directory too long for the buffer is
    // passed over and the search goes on.
    if (length + 1 + name_length < sizeof file) {
      std::memcpy(file, directory, length);
      file[length] = '/';
      std::memcpy(file + length + 1, standard, name_length + 1);
      if (access(file, F_OK) == 0) {
        return true;
      }
    }
    // After a trailing colon this points at an empty string, not null, so one more round runs.
    path = end != nullptr ? end + 1 : nullptr;
  }
  return false;
}

}  // namespace

const char* mpi_library_for(const char* const* environment) {
  if (on_path(value_of(environment, "LD_LIBRARY_PATH"))) {
    return standard;
  }
  // Tested before the PMI variables, so PMIx wins where both are set; an empty value still counts
  // as set.
  if (value_of(environment, "PMIX_NAMESPACE") != nullptr) {
    return open_mpi;
  }
  if (value_of(environment, "PMI_SIZE") != nullptr || value_of(environment, "PMI_FD") != nullptr ||
      value_of(environment, "PMI_PORT") != nullptr) {
    return mpich;
  }
  return standard;
}

const char* mpi_library_owner(const char* name) {
  if (std::strcmp(name, mpich) == 0) {
    return "MPICH's";
  }
  if (std::strcmp(name, open_mpi) == 0) {
    return "Open MPI's";
  }
  // The standard name comes from two different cases above, so the message names both.
  return "the system's or LD_LIBRARY_PATH's";
}
