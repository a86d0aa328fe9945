// SPDX-License-Identifier: MIT
// pi-floor: the least a job of pi-estimate's shape can cost on this MPI.
// It makes the same MPI calls in the same order (initialise, size, rank,
// broadcast one int, reduce one double, finalise) and does nothing else: no
// arithmetic, no output.
#include <mpi.h>

int main(int argc, char* argv[]) {
  MPI::Init(argc, argv);
  const int size = MPI::COMM_WORLD.Get_size();
  const int rank = MPI::COMM_WORLD.Get_rank();
  int n = 1000;
  MPI::COMM_WORLD.Bcast(&n, 1, MPI::INT, 0);
  const double share = 0.0;
  double total = 0.0;
  MPI::COMM_WORLD.Reduce(&share, &total, 1, MPI::DOUBLE, MPI::SUM, 0);
  MPI::Finalize();
  // The values are fetched as the program fetches them, and not used.
  static_cast<void>(size + rank + n + total);
  return 0;
}
