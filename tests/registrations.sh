#!/bin/sh
# SPDX-License-Identifier: MIT
# Prints the calls of the CMake files that registered each test of a build,
# from the build's own ctest files (not those of the projects its tests
# configure inside it): a line each, "NAME FILE:LINE", FILE a CMakeLists.txt
# or .cmake file as its absolute path, the call's frames from the
# innermost out.
#   tests/registrations.sh BUILD-DIRECTORY
set -eu
build=$1
nested=$(find "$build" -mindepth 2 -name CMakeCache.txt -exec dirname {} \;)
find "$build" -name CTestTestfile.cmake | awk -v nested="$nested" '
  BEGIN { n = split(nested, inside, "\n") }
  { for (i = 1; i <= n; i++) if (inside[i] != "" && index($0, inside[i] "/") == 1) next; print }' |
  while read -r file; do grep -h '^set_tests_properties([[]=[[]' "$file" || true; done |
  sed -n 's/^set_tests_properties(\[=\[\([^]]*\)\]=\].*_BACKTRACE_TRIPLES "\([^"]*\)".*/\1;\2/p' |
  awk -F';' '{ for (i = 2; i + 2 <= NF; i += 3) if ($i ~ /(CMakeLists[.]txt|[.]cmake)$/ && $(i + 1) > 0) print $1, $i ":" $(i + 1) }'
