// SPDX-License-Identifier: MIT
// Every job size from 1 to 4096 processes, by simulation: every rank's share
// is computed as the job computes it, the shares are added in the orders a
// reduction may use, and the report line must then be the golden one. Jobs
// that large do not fit one machine's memory as real MPI jobs (what a rank
// takes stands in doc/performance.md), so this is where the sizes between
// the job tests are covered.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "golden.h"
#include "partial_sum.h"
#include "reported.h"

namespace {

constexpr int intervals = 1000;
constexpr int largest_job = 4096;

using order = std::function<double(const std::vector<double>&)>;

double in_rank_order(const std::vector<double>& shares) {
  double pi = shares[0];
  for (std::size_t r = 1; r < shares.size(); ++r) {
    pi = pi + shares[r];
  }
  return pi;
}

double in_reverse_order(const std::vector<double>& shares) {
  double pi = shares.back();
  for (std::size_t r = shares.size() - 1; r-- > 0;) {
    pi = pi + shares[r];
  }
  return pi;
}

// Halves added together, each half the same way down to single shares.
double pairwise(const std::vector<double>& shares, std::size_t first, std::size_t last) {
  if (last - first == 1) {
    return shares[first];
  }
  const std::size_t middle = first + (last - first) / 2;
  return pairwise(shares, first, middle) + pairwise(shares, middle, last);
}

// The binomial tree rooted at rank 0: in round k, every rank that is a
// multiple of 2^(k+1) adds in what the rank 2^k above it has gathered.
double binomial_tree(std::vector<double> shares) {
  const std::size_t size = shares.size();
  for (std::size_t mask = 1; mask < size; mask <<= 1U) {
    for (std::size_t r = 0; r + mask < size; r += 2 * mask) {
      shares[r] = shares[r] + shares[r + mask];
    }
  }
  return shares[0];
}

// The shares in an order shuffled by a fixed seed (Fisher-Yates over
// mt19937, whose output the standard fixes), then added one by one.
double shuffled(const std::vector<double>& shares, std::uint32_t seed) {
  std::vector<std::size_t> ranks(shares.size());
  std::iota(ranks.begin(), ranks.end(), 0);
  std::mt19937 draw(seed);
  for (std::size_t i = ranks.size(); i > 1; --i) {
    std::swap(ranks[i - 1], ranks[draw() % i]);
  }
  double pi = shares[ranks[0]];
  for (std::size_t i = 1; i < ranks.size(); ++i) {
    pi = pi + shares[ranks[i]];
  }
  return pi;
}

}  // namespace

TEST(JobSizes, EverySizeTo4096GivesTheGoldenLineInEveryOrder) {
  const std::vector<std::string> golden = golden_lines("job_stdout.txt");
  ASSERT_EQ(golden.size(), 1U) << "golden/job_stdout.txt is missing or not one line";
  const std::pair<bool, std::string> line{true, golden[0] + "\n"};

  const std::vector<std::pair<std::string, order>> orders = {
      {"rank order", in_rank_order},
      {"reverse rank order", in_reverse_order},
      {"pairwise", [](const std::vector<double>& s) { return pairwise(s, 0, s.size()); }},
      {"binomial tree", binomial_tree},
      {"shuffle 1", [](const std::vector<double>& s) { return shuffled(s, 1); }},
      {"shuffle 2", [](const std::vector<double>& s) { return shuffled(s, 2); }},
      {"shuffle 3", [](const std::vector<double>& s) { return shuffled(s, 3); }},
  };
  int wrong = 0;
  for (int size = 1; size <= largest_job && wrong < 10; ++size) {
    std::vector<double> shares(static_cast<std::size_t>(size));
    for (int rank = 0; rank < size; ++rank) {
      shares[static_cast<std::size_t>(rank)] = partial_sum(intervals, rank, size);
    }
    for (const auto& [name, add] : orders) {
      const double pi = add(shares);
      const std::pair<bool, std::string> got = reported(pi);
      if (got != line) {
        ADD_FAILURE() << size << " processes, shares added in " << name << ": " << got.second;
        ++wrong;
      }
    }
  }
}
