#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds and runs the partial-sum benchmark in build/; arguments go to it,
# e.g. bench/partial_sum.sh --benchmark_filter=OverLimit
set -eu
cd "$(dirname "$0")/.."
./setup.sh bench >/dev/null
exec build/bench/partial_sum_bench "$@"
