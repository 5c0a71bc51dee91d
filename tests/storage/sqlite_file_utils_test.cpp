// Database files: the store key, new encrypted files, telling plain files
// from encrypted ones, encrypting, decrypting and re-keying in place, the
// database files of a folder, integrity check and compression.
#include "storage/sqlite_file_utils.h"

#include <gtest/gtest.h>

#include "foundation/file_utils.h"
#include "foundation/utils.h"
#include "storage/connection.h"
#include "storage/connection_options.h"
#include "storage/sqlite_provider.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace sqlite_file_utils_test {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

constexpr const char* kBuiltInKey = "{9C1A5F70-4D3E-4B8A-9F21-0A6E3B7C4D19}";

using test::ErrorText;

// Connects to a file with a key ("" for a plain file).
void Connect(TDbConnection& connection, const std::string& path, const std::string& key,
             bool create = false) {
  TDbOptions options;
  options.SetProvider("SQLite");
  options.SetDatabaseName(path);
  if (!key.empty()) options.GetQueryList().SetValue("EncryptionKey", key);
  if (create) options.GetQueryList().SetValue("ForceCreateDatabase", "True");
  connection.ConnectTo(options, create ? kConnectCreate : kConnectOpen);
}

// A plain file with a table of three rows.
void MakePlainDatabase(const std::string& path) {
  TDbConnection connection;
  Connect(connection, path, "", true);
  connection.ExecScript(
      "CREATE TABLE xFluesse (xID INTEGER PRIMARY KEY, xName TEXT)\r\n"
      "INSERT INTO xFluesse VALUES (1, 'alpha')\r\n"
      "INSERT INTO xFluesse VALUES (2, 'beta')\r\n"
      "INSERT INTO xFluesse VALUES (3, 'gamma')");
}

int CountRows(const std::string& path, const std::string& key) {
  TDbConnection connection;
  Connect(connection, path, key);
  return connection.ExecuteScalarInt("SELECT COUNT(*) FROM xFluesse");
}

// Restores the store key after a test changed it.
class ScopedStoreKey {
 public:
  explicit ScopedStoreKey(const std::string& key) { SetStoreKey(key); }
  ~ScopedStoreKey() { SetStoreKey(""); }
};

TEST(StoreKey, IsASettingWithTheBuiltInDefault) {
  EXPECT_EQ(GetStoreKey(), kBuiltInKey);
  {
    ScopedStoreKey configured("installation key");
    EXPECT_EQ(GetStoreKey(), "installation key");
  }
  EXPECT_EQ(GetStoreKey(), kBuiltInKey);
}

TEST(SqliteFiles, NewDatabaseIsEncryptedWithTheStoreKey) {
  TempDir dir;
  const std::string path = dir.File("sub/folder/new.KuvoDB");
  CreateEmptySqliteDatabase(path);
  ASSERT_TRUE(FileExistsLong(path));
  EXPECT_NE(ReadFileBytes(path).substr(0, 15), "SQLite format 3");
  EXPECT_TRUE(IsEncryptedOrForeignFile(path));
  EXPECT_FALSE(IsPlainSqliteFile(path));

  TDbConnection connection;
  Connect(connection, path, kBuiltInKey);
  EXPECT_TRUE(connection.GetTableNames().empty());
  connection.CloseConnection();

  // A wrong key, or none, fails to connect; the message names no key.
  std::string message = ErrorText([&] { Connect(connection, path, "wrong"); });
  EXPECT_EQ(message, "file is encrypted or is not a database");
  EXPECT_EQ(message.find(kBuiltInKey), std::string::npos);
  EXPECT_THROW(Connect(connection, path, ""), EDatabaseError);
  EXPECT_FALSE(connection.Connected());
}

TEST(SqliteFiles, NewDatabaseUsesTheConfiguredStoreKey) {
  TempDir dir;
  ScopedStoreKey configured("another key");
  const std::string path = dir.File("a.KuvoDB");
  CreateEmptySqliteDatabase(path);
  TDbConnection connection;
  EXPECT_THROW(Connect(connection, path, kBuiltInKey), EDatabaseError);
  Connect(connection, path, "another key");
  EXPECT_TRUE(connection.Connected());
}

TEST(SqliteFiles, PlainFilesAreRecognisedAndRefuseAKey) {
  TempDir dir;
  const std::string plain = dir.File("plain.db");
  MakePlainDatabase(plain);
  EXPECT_TRUE(IsPlainSqliteFile(plain));
  EXPECT_FALSE(IsEncryptedOrForeignFile(plain));
  TDbConnection connection;
  EXPECT_THROW(Connect(connection, plain, kBuiltInKey), EDatabaseError);

  struct Case {
    const char* name;
    std::string bytes;
    bool plain;
  } cases[] = {
      {"short.db", "SQLite for", false},
      {"fifteen.db", "SQLite format 3", false},
      {"nonul.db", "SQLite format 3x and more", false},
      {"header.db", std::string("SQLite format 3\0", 16), true},
      {"text.db", "just some text, no database at all", false},
  };
  for (const Case& c : cases) {
    WriteFileBytes(dir.File(c.name), c.bytes);
    EXPECT_EQ(IsPlainSqliteFile(dir.File(c.name)), c.plain) << c.name;
  }
  EXPECT_THROW(IsPlainSqliteFile(dir.File("missing.db")), EFOpenError);
}

TEST(SqliteFiles, EncryptDecryptAndReKeyInPlace) {
  TempDir dir;
  const std::string path = dir.File("a.KuvoDB");
  MakePlainDatabase(path);

  EncryptDatabaseFile(path, "k1");
  EXPECT_TRUE(IsEncryptedOrForeignFile(path));
  EXPECT_EQ(CountRows(path, "k1"), 3);

  ReKeyDatabaseFile(path, "k1", "k2");
  EXPECT_THROW(CountRows(path, "k1"), EDatabaseError);
  EXPECT_EQ(CountRows(path, "k2"), 3);

  DecryptDatabaseFile(path, "k2");
  EXPECT_TRUE(IsPlainSqliteFile(path));
  EXPECT_EQ(CountRows(path, ""), 3);
  EXPECT_EQ(FindFiles("*", dir.Path(), false), std::vector<std::string>{path});

  // Missing files are left alone.
  EncryptDatabaseFile(dir.File("missing.KuvoDB"), "k");
  DecryptDatabaseFile(dir.File("missing.KuvoDB"), "k");
  EXPECT_FALSE(FileExistsLong(dir.File("missing.KuvoDB")));
}

TEST(SqliteFiles, AFailedKeyChangeLeavesTheOriginalUntouched) {
  TempDir dir;
  const std::string path = dir.File("a.KuvoDB");
  MakePlainDatabase(path);
  EncryptDatabaseFile(path, "right");
  const std::string before = ReadFileBytes(path);

  EXPECT_EQ(ErrorText([&] { DecryptDatabaseFile(path, "wrong"); }), "file is encrypted or is not a database");
  EXPECT_THROW(ReKeyDatabaseFile(path, "wrong", "new"), EDatabaseError);
  EXPECT_THROW(EncryptDatabaseFile(path, "again"), EDatabaseError);  // already encrypted
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(FindFiles("*", dir.Path(), false), std::vector<std::string>{path});
  EXPECT_EQ(CountRows(path, "right"), 3);
}

TEST(SqliteFiles, ListKuvoDBFilesOfOneFolder) {
  TempDir dir;
  WriteFileBytes(dir.File("b.KuvoDB"), "x");
  WriteFileBytes(dir.File("a.KuvoDB"), "x");
  WriteFileBytes(dir.File("notes.txt"), "x");
  ForceDirectoriesLong(dir.File("sub"));
  WriteFileBytes(dir.File("sub/c.KuvoDB"), "x");
  EXPECT_EQ(ListKuvoDBFiles(dir.Path()),
            (std::vector<std::string>{dir.File("a.KuvoDB"), dir.File("b.KuvoDB")}));

  TSQLiteServers servers;
  EXPECT_EQ(servers.GetDatabases(dir.Path()).size(), 2u);
  EXPECT_FALSE(servers.GetServers().empty());
}

TEST(SqliteFiles, DriverAndEncryptionArePresent) {
  EXPECT_TRUE(IsSqliteDriverLoaded());
  EXPECT_TRUE(IsSqliteEncryptionAvailable());
}

TEST(SqliteFiles, IntegrityCheck) {
  TempDir dir;
  const std::string path = dir.File("a.KuvoDB");
  MakePlainDatabase(path);
  TDbConnection connection;
  std::vector<std::string> lines;
  EXPECT_EQ(ErrorText([&] { CheckDatabaseIntegrity(connection, lines); }),
            "Database must be connected in order to check integrity");
  Connect(connection, path, "");
  EXPECT_TRUE(CheckDatabaseIntegrity(connection, lines));
  EXPECT_EQ(lines, std::vector<std::string>{"ok"});
  // The list is not cleared first: a second line makes the answer false.
  EXPECT_FALSE(CheckDatabaseIntegrity(connection, lines));
  EXPECT_EQ(lines.size(), 2u);
}

class CompressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("db/a.KuvoDB");
    CreateEmptySqliteDatabase(path_);
    Connect(connection_, path_, GetStoreKey());
    connection_.ExecScript(
        "CREATE TABLE xDoku (xTyp INTEGER, xID INTEGER, xDateiname VARCHAR(255))\r\n"
        "CREATE TABLE xFluesse (xID INTEGER PRIMARY KEY, xName TEXT)\r\n"
        "INSERT INTO xFluesse VALUES (1, 'kept')\r\n"
        "INSERT INTO xDoku VALUES (3, 1, 'used.pdf')\r\n"
        "INSERT INTO xDoku VALUES (3, 99, 'orphan.pdf')");
    // Room for VACUUM to give back.
    connection_.ExecuteSQL("CREATE TABLE filler (b BLOB)");
    for (int i = 0; i < 100; ++i) connection_.ExecuteSQL("INSERT INTO filler VALUES (zeroblob(4000))");
    connection_.ExecuteSQL("DROP TABLE filler");
    ForceDirectoriesLong(dir_.File("resources"));
    SetResourceFolder(dir_.File("resources"));
  }
  void TearDown() override { SetResourceFolder(""); }

  void WriteCleanupScript(const std::string& script) {
    WriteFileBytes(dir_.File("resources/DELETE_ORPHANED_DOKU"), script);
  }
  int DokuRows() { return connection_.ExecuteScalarInt("SELECT COUNT(*) FROM xDoku"); }

  TempDir dir_;
  std::string path_;
  TDbConnection connection_;
};

TEST_F(CompressTest, RunsTheCleanUpScriptThenVacuum) {
  WriteCleanupScript(
      "DELETE FROM xDoku WHERE xTyp = 3 AND NOT EXISTS (SELECT 1 FROM xFluesse f WHERE f.xID = xDoku.xID);\r\n"
      "  ;\r\n");
  const size_t before = ReadFileBytes(path_).size();
  CompressDatabase(connection_);
  EXPECT_EQ(DokuRows(), 1);
  EXPECT_FALSE(connection_.InTransaction());
  EXPECT_LT(ReadFileBytes(path_).size(), before / 2);
  EXPECT_TRUE(IsEncryptedOrForeignFile(path_));
}

TEST_F(CompressTest, AFailingStatementRollsTheWholeCleanUpBack) {
  WriteCleanupScript("DELETE FROM xDoku WHERE xID = 99; DELETE FROM xMissing");
  const size_t before = ReadFileBytes(path_).size();
  EXPECT_EQ(ErrorText([&] { CompressDatabase(connection_); }), "no such table: xMissing");
  EXPECT_EQ(DokuRows(), 2);
  EXPECT_FALSE(connection_.InTransaction());
  EXPECT_EQ(ReadFileBytes(path_).size(), before);  // no VACUUM
}

TEST_F(CompressTest, PreconditionsAndMissingScript) {
  connection_.StartTransaction();
  EXPECT_EQ(ErrorText([&] { CompressDatabase(connection_); }),
            "Database may not be in a transaction in order to compress");
  EXPECT_TRUE(connection_.InTransaction());
  connection_.Rollback();

  // Without a script file the built-in script runs; it needs every object
  // table, which this small database lacks, so nothing changes.
  EXPECT_EQ(ErrorText([&] { CompressDatabase(connection_); }).rfind("no such table", 0), 0u);
  EXPECT_FALSE(connection_.InTransaction());
  EXPECT_EQ(DokuRows(), 2);

  connection_.CloseConnection();
  EXPECT_EQ(ErrorText([&] { CompressDatabase(connection_); }), "Database must be connected in order to compress");
}

}  // namespace
}  // namespace sqlite_file_utils_test
}  // namespace kuvo
