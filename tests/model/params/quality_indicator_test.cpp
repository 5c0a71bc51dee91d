// Data quality indicators and LCWT entries: the indicator's constants and
// description property, its comparison (valuations within tolerance, the
// "Value" line in a given display pattern), its three forms (a real model
// text stream read back through the model factory, JSON, rows of a real
// encrypted SQLite database with the history clean-up); LCWT entries:
// emptiness, copies, re-linking, references, their stream lines, JSON and
// rows, unknown flows kept without flow and written to the message log, and
// the comparison of two LCWT lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/errors.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "formula_test_objects.h"
#include "model/core/change_report.h"
#include "model/core/model_factory.h"
#include "model/params/lcwt_entry.h"
#include "model/params/quality_indicator.h"
#include "model/params/register_params_classes.h"
#include "platform/json/json_value.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/sqlite_store.h"
#include "support/fake_object_cache.h"
#include "support/message_capture.h"
#include "support/model_stream.h"
#include "support/temp_store.h"

namespace kuvo {
namespace quality_indicator_test {
namespace {

using test::LinesOf;
using test::TFakeObjectCache;
using test::TFormulaWorld;
using test::TScopedMessageLog;
using test::TTestFlow;
using test::WriteStream;

using TLine = std::tuple<std::string, std::string, std::string>;

std::vector<TLine> Lines(const TKuvoChangeReport& report) {
  std::vector<TLine> lines;
  for (const TKuvoChangeDetail& detail : report.GetDetails())
    lines.emplace_back(detail.GetItemName(), detail.GetOldValue(), detail.GetNewValue());
  return lines;
}

std::unique_ptr<TDQI> MakeIndicator(const std::string& name, double valuation, const std::string& description) {
  auto indicator = std::make_unique<TDQI>();
  indicator->SetTypeId(Ord(TObjectType::QualityIndicator) * kTypeIdFactor);
  indicator->SetName(name);
  indicator->SetValuation(valuation);
  indicator->SetDescription(description);
  return indicator;
}

// ---------------------------------------------------------------- the indicator

TEST(QualityIndicatorTest, ANewIndicatorIsEmptyOfKindNine) {
  TDQI indicator;
  EXPECT_EQ(indicator.GetObjectClass(), TObjectType::QualityIndicator);
  EXPECT_EQ(indicator.GetValuation(), 0);
  EXPECT_EQ(indicator.GetDescription(), "");
  EXPECT_EQ(indicator.GetHint(), "");
  EXPECT_EQ(indicator.GetSTypeId(), 9);
  EXPECT_EQ(indicator.GetStorageRank(), 5);
  EXPECT_EQ(indicator.Get_I_TYPE(), 900000);
  EXPECT_EQ(indicator.GetKindCaption(), "Quality indicators");
  EXPECT_EQ(indicator.GetClassCaption(), "DataQualityIndicator");
  EXPECT_EQ(indicator.GetStringPropertyCount(), 1);
  EXPECT_EQ(indicator.GetFieldIds().size(), 12u);
  EXPECT_EQ(indicator.GetFieldIds()[0], fid::xDQ_xID);
  EXPECT_EQ(indicator.GetFieldIds()[4], fid::xDQ_xName);
  EXPECT_FALSE(indicator.HasContent());
}

TEST(QualityIndicatorTest, TheDescriptionIsTextPropertyZeroWithoutTrailingWhiteSpace) {
  TDQI indicator;
  indicator.SetStringProperty(0, "Measured\r\non site \t\r\n");
  EXPECT_EQ(indicator.GetStringProperty(0), "Measured\r\non site");
  EXPECT_EQ(indicator.GetHint(), "Measured on site");
  EXPECT_TRUE(indicator.HasContent());

  try {
    (void)indicator.GetStringProperty(1);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& error) {
    EXPECT_STREQ(error.what(), "No such property 1 in class TDQI");
  }
  try {
    indicator.SetStringProperty(-1, "x");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& error) {
    EXPECT_STREQ(error.what(), "No Such property -1 in class TDQI");
  }
  EXPECT_EQ(indicator.GetDescription(), "Measured\r\non site");
}

TEST(QualityIndicatorTest, TheTextOfAnIndicatorIsItsNameOrNoStatement) {
  auto indicator = MakeIndicator("Pedigree 2", 0.5, "");
  EXPECT_EQ(indicator->ToString(), "Pedigree 2");
  EXPECT_EQ(TDQI::ObjectTextOrDefault(indicator.get()), "Pedigree 2");
  EXPECT_EQ(TDQI::ObjectTextOrDefault(nullptr), "No statement");
}

TEST(QualityIndicatorTest, CopiesTakeValuationAndDescription) {
  auto indicator = MakeIndicator("Pedigree 1", 0.75, "Reliable");
  std::unique_ptr<TKuvoObject> copy = indicator->Clone();
  auto* copied = dynamic_cast<TDQI*>(copy.get());
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->GetValuation(), 0.75);
  EXPECT_EQ(copied->GetDescription(), "Reliable");
  EXPECT_EQ(copied->GetName(), "Pedigree 1");

  copied->Assign(copied);  // itself: nothing changes
  EXPECT_EQ(copied->GetValuation(), 0.75);
  EXPECT_EQ(copied->GetDescription(), "Reliable");
}

TEST(QualityIndicatorTest, RegisteredForKindNine) {
  TModelFactoryRegistryGuard registry;
  RegisterParamsClasses();
  std::unique_ptr<TKuvoObject> object = TModelFactory::CreateObject(Ord(TObjectType::QualityIndicator));
  EXPECT_NE(dynamic_cast<TDQI*>(object.get()), nullptr);
}

// ---------------------------------------------------------------- comparison

TEST(QualityIndicatorCompareTest, ValuationsWithinTheToleranceAreTheSame) {
  auto stored = MakeIndicator("Q", 1, "");
  auto edited = MakeIndicator("Q", 1 + 1e-12, "");
  TKuvoChangeReport report;
  stored->CompareTo(*edited, report, "%.3g");
  EXPECT_FALSE(report.HasChanges());
  EXPECT_EQ(report.FChangedObject, nullptr);

  TKuvoChangeReport through_the_base;  // equal valuations need no display pattern
  stored->CompareTo(*edited, through_the_base);
  EXPECT_FALSE(through_the_base.HasChanges());
}

TEST(QualityIndicatorCompareTest, AnotherValuationIsADataChangeWithOneValueLine) {
  auto stored = MakeIndicator("Q", 1, "");
  auto edited = MakeIndicator("Q", 2, "");
  TKuvoChangeReport report;
  stored->CompareTo(*edited, report, "%.3g");
  EXPECT_TRUE(report.FDataChanged);
  EXPECT_FALSE(report.FNameChanged);
  EXPECT_FALSE(report.FCompletelyChanged);
  EXPECT_EQ(report.FChangedObject, stored.get());
  EXPECT_EQ(Lines(report), (std::vector<TLine>{{"Value", "1", "2"}}));

  // The display pattern decides the texts.
  struct Case {
    const char* pattern;
    double old_value;
    double new_value;
    const char* old_text;
    const char* new_text;
  };
  for (const Case& c : {Case{"%.3g", 1.23456, 0.000123456, "1.23", "0.000123"},
                        Case{"%.2f", 1, 2.5, "1.00", "2.50"}, Case{"%.3g", 12345, 1e20, "1.23E4", "1E20"}}) {
    auto a = MakeIndicator("Q", c.old_value, "");
    auto b = MakeIndicator("Q", c.new_value, "");
    TKuvoChangeReport lines;
    a->CompareTo(*b, lines, c.pattern);
    EXPECT_EQ(Lines(lines), (std::vector<TLine>{{"Value", c.old_text, c.new_text}})) << c.pattern;
  }
}

TEST(QualityIndicatorCompareTest, DescriptionAndNameChangesComeFromTheBase) {
  auto stored = MakeIndicator("Q", 1, "old text");
  auto edited = MakeIndicator("Q2", 1, "new text");
  TKuvoChangeReport report;
  stored->CompareTo(*edited, report);
  EXPECT_TRUE(report.FDataChanged);
  EXPECT_TRUE(report.FNameChanged);
  EXPECT_EQ(report.FChangedObject, stored.get());
  EXPECT_EQ(Lines(report), (std::vector<TLine>{{"Name", "Q", "Q2"}, {"Description", "old text", "new text"}}));
}

TEST(QualityIndicatorCompareTest, AnIndicatorComparedWithItselfIsWhollyChanged) {
  auto indicator = MakeIndicator("Q", 1, "");
  TKuvoChangeReport report;
  indicator->CompareTo(*indicator, report);
  EXPECT_TRUE(report.FCompletelyChanged);
  EXPECT_TRUE(report.FDataChanged);
  EXPECT_EQ(report.FChangedObject, indicator.get());
  EXPECT_TRUE(report.GetDetails().IsEmpty());
}

// ---------------------------------------------------------------- JSON

TEST(QualityIndicatorJsonTest, ValuationAndDescriptionFollowTheOwnedKeys) {
  TFakeObjectCache cache;
  auto indicator = MakeIndicator("Pedigree 1", 0.75, "Reliable\r\nmeasured");
  TJSONObjectSOAdapter adapter;
  indicator->WriteToJSON(adapter);
  const TJsonValue& value = adapter.Value();
  ASSERT_GE(value.Count(), 4u);
  const size_t n = value.Count();
  EXPECT_EQ(value.MemberName(n - 4), "owner-ref");
  EXPECT_EQ(value.MemberName(n - 3), "objectReferences");
  EXPECT_EQ(value.MemberName(n - 2), "valuation");
  EXPECT_EQ(value.MemberName(n - 1), "description");
  EXPECT_EQ(value.Get("valuation").Kind(), TJsonKind::Double);
  EXPECT_EQ(value.Get("@objectType").AsString(), "DataQualityIndicator");

  TDQI back;
  std::unique_ptr<TJSONObjectSOAdapter> read = TJSONObjectSOAdapter::CreateFrom(TJsonValue::Parse(adapter.AsJSON()));
  back.ReadFromJSON(*read);
  EXPECT_EQ(back.GetValuation(), 0.75);
  EXPECT_EQ(back.GetDescription(), "Reliable\r\nmeasured");
  EXPECT_EQ(back.GetName(), "Pedigree 1");
  EXPECT_EQ(back.GetGuid(), indicator->GetGuid());
}

TEST(QualityIndicatorJsonTest, ValuationIsReadFromANumberOrANumberText) {
  TFakeObjectCache cache;
  struct Case {
    const char* json;
    double valuation;
    const char* description;
  };
  for (const Case& c : {Case{R"({"valuation": 0.75, "description": "x"})", 0.75, "x"},
                        Case{R"({"valuation": "0.75"})", 0.75, ""}, Case{R"({"valuation": 3})", 3, ""},
                        Case{R"({"valuation": " -1.5E2 "})", -150, ""}, Case{R"({"description": 5})", 0, ""},
                        Case{R"({"valuation": true, "description": null})", 0, ""}}) {
    auto indicator = MakeIndicator("Q", 9, "old");
    std::unique_ptr<TJSONObjectSOAdapter> adapter = TJSONObjectSOAdapter::CreateFrom(TJsonValue::Parse(c.json));
    indicator->ReadFromJSON(*adapter);
    EXPECT_EQ(indicator->GetValuation(), c.valuation) << c.json;
    EXPECT_EQ(indicator->GetDescription(), c.description) << c.json;
  }

  for (const char* json : {R"({"valuation": "0,75"})", R"({"valuation": "high"})", R"({"valuation": ""})"}) {
    TDQI indicator;
    std::unique_ptr<TJSONObjectSOAdapter> adapter = TJSONObjectSOAdapter::CreateFrom(TJsonValue::Parse(json));
    EXPECT_THROW(indicator.ReadFromJSON(*adapter), EConvertError) << json;
  }
}

// ---------------------------------------------------------------- stream

class QualityIndicatorStreamTest : public ::testing::Test {
 protected:
  QualityIndicatorStreamTest() { RegisterParamsClasses(); }

  // Reads one object as the object cache does: created by the type id of its
  // first line; what follows it in the stream is returned in `rest`.
  static std::unique_ptr<TDQI> Read(const std::string& bytes, std::vector<std::string>* rest = nullptr) {
    TMemoryStream memory(bytes);
    std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::CreateOnStream(memory, fmOpenRead, "test.zrm");
    const std::string first_line = stream->ReadLine();
    size_t pos = 0;
    const int32_t kind = GetSTypeID(GetNextIntField(first_line, pos));
    std::unique_ptr<TKuvoObject> object = TModelFactory::CreateObject(kind);
    auto* indicator = dynamic_cast<TDQI*>(object.get());
    EXPECT_NE(indicator, nullptr);
    if (indicator == nullptr) return nullptr;
    object.release();
    std::unique_ptr<TDQI> result(indicator);
    result->ReadFromStream(first_line, *stream);
    while (rest != nullptr && !stream->Eof()) rest->push_back(stream->ReadLine());
    return result;
  }

  TModelFactoryRegistryGuard registry_;
  TFakeObjectCache cache_;
};

TEST_F(QualityIndicatorStreamTest, EmptyDescriptionLinesAndTrailingBlanksAreNotKept) {
  auto indicator = MakeIndicator("Pedigree 1", 0.75, "First line\r\n\r\nThird, last  ");
  const std::string bytes = WriteStream(*indicator);
  const std::vector<std::string> lines = LinesOf(bytes);
  ASSERT_GE(lines.size(), 4u);
  // The own lines come last: valuation and line count, then the lines.
  const std::vector<std::string> own(lines.end() - 4, lines.end());
  EXPECT_EQ(own, (std::vector<std::string>{"0.75,3", "First line", "", "\"Third, last  \""}));

  std::unique_ptr<TDQI> back = Read(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetValuation(), 0.75);
  EXPECT_EQ(back->GetDescription(), "First line\r\nThird, last");
  EXPECT_EQ(back->GetName(), "Pedigree 1");
  EXPECT_EQ(back->GetGuid(), indicator->GetGuid());
  EXPECT_EQ(back->GetObjectClass(), TObjectType::QualityIndicator);
}

TEST_F(QualityIndicatorStreamTest, AStubWritesNoOwnLinesAndTheNextObjectIsUntouched) {
  auto stub = MakeIndicator("Stubbed", 0.5, "never written");
  stub->SetStub(true);
  const std::string stub_bytes = WriteStream(*stub);
  for (const std::string& line : LinesOf(stub_bytes)) EXPECT_EQ(line.find("never written"), std::string::npos);

  // Two objects in a row: each reads exactly its own lines.
  auto first = MakeIndicator("A", -2.5, "");
  auto second = MakeIndicator("B", 1e-7, "one line");
  const std::string bytes = WriteStream({first.get(), second.get()});
  std::vector<std::string> rest;
  std::unique_ptr<TDQI> a = Read(bytes, &rest);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetValuation(), -2.5);
  EXPECT_EQ(a->GetDescription(), "");
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.front().find(IntToText(Ord(TObjectType::QualityIndicator) * kTypeIdFactor)), 0u);

  std::unique_ptr<TDQI> stub_back = Read(stub_bytes);
  ASSERT_NE(stub_back, nullptr);
  EXPECT_TRUE(stub_back->IsStub());
  EXPECT_EQ(stub_back->GetValuation(), 0);
}

// ---------------------------------------------------------------- the store

// One encrypted database for the suite (a keyed open is slow); each test
// starts with empty tables.
class QualityStoreTest : public test::TempStoreSuite<> {
 protected:
  void SetUp() override {
    Exec("DELETE FROM xDQ; DELETE FROM xDQ_history; DELETE FROM xProcLCWT; DELETE FROM xObjRefs;");
    cache_ = std::make_unique<TFakeObjectCache>();
    cache_->database = store_;
    cache_->next_id = 31;
  }
  void TearDown() override {
    EXPECT_FALSE(store_->InTransaction());
    cache_.reset();
  }

  static std::unique_ptr<TDQI> Load(int32_t id) {
    auto indicator = std::make_unique<TDQI>();
    IDataSetPtr rows = store_->OpenTable(TKuvoDBTables::zdbtDQI, CreateEqualsConstraint(fid::xDQ_xID, id));
    rows->Open();
    EXPECT_FALSE(rows->Eof());
    indicator->ReadFromDataSet(*rows);
    rows->Close();
    store_->ReleaseDataSet(rows);
    return indicator;
  }

  std::unique_ptr<TFakeObjectCache> cache_;
};

TEST_F(QualityStoreTest, AnIndicatorIsStoredAndReadBackWithItsOwnColumns) {
  auto indicator = MakeIndicator("Pedigree 1", 0.75, "Reliable\r\nmeasured  ");
  indicator->SaveToDB(*store_);
  EXPECT_EQ(indicator->GetId(), 31);
  EXPECT_EQ(indicator->GetState(), TObjectState::os_Added);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xDQ WHERE xID = 31 AND xBewertung = 0.75 AND xName = 'Pedigree 1'"), 1);

  std::unique_ptr<TDQI> back = Load(31);
  EXPECT_EQ(back->GetValuation(), 0.75);
  EXPECT_EQ(back->GetDescription(), "Reliable\r\nmeasured");  // trailing blanks go on reading
  EXPECT_EQ(back->GetName(), "Pedigree 1");
  EXPECT_EQ(back->GetGuid(), indicator->GetGuid());
  EXPECT_EQ(back->GetObjectClass(), TObjectType::QualityIndicator);

  // Saving again edits the same row.
  indicator->SetValuation(-0.125);
  indicator->SetStringProperty(0, "changed");
  indicator->SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xDQ"), 1);
  back = Load(31);
  EXPECT_EQ(back->GetValuation(), -0.125);
  EXPECT_EQ(back->GetDescription(), "changed");
}

TEST_F(QualityStoreTest, AStubRowCarriesNoValuationOrDescription) {
  auto stub = MakeIndicator("Stubbed", 0.5, "text");
  stub->SetStub(true);
  stub->SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xDQ WHERE xID = 31"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xDQ WHERE COALESCE(xBewertung, 0) = 0 AND COALESCE(xBeschreibung, '') = ''"),
            1);
}

TEST_F(QualityStoreTest, DeletingDetailsDropsTheHistoryByGuidAndKeepsTheRow) {
  auto indicator = MakeIndicator("Pedigree 1", 0.75, "");
  indicator->SaveToDB(*store_);
  indicator->SetState(TObjectState::os_Modified);
  Exec("UPDATE xDQ SET xObjectState = 2");
  Exec("DELETE FROM xDQ_history");
  const std::string mine = GuidToStr(indicator->GetGuid());
  const std::string other = GuidToStr(NewGuid());
  Exec("INSERT INTO xDQ_history (history_action, history_transaction, xID, xGUID) VALUES ('U', 1, 31, '" + mine +
       "'), ('U', 1, 32, '" + other + "')");

  indicator->DeleteDetailsFromDB();
  EXPECT_EQ(indicator->GetState(), TObjectState::os_Normal);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xDQ WHERE xID = 31 AND xObjectState = 0"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xDQ_history WHERE xGUID = '" + mine + "'"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xDQ_history WHERE xGUID = '" + other + "'"), 1);

  EXPECT_TRUE(indicator->DeleteFromDB(*store_));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xDQ"), 0);
}

// ---------------------------------------------------------------- LCWT entries

// The formula world's flow Steel (17) and a second flow Water (18), both in
// the cache; the process Proc (1) owns the entries.
class LcwtTest : public ::testing::Test {
 protected:
  LcwtTest() { world.cache.Add(&water); }

  TFormulaWorld world;
  TTestFlow water{"Water", 18};
  TTestFlow& steel = world.steel;
};

TEST_F(LcwtTest, AnEntryIsEmptyWithoutFlowOrWithoutAnyValue) {
  EXPECT_TRUE(TLCWT(nullptr, 5, 1, 2, 6, 3, 4).IsEmpty());
  EXPECT_TRUE(TLCWT(&steel).IsEmpty());
  struct Case {
    double amount, amount_ext;
    int32_t spread, quality, spread_ext, quality_ext;
  };
  for (const Case& c : {Case{1, 0, 0, 0, 0, 0}, Case{0, -1, 0, 0, 0, 0}, Case{0, 0, 5, 0, 0, 0},
                        Case{0, 0, 0, 2, 0, 0}, Case{0, 0, 0, 0, 5, 0}, Case{0, 0, 0, 0, 0, 3}}) {
    TLCWT entry(&steel, c.amount, c.spread, c.quality, c.amount_ext, c.spread_ext, c.quality_ext);
    EXPECT_FALSE(entry.IsEmpty()) << c.amount << c.amount_ext << c.spread << c.quality << c.spread_ext
                                  << c.quality_ext;
  }
}

TEST_F(LcwtTest, ClonesAndAssignCopyTheFlowAndTheSixValues) {
  TLCWT entry(&steel, 1.5, 10, 2, 0.25, 5, 3);
  std::unique_ptr<TLCWT> copy = entry.Clone();
  EXPECT_TRUE(copy->SameAs(entry));
  EXPECT_EQ(copy->GetFlow(), &steel);
  EXPECT_EQ(copy->GetAmount(), 1.5);
  EXPECT_EQ(copy->GetSpread(), 10);
  EXPECT_EQ(copy->GetQuality(), 2);
  EXPECT_EQ(copy->GetAmountExt(), 0.25);
  EXPECT_EQ(copy->GetSpreadExt(), 5);
  EXPECT_EQ(copy->GetQualityExt(), 3);
  EXPECT_EQ(copy->GetFlowId(), 17);

  TLCWT other(&water, 9, 9, 9, 9, 9, 9);
  other.Assign(entry);
  EXPECT_TRUE(other.SameAs(entry));
  EXPECT_EQ(TLCWT(nullptr).GetFlowId(), -1);
}

TEST_F(LcwtTest, ResolvingLosesAFlowThatIsDeletedOrUnknownButKeepsTheEntry) {
  TTestFlow cached_steel("Steel", 17);
  TTestFlow deleted_water("Water", 18);
  deleted_water.SetState(TObjectState::os_Deleted);
  const TGUID steel_guid = steel.GetGuid();
  const TGUID water_guid = water.GetGuid();
  int asked = 0;
  const TReferenceResolver resolver = [&](IChangeTrackedObj*, const TGUID& guid) -> IChangeTrackedObj* {
    ++asked;
    if (guid == steel_guid) return &cached_steel;
    if (guid == water_guid) return &deleted_water;
    return nullptr;
  };
  TTestFlow unknown("Unknown", 19);

  TLCWTList list;
  list.Add(std::make_unique<TLCWT>(&steel, 1));
  list.Add(std::make_unique<TLCWT>(&water, 2));
  list.Add(std::make_unique<TLCWT>(&unknown, 3));
  list.Add(std::make_unique<TLCWT>(nullptr, 4));
  list.ResolveReferences(&world.proc, resolver);
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[0]->GetFlow(), &cached_steel);
  EXPECT_EQ(list[1]->GetFlow(), nullptr);
  EXPECT_EQ(list[1]->GetAmount(), 2);
  EXPECT_EQ(list[2]->GetFlow(), nullptr);
  EXPECT_EQ(list[3]->GetFlow(), nullptr);
  EXPECT_EQ(asked, 3);  // an entry without flow asks nothing
}

TEST_F(LcwtTest, OnlyEntriesWithAFlowNameARequiredReference) {
  TLCWTList list;
  list.Add(std::make_unique<TLCWT>(&steel, 1));
  list.Add(std::make_unique<TLCWT>(nullptr, 2));
  list.Add(std::make_unique<TLCWT>(&water));
  TRequiredReferenceList references;
  list.CollectReferences(references);
  ASSERT_EQ(references.Count(), 2u);
  EXPECT_EQ(references[0].Guid, steel.GetGuid());
  EXPECT_EQ(references[0].RequiredState, 2);
  EXPECT_EQ(references[0].ObjectType, TObjectType::Flow);
  EXPECT_EQ(references[1].Guid, water.GetGuid());
}

TEST_F(LcwtTest, StreamLinesReadBackAndAnUnknownFlowIdIsLogged) {
  TScopedMessageLog log;
  TLCWTList list;
  list.Add(std::make_unique<TLCWT>(&steel, 1.5, 10, 2, 0.25, 5, 3));
  list.Add(std::make_unique<TLCWT>(nullptr, -2, -1, 0, 1e-7, 0, 1));
  TMemoryStream bytes;
  {
    std::unique_ptr<TKuvoFileStream> stream =
        TKuvoFileStream::CreateOnStream(bytes, fmCreate, "test.zrm", TKuvoFileStreamOptions{});
    list.WriteToStream(*stream);
    stream->WriteLine("1");
    stream->WriteLine("99,4,0,0,0,0,0");  // a flow id that names no flow
    stream->WriteLine("after");
    stream->Close();
  }
  EXPECT_EQ(list[0]->ToStreamLine(), "17,1.5,10,2,0.25,5,3");
  EXPECT_EQ(list[1]->ToStreamLine(), "-1,-2,-1,0,1E-7,0,1");

  TMemoryStream memory(bytes.Bytes());
  std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::CreateOnStream(memory, fmOpenRead, "test.zrm");
  TLCWTList back;
  back.ReadFromStream(*stream, &world.proc);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_TRUE(back[0]->SameAs(*list[0]));
  EXPECT_EQ(back[0]->GetFlow(), &steel);
  EXPECT_TRUE(back[1]->SameAs(*list[1]));
  EXPECT_EQ(back[1]->GetAmountExt(), 1e-7);
  EXPECT_EQ(log.Text(), "");  // -1 stands for "no flow"

  back.ReadFromStream(*stream, &world.proc);
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back[2]->GetFlow(), nullptr);
  EXPECT_EQ(back[2]->GetAmount(), 4);
  EXPECT_EQ(stream->ReadLine(), "after");
  const std::string text = log.Text();
  EXPECT_NE(text.find("\"Proc\" (id 1)"), std::string::npos) << text;
  EXPECT_NE(text.find("flow id 99 names no flow"), std::string::npos) << text;
}

TEST_F(LcwtTest, StreamReadingToleratesShortLinesAndBadCounts) {
  TMemoryStream bytes;
  {
    std::unique_ptr<TKuvoFileStream> stream =
        TKuvoFileStream::CreateOnStream(bytes, fmCreate, "test.zrm", TKuvoFileStreamOptions{});
    stream->WriteLine("x");  // a count that is no number reads as 0
    stream->WriteLine("3");  // more entries announced than the stream holds
    stream->WriteLine("17,2,5");
    stream->Close();
  }
  TMemoryStream memory(bytes.Bytes());
  std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::CreateOnStream(memory, fmOpenRead, "test.zrm");
  TLCWTList back;
  back.ReadFromStream(*stream, nullptr);
  EXPECT_EQ(back.Count(), 0);
  back.ReadFromStream(*stream, nullptr);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back[0]->GetFlow(), &steel);
  EXPECT_EQ(back[0]->GetAmount(), 2);
  EXPECT_EQ(back[0]->GetSpread(), 5);
  EXPECT_EQ(back[0]->GetQuality(), 0);
  EXPECT_EQ(back[0]->GetAmountExt(), 0);
}

TEST_F(LcwtTest, JsonHoldsTheFlowGuidAndTheSixValues) {
  TScopedMessageLog log;
  TLCWTList list;
  list.Add(std::make_unique<TLCWT>(&steel, 1.5, 10, 2, 0.25, 5, 3));
  list.Add(std::make_unique<TLCWT>(nullptr, 7));
  std::unique_ptr<TJSONObjectSOAdapter> root = TJSONObjectSOAdapter::Create();
  list.WriteToJSON(*root->AddArray("lifeCycleWorkingEnvironmentCosts"));
  const TJsonValue first = root->Value().Get("lifeCycleWorkingEnvironmentCosts").Item(0);
  ASSERT_EQ(first.Count(), 7u);
  const std::vector<std::string> keys = {"flow-ref",          "amount",         "variation",
                                         "dataQualityIndicator", "amountExternal", "variationExternal",
                                         "dataQualityIndicatorExternal"};
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(first.MemberName(i), keys[i]);
  EXPECT_EQ(first.Get("flow-ref").AsString(), GuidToStr(steel.GetGuid()));
  EXPECT_EQ(first.Get("variation").Kind(), TJsonKind::Integer);
  EXPECT_EQ(first.Get("amount").AsDouble(), 1.5);

  std::unique_ptr<TJSONObjectSOAdapter> read = TJSONObjectSOAdapter::CreateFrom(TJsonValue::Parse(root->AsJSON()));
  TLCWTList back;
  back.ReadFromJSON(*read->GetArray("lifeCycleWorkingEnvironmentCosts"), &world.proc);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_TRUE(back[0]->SameAs(*list[0]));
  EXPECT_EQ(back[1]->GetFlow(), nullptr);
  EXPECT_EQ(back[1]->GetAmount(), 7);
  EXPECT_EQ(log.Text(), "");  // the all-zero GUID stands for "no flow"

  const std::string unknown = GuidToStr(NewGuid());
  std::unique_ptr<TJSONObjectSOAdapter> gone =
      TJSONObjectSOAdapter::CreateFrom(TJsonValue::Parse(R"({"flow-ref": ")" + unknown + R"(", "amount": 2})"));
  std::unique_ptr<TLCWT> entry = TLCWT::FromJSON(*gone, &world.proc);
  EXPECT_EQ(entry->GetFlow(), nullptr);
  EXPECT_EQ(entry->GetAmount(), 2);
  EXPECT_NE(log.Text().find(unknown), std::string::npos);

  std::unique_ptr<TJSONObjectSOAdapter> bad =
      TJSONObjectSOAdapter::CreateFrom(TJsonValue::Parse(R"({"flow-ref": "not a guid"})"));
  EXPECT_THROW(TLCWT::FromJSON(*bad, nullptr), EConvertError);
}

TEST_F(LcwtTest, ListsDifferByTheirNonEmptyEntriesMatchedByFlow) {
  auto make = [&](std::initializer_list<std::tuple<TKuvoObject*, double, int32_t>> entries) {
    auto list = std::make_unique<TLCWTList>();
    for (const auto& [flow, amount, quality] : entries) list->Add(std::make_unique<TLCWT>(flow, amount, 0, quality));
    return list;
  };
  auto stored = make({{&steel, 1, 2}, {&water, 3, 0}});

  // Order, empty entries and differences within the tolerance do not count.
  auto same = make({{&water, 3 * (1 + 1e-12), 0}, {nullptr, 8, 1}, {&steel, 1, 2}, {&steel, 0, 0}});
  TKuvoChangeReport unchanged;
  stored->CompareTo(*same, unchanged);
  EXPECT_FALSE(unchanged.HasChanges());

  struct Case {
    const char* what;
    std::unique_ptr<TLCWTList> edited;
  };
  std::vector<Case> cases;
  cases.push_back({"another amount", make({{&steel, 1.5, 2}, {&water, 3, 0}})});
  cases.push_back({"another quality", make({{&steel, 1, 3}, {&water, 3, 0}})});
  cases.push_back({"another flow", make({{&steel, 1, 2}, {&steel, 3, 0}})});
  cases.push_back({"one entry less", make({{&steel, 1, 2}})});
  for (const Case& c : cases) {
    TKuvoChangeReport report;
    stored->CompareTo(*c.edited, report);
    EXPECT_TRUE(report.FDataChanged) << c.what;
    EXPECT_EQ(Lines(report), (std::vector<TLine>{{"LCWE", "Changed", "Changed"}})) << c.what;
  }

  // A data change found before: the entries are not compared again, except
  // for their number.
  TKuvoChangeReport earlier;
  earlier.FDataChanged = true;
  stored->CompareTo(*cases[0].edited, earlier);
  EXPECT_TRUE(earlier.GetDetails().IsEmpty());
  stored->CompareTo(*cases[3].edited, earlier);
  EXPECT_EQ(earlier.GetDetails().Count(), 1);
}

// Rows of the process's LCWT table in the suite's store; the formula world's
// cache (with the flows) stands in for the object cache meanwhile.
TEST_F(QualityStoreTest, LcwtEntriesSurviveRowsAndUnknownFlowsAreLogged) {
  TScopedMessageLog log;
  TFormulaWorld world;
  TTestFlow water{"Water", 18};
  world.cache.Add(&water);
  TLCWTList list;
  list.Add(std::make_unique<TLCWT>(&world.steel, 1.5, 10, 2, 0.25, 5, 3));
  list.Add(std::make_unique<TLCWT>(&water, -4, 0, 1, 0, 0, 0));
  IDataSetPtr rows =
      store_->OpenTable(TKuvoDBTables::zdbtProcessLCWT, CreateEqualsConstraint(fid::xProcLCWT_xP_ID, 1));
  rows->Open();
  rows->BeforeWrite();
  for (const auto& entry : list.Items()) {
    rows->Append();
    entry->WriteToRow(*rows, 1);
    rows->Post();
  }
  rows->Close();
  store_->ReleaseDataSet(rows);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xProcLCWT WHERE xP_ID = 1 AND xF_ID = 17 AND xMenge = 1.5 AND "
                   "xStreubreite = 10 AND xDQI = 2 AND xMengeExt = 0.25 AND xStreubreiteExt = 5 AND xDQIExt = 3"),
            1);
  Exec("INSERT INTO xProcLCWT (xP_ID, xF_ID, xMenge, xStreubreite, xDQI, xMengeExt, xStreubreiteExt, xDQIExt) "
       "VALUES (1, 77, 9, 0, 0, 0, 0, 0), (2, 17, 5, 0, 0, 0, 0, 0)");

  TLCWTList back;
  rows = store_->OpenTable(TKuvoDBTables::zdbtProcessLCWT, CreateEqualsConstraint(fid::xProcLCWT_xP_ID, 1));
  rows->Open();
  for (rows->First(); !rows->Eof(); rows->Next()) back.Add(TLCWT::FromRow(*rows, &world.proc));
  rows->Close();
  store_->ReleaseDataSet(rows);

  ASSERT_EQ(back.Count(), 3);
  int matched = 0;
  for (const auto& entry : back.Items()) {
    if (entry->GetFlow() == nullptr) {
      EXPECT_EQ(entry->GetAmount(), 9);
      EXPECT_TRUE(entry->IsEmpty());
      continue;
    }
    for (const auto& written : list.Items())
      if (entry->SameAs(*written)) ++matched;
  }
  EXPECT_EQ(matched, 2);
  EXPECT_NE(log.Text().find("flow id 77 names no flow"), std::string::npos);
}

}  // namespace
}  // namespace quality_indicator_test
}  // namespace kuvo
