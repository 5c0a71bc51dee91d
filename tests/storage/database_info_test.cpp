// The database information base: version rules, connection counting, the
// transaction number, the provider registry, display names, comparing and
// copying stores, the database's record (version row) and deleting rows
// through a dataset.
#include "storage/database_info.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "foundation/file_utils.h"
#include "foundation/system_info.h"
#include "storage/connection.h"
#include "storage/connection_options.h"
#include "storage/declared_schema.h"
#include "storage/declared_schema_fields.h"
#include "storage/sqlite_store.h"
#include "support/error_text.h"
#include "support/temp_dir.h"
#include "plain_database.h"

namespace kuvo {
namespace database_info_test {
namespace {

using test::TempDir;

using test::ErrorText;

// A plain SQLite file with xSysData (opening it needs no key, so it is quick).
std::string MakePlainDatabase(const TempDir& dir, const std::string& name) {
  const std::string path = dir.File(name);
  test::MakePlainDatabase(path, {"xSysData"},
                          "INSERT INTO xSysData VALUES (1, 'one', 1)\r\nINSERT INTO xSysData VALUES (2, 'two', 2)\r\n"
                          "INSERT INTO xSysData VALUES (3, 'three', 3)");
  return path;
}

std::string PlainUrl(const std::string& path) { return BuildSqliteStoreUrl(path) + "&UnEncrypted=True"; }

// Opens up the base's protected parts and can refuse to connect.
class TProbeStore : public TDatabaseInfoBase {
 public:
  using TDatabaseInfoBase::TDatabaseInfoBase;
  bool TryConnect() override { return refuse ? false : TDatabaseInfoBase::TryConnect(); }
  const TServerGroups& GetServerGroups() override {
    ++group_loads;
    if (server_groups_.empty())
      server_groups_.push_back({StrToGuid("{3467D371-E529-4317-96EE-29BBD652F69F}"), "Public"});
    return server_groups_;
  }
  void SetTransactionNumber(int32_t number) { transaction_number_ = number; }

  bool refuse = false;
  int group_loads = 0;
};

// The SQLite store deleting rows the base's way: through a dataset.
class TBaseDeletingStore : public TSqLiteDatabaseInfo {
 public:
  using TSqLiteDatabaseInfo::TSqLiteDatabaseInfo;
  void DeleteRows(TKuvoDBTables table, IDataFieldConstraintPtr constraint) override {
    TDatabaseInfoBase::DeleteRows(table, std::move(constraint));
  }
};

TEST(DatabaseInfoBase, SetVersionRules) {
  struct {
    int32_t given, stored;
  } cases[] = {{0, 3200}, {5, 5000},    {61, 6100},   {999, 9990},
               {1, 1000}, {1000, 1000}, {6115, 6115}, {-5, -5}};
  TDatabaseInfoBase store;
  EXPECT_EQ(store.GetVersion(), 3200);
  for (const auto& c : cases) {
    store.SetVersion(c.given);
    EXPECT_EQ(store.GetVersion(), c.stored) << c.given;
  }
}

TEST(DatabaseInfoBase, ConnectsAreCountedInNestedPairsAndNeverBelowZero) {
  TDatabaseInfoBase store;
  EXPECT_FALSE(store.IsConnected());
  store.Disconnect();
  EXPECT_EQ(store.ConnectCount(), 0);
  EXPECT_TRUE(store.TryConnect());
  store.Connect();
  EXPECT_EQ(store.ConnectCount(), 2);
  store.Disconnect();
  EXPECT_TRUE(store.IsConnected());
  store.Disconnect();
  store.Disconnect();
  EXPECT_EQ(store.ConnectCount(), 0);

  {
    TStoreConnection level(store);
    EXPECT_TRUE(level.Connected());
    EXPECT_EQ(store.ConnectCount(), 1);
  }
  EXPECT_EQ(store.ConnectCount(), 0);
}

TEST(DatabaseInfoBase, AFailedConnectNamesTheDatabaseWithItsKeyMasked) {
  TProbeStore store("store-sql:////data/a.KuvoDB?Provider=sqlite&EncryptionKey=TopSecret");
  store.refuse = true;
  const std::string message = ErrorText([&] { store.Connect(); });
  EXPECT_EQ(
      message,
      "The connection to the Database \"store-sql:////data/a.KuvoDB?Provider=sqlite&EncryptionKey=***\" "
      "could not be established");
  EXPECT_THROW(store.Connect(), EDatabaseConnectionFailed);
  EXPECT_THROW(store.Connect(), EDatabaseDriverException);
  {
    TStoreConnection level(store);
    EXPECT_FALSE(level.Connected());
  }
  EXPECT_EQ(store.ConnectCount(), 0);
  // A malformed URL's message holds no key either.
  const std::string parse_error = ErrorText([&] { store.SetUrl("1bad:?EncryptionKey=TopSecret"); });
  EXPECT_EQ(parse_error.find("TopSecret"), std::string::npos) << parse_error;
}

TEST(DatabaseInfoBase, TheTransactionNumberRestartsAtOneAfterTheLargestValue) {
  TProbeStore store;
  store.StartTransaction("a");
  EXPECT_EQ(store.TransactionNumber(), 1);
  store.SetTransactionNumber(std::numeric_limits<int32_t>::max());
  store.StartTransaction("b");
  EXPECT_EQ(store.TransactionNumber(), 1);
  EXPECT_FALSE(store.InTransaction());
}

TEST(DatabaseInfoBase, ServicePackNumberFallsBackToTheCurrentOne) {
  TDatabaseInfoBase store;
  SetCurrentServicePackNumber(24);
  EXPECT_EQ(store.GetServicePackNumber(), 24);
  EXPECT_EQ(store.BuildCaption(), "Deutsch, Service Pack: 24, DB Version: 3200");
  SetCurrentServicePackNumber(0);
  EXPECT_EQ(store.GetCaption(), "Deutsch, Service Pack: 0, DB Version: 3200");
  store.ContentType = "Education";
  EXPECT_EQ(store.BuildCaption(), "Education, Deutsch, Service Pack: 0, DB Version: 3200");
  store.ServicePackText = "SP 7";
  EXPECT_EQ(store.BuildCaption(), "SP 7, Deutsch, Service Pack: 0, DB Version: 3200");
  store.Caption = "My models";
  EXPECT_EQ(store.GetCaption(), "My models");
  EXPECT_EQ(store.GetShortName(), "My models");
}

TEST(DatabaseInfoBase, ProviderRegistryIgnoresCaseAndRefusesDuplicates) {
  EXPECT_NE(TDatabaseInfoBase::FindProviderClass("sqlite"), nullptr);
  EXPECT_EQ(TDatabaseInfoBase::FindProviderClass("SQLite"), TDatabaseInfoBase::FindProviderClass("sqlite"));
  EXPECT_EQ(TDatabaseInfoBase::FindProviderClass("never registered"), nullptr);

  TDatabaseInfoBaseClass probe = [](std::string_view url) -> std::unique_ptr<TDatabaseInfoBase> {
    return std::make_unique<TProbeStore>(url);
  };
  TDatabaseInfoBase::RegisterProviderClass("ProbeStore", probe);
  EXPECT_EQ(TDatabaseInfoBase::FindProviderClass("PROBESTORE"), probe);
  EXPECT_EQ(ErrorText([&] { TDatabaseInfoBase::RegisterProviderClass("probestore", probe); }),
            "Duplicates not allowed");
  EXPECT_THROW(TDatabaseInfoBase::RegisterProviderClass("kuvodb_v1", probe), Exception);
  std::unique_ptr<TDatabaseInfoBase> made =
      TDatabaseInfoBase::FindProviderClass("probestore")("store-sql:////x/y");
  EXPECT_EQ(made->GetOptions().GetDatabasePath(), "/x/y");
}

TEST(DatabaseInfoBase, DisplayNameShowsThePathOnlyOutsideTheDatabaseFolder) {
  TempDir dir;
  SetDatabaseRootFolder(dir.Path());
  TSqLiteDatabaseInfo inside(BuildSqliteStoreUrl(dir.File("models.KuvoDB")));
  TSqLiteDatabaseInfo outside(BuildSqliteStoreUrl("/elsewhere/models.KuvoDB"));
  TSqLiteDatabaseInfo named(BuildSqliteStoreUrl("/elsewhere/models.KuvoDB") + "&DisplayName=Team models");
  const std::string inside_name = inside.GetDisplayName();
  const std::string outside_name = outside.GetDisplayName();
  const std::string given_name = named.GetDisplayName();
  SetDatabaseRootFolder("");
  EXPECT_EQ(inside_name, "models");
  EXPECT_EQ(outside_name, "models [/elsewhere/models.KuvoDB]");
  EXPECT_EQ(given_name, "Team models");
  EXPECT_EQ(GetDatabaseRootFolder(), CombinePath(GetSpecialFolder(sfDocumentsData), "DB"));
}

TEST(DatabaseInfoBase, StoresAreEqualWhenTheirUrlsNameTheSameDatabase) {
  TDatabaseInfoBase a("store-sql:////data/a.KuvoDB?Provider=sqlite");
  TDatabaseInfoBase b("STORE-SQL:////data/a.KuvoDB?Provider=kuvodb_v1&DisplayName=x");
  TDatabaseInfoBase c("store-sql:////data/b.KuvoDB?Provider=sqlite");
  EXPECT_TRUE(a.Equals(b));
  EXPECT_FALSE(a.Equals(c));
  EXPECT_TRUE(a.Equals(a));
}

TEST(DatabaseInfoBase, CloneAssignAndReset) {
  TDatabaseInfoBase source("store-sql:////data/a.KuvoDB?Provider=sqlite");
  source.SetVersion(6115);
  source.Caption = "cap";
  source.Language = "English";
  source.ContentType = "Demo";
  source.InstalledUpdates = {"u1.zip"};
  source.AddTableCount(TKuvoDBTables::zdbtFlow, 12);
  source.ServerLink = "linked";

  std::unique_ptr<TDatabaseInfoBase> clone = source.Clone();
  EXPECT_EQ(clone->GetOptions().GetText(), "");
  EXPECT_EQ(clone->GetVersion(), 3200);
  clone->CloseDatabaseHandle();
  clone->CloseDatabaseHandle();  // harmless twice

  TDatabaseInfoBase copy;
  copy.Assign(source);
  EXPECT_TRUE(copy.Equals(source));
  EXPECT_EQ(copy.GetVersion(), 6115);
  EXPECT_EQ(copy.Caption, "cap");
  EXPECT_EQ(copy.Language, "English");
  EXPECT_EQ(copy.InstalledUpdates, std::vector<std::string>{"u1.zip"});
  EXPECT_EQ(copy.TableCounts.at(TKuvoDBTables::zdbtFlow), 12);
  EXPECT_EQ(copy.ServerLink, "");  // not part of the copy

  source.ResetInfo();
  EXPECT_EQ(source.GetVersion(), 3200);
  EXPECT_EQ(source.Language, "Deutsch");
  EXPECT_EQ(source.Caption, "");
  EXPECT_TRUE(source.InstalledUpdates.empty());
  EXPECT_TRUE(source.TableCounts.empty());
  EXPECT_EQ(source.GetUrl(), "");
  EXPECT_EQ(source.ServerLink, "linked");  // the server link stays
  EXPECT_TRUE(source.IsLinkedToServer());
}

TEST(DatabaseInfoBase, TheBaseHasNoDataButAnswersSafely) {
  TDatabaseInfoBase store;
  EXPECT_EQ(store.OpenTable(TKuvoDBTables::zdbtFlow, nullptr), nullptr);
  EXPECT_EQ(store.OpenEmptyDataSet("xFluesse"), nullptr);
  EXPECT_EQ(store.GetStructure(), nullptr);
  EXPECT_FALSE(store.TableExists("xFluesse"));
  EXPECT_FALSE(store.DatabaseExists());
  EXPECT_EQ(store.CountRows(TKuvoDBTables::zdbtFlow, nullptr, false), 0);
  std::vector<std::string> lines;
  EXPECT_TRUE(store.CheckIntegrity(lines));
  EXPECT_TRUE(lines.empty());
  store.DeleteRows(TKuvoDBTables::zdbtFlow, nullptr);  // no dataset: nothing
  EXPECT_EQ(store.ConnectCount(), 0);
  EXPECT_FALSE(store.BackupToFile("x.zip"));
}

TEST(DatabaseInfoBase, ServerGroupNamesAreLookedUpOnce) {
  TProbeStore store;
  const TGUID public_group = StrToGuid("{3467D371-E529-4317-96EE-29BBD652F69F}");
  EXPECT_EQ(store.GetServerGroupName(public_group), "Public");
  EXPECT_EQ(store.GetServerGroupName(NewGuid()), "");
  EXPECT_EQ(store.group_loads, 1);
  EXPECT_TRUE(store.SetCurrentGroup(public_group));
  EXPECT_FALSE(store.SetCurrentGroup(public_group));
  EXPECT_EQ(store.GetCurrentGroup(), public_group);
}

TEST(DatabaseInfoBase, TheVersionRowIsSavedAndLoadedWithTheUrlKept) {
  TempDir dir;
  const std::string path = MakePlainDatabase(dir, "record.KuvoDB");
  {
    TSqLiteDatabaseInfo store(PlainUrl(path));
    ASSERT_TRUE(store.TryConnect());
    EXPECT_EQ(store.GetVersion(), 3200);  // the file has no version row yet
    store.SetVersion(61);
    store.Caption = "Saved caption";
    store.SaveDatabaseInfo();
    store.SaveDatabaseInfo();  // the row is updated, not added twice
    EXPECT_EQ(store.CountRows(TKuvoDBTables::zdbtSystemData, CreateEqualsConstraint(fid::xSysData_xID, 88000),
                              false),
              1);
    store.Disconnect();
  }
  TSqLiteDatabaseInfo store(PlainUrl(path));
  // Asking for the content type loads the record first.
  EXPECT_EQ(store.GetContentType(), "");
  EXPECT_EQ(store.GetVersion(), 6100);
  EXPECT_EQ(store.Caption, "Saved caption");
  EXPECT_EQ(store.GetFileName(), path);
  EXPECT_FALSE(store.IsConnected());
}

TEST(DatabaseInfoBase, DeleteRowsThroughADatasetKeepsTheLevelsBalanced) {
  TempDir dir;
  const std::string path = MakePlainDatabase(dir, "rows.KuvoDB");
  TBaseDeletingStore store(PlainUrl(path));
  ASSERT_TRUE(store.TryConnect());
  store.DeleteRows(TKuvoDBTables::zdbtSystemData, CreateEqualsConstraint(fid::xSysData_xID, 2));
  EXPECT_EQ(store.CountRows(TKuvoDBTables::zdbtSystemData, nullptr, false), 2);
  EXPECT_EQ(store.OpenCount(), 1);
  // The dataset deletes by equality chains only; the failure passes on with
  // nothing deleted and every level ended.
  EXPECT_THROW(store.DeleteRows(TKuvoDBTables::zdbtSystemData, CreateGreaterConstraint(fid::xSysData_xID, 1)),
               EInvalidDatabaseQuery);
  EXPECT_EQ(store.CountRows(TKuvoDBTables::zdbtSystemData, nullptr, false), 2);
  EXPECT_EQ(store.OpenCount(), 1);
  store.DeleteRows(TKuvoDBTables::zdbtSystemData, nullptr);
  EXPECT_EQ(store.CountRows(TKuvoDBTables::zdbtSystemData, nullptr, false), 0);
  store.DeleteRows(TKuvoDBTables::zdbtFlow, nullptr);  // the file has no such table
  EXPECT_EQ(store.OpenCount(), 1);
  store.Disconnect();
}

}  // namespace
}  // namespace database_info_test
}  // namespace kuvo
