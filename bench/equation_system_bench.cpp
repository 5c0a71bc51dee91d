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
//
// The LCA benchmarks (BM_Lca*) take systems shaped like an LCA technosphere
// (MakeLca): square, column diagonally dominant, 5 to 10 non-zeros per
// column, inputs drawn from products by a Zipf law, with loops. Workload
// (arg 1) 0 has one process in ten take a recycling input drawn uniformly,
// 1 draws every input by the Zipf law. Our solver
// (on-entry reduction, then the core factored when that decides, else
// eliminated; or elimination only) runs next to SuiteSparse KLU (defaults,
// and strict partial pivoting) and UMFPACK on the same rows in the same
// run; max_rel_diff is each one's largest relative difference from our
// default solution, residual the largest row residual relative to the
// row's terms. 1M unknowns take long: they run only with KUVO_BENCH_HUGE=1
// in the environment, and elimination only not at all there.
#include <benchmark/benchmark.h>
#include <klu.h>
#include <umfpack.h>

#include <Eigen/Sparse>
#include <Eigen/SparseLU>
#include <algorithm>
#include <climits>
#include <ctime>
#include <cmath>
#include <cstdlib>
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

// ---- LCA-shaped systems ----

// n processes, each the only producer of its product (output 1 on the
// diagonal). Every process takes 4 to 9 inputs, drawn from the products by a
// Zipf law of exponent 1.2 over a random ranking (a few products, electricity
// or transport, feed nearly everyone); with aRecycling, one process in ten
// draws one input uniformly instead: recycling loops through the whole
// system. Inputs of a
// process add up to 0.3 to 0.9 of its output (columns are diagonally
// dominant). The final demand is a fixed unknown (value 1) with a term in the
// row of every product that no process takes: the open system is square and
// every process runs. Unknowns are numbered and rows arrive in random order.
Plan MakeLca(int n, bool aRecycling, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<int> unknownOf(static_cast<size_t>(n) + 1);  // process n is the demand
  std::iota(unknownOf.begin(), unknownOf.end(), 0);
  std::shuffle(unknownOf.begin(), unknownOf.end(), rng);
  std::vector<int> productOfRank(static_cast<size_t>(n));
  std::iota(productOfRank.begin(), productOfRank.end(), 0);
  std::shuffle(productOfRank.begin(), productOfRank.end(), rng);
  std::vector<double> zipf(static_cast<size_t>(n));
  double total = 0.0;
  for (int r = 0; r < n; ++r) zipf[static_cast<size_t>(r)] = total += std::pow(r + 1.0, -1.2);
  auto drawZipf = [&] {
    const double u = unit(rng) * total;
    const auto r = static_cast<size_t>(std::lower_bound(zipf.begin(), zipf.end(), u) - zipf.begin());
    return productOfRank[std::min(r, productOfRank.size() - 1)];
  };
  Plan p;
  p.n = n + 1;
  p.fixed = unknownOf[static_cast<size_t>(n)];
  p.rows.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) p.rows[static_cast<size_t>(i)].push_back({unknownOf[static_cast<size_t>(i)], 1.0});
  std::vector<int> in;
  std::vector<double> amounts;
  for (int j = 0; j < n; ++j) {
    in.clear();
    const int count = std::min(n - 1, 4 + static_cast<int>(rng() % 6));
    bool uniform = aRecycling && rng() % 10 == 0;
    while (static_cast<int>(in.size()) < count) {
      const int product = uniform ? std::uniform_int_distribution<int>(0, n - 1)(rng) : drawZipf();
      if (product == j || std::find(in.begin(), in.end(), product) != in.end()) continue;
      in.push_back(product);
      uniform = false;
    }
    amounts.resize(in.size());
    double sum = 0.0;
    for (double& a : amounts) sum += a = 0.05 + unit(rng);
    const double scale = (0.3 + 0.6 * unit(rng)) / sum;
    for (size_t k = 0; k < in.size(); ++k)
      p.rows[static_cast<size_t>(in[k])].push_back({unknownOf[static_cast<size_t>(j)], -amounts[k] * scale});
  }
  for (std::vector<Term>& row : p.rows) {
    if (row.size() == 1) row.push_back({p.fixed, -(0.5 + 1.5 * unit(rng))});
  }
  std::shuffle(p.rows.begin(), p.rows.end(), rng);
  return p;
}

// aWorkload: 0 with recycling inputs, 1 Zipf only.
const Plan& CachedLca(int n, int aWorkload) {
  static std::vector<std::pair<std::pair<int, int>, std::unique_ptr<Plan>>> plans;
  for (auto& entry : plans) {
    if (entry.first == std::make_pair(n, aWorkload)) return *entry.second;
  }
  const unsigned seed = 11u + static_cast<unsigned>(aWorkload);
  plans.emplace_back(std::make_pair(n, aWorkload), std::make_unique<Plan>(MakeLca(n, aWorkload == 0, seed)));
  return *plans.back().second;
}

struct SolverRun {
  std::vector<double> values;
  int rowsAfterReduction = 0;
  int64_t termsAfterElimination = 0;
  int64_t rowUpdates = 0;
  int64_t factorTerms = 0;
  bool factored = false;
  double coreCondition = 0.0;
  bool conditionComputed = false;
  double eliminationSeconds = 0.0;
};

// aEliminateOnly: the core is eliminated whatever its size (the solver
// before cores went to the factorisation).
void RunSolver(const Plan& p, SolverRun& run, bool aEliminateOnly = false) {
  run.values.resize(static_cast<size_t>(p.n));
  kuvo::TEquationSystem system;
  if (aEliminateOnly) system.SetFactorCoreFrom(INT32_MAX);
  for (int i = 0; i < p.n; ++i) {
    auto u = std::make_unique<kuvo::TEquationObject>();
    u->Init(1.0);  // the fixed one is 1
    if (i == p.fixed) u->SetKnown(true);
    system.AddUnknown(std::move(u));
  }
  for (const std::vector<Term>& terms : p.rows) {
    kuvo::TEquation* row = kuvo::TEquation::Create(nullptr, system);
    for (const Term& t : terms) row->AddCoefficient(t.index, t.coefficient);
    system.AddEquation(row);
  }
  run.rowsAfterReduction = system.GetEquationCount();
  // CPU time: the machines the benchmark runs on are often shared.
  const std::clock_t start = std::clock();
  system.Eliminate();
  run.eliminationSeconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  run.rowUpdates = system.GetRowUpdateCount();
  run.factored = system.GetCoreFactored();
  run.factorTerms = system.GetFactorTermCount();
  run.coreCondition = system.GetCoreCondition();
  run.conditionComputed = system.GetCoreConditionComputed();
  run.termsAfterElimination = 0;
  for (int r = 0; r < system.GetEquationCount(); ++r) run.termsAfterElimination += system.GetEquation(r)->GetCount();
  system.BackSubstitute();
  benchmark::DoNotOptimize(system.ApplySolution());
  for (int i = 0; i < p.n; ++i) run.values[static_cast<size_t>(i)] = system.GetUnknown(i)->GetValue();
}

// Our solution, computed once per size and workload, for the libraries'
// comparison.
const std::vector<double>& OurLcaSolution(int n, int aWorkload) {
  static std::vector<std::pair<std::pair<int, int>, std::vector<double>>> solutions;
  for (auto& entry : solutions) {
    if (entry.first == std::make_pair(n, aWorkload)) return entry.second;
  }
  SolverRun run;
  RunSolver(CachedLca(n, aWorkload), run);
  solutions.emplace_back(std::make_pair(n, aWorkload), std::move(run.values));
  return solutions.back().second;
}

double MaxRelDiff(const std::vector<double>& a, const std::vector<double>& b) {
  double worst = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double scale = std::max(std::fabs(a[i]), std::fabs(b[i]));
    if (scale > 0.0) worst = std::max(worst, std::fabs(a[i] - b[i]) / scale);
  }
  return worst;
}

double MaxResidual(const Plan& p, const std::vector<double>& x) {
  double worst = 0.0;
  for (const std::vector<Term>& terms : p.rows) {
    double sum = 0.0, size = 0.0;
    for (const Term& t : terms) {
      sum += t.coefficient * x[static_cast<size_t>(t.index)];
      size += std::fabs(t.coefficient * x[static_cast<size_t>(t.index)]);
    }
    if (size > 0.0) worst = std::max(worst, std::fabs(sum) / size);
  }
  return worst;
}

// arg 1: the workload; arg 2: 1 eliminates the core whatever its size (the
// solver without the factorisation); max_rel_diff is then its difference
// from the default run.
// factored tells whether the run factored the core, factor_terms the size
// of the factors, terms_after_elimination that of the rows elimination
// leaves (the core's own rows when it was factored); core_condition the
// componentwise condition the decision measured (condition_computed 1 where
// it was computed, 0 estimated); elimination_cpu_s is
// Eliminate's CPU time, factorisation included.
void BM_LcaSolver(benchmark::State& state) {
  const int workload = static_cast<int>(state.range(1));
  const Plan& p = CachedLca(static_cast<int>(state.range(0)), workload);
  const bool eliminateOnly = state.range(2) == 1;
  SolverRun run;
  double eliminationSeconds = 0.0;
  for (auto _ : state) {
    RunSolver(p, run, eliminateOnly);
    eliminationSeconds += run.eliminationSeconds;
  }
  state.counters["residual"] = MaxResidual(p, run.values);
  if (eliminateOnly) state.counters["max_rel_diff"] = MaxRelDiff(run.values, OurLcaSolution(p.n - 1, workload));
  state.counters["rows_after_reduction"] = run.rowsAfterReduction;
  state.counters["terms_after_elimination"] = static_cast<double>(run.termsAfterElimination);
  state.counters["factored"] = run.factored ? 1 : 0;
  state.counters["factor_terms"] = static_cast<double>(run.factorTerms);
  state.counters["core_condition"] = run.coreCondition;
  state.counters["condition_computed"] = run.conditionComputed ? 1 : 0;
  state.counters["row_updates"] = static_cast<double>(run.rowUpdates);
  state.counters["elimination_cpu_s"] = eliminationSeconds / static_cast<double>(state.iterations());
  if (run.rowUpdates > 0)
    state.counters["ns_per_row_update"] =
        1e9 * eliminationSeconds / static_cast<double>(state.iterations()) / static_cast<double>(run.rowUpdates);
}

// The open unknowns as columns in compressed column form, the fixed one as
// the right-hand side: what the libraries solve.
struct Csc {
  int n = 0;
  std::vector<int> column;  // unknown -> column, -1 for the fixed one
  std::vector<int> start, row;
  std::vector<double> value, rhs;
};

Csc MakeCsc(const Plan& p) {
  Csc a;
  a.column.assign(static_cast<size_t>(p.n), -1);
  for (int i = 0; i < p.n; ++i) {
    if (i != p.fixed) a.column[static_cast<size_t>(i)] = a.n++;
  }
  a.start.assign(static_cast<size_t>(a.n) + 1, 0);
  a.rhs.assign(p.rows.size(), 0.0);
  for (const std::vector<Term>& terms : p.rows) {
    for (const Term& t : terms) {
      if (t.index != p.fixed) ++a.start[static_cast<size_t>(a.column[static_cast<size_t>(t.index)]) + 1];
    }
  }
  for (size_t c = 0; c < static_cast<size_t>(a.n); ++c) a.start[c + 1] += a.start[c];
  std::vector<int> fill(a.start.begin(), a.start.end() - 1);
  a.row.resize(static_cast<size_t>(a.start.back()));
  a.value.resize(a.row.size());
  for (size_t r = 0; r < p.rows.size(); ++r) {
    for (const Term& t : p.rows[r]) {
      if (t.index == p.fixed) {
        a.rhs[r] -= t.coefficient;  // the fixed unknown's value is 1
        continue;
      }
      const auto at = static_cast<size_t>(fill[static_cast<size_t>(a.column[static_cast<size_t>(t.index)])]++);
      a.row[at] = static_cast<int>(r);
      a.value[at] = t.coefficient;
    }
  }
  return a;
}

std::vector<double> FromColumns(const Plan& p, const Csc& a, const std::vector<double>& x) {
  std::vector<double> values(static_cast<size_t>(p.n));
  for (int i = 0; i < p.n; ++i) {
    const int c = a.column[static_cast<size_t>(i)];
    values[static_cast<size_t>(i)] = c < 0 ? 1.0 : x[static_cast<size_t>(c)];  // the fixed one is 1
  }
  return values;
}

// max_rel_diff is the library's largest relative difference from our
// solution (ours is computed once more for it), residual its own.
void ReportLibraryCounters(benchmark::State& state, const Plan& p, int aWorkload, const std::vector<double>& x,
                           double factorTerms) {
  const Csc a = MakeCsc(p);
  const std::vector<double> values = FromColumns(p, a, x);
  state.counters["factor_terms"] = factorTerms;
  state.counters["residual"] = MaxResidual(p, values);
  state.counters["max_rel_diff"] = MaxRelDiff(values, OurLcaSolution(p.n - 1, aWorkload));
}

// arg 1: the workload; arg 2: 0 KLU defaults, 1 strict partial pivoting
// (tolerance 1).
void BM_LcaKlu(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int workload = static_cast<int>(state.range(1));
  const Plan& p = CachedLca(n, workload);
  std::vector<double> x;
  double factorNonZeros = 0.0;
  for (auto _ : state) {
    Csc a = MakeCsc(p);
    klu_common common;
    klu_defaults(&common);
    if (state.range(2) == 1) common.tol = 1.0;
    klu_symbolic* symbolic = klu_analyze(a.n, a.start.data(), a.row.data(), &common);
    klu_numeric* numeric = klu_factor(a.start.data(), a.row.data(), a.value.data(), symbolic, &common);
    x = a.rhs;
    klu_solve(symbolic, numeric, a.n, 1, x.data(), &common);
    factorNonZeros = static_cast<double>(numeric->lnz + numeric->unz);
    klu_free_numeric(&numeric, &common);
    klu_free_symbolic(&symbolic, &common);
  }
  ReportLibraryCounters(state, p, workload, x, factorNonZeros);
}

void BM_LcaUmfpack(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int workload = static_cast<int>(state.range(1));
  const Plan& p = CachedLca(n, workload);
  std::vector<double> x;
  double factorNonZeros = 0.0;
  for (auto _ : state) {
    const Csc a = MakeCsc(p);
    x.assign(static_cast<size_t>(a.n), 0.0);
    void* symbolic = nullptr;
    void* numeric = nullptr;
    umfpack_di_symbolic(a.n, a.n, a.start.data(), a.row.data(), a.value.data(), &symbolic, nullptr, nullptr);
    umfpack_di_numeric(a.start.data(), a.row.data(), a.value.data(), symbolic, &numeric, nullptr, nullptr);
    umfpack_di_solve(UMFPACK_A, a.start.data(), a.row.data(), a.value.data(), x.data(), a.rhs.data(), numeric, nullptr,
                     nullptr);
    int lnz = 0, unz = 0, rows = 0, cols = 0, diag = 0;
    umfpack_di_get_lunz(&lnz, &unz, &rows, &cols, &diag, numeric);
    factorNonZeros = static_cast<double>(lnz) + unz;
    umfpack_di_free_numeric(&numeric);
    umfpack_di_free_symbolic(&symbolic);
  }
  ReportLibraryCounters(state, p, workload, x, factorNonZeros);
}

const int kLcaRegistered = [] {
  std::vector<int64_t> sizes{1000, 10000, 100000};
  if (const char* huge = std::getenv("KUVO_BENCH_HUGE"); huge != nullptr && *huge == '1') sizes.push_back(1000000);
  for (int64_t n : sizes) {
    for (int64_t workload : {0, 1}) {
      auto* solver = benchmark::RegisterBenchmark("BM_LcaSolver", BM_LcaSolver)->Args({n, workload, 0});
      if (n <= 100000) solver->Args({n, workload, 1});
      solver->ArgNames({"n", "workload", "eliminate_only"})->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_LcaKlu", BM_LcaKlu)
          ->Args({n, workload, 0})
          ->Args({n, workload, 1})
          ->ArgNames({"n", "workload", "strict"})
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_LcaUmfpack", BM_LcaUmfpack)
          ->Args({n, workload})
          ->ArgNames({"n", "workload"})
          ->Unit(benchmark::kMillisecond);
    }
  }
  return 0;
}();

}  // namespace
