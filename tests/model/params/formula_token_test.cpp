// The stored form of formulas: parsing, the stream and storage writers, owner
// references of variables and objects, folder references, and the owner
// reference texts with their resolution.
#include "model/params/formula_token.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/guid.h"
#include "formula_test_objects.h"
#include "model/params/evaluation_context.h"
#include "model/params/function_table.h"

namespace kuvo {
namespace formula_token_test {
namespace {

using test::TFormulaWorld;

class StoredFormTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(EvaluationContextDepth(), 0u); }

  // Parses stored text in the context.
  int32_t Parse(TKuvoRootObject* context, std::string_view text, TKuvoTokenPtr& token) {
    TEvaluationContextGuard guard(context);
    return ParseFormula(text, token);
  }
  std::string Stream(TKuvoRootObject* context, const TKuvoToken& token) {
    TEvaluationContextGuard guard(context);
    return token.GetStreamText();
  }
  std::string Storage(TKuvoRootObject* context, const TKuvoToken& token) {
    TEvaluationContextGuard guard(context);
    return token.GetStorageText();
  }

  TFormulaWorld w_;
};

TEST_F(StoredFormTest, ConstantsKeepTheirText) {
  TKuvoTokenPtr token;
  EXPECT_EQ(Parse(&w_.proc, "", token), 0);
  EXPECT_EQ(token, nullptr);

  struct Case {
    const char* stored;
    double value;
    const char* written;
  };
  const Case cases[] = {
      {" 2.5|", 2.5, " 2.5|"},
      {" 1,5|", 1.5, " 1.5|"},  // the alternate separator is read and not written again
      {" 1E3|", 1000, " 1E3|"},
      {" 2.50|", 2.5, " 2.50|"},
      {" -0.125|", -0.125, " -0.125|"},
      {" 7", 7, " 7|"},  // the last "|" may be missing
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Parse(&w_.proc, c.stored, token), 0) << c.stored;
    auto* constant = dynamic_cast<TKuvoTokenConst*>(token.get());
    ASSERT_NE(constant, nullptr) << c.stored;
    EXPECT_EQ(constant->GetValue(), c.value) << c.stored;
    EXPECT_EQ(Stream(&w_.proc, *token), c.written) << c.stored;
    EXPECT_EQ(Storage(&w_.proc, *token), c.written) << c.stored;
  }
  for (const char* bad : {" abc|", " |", " 1.2.3|", " 1e|"}) {
    EXPECT_EQ(Parse(&w_.proc, bad, token), kFormulaErrorBadNumber) << bad;
    EXPECT_EQ(token, nullptr) << bad;
  }
}

TEST_F(StoredFormTest, ExampleRoundTrip) {
  TKuvoTokenPtr token;
  ASSERT_EQ(Parse(&w_.proc, "B 2|E@!a|!b||||", token), 0);
  EXPECT_EQ(Stream(&w_.proc, *token), "B 2|E@!a|!b||||");
  EXPECT_EQ(Storage(&w_.proc, *token), "B 2|E@!a|!b||||");
  EXPECT_EQ(test::DisplayText(&w_.proc, *token), "2*(a+b)");
  auto* top = dynamic_cast<TKuvoTokenComplex*>(token.get());
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->GetCode(), kOpMultiply);
  TEvaluationContextGuard guard(&w_.proc);
  EXPECT_EQ(token->Evaluate(), 10);  // a=2, b=3
  // Characters after the first complete token are ignored.
  TKuvoTokenPtr shorter;
  ASSERT_EQ(ParseFormula(" 1|garbage", shorter), 0);
  EXPECT_EQ(shorter->Evaluate(), 1);
}

TEST_F(StoredFormTest, SyntaxErrors) {
  struct Case {
    const char* stored;
    int code;
  };
  const Case cases[] = {
      {"@ 1|", kFormulaErrorSyntax},            // one operand for "+"
      {"@ 1| 2| 3||", kFormulaErrorSyntax},     // three operands for "+"
      {"E|", kFormulaErrorSyntax},              // no operand for "( )"
      {"P 1| 2||", kFormulaErrorSyntax},        // sin with two arguments
      {"?", kFormulaErrorSyntax},               // no token starts with "?"
      {"{ 1|", kFormulaErrorSyntax},            // beyond "z"
      {"@ 1|?||", kFormulaErrorSyntax},         // an operand that fails
      {"@ 1| x||", kFormulaErrorBadNumber},     // the error of the operand is kept
      {"@ 1|!a|", kFormulaErrorNone},           // the closing "|" may be missing at the end
      {"N|", kFormulaErrorNone},                // f_q_convert takes 0 to 100 operands
  };
  for (const auto& c : cases) {
    TKuvoTokenPtr token;
    EXPECT_EQ(Parse(&w_.proc, c.stored, token), c.code) << c.stored;
    EXPECT_EQ(token != nullptr, c.code == 0) << c.stored;
  }
}

TEST_F(StoredFormTest, WithoutContextEveryTextFails) {
  for (const char* text : {" 1|", "!a|", "@ 1| 2||", "#17|4|", "?"}) {
    TKuvoTokenPtr token;
    EXPECT_EQ(ParseFormula(text, token), kFormulaErrorNoContext) << text;
    EXPECT_EQ(token, nullptr);
  }
  TKuvoTokenPtr token;
  EXPECT_EQ(ParseFormula("", token), 0);
}

TEST_F(StoredFormTest, DeepNestingIsRefusedNotACrash) {
  const std::string deep = std::string(5000, 'E') + " 1|" + std::string(5000, '|');
  TKuvoTokenPtr token;
  EXPECT_EQ(Parse(&w_.proc, deep, token), kFormulaErrorSyntax);
  EXPECT_EQ(token, nullptr);
  // As deep as the display form may build: read back.
  const std::string fine = std::string(kMaxFormulaDepth, 'E') + " 1|" + std::string(kMaxFormulaDepth, '|');
  ASSERT_EQ(Parse(&w_.proc, fine, token), 0);
  EXPECT_EQ(Stream(&w_.proc, *token), fine);
}

TEST_F(StoredFormTest, VariablesOfTheContextAreUnqualified) {
  TKuvoTokenVar own("a", &w_.proc);
  TKuvoTokenVar nil_owner("a", nullptr);
  EXPECT_EQ(Stream(&w_.proc, own), "!a|");
  EXPECT_EQ(Stream(&w_.proc, nil_owner), "!a|");
  EXPECT_EQ(Stream(&w_.global, nil_owner), "!a|");

  // Written while another object is the context, the owner is named.
  const std::string guid = GuidToStr(w_.proc.GetGuid());
  EXPECT_EQ(Stream(&w_.global, own), "\"1.3|!a|");
  EXPECT_EQ(Storage(&w_.global, own), "\"" + guid + ".3|!a|");
  for (const std::string& text : {std::string("\"1.3|!a|"), "\"" + guid + ".3|!a|", std::string("\"1,3|!a|")}) {
    TKuvoTokenPtr token;
    ASSERT_EQ(Parse(&w_.global, text, token), 0) << text;
    auto* variable = dynamic_cast<TKuvoTokenVar*>(token.get());
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->GetName(), "a");
    EXPECT_EQ(variable->GetOwner(), &w_.proc);
    EXPECT_EQ(EvaluationContextDepth(), 0u);
  }
  // A reference to the context itself reads as an unqualified name.
  TKuvoTokenPtr token;
  ASSERT_EQ(Parse(&w_.proc, "\"1.3|!a|", token), 0);
  EXPECT_EQ(dynamic_cast<TKuvoTokenVar*>(token.get())->GetOwner(), &w_.proc);
}

TEST_F(StoredFormTest, SameObjectByIdentityIsUnqualified) {
  // Another instance of the same object (same id and kind, another GUID).
  test::TTestParamObject copy(TObjectType::Process, "Proc", 1);
  TKuvoTokenVar variable("a", &w_.proc);
  EXPECT_EQ(Stream(&copy, variable), "!a|");
  EXPECT_EQ(Storage(&copy, variable), "\"" + GuidToStr(w_.proc.GetGuid()) + ".3|!a|");
  copy.SetGuid(w_.proc.GetGuid());
  EXPECT_EQ(Storage(&copy, variable), "!a|");
}

TEST_F(StoredFormTest, ContextParameterWithADotInItsNameKeepsItsName) {
  w_.proc.params.Set("q.r", 6);
  w_.proc.params.Set("r", 7);
  // Written with its owner named, so it never reads as "q"'s parameter "r".
  TKuvoTokenVar own("q.r", &w_.proc);
  ASSERT_EQ(Stream(&w_.proc, own), "\"1.3|!q.r|");
  TKuvoTokenPtr token;
  for (const char* text : {"\"1.3|!q.r|", "!q.r|"}) {
    ASSERT_EQ(Parse(&w_.proc, text, token), 0);
    auto* variable = dynamic_cast<TKuvoTokenVar*>(token.get());
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->GetName(), "q.r");
    EXPECT_EQ(variable->GetOwner(), &w_.proc);
    EXPECT_EQ(Stream(&w_.proc, *token), "\"1.3|!q.r|");
    TEvaluationContextGuard guard(&w_.proc);
    EXPECT_EQ(token->Evaluate(), 6);
  }
  // An older unqualified text without such a parameter: a qualifier that
  // names an object makes a qualified reference; one that names nothing
  // stays part of the name.
  TKuvoTokenVar* variable = nullptr;
  ASSERT_EQ(Parse(&w_.proc, "!Proc.b|", token), 0);
  variable = dynamic_cast<TKuvoTokenVar*>(token.get());
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(variable->GetName(), "b");
  ASSERT_EQ(Parse(&w_.proc, "!Nobody.x|", token), 0);
  variable = dynamic_cast<TKuvoTokenVar*>(token.get());
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(variable->GetName(), "Nobody.x");
  EXPECT_EQ(variable->GetOwner(), &w_.proc);
}

TEST_F(StoredFormTest, OwnerReferencesThatDoNotResolve) {
  TKuvoTokenPtr token;
  EXPECT_EQ(Parse(&w_.proc, "\"999.11|!p|", token), kFormulaErrorNoContext);  // nothing found
  EXPECT_EQ(token, nullptr);
  EXPECT_EQ(Parse(&w_.proc, "\"1.x|!p|", token), kFormulaErrorSyntax);  // unreadable
  EXPECT_EQ(Parse(&w_.proc, "\"|!p|", token), kFormulaErrorSyntax);
  EXPECT_EQ(Parse(&w_.proc, "\"{not a guid}.11|!p|", token), kFormulaErrorSyntax);
  EXPECT_EQ(Parse(&w_.proc, "@ 1|\"999.11|!p||", token), kFormulaErrorNoContext);
  EXPECT_EQ(EvaluationContextDepth(), 0u);
}

TEST_F(StoredFormTest, ObjectReferences) {
  struct Case {
    const char* stored;
    IDataObject* target;
  };
  const Case cases[] = {
      {"#17|400000|", &w_.steel},  // type codes reduce to the kind
      {"#17|4|", &w_.steel},
      {"#51|5|", &w_.mass},
      {"#-1|500001|", w_.mass_units},  // a folder
      {"#-1|5001|", w_.mass_units},    // the old long form of its id
  };
  for (const auto& c : cases) {
    TKuvoTokenPtr token;
    ASSERT_EQ(Parse(&w_.proc, c.stored, token), 0) << c.stored;
    auto* object = dynamic_cast<TKuvoTokenObject*>(token.get());
    ASSERT_NE(object, nullptr) << c.stored;
    EXPECT_EQ(object->GetTarget(), c.target) << c.stored;
    EXPECT_EQ(object->GetOwner(), nullptr);
  }
  // Found nowhere: no token and no error; inside a function the operand is missing.
  TKuvoTokenPtr token;
  EXPECT_EQ(Parse(&w_.proc, "#99|4|", token), 0);
  EXPECT_EQ(token, nullptr);
  ASSERT_EQ(Parse(&w_.proc, "N#99|4|#51|5|#52|5||", token), 0);
  EXPECT_EQ(dynamic_cast<TKuvoTokenComplex*>(token.get())->GetOperandCount(), 2u);
  // Fields that are no numbers raise to the caller.
  EXPECT_THROW(Parse(&w_.proc, "#abc|4|", token), EConvertError);
  EXPECT_THROW(Parse(&w_.proc, "#17|x|", token), EConvertError);
  EXPECT_EQ(EvaluationContextDepth(), 0u);
}

TEST_F(StoredFormTest, ObjectsAndFoldersWrittenByIdAndByGuid) {
  TKuvoTokenObject flow(nullptr, &w_.steel);
  TKuvoTokenObject folder(nullptr, w_.mass_units);
  EXPECT_EQ(Stream(&w_.proc, flow), "#17|4|");
  EXPECT_EQ(Storage(&w_.proc, flow), "#" + GuidToStr(w_.steel.GetGuid()) + "|4|");
  EXPECT_EQ(Stream(&w_.proc, folder), "#-1|500001|");
  EXPECT_EQ(Storage(&w_.proc, folder), "#" + GuidToStr(w_.mass_units->GetGuid()) + "|-1|");
  for (const TKuvoTokenObject* written : {&flow, &folder}) {
    for (const std::string& text : {Stream(&w_.proc, *written), Storage(&w_.proc, *written)}) {
      TKuvoTokenPtr token;
      ASSERT_EQ(Parse(&w_.proc, text, token), 0) << text;
      EXPECT_EQ(dynamic_cast<TKuvoTokenObject*>(token.get())->GetTarget(), written->GetTarget()) << text;
    }
  }
}

TEST_F(StoredFormTest, ObjectsQualifiedByAnInstance) {
  TKuvoTokenObject token_in_instance(w_.inst1, &w_.steel);
  // In the instance's own plan the instance is named by id and type; from
  // elsewhere with its plan in front.
  EXPECT_EQ(Stream(&w_.plan, token_in_instance), "#\"3.3|#17|4|");
  EXPECT_EQ(Stream(&w_.proc, token_in_instance), "#\"10.2.3.3|#17|4|");
  EXPECT_EQ(Storage(&w_.proc, token_in_instance),
            "#\"" + GuidToStr(w_.plan.GetGuid()) + ".2.3.3|#" + GuidToStr(w_.steel.GetGuid()) + "|4|");
  EXPECT_EQ(Stream(w_.inst1, token_in_instance), "#17|4|");  // the instance is the context

  for (TKuvoRootObject* context : std::vector<TKuvoRootObject*>{&w_.plan, &w_.proc}) {
    for (const std::string& text : {Stream(context, token_in_instance), Storage(context, token_in_instance)}) {
      TKuvoTokenPtr token;
      ASSERT_EQ(Parse(context, text, token), 0) << text;
      auto* object = dynamic_cast<TKuvoTokenObject*>(token.get());
      ASSERT_NE(object, nullptr) << text;
      EXPECT_EQ(object->GetOwner(), w_.inst1) << text;
      EXPECT_EQ(object->GetTarget(), &w_.steel) << text;
    }
  }
}

TEST_F(StoredFormTest, GetObjectMapsThroughTheOwner) {
  test::TTestFlow replacement("Steel recycled", 18);
  w_.inst1->replacements[&w_.steel] = &replacement;
  TKuvoTokenObject owned(w_.inst1, &w_.steel);
  TKuvoTokenObject unowned(nullptr, &w_.steel);
  TKuvoTokenObject folder(w_.inst1, w_.mass_units);
  EXPECT_EQ(owned.GetObject(), &replacement);
  EXPECT_EQ(unowned.GetObject(), &w_.steel);  // no context: the target itself
  {
    TEvaluationContextGuard guard(w_.inst1);
    EXPECT_EQ(unowned.GetObject(), &replacement);  // mapped by the context
  }
  {
    TEvaluationContextGuard guard(&w_.proc);
    EXPECT_EQ(unowned.GetObject(), &w_.steel);  // a model object maps to itself
  }
  EXPECT_EQ(folder.GetObject(), w_.mass_units);
}

TEST_F(StoredFormTest, OwnerReferenceTexts) {
  const std::string plan_guid = GuidToStr(w_.plan.GetGuid());
  auto& no_flow = w_.plan.AddFlowInstance(8, nullptr, "loose end");
  auto& end_of_life = w_.plan.AddProcessInstance(9, nullptr, "Disposal");
  end_of_life.end_of_life_kind = 2;
  test::TTestPlan sub_plan("Sub", 11);
  auto& of_sub_plan = w_.plan.AddProcessInstance(12, &sub_plan, "Sub use");

  struct Case {
    TKuvoRootObject* context;
    TKuvoRootObject* object;
    std::string stream;
    std::string guid;
  };
  const Case cases[] = {
      {&w_.plan, &w_.proc, "1.3", GuidToStr(w_.proc.GetGuid()) + ".3"},
      {&w_.plan, &w_.global, "5.11", GuidToStr(w_.global.GetGuid()) + ".11"},
      {&w_.plan, w_.inst1, "3.3", "3.3"},
      {&w_.plan, w_.steel_instance, "7.4", "7.4"},
      {&w_.plan, &no_flow, "8.4", "8.4"},
      {&w_.plan, &end_of_life, "9.-2", "9.-2"},
      {&w_.plan, &of_sub_plan, "12.2", "12.2"},
      {&w_.proc, w_.inst1, "10.2.3.3", plan_guid + ".2.3.3"},
      {w_.inst1, w_.steel_instance, "10.2.7.4", plan_guid + ".2.7.4"},
      {&w_.proc, &no_flow, "10.2.8.400000", plan_guid + ".2.8.4"},
      {nullptr, w_.inst1, "10.2.3.3", plan_guid + ".2.3.3"},
  };
  for (const auto& c : cases) {
    TEvaluationContextGuard guard(c.context);
    EXPECT_EQ(ObjectReferenceStreamText(c.object), c.stream) << c.stream;
    EXPECT_EQ(ObjectReferenceGuidText(c.object), c.guid) << c.stream;
  }
  EXPECT_EQ(ObjectReferenceStreamText(nullptr), "");
}

TEST_F(StoredFormTest, ResolvingOwnerReferences) {
  // Another plan whose process instance 10 must not be taken for plan 10.
  test::TTestPlan other_plan("PlanB", 20);
  w_.cache.Add(&other_plan);
  auto& decoy = other_plan.AddProcessInstance(10, &w_.proc, "Decoy");
  const std::string plan_guid = GuidToStr(w_.plan.GetGuid());

  struct Case {
    TKuvoRootObject* context;
    std::string text;
    TKuvoRootObject* expected;
  };
  const Case cases[] = {
      {&w_.plan, "3.3", w_.inst1},                  // an instance of the context plan
      {&w_.plan, "7.4", w_.steel_instance},
      {&w_.plan, "3,3", w_.inst1},                  // commas read as dots
      {w_.inst1, "10.2", &w_.plan},                 // the instance's own plan
      {w_.inst1, plan_guid + ".2", &w_.plan},
      {w_.steel_instance, "3.3", w_.inst1},         // an instance of the context's plan
      {&w_.proc, "5.11", &w_.global},               // through the object cache
      {&w_.plan, "5.11", &w_.global},
      {&w_.proc, GuidToStr(w_.global.GetGuid()) + ".11", &w_.global},
      {&w_.proc, "10.2.3.3", w_.inst1},             // plan and instance
      {&w_.proc, plan_guid + ".2.3.3", w_.inst1},
      {&w_.proc, "10.2.7.400000", w_.steel_instance},
      {&other_plan, "10.2.3.3", w_.inst1},          // four parts: the first two name a plan
      {&other_plan, "10.3", &decoy},
      {&w_.proc, "10.2.99.3", nullptr},
      {&w_.proc, "99.3", nullptr},
  };
  for (const auto& c : cases) {
    TEvaluationContextGuard guard(c.context);
    SetFormulaErrorCode(0);
    EXPECT_EQ(ResolveObjectReferenceText(c.text), c.expected) << c.text;
    EXPECT_EQ(FormulaErrorCode(), 0) << c.text;
  }
  for (const char* bad : {"", "1", "1.x", "{bad}.3", "10.2.3.x"}) {
    TEvaluationContextGuard guard(&w_.proc);
    SetFormulaErrorCode(0);
    TKuvoRootObject* found = ResolveObjectReferenceText(bad);
    EXPECT_EQ(FormulaErrorCode(), kFormulaErrorSyntax) << bad;
    if (std::string_view(bad) != "10.2.3.x") {
      EXPECT_EQ(found, nullptr) << bad;  // else: the plan found before
    }
  }
}

// Counts what a token visitor sees.
class TCountingVisitor : public IDataModelTokenVisitor {
 public:
  void Process(IChangeTrackedObj*) override {}
  void Process(IMathFormulaToken* token) override {
    ++tokens;
    if (token->IsVariable()) ++variables;
  }
  std::string GetResultAsString() const override { return {}; }
  int tokens = 0;
  int variables = 0;
};

TEST_F(StoredFormTest, VisitorsAndLiveCounts) {
  const int32_t complex_before = TKuvoTokenComplex::LiveCount();
  const int32_t variables_before = TKuvoTokenVar::LiveCount();
  {
    TKuvoTokenPtr token;
    ASSERT_EQ(Parse(&w_.proc, "B 2|E@!a|!b||||", token), 0);
    EXPECT_EQ(TKuvoTokenComplex::LiveCount(), complex_before + 3);
    EXPECT_EQ(TKuvoTokenVar::LiveCount(), variables_before + 2);
    TCountingVisitor visitor;
    token->Accept(&visitor);
    EXPECT_EQ(visitor.tokens, 6);
    EXPECT_EQ(visitor.variables, 2);
    EXPECT_THROW(token->Accept(nullptr), EArgumentException);
  }
  EXPECT_EQ(TKuvoTokenComplex::LiveCount(), complex_before);
  EXPECT_EQ(TKuvoTokenVar::LiveCount(), variables_before);
}

}  // namespace
}  // namespace formula_token_test
}  // namespace kuvo
