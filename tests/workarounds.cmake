# SPDX-License-Identifier: MIT
# The workarounds that change a command, each for a known fault of
# known_faults.txt and asked of it (known_fault_holds), in one place:
# included by tests/CMakeLists.txt after the harness, for every label.
#   job_flags             the flags of every job on one host (job-flags, for
#                         setup.sh and the benchmarks)
#   large_job_flags       the flags of the big jobs (large-job-flags, for
#                         bench/job.sh)
#   launcher_fault_limit  the limit of the fault rows under mpiexec
#   hosts_preload         a library the ranks across hosts preload
#   job_environment       settings every test's processes start with, ranks
#                         and launchers alike (NAME=VALUE; job-environment,
#                         for the benchmarks)
# and, for each workaround that applies here, its line of the file
# workarounds (workaround(), in the harness).

# Open MPI 5.0's TCP transport cannot pair the IPv6 addresses of a host
# that has a global one (openmpi-ipv6-pairing): jobs on one host start with
# its IPv6 left out, as the README advises.
set(job_flags)
known_fault_holds(ipv6_pairing openmpi-ipv6-pairing)
if(ipv6_pairing)
  set(job_flags --mca btl_tcp_disable_family 6)
  workaround(openmpi-ipv6-pairing btl_tcp_disable_family)
endif()
list(JOIN MPIEXEC_PREFLAGS " " preflags)
list(JOIN job_flags " " flags)
file(WRITE ${PROJECT_BINARY_DIR}/job-flags "${preflags} ${flags}\n")
unset(preflags)
unset(flags)

# Each rank's start, where it is spent in the dependencies and not the
# program: the settings that remove it, for every test (add_run_test). They
# change nothing a job computes or reports.
# UCX 1.23 spins in each process installing its memory hooks
# (ucx-memory-hooks-spin); on one host no transport of it needs them.
set(job_environment)
# pi_ucx_version: this machine's UCX, from its package database (0 where
# it has none).
set(pi_ucx_version 0)
execute_process(COMMAND dpkg-query -W -f=\${Version} libucx0 OUTPUT_VARIABLE version ERROR_QUIET)
if(version MATCHES "^([0-9.]+)")
  set(pi_ucx_version ${CMAKE_MATCH_1})
endif()
known_fault_holds(hooks_spin ucx-memory-hooks-spin COMPONENT ucx VERSION ${pi_ucx_version})
if(hooks_spin)
  list(APPEND job_environment UCX_MEM_EVENTS=no)
  workaround(ucx-memory-hooks-spin UCX_MEM_EVENTS=no)
endif()
# Open MPI 6.0 sleeps a second in each process closing its libfabric
# transport, which it loads and then does not use (openmpi-ofi-close-sleep).
known_fault_holds(ofi_sleep openmpi-ofi-close-sleep)
if(ofi_sleep)
  list(APPEND job_environment OMPI_MCA_btl=^ofi)
  workaround(openmpi-ofi-close-sleep OMPI_MCA_btl=^ofi)
endif()
# Each process reads the PCI configuration of every device as hwloc
# discovers the machine's I/O, slowly in a virtual machine
# (hwloc-pci-config-reads); a job on one machine needs no I/O topology.
known_fault_holds(pci_reads hwloc-pci-config-reads COMPONENT hwloc VERSION 0)
if(pci_reads)
  list(APPEND job_environment HWLOC_COMPONENTS=-pci,-linuxio)
  workaround(hwloc-pci-config-reads HWLOC_COMPONENTS=-pci,-linuxio)
endif()
list(JOIN job_environment " " settings)
file(WRITE ${PROJECT_BINARY_DIR}/job-environment "${settings}\n")
unset(settings)

# Where Open MPI's mpirun can hang or crash as it ends a job in which a rank
# failed (openmpi-end-hang: those tests name it), they stop it at their own,
# shorter limit: 20 s, where such a job that ends takes at most 4 s on 2
# cores beside CI's other rows (and the time-limit row 12 s).
set(launcher_fault_limit 60)
known_fault_holds(end_hang openmpi-end-hang)
if(end_hang)
  set(launcher_fault_limit 20)
  workaround(openmpi-end-hang - "the shorter limit under mpiexec, ${launcher_fault_limit} s")
endif()

# Hundreds of ranks on one host start about three times faster pinned to
# cores and talking through shared memory alone (Hydra and UCX settings).
# Open MPI binds ranks to cores by itself up to as many ranks as cores and
# not beyond.
# Open MPI 4.1.4's mpirun, with many hundred ranks, can fail a good job
# (openmpi-exited-improperly, every rank's own status 0).
# orte_allowed_exit_without_sync leaves that to the
# ranks' statuses, which still fail the job if one is not 0.
set(large_job_flags)
known_fault_holds(exited_improperly openmpi-exited-improperly)
# Where Hydra cannot bind inside a cpuset that leaves out the machine's
# first CPUs (hydra-bind-outside-cpuset), the big jobs go unpinned.
known_fault_holds(bind_outside_cpuset hydra-bind-outside-cpuset)
if(PI_ESTIMATE_MPI STREQUAL mpich)
  launcher_env(large_job_flags UCX_TLS=self,posix)
  if(NOT bind_outside_cpuset)
    list(PREPEND large_job_flags -bind-to core)
  else()
    workaround(hydra-bind-outside-cpuset self,posix "the big job unpinned, without -bind-to core")
  endif()
else()
  if(exited_improperly)
    set(large_job_flags --mca orte_allowed_exit_without_sync 1)
    workaround(openmpi-exited-improperly orte_allowed_exit_without_sync)
  endif()
  # Open MPI's ranks that wait in MPI_Init poll in short sleeps and take the
  # cores from those still starting (openmpi-oversubscribed-start): each
  # rank starts with a slack of 1 ms on its sleeps, and without UCX, whose
  # every poll costs more. The shared-memory transport is vader before 5.0;
  # the wrapper comes last, right before the program.
  known_fault_holds(start_polls openmpi-oversubscribed-start)
  if(start_polls)
    set(shared_memory sm)
    if(PI_ESTIMATE_MPI_VERSION VERSION_LESS 5.0)
      set(shared_memory vader)
    endif()
    list(APPEND large_job_flags --mca pml ob1 --mca btl self,${shared_memory} --mca osc ^ucx --mca coll ^ucc
         ${PROJECT_SOURCE_DIR}/tools/timer_slack.sh 1000000)
    workaround(openmpi-oversubscribed-start timer_slack.sh "the ranks' sleeps slackened, ob1 over shared memory")
  endif()
endif()
# MPICH 4.2's Hydra deadlocks starting many hundred ranks under the one
# proxy of this host (hydra-big-job-deadlock): mpiexec and the proxy each
# block writing to the other over a unix socket pair whose buffers hold
# about 280 small messages, and neither reads. A proxy started as on
# another host (through a stand-in for ssh, for a name Hydra does not take
# for this host) reaches mpiexec over TCP, whose buffers grow, and the job
# starts.
known_fault_holds(big_job_deadlock hydra-big-job-deadlock)
if(big_job_deadlock)
  list(APPEND large_job_flags -launcher ssh -launcher-exec ${PROJECT_SOURCE_DIR}/tools/launch.sh -hosts 127.0.0.2)
  workaround(hydra-big-job-deadlock -launcher-exec "the proxy started as on another host")
endif()
file(WRITE ${PROJECT_BINARY_DIR}/large-job-flags "${large_job_flags}\n")

# MPICH 4.0 over UCX's TCP transport often hangs in MPI_Finalize
# (mpich-ucx-finalize-hang; see hosts/quick_disconnect.cc): its ranks across
# hosts preload the workaround; MPICH 4.1 and later have the fix and run
# without it.
set(hosts_preload)
known_fault_holds(finalize_hang mpich-ucx-finalize-hang)
if(finalize_hang)
  set(hosts_preload $<TARGET_FILE:pi_quick_disconnect>)
  workaround(mpich-ucx-finalize-hang quick_disconnect "the ranks preload quick_disconnect")
endif()

