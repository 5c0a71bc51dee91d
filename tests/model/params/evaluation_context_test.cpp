// The evaluation-context stack, FormulaErrorCode, formula-problem collection,
// the decimal-separator helper and AddWithCancellation; that all of them
// belong to the calling thread, with two threads evaluating at once.
#include "model/params/evaluation_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "formula_test_objects.h"
#include "model/params/formula_parser.h"

namespace kuvo {
namespace evaluation_context_test {
namespace {

using test::TTestParamObject;

class EvaluationContextTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(EvaluationContextDepth(), 0u) << "a test left a context on the stack"; }

  TTestParamObject a_{TObjectType::Process, "A", 1};
  TTestParamObject b_{TObjectType::Process, "B", 2};
};

TEST_F(EvaluationContextTest, StackPushPopAndNilEntries) {
  EXPECT_EQ(GetEvaluationContext(), nullptr);
  PushEvaluationContext(&a_);
  PushEvaluationContext(&b_);
  EXPECT_EQ(GetEvaluationContext(), &b_);
  PopEvaluationContext(&a_);  // pops need not be nested: B stays on top
  EXPECT_EQ(GetEvaluationContext(), &b_);
  EXPECT_EQ(EvaluationContextDepth(), 1u);

  PopEvaluationContext(&a_);  // not on the stack any more: nothing changes
  EXPECT_EQ(EvaluationContextDepth(), 1u);

  PushEvaluationContext(nullptr);  // nil entries are allowed and hide the object below
  EXPECT_EQ(GetEvaluationContext(), nullptr);
  PopEvaluationContext(nullptr);
  EXPECT_EQ(GetEvaluationContext(), &b_);
  PopEvaluationContext(&b_);
  EXPECT_EQ(GetEvaluationContext(), nullptr);
}

TEST_F(EvaluationContextTest, PopRemovesTheTopmostEntryOfTheObject) {
  PushEvaluationContext(&a_);
  PushEvaluationContext(&b_);
  PushEvaluationContext(&a_);
  PopEvaluationContext(&a_);
  EXPECT_EQ(GetEvaluationContext(), &b_);
  PopEvaluationContext(&b_);
  EXPECT_EQ(GetEvaluationContext(), &a_);
  PopEvaluationContext(&a_);
}

TEST_F(EvaluationContextTest, GuardPopsAlsoWhenAnExceptionPasses) {
  try {
    TEvaluationContextGuard guard(&a_);
    EXPECT_EQ(GetEvaluationContext(), &a_);
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(GetEvaluationContext(), nullptr);
}

TEST_F(EvaluationContextTest, ProblemCollection) {
  EXPECT_FALSE(FormulaProblemCollection());
  EXPECT_EQ(FormulaProblemList(), nullptr);
  AddFormulaProblem("dropped while off");
  SetFormulaProblemCollection(false);  // switching off twice is harmless
  SetFormulaProblemCollection(false);

  SetFormulaProblemCollection(true);
  ASSERT_NE(FormulaProblemList(), nullptr);
  AddFormulaProblem("one");
  EXPECT_EQ(*FormulaProblemList(), std::vector<std::string>{"one"});
  SetFormulaProblemCollection(true);  // on again: a new empty list
  EXPECT_TRUE(FormulaProblemList()->empty());
  SetFormulaProblemCollection(false);
  EXPECT_EQ(FormulaProblemList(), nullptr);
}

TEST(ReplaceDecimalSeparatorTest, OnlyOutsideQuotes) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"1,5+'a,b'", "1.5+'a,b'"},
      {"\"x,y\",2", "\"x,y\".2"},
      {"'it\"s,',3", "'it\"s,'.3"},        // a double quote inside single quotes does not toggle
      {"\"a'b,\",4", "\"a'b,\".4"},        // and vice versa
      {"'open,5", "'open,5"},              // an unclosed quote runs to the end
      {"Größe,1", "Größe.1"},              // multi-byte characters stay intact
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    ReplaceDecimalSeparator(',', '.', text);
    EXPECT_EQ(text, c.expected) << c.text;
  }
  EXPECT_EQ(AlternateDecimalSeparator(), ',');
}

TEST(AddWithCancellationTest, CancelsWithinTheRelativeTolerance) {
  EXPECT_EQ(AddWithCancellation(0.3, -0.30000000000000004), 0.0);
  EXPECT_EQ(0.3 + -0.30000000000000004, -5.551115123125783e-17);  // what a plain sum leaves
  EXPECT_EQ(AddWithCancellation(1, -0.5), 0.5);
  EXPECT_EQ(AddWithCancellation(1e-12, 0), 1e-12);
  EXPECT_EQ(AddWithCancellation(1e6, -(1e6 + 1e-4)), 0.0);    // 1e-10 relative: cancels
  EXPECT_NE(AddWithCancellation(1e6, -(1e6 + 1e-2)), 0.0);    // 1e-8 relative: stays
}

// ---- Per thread ----

TEST_F(EvaluationContextTest, EachThreadHasItsOwnStackAndErrorCode) {
  PushEvaluationContext(&a_);
  SetFormulaErrorCode(kFormulaErrorSyntax);
  TKuvoRootObject* seen_context = &b_;
  int32_t seen_code = -1;
  std::thread worker([&] {
    seen_context = GetEvaluationContext();
    seen_code = FormulaErrorCode();
    PushEvaluationContext(&b_);
    SetFormulaErrorCode(kFormulaErrorEvaluation);
    SetFormulaProblemCollection(true);
    // left pushed: a thread's stack ends with the thread
  });
  worker.join();
  EXPECT_EQ(seen_context, nullptr);
  EXPECT_EQ(seen_code, kFormulaErrorNone);
  EXPECT_EQ(GetEvaluationContext(), &a_);
  EXPECT_EQ(FormulaErrorCode(), kFormulaErrorSyntax);
  EXPECT_FALSE(FormulaProblemCollection());
  PopEvaluationContext(&a_);
  SetFormulaErrorCode(kFormulaErrorNone);
}

// Two threads evaluate formulas of their own objects at the same time (as
// the engine's stress test does beside the main thread). Each must see only
// its own contexts: with one shared stack the variables would be read in the
// other thread's object, and the stack itself would be corrupted.
TEST_F(EvaluationContextTest, TwoThreadsEvaluateAtOnce) {
  TTestParamObject first(TObjectType::Process, "First", 101);
  TTestParamObject second(TObjectType::Process, "Second", 102);
  first.params.Set("a", 1);
  first.params.Set("b", 2);
  second.params.Set("a", 10);
  second.params.Set("b", 20);
  // A nested formula parameter pushes its owner during every evaluation.
  first.params.SetFormula(&first, "c", "a*b+1");
  second.params.SetFormula(&second, "c", "a*b+1");
  TKuvoTokenPtr formula_first = test::Infix(&first, "(a+b)*c-1/b");
  TKuvoTokenPtr formula_second = test::Infix(&second, "(a+b)*c-1/b");
  ASSERT_TRUE(formula_first && formula_second);

  std::atomic<bool> go{false};
  auto run = [&go](TTestParamObject* object, const TKuvoToken* formula, double expected, int* mismatches) {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < 3000; ++i) {
      TEvaluationContextGuard guard(object);
      SetFormulaErrorCode(kFormulaErrorNone);
      const double value = formula->Evaluate();
      if (value != expected || FormulaErrorCode() != kFormulaErrorNone || GetEvaluationContext() != object)
        ++*mismatches;
    }
  };
  int mismatches_first = 0;
  int mismatches_second = 0;
  const double expected_first = (1.0 + 2.0) * (1.0 * 2.0 + 1) - 1.0 / 2.0;  // 8.5
  const double expected_second = (10.0 + 20.0) * (10.0 * 20.0 + 1) - 1.0 / 20.0;  // 6029.95
  std::thread t1(run, &first, formula_first.get(), expected_first, &mismatches_first);
  std::thread t2(run, &second, formula_second.get(), expected_second, &mismatches_second);
  go = true;
  t1.join();
  t2.join();
  EXPECT_EQ(mismatches_first, 0);
  EXPECT_EQ(mismatches_second, 0);
}

}  // namespace
}  // namespace evaluation_context_test
}  // namespace kuvo
