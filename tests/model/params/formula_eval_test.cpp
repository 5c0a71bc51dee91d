// Evaluation: every operator and function of the table with its error
// codes, the tolerances, division by zero with and without the warning,
// evaluation order, variables of other objects, undefined names, flow
// functions, EvaluateFor and ScaledInputTotal.
#include "model/params/formula_eval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/number_text.h"
#include "formula_test_objects.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_parser.h"
#include "model/params/function_table.h"
#include "support/test_exchanges.h"

namespace kuvo {
namespace formula_eval_test {
namespace {

using test::EvaluateIn;
using test::Infix;
using test::TFormulaWorld;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;

struct Case {
  const char* text;
  double value;
  int code = 0;
  double tolerance = 0;  // 0: exactly
};

class EvaluationTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(EvaluationContextDepth(), 0u); }

  void Check(TKuvoRootObject* context, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      int32_t code = -1;
      const double value = EvaluateIn(context, c.text, code);
      EXPECT_EQ(code, c.code) << c.text;
      if (std::isnan(c.value))
        EXPECT_TRUE(std::isnan(value)) << c.text << " gave " << value;
      else if (c.tolerance == 0)
        EXPECT_EQ(value, c.value) << c.text;
      else
        EXPECT_NEAR(value, c.value, c.tolerance) << c.text;
    }
  }

  TFormulaWorld w_;  // proc: a=2, b=3, c=4, x=0
};

TEST_F(EvaluationTest, Arithmetic) {
  Check(&w_.proc, {
                      {"1+2", 3},
                      {"0.1+0.2-0.3", 0},        // exactly 0: "-" cancels within the relative tolerance
                      {"1e-12-0", 1e-12},
                      {"1-1.0000000001", 0},
                      {"1-1.00001", -1e-5, 0, 1e-15},
                      {"3*4", 12},
                      {"1/4", 0.25},
                      {"1/0", 0, 2},
                      {"0/0", 0, 2},
                      {"a/(b-3)", 0, 2},
                      {"1+1/0", 1, 2},          // the failing token gives 0, the rest goes on
                      {"1e308*10", kInf},        // overflow is no error
                      {"u+1", 1},                // an undefined name is 0, no error
                      {"-0.5*a", -1},
                  });
}

TEST_F(EvaluationTest, Powers) {
  Check(&w_.proc, {
                      {"(-8)^(1/3)", 0, 2},
                      {"(-2)^0", 0, 2},
                      {"(-0.5)^0.5", 0, 2},
                      {"(-2)^3", -8},
                      {"(-2)^-1", -0.5},
                      {"(-8)^1.5", 0, 2},       // a negative base with a fractional exponent raises
                      {"0^-1", 0, 2},
                      {"0^0", 1},
                      {"0^2", 0},
                      {"0^0.5", 0},
                      {"2^10", 1024},
                      {"2^-2", 0.25},
                      {"2^0.5", std::sqrt(2.0), 0, 1e-15},
                      {"4^-0.5", 0.5, 0, 1e-15},
                      {"10^400", kInf},
                      {"2^3^2", 512},
                  });
}

TEST_F(EvaluationTest, ComparisonsAndConditions) {
  Check(&w_.proc, {
                      {"if(1=1.0000000001;1;0)", 1},
                      {"if(1=1.00001;1;0)", 0},
                      {"if(1e-300>0;1;2)", 1},
                      {"if(0>-1e-300;1;2)", 1},
                      {"if(2>1;1;0)", 1},
                      {"if(2<1;1;0)", 0},
                      {"if(1>=1.0000000001;1;0)", 1},
                      {"if(1<=0.9;1;0)", 0},
                      {"if(1<>1;1;0)", 0},
                      {"if(1<>2;1;0)", 1},
                      {"if(1=1 and 2=2;1;0)", 1},
                      {"if(1=1 and 2=3;1;0)", 0},
                      {"if(1=2 or 2=2;1;0)", 1},
                      {"if(1=2 or 2=3;1;0)", 0},
                      {"if(1=2 and 1/0=0;1;0)", 0},  // the right operand is not evaluated
                      {"if(1=1 or 1/0=0;1;0)", 1},
                      {"if(x>0;1/x;0)", 0},          // only the branch chosen is evaluated
                      {"if(x=0;5;1/x)", 5},
                      {"if(1=1 and (2=3 or 3=3);7;8)", 7},
                      {"wenn(a<b;a;b)", 2},
                  });
}

TEST_F(EvaluationTest, NaNCountsAsTrue) {
  auto nan_token = [] {
    TKuvoOperands operands;
    operands.push_back(std::make_unique<TKuvoTokenConst>("-1"));
    return std::make_unique<TKuvoTokenComplex>(kFnSqrt, std::move(operands));
  };
  auto make = [](uint8_t code, std::vector<TKuvoTokenPtr> parts) {
    TKuvoOperands operands;
    for (auto& part : parts) operands.push_back(std::move(part));
    return std::make_unique<TKuvoTokenComplex>(code, std::move(operands));
  };
  auto constant = [](const char* text) { return std::make_unique<TKuvoTokenConst>(text); };
  TEvaluationContextGuard guard(&w_.proc);
  SetFormulaErrorCode(0);
  std::vector<TKuvoTokenPtr> parts;
  parts.push_back(nan_token());
  parts.push_back(constant("1"));
  parts.push_back(constant("2"));
  EXPECT_EQ(make(kFnIf, std::move(parts))->Evaluate(), 1);
  parts.clear();
  parts.push_back(nan_token());
  parts.push_back(constant("1"));
  EXPECT_EQ(make(kOpAnd, std::move(parts))->Evaluate(), 1);
  parts.clear();
  parts.push_back(constant("0"));
  parts.push_back(nan_token());
  EXPECT_EQ(make(kOpOr, std::move(parts))->Evaluate(), 1);
  parts.clear();
  parts.push_back(nan_token());
  parts.push_back(constant("1"));
  EXPECT_TRUE(std::isnan(make(kFnMax, std::move(parts))->Evaluate()));  // NaN is never replaced
  parts.clear();
  parts.push_back(constant("1"));
  parts.push_back(nan_token());
  EXPECT_EQ(make(kFnMax, std::move(parts))->Evaluate(), 1);
  EXPECT_EQ(FormulaErrorCode(), 0);
}

TEST_F(EvaluationTest, ElementaryFunctions) {
  Check(&w_.proc, {
                      {"sin(0)", 0},
                      {"cos(0)", 1},
                      {"tan(0)", 0},
                      {"sin(rad(90))", 1, 0, 1e-15},
                      {"sinh(0)", 0},
                      {"cosh(0)", 1},
                      {"tanh(0)", 0},
                      {"cotan(1)", 1 / std::tan(1.0), 0, 1e-15},
                      {"arcsin(1)", kPi / 2, 0, 1e-15},
                      {"arccos(1)", 0},
                      {"arctan(1)", kPi / 4, 0, 1e-15},
                      {"arcsin(2)", kNaN},
                      {"arcsinh(0)", 0},
                      {"arccosh(1)", 0},
                      {"arctanh(0)", 0},
                      {"rad(180)", kPi, 0, 1e-15},
                      {"deg(1)", 57.29577951308232},
                      {"abs(-2)", 2},
                      {"exp(0)", 1},
                      {"exp(1000)", kInf},
                      {"sqrt(16)", 4},
                      {"sqrt(-1)", kNaN},        // no error
                      {"sqr(-3)", 9},
                      {"ln(1)", 0},
                      {"ln(0)", -kInf},
                      {"ln(-1)", kNaN},
                      {"logn(2;8)", 3, 0, 1e-15},  // the first argument is the base
                      {"logn(10;1000)", 3, 0, 1e-15},
                      {"max(3;7;5)", 7},
                      {"max(a;b;c)", 4},
                      {"min(4)", 4},
                      {"min(3;-7;5)", -7},
                  });
}

TEST_F(EvaluationTest, IntegerFunctionsAndRounding) {
  Check(&w_.proc, {
                      {"ceil(2.0000000001)", 2},  // within 1e-9 of the integer
                      {"ceil(2.1)", 3},
                      {"ceil(-2.5)", -2},
                      {"floor(-2.5)", -3},
                      {"floor(-2.0000000001)", -2},
                      {"floor(2.9)", 2},
                      {"ceil(3000000000.5)", 3000000001},  // beyond 32 bits: exact, not wrapped
                      {"floor(-3000000000.5)", -3000000001},
                      {"ceil(ln(-1))", 0, 2},
                      {"floor(exp(1000))", 0, 2},
                      {"int(-0.5)", 0},
                      {"int(2.7)", 2},
                      {"int(-2.7)", -2},
                      {"round(2.5;1)", 2},  // halves to the even neighbour
                      {"round(3.5;1)", 4},
                      {"round(-2.5;1)", -2},
                      {"round(7;0)", 7},     // step 0: the value itself
                      {"round(17;5)", 15},
                      {"round(2.26;0.1)", 2.3, 0, 1e-12},
                      {"round(ln(-1);1)", 0, 2},
                      {"round(1/0;1)", 0, 2},
                  });
  EXPECT_EQ(RoundHalfToEven(0.5), 0);
  EXPECT_EQ(RoundHalfToEven(1.5), 2);
  EXPECT_EQ(RoundHalfToEven(-1.5), -2);
  EXPECT_EQ(RoundHalfToEven(2.4999999999999996), 2);
  EXPECT_EQ(RoundHalfToEven(4503599627370497.0), 4503599627370497.0);
  EXPECT_THROW(RoundHalfToEven(kNaN), Exception);
}

TEST_F(EvaluationTest, FinancialFunctions) {
  const double nper1 = std::log(1 + 100.0 / 110.0) / std::log(1.1);
  Check(&w_.proc, {
                      {"syddepreciation(1000;100;5;1)", 300},
                      {"syddepreciation(1000;100;5;5)", 60},
                      {"syddepreciation(1000;100;4.5;1)", 360},  // life rounds half to even: 4
                      {"syddepreciation(1000;100;5.5;1)", 900.0 * 12 / 42},
                      {"syddepreciation(1000;100;5;0)", 0},
                      {"syddepreciation(1000;100;5;6)", 0},
                      {"syddepreciation(100;1000;5;1)", 0},
                      {"syddepreciation(1000;100;sqrt(-1);1)", 0, 2},
                      {"slndepreciation(1000;100;5)", 180},
                      {"slndepreciation(1000;100;0)", 0, 2},
                      {"slndepreciation(1000;100;0.4)", 0, 2},
                      {"slndepreciation(1000;100;0.6)", 900},
                      {"doubledecliningbalance(1000;100;5;1)", 400},
                      {"doubledecliningbalance(1000;100;5;2)", 240, 0, 1e-9},
                      {"doubledecliningbalance(1000;100;5;5)", 29.6, 0, 1e-9},  // limited by the salvage
                      {"doubledecliningbalance(1000;100;2;1)", 900},
                      {"doubledecliningbalance(1000;100;2;2)", 0},
                      {"doubledecliningbalance(1000;100;5;0)", 0},
                      {"doubledecliningbalance(100;1000;5;1)", 0},
                      {"futurevalue2(0.1;2;-100;0)", 210, 0, 1e-9},
                      {"futurevalue1(0.1;2;-100;0)", 231, 0, 1e-9},
                      {"futurevalue2(0;3;-100;-50)", 350},
                      {"futurevalue2(0.00001;2;-100;0)", 200.001, 0, 1e-9},
                      {"futurevalue2(-1;2;1;1)", 0, 2},
                      {"futurevalue2(1;60;1;1)", 0, 2},  // compound factor above 1e16
                      {"payment2(0.1;2;1000;0)", -576.1904761904761, 0, 1e-9},
                      {"payment1(0.1;2;1000;0)", -523.8095238095238, 0, 1e-9},
                      {"payment2(0;4;1000;0)", -250},
                      {"payment2(1;60;1000;0)", -1000},  // compound factor above 1e16
                      {"payment2(-1;2;1000;0)", 0, 2},
                      {"interestpayment2(0.1;1;2;1000;0)", -100, 0, 1e-9},
                      {"interestpayment2(0.1;2;2;1000;0)", -52.38095238095238, 0, 1e-9},
                      {"interestpayment2(0.1;3;2;1000;0)", 0, 2},
                      {"interestpayment2(0.1;0;2;1000;0)", 0, 2},
                      {"interestpayment2(-1;1;2;1000;0)", 0, 2},
                      {"periodpayment2(0.1;1;2;1000;0)", -476.19047619047615, 0, 1e-9},
                      {"periodpayment2(0.1;2;2;1000;0)", -523.8095238095238, 0, 1e-9},
                      {"periodpayment2(0.1;0;2;1000;0)", 0, 2},
                      {"numberofperiods2(0.1;-100;0;1000)", std::log(2.0) / std::log(1.1), 0, 1e-12},
                      {"numberofperiods1(0.1;-100;0;1000)", nper1, 0, 1e-12},
                      {"numberofperiods2(0;-100;1000;0)", 10},
                      {"numberofperiods2(0.1;0;0;1000)", 0, 2},  // d = 0
                      {"numberofperiods2(0.1;-100;2000;0)", 0, 2},  // never paid off
                      {"numberofperiods2(-1;-100;0;1000)", 0, 2},
                      {"interestrate2(10;-100;800;0)", 0.04277497803511143, 0, 1e-12},
                      {"interestrate1(10;-100;800;0)", 0.0534461673930377, 0, 1e-12},
                      {"interestrate2(5;0;-1000;2000)", std::pow(2.0, 0.2) - 1, 0, 1e-12},
                      {"interestrate2(2;-576.1904761904761;1000;0)", 0.1, 0, 1e-12},
                      {"interestrate2(5;100;1000;0)", 0, 2},  // no sign change
                      {"interestrate2(0;-100;800;0)", 0, 2},
                  });
}

TEST_F(EvaluationTest, InterestRateOverVeryManyPeriods) {
  // 200000 periods at 0.1 %: the present value of a payment of -1 each period.
  const double r = 0.001;
  const double k = std::exp(200000 * std::log(1 + r));
  const double pv = (k - 1) / r / k;
  int32_t code = -1;
  const std::string text = "interestrate2(200000;-1;" + FloatToTextPrec(pv, 17) + ";0)";
  EXPECT_NEAR(EvaluateIn(&w_.proc, text, code), r, 1e-9);
  EXPECT_EQ(code, 0);
}

TEST_F(EvaluationTest, OperandsInOrderAndOnlyWhatIsNeeded) {
  w_.proc.params.Set("p1", 6);
  w_.proc.params.Set("p2", 3);
  w_.proc.params.Set("p3", 1);
  struct OrderCase {
    const char* text;
    std::vector<std::string> reads;
  };
  const OrderCase cases[] = {
      {"p1+p2", {"p1", "p2"}},
      {"p1*p2-p3", {"p1", "p2", "p3"}},
      {"p1/p2", {"p2", "p1"}},   // the divisor first
      {"p1/0", {}},               // the dividend is not evaluated after a division by zero
      {"round(p1;p2)", {"p2", "p1"}},
      {"if(p1>0;p2;p3)", {"p1", "p2"}},
      {"max(p3;p2;p1)", {"p3", "p2", "p1"}},
  };
  for (const auto& c : cases) {
    TKuvoTokenPtr token = Infix(&w_.proc, c.text);
    ASSERT_TRUE(token) << c.text;
    w_.proc.params.reads.clear();
    TEvaluationContextGuard guard(&w_.proc);
    token->Evaluate();
    EXPECT_EQ(w_.proc.params.reads, c.reads) << c.text;
  }
}

TEST_F(EvaluationTest, ErrorsRaisedInsideATokenAreCaught) {
  w_.proc.params.Set("boom", 1).raises = true;
  Check(&w_.proc, {
                      {"1+boom", 0, 2},
                      {"2*(1+boom)", 0, 2},
                      {"3+(1+boom)", 3, 2},  // the parentheses catch, the sum goes on
                      {"max(5;boom)", 5, 2},  // what was computed before
                  });
  // A formula that is a single variable has no token to catch for it.
  TKuvoTokenPtr single = Infix(&w_.proc, "boom");
  ASSERT_TRUE(single);
  TEvaluationContextGuard guard(&w_.proc);
  EXPECT_THROW(single->Evaluate(), Exception);
}

TEST_F(EvaluationTest, VariablesOfOtherObjects) {
  w_.global.params.SetFormula(&w_.global, "gg", "g*2");
  w_.inst1->params.Set("own", 100);
  Check(&w_.proc, {{"GlobalSet.g", 10}, {"GlobalSet.gg+a", 22}, {"PlanA.Inst1.i", 7}});
  Check(&w_.plan, {{"Inst1.i+p", 8}, {"GlobalSet.g*p", 10}});
  // In a process instance: its own parameters, else its process's.
  Check(w_.inst1, {{"i+a", 9}, {"Proc.a", 2}, {"own", 100}});
  w_.inst1->params.Set("a", 50);
  Check(w_.inst1, {{"Proc.a", 50}});  // the instance's own value wins
  // A context that holds no parameters gives 0.
  TKuvoTokenVar variable("a", nullptr);
  TEvaluationContextGuard guard(w_.steel_instance);
  SetFormulaErrorCode(0);
  EXPECT_EQ(variable.Evaluate(), 0);
  EXPECT_EQ(FormulaErrorCode(), 0);
}

TEST_F(EvaluationTest, ObjectReferencesIdentifyTheirObject) {
  TKuvoTokenObject flow(nullptr, &w_.steel);
  TKuvoTokenObject folder(nullptr, w_.mass_units);
  EXPECT_NEAR(flow.Evaluate(), 17 + 400000 * 1e-5, 1e-12);
  EXPECT_NEAR(folder.Evaluate(), 500001 * 1e-5 - 1, 1e-12);
}

TEST_F(EvaluationTest, FlowConversion) {
  Check(&w_.proc, {{"f_q_convert(Steel;Mass;Volume)", 0.125}, {"f_q_convert(Steel;Volume;Mass)", 8}});
  EXPECT_EQ(w_.steel.contexts.back(), &w_.proc);  // converted in the evaluation context

  // A flow without conversion into the first quantity gives 0 without error.
  test::TTestModelObject area(TObjectType::Quantity, "Area", 53);
  w_.cache.Add(&area);
  Check(&w_.proc, {{"f_q_convert(Steel;Area;Volume)", 0}});
  // An error while converting is caught by the function.
  w_.steel.raising.insert(&w_.volume);
  Check(&w_.proc, {{"f_q_convert(Steel;Mass;Volume)", 0, 2}, {"2+f_q_convert(Steel;Mass;Volume)", 2, 2}});

  // Stored trees whose flow reference found nothing: fewer operands, or no flow.
  TEvaluationContextGuard guard(&w_.proc);
  for (const char* stored : {"N#51|5|#52|5||", "N#51|5|#51|5|#52|5||", "N|"}) {
    TKuvoTokenPtr token;
    ASSERT_EQ(ParseFormula(stored, token), 0) << stored;
    SetFormulaErrorCode(0);
    EXPECT_EQ(token->Evaluate(), 0) << stored;
    EXPECT_EQ(FormulaErrorCode(), 0) << stored;
  }
}

TEST_F(EvaluationTest, VariableFlowSeparation) {
  w_.proc.input_totals[&w_.mass] = 10;
  w_.proc.input_totals[&w_.volume] = 4;
  w_.inst1->tracked_totals[&w_.mass] = 10;
  w_.inst1->scale = 2;
  w_.proc.dynamic_flow_type = 5;
  Check(&w_.proc, {{"vf_separation(Mass;2;Volume;0.5)", 22}});
  Check(w_.inst1, {{"vf_separation(Mass;3)", 15}});  // divided by the instance's scale
  w_.inst1->scale = 0;
  Check(w_.inst1, {{"vf_separation(Mass;3)", 30}});
  // Neither a process nor an instance: 0, and the expressions are not evaluated.
  Check(&w_.global, {{"vf_separation(Mass;1/0)", 0}});
  // An unpaired last operand takes no part.
  TEvaluationContextGuard guard(&w_.proc);
  TKuvoTokenPtr token;
  ASSERT_EQ(ParseFormula("z#51|5| 2| 7||", token), 0);
  EXPECT_EQ(token->Evaluate(), 20);
}

TEST_F(EvaluationTest, EvaluateForOneQuantity) {
  test::TTestModelObject kilogram(TObjectType::Quantity, "Kilogram", 53, 500001);
  w_.cache.Add(&kilogram);
  w_.proc.dynamic_flow_type = 5;
  w_.proc.params.SetFormula(&w_.proc, "share", "vf_separation(Mass;a;Volume;b)");
  struct ForCase {
    const char* text;
    IDataObject* quantity;
    double value;
    int code = 0;
  };
  const ForCase cases[] = {
      {"vf_separation(Mass;2;Volume;3)", &w_.volume, 3},
      {"vf_separation(Mass;2;Volume;3)", &w_.mass, 2},
      {"vf_separation(Mass;2;Volume;3)", &kilogram, 0},   // no pair: 0
      {"vf_separation('Mass units';5;Volume;3)", &kilogram, 5},  // the folder holds it
      {"vf_separation('Mass units';5;Kilogram;7)", &kilogram, 7},  // a pair naming it wins
      {"vf_separation(Kilogram;7;'Mass units';5)", &kilogram, 7},
      {"vf_separation('Mass units';5)", w_.mass_units, 5},  // a folder lies in itself
      {"2*share", &w_.volume, 6},                 // through the parameter's formula
      {"(share)-1", &w_.mass, 1},
      {"share/x", &w_.mass, 0, 2},
      {"sin(share)", &w_.mass, 0},                 // other functions give 0
      {"a+1", &w_.mass, 3},                        // a free parameter: its value
  };
  for (const auto& c : cases) {
    TKuvoTokenPtr token = Infix(&w_.proc, c.text);
    ASSERT_TRUE(token) << c.text;
    TEvaluationContextGuard guard(&w_.proc);
    SetFormulaErrorCode(0);
    EXPECT_EQ(token->EvaluateFor(c.quantity), c.value) << c.text;
    EXPECT_EQ(FormulaErrorCode(), c.code) << c.text;
  }
}

TEST_F(EvaluationTest, EvaluateForStopsAtCycles) {
  w_.proc.dynamic_flow_type = 5;
  w_.proc.params.SetFormula(&w_.proc, "loop", "2*loop");
  TKuvoTokenPtr token = Infix(&w_.proc, "1+loop");
  TEvaluationContextGuard guard(&w_.proc);
  SetFormulaErrorCode(0);
  // The innermost "*" catches the error and gives 0; the sums above go on.
  EXPECT_EQ(token->EvaluateFor(&w_.mass), 1);
  EXPECT_EQ(FormulaErrorCode(), 2);
}

TEST_F(EvaluationTest, ScaledInputTotal) {
  w_.proc.dynamic_flow_type = 5;
  test::TTestExchanges list;
  list.exchanges = {{1, 2, &w_.steel}, {0, 5, &w_.steel}, {1, 3, nullptr}, {1, 8, &w_.steel}};
  TKuvoTokenPtr token = Infix(&w_.proc, "vf_separation(Volume;4)");
  TEvaluationContextGuard guard(&w_.proc);
  // Inputs of IO type 1 only: (2 + 8) * 0.125 * 4.
  EXPECT_EQ(token->ScaledInputTotal(list, &w_.volume), 5);
  EXPECT_EQ(token->ScaledInputTotal(list, &w_.mass), 0);  // v = 0
}

TEST_F(EvaluationTest, DivisionByZeroWarning) {
  EXPECT_TRUE(WarnOnDivByZero());  // on by default
  test::TCapturedMessages messages;
  const std::string details = "\r\nProc: p = 1/0";

  int32_t code = -1;
  EvaluateIn(&w_.proc, "1/0", code);
  ASSERT_EQ(code, 2);
  ReportFormulaError("Proc", "p", "1/0");
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Error: Division by zero." + details);
  EXPECT_EQ(messages.titles[0], "Warning");

  SetWarnOnDivByZero(false);
  ReportFormulaError("Proc", "p", "1/0");
  EXPECT_EQ(messages.texts.size(), 1u);  // switched off: nothing shown
  for (int32_t other : {1, 3, 4, 5}) {  // other errors are shown either way
    SetFormulaErrorCode(other);
    ReportFormulaError("Proc", "p", "1/0");
    ASSERT_EQ(messages.texts.size(), 2u) << other;
    EXPECT_EQ(messages.texts.back(), "Error in mathematical function!" + details);
    messages.texts.pop_back();
  }
  SetWarnOnDivByZero(true);
  SetFormulaErrorCode(0);
  ReportFormulaError("Proc", "p", "1");
  EXPECT_EQ(messages.texts.size(), 1u);
}

}  // namespace
}  // namespace formula_eval_test
}  // namespace kuvo
