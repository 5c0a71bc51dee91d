// Databases in the layout of older releases, made here from the declared
// schema: every declared table without the columns that the upgrade steps
// add, the old scenario table (group name text, no group table), the
// scenario settings without their key, no history tables, no xTransaction
// and no xGroups. The file is plain SQLite (quick to open); the store opens
// it with "UnEncrypted=True".
#pragma once

#include <initializer_list>
#include <set>
#include <string>

#include "storage/connection.h"
#include "storage/connection_options.h"
#include "storage/data_field.h"
#include "storage/declared_schema.h"
#include "storage/provider_statements.h"
#include "storage/sqlite_provider.h"
#include "storage/sqlite_store.h"
#include "storage/sqlite_structure.h"
#include "storage/plain_database.h"

namespace kuvo::test {

// Field ids of the columns that the upgrade steps add (5042 to 6113).
inline bool AddedByUpgrade(int32_t field_id) {
  return (field_id >= 608 && field_id <= 611) || (field_id >= 648 && field_id <= 736);
}

// The declared schema with its table order open to the builder.
struct TOldLayoutStructure : TCommonDatabaseStructure {
  using TCommonDatabaseStructure::TablesInOrder;
};

// Creates `path` in the layout of version 4131 with the version row and runs
// `script` (statements separated by CR LF) on it.
inline void MakeOldDatabase(const std::string& path, const std::string& script, int32_t version = 4131) {
  TDbConnection connection;
  OpenPlainDatabase(connection, path);
  TOldLayoutStructure structure;
  const std::set<std::string> by_hand = {"xscenario", "xscenariogroups", "xscsettings", "xgroups"};
  connection.ExecuteSQL("BEGIN");
  for (const std::string& table : structure.TablesInOrder()) {
    if (table.find('*') != std::string::npos) continue;
    std::string lower;
    for (char c : table) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (by_hand.count(lower) > 0) continue;
    TFieldIdFieldsDictionary old_fields;
    const IDataFieldList& fields = structure.GetFieldList(table);
    for (auto it = fields.GetEnumerator(); it->MoveNext();)
      if (!AddedByUpgrade(it->GetCurrent()->GetFieldId())) old_fields.Add(it->GetCurrent());
    connection.ExecuteSQL(SQLiteCreateTableSQL(old_fields));
  }
  connection.ExecuteSQL(
      "CREATE TABLE xScenario (xGruppenName VARCHAR(100), xParentTyp INTEGER, xParentID INTEGER, xName "
      "VARCHAR(100), xID INTEGER)");
  connection.ExecuteSQL(
      "CREATE TABLE xScSettings (xInternalPath TEXT, xValue FLOAT, xScenario_ID INTEGER, xTyp INTEGER, xIstOffen "
      "BOOLEAN, xLfdNr INTEGER, xLvl INTEGER, xKommentar TEXT, xAlias VARCHAR(60), xGUItyp INTEGER, xCaption "
      "TEXT, xName VARCHAR(100))");
  connection.ExecuteSQL("INSERT INTO xSysData (xID, xStringData, xIntData) VALUES (88000, 'old', " +
                        std::to_string(version) + ")");
  if (!script.empty()) connection.ExecScript(script);
  connection.ExecuteSQL("COMMIT");
}

// The store URL of such a file.
inline std::string OldDatabaseUrl(const std::string& path) {
  return BuildSqliteStoreUrl(path) + "&UnEncrypted=True";
}

}  // namespace kuvo::test

namespace kuvo::test {

// A plain file in the current layout: every declared table, xGroups, the
// history tables, xTransaction and the indexes; the version row 6115; then
// `script`. Opened on `connection`.
inline void MakeCurrentDatabase(TDbConnection& connection, const std::string& path, const std::string& script) {
  OpenPlainDatabase(connection, path);
  TSqLiteDatabaseStructure structure;
  connection.ExecScript(structure.CreateTablesScript());
  connection.ExecScript(structure.CreateHistoryScript(TSQLiteStatements()));
  connection.ExecuteSQL("INSERT INTO xSysData (xID, xStringData, xIntData) VALUES (88000, 'current', 6115)");
  if (!script.empty()) connection.ExecScript(script);
  connection.ClearTableNames();
}

}  // namespace kuvo::test
