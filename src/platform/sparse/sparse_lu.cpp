#include "platform/sparse/sparse_lu.h"

#include <amd.h>
#include <klu.h>

#include <cassert>
#include <cmath>

namespace kuvo::sparse {

namespace {

// The fill-reducing order of a block: AMD with rows and columns of more than
// max(16, kDenseRows * sqrt(n)) terms left to the end (the library's own
// call takes 10 * sqrt(n)). Cores of LCA systems have a few hundred such
// rows, the products nearly every process takes; with the library's
// threshold they are ordered among the others and the factors of a 100k
// system's core are a third larger and take twice as long.
constexpr double kDenseRows = 0.3;

// The library's user ordering: the number of terms of L (diagonal
// included) on success, 0 on failure.
int OrderBlock(int aSize, int* aStart, int* aRow, int* aPerm, klu_common* /*aCommon*/) {
  double control[AMD_CONTROL];
  double info[AMD_INFO];
  amd_defaults(control);
  control[AMD_DENSE] = kDenseRows;
  if (amd_order(aSize, aStart, aRow, aPerm, control, info) < AMD_OK) return 0;
  return static_cast<int>(info[AMD_LNZ]) + aSize;
}

}  // namespace

struct LuFactors::Library {
  klu_common common{};
  klu_symbolic* symbolic = nullptr;
  klu_numeric* numeric = nullptr;

  ~Library() {
    if (numeric != nullptr) klu_free_numeric(&numeric, &common);
    if (symbolic != nullptr) klu_free_symbolic(&symbolic, &common);
  }
};

LuFactors::LuFactors(std::unique_ptr<Library> aLibrary) : library_(std::move(aLibrary)) {}

LuFactors::~LuFactors() = default;

std::unique_ptr<LuFactors> LuFactors::Factor(const ColumnMatrix& aMatrix, double aPivotTolerance) {
  const int32_t n = aMatrix.size;
  if (n <= 0 || aMatrix.start.size() != static_cast<size_t>(n) + 1) return nullptr;
  for (double v : aMatrix.value) {
    if (!std::isfinite(v)) return nullptr;
  }
  auto library = std::make_unique<Library>();
  klu_defaults(&library->common);
  library->common.tol = aPivotTolerance;
  library->common.halt_if_singular = 1;
  library->common.ordering = 3;  // OrderBlock
  library->common.user_order = OrderBlock;
  // The library reads the arrays without changing them; its interface is not const.
  auto* start = const_cast<int*>(aMatrix.start.data());
  auto* row = const_cast<int*>(aMatrix.row.data());
  auto* value = const_cast<double*>(aMatrix.value.data());
  library->symbolic = klu_analyze(n, start, row, &library->common);
  if (library->symbolic == nullptr || library->common.structural_rank < n) return nullptr;
  library->numeric = klu_factor(start, row, value, library->symbolic, &library->common);
  if (library->numeric == nullptr || library->common.status != KLU_OK) return nullptr;
  if (klu_rgrowth(start, row, value, library->symbolic, library->numeric, &library->common) == 0) return nullptr;
  std::unique_ptr<LuFactors> factors(new LuFactors(std::move(library)));
  factors->size_ = n;
  factors->reciprocalGrowth_ = factors->library_->common.rgrowth;
  factors->factorTerms_ = static_cast<int64_t>(factors->library_->numeric->lnz) + factors->library_->numeric->unz;
  return factors;
}

void LuFactors::Solve(double* aRhs) const {
  const int ok = klu_solve(library_->symbolic, library_->numeric, size_, 1, aRhs, &library_->common);
  assert(ok != 0 && "solving with valid factors cannot fail");
  (void)ok;
}

void LuFactors::SolveTransposed(double* aRhs) const {
  const int ok = klu_tsolve(library_->symbolic, library_->numeric, size_, 1, aRhs, &library_->common);
  assert(ok != 0 && "solving with valid factors cannot fail");
  (void)ok;
}

}  // namespace kuvo::sparse
