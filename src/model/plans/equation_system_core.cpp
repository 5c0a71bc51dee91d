// The core of a large system (the rows that on-entry reduction leaves) solved
// by a sparse LU factorisation instead of elimination, when that changes
// nothing a caller can see.
//
// Elimination reports (a row reduced to one term or to none, an unknown
// without a pivot row, rows left over) only when, in exact arithmetic, the
// core is singular or its solution has a component that is exactly 0: a row
// that elimination reduces to the one term k is a combination y of rows with
// y'A = c e_k and y'K = 0 (A the open columns, K the known ones), so
// c x_k = 0; a row reduced to known terms only or to nothing, or a column
// without a pivot row, makes A singular. Elimination does not work in exact
// arithmetic: its cancellation rule drops a sum smaller than
// kEquationTolerance times the term added, a relative change of the rows of
// that size (times the growth of the entries). So the core is factored when
//   - it is square (rows = open unknowns it holds) and holds roots only;
//   - the factorisation, with strict partial pivoting (the library's default
//     where the diagonal dominates every column), finds no zero pivot, and
//     after iterative refinement the componentwise backward error is at
//     rounding level;
//   - no component of the solution is 0, and a relative change of e in every
//     term moves no x_k by more than e * cond * |x_k| to first order, with
//     the componentwise condition cond such that cond * kEquationTolerance *
//     growth stays below kDecisionMargin (1/2): no change the rule could make
//     then makes the core singular or a component 0, elimination would
//     report nothing, and its values differ from these by no more than its
//     rule moves them.
// Why 1/2: let the rule change A and b by dA, db with |dA| <= e |A|,
// |db| <= e |b| (e the tolerance times the growth: at most 2 where the
// diagonal dominates every column, else the strict factorisation's standing
// in for elimination's), x' the solution of the
// changed rows and t = max_k (|A^-1| (|dA| |x| + |db|))_k / |x_k|, at most
// e * cond. From x' - x = A^-1 (db - dA x') and |x'| <= (1 + d) |x| with
// d = max_k |x'_k - x_k| / |x_k| follows d <= t (1 + d), so d <= t / (1 - t),
// below 1 (no component reaches 0, none changes sign) while t < 1/2; t < 1
// also keeps A + dA regular (|X|^-1 |A^-1| |dA| |X| has norm below 1).
// The condition is computed, not estimated, where the core's inverse has
// one sign per term (see MonotoneRowSigns): then |A^-1| s is one solve. Other
// cores take the Hager-Higham estimate, a lower bound in practice within a
// factor of 3, with an allowance of kEstimateAllowance.
// The measure is blind to the scale of rows and columns, as elimination's
// reports are. Anything else (singular, ill-conditioned, a component near 0,
// NaN) is left to elimination, which then reports exactly what it always did.
#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <numeric>
#include <tuple>
#include <utility>
#include <vector>

#include "model/plans/equation_system.h"
#include "platform/sparse/sparse_lu.h"

namespace kuvo {

namespace {

// Strict partial pivoting, the kind elimination uses: its pivot growth is
// the best stand-in for elimination's own (the library's default, 1e-3,
// keeps diagonal pivots down to that fraction of the column's largest and
// lets entries grow by hundreds to millions on these cores).
constexpr double kPivotTolerance = 1.0;
// Cores whose diagonal dominates every column (see ColumnsDominated) need no
// stand-in: elimination takes the diagonal in every column, with entries
// growing by at most 2. The factorisation then keeps its diagonal pivots
// down to the library's default fraction of the column's largest, which
// spares it much of the work that strict pivoting costs; its accuracy is
// the refinement's to show, as always.
constexpr double kDominantPivotTolerance = 1e-3;
constexpr double kDominantGrowth = 2.0;
// How far the diagonal must dominate: the off-diagonal terms of a column
// add up to at most this share of the diagonal's magnitude, leaving room
// for the changes the rule makes on the way.
constexpr double kDominance = 1.0 - 1e-3;
// Refinement steps at most, and the componentwise backward error it must
// reach (a few units of rounding).
constexpr int kRefinementSteps = 6;
constexpr double kBackwardErrorLimit = 1e-14;
// The componentwise condition times the rule's change (times the pivot
// growth) must stay below this: at 1/2 no component can move by its own size
// (see the top of the file).
constexpr double kDecisionMargin = 0.5;
// The estimated condition (cores whose inverse is not one-signed) is a lower
// bound, in practice within a factor of 3 of the true one.
constexpr double kEstimateAllowance = 10.0;

// The core as the factorisation takes it: open unknowns as columns in
// index order, the known terms on the right-hand side.
struct TCore {
  sparse::ColumnMatrix a;
  std::vector<double> rhs;
  std::vector<int32_t> unknownOfColumn;
};

// r := b - A x, and the largest |r_i| / (|A| |x| + |b|)_i.
double Residual(const TCore& aCore, const std::vector<double>& aX, std::vector<double>& aR) {
  const auto n = static_cast<size_t>(aCore.a.size);
  std::vector<double> size(n);
  aR = aCore.rhs;
  for (size_t i = 0; i < n; ++i) size[i] = std::fabs(aCore.rhs[i]);
  for (size_t c = 0; c < n; ++c) {
    for (auto at = static_cast<size_t>(aCore.a.start[c]); at < static_cast<size_t>(aCore.a.start[c + 1]); ++at) {
      const auto r = static_cast<size_t>(aCore.a.row[at]);
      const double term = aCore.a.value[at] * aX[c];
      aR[r] -= term;
      size[r] += std::fabs(term);
    }
  }
  double worst = 0.0;
  for (size_t i = 0; i < n; ++i) {
    if (aR[i] == 0.0) continue;
    if (!(size[i] > 0.0)) return HUGE_VAL;
    worst = std::max(worst, std::fabs(aR[i]) / size[i]);
  }
  return worst;
}

// An estimate of the 1-norm of a matrix B of which only products B v and
// B' v are at hand: Hager's method as Higham refined it (the estimator of
// LAPACK's error bounds), a lower bound that is in practice within a small
// factor of the norm, for a few products.
template <typename Apply, typename ApplyTransposed>
double EstimateNorm1(size_t aSize, Apply aApply, ApplyTransposed aApplyTransposed) {
  auto norm1 = [](const std::vector<double>& v) {
    double sum = 0.0;
    for (double e : v) sum += std::fabs(e);
    return sum;
  };
  const size_t n = aSize;
  std::vector<double> v(n, 1.0 / static_cast<double>(n));
  std::vector<double> w(n);
  double estimate = 0.0;
  size_t last = n;
  for (int step = 0; step < 5; ++step) {
    aApply(v);
    const double norm = norm1(v);
    if (step > 0 && norm <= estimate) break;
    estimate = norm;
    for (size_t k = 0; k < n; ++k) w[k] = v[k] >= 0.0 ? 1.0 : -1.0;
    aApplyTransposed(w);
    size_t j = 0;
    for (size_t k = 1; k < n; ++k) {
      if (std::fabs(w[k]) > std::fabs(w[j])) j = k;
    }
    if (j == last) break;
    last = j;
    std::fill(v.begin(), v.end(), 0.0);
    v[j] = 1.0;
  }
  // Higham's extra vector guards against the cases the walk misses.
  for (size_t k = 0; k < n; ++k) {
    const double sign = k % 2 == 0 ? 1.0 : -1.0;
    v[k] = sign * (1.0 + static_cast<double>(k) / static_cast<double>(std::max<size_t>(n - 1, 1)));
  }
  aApply(v);
  return std::max(estimate, 2.0 * norm1(v) / (3.0 * static_cast<double>(n)));
}

// max_k (|A^-1| s)_k / |x_k| with s = |A| |x| + |b|: a relative change of at
// most e in every term of A and b moves each x_k by at most about e times
// this share of x_k. As the infinity norm of C = |X|^-1 A^-1 diag(s), it is
// the 1-norm of C', estimated.
double EstimatedCondition(const sparse::LuFactors& aFactors, const std::vector<double>& aX,
                          const std::vector<double>& aS) {
  const size_t n = aX.size();
  auto applyCt = [&](std::vector<double>& v) {  // v := diag(s) A^-T |X|^-1 v
    for (size_t k = 0; k < n; ++k) v[k] /= std::fabs(aX[k]);
    aFactors.SolveTransposed(v.data());
    for (size_t k = 0; k < n; ++k) v[k] *= aS[k];
  };
  auto applyC = [&](std::vector<double>& v) {  // v := |X|^-1 A^-1 diag(s) v
    for (size_t k = 0; k < n; ++k) v[k] *= aS[k];
    aFactors.Solve(v.data());
    for (size_t k = 0; k < n; ++k) v[k] /= std::fabs(aX[k]);
  };
  return EstimateNorm1(n, applyCt, applyC);
}

// Signs that make the core's inverse one-signed, when there are such: with
// c_k the sign of x_k and r_i that of a_ii c_i, the matrix M = R A C has a
// positive diagonal and no positive term off it, and a vector w > 0 with
// M' w > 0 proves it a regular M-matrix, whose inverse has no negative term;
// then |A^-1| = C M^-1 R in absolute values, and |A^-1| v = |A^-1 (R v)|
// for v >= 0. w = 1 (columns diagonally dominant, as LCA cores mostly are)
// is tried first, else w solving M' w = 1. The sums are checked against
// their own rounding. The row signs r, or empty when the signs do not show
// it (the condition is then estimated).
std::vector<double> MonotoneRowSigns(const TCore& aCore, const sparse::LuFactors& aFactors,
                                     const std::vector<double>& aX) {
  const auto n = static_cast<size_t>(aCore.a.size);
  const sparse::ColumnMatrix& a = aCore.a;
  auto sign = [](double v) { return v < 0.0 ? -1.0 : 1.0; };
  std::vector<double> rowSign(n);
  for (size_t c = 0; c < n; ++c) {
    double diagonal = 0.0;
    for (auto at = static_cast<size_t>(a.start[c]); at < static_cast<size_t>(a.start[c + 1]); ++at) {
      if (static_cast<size_t>(a.row[at]) == c) diagonal = a.value[at];
    }
    if (diagonal == 0.0) return {};
    rowSign[c] = sign(diagonal) * sign(aX[c]);
  }
  // M' w > 0 for w (nil: 1), each column's sum against its rounding.
  auto provesRegular = [&](const std::vector<double>* aW) {
    for (size_t c = 0; c < n; ++c) {
      double sum = 0.0, size = 0.0;
      const auto first = static_cast<size_t>(a.start[c]);
      const auto last = static_cast<size_t>(a.start[c + 1]);
      for (size_t at = first; at < last; ++at) {
        const auto r = static_cast<size_t>(a.row[at]);
        const double term = rowSign[r] * a.value[at] * sign(aX[c]) * (aW == nullptr ? 1.0 : (*aW)[r]);
        sum += term;
        size += std::fabs(term);
      }
      if (!(sum > 2.0 * static_cast<double>(last - first + 1) * DBL_EPSILON * size)) return false;
    }
    return true;
  };
  for (size_t c = 0; c < n; ++c) {
    for (auto at = static_cast<size_t>(a.start[c]); at < static_cast<size_t>(a.start[c + 1]); ++at) {
      const auto r = static_cast<size_t>(a.row[at]);
      if (r != c && rowSign[r] * a.value[at] * sign(aX[c]) > 0.0) return {};  // not a Z-matrix
    }
  }
  if (provesRegular(nullptr)) return rowSign;
  // M' w = 1 is A' (R w) = C 1.
  std::vector<double> w(n);
  for (size_t k = 0; k < n; ++k) w[k] = sign(aX[k]);
  aFactors.SolveTransposed(w.data());
  for (size_t k = 0; k < n; ++k) {
    w[k] *= rowSign[k];
    if (!(w[k] > 0.0) || !std::isfinite(w[k])) return {};
  }
  return provesRegular(&w) ? rowSign : std::vector<double>();
}

// |A| |x| + |b|, the size of each row's terms at the solution.
std::vector<double> RowSizes(const TCore& aCore, const std::vector<double>& aX) {
  const auto n = static_cast<size_t>(aCore.a.size);
  std::vector<double> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = std::fabs(aCore.rhs[i]);
  for (size_t c = 0; c < n; ++c) {
    for (auto at = static_cast<size_t>(aCore.a.start[c]); at < static_cast<size_t>(aCore.a.start[c + 1]); ++at)
      s[static_cast<size_t>(aCore.a.row[at])] += std::fabs(aCore.a.value[at] * aX[c]);
  }
  return s;
}

// max_k (|A^-1| s)_k / |x_k| computed with one solve, for a core whose
// inverse is one-signed under aRowSign (see MonotoneRowSigns).
double MonotoneCondition(const sparse::LuFactors& aFactors, const std::vector<double>& aX,
                         const std::vector<double>& aS, const std::vector<double>& aRowSign) {
  const size_t n = aX.size();
  std::vector<double> y(n);
  for (size_t i = 0; i < n; ++i) y[i] = aRowSign[i] * aS[i];
  aFactors.Solve(y.data());
  double worst = 0.0;
  for (size_t k = 0; k < n; ++k) worst = std::max(worst, std::fabs(y[k]) / std::fabs(aX[k]));
  return std::isfinite(worst) ? worst : HUGE_VAL;
}

// Whether the diagonal dominates every column: the other terms' magnitudes
// add up to at most kDominance times the diagonal's. Elimination with its
// pivot rule (the row with the largest magnitude in the column) then takes
// the diagonal in every column in any order of the columns, since every
// step keeps the columns dominated, and no entry grows beyond twice the
// largest of its column (Wilkinson's bound for column diagonally dominant
// matrices).
bool ColumnsDominated(const sparse::ColumnMatrix& aA) {
  const auto n = static_cast<size_t>(aA.size);
  for (size_t c = 0; c < n; ++c) {
    double diagonal = 0.0, others = 0.0;
    for (auto at = static_cast<size_t>(aA.start[c]); at < static_cast<size_t>(aA.start[c + 1]); ++at) {
      if (static_cast<size_t>(aA.row[at]) == c) diagonal = std::fabs(aA.value[at]);
      else others += std::fabs(aA.value[at]);
    }
    if (!(others <= kDominance * diagonal)) return false;
  }
  return true;
}

// A row for every column, one each, that maximises the product of the
// chosen terms' magnitudes, each against its column's largest: the
// diagonal that elimination without row exchanges would keep best. A
// shortest augmenting path search (Dijkstra on reduced costs) per column
// that the greedy start leaves free, with costs log(column's largest) -
// log|term| >= 0. Empty when no such diagonal exists (structurally
// singular).
std::vector<int32_t> HeaviestDiagonal(const sparse::ColumnMatrix& aA) {
  const auto n = static_cast<size_t>(aA.size);
  constexpr double kInf = HUGE_VAL;
  std::vector<double> cost(aA.value.size());
  std::vector<double> v(n, 0.0);  // column potentials
  std::vector<double> u(n, 0.0);  // row potentials
  for (size_t c = 0; c < n; ++c) {
    double largest = 0.0;
    for (auto at = static_cast<size_t>(aA.start[c]); at < static_cast<size_t>(aA.start[c + 1]); ++at)
      largest = std::max(largest, std::fabs(aA.value[at]));
    for (auto at = static_cast<size_t>(aA.start[c]); at < static_cast<size_t>(aA.start[c + 1]); ++at)
      cost[at] = aA.value[at] == 0.0 ? kInf : std::log(largest) - std::log(std::fabs(aA.value[at]));
  }
  std::vector<int32_t> rowOfColumn(n, -1), columnOfRow(n, -1);
  // Greedy start on terms of reduced cost 0 (each column's largest).
  for (size_t c = 0; c < n; ++c) {
    for (auto at = static_cast<size_t>(aA.start[c]); at < static_cast<size_t>(aA.start[c + 1]); ++at) {
      const auto r = static_cast<size_t>(aA.row[at]);
      if (cost[at] == 0.0 && columnOfRow[r] < 0) {
        columnOfRow[r] = static_cast<int32_t>(c);
        rowOfColumn[c] = static_cast<int32_t>(r);
        break;
      }
    }
  }
  std::vector<double> dist(n, kInf);
  std::vector<int32_t> via(n, -1);  // the column a row was reached from
  std::vector<bool> done(n, false);
  std::vector<size_t> touched;
  std::vector<std::pair<double, int32_t>> heap;
  auto relax = [&](size_t c, double base) {
    for (auto at = static_cast<size_t>(aA.start[c]); at < static_cast<size_t>(aA.start[c + 1]); ++at) {
      const auto r = static_cast<size_t>(aA.row[at]);
      if (done[r] || cost[at] == kInf) continue;
      const double d = base + std::max(0.0, cost[at] - u[r] - v[c]);
      if (d < dist[r]) {
        if (dist[r] == kInf) touched.push_back(r);
        dist[r] = d;
        via[r] = static_cast<int32_t>(c);
        heap.emplace_back(-d, static_cast<int32_t>(r));
        std::push_heap(heap.begin(), heap.end());
      }
    }
  };
  std::vector<size_t> scanned;
  for (size_t s = 0; s < n; ++s) {
    if (rowOfColumn[s] >= 0) continue;
    heap.clear();
    touched.clear();
    scanned.clear();
    relax(s, 0.0);
    int32_t sink = -1;
    double shortest = 0.0;
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end());
      const auto [negative, row] = heap.back();
      heap.pop_back();
      const auto r = static_cast<size_t>(row);
      if (done[r] || -negative > dist[r]) continue;
      if (columnOfRow[r] < 0) {
        sink = row;
        shortest = dist[r];
        break;
      }
      done[r] = true;
      scanned.push_back(r);
      relax(static_cast<size_t>(columnOfRow[r]), dist[r]);
    }
    if (sink < 0) return {};
    // Potentials: reduced costs stay >= 0 and the path's become 0.
    v[s] += shortest;
    for (size_t r : scanned) {
      u[r] += dist[r] - shortest;
      v[static_cast<size_t>(columnOfRow[r])] -= dist[r] - shortest;
    }
    for (size_t r : touched) {
      dist[r] = kInf;
      done[r] = false;
    }
    // Augment along the path back to s.
    for (int32_t r = sink; r >= 0;) {
      const auto c = static_cast<size_t>(via[static_cast<size_t>(r)]);
      const int32_t previous = rowOfColumn[c];
      rowOfColumn[c] = r;
      columnOfRow[static_cast<size_t>(r)] = static_cast<int32_t>(c);
      r = c == s ? -1 : previous;
    }
  }
  return rowOfColumn;
}

// Renumbers the core's rows so that row aRowOfColumn[c] becomes row c (rows
// kept sorted within each column, the right-hand side along).
void PutOnDiagonal(const std::vector<int32_t>& aRowOfColumn, TCore& aCore) {
  const auto n = static_cast<size_t>(aCore.a.size);
  std::vector<int32_t> newRow(n);
  std::vector<double> rhs(n);
  for (size_t c = 0; c < n; ++c) {
    const auto r = static_cast<size_t>(aRowOfColumn[c]);
    newRow[r] = static_cast<int32_t>(c);
    rhs[c] = aCore.rhs[r];
  }
  aCore.rhs.swap(rhs);
  std::vector<std::pair<int32_t, double>> column;
  for (size_t c = 0; c < n; ++c) {
    const auto first = static_cast<size_t>(aCore.a.start[c]);
    const auto last = static_cast<size_t>(aCore.a.start[c + 1]);
    column.clear();
    for (size_t at = first; at < last; ++at)
      column.emplace_back(newRow[static_cast<size_t>(aCore.a.row[at])], aCore.a.value[at]);
    std::sort(column.begin(), column.end());
    for (size_t at = first; at < last; ++at) std::tie(aCore.a.row[at], aCore.a.value[at]) = column[at - first];
    assert(std::any_of(column.begin(), column.end(), [c](const auto& e) { return e.first == static_cast<int32_t>(c); }) &&
           "the diagonal holds a term of every column");
  }
}

// What the decision measured, for the caller's counters.
struct TCoreDecision {
  int64_t factorTerms = 0;
  double condition = 0.0;  // 0: not measured
  bool conditionComputed = false;
};

// Factors the core with the given pivoting, solves and refines: the factors
// with the solution in aX, or nil when the factorisation finds a zero pivot
// or the refinement does not reach kBackwardErrorLimit.
std::unique_ptr<sparse::LuFactors> FactorAndRefine(const TCore& aCore, double aPivotTolerance,
                                                   std::vector<double>& aX) {
  std::unique_ptr<sparse::LuFactors> factors = sparse::LuFactors::Factor(aCore.a, aPivotTolerance);
  if (factors == nullptr) return nullptr;
  std::vector<double> x = aCore.rhs;
  factors->Solve(x.data());
  std::vector<double> residual;
  double backwardError = Residual(aCore, x, residual);
  std::vector<double> refined;
  std::vector<double> nextResidual;
  for (int step = 0; step < kRefinementSteps && backwardError > kBackwardErrorLimit; ++step) {
    factors->Solve(residual.data());
    refined.resize(x.size());
    for (size_t k = 0; k < x.size(); ++k) refined[k] = x[k] + residual[k];
    const double next = Residual(aCore, refined, nextResidual);
    if (!(next < backwardError)) break;
    x.swap(refined);
    residual.swap(nextResidual);
    backwardError = next;
  }
  if (!(backwardError <= kBackwardErrorLimit)) return nullptr;
  aX.swap(x);
  return factors;
}

// Factors the core, solves and refines; true when
// the solution decides for elimination (see the top of the file), with it in
// aX. A dominated core whose factors with the default pivoting do not
// refine is factored once more with strict pivoting: that costs less than
// eliminating it.
bool SolveCore(const TCore& aCore, std::vector<double>& aX, TCoreDecision& aDecision) {
  const bool dominated = ColumnsDominated(aCore.a);
  std::vector<double> x;
  std::unique_ptr<sparse::LuFactors> factors =
      FactorAndRefine(aCore, dominated ? kDominantPivotTolerance : kPivotTolerance, x);
  if (factors == nullptr && dominated) factors = FactorAndRefine(aCore, kPivotTolerance, x);
  if (factors == nullptr) return false;
  for (double v : x) {
    if (v == 0.0 || !std::isfinite(v)) return false;
  }
  const std::vector<double> s = RowSizes(aCore, x);
  const std::vector<double> rowSign = MonotoneRowSigns(aCore, *factors, x);
  aDecision.conditionComputed = !rowSign.empty();
  aDecision.condition =
      aDecision.conditionComputed ? MonotoneCondition(*factors, x, s, rowSign) : EstimatedCondition(*factors, x, s);
  const double allowance = aDecision.conditionComputed ? 1.0 : kEstimateAllowance;
  const double growth = dominated ? kDominantGrowth : 1.0 / factors->ReciprocalPivotGrowth();
  if (!(allowance * aDecision.condition * kEquationTolerance * growth < kDecisionMargin)) return false;
  aX.swap(x);
  aDecision.factorTerms = factors->FactorTerms();
  return true;
}

}  // namespace

bool TEquationSystem::FactorCore() {
  const int32_t unknownCount = GetUnknownCount();
  if (liveRows_ == 0 || liveRows_ < factorCoreFrom_) return false;
  TCore core;
  std::vector<int32_t> columnOf(static_cast<size_t>(unknownCount), -1);
  for (const TEquation* row : rows_) {  // compacted: no holes
    assert(row->dense_ == nullptr && "rows are sparse outside elimination");
    for (const TEquationElement& e : row->elements_) {
      const TUnknownState& state = State(e.unknownIndex);
      if (state.link >= 0) return false;  // a handler left a term of a linked unknown
      if (!state.known) columnOf[static_cast<size_t>(e.unknownIndex)] = 0;
    }
  }
  for (int32_t i = 0; i < unknownCount; ++i) {
    if (columnOf[static_cast<size_t>(i)] < 0) continue;
    columnOf[static_cast<size_t>(i)] = static_cast<int32_t>(core.unknownOfColumn.size());
    core.unknownOfColumn.push_back(i);
  }
  const auto n = static_cast<int32_t>(core.unknownOfColumn.size());
  if (n != liveRows_ || n < factorCoreFrom_) return false;

  // Compressed columns: count, then place the terms row by row.
  core.a.size = n;
  core.a.start.assign(static_cast<size_t>(n) + 1, 0);
  core.rhs.assign(static_cast<size_t>(n), 0.0);
  for (const TEquation* row : rows_) {
    for (const TEquationElement& e : row->elements_) {
      const int32_t c = columnOf[static_cast<size_t>(e.unknownIndex)];
      if (c >= 0) ++core.a.start[static_cast<size_t>(c) + 1];
    }
  }
  std::partial_sum(core.a.start.begin(), core.a.start.end(), core.a.start.begin());
  std::vector<int32_t> fill(core.a.start.begin(), core.a.start.end() - 1);
  core.a.row.resize(static_cast<size_t>(core.a.start.back()));
  core.a.value.resize(core.a.row.size());
  for (size_t r = 0; r < rows_.size(); ++r) {
    double rhs = 0.0;
    for (const TEquationElement& e : rows_[r]->elements_) {
      const int32_t c = columnOf[static_cast<size_t>(e.unknownIndex)];
      if (c < 0) {
        rhs -= e.coefficient * State(e.unknownIndex).value;
        continue;
      }
      const auto at = static_cast<size_t>(fill[static_cast<size_t>(c)]++);
      core.a.row[at] = static_cast<int32_t>(r);
      core.a.value[at] = e.coefficient;
    }
    core.rhs[r] = rhs;
  }
  auto finite = [](double v) { return std::isfinite(v); };
  if (!std::all_of(core.rhs.begin(), core.rhs.end(), finite) ||
      !std::all_of(core.a.value.begin(), core.a.value.end(), finite))
    return false;
  // The heaviest diagonal in place lets the factorisation's ordering see
  // the blocks the loops make (with the library's own matching of rows to
  // columns the core is one block, and its factors four times larger).
  const std::vector<int32_t> diagonal = HeaviestDiagonal(core.a);
  if (diagonal.empty()) return false;  // structurally singular
  PutOnDiagonal(diagonal, core);
  std::vector<double> x;
  TCoreDecision decision;
  const bool factored = SolveCore(core, x, decision);
  coreCondition_ = decision.condition;
  coreConditionComputed_ = decision.conditionComputed;
  if (!factored) return false;
  factorTerms_ = decision.factorTerms;

  // Decided. Open unknowns outside the core have no row, as in elimination.
  for (int32_t i = 0; i < unknownCount; ++i) {
    if (State(i).known || State(i).link >= 0 || columnOf[static_cast<size_t>(i)] >= 0) continue;
    TEquationObject* u = unknowns_[static_cast<size_t>(i)].get();
    u->OnUndetermined();
    if (State(i).known) ResolveLinkedUnknowns(*u);
  }
  factorSolution_.resize(x.size());
  for (size_t c = 0; c < x.size(); ++c) factorSolution_[c] = {core.unknownOfColumn[c], x[c]};
  return true;
}

}  // namespace kuvo
