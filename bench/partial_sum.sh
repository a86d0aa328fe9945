#!/bin/sh
# Builds and runs the partial-sum benchmark in build/; arguments go to it,
# e.g. bench/partial_sum.sh --benchmark_filter=OverLimit
set -eu
cd "$(dirname "$0")/.."
wrapper=$(command -v mpicxx.mpich || true)
cmake -S . -B build -DPI_ESTIMATE_BENCHMARKS=ON ${wrapper:+"-DMPI_CXX_COMPILER=$wrapper"} >/dev/null
cmake --build build --parallel "$(nproc)" --target partial_sum_bench >/dev/null
exec build/bench/partial_sum_bench "$@"
