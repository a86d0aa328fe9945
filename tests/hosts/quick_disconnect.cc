// SPDX-License-Identifier: MIT
// Test-only workaround, preloaded into the ranks of the multi-host tests and
// never installed. With MPICH 4.0 over UCX 1.13's TCP transport, a job often
// hangs in MPI_Finalize after its work is done: one rank spins in UCX's
// progress loop waiting for its endpoints' disconnect requests while the
// others wait for it. MPICH fixed this upstream (pmodels/mpich pull request
// 6596, 2023). Here the per-endpoint disconnect request completes at once,
// so each rank tears its endpoints down locally as it exits.
extern "C" void* ucp_disconnect_nb(void* /*endpoint*/) {
  return nullptr;  // UCS_OK: done, no request to wait for
}
