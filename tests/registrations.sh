#!/bin/sh
# SPDX-License-Identifier: MIT
# Prints the calls of the CMake files that registered each test of a build,
# from the build's own ctest files (its top one and those its subdirs()
# name, as ctest reads them: not those of the projects its tests configure
# inside it, which may change as it runs): a line each, "NAME FILE:LINE",
# FILE a CMakeLists.txt or .cmake file as its absolute path, the call's
# frames from the innermost out.
#   tests/registrations.sh BUILD-DIRECTORY
set -eu
# ctest_files DIR: DIR's ctest file and those below it that it names.
ctest_files() {
  [ -f "$1/CTestTestfile.cmake" ] || return 0
  echo "$1/CTestTestfile.cmake"
  sed -n 's/^subdirs("\(.*\)")$/\1/p' "$1/CTestTestfile.cmake" | while read -r dir; do
    case $dir in /*) ctest_files "$dir" ;; *) ctest_files "$1/$dir" ;; esac
  done
}
ctest_files "$1" |
  while read -r file; do grep -h '^set_tests_properties([[]=[[]' "$file" || true; done |
  sed -n 's/^set_tests_properties(\[=\[\([^]]*\)\]=\].*_BACKTRACE_TRIPLES "\([^"]*\)".*/\1;\2/p' |
  awk -F';' '{ for (i = 2; i + 2 <= NF; i += 3) if ($i ~ /(CMakeLists[.]txt|[.]cmake)$/ && $(i + 1) > 0) print $1, $i ":" $(i + 1) }'
