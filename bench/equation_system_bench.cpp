// The plan solver on plan-shaped systems of 1k, 10k and 100k unknowns, next to
// Eigen's SparseLU on the same rows in the same run.
//
// Shapes (arg 0): 0 chain, 1 tree, 2 DAG whose rows join a producer with two
// or three consumers, 3 chain whose rows arrive in reverse order. Unknown 0 of
// the topological order is the fixed final product; unknowns are numbered in
// a random order and rows arrive shuffled, as in a plan edited over time.
// Shapes 4 (chain) and 5 (DAG) are numbered along the graph and keep their
// rows in that order, as a plan built from its final product down: what
// stays of the growth there is the solver's own, not the caches'.
// Both sides build their system from the same term lists inside the timed
// loop; SparseLU gets the open unknowns as columns and the fixed one as the
// right-hand side. The counter max_rel_err checks each side's solution
// against the generating one.
//
// BM_RowWalk is the floor for both: it only creates the unknowns and visits
// each row's unknowns in row order. Unknowns are numbered randomly and rows
// arrive shuffled, so at 100k every visit misses the caches; where the time
// per row grows from 10k to 100k, compare its growth with the floor's.
#include <benchmark/benchmark.h>

#include <Eigen/Sparse>
#include <Eigen/SparseLU>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "model/plans/equation_system.h"

namespace {

struct Term {
  int index;
  double coefficient;
};

struct Plan {
  int n = 0;
  int fixed = 0;
  std::vector<double> solution;
  std::vector<std::vector<Term>> rows;
};

Plan MakePlan(int shape, int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> value(0.5, 2.0);
  std::uniform_real_distribution<double> amount(0.2, 3.0);
  Plan p;
  p.n = n;
  p.solution.resize(static_cast<size_t>(n));
  for (double& v : p.solution) v = value(rng);
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  const bool graphOrder = shape >= 4;
  if (shape == 4) shape = 0;
  if (shape == 5) shape = 2;
  if (!graphOrder) std::shuffle(order.begin(), order.end(), rng);
  p.fixed = order[0];
  for (int k = 1; k < n; ++k) {
    std::vector<int> consumers;
    if (shape == 0 || shape == 3) {
      consumers.push_back(k - 1);
    } else if (shape == 1) {
      consumers.push_back(std::uniform_int_distribution<int>(0, k - 1)(rng));
    } else {
      const int count = std::min(k, 2 + static_cast<int>(rng() % 2));
      std::uniform_int_distribution<int> earlier(0, k - 1);
      while (static_cast<int>(consumers.size()) < count) {
        const int c = earlier(rng);
        if (std::find(consumers.begin(), consumers.end(), c) == consumers.end()) consumers.push_back(c);
      }
    }
    const int producer = order[static_cast<size_t>(k)];
    std::vector<Term> row;
    double used = 0.0;
    for (int c : consumers) {
      const int u = order[static_cast<size_t>(c)];
      const double a = amount(rng);
      row.push_back({u, -a});
      used += a * p.solution[static_cast<size_t>(u)];
    }
    row.push_back({producer, used / p.solution[static_cast<size_t>(producer)]});
    p.rows.push_back(row);
  }
  if (shape == 3) std::reverse(p.rows.begin(), p.rows.end());
  else if (!graphOrder) std::shuffle(p.rows.begin(), p.rows.end(), rng);
  return p;
}

double MaxRelError(const Plan& p, const std::vector<double>& values) {
  double worst = 0.0;
  for (int i = 0; i < p.n; ++i) {
    const double expected = p.solution[static_cast<size_t>(i)];
    worst = std::max(worst, std::fabs(values[static_cast<size_t>(i)] - expected) / expected);
  }
  return worst;
}

const Plan& CachedPlan(int shape, int n) {
  static std::vector<std::pair<std::pair<int, int>, std::unique_ptr<Plan>>> plans;
  for (auto& entry : plans) {
    if (entry.first == std::make_pair(shape, n)) return *entry.second;
  }
  plans.emplace_back(std::make_pair(shape, n), std::make_unique<Plan>(MakePlan(shape, n, 7u + static_cast<unsigned>(shape))));
  return *plans.back().second;
}

// items_per_second counts rows; time_per_row (CPU seconds) should stay flat
// from 1k to 100k where the cost grows linearly.
void SetRowCounters(benchmark::State& state, const Plan& p) {
  const auto rows = static_cast<double>(p.rows.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(p.rows.size()));
  state.counters["time_per_row"] =
      benchmark::Counter(rows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PlanSolver(benchmark::State& state) {
  const Plan& p = CachedPlan(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::vector<double> values(static_cast<size_t>(p.n));
  int leftForElimination = 0;
  for (auto _ : state) {
    kuvo::TEquationSystem system;
    for (int i = 0; i < p.n; ++i) {
      auto u = std::make_unique<kuvo::TEquationObject>();
      if (i == p.fixed) {
        u->Init(p.solution[static_cast<size_t>(i)]);
        u->SetKnown(true);
      } else {
        u->Init(1.0);
      }
      system.AddUnknown(std::move(u));
    }
    for (const std::vector<Term>& terms : p.rows) {
      kuvo::TEquation* row = kuvo::TEquation::Create(nullptr, system);
      for (const Term& t : terms) row->AddCoefficient(t.index, t.coefficient);
      system.AddEquation(row);
    }
    leftForElimination = system.GetEquationCount();
    system.Eliminate();
    system.BackSubstitute();
    benchmark::DoNotOptimize(system.ApplySolution());
    for (int i = 0; i < p.n; ++i) values[static_cast<size_t>(i)] = system.GetUnknown(i)->GetValue();
  }
  state.counters["max_rel_err"] = MaxRelError(p, values);
  state.counters["rows_to_eliminate"] = leftForElimination;
  SetRowCounters(state, p);
}

void BM_EigenSparseLU(benchmark::State& state) {
  const Plan& p = CachedPlan(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::vector<double> values(static_cast<size_t>(p.n));
  for (auto _ : state) {
    std::vector<int> column(static_cast<size_t>(p.n), -1);
    int open = 0;
    for (int i = 0; i < p.n; ++i) {
      if (i != p.fixed) column[static_cast<size_t>(i)] = open++;
    }
    std::vector<Eigen::Triplet<double>> triplets;
    Eigen::VectorXd rhs = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(p.rows.size()));
    for (size_t r = 0; r < p.rows.size(); ++r) {
      for (const Term& t : p.rows[r]) {
        if (t.index == p.fixed) rhs(static_cast<Eigen::Index>(r)) -= t.coefficient * p.solution[static_cast<size_t>(p.fixed)];
        else triplets.emplace_back(static_cast<int>(r), column[static_cast<size_t>(t.index)], t.coefficient);
      }
    }
    Eigen::SparseMatrix<double> a(static_cast<Eigen::Index>(p.rows.size()), open);
    a.setFromTriplets(triplets.begin(), triplets.end());
    a.makeCompressed();
    Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> lu;
    lu.analyzePattern(a);
    lu.factorize(a);
    const Eigen::VectorXd x = lu.solve(rhs);
    for (int i = 0; i < p.n; ++i) {
      values[static_cast<size_t>(i)] =
          i == p.fixed ? p.solution[static_cast<size_t>(i)] : x(column[static_cast<size_t>(i)]);
    }
    benchmark::DoNotOptimize(values.data());
  }
  state.counters["max_rel_err"] = MaxRelError(p, values);
  SetRowCounters(state, p);
}

void BM_RowWalk(benchmark::State& state) {
  const Plan& p = CachedPlan(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    std::vector<std::unique_ptr<kuvo::TEquationObject>> unknowns;
    unknowns.reserve(static_cast<size_t>(p.n));
    for (int i = 0; i < p.n; ++i) {
      unknowns.push_back(std::make_unique<kuvo::TEquationObject>());
      unknowns.back()->Init(1.0);
    }
    for (const std::vector<Term>& terms : p.rows) {
      for (const Term& t : terms) {
        kuvo::TEquationObject& u = *unknowns[static_cast<size_t>(t.index)];
        u.SetStartValue(u.GetStartValue() + t.coefficient);
      }
    }
    benchmark::DoNotOptimize(unknowns.data());
  }
  SetRowCounters(state, p);
}

void PlanArgs(benchmark::internal::Benchmark* b) {
  for (int shape : {0, 1, 2, 3, 4, 5}) {
    for (int n : {1000, 10000, 100000}) b->Args({shape, n});
  }
  b->ArgNames({"shape", "n"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PlanSolver)->Apply(PlanArgs);
BENCHMARK(BM_EigenSparseLU)->Apply(PlanArgs);
BENCHMARK(BM_RowWalk)->Apply(PlanArgs);

}  // namespace
