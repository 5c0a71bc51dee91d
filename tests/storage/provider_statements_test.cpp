// The SQL dialects: the ANSI statements and SQLite's column types.
#include "storage/provider_statements.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/errors.h"
#include "storage/query_field.h"
#include "storage/sqlite_provider.h"

namespace kuvo {
namespace provider_statements_test {
namespace {

IDataFieldPtr Field(const char* table, const char* name, TFieldKeyKind key, TFieldType type, int32_t size,
                    int32_t id) {
  return std::make_shared<TDataField>(name, table, key, type, size, id, false);
}

TEST(AnsiSQLStatements, QuoteIdentifier) {
  TAnsiSQLStatements ansi;
  EXPECT_EQ(ansi.QuoteIdentifier("xProzesse"), "xProzesse");
  EXPECT_EQ(ansi.QuoteIdentifier("my table"), "\"my table\"");
  EXPECT_EQ(ansi.QuoteIdentifier("\"my table\""), "\"my table\"");
  // A quote inside a name that must be enclosed cannot end the identifier.
  EXPECT_EQ(ansi.QuoteIdentifier("a\" b"), "\"a\"\" b\"");
  try {
    ansi.QuoteIdentifier("");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Identifier may not be empty!");
  }
  EXPECT_EQ(ansi.QuoteText("O'Brien"), "'O''Brien'");
  EXPECT_EQ(ansi.QuoteText(""), "''");
}

TEST(AnsiSQLStatements, StatementTexts) {
  TAnsiSQLStatements ansi;
  struct Case {
    std::string actual;
    const char* expected;
  } cases[] = {
      {ansi.SelectSQL("xFluesse", "", ""), "SELECT * FROM xFluesse"},
      {ansi.SelectSQL("xFluesse", "xID = ?1", "xName"), "SELECT * FROM xFluesse WHERE (xID = ?1) ORDER BY xName"},
      {ansi.SelectSQL("x y", "", "xName"), "SELECT * FROM \"x y\" ORDER BY xName"},
      {ansi.SelectColumnsSQL("xFluesse", "xID,xName", "xID > ?1", ""),
       "SELECT xID,xName FROM xFluesse WHERE (xID > ?1)"},
      {ansi.CountSQL("xFluesse", ""), "SELECT COUNT(*) FROM xFluesse"},
      {ansi.CountSQL("xFluesse", "xTyp = ?1"), "SELECT COUNT(*) FROM xFluesse WHERE (xTyp = ?1)"},
      {ansi.CountDistinctSQL("xFluesse", "", ""), "SELECT COUNT( * )  FROM xFluesse"},
      {ansi.CountDistinctSQL("xFluesse", "xGUID", "xTyp = ?1"),
       "SELECT COUNT( DISTINCT xGUID )  FROM xFluesse WHERE (xTyp = ?1)"},
      {ansi.MaxSQL("xFluesse", "xID", ""), "SELECT MAX(xID) FROM xFluesse"},
      {ansi.DeleteSQL("xFluesse", ""), "DELETE FROM xFluesse"},
      {ansi.DeleteSQL("xFluesse", "xID = ?1"), "DELETE FROM xFluesse WHERE (xID = ?1)"},
      {ansi.UseDatabaseSQL("main"), "USE main"},
      {ansi.CreateDatabaseSQL("my db"), "CREATE DATABASE \"my db\""},
      {ansi.DropDatabaseSQL("db"), "DROP DATABASE db"},
      {ansi.EmptyStatement(), ""},
      {ansi.AddColumnSQL("xFluesse", *Field("xFluesse", "xCAS", TFieldKeyKind::kkNone, TFieldType::ftString, 20, 150)),
       "ALTER TABLE xFluesse ADD COLUMN xCAS VARCHAR(20)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(AnsiSQLStatements, TypeNames) {
  TAnsiSQLStatements ansi;
  TSQLiteStatements sqlite;
  struct Case {
    TFieldType type;
    const char* ansi;
    const char* sqlite;
  } cases[] = {
      {TFieldType::ftString, "VARCHAR(40)", "VARCHAR(40)"},
      {TFieldType::ftInteger, "INTEGER", "INTEGER"},
      {TFieldType::ftAutoInc, "INTEGER", "INTEGER PRIMARY KEY AUTOINCREMENT"},
      {TFieldType::ftBoolean, "DECIMAL(1,0)", "BOOLEAN"},
      {TFieldType::ftFloat, "FLOAT", "FLOAT"},
      {TFieldType::ftCurrency, "DECIMAL(15,4)", "DECIMAL(15,4)"},
      {TFieldType::ftDateTime, "TIMESTAMP", "TIMESTAMP"},
      {TFieldType::ftGuid, "CHAR(38)", "CHAR(38)"},
      {TFieldType::ftVarBytes, "BIT VARYING(40)", "BIT VARYING(40)"},
      {TFieldType::ftBlob, "", "BLOB"},
      {TFieldType::ftMemo, "", "TEXT"},
      {TFieldType::ftWideMemo, "", "TEXT"},
      {TFieldType::ftVariant, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ansi.GetTypeName(c.type, 40, 40), c.ansi) << FieldTypeName(c.type);
    EXPECT_EQ(sqlite.GetTypeName(c.type, 40, 40), c.sqlite) << FieldTypeName(c.type);
  }
  EXPECT_EQ(sqlite.CreateDatabaseSQL("a.KuvoDB"), "");
  EXPECT_EQ(sqlite.DropDatabaseSQL("a.KuvoDB"), "");
}

TEST(AnsiSQLStatements, CreateTableFromFieldList) {
  TSQLiteStatements sqlite;
  TFieldIdFieldsDictionary fields;
  fields.Add(Field("xObjRefs", "xTyp", TFieldKeyKind::kkPrimaryKey, TFieldType::ftInteger, -1, 301));
  fields.Add(Field("xObjRefs", "xID", TFieldKeyKind::kkPrimaryKey, TFieldType::ftInteger, -1, 300));
  fields.Add(Field("xObjRefs", "xGUID", TFieldKeyKind::kkUniqueKey, TFieldType::ftString, 38, 302));
  fields.Add(Field("xOther", "xName", TFieldKeyKind::kkNone, TFieldType::ftString, 10, 303));
  EXPECT_EQ(sqlite.CreateTableSQL(fields),
            "CREATE TABLE xObjRefs (xID INTEGER ,xTyp INTEGER ,xGUID VARCHAR(38) ,PRIMARY KEY (xID,xTyp),"
            "UNIQUE (xGUID))");

  // An auto-increment column carries its own key clause.
  TFieldIdFieldsDictionary auto_key;
  auto_key.Add(Field("t", "id", TFieldKeyKind::kkPrimaryKey, TFieldType::ftAutoInc, -1, 100));
  auto_key.Add(Field("t", "note", TFieldKeyKind::kkNone, TFieldType::ftMemo, -1, 101));
  EXPECT_EQ(sqlite.CreateTableSQL(auto_key), "CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT ,note TEXT )");

  TFieldIdFieldsDictionary history;
  history.Add(Field("*_history", "history_id", TFieldKeyKind::kkNone, TFieldType::ftInteger, -1, 642));
  EXPECT_EQ(sqlite.CreateTableSQL(history), "");
  EXPECT_EQ(sqlite.CreateTableSQL(TFieldIdFieldsDictionary()), "");
}

TEST(AnsiSQLStatements, CreateTableFromQueryColumns) {
  TAnsiSQLStatements ansi;
  std::vector<TDbFieldDef> defs = {{"xID", TFieldType::ftInteger, 0, 0, true},
                                   {"x Name", TFieldType::ftString, 20, 0, false}};
  EXPECT_EQ(ansi.CreateTableFromDataSetSQL("copy", defs),
            "CREATE TABLE copy (xID INTEGER NOT NULL,\"x Name\" VARCHAR(20) )");
}

}  // namespace
}  // namespace provider_statements_test
}  // namespace kuvo
