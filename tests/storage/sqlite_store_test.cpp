// The SQLite store on real encrypted files: creating a database, connecting
// with the store key (wrong keys, plain files, missing files), nested
// connects and store transactions with their xTransaction record, datasets
// by table, constraint and order, row operations, structure update hooks,
// compress and integrity check, and ColumnsExist on locked and damaged files.
#include "storage/sqlite_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/module_info.h"
#include "foundation/program_settings.h"
#include "foundation/system_info.h"
#include "foundation/utils.h"
#include "storage/connection.h"
#include "storage/connection_options.h"
#include "storage/declared_schema.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_order.h"
#include "storage/sqlite_file_utils.h"
#include "storage/sqlite_structure.h"
#include "support/error_text.h"
#include "support/temp_dir.h"
#include "plain_database.h"

namespace kuvo {
namespace sqlite_store_test {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

using test::ErrorText;

// A plain (unencrypted) SQLite file with xSysData holding a version row and
// one declared table besides.
void MakePlainDatabase(const std::string& path) {
  test::MakePlainDatabase(path, {"xSysData", "xFluesse"},
                          "INSERT INTO xSysData (xID, xStringData, xIntData) VALUES (88000, 'plain', 6110)");
}

// Appends one xSysData row through a dataset of the store.
void AddSysDataRow(TDatabaseInfoBase& store, int32_t id, const std::string& text, int32_t number) {
  IDataSetPtr data_set = store.OpenEmptyTable(TKuvoDBTables::zdbtSystemData);
  ASSERT_NE(data_set, nullptr);
  data_set->Open();
  data_set->Append();
  data_set->SetAsInteger(fid::xSysData_xID, id);
  data_set->SetAsString(fid::xSysData_xStringData, text);
  data_set->SetAsInteger(fid::xSysData_xIntData, number);
  data_set->Post();
  data_set->Close();
}

// The ids of the rows of a dataset, in its order.
std::vector<int32_t> Ids(const IDataSetPtr& data_set, int32_t field_id) {
  std::vector<int32_t> ids;
  data_set->Open();
  for (data_set->First(); !data_set->Eof(); data_set->Next()) ids.push_back(data_set->GetAsInteger(field_id));
  data_set->Close();
  return ids;
}

// One encrypted database for the suite, created by the store and kept
// connected by it (a keyed open is slow). Each test leaves the database as it
// found it: its rows removed, no triggers, no transaction.
class SqliteStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    path_ = new std::string(dir_->File("shared.KuvoDB"));
    store_ = new TSqLiteDatabaseInfo(BuildSqliteStoreUrl(*path_));
    store_->CreateDatabase();
    store_->Connect();
  }
  static void TearDownTestSuite() {
    store_->Disconnect();
    delete store_;
    delete path_;
    delete dir_;
  }
  void TearDown() override {
    EXPECT_FALSE(store_->InTransaction());
    EXPECT_EQ(store_->OpenCount(), 1);
    Exec("DELETE FROM xSysData WHERE xID < 1000");
  }

  static int32_t Scalar(const std::string& sql) { return store_->GetConnection().ExecuteScalarInt(sql); }
  static std::string Text(const std::string& sql) {
    return store_->GetConnection().ExecuteScalar(sql).AsString();
  }
  static void Exec(const std::string& sql) { store_->GetConnection().ExecScript(sql); }
  static int32_t Triggers() { return Scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"); }

  static TempDir* dir_;
  static std::string* path_;
  static TSqLiteDatabaseInfo* store_;
};

TempDir* SqliteStoreTest::dir_ = nullptr;
std::string* SqliteStoreTest::path_ = nullptr;
TSqLiteDatabaseInfo* SqliteStoreTest::store_ = nullptr;

// ---------------------------------------------------------------- creating and connecting

TEST_F(SqliteStoreTest, ANewDatabaseIsEncryptedAndHasItsTablesHistoryAndVersion) {
  const std::string bytes = ReadFileBytes(*path_);
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_NE(bytes.substr(0, 15), "SQLite format 3");
  EXPECT_FALSE(IsPlainSqliteFile(*path_));

  // Read back from the file on the reconnect, not kept from the creation.
  EXPECT_EQ(store_->GetVersion(), 6115);
  EXPECT_EQ(store_->GetCaption(), "Deutsch, Service Pack: 0, DB Version: 6115");
  EXPECT_FALSE(store_->NeedsStructureUpdate());
  for (const char* table : {"xSysData", "XPROZESSE", "xGroups", "xTransaction", "xFluesse_history"})
    EXPECT_TRUE(store_->TableExists(table)) << table;
  EXPECT_TRUE(store_->HasTable(TKuvoDBTables::zdbtFiles));
  EXPECT_EQ(Triggers(), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index'") > 0, true);
  EXPECT_TRUE(store_->IsValidDatabase());
  EXPECT_FALSE(store_->IsReadOnly());
  EXPECT_EQ(store_->GetShortName(), "shared");
  EXPECT_EQ(store_->GetTableName(TKuvoDBTables::zdbtProcess), "xProzesse");
  EXPECT_EQ(store_->GetHistoryTableName(TKuvoDBTables::zdbtProcess), "xProzesse_history");
}

TEST_F(SqliteStoreTest, CreatingOverAFileThatIsNoDatabaseOfOursLeavesItUntouched) {
  const std::string path = dir_->File("plain-create.KuvoDB");
  MakePlainDatabase(path);
  const std::string before = ReadFileBytes(path);
  TSqLiteDatabaseInfo store(BuildSqliteStoreUrl(path));
  EXPECT_THROW(store.CreateDatabase(), EDatabaseError);
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(store.OpenCount(), 0);
}

TEST_F(SqliteStoreTest, NestedConnectsOpenTheFileOnceAndTheLastDisconnectClosesIt) {
  TSqLiteDatabaseInfo store(BuildSqliteStoreUrl(*path_));
  EXPECT_EQ(store.OpenCount(), 0);
  store.Disconnect();  // without a level: nothing happens
  EXPECT_EQ(store.OpenCount(), 0);
  EXPECT_EQ(store.ConnectCount(), 0);

  ASSERT_TRUE(store.TryConnect());
  const sql::Database* engine = &store.GetConnection().Engine();
  ASSERT_TRUE(store.TryConnect());
  EXPECT_EQ(&store.GetConnection().Engine(), engine);  // the same open file
  EXPECT_EQ(store.OpenCount(), 2);
  EXPECT_EQ(store.ConnectCount(), 1);  // the base counts the outermost pair only
  EXPECT_TRUE(store.IsConnected());

  // An extended allocation list no process instance uses: removed by the last
  // Disconnect only.
  store.GetConnection().ExecuteSQL("INSERT INTO xA_Ext (xID, xName) VALUES (7, 'orphan')");
  store.Disconnect();
  EXPECT_TRUE(store.IsConnected());
  EXPECT_EQ(store.GetConnection().ExecuteScalarInt("SELECT COUNT(*) FROM xA_Ext"), 1);
  store.Disconnect();
  EXPECT_FALSE(store.IsConnected());
  EXPECT_FALSE(store.GetConnection().Connected());
  EXPECT_EQ(store.OpenCount(), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_Ext"), 0);
}

TEST_F(SqliteStoreTest, AMissingFileDoesNotConnect) {
  TSqLiteDatabaseInfo store(BuildSqliteStoreUrl(dir_->File("missing.KuvoDB")) + "&EncryptionKey=TopSecret");
  EXPECT_FALSE(store.DatabaseExists());
  EXPECT_FALSE(store.TryConnect());
  EXPECT_EQ(store.OpenCount(), 0);
  EXPECT_FALSE(store.IsConnected());
  const std::string message = ErrorText([&] { store.Connect(); });
  EXPECT_EQ(message, "The connection to the Database \"" + store.GetOptions().ToDisplayString() +
                         "\" could not be established");
  EXPECT_EQ(message.find("TopSecret"), std::string::npos);
  EXPECT_NE(message.find("missing.KuvoDB"), std::string::npos);
  EXPECT_THROW(store.Connect(), EDatabaseConnectionFailed);
}

TEST_F(SqliteStoreTest, AWrongKeyFailsToConnectWithoutNamingTheKey) {
  TSqLiteDatabaseInfo store(BuildSqliteStoreUrl(*path_) + "&EncryptionKey=NotTheKey");
  EXPECT_FALSE(store.TryConnect());
  EXPECT_EQ(store.OpenCount(), 0);
  EXPECT_EQ(store.ConnectCount(), 0);
  EXPECT_FALSE(store.GetConnection().Connected());
  try {
    store.Connect();
    FAIL() << "connected with a wrong key";
  } catch (const EDatabaseConnectionFailed& e) {
    EXPECT_EQ(std::string(e.what()).find("NotTheKey"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("could not be established"), std::string::npos);
  }

  // The store key setting is the default key; the same file with the right
  // key then connects once.
  store.SetUrl(BuildSqliteStoreUrl(*path_));
  ASSERT_TRUE(store.TryConnect());
  EXPECT_EQ(store.OpenCount(), 1);
  EXPECT_EQ(store.GetVersion(), 6115);
  store.Disconnect();
}

TEST_F(SqliteStoreTest, TheStoreKeySettingIsTheKeyOfFilesWithoutOwnKey) {
  SetStoreKey("{00000000-1111-2222-3333-444444444444}");
  TSqLiteDatabaseInfo store(BuildSqliteStoreUrl(*path_));
  const bool connected = store.TryConnect();
  SetStoreKey("");
  EXPECT_FALSE(connected);
  EXPECT_EQ(store.OpenCount(), 0);
}

TEST_F(SqliteStoreTest, APlainFileIsRefusedUnlessTheUrlSaysUnEncrypted) {
  const std::string path = dir_->File("plain.KuvoDB");
  MakePlainDatabase(path);

  TSqLiteDatabaseInfo refused(BuildSqliteStoreUrl(path));
  const std::string text = "Database file is not a valid " + GetProductName() + " Database.";
  EXPECT_EQ(ErrorText([&] { refused.TryConnect(); }), text);
  EXPECT_THROW(refused.TryConnect(), EInvalidDatabaseException);
  EXPECT_THROW(refused.Connect(), EInvalidDatabaseException);
  EXPECT_EQ(refused.OpenCount(), 0);
  EXPECT_EQ(refused.ConnectCount(), 0);
  EXPECT_FALSE(refused.IsValidDatabase());

  TSqLiteDatabaseInfo store(BuildSqliteStoreUrl(path) + "&UnEncrypted=True");
  ASSERT_TRUE(store.TryConnect());
  EXPECT_EQ(store.GetVersion(), 6110);
  EXPECT_EQ(store.Caption, "plain");
  EXPECT_TRUE(store.NeedsStructureUpdate());
  // Tables the file lacks give no dataset and count nothing.
  EXPECT_EQ(store.OpenTable(TKuvoDBTables::zdbtProcess, nullptr), nullptr);
  EXPECT_EQ(store.OpenOrderedDataSet("xProzesse", nullptr, nullptr), nullptr);
  EXPECT_EQ(store.CountRows(TKuvoDBTables::zdbtProcess, nullptr, false), 0);
  EXPECT_EQ(store.CountRows(TKuvoDBTables::zdbtSystemData, nullptr, false), 1);
  EXPECT_EQ(store.CountRows(TKuvoDBTables::zdbtSystemData, nullptr, true), 0);  // no history table
  store.Disconnect();
  EXPECT_TRUE(IsPlainSqliteFile(path));  // opened as it is, not encrypted behind the user's back
}

// ---------------------------------------------------------------- transactions

TEST_F(SqliteStoreTest, NestedTransactionsBeginOnceRecordOnceAndTheOutermostCommitDecides) {
  const int32_t recorded = Scalar("SELECT COUNT(*) FROM xTransaction");
  const int32_t number = store_->TransactionNumber();

  store_->StartTransaction("outer");
  EXPECT_TRUE(store_->GetConnection().InTransaction());
  store_->StartTransaction("inner");  // a second BEGIN would raise here
  EXPECT_EQ(store_->TransactionDepth(), 2);
  EXPECT_EQ(store_->TransactionNumber(), number + 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xTransaction"), recorded + 1);
  EXPECT_EQ(Text("SELECT transaction_text FROM xTransaction ORDER BY transaction_id DESC LIMIT 1"), "outer");

  AddSysDataRow(*store_, 1, "kept", 1);
  store_->RollbackTransaction();  // inner: only counts down
  EXPECT_TRUE(store_->InTransaction());
  EXPECT_TRUE(store_->GetConnection().InTransaction());
  store_->CommitTransaction();
  EXPECT_FALSE(store_->InTransaction());
  EXPECT_FALSE(store_->GetConnection().InTransaction());
  EXPECT_EQ(
      store_->CountRows(TKuvoDBTables::zdbtSystemData, CreateEqualsConstraint(fid::xSysData_xID, 1), false),
      1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xTransaction"), recorded + 1);
}

TEST_F(SqliteStoreTest, TheOutermostRollbackDecidesAndTheRecordSurvivesIt) {
  const int32_t recorded = Scalar("SELECT COUNT(*) FROM xTransaction");
  store_->StartTransaction("undone");
  store_->StartTransaction("inner");
  AddSysDataRow(*store_, 2, "dropped", 2);
  store_->CommitTransaction();  // inner: does not commit
  EXPECT_TRUE(store_->GetConnection().InTransaction());
  store_->RollbackTransaction();
  EXPECT_FALSE(store_->GetConnection().InTransaction());
  EXPECT_EQ(
      store_->CountRows(TKuvoDBTables::zdbtSystemData, CreateEqualsConstraint(fid::xSysData_xID, 2), false),
      0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xTransaction"), recorded + 1);
  EXPECT_EQ(Text("SELECT transaction_text FROM xTransaction ORDER BY transaction_id DESC LIMIT 1"), "undone");
}

struct TProbeError {
  int id;
};

TEST_F(SqliteStoreTest, AFailureInsideATransactionRollsBackAndPropagatesTheSameException) {
  // The database record of a new database (its system-data rows).
  const int32_t record_rows = store_->CountRows(TKuvoDBTables::zdbtSystemData, nullptr, false);
  // Any exception, also one of no known class, passes on as it was thrown.
  try {
    RunInStoreTransaction(*store_, "fails", [&] {
      AddSysDataRow(*store_, 3, "lost", 3);
      throw TProbeError{42};
    });
    FAIL() << "no exception";
  } catch (const TProbeError& e) {
    EXPECT_EQ(e.id, 42);
  }
  EXPECT_FALSE(store_->InTransaction());
  EXPECT_FALSE(store_->GetConnection().InTransaction());
  EXPECT_EQ(store_->CountRows(TKuvoDBTables::zdbtSystemData, nullptr, false), record_rows);

  // Nested: the inner failure passes through the outer block, which rolls
  // everything back.
  EXPECT_THROW(RunInStoreTransaction(*store_, "outer",
                                     [&] {
                                       AddSysDataRow(*store_, 4, "outer row", 4);
                                       RunInStoreTransaction(*store_, "inner", [&] {
                                         AddSysDataRow(*store_, 5, "inner row", 5);
                                         throw EInvalidOperation("inner failed");
                                       });
                                     }),
               EInvalidOperation);
  EXPECT_EQ(store_->TransactionDepth(), 0);
  EXPECT_EQ(store_->CountRows(TKuvoDBTables::zdbtSystemData, nullptr, false), record_rows);

  RunInStoreTransaction(*store_, "works", [&] { AddSysDataRow(*store_, 6, "stays", 6); });
  EXPECT_EQ(store_->CountRows(TKuvoDBTables::zdbtSystemData, nullptr, false), record_rows + 1);
}

TEST_F(SqliteStoreTest, TransactionNamesAreBoundNeverPastedIntoSql) {
  const std::string name = "SaveObject: Name=O'Brien'); DROP TABLE xSysData; --";
  store_->StartTransaction(name);
  store_->CommitTransaction();
  EXPECT_EQ(Text("SELECT transaction_text FROM xTransaction ORDER BY transaction_id DESC LIMIT 1"), name);
  EXPECT_TRUE(store_->TableExists("xSysData"));
}

TEST_F(SqliteStoreTest, HistoryRowsCarryTheNumberOfTheRecordedTransaction) {
  store_->CreateHistoryTriggers();
  EXPECT_GT(Triggers(), 0);
  RunInStoreTransaction(*store_, "with history", [&] { AddSysDataRow(*store_, 7, "tracked", 7); });
  const int32_t transaction = Scalar("SELECT MAX(transaction_id) FROM xTransaction");
  EXPECT_EQ(Scalar("SELECT history_transaction FROM xsysdata_history WHERE xID = 7"), transaction);
  EXPECT_EQ(Text("SELECT history_action FROM xsysdata_history WHERE xID = 7"), "I");

  IDataSetPtr history =
      store_->OpenHistoryTable(TKuvoDBTables::zdbtSystemData, CreateEqualsConstraint(fid::xSysData_xID, 7));
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(Ids(history, fid::xSysData_xID), std::vector<int32_t>{7});
  EXPECT_EQ(store_->CountRows(TKuvoDBTables::zdbtSystemData, nullptr, true), 1);

  // Dropping an object's history.
  store_->SetObjectState(TKuvoDBTables::zdbtSystemData, nullptr,
                         CreateEqualsConstraint(fid::xSysData_xID, 7));
  EXPECT_EQ(store_->CountRows(TKuvoDBTables::zdbtSystemData, nullptr, true), 0);
  store_->DropHistoryTriggers();
  EXPECT_EQ(Triggers(), 0);
}

// ---------------------------------------------------------------- datasets and rows

TEST_F(SqliteStoreTest, DatasetsByConstraintAndOrderWithBoundValues) {
  const std::string hostile = "x'); DELETE FROM xSysData; --";
  for (int32_t id = 101; id <= 105; ++id) AddSysDataRow(*store_, id, id == 103 ? hostile : "row", id % 2);

  IDataSetPtr ordered = store_->OpenOrderedTable(
      TKuvoDBTables::zdbtSystemData, CreateBetweenConstraint(fid::xSysData_xID, 102, 104),
      CreateFieldOrder(fid::xSysData_xID, TFieldOrderDirection::fodDescending));
  ASSERT_NE(ordered, nullptr);
  EXPECT_EQ(Ids(ordered, fid::xSysData_xID), (std::vector<int32_t>{104, 103, 102}));

  IDataSetPtr found =
      store_->OpenDataSet("XSYSDATA", CreateEqualsConstraint(fid::xSysData_xStringData, hostile));
  EXPECT_EQ(Ids(found, fid::xSysData_xID), std::vector<int32_t>{103});

  // Only the columns asked for.
  IDataSetPtr narrow = store_->CreateDataSet("xSysData", CreateEqualsConstraint(fid::xSysData_xID, 101),
                                             nullptr, {fid::xSysData_xID, fid::xSysData_xIntData});
  narrow->Open();
  EXPECT_EQ(narrow->GetAsInteger(fid::xSysData_xIntData), 1);
  EXPECT_THROW(narrow->GetAsString(fid::xSysData_xStringData), EInvalidOperation);
  narrow->Close();

  IDataSetPtr empty = store_->OpenEmptyDataSet("xSysData");
  empty->Open();
  EXPECT_EQ(empty->RecordCount(), 0);
  empty->Close();

  IDataSetPtr paged = store_->OpenPagedDataSet(TKuvoDBTables::zdbtSystemData,
                                               CreateBetweenConstraint(fid::xSysData_xID, 100, 999), 2);
  paged->Open();
  EXPECT_EQ(paged->RecordCount(), 2);
  paged->Close();

  EXPECT_EQ(store_->CountRows(TKuvoDBTables::zdbtSystemData,
                              CreateBetweenConstraint(fid::xSysData_xID, 100, 999), false),
            5);
  EXPECT_EQ(store_->CountDistinctValues(TKuvoDBTables::zdbtSystemData, "xIntData",
                                        CreateBetweenConstraint(fid::xSysData_xID, 100, 999), false),
            2);
  store_->DeleteRows(TKuvoDBTables::zdbtSystemData, CreateBetweenConstraint(fid::xSysData_xID, 101, 102));
  EXPECT_EQ(store_->CountRows(TKuvoDBTables::zdbtSystemData,
                              CreateBetweenConstraint(fid::xSysData_xID, 100, 999), false),
            3);
  EXPECT_EQ(store_->CountRows(TKuvoDBTables::zdbtSystemData, CreateEqualsConstraint(fid::xSysData_xID, 88000),
                              false),
            1);
}

TEST_F(SqliteStoreTest, TheDatasetCacheSharesUnfilteredTableDatasets) {
  EXPECT_NE(store_->CreateDataSet("xFluesse", nullptr, nullptr, {}),
            store_->CreateDataSet("xFluesse", nullptr, nullptr, {}));
  store_->BeginDataSetCache();
  IDataSetPtr shared = store_->CreateDataSet("xFluesse", nullptr, nullptr, {});
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(store_->CreateDataSet("XFLUESSE", nullptr, nullptr, {}), shared);
  EXPECT_EQ(store_->OpenTable(TKuvoDBTables::zdbtFlow, nullptr), shared);
  EXPECT_NE(store_->CreateDataSet("xFluesse", CreateEqualsConstraint(fid::xFluesse_xID, 1), nullptr, {}),
            shared);
  auto* wrapper = dynamic_cast<TDatasetWrapper*>(shared.get());
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->OpenCount(), 1);  // held open by the store

  // Deleting rows of the table drops its shared dataset.
  store_->DeleteRows(TKuvoDBTables::zdbtFlow, nullptr);
  EXPECT_EQ(wrapper->OpenCount(), 0);
  EXPECT_NE(store_->CreateDataSet("xFluesse", nullptr, nullptr, {}), shared);
  store_->EndDataSetCache();
  EXPECT_NE(store_->CreateDataSet("xFluesse", nullptr, nullptr, {}),
            store_->CreateDataSet("xFluesse", nullptr, nullptr, {}));
}

// ---------------------------------------------------------------- the database

TEST_F(SqliteStoreTest, CompressDropsDocumentationOfObjectsThatAreGone) {
  // The built-in clean-up script: no script file in the resource folder.
  TempDir empty;
  const std::string previous = ResourceFolder();
  SetResourceFolder(empty.Path());
  Exec("INSERT INTO xFluesse (xID, xTyp, xName) VALUES (7, 400000, 'steel')");
  Exec("INSERT INTO xDoku (xTyp, xID, xDateiname) VALUES (400000, 7, 'steel.pdf')");
  Exec("INSERT INTO xDoku (xTyp, xID, xDateiname) VALUES (400000, 8, 'gone.pdf')");
  store_->Compress();
  SetResourceFolder(previous);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xDoku WHERE xID = 7"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xDoku WHERE xID = 8"), 0);
  Exec("DELETE FROM xDoku");
  Exec("DELETE FROM xFluesse");
}

TEST_F(SqliteStoreTest, CompressAndIntegrityCheckConnectThemselves) {
  std::vector<std::string> lines;
  EXPECT_TRUE(store_->CheckIntegrity(lines));
  EXPECT_EQ(lines, std::vector<std::string>{"ok"});

  TempDir resources;
  const std::string previous = ResourceFolder();
  SetResourceFolder(resources.Path());
  WriteFileBytes(resources.File("DELETE_ORPHANED_DOKU"), "DELETE FROM xFluesse WHERE xID = 99;");
  Exec("INSERT INTO xFluesse (xID, xName) VALUES (99, 'cleaned up')");
  store_->StartTransaction("busy");
  store_->Compress();  // nothing inside a transaction
  store_->CommitTransaction();
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xFluesse"), 1);
  store_->Compress();
  SetResourceFolder(previous);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xFluesse"), 0);
  EXPECT_EQ(store_->OpenCount(), 1);
}

TEST_F(SqliteStoreTest, RenameRefusesAnOpenDatabaseAndTakenNames) {
  EXPECT_EQ(ErrorText([&] { store_->RenameDatabase("other"); }),
            "Database-Rename is not possible on an opened database!");

  WriteFileBytes(dir_->File("old.KuvoDB"), "x");
  WriteFileBytes(dir_->File("taken.KuvoDB"), "x");
  TSqLiteDatabaseInfo store(BuildSqliteStoreUrl(dir_->File("old.KuvoDB")));
  EXPECT_FALSE(store.RenameDatabase("taken"));
  EXPECT_EQ(store.GetFileName(), dir_->File("old.KuvoDB"));
  EXPECT_TRUE(store.RenameDatabase("new:name"));
  EXPECT_EQ(store.GetFileName(), dir_->File("new_name.KuvoDB"));
  EXPECT_TRUE(FileExistsLong(dir_->File("new_name.KuvoDB")));
  EXPECT_FALSE(FileExistsLong(dir_->File("old.KuvoDB")));
  TSqLiteDatabaseInfo missing(BuildSqliteStoreUrl(dir_->File("none.KuvoDB")));
  EXPECT_FALSE(missing.RenameDatabase("x"));
  store.DeleteDatabase();
  EXPECT_FALSE(store.DatabaseExists());
}

// An upgrade that checks the state it is called in and answers a version.
class TFakeUpgrade : public ISchemaUpgrade {
 public:
  explicit TFakeUpgrade(TSqLiteDatabaseInfo& store) : store_(store) {}
  int32_t ApplyUpdates(const TSqLiteDatabaseStructure&, TDbConnection& connection, int32_t version) override {
    called_with = version;
    in_transaction = store_.InTransaction() && connection.InTransaction();
    triggers_while_running =
        connection.ExecuteScalarInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'");
    if (fail) throw EInvalidOperation("step 6101 failed");
    return 6115;
  }
  void ApplyDatabaseHotFixes(const TSqLiteDatabaseStructure&, TDbConnection& connection, int32_t) override {
    ++hotfix_runs;
    in_transaction = store_.InTransaction() && connection.InTransaction();
    triggers_while_running =
        connection.ExecuteScalarInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'");
    if (fail) throw EInvalidOperation("hotfix failed");
  }
  int32_t hotfix_runs = 0;

  bool fail = false;
  int32_t called_with = 0;
  bool in_transaction = false;
  int32_t triggers_while_running = -1;

 private:
  TSqLiteDatabaseInfo& store_;
};

TEST_F(SqliteStoreTest, UpdateStructureRunsTheRegisteredUpgradeInItsTransaction) {
  TSqLiteDatabaseInfo closed(BuildSqliteStoreUrl(*path_));
  EXPECT_EQ(ErrorText([&] { closed.UpdateStructure(); }),
            "Database must be open to perform structure update");
  EXPECT_THROW(closed.UpdateStructure(), EDatabaseSchemaException);

  // Without an upgrade installed an outdated database cannot be updated.
  store_->SetVersion(6000);
  EXPECT_EQ(ErrorText([&] { store_->UpdateStructure(); }),
            "Update of Datatabase failed for version 6000 :No schema upgrade is installed");

  // Two product models and three parts: the models' next part ids continue
  // after the parts, once per database.
  Exec(
      "INSERT INTO xProdmod (xID, xName) VALUES (1, 'a')\r\nINSERT INTO xProdmod (xID, xName) VALUES (2, "
      "'b')");
  Exec(
      "INSERT INTO xPMPart (xPM_ID, xLfdNr) VALUES (1, 1)\r\nINSERT INTO xPMPart (xPM_ID, xLfdNr) VALUES (1, "
      "2)");
  Exec("INSERT INTO xPMPart (xPM_ID, xLfdNr) VALUES (2, 1)");

  TFakeUpgrade upgrade(*store_);
  TScopedService<ISchemaUpgrade> registered(GetSchemaUpgradeSlot(), &upgrade);
  upgrade.fail = true;
  EXPECT_EQ(ErrorText([&] { store_->UpdateStructure(); }),
            "Update of Datatabase failed for version 6000 :step 6101 failed");
  EXPECT_FALSE(store_->InTransaction());
  EXPECT_EQ(Triggers(), 0);

  upgrade.fail = false;
  store_->CreateHistoryTriggers();
  store_->UpdateStructure();
  EXPECT_EQ(upgrade.called_with, 6000);
  EXPECT_TRUE(upgrade.in_transaction);
  EXPECT_EQ(upgrade.triggers_while_running, 0);  // dropped before the upgrade runs
  EXPECT_GT(Triggers(), 0);                      // and made again afterwards
  EXPECT_EQ(store_->GetVersion(), 6115);
  EXPECT_EQ(Scalar("SELECT xIntData FROM xSysData WHERE xID = 88000"), 6115);
  EXPECT_EQ(Text("SELECT transaction_text FROM xTransaction ORDER BY transaction_id DESC LIMIT 1"),
            "UpdateDatabase");
  EXPECT_EQ(Scalar("SELECT xNextSubpartID FROM xProdmod WHERE xID = 1"), 4);
  EXPECT_EQ(Scalar("SELECT xNextSubpartID FROM xProdmod WHERE xID = 2"), 5);
  EXPECT_EQ(Scalar("SELECT xIntData FROM xSysData WHERE xID = 68202"), 1);

  Exec("UPDATE xProdmod SET xNextSubpartID = 99");
  store_->MigratePMPartIds();  // done once: changes nothing
  EXPECT_EQ(Scalar("SELECT MIN(xNextSubpartID) FROM xProdmod"), 99);

  store_->DropHistoryTriggers();
  Exec("DELETE FROM xProdmod\r\nDELETE FROM xPMPart\r\nDELETE FROM xSysData WHERE xID = 68202");
  Exec("DELETE FROM xprodmod_history\r\nDELETE FROM xpmpart_history");
}

TEST_F(SqliteStoreTest, HotfixesRunAfterASafetyBackupWithTheTriggersDroppedInsideTheTransaction) {
  TempDir backups;
  const std::string saved_folder = TKuvoSettings::Instance().DirDBBackups;
  TKuvoSettings::Instance().DirDBBackups = backups.Path();
  TFakeUpgrade upgrade(*store_);
  store_->ApplyDatabaseHotfixes();  // nothing installed: nothing happens
  EXPECT_EQ(upgrade.hotfix_runs, 0);
  TScopedService<ISchemaUpgrade> registered(GetSchemaUpgradeSlot(), &upgrade);
  store_->CreateHistoryTriggers();
  const int32_t triggers = Triggers();

  // A failing hotfix run rolls back: the triggers are there as before.
  upgrade.fail = true;
  EXPECT_EQ(ErrorText([&] { store_->ApplyDatabaseHotfixes(); }), "hotfix failed");
  EXPECT_TRUE(upgrade.in_transaction);
  EXPECT_EQ(upgrade.triggers_while_running, 0);
  EXPECT_EQ(Triggers(), triggers);
  EXPECT_FALSE(store_->InTransaction());

  upgrade.fail = false;
  store_->ApplyDatabaseHotfixes();
  EXPECT_EQ(upgrade.hotfix_runs, 2);
  EXPECT_EQ(Triggers(), triggers);
  EXPECT_EQ(Text("SELECT transaction_text FROM xTransaction ORDER BY transaction_id DESC LIMIT 1"),
            "ApplyDatabaseHotfixes");
  EXPECT_EQ(FindFiles("*.zcd", backups.Path(), false).size(), 2u);  // one safety backup per run
  store_->DropHistoryTriggers();
  TKuvoSettings::Instance().DirDBBackups = saved_folder;
}

// ---------------------------------------------------------------- ColumnsExist

TEST_F(SqliteStoreTest, ColumnsExistAnswersOnlyForMissingNamesAndRaisesForALockedDatabase) {
  TDbConnection& connection = store_->GetConnection();
  EXPECT_TRUE(connection.ColumnsExist("xSysData", "xID, xIntData"));
  EXPECT_FALSE(connection.ColumnsExist("xSysData", "xID, xMissing"));
  EXPECT_FALSE(connection.ColumnsExist("xMissing", "xID"));

  TDbConnection other;
  TDbOptions options;
  options.SetProvider("SQLite");
  options.SetDatabaseName(*path_);
  options.GetQueryList().SetValue("EncryptionKey", GetStoreKey());
  other.ConnectTo(options, kConnectOpen);
  other.ExecuteSQL("BEGIN EXCLUSIVE");
  try {
    connection.ColumnsExist("xSysData", "xID");
    ADD_FAILURE() << "a locked database looked like a missing column";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.ErrorCode() & 0xFF, 5) << e.what();  // SQLITE_BUSY
  }
  other.Rollback();
  EXPECT_TRUE(connection.ColumnsExist("xSysData", "xID"));
}

TEST(SqliteColumnsExist, RaisesForADamagedFile) {
  TempDir dir;
  const std::string path = dir.File("damaged.KuvoDB");
  MakePlainDatabase(path);
  TDbConnection connection;
  TDbOptions options;
  options.SetProvider("SQLite");
  options.SetDatabaseName(path);
  connection.ConnectTo(options, kConnectOpen);
  EXPECT_TRUE(connection.ColumnsExist("xSysData", "xID"));
  WriteFileBytes(path, std::string(ReadFileBytes(path).size(), 'Z'));
  EXPECT_THROW(connection.ColumnsExist("xSysData", "xID"), EDatabaseError);
  EXPECT_THROW(TDbConnection().ColumnsExist("xSysData", "xID"), EDatabaseError);  // not connected
}

// ---------------------------------------------------------------- URLs and the registry

TEST(SqliteStoreUrl, StoreUrlsNameTheFileAndTheProvider) {
  EXPECT_EQ(BuildSqliteStoreUrl("/data/db/a.KuvoDB"), "store-sql:////data/db/a.KuvoDB?Provider=kuvodb_v1");
  TDatabaseInfoBaseClass provider = TDatabaseInfoBase::FindProviderClass("KuvoDB_V1");
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider, TDatabaseInfoBase::FindProviderClass("SQLite"));
  std::unique_ptr<TDatabaseInfoBase> store = provider(BuildSqliteStoreUrl("/data/db/a.KuvoDB"));
  auto* sqlite = dynamic_cast<TSqLiteDatabaseInfo*>(store.get());
  ASSERT_NE(sqlite, nullptr);
  EXPECT_EQ(sqlite->GetFileName(), "/data/db/a.KuvoDB");
  EXPECT_EQ(sqlite->GetShortName(), "a");

  std::unique_ptr<TDatabaseInfoBase> clone = sqlite->Clone();
  ASSERT_NE(dynamic_cast<TSqLiteDatabaseInfo*>(clone.get()), nullptr);
  EXPECT_EQ(clone->GetUrl(), sqlite->GetUrl());
  EXPECT_TRUE(clone->Equals(*sqlite));
}

TEST(SqliteStoreUrl, TempStoresGetNewFilesInTheTemporaryFolder) {
  TSqLiteDatabaseInfo first("STORE-SQL:temp");
  TSqLiteDatabaseInfo second(kTempStoreUrl);
  EXPECT_NE(first.GetFileName(), second.GetFileName());
  EXPECT_EQ(GetFileExt(first.GetFileName()), ".KuvoDB");
  EXPECT_EQ(GetFileDir(first.GetFileName()), GetFileDir(CombinePath(GetSpecialFolder(sfTempData), "x")));
  EXPECT_FALSE(first.DatabaseExists());
  EXPECT_NE(first.GetUrl().find("Provider=kuvodb_v1"), std::string::npos);
}

}  // namespace
}  // namespace sqlite_store_test
}  // namespace kuvo
