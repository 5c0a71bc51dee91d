// The SQL engine stand-in against real files: keys, bound values, errors and
// the in-place key change that must never damage the original file.
#include "platform/sql/sql.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kuvo::sql {
namespace sql_test {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

constexpr int kNotADatabase = 26;  // SQLITE_NOTADB
constexpr int kCantOpen = 14;      // SQLITE_CANTOPEN

bool StartsPlain(const std::string& path) {
  return ReadFileBytes(path).compare(0, 16, std::string("SQLite format 3\0", 16)) == 0;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

int ErrorCodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.Code();
  }
  return 0;
}

// A small database with what a key change must carry over: an autoincrement
// table, an index, a trigger, a view and the user version.
void FillSample(Database& db) {
  db.Execute(
      "CREATE TABLE item (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, amount FLOAT);"
      "CREATE TABLE log (line TEXT);"
      "CREATE INDEX item_name ON item (name);"
      "CREATE TRIGGER item_log AFTER INSERT ON item BEGIN INSERT INTO log VALUES (new.name); END;"
      "CREATE VIEW big AS SELECT name FROM item WHERE amount > 1;"
      "PRAGMA user_version = 6115;");
  Statement insert = db.Prepare("INSERT INTO item (name, amount) VALUES (?1, ?2)");
  const char* names[] = {"alpha", "beta", "gamma"};
  for (int i = 0; i < 3; ++i) {
    insert.Reset();
    insert.BindText(1, names[i]);
    insert.BindDouble(2, 0.5 + i);
    insert.Run();
  }
}

void ExpectSample(Database& db) {
  Statement names = db.Prepare("SELECT name FROM big ORDER BY name");
  std::vector<std::string> big;
  while (names.Step()) big.push_back(names.ColumnText(0));
  EXPECT_EQ(big, (std::vector<std::string>{"beta", "gamma"}));
  Statement logged = db.Prepare("SELECT count(*) FROM log");
  ASSERT_TRUE(logged.Step());
  EXPECT_EQ(logged.ColumnInt64(0), 3);
  Statement version = db.Prepare("PRAGMA user_version");
  ASSERT_TRUE(version.Step());
  EXPECT_EQ(version.ColumnInt64(0), 6115);
  // The sequence goes on after the highest id used before the key change.
  db.Execute("DELETE FROM item WHERE id = 3");
  db.Execute("INSERT INTO item (name) VALUES ('delta')");
  EXPECT_EQ(db.LastInsertRowId(), 4);
  Statement indexes = db.Prepare("SELECT count(*) FROM sqlite_master WHERE name = 'item_name'");
  ASSERT_TRUE(indexes.Step());
  EXPECT_EQ(indexes.ColumnInt64(0), 1);
}

TEST(SqlDatabase, NewFileWithKeyIsEncryptedFromTheFirstPage) {
  TempDir dir;
  std::string path = dir.File("new.db");
  Database::Open(path, "secret", true);
  std::string bytes = ReadFileBytes(path);
  ASSERT_GE(bytes.size(), 1024u);
  EXPECT_NE(bytes.substr(0, 15), "SQLite format 3");

  std::string plain = dir.File("plain.db");
  Database::Open(plain, "", true);
  EXPECT_TRUE(StartsPlain(plain));
}

TEST(SqlDatabase, KeepsTheCipherDefaultsOfTheLibrary) {
  TempDir dir;
  auto db = Database::Open(dir.File("a.db"), "secret", true);
  auto value = [&](const char* pragma) {
    Statement statement = db->Prepare(pragma);
    return statement.Step() ? statement.ColumnText(0) : std::string();
  };
  EXPECT_EQ(value("PRAGMA cipher"), "AES-256-CBC");
  EXPECT_EQ(value("PRAGMA kdf_iter"), "64000");
  EXPECT_EQ(value("PRAGMA cipher_page_size"), "1024");
  EXPECT_EQ(value("PRAGMA cipher_use_hmac"), "1");
  EXPECT_FALSE(CipherVersion().empty());
  EXPECT_FALSE(EngineVersion().empty());
}

TEST(SqlDatabase, EngineHasFullTextSearchRTreeAndColumnMetadata) {
  TempDir dir;
  auto db = Database::Open(dir.File("a.db"), "secret", true);
  std::vector<std::string> options;
  Statement statement = db->Prepare("PRAGMA compile_options");
  while (statement.Step()) options.push_back(statement.ColumnText(0));
  for (const char* wanted : {"ENABLE_FTS3", "ENABLE_RTREE", "ENABLE_COLUMN_METADATA", "HAS_CODEC"})
    EXPECT_NE(std::find(options.begin(), options.end(), wanted), options.end()) << wanted;
  db->Execute("CREATE VIRTUAL TABLE ft USING fts3(body)");
  db->Execute("CREATE VIRTUAL TABLE rt USING rtree(id, x0, x1)");
}

TEST(SqlDatabase, OpeningChecksTheKeyAtOnce) {
  TempDir dir;
  std::string encrypted = dir.File("enc.db");
  std::string plain = dir.File("plain.db");
  Database::Open(encrypted, "right", true)->Execute("CREATE TABLE t (a)");
  Database::Open(plain, "", true)->Execute("CREATE TABLE t (a)");
  WriteFileBytes(dir.File("text.db"), std::string(4096, 'x'));

  EXPECT_EQ(ErrorCodeOf([&] { Database::Open(encrypted, "wrong", false); }), kNotADatabase);
  EXPECT_EQ(ErrorCodeOf([&] { Database::Open(encrypted, "", false); }), kNotADatabase);
  EXPECT_EQ(ErrorCodeOf([&] { Database::Open(plain, "some key", false); }), kNotADatabase);
  EXPECT_EQ(ErrorCodeOf([&] { Database::Open(dir.File("text.db"), "", false); }), kNotADatabase);
  EXPECT_EQ(ErrorCodeOf([&] { Database::Open(dir.File("missing.db"), "", false); }), kCantOpen);
  EXPECT_EQ(ErrorCodeOf([&] { Database::Open(encrypted, "right", false); }), 0);
  // A failed open creates nothing.
  struct stat info {};
  EXPECT_NE(stat(dir.File("missing.db").c_str(), &info), 0);
}

TEST(SqlDatabase, BoundTextsStayData) {
  TempDir dir;
  auto db = Database::Open(dir.File("a.db"), "k", true);
  db->Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, s TEXT, d FLOAT, b BLOB)");
  const std::vector<std::string> hostile = {
      "O'Brien",
      "'); DROP TABLE t; --",
      "\" OR 1=1 --",
      "x'; ATTACH DATABASE '/tmp/evil.db' AS e; --",
      "?1 ?2 :name @p $v",
      "Zürich \xE2\x82\xAC \xF0\x9F\x98\x80",
      "",
  };
  Statement insert = db->Prepare("INSERT INTO t (s) VALUES (?)");
  for (const std::string& text : hostile) {
    insert.Reset();
    insert.BindText(1, text);
    insert.Run();
  }
  insert.Finalize();
  Statement select = db->Prepare("SELECT s FROM t ORDER BY id");
  std::vector<std::string> read;
  while (select.Step()) {
    EXPECT_EQ(select.ColumnType(0), ValueType::Text);  // the empty text is not NULL
    read.push_back(select.ColumnText(0));
  }
  EXPECT_EQ(read, hostile);
  EXPECT_EQ(db->TableNames(), std::vector<std::string>{"t"});

  // Looking a value up by a bound parameter matches exactly, never as SQL.
  Statement find = db->Prepare("SELECT count(*) FROM t WHERE s = ?1");
  find.BindText(1, "\" OR 1=1 --");
  ASSERT_TRUE(find.Step());
  EXPECT_EQ(find.ColumnInt64(0), 1);
}

TEST(SqlDatabase, ValuesOfEveryKindRoundTrip) {
  TempDir dir;
  auto db = Database::Open(dir.File("a.db"), "", true);
  db->Execute("CREATE TABLE t (i INTEGER, d FLOAT, s TEXT, b BLOB, n TEXT)");
  Statement insert = db->Prepare("INSERT INTO t VALUES (:i, :d, :s, :b, :n)");
  ASSERT_EQ(insert.ParameterCount(), 5);
  ASSERT_EQ(insert.ParameterIndex(":b"), 4);
  EXPECT_EQ(insert.ParameterIndex(":none"), 0);
  const std::vector<uint8_t> blob = {0, 1, 0xFF, 0, 'a'};
  insert.BindInt64(1, INT64_MIN);
  insert.BindDouble(2, -0.125);
  insert.BindText(3, std::string("a\0b", 3));
  insert.BindBlob(4, blob);
  insert.BindNull(5);
  insert.Run();
  EXPECT_EQ(db->Changes(), 1);
  EXPECT_EQ(db->LastInsertRowId(), 1);

  Statement select = db->Prepare("SELECT i, d, s, b, n, i + 1 AS next FROM t");
  ASSERT_EQ(select.ColumnCount(), 6);
  EXPECT_EQ(select.ColumnName(5), "next");
  EXPECT_EQ(select.ColumnDeclaredType(1), "FLOAT");
  EXPECT_EQ(select.ColumnDeclaredType(5), "");
  EXPECT_EQ(select.ColumnTableName(0), "t");
  ASSERT_TRUE(select.Step());
  EXPECT_EQ(select.ColumnType(0), ValueType::Integer);
  EXPECT_EQ(select.ColumnInt64(0), INT64_MIN);
  EXPECT_EQ(select.ColumnType(1), ValueType::Float);
  EXPECT_EQ(select.ColumnDouble(1), -0.125);
  EXPECT_EQ(select.ColumnText(2), std::string("a\0b", 3));
  EXPECT_EQ(select.ColumnType(3), ValueType::Blob);
  EXPECT_EQ(select.ColumnBlob(3), blob);
  EXPECT_TRUE(select.IsNull(4));
  EXPECT_FALSE(select.Step());

  std::vector<ColumnInfo> columns = db->TableColumns("t");
  ASSERT_EQ(columns.size(), 5u);
  EXPECT_EQ(columns[1].name, "d");
  EXPECT_EQ(columns[1].declared_type, "FLOAT");
  EXPECT_TRUE(db->TableColumns("no such table").empty());
  EXPECT_TRUE(db->TableColumns("t\"); DROP TABLE t; --").empty());
  EXPECT_EQ(db->TableNames(), std::vector<std::string>{"t"});
}

TEST(SqlDatabase, ErrorsCarrySqliteMessageAndCode) {
  TempDir dir;
  auto db = Database::Open(dir.File("a.db"), "", true);
  db->Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, s TEXT NOT NULL UNIQUE)");
  try {
    db->Execute("SELEKT 1");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Code(), 1);
    EXPECT_NE(std::string(e.what()).find("syntax error"), std::string::npos);
  }
  try {
    db->Prepare("SELECT * FROM missing");
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "no such table: missing");
  }
  db->Execute("INSERT INTO t (s) VALUES ('a')");
  try {
    db->Execute("INSERT INTO t (s) VALUES ('a')");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Code(), 19);  // SQLITE_CONSTRAINT
    EXPECT_NE(e.ExtendedCode(), 19);
  }
  EXPECT_THROW(db->Prepare("SELECT 1; SELECT 2"), Error);
  EXPECT_THROW(db->Prepare("  "), Error);
}

TEST(SqlDatabase, TransactionsAreStatements) {
  TempDir dir;
  auto db = Database::Open(dir.File("a.db"), "k", true);
  db->Execute("CREATE TABLE t (a)");
  EXPECT_FALSE(db->InTransaction());
  db->Execute("BEGIN");
  EXPECT_TRUE(db->InTransaction());
  db->Execute("INSERT INTO t VALUES (1)");
  db->Execute("ROLLBACK");
  EXPECT_FALSE(db->InTransaction());
  db->Execute("BEGIN; INSERT INTO t VALUES (2); COMMIT");
  Statement count = db->Prepare("SELECT count(*), max(a) FROM t");
  ASSERT_TRUE(count.Step());
  EXPECT_EQ(count.ColumnInt64(0), 1);
  EXPECT_EQ(count.ColumnInt64(1), 2);
}

TEST(SqlDatabase, IntegrityCheckAndVacuum) {
  TempDir dir;
  std::string path = dir.File("a.db");
  {
    auto db = Database::Open(path, "k", true);
    db->Execute("CREATE TABLE t (s TEXT)");
    Statement insert = db->Prepare("INSERT INTO t VALUES (?)");
    insert.BindText(1, std::string(2000, 'x'));
    for (int i = 0; i < 200; ++i) {
      insert.Reset();
      insert.Run();
    }
    insert.Finalize();
    db->Execute("DELETE FROM t");
    EXPECT_EQ(db->IntegrityCheck(), std::vector<std::string>{"ok"});
  }
  size_t before = ReadFileBytes(path).size();
  Database::Open(path, "k", false)->Vacuum();
  size_t after = ReadFileBytes(path).size();
  EXPECT_LT(after * 10, before);
  EXPECT_FALSE(StartsPlain(path));
}

TEST(SqlChangeFileKey, EncryptRekeyAndDecryptKeepEverything) {
  TempDir dir;
  std::string path = dir.File("a.db");
  FillSample(*Database::Open(path, "", true));
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(StartsPlain(path));

  ChangeFileKey(path, "", "first key");
  EXPECT_FALSE(StartsPlain(path));
  EXPECT_EQ(ErrorCodeOf([&] { Database::Open(path, "", false); }), kNotADatabase);

  ChangeFileKey(path, "first key", "second key");
  EXPECT_EQ(ErrorCodeOf([&] { Database::Open(path, "first key", false); }), kNotADatabase);

  ChangeFileKey(path, "second key", "");
  EXPECT_TRUE(StartsPlain(path));
  ExpectSample(*Database::Open(path, "", false));

  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"a.db"});
}

TEST(SqlChangeFileKey, ThroughALinkTheTargetChanges) {
  TempDir dir;
  std::string target = dir.File("target.db");
  std::string link = dir.File("link.db");
  FillSample(*Database::Open(target, "", true));
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ChangeFileKey(link, "", "k");
  struct stat info {};
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_FALSE(StartsPlain(target));
  ExpectSample(*Database::Open(link, "k", false));
}

TEST(SqlChangeFileKey, FailureLeavesTheOriginalUntouched) {
  TempDir dir;
  std::string path = dir.File("a.db");
  FillSample(*Database::Open(path, "right", true));
  std::string before = ReadFileBytes(path);

  EXPECT_EQ(ErrorCodeOf([&] { ChangeFileKey(path, "wrong", ""); }), kNotADatabase);
  EXPECT_EQ(ErrorCodeOf([&] { ChangeFileKey(path, "", "new"); }), kNotADatabase);
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"a.db"});

  std::string foreign = dir.File("foreign.db");
  WriteFileBytes(foreign, std::string(3000, 'z'));
  EXPECT_THROW(ChangeFileKey(foreign, "", "new"), Error);
  EXPECT_EQ(ReadFileBytes(foreign), std::string(3000, 'z'));
  EXPECT_THROW(ChangeFileKey(dir.File("missing.db"), "", "new"), Error);
  EXPECT_EQ(FolderEntries(dir.Path()).size(), 2u);

  ExpectSample(*Database::Open(path, "right", false));
}

}  // namespace
}  // namespace sql_test
}  // namespace kuvo::sql
