# SPDX-License-Identifier: MIT
# The suite's helpers, included first by tests/CMakeLists.txt: the known
# faults of the dependencies (known_faults.txt), the one way a test runs
# (add_run_test, through check_run.sh), a test that cannot run here
# (add_skipped_test), a job started by mpiexec (add_job_test), and the
# launcher's syntax for the ranks' environment (launcher_env). Every label's CMakeLists.txt registers its rows through
# them.

# The known faults: pi_known_faults, their ids, and for each ID
# pi_fault_ID_Component, _Versions and _Tests (the fields configure needs;
# check_run.sh reads the rest).
set(pi_known_faults_file ${CMAKE_CURRENT_LIST_DIR}/known_faults.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pi_known_faults_file})
file(STRINGS ${pi_known_faults_file} lines REGEX "^(Id|Component|Versions|Tests): ")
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

# known_fault_holds(OUT ID): OUT is TRUE where the known fault ID holds for
# the MPI the tests run under (PI_ESTIMATE_MPI at PI_ESTIMATE_MPI_VERSION),
# else FALSE. A workaround asks it, rather than test a version itself.
function(known_fault_holds out id)
  if(NOT id IN_LIST pi_known_faults)
    message(FATAL_ERROR "known_fault_holds: no known fault ${id} in ${pi_known_faults_file}")
  endif()
  set(holds FALSE)
  separate_arguments(versions UNIX_COMMAND "${pi_fault_${id}_Versions}")
  list(GET versions 0 first)
  list(GET versions 1 last)
  if("${pi_fault_${id}_Component}" STREQUAL "${PI_ESTIMATE_MPI}")
    set(holds TRUE)
    if(NOT first STREQUAL "*" AND PI_ESTIMATE_MPI_VERSION VERSION_LESS first)
      set(holds FALSE)
    endif()
    if(NOT last STREQUAL "*" AND PI_ESTIMATE_MPI_VERSION VERSION_GREATER last)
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
    known_fault_holds(holds ${id})
    if(holds)
      list(APPEND ids ${id})
    endif()
  endforeach()
  set(${out} ${ids} PARENT_SCOPE)
endfunction()

# add_run_test(NAME COMMAND ... [STATUS s] [STDOUT file] [STDERR file] [OUTPUT full|closed]
#              [REJECT regex] [WANT_STDOUT regex...] [WANT_STDERR regex...] [RANK_FAILS rank]
#              [RANK_FAILS_IF_RECORDED rank] [STRUCK rank] [TIMEOUT s] [PROCESSORS n]
#              [LABELS ...] [ENVIRONMENT ...])
# Runs COMMAND through check_run.sh, each keyword its option of the same
# name (STATUS is --status, RANK_FAILS_IF_RECORDED --rank-fails-if-recorded):
# by default it must exit 0, print the exact report line and nothing on
# standard error, within 60 seconds. Each known fault that holds here and
# names the test is given as --known. A keyword it does not know stops
# configure.
set(pi_run_options STATUS STDOUT STDERR OUTPUT REJECT RANK_FAILS RANK_FAILS_IF_RECORDED STRUCK TIMEOUT)
function(add_run_test name)
  cmake_parse_arguments(PARSE_ARGV 1 run "" "${pi_run_options};PROCESSORS"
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
  foreach(default IN ITEMS "STATUS;0" "STDOUT;${PROJECT_SOURCE_DIR}/tests/golden/job_stdout.txt"
                           "STDERR;/dev/null" "TIMEOUT;60" "PROCESSORS;1")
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
  # The script stops the run at its own limit; CTest's limit is only a backstop.
  math(EXPR backstop "${run_TIMEOUT} + 30")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${backstop} PROCESSORS ${run_PROCESSORS} LABELS "${run_LABELS}"
                                          ENVIRONMENT "${run_ENVIRONMENT};${checker_environment}"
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
  cmake_parse_arguments(PARSE_ARGV 2 job "NO_JOB_FLAGS" "" "LAUNCHER;PROGRAM;ARGS;LABELS")
  set(flags ${job_flags})
  if(job_NO_JOB_FLAGS)
    set(flags)
  endif()
  if(NOT job_PROGRAM)
    set(job_PROGRAM $<TARGET_FILE:pi-estimate>)
  endif()
  add_run_test(${what}_np_${np} PROCESSORS ${np} LABELS job ${job_LABELS} ${job_UNPARSED_ARGUMENTS}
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
