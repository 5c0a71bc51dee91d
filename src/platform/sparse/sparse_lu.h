// Sparse LU factorisation of a square matrix, on SuiteSparse KLU. This is the
// only place that includes the library's header.
//
// What it promises
//   - `LuFactors::Factor` orders the matrix (block triangular form, then a
//     fill-reducing order per block: AMD, with its densest rows and columns
//     last) and factors it with threshold partial
//     pivoting: a diagonal pivot is kept while its magnitude is at least
//     `pivotTolerance` times the largest in its column (1.0: strict partial
//     pivoting). It returns nil when the matrix is structurally or
//     numerically singular (an exactly zero pivot), holds a value that is not
//     finite, or the library runs out of memory; it never throws for them.
//   - `Solve` and `SolveTransposed` overwrite a right-hand side of `Size()`
//     values with the solution of A x = b or A' x = b.
//   - `ReciprocalPivotGrowth` is the library's min over columns of the
//     largest entry of the (scaled, permuted) matrix divided by the largest
//     entry of U: near 1 for a stable factorisation, small when elimination
//     let entries grow.
//
// Who owns what
//   - `Factor` copies what it needs of the matrix; the returned object owns
//     the factors and frees them when destroyed.
//
// Threads
//   - A `LuFactors` is used by one thread at a time; different ones may be
//     used on different threads.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kuvo::sparse {

// A square matrix in compressed column form: the entries of column c are at
// positions start[c] to start[c+1]-1 of row and value, each row at most once
// per column.
struct ColumnMatrix {
  int32_t size = 0;
  std::vector<int32_t> start;  // size + 1 values, start[0] = 0
  std::vector<int32_t> row;
  std::vector<double> value;
};

class LuFactors {
 public:
  ~LuFactors();
  LuFactors(const LuFactors&) = delete;
  LuFactors& operator=(const LuFactors&) = delete;

  static std::unique_ptr<LuFactors> Factor(const ColumnMatrix& aMatrix, double aPivotTolerance);

  int32_t Size() const { return size_; }
  void Solve(double* aRhs) const;
  void SolveTransposed(double* aRhs) const;
  double ReciprocalPivotGrowth() const { return reciprocalGrowth_; }
  // Terms of L and U together (a measure of the fill).
  int64_t FactorTerms() const { return factorTerms_; }

 private:
  struct Library;
  explicit LuFactors(std::unique_ptr<Library> aLibrary);

  std::unique_ptr<Library> library_;
  int32_t size_ = 0;
  double reciprocalGrowth_ = 0.0;
  int64_t factorTerms_ = 0;
};

}  // namespace kuvo::sparse
