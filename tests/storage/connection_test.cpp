// Database addresses, the provider registry and the connection: connecting
// through the registry, scripts line by line, scalar statements and bound
// values, table lists and transactions, against real files.
#include "storage/connection.h"

#include <gtest/gtest.h>

#include "foundation/file_utils.h"
#include "storage/connection_options.h"
#include "storage/query.h"
#include "storage/sqlite_provider.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace connection_test {
namespace {

using test::TempDir;

using test::ErrorText;

// An address of a plain SQLite file that is created when missing.
std::string PlainAddress(const std::string& path) {
  TDbOptions options;
  options.SetProvider("SQLite");
  options.SetDatabaseName(path);
  options.GetQueryList().SetValue("ForceCreateDatabase", "True");
  return options.ToString();
}

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("a.db");
    connection_.ConnectTo(PlainAddress(path_), kConnectCreate);
  }

  TempDir dir_;
  std::string path_;
  TDbConnection connection_;
};

TEST(DbOptions, AddressParts) {
  TDbOptions empty;
  EXPECT_EQ(empty.Scheme(), "DB");
  EXPECT_EQ(empty.GetProvider(), "unknown");

  TDbOptions options;
  options.SetProvider("SQLite");
  options.SetDatabaseName("/home/anna/db/a.KuvoDB");
  options.GetQueryList().SetValue("EncryptionKey", "s3cret&x");
  const std::string text = options.ToString();
  EXPECT_EQ(text.substr(0, 25), "DB:////home/anna/db/a.Kuv");
  EXPECT_EQ(options.GetDatabasePath(), "/home/anna/db/a.KuvoDB");

  // The text reads back to the same database and provider.
  TDbOptions parsed(text);
  EXPECT_EQ(parsed.Host(), "");
  EXPECT_EQ(parsed.GetDatabasePath(), "/home/anna/db/a.KuvoDB");
  EXPECT_EQ(parsed.GetProvider(), "SQLite");

  TDbOptions store("store-sql:/C:\\Temp\\a.db?PROVIDER=kuvodb_v1&UnEncrypted=True");
  EXPECT_EQ(store.GetProvider(), "kuvodb_v1");
  EXPECT_EQ(store.GetDatabasePath(), "/Temp/a.db");

  // Messages and logs never see the key.
  TDbOptions keyed("DB:////x/a.db?provider=SQLite&EncryptionKey=abc&UseUnicode=True");
  EXPECT_EQ(keyed.ToDisplayString(), "DB:////x/a.db?provider=SQLite&EncryptionKey=***&UseUnicode=True");
  std::string parse_error = ErrorText([] { TDbOptions bad("no scheme here?provider=SQLite&EncryptionKey=abc"); });
  EXPECT_EQ(parse_error, "URI Schema may be missing or invalid (no scheme here?provider=SQLite&EncryptionKey=***");
}

TEST(ProviderRegistry, FindsSqliteAndRefusesUnknownNames) {
  EXPECT_TRUE(FindProviderDataClass("sqlite"));
  EXPECT_TRUE(FindProviderDataClass("SQLITE"));
  EXPECT_FALSE(FindProviderDataClass("kuvodb_v1"));
  EXPECT_EQ(ErrorText([] { CreateProviderData("Oracle", nullptr); }), "Unknown provider name: Oracle");

  std::unique_ptr<TDbProviderData> data = CreateProviderData("sqlite", nullptr);
  EXPECT_EQ(data->ProviderName(), "SQLite");
  EXPECT_TRUE(data->UsesDatabase());
  EXPECT_FALSE(data->UsesPort());
  EXPECT_FALSE(data->ServerEnabled());
  EXPECT_FALSE(data->UsernameEnabled());
  EXPECT_TRUE(data->AcceptsOption("encryptionkey"));
  EXPECT_FALSE(data->AcceptsOption("provider"));
  EXPECT_NE(dynamic_cast<const TSQLiteStatements*>(&data->Statements()), nullptr);
  EXPECT_TRUE(data->Servers().GetOtherNames().empty());
}

TEST(ProviderRegistry, RegisteredClassesAreFoundWithoutRegardToCase) {
  struct TTestData : TDbProviderData {
    std::string GetProviderName() const override { return "TestProvider"; }
  };
  RegisterProviderData("TestProvider", [] { return std::unique_ptr<TDbProviderData>(new TTestData()); });
  std::unique_ptr<TDbProviderData> data = CreateProviderData("TESTPROVIDER", nullptr);
  EXPECT_EQ(data->ProviderName(), "TestProvider");
  EXPECT_FALSE(data->UsesDatabase());
  EXPECT_EQ(data->Statements().GetTypeName(TFieldType::ftBoolean, 0, 0), "DECIMAL(1,0)");
}

TEST(DbConnection, ProviderDataBeforeConnecting) {
  TDbConnection connection;
  EXPECT_EQ(ErrorText([&] { connection.GetProviderData(); }),
            "Invalid Provider Data Query. Please connect before quering data.");
  EXPECT_FALSE(connection.Connected());
  EXPECT_FALSE(connection.InTransaction());
  EXPECT_THROW(connection.ColumnsExist("t", "a"), EDatabaseError);
}

TEST(DbConnection, ConnectFailures) {
  TempDir dir;
  TDbConnection connection;
  std::string missing = dir.File("missing.db");
  EXPECT_EQ(ErrorText([&] { connection.ConnectTo("DB:////" + missing.substr(1), kConnectOpen); }),
            "Unknown provider name: unknown");

  TDbOptions options;
  options.SetProvider("SQLite");
  options.SetDatabaseName(missing);
  try {
    connection.ConnectTo(options, kConnectOpen);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.ErrorCode(), 14);  // SQLITE_CANTOPEN
  }
  EXPECT_FALSE(connection.Connected());
  EXPECT_FALSE(FileExistsLong(missing));

  // A wrong key fails at connect, and the message does not show the key.
  std::string encrypted = dir.File("enc.db");
  options.SetDatabaseName(encrypted);
  options.GetQueryList().SetValue("ForceCreateDatabase", "True");
  options.GetQueryList().SetValue("EncryptionKey", "right key");
  connection.ConnectTo(options, kConnectCreate);
  connection.ExecuteSQL("CREATE TABLE t (a)");
  connection.CloseConnection();
  options.GetQueryList().SetValue("EncryptionKey", "wrong key");
  std::string message = ErrorText([&] { connection.ConnectTo(options, kConnectOpen); });
  EXPECT_EQ(message, "file is encrypted or is not a database");
  EXPECT_FALSE(connection.Connected());
}

TEST_F(ConnectionTest, ConnectsThroughTheProviderRegistry) {
  EXPECT_TRUE(connection_.Connected());
  EXPECT_TRUE(FileExistsLong(path_));
  EXPECT_EQ(connection_.ProviderName(), "SQLite");
  EXPECT_EQ(connection_.GetDatabaseName(), path_);
  EXPECT_EQ(connection_.SpecificOption("forcecreatedatabase"), "True");
  // The provider pair is no driver option.
  EXPECT_EQ(connection_.SpecificOption("provider"), "");
  EXPECT_TRUE(connection_.DatabaseExists(path_));
  EXPECT_FALSE(connection_.DatabaseExists(dir_.File("other.db")));
  EXPECT_TRUE(connection_.GetDatabaseNames().empty());
}

TEST_F(ConnectionTest, ScriptsRunLineByLine) {
  connection_.ExecScript(
      "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)\r\n"
      "\r\n"
      "INSERT INTO t (name) VALUES ('a')\n"
      "   \n"
      "INSERT INTO t (name) VALUES ('b'); \r");
  EXPECT_EQ(connection_.ExecuteScalarInt("SELECT COUNT(*) FROM t"), 2);

  // The failing line raises; the lines before it stay done, those after it
  // never run.
  std::string message = ErrorText([&] {
    connection_.ExecScript(
        "INSERT INTO t (name) VALUES ('c')\r\n"
        "INSERT INTO missing VALUES (1)\r\n"
        "INSERT INTO t (name) VALUES ('d')");
  });
  EXPECT_EQ(message, "no such table: missing");
  EXPECT_EQ(connection_.ExecuteScalarInt("SELECT COUNT(*) FROM t"), 3);
  EXPECT_EQ(connection_.ExecuteScalarInt("SELECT COUNT(*) FROM t WHERE name = 'd'"), 0);
}

TEST_F(ConnectionTest, ScalarStatements) {
  connection_.ExecScript(
      "CREATE TABLE t (id INTEGER PRIMARY KEY, amount FLOAT, flag BOOLEAN, name TEXT)\r\n"
      "INSERT INTO t VALUES (7, 2.5, 1, 'x')");
  EXPECT_EQ(connection_.ExecuteScalar("SELECT id FROM t"), Variant(int64_t{7}));
  EXPECT_EQ(connection_.ExecuteScalar("SELECT flag FROM t"), Variant(true));
  EXPECT_TRUE(connection_.ExecuteScalar("SELECT id FROM t WHERE id = 8").IsNull());
  EXPECT_TRUE(connection_.ExecuteScalar("DELETE FROM t WHERE id = 8").IsEmpty());

  struct Case {
    const char* sql;
    int32_t expected;
  } cases[] = {
      {"SELECT MAX(id) FROM t", 7},
      {"SELECT MAX(id) FROM t WHERE id > 100", 0},  // NULL
      {"SELECT flag FROM t", 1},                   // Boolean
      {"SELECT amount FROM t", 0},                 // a float is no ordinal value
      {"SELECT name FROM t", 0},                   // nor is a text
      {"SELECT 5000000000", 0},                    // outside 32 bits
      {"SELECT id FROM t WHERE id = 8", 0},        // no row
  };
  for (const Case& c : cases) EXPECT_EQ(connection_.ExecuteScalarInt(c.sql), c.expected) << c.sql;
}

TEST_F(ConnectionTest, BoundValuesStayData) {
  connection_.ExecuteSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, amount FLOAT, at TIMESTAMP)");
  const std::string hostile = "x'); DROP TABLE t; --";
  TSqlParams params;
  params.Add(Variant(hostile));
  params.Add(Variant(1.25));
  params.Add(Variant::DateTime(EncodeDateTime(2024, 2, 29, 13, 45, 10, 250)));
  connection_.ExecuteSQL("INSERT INTO t (name, amount, at) VALUES (?1, ?2, ?3)", params);
  EXPECT_TRUE(connection_.TableExists("t"));

  TSqlParams where;
  where.Add(Variant(hostile));
  EXPECT_EQ(connection_.ExecuteScalarInt("SELECT COUNT(*) FROM t WHERE name = ?1", where), 1);
  EXPECT_EQ(connection_.ExecuteScalar("SELECT at FROM t").AsDateTime(),
            EncodeDateTime(2024, 2, 29, 13, 45, 10, 250));
  EXPECT_EQ(connection_.ExecuteScalar("SELECT CAST(at AS TEXT) FROM t"), Variant("2024-02-29 13:45:10.250"));

  // A script offers its values to every line; each takes those it names.
  TSqlParams delete_params;
  delete_params.Add(Variant(hostile));
  connection_.ExecScript("DELETE FROM t WHERE (name = ?1)", delete_params);
  EXPECT_EQ(connection_.ExecuteScalarInt("SELECT COUNT(*) FROM t"), 0);
}

TEST_F(ConnectionTest, TableNamesAreCachedUntilCleared) {
  connection_.ExecuteSQL("CREATE TABLE xFluesse (xID INTEGER PRIMARY KEY AUTOINCREMENT, xName TEXT)");
  EXPECT_EQ(connection_.GetTableNames(), std::vector<std::string>{"xFluesse"});
  EXPECT_TRUE(connection_.TableExists("XFLUESSE"));
  connection_.ExecuteSQL("CREATE TABLE xProzesse (xID INTEGER)");
  // Filled once; a new table shows after the list is cleared.
  EXPECT_FALSE(connection_.TableExists("xProzesse"));
  connection_.ClearTableNames();
  EXPECT_TRUE(connection_.TableExists("xprozesse"));
  EXPECT_FALSE(connection_.TableExists("sqlite_sequence"));

  EXPECT_TRUE(connection_.ColumnsExist("xFluesse", "xID, xName"));
  EXPECT_FALSE(connection_.ColumnsExist("xFluesse", "xID, xMissing"));
  EXPECT_FALSE(connection_.ColumnsExist("xMissing", "xID"));

  connection_.CloseConnection();
  EXPECT_FALSE(connection_.Connected());
  EXPECT_THROW(connection_.GetTableNames(), EDatabaseError);
}

TEST_F(ConnectionTest, Transactions) {
  connection_.ExecuteSQL("CREATE TABLE t (a)");
  connection_.StartTransaction();
  EXPECT_TRUE(connection_.InTransaction());
  connection_.ExecuteSQL("INSERT INTO t VALUES (1)");
  connection_.Rollback();
  EXPECT_FALSE(connection_.InTransaction());
  connection_.StartTransaction();
  connection_.ExecuteSQL("INSERT INTO t VALUES (2)");
  connection_.Commit();
  EXPECT_EQ(connection_.ExecuteScalarInt("SELECT SUM(a) FROM t"), 2);
  EXPECT_THROW(connection_.Commit(), EDatabaseError);
}

TEST_F(ConnectionTest, ChangeDatabaseReopensOnTheOtherFile) {
  connection_.ExecuteSQL("CREATE TABLE first_table (a)");
  EXPECT_TRUE(connection_.TableExists("first_table"));
  const std::string other = dir_.File("b.db");
  connection_.ChangeDatabase(other);
  EXPECT_TRUE(connection_.Connected());
  EXPECT_EQ(connection_.GetDatabaseName(), other);
  EXPECT_FALSE(connection_.TableExists("first_table"));
}

TEST_F(ConnectionTest, ClosingTheConnectionClosesItsQueries) {
  connection_.ExecuteSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)");
  std::unique_ptr<TDbQuery> query = CreateQuery(connection_);
  EXPECT_EQ(query->SpecificOption("fetchall"), "True");
  query->SetSQL("SELECT * FROM t");
  query->Open();
  query->Append();
  query->FieldByName("name").SetAsString("pending");
  connection_.CloseConnection();
  EXPECT_FALSE(query->Active());
  // The pending row was written before the file closed.
  connection_.Connect();
  EXPECT_EQ(connection_.ExecuteScalar("SELECT name FROM t"), Variant("pending"));
}

TEST(DbConnection, QueriesOutlivingTheirConnectionAreDetached) {
  TempDir dir;
  auto connection = std::make_unique<TDbConnection>();
  connection->ConnectTo(PlainAddress(dir.File("a.db")), kConnectCreate);
  std::unique_ptr<TDbQuery> query = CreateQuery(*connection);
  query->SetSQL("SELECT 1");
  query->Open();
  connection.reset();
  EXPECT_EQ(query->Connection(), nullptr);
  EXPECT_FALSE(query->Active());
  EXPECT_THROW(query->Open(), EDatabaseError);
}

}  // namespace
}  // namespace connection_test
}  // namespace kuvo
