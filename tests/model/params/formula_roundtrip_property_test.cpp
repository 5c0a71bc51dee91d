// A property of the two forms: random formula trees (seeded) are written in
// the display form, read back, written in the stored forms, read back again,
// and every step gives the same display text and the same value (and error
// code) as the tree itself.
//
// The trees are canonical: they carry parentheses (code-5 tokens) wherever
// the grammar needs them, as trees read from text always do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formula_test_objects.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_parser.h"
#include "model/params/function_table.h"

namespace kuvo {
namespace formula_roundtrip_property_test {
namespace {

class TTreeGenerator {
 public:
  TTreeGenerator(uint32_t seed, test::TFormulaWorld& world) : rng_(seed), w_(world) {}

  TKuvoTokenPtr Sum(int depth) {
    if (depth <= 0 || Pick(3) == 0) return Term(depth);
    return Make(Pick(2) == 0 ? kOpAdd : kOpSubtract, Sum(depth - 1), Term(depth - 1));
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  static TKuvoTokenPtr Make(uint8_t code, TKuvoTokenPtr a, TKuvoTokenPtr b = nullptr, TKuvoTokenPtr c = nullptr) {
    TKuvoOperands operands;
    for (auto* operand : {&a, &b, &c})
      if (*operand) operands.push_back(std::move(*operand));
    return std::make_unique<TKuvoTokenComplex>(code, std::move(operands));
  }

  TKuvoTokenPtr Term(int depth) {
    if (depth <= 0 || Pick(3) == 0) return Factor(depth);
    return Make(Pick(2) == 0 ? kOpMultiply : kOpDivide, Term(depth - 1), Factor(depth - 1));
  }

  TKuvoTokenPtr Factor(int depth) {
    if (depth > 0 && Pick(6) == 0) return Make(kOpPower, Primary(depth - 1), Factor(depth - 1));
    return Primary(depth);
  }

  TKuvoTokenPtr Primary(int depth) {
    const int choice = depth <= 0 ? 0 : Pick(10);
    if (choice < 4) return Leaf();
    if (choice < 6) return Make(kOpParentheses, Sum(depth - 1));
    return Function(depth - 1);
  }

  TKuvoTokenPtr Leaf() {
    static const char* const kConstants[] = {"0", "1", "2", "3", "7", "10", "0.5", "2.25", "1E3", "1e-2",
                                             "-4", "-0.5", "1.5e2", "007", "3.14159", ".5"};
    static const char* const kVariables[] = {"a", "b", "c", "x", "u", "Länge"};
    const int choice = Pick(10);
    if (choice < 5) return std::make_unique<TKuvoTokenConst>(kConstants[Pick(std::size(kConstants))]);
    if (choice == 5) return std::make_unique<TKuvoTokenVar>("g", &w_.global);
    return std::make_unique<TKuvoTokenVar>(kVariables[Pick(std::size(kVariables))], &w_.proc);
  }

  TKuvoTokenPtr Quantity() {
    IDataObject* const kQuantities[] = {&w_.mass, &w_.volume, w_.mass_units};
    return std::make_unique<TKuvoTokenObject>(nullptr, kQuantities[Pick(3)]);
  }

  TKuvoTokenPtr Function(int depth) {
    const auto table = FunctionTable();
    const auto& entry = table[static_cast<size_t>(Pick(static_cast<int>(table.size())))];
    TKuvoOperands operands;
    if (entry.Code == kFnIf) {
      operands.push_back(Condition(depth));
      operands.push_back(Sum(depth));
      operands.push_back(Sum(depth));
    } else if (entry.Code == kFnFQConvert) {
      operands.push_back(std::make_unique<TKuvoTokenObject>(nullptr, &w_.steel));
      operands.push_back(Quantity());
      operands.push_back(Quantity());
    } else if (entry.Code == kFnVfSeparation) {
      for (int pairs = 1 + Pick(2); pairs > 0; --pairs) {
        operands.push_back(Quantity());
        operands.push_back(Sum(depth));
      }
    } else {
      const int count = entry.MinArgs + Pick(std::min(entry.MaxArgs, entry.MinArgs + 2) - entry.MinArgs + 1);
      for (int i = 0; i < count; ++i) operands.push_back(Sum(depth));
    }
    return std::make_unique<TKuvoTokenComplex>(entry.Code, std::move(operands));
  }

  TKuvoTokenPtr Condition(int depth) {
    if (depth > 0 && Pick(3) == 0) return Make(kOpAnd, Condition(depth - 1), OrCondition(depth - 1));
    return OrCondition(depth);
  }

  TKuvoTokenPtr OrCondition(int depth) {
    if (depth > 0 && Pick(3) == 0) return Make(kOpOr, OrCondition(depth - 1), Comparison(depth - 1));
    return Comparison(depth);
  }

  TKuvoTokenPtr Comparison(int depth) {
    if (depth > 0 && Pick(4) == 0) return Make(kOpParentheses, Condition(depth - 1));
    // A comparison that begins with "(" reads as a parenthesised condition,
    // so its left side must not.
    TKuvoTokenPtr left = Sum(depth - 1);
    while (left->GetText().front() == '(') left = Sum(depth - 1);
    return Make(static_cast<uint8_t>(kOpGreater + Pick(6)), std::move(left), Sum(depth - 1));
  }

  std::mt19937 rng_;
  test::TFormulaWorld& w_;
};

bool SameResult(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

struct TOutcome {
  double value;
  int32_t code;
};

TOutcome Evaluate(const TKuvoToken& token) {
  SetFormulaErrorCode(0);
  const double value = token.Evaluate();
  return {value, FormulaErrorCode()};
}

TEST(FormulaRoundTripProperty, RandomTreesSurviveBothForms) {
  test::TFormulaWorld w;
  TTreeGenerator generator(20240611u, w);
  TEvaluationContextGuard guard(&w.proc);
  int checked = 0;
  for (int i = 0; i < 3000 && !::testing::Test::HasFailure(); ++i) {
    TKuvoTokenPtr tree = generator.Sum(1 + i % 7);
    const std::string display = tree->GetText();
    SCOPED_TRACE(display);

    TKuvoTokenPtr read;
    ASSERT_EQ(ParseInfixFormula(display, read), 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetText(), display);
    const std::string stream = read->GetStreamText();
    const std::string storage = read->GetStorageText();
    EXPECT_EQ(tree->GetStreamText(), stream);  // the same tree

    TKuvoTokenPtr from_stream;
    TKuvoTokenPtr from_storage;
    ASSERT_EQ(ParseFormula(stream, from_stream), 0) << stream;
    ASSERT_EQ(ParseFormula(storage, from_storage), 0) << storage;
    EXPECT_EQ(from_stream->GetText(), display);
    EXPECT_EQ(from_storage->GetText(), display);
    EXPECT_EQ(from_stream->GetStreamText(), stream);

    const TOutcome expected = Evaluate(*tree);
    for (const TKuvoToken* other : {read.get(), from_stream.get(), from_storage.get()}) {
      const TOutcome outcome = Evaluate(*other);
      EXPECT_TRUE(SameResult(outcome.value, expected.value)) << outcome.value << " vs " << expected.value;
      EXPECT_EQ(outcome.code, expected.code);
    }
    ++checked;
  }
  EXPECT_EQ(checked, 3000);
}

}  // namespace
}  // namespace formula_roundtrip_property_test
}  // namespace kuvo
