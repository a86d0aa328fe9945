// SPDX-License-Identifier: MIT
// Test helper for the multi-host tests: rank 0 prints "<rank> <processor
// name>" for every rank, in rank order, so a test sees where each rank ran.
#include <mpi.h>

#include <cstdio>
#include <vector>

int main(int argc, char* argv[]) {
  MPI::Init(argc, argv);
  const int size = MPI::COMM_WORLD.Get_size();
  const int rank = MPI::COMM_WORLD.Get_rank();
  char name[MPI_MAX_PROCESSOR_NAME] = {};
  int length = 0;
  MPI::Get_processor_name(name, length);
  std::vector<char> names(rank == 0 ? static_cast<std::size_t>(size) * MPI_MAX_PROCESSOR_NAME : 1);
  MPI::COMM_WORLD.Gather(name, MPI_MAX_PROCESSOR_NAME, MPI::CHAR, names.data(), MPI_MAX_PROCESSOR_NAME,
                         MPI::CHAR, 0);
  if (rank == 0) {
    for (int i = 0; i < size; ++i) {
      std::printf("%d %s\n", i, &names[static_cast<std::size_t>(i) * MPI_MAX_PROCESSOR_NAME]);
    }
  }
  MPI::Finalize();
  return 0;
}
