// Persistence of the common fields of model objects and of a class's own
// described fields: the JSON form (exact key order, defaults, folder and
// link conversion, XML documentation import), copy and comparison through
// the field tables, and the main-table rows, state transitions, touched rows
// and documentation-link rows in a real encrypted SQLite database shared by
// the suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/json_adapter.h"
#include "model/core/documentation_links.h"
#include "model/core/kuvo_object.h"
#include "model/core/model_services.h"
#include "persistence_test_objects.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/sqlite_store.h"
#include "storage/storage_errors.h"
#include "support/fake_object_cache.h"
#include "support/temp_store.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace persistence_test {
namespace {

using test::ScopedTimeZone;
using test::TFakeObjectCache;
using test::TTestCitation;
using test::TTestQuantity;

constexpr double kOneMillisecond = 1.0 / 86400000.0;
constexpr double kFewSeconds = 5.0 / 86400.0;

const TGUID kObjectGuid{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
const TGUID kFolderGuid{0xAAAAAAAA, 0xBBBB, 0xCCCC, {0xDD, 0xDD, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}};
const TGUID kGroupGuid{0x33333333, 0x4444, 0x5555, {0x66, 0x66, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77}};

// The fake cache attached to a store: it loads documentation links from the
// store's xDoku rows as the object cache does, and records XML imports.
class TStoreCache : public TFakeObjectCache, public IXmlDocumentationImport {
 public:
  explicit TStoreCache(TDatabaseInfoBase* store = nullptr) { database = store; }

  void LoadDocumentationLinksOfObject(TKuvoObject* object) override {
    TFakeObjectCache::LoadDocumentationLinksOfObject(object);
    if (database == nullptr) return;
    TDocumentationLinks& links = object->GetDocumentationLinks();
    links.Reset();
    for (const std::string& link : test::StoredDocumentationLinks(*database, object->GetId(), object->GetSTypeId()))
      links.AddLoaded(NormalizeDocuPathMacro(link));
  }

  struct TImport {
    int32_t Kind;
    TGUID Guid;
    std::string Text;
  };
  void StoreXmlDocumentationByGuid(int32_t kind, const TGUID& guid, std::string_view text) override {
    imports.push_back({kind, guid, std::string(text)});
  }
  std::vector<TImport> imports;
};

// A citation with every common and own field set to a value of its own.
void FillCitation(TTestCitation& citation) {
  citation.SetId(12);
  citation.SetGuid(kObjectGuid);
  citation.SetName("Steel, hot-rolled");
  citation.SetTypeId(1300005);
  citation.SetDataProvider(3);
  citation.SetBlackBox(true);
  citation.SetQAStatus(TQAStatus::NeedsRevision);
  citation.SetGroupGuid(kGroupGuid);
  citation.SetLastChangeDateTime(EncodeDateTime(2021, 3, 4, 5, 6, 7, 0));
  citation.SetVersion(7);
  citation.SetOwnerId(3);
  citation.GetDocumentationLinks().Add("<DB-directory>\\docs\\a.pdf");
  citation.GetDocumentationLinks().Add("https://example.org/x");
  citation.source = "Handbook";
  citation.publication_type = 4;
  citation.comment = "c";
  citation.factor = 2.5;
}

std::unique_ptr<TJSONObjectSOAdapter> ParseObject(const std::string& text) {
  std::unique_ptr<TJSONValueSOAdapter> value = ParseJSONValue(text);
  auto* object = dynamic_cast<TJSONObjectSOAdapter*>(value.get());
  if (object == nullptr) return nullptr;
  value.release();
  return std::unique_ptr<TJSONObjectSOAdapter>(object);
}

// ---------------------------------------------------------------- JSON

TEST(ObjectJsonTest, CommonKeysComeFirstInTheirOrderThenTheClassKeys) {
  ScopedTimeZone utc("UTC0");
  TStoreCache cache;
  cache.AddFolder(1300005, "Steel", TObjectType::Citation, kFolderGuid);
  TTestCitation citation;
  FillCitation(citation);
  cache.xml_documentation[&citation] = "<doc/>";

  EXPECT_EQ(citation.ToJSONObject()->AsJSON(),
            "{\"@objectType\":\"Citation\","
            "\"uuid\":\"{11111111-2222-3333-4444-555555555555}\","
            "\"name\":\"Steel, hot-rolled\","
            "\"jsonVersion\":\"1.1.3\","
            "\"folder-ref\":\"{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}\","
            "\"dataProvider\":\"EDIP\","
            "\"blackBox\":true,"
            "\"visible\":true,"
            "\"stub\":false,"
            "\"objectClass\":13,"
            "\"qaStatus\":2,"
            "\"groups\":[\"{33333333-4444-5555-6666-777777777777}\"],"
            "\"lastChangeDateTime\":\"2021-03-04T05:06:07.000Z\","
            "\"version\":7,"
            "\"documentationLinks\":[\"dbfile:docs/a.pdf\",\"https://example.org/x\"],"
            "\"ecoSpoldXmlDocumentation\":\"<doc/>\","
            "\"source\":\"Handbook\","
            "\"publicationType\":4,"
            "\"comment\":\"c\","
            "\"factor\":2.5}");
  // The links had been changed, so the cache was not asked to load them.
  EXPECT_TRUE(cache.documentation_loads.empty());
}

TEST(ObjectJsonTest, AStubWritesNoLinksAndNoXmlDocumentation) {
  TStoreCache cache;
  TTestCitation stub;
  FillCitation(stub);
  stub.SetStub(true);
  cache.xml_documentation[&stub] = "<doc/>";
  std::unique_ptr<TJSONObjectSOAdapter> json = stub.ToJSONObject();
  EXPECT_EQ(json->GetArray("documentationLinks")->Count(), 0);
  EXPECT_EQ(json->GetString("ecoSpoldXmlDocumentation", "?"), "");
  EXPECT_TRUE(json->GetBoolean("stub", false));
  EXPECT_FALSE(json->GetBoolean("visible", true));

  // Links never loaded are loaded before a full object is written, not for a stub.
  TTestCitation fresh;
  fresh.ToJSONObject();
  stub.GetDocumentationLinks().Reset();
  stub.ToJSONObject();
  EXPECT_EQ(cache.documentation_loads, std::vector<TKuvoObject*>{&fresh});
}

TEST(ObjectJsonTest, ReadingGivesBackWhatWasWrittenAndLinksTheFolder) {
  ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  TStoreCache cache;
  cache.AddFolder(1300005, "Steel", TObjectType::Citation, kFolderGuid);
  TTestCitation citation;
  FillCitation(citation);
  cache.xml_documentation[&citation] = "<doc/>";
  const std::string text = citation.ToJSONObject()->AsJSON();

  TTestCitation read;
  read.SetTypeId(1300000);
  read.ReadFromJSON(*ParseObject(text));
  EXPECT_EQ(read.GetGuid(), kObjectGuid);
  EXPECT_EQ(read.GetName(), "Steel, hot-rolled");
  EXPECT_EQ(read.GetTypeId(), 1300005);
  EXPECT_EQ(read.GetStoredFolderGuid(), kFolderGuid);
  EXPECT_EQ(read.GetDataProvider(), 3);
  EXPECT_TRUE(read.GetBlackBox());
  EXPECT_TRUE(read.GetVisible());
  EXPECT_FALSE(read.IsStub());
  EXPECT_EQ(read.GetObjectClass(), TObjectType::Citation);
  EXPECT_EQ(read.GetQAStatus(), TQAStatus::NeedsRevision);
  EXPECT_EQ(read.GetLoadedQAStatus(), TQAStatus::NeedsRevision);
  EXPECT_EQ(read.GetGroupGuid(), kGroupGuid);
  EXPECT_NEAR(read.GetLastChangeDateTime(), citation.GetLastChangeDateTime(), kOneMillisecond);
  EXPECT_EQ(read.GetVersion(), 7);
  EXPECT_EQ(read.GetDocumentationLinks().Links(),
            (std::vector<std::string>{"<DB-directory>\\docs\\a.pdf", "https://example.org/x"}));
  EXPECT_TRUE(read.GetDocumentationLinks().IsModified());
  EXPECT_EQ(read.source, "Handbook");
  EXPECT_EQ(read.publication_type, 4);
  EXPECT_EQ(read.comment, "c");
  EXPECT_DOUBLE_EQ(read.factor, 2.5);
  ASSERT_EQ(cache.imports.size(), 1u);
  EXPECT_EQ(cache.imports[0].Kind, 13);
  EXPECT_EQ(cache.imports[0].Guid, kObjectGuid);
  EXPECT_EQ(cache.imports[0].Text, "<doc/>");

  // Writing what was read gives the same text.
  cache.xml_documentation[&read] = "<doc/>";
  EXPECT_EQ(read.ToJSONObject()->AsJSON(), text);
}

TEST(ObjectJsonTest, AFolderUnknownToTheCacheLeavesTheTypeId) {
  TStoreCache cache;
  TTestCitation read;
  read.SetTypeId(1300002);
  read.ReadFromJSON(*ParseObject("{\"folder-ref\":\"{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}\"}"));
  EXPECT_EQ(read.GetTypeId(), 1300002);
  EXPECT_EQ(read.GetStoredFolderGuid(), kFolderGuid);
}

TEST(ObjectJsonTest, MissingKeysAndValuesOutOfRangeGiveTheDefaults) {
  TTestCitation read;
  read.SetBlackBox(true);
  read.SetVisible(false);
  read.SetVersion(3);
  read.GetDocumentationLinks().AddLoaded("old.pdf");
  const TDateTime before = Now();
  read.ReadFromJSON(*ParseObject("{\"objectClass\":40,\"qaStatus\":9,\"stub\":true,\"name\":17}"));
  EXPECT_EQ(read.GetGuid(), TGUID{});
  EXPECT_EQ(read.GetName(), "");  // a number is no text: the default
  EXPECT_EQ(read.GetDataProvider(), 0);
  EXPECT_EQ(read.GetStoredFolderGuid(), TGUID{});
  EXPECT_FALSE(read.GetBlackBox());
  EXPECT_TRUE(read.IsStub());
  EXPECT_TRUE(read.GetVisible());  // reading "stub" does not hide
  EXPECT_EQ(read.GetObjectClass(), TObjectType::Unknown);
  EXPECT_EQ(read.GetQAStatus(), TQAStatus::Draft);
  EXPECT_EQ(read.GetGroupGuid(), kPublicGroupGuid);
  EXPECT_GE(read.GetLastChangeDateTime(), before - kOneMillisecond);  // now, to the millisecond
  EXPECT_LT(read.GetLastChangeDateTime() - before, kFewSeconds);
  EXPECT_EQ(read.GetVersion(), 0);
  EXPECT_TRUE(read.GetDocumentationLinks().IsEmpty());
  EXPECT_TRUE(read.GetDocumentationLinks().IsModified());

  read.ReadFromJSON(*ParseObject("{\"documentationLinks\":[\"dbfile:a.pdf\",7,null,\"kuvofile:b.pdf\"]}"));
  EXPECT_EQ(read.GetDocumentationLinks().Links(),
            (std::vector<std::string>{"<DB-directory>\\a.pdf", "<Kuvo-directory>\\b.pdf"}));
  read.ReadFromJSON(*ParseObject("{\"groups\":[]}"));
  EXPECT_EQ(read.GetGroupGuid(), kPublicGroupGuid);
  read.ReadFromJSON(*ParseObject("{\"groups\":[\"{33333333-4444-5555-6666-777777777777}\",\"x\"]}"));
  EXPECT_EQ(read.GetGroupGuid(), kGroupGuid);
}

TEST(ObjectJsonTest, AMalformedGuidTextRaises) {
  TTestCitation read;
  EXPECT_THROW(read.ReadFromJSON(*ParseObject("{\"uuid\":\"{not-a-guid}\"}")), EConvertError);
}

// ---------------------------------------------------------------- copy and compare

TEST(FieldTableTest, AssignCopiesTheCommonAndTheOwnDescribedFields) {
  TTestCitation source;
  FillCitation(source);
  source.SetState(TObjectState::os_Modified);
  TTestCitation copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.GetId(), 12);
  EXPECT_EQ(copy.GetGuid(), kObjectGuid);
  EXPECT_EQ(copy.GetTypeId(), 1300005);
  EXPECT_EQ(copy.GetName(), "Steel, hot-rolled");
  EXPECT_EQ(copy.GetFlags(), 256 + 3);
  EXPECT_EQ(copy.GetState(), TObjectState::os_Modified);
  EXPECT_EQ(copy.GetOwnerId(), 3);
  EXPECT_EQ(copy.GetVersion(), 7);
  EXPECT_EQ(copy.GetQAStatus(), TQAStatus::NeedsRevision);
  EXPECT_EQ(copy.GetLoadedQAStatus(), TQAStatus::NeedsRevision);
  EXPECT_EQ(copy.GetGroupGuid(), kGroupGuid);
  EXPECT_EQ(copy.GetLastChangeDateTime(), source.GetLastChangeDateTime());
  EXPECT_EQ(copy.source, "Handbook");
  EXPECT_EQ(copy.publication_type, 4);
  EXPECT_EQ(copy.comment, "c");
  EXPECT_DOUBLE_EQ(copy.factor, 2.5);
}

TEST(FieldTableTest, ComparisonNamesEachDifferenceInTableOrder) {
  TStoreCache cache;
  cache.group_names[GuidToStr(kGroupGuid)] = "Team";
  TTestCitation old_version;
  old_version.SetTypeId(1300000);
  old_version.SetGroupGuid(kPublicGroupGuid);
  TTestCitation new_version;
  new_version.Assign(&old_version);
  EXPECT_TRUE(CompareFields(TKuvoObject::CommonFields(), static_cast<const TKuvoObject&>(old_version),
                            static_cast<const TKuvoObject&>(new_version))
                  .empty());

  new_version.SetDataProvider(3);
  new_version.SetQAStatus(TQAStatus::ReadyForQA);
  new_version.SetGroupGuid(kGroupGuid);
  new_version.SetTypeId(1300005);
  new_version.SetVersion(9);  // not compared
  const std::vector<TFieldDifference> common = CompareFields(
      TKuvoObject::CommonFields(), static_cast<const TKuvoObject&>(old_version),
      static_cast<const TKuvoObject&>(new_version));
  ASSERT_EQ(common.size(), 4u);
  EXPECT_EQ(common[0].Caption, "Data provider");
  EXPECT_EQ(common[0].OldText, "");
  EXPECT_EQ(common[0].NewText, "EDIP");
  EXPECT_EQ(common[1].Caption, "QA Status");
  EXPECT_EQ(common[1].OldText, "Draft");
  EXPECT_EQ(common[1].NewText, "Ready for QA");
  EXPECT_EQ(common[2].Caption, "Group");
  EXPECT_EQ(common[2].OldText, "Common");
  EXPECT_EQ(common[2].NewText, "Team");
  EXPECT_EQ(common[3].Name, "Type id");
  EXPECT_EQ(common[3].Mode, TFieldCompareMode::fcmSilent);

  old_version.factor = 1.5;
  new_version.factor = 1.5 * (1 + 1e-12);  // within the model's tolerance
  EXPECT_TRUE(CompareFields(TTestCitation::OwnFields(), old_version, new_version).empty());
  new_version.source = "Atlas";
  new_version.factor = 1.5001;
  const std::vector<TFieldDifference> own = CompareFields(TTestCitation::OwnFields(), old_version, new_version);
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0].Caption, "Source");
  EXPECT_EQ(own[0].OldText, "");
  EXPECT_EQ(own[0].NewText, "Atlas");
  EXPECT_EQ(own[1].Name, "Factor");
  EXPECT_EQ(own[1].Mode, TFieldCompareMode::fcmSilent);
}

TEST(FieldTableTest, StreamLineFieldsFollowTheirVersions) {
  TTestCitation citation;
  citation.factor = 0.125;
  EXPECT_EQ(FieldsToStreamLine(TTestCitation::OwnFields(), citation, 0, 6115), "0.125");
  EXPECT_EQ(FieldsToStreamLine(TTestCitation::OwnFields(), citation, 0, 5999), "");

  TTestCitation read;
  read.factor = 9;
  size_t pos = 0;
  ReadFieldsFromStreamLine(TTestCitation::OwnFields(), read, 0, "0.5,7", pos, 6115);
  EXPECT_DOUBLE_EQ(read.factor, 0.5);
  EXPECT_EQ(pos, 4u);  // on the comma before the next field
  read.factor = 9;
  pos = 0;
  ReadFieldsFromStreamLine(TTestCitation::OwnFields(), read, 0, "0.5", pos, 5999);
  EXPECT_DOUBLE_EQ(read.factor, 0.0);  // a stream of that version holds no factor
  read.factor = 9;
  pos = 0;
  ReadFieldsFromStreamLine(TTestCitation::OwnFields(), read, 0, "", pos, 6115);
  EXPECT_DOUBLE_EQ(read.factor, 0.0);  // missing at the end of the line
}

// ---------------------------------------------------------------- rows in the store

// One encrypted database for the suite, kept connected, that can be told to
// fail after deleting rows (the deletion is then rolled back by the
// transaction); each test starts with empty citation and link tables.
class PersistenceStoreTest : public test::TempStoreSuite<::testing::Test, test::TFailingDeleteStore> {
 protected:
  void SetUp() override {
    store_->fail_deletes_of = TKuvoDBTables::zdbtUnknown;
    Exec("DELETE FROM xLiteratur; DELETE FROM xGroessen; DELETE FROM xDoku;");
  }
  void TearDown() override { EXPECT_FALSE(store_->InTransaction()); }

  static std::string Text(const std::string& sql) { return store_->GetConnection().ExecuteScalar(sql).AsString(); }

  static IDataSetPtr CitationRows(int32_t id) {
    return store_->OpenTable(TKuvoDBTables::zdbtCitation, CreateEqualsConstraint(fid::xLiteratur_xID, id));
  }
  // Writes the object into the rows of its id, as a saver does.
  static void Store(TKuvoObject& object, TKuvoDBTables table, int32_t id_field) {
    IDataSetPtr rows = store_->OpenTable(table, CreateEqualsConstraint(id_field, object.GetId()));
    rows->Open();
    object.WriteToDataSet(*rows);
    rows->Close();
    store_->ReleaseDataSet(rows);
  }
  static void Load(TKuvoObject& object, IDataSetPtr rows) {
    rows->Open();
    object.ReadFromDataSet(*rows);
    rows->Close();
    store_->ReleaseDataSet(rows);
  }
  // The stored links of an object, sorted.
  static std::vector<std::string> StoredLinks(int32_t id, int32_t kind) {
    std::vector<std::string> links = test::StoredDocumentationLinks(*store_, id, kind);
    std::sort(links.begin(), links.end());
    return links;
  }
};

TEST_F(PersistenceStoreTest, ANewObjectIsAppendedWithANewIdAndEditedWhileItsRowIsCurrent) {
  TStoreCache cache(store_);
  cache.next_id = 41;
  TTestCitation citation;
  FillCitation(citation);
  citation.SetId(-1);
  citation.SetState(TObjectState::os_Normal);

  IDataSetPtr rows = CitationRows(-1);
  rows->Open();
  const TDateTime before = Now();
  citation.WriteToDataSet(*rows);
  EXPECT_EQ(citation.GetId(), 41);
  EXPECT_EQ(citation.GetState(), TObjectState::os_Added);
  EXPECT_GE(citation.GetLastChangeDateTime(), before);  // stamped on writing
  citation.SetName("renamed");
  citation.WriteToDataSet(*rows);
  EXPECT_EQ(citation.GetId(), 41);
  EXPECT_EQ(citation.GetState(), TObjectState::os_Added);
  rows->Close();
  store_->ReleaseDataSet(rows);

  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur"), 1);
  EXPECT_EQ(Text("SELECT xName FROM xLiteratur WHERE xID = 41"), "renamed");
  EXPECT_EQ(Scalar("SELECT xTyp FROM xLiteratur WHERE xID = 41"), 1300005);
  EXPECT_EQ(Scalar("SELECT xFlags FROM xLiteratur WHERE xID = 41"), 259);
  EXPECT_EQ(Scalar("SELECT xObjectState FROM xLiteratur WHERE xID = 41"), 1);
  EXPECT_EQ(Scalar("SELECT xObjectClass FROM xLiteratur WHERE xID = 41"), 13);
  EXPECT_EQ(Scalar("SELECT xQAStatus FROM xLiteratur WHERE xID = 41"), 2);
  EXPECT_EQ(Scalar("SELECT xBenutzer_ID FROM xLiteratur WHERE xID = 41"), 3);
  EXPECT_EQ(Scalar("SELECT xVersionNo FROM xLiteratur WHERE xID = 41"), 7);
  EXPECT_EQ(Text("SELECT xGUID FROM xLiteratur WHERE xID = 41"), "{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(Text("SELECT xGroup FROM xLiteratur WHERE xID = 41"), "{33333333-4444-5555-6666-777777777777}");
  EXPECT_EQ(Text("SELECT xCitation FROM xLiteratur WHERE xID = 41"), "Handbook");

  TTestCitation loaded;
  Load(loaded, CitationRows(41));
  EXPECT_EQ(loaded.GetId(), 41);
  EXPECT_EQ(loaded.GetTypeId(), 1300005);
  EXPECT_EQ(loaded.GetName(), "renamed");
  EXPECT_NEAR(loaded.GetLastChangeDateTime(), citation.GetLastChangeDateTime(), kOneMillisecond);
  EXPECT_EQ(loaded.GetGuid(), kObjectGuid);
  EXPECT_EQ(loaded.GetDataProvider(), 3);
  EXPECT_TRUE(loaded.GetBlackBox());
  EXPECT_TRUE(loaded.GetVisible());
  EXPECT_EQ(loaded.GetOwnerId(), 3);
  EXPECT_EQ(loaded.GetVersion(), 7);
  EXPECT_EQ(loaded.GetState(), TObjectState::os_Added);
  EXPECT_EQ(loaded.GetObjectClass(), TObjectType::Citation);
  EXPECT_EQ(loaded.GetQAStatus(), TQAStatus::NeedsRevision);
  EXPECT_EQ(loaded.GetLoadedQAStatus(), TQAStatus::NeedsRevision);
  EXPECT_EQ(loaded.GetGroupGuid(), kGroupGuid);
  EXPECT_EQ(loaded.source, "Handbook");
  EXPECT_EQ(loaded.publication_type, 4);
  EXPECT_EQ(loaded.comment, "c");
}

TEST_F(PersistenceStoreTest, WritingARowMovesTheStateAsStored) {
  const struct {
    TObjectState before;
    bool row_stored;
    TObjectState after;
  } cases[] = {
      {TObjectState::os_Normal, true, TObjectState::os_Modified},
      {TObjectState::os_GroupwareUpdate, true, TObjectState::os_Normal},
      {TObjectState::os_Added, true, TObjectState::os_Added},
      {TObjectState::os_Modified, true, TObjectState::os_Modified},
      {TObjectState::os_Normal, false, TObjectState::os_Added},
      {TObjectState::os_GroupwareUpdate, false, TObjectState::os_Normal},
      {TObjectState::os_Deleted, false, TObjectState::os_Added},
  };
  TStoreCache cache(store_);
  int32_t id = 100;
  for (const auto& c : cases) {
    TTestQuantity quantity;
    quantity.SetId(++id);
    if (c.row_stored) Store(quantity, TKuvoDBTables::zdbtQuantity, fid::xGroessen_xID);
    quantity.SetState(c.before);
    Store(quantity, TKuvoDBTables::zdbtQuantity, fid::xGroessen_xID);
    EXPECT_EQ(quantity.GetState(), c.after) << Ord(c.before) << (c.row_stored ? " edited" : " appended");
    EXPECT_EQ(Scalar("SELECT xObjectState FROM xGroessen WHERE xID = " + std::to_string(id)), Ord(c.after));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xGroessen WHERE xID = " + std::to_string(id)), 1);
  }
}

TEST_F(PersistenceStoreTest, StoredValuesOutsideTheirRangeReadAsDefaultsAndAStubLiesInItsRootFolder) {
  Exec(
      "INSERT INTO xLiteratur (xID, xTyp, xName, xGUID, xFlags, xObjectClass, xQAStatus, xGroup, xObjectState) "
      "VALUES (5, 1300007, 'stub', '{11111111-2222-3333-4444-555555555555}', 1024, 13, 7, 'junk', 0);"
      "INSERT INTO xLiteratur (xID, xTyp, xName, xGUID, xFlags, xObjectClass, xQAStatus, xGroup, xObjectState) "
      "VALUES (6, 1300007, 'full', 'no guid', 512, 40, 3, NULL, 6);");
  TTestCitation stub;
  Load(stub, CitationRows(5));
  EXPECT_TRUE(stub.IsStub());
  EXPECT_FALSE(stub.GetVisible());
  EXPECT_EQ(stub.GetTypeId(), 1300000);
  EXPECT_EQ(stub.GetQAStatus(), TQAStatus::Draft);
  EXPECT_EQ(stub.GetLoadedQAStatus(), TQAStatus::Draft);
  EXPECT_EQ(stub.GetGroupGuid(), kPublicGroupGuid);

  TTestCitation full;
  Load(full, CitationRows(6));
  EXPECT_FALSE(full.IsStub());
  EXPECT_FALSE(full.GetVisible());
  EXPECT_EQ(full.GetTypeId(), 1300007);
  EXPECT_EQ(full.GetGuid(), TGUID{});
  EXPECT_EQ(full.GetObjectClass(), TObjectType::Unknown);
  EXPECT_EQ(full.GetQAStatus(), TQAStatus::QualityAssured);
  EXPECT_EQ(full.GetGroupGuid(), kPublicGroupGuid);
  EXPECT_EQ(full.GetState(), TObjectState::os_Modified);
}

TEST_F(PersistenceStoreTest, DeletingRemovesOnlyTheObjectsRow) {
  TStoreCache cache(store_);
  TTestCitation first;
  first.SetId(1);
  TTestCitation second;
  second.SetId(2);
  Store(first, TKuvoDBTables::zdbtCitation, fid::xLiteratur_xID);
  Store(second, TKuvoDBTables::zdbtCitation, fid::xLiteratur_xID);

  IDataSetPtr rows = store_->OpenTable(TKuvoDBTables::zdbtCitation, nullptr);
  first.DeleteFromDataSet(*rows);
  store_->ReleaseDataSet(rows);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur WHERE xID = 1"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur WHERE xID = 2"), 1);
}

TEST_F(PersistenceStoreTest, AFailedWriteIsCancelledAndLeavesTheStateAsItWas) {
  TStoreCache cache(store_);
  TTestQuantity first;
  first.SetId(1);
  first.SetGuid(kObjectGuid);
  Store(first, TKuvoDBTables::zdbtQuantity, fid::xGroessen_xID);

  TTestQuantity twin;  // the same GUID: the store refuses the second row
  twin.SetId(2);
  twin.SetGuid(kObjectGuid);
  twin.SetState(TObjectState::os_GroupwareUpdate);
  IDataSetPtr rows = store_->OpenTable(TKuvoDBTables::zdbtQuantity, CreateEqualsConstraint(fid::xGroessen_xID, 2));
  EXPECT_THROW(twin.WriteToDataSet(*rows), EDatabaseError);
  EXPECT_EQ(twin.GetState(), TObjectState::os_GroupwareUpdate);
  auto* wrapper = dynamic_cast<TDatasetWrapper*>(rows.get());
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->OpenCount(), 0);
  store_->ReleaseDataSet(rows);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xGroessen"), 1);
}

TEST_F(PersistenceStoreTest, TouchingAStoredRowMarksItModifiedNow) {
  TStoreCache cache(store_);
  TTestCitation citation;
  citation.SetId(8);
  Store(citation, TKuvoDBTables::zdbtCitation, fid::xLiteratur_xID);
  Exec("UPDATE xLiteratur SET xObjectState = 0 WHERE xID = 8");
  citation.SetState(TObjectState::os_Normal);
  citation.SetLastChangeDateTime(EncodeDateTime(2001, 1, 1, 0, 0, 0, 0));

  const TDateTime before = Now();
  citation.TouchStoredRow();
  EXPECT_EQ(citation.GetState(), TObjectState::os_Modified);
  EXPECT_GE(citation.GetLastChangeDateTime(), before);
  TTestCitation stored;
  Load(stored, CitationRows(8));
  EXPECT_EQ(stored.GetState(), TObjectState::os_Modified);
  EXPECT_NEAR(stored.GetLastChangeDateTime(), citation.GetLastChangeDateTime(), kOneMillisecond);

  // Another state stays; the time moves on.
  citation.SetState(TObjectState::os_Added);
  citation.TouchStoredRow();
  EXPECT_EQ(citation.GetState(), TObjectState::os_Added);
  EXPECT_EQ(Scalar("SELECT xObjectState FROM xLiteratur WHERE xID = 8"), 1);

  // Without a stored row, or without a cache, nothing happens.
  TTestCitation unstored;
  unstored.SetId(9);
  unstored.TouchStoredRow();
  EXPECT_EQ(unstored.GetState(), TObjectState::os_Normal);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xLiteratur"), 1);
}

TEST(ObjectRowTest, TouchingWithoutACacheDoesNothing) {
  TTestCitation citation;
  citation.SetId(8);
  citation.TouchStoredRow();
  EXPECT_EQ(citation.GetState(), TObjectState::os_Normal);
}

// ---------------------------------------------------------------- documentation-link rows

TEST_F(PersistenceStoreTest, SavingTheLinksBringsTheRowsInLineWithTheList) {
  TStoreCache cache(store_);
  // Rows of another object, and of another kind with the same id, stay.
  Exec("INSERT INTO xDoku (xTyp, xID, xDateiname) VALUES (13, 8, 'other.pdf'), (4, 7, 'flow.pdf');");
  TTestCitation citation;
  citation.SetId(7);
  TDocumentationLinks& links = citation.GetDocumentationLinks();
  links.Add("<DB-directory>\\a.pdf");
  links.Add("b.pdf");
  citation.SaveDokuLinks(*store_);
  EXPECT_EQ(StoredLinks(7, 13), (std::vector<std::string>{"<DB-directory>\\a.pdf", "b.pdf"}));
  EXPECT_TRUE(links.IsModified());  // the load state is left as it was

  // A link whose letter case changed replaces its row.
  links.Clear();
  links.Add("<DB-directory>\\a.pdf");
  links.Add("B.pdf");
  links.Add("c.pdf");
  citation.SaveDokuLinks(*store_);
  EXPECT_EQ(StoredLinks(7, 13), (std::vector<std::string>{"<DB-directory>\\a.pdf", "B.pdf", "c.pdf"}));

  links.Clear();
  citation.SaveDokuLinks(*store_);
  EXPECT_TRUE(StoredLinks(7, 13).empty());
  EXPECT_EQ(StoredLinks(8, 13), std::vector<std::string>{"other.pdf"});
  EXPECT_EQ(StoredLinks(7, 4), std::vector<std::string>{"flow.pdf"});
  EXPECT_TRUE(cache.documentation_loads.empty());
}

TEST_F(PersistenceStoreTest, ALinkListNeverLoadedIsLoadedBeforeItIsSaved) {
  TStoreCache cache(store_);
  Exec("INSERT INTO xDoku (xTyp, xID, xDateiname) VALUES (13, 9, '<Vx docs>\\x.pdf'), (13, 9, 'y.pdf');");
  TTestCitation citation;
  citation.SetId(9);
  citation.SaveDokuLinks(*store_);
  EXPECT_EQ(cache.documentation_loads.size(), 1u);
  // The loaded (normalised) links are what is stored now.
  EXPECT_EQ(StoredLinks(9, 13), (std::vector<std::string>{std::string(kDocumentationMacro) + "\\x.pdf", "y.pdf"}));

  // Emptied before it was ever loaded: the stored rows go, nothing is loaded.
  TTestCitation cleared;
  cleared.SetId(9);
  cleared.GetDocumentationLinks().Clear();
  cleared.SaveDokuLinks(*store_);
  EXPECT_EQ(cache.documentation_loads.size(), 1u);
  EXPECT_TRUE(StoredLinks(9, 13).empty());
}

TEST_F(PersistenceStoreTest, WithoutACacheALinkListNeverLoadedLeavesTheRowsAlone) {
  Exec("INSERT INTO xDoku (xTyp, xID, xDateiname) VALUES (13, 9, 'y.pdf');");
  TTestCitation citation;
  citation.SetId(9);
  citation.SaveDokuLinks(*store_);
  EXPECT_EQ(StoredLinks(9, 13), std::vector<std::string>{"y.pdf"});

  citation.GetDocumentationLinks().Add("z.pdf");  // a changed list is saved as it stands
  citation.SaveDokuLinks(*store_);
  EXPECT_EQ(StoredLinks(9, 13), std::vector<std::string>{"z.pdf"});
}

TEST_F(PersistenceStoreTest, AFailedLinkSaveRollsBackAndPassesTheErrorOn) {
  TStoreCache cache(store_);
  TTestCitation citation;
  citation.SetId(4);
  citation.GetDocumentationLinks().Add("a.pdf");
  citation.GetDocumentationLinks().Add("b.pdf");
  citation.SaveDokuLinks(*store_);

  citation.GetDocumentationLinks().Clear();
  citation.GetDocumentationLinks().Add("a.pdf");
  store_->fail_deletes_of = TKuvoDBTables::zdbtDocu;
  try {
    citation.SaveDokuLinks(*store_);
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseException& e) {
    EXPECT_STREQ(e.what(), "deleting failed");
  }
  store_->fail_deletes_of = TKuvoDBTables::zdbtUnknown;
  EXPECT_EQ(StoredLinks(4, 13), (std::vector<std::string>{"a.pdf", "b.pdf"}));
  EXPECT_EQ(citation.GetDocumentationLinks().Links(), std::vector<std::string>{"a.pdf"});
}

}  // namespace
}  // namespace persistence_test
}  // namespace kuvo
