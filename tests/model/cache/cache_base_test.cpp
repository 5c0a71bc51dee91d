// The cache base: its database (lazy, attached, opened by URL, from a model
// stream), the database lines of the model stream header in both layouts,
// the built-in ids, the constants row, the backup before a structure update
// and the cache lock.
#include "model/cache/cache_base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/file_utils.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/options_store.h"
#include "foundation/progress.h"
#include "foundation/zip_container.h"
#include "model/core/object_type.h"
#include "storage/database_info.h"
#include "storage/database_list.h"
#include "storage/declared_schema_fields.h"
#include "storage/nations.h"
#include "storage/sqlite_store.h"
#include "support/config_home.h"
#include "support/error_text.h"
#include "support/fake_object_cache.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace cache_base_test {
namespace {

using test::ErrorText;
using test::TempDir;

// The options store of these tests lives in a temporary folder, so that
// nothing is written to the user's settings.
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new test::TTempConfigEnvironment);

// The protected parts a descendant uses.
class TTestCache : public TCacheBase {
 public:
  using TCacheBase::ReplaceDatabase;
  using TCacheBase::SetEmpty;
};

// A model text stream in memory: written with `version` and `lines`, then
// opened for reading.
class TModelStream {
 public:
  TModelStream(int32_t version, const std::vector<std::string>& lines) {
    TKuvoFileStreamOptions options;
    options.Version = version;
    {
      auto writer = TKuvoFileStream::CreateOnStream(bytes_, fmCreate, "model.zrm", options);
      for (const std::string& line : lines) writer->WriteLine(line);
      writer->Close();
    }
    bytes_.SetPosition(0);
    reader_ = TKuvoFileStream::CreateOnStream(bytes_, fmOpenRead, "model.zrm");
  }
  TKuvoFileStream& Reader() { return *reader_; }

 private:
  TMemoryStream bytes_;
  std::unique_ptr<TKuvoFileStream> reader_;
};

// The Database level of the options store is usable.
bool HasDatabaseOptions() {
  try {
    TOptionsStore::Instance().SetValue(TOptionsKey::Create("CacheBaseProbe", TOptionsLocation::Database), 1);
    return true;
  } catch (const EInvalidOperation&) {
    return false;
  }
}

// ---------------------------------------------------------------- a new cache

TEST(CacheBase, ANewCacheIsEmptyAndLendsOneEmptyDatabaseObject) {
  TTestCache cache;
  EXPECT_TRUE(cache.IsEmpty());
  EXPECT_FALSE(cache.HasDatabase());
  TDatabaseInfoBase* database = cache.GetDatabaseInfo();
  ASSERT_NE(database, nullptr);
  EXPECT_TRUE(cache.HasDatabase());
  EXPECT_EQ(cache.GetDatabaseInfo(), database);
  EXPECT_EQ(database->GetLanguage(), "Deutsch");
  EXPECT_FALSE(cache.IsClearing());
  EXPECT_FALSE(cache.IsUpdating());
  EXPECT_EQ(cache.GetFolderList(), nullptr);
  for (size_t n = 1; n <= 8; ++n) {
    EXPECT_EQ(cache.BuiltInIds().Object(n), -1) << n;
    EXPECT_EQ(cache.BuiltInIds().Folder(n), 0) << n;
  }
  cache.CloseDatabase();
  EXPECT_FALSE(cache.HasDatabase());
  cache.CloseDatabase();  // nothing to close: nothing happens
}

TEST(CacheBase, DatabaseLanguageCodes) {
  struct TCase {
    const char* Language;
    const char* Code;
  };
  for (const TCase& c : {TCase{"Deutsch", "DE"}, TCase{"English", "EN"}, TCase{"US", "EN"}, TCase{"Danish", "DK"},
                         TCase{"Japanese", "JP"}, TCase{"Français", "Français"}, TCase{"", ""}}) {
    TTestCache cache;
    cache.GetDatabaseInfo()->Language = c.Language;
    EXPECT_EQ(cache.GetDatabaseLanguageCode(), c.Code) << c.Language;
  }
}

TEST(CacheBase, SetDatabaseLanguageTurnsCodesIntoNamesAndKeepsOtherTexts) {
  struct TCase {
    const char* Given;
    const char* Stored;
  };
  TDatabaseInfoBase database;
  for (const TCase& c : {TCase{"us", "English"}, TCase{"EN", "English"}, TCase{"de", "Deutsch"},
                         TCase{"DEU", "Deutsch"}, TCase{"jp", "Japanese"}, TCase{"DK", "Danish"},
                         TCase{"Suomi", "Suomi"}, TCase{"DEUTSCH", "DEUTSCH"}}) {
    SetDatabaseLanguage(database, c.Given);
    EXPECT_EQ(database.Language, c.Stored) << c.Given;
    EXPECT_EQ(CurrentDatabaseLanguage, c.Given);
  }
}

TEST(CacheBase, SetDatabaseServicePackIgnoresTheRowLabelAndAnUnchangedText) {
  TDatabaseInfoBase database;
  SetCurrentServicePackNumber(5);
  SetDatabaseServicePack(database, "service pack version");
  EXPECT_EQ(database.ServicePackText, "");
  EXPECT_EQ(GetCurrentServicePackNumber(), 5);
  SetDatabaseServicePack(database, "Extra");
  EXPECT_EQ(database.ServicePackText, "Extra");
  // No service packs are installed beside the test program.
  EXPECT_EQ(GetCurrentServicePackNumber(), 0);
  SetCurrentServicePackNumber(5);
  SetDatabaseServicePack(database, "Extra");
  EXPECT_EQ(GetCurrentServicePackNumber(), 5);
  SetCurrentServicePackNumber(0);
}

TEST(CacheBase, ClearEmptiesNationsDataSourcesAndCategories) {
  struct TCategories : ICacheCategories {
    void Clear() override { ++*clears; }
    int* clears;
  };
  struct TFactory : ICacheCategoriesFactory {
    std::unique_ptr<ICacheCategories> CreateCategories() override {
      auto categories = std::make_unique<TCategories>();
      categories->clears = &clears;
      return categories;
    }
    int clears = 0;
  } factory;
  TScopedService<ICacheCategoriesFactory> registered(CacheCategoriesFactorySlot(), &factory);

  TTestCache cache;
  ASSERT_NE(cache.GetCategories(), nullptr);
  TNations::Instance().Add("Austria");
  TDataSources::Instance().Add("Survey");
  cache.Clear();
  EXPECT_EQ(TNations::Instance().Count(), 0);
  EXPECT_EQ(TDataSources::Instance().Count(), 0);
  EXPECT_EQ(factory.clears, 1);
  // Without a factory a cache has no category lists, and Clear still works.
  TScopedService<ICacheCategoriesFactory> none(CacheCategoriesFactorySlot(), nullptr);
  TTestCache plain;
  EXPECT_EQ(plain.GetCategories(), nullptr);
  plain.Clear();
}

TEST(CacheBase, TheCacheLockIsReentrantAndKeepsOtherThreadsOut) {
  TTestCache cache;
  std::atomic<bool> entered{false};
  std::thread other;
  {
    auto outer = cache.LockCache();
    auto inner = cache.LockCache();  // the same thread takes it again
    other = std::thread([&] {
      auto lock = cache.LockCache();
      entered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered);
  }
  other.join();
  EXPECT_TRUE(entered);
}

// ---------------------------------------------------------------- stream header

TEST(CacheBaseStreamHeader, TheNewLayoutReadsExactlyTwoLines) {
  TModelStream model(6103, {"12", "us", "next section"});
  TTestCache cache;
  cache.ReadStreamHeader(model.Reader());

  // A file-stream database was attached for the stream.
  auto* database = dynamic_cast<TFileStreamDatabaseInfo*>(cache.GetDatabaseInfo());
  ASSERT_NE(database, nullptr);
  EXPECT_EQ(database->GetServicePackNumber(), 12);
  EXPECT_EQ(database->GetLanguage(), "English");
  EXPECT_EQ(cache.GetDatabaseLanguageCode(), "EN");
  EXPECT_EQ(model.Reader().ReadLine(), "next section");
}

TEST(CacheBaseStreamHeader, AnAttachedDatabaseTakesTheHeaderValues) {
  TModelStream model(6115, {"3", "DK"});
  TTestCache cache;
  TDatabaseInfoBase* database = cache.GetDatabaseInfo();
  cache.ReadStreamHeader(model.Reader());
  EXPECT_EQ(cache.GetDatabaseInfo(), database);
  EXPECT_EQ(database->GetServicePackNumber(), 3);
  EXPECT_EQ(database->Language, "Danish");
}

// Old layout: folder 3 (and service pack), folders 6, 5, 4, 2, 8, 7, the
// flow only after 4108, objects 7, 6, 2, 1, 3, 5, then object 4 and the language.
TEST(CacheBaseStreamHeader, TheOldLayoutHasTheFlowLineOnlyAfterVersion4108) {
  const std::vector<std::string> common_folders = {"1006", "1005", "1004", "1002", "1008", "107"};
  const std::vector<std::string> common_objects = {"17", "16", "12", "11", "13", "15", "14,DE"};
  for (int32_t version : {4108, 4109}) {
    std::vector<std::string> lines = {"3"};
    lines.insert(lines.end(), common_folders.begin(), common_folders.end());
    if (version > 4108) lines.push_back("18");
    lines.insert(lines.end(), common_objects.begin(), common_objects.end());
    lines.push_back("after the header");
    TModelStream model(version, lines);
    TTestCache cache;
    cache.ReadStreamHeader(model.Reader());

    const TBuiltInObjectIds& ids = cache.BuiltInIds();
    // Folder ids in an older form are brought into the long form.
    EXPECT_EQ(ids.Folder(3), 300000) << version;
    EXPECT_EQ(ids.Folder(6), 100006) << version;
    EXPECT_EQ(ids.Folder(5), 100005);
    EXPECT_EQ(ids.Folder(4), 100004);
    EXPECT_EQ(ids.Folder(2), 100002);
    EXPECT_EQ(ids.Folder(8), 100008);
    EXPECT_EQ(ids.Folder(7), 10700000);  // the short form: kind 107
    EXPECT_EQ(ids.Folder(1), 0);  // not part of the old header
    EXPECT_EQ(ids.Object(8), version > 4108 ? 18 : -1);
    EXPECT_EQ(ids.Object(7), 17);
    EXPECT_EQ(ids.Object(6), 16);
    EXPECT_EQ(ids.Object(2), 12);
    EXPECT_EQ(ids.Object(1), 11);
    EXPECT_EQ(ids.Object(3), 13);
    EXPECT_EQ(ids.Object(5), 15);
    EXPECT_EQ(ids.Object(4), 14);
    EXPECT_EQ(cache.GetDatabaseInfo()->Language, "Deutsch");
    EXPECT_EQ(model.Reader().ReadLine(), "after the header") << version;
  }
}

TEST(CacheBaseStreamHeader, AnOldFirstLineMayCarryTheServicePackAndBadFieldsReadAsTheStreamRuleSays) {
  TModelStream model(5000, {"200005, 7", "x", "", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1, Danish"});
  TTestCache cache;
  cache.ReadStreamHeader(model.Reader());
  EXPECT_EQ(cache.BuiltInIds().Folder(3), 200005);
  EXPECT_EQ(cache.GetDatabaseInfo()->GetServicePackNumber(), 7);
  EXPECT_EQ(cache.BuiltInIds().Folder(6), -1);  // not an integer
  EXPECT_EQ(cache.BuiltInIds().Folder(5), 0);   // empty
  EXPECT_EQ(cache.GetDatabaseInfo()->Language, "Danish");
}

TEST(CacheBaseStreamHeader, WhatIsWrittenReadsBack) {
  TMemoryStream bytes;
  {
    TTestCache writer;
    TDatabaseInfoBase* database = writer.GetDatabaseInfo();
    SetDatabaseServicePackNumber(*database, 42);
    SetDatabaseLanguage(*database, "JP");
    auto stream = TKuvoFileStream::CreateOnStream(bytes, fmCreate, "model.zrm");
    writer.WriteStreamHeader(*stream);
    stream->WriteLine("objects");
    stream->Close();
  }
  bytes.SetPosition(0);
  auto stream = TKuvoFileStream::CreateOnStream(bytes, fmOpenRead, "model.zrm");
  TTestCache reader;
  reader.ReadStreamHeader(*stream);
  EXPECT_EQ(reader.GetDatabaseInfo()->GetServicePackNumber(), 42);
  EXPECT_EQ(reader.GetDatabaseInfo()->GetLanguage(), "Japanese");
  EXPECT_EQ(stream->ReadLine(), "objects");
}

TEST(CacheBaseStreamHeader, ANumberOfZeroIsWrittenAsTheCurrentServicePack) {
  SetCurrentServicePackNumber(9);
  TMemoryStream bytes;
  {
    TTestCache writer;
    auto stream = TKuvoFileStream::CreateOnStream(bytes, fmCreate, "model.zrm");
    writer.WriteStreamHeader(*stream);
    stream->Close();
  }
  SetCurrentServicePackNumber(0);
  bytes.SetPosition(0);
  auto stream = TKuvoFileStream::CreateOnStream(bytes, fmOpenRead, "model.zrm");
  EXPECT_EQ(stream->ReadLine(), "9");
  EXPECT_EQ(stream->ReadLine(), "Deutsch");
}

TEST(CacheBaseStreamHeader, BuiltInIdsComeFromTheProcessWideCache) {
  TTestCache cache;
  {
    test::TFakeObjectCache objects;
    objects.AddFolder(300001, "Top", TObjectType::Unknown, kBuiltInFolders[2].Guid);
    objects.AddFolder(1400000, "Machines", TObjectType::MachineFlow, kMachineFlowFolderGuid);
    cache.ResolveBuiltInIds();
    EXPECT_EQ(cache.BuiltInIds().Folder(3), 300001);
    EXPECT_EQ(cache.BuiltInIds().Folder(8), 1400000);
    EXPECT_EQ(cache.BuiltInIds().Folder(1), 0);
    EXPECT_EQ(cache.BuiltInIds().Object(8), -1);
  }
  // Without a process-wide cache nothing is found.
  cache.ResolveBuiltInIds();
  EXPECT_EQ(cache.BuiltInIds().Folder(3), 0);
}

// ---------------------------------------------------------------- backup

// A store that asks for a structure update and records the backup.
struct TBackupRecord {
  bool needs_update = true;
  bool backup_written = true;
  bool backup_raises = false;
  std::vector<std::string> backups;
  int updates = 0;
};

class TUpdatingStore : public TDatabaseInfoBase {
 public:
  explicit TUpdatingStore(std::shared_ptr<TBackupRecord> record) : record_(std::move(record)) {}
  std::string GetShortName() override { return "plant"; }
  bool NeedsStructureUpdate() override { return record_->needs_update; }
  bool BackupToFile(const std::string& file_name) override {
    record_->backups.push_back(file_name);
    if (record_->backup_raises) throw std::runtime_error("disk full");
    return record_->backup_written;
  }
  void UpdateStructure() override { ++record_->updates; }

 private:
  std::shared_ptr<TBackupRecord> record_;
};

class CacheBaseBackup : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDatabaseBackupFolder(dir_.File("backups"));
    cache_.ReplaceDatabase(std::make_unique<TUpdatingStore>(record_));
  }
  void TearDown() override { SetDatabaseBackupFolder(""); }

  TempDir dir_;
  test::ScopedTimeZone zone_{"UTC"};
  std::shared_ptr<TBackupRecord> record_ = std::make_shared<TBackupRecord>();
  TTestCache cache_;
};

TEST_F(CacheBaseBackup, NothingHappensWhenNoUpdateIsNeeded) {
  record_->needs_update = false;
  cache_.BackupDatabase();
  EXPECT_TRUE(record_->backups.empty());
  EXPECT_EQ(record_->updates, 0);
}

TEST_F(CacheBaseBackup, ADatedCopyIsWrittenIntoTheBackupFolderBeforeTheUpdate) {
  cache_.BackupDatabase();
  ASSERT_EQ(record_->backups.size(), 1u);
  const std::string& name = record_->backups[0];
  const std::string prefix = dir_.File("backups") + "/plant_";
  ASSERT_EQ(name.substr(0, prefix.size()), prefix);
  // "plant_yyyy_mm_dd_hh_nn_ss_.zcd"
  const std::string stamp = name.substr(prefix.size());
  ASSERT_EQ(stamp.size(), std::string("2024_01_31_23_59_58_.zcd").size()) << stamp;
  EXPECT_EQ(stamp.substr(stamp.size() - 5), "_.zcd");
  for (size_t i : {4u, 7u, 10u, 13u, 16u}) EXPECT_EQ(stamp[i], '_') << stamp;
  EXPECT_TRUE(DirectoryExistsLong(dir_.File("backups")));
  EXPECT_EQ(record_->updates, 1);
  EXPECT_EQ(ProgressNesting(), 0);
}

TEST_F(CacheBaseBackup, NoUpdateWithoutABackupAndTheProgressClosesOnFailure) {
  record_->backup_written = false;
  cache_.BackupDatabase();
  EXPECT_EQ(record_->updates, 0);
  EXPECT_EQ(ProgressNesting(), 0);

  record_->backup_raises = true;
  EXPECT_EQ(ErrorText([&] { cache_.BackupDatabase(); }), "disk full");
  EXPECT_EQ(record_->updates, 0);
  EXPECT_EQ(ProgressNesting(), 0);
}

TEST(CacheBaseSettings, TheBackupFolderDefaultsToASubFolderOfTheDatabaseRoot) {
  SetDatabaseBackupFolder("");
  EXPECT_EQ(GetDatabaseBackupFolder(), GetDatabaseRootFolder() + "/_DB BACKUPS");
  SetDatabaseBackupFolder("/srv/backups");
  EXPECT_EQ(GetDatabaseBackupFolder(), "/srv/backups");
  SetDatabaseBackupFolder("");
}

// ---------------------------------------------------------------- a real database

// One encrypted database for the suite (opening one costs time).
class CacheBaseDatabase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    url_ = BuildSqliteStoreUrl(dir_->File("plant.KuvoDB"));
    TSqLiteDatabaseInfo store(url_);
    store.CreateDatabase();
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static int32_t ServicePackRows(TDatabaseInfoBase& database) {
    return database.CountRows(TKuvoDBTables::zdbtSystemData,
                              CreateEqualsConstraint(fid::xSysData_xID, kServicePackSysDataRow), false);
  }

  static TempDir* dir_;
  static std::string url_;
};
TempDir* CacheBaseDatabase::dir_ = nullptr;
std::string CacheBaseDatabase::url_;

TEST_F(CacheBaseDatabase, AttachingConnectsAClonePutsItsSettingsInPlaceAndClosingUndoesIt) {
  TSqLiteDatabaseInfo given(url_);
  TTestCache cache;
  cache.AttachDatabase(&given);
  TDatabaseInfoBase* attached = cache.GetDatabaseInfo();
  EXPECT_NE(attached, &given);
  EXPECT_EQ(attached->ConnectCount(), 1);
  EXPECT_EQ(given.ConnectCount(), 0);
  EXPECT_EQ(attached->GetShortName(), "plant");
  EXPECT_TRUE(HasDatabaseOptions());

  cache.CloseDatabase();
  EXPECT_FALSE(cache.HasDatabase());
  EXPECT_FALSE(HasDatabaseOptions());

  cache.AttachDatabase(&given);
  cache.AttachDatabase(nullptr);  // closes and stops there
  EXPECT_FALSE(cache.HasDatabase());
  EXPECT_FALSE(HasDatabaseOptions());
}

TEST_F(CacheBaseDatabase, OpeningByUrlAttachesTheStoreAndARejectedUrlLeavesNone) {
  TTestCache cache;
  cache.OpenDatabaseUrl(url_);
  ASSERT_TRUE(cache.HasDatabase());
  EXPECT_NE(dynamic_cast<TSqLiteDatabaseInfo*>(cache.GetDatabaseInfo()), nullptr);
  EXPECT_EQ(cache.GetDatabaseInfo()->GetShortName(), "plant");
  EXPECT_TRUE(HasDatabaseOptions());

  EXPECT_EQ(ErrorText([&] { cache.OpenDatabaseUrl("store-sql:////x.KuvoDB?Provider=nothing"); }),
            "Invalid store-sql provider: nothing for uri: store-sql:////x.KuvoDB?Provider=nothing");
  EXPECT_FALSE(cache.HasDatabase());
  EXPECT_FALSE(HasDatabaseOptions());
}

TEST_F(CacheBaseDatabase, AModelStreamReplacesTheDatabaseAndClearsItsSettingsLevel) {
  TTestCache cache;
  cache.OpenDatabaseUrl(url_);
  TModelStream model(6115, {"0", "DE"});
  cache.OpenDatabaseFile(model.Reader());
  EXPECT_NE(dynamic_cast<TFileStreamDatabaseInfo*>(cache.GetDatabaseInfo()), nullptr);
  EXPECT_FALSE(HasDatabaseOptions());
}

TEST_F(CacheBaseDatabase, TheServicePackNumberIsKeptInOneSystemDataRow) {
  TSqLiteDatabaseInfo store(url_);
  TStoreConnection connection(store);
  SetDatabaseServicePackNumber(store, 4);
  SetDatabaseServicePackNumber(store, 6);
  EXPECT_EQ(store.GetServicePackNumber(), 6);
  EXPECT_EQ(ServicePackRows(store), 1);
  IDataSetPtr rows = store.OpenTable(TKuvoDBTables::zdbtSystemData,
                                     CreateEqualsConstraint(fid::xSysData_xID, kServicePackSysDataRow));
  ASSERT_NE(rows, nullptr);
  rows->Open();
  rows->First();
  EXPECT_EQ(rows->GetAsInteger(fid::xSysData_xIntData), 6);
  // A new database's record already holds the row (without label); the
  // label goes only into a row that the setter appends.
  EXPECT_EQ(rows->GetAsString(fid::xSysData_xStringData), "");
  rows->Close();
}

TEST_F(CacheBaseDatabase, LoadConstantsHandsTheServicePackTextToTheDatabase) {
  TTestCache cache;
  cache.OpenDatabaseUrl(url_);
  TDatabaseInfoBase& database = *cache.GetDatabaseInfo();
  TStoreConnection connection(database);
  SetDatabaseServicePackNumber(database, 2);
  // The row's label is no service-pack text.
  cache.LoadConstants();
  EXPECT_EQ(database.ServicePackText, "");

  {
    IDataSetPtr rows = database.OpenTable(TKuvoDBTables::zdbtSystemData,
                                          CreateEqualsConstraint(fid::xSysData_xID, kServicePackSysDataRow));
    ASSERT_NE(rows, nullptr);
    rows->Open();
    rows->First();
    rows->Edit();
    rows->SetAsString(fid::xSysData_xStringData, "Plant extras");
    rows->Post();
    rows->Close();
  }
  SetCurrentServicePackNumber(5);
  cache.LoadConstants();
  EXPECT_EQ(database.ServicePackText, "Plant extras");
  EXPECT_EQ(GetCurrentServicePackNumber(), 0);  // no service packs installed here
  EXPECT_EQ(database.ConnectCount(), 1);
}

}  // namespace
}  // namespace cache_base_test
}  // namespace kuvo
