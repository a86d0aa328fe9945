// SPDX-License-Identifier: MIT
// partial_sum's cost per term, and the machine's limit for the same work:
// each term needs one division, and the terms must be added one by one in
// order, so no loop can beat the larger of the division throughput (packed
// two to an instruction, the most the divider does) and the latency of a
// chain of dependent additions. The sum itself is the plain loop, one scalar
// division a term, so the ratio shows what its readability costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "partial_sum.h"

namespace {

// One dependent binary64 addition per term.
[[gnu::noinline]] double addition_chain(int n) {
  double sum = 0.0;
  double term = 1.0e-3;
  benchmark::DoNotOptimize(term);
  for (int i = 0; i < n; ++i) {
    sum = sum + term;
  }
  return sum;
}

// One division per term, as packed divisions of two lanes in four
// independent chains, so that only the divider's throughput limits them.
using lanes = double __attribute__((vector_size(2 * sizeof(double))));
[[gnu::noinline]] double divisions(int n) {
  lanes chains[4] = {{1.1, 1.2}, {1.3, 1.4}, {1.5, 1.6}, {1.7, 1.8}};
  benchmark::DoNotOptimize(chains);
  for (int i = 0; i < n; i += 8) {
    for (lanes& value : chains) {
      value = 4.0 / value;
    }
  }
  return chains[0][0] + chains[3][1];
}

template <typename Work>
double seconds(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The sum of one process that has every term.
double whole_sum(int n) { return partial_sum(n, 0, 1); }

// Time per term of work(n), for the sum and each limit alike.
template <double (*work)(int)>
void BM_PerTerm(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(work(n));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK_TEMPLATE(BM_PerTerm, whole_sum)->Name("BM_PartialSum")->RangeMultiplier(10)->Range(1000, 10000000);
BENCHMARK_TEMPLATE(BM_PerTerm, addition_chain)->Name("BM_AdditionChain")->Arg(1000000);
BENCHMARK_TEMPLATE(BM_PerTerm, divisions)->Name("BM_Divisions")->Arg(1000000);

// The partial sum and both limits timed in turns within one run, so that a
// noisy machine slows all three alike; "ratio" is the sum's time per term
// over the larger limit.
void BM_PartialSumOverLimit(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double sum_time = 0.0;
  double add_time = 0.0;
  double div_time = 0.0;
  for (auto _ : state) {
    sum_time += seconds([n] { benchmark::DoNotOptimize(whole_sum(n)); });
    add_time += seconds([n] { benchmark::DoNotOptimize(addition_chain(n)); });
    div_time += seconds([n] { benchmark::DoNotOptimize(divisions(n)); });
  }
  const double terms = static_cast<double>(state.iterations()) * n;
  state.counters["sum_ns"] = sum_time / terms * 1e9;
  state.counters["add_ns"] = add_time / terms * 1e9;
  state.counters["div_ns"] = div_time / terms * 1e9;
  state.counters["ratio"] = sum_time / std::max(add_time, div_time);
}
BENCHMARK(BM_PartialSumOverLimit)->RangeMultiplier(10)->Range(10000, 10000000);

// One share of a job of `size` processes at a fixed n: the time falls as
// 1/size, since each process takes every size-th term.
void BM_PartialSumShare(benchmark::State& state) {
  constexpr int n = 1000000;
  const int size = static_cast<int>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(partial_sum(n, 0, size));
  }
  state.SetItemsProcessed(state.iterations() * ((n + size - 1) / size));
}
BENCHMARK(BM_PartialSumShare)->RangeMultiplier(2)->Range(1, 64);

}  // namespace

BENCHMARK_MAIN();
