// Small helpers shared by the upgrade steps, the GUID corrections and the
// hotfixes: reading query rows, quoting constant texts of the program, and
// the SQL dialect of SQLite files.
//
// Every text these helpers put into SQL is a constant of the program (table
// and column names, fixed GUIDs, numbers computed here); values read from a
// database or given by a caller are always bound.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "storage/connection.h"
#include "storage/query.h"
#include "storage/sql_params.h"

namespace kuvo {

class TAnsiSQLStatements;

namespace upgrade {

// The sixteen tables whose change time stamps the upgrade converts and the
// hotfixes trim.
inline constexpr const char* kTimeStampTables[] = {"xFiles",   "xa_ext",    "xa_key",     "xbenutzer",
                                                   "xbewert",  "xbilanzen", "xdq",        "xfluesse",
                                                   "xglobal",  "xgroessen", "xliteratur", "xplaene",
                                                   "xprodmod", "xprojekte", "xprozesse",  "xstandardeinheiten"};

// The dialect in which the upgrade writes statements.
const TAnsiSQLStatements& Dialect();

// Runs `sql` and calls `row(query)` for each row, in the order returned. The
// query fetches every row when it opens, so `row` may change the table.
template <class F>
void ForEachRow(TDbConnection& connection, std::string_view sql, const TSqlParams& params, F&& row) {
  std::unique_ptr<TDbQuery> query = CreateQuery(connection);
  query->SetSQL(std::string(sql));
  query->SetParams(params);
  query->Open();
  for (query->First(); !query->Eof(); query->Next()) row(*query);
  query->Close();
}

template <class F>
void ForEachRow(TDbConnection& connection, std::string_view sql, F&& row) {
  ForEachRow(connection, sql, TSqlParams(), std::forward<F>(row));
}

// The text in single quotes, inner quotes doubled. Only for constants of the
// program (fixed GUIDs, names of the declared schema).
std::string QuotedConstant(std::string_view text);

// Whether the table exists in the open database.
bool TableExists(TDbConnection& connection, std::string_view table);

}  // namespace upgrade
}  // namespace kuvo
