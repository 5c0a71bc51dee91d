// Citations: defaults and class facts, trimmed text properties and the base
// object's errors for other indexes, JSON keys and defaults, the generic
// stream lines, copies and comparison, lazy references, the model factory,
// and rows in a real encrypted SQLite database (round trip, stubs, history).
#include "model/core/citation.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/json_adapter.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "model/core/change_report.h"
#include "model/core/model_factory.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/sqlite_store.h"
#include "support/error_text.h"
#include "support/fake_object_cache.h"
#include "support/model_stream.h"
#include "support/temp_store.h"

namespace kuvo {
namespace citation_test {
namespace {

using test::ErrorText;
using test::TFakeObjectCache;

std::unique_ptr<TCitation> MakeCitation(int32_t id, const std::string& name) {
  auto citation = std::make_unique<TCitation>();
  citation->SetId(id);
  citation->SetName(name);
  citation->SetTypeId(1300000);
  return citation;
}

// ---------------------------------------------------------------- class

TEST(CitationTest, ANewCitationIsEmptyAndOfKindThirteen) {
  TCitation citation;
  EXPECT_EQ(citation.GetObjectClass(), TObjectType::Citation);
  EXPECT_EQ(citation.GetSTypeId(), 13);
  EXPECT_EQ(citation.GetStorageRank(), 2);
  EXPECT_EQ(citation.Get_I_TYPE(), 1300000);
  EXPECT_EQ(citation.GetSource(), "");
  EXPECT_EQ(citation.GetComment(), "");
  EXPECT_EQ(citation.GetPublicationType(), 0);
  EXPECT_EQ(citation.GetKindCaption(), "Reference, Citation");
  EXPECT_EQ(citation.GetClassCaption(), "Citation");
  EXPECT_EQ(citation.GetStringPropertyCount(), 2);
  EXPECT_EQ(citation.GetIntPropertyCount(), 1);
  EXPECT_EQ(citation.GetObjectPropertyCount(), 1);
  const std::vector<int32_t> ids(citation.GetFieldIds().begin(), citation.GetFieldIds().end());
  EXPECT_EQ(ids, (std::vector<int32_t>{284, 285, 286, 288, 290, 287, 289, 732, 653, 682, 706, 719}));
}

TEST(CitationTest, TextPropertiesLoseTrailingBlanksAndControlCharacters) {
  TCitation citation;
  citation.SetStringProperty(0, "Smith 2010  ");
  citation.SetStringProperty(1, "  leading kept\r\n\t");
  citation.SetIntProperty(0, 7);
  EXPECT_EQ(citation.GetSource(), "Smith 2010");
  EXPECT_EQ(citation.GetStringProperty(0), "Smith 2010");
  EXPECT_EQ(citation.GetStringProperty(1), "  leading kept");
  EXPECT_EQ(citation.GetIntProperty(0), 7);
  EXPECT_EQ(citation.GetHint(), "Smith 2010");
}

TEST(CitationTest, OtherPropertyIndexesRaiseTheBaseObjectsErrors) {
  TCitation citation;
  EXPECT_EQ(ErrorText([&] { citation.GetIntProperty(1); }), "No such property 1 in class TCitation");
  EXPECT_EQ(ErrorText([&] { citation.SetStringProperty(2, "x"); }), "No Such property 2 in class TCitation");
  EXPECT_EQ(ErrorText([&] { citation.GetStringProperty(-1); }), "No such property -1 in class TCitation");
  EXPECT_EQ(ErrorText([&] { citation.SetIntProperty(1, 0); }), "No Such property 1 in class TCitation");
}

TEST(CitationTest, TheModelFactoryCreatesCitationsOnceRegistered) {
  TModelFactoryRegistryGuard guard;
  RegisterCitationClasses();
  std::unique_ptr<TKuvoObject> object = TModelFactory::CreateObject(13);
  EXPECT_NE(dynamic_cast<TCitation*>(object.get()), nullptr);
  EXPECT_EQ(TModelFactory::GetModelClass(13)->Name(), "TCitation");
}

// ---------------------------------------------------------------- JSON

TEST(CitationJsonTest, TheThreeKeysFollowTheOwnedObjectsKeysAndReadBack) {
  auto citation = MakeCitation(4, "Handbook");
  citation->SetStringProperty(0, "Smith 2010");
  citation->SetStringProperty(1, "p. \"12\"");
  citation->SetIntProperty(0, 3);
  std::unique_ptr<TJSONObjectSOAdapter> json = citation->ToJSONObject();
  const std::string text = json->AsJSON();
  EXPECT_TRUE(EndsWithStr("\"objectReferences\":[],\"source\":\"Smith 2010\",\"comment\":\"p. \\\"12\\\"\","
                          "\"publicationType\":3}",
                          text, false))
      << text;
  EXPECT_TRUE(StartsWithStr("{\"@objectType\":\"Citation\"", text, false)) << text;

  TCitation read;
  read.ReadFromJSON(*json);
  EXPECT_EQ(read.GetSource(), "Smith 2010");
  EXPECT_EQ(read.GetComment(), "p. \"12\"");
  EXPECT_EQ(read.GetPublicationType(), 3);
  EXPECT_EQ(read.GetGuid(), citation->GetGuid());
}

TEST(CitationJsonTest, MissingKeysReadAsEmptyTextsAndTypeZero) {
  TCitation read;
  read.SetStringProperty(0, "old");
  read.SetIntProperty(0, 5);
  std::unique_ptr<TJSONObjectSOAdapter> json = TJSONObjectSOAdapter::Create();
  json->SetString("name", "x");
  read.ReadFromJSON(*json);
  EXPECT_EQ(read.GetSource(), "");
  EXPECT_EQ(read.GetComment(), "");
  EXPECT_EQ(read.GetPublicationType(), 0);
}

// ---------------------------------------------------------------- stream

TEST(CitationStreamTest, TheGenericLinesCarryTextsTypeAndReference) {
  TFakeObjectCache cache;
  auto belongs_to = MakeCitation(5, "Series");
  cache.AddObject(belongs_to.get());
  auto citation = MakeCitation(12, "Handbook");
  citation->SetStringProperty(0, "Line one\r\nLine, two");
  citation->SetStringProperty(1, "note");
  citation->SetIntProperty(0, 4);
  citation->AddPropertyObject(0, belongs_to.get());

  const std::string bytes = test::WriteStream(*citation);
  TCitation read;
  EXPECT_TRUE(test::ReadInto(read, bytes));
  const std::vector<std::string> lines = test::LinesOf(bytes);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
            (std::vector<std::string>{"2", "Line one", "\"Line, two\"", "4,1", "note", "0,13,5"}));
  EXPECT_EQ(read.GetSource(), "Line one\r\nLine, two");
  EXPECT_EQ(read.GetComment(), "note");
  EXPECT_EQ(read.GetPublicationType(), 4);
  EXPECT_EQ(read.GetPropertyObject(0, 0), belongs_to.get());
}

// ---------------------------------------------------------------- copies, comparison

TEST(CitationCompareTest, CopiesHoldTheFieldsAndDifferencesGiveCaptionedLines) {
  auto stored = MakeCitation(1, "Handbook");
  stored->SetStringProperty(0, "Smith 2010");
  stored->SetStringProperty(1, "note");
  stored->SetIntProperty(0, 1);
  std::unique_ptr<TKuvoObject> copy = stored->Clone();
  auto* edited = dynamic_cast<TCitation*>(copy.get());
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ(edited->GetSource(), "Smith 2010");
  EXPECT_EQ(edited->GetComment(), "note");
  EXPECT_EQ(edited->GetPublicationType(), 1);

  TKuvoChangeReport report;
  stored->CompareTo(*edited, report);
  EXPECT_FALSE(report.HasChanges());

  edited->SetStringProperty(0, "Smith 2011");
  edited->SetIntProperty(0, 3);
  stored->CompareTo(*edited, report);
  EXPECT_TRUE(report.FDataChanged);
  EXPECT_EQ(report.FChangedObject, stored.get());
  std::vector<std::tuple<std::string, std::string, std::string>> lines;
  for (const TKuvoChangeDetail& detail : report.GetDetails())
    lines.emplace_back(detail.GetItemName(), detail.GetOldValue(), detail.GetNewValue());
  EXPECT_EQ(lines, (std::vector<std::tuple<std::string, std::string, std::string>>{
                       {"Source", "Smith 2010", "Smith 2011"},
                       {"Publication type", "Article in periodical", "Monograph"}}));
}

TEST(CitationCompareTest, HasContentOnlyOnceAFieldIsSet) {
  TCitation citation;
  citation.SetName("anything");
  EXPECT_FALSE(citation.HasContent());
  citation.SetIntProperty(0, 9);
  EXPECT_TRUE(citation.HasContent());
}

// ---------------------------------------------------------------- lazy references

TEST(CitationLazyReferenceTest, DeferredReferencesAreResolvedByPositionAndUnknownOnesStayEmpty) {
  auto series = MakeCitation(5, "Series");
  auto deleted = MakeCitation(6, "Gone");
  deleted->SetState(TObjectState::os_Deleted);
  const TGUID unknown = NewGuid();
  TCitation citation;

  TLazyReferenceMap lazy;
  lazy[0] = {unknown, series->GetGuid(), deleted->GetGuid()};
  std::vector<TGUID> asked;
  citation.ResolveLazyReferences(lazy, [&](IChangeTrackedObj* requester, const TGUID& guid) -> IChangeTrackedObj* {
    EXPECT_EQ(requester, &citation);
    asked.push_back(guid);
    if (guid == series->GetGuid()) return series.get();
    if (guid == deleted->GetGuid()) return deleted.get();
    return nullptr;
  });
  EXPECT_EQ(asked, lazy[0]);
  EXPECT_EQ(citation.PropertyReferences().at(0), (TPropertyObjectList{nullptr, series.get(), nullptr}));

  // Resolved once more: a position the resolver now answers is filled.
  citation.ResolveLazyReferences(lazy, [&](IChangeTrackedObj*, const TGUID& guid) -> IChangeTrackedObj* {
    return guid == unknown ? deleted.get() : series.get();
  });
  EXPECT_EQ(citation.PropertyReferences().at(0), (TPropertyObjectList{nullptr, series.get(), series.get()}));
}

// ---------------------------------------------------------------- the store

// One encrypted database for the suite, kept connected; each test starts
// with empty tables.
class CitationStoreTest : public test::TempStoreSuite<> {
 protected:
  static void SetUpTestSuite() {
    TempStoreSuite::SetUpTestSuite();
    store_->CreateHistoryTriggers();  // history rows show what a save wrote
  }
  void SetUp() override {
    Exec("DELETE FROM xLiteratur; DELETE FROM xObjRefs; DELETE FROM xliteratur_history;");
    cache_ = std::make_unique<TFakeObjectCache>();
    cache_->database = store_;
    cache_->next_id = 31;
  }
  void TearDown() override {
    EXPECT_FALSE(store_->InTransaction());
    cache_.reset();
  }

  static std::unique_ptr<TCitation> Load(int32_t id) {
    auto loaded = std::make_unique<TCitation>();
    IDataSetPtr rows =
        store_->OpenTable(TKuvoDBTables::zdbtCitation, CreateEqualsConstraint(fid::xLiteratur_xID, id));
    loaded->ReadFromDataSet(*rows);
    store_->ReleaseDataSet(rows);
    return loaded;
  }

  std::unique_ptr<TFakeObjectCache> cache_;
};

TEST_F(CitationStoreTest, ARowHoldsSourceCommentAndTypeAndReadsBack) {
  auto citation = MakeCitation(-1, "Handbook");
  citation->SetStringProperty(0, "Smith 2010");
  citation->SetStringProperty(1, "two\r\nlines");
  citation->SetIntProperty(0, 8);
  citation->SaveToDB(*store_);
  ASSERT_EQ(citation->GetId(), 31);
  EXPECT_EQ(Scalar("SELECT xPubType FROM xLiteratur WHERE xID = 31"), 8);

  std::unique_ptr<TCitation> loaded = Load(31);
  EXPECT_EQ(loaded->GetName(), "Handbook");
  EXPECT_EQ(loaded->GetGuid(), citation->GetGuid());
  EXPECT_EQ(loaded->GetSource(), "Smith 2010");
  EXPECT_EQ(loaded->GetComment(), "two\r\nlines");
  EXPECT_EQ(loaded->GetPublicationType(), 8);

  // Saved again with another text: the same row is edited.
  citation->SetStringProperty(0, "Smith 2011");
  citation->SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur"), 1);
  EXPECT_EQ(Load(31)->GetSource(), "Smith 2011");
}

TEST_F(CitationStoreTest, TrailingBlanksStoredElsewhereAreHeldButNotHandedOut) {
  auto citation = MakeCitation(-1, "Handbook");
  citation->SaveToDB(*store_);
  Exec("UPDATE xLiteratur SET xCitation = 'Smith 2010  ' WHERE xID = 31");
  std::unique_ptr<TCitation> loaded = Load(31);
  EXPECT_EQ(loaded->GetSource(), "Smith 2010  ");
  EXPECT_EQ(loaded->GetStringProperty(0), "Smith 2010");
}

TEST_F(CitationStoreTest, AStubWritesOnlyTheCommonColumns) {
  auto stub = MakeCitation(-1, "Handbook");
  stub->SetStringProperty(0, "Smith 2010");
  stub->SetIntProperty(0, 4);
  stub->SetStub(true);
  stub->SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur WHERE xID = 31 AND xName = 'Handbook' AND xFlags = 1536"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur WHERE xID = 31 AND COALESCE(xCitation, '') = '' "
                   "AND COALESCE(xPubType, 0) = 0"),
            1);
}

TEST_F(CitationStoreTest, DeletingDetailsDropsTheHistoryAndResetsTheState) {
  auto citation = MakeCitation(-1, "Handbook");
  citation->SaveToDB(*store_);
  auto other = MakeCitation(-1, "Other");
  other->SaveToDB(*store_);
  Exec("UPDATE xLiteratur SET xObjectState = 2");
  // Writing the rows left history rows of both citations.
  const int32_t other_history = Scalar("SELECT COUNT(*) FROM xliteratur_history WHERE xID = 32");
  ASSERT_GT(Scalar("SELECT COUNT(*) FROM xliteratur_history WHERE xID = 31"), 0);
  ASSERT_GT(other_history, 0);
  citation->SetState(TObjectState::os_Modified);

  citation->DeleteDetailsFromDB();
  EXPECT_EQ(citation->GetState(), TObjectState::os_Normal);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xliteratur_history WHERE xID = 31"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xliteratur_history WHERE xID = 32"), other_history);
  EXPECT_EQ(Scalar("SELECT xObjectState FROM xLiteratur WHERE xID = 31"), 0);
  EXPECT_EQ(Scalar("SELECT xObjectState FROM xLiteratur WHERE xID = 32"), 2);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur"), 2);  // the row itself stays
}

}  // namespace
}  // namespace citation_test
}  // namespace kuvo
