#include "model/plans/equation_system.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace kuvo {
namespace equation_system_test {
namespace {

// An unknown that records the solver's calls to its handlers in a shared log.
// With clearOnConflict it behaves like the plan's unknowns: a contradicting
// row is cleared so the solver discards it.
class TLoggingUnknown : public TEquationObject {
 public:
  TLoggingUnknown(double start, std::vector<std::string>* log, bool clearOnConflict)
      : log_(log), clearOnConflict_(clearOnConflict) {
    Init(start);
  }
  void OnConflictingEquation(TEquation& row) override {
    const int tag = row.GetTag() == nullptr ? -1 : *static_cast<const int*>(row.GetTag());
    log_->push_back("conflict x" + std::to_string(GetIndex()) + " row" + std::to_string(tag));
    if (clearOnConflict_) row.Clear();
  }
  void OnUndetermined() override {
    log_->push_back("undetermined x" + std::to_string(GetIndex()));
    TEquationObject::OnUndetermined();
  }
  bool ApplyValue() override {
    log_->push_back("apply x" + std::to_string(GetIndex()));
    return GetValue() != GetStartValue();
  }

 private:
  std::vector<std::string>* log_;
  bool clearOnConflict_;
};

struct Term {
  int index;
  double coefficient;
};

// A system of logging unknowns; rows are tagged with their number (0, 1, ...).
class SystemBuilder {
 public:
  explicit SystemBuilder(bool clearOnConflict = false) : clearOnConflict_(clearOnConflict), tags_(64) {
    std::iota(tags_.begin(), tags_.end(), 0);
  }

  TEquationObject* Unknown(double start) {
    const int32_t i = system.AddUnknown(std::make_unique<TLoggingUnknown>(start, &log, clearOnConflict_));
    return system.GetUnknown(i);
  }
  TEquationObject* Known(double value) {
    TEquationObject* u = Unknown(value);
    u->SetKnown(true);
    return u;
  }
  TEquation* Row(std::initializer_list<Term> terms) {
    TEquation* row = Fill(terms);
    system.AddEquation(row);
    return row;
  }
  TEquation* Fill(std::initializer_list<Term> terms) {
    TEquation* row = TEquation::Create(&tags_[static_cast<size_t>(nextTag_++)], system);
    for (const Term& t : terms) row->AddCoefficient(t.index, t.coefficient);
    return row;
  }
  static int TagOf(const TEquation* row) { return *static_cast<const int*>(row->GetTag()); }

  TEquationSystem system;
  std::vector<std::string> log;

 private:
  bool clearOnConflict_;
  std::vector<int> tags_;
  int nextTag_ = 0;
};

using Log = std::vector<std::string>;

// ---- Rows and their terms ----

TEST(EquationRowTest, AddCoefficientKeepsTermsSortedAndCancelsRelatively) {
  SystemBuilder b;
  for (int i = 0; i < 4; ++i) b.Unknown(1.0);
  TEquation* row = b.Fill({{3, 1.0}, {0, 2.0}, {2, 1.000001}, {7, 5.0}, {-1, 5.0}, {1, 0.0}});
  ASSERT_EQ(row->GetCount(), 3);  // out of range and zero values add nothing
  EXPECT_EQ(row->GetElement(0)->unknownIndex, 0);
  EXPECT_EQ(row->GetElement(1)->unknownIndex, 2);
  EXPECT_EQ(row->GetElement(2)->unknownIndex, 3);
  EXPECT_EQ(row->GetElement(3), nullptr);
  EXPECT_EQ(row->GetElement(-1), nullptr);

  row->AddCoefficient(2, -1.0);  // |0.000001| < 1e-5 * |-1|: the term goes
  EXPECT_EQ(row->GetCount(), 2);
  EXPECT_EQ(row->GetCoefficient(2), 0.0);
  row->AddCoefficient(3, -0.9);  // 1 - 0.9 = 0.1 stays
  EXPECT_NEAR(row->GetCoefficient(3), 0.1, 1e-15);
  EXPECT_EQ(row->GetCoefficient(1), 0.0);
}

TEST(EquationRowTest, AddingMinusOneToNearlyOneLeavesNothingButToOnePointOneLeavesPointOne) {
  SystemBuilder b;
  b.Unknown(1.0);
  TEquation* nearly = b.Fill({{0, 1.000001}});
  nearly->AddCoefficient(0, -1.0);
  EXPECT_EQ(nearly->GetCount(), 0);
  TEquation* clear = b.Fill({{0, 1.1}});
  clear->AddCoefficient(0, -1.0);
  ASSERT_EQ(clear->GetCount(), 1);
  EXPECT_NEAR(clear->GetCoefficient(0), 0.1, 1e-15);
}

TEST(EquationRowTest, SetCoefficientOverwritesInsertsAndRemoves) {
  SystemBuilder b;
  for (int i = 0; i < 3; ++i) b.Unknown(1.0);
  TEquation* row = b.Fill({{0, 1.0}, {2, 2.0}});
  row->SetCoefficient(2, 7.0);
  row->SetCoefficient(1, -3.0);
  row->SetCoefficient(5, 1.0);  // out of range: nothing
  ASSERT_EQ(row->GetCount(), 3);
  EXPECT_EQ(row->GetElement(1)->unknownIndex, 1);
  EXPECT_EQ(row->GetCoefficient(2), 7.0);
  row->SetCoefficient(0, 0.0);
  EXPECT_EQ(row->GetCount(), 2);
  row->Clear();
  EXPECT_EQ(row->GetCount(), 0);
  EXPECT_EQ(b.system.GetEquationCount(), 1);  // a cleared row stays registered
}

TEST(EquationRowTest, EliminateWithSubtractsTheScaledPivot) {
  SystemBuilder b;
  for (int i = 0; i < 4; ++i) b.Unknown(1.0);
  TEquation* pivot = b.Fill({{0, 2.0}, {1, 4.0}, {3, 1.0}});
  TEquation* row = b.Fill({{0, 3.0}, {1, 6.5}, {2, 1.0}});
  row->EliminateWith(*pivot, 0);  // row - 1.5 * pivot
  ASSERT_EQ(row->GetCount(), 3);
  EXPECT_EQ(row->GetCoefficient(0), 0.0);
  EXPECT_NEAR(row->GetCoefficient(1), 0.5, 1e-15);
  EXPECT_NEAR(row->GetCoefficient(2), 1.0, 1e-15);
  EXPECT_NEAR(row->GetCoefficient(3), -1.5, 1e-15);

  TEquation* other = b.Fill({{1, 1.0}, {2, 1.0}});
  other->EliminateWith(*pivot, 0);  // does not hold x0: nothing
  EXPECT_EQ(other->GetCount(), 2);
  EXPECT_EQ(other->GetCoefficient(1), 1.0);
}

TEST(EquationRowTest, TermsOfLinkedUnknownsGoToTheRoot) {
  SystemBuilder b;
  b.Unknown(1.0);
  b.Unknown(1.0);
  b.Unknown(1.0);
  b.Row({{0, 2.0}, {1, -4.0}});  // x1 = 0.5 * x0
  TEquation* row = b.Fill({{1, 3.0}, {2, 1.0}});
  EXPECT_EQ(row->GetCoefficient(1), 0.0);
  EXPECT_NEAR(row->GetCoefficient(0), 1.5, 1e-15);
  row->SetCoefficient(1, 2.0);  // adds 2 * 0.5 to the root's term
  EXPECT_NEAR(row->GetCoefficient(0), 2.5, 1e-15);

  double coefficient = 3.0;
  int32_t index = 1;
  b.system.RedirectToRoot(coefficient, index);
  EXPECT_EQ(index, 0);
  EXPECT_NEAR(coefficient, 1.5, 1e-15);
  index = 2;  // a root: unchanged
  b.system.RedirectToRoot(coefficient, index);
  EXPECT_EQ(index, 2);
}

TEST(EquationRowTest, KnownLinkedUnknownRedirectsByTheRatioOfValuesUnlessTheRootIsZero) {
  SystemBuilder b;
  b.Known(4.0);
  b.Unknown(1.0);
  b.Row({{0, 1.0}, {1, -2.0}});  // x1 = 2, known
  double coefficient = 3.0;
  int32_t index = 1;
  b.system.RedirectToRoot(coefficient, index);
  EXPECT_EQ(index, 0);
  EXPECT_NEAR(coefficient, 1.5, 1e-15);  // 3 * 2 / 4
}

// ---- Reduction on entry ----

TEST(EquationSystemTest, NoRowsMakesEveryOpenUnknownUndeterminedWithItsStartValue) {
  SystemBuilder b;
  b.Unknown(2.0);
  b.Known(3.0);
  b.Unknown(4.0);
  b.system.Eliminate();
  EXPECT_EQ(b.log, (Log{"undetermined x0", "undetermined x2"}));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(b.system.GetUnknown(i)->IsKnown());
  EXPECT_EQ(b.system.GetUnknown(0)->GetValue(), 2.0);
  EXPECT_EQ(b.system.GetUnknown(2)->GetValue(), 4.0);
  EXPECT_EQ(b.system.CountOpenUnknowns(), 0);
}

TEST(EquationSystemTest, UndeterminedRootResolvesItsDependents) {
  SystemBuilder b;
  b.Unknown(2.0);
  b.Unknown(1.0);
  b.Row({{0, 3.0}, {1, -1.0}});  // x1 = 3 * x0
  b.system.Eliminate();
  EXPECT_EQ(b.log, (Log{"undetermined x0"}));
  EXPECT_TRUE(b.system.GetUnknown(1)->IsKnown());
  EXPECT_NEAR(b.system.GetUnknown(1)->GetValue(), 6.0, 1e-15);
}

TEST(EquationSystemTest, OneTermRowOnAnOpenUnknownFixesItAndItsGroupToZero) {
  SystemBuilder b;
  b.Unknown(5.0);
  b.Unknown(5.0);
  b.Unknown(5.0);
  b.Row({{0, 1.0}, {1, -2.0}});
  b.Row({{1, 1.0}, {2, -1.0}});
  b.Row({{2, 7.0}});  // on a dependent: its root and the whole group become 0
  EXPECT_EQ(b.system.GetEquationCount(), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(b.system.GetUnknown(i)->IsKnown()) << i;
    EXPECT_EQ(b.system.GetUnknown(i)->GetValue(), 0.0) << i;
  }
  EXPECT_TRUE(b.log.empty());
}

TEST(EquationSystemTest, OneTermRowOnKnownUnknowns) {
  SystemBuilder b;
  b.Known(5.0);
  b.Known(0.0);
  TEquation* onFive = b.Row({{0, 1.0}});
  EXPECT_EQ(b.log, (Log{"conflict x0 row0"}));
  EXPECT_EQ(onFive->GetCount(), 1);  // the base handler leaves the row
  b.Row({{1, 1.0}});                 // dropped silently
  EXPECT_EQ(b.system.GetEquationCount(), 1);
  // The freed row made the system look again: the kept conflict is reported again.
  EXPECT_EQ(b.log, (Log{"conflict x0 row0", "conflict x0 row0"}));
}

TEST(EquationSystemTest, ConflictClearedByTheHandlerIsFreedWithoutReexamination) {
  SystemBuilder b(/*clearOnConflict=*/true);
  b.Known(5.0);
  b.Row({{0, 1.0}});
  EXPECT_EQ(b.log, (Log{"conflict x0 row0"}));
  EXPECT_EQ(b.system.GetEquationCount(), 0);
}

TEST(EquationSystemTest, TwoTermRowWithOneKnownUnknownMakesTheOtherKnown) {
  SystemBuilder b;
  b.Known(3.0);
  b.Unknown(9.0);
  b.Row({{0, 2.0}, {1, -4.0}});
  TEquationObject* x1 = b.system.GetUnknown(1);
  EXPECT_EQ(x1->GetLink(), b.system.GetUnknown(0));
  EXPECT_TRUE(x1->IsKnown());
  EXPECT_DOUBLE_EQ(x1->GetValue(), 1.5);
  EXPECT_EQ(b.system.GetEquationCount(), 0);
}

TEST(EquationSystemTest, TwoTermRowWithTheHigherIndexKnownLinksTheLowerToIt) {
  SystemBuilder b;
  b.Unknown(9.0);
  b.Known(3.0);
  b.Row({{0, 2.0}, {1, -4.0}});
  TEquationObject* x0 = b.system.GetUnknown(0);
  EXPECT_EQ(x0->GetLink(), b.system.GetUnknown(1));
  EXPECT_TRUE(x0->IsKnown());
  EXPECT_DOUBLE_EQ(x0->GetValue(), 6.0);
}

TEST(EquationSystemTest, TwoOpenUnknownsLinkTheHigherIndexToTheLower) {
  SystemBuilder b;
  b.Unknown(1.0);
  b.Unknown(1.0);
  b.Row({{1, -4.0}, {0, 2.0}});
  TEquationObject* x1 = b.system.GetUnknown(1);
  EXPECT_EQ(x1->GetLink(), b.system.GetUnknown(0));
  EXPECT_EQ(b.system.GetUnknown(0)->GetLink(), nullptr);
  EXPECT_FALSE(x1->IsKnown());
  EXPECT_DOUBLE_EQ(x1->GetValue(), 0.5);  // the factor against x0
}

struct KnownPairCase {
  double v0, v1;
  bool conflict;
};

TEST(EquationSystemTest, TwoKnownUnknownsAreCheckedRelativeToTheFirstTerm) {
  const KnownPairCase cases[] = {
      {1.0, 1.000001, false},  // miss 1e-6 <= 1e-5 * 1
      {1.0, 1.1, true},
      {1.0, 1.0000099, false},  // just inside the tolerance
      {0.0, 0.0, false},
      {0.0, 1e-12, true},  // relative to the first term: v = 0 allows nothing
      {1e-12, 0.0, true},
  };
  for (const KnownPairCase& c : cases) {
    SystemBuilder b;
    b.Known(c.v0);
    b.Known(c.v1);
    b.Row({{0, 1.0}, {1, -1.0}});
    EXPECT_EQ(!b.log.empty(), c.conflict) << c.v0 << " " << c.v1;
    EXPECT_EQ(b.system.GetEquationCount(), c.conflict ? 1 : 0) << c.v0 << " " << c.v1;
    if (c.conflict) {
      EXPECT_EQ(b.log, (Log{"conflict x0 row0"}));
    }
  }
}

TEST(EquationSystemTest, ChainWithAFixedStartResolvesOnEntry) {
  SystemBuilder b;
  b.Known(2.0);
  b.Unknown(1.0);
  b.Unknown(1.0);
  b.Row({{0, 1.0}, {1, -2.0}});  // x1 = 1
  b.Row({{1, 3.0}, {2, -1.0}});  // x2 = 3
  EXPECT_EQ(b.system.GetEquationCount(), 0);
  EXPECT_EQ(b.system.CountOpenUnknowns(), 0);
  b.system.Eliminate();
  b.system.BackSubstitute();
  EXPECT_TRUE(b.log.empty());
  EXPECT_DOUBLE_EQ(b.system.GetUnknown(1)->GetValue(), 1.0);
  EXPECT_DOUBLE_EQ(b.system.GetUnknown(2)->GetValue(), 3.0);
}

TEST(EquationSystemTest, RowShrunkBySubstitutionIsResolvedWhenRowsAreExaminedAgain) {
  SystemBuilder b;
  b.Known(2.0);
  b.Unknown(1.0);
  b.Unknown(1.0);
  b.Unknown(1.0);
  TEquation* three = b.Row({{1, 1.0}, {2, 1.0}, {3, -1.0}});
  EXPECT_EQ(three->GetCount(), 3);
  b.Row({{1, 1.0}, {2, -1.0}});  // x2 = x1, so the first row reads 2 x1 - x3
  EXPECT_EQ(b.system.GetEquationCount(), 0);
  EXPECT_EQ(b.system.GetUnknown(3)->GetLink(), b.system.GetUnknown(1));
  EXPECT_DOUBLE_EQ(b.system.GetUnknown(3)->GetValue(), 2.0);
  b.Row({{0, 1.0}, {1, -1.0}});  // x1 = x0 = 2
  EXPECT_EQ(b.system.CountOpenUnknowns(), 0);
  EXPECT_DOUBLE_EQ(b.system.GetUnknown(2)->GetValue(), 2.0);
  EXPECT_DOUBLE_EQ(b.system.GetUnknown(3)->GetValue(), 4.0);
  EXPECT_EQ(b.system.GetUnknown(3)->GetLink(), b.system.GetUnknown(0));
}

TEST(EquationSystemTest, ReverseOrderedChainKeepsLinksOneLevelDeep) {
  SystemBuilder b;
  const int n = 200;
  for (int i = 0; i < n; ++i) b.Unknown(1.0);
  for (int i = n - 1; i >= 1; --i) b.Row({{i - 1, 2.0}, {i, -1.0}});  // x(i) = 2 x(i-1)
  TEquationObject* root = b.system.GetUnknown(0);
  for (int i = 1; i < n; ++i) {
    TEquationObject* u = b.system.GetUnknown(i);
    ASSERT_EQ(u->GetLink(), root) << i;
    ASSERT_NEAR(u->GetValue(), std::ldexp(1.0, i), std::ldexp(1.0, i) * 1e-14) << i;
  }
  b.Row({{0, 1.0}, {n, 1.0}});  // out of range term: a one-term row fixes x0
  EXPECT_EQ(b.system.CountOpenUnknowns(), 0);
  EXPECT_EQ(b.system.GetUnknown(n - 1)->GetValue(), 0.0);
}

// ---- Elimination and back substitution ----

TEST(EquationSystemTest, FirstOfEqualMagnitudesBecomesThePivot) {
  for (const double second : {2.0, -2.0, 2.5}) {
    SystemBuilder b;
    for (int i = 0; i < 4; ++i) b.Unknown(1.0);
    b.system.GetUnknown(3)->SetKnown(true);
    b.Row({{0, -2.0}, {1, 1.0}, {3, 1.0}});    // row0
    b.Row({{0, second}, {2, 1.0}, {3, 1.0}});  // row1
    b.system.Eliminate();
    ASSERT_NE(b.system.GetEquation(0), nullptr);
    EXPECT_EQ(SystemBuilder::TagOf(b.system.GetEquation(0)), second == 2.5 ? 1 : 0) << second;
  }
}

TEST(EquationSystemTest, EliminationSolvesThreeTermRows) {
  // x0 = 1 fixed; x1 + x2 = 3 x0, x1 - x2 = x0, 2 x1 + x2 + x3 = 10 x0.
  SystemBuilder b;
  b.Known(1.0);
  for (int i = 0; i < 3; ++i) b.Unknown(1.0);
  b.Row({{1, 1.0}, {2, 1.0}, {0, -3.0}});
  b.Row({{1, 1.0}, {2, -1.0}, {0, -1.0}});
  b.Row({{1, 2.0}, {2, 1.0}, {3, 1.0}, {0, -10.0}});
  b.system.Eliminate();
  b.system.BackSubstitute();
  EXPECT_TRUE(b.log.empty());
  EXPECT_NEAR(b.system.GetUnknown(1)->GetValue(), 2.0, 1e-12);
  EXPECT_NEAR(b.system.GetUnknown(2)->GetValue(), 1.0, 1e-12);
  EXPECT_NEAR(b.system.GetUnknown(3)->GetValue(), 5.0, 1e-12);
  EXPECT_EQ(b.system.CountOpenUnknowns(), 0);
}

TEST(EquationSystemTest, RowReducedToOneTermIsAConflictOfTheEliminatedUnknown) {
  // x1 + x2 + x3 = 0 and x1 + x2 + 2 x3 = 0: eliminating x1 leaves x3 alone.
  SystemBuilder b(/*clearOnConflict=*/true);
  for (int i = 0; i < 4; ++i) b.Unknown(1.0);
  b.Row({{1, 1.0}, {2, 1.0}, {3, 1.0}});
  b.Row({{1, 1.0}, {2, 1.0}, {3, 2.0}});
  b.system.Eliminate();
  EXPECT_EQ(b.log, (Log{"undetermined x0", "conflict x1 row1", "undetermined x2", "undetermined x3"}));
  EXPECT_EQ(b.system.GetEquationCount(), 1);  // the cleared row was freed
}

TEST(EquationSystemTest, RowsLeftOverAfterEliminationAreReportedThroughTheFirstUnknown) {
  // Three rows over two open unknowns and two different known ones: the third
  // row keeps two known terms and is left over.
  SystemBuilder b;
  b.Known(1.0);
  b.Known(1.0);
  b.Unknown(1.0);
  b.Unknown(1.0);
  b.Row({{2, 1.0}, {3, 1.0}, {0, -2.0}});
  b.Row({{2, 1.0}, {3, -1.0}, {1, 0.0}, {0, 1.0}, {1, 1.0}});
  b.Row({{2, 1.0}, {3, 2.0}, {0, -1.0}, {1, -2.0}});
  b.system.Eliminate();
  EXPECT_EQ(b.log, (Log{"conflict x0 row2"}));
  EXPECT_EQ(b.system.GetEquationCount(), 3);
}

TEST(EquationSystemTest, ApplySolutionCallsEveryUnknownAndReportsAnyChange) {
  SystemBuilder b;
  b.Known(1.0);
  b.Unknown(1.0);
  b.Unknown(5.0);
  b.Row({{0, 1.0}, {1, -1.0}});  // x1 = 1: unchanged
  b.Row({{0, 2.0}, {2, -1.0}});  // x2 = 2: changed
  b.system.Eliminate();
  b.system.BackSubstitute();
  EXPECT_TRUE(b.system.ApplySolution());
  EXPECT_EQ(b.log, (Log{"apply x0", "apply x1", "apply x2"}));
}

TEST(EquationSystemTest, PositionsAndRemoval) {
  SystemBuilder b;
  for (int i = 0; i < 4; ++i) b.Unknown(1.0);
  TEquation* r0 = b.Fill({{0, 1.0}, {1, 1.0}, {2, 1.0}});
  TEquation* r1 = b.Fill({{1, 1.0}, {2, 1.0}, {3, 1.0}});
  TEquation* r2 = b.Fill({{0, 1.0}, {2, 1.0}, {3, 1.0}});
  EXPECT_EQ(b.system.GetEquationCount(), 3);
  b.system.RemoveEquation(r1);
  EXPECT_EQ(b.system.GetEquationCount(), 2);
  EXPECT_EQ(b.system.GetEquation(0), r0);
  EXPECT_EQ(b.system.GetEquation(1), r2);
  EXPECT_EQ(b.system.GetEquation(2), nullptr);
  EXPECT_EQ(b.system.GetEquation(-1), nullptr);
  EXPECT_EQ(b.system.GetUnknown(4), nullptr);
  EXPECT_EQ(b.system.AddUnknown(nullptr), -1);
  b.system.AddEquation(nullptr);
  EXPECT_EQ(b.system.GetEquationCount(), 2);
}

// ---- Agreement with an independent dense solve ----

// A random plan-shaped system with a known positive solution: unknown 0 is the
// fixed final product, every other unknown is the producer of one row that
// balances it against its consumers.
struct RandomSystem {
  int n = 0;
  int fixed = 0;
  std::vector<double> solution;
  std::vector<std::vector<Term>> rows;
};

enum class Shape { Chain, Tree, Dag, Loops };

RandomSystem MakeSystem(Shape shape, int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> value(0.5, 2.0);
  std::uniform_real_distribution<double> amount(0.2, 3.0);
  RandomSystem s;
  s.n = n;
  s.solution.resize(static_cast<size_t>(n));
  for (double& v : s.solution) v = value(rng);
  // A random order of the unknowns in the system; topological position k is
  // unknown order[k], and order[0] is the fixed one.
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), rng);
  for (int k = 1; k < n; ++k) {
    std::vector<int> consumers;
    if (shape == Shape::Chain) {
      consumers.push_back(k - 1);
    } else {
      std::uniform_int_distribution<int> earlier(0, k - 1);
      const int count = shape == Shape::Tree ? 1 : std::uniform_int_distribution<int>(1, std::min(k, 3))(rng);
      while (static_cast<int>(consumers.size()) < count) {
        const int c = earlier(rng);
        if (std::find(consumers.begin(), consumers.end(), c) == consumers.end()) consumers.push_back(c);
      }
      // Recycling: a later unknown takes back a small share of this product.
      if (shape == Shape::Loops && k + 1 < n && rng() % 3 == 0) {
        consumers.push_back(std::uniform_int_distribution<int>(k + 1, n - 1)(rng));
      }
    }
    const int producer = order[static_cast<size_t>(k)];
    std::vector<Term> row;
    double used = 0.0;
    for (size_t j = 0; j < consumers.size(); ++j) {
      const int c = order[static_cast<size_t>(consumers[j])];
      const double a = consumers[j] > k ? 0.05 * amount(rng) : amount(rng);
      row.push_back({c, -a});
      used += a * s.solution[static_cast<size_t>(c)];
    }
    row.push_back({producer, used / s.solution[static_cast<size_t>(producer)]});
    std::shuffle(row.begin(), row.end(), rng);
    s.rows.push_back(row);
  }
  // A loop of two-term rows: a redundant row closing the chain, consistent
  // with the rest. (Redundant rows of three or more terms are not used: the
  // elimination reports what rounding leaves of them.)
  if (shape == Shape::Chain && n > 2 && rng() % 2 == 0) {
    const int a = order[1], b2 = order[static_cast<size_t>(n - 1)];
    s.rows.push_back({{a, s.solution[static_cast<size_t>(b2)]}, {b2, -s.solution[static_cast<size_t>(a)]}});
  }
  std::shuffle(s.rows.begin(), s.rows.end(), rng);
  s.fixed = order[0];
  return s;
}

struct Solved {
  std::vector<double> values;
  std::vector<std::string> log;
  int openAfter = 0;
};

Solved SolveOurs(const RandomSystem& s) {
  const int fixed = s.fixed;
  std::vector<std::string> log;
  TEquationSystem system;
  for (int i = 0; i < s.n; ++i) {
    auto u = std::make_unique<TLoggingUnknown>(1.0, &log, false);
    if (i == fixed) {
      u->Init(s.solution[static_cast<size_t>(i)]);
      u->SetKnown(true);
    }
    system.AddUnknown(std::move(u));
  }
  for (const std::vector<Term>& terms : s.rows) {
    TEquation* row = TEquation::Create(nullptr, system);
    for (const Term& t : terms) row->AddCoefficient(t.index, t.coefficient);
    system.AddEquation(row);
  }
  system.Eliminate();
  system.BackSubstitute();
  Solved out;
  for (int i = 0; i < s.n; ++i) out.values.push_back(system.GetUnknown(i)->GetValue());
  out.log = log;
  out.openAfter = system.CountOpenUnknowns();
  return out;
}

// Least squares over the open unknowns (exact for these consistent systems);
// empty when the rows do not determine every unknown.
std::vector<double> SolveEigen(const RandomSystem& s) {
  const int fixed = s.fixed;
  std::vector<int> column(static_cast<size_t>(s.n), -1);
  int open = 0;
  for (int i = 0; i < s.n; ++i) {
    if (i != fixed) column[static_cast<size_t>(i)] = open++;
  }
  const int m = static_cast<int>(s.rows.size());
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(m, open);
  Eigen::VectorXd rhs = Eigen::VectorXd::Zero(m);
  for (int r = 0; r < m; ++r) {
    for (const Term& t : s.rows[static_cast<size_t>(r)]) {
      if (t.index == fixed) rhs(r) -= t.coefficient * s.solution[static_cast<size_t>(fixed)];
      else a(r, column[static_cast<size_t>(t.index)]) += t.coefficient;
    }
  }
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(a);
  if (qr.rank() < open) return {};
  const Eigen::VectorXd x = qr.solve(rhs);
  std::vector<double> values(static_cast<size_t>(s.n));
  for (int i = 0; i < s.n; ++i) {
    values[static_cast<size_t>(i)] =
        i == fixed ? s.solution[static_cast<size_t>(i)] : x(column[static_cast<size_t>(i)]);
  }
  return values;
}

TEST(EquationSystemPropertyTest, AgreesWithDenseSolveOnRandomPlanShapedSystems) {
  // Relative agreement with the dense solve and with the generating solution.
  // Without loops nothing cancels, so only rounding separates the two. With
  // recycling loops elimination meets near-cancelling sums, and the solver
  // drops any sum below 1e-5 of the added term: the agreement is then that of
  // the tolerance, not of rounding (observed: about 3.5e-8).
  constexpr double kRelTol = 1e-12;
  constexpr double kRelTolLoops = 1e-6;
  std::mt19937 rng(20240611);
  const Shape shapes[] = {Shape::Chain, Shape::Tree, Shape::Dag, Shape::Loops};
  int compared = 0;
  for (int round = 0; round < 100; ++round) {
    for (Shape shape : shapes) {
      const int n = 2 + static_cast<int>(rng() % 60);
      const RandomSystem s = MakeSystem(shape, n, rng);
      const std::vector<double> reference = SolveEigen(s);
      if (reference.empty()) continue;  // not well posed (rare with recycling)
      const Solved ours = SolveOurs(s);
      SCOPED_TRACE("shape " + std::to_string(static_cast<int>(shape)) + " n " + std::to_string(n) + " round " +
                   std::to_string(round));
      ASSERT_TRUE(ours.log.empty()) << ours.log.front();
      ASSERT_EQ(ours.openAfter, 0);
      const double tol = shape == Shape::Loops ? kRelTolLoops : kRelTol;
      for (int i = 0; i < n; ++i) {
        const double expected = reference[static_cast<size_t>(i)];
        ASSERT_NEAR(ours.values[static_cast<size_t>(i)], expected, tol * std::fabs(expected)) << "x" << i;
        ASSERT_NEAR(ours.values[static_cast<size_t>(i)], s.solution[static_cast<size_t>(i)],
                    tol * s.solution[static_cast<size_t>(i)])
            << "x" << i;
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 350);
}

// ---- Elimination against its rule written out term by term ----

// Rows as plain ordered term lists, eliminated the way the rule reads: one
// addition per pivot term, a sum below 1e-5 of the added term cancels, the
// first of equal magnitudes is the pivot. The solver's own elimination must
// give exactly these rows, coefficients and handler calls.
struct PlainRow {
  int tag;
  std::vector<TEquationElement> terms;
};

void PlainAdd(std::vector<TEquationElement>& terms, int32_t index, double x) {
  if (x == 0.0) return;
  auto it = std::lower_bound(terms.begin(), terms.end(), index,
                             [](const TEquationElement& e, int32_t i) { return e.unknownIndex < i; });
  if (it == terms.end() || it->unknownIndex != index) {
    terms.insert(it, TEquationElement(index, x));
    return;
  }
  const double sum = it->coefficient + x;
  if (std::fabs(sum) < 1e-5 * std::fabs(x)) terms.erase(it);
  else it->coefficient = sum;
}

double PlainCoefficient(const std::vector<TEquationElement>& terms, int32_t index) {
  for (const TEquationElement& e : terms) {
    if (e.unknownIndex == index) return e.coefficient;
  }
  return 0.0;
}

Log PlainEliminate(std::vector<PlainRow>& rows, const std::vector<bool>& pivotable, bool clearOnConflict) {
  Log log;
  auto conflict = [&](int32_t i, PlainRow& row) {
    log.push_back("conflict x" + std::to_string(i) + " row" + std::to_string(row.tag));
    if (clearOnConflict) row.terms.clear();
  };
  size_t p = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(pivotable.size()); ++i) {
    if (!pivotable[static_cast<size_t>(i)]) continue;
    size_t best = rows.size();
    double bestAbs = 0.0;
    for (size_t r = p; r < rows.size(); ++r) {
      const double a = std::fabs(PlainCoefficient(rows[r].terms, i));
      if (a > bestAbs) best = r, bestAbs = a;
    }
    if (best == rows.size()) {
      log.push_back("undetermined x" + std::to_string(i));
      continue;
    }
    std::swap(rows[p], rows[best]);
    for (size_t j = p + 1; j < rows.size();) {
      const double b = PlainCoefficient(rows[p].terms, i);
      const double c = PlainCoefficient(rows[j].terms, i);
      if (b != 0.0 && c != 0.0) {
        const double g = -c / b;
        for (const TEquationElement& e : rows[p].terms) PlainAdd(rows[j].terms, e.unknownIndex, e.coefficient * g);
      }
      if (rows[j].terms.size() == 1) conflict(i, rows[j]);
      if (rows[j].terms.empty()) rows.erase(rows.begin() + static_cast<ptrdiff_t>(j));
      else ++j;
    }
    ++p;
  }
  if (!pivotable.empty()) {
    for (size_t r = p; r < rows.size(); ++r) conflict(0, rows[r]);
  }
  return log;
}

std::vector<PlainRow> RowsOf(TEquationSystem& system) {
  std::vector<PlainRow> rows;
  for (int r = 0; r < system.GetEquationCount(); ++r) {
    const TEquation* row = system.GetEquation(r);
    PlainRow plain{*static_cast<const int*>(row->GetTag()), {}};
    for (int k = 0; k < row->GetCount(); ++k) plain.terms.push_back(*row->GetElement(k));
    rows.push_back(plain);
  }
  return rows;
}

// One random system, eliminated by the solver and by the plain rule; true
// when the elimination met conflicts or undetermined unknowns. A share of
// the rows repeats an earlier row doubled (exactly), with one term more or
// not: such rows cancel to one term or to nothing.
bool EliminationMatchesThePlainRule(std::mt19937& rng, int n, int rowCount, int minTerms, int maxTerms,
                                    bool clearOnConflict) {
  const double coefficients[] = {1.0, -1.0, 2.0, -2.0, 0.5, -3.0, 1.0000001, -0.9999999};
  Log log;
  TEquationSystem system;
  system.SetFactorCoreFrom(INT32_MAX);  // the rule itself, at every size
  for (int i = 0; i < n; ++i) {
    auto u = std::make_unique<TLoggingUnknown>(1.0 + i % 3, &log, clearOnConflict);
    if (rng() % 6 == 0) u->SetKnown(true);
    system.AddUnknown(std::move(u));
  }
  std::vector<int> tags(static_cast<size_t>(rowCount));
  std::iota(tags.begin(), tags.end(), 0);
  std::vector<std::vector<Term>> added;
  for (int r = 0; r < rowCount; ++r) {
    std::vector<Term> terms;
    if (!added.empty() && rng() % 8 == 0) {
      for (const Term& t : added[rng() % added.size()]) terms.push_back({t.index, 2.0 * t.coefficient});
      if (rng() % 2 == 0) terms.push_back({static_cast<int>(rng() % static_cast<unsigned>(n)), 1.0});
    } else {
      const int count = minTerms + static_cast<int>(rng() % static_cast<unsigned>(maxTerms - minTerms + 1));
      for (int t = 0; t < count; ++t) {
        terms.push_back({static_cast<int>(rng() % static_cast<unsigned>(n)), coefficients[rng() % 8]});
      }
    }
    added.push_back(terms);
    TEquation* row = TEquation::Create(&tags[static_cast<size_t>(r)], system);
    for (const Term& t : terms) row->AddCoefficient(t.index, t.coefficient);
    system.AddEquation(row);
  }
  std::vector<PlainRow> expected = RowsOf(system);
  std::vector<bool> pivotable;
  for (int i = 0; i < n; ++i) {
    const TEquationObject* u = system.GetUnknown(i);
    pivotable.push_back(!u->IsKnown() && u->GetLink() == nullptr);
  }
  const Log expectedLog = PlainEliminate(expected, pivotable, clearOnConflict);
  const size_t logBefore = log.size();
  system.Eliminate();
  EXPECT_EQ(Log(log.begin() + static_cast<ptrdiff_t>(logBefore), log.end()), expectedLog);
  const std::vector<PlainRow> actual = RowsOf(system);
  EXPECT_EQ(actual.size(), expected.size());
  for (size_t r = 0; r < std::min(actual.size(), expected.size()); ++r) {
    EXPECT_EQ(actual[r].tag, expected[r].tag) << "position " << r;
    EXPECT_EQ(actual[r].terms.size(), expected[r].terms.size()) << "row" << actual[r].tag;
    if (actual[r].terms.size() != expected[r].terms.size()) continue;
    for (size_t k = 0; k < actual[r].terms.size(); ++k) {
      EXPECT_EQ(actual[r].terms[k].unknownIndex, expected[r].terms[k].unknownIndex) << "row" << actual[r].tag;
      EXPECT_EQ(actual[r].terms[k].coefficient, expected[r].terms[k].coefficient) << "row" << actual[r].tag;
    }
  }
  return !expectedLog.empty();
}

TEST(EquationSystemPropertyTest, EliminationFollowsTheRuleTermByTerm) {
  // Small integer coefficients make exact cancellations, ties of magnitude,
  // rows reduced to one term or to nothing, rows left over and unknowns no
  // row determines; a coefficient off by 1e-7 makes sums that cancel only
  // through the tolerance.
  std::mt19937 rng(99173);
  int events = 0;
  for (int round = 0; round < 400 && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int n = 3 + static_cast<int>(rng() % 22);
    const int rows = 2 + static_cast<int>(rng() % 30);
    if (EliminationMatchesThePlainRule(rng, n, rows, 3, 6, round % 2 == 1)) ++events;
  }
  EXPECT_GT(events, 100);  // the rounds meet conflicts and undetermined unknowns
}

TEST(EquationSystemPropertyTest, LongRowsFollowTheRuleTermByTerm) {
  // Hundreds of unknowns and rows that fill up: the elimination keeps long
  // rows in another form, with the same sums, cancellations and reports.
  std::mt19937 rng(4711);
  int events = 0;
  for (int round = 0; round < 4 && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (EliminationMatchesThePlainRule(rng, 300, 290 + 10 * round, 8, 16, round % 2 == 1)) ++events;
  }
  EXPECT_GT(events, 1);
}

void PlainSet(std::vector<TEquationElement>& terms, int32_t index, double x) {
  auto it = std::lower_bound(terms.begin(), terms.end(), index,
                             [](const TEquationElement& e, int32_t i) { return e.unknownIndex < i; });
  const bool held = it != terms.end() && it->unknownIndex == index;
  if (x == 0.0) {
    if (held) terms.erase(it);
  } else if (held) {
    it->coefficient = x;
  } else {
    terms.insert(it, TEquationElement(index, x));
  }
}

std::vector<TEquationElement> TermsOf(const TEquation& row) {
  std::vector<TEquationElement> terms;
  for (int k = 0; k < row.GetCount(); ++k) terms.push_back(*row.GetElement(k));
  return terms;
}

void ExpectSameTerms(const std::vector<TEquationElement>& actual, const std::vector<TEquationElement>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t k = 0; k < actual.size(); ++k) {
    EXPECT_EQ(actual[k].unknownIndex, expected[k].unknownIndex) << "term " << k;
    EXPECT_EQ(actual[k].coefficient, expected[k].coefficient) << "term " << k;
  }
}

TEST(EquationSystemPropertyTest, LongRowsFilledInAnyOrderEqualOneAdditionAtATime) {
  // Two long rows filled in turns, in random order, with repeated indices,
  // exact and near cancellations, terms that come back after cancelling and
  // coefficients set or removed;
  // then a two-term row links an unknown both hold, which moves their terms
  // to its root: each row must hold what one ordered addition at a time
  // gives.
  std::mt19937 rng(5150);
  const double coefficients[] = {1.0, -1.0, 2.0, -2.0, 0.5, 1.0000001, -0.9999999, 3.0};
  for (int round = 0; round < 6 && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int n = 40 + 60 * round;
    SystemBuilder b;
    for (int i = 0; i < n; ++i) b.Unknown(1.0);
    TEquation* rows[2] = {b.Fill({}), b.Fill({})};
    std::vector<TEquationElement> plain[2];
    for (int k = 0; k < 12 * n; ++k) {
      const int r = static_cast<int>(rng() % 2);
      const int32_t index = static_cast<int32_t>(rng() % static_cast<unsigned>(n));
      const double x = coefficients[rng() % 8];
      if (rng() % 10 == 0) {  // set or remove
        const double value = rng() % 2 == 0 ? 0.0 : x;
        rows[r]->SetCoefficient(index, value);
        PlainSet(plain[r], index, value);
      } else {
        rows[r]->AddCoefficient(index, x);
        PlainAdd(plain[r], index, x);
      }
      if (rng() % 400 == 0) ExpectSameTerms(TermsOf(*rows[r]), plain[r]);  // read while filling
    }
    // x(n-1) = 0.5 x0: the link row's addition to x0 and removal of x(n-1).
    b.Row({{0, 1.0}, {n - 1, -2.0}});
    for (std::vector<TEquationElement>& terms : plain) {
      const double a = PlainCoefficient(terms, n - 1);
      if (a == 0.0) continue;
      PlainAdd(terms, 0, a * 0.5);
      terms.erase(std::find_if(terms.begin(), terms.end(), [&](const TEquationElement& e) { return e.unknownIndex == n - 1; }));
    }
    ExpectSameTerms(TermsOf(*rows[0]), plain[0]);
    ExpectSameTerms(TermsOf(*rows[1]), plain[1]);
  }
}

TEST(EquationSystemTest, LongRowThatCancelsDownToTwoTermsIsReducedWhenRowsAreExaminedAgain) {
  // A row filled from the back cancels down to x1 + x2 before it is added;
  // a link made meanwhile examines every row again and must find it short
  // (x2 = -x1) as if each term had gone in at once.
  SystemBuilder b;
  for (int i = 0; i < 50; ++i) b.Unknown(1.0);
  TEquation* longRow = TEquation::Create(nullptr, b.system);
  for (int32_t i = 45; i >= 1; --i) longRow->AddCoefficient(i, 1.0);
  for (int32_t i = 3; i <= 45; ++i) longRow->AddCoefficient(i, -1.0);
  b.Row({{47, 1.0}, {48, -1.0}});  // links x48 to x47 and is emptied
  EXPECT_EQ(b.system.GetUnknown(2)->GetLink(), b.system.GetUnknown(1));
  EXPECT_EQ(b.system.GetUnknown(2)->GetValue(), -1.0);
  EXPECT_EQ(b.system.GetEquationCount(), 0);
}

// ---- Cores left to the sparse factorisation ----

// One system given by its unknowns (start value, known) and rows (tagged by
// position), solved with the core offered to the factorisation from
// aFactorFrom open unknowns on.
struct Offered {
  Log log;
  std::vector<double> values;
  bool factored = false;
  double condition = 0.0;
  bool conditionComputed = false;
};

Offered SolveOffered(const std::vector<std::pair<double, bool>>& unknowns, const std::vector<std::vector<Term>>& rows,
                     int32_t factorFrom, bool clearOnConflict) {
  Offered out;
  std::vector<int> tags(rows.size());
  std::iota(tags.begin(), tags.end(), 0);
  TEquationSystem system;
  system.SetFactorCoreFrom(factorFrom);
  for (const auto& [start, known] : unknowns) {
    auto u = std::make_unique<TLoggingUnknown>(start, &out.log, clearOnConflict);
    u->SetKnown(known);
    system.AddUnknown(std::move(u));
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    TEquation* row = TEquation::Create(&tags[r], system);
    for (const Term& t : rows[r]) row->AddCoefficient(t.index, t.coefficient);
    system.AddEquation(row);
  }
  system.Eliminate();
  out.factored = system.GetCoreFactored();
  out.condition = system.GetCoreCondition();
  out.conditionComputed = system.GetCoreConditionComputed();
  system.BackSubstitute();
  for (int32_t i = 0; i < system.GetUnknownCount(); ++i) out.values.push_back(system.GetUnknown(i)->GetValue());
  return out;
}

// Offered from any size against elimination alone: the same reports, in the
// same order; the same values to aRelTol when factored, exactly otherwise.
// Returns whether the core was factored.
bool FactorisationAgreesWithElimination(const std::vector<std::pair<double, bool>>& unknowns,
                                        const std::vector<std::vector<Term>>& rows, bool clearOnConflict,
                                        double relTol) {
  const Offered eliminated = SolveOffered(unknowns, rows, INT32_MAX, clearOnConflict);
  const Offered offered = SolveOffered(unknowns, rows, 0, clearOnConflict);
  EXPECT_FALSE(eliminated.factored);
  EXPECT_EQ(offered.log, eliminated.log);
  for (size_t i = 0; i < unknowns.size(); ++i) {
    const double expected = eliminated.values[i];
    if (offered.factored) EXPECT_NEAR(offered.values[i], expected, relTol * std::fabs(expected)) << "x" << i;
    else EXPECT_EQ(offered.values[i], expected) << "x" << i;
  }
  return offered.factored;
}

// A technosphere of n processes, each the only producer of its product
// (output 1), taking minInputs to maxInputs inputs (their products drawn
// by drawProduct) that add up to 0.3 to 0.9 of its output; the final
// demand (the last unknown, known as 1) takes from every product no process
// takes. Some products go to one process only: their rows have two terms
// and link unknowns on entry. idle open unknowns with no row follow.
void MakeTechnosphere(int n, int minInputs, int maxInputs, const std::function<int()>& drawProduct, int idle,
                      std::mt19937& rng, std::vector<std::pair<double, bool>>& unknowns,
                      std::vector<std::vector<Term>>& rows) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  unknowns.assign(static_cast<size_t>(n), {1.0, false});
  rows.assign(static_cast<size_t>(n), {});
  for (int i = 0; i < n; ++i) rows[static_cast<size_t>(i)].push_back({i, 1.0});
  for (int j = 0; j < n; ++j) {
    const int count = minInputs + static_cast<int>(rng() % static_cast<unsigned>(maxInputs - minInputs + 1));
    std::vector<int> in;
    while (static_cast<int>(in.size()) < count) {
      const int product = drawProduct();
      if (product != j && std::find(in.begin(), in.end(), product) == in.end()) in.push_back(product);
    }
    std::vector<double> amounts(in.size());
    double sum = 0.0;
    for (double& a : amounts) sum += a = 0.05 + unit(rng);
    const double scale = (0.3 + 0.6 * unit(rng)) / sum;
    for (size_t k = 0; k < in.size(); ++k) rows[static_cast<size_t>(in[k])].push_back({j, -amounts[k] * scale});
  }
  const int demand = n;
  unknowns.push_back({1.0, true});
  for (std::vector<Term>& row : rows) {
    if (row.size() == 1) row.push_back({demand, -(0.5 + unit(rng))});
  }
  for (int k = 0; k < idle; ++k) unknowns.push_back({2.0 + k, false});
  std::shuffle(rows.begin(), rows.end(), rng);
}

// 2 to 6 inputs, three in four from the first tenth of the products (loops
// through them).
void MakeTechnosphere(int n, int idle, std::mt19937& rng, std::vector<std::pair<double, bool>>& unknowns,
                      std::vector<std::vector<Term>>& rows) {
  const auto heavy = static_cast<unsigned>(std::max(1, n / 10));
  auto draw = [&] { return static_cast<int>(rng() % 4 != 0 ? rng() % heavy : rng() % static_cast<unsigned>(n)); };
  MakeTechnosphere(n, 2, 6, draw, idle, rng, unknowns, rows);
}

TEST(EquationCoreTest, TechnosphereCoresAreFactoredWithEliminationsReportsAndValues) {
  // Regular, well-conditioned cores: the factorisation decides; the open
  // unknowns without a row are reported undetermined as elimination does,
  // and unknowns linked on entry follow their roots.
  std::mt19937 rng(5150);
  for (int round = 0; round < 4 && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::pair<double, bool>> unknowns;
    std::vector<std::vector<Term>> rows;
    MakeTechnosphere(150 + 50 * round, 2, rng, unknowns, rows);
    EXPECT_TRUE(FactorisationAgreesWithElimination(unknowns, rows, round % 2 == 1, 1e-11));
  }
}

// Shaped as LCA databases are: 4 to 9 inputs, each input's product drawn
// by a Zipf law of exponent 1.2 over a random ranking of the products (a
// few products feed nearly everyone, most feed one process or none).
void MakeZipfTechnosphere(int n, std::mt19937& rng, std::vector<std::pair<double, bool>>& unknowns,
                          std::vector<std::vector<Term>>& rows) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<int> productOfRank(static_cast<size_t>(n));
  std::iota(productOfRank.begin(), productOfRank.end(), 0);
  std::shuffle(productOfRank.begin(), productOfRank.end(), rng);
  std::vector<double> cumulative(static_cast<size_t>(n));
  double total = 0.0;
  for (int r = 0; r < n; ++r) cumulative[static_cast<size_t>(r)] = total += std::pow(r + 1.0, -1.2);
  auto draw = [&] {
    const auto rank = static_cast<size_t>(
        std::lower_bound(cumulative.begin(), cumulative.end(), unit(rng) * total) - cumulative.begin());
    return productOfRank[std::min(rank, productOfRank.size() - 1)];
  };
  MakeTechnosphere(n, 4, 9, draw, 0, rng, unknowns, rows);
}

TEST(EquationCoreTest, ZipfShapedCoresAreFactoredWithEliminationsValues) {
  // Cores of LCA databases: most rows are resolved or linked on entry, the
  // rest (the heavily used products and their loops) form the core. Its
  // inverse has one sign per term, so the condition is computed, not
  // estimated, and the factorisation decides.
  std::mt19937 rng(2718);
  for (int n : {3000, 4000}) {
    SCOPED_TRACE("n " + std::to_string(n));
    std::vector<std::pair<double, bool>> unknowns;
    std::vector<std::vector<Term>> rows;
    MakeZipfTechnosphere(n, rng, unknowns, rows);
    const Offered offered = SolveOffered(unknowns, rows, TEquationSystem::kFactorCoreFrom, false);
    EXPECT_TRUE(offered.factored);
    EXPECT_TRUE(offered.conditionComputed);
    EXPECT_GT(offered.condition, 1.0);
    EXPECT_TRUE(FactorisationAgreesWithElimination(unknowns, rows, n == 4000, 1e-10));
  }
}

TEST(EquationCoreTest, DeepSupplyChainsWithinTheRulesReachAreFactored) {
  // A supply chain of n processes, each taking 0.98 of its output from the
  // next one and 0.01 from one of the first products, with the final demand
  // at its head and a trace of demand everywhere: the last processes run at
  // 1e-10 of the first, reached only along the chain, and the componentwise
  // condition grows with the chain's length (thousands; a relative change
  // of 1e-5 in every term moves them by a few percent). Well within the
  // rule's reach of moving a component by its own size, so the
  // factorisation decides and elimination gives the same values.
  const int n = 1200;
  std::mt19937 rng(99);
  std::vector<std::pair<double, bool>> unknowns(static_cast<size_t>(n), {1.0, false});
  unknowns.push_back({1.0, true});
  std::vector<std::vector<Term>> rows(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) rows[static_cast<size_t>(i)] = {{i, 1.0}, {n, i == 0 ? -1.0 : -1e-12}};
  for (int j = 0; j + 1 < n; ++j) {
    rows[static_cast<size_t>(j) + 1].push_back({j, -0.98});
    const int hub = static_cast<int>(rng() % 8);
    if (hub != j && hub != j + 1) rows[static_cast<size_t>(hub)].push_back({j, -0.01});
  }
  std::shuffle(rows.begin(), rows.end(), rng);
  const Offered offered = SolveOffered(unknowns, rows, TEquationSystem::kFactorCoreFrom, false);
  EXPECT_TRUE(offered.factored);
  EXPECT_TRUE(offered.conditionComputed);
  EXPECT_GT(offered.condition, 1e3);
  EXPECT_TRUE(FactorisationAgreesWithElimination(unknowns, rows, false, 1e-9));
}

struct ConditionCase {
  const char* what;
  std::vector<std::vector<double>> a;  // the core's rows over x1..x3
  std::vector<double> x;               // its solution (b = A x on the known x0)
  bool computed;                       // the signs prove the inverse one-signed
};

TEST(EquationCoreTest, TheConditionIsComputedExactlyOnlyWhereTheInverseIsOneSigned) {
  // Where the signs prove A^-1 one-signed, the condition max_k (|A^-1|
  // (|A||x| + |b|))_k / |x_k| is computed and must be the dense one;
  // elsewhere it is estimated, a lower bound within a small factor. Every
  // row holds three terms or more, so the core is these rows as they are.
  const ConditionCase cases[] = {
      {"columns dominated", {{1.0, -0.4, -0.3}, {-0.2, 1.0, -0.5}, {-0.6, -0.3, 1.0}}, {1.0, 2.0, 3.0}, true},
      {"an M-matrix whose first column is not dominated",
       {{1.0, -0.5, 0.0}, {-1.5, 1.0, -0.2}, {0.0, -0.3, 1.0}}, {3.0, 2.0, 1.0}, true},
      {"the first case with rows 1 and 3 and column 3 negated",
       {{-1.0, 0.4, -0.3}, {-0.2, 1.0, 0.5}, {0.6, 0.3, 1.0}}, {1.0, 2.0, -3.0}, true},
      {"positive off the diagonal", {{2.0, 1.0, 0.0}, {1.0, 2.0, 1.0}, {0.0, 1.0, 2.0}}, {1.0, 2.0, 3.0}, false},
      {"a Z-matrix that is no M-matrix", {{1.0, -0.9, -0.5}, {-0.9, 1.0, -0.5}, {-0.5, -0.5, 1.0}}, {1.0, 2.0, 3.0},
       false},
  };
  for (const ConditionCase& c : cases) {
    SCOPED_TRACE(c.what);
    Eigen::Matrix3d a;
    Eigen::Vector3d x;
    for (int i = 0; i < 3; ++i) {
      x(i) = c.x[static_cast<size_t>(i)];
      for (int j = 0; j < 3; ++j) a(i, j) = c.a[static_cast<size_t>(i)][static_cast<size_t>(j)];
    }
    const Eigen::Vector3d b = a * x;
    std::vector<std::vector<Term>> rows;
    for (int i = 0; i < 3; ++i) {
      std::vector<Term> row;
      for (int j = 0; j < 3; ++j) {
        if (a(i, j) != 0.0) row.push_back({j + 1, a(i, j)});
      }
      row.push_back({0, -b(i)});
      rows.push_back(row);
    }
    const std::vector<std::pair<double, bool>> unknowns{{1.0, true}, {1.0, false}, {1.0, false}, {1.0, false}};
    const Offered offered = SolveOffered(unknowns, rows, 0, false);
    const Eigen::Vector3d s = a.cwiseAbs() * x.cwiseAbs() + b.cwiseAbs();
    const double exact = ((a.inverse().cwiseAbs() * s).array() / x.array().abs()).maxCoeff();
    EXPECT_TRUE(offered.factored);
    EXPECT_EQ(offered.conditionComputed, c.computed);
    if (c.computed) {
      EXPECT_NEAR(offered.condition, exact, 1e-10 * exact);
    } else {
      EXPECT_LE(offered.condition, exact * (1.0 + 1e-10));
      EXPECT_GE(offered.condition, exact / 3.0);
    }
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(offered.values[static_cast<size_t>(k) + 1], x(k), 1e-12 * std::fabs(x(k)));
  }
}

TEST(EquationCoreTest, TheDefaultSizeLeavesSmallCoresToElimination) {
  std::mt19937 rng(77);
  std::vector<std::pair<double, bool>> unknowns;
  std::vector<std::vector<Term>> rows;
  MakeTechnosphere(60, 0, rng, unknowns, rows);
  EXPECT_FALSE(SolveOffered(unknowns, rows, TEquationSystem::kFactorCoreFrom, false).factored);
  EXPECT_TRUE(SolveOffered(unknowns, rows, 0, false).factored);
}

struct UndecidedCase {
  const char* what;
  std::vector<std::pair<double, bool>> unknowns;  // x0 is known as 1 in every case
  std::vector<std::vector<Term>> rows;
};

TEST(EquationCoreTest, CoresTheFactorisationCannotDecideAreEliminated) {
  const std::pair<double, bool> open{1.0, false};
  const std::pair<double, bool> fixed{1.0, true};
  const UndecidedCase cases[] = {
      {"a row twice over (singular)",
       {fixed, open, open, open},
       {{{1, 1.0}, {2, 1.0}, {3, 1.0}, {0, -3.0}}, {{1, 2.0}, {2, 2.0}, {3, 2.0}, {0, -6.0}},
        {{1, 1.0}, {2, -1.0}, {3, 2.0}, {0, -2.0}}}},
      {"a regular core whose solution has x3 = 0 (a row reduces to one term)",
       {fixed, open, open, open},
       {{{1, 1.0}, {2, 1.0}, {3, 1.0}}, {{1, 1.0}, {2, 1.0}, {3, 2.0}}, {{1, 1.0}, {2, 2.0}, {3, 1.0}, {0, -1.0}}}},
      {"a component far below the rule's reach",
       {fixed, open, open, open},
       {{{1, 1.0}, {2, 1.0}, {3, 1.0}, {0, -1.0}}, {{1, 1.0}, {2, 1.0}, {3, 1.0 + 1e-9}, {0, -1.0}},
        {{1, 1.0}, {2, 2.0}, {3, 1.0}, {0, -1.0}}}},
      {"nearly dependent rows",
       {fixed, open, open, open},
       {{{1, 1.0}, {2, 1.0}, {3, 1.0}, {0, -3.0}}, {{1, 1.0}, {2, 1.0}, {3, 1.0 + 1e-7}, {0, -3.0 - 2e-7}},
        {{1, 1.0}, {2, -1.0}, {3, 2.0}, {0, -2.0}}}},
      {"more open unknowns than rows",
       {fixed, open, open, open, open},
       {{{1, 1.0}, {2, 1.0}, {3, 1.0}, {4, 1.0}}, {{1, 1.0}, {2, -1.0}, {3, 2.0}, {0, -2.0}},
        {{2, 1.0}, {3, 1.0}, {4, -1.0}, {0, -1.0}}}},
      {"a row of known terms only (left over)",
       {fixed, fixed, fixed, open, open},
       {{{3, 1.0}, {4, 1.0}, {0, -2.0}}, {{3, 1.0}, {4, -1.0}, {1, -1.0}}, {{0, 1.0}, {1, 1.0}, {2, -2.0}}}},
  };
  for (const UndecidedCase& c : cases) {
    for (bool clear : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (clear ? ", rows cleared" : ""));
      EXPECT_FALSE(FactorisationAgreesWithElimination(c.unknowns, c.rows, clear, 0.0));
    }
  }
}

TEST(EquationCoreTest, OfferedOrNotTheReportsAreElimination) {
  // Random square cores with small integer coefficients and a few off by
  // 1e-7: exact and near cancellations, rows that reduce to one term or to
  // nothing, singular cores. Whatever the factorisation takes must report
  // nothing and agree; the rest is eliminated as always. Where elimination
  // drops a sum of terms 1e-7 apart (below its tolerance), its values move
  // by up to about that tolerance (observed: 3e-6 relative); the
  // factorisation's are the rows' own solution.
  const double coefficients[] = {1.0, -1.0, 2.0, -2.0, 0.5, -3.0, 1.0000001, -0.9999999};
  std::mt19937 rng(31337);
  int factored = 0;
  int reported = 0;
  for (int round = 0; round < 300 && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int n = 4 + static_cast<int>(rng() % 20);
    std::vector<std::pair<double, bool>> unknowns;
    int open = 0;
    for (int i = 0; i < n; ++i) {
      const bool known = i == 0 || rng() % 6 == 0;
      unknowns.push_back({1.0 + i % 3, known});
      open += known ? 0 : 1;
    }
    std::vector<std::vector<Term>> rows;
    for (int r = 0; r < open; ++r) {
      std::vector<Term> terms;
      const int count = 3 + static_cast<int>(rng() % 4);
      for (int t = 0; t < count; ++t)
        terms.push_back({static_cast<int>(rng() % static_cast<unsigned>(n)), coefficients[rng() % 8]});
      rows.push_back(terms);
    }
    if (!SolveOffered(unknowns, rows, INT32_MAX, false).log.empty()) ++reported;
    if (FactorisationAgreesWithElimination(unknowns, rows, round % 2 == 1, kEquationTolerance)) ++factored;
  }
  EXPECT_GT(factored, 30);
  EXPECT_GT(reported, 30);
}

}  // namespace
}  // namespace equation_system_test
}  // namespace kuvo
