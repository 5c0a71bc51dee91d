// Global parameter sets: class constants and registration, the short name as
// property, hint, JSON and stream line, a set read from model stream lines
// and evaluated in dependency order, cycle repair, the change report of an
// edited set, the search, and the parameter rows in a real encrypted SQLite
// database (sorted on save, stale rows deleted, names bound, deletion).
#include "model/params/global_param.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "formula_test_objects.h"
#include "foundation/json_adapter.h"
#include "model/core/change_report.h"
#include "model/core/model_factory.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_eval.h"
#include "model/params/formula_parser.h"
#include "model/params/register_params_classes.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/sqlite_store.h"
#include "support/model_stream.h"
#include "support/temp_store.h"

namespace kuvo {
namespace global_param_test {
namespace {

using test::LinesOf;
using test::StreamOf;
using test::TCapturedMessages;
using test::TFormulaTestCache;
using test::WriteStream;

std::unique_ptr<TObjectParameter> Free(const std::string& name, double value) {
  auto parameter = std::make_unique<TObjectParameter>(name);
  parameter->SetValue(value);
  return parameter;
}

std::vector<std::string> Names(const TGlobalParam& set) {
  std::vector<std::string> names;
  for (const TObjectParameter* parameter : set.GetParameters()) names.push_back(parameter->GetName());
  return names;
}

// Reads one set as the cache does: made by the model factory from its kind.
std::unique_ptr<TGlobalParam> ReadStream(const std::string& bytes) {
  return test::ReadObject<TGlobalParam>(bytes, Ord(TObjectType::GlobalParameter));
}

// The lines of a set without parameters, with `parameter_lines` put in
// place of the empty parameter list.
std::vector<std::string> SetLines(int32_t id, const std::string& name, const std::string& short_name,
                                  const std::vector<std::string>& parameter_lines) {
  TGlobalParam empty;
  empty.SetId(id);
  empty.SetTypeId(Ord(TObjectType::GlobalParameter) * kTypeIdFactor);
  empty.SetName(name);
  empty.SetShortName(short_name);
  std::vector<std::string> lines = LinesOf(WriteStream(empty));
  EXPECT_EQ(lines[lines.size() - 2], "0");
  lines[lines.size() - 2] = std::to_string(parameter_lines.size());
  lines.insert(lines.end() - 1, parameter_lines.begin(), parameter_lines.end());
  return lines;
}

class GlobalParamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterParamsClasses();
    SetWarnOnDivByZero(false);
  }
  void TearDown() override {
    EXPECT_EQ(EvaluationContextDepth(), 0u);
    SetFormulaProblemCollection(false);
    SetWarnOnDivByZero(true);
  }

  TModelFactoryRegistryGuard registry_;
  TFormulaTestCache cache_;
  TCapturedMessages messages_;
};

TEST_F(GlobalParamTest, ANewSetIsAnEmptyUnsortedSetOfKind11) {
  TGlobalParam set;
  EXPECT_EQ(set.GetObjectClass(), TObjectType::GlobalParameter);
  EXPECT_EQ(set.GetSTypeId(), 11);
  EXPECT_EQ(set.GetStorageRank(), 4);
  EXPECT_EQ(set.Get_I_TYPE(), 1100000);
  EXPECT_EQ(set.GetKindCaption(), "Global parameters");
  EXPECT_EQ(set.GetClassCaption(), "GlobalParameter");
  EXPECT_EQ(set.GetStringPropertyCount(), 1);
  EXPECT_EQ(set.GetFieldIds().size(), 12u);
  EXPECT_EQ(set.GetFieldIds()[0], fid::xGlobal_xID);
  EXPECT_EQ(set.GetFieldIds()[11], fid::xGlobal_xGroup);
  EXPECT_EQ(set.GetShortName(), "");
  EXPECT_EQ(set.GetParameterCount(), 0u);
  EXPECT_FALSE(set.GetParameters().Sorted());
  set.AddParameter(Free("b", 1));
  set.AddParameter(Free("a", 2));
  EXPECT_EQ(Names(set), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(set.GetHint(), "b, a");
  EXPECT_EQ(TGlobalParam().GetHint(), "");

  std::unique_ptr<TKuvoObject> made = TModelFactory::CreateObject(Ord(TObjectType::GlobalParameter));
  EXPECT_NE(dynamic_cast<TGlobalParam*>(made.get()), nullptr);
}

TEST_F(GlobalParamTest, TheShortNameIsTextPropertyZero) {
  TGlobalParam set;
  set.SetStringProperty(0, "x  ");
  EXPECT_EQ(set.GetShortName(), "x");
  EXPECT_EQ(set.GetStringProperty(0), "x");
  try {
    (void)set.GetStringProperty(1);
    FAIL() << "no exception";
  } catch (const Exception& error) {
    EXPECT_STREQ(error.what(), "No such property 1 in class TGlobalParam");
  }
  EXPECT_THROW(set.SetStringProperty(1, "y"), Exception);

  auto json = set.ToJSONObject();
  EXPECT_EQ(json->GetString("shortName", "?"), "x");
  TGlobalParam read;
  read.ReadFromJSON(*json);
  EXPECT_EQ(read.GetShortName(), "x");
}

TEST_F(GlobalParamTest, SetReadFromStreamLinesEvaluatesInDependencyOrder) {
  // b comes first and needs a: lazy evaluation computes a on demand.
  const std::string bytes = StreamOf(SetLines(
      5, "Energy", "EN", {"#p#,b,B!a| 3||,0,-9999.125,-9999.125,0,,#nh#,", "#p#,a,,3,-9999.125,-9999.125,0,,#nh#,"}));
  std::unique_ptr<TGlobalParam> set = ReadStream(bytes);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetId(), 5);
  EXPECT_EQ(set->GetShortName(), "EN");
  EXPECT_EQ(Names(*set), (std::vector<std::string>{"b", "a"}));
  {
    TEvaluationContextGuard guard(set.get());
    EXPECT_EQ(set->FindParameter("b")->GetFormula()->GetText(), "a*3");
  }
  // Loading leaves everything up to date with the stored values.
  EXPECT_EQ(set->FindParameter("b")->GetEvaluationState(), kParamStateUpToDate);
  EXPECT_EQ(set->GetParameterValue("b"), 0);

  set->SetParameterStates(kParamStateChanged);
  set->EvaluateParameters();
  EXPECT_EQ(set->GetParameterValue("b"), 9);

  set->SetParameterValue("a", 4);
  set->UpdateParameterStates();
  EXPECT_EQ(set->FindParameter("b")->GetEvaluationState(), kParamStateChanged);
  set->EvaluateParameters();
  EXPECT_EQ(set->GetParameterValue("b"), 12);

  // Written and read again: the same lines.
  const std::vector<std::string> written = LinesOf(WriteStream(*set));
  std::unique_ptr<TGlobalParam> again = ReadStream(WriteStream(*set));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(LinesOf(WriteStream(*again)), written);
  EXPECT_EQ(written.back(), "EN");
  EXPECT_EQ(written[written.size() - 4], "2");
}

TEST_F(GlobalParamTest, ACycleReadFromAStreamIsCutOnceAndReportedOnce) {
  const std::string bytes =
      StreamOf(SetLines(5, "Energy", "", {"#p#,a,@!b| 1||,0,,,0,,#nh#,", "#p#,b,@!a| 1||,0,,,0,,#nh#,"}));
  std::unique_ptr<TGlobalParam> set = ReadStream(bytes);
  ASSERT_NE(set, nullptr);
  cache_.Add(set.get());
  SetFormulaProblemCollection(true);
  set->CheckFormulaReferences();
  ASSERT_NE(FormulaProblemList(), nullptr);
  ASSERT_EQ(FormulaProblemList()->size(), 1u);
  EXPECT_NE((*FormulaProblemList())[0].find("Invalid cross reference!"), std::string::npos);
  {
    TEvaluationContextGuard guard(set.get());
    EXPECT_EQ(set->FindParameter("a")->GetFormula()->GetText(), "b+1");
    EXPECT_EQ(set->FindParameter("b")->GetFormula()->GetText(), "xxxaxxx+1");
  }
  ASSERT_EQ(cache_.saves.size(), 1u);
  set->SetParameterStates(kParamStateChanged);
  set->EvaluateParameters();
  EXPECT_EQ(set->GetParameterValue("b"), 1);
  EXPECT_EQ(set->GetParameterValue("a"), 2);
  EXPECT_TRUE(messages_.texts.empty());
}

TEST_F(GlobalParamTest, TheChangeReportOfAnEditedSetShowsTheParameterDetails) {
  TGlobalParam stored;
  stored.SetId(5);
  stored.SetName("Energy");
  stored.SetShortName("EN");
  stored.AddParameter(Free("price", 2));
  stored.AddParameter(Free("tax", 0.2));
  auto edited = stored.Clone();
  auto& copy = static_cast<TGlobalParam&>(*edited);
  copy.SetParameterValue("price", 2.5);
  copy.SetStringProperty(0, "EN2");

  TKuvoChangeReport report;
  stored.CompareTo(copy, report);
  EXPECT_TRUE(report.FDataChanged);
  EXPECT_EQ(report.GetChangedParameterNames(), (TParameterNameList{"price"}));
  EXPECT_EQ(report.FChangedObject, &stored);
  bool short_name_line = false;
  bool price_line = false;
  for (const TKuvoChangeDetail& detail : report.GetDetails()) {
    if (detail.GetItemName() == "Short" && detail.GetOldValue() == "EN" && detail.GetNewValue() == "EN2")
      short_name_line = true;
    if (detail.GetItemName() == "price") {
      price_line = true;
      EXPECT_EQ(detail.GetOldValue(), "price\t\t2\t\t\t0 %\t");
      EXPECT_EQ(detail.GetNewValue(), "price\t\t2.5\t\t\t0 %\t");
      EXPECT_EQ(detail.GetLevel(), 1);
    }
  }
  EXPECT_TRUE(short_name_line);
  EXPECT_TRUE(price_line);
}

TEST_F(GlobalParamTest, PropertySearchLooksAtParameterNamesAndComments) {
  TGlobalParam set;
  auto parameter = Free("wall_thickness", 1);
  parameter->SetComment("measured at the rim");
  set.AddParameter(std::move(parameter));

  const TPropertyDescriptor list_row{"Parameter", TKuvoPropertyType::zptList, -1, 3000, 0, 7, 1361};
  const TPropertyDescriptor name_column{"Parameter", TKuvoPropertyType::zptString, -1, 3000, 0, 0, 2003};
  const TPropertyDescriptor comment_column{"General comment", TKuvoPropertyType::zptString, -1, 3000, 0, 0, 2053};
  const TPropertyDescriptor other_column{"Other", TKuvoPropertyType::zptString, -1, 3000, 0, 0, 2011};
  struct TCase {
    const TPropertyDescriptor* column;
    const char* word;
    bool matches;
  };
  for (const TCase& c :
       {TCase{&name_column, "thickness", true}, TCase{&name_column, "rim", false}, TCase{&comment_column, "RIM", true},
        TCase{&comment_column, "wall", false}, TCase{&other_column, "wall", false}}) {
    TSearchCriteria criteria;
    criteria.PropertyWords = {c.word};
    criteria.TextProperties.Add(TSearchablePropertyDescription(1100000, c.column, &list_row));
    EXPECT_EQ(set.MatchesPropertyText(criteria), c.matches) << c.column->Caption << " " << c.word;
  }
}

// ---------------------------------------------------------------- the store

struct TRow {
  std::string Name;
  double Value;
  std::string Comment;
  bool operator==(const TRow&) const = default;
};

// One encrypted database for the suite (a keyed open is slow), kept
// connected; each test starts with empty tables.
class GlobalParamStoreTest : public test::TempStoreSuite<> {
 protected:
  void SetUp() override {
    Exec("DELETE FROM xGlobal; DELETE FROM xGlobalPS; DELETE FROM xObjRefs; DELETE FROM xglobalps_history; DELETE FROM "
         "xglobal_history;");
    cache_ = std::make_unique<TFormulaTestCache>();
    cache_->database = store_;
    cache_->next_id = 31;
  }
  void TearDown() override {
    EXPECT_FALSE(store_->InTransaction());
    cache_.reset();
  }

  // The parameter rows of a set, by name.
  static std::vector<TRow> Rows(int32_t id) {
    std::vector<TRow> rows;
    IDataSetPtr data =
        store_->OpenTable(TKuvoDBTables::zdbtGlobalPS, CreateEqualsConstraint(fid::xGlobalPS_xObj_ID, id));
    data->Open();
    for (data->First(); !data->Eof(); data->Next())
      rows.push_back({data->GetAsString(fid::xGlobalPS_xName), data->GetAsFloat(fid::xGlobalPS_xWert),
                      data->GetAsString(fid::xGlobalPS_xKommentar)});
    data->Close();
    store_->ReleaseDataSet(data);
    std::sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a.Name < b.Name; });
    return rows;
  }

  // A set read back as the cache loads it: the main row, then the
  // parameters from their rows without formula.
  static std::unique_ptr<TGlobalParam> Load(int32_t id) {
    auto set = std::make_unique<TGlobalParam>();
    IDataSetPtr row =
        store_->OpenTable(TKuvoDBTables::zdbtGlobalParameter, CreateEqualsConstraint(fid::xGlobal_xID, id));
    row->Open();
    set->ReadFromDataSet(*row);
    row->Close();
    store_->ReleaseDataSet(row);
    const TParameterFieldIds ids = test::GlobalParameterFields();
    IDataSetPtr rows =
        store_->OpenTable(TKuvoDBTables::zdbtGlobalPS, CreateEqualsConstraint(fid::xGlobalPS_xObj_ID, id));
    rows->Open();
    TEvaluationContextGuard guard(set.get());
    for (rows->First(); !rows->Eof(); rows->Next())
      set->AddParameter(TObjectParameter::CreateFromRecord(ids, *rows, true));
    rows->Close();
    store_->ReleaseDataSet(rows);
    return set;
  }

  std::unique_ptr<TFormulaTestCache> cache_;
};

TEST_F(GlobalParamStoreTest, SavingSortsTheParametersAndKeepsTheRowsInLine) {
  TGlobalParam set;
  set.SetName("Energy");
  set.SetShortName("EN");
  set.AddParameter(Free("b", 2));
  auto a = Free("a", 1);
  {
    TEvaluationContextGuard guard(&set);
    TKuvoTokenPtr token;
    ASSERT_EQ(ParseInfixFormula("b*3", token), 0);
    a->SetFormula(std::move(token));
  }
  a->SetComment("from b");
  set.AddParameter(std::move(a));
  set.SaveToDB(*store_);
  const int32_t id = set.GetId();
  EXPECT_EQ(id, 31);
  EXPECT_EQ(Names(set), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(set.GetParameters().Sorted());
  EXPECT_EQ(Rows(id), (std::vector<TRow>{{"a", 1, "from b"}, {"b", 2, ""}}));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xGlobal WHERE xID = 31 AND xShortName = 'EN'"), 1);

  // A row of another set stays untouched throughout.
  store_->GetConnection().ExecScript("INSERT INTO xGlobalPS (xObj_ID, xName, xWert) VALUES (99, 'b', 5)");
  set.GetParameters().Delete(set.GetParameters().IndexOfName("b"), true);
  set.SetParameterValue("a", 7);
  set.SaveToDB(*store_);
  EXPECT_EQ(Rows(id), (std::vector<TRow>{{"a", 7, "from b"}}));
  EXPECT_EQ(Rows(99).size(), 1u);

  // Read back: free parameters only, the short name from its column.
  std::unique_ptr<TGlobalParam> loaded = Load(id);
  EXPECT_EQ(loaded->GetName(), "Energy");
  EXPECT_EQ(loaded->GetShortName(), "EN");
  ASSERT_EQ(loaded->GetParameterCount(), 1u);
  EXPECT_TRUE(loaded->FindParameter("a")->IsFree());
  EXPECT_EQ(loaded->FindParameter("a")->GetValue(), 7);

  // Without parameters every row of the set goes.
  set.GetParameters().ClearList(true);
  set.SaveToDB(*store_);
  EXPECT_TRUE(Rows(id).empty());
  EXPECT_EQ(Rows(99).size(), 1u);
}

TEST_F(GlobalParamStoreTest, NamesThatLookLikeSqlAreStoredAsTheyAre) {
  const std::vector<std::string> names = {"x'); DELETE FROM xGlobalPS; --", "q\"uote", "a,b", "Ünïcode"};
  TGlobalParam set;
  for (const std::string& name : names) set.AddParameter(Free(name, 1));
  set.SaveToDB(*store_);
  store_->GetConnection().ExecScript("INSERT INTO xGlobalPS (xObj_ID, xName, xWert) VALUES (99, 'keep', 5)");
  const int32_t id = set.GetId();
  EXPECT_EQ(Rows(id).size(), names.size());

  // Removing one of them deletes exactly that row.
  set.GetParameters().Delete(set.GetParameters().IndexOfName(names[0]), true);
  set.SaveToDB(*store_);
  std::vector<std::string> stored;
  for (const TRow& row : Rows(id)) stored.push_back(row.Name);
  std::sort(stored.begin(), stored.end());
  std::vector<std::string> expected(names.begin() + 1, names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(Rows(99).size(), 1u);
}

TEST_F(GlobalParamStoreTest, DeletingRemovesTheSetAndItsRowsInOneTransaction) {
  TGlobalParam set;
  set.SetName("Energy");
  set.AddParameter(Free("a", 1));
  set.AddParameter(Free("b", 2));
  set.SaveToDB(*store_);
  const int32_t id = set.GetId();
  store_->GetConnection().ExecScript("INSERT INTO xGlobalPS (xObj_ID, xName, xWert) VALUES (99, 'a', 5)");
  EXPECT_TRUE(set.DeleteFromDB(*store_));
  EXPECT_TRUE(Rows(id).empty());
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xGlobal"), 0);
  EXPECT_EQ(Rows(99).size(), 1u);
}

TEST_F(GlobalParamStoreTest, DeleteDetailsDropsTheHistoryButNoCurrentRow) {
  TGlobalParam set;
  set.AddParameter(Free("a", 1));
  set.SaveToDB(*store_);
  const std::string id = std::to_string(set.GetId());
  const std::string guid = GuidToStr(set.GetGuid());
  store_->GetConnection().ExecScript(
      "INSERT INTO xglobalps_history (history_action, history_transaction, xObj_ID, xName) VALUES ('U', 1, " + id +
      ", 'a'), ('U', 1, 99, 'a');"
      "INSERT INTO xglobal_history (history_action, history_transaction, xID, xGUID) VALUES ('U', 1, " +
      id + ", '" + guid +
      "');"
      "UPDATE xGlobal SET xObjectState = 2;");
  set.SetState(TObjectState::os_Modified);
  set.DeleteDetailsFromDB();
  EXPECT_EQ(set.GetState(), TObjectState::os_Normal);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xglobalps_history WHERE xObj_ID = " + id), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xglobalps_history WHERE xObj_ID = 99"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xglobal_history"), 0);
  EXPECT_EQ(Scalar("SELECT xObjectState FROM xGlobal WHERE xID = " + id), 0);
  EXPECT_EQ(Rows(set.GetId()).size(), 1u);
}

}  // namespace
}  // namespace global_param_test
}  // namespace kuvo
