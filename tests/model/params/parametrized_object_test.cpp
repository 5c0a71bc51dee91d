// Parametrised model objects: lazy evaluation and its states, cycles (read
// as stored values, cut by CheckFormulaReferences), the comparison into a
// change report, the JSON and stream forms, copies, value transfers, and
// formulas that name the parameters of a global parameter set.
#include "model/params/parametrized_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "formula_test_objects.h"
#include "foundation/errors.h"
#include "foundation/json_adapter.h"
#include "model/core/change_report.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_eval.h"
#include "model/params/formula_parser.h"
#include "model/params/global_param.h"
#include "support/model_stream.h"
#include "support/param_owner.h"

namespace kuvo {
namespace parametrized_object_test {
namespace {

using test::LinesOf;
using test::ReadInto;
using test::StreamOf;
using test::TCapturedMessages;
using test::TFormulaTestCache;
using test::TTestParamOwner;
using test::WriteStream;

std::unique_ptr<TObjectParameter> Free(const std::string& name, double value, uint8_t state = 2) {
  auto parameter = std::make_unique<TObjectParameter>(name);
  parameter->SetValue(value);
  parameter->SetEvaluationState(state);
  return parameter;
}

// A formula parameter parsed from display text in the owner's context.
TObjectParameter& AddFormula(TParametrizedKuvoObject& owner, const std::string& name, const std::string& text,
                             double stored = 0, uint8_t state = 1) {
  auto parameter = Free(name, stored, state);
  TKuvoTokenPtr token;
  {
    TEvaluationContextGuard guard(&owner);
    EXPECT_EQ(ParseInfixFormula(text, token), 0) << text;
  }
  parameter->SetFormula(std::move(token));
  TObjectParameter& result = *parameter;
  owner.AddParameter(std::move(parameter));
  return result;
}

std::string FormulaText(TParametrizedKuvoObject& owner, const std::string& name) {
  TEvaluationContextGuard guard(&owner);
  const TObjectParameter* parameter = owner.FindParameter(name);
  return parameter != nullptr && parameter->GetFormula() != nullptr ? parameter->GetFormula()->GetText() : "";
}

std::vector<std::tuple<std::string, std::string, std::string, int32_t>> Lines(const TKuvoChangeReport& report) {
  std::vector<std::tuple<std::string, std::string, std::string, int32_t>> lines;
  for (const TKuvoChangeDetail& detail : report.GetDetails())
    lines.emplace_back(detail.GetItemName(), detail.GetOldValue(), detail.GetNewValue(), detail.GetLevel());
  return lines;
}

class ParametrizedObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { SetWarnOnDivByZero(false); }
  void TearDown() override {
    EXPECT_EQ(EvaluationContextDepth(), 0u);
    SetFormulaProblemCollection(false);
    SetWarnOnDivByZero(true);
  }

  TFormulaTestCache cache_;
  TCapturedMessages messages_;
};

// ---- Values and states ----

TEST_F(ParametrizedObjectTest, GetParameterValueReadsFreeValuesAndEvaluatesFormulasOnce) {
  TTestParamOwner owner;
  owner.AddParameter(Free("x", 2, 1));
  TObjectParameter& y = AddFormula(owner, "y", "x*3", 0, 1);
  EXPECT_EQ(owner.GetParameterValue("unknown"), 0);
  EXPECT_EQ(owner.GetParameterValue("X"), 2);  // free: in any state, any case
  {
    TEvaluationContextGuard guard(&owner);
    EXPECT_EQ(owner.GetParameterValue("y"), 6);
  }
  EXPECT_EQ(y.GetEvaluationState(), kParamStateUpToDate);
  // Up to date: the stored value, even when it no longer fits.
  owner.FindParameter("x")->SetValue(5);
  EXPECT_EQ(owner.GetParameterValue("y"), 6);
}

TEST_F(ParametrizedObjectTest, SetParameterValueMarksOnlyRealChanges) {
  TTestParamOwner owner;
  owner.AddParameter(Free("x", 2));
  owner.SetParameterValue("x", 2);
  EXPECT_EQ(owner.FindParameter("x")->GetEvaluationState(), kParamStateUpToDate);
  owner.SetParameterValue("x", 3);
  EXPECT_EQ(owner.FindParameter("x")->GetEvaluationState(), kParamStateChanged);
  EXPECT_EQ(owner.FindParameter("x")->GetValue(), 3);

  owner.FindParameter("x")->SetEvaluationState(kParamStateUpToDate);
  owner.SetParameterValue("x", std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(owner.FindParameter("x")->GetEvaluationState(), kParamStateChanged);
  owner.FindParameter("x")->SetEvaluationState(kParamStateUpToDate);
  owner.SetParameterValue("x", std::numeric_limits<double>::quiet_NaN());  // NaN differs from NaN
  EXPECT_EQ(owner.FindParameter("x")->GetEvaluationState(), kParamStateChanged);

  owner.SetParameterValue("New", 7);
  ASSERT_NE(owner.FindParameter("new"), nullptr);
  EXPECT_TRUE(owner.FindParameter("new")->IsFree());
  EXPECT_EQ(owner.FindParameter("new")->GetValue(), 7);
  EXPECT_EQ(owner.FindParameter("new")->GetEvaluationState(), kParamStateChanged);
}

TEST_F(ParametrizedObjectTest, UpdateThenEvaluateComputesExactlyWhatDependsOnTheChange) {
  TTestParamOwner owner;
  owner.AddParameter(Free("x", 2));
  TObjectParameter& y = AddFormula(owner, "y", "x*3", 6, 2);
  TObjectParameter& z = AddFormula(owner, "z", "7", 7, 2);
  TObjectParameter& w = AddFormula(owner, "w", "y+1", 7, 2);  // depends on x through y
  owner.SetParameterValue("x", 3);
  owner.UpdateParameterStates();
  EXPECT_EQ(y.GetEvaluationState(), kParamStateChanged);
  EXPECT_EQ(w.GetEvaluationState(), kParamStateChanged);
  EXPECT_EQ(z.GetEvaluationState(), kParamStateUpToDate);
  EXPECT_EQ(owner.FindParameter("x")->GetEvaluationState(), kParamStateChanged);  // free: kept

  z.SetValue(-1);  // up to date: not recomputed
  owner.EvaluateParameters();
  EXPECT_EQ(y.GetValue(), 9);
  EXPECT_EQ(w.GetValue(), 10);
  EXPECT_EQ(z.GetValue(), -1);
  for (TObjectParameter* parameter : owner.GetParameters())
    EXPECT_EQ(parameter->GetEvaluationState(), kParamStateUpToDate) << parameter->GetName();
}

TEST_F(ParametrizedObjectTest, UpdatingStatesOfACycleWarnsOnceAndMarksBothChanged) {
  TTestParamOwner owner;
  owner.SetName("Loop");
  TObjectParameter& a = AddFormula(owner, "a", "b+1", 0, 2);
  TObjectParameter& b = AddFormula(owner, "b", "a+1", 0, 2);
  owner.UpdateParameterStates();
  EXPECT_EQ(a.GetEvaluationState(), kParamStateChanged);
  EXPECT_EQ(b.GetEvaluationState(), kParamStateChanged);
  ASSERT_EQ(messages_.texts.size(), 1u);
  EXPECT_EQ(messages_.texts[0], "Invalid cross reference!\r\n\"Loop\".b");
}

TEST_F(ParametrizedObjectTest, CyclesReadStoredValuesInsteadOfRecursing) {
  TTestParamOwner owner;
  TObjectParameter& a = AddFormula(owner, "a", "b+1");
  TObjectParameter& b = AddFormula(owner, "b", "a+1");
  owner.EvaluateParameters();
  EXPECT_EQ(a.GetValue(), 3);
  EXPECT_EQ(b.GetValue(), 2);

  TTestParamOwner self;
  TObjectParameter& s = AddFormula(self, "a", "a+1", 5, 1);
  self.EvaluateParameters();
  EXPECT_EQ(s.GetValue(), 7);
}

TEST_F(ParametrizedObjectTest, CheckFormulaReferencesRenamesTheClosingVariableReportsOnceAndStores) {
  SetFormulaProblemCollection(true);
  TTestParamOwner owner;
  owner.SetName("Steel making");
  TObjectParameter& a = AddFormula(owner, "a", "a+1", 5, 1);
  AddFormula(owner, "u", "v+1");
  AddFormula(owner, "v", "u*2");
  AddFormula(owner, "ok", "2*3");
  owner.CheckFormulaReferences();

  EXPECT_EQ(FormulaText(owner, "a"), "xxxaxxx+1");
  EXPECT_EQ(FormulaText(owner, "v"), "xxxuxxx*2");
  EXPECT_EQ(FormulaText(owner, "u"), "v+1");
  EXPECT_EQ(FormulaText(owner, "ok"), "2*3");
  ASSERT_NE(FormulaProblemList(), nullptr);
  ASSERT_EQ(FormulaProblemList()->size(), 2u);  // one line per cycle
  EXPECT_NE((*FormulaProblemList())[0].find(".a: Invalid cross reference!"), std::string::npos);
  EXPECT_NE((*FormulaProblemList())[1].find(".u: Invalid cross reference!"), std::string::npos);
  for (TObjectParameter* parameter : owner.GetParameters())
    EXPECT_EQ(parameter->GetEvaluationState(), kParamStateUpToDate);
  // Stored once, without comparison.
  ASSERT_EQ(cache_.saves.size(), 1u);
  EXPECT_EQ(cache_.saves[0].Object, &owner);
  EXPECT_EQ(cache_.saves[0].Mode, 0);

  // The renamed variable names nothing: a = 0 + 1 from now on.
  owner.SetParameterStates(kParamStateChanged);
  owner.EvaluateParameters();
  EXPECT_EQ(a.GetValue(), 1);

  // Nothing left to repair: no second save.
  owner.CheckFormulaReferences();
  EXPECT_EQ(cache_.saves.size(), 1u);
}

TEST_F(ParametrizedObjectTest, FormulaErrorsKeepTheValueAndWarnOnlyWhereAsked) {
  TTestParamOwner owner;
  owner.AddParameter(Free("zero", 0));
  TObjectParameter& d = AddFormula(owner, "d", "1/zero", 5, 1);
  owner.EvaluateParameters();
  EXPECT_EQ(d.GetValue(), 0);
  EXPECT_EQ(d.GetEvaluationState(), kParamStateUpToDate);
  EXPECT_TRUE(messages_.texts.empty());

  SetWarnOnDivByZero(true);
  owner.SetName("Owner");
  d.SetEvaluationState(kParamStateChanged);
  owner.EvaluateParameters();
  ASSERT_EQ(messages_.texts.size(), 1u);
  EXPECT_EQ(messages_.texts[0], "Error: Division by zero.\r\nOwner: d = 1/zero");
}

TEST_F(ParametrizedObjectTest, ChangeReportsClearStatesThroughTheInterface) {
  TTestParamOwner owner;
  AddFormula(owner, "y", "2", 0, 1);
  owner.AddParameter(Free("x", 1, 1));
  IParametrizedObject& as_interface = owner;
  as_interface.SetParameterStates(kParamStateUpToDate);
  for (TObjectParameter* parameter : owner.GetParameters())
    EXPECT_EQ(parameter->GetEvaluationState(), kParamStateUpToDate);

  TChangeReports reports;
  auto report = std::make_unique<TKuvoChangeReport>();
  report->FChangedObject = &owner;
  report->GetChangedParameterNames().push_back("x");
  owner.SetParameterStates(kParamStateChanged);
  reports.Add(std::move(report));
  reports.Clear();
  for (TObjectParameter* parameter : owner.GetParameters())
    EXPECT_EQ(parameter->GetEvaluationState(), kParamStateUpToDate);
}

// ---- Comparison ----

TEST_F(ParametrizedObjectTest, CompareToListsRemovedNewAndChangedParametersInNameOrder) {
  TTestParamOwner stored;
  stored.AddParameter(Free("a", 1));
  stored.AddParameter(Free("b", 2));
  stored.AddParameter(Free("d", 4));
  TTestParamOwner edited;
  edited.AddParameter(Free("b", 2));
  edited.AddParameter(Free("c", 3));
  AddFormula(edited, "d", "2*2", 4, 2);  // only gained a formula

  TKuvoChangeReport report;
  stored.CompareTo(edited, report);
  EXPECT_EQ(report.GetChangedParameterNames(), (TParameterNameList{"a", "c", "d"}));
  EXPECT_EQ(report.GetFormulaChangedParameterNames(), (TParameterNameList{"d"}));
  EXPECT_EQ(report.FChangedObject, &stored);
  EXPECT_EQ(report.FParameterRenames, nullptr);
  const auto lines = Lines(report);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::make_tuple(std::string("Parameter"), std::string(), std::string(), 0));
  EXPECT_EQ(lines[1],
            std::make_tuple(std::string("a"), std::string("a\t\t1\t\t\t0 %\t"), std::string("not present"), 1));
  EXPECT_EQ(lines[2],
            std::make_tuple(std::string("c"), std::string("not present"), std::string("c\t\t3\t\t\t0 %\t"), 1));
  EXPECT_EQ(lines[3], std::make_tuple(std::string("d"), std::string("d\t\t4\t\t\t0 %\t"),
                                      std::string("d\t2*2\t4\t\t\t0 %\t"), 1));
}

TEST_F(ParametrizedObjectTest, CompareToReportsVersionsAndLeavesNoEmptySection) {
  TTestParamOwner stored;
  stored.AddParameter(Free("a", 1));
  stored.SetVersion(10203);
  auto edited = stored.Clone();
  static_cast<TTestParamOwner&>(*edited).SetVersion(10204);
  TKuvoChangeReport report;
  stored.CompareTo(*edited, report);
  EXPECT_TRUE(report.FDataChanged);
  EXPECT_FALSE(report.HasChangedParameters());
  const auto lines = Lines(report);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            std::make_tuple(std::string("Version"), std::string("000.010.203"), std::string("000.010.204"), 0));
  for (const auto& line : lines) EXPECT_NE(std::get<0>(line), "Parameter");
  EXPECT_EQ(VersionText(10203), "000.010.203");
}

// ---- Forms ----

TEST_F(ParametrizedObjectTest, JsonLeavesOutUnnamedParametersAndReadsFreeParameters) {
  TTestParamOwner owner;
  owner.AddParameter(Free("a", 1.5));
  owner.AddParameter(Free("", 9));
  AddFormula(owner, "b", "a*2", 3, 2);
  auto json = owner.ToJSONObject();
  TJSONArraySOAdapter* array = json->GetArray("parameters");
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->Count(), 2);
  EXPECT_EQ(array->GetItem(0)->GetString("name", ""), "a");
  EXPECT_EQ(array->GetItem(1)->GetString("name", ""), "b");
  EXPECT_EQ(array->GetItem(1)->GetString("token", ""), "B!a| 2||");

  TTestParamOwner read;
  read.ReadFromJSON(*json);
  ASSERT_EQ(read.GetParameterCount(), 2u);
  EXPECT_EQ(read.FindParameter("a")->GetValue(), 1.5);
  EXPECT_EQ(read.FindParameter("b")->GetFormula(), nullptr);  // JSON parameters stay unparsed
  EXPECT_EQ(read.FindParameter("b")->GetValue(), 3);
}

TEST_F(ParametrizedObjectTest, StreamWritesUnnamedParametersAndReadingDropsThem) {
  TTestParamOwner owner;
  owner.SetId(4);
  owner.SetName("Owner");
  owner.AddParameter(Free("a", 1.5));
  owner.AddParameter(Free("", 9));
  AddFormula(owner, "b", "a*2", 3, 2);

  const std::string bytes = WriteStream(owner);
  const std::vector<std::string> lines = LinesOf(bytes);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 4], "3");
  EXPECT_EQ(lines[lines.size() - 3].rfind("#p#,,", 0), 0u);
  EXPECT_EQ(lines.back().rfind("#p#,b,B!a| 2||,3,", 0), 0u);

  TTestParamOwner read;
  ReadInto(read, bytes);
  ASSERT_EQ(read.GetParameterCount(), 2u);
  EXPECT_EQ(FormulaText(read, "b"), "a*2");
  EXPECT_EQ(read.FindParameter("b")->GetEvaluationState(), kParamStateUpToDate);
}

TEST_F(ParametrizedObjectTest, AStreamCountBeyondItsEndReadsWhatIsThereUnlessTheStreamCannotHoldIt) {
  // The lines of a full object without parameters; then the count of a file
  // cut after the first of three parameters.
  TTestParamOwner full;
  std::vector<std::string> full_lines = LinesOf(WriteStream(full));
  ASSERT_EQ(full_lines.back(), "0");
  full_lines.back() = "3";
  full_lines.push_back("#p#,a,,1,,,0,,#nh#,");
  TTestParamOwner read;
  ReadInto(read, StreamOf(full_lines));
  ASSERT_EQ(read.GetParameterCount(), 1u);
  EXPECT_EQ(read.FindParameter("a")->GetValue(), 1);

  // A count that the rest of the stream cannot hold is damage, not a cut.
  full_lines[full_lines.size() - 2] = "2000000000";
  TTestParamOwner damaged;
  try {
    ReadInto(damaged, StreamOf(full_lines));
    ADD_FAILURE() << "read";
  } catch (const EReadError& error) {
    EXPECT_EQ(error.Message().rfind("Invalid parameter count in line ", 0), 0u) << error.Message();
  }
  EXPECT_EQ(damaged.GetParameterCount(), 0u);
}

// ---- Copies and transfers ----

TEST_F(ParametrizedObjectTest, AssignCopiesSortedWithFormulasInTermsOfTheCopy) {
  TGlobalParam source;
  source.SetId(5);
  source.SetVersion(3);
  source.AddParameter(Free("z", 1));
  AddFormula(source, "b", "z*2", 2, 2);
  source.AddParameter(Free("a", 3));
  ASSERT_FALSE(source.GetParameters().Sorted());

  TGlobalParam copy;
  copy.Assign(&source);
  EXPECT_TRUE(copy.GetParameters().Sorted());
  ASSERT_EQ(copy.GetParameterCount(), 3u);
  EXPECT_EQ(copy.GetParameter(0)->GetName(), "a");
  EXPECT_EQ(copy.GetParameter(2)->GetName(), "z");
  EXPECT_EQ(copy.GetVersion(), 3);
  EXPECT_NE(copy.FindParameter("b"), source.FindParameter("b"));
  // The copy's formula reads the copy's parameters.
  copy.SetParameterValue("z", 10);
  copy.UpdateParameterStates();
  copy.EvaluateParameters();
  EXPECT_EQ(copy.FindParameter("b")->GetValue(), 20);
  EXPECT_EQ(source.FindParameter("b")->GetValue(), 2);
}

TEST_F(ParametrizedObjectTest, ValuesTransferredFromAnotherObjectPropagateThroughFormulas) {
  TTestParamOwner target;
  target.AddParameter(Free("length", 2));
  target.AddParameter(Free("width", 3));
  AddFormula(target, "area", "length*width", 6, 2);
  TTestParamOwner source;
  source.AddParameter(Free("length", 5));
  source.AddParameter(Free("width", 3));
  source.AddParameter(Free("other", 1));

  EXPECT_TRUE(target.GetParameters().HasDeviatingValues(&source.GetParameters()));
  target.GetParameters().TakeDeviatingValues(&source.GetParameters());
  EXPECT_EQ(target.FindParameter("length")->GetEvaluationState(), kParamStateChanged);
  EXPECT_EQ(target.FindParameter("width")->GetEvaluationState(), kParamStateUpToDate);
  target.UpdateParameterStates();
  target.EvaluateParameters();
  EXPECT_EQ(target.FindParameter("area")->GetValue(), 15);
  EXPECT_EQ(target.FindParameter("other"), nullptr);
}

// ---- Other objects' parameters ----

class ParametrizedObjectGlobalTest : public ParametrizedObjectTest {
 protected:
  void SetUp() override {
    ParametrizedObjectTest::SetUp();
    global_.SetId(5);
    global_.SetTypeId(Ord(TObjectType::GlobalParameter) * kTypeIdFactor);
    global_.SetName("Energy");
    global_.AddParameter(Free("price", 2));
    cache_.Add(&global_);
    other_global_.SetId(6);
    other_global_.SetTypeId(Ord(TObjectType::GlobalParameter) * kTypeIdFactor);
    other_global_.SetName("Energy2");
    other_global_.AddParameter(Free("price", 7));
    cache_.Add(&other_global_);
    process_.SetId(1);
    process_.SetName("Proc");
    cache_.Add(&process_);
  }
  TGlobalParam global_;
  TGlobalParam other_global_;
  TTestParamOwner process_;
};

TEST_F(ParametrizedObjectGlobalTest, QualifiedNamesReadAnotherObjectsParameters) {
  process_.AddParameter(Free("amount", 3));
  TObjectParameter& cost = AddFormula(process_, "cost", "amount*Energy.price");
  EXPECT_EQ(FormulaText(process_, "cost"), "amount*Energy.price");
  process_.EvaluateParameters();
  EXPECT_EQ(cost.GetValue(), 6);

  EXPECT_TRUE(process_.UsesObject(&global_, 0));
  EXPECT_FALSE(process_.UsesObject(&other_global_, 0));
  EXPECT_FALSE(process_.UsesObject(&process_, 0));
  EXPECT_TRUE(process_.UsesParameter(&global_, "PRICE"));
  EXPECT_FALSE(process_.UsesParameter(&global_, "amount"));

  // A change of the set's parameter reaches the process through the report.
  TGlobalParam edited;
  edited.Assign(&global_);
  edited.SetParameterValue("price", 4);
  TKuvoChangeReport report;
  global_.CompareTo(edited, report);
  EXPECT_EQ(report.FChangedObject, &global_);
  EXPECT_EQ(report.GetChangedParameterNames(), (TParameterNameList{"price"}));
  EXPECT_TRUE(process_.IsAffectedBy(report));
  TKuvoChangeReport unrelated;
  unrelated.FChangedObject = &other_global_;
  unrelated.GetChangedParameterNames().push_back("price");
  EXPECT_FALSE(process_.IsAffectedBy(unrelated));
  unrelated.FChangedObject = &global_;
  unrelated.GetChangedParameterNames().assign({"tax"});
  EXPECT_FALSE(process_.IsAffectedBy(unrelated));
  unrelated.FCompletelyChanged = true;
  EXPECT_TRUE(process_.IsAffectedBy(unrelated));

  // After the set's value changed in place, the process re-evaluates.
  global_.SetParameterValue("price", 4);
  process_.SetParameterStates(kParamStateUndecided);
  process_.UpdateParameterStates();
  EXPECT_EQ(cost.GetEvaluationState(), kParamStateChanged);
  process_.EvaluateParameters();
  EXPECT_EQ(cost.GetValue(), 12);
}

TEST_F(ParametrizedObjectGlobalTest, ReplacingTheSetReevaluatesWhatDependsOnIt) {
  TObjectParameter& cost = AddFormula(process_, "cost", "Energy.price*10", 20, 2);
  process_.ReplaceReference(&global_, &other_global_, 0);
  EXPECT_EQ(cost.GetValue(), 70);
  EXPECT_EQ(cost.GetEvaluationState(), kParamStateUpToDate);
  EXPECT_TRUE(process_.UsesObject(&other_global_, 0));
  EXPECT_FALSE(process_.UsesObject(&global_, 0));

  // Objects of different kinds are not replaced in formulas.
  TTestParamOwner not_a_set;
  process_.ReplaceReference(&other_global_, &not_a_set, 0);
  EXPECT_TRUE(process_.UsesObject(&other_global_, 0));
}

TEST_F(ParametrizedObjectGlobalTest, TheDependencyListHoldsTheSetsAFormulaNames) {
  AddFormula(process_, "cost", "Energy.price*10");
  std::vector<TKuvoObject*> list;
  int32_t sorted = 0;
  EXPECT_TRUE(process_.AddToDependencyList(list, sorted, false, false));
  EXPECT_NE(std::find(list.begin(), list.end(), &global_), list.end());
  EXPECT_NE(std::find(list.begin(), list.end(), &process_), list.end());
  for (TKuvoObject* object : list) object->SetInDependencyList(false);
}

TEST_F(ParametrizedObjectTest, MatchesTextSearchesParameterNamesAndComments) {
  TTestParamOwner owner;
  owner.SetName("Casting");
  auto parameter = Free("WallThickness", 1);
  parameter->SetComment("Measured at the Rim");
  owner.AddParameter(std::move(parameter));
  EXPECT_TRUE(owner.MatchesText("CAST", 0));
  EXPECT_TRUE(owner.MatchesText("thick", 0));
  EXPECT_TRUE(owner.MatchesText("rim", 0));
  EXPECT_FALSE(owner.MatchesText("rim", 1));
  EXPECT_FALSE(owner.MatchesText("steel", 0));
}

TEST_F(ParametrizedObjectTest, LookupsInAnUnsortedListFollowAddsAndRenames) {
  TGlobalParam set;
  for (int i = 0; i < 100; ++i) set.AddParameter(Free("p" + std::to_string(99 - i), i));
  ASSERT_FALSE(set.GetParameters().Sorted());
  EXPECT_EQ(set.FindParameter("P42")->GetValue(), 57);
  set.FindParameter("p42")->SetName("renamed");
  EXPECT_EQ(set.FindParameter("p42"), nullptr);
  ASSERT_NE(set.FindParameter("RENAMED"), nullptr);
  EXPECT_EQ(set.FindParameter("renamed")->GetValue(), 57);
  set.AddParameter(Free("late", 1));
  EXPECT_EQ(set.GetParameterValue("late"), 1);
  set.GetParameters().Delete(0, true);  // p99
  EXPECT_EQ(set.FindParameter("p99"), nullptr);
  EXPECT_EQ(set.FindParameter("p98")->GetValue(), 1);
  // Appends after a delete: the positions before them moved.
  set.AddParameter(Free("later", 2));
  set.AddParameter(Free("p99", 3));
  EXPECT_EQ(set.GetParameterValue("later"), 2);
  EXPECT_EQ(set.GetParameterValue("p97"), 2);
  EXPECT_EQ(set.GetParameterValue("p99"), 3);
  EXPECT_EQ(set.GetParameterValue("late"), 1);
}

// A variable remembers the parameter it found; every change of the lists
// (rename, add, delete, free, another object as context) makes it search
// again, so it never reads a parameter that is gone or no longer its name.
TEST_F(ParametrizedObjectTest, VariablesFollowRenamesAddsDeletesAndContextsAfterRememberingTheirParameter) {
  TTestParamOwner owner;
  owner.AddParameter(Free("x", 2));
  TObjectParameter& y = AddFormula(owner, "y", "x*10");
  auto reevaluate = [&owner] {
    owner.SetParameterStates(kParamStateChanged);
    owner.EvaluateParameters();
  };
  reevaluate();
  EXPECT_EQ(y.GetValue(), 20);

  owner.FindParameter("x")->SetName("old_x");  // the formula still names "x": none now
  reevaluate();
  EXPECT_EQ(y.GetValue(), 0);
  owner.AddParameter(Free("X", 5));
  reevaluate();
  EXPECT_EQ(y.GetValue(), 50);
  owner.GetParameters().Delete(owner.GetParameters().IndexOfName("x"), true);  // freed
  reevaluate();
  EXPECT_EQ(y.GetValue(), 0);
  owner.SetParameterValue("x", 7);
  reevaluate();
  EXPECT_EQ(y.GetValue(), 70);

  // One variable without owner read in two contexts gives each its own value.
  TKuvoTokenVar variable("x", nullptr);
  TTestParamOwner other;
  other.AddParameter(Free("x", 3));
  for (int round = 0; round < 2; ++round) {
    {
      TEvaluationContextGuard guard(&owner);
      EXPECT_EQ(variable.Evaluate(), 7);
    }
    TEvaluationContextGuard guard(&other);
    EXPECT_EQ(variable.Evaluate(), 3);
  }
}

}  // namespace
}  // namespace parametrized_object_test
}  // namespace kuvo

namespace kuvo {
namespace parametrized_object_test {
namespace {

// Evaluation follows a chain of parameters by recursion; a chain deeper than
// the nesting limit (a model file can hold any) ends in a formula error
// instead of overflowing the stack, and leaves nothing pushed.
TEST_F(ParametrizedObjectTest, DeepChainsEvaluateUpToTheNestingLimitAndFailCleanlyBeyond) {
  for (const int depth : {900, 5000}) {
    TTestParamOwner owner;
    owner.AddParameter(Free("p0", 1));
    for (int i = 1; i <= depth; ++i) AddFormula(owner, "p" + std::to_string(i), "p" + std::to_string(i - 1) + "+1");
    const std::string last = "p" + std::to_string(depth);
    TEvaluationContextGuard guard(&owner);
    SetFormulaErrorCode(kFormulaErrorNone);
    const double value = owner.GetParameterValue(last);
    if (depth < 1000) {
      EXPECT_EQ(value, depth + 1);
      EXPECT_EQ(FormulaErrorCode(), kFormulaErrorNone);
    } else {
      EXPECT_EQ(FormulaErrorCode(), kFormulaErrorEvaluation);
    }
    EXPECT_EQ(EvaluationContextDepth(), 1u);
  }
}

}  // namespace
}  // namespace parametrized_object_test
}  // namespace kuvo
