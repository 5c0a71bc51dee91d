// Object parameters: defaults, name history with quoting, the "#p#" stream
// line (current and older forms, formulas kept in comments), the JSON form
// and lazy parameters, rows read by field id (in-memory rows and a real
// encrypted SQLite table), value lookup through the context, copies with
// owner moves, comparison, visiting and the display line.
#include "model/params/object_parameter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/guid.h"
#include "foundation/json_adapter.h"
#include "formula_test_objects.h"
#include "model/params/evaluation_context.h"
#include "storage/cached_dataset.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/sqlite_store.h"
#include "support/temp_store.h"

namespace kuvo {
namespace object_parameter_test {
namespace {

using test::TFormulaWorld;

// The columns of plan parameters.
TParameterFieldIds PlanParameterFields() {
  TParameterFieldIds ids;
  ids.Name = fid::xPlanParm_xName;
  ids.Formula = fid::xPlanParm_xGleichung;
  ids.Value = fid::xPlanParm_xWert;
  ids.Minimum = fid::xPlanParm_xMinimum;
  ids.Maximum = fid::xPlanParm_xMaximum;
  ids.Comment = fid::xPlanParm_xKommentar;
  ids.Deviation = fid::xPlanParm_xStreubreite;
  ids.NameHistory = fid::xPlanParm_xNameHistory;
  return ids;
}

class ObjectParameterTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(EvaluationContextDepth(), 0u); }

  // A parameter with a formula read from display text in the context.
  std::unique_ptr<TObjectParameter> WithFormula(TKuvoRootObject* context, const std::string& name,
                                                std::string_view text) {
    auto parameter = std::make_unique<TObjectParameter>(name);
    parameter->SetFormula(test::Infix(context, text));
    return parameter;
  }
  std::string StreamLine(TKuvoRootObject* context, TObjectParameter& parameter) {
    TEvaluationContextGuard guard(context);
    return parameter.ToStreamText();
  }
  void ReadLine(TKuvoRootObject* context, TObjectParameter& parameter, std::string_view line, bool keep = false) {
    TEvaluationContextGuard guard(context);
    parameter.ReadFromStreamText(line, keep);
  }
  std::string Json(TKuvoRootObject* context, const TObjectParameter& parameter) {
    TEvaluationContextGuard guard(context);
    TJSONObjectSOAdapter adapter;
    parameter.WriteJSON(adapter);
    return adapter.AsJSON();
  }

  TFormulaWorld w_;
};

TEST_F(ObjectParameterTest, ANewParameterIsFreeUpToDateAndWithoutLimits) {
  TObjectParameter p("length");
  EXPECT_EQ(p.GetName(), "length");
  EXPECT_EQ(p.GetValue(), 0.0);
  EXPECT_EQ(p.GetMin(), -9999.125);
  EXPECT_EQ(p.GetMax(), -9999.125);
  EXPECT_FALSE(p.HasMin());
  EXPECT_FALSE(p.HasMax());
  EXPECT_EQ(p.GetStandardDeviation(), 0);
  EXPECT_EQ(p.GetComment(), "");
  EXPECT_EQ(p.GetNameHistory(), "");
  EXPECT_EQ(p.GetEvaluationState(), kParamStateUpToDate);
  EXPECT_TRUE(p.IsFree());
  EXPECT_EQ(p.GetWildcardName(), "*.length");
  IParameterDataObject& data = p.AsParameterDataObject();
  EXPECT_EQ(data.GetName(), "length");
  EXPECT_EQ(data.GetWildcardName(), "*.length");
  EXPECT_TRUE(data.IsFree());

  // The not-set marker is exact and survives every form.
  EXPECT_EQ(Json(&w_.proc, p),
            R"({"name":"length","comment":"","min":-9999.125,"max":-9999.125,"standardDeviation":0,)"
            R"("value":0.0,"nameHistory":"","token":""})");
  EXPECT_EQ(StreamLine(&w_.proc, p), "#p#,length,,0,-9999.125,-9999.125,0,,#nh#,");
}

TEST_F(ObjectParameterTest, RenamesKeepFormerNamesOnceWithoutRegardToCase) {
  TObjectParameter p("a");
  p.SetName("b");
  EXPECT_EQ(p.GetNameHistory(), "a");
  p.SetName("a");
  EXPECT_EQ(p.GetNameHistory(), "a,b");
  p.SetName("B");  // a is in the history already
  EXPECT_EQ(p.GetNameHistory(), "a,b");
  EXPECT_EQ(p.GetName(), "B");
  p.SetName("B");  // the same name adds nothing
  EXPECT_EQ(p.GetNameHistory(), "a,b");
  p.SetName("c");  // b is there in another case
  EXPECT_EQ(p.GetNameHistory(), "a,b");

  TObjectParameter unnamed;
  unnamed.SetName("x");
  EXPECT_EQ(unnamed.GetNameHistory(), "");

  // Non-ASCII names are matched by case folding.
  TObjectParameter umlaut("Äpfel");
  umlaut.SetName("Birnen");
  umlaut.SetName("ÄPFEL");
  EXPECT_EQ(umlaut.GetNameHistory(), "Äpfel,Birnen");
  umlaut.SetName("x");  // ÄPFEL is there as Äpfel
  EXPECT_EQ(umlaut.GetNameHistory(), "Äpfel,Birnen");
}

TEST_F(ObjectParameterTest, NameHistoryQuotesNamesWithBlanksCommasAndQuotes) {
  TObjectParameter p("my name");
  p.SetName("x,y");
  p.SetName("q\"t");
  p.SetName("plain");
  EXPECT_EQ(p.GetNameHistory(), R"("my name","x,y","q""t")");
  EXPECT_EQ(p.GetNameHistoryList(), (std::vector<std::string>{"my name", "x,y", "q\"t"}));
  // A quoted history still blocks a name already in it.
  p.SetName("MY NAME");
  EXPECT_EQ(p.GetNameHistory(), R"("my name","x,y","q""t",plain)");

  // The history survives the stream line with its quotes.
  const std::string line = StreamLine(&w_.proc, p);
  TObjectParameter back;
  ReadLine(&w_.proc, back, line);
  EXPECT_EQ(back.GetNameHistory(), p.GetNameHistory());
  EXPECT_EQ(back.GetNameHistoryList(), (std::vector<std::string>{"my name", "x,y", "q\"t", "plain"}));

  // Histories written elsewhere: unquoted blanks separate, as in a string list.
  back.SetNameHistory("a, b c,\"d e\",");
  EXPECT_EQ(back.GetNameHistoryList(), (std::vector<std::string>{"a", "b", "c", "d e", ""}));
}

TEST_F(ObjectParameterTest, StreamLineOfTheExampleAndItsRoundTrip) {
  TObjectParameter p("length");
  p.SetValue(2.5);
  p.SetMax(10);
  p.SetStandardDeviation(5);
  p.SetComment("in m");
  EXPECT_EQ(StreamLine(&w_.proc, p), "#p#,length,,2.5,-9999.125,10,5,in m,#nh#,");

  // A formula parameter with awkward texts: write, read, write gives the same line.
  auto f = WithFormula(&w_.proc, "y", "2*(a+b)+GlobalSet.g");
  f->SetValue(1.0 / 3.0);
  f->SetMin(-0.000001);
  f->SetMax(1e20);
  f->SetStandardDeviation(12);
  f->SetComment(" a, \"quoted\" comment ");
  f->SetNameHistory("old");
  const std::string line = StreamLine(&w_.proc, *f);
  TObjectParameter back;
  ReadLine(&w_.proc, back, line);
  EXPECT_EQ(back.GetName(), "y");
  ASSERT_NE(back.GetFormula(), nullptr);
  EXPECT_EQ(test::DisplayText(&w_.proc, *back.GetFormula()), "2*(a+b)+GlobalSet.g");
  EXPECT_NEAR(back.GetValue(), 1.0 / 3.0, 1e-14);
  EXPECT_EQ(back.GetMin(), -0.000001);
  EXPECT_EQ(back.GetMax(), 1e20);
  EXPECT_EQ(back.GetStandardDeviation(), 12);
  EXPECT_EQ(back.GetComment(), " a, \"quoted\" comment ");
  EXPECT_EQ(back.GetNameHistory(), "old");
  EXPECT_EQ(back.GetEvaluationState(), kParamStateUpToDate);
  EXPECT_EQ(StreamLine(&w_.proc, back), line);
}

TEST_F(ObjectParameterTest, OlderLinesAndMissingHistory) {
  // Without marker: no minimum and maximum, which stay as they were.
  TObjectParameter p("before");
  p.SetMin(1);
  p.SetMax(2);
  ReadLine(&w_.proc, p, "a,,3,7,x,#nh#,old");
  EXPECT_EQ(p.GetName(), "a");
  EXPECT_EQ(p.GetValue(), 3.0);
  EXPECT_EQ(p.GetStandardDeviation(), 7);
  EXPECT_EQ(p.GetComment(), "x");
  EXPECT_EQ(p.GetNameHistory(), "old");
  EXPECT_EQ(p.GetMin(), 1.0);
  EXPECT_EQ(p.GetMax(), 2.0);

  // Without "#nh#" the history is empty and a field after the comment is no history.
  TObjectParameter q;
  q.SetNameHistory("stale");
  ReadLine(&w_.proc, q, "#P#,b,,1,2,3,4,c,extra");
  EXPECT_EQ(q.GetName(), "b");
  EXPECT_EQ(q.GetComment(), "c");
  EXPECT_EQ(q.GetNameHistory(), "");
  EXPECT_EQ(q.GetMin(), 2.0);
  EXPECT_EQ(q.GetMax(), 3.0);
  EXPECT_EQ(q.GetStandardDeviation(), 4);

  // Bad numbers never raise; a ',' decimal mark is read.
  TObjectParameter r;
  ReadLine(&w_.proc, r, "#p#,c,,abc,\"1,5\",x,y,z");
  EXPECT_EQ(r.GetValue(), 0.0);
  EXPECT_EQ(r.GetMin(), 1.5);
  EXPECT_EQ(r.GetMax(), 0.0);
  EXPECT_EQ(r.GetStandardDeviation(), -1);
}

TEST_F(ObjectParameterTest, FormulasReadFromLines) {
  // A formula replaces the old one; an empty field makes the parameter free.
  auto p = WithFormula(&w_.proc, "p", "a+b");
  ReadLine(&w_.proc, *p, "#p#,p,B 2|!c||,0,0,0,0,,#nh#,");
  ASSERT_NE(p->GetFormula(), nullptr);
  EXPECT_EQ(test::DisplayText(&w_.proc, *p->GetFormula()), "2*c");
  ReadLine(&w_.proc, *p, "#p#,p,,0,0,0,0,,#nh#,");
  EXPECT_TRUE(p->IsFree());

  // Texts the parser rejects, and any text without a context, leave it free.
  ReadLine(&w_.proc, *p, "#p#,p,@ 1|,5,0,0,0,,#nh#,");
  EXPECT_TRUE(p->IsFree());
  EXPECT_EQ(p->GetValue(), 5.0);
  p->ReadFromStreamText("#p#,p,!a|,6,0,0,0,,#nh#,", false);
  EXPECT_TRUE(p->IsFree());
  EXPECT_EQ(p->GetValue(), 6.0);

  // A non-numeric object id is the parser's conversion error.
  EXPECT_THROW(ReadLine(&w_.proc, *p, "#p#,p,#x|4|,0,0,0,0,,#nh#,"), EConvertError);
}

TEST_F(ObjectParameterTest, PlansKeepTheFormulaTextInTheComment) {
  TObjectParameter fresh;
  ReadLine(&w_.plan, fresh, "#p#,x,!x|,1,-9999.125,-9999.125,0,c,#nh#,", true);
  EXPECT_TRUE(fresh.IsFree());
  EXPECT_EQ(fresh.GetComment(), "c\r\n!x|");
  EXPECT_EQ(fresh.GetValue(), 1.0);

  // Also with an empty formula field; an existing formula is left as it is.
  auto p = WithFormula(&w_.proc, "p", "a*2");
  TKuvoToken* kept = p->GetFormula();
  ReadLine(&w_.proc, *p, "#p#,p,,4,0,0,0,note,#nh#,", true);
  EXPECT_EQ(p->GetFormula(), kept);
  EXPECT_EQ(p->GetComment(), "note\r\n");
}

TEST_F(ObjectParameterTest, WritingRemovesLineBreaksFromTheComment) {
  TObjectParameter p("p");
  p.SetComment("line1\r\nline2\r\n");
  EXPECT_EQ(StreamLine(&w_.proc, p), "#p#,p,,0,-9999.125,-9999.125,0,line1line2,#nh#,");
  EXPECT_EQ(p.GetComment(), "line1line2");
}

TEST_F(ObjectParameterTest, JsonRoundTripThroughALazyParameter) {
  auto p = WithFormula(&w_.proc, "y", "a*GlobalSet.g");
  p->SetValue(2.5);
  p->SetMin(0);
  p->SetStandardDeviation(3);
  p->SetComment("c");
  p->SetNameHistory("x,\"old name\"");
  const std::string storage = [&] {
    TEvaluationContextGuard guard(&w_.proc);
    return p->GetFormula()->GetStorageText();
  }();
  EXPECT_NE(storage.find(GuidToStr(w_.global.GetGuid())), std::string::npos);
  const std::string json = Json(&w_.proc, *p);
  std::string escaped_storage;
  for (char c : storage) {
    if (c == '"') escaped_storage += '\\';
    escaped_storage += c;
  }
  EXPECT_EQ(json, R"({"name":"y","comment":"c","min":0.0,"max":-9999.125,"standardDeviation":3,"value":2.5,)"
                  R"("nameHistory":"x,\"old name\"","token":")" +
                      escaped_storage + R"("})");

  auto parsed = ParseJSONValue(json);
  auto* object = dynamic_cast<TJSONObjectSOAdapter*>(parsed.get());
  ASSERT_NE(object, nullptr);
  TLazyObjectParameter lazy;
  lazy.SetFormula(test::Infix(&w_.proc, "a"));
  lazy.SetEvaluationState(kParamStateUpToDate);
  lazy.LoadFromJSON(*object);
  EXPECT_EQ(lazy.GetName(), "y");
  EXPECT_EQ(lazy.GetComment(), "c");
  EXPECT_EQ(lazy.GetMin(), 0.0);
  EXPECT_EQ(lazy.GetMax(), -9999.125);
  EXPECT_EQ(lazy.GetStandardDeviation(), 3);
  EXPECT_EQ(lazy.GetValue(), 2.5);
  EXPECT_EQ(lazy.GetNameHistory(), "x,\"old name\"");
  EXPECT_EQ(lazy.GetStoredFormula(), storage);
  EXPECT_TRUE(lazy.IsFree());
  EXPECT_EQ(lazy.GetEvaluationState(), kParamStateUpToDate);

  // Written again, a lazy parameter keeps its stored formula.
  EXPECT_EQ(Json(&w_.proc, lazy), json);

  // Its stored formula names the global parameter set.
  TRequiredReferenceList refs;
  lazy.CollectReferences(refs);
  ASSERT_EQ(refs.Count(), 1u);
  EXPECT_EQ(refs[0].Guid, w_.global.GetGuid());
  EXPECT_EQ(refs[0].RequiredState, 2);
  EXPECT_EQ(refs[0].ObjectType, TObjectType::GlobalParameter);
}

TEST_F(ObjectParameterTest, JsonValuesOfAnotherKindGiveTheDefaults) {
  auto parsed = ParseJSONValue(
      R"({"name":5,"comment":null,"min":"1","max":7,"standardDeviation":2.5,"value":"3","nameHistory":[],"token":1})");
  auto* object = dynamic_cast<TJSONObjectSOAdapter*>(parsed.get());
  ASSERT_NE(object, nullptr);
  TLazyObjectParameter lazy("before");
  lazy.LoadFromJSON(*object);
  EXPECT_EQ(lazy.GetName(), "");
  EXPECT_EQ(lazy.GetComment(), "");
  EXPECT_EQ(lazy.GetMin(), -9999.125);
  EXPECT_EQ(lazy.GetMax(), 7.0);  // an integer is taken as a number
  EXPECT_EQ(lazy.GetStandardDeviation(), 0);
  EXPECT_EQ(lazy.GetValue(), 0.0);
  EXPECT_EQ(lazy.GetNameHistory(), "");
  EXPECT_EQ(lazy.GetStoredFormula(), "");

  auto empty = ParseJSONValue("{}");
  TLazyObjectParameter defaults;
  defaults.LoadFromJSON(*dynamic_cast<TJSONObjectSOAdapter*>(empty.get()));
  EXPECT_EQ(defaults.GetMin(), -9999.125);
  EXPECT_EQ(defaults.GetMax(), -9999.125);
}

TEST_F(ObjectParameterTest, LazyParametersNameTheObjectsOfTheirStoredFormula) {
  const TGUID flow{0x0A0B0C0D, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
  const std::string flow_text = GuidToStr(flow);
  struct Case {
    std::string stored;
    std::vector<TObjectType> kinds;
  };
  const std::vector<Case> cases = {
      {"#" + flow_text + "|4|", {TObjectType::Flow}},
      {"@!a|!b||", {}},
      {"", {}},
      {"#" + flow_text + "|-1|", {TObjectType::Unknown}},  // a folder: no digits after the bar
      {"N#" + flow_text + "|4|#" + flow_text + "|5|#" + flow_text + "|5||", {TObjectType::Flow, TObjectType::Quantity,
                                                                               TObjectType::Quantity}},
      {"\"" + flow_text + ".2.3.3|!i|", {TObjectType::Plan}},
  };
  for (const Case& c : cases) {
    TLazyObjectParameter lazy("p");
    lazy.SetStoredFormula(c.stored);
    TRequiredReferenceList refs;
    lazy.CollectReferences(refs);
    ASSERT_EQ(refs.Count(), c.kinds.size()) << c.stored;
    for (size_t i = 0; i < refs.Count(); ++i) {
      EXPECT_EQ(refs[i].Guid, flow) << c.stored;
      EXPECT_EQ(refs[i].RequiredState, 2) << c.stored;
      EXPECT_EQ(refs[i].ObjectType, c.kinds[i]) << c.stored;
    }
  }
  for (const std::string bad : {"#{NOT-A-GUID}|4|", "#{0A0B0C0D-1111"}) {
    TLazyObjectParameter lazy("p");
    lazy.SetStoredFormula(bad);
    TRequiredReferenceList refs;
    EXPECT_THROW(lazy.CollectReferences(refs), EConvertError) << bad;
  }

  // A plain parameter names what its formula names.
  auto p = WithFormula(&w_.proc, "p", "GlobalSet.g+a");
  TRequiredReferenceList refs;
  p->CollectReferences(refs);
  ASSERT_GE(refs.Count(), 1u);
  bool names_global = false;
  for (const auto& ref : refs.Items()) names_global = names_global || ref.Guid == w_.global.GetGuid();
  EXPECT_TRUE(names_global);
}

TEST_F(ObjectParameterTest, InitFromARowByFieldId) {
  const TParameterFieldIds ids = PlanParameterFields();
  auto row = std::make_shared<TCachedDatasetWrapper>();
  row->SetValue(ids.Name, TCachedValue::String("y"));
  row->SetValue(ids.Formula, TCachedValue::String("B 2|!a||"));
  row->SetValue(ids.Value, TCachedValue::Float(4));
  row->SetValue(ids.Minimum, TCachedValue::Float(1));
  row->SetValue(ids.Maximum, TCachedValue::Float(9));
  row->SetValue(ids.Comment, TCachedValue::String("note \t "));
  row->SetValue(ids.Deviation, TCachedValue::Integer(5));
  row->SetValue(ids.NameHistory, TCachedValue::String("x"));

  TEvaluationContextGuard guard(&w_.plan);
  std::unique_ptr<TObjectParameter> p = TObjectParameter::CreateFromRecord(ids, *row, false);
  EXPECT_EQ(p->GetName(), "y");
  ASSERT_NE(p->GetFormula(), nullptr);
  EXPECT_EQ(p->GetFormula()->GetStreamText(), "B 2|!a||");
  EXPECT_EQ(p->GetValue(), 4.0);
  EXPECT_EQ(p->GetMin(), 1.0);
  EXPECT_EQ(p->GetMax(), 9.0);
  EXPECT_EQ(p->GetComment(), "note");
  EXPECT_EQ(p->GetStandardDeviation(), 5);
  EXPECT_EQ(p->GetNameHistory(), "x");
  EXPECT_EQ(p->GetEvaluationState(), kParamStateUpToDate);

  // Values only: limits and comment stay, an existing formula is kept.
  p->SetEvaluationState(kParamStateChanged);
  TKuvoToken* formula = p->GetFormula();
  row->SetValue(ids.Formula, TCachedValue::String("!b|"));
  row->SetValue(ids.Value, TCachedValue::Float(7));
  row->SetValue(ids.Minimum, TCachedValue::Float(-1));
  row->SetValue(ids.Comment, TCachedValue::String("other"));
  p->Init("ignored", row.get(), ids, false, true);
  EXPECT_EQ(p->GetFormula(), formula);
  EXPECT_EQ(p->GetValue(), 7.0);
  EXPECT_EQ(p->GetMin(), 1.0);
  EXPECT_EQ(p->GetComment(), "note");
  EXPECT_EQ(p->GetEvaluationState(), kParamStateUpToDate);

  // An empty formula column makes it free; values only never drops it.
  row->SetValue(ids.Formula, TCachedValue::String(""));
  p->Init("", row.get(), ids, false, true);
  EXPECT_NE(p->GetFormula(), nullptr);
  p->Init("", row.get(), ids, false, false);
  EXPECT_TRUE(p->IsFree());
  EXPECT_EQ(p->GetMin(), -1.0);

  // A table without formula column: the formula id 0 is never read.
  const TParameterFieldIds global_ids = test::GlobalParameterFields();
  ASSERT_EQ(global_ids.Formula, 0);
  auto global_row = std::make_shared<TCachedDatasetWrapper>();
  global_row->SetValue(global_ids.Name, TCachedValue::String("g"));
  global_row->SetValue(global_ids.Value, TCachedValue::Float(10));
  global_row->SetValue(global_ids.Minimum, TCachedValue::Float(-9999.125));
  global_row->SetValue(global_ids.Maximum, TCachedValue::Float(-9999.125));
  global_row->SetValue(global_ids.Comment, TCachedValue::String(""));
  global_row->SetValue(global_ids.Deviation, TCachedValue::Integer(0));
  global_row->SetValue(global_ids.NameHistory, TCachedValue::String(""));
  auto g = TObjectParameter::CreateFromRecord(global_ids, *global_row, true);
  EXPECT_EQ(g->GetName(), "g");
  EXPECT_EQ(g->GetValue(), 10.0);
  EXPECT_FALSE(g->HasMin());
}

TEST_F(ObjectParameterTest, InitWithoutARowResetsTheValues) {
  auto p = WithFormula(&w_.proc, "old", "a+1");
  p->SetValue(3);
  p->SetMin(1);
  p->SetMax(5);
  p->SetStandardDeviation(2);
  p->SetComment("c");
  p->SetEvaluationState(kParamStateChanged);
  p->Init("new", nullptr, TParameterFieldIds{}, false, true);  // values only keeps the formula
  EXPECT_NE(p->GetFormula(), nullptr);
  p->Init("new", nullptr, TParameterFieldIds{}, false, false);
  EXPECT_EQ(p->GetName(), "new");
  EXPECT_EQ(p->GetNameHistory(), "old");
  EXPECT_TRUE(p->IsFree());
  EXPECT_EQ(p->GetValue(), 0.0);
  EXPECT_FALSE(p->HasMin());
  EXPECT_FALSE(p->HasMax());
  EXPECT_EQ(p->GetStandardDeviation(), 0);
  EXPECT_EQ(p->GetComment(), "");
  EXPECT_EQ(p->GetEvaluationState(), kParamStateUpToDate);
}

TEST_F(ObjectParameterTest, ValueLookupThroughTheContext) {
  EXPECT_EQ(TObjectParameter::GetValue(nullptr, &w_.proc), 1.0);

  TObjectParameter a("a");  // the process's own a is 2
  a.SetValue(99);
  EXPECT_EQ(TObjectParameter::GetValue(&a, &w_.proc), 99.0);  // up to date: the stored value
  a.SetEvaluationState(kParamStateChanged);
  EXPECT_EQ(TObjectParameter::GetValue(&a, &w_.proc), 2.0);    // the parametrised object computes it
  TObjectParameter i("i");
  i.SetEvaluationState(kParamStateUndecided);
  EXPECT_EQ(TObjectParameter::GetValue(&i, w_.inst1), 7.0);     // the process instance computes it
  EXPECT_EQ(TObjectParameter::GetValue(&a, &w_.steel), 99.0);   // any other context: the stored value
  EXPECT_EQ(TObjectParameter::GetValue(&a, nullptr), 99.0);
}

TEST_F(ObjectParameterTest, CopiesMoveOwnerReferencesAndKeepTheSourcesHistory) {
  test::TTestProcess other_proc("Proc2", 2);  // a second process to copy into
  auto source = WithFormula(&w_.proc, "y", "a*GlobalSet.g");
  source->SetValue(20);
  source->SetMin(1);
  source->SetMax(30);
  source->SetStandardDeviation(4);
  source->SetComment("c");
  source->SetEvaluationState(kParamStateChanged);
  source->SetNameHistory("former");

  std::unique_ptr<TObjectParameter> copy = source->Clone(&w_.proc, &other_proc, false);
  EXPECT_EQ(copy->GetName(), "y");
  EXPECT_EQ(copy->GetNameHistory(), "former");
  EXPECT_EQ(copy->GetValue(), 20.0);
  EXPECT_EQ(copy->GetMin(), 1.0);
  EXPECT_EQ(copy->GetMax(), 30.0);
  EXPECT_EQ(copy->GetStandardDeviation(), 4);
  EXPECT_EQ(copy->GetComment(), "c");
  EXPECT_EQ(copy->GetEvaluationState(), kParamStateChanged);
  ASSERT_NE(copy->GetFormula(), nullptr);
  EXPECT_NE(copy->GetFormula(), source->GetFormula());
  auto* product = dynamic_cast<TKuvoTokenComplex*>(copy->GetFormula());
  ASSERT_NE(product, nullptr);
  auto* a = dynamic_cast<TKuvoTokenVar*>(product->GetOperand(0));
  auto* g = dynamic_cast<TKuvoTokenVar*>(product->GetOperand(1));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(a->GetOwner(), &other_proc);  // moved to the new owner
  EXPECT_EQ(g->GetOwner(), &w_.global);   // other owners stay
  EXPECT_EQ(source->CompareTo(*copy, &w_.proc, &other_proc), 0);

  std::unique_ptr<TObjectParameter> values_only = source->Clone(nullptr, nullptr, true);
  EXPECT_TRUE(values_only->IsFree());
  EXPECT_EQ(values_only->GetValue(), 20.0);

  // Assigning into a renamed parameter: the source's history wins.
  TObjectParameter target("t");
  target.SetNameHistory("mine");
  target.AssignFrom(*source, &w_.proc, &w_.proc, false);
  EXPECT_EQ(target.GetName(), "y");
  EXPECT_EQ(target.GetNameHistory(), "former");

  // Assigning a parameter to itself keeps its formula intact.
  source->AssignFrom(*source, &w_.proc, &w_.proc, false);
  ASSERT_NE(source->GetFormula(), nullptr);
  EXPECT_EQ(test::DisplayText(&w_.proc, *source->GetFormula()), "a*GlobalSet.g");
}

TEST_F(ObjectParameterTest, FormulasMoveBetweenParametersWithoutCopies) {
  auto source = WithFormula(&w_.proc, "s", "a+b");
  TKuvoToken* token = source->GetFormula();
  TObjectParameter target("t");
  source->TakeFormulaFrom(target);
  EXPECT_TRUE(source->IsFree());
  EXPECT_EQ(target.GetFormula(), token);

  // Setting the token it already has keeps it alive.
  target.SetFormula(TKuvoTokenPtr(token));
  EXPECT_EQ(target.GetFormula(), token);
  EXPECT_EQ(test::DisplayText(&w_.proc, *target.GetFormula()), "a+b");
  target.SetFormula(nullptr);
  EXPECT_TRUE(target.IsFree());
}

TEST_F(ObjectParameterTest, ComparisonOrdersNamesAndFindsEveryDifference) {
  auto make = [&](const std::string& name) {
    auto p = std::make_unique<TObjectParameter>(name);
    p->SetValue(1);
    p->SetMin(0);
    p->SetMax(2);
    p->SetStandardDeviation(5);
    p->SetComment("c");
    return p;
  };
  auto base = make("x");
  EXPECT_EQ(base->CompareTo(*make("X"), &w_.proc, &w_.proc), 0);  // names ignore case
  EXPECT_LT(base->CompareTo(*make("y"), &w_.proc, &w_.proc), 0);
  EXPECT_GT(make("y")->CompareTo(*base, &w_.proc, &w_.proc), 0);
  EXPECT_LT(make("apfel")->CompareTo(*make("Äpfel"), &w_.proc, &w_.proc), 0);

  struct Case {
    const char* what;
    std::function<void(TObjectParameter&)> change;
    bool differs;
  };
  const std::vector<Case> cases = {
      {"value within tolerance", [](TObjectParameter& p) { p.SetValue(1 + 1e-12); }, false},
      {"value", [](TObjectParameter& p) { p.SetValue(1.1); }, true},
      {"minimum", [](TObjectParameter& p) { p.SetMin(-9999.125); }, true},
      {"maximum", [](TObjectParameter& p) { p.SetMax(3); }, true},
      {"deviation", [](TObjectParameter& p) { p.SetStandardDeviation(6); }, true},
      {"comment case", [](TObjectParameter& p) { p.SetComment("C"); }, true},
      {"state", [](TObjectParameter& p) { p.SetEvaluationState(kParamStateChanged); }, false},
      {"history", [](TObjectParameter& p) { p.SetNameHistory("old"); }, false},
  };
  for (const Case& c : cases) {
    auto other = make("x");
    c.change(*other);
    EXPECT_EQ(base->CompareTo(*other, &w_.proc, &w_.proc) != 0, c.differs) << c.what;
  }

  // Formulas: only other, only this, different, alike.
  auto with_formula = make("x");
  with_formula->SetFormula(test::Infix(&w_.proc, "a+1"));
  EXPECT_EQ(base->CompareTo(*with_formula, &w_.proc, &w_.proc), -1);
  EXPECT_EQ(with_formula->CompareTo(*base, &w_.proc, &w_.proc), 1);
  auto other_formula = make("x");
  other_formula->SetFormula(test::Infix(&w_.proc, "a+2"));
  EXPECT_EQ(with_formula->CompareTo(*other_formula, &w_.proc, &w_.proc), -1);
  auto same_formula = make("x");
  same_formula->SetFormula(test::Infix(&w_.proc, "a+1"));
  EXPECT_EQ(with_formula->CompareTo(*same_formula, &w_.proc, &w_.proc), 0);
}

class RecordingVisitor : public IDataModelParameterVisitor, public IDataModelTokenVisitor {
 public:
  void Process(IChangeTrackedObj*) override {}
  void Process(IParameterDataObject* element) override { seen.push_back("param " + element->GetName()); }
  void Process(IMathFormulaToken* token) override { seen.push_back("token " + token->GetText()); }
  std::string GetResultAsString() const override { return {}; }
  std::vector<std::string> seen;
};

class ObjectVisitor : public IDataModelVisitor {
 public:
  void Process(IChangeTrackedObj*) override { ++calls; }
  std::string GetResultAsString() const override { return {}; }
  int calls = 0;
};

TEST_F(ObjectParameterTest, VisitorsSeeTheParameterAndItsFormula) {
  auto p = WithFormula(&w_.proc, "y", "a+1");
  RecordingVisitor visitor;
  {
    TEvaluationContextGuard guard(&w_.proc);
    p->Accept(static_cast<IDataModelParameterVisitor*>(&visitor));
  }
  EXPECT_EQ(visitor.seen, (std::vector<std::string>{"param y", "token a+1", "token a", "token 1"}));

  ObjectVisitor plain;
  p->Accept(&plain);
  EXPECT_EQ(plain.calls, 0);

  try {
    p->Accept(nullptr);
    FAIL() << "no exception";
  } catch (const EArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("aVisitor"), std::string::npos) << e.what();
  }
}

TEST_F(ObjectParameterTest, DisplayLine) {
  TObjectParameter p("length");
  p.SetValue(2.5);
  p.SetMax(10);
  p.SetStandardDeviation(5);
  p.SetComment("in m");
  EXPECT_EQ(ParameterToTabbedText(p), "length\t\t2.5\t\t10\t5 %\tin m");

  auto f = WithFormula(&w_.proc, "y", "2*(a+b)");
  f->SetValue(1234.5678);
  f->SetMin(-9999.12);
  {
    TEvaluationContextGuard guard(&w_.proc);
    EXPECT_EQ(ParameterToTabbedText(*f), "y\t2*(a+b)\t1.23E3\t-9999.12\t\t0 %\t");
    EXPECT_EQ(ParameterToTabbedText(*f, "%.2f"), "y\t2*(a+b)\t1234.57\t-9999.12\t\t0 %\t");
  }

  EXPECT_EQ(FormatOptionalFloat(-9999.125), "");
  EXPECT_EQ(FormatOptionalFloat(-9999.12), "-9999.12");
  EXPECT_EQ(FormatOptionalFloat(0), "0");
  EXPECT_EQ(FormatOptionalFloat(1e-7), "1E-7");
}

// Rows of a real encrypted database, written by bound values and read back
// through the dataset interface.
class ObjectParameterStoreTest : public test::TempStoreSuite<> {
 protected:
  TFormulaWorld w_;
};

TEST_F(ObjectParameterStoreTest, PlanParameterRowsReadBack) {
  const TParameterFieldIds ids = PlanParameterFields();
  {
    IDataSetPtr rows = store_->OpenDataSet("xPlanParm", CreateEqualsConstraint(fid::xPlanParm_xPl_ID, 10));
    rows->Open();
    rows->Append();
    rows->SetAsInteger(fid::xPlanParm_xPl_ID, 10);
    rows->SetAsString(ids.Name, "Länge'; DROP--");
    rows->SetAsString(ids.Formula, "B 2|!p||");
    rows->SetAsFloat(ids.Value, 2.5);
    rows->SetAsFloat(ids.Minimum, -9999.125);
    rows->SetAsFloat(ids.Maximum, 10);
    rows->SetAsString(ids.Comment, "in m  ");
    rows->SetAsInteger(ids.Deviation, 5);
    rows->SetAsString(ids.NameHistory, "\"old name\",x");
    rows->Post();
    rows->Close();
    store_->ReleaseDataSet(rows);
  }
  IDataSetPtr rows = store_->OpenDataSet("xPlanParm", CreateEqualsConstraint(fid::xPlanParm_xPl_ID, 10));
  rows->Open();
  ASSERT_FALSE(rows->Eof());
  TEvaluationContextGuard guard(&w_.plan);
  std::unique_ptr<TObjectParameter> p = TObjectParameter::CreateFromRecord(ids, *rows, false);
  rows->Close();
  store_->ReleaseDataSet(rows);

  EXPECT_EQ(p->GetName(), "Länge'; DROP--");
  ASSERT_NE(p->GetFormula(), nullptr);
  EXPECT_EQ(p->GetFormula()->GetText(), "2*p");
  EXPECT_EQ(p->GetValue(), 2.5);
  EXPECT_FALSE(p->HasMin());
  EXPECT_EQ(p->GetMax(), 10.0);
  EXPECT_EQ(p->GetComment(), "in m");
  EXPECT_EQ(p->GetStandardDeviation(), 5);
  EXPECT_EQ(p->GetNameHistoryList(), (std::vector<std::string>{"old name", "x"}));
  EXPECT_EQ(p->GetEvaluationState(), kParamStateUpToDate);
}

}  // namespace
}  // namespace object_parameter_test
}  // namespace kuvo
