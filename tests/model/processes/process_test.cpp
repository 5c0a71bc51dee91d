// Processes: the base's indexed properties and its JSON keys, defaults,
// exchanges, the LCWE alias, evaluation of parameters, quotes and
// specifications (formulas kept when the dynamic flow type does not use
// them), the dynamic conversion context, copying, replacing flows, display
// texts, the change comparison and the affected-by questions.
#include "model/processes/process.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/json_adapter.h"
#include "model/core/change_report.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_parser.h"
#include "model/params/object_parameter.h"
#include "model/processes/register_process_classes.h"
#include "platform/json/json_value.h"

namespace kuvo {
namespace process_test {
namespace {

TKuvoTokenPtr Parse(TKuvoRootObject* context, const std::string& text) {
  TEvaluationContextGuard guard(context);
  TKuvoTokenPtr token;
  EXPECT_EQ(ParseInfixFormula(text, token), 0) << text;
  return token;
}

// Flows A (id 1), B (id 2) and P (id 3, dynamic into Q, factor 4 stored);
// a process whose exchanges the test fills.
class ProcessTest : public ::testing::Test {
 protected:
  ProcessTest() {
    RegisterProcessClasses();
    int32_t id = 1;
    for (TFlow* flow : {&a, &b, &p}) {
      flow->SetId(id);
      flow->SetName(std::string(1, "ABP"[id - 1]));
      ++id;
    }
    q.SetId(10);
    q.SetName("Q");
    auto conversion = std::make_unique<TFlowQuantityConversion>(&p, &q, 4.0);
    conversion->SetDynamic(true);
    p.AddConversion(std::move(conversion));
    a.AddConversion(std::make_unique<TFlowQuantityConversion>(&a, &q, 7.0));
  }

  TInOutput* AddExchange(TProcess& process, bool input, TFlow& flow, double amount, int32_t classification = 0,
                         TObjectParameter* parameter = nullptr) {
    auto exchange = std::make_unique<TInOutput>(&flow, amount, classification, parameter);
    process.GetIOs().GetList(input).Add(exchange.get());
    return exchange.release();
  }
  TObjectParameter& AddParameter(TProcess& process, const std::string& name, double value) {
    auto parameter = std::make_unique<TObjectParameter>(name);
    parameter->SetValue(value);
    parameter->SetEvaluationState(kParamStateUpToDate);
    TObjectParameter& result = *parameter;
    process.AddParameter(std::move(parameter));
    return result;
  }

  TQuantity q;  // outlives the flows, whose conversions leave it
  TFlow a, b, p;
  TProcess process;
};

// ---- Process base ----

TEST_F(ProcessTest, NewProcessHasItsDefaults) {
  const int year = DecodeDateTime(Now()).Year;
  EXPECT_EQ(process.GetIntProperty(kProcYear), year);
  EXPECT_EQ(process.GetIntProperty(kProcLCWEYear), year);
  for (int32_t i = 2; i < kProcessIntPropertyCount; ++i) EXPECT_EQ(process.GetIntProperty(i), 0) << i;
  for (int32_t i = 0; i < kProcessStringPropertyCount; ++i) EXPECT_EQ(process.GetStringProperty(i), "") << i;
  EXPECT_DOUBLE_EQ(process.GetLCWEFactor(), 1.0);
  EXPECT_EQ(process.GetDynamicFlowType(), 0);
  EXPECT_EQ(process.GetDFSpecCount(), 0);
  EXPECT_EQ(process.GetDFSpecList(), nullptr);
  EXPECT_EQ(process.GetUtilQuoteCount(), 0);
  EXPECT_EQ(process.GetObjectClass(), TObjectType::Process);
  EXPECT_EQ(process.GetStorageRank(), kStorageRankProcess);
  EXPECT_EQ(process.GetStringPropertyCount(), 41);
  EXPECT_EQ(process.GetIntPropertyCount(), 12);
  EXPECT_EQ(process.GetObjectPropertyCount(), 18);
}

TEST_F(ProcessTest, TextPropertiesAreRightTrimmedAndTheDiagramListSplitsLines) {
  process.SetStringProperty(kProcComment, "note  ");
  EXPECT_EQ(process.GetStringProperty(kProcComment), "note");
  process.SetStringProperty(kProcFlowDiagrams, "a.png\r\nb.png\r\n");
  ASSERT_EQ(process.GetFlowDiagrams().size(), 2u);
  EXPECT_EQ(process.GetFlowDiagrams()[1], "b.png");
  EXPECT_EQ(process.GetStringProperty(kProcFlowDiagrams), "a.png\r\nb.png\r\n");
  process.SetIntProperty(7, -12345);
  EXPECT_EQ(process.GetIntProperty(7), -12345);
  EXPECT_THROW(process.GetIntProperty(12), Exception);
  EXPECT_THROW(process.SetStringProperty(41, "x"), Exception);
}

TEST_F(ProcessTest, BaseJsonWritesEmptyArraysAndReadsDefaults) {
  process.SetIntProperty(11, 1);
  process.SetStringProperty(kProcNation, "DE");
  auto out = TJSONObjectSOAdapter::Create();
  process.TBasicProcess::WriteToJSON(*out);
  const TJsonValue& value = out->Value();
  ASSERT_TRUE(value.Get("flowDiagramFilenames").IsArray());
  EXPECT_EQ(value.Get("flowDiagramFilenames").Count(), 0u);
  ASSERT_TRUE(value.Get("reviews").IsArray());
  EXPECT_EQ(out->GetString("nation", "?"), "DE");
  EXPECT_EQ(out->GetInteger("infrastructureProcess", -1), 1);

  // No "year": 0; no "infrastructureProcess": kept; diagrams appended twice.
  auto in = TJSONObjectSOAdapter::CreateFrom(
      TJsonValue::Parse(R"({"processType": 3, "flowDiagramFilenames": ["file:///data/x.png"], "comment": 5})"));
  TProcess target;
  target.SetIntProperty(11, 7);
  target.SetStringProperty(kProcComment, "old");
  target.TBasicProcess::ReadFromJSON(*in);
  target.TBasicProcess::ReadFromJSON(*in);
  EXPECT_EQ(target.GetIntProperty(kProcYear), 0);
  EXPECT_EQ(target.GetIntProperty(kProcType), 3);
  EXPECT_EQ(target.GetIntProperty(11), 7);
  EXPECT_EQ(target.GetStringProperty(kProcComment), "");  // wrong kind reads as missing
  EXPECT_EQ(target.GetFlowDiagrams().size(), 2u);
}

TEST_F(ProcessTest, AssignCopiesBaseFieldsUnlessTheTargetIsAStub) {
  process.SetIntProperty(kProcType, 4);
  process.SetStringProperty(kProcAdditions, "more");
  TProcess copy;
  copy.Assign(&process);
  EXPECT_EQ(copy.GetIntProperty(kProcType), 4);
  EXPECT_EQ(copy.GetStringProperty(kProcAdditions), "more");
  TProcess stub;
  stub.SetStub(true);
  stub.Assign(&process);
  EXPECT_EQ(stub.GetStringProperty(kProcAdditions), "");
}

// ---- Exchanges, alias, display ----

TEST_F(ProcessTest, ExchangeQuestions) {
  AddExchange(process, true, a, 2.0, 1);
  AddExchange(process, false, b, -1.0, 2);
  EXPECT_TRUE(process.HasExchange(&a, true, TIOType::iotValuable));
  EXPECT_FALSE(process.HasExchange(&a, false, TIOType::iotPlain));
  EXPECT_TRUE(process.HasExchange(&b, false, TIOType::iotSecondary));
  EXPECT_FALSE(process.HasExchange(&b, false, TIOType::iotValuable));
  EXPECT_TRUE(process.HasNegativeAmount());
  EXPECT_EQ(process.CountMarkedExchanges(true, true, true), 1);
  auto copy = process.CopyIOList(true, TIOType::iotPlain);
  ASSERT_EQ(copy->Count(), 1);
  EXPECT_EQ((*copy)[0]->GetFlow(), &a);
  copy->ClearList(true);
}

TEST_F(ProcessTest, AliasSetsTheFactorAndFollowsEvaluation) {
  TObjectParameter& alias = AddParameter(process, "L", 3.0);
  process.SetLCWEAlias(&alias);
  EXPECT_DOUBLE_EQ(process.GetLCWEFactor(), 3.0);
  process.SetParameterValue("L", 4.0);
  process.EvaluateParameters();
  EXPECT_DOUBLE_EQ(process.GetLCWEFactor(), 4.0);
}

TEST_F(ProcessTest, DisplayNameAndHint) {
  process.SetName("Steel");
  process.SetStringProperty(kProcNation, "DE");
  process.SetStringProperty(kProcDataSource, "X");
  EXPECT_EQ(process.GetDisplayName(), "DE: Steel X <u-so>");
  process.SetIntProperty(kProcType, 2);
  EXPECT_EQ(process.GetDisplayName(), "DE: Steel X");

  process.SetStringProperty(kProcTreatmentStandards, "TS");
  process.SetStringProperty(kProcMixTypes, std::string(50, 'm'));
  const std::string separator = "<font color=\"clblack\"> | </font>";
  EXPECT_EQ(process.GetHint(false), "TS" + separator + std::string(40, 'm') + "...");
  EXPECT_EQ(process.GetHint(true), "TS|" + std::string(50, 'm'));
}

// ---- Dynamic conversions ----

TEST_F(ProcessTest, DynamicConversionFactorComesFromTheSpecification) {
  AddExchange(process, false, p, 2.0, 1);
  process.AddDFSpec(std::make_unique<TDFSpec>(&p, &q, 10.0));
  EXPECT_DOUBLE_EQ(process.GetDynamicConversionFactor(&p, &q), 5.0);
  // Not dynamic: the stored factor; nil arguments: 0.
  EXPECT_DOUBLE_EQ(process.GetDynamicConversionFactor(&a, &q), 7.0);
  EXPECT_DOUBLE_EQ(process.GetDynamicConversionFactor(nullptr, &q), 0.0);
  EXPECT_DOUBLE_EQ(process.GetDynamicConversionFactor(&b, &q), 0.0);
  // The flow asks the process as its conversion context (mode 1).
  bool mixed = false;
  EXPECT_DOUBLE_EQ(p.GetConversionFactor(&q, nullptr, mixed, &process, 1, nullptr), 5.0);
  EXPECT_DOUBLE_EQ(p.GetConversionFactor(&q, nullptr, mixed, nullptr, 1, nullptr), 4.0);
}

TEST_F(ProcessTest, DynamicConversionWithoutSpecificationUsesTheStoredFactorForTypeZero) {
  AddExchange(process, false, p, 2.0, 1);
  // Type 0: CalcDynamicFlowAmount gives factor x output amount = 8; / 2.
  EXPECT_DOUBLE_EQ(process.GetDynamicConversionFactor(&p, &q), 4.0);
}

TEST_F(ProcessTest, MarkedInputSumsAndDynamicQuestions) {
  AddExchange(process, true, a, 2.0, 1);
  AddExchange(process, true, b, 5.0, 0);
  EXPECT_DOUBLE_EQ(process.SumMarkedInputsInQuantity(&q), 14.0);
  EXPECT_FALSE(process.HasDynamicMarkedInput(&q));
  AddExchange(process, true, p, 1.0, 1);
  EXPECT_TRUE(process.HasDynamicMarkedInput(&q));
}

// The user's formulas stay when the type does not use them.
TEST_F(ProcessTest, EvaluationKeepsFormulasTheTypeDoesNotUse) {
  AddExchange(process, false, p, 2.0, 1);
  process.AddUtilQuote(std::make_unique<TUtilquote>(&a, 0.0, Parse(&process, "2*3")));
  process.AddDFSpec(std::make_unique<TDFSpec>(&p, &q, 0.0, Parse(&process, "5+5")));

  process.EvaluateParameters();  // type 0: quote 1, formula kept; dfs by its formula
  EXPECT_DOUBLE_EQ(process.GetUtilQuote(0)->GetValue(), 1.0);
  EXPECT_TRUE(process.GetUtilQuote(0)->HasFormula());
  EXPECT_DOUBLE_EQ(process.GetDFSpec(0)->GetValue(), 10.0);

  process.SetDynamicFlowType(4);  // dfs from the exchanges, formula kept
  process.EvaluateParameters();
  ASSERT_EQ(process.GetDFSpecCount(), 1);
  EXPECT_DOUBLE_EQ(process.GetDFSpec(0)->GetValue(), 8.0);
  EXPECT_TRUE(process.GetDFSpec(0)->HasFormula());

  process.SetDynamicFlowType(1);
  process.EvaluateParameters();
  EXPECT_DOUBLE_EQ(process.GetUtilQuote(0)->GetValue(), 6.0);
  EXPECT_DOUBLE_EQ(process.GetDFSpec(0)->GetValue(), 10.0);
}

// ---- Copy and replacement ----

TEST_F(ProcessTest, AssignDropsStaticSpecificationsAndRebindsExchanges) {
  TObjectParameter& k = AddParameter(process, "k", 2.0);
  AddExchange(process, true, a, 1.5, 1, &k);
  process.AddDFSpec(std::make_unique<TDFSpec>(&p, &q, 1.0));
  process.AddDFSpec(std::make_unique<TDFSpec>(&a, &q, 1.0));  // a's conversion is not dynamic
  process.AddLCWT(std::make_unique<TLCWT>(&a, 1.0));
  process.AddLCWT(std::make_unique<TLCWT>(&b));  // empty: not copied

  TProcess copy;
  copy.Assign(&process);
  ASSERT_EQ(copy.GetDFSpecCount(), 1);
  EXPECT_EQ(copy.GetDFSpec(0)->GetFlow(), &p);
  ASSERT_EQ(copy.GetInputs().Count(), 1);
  TObjectParameter* bound = copy.GetInputs()[0]->GetParameter();
  ASSERT_NE(bound, nullptr);
  EXPECT_NE(bound, &k);
  EXPECT_EQ(bound, copy.FindParameter("k"));
  EXPECT_EQ(copy.GetLCWTCount(), 1);
}

TEST_F(ProcessTest, ReplacingAFlowMergesExchangesAndLCWTEntries) {
  AddExchange(process, true, a, 1.0);
  AddExchange(process, true, b, 2.0);
  process.AddLCWT(std::make_unique<TLCWT>(&a, 1.0, 0, 0, 10.0));
  process.AddLCWT(std::make_unique<TLCWT>(&b, 2.0, 0, 0, 20.0));
  process.ReplaceReference(&a, &b, 0);
  ASSERT_EQ(process.GetInputs().Count(), 1);
  EXPECT_EQ(process.GetInputs()[0]->GetFlow(), &b);
  EXPECT_DOUBLE_EQ(process.GetInputs()[0]->GetAmount(), 3.0);
  ASSERT_EQ(process.GetLCWTCount(), 1);
  EXPECT_EQ(process.GetLCWT(0)->GetFlow(), &b);
  EXPECT_DOUBLE_EQ(process.GetLCWT(0)->GetAmount(), 3.0);
  EXPECT_DOUBLE_EQ(process.GetLCWT(0)->GetAmountExt(), 30.0);
  EXPECT_TRUE(process.UsesObject(&b, 0));
  EXPECT_FALSE(process.UsesObject(&a, 0));
}

// ---- Comparison ----

TEST_F(ProcessTest, ComparisonOfExchanges) {
  AddExchange(process, true, a, 1.0)->SetComment("new");
  AddExchange(process, false, b, 2.0);
  TProcess other;
  other.Assign(&process);
  other.GetInputs()[0]->SetComment("old");
  {
    TKuvoChangeReport report;
    process.CompareTo(other, report);
    EXPECT_TRUE(report.FDataChanged);
    EXPECT_FALSE(report.HasChangedReferences());
    ASSERT_EQ(report.GetDetails().Count(), 2);  // section "Inputs", then the line
    EXPECT_EQ(report.GetDetails()[0].GetItemName(), "Inputs");
    EXPECT_EQ(report.GetDetails()[1].GetItemName(), "A");
    EXPECT_EQ(report.FChangedObject, &process);
  }
  other.GetInputs()[0]->SetComment("new");
  other.GetOutputs()[0]->SetAmount(3.0);
  AddExchange(other, true, p, 1.0);
  {
    TKuvoChangeReport report;
    process.CompareTo(other, report);
    EXPECT_FALSE(report.FDataChanged);
    ASSERT_EQ(report.GetChangedReferences().Count(), 2);
    bool saw_not_present = false;
    for (const TKuvoChangeDetail& detail : report.GetDetails())
      if (detail.GetItemName() == "P") saw_not_present = detail.GetOldValue() == "not present";
    EXPECT_TRUE(saw_not_present);
  }
}

TEST_F(ProcessTest, OneMoreQuoteIsADynamicChangeWithoutDetail) {
  TProcess other;
  other.Assign(&process);
  process.AddUtilQuote(std::make_unique<TUtilquote>(&a, 1.0));
  TKuvoChangeReport report;
  process.CompareTo(other, report);
  EXPECT_TRUE(report.FVariableQuantitiesChanged);
  EXPECT_TRUE(report.GetDetails().IsEmpty());

  TKuvoChangeReport about_a;
  about_a.FVariableQuantitiesChanged = true;
  about_a.FChangedObject = &a;
  EXPECT_TRUE(process.IsAffectedBy(about_a));
  about_a.FChangedObject = &b;
  EXPECT_FALSE(process.IsAffectedBy(about_a));
}

TEST_F(ProcessTest, ConversionChangesReachOnlyDynamicTypes) {
  AddExchange(process, true, a, 1.0, 1);
  AddExchange(process, false, p, 1.0, 1);
  TKuvoChangeReport report;
  report.FCompletelyChanged = true;
  report.FChangedObject = &a;
  EXPECT_FALSE(process.IsAffectedByConversionChange(report));
  process.SetDynamicFlowType(2);
  EXPECT_TRUE(process.IsAffectedByConversionChange(report));
  report.FChangedObject = &p;  // an output of IO type 1 always
  process.SetDynamicFlowType(0);
  EXPECT_TRUE(process.IsAffectedByConversionChange(report));
  report.FCompletelyChanged = false;
  EXPECT_FALSE(process.IsAffectedByConversionChange(report));
}

}  // namespace
}  // namespace process_test
}  // namespace kuvo
