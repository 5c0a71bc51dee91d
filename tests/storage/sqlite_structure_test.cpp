// The SQL of history tables, change triggers, the transaction table, indexes,
// temporary tables and clean-ups: exact texts for a few tables, and their
// effect on real encrypted database files.
#include "storage/sqlite_structure.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/number_text.h"
#include "foundation/system_info.h"
#include "storage/connection.h"
#include "storage/connection_options.h"
#include "storage/query.h"
#include "storage/sqlite_file_utils.h"
#include "storage/sqlite_provider.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace sqlite_structure_test {
namespace {

using test::ReadFileBytes;
using test::TempDir;

std::vector<std::string> SplitLines(const std::string& script) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t end = script.find("\r\n", start);
    lines.push_back(script.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

// Every line of a script is one complete statement: no stray CR or LF, no
// empty line between statements.
void ExpectOneStatementPerLine(const std::string& script, size_t statements) {
  std::vector<std::string> lines = SplitLines(script);
  if (!lines.empty() && lines.back().empty()) lines.pop_back();  // a closing CR LF
  EXPECT_EQ(lines.size(), statements);
  for (const std::string& line : lines) {
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    EXPECT_EQ(line.find("*_"), std::string::npos) << line;  // no pseudo-table
  }
}

using test::ErrorText;

class SqliteStructureText : public ::testing::Test {
 protected:
  TSqLiteDatabaseStructure structure_;
  TSQLiteStatements sqlite_;
};

TEST_F(SqliteStructureText, HistoryTableHasTheColumnsWithoutKeysAndTheFiveHistoryColumns) {
  EXPECT_EQ(TSqLiteDatabaseStructure::CreateHistoryTable(sqlite_, "xsysdata", structure_.GetFieldList("xSysData")),
            "CREATE TABLE xsysdata_history (xID INTEGER ,xStringData VARCHAR(255) ,xIntData INTEGER ,"
            "history_id integer primary key AUTOINCREMENT,history_action varchar(1) not null,"
            "history_date datetime not null default current_timestamp,history_transaction integer,"
            "history_revno integer);");
  // The file contents have a history column, though the triggers never fill it.
  EXPECT_EQ(TSqLiteDatabaseStructure::CreateHistoryTable(sqlite_, "xfiles", structure_.GetFieldList("xFiles")),
            "CREATE TABLE xfiles_history (xFileName VARCHAR(255) ,xFileType VARCHAR(255) ,xFileContent BLOB ,"
            "xFileVersion INTEGER ,xDatum_Zeit TIMESTAMP ,xGUID VARCHAR(38) ,xGROUP VARCHAR(38) ,"
            "history_id integer primary key AUTOINCREMENT,history_action varchar(1) not null,"
            "history_date datetime not null default current_timestamp,history_transaction integer,"
            "history_revno integer);");
  // Columns of the pseudo-table in the list are left out.
  auto with_history = structure_.GetFieldListWithHistory("xSysData");
  EXPECT_EQ(TSqLiteDatabaseStructure::CreateHistoryTable(sqlite_, "xsysdata", *with_history),
            TSqLiteDatabaseStructure::CreateHistoryTable(sqlite_, "xsysdata", structure_.GetFieldList("xSysData")));
}

TEST_F(SqliteStructureText, ExactTriggerStatements) {
  const std::string head = "  /* remark: Please do not alter this trigger - automatically generated!!! */";
  EXPECT_EQ(structure_.CreateHistoryTriggers("xsysdata", structure_.GetFieldList("xSysData")),
            " CREATE TRIGGER IF NOT EXISTS tr_insert_xsysdata AFTER INSERT ON xsysdata" + head +
                " BEGIN INSERT INTO xsysdata_history(history_transaction, history_action, "
                "xID,xStringData,xIntData)  values((select seq from main.sqlite_sequence where "
                "name='xTransaction'), 'I', new.xID,new.xStringData,new.xIntData); END;\r\n"
                " CREATE TRIGGER IF NOT EXISTS tr_update_xsysdata AFTER UPDATE ON xsysdata" + head +
                "  WHEN NOT ((old.xID IS new.xID) AND (old.xStringData IS new.xStringData) AND "
                "(old.xIntData IS new.xIntData)) BEGIN INSERT INTO xsysdata_history(history_transaction, "
                "history_action, xID,xStringData,xIntData)  values((select seq from main.sqlite_sequence "
                "where name='xTransaction' ), 'U', old.xID,old.xStringData,old.xIntData); END;\r\n"
                " CREATE TRIGGER IF NOT EXISTS tr_delete_xsysdata AFTER DELETE ON xsysdata" + head +
                " BEGIN INSERT INTO xsysdata_history(history_transaction, history_action, "
                "xID,xStringData,xIntData)  values((select seq from main.sqlite_sequence where "
                "name='xTransaction'), 'D', old.xID,old.xStringData,old.xIntData); END;\r\n");

  // The single builders take the history table as given.
  EXPECT_EQ(TSqLiteDatabaseStructure::BuildDeleteTrigger(&structure_.GetFieldList("xUmrechF"), "xUmrechF", "h"),
            " CREATE TRIGGER IF NOT EXISTS tr_delete_xUmrechF AFTER DELETE ON xUmrechF" + head +
                " BEGIN INSERT INTO h(history_transaction, history_action, "
                "xG_ID,xF_ID,xUmrechnungsFaktor,xStreubreite,xistDyna)  values((select seq from "
                "main.sqlite_sequence where name='xTransaction'), 'D', old.xG_ID,old.xF_ID,"
                "old.xUmrechnungsFaktor,old.xStreubreite,old.xistDyna); END;\r\n");
}

TEST_F(SqliteStructureText, FileContentsAreNeverCopiedNorCompared) {
  const std::string triggers = structure_.CreateHistoryTriggers("xfiles", structure_.GetFieldList("xFiles"));
  ExpectOneStatementPerLine(triggers, 3);
  EXPECT_EQ(triggers.find("xFileContent"), std::string::npos);
  EXPECT_NE(triggers.find("(history_transaction, history_action, xFileName,xFileType,xFileVersion,"
                          "xDatum_Zeit,xGUID,xGROUP)"),
            std::string::npos);
}

TEST_F(SqliteStructureText, PseudoTableAndTransactionTableGiveNothing) {
  const IDataFieldList& history = structure_.GetFieldList("*_history");
  EXPECT_EQ(structure_.CreateHistoryTriggers("*_history", history), "");
  EXPECT_EQ(structure_.DropHistoryTriggers("*_history"), "");
  EXPECT_EQ(structure_.DropHistoryTables("*_history"), "");
  EXPECT_EQ(TSqLiteDatabaseStructure::CreateHistoryTable(sqlite_, "*_history", history), "");
  EXPECT_EQ(TSqLiteDatabaseStructure::CreateHistoryTable(sqlite_, "xTransaction", history), "");
  EXPECT_EQ(TSqLiteDatabaseStructure::CreateHistoryTable(sqlite_, "xtransaction", history), "");
}

TEST_F(SqliteStructureText, DropStatementsAndNames) {
  EXPECT_EQ(structure_.DropHistoryTables("xprozesse"), "DROP TABLE IF EXISTS xprozesse_history;");
  EXPECT_EQ(structure_.DropHistoryTriggers("xprozesse"),
            "DROP TRIGGER IF EXISTS tr_insert_xprozesse; \r\nDROP TRIGGER IF EXISTS tr_update_xprozesse; \r\n"
            "DROP TRIGGER IF EXISTS tr_delete_xprozesse; ");
  EXPECT_EQ(structure_.DropTransactionTable(), "DROP TABLE IF EXISTS xTransaction;");
  EXPECT_EQ(TSqLiteDatabaseStructure::HistoryTableName(TKuvoDBTables::zdbtProcess), "xProzesse_history");
  EXPECT_EQ(TSqLiteDatabaseStructure::HistoryTableName(TKuvoDBTables::zdbtUnknown), "_history");
  EXPECT_EQ(structure_.CreateTransactionTable(),
            "CREATE TABLE xTransaction (transaction_id integer primary key AUTOINCREMENT,"
            "transaction_date datetime default current_timestamp,transaction_text text); \r\n"
            "INSERT INTO xTransaction(transaction_text) values('X');\r\n"
            "DELETE FROM xTransaction WHERE transaction_text='X';\r\n");
}

TEST_F(SqliteStructureText, TriggerBuildersCheckTheirArguments) {
  const IDataFieldList& fields = structure_.GetFieldList("xSysData");
  EXPECT_EQ(ErrorText([&] { TSqLiteDatabaseStructure::BuildInsertTrigger(nullptr, "xsysdata", "h"); }),
            "Argument aFieldsList should be assigned (nil) may not be nil");
  EXPECT_EQ(ErrorText([&] { TSqLiteDatabaseStructure::BuildUpdateTrigger(&fields, "", "h"); }),
            "Argument orgTablename should not be empty (<empty>) may not be empty");
  EXPECT_THROW(TSqLiteDatabaseStructure::BuildDeleteTrigger(nullptr, "", "h"), EArgumentException);
}

TEST_F(SqliteStructureText, WholeDatabaseScriptsHaveOneStatementPerLine) {
  // 3 lines of the transaction table, 57 history tables, 10 + 9 indexes.
  const std::string create = structure_.CreateHistoryScript(sqlite_);
  ExpectOneStatementPerLine(create, 79);
  EXPECT_EQ(create.find("CREATE TABLE xTransaction ("), 0u);
  EXPECT_NE(create.find("\r\nCREATE TABLE xprozesse_history ("), std::string::npos);
  EXPECT_EQ(create.find("TRIGGER"), std::string::npos);
  const std::string last_index = "\r\nCREATE INDEX IF NOT EXISTS [ix_xInstParm_xpl_id] ON [xInstParm] ([xPL_ID] ASC);";
  EXPECT_EQ(create.substr(create.size() - last_index.size()), last_index);

  ExpectOneStatementPerLine(structure_.CreateAllHistoryTriggersScript(), 3 * 57);
  ExpectOneStatementPerLine(structure_.DropAllHistoryTriggersScript(), 3 * 57);
  const std::string drop = structure_.DropHistoryScript();
  ExpectOneStatementPerLine(drop, 1 + 3 * 57 + 57);
  EXPECT_EQ(drop.find("DROP TABLE IF EXISTS xTransaction;\r\nDROP TRIGGER IF EXISTS tr_insert_xsysdata; \r\n"), 0u);

  const std::vector<std::string> table_indexes = SplitLines(TSqLiteDatabaseStructure::CreateTableIndexesScript());
  ASSERT_EQ(table_indexes.size(), 9u);
  EXPECT_EQ(table_indexes[0], "CREATE INDEX IF NOT EXISTS [ix_xOutputs_xp_id] ON [xoutputs] ([xP_ID] ASC);");
  const std::vector<std::string> history_indexes =
      SplitLines(TSqLiteDatabaseStructure::CreateHistoryIndexesScript());
  ASSERT_EQ(history_indexes.size(), 10u);
  EXPECT_EQ(history_indexes[3],
            "CREATE INDEX IF NOT EXISTS [ix_xIOComment_history__F_ID__P_ID] ON [xiocomment_history] "
            "([xF_ID] ASC, [xP_ID] ASC)");
}

TEST_F(SqliteStructureText, TemporaryTablesAndCleanUps) {
  EXPECT_EQ(TSqLiteDatabaseStructure::CreateSavGroupsTempTable(),
            "CREATE TEMP TABLE IF NOT EXISTS xSavGroups (xGUID VARCHAR(38), xGroup VARCHAR(38), PRIMARY KEY (xGUID));");
  EXPECT_EQ(TSqLiteDatabaseStructure::CreateXMLDokuTempTable(),
            "CREATE TEMP TABLE IF NOT EXISTS xXMLDokuTemp (xTyp INTEGER ,xGUID VARCHAR(38) ,xXML BLOB ,"
            "PRIMARY KEY (xTyp,xGUID));");
  EXPECT_EQ(TSqLiteDatabaseStructure::DropXMLDokuTempTable(), "DROP TABLE IF EXISTS xXMLDokuTemp");

  const std::string copy = TSqLiteDatabaseStructure::CopyXMLDokuFromTemp();
  ExpectOneStatementPerLine(copy, 1);
  const std::string start =
      "REPLACE INTO xXMLDoku (xTyp, xID, xXML) SELECT t1.xTyp, CASE WHEN t1.xTyp = 1 THEN x1.xID WHEN t1.xTyp = 2 "
      "THEN x2.xID ";
  EXPECT_EQ(copy.substr(0, start.size()), start);
  EXPECT_NE(copy.find("WHEN t1.xTyp = 13 THEN x13.xID END AS xID, t1.xXML FROM xXMLDokuTemp AS t1 "
                      "LEFT OUTER JOIN xBilanzen AS x1  ON   x1.xGUID = t1.xGUID LEFT OUTER JOIN xPlaene"),
            std::string::npos);
  const std::string end = "LEFT OUTER JOIN xLiteratur AS x13  ON  x13.xGUID = t1.xGUID;";
  EXPECT_EQ(copy.substr(copy.size() - end.size()), end);

  const std::vector<std::string> deletes = SplitLines(TSqLiteDatabaseStructure::DeleteOrphanExtendedAllocationRows());
  ASSERT_EQ(deletes.size(), 4u);
  EXPECT_EQ(deletes[3], "DELETE FROM xA_Ext WHERE xID NOT IN (SELECT xExtAlloc FROM xProzInst );");
}

TEST_F(SqliteStructureText, RecordTransactionBindsTheName) {
  TSqlParams params;
  params.Add(Variant(7));  // a value of an earlier part of the statement
  EXPECT_EQ(TSqLiteDatabaseStructure::RecordTransactionSQL("SaveObject: Name=O'Neil", params),
            "insert or ignore into xTransaction (transaction_text) values(?2)");
  ASSERT_EQ(params.Count(), 2u);
  EXPECT_EQ(params[1].AsString(), "SaveObject: Name=O'Neil");
}

TEST(SqliteStructureUpgrade, CountPendingUpgradeSteps) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 30},    {5041, 30}, {5042, 29}, {5056, 15}, {5057, 14},
                                               {6099, 14}, {6100, 13}, {6112, 1},  {6113, 0},  {6114, 0},
                                               {6115, 0}};
  for (const auto& [version, steps] : cases)
    EXPECT_EQ(TSqLiteDatabaseStructure::CountPendingUpgradeSteps(version), steps) << version;
}

TEST(SqliteStructureLog, AppendsLinesToTheRedirectedFolderAndNeverFails) {
  TempDir dir;
  SetSchemaUpdateLogFolder(dir.Path());
  EXPECT_EQ(SchemaUpdateLogPath(), dir.File("SchemaUpdate.log"));
  TSqLiteDatabaseStructure::AppendSchemaUpdateLog("first note");
  TSqLiteDatabaseStructure::AppendSchemaUpdateLog("second note");
  EXPECT_EQ(ReadFileBytes(dir.File("SchemaUpdate.log")), "first note\r\nsecond note\r\n");

  SetSchemaUpdateLogFolder(dir.File("missing/folder"));
  EXPECT_NO_THROW(TSqLiteDatabaseStructure::AppendSchemaUpdateLog("lost"));

  SetSchemaUpdateLogFolder("");
  EXPECT_EQ(SchemaUpdateLogPath(), GetSpecialFolder(sfProgram) + "SchemaUpdate.log");
}

// ---- On database files ----

// Opens (and with `create` first makes) an encrypted database with the store key.
std::unique_ptr<TDbConnection> OpenDatabase(const std::string& path, bool create) {
  if (create) CreateEmptySqliteDatabase(path);
  auto connection = std::make_unique<TDbConnection>();
  TDbOptions options;
  options.SetProvider(TSQLiteData::kProviderName);
  options.SetDatabaseName(path);
  options.GetQueryList().SetValue(TSQLiteData::kEncryptionKey, GetStoreKey());
  connection->ConnectTo(options, kConnectOpen);
  // As a store runs: without a disk sync after every statement of a script.
  connection->ExecuteSQL("PRAGMA synchronous=OFF");
  return connection;
}

// The rows of a query, each as its column texts joined by "|" ("NULL" for NULL).
std::vector<std::string> Rows(TDbConnection& connection, const std::string& sql) {
  std::unique_ptr<TDbQuery> query = CreateQuery(connection);
  query->SetSQL(sql);
  query->Open();
  std::vector<std::string> rows;
  for (query->First(); !query->Eof(); query->Next()) {
    std::string row;
    for (int i = 0; i < query->FieldCount(); ++i) {
      if (i > 0) row += "|";
      row += query->Fields(i).IsNull() ? "NULL" : query->Fields(i).AsString();
    }
    rows.push_back(row);
  }
  return rows;
}

int32_t TransactionNumber(TDbConnection& connection) {
  return connection.ExecuteScalarInt("select seq from main.sqlite_sequence where name='xTransaction'");
}

// Records a store transaction as a store does before it begins one.
void RecordTransaction(TDbConnection& connection, const std::string& name) {
  TSqlParams params;
  const std::string sql = TSqLiteDatabaseStructure::RecordTransactionSQL(name, params);
  connection.ExecuteSQL(sql, params);
}

// One database per suite with the whole structure and the triggers, as a
// store leaves it after its first structure update.
class SqliteStructureDatabase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    structure_ = new TSqLiteDatabaseStructure();
    connection_ = OpenDatabase(dir_->File("history.KuvoDB"), true).release();
    const TSQLiteStatements sqlite;
    connection_->ExecScript(structure_->CreateTablesScript(sqlite));
    connection_->ExecScript(structure_->CreateHistoryScript(sqlite));
    connection_->ExecScript(structure_->CreateAllHistoryTriggersScript());
  }
  static void TearDownTestSuite() {
    delete connection_;
    delete structure_;
    delete dir_;
  }

  static TDbConnection& Db() { return *connection_; }
  static const TSqLiteDatabaseStructure& Structure() { return *structure_; }

 private:
  static TempDir* dir_;
  static TSqLiteDatabaseStructure* structure_;
  static TDbConnection* connection_;
};

TempDir* SqliteStructureDatabase::dir_ = nullptr;
TSqLiteDatabaseStructure* SqliteStructureDatabase::structure_ = nullptr;
TDbConnection* SqliteStructureDatabase::connection_ = nullptr;

TEST(SqliteStructureCreate, TheWholeStructureCreatesOnAnEmptyFile) {
  TempDir dir;
  const std::string path = dir.File("new.KuvoDB");
  TSqLiteDatabaseStructure structure;
  const TSQLiteStatements sqlite;
  {
    auto db = OpenDatabase(path, true);
    db->ExecScript(structure.CreateTablesScript(sqlite));
    db->ExecScript(structure.CreateHistoryScript(sqlite));

    // 57 tables, xGroups, xTransaction and 57 history tables (and SQLite's
    // own sequence table); 19 indexes; no triggers yet.
    EXPECT_EQ(db->ExecuteScalarInt("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE "
                                   "'sqlite_%'"),
              57 + 1 + 1 + 57);
    EXPECT_EQ(db->ExecuteScalarInt("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name LIKE 'ix_%'"),
              19);
    EXPECT_EQ(db->ExecuteScalarInt("SELECT COUNT(*) FROM sqlite_master WHERE type='trigger'"), 0);
    for (int t = 1; t <= kDBTableCount; ++t) {
      const auto table = static_cast<TKuvoDBTables>(t);
      EXPECT_TRUE(db->TableExists(GetDBTableName(table))) << GetDBTableName(table);
      EXPECT_TRUE(db->TableExists(TSqLiteDatabaseStructure::HistoryTableName(table)));
    }
    EXPECT_TRUE(db->TableExists("xGroups"));
    EXPECT_EQ(db->ExecuteScalarInt("SELECT COUNT(*) FROM xTransaction"), 0);
    EXPECT_EQ(TransactionNumber(*db), 1);

    // Without triggers, changes leave no history.
    db->ExecuteSQL("INSERT INTO xSysData (xID, xIntData) VALUES (1, 5)");
    EXPECT_EQ(db->ExecuteScalarInt("SELECT COUNT(*) FROM xsysdata_history"), 0);

    db->ExecScript(structure.CreateAllHistoryTriggersScript());
    EXPECT_EQ(db->ExecuteScalarInt("SELECT COUNT(*) FROM sqlite_master WHERE type='trigger'"), 3 * 57);

    // Before the first recorded transaction, rows are filed under number 1
    // with the current (UTC) time.
    db->ExecuteSQL("INSERT INTO xBenutzer (xID, xName) VALUES (3, 'ann')");
    EXPECT_EQ(Rows(*db, "SELECT history_action, history_transaction, xID, xName, history_revno FROM "
                        "xbenutzer_history"),
              std::vector<std::string>{"I|1|3|ann|NULL"});
    EXPECT_EQ(db->ExecuteScalarInt("SELECT abs(strftime('%s','now') - strftime('%s', history_date)) < 60 "
                                   "FROM xbenutzer_history"),
              1);

    // The history tables exist: creating them again fails on the first line.
    EXPECT_THROW(db->ExecScript(structure.CreateHistoryScript(sqlite)), EDatabaseError);
  }
  // The file is encrypted from its first page on.
  EXPECT_NE(ReadFileBytes(path).substr(0, 15), "SQLite format 3");
}

TEST_F(SqliteStructureDatabase, InsertUpdateAndDeleteAreRecordedUnderTheirTransaction) {
  TDbConnection& db = Db();
  RecordTransaction(db, "SaveObject: Name=O'Neil");
  const int32_t first = TransactionNumber(db);
  EXPECT_EQ(Rows(db, "SELECT transaction_text FROM xTransaction WHERE transaction_id = " + IntToText(first)),
            std::vector<std::string>{"SaveObject: Name=O'Neil"});
  db.StartTransaction();
  db.ExecuteSQL("INSERT INTO xSysData (xID, xStringData, xIntData) VALUES (100, 'a', NULL)");
  db.Commit();

  RecordTransaction(db, "second");
  const int32_t second = TransactionNumber(db);
  EXPECT_EQ(second, first + 1);
  db.StartTransaction();
  db.ExecuteSQL("UPDATE xSysData SET xStringData = 'b' WHERE xID = 100");   // values before: a, NULL
  db.ExecuteSQL("UPDATE xSysData SET xStringData = 'b' WHERE xID = 100");   // changes nothing
  db.ExecuteSQL("UPDATE xSysData SET xIntData = NULL WHERE xID = 100");     // NULL stays NULL
  db.ExecuteSQL("UPDATE xSysData SET xIntData = 7 WHERE xID = 100");        // NULL to a value
  db.ExecuteSQL("DELETE FROM xSysData WHERE xID = 100");
  db.Commit();

  const std::string t1 = IntToText(first), t2 = IntToText(second);
  EXPECT_EQ(Rows(db, "SELECT history_action, history_transaction, xID, xStringData, xIntData FROM xsysdata_history "
                     "WHERE xID = 100 ORDER BY history_id"),
            (std::vector<std::string>{"I|" + t1 + "|100|a|NULL", "U|" + t2 + "|100|a|NULL",
                                      "U|" + t2 + "|100|b|NULL", "D|" + t2 + "|100|b|7"}));
}

TEST_F(SqliteStructureDatabase, AHistoryRowCommitsOrRollsBackWithItsChange) {
  TDbConnection& db = Db();
  RecordTransaction(db, "rolled back");
  const int32_t number = TransactionNumber(db);
  db.StartTransaction();
  db.ExecuteSQL("INSERT INTO xSysData (xID, xIntData) VALUES (200, 1)");
  db.Rollback();
  EXPECT_EQ(db.ExecuteScalarInt("SELECT COUNT(*) FROM xsysdata_history WHERE xID = 200"), 0);
  // The transaction row was written before the transaction began and stays.
  EXPECT_EQ(TransactionNumber(db), number);
  EXPECT_EQ(Rows(db, "SELECT transaction_text FROM xTransaction WHERE transaction_id = " + IntToText(number)),
            std::vector<std::string>{"rolled back"});
}

TEST_F(SqliteStructureDatabase, ChangingOnlyTheFileContentsLeavesNoHistory) {
  TDbConnection& db = Db();
  TSqlParams params;
  const std::string content = params.Add(Variant(std::string("\x01\x02\x03", 3)));
  db.ExecuteSQL("INSERT INTO xFiles (xFileName, xFileType, xFileContent, xFileVersion) VALUES ('a.txt', 'txt', " +
                    content + ", 1)",
                params);
  db.ExecuteSQL("UPDATE xFiles SET xFileContent = x'0405' WHERE xFileName = 'a.txt'");
  db.ExecuteSQL("UPDATE xFiles SET xFileVersion = 2 WHERE xFileName = 'a.txt'");
  EXPECT_EQ(Rows(db, "SELECT history_action, xFileName, xFileVersion, xFileContent FROM xfiles_history "
                     "ORDER BY history_id"),
            (std::vector<std::string>{"I|a.txt|1|NULL", "U|a.txt|1|NULL"}));
}

TEST_F(SqliteStructureDatabase, DroppingAndRecreatingTriggersKeepsEveryRow) {
  TDbConnection& db = Db();
  db.ExecuteSQL("INSERT INTO xGroessen (xID, xName) VALUES (300, 'mass')");
  const int before = db.ExecuteScalarInt("SELECT COUNT(*) FROM xgroessen_history");

  db.ExecScript(Structure().DropAllHistoryTriggersScript());
  EXPECT_EQ(db.ExecuteScalarInt("SELECT COUNT(*) FROM sqlite_master WHERE type='trigger'"), 0);
  db.ExecuteSQL("UPDATE xGroessen SET xName = 'Mass' WHERE xID = 300");  // not recorded
  db.ExecScript(Structure().CreateAllHistoryTriggersScript());
  db.ExecScript(Structure().CreateAllHistoryTriggersScript());  // IF NOT EXISTS: no second set
  EXPECT_EQ(db.ExecuteScalarInt("SELECT COUNT(*) FROM sqlite_master WHERE type='trigger'"), 3 * 57);

  EXPECT_EQ(db.ExecuteScalarInt("SELECT COUNT(*) FROM xgroessen_history"), before);
  db.ExecuteSQL("UPDATE xGroessen SET xName = 'MASS' WHERE xID = 300");
  EXPECT_EQ(Rows(db, "SELECT xName FROM xGroessen WHERE xID = 300"), std::vector<std::string>{"MASS"});
  EXPECT_EQ(Rows(db, "SELECT history_action, xName FROM xgroessen_history WHERE xID = 300 ORDER BY history_id"),
            (std::vector<std::string>{"I|mass", "U|Mass"}));
}

TEST_F(SqliteStructureDatabase, RebuildingTheHistoryKeepsTheTablesAndEmptiesTheHistory) {
  TDbConnection& db = Db();
  db.ExecuteSQL("INSERT INTO xFluesse (xID, xName) VALUES (400, 'water')");
  RecordTransaction(db, "before rebuild");
  ASSERT_GT(db.ExecuteScalarInt("SELECT COUNT(*) FROM xfluesse_history"), 0);

  db.ExecScript(Structure().DropHistoryScript());
  EXPECT_FALSE(db.TableExists("xTransaction"));
  EXPECT_EQ(db.ExecuteScalarInt("SELECT COUNT(*) FROM sqlite_master WHERE type='trigger' OR name GLOB "
                                "'*_history'"),
            0);
  db.ClearTableNames();
  const TSQLiteStatements sqlite;
  db.ExecScript(Structure().CreateHistoryScript(sqlite));
  db.ExecScript(Structure().CreateAllHistoryTriggersScript());

  EXPECT_EQ(Rows(db, "SELECT xName FROM xFluesse WHERE xID = 400"), std::vector<std::string>{"water"});
  EXPECT_EQ(db.ExecuteScalarInt("SELECT COUNT(*) FROM xfluesse_history"), 0);
  EXPECT_EQ(db.ExecuteScalarInt("SELECT COUNT(*) FROM xTransaction"), 0);
  EXPECT_EQ(TransactionNumber(db), 1);
  RecordTransaction(db, "after rebuild");
  EXPECT_EQ(TransactionNumber(db), 2);
  db.ExecuteSQL("DELETE FROM xFluesse WHERE xID = 400");
  EXPECT_EQ(Rows(db, "SELECT history_action, history_transaction, xName FROM xfluesse_history"),
            std::vector<std::string>{"D|2|water"});
}

TEST_F(SqliteStructureDatabase, StagedDocumentationReplacesTheDocumentOfTheObjectWithThatGuid) {
  TDbConnection& db = Db();
  db.ExecuteSQL("INSERT INTO xProzesse (xID, xGUID) VALUES (500, '{00000000-0000-0000-0000-000000000500}')");
  db.ExecuteSQL("INSERT INTO xXMLDoku (xTyp, xID, xXML) VALUES (3, 500, 'old')");
  db.ExecuteSQL(TSqLiteDatabaseStructure::CreateXMLDokuTempTable());
  db.ExecuteSQL("INSERT INTO xXMLDokuTemp VALUES (3, '{00000000-0000-0000-0000-000000000500}', 'new')");
  db.ExecuteSQL(TSqLiteDatabaseStructure::CopyXMLDokuFromTemp());
  db.ExecuteSQL(TSqLiteDatabaseStructure::DropXMLDokuTempTable());
  EXPECT_EQ(Rows(db, "SELECT xTyp, xID, xXML FROM xXMLDoku WHERE xID = 500"), std::vector<std::string>{"3|500|new"});
  EXPECT_FALSE(db.ColumnsExist("xXMLDokuTemp", "xTyp"));

  db.ExecuteSQL(TSqLiteDatabaseStructure::CreateSavGroupsTempTable());
  db.ExecuteSQL(TSqLiteDatabaseStructure::CreateSavGroupsTempTable());  // IF NOT EXISTS
  EXPECT_TRUE(db.ColumnsExist("xSavGroups", "xGUID,xGroup"));
}

TEST_F(SqliteStructureDatabase, OrphanedExtendedAllocationsAreRemovedWithTheirRows) {
  TDbConnection& db = Db();
  db.ExecScript(
      "INSERT INTO xProzInst (xPl_ID, xInstanz_ID, xExtAlloc) VALUES (1, 1, 10)\r\n"
      "INSERT INTO xA_Ext (xID) VALUES (10)\r\nINSERT INTO xA_Ext (xID) VALUES (11)\r\n"
      "INSERT INTO xA_ExtVal (xID, xF_ID, xIstInput) VALUES (10, 1, 0)\r\n"
      "INSERT INTO xA_ExtVal (xID, xF_ID, xIstInput) VALUES (11, 1, 0)\r\n"
      "INSERT INTO xA_Key (xID, xAEXT_ID) VALUES (20, 10)\r\nINSERT INTO xA_Key (xID, xAEXT_ID) VALUES (21, 11)\r\n"
      "INSERT INTO xA_KeyVal (xID, xF_ID) VALUES (20, 1)\r\nINSERT INTO xA_KeyVal (xID, xF_ID) VALUES (21, 1)");
  db.ExecScript(TSqLiteDatabaseStructure::DeleteOrphanExtendedAllocationRows());
  EXPECT_EQ(Rows(db, "SELECT xID FROM xA_Ext"), std::vector<std::string>{"10"});
  EXPECT_EQ(Rows(db, "SELECT xID FROM xA_ExtVal"), std::vector<std::string>{"10"});
  EXPECT_EQ(Rows(db, "SELECT xID FROM xA_Key"), std::vector<std::string>{"20"});
  EXPECT_EQ(Rows(db, "SELECT xID FROM xA_KeyVal"), std::vector<std::string>{"20"});
}

TEST_F(SqliteStructureDatabase, HotfixesPendingByVersionAndHotfixRows) {
  TDbConnection& db = Db();
  db.ExecuteSQL("DELETE FROM xSysData WHERE xID >= 68000 AND xID < 69000");
  auto pending = [&](int32_t version, int32_t service_pack) {
    return TSqLiteDatabaseStructure::HotfixesPending(db, version, [=] { return service_pack; });
  };
  EXPECT_FALSE(pending(5055, 30));  // whatever xSysData holds
  EXPECT_TRUE(pending(5056, 0));

  // A zero xIntData counts as not applied.
  db.ExecuteSQL("INSERT INTO xSysData (xID, xIntData) VALUES (68006, 0)");
  EXPECT_TRUE(pending(5056, 0));
  db.ExecuteSQL("UPDATE xSysData SET xIntData = 1 WHERE xID = 68006");
  for (int32_t id = 68007; id <= 68013; ++id)
    db.ExecuteSQL("INSERT INTO xSysData (xID, xIntData) VALUES (" + IntToText(id) + ", 1)");
  int asked = 0;
  EXPECT_FALSE(TSqLiteDatabaseStructure::HotfixesPending(db, 6101, [&] { return ++asked, 30; }));
  EXPECT_EQ(asked, 0);  // the service pack only matters above 6101
  EXPECT_TRUE(pending(6102, 0));

  for (int32_t id : {68201, 68203, 68204, 68205, 68206, 68207, 68208, 68210, 68211})
    db.ExecuteSQL("INSERT INTO xSysData (xID, xIntData) VALUES (" + IntToText(id) + ", 1)");
  // 68209 is due only from service pack 24 on; 68202 is never asked for.
  EXPECT_FALSE(pending(6114, 23));
  EXPECT_FALSE(TSqLiteDatabaseStructure::HotfixesPending(db, 6114, nullptr));
  EXPECT_TRUE(pending(6114, 24));
  db.ExecuteSQL("INSERT INTO xSysData (xID, xIntData) VALUES (68209, 1)");
  EXPECT_FALSE(pending(6114, 24));
  EXPECT_TRUE(pending(6115, 24));  // 68212
  db.ExecuteSQL("INSERT INTO xSysData (xID, xIntData) VALUES (68212, 1)");
  EXPECT_FALSE(pending(6115, 24));
}

TEST_F(SqliteStructureDatabase, QAStatusFollowsTheLowEightFlagBits) {
  TDbConnection& db = Db();
  db.ExecScript(
      "INSERT INTO xDQ (xID, xFlags, xQAStatus) VALUES (601, 0, 9)\r\n"
      "INSERT INTO xDQ (xID, xFlags, xQAStatus) VALUES (602, 4, 9)\r\n"
      "INSERT INTO xDQ (xID, xFlags, xQAStatus) VALUES (603, 256, 9)");
  Structure().SetQAStatusFromFlags(db, fid::xDQ_xQAStatus);
  EXPECT_EQ(Rows(db, "SELECT xID, xQAStatus FROM xDQ WHERE xID > 600 ORDER BY xID"),
            (std::vector<std::string>{"601|0", "602|3", "603|0"}));

  db.ExecuteSQL("UPDATE xdq_history SET xQAStatus = 9");
  Structure().SetHistoryQAStatusFromFlags(db, fid::xDQ_xQAStatus);
  EXPECT_EQ(Rows(db, "SELECT xID, xQAStatus FROM xdq_history WHERE history_action = 'U' AND xID > 600 "
                     "ORDER BY xID"),
            (std::vector<std::string>{"601|0", "602|3", "603|0"}));
  EXPECT_THROW(Structure().SetQAStatusFromFlags(db, 620), EInvalidArgumentException);
}

TEST_F(SqliteStructureDatabase, CountScenariosOfType) {
  TDbConnection& db = Db();
  db.ExecScript(
      "INSERT INTO xScenario (xID, xScenarioGroupID, xScenarioType) VALUES (701, 70, '#sub#')\r\n"
      "INSERT INTO xScenario (xID, xScenarioGroupID, xScenarioType) VALUES (702, 70, '#sub#')\r\n"
      "INSERT INTO xScenario (xID, xScenarioGroupID, xScenarioType) VALUES (703, 70, '#SUB#')\r\n"
      "INSERT INTO xScenario (xID, xScenarioGroupID, xScenarioType) VALUES (704, 71, '#sub#')");
  EXPECT_EQ(TSqLiteDatabaseStructure::CountScenariosOfType(db, 70, "#sub#"), 2);
  EXPECT_EQ(TSqLiteDatabaseStructure::CountScenariosOfType(db, 70, "#SUB#"), 1);
  EXPECT_EQ(TSqLiteDatabaseStructure::CountScenariosOfType(db, 70, "#Scenario#"), 0);
  EXPECT_EQ(TSqLiteDatabaseStructure::CountScenariosOfType(db, 70, "#global#"), -1);
  // A type of another shape never reaches the database.
  EXPECT_EQ(TSqLiteDatabaseStructure::CountScenariosOfType(db, 70, "#sub#\") or (1=1"), -1);
}

}  // namespace
}  // namespace sqlite_structure_test
}  // namespace kuvo
