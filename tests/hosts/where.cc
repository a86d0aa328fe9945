// SPDX-License-Identifier: MIT
// Test helper for the multi-host tests: rank 0 prints "<rank> <processor
// name>" for every rank, in rank order, so a test sees where each rank ran.
// Written to the MPI C interface, so that it builds with any MPI.
#include <mpi.h>

#include <cstdio>
#include <vector>

int main(int argc, char* argv[]) {
  MPI_Init(&argc, &argv);
  int size = 0;
  int rank = 0;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  char name[MPI_MAX_PROCESSOR_NAME] = {};
  int length = 0;
  MPI_Get_processor_name(name, &length);
  std::vector<char> names(rank == 0 ? static_cast<std::size_t>(size) * MPI_MAX_PROCESSOR_NAME : 1);
  MPI_Gather(name, MPI_MAX_PROCESSOR_NAME, MPI_CHAR, names.data(), MPI_MAX_PROCESSOR_NAME, MPI_CHAR, 0,
             MPI_COMM_WORLD);
  if (rank == 0) {
    for (int i = 0; i < size; ++i) {
      std::printf("%d %s\n", i, &names[static_cast<std::size_t>(i) * MPI_MAX_PROCESSOR_NAME]);
    }
  }
  MPI_Finalize();
  return 0;
}
