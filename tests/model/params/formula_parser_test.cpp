// The display form: writing, reading back, precedence, the error codes of the
// parser, parameter references with owners, flow and quantity arguments.
#include "model/params/formula_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula_test_objects.h"
#include "model/params/evaluation_context.h"
#include "model/params/function_table.h"

namespace kuvo {
namespace formula_parser_test {
namespace {

using test::DisplayText;
using test::Infix;
using test::TFormulaWorld;

class DisplayFormTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(EvaluationContextDepth(), 0u); }

  int32_t Parse(TKuvoRootObject* context, std::string_view text, TKuvoTokenPtr& token) {
    TEvaluationContextGuard guard(context);
    return ParseInfixFormula(text, token);
  }
  // The text a formula is written back as, after reading it in the context.
  std::string Rewritten(TKuvoRootObject* context, std::string_view text) {
    TKuvoTokenPtr token = Infix(context, text);
    return token ? DisplayText(context, *token) : "<error>";
  }
  const TKuvoTokenComplex* Complex(const TKuvoToken* token) { return dynamic_cast<const TKuvoTokenComplex*>(token); }

  TFormulaWorld w_;
};

TEST_F(DisplayFormTest, WritesBackAsRead) {
  struct Case {
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {"2*(a+b)", "2*(a+b)"},
      {"a + b", "a+b"},
      {"(a)", "(a)"},
      {"((a))", "((a))"},
      {"if(a>1 and b<2 or c=3;1;0)", "if(a>1 and b<2 or c=3;1;0)"},
      {"if((a>1 or b>1) AND c>1;1;0)", "if((a>1 or b>1) and c>1;1;0)"},
      {"wenn(1<2;3;4)", "if(1<2;3;4)"},
      {"SIN(1)", "sin(1)"},
      {"F_G_Umrech(Steel;Mass;Volume)", "f_q_convert(Steel;Mass;Volume)"},
      {"a--3", "a--3"},
      {"2*-3", "2*-3"},
      {"0-a", "0-a"},
      {"2^3^2", "2^3^2"},
      {"2 ^ -1", "2^-1"},
      {"if(x< =1;1;0)", "if(x<=1;1;0)"},
      {"if(a <> b;1;0)", "if(a<>b;1;0)"},
      {"if(a>=b;1;0)", "if(a>=b;1;0)"},
      {"if(c<(a+b);1;0)", "if(c<(a+b);1;0)"},
      {"max( 1 ; 2 ;3 )", "max(1;2;3)"},
      {"1.50+1E3+.5", "1.50+1E3+.5"},  // numbers keep the text they were typed with
      {"andx+orx", "andx+orx"},
      {"  a", "a"},
      {"a  ", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Rewritten(&w_.proc, c.text), c.written) << c.text;
}

TEST_F(DisplayFormTest, Precedence) {
  TKuvoTokenPtr token = Infix(&w_.proc, "a-b-c");  // (a-b)-c
  ASSERT_TRUE(token);
  ASSERT_EQ(Complex(token.get())->GetCode(), kOpSubtract);
  EXPECT_EQ(Complex(Complex(token.get())->GetOperand(0))->GetCode(), kOpSubtract);
  EXPECT_TRUE(Complex(token.get())->GetOperand(1)->IsVariable());

  token = Infix(&w_.proc, "2^3^2");  // 2^(3^2)
  ASSERT_EQ(Complex(token.get())->GetCode(), kOpPower);
  EXPECT_EQ(Complex(Complex(token.get())->GetOperand(1))->GetCode(), kOpPower);

  token = Infix(&w_.proc, "a+b*c^2");  // a+(b*(c^2))
  ASSERT_EQ(Complex(token.get())->GetCode(), kOpAdd);
  const auto* product = Complex(Complex(token.get())->GetOperand(1));
  ASSERT_EQ(product->GetCode(), kOpMultiply);
  EXPECT_EQ(Complex(product->GetOperand(1))->GetCode(), kOpPower);

  // "or" binds tighter than "and": a=1 and (b=2 or c=3).
  token = Infix(&w_.proc, "if(a=1 and b=2 or c=3;1;0)");
  const auto* condition = Complex(Complex(token.get())->GetOperand(0));
  ASSERT_EQ(condition->GetCode(), kOpAnd);
  EXPECT_EQ(Complex(condition->GetOperand(0))->GetCode(), kOpEqual);
  EXPECT_EQ(Complex(condition->GetOperand(1))->GetCode(), kOpOr);

  struct Case {
    const char* text;
    double value;
  };
  const Case values[] = {{"2^3^2", 512}, {"8/2/2", 2}, {"10-4-3", 3}, {"2+3*4", 14}, {"(2+3)*4", 20},
                         {"-2^2", 4},    {"2*-3", -6}, {"a--3", 5},   {"2^-1", 0.5}};
  for (const auto& c : values) {
    int32_t code = -1;
    EXPECT_EQ(test::EvaluateIn(&w_.proc, c.text, code), c.value) << c.text;
    EXPECT_EQ(code, 0) << c.text;
  }
}

TEST_F(DisplayFormTest, ErrorCodes) {
  test::TTestProcess other("Other", 2);
  w_.cache.Add(&other);
  struct Case {
    const char* text;
    int code;
  };
  const Case cases[] = {
      {"if((a+b)>c;1;0)", 1},  // a comparison that begins with "(" is a parenthesised condition
      {"if(x;1;0)", 1},        // a condition needs a relational operator
      {"if(a>1 andx;1;0)", 1},
      {"if(1;2)", 1},
      {"-a", 1},               // no unary minus
      {"max()", 1},
      {"sin(1;2)", 1},
      {"logn(2)", 1},
      {"foo(1)", 1},           // no such function
      {"sin 1", 1},
      {"(1", 1},
      {"1)", 1},
      {"a b", 1},              // characters after the formula
      {"1.2.3", 1},
      {"1,5", 1},              // the display form reads '.' only
      {"1e", 1},
      {"   ", 1},
      {"a>1", 1},              // conditions only inside "if"
      {"2*", 1},
      {"Other.a", 5},          // another process's parameters are out of reach
      {"Nobody.a", 5},
      {"GlobalSet.g", 0},
      {"Proc.a", 0},           // the object's own name
      {"", 0},
  };
  for (const auto& c : cases) {
    TKuvoTokenPtr token;
    EXPECT_EQ(Parse(&w_.proc, c.text, token), c.code) << c.text;
    EXPECT_EQ(FormulaErrorCode(), c.code) << c.text;
    if (c.code == 0 && *c.text != '\0') {
      EXPECT_NE(token, nullptr) << c.text;
    }
  }
  // After a complete formula the part read is still handed out with 1.
  TKuvoTokenPtr token;
  ASSERT_EQ(Parse(&w_.proc, "a b", token), 1);
  ASSERT_NE(token, nullptr);
  EXPECT_EQ(DisplayText(&w_.proc, *token), "a");
  // Every other error hands out nothing.
  EXPECT_EQ(Parse(&w_.proc, "1+(2", token), 1);
  EXPECT_EQ(token, nullptr);
}

TEST_F(DisplayFormTest, WithoutContextEveryTextFails) {
  for (const char* text : {"1", "a", "sin(1)"}) {
    TKuvoTokenPtr token;
    EXPECT_EQ(ParseInfixFormula(text, token), kFormulaErrorNoContext) << text;
    EXPECT_EQ(token, nullptr);
  }
  TKuvoTokenPtr token;
  EXPECT_EQ(ParseInfixFormula("", token), 0);
  EXPECT_EQ(token, nullptr);
}

TEST_F(DisplayFormTest, DeepFormulasAreRefusedNotACrash) {
  TKuvoTokenPtr token;
  const std::string parentheses = std::string(5000, '(') + "1" + std::string(5000, ')');
  EXPECT_EQ(Parse(&w_.proc, parentheses, token), 1);
  std::string powers = "2";
  for (int i = 0; i < 3000; ++i) powers += "^2";
  EXPECT_EQ(Parse(&w_.proc, powers, token), 1);
  std::string long_sum = "1";
  for (int i = 0; i < 3000; ++i) long_sum += "+1";
  EXPECT_EQ(Parse(&w_.proc, long_sum, token), 1);
  EXPECT_EQ(token, nullptr);

  // The deepest tree allowed: written to the stored form and read back.
  std::string sum = "1";
  for (int i = 1; i < kMaxFormulaDepth; ++i) sum += "+1";
  ASSERT_EQ(Parse(&w_.proc, sum, token), 0);
  TEvaluationContextGuard guard(&w_.proc);
  EXPECT_EQ(token->Evaluate(), kMaxFormulaDepth);
  TKuvoTokenPtr stored;
  ASSERT_EQ(ParseFormula(token->GetStreamText(), stored), 0);
  EXPECT_EQ(stored->GetText(), sum);
  ASSERT_EQ(Parse(&w_.proc, sum + "+1", token), 1);
}

TEST_F(DisplayFormTest, ParameterOwners) {
  test::TTestParamObject quoted_set(TObjectType::GlobalParameter, "Global values", 6);
  quoted_set.params.Set("h", 4);
  w_.cache.Add(&quoted_set);

  struct Case {
    TKuvoRootObject* context;
    const char* text;
    TKuvoRootObject* owner;
    const char* written;
    bool reads_back = true;
  };
  const Case cases[] = {
      {&w_.proc, "a", &w_.proc, "a"},
      {&w_.proc, "Proc.a", &w_.proc, "a"},
      {&w_.proc, "GlobalSet.g", &w_.global, "GlobalSet.g"},
      {&w_.proc, "globalset.g", &w_.global, "GlobalSet.g"},
      // A name that is no identifier is quoted, so that it reads back.
      {&w_.proc, "'Global values'.h", &quoted_set, "'Global values'.h"},
      {&w_.plan, "Inst1.i", w_.inst1, "Inst1.i"},
      {&w_.plan, "PlanA.Inst1.i", w_.inst1, "Inst1.i"},
      {&w_.proc, "PlanA.Inst1.i", w_.inst1, "PlanA.Inst1.i"},
      {w_.inst1, "i", w_.inst1, "i"},
      // The instance's own process is written unqualified, and then reads as
      // the instance (which falls back to its process's parameter).
      {w_.inst1, "Proc.a", &w_.proc, "a", false},
      {w_.inst1, "GlobalSet.g", &w_.global, "GlobalSet.g"},
  };
  for (const auto& c : cases) {
    TKuvoTokenPtr token = Infix(c.context, c.text);
    ASSERT_NE(token, nullptr) << c.text;
    auto* variable = dynamic_cast<TKuvoTokenVar*>(token.get());
    ASSERT_NE(variable, nullptr) << c.text;
    EXPECT_EQ(variable->GetOwner(), c.owner) << c.text;
    EXPECT_EQ(DisplayText(c.context, *token), c.written) << c.text;
    if (!c.reads_back) continue;
    // The text written reads back to the same owner.
    TKuvoTokenPtr again = Infix(c.context, DisplayText(c.context, *token));
    ASSERT_NE(again, nullptr) << c.text;
    EXPECT_EQ(dynamic_cast<TKuvoTokenVar*>(again.get())->GetOwner(), c.owner) << c.text;
  }
}

// Regression: a name that is no plain identifier (a plan's parameter "2")
// was written bare and read back as the constant 2, as a syntax error or
// with another owner. Such names are quoted; the qualifier keeps its parts.
TEST_F(DisplayFormTest, EveryParameterNameReadsBackToTheSameVariable) {
  struct Case {
    TKuvoRootObject* context;
    TKuvoRootObject* owner;
    const char* name;
    const char* written;
  };
  const Case cases[] = {
      {&w_.plan, &w_.plan, "2", "'2'"},
      {&w_.proc, &w_.proc, "2x", "'2x'"},
      {&w_.proc, &w_.proc, "a b", "'a b'"},
      {&w_.proc, &w_.proc, "it's", "it's"},
      {&w_.proc, &w_.proc, "'q", "'''q'"},
      {&w_.proc, &w_.global, "2", "GlobalSet.'2'"},
      {&w_.proc, &w_.global, "x.y", "GlobalSet.'x.y'"},
      {&w_.proc, w_.inst1, "2", "PlanA.Inst1.'2'"},
      {&w_.plan, w_.inst1, "7", "Inst1.'7'"},
      {&w_.proc, &w_.global, "g", "GlobalSet.g"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TKuvoTokenVar variable(c.name, c.owner);
    const std::string text = DisplayText(c.context, variable);
    EXPECT_EQ(text, c.written);
    TKuvoTokenPtr again = Infix(c.context, text);
    auto* read = dynamic_cast<TKuvoTokenVar*>(again.get());
    ASSERT_NE(read, nullptr) << text;
    EXPECT_EQ(read->GetName(), c.name);
    EXPECT_EQ(read->GetOwner(), c.owner);
  }
  // Quoted parts in a row, and in a longer formula.
  test::TTestParamObject quoted_set(TObjectType::GlobalParameter, "Global values", 6);
  w_.cache.Add(&quoted_set);
  TKuvoTokenPtr token = Infix(&w_.proc, "'Global values'.'2'*2+'a b'");
  ASSERT_NE(token, nullptr);
  EXPECT_EQ(DisplayText(&w_.proc, *token), "'Global values'.'2'*2+'a b'");
  // A lone quote is still no name.
  TKuvoTokenPtr none;
  EXPECT_EQ(Parse(&w_.proc, "'", none), kFormulaErrorSyntax);
}

TEST_F(DisplayFormTest, ObjectReferenceDisplayTexts) {
  auto& quoted = w_.plan.AddProcessInstance(4, &w_.proc, "My inst");
  auto& no_flow = w_.plan.AddFlowInstance(8, nullptr, "loose end");
  struct Case {
    TKuvoRootObject* context;
    TKuvoRootObject* object;
    const char* text;
  };
  const Case cases[] = {
      {&w_.plan, &w_.proc, "Proc"},
      {&w_.plan, w_.inst1, "Inst1"},
      {w_.steel_instance, w_.inst1, "Inst1"},  // an instance of the same plan
      {&w_.proc, w_.inst1, "PlanA.Inst1"},
      {&w_.plan, &quoted, "'My inst'"},
      {&w_.plan, w_.steel_instance, "Steel"},
      {&w_.plan, &no_flow, "loose end"},
      {&w_.plan, nullptr, ""},
  };
  for (const auto& c : cases) {
    TEvaluationContextGuard guard(c.context);
    EXPECT_EQ(ObjectReferenceDisplayText(c.object), c.text) << c.text;
  }
}

TEST_F(DisplayFormTest, ScanObjectName) {
  struct Case {
    const char* text;
    const char* name;
    size_t end;
  };
  const Case cases[] = {
      {"Steel;x", "Steel", 6},
      {"  Steel ;x", "Steel", 8},
      {"Steel.2;x", "Steel.2", 8},
      {"'Steel sheet'.2;x", "'Steel sheet'.2", 16},
      {"'Steel sheet';x", "'Steel sheet'", 14},
      {"'Plan A'.Steel;x", "'Plan A'.Steel", 15},
      {"\"a\"\"b\";x", "\"a\"\"b\"", 7},
      {";x", "", 1},
  };
  for (const auto& c : cases) {
    size_t pos = 1;
    EXPECT_EQ(ScanObjectName(c.text, pos), c.name) << c.text;
    EXPECT_EQ(pos, c.end) << c.text;
  }
}

TEST_F(DisplayFormTest, FlowAndQuantityArguments) {
  test::TCapturedMessages messages;
  EXPECT_EQ(Rewritten(&w_.proc, "f_q_convert(Steel;Mass;Volume)"), "f_q_convert(Steel;Mass;Volume)");
  EXPECT_EQ(Rewritten(&w_.proc, "f_q_convert( Steel , Mass , Volume )"), "f_q_convert(Steel;Mass;Volume)");
  EXPECT_EQ(Rewritten(&w_.proc, "f_q_convert(Steel;Mass;'Mass units')"), "f_q_convert(Steel;Mass;'Mass units')");
  EXPECT_EQ(Rewritten(&w_.proc, "vf_separation(Mass;2*a;Volume;3)"), "vf_separation(Mass;2*a;Volume;3)");
  // A flow named through a process instance of a plan.
  EXPECT_EQ(Rewritten(&w_.plan, "f_q_convert(Inst1.Steel;Mass;Volume)"), "f_q_convert(Inst1.Steel;Mass;Volume)");
  TKuvoTokenPtr token = Infix(&w_.proc, "f_q_convert(PlanA.Inst1.Steel;Mass;Volume)");
  ASSERT_TRUE(token);
  auto* flow = dynamic_cast<const TKuvoTokenObject*>(Complex(token.get())->GetOperand(0));
  ASSERT_NE(flow, nullptr);
  EXPECT_EQ(flow->GetOwner(), w_.inst1);
  EXPECT_EQ(flow->GetTarget(), &w_.steel);
  EXPECT_EQ(DisplayText(&w_.proc, *token), "f_q_convert(PlanA.Inst1.Steel;Mass;Volume)");
  EXPECT_TRUE(messages.texts.empty());

  TKuvoTokenPtr failed;
  EXPECT_EQ(Parse(&w_.proc, "f_q_convert(Nothing;Mass;Volume)", failed), 1);
  EXPECT_EQ(Parse(&w_.proc, "f_q_convert(Steel;Mass;Nowhere)", failed), 1);
  EXPECT_EQ(Parse(&w_.proc, "f_q_convert(Steel;Mass)", failed), 1);
  ASSERT_GE(messages.texts.size(), 2u);
  EXPECT_EQ(messages.texts[0], "No matches found: \"Nothing\".");
  EXPECT_EQ(messages.titles[0], "Warning");
  EXPECT_EQ(messages.texts[1], "No matches found: \"Nowhere\".");
}

TEST_F(DisplayFormTest, QuantityFoldersByExactNameFirst) {
  // Listed first, and its name starts with the name of the folder wanted.
  w_.cache.AddTestFolder(500002, "Volume units extra", TObjectType::Quantity);
  w_.cache.AddTestFolder(500003, "Volume units", TObjectType::Quantity);
  auto folder_id = [this](std::string_view text) {
    TKuvoTokenPtr token = Infix(&w_.proc, text);
    if (!token) return -1;
    auto* folder = dynamic_cast<const TKuvoTokenObject*>(Complex(token.get())->GetOperand(0));
    return folder != nullptr ? folder->GetTarget()->GetId() : -1;
  };
  EXPECT_EQ(folder_id("vf_separation('Volume units';1)"), 500003);
  EXPECT_EQ(folder_id("vf_separation('Volume u';1)"), 500002);  // a prefix still finds a folder
}

TEST_F(DisplayFormTest, VariableFlowQuantitiesInFlowFunctions) {
  test::TCapturedMessages messages;
  const std::string message = "Variable flow quantities must not be used within fq_convert functions.";
  w_.steel.dynamic.insert(&w_.volume);
  TKuvoTokenPtr token;
  EXPECT_EQ(Parse(&w_.proc, "f_q_convert(Steel;Mass;Volume)", token), 1);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], message);
  EXPECT_EQ(messages.titles[0], "Error");
  EXPECT_EQ(Parse(w_.inst1, "f_q_convert(Steel;Mass;Volume)", token), 1);

  w_.proc.dynamic_inputs.insert(&w_.mass);
  EXPECT_EQ(Parse(&w_.proc, "vf_separation(Volume;1;Mass;2)", token), 1);
  EXPECT_EQ(Parse(&w_.proc, "vf_separation(Volume;1)", token), 0);

  // Processes with dynamic flow type 4 or 5 (and their instances) may use them.
  for (int32_t type : {4, 5}) {
    w_.proc.dynamic_flow_type = type;
    EXPECT_EQ(Parse(&w_.proc, "f_q_convert(Steel;Mass;Volume)", token), 0);
    EXPECT_EQ(Parse(&w_.proc, "vf_separation(Volume;1;Mass;2)", token), 0);
    EXPECT_EQ(Parse(w_.inst1, "f_q_convert(Steel;Mass;Volume)", token), 0);
  }
  EXPECT_EQ(messages.texts.size(), 3u);
}

TEST_F(DisplayFormTest, FailedFlowFunctionsAreCollectedAsProblems) {
  test::TCapturedMessages messages;
  SetFormulaProblemCollection(true);
  TKuvoTokenPtr token;
  EXPECT_EQ(Parse(&w_.proc, "1+f_q_convert(Nothing;Mass;Volume)", token), 1);
  EXPECT_EQ(Parse(&w_.proc, "sin(1;2)", token), 1);  // not a flow function: nothing collected
  const std::vector<std::string> expected = {
      "", w_.proc.GetKindCaption() + " " + w_.proc.GetDisplayNameWithType() + ": Error in mathematical function!",
      "1+f_q_convert(Nothing;Mass;Volume)"};
  ASSERT_NE(FormulaProblemList(), nullptr);
  EXPECT_EQ(*FormulaProblemList(), expected);

  FormulaProblemList()->clear();
  EXPECT_EQ(Parse(w_.inst1, "f_q_convert(Nothing;Mass;Volume)", token), 1);
  ASSERT_EQ(FormulaProblemList()->size(), 3u);
  EXPECT_EQ((*FormulaProblemList())[1], "Inst1: Error in mathematical function!");
  SetFormulaProblemCollection(false);
}

}  // namespace
}  // namespace formula_parser_test
}  // namespace kuvo
