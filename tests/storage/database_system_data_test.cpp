// The database's record about itself in xSysData: loading every row kind,
// saving the twelve rows, the single-row setters, installed updates, the
// language codes, the caption, and the server link (test, probe, unlink).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/guid.h"
#include "foundation/zip_container.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"
#include "storage/sqlite_store.h"
#include "support/error_text.h"
#include "support/temp_dir.h"
#include "plain_database.h"

namespace kuvo {
namespace database_system_data_test {
namespace {

using test::ErrorText;
using test::TempDir;

// A plain SQLite file with xSysData and the given rows (quick to open).
class SystemDataTest : public ::testing::Test {
 protected:
  std::string MakeDatabase(const std::string& rows) {
    const std::string path = dir_.File("sys" + std::to_string(++count_) + ".KuvoDB");
    test::MakePlainDatabase(path, {"xSysData"}, rows);
    return BuildSqliteStoreUrl(path) + "&UnEncrypted=True";
  }
  static int32_t Scalar(TSqLiteDatabaseInfo& store, const std::string& sql) {
    return store.GetConnection().ExecuteScalarInt(sql);
  }
  static std::string Text(TSqLiteDatabaseInfo& store, const std::string& sql) {
    return store.GetConnection().ExecuteScalar(sql).AsString();
  }

  TempDir dir_;
  int count_ = 0;
};

TEST_F(SystemDataTest, LoadReadsEveryRowKindAndSortsInstalledUpdates) {
  const std::string url = MakeDatabase(
      "INSERT INTO xSysData VALUES (66666, 'Demo data', 0)\r\n"
      "INSERT INTO xSysData VALUES (66667, 'Service Pack Version', 24)\r\n"
      "INSERT INTO xSysData VALUES (68000, 'info a', 0)\r\n"
      "INSERT INTO xSysData VALUES (68001, '{0E5871E7-1004-444A-8F21-0693069CF4FC}', 0)\r\n"
      "INSERT INTO xSysData VALUES (68002, '', 0)\r\n"
      "INSERT INTO xSysData VALUES (68003, 'https://server/api', 0)\r\n"
      "INSERT INTO xSysData VALUES (68004, 'link', 0)\r\n"
      "INSERT INTO xSysData VALUES (68005, 'not a guid', 0)\r\n"
      "INSERT INTO xSysData VALUES (68014, 'admin', 1)\r\n"
      "INSERT INTO xSysData VALUES (68300, 'offline use', 0)\r\n"
      "INSERT INTO xSysData VALUES (88000, 'My caption', 6115)\r\n"
      "INSERT INTO xSysData VALUES (99998, 'us', 0)\r\n"
      "INSERT INTO xSysData VALUES (90001, 'b.zip', 0)\r\n"
      "INSERT INTO xSysData VALUES (90000, 'c.zip', 0)\r\n"
      "INSERT INTO xSysData VALUES (68006, 'a hotfix mark', 1)");
  TSqLiteDatabaseInfo store(url);
  store.ServerLinkInfoB = "kept";  // an empty row 68002 leaves it
  ASSERT_TRUE(store.TryConnect());
  EXPECT_EQ(store.ContentType, "Demo data");
  EXPECT_EQ(store.GetServicePackNumber(), 24);
  EXPECT_EQ(store.ServerLinkInfoA, "info a");
  EXPECT_EQ(GuidToStr(store.DatabaseGuid), "{0E5871E7-1004-444A-8F21-0693069CF4FC}");
  EXPECT_EQ(store.ServerLinkInfoB, "kept");
  EXPECT_EQ(store.ServerUrl, "https://server/api");
  EXPECT_EQ(store.ServerLink, "link");
  EXPECT_EQ(store.GetCurrentGroup(), kPublicGroupGuid);  // no GUID: the public group
  EXPECT_TRUE(store.IsAdminDatabase);
  EXPECT_FALSE(store.OfflineUse);
  EXPECT_EQ(store.GetVersion(), 6115);
  EXPECT_EQ(store.Caption, "My caption");
  EXPECT_EQ(store.Language, "English");
  EXPECT_EQ(CurrentDatabaseLanguage, "us");
  EXPECT_EQ(store.InstalledUpdates, (std::vector<std::string>{"b.zip", "c.zip"}));
  EXPECT_TRUE(store.IsLinkedToServer());
  EXPECT_FALSE(store.IsServerLinkPending());
  store.Disconnect();
}

TEST_F(SystemDataTest, AMissingOrBadDatabaseGuidBecomesANewOneThatTheSaveKeeps) {
  for (const std::string& rows : {std::string(), std::string("INSERT INTO xSysData VALUES (68001, 'junk', 0)")}) {
    TSqLiteDatabaseInfo store(MakeDatabase(rows));
    ASSERT_TRUE(store.TryConnect());
    const TGUID made = store.DatabaseGuid;
    EXPECT_FALSE(IsNullGuid(made));
    store.SaveDatabaseInfo();
    store.LoadDatabaseInfo();
    EXPECT_EQ(store.DatabaseGuid, made);
    store.Disconnect();
  }
}

TEST_F(SystemDataTest, SaveWritesTheTwelveRowsOnceAndTheyLoadBack) {
  TSqLiteDatabaseInfo store(MakeDatabase("INSERT INTO xSysData VALUES (90000, 'u.zip', 0)"));
  ASSERT_TRUE(store.TryConnect());
  store.SetVersion(6115);
  store.Caption = "cap";
  store.ContentType = "Education";
  store.SetLanguage("DE");
  store.ServerLinkInfoA = "a";
  store.ServerLinkInfoB = "b";
  store.ServerUrl = "https://s";
  store.ServerLink = "l";
  store.OfflineUse = true;
  store.IsAdminDatabase = true;
  const TGUID group = NewGuid();
  store.SetCurrentGroup(group);
  store.SaveDatabaseInfo();
  store.SaveDatabaseInfo();  // rows are updated, never added twice
  EXPECT_EQ(Scalar(store, "SELECT COUNT(*) FROM xSysData"), 13);
  EXPECT_EQ(Text(store, "SELECT xStringData FROM xSysData WHERE xID = 68300"), "offline use");
  EXPECT_EQ(Text(store, "SELECT xStringData FROM xSysData WHERE xID = 68014"),
            "is Admin Database (including all Objects)");
  EXPECT_EQ(Text(store, "SELECT xStringData FROM xSysData WHERE xID = 68005"), GuidToStr(group));

  TSqLiteDatabaseInfo reread(store.GetUrl());
  store.Disconnect();
  ASSERT_TRUE(reread.TryConnect());
  EXPECT_EQ(reread.Caption, "cap");
  EXPECT_EQ(reread.ContentType, "Education");
  EXPECT_EQ(reread.Language, "Deutsch");
  EXPECT_EQ(reread.ServerLinkInfoA, "a");
  EXPECT_EQ(reread.ServerLinkInfoB, "b");
  EXPECT_TRUE(reread.OfflineUse);
  EXPECT_TRUE(reread.IsAdminDatabase);
  EXPECT_EQ(reread.GetCurrentGroup(), group);
  EXPECT_EQ(reread.InstalledUpdates, std::vector<std::string>{"u.zip"});
  reread.Disconnect();
}

TEST_F(SystemDataTest, SingleRowSettersWriteAtOnce) {
  TSqLiteDatabaseInfo store(MakeDatabase(""));
  ASSERT_TRUE(store.TryConnect());
  store.SetContentType("Demo");
  store.SetContentType("Demo 2");
  EXPECT_EQ(Text(store, "SELECT xStringData FROM xSysData WHERE xID = 66666"), "Demo 2");
  store.SetServicePackNumber(25);
  EXPECT_EQ(Text(store, "SELECT xStringData FROM xSysData WHERE xID = 66667"), "Service Pack Version");
  EXPECT_EQ(Scalar(store, "SELECT xIntData FROM xSysData WHERE xID = 66667"), 25);
  EXPECT_EQ(store.GetServicePackNumber(), 25);
  EXPECT_EQ(Scalar(store, "SELECT COUNT(*) FROM xSysData"), 2);
  store.Disconnect();
}

TEST_F(SystemDataTest, InstalledUpdatesTakeTheFirstFreeIdUpToTheLimit) {
  TSqLiteDatabaseInfo store(MakeDatabase(
      "INSERT INTO xSysData VALUES (90000, 'a', 0)\r\nINSERT INTO xSysData VALUES (90001, 'b', 0)\r\n"
      "INSERT INTO xSysData VALUES (90003, 'd', 0)"));
  ASSERT_TRUE(store.TryConnect());
  store.AddInstalledUpdateEntry("/some/folder/update7.zip");
  EXPECT_EQ(Text(store, "SELECT xStringData FROM xSysData WHERE xID = 90002"), "update7.zip");
  EXPECT_EQ(store.InstalledUpdates.back(), "update7.zip");

  store.GetConnection().ExecScript(
      "WITH RECURSIVE n(i) AS (SELECT 90000 UNION ALL SELECT i + 1 FROM n WHERE i < 91999) "
      "INSERT OR IGNORE INTO xSysData SELECT i, 'x', 0 FROM n");
  EXPECT_EQ(ErrorText([&] { store.AddInstalledUpdateEntry("full.zip"); }),
            "Install update reached upper limit of 91999");
  EXPECT_EQ(store.InstalledUpdates.back(), "full.zip");  // in memory only
  EXPECT_EQ(Scalar(store, "SELECT COUNT(*) FROM xSysData WHERE xStringData = 'full.zip'"), 0);
  store.Disconnect();
}

TEST(DatabaseLanguage, CodesBecomeNamesAndOtherTextsStay) {
  struct Case {
    const char* given;
    const char* name;
  };
  for (const Case& c : {Case{"us", "English"}, Case{"DE", "Deutsch"}, Case{"deu", "Deutsch"},
                        Case{"JP", "Japanese"}, Case{"dk", "Danish"}, Case{"EN", "English"},
                        Case{"Français", "Français"}}) {
    TDatabaseInfoBase store;
    store.SetLanguage(c.given);
    EXPECT_EQ(store.Language, c.name) << c.given;
    EXPECT_EQ(CurrentDatabaseLanguage, c.given);
  }
}

// A probe answering a fixed challenge and counting its calls.
class TFakeAuthProbe : public IServerAuthProbe {
 public:
  std::string CheckAuthMethod(const std::string& server_url) override {
    asked = server_url;
    return answer;
  }
  std::string answer;
  std::string asked;
};

TEST_F(SystemDataTest, TheServerLinkIsTestedProbedAndRemovedKeepingTheFlags) {
  TSqLiteDatabaseInfo blank(MakeDatabase("INSERT INTO xSysData VALUES (68004, '   ', 0)"));
  EXPECT_FALSE(blank.IsLinkedToServer());

  TSqLiteDatabaseInfo store(MakeDatabase(
      "INSERT INTO xSysData VALUES (68003, ' https://server/api ', 0)\r\n"
      "INSERT INTO xSysData VALUES (68004, 'link', 0)\r\n"
      "INSERT INTO xSysData VALUES (68002, 'b', 0)\r\n"
      "INSERT INTO xSysData VALUES (68014, 'is Admin Database (including all Objects)', 1)\r\n"
      "INSERT INTO xSysData VALUES (68300, 'offline use', 1)"));
  ASSERT_TRUE(store.TryConnect());
  EXPECT_TRUE(store.IsLinkedToServer());
  EXPECT_FALSE(store.UsesBearerAuthentication());  // no probe registered

  TFakeAuthProbe probe;
  TScopedService<IServerAuthProbe> registered(GetServerAuthProbeSlot(), &probe);
  probe.answer = "bearer realm=\"x\"";
  EXPECT_TRUE(store.UsesBearerAuthentication());
  EXPECT_EQ(probe.asked, "https://server/api");
  probe.answer = "Basic realm=\"x\"";
  EXPECT_FALSE(store.UsesBearerAuthentication());

  store.UnlinkFromServer();
  EXPECT_FALSE(store.IsLinkedToServer());
  EXPECT_FALSE(store.IsServerLinkPending());
  EXPECT_TRUE(store.IsAdminDatabase);
  EXPECT_TRUE(store.OfflineUse);
  EXPECT_EQ(Scalar(store, "SELECT xIntData FROM xSysData WHERE xID = 68300"), 1);
  EXPECT_EQ(Text(store, "SELECT xStringData FROM xSysData WHERE xID = 68300"), "");
  EXPECT_FALSE(store.InTransaction());
  store.Disconnect();
}

TEST(DatabaseCaption, AFreshStoreShowsLanguageServicePackAndVersion) {
  TDatabaseInfoBase store;
  EXPECT_EQ(store.BuildCaption(),
            "Deutsch, Service Pack: " + std::to_string(GetCurrentServicePackNumber()) + ", DB Version: 3200");
  store.ContentType = "Demo";
  EXPECT_EQ(store.BuildCaption().rfind("Demo, Deutsch", 0), 0u);
}

}  // namespace
}  // namespace database_system_data_test
}  // namespace kuvo
