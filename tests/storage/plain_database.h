// A plain (unencrypted) SQLite file with some declared tables, for tests of
// how stores treat files without a key. Opening it needs no key, so it is quick.
#pragma once

#include <initializer_list>
#include <string>

#include "storage/connection.h"
#include "storage/connection_options.h"
#include "storage/declared_schema.h"
#include "storage/provider_statements.h"

namespace kuvo::test {

// Opens (and creates when missing) the plain file `path` on `connection`.
inline void OpenPlainDatabase(TDbConnection& connection, const std::string& path) {
  TDbOptions options;
  options.SetProvider("SQLite");
  options.SetDatabaseName(path);
  options.GetQueryList().SetValue("ForceCreateDatabase", "True");
  connection.ConnectTo(options, kConnectCreate);
}

// Creates `path` with the declared `tables` and runs `script` (statements
// separated by CR LF) on it.
inline void MakePlainDatabase(const std::string& path, std::initializer_list<const char*> tables,
                              const std::string& script) {
  TDbConnection connection;
  OpenPlainDatabase(connection, path);
  TCommonDatabaseStructure structure;
  for (const char* table : tables) connection.ExecuteSQL(SQLiteCreateTableSQL(structure.GetFieldList(table)));
  if (!script.empty()) connection.ExecScript(script);
}

}  // namespace kuvo::test
