# SPDX-License-Identifier: MIT
# The suite's helpers, included first by tests/CMakeLists.txt, each
# described above its definition: a row of a table (read_row); the known
# faults of the dependencies (known_faults.txt): whether one holds
# (known_fault_holds), those a test names (known_faults_of), a workaround
# that applies (workaround) and a check that every one that holds names a
# test (check_known_fault_tests); the one way a test runs (add_run_test,
# through check_run.sh, or skipped for its SKIP reason: add_skipped_test),
# a job started by mpiexec (add_job_test), the launcher's syntax for the
# ranks' environment (launcher_env), a row of the fault table (fault_row),
# jobs across simulated hosts (write_placement, add_hosts_tests), under
# Slurm (add_slurm_test), and what a job under the other MPI's launcher
# shows (not_one_job, mismatch). Every label's CMakeLists.txt registers
# its rows through them. A helper that reads a row sets the row's columns
# in its caller, by their names (read_row, fault_row); every other helper
# that gives a result sets the variable its first argument names (OUT).
# A helper reads, when it is called, the settings of the label that
# decides them: add_hosts_tests run_on_hosts (hosts/), add_slurm_test
# rank_network (hosts/), and so the labels are added in the order faults,
# hosts, slurm, netfaults, images.

# A keyword given an empty value (SKIP "" where a test can run) is given
# and empty, as CMake 3.31 and later take it by this policy, and not
# dropped with a warning; older CMake drops it, which reads the same here.
if(POLICY CMP0174)
  cmake_policy(SET CMP0174 NEW)
endif()

# read_row(ROW COLUMN... [REST NAME]): a row of a table into the caller's
# variables, one for each COLUMN in turn. A row's fields stand apart by
# spaces; a field with spaces in it, in double quotes. With REST, NAME
# gets the fields after the columns (none or more); a row with fewer
# fields than columns, or, without REST, more, stops configure and names
# the row. Every table of the suite is read by it.
function(read_row row)
  cmake_parse_arguments(PARSE_ARGV 1 read "" "REST" "")
  separate_arguments(fields UNIX_COMMAND "${row}")
  list(LENGTH fields count)
  list(LENGTH read_UNPARSED_ARGUMENTS columns)
  if(count LESS columns OR (count GREATER columns AND NOT DEFINED read_REST))
    message(FATAL_ERROR "read_row: ${columns} fields (${read_UNPARSED_ARGUMENTS}) wanted, ${count} given: ${row}")
  endif()
  foreach(column IN LISTS read_UNPARSED_ARGUMENTS)
    list(POP_FRONT fields value)
    set(${column} "${value}" PARENT_SCOPE)
  endforeach()
  if(DEFINED read_REST)
    set(${read_REST} "${fields}" PARENT_SCOPE)
  endif()
endfunction()

# The known faults: pi_known_faults, their ids, and for each ID
# pi_fault_ID_Component, _Versions, _Tests and _Accepts (the fields
# configure needs; check_run.sh reads the rest). A project of one case may set
# pi_known_faults_file to a table of its own.
if(NOT pi_known_faults_file)
  set(pi_known_faults_file ${CMAKE_CURRENT_LIST_DIR}/known_faults.txt)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pi_known_faults_file})
file(STRINGS ${pi_known_faults_file} lines REGEX "^(Id|Component|Versions|Tests|Accepts): ")
set(pi_known_faults)
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([A-Za-z]+): (.*)$" _ "${line}")
  if(CMAKE_MATCH_1 STREQUAL Id)
    set(id ${CMAKE_MATCH_2})
    list(APPEND pi_known_faults ${id})
  else()
    set(pi_fault_${id}_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endif()
endforeach()
unset(lines)
# check_run.sh is told (--known) of each record of the MPI whose Tests
# names the test, and refuses one that accepts nothing a run may show (-,
# or a skip, which a script says itself): such a record's Tests is -, and
# code reads it (known_fault_holds).
foreach(id IN LISTS pi_known_faults)
  if(pi_fault_${id}_Component MATCHES "^(mpich|openmpi)$" AND NOT pi_fault_${id}_Tests STREQUAL "-"
     AND pi_fault_${id}_Accepts MATCHES "^(-|skip)$")
    message(FATAL_ERROR "known fault ${id}: Accepts ${pi_fault_${id}_Accepts}, and Tests names tests (${pi_fault_${id}_Tests}), "
                        "which check_run.sh would be told of and refuse: give it Tests -, and read it in code")
  endif()
endforeach()

# known_fault_holds(OUT ID [COMPONENT NAME VERSION VERSION] [FOR REGEX]):
# OUT is TRUE where the known fault ID holds for the MPI the tests run
# under (PI_ESTIMATE_MPI at PI_ESTIMATE_MPI_VERSION), or for the component
# given, else FALSE. A workaround, or a row whose outcome differs where the
# fault holds, asks it, rather than test a version itself. A row asks it
# FOR the names of the tests whose expectations it changes (an extended
# regular expression): where it holds, known-faults-asked has the line
# "ID REGEX" for tests/explain.sh, and configure stops where REGEX matches
# no test (check_known_fault_tests).
file(WRITE ${PROJECT_BINARY_DIR}/known-faults-asked "")
function(known_fault_holds out id)
  cmake_parse_arguments(PARSE_ARGV 2 asked "" "FOR" "")
  fault_holds(holds ${id} ${asked_UNPARSED_ARGUMENTS})
  if(holds AND DEFINED asked_FOR)
    file(APPEND ${PROJECT_BINARY_DIR}/known-faults-asked "${id} ${asked_FOR}\n")
  endif()
  set(${out} ${holds} PARENT_SCOPE)
endfunction()

# workaround(ID WORD [WHAT]): the workaround of the known fault ID applies
# here: the file workarounds gets the line "ID WORD WHAT" for
# tests/explain.sh. WORD is a word that a test's command or environment
# holds where it has the workaround (- where the test names the fault
# itself), WHAT what the workaround is where WORD does not say it. A
# workaround of an MPI's fault that is applied where the fault does not
# hold (under every version) says so.
file(WRITE ${PROJECT_BINARY_DIR}/workarounds "")
function(workaround id word)
  if(NOT id IN_LIST pi_known_faults)
    message(FATAL_ERROR "workaround: no known fault ${id} in ${pi_known_faults_file}")
  endif()
  list(JOIN ARGN " " what)
  fault_holds(holds ${id})
  if(pi_fault_${id}_Component STREQUAL PI_ESTIMATE_MPI AND NOT holds)
    if(what STREQUAL "")
      set(what ${word})
    endif()
    string(APPEND what "; the fault does not hold under ${PI_ESTIMATE_MPI} ${PI_ESTIMATE_MPI_VERSION}")
  endif()
  file(APPEND ${PROJECT_BINARY_DIR}/workarounds "${id} ${word} ${what}\n")
endfunction()

# fault_holds(OUT ID [COMPONENT NAME VERSION VERSION]): known_fault_holds,
# noting nothing: for the harness's own reading of the records' Tests.
function(fault_holds out id)
  cmake_parse_arguments(PARSE_ARGV 2 fault "" "COMPONENT;VERSION" "")
  if(NOT id IN_LIST pi_known_faults)
    message(FATAL_ERROR "known_fault_holds: no known fault ${id} in ${pi_known_faults_file}")
  endif()
  set(component ${PI_ESTIMATE_MPI})
  set(version ${PI_ESTIMATE_MPI_VERSION})
  if(DEFINED fault_COMPONENT)
    set(component ${fault_COMPONENT})
    set(version ${fault_VERSION})
  endif()
  set(holds FALSE)
  separate_arguments(versions UNIX_COMMAND "${pi_fault_${id}_Versions}")
  list(GET versions 0 first)
  list(GET versions 1 last)
  if("${pi_fault_${id}_Component}" STREQUAL "${component}")
    set(holds TRUE)
    if(NOT first STREQUAL "*" AND version VERSION_LESS first)
      set(holds FALSE)
    endif()
    if(NOT last STREQUAL "*" AND version VERSION_GREATER last)
      set(holds FALSE)
    endif()
  endif()
  set(${out} ${holds} PARENT_SCOPE)
endfunction()

# known_faults_of(OUT NAME): the ids of the known faults that hold here and
# name the test NAME.
function(known_faults_of out name)
  set(ids)
  foreach(id IN LISTS pi_known_faults)
    if(pi_fault_${id}_Tests STREQUAL "-" OR NOT name MATCHES "${pi_fault_${id}_Tests}")
      continue()
    endif()
    fault_holds(holds ${id})
    if(holds)
      list(APPEND ids ${id})
    endif()
  endforeach()
  set(${out} ${ids} PARENT_SCOPE)
endfunction()

# check_known_fault_tests(): stops configure where a known fault that
# holds here (or another component's than the MPI's) names tests (Tests,
# or a row's known_fault_holds FOR) and none of those registered so far,
# in this directory and below, matches: a pattern that no longer matches
# (a row renamed, a pattern mistyped) would excuse nothing while it said it
# did. Called once every test is registered.
function(check_known_fault_tests)
  set(names)
  set(directories ${CMAKE_CURRENT_SOURCE_DIR})
  while(directories)
    list(POP_FRONT directories directory)
    get_property(here DIRECTORY ${directory} PROPERTY TESTS)
    get_property(below DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    list(APPEND names ${here})
    list(APPEND directories ${below})
  endwhile()
  foreach(id IN LISTS pi_known_faults)
    if(pi_fault_${id}_Tests STREQUAL "-")
      continue()
    endif()
    # Another component's version is known at run time alone (a script
    # that meets the fault names it): its Tests are checked in every build.
    set(holds TRUE)
    if(pi_fault_${id}_Component MATCHES "^(mpich|openmpi)$")
      fault_holds(holds ${id})
    endif()
    if(holds)
      fault_pattern_names(${id} "its Tests (${pi_known_faults_file})" "${pi_fault_${id}_Tests}")
    endif()
  endforeach()
  file(STRINGS ${PROJECT_BINARY_DIR}/known-faults-asked asked)
  foreach(line IN LISTS asked)
    string(REGEX MATCH "^([^ ]+) (.*)$" _ "${line}")
    fault_pattern_names(${CMAKE_MATCH_1} "a row's known_fault_holds FOR" "${CMAKE_MATCH_2}")
  endforeach()
endfunction()

# fault_pattern_names(ID WHERE PATTERN): for check_known_fault_tests, whose
# names it reads; stops configure where PATTERN matches none of them.
function(fault_pattern_names id where pattern)
  foreach(name IN LISTS names)
    if(name MATCHES "${pattern}")
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "known fault ${id} names no test here: ${where}, ${pattern}, matches none registered")
endfunction()

# add_run_test(NAME COMMAND ... [OUTCOME line|no-line|failed] [STATUS s] [STDOUT file]
#              [STDERR file] [OUTPUT full|closed]
#              [REJECT regex] [WANT_STDOUT regex...] [WANT_STDERR regex...] [RANK_FAILS rank]
#              [RANK_FAILS_IF_RECORDED rank] [STRUCK rank] [TIMEOUT s] [PROCESSORS n]
#              [LABELS ...] [ENVIRONMENT ...] [SKIP why])
# Runs COMMAND through check_run.sh, each keyword its option of the same
# name (STATUS is --status, RANK_FAILS_IF_RECORDED --rank-fails-if-recorded):
# by default (OUTCOME line) it must exit 0, print the exact report line and
# nothing on standard error, within 60 seconds; OUTCOME no-line, fail
# without the line; OUTCOME failed, fail. Each known fault that holds here and
# names the test is given as --known. Its processes start with the
# workarounds' job_environment, then its own ENVIRONMENT. Where SKIP is
# not empty, the test cannot run here, for that reason, and is registered
# as add_skipped_test does, with its labels. A keyword it does not know
# stops configure.
set(pi_run_options OUTCOME STATUS STDOUT STDERR OUTPUT REJECT RANK_FAILS RANK_FAILS_IF_RECORDED STRUCK TIMEOUT)
function(add_run_test name)
  cmake_parse_arguments(PARSE_ARGV 1 run "" "${pi_run_options};PROCESSORS;SKIP"
                        "COMMAND;LABELS;ENVIRONMENT;WANT_STDOUT;WANT_STDERR")
  if(run_UNPARSED_ARGUMENTS OR run_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "add_run_test(${name}): no such keyword, or no value: "
                        "${run_UNPARSED_ARGUMENTS}${run_KEYWORDS_MISSING_VALUES}")
  endif()
  # A misspelt keyword after one that takes many values is taken for one of
  # them: a label is a lower-case word, a setting NAME=VALUE.
  foreach(label IN LISTS run_LABELS)
    if(NOT label MATCHES "^[a-z]+$")
      message(FATAL_ERROR "add_run_test(${name}): not a label: ${label}")
    endif()
  endforeach()
  foreach(setting IN LISTS run_ENVIRONMENT)
    if(NOT setting MATCHES "^[A-Za-z_][A-Za-z0-9_]*=")
      message(FATAL_ERROR "add_run_test(${name}): not NAME=VALUE: ${setting}")
    endif()
  endforeach()
  if(run_SKIP)
    add_skipped_test(${name} "${run_LABELS}" "${run_SKIP}")
    return()
  endif()
  foreach(default IN ITEMS "OUTCOME;line" "TIMEOUT;60" "PROCESSORS;1")
    list(GET default 0 key)
    if(NOT DEFINED run_${key})
      list(GET default 1 run_${key})
    endif()
  endforeach()
  set(options)
  foreach(key IN LISTS pi_run_options)
    if(DEFINED run_${key})
      string(TOLOWER "--${key}" option)
      string(REPLACE "_" "-" option ${option})
      list(APPEND options ${option} ${run_${key}})
    endif()
  endforeach()
  foreach(stream IN ITEMS STDOUT STDERR)
    string(TOLOWER "--want-${stream}" option)
    foreach(regex IN LISTS run_WANT_${stream})
      list(APPEND options ${option} ${regex})
    endforeach()
  endforeach()
  known_faults_of(ids ${name})
  foreach(id IN LISTS ids)
    list(APPEND options --known ${id})
  endforeach()
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/check_run.sh ${options} -- ${run_COMMAND})
  # The script stops the run at its own limit, after it has recorded the
  # processes' stacks (time_limit.sh, up to a minute with a limit inside the
  # run's); CTest's limit is only a backstop.
  math(EXPR backstop "${run_TIMEOUT} + 90")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${backstop} PROCESSORS ${run_PROCESSORS} LABELS "${run_LABELS}"
                                          ENVIRONMENT "${job_environment};${run_ENVIRONMENT};${checker_environment}"
                                          SKIP_RETURN_CODE 77)
endfunction()

# add_skipped_test(NAME LABELS WHY): NAME cannot run here, for WHY (one
# line); it is counted as skipped and says so.
function(add_skipped_test name labels why)
  add_test(NAME ${name} COMMAND sh -c "echo \"skipped: $1\" >&2; exit 77" sh "${why}")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS "${labels}")
endfunction()

# add_job_test(WHAT NP [NO_JOB_FLAGS] [LAUNCHER ...] [PROGRAM ...] [ARGS ...]
#              [LABELS ...] [add_run_test options]):
# WHAT_np_NP, the program (or PROGRAM, as the one in a container image) as a
# job of NP processes started by mpiexec, with the build's job flags
# (job_flags, but with NO_JOB_FLAGS) and LAUNCHER (flags for mpiexec, or a
# wrapper such as valgrind) before the program and ARGS after it.
function(add_job_test what np)
  cmake_parse_arguments(PARSE_ARGV 2 job "NO_JOB_FLAGS" "SKIP" "LAUNCHER;PROGRAM;ARGS;LABELS")
  set(flags ${job_flags})
  if(job_NO_JOB_FLAGS)
    set(flags)
  endif()
  if(NOT job_PROGRAM)
    set(job_PROGRAM $<TARGET_FILE:pi-estimate>)
  endif()
  add_run_test(${what}_np_${np} PROCESSORS ${np} LABELS job ${job_LABELS} SKIP "${job_SKIP}" ${job_UNPARSED_ARGUMENTS}
               COMMAND ${MPIEXEC_EXECUTABLE} ${MPIEXEC_NUMPROC_FLAG} ${np} ${MPIEXEC_PREFLAGS} ${flags}
                       ${job_LAUNCHER} ${job_PROGRAM} ${MPIEXEC_POSTFLAGS} ${job_ARGS})
endfunction()

# launcher_env(OUT NAME=VALUE...): OUT gets the launcher's flags that set
# each NAME to VALUE in every rank, in the launcher's own syntax (Hydra's
# -genv NAME VALUE, Open MPI's -x NAME=VALUE).
function(launcher_env out)
  set(flags)
  foreach(setting IN LISTS ARGN)
    if(PI_ESTIMATE_MPI STREQUAL openmpi)
      list(APPEND flags -x ${setting})
    else()
      string(FIND "${setting}" "=" at)
      string(SUBSTRING "${setting}" 0 ${at} name)
      math(EXPR at "${at} + 1")
      string(SUBSTRING "${setting}" ${at} -1 value)
      list(APPEND flags -genv ${name} ${value})
    endif()
  endforeach()
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

# fault_row(ROW ABORTING): a row of the fault table (or the name of one of
# job_faults' rows) into the caller's name, call, rank, when, action and
# status, as read_row does, and what to check besides the status: "outcome", a failure
# without the report line (OUTCOME no-line), or with it or not where the
# fault comes after a reduction that worked (OUTCOME failed); "own", the
# faulty rank's own status, not 0. ABORTING names the list of actions after which
# the launcher may end the job before the faulty rank's wrapper has
# recorded its status: a rank that calls MPI_Abort, or meets an error under
# the default handler (MPI_ERRORS_ARE_FATAL, which aborts as MPI_Abort
# does), ends the job through the launcher, which kills every process of
# it, the rank's wrapper too, and can do so before the wrapper is done. For
# those rows a status is asked for only where one was recorded
# (RANK_FAILS_IF_RECORDED), and
# the row's status and the fault's mark stand in its place. Measured with
# the wrapper slowed down by a second before it records: MPI_Abort lost
# the status under every launcher and MPI; an error lost it under both
# launchers of Open MPI 4.1.4 and 5.0.7 (with MPICH 4.0.2 and 4.2.1 the
# rank exits by itself first); every other row kept it, except under srun
# with Open MPI 5 (tests/slurm). MPI_Abort's code reaches the launcher
# through PMI, and the abort row asks for that code. (The Slurm and image
# tests read the table too.)
function(fault_row row actions)
  if(NOT row MATCHES " ")
    set(named "${row}")
    foreach(candidate IN LISTS job_faults)
      if(candidate MATCHES "^${named} ")
        set(row "${candidate}")
      endif()
    endforeach()
    if(row STREQUAL named)
      message(FATAL_ERROR "fault_row: the fault table has no row ${named}")
    endif()
  endif()
  read_row("${row}" name call rank when action status)
  set(outcome OUTCOME no-line)
  if(when STREQUAL after)
    set(outcome OUTCOME failed)
  endif()
  set(own RANK_FAILS ${rank})
  if(action IN_LIST ${actions})
    set(own RANK_FAILS_IF_RECORDED ${rank})
  endif()
  foreach(field IN ITEMS name call rank when action status outcome own)
    set(${field} "${${field}}" PARENT_SCOPE)
  endforeach()
endfunction()

# write_placement(RANKS FILE TOTAL): FILE gets what pi_hosts_where prints for
# RANKS ranks a host (as 3,3,2), the first ranks on h1 and so on, and TOTAL
# the number of ranks. The Slurm tests use it too.
function(write_placement ranks file total)
  string(REPLACE "," ";" counts ${ranks})
  set(placement)
  set(rank 0)
  set(host 1)
  foreach(count IN LISTS counts)
    foreach(_ RANGE 1 ${count})
      string(APPEND placement "${rank} h${host}\n")
      math(EXPR rank "${rank} + 1")
    endforeach()
    math(EXPR host "${host} + 1")
  endforeach()
  file(WRITE ${file} "${placement}")
  set(${total} ${rank} PARENT_SCOPE)
endfunction()

# add_hosts_tests(LINE WHERE RANKS [TIMEOUT s] [LABELS ...]): for RANKS ranks
# a host (as 3,3,2), the test LINE, the exact report line, and the test
# WHERE, every rank on the host it was placed on.
function(add_hosts_tests line_test where_test ranks)
  cmake_parse_arguments(PARSE_ARGV 3 hosts "" "TIMEOUT" "LABELS")
  if(hosts_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_hosts_tests(${line_test}): no such keyword, or no value: ${hosts_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT hosts_TIMEOUT)
    set(hosts_TIMEOUT 60)
  endif()
  math(EXPR limit "${hosts_TIMEOUT} - 10")
  string(REGEX REPLACE "^hosts_" "" where ${where_test})
  set(where ${CMAKE_CURRENT_BINARY_DIR}/${where}.txt)
  write_placement(${ranks} ${where} total)
  set(run ${run_on_hosts} -t ${limit} ${ranks} --)
  set(options LABELS hosts ${hosts_LABELS} PROCESSORS ${total} TIMEOUT ${hosts_TIMEOUT})
  add_run_test(${line_test} ${options} COMMAND ${run} $<TARGET_FILE:pi-estimate>)
  add_run_test(${where_test} ${options} STDOUT ${where} COMMAND ${run} $<TARGET_FILE:pi_hosts_where>)
endfunction()

# add_slurm_test(NAME NODES [PMIX] [TIMEOUT s] [EPILOG s] [add_run_test options] COMMAND ...):
# COMMAND on the head of a fresh cluster of NODES nodes, checked as
# add_run_test does; where COMMAND starts srun --mpi=pmix (PMIX says so of
# one that hides it, as a batch script), skipped where Slurm cannot load
# PMIx or has no PMIx plugin. The cluster gets 10 s less than the test, so
# that it is always torn down by its own script. WAITS labels a row whose
# cost is a wait of Slurm's own (a time limit, in whole minutes) with wait
# as well: it checks Slurm, not the build, so CI runs it in one build of
# each Slurm release; and it asks CTest for one core, as its ranks sleep
# through the wait, so that other tests run beside it. EPILOG gives every
# job an epilog of that many seconds (slurm_cluster.sh -e).
function(add_slurm_test name nodes)
  cmake_parse_arguments(PARSE_ARGV 2 slurm "PMIX;WAITS" "TIMEOUT;EPILOG;SKIP" "COMMAND")
  set(pmix)
  if(slurm_PMIX OR "--mpi=pmix" IN_LIST slurm_COMMAND)
    set(pmix -P)
  endif()
  if(slurm_EPILOG)
    list(APPEND pmix -e ${slurm_EPILOG})
  endif()
  if(NOT slurm_TIMEOUT)
    set(slurm_TIMEOUT 60)
  endif()
  math(EXPR limit "${slurm_TIMEOUT} - 10")
  math(EXPR cpus "${nodes} * 3")
  set(labels slurm)
  if(slurm_WAITS)
    list(APPEND labels wait)
    set(cpus 1)
  endif()
  add_run_test(${name} LABELS ${labels} TIMEOUT ${slurm_TIMEOUT} PROCESSORS ${cpus} SKIP "${slurm_SKIP}" ${slurm_UNPARSED_ARGUMENTS}
               COMMAND ${PROJECT_SOURCE_DIR}/tools/slurm_cluster.sh -t ${limit} ${pmix} ${nodes} -- env ${rank_network} ${slurm_COMMAND})
endfunction()

# A launcher whose process-manager interface this MPI does not speak starts
# processes that each come up as a job of one: every one must say so, print
# no line and exit 78, rather than pass for a job. (not_one_job(OUT N): what
# such a run of N processes is checked for, ending in its WANT_STDERR
# regexes, to which a row may add; the Slurm tests use it too.)
string(REGEX REPLACE "([.*+?^$()|])" "[\\1]" launchers_regex "${PI_ESTIMATE_LAUNCHERS}")
function(not_one_job out np)
  set(${out} STATUS 78 STDOUT /dev/null STDERR - WANT_STDERR
      "^pi-estimate: the launcher started ${np} processes, but MPI sees a job of 1: the launcher and this MPI library do not speak the same process-manager interface, so the processes did not form one job. Start the program with ${launchers_regex}$"
      PARENT_SCOPE)
endfunction()

# mismatch(OUT MPI VERSION FOR REGEX): what a job of 4 is checked for whose
# library is MPI's, at VERSION, and whose launcher is the other MPI's (the
# tests REGEX names): jobs of one, but for MPICH 5 (mpich-pmix-refused),
# which recognises the PMIx that Open MPI's launcher offers, does not speak
# it, and fails every process in MPI_Init, before the program could count:
# no line, and the job's status not 0.
function(mismatch out mpi version)
  known_fault_holds(refused mpich-pmix-refused COMPONENT ${mpi} VERSION ${version} ${ARGN})
  if(refused)
    set(${out} STATUS nonzero STDOUT /dev/null STDERR - WANT_STDERR "Runtime environment uses unsupported PMI version PMIx"
        PARENT_SCOPE)
  else()
    not_one_job(one_job 4)
    set(${out} ${one_job} PARENT_SCOPE)
  endif()
endfunction()
