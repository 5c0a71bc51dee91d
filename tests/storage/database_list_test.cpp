// Store URLs and the database lists: every refusal of OpenStoreUrl with its
// exact text (keys masked), providers by name in any case, temporary and
// named databases created as encrypted files, plain files refused unless the
// URL says UnEncrypted, the list of a folder's databases, and the file-stream
// store made from a model text stream.
#include "storage/database_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>

#include "foundation/collation.h"
#include "foundation/file_utils.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/module_info.h"
#include "foundation/system_info.h"
#include "foundation/uri.h"
#include "storage/connection.h"
#include "storage/connection_options.h"
#include "storage/declared_schema.h"
#include "storage/sqlite_store.h"
#include "storage/store_url.h"
#include "support/error_text.h"
#include "support/temp_dir.h"
#include "plain_database.h"

namespace kuvo {
namespace database_list_test {
namespace {

using test::ReadFileBytes;
using test::TempDir;

using test::ErrorText;

// "store-sql:" URL of a native path, as the system builds them.
std::string StoreUrl(const std::string& path, const std::string& query) {
  return "store-sql:///" + path + (query.empty() ? "" : "?" + query);
}

// A plain SQLite file with xSysData (version row 6110) and xFiles.
void MakePlainDatabase(const std::string& path) {
  test::MakePlainDatabase(path, {"xSysData", "xFiles"},
                          "INSERT INTO xSysData (xID, xStringData, xIntData) VALUES (88000, 'plain', 6110)");
}

// ---------------------------------------------------------------- refusals

std::unique_ptr<TDatabaseInfoBase> FailingToOpenFile(std::string_view) {
  throw EFOpenError("Cannot open file \"/x/y.KuvoDB\". No such file or directory");
}

std::unique_ptr<TDatabaseInfoBase> FailingOtherwise(std::string_view) { throw EInvalidDatabaseException("not ours"); }

void RegisterFailingProviders() {
  static const bool registered = [] {
    TDatabaseInfoBase::RegisterProviderClass("test_fopen_failure", &FailingToOpenFile);
    TDatabaseInfoBase::RegisterProviderClass("test_other_failure", &FailingOtherwise);
    return true;
  }();
  (void)registered;
}

TEST(StoreUrl, EveryRefusalHasItsExactText) {
  RegisterFailingProviders();
  struct Case {
    std::string url;
    std::string message;
  };
  const Case cases[] = {
      {"file:///home/anna/model.zrm", "Invalid store url: file:///home/anna/model.zrm"},
      {"DB:////data/a.KuvoDB?Provider=sqlite", "Invalid store url: DB:////data/a.KuvoDB?Provider=sqlite"},
      {"sqlite:////data/a.KuvoDB", "Invalid store url: sqlite:////data/a.KuvoDB"},
      {"store-sql:////data/a.KuvoDB", "Invalid store-sql provider: unknown for uri: store-sql:////data/a.KuvoDB"},
      {"store-sql:////data/a.KuvoDB?DisplayName=A",
       "Invalid store-sql provider: unknown for uri: store-sql:////data/a.KuvoDB?DisplayName=A"},
      {"store-sql:////data/a.KuvoDB?Provider=oracle",
       "Invalid store-sql provider: oracle for uri: store-sql:////data/a.KuvoDB?Provider=oracle"},
      {"store-sql:////data/a.KuvoDB?Provider=",
       "Invalid store-sql provider:  for uri: store-sql:////data/a.KuvoDB?Provider="},
      {"store-sql:temp?Provider=none", "Invalid store-sql provider: none for uri: store-sql:temp?Provider=none"},
      {"store-sql:////x/y.KuvoDB?Provider=test_fopen_failure",
       "Can not open file url: Cannot open file \"/x/y.KuvoDB\". No such file or directory"},
      // Keys and passwords never reach a message.
      {"store-sql:////data/a.KuvoDB?EncryptionKey=s3cret&Provider=x",
       "Invalid store-sql provider: x for uri: store-sql:////data/a.KuvoDB?EncryptionKey=***&Provider=x"},
      {"file://anna:pa55@host/a.KuvoDB?password=pw2", "Invalid store url: file://anna:***@host/a.KuvoDB?password=***"},
  };
  for (const Case& c : cases) {
    try {
      OpenStoreUrl(c.url);
      ADD_FAILURE() << "no error for " << c.url;
    } catch (const EInvalidOperation& e) {
      EXPECT_EQ(e.Message(), c.message) << c.url;
    }
  }
}

TEST(StoreUrl, ParserErrorsAndOtherStoreFailuresPassOnUnchanged) {
  RegisterFailingProviders();
  EXPECT_THROW(OpenStoreUrl("store-sql://host:port/a?Provider=sqlite"), EUriParserError);
  EXPECT_THROW(OpenStoreUrl("no scheme at all"), EUriParserError);
  EXPECT_EQ(ErrorText([] { OpenStoreUrl("store-sql:////a.KuvoDB?Provider=test_other_failure"); }), "not ours");
  // The parser's message loses the key too.
  const std::string text = ErrorText([] { OpenStoreUrl("store-sql://h:x/a?EncryptionKey=s3cret"); });
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
}

TEST(StoreUrl, OptionNamesProviderNamesAndTheSchemeIgnoreCase) {
  for (const char* url :
       {"store-sql:////data/a.KuvoDB?PROVIDER=SQLite", "STORE-SQL:////data/a.KuvoDB?provider=KuvoDB_V1",
        "Store-Sql:////data/a.KuvoDB?Provider=sqlite&DisplayName=Plant A"}) {
    std::unique_ptr<TDatabaseInfoBase> store = TKuvoDBList::OpenStoreUrl(url);
    ASSERT_NE(dynamic_cast<TSqLiteDatabaseInfo*>(store.get()), nullptr) << url;
    EXPECT_EQ(static_cast<TSqLiteDatabaseInfo&>(*store).GetFileName(), "/data/a.KuvoDB");
    EXPECT_FALSE(store->IsConnected());
  }
  EXPECT_EQ(OpenStoreUrl("store-sql:////data/a.KuvoDB?Provider=sqlite&DisplayName=Plant A")->GetDisplayName(),
            "Plant A");
}

TEST(StoreUrl, DisplayTextMasksKeysAndPasswords) {
  EXPECT_EQ(StoreUrlDisplayText("store-sql:////a.KuvoDB?Provider=sqlite&EncryptionKey=k&UnEncrypted=False"),
            "store-sql:////a.KuvoDB?Provider=sqlite&EncryptionKey=***&UnEncrypted=False");
  EXPECT_EQ(StoreUrlDisplayText("store-sql://u:pw@h/a"), "store-sql://u:***@h/a");
  EXPECT_EQ(StoreUrlDisplayText("not a url ?encryptionkey=k"), "not a url ?encryptionkey=***");
}

// ---------------------------------------------------------------- real files

class StoreUrlFiles : public ::testing::Test {
 protected:
  static bool IsEncryptedFile(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    return bytes.size() >= 16 && bytes.substr(0, 15) != "SQLite format 3";
  }
  TempDir dir_;
};

TEST_F(StoreUrlFiles, TempMakesANewEncryptedDatabaseFile) {
  std::unique_ptr<TDatabaseInfoBase> store = OpenStoreUrl("store-sql:temp");
  auto* sqlite = dynamic_cast<TSqLiteDatabaseInfo*>(store.get());
  ASSERT_NE(sqlite, nullptr);
  const std::string file = sqlite->GetFileName();
  EXPECT_EQ(store->GetOptions().GetProvider(), "kuvodb_v1");
  EXPECT_TRUE(SameText(store->GetOptions().Scheme(), "store-sql"));
  EXPECT_EQ(GetFileExt(file), ".KuvoDB");
  EXPECT_EQ(GetFileDir(file), GetFileDir(CombinePath(GetSpecialFolder(sfTempData), "x")));
  EXPECT_FALSE(FileExistsLong(file));

  store->CreateDatabase();
  store->Connect();
  EXPECT_EQ(store->GetVersion(), kCurrentDatabaseVersion);
  EXPECT_TRUE(store->HasTable(TKuvoDBTables::zdbtFiles));
  store->Disconnect();
  EXPECT_TRUE(IsEncryptedFile(file));
  // A second temporary database is another file.
  EXPECT_NE(static_cast<TSqLiteDatabaseInfo&>(*OpenStoreUrl("STORE-SQL:TEMP")).GetFileName(), file);
  store->DeleteDatabase();
  EXPECT_FALSE(FileExistsLong(file));
}

TEST_F(StoreUrlFiles, ANamedDatabaseIsCreatedEncryptedAndOpensByAnyProviderName) {
  const std::string path = dir_.File("Plant.KuvoDB");
  {
    std::unique_ptr<TDatabaseInfoBase> store = OpenStoreUrl(StoreUrl(path, "Provider=kuvodb_v1&DisplayName=Plant A"));
    store->CreateDatabase();
    EXPECT_TRUE(IsEncryptedFile(path));
    EXPECT_EQ(store->GetDisplayName(), "Plant A");
  }
  std::unique_ptr<TDatabaseInfoBase> store = OpenStoreUrl(StoreUrl(path, "PROVIDER=SQLite"));
  store->Connect();
  EXPECT_EQ(store->GetVersion(), kCurrentDatabaseVersion);
  EXPECT_EQ(store->GetShortName(), "Plant");
  store->Disconnect();
}

TEST_F(StoreUrlFiles, APlainFileOpensOnlyWithUnEncrypted) {
  const std::string path = dir_.File("plain.KuvoDB");
  MakePlainDatabase(path);
  std::unique_ptr<TDatabaseInfoBase> refused = OpenStoreUrl(StoreUrl(path, "Provider=kuvodb_v1"));
  EXPECT_EQ(ErrorText([&] { refused->Connect(); }), "Database file is not a valid " + GetProductName() + " Database.");
  EXPECT_THROW(refused->Connect(), EInvalidDatabaseException);
  EXPECT_FALSE(refused->IsConnected());

  std::unique_ptr<TDatabaseInfoBase> opened = OpenStoreUrl(StoreUrl(path, "Provider=sqlite&UnEncrypted=true"));
  opened->Connect();
  EXPECT_EQ(opened->GetVersion(), 6110);
  opened->Disconnect();
  EXPECT_FALSE(IsEncryptedFile(path));
}

// ---------------------------------------------------------------- the lists

TEST_F(StoreUrlFiles, TheDatabaseListHoldsTheDatabasesOfAFolder) {
  MakePlainDatabase(dir_.File("b.KuvoDB"));
  MakePlainDatabase(dir_.File("a.KuvoDB"));
  test::WriteFileBytes(dir_.File("notes.txt"), "not a database");

  TKuvoDBList list;
  EXPECT_TRUE(list.IncludeReadOnly);
  EXPECT_FALSE(list.Filled);
  list.FillFromFolder(dir_.Path());
  EXPECT_TRUE(list.Filled);
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list[0].GetShortName(), "a");
  EXPECT_EQ(list[1].GetShortName(), "b");
  EXPECT_FALSE(list[0].IsConnected());

  TSqLiteDatabaseInfo same(BuildSqliteStoreUrl(dir_.File("b.KuvoDB")));
  EXPECT_EQ(list.IndexOf(same), 1);
  TSqLiteDatabaseInfo other(BuildSqliteStoreUrl(dir_.File("c.KuvoDB")));
  EXPECT_EQ(list.IndexOf(other), -1);

  ASSERT_EQ(::chmod(dir_.File("a.KuvoDB").c_str(), 0444), 0);
  list.IncludeReadOnly = false;
  list.FillFromFolder(dir_.Path());
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list[0].GetShortName(), "b");

  TDatabaseInfoList plain;
  TDatabaseInfoBase* added = plain.Add(OpenStoreUrl("store-sql:////data/x.KuvoDB?Provider=sqlite"));
  EXPECT_EQ(&plain[0], added);
  plain.Clear();
  EXPECT_EQ(plain.Count(), 0u);
}

// ---------------------------------------------------------------- the file-stream store

class FileStreamStore : public ::testing::Test {
 protected:
  // A model file of version 6110, service pack 3, language English and
  // content type "Demo".
  std::string WriteModel(const std::string& name) {
    const std::string path = dir_.File(name);
    const int32_t saved = ServicePackNumber;
    ServicePackNumber = 3;
    TKuvoFileStreamOptions options;
    options.Language = "English";
    options.Version = 6110;
    options.ContentType = "Demo";
    std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::Create(path, fmCreate, options);
    stream->WriteLine("#FOLDERS#");
    stream->Close();
    ServicePackNumber = saved;
    return path;
  }
  TempDir dir_;
};

TEST_F(FileStreamStore, TakesItsUrlAndDescriptionFromTheStream) {
  const std::string path = WriteModel("model.zrm");
  std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::Create(path, fmOpenRead);
  TFileStreamDatabaseInfo store(stream.get());
  stream.reset();

  EXPECT_EQ(store.GetOptions().Scheme(), "file");
  EXPECT_EQ(store.GetFileName(), path);
  EXPECT_EQ(store.GetShortName(), "model.zrm");
  EXPECT_EQ(store.Language, "English");
  EXPECT_EQ(store.ServicePackText, "Demo");
  EXPECT_EQ(store.GetVersion(), 6110);
  EXPECT_EQ(store.GetServicePackNumber(), 3);
  EXPECT_EQ(store.GetCaption(), "Demo, English, Service Pack: 3, DB Version: 6110");
  EXPECT_EQ(store.GetDisplayName(), "model.zrm [" + path + "]");

  // No tables: nothing exists, no dataset, connecting only counts.
  EXPECT_FALSE(store.DatabaseExists());
  EXPECT_FALSE(store.HasTable(TKuvoDBTables::zdbtFiles));
  EXPECT_EQ(store.OpenTable(TKuvoDBTables::zdbtFiles, nullptr), nullptr);
  EXPECT_TRUE(store.TryConnect());
  EXPECT_EQ(store.ConnectCount(), 1);
  store.Disconnect();
  EXPECT_EQ(store.ConnectCount(), 0);

  // Loading the information reads the header again rather than losing it.
  store.LoadDatabaseInfo();
  EXPECT_EQ(store.GetFileName(), path);
  EXPECT_EQ(store.GetVersion(), 6110);
  EXPECT_EQ(store.Language, "English");
  EXPECT_EQ(store.GetServicePackNumber(), 3);

  EXPECT_FALSE(store.IsReadOnly());
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_TRUE(store.IsReadOnly());
}

TEST_F(FileStreamStore, WithoutAStreamItHasTheDefaultsAndNoUrl) {
  TFileStreamDatabaseInfo store(nullptr);
  EXPECT_EQ(store.GetUrl(), "");
  EXPECT_EQ(store.GetFileName(), "");
  EXPECT_EQ(store.GetVersion(), kUnknownDatabaseVersion);
  EXPECT_EQ(store.Language, kDefaultDatabaseLanguage);
  EXPECT_EQ(store.ServicePackText, "");
  store.LoadDatabaseInfo();
  EXPECT_EQ(store.GetVersion(), kUnknownDatabaseVersion);
}

TEST_F(FileStreamStore, AMissingModelFileLeavesTheDefaultsOnLoad) {
  const std::string path = WriteModel("gone.zrm");
  std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::Create(path, fmOpenRead);
  TFileStreamDatabaseInfo store(stream.get());
  stream.reset();
  ASSERT_TRUE(DeleteFileIfExists(path));
  store.LoadDatabaseInfo();
  EXPECT_EQ(store.GetVersion(), kUnknownDatabaseVersion);
  EXPECT_EQ(store.Language, kDefaultDatabaseLanguage);
  EXPECT_EQ(store.GetShortName(), "gone.zrm");
}

}  // namespace
}  // namespace database_list_test
}  // namespace kuvo
