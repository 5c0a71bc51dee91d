#include "storage/declared_schema.h"

#include <algorithm>
#include <iterator>

#include "storage/sqlite_provider.h"

namespace kuvo {

namespace {

struct TDeclaredColumn {
  int32_t field_id;
  const char* table;
  const char* column;
  TFieldKeyKind key_kind;
  TFieldType data_type;
  int32_t size;
};

constexpr TDeclaredColumn kDeclaredColumns[] = {
#include "storage/declared_schema_table.inc"
};

static_assert(std::size(kDeclaredColumns) == kDeclaredColumnCount);

constexpr const char* kLineBreak = "\r\n";

}  // namespace

TCommonDatabaseStructure::TCommonDatabaseStructure() {
  for (const TDeclaredColumn& c : kDeclaredColumns)
    DefineField(c.field_id, c.table, c.column, c.key_kind, c.data_type, c.size, false);
}

std::vector<std::string> TCommonDatabaseStructure::TablesInOrder() const {
  std::vector<std::string> names = GetTableNames();
  auto rank = [](const std::string& name) {
    if (IsPseudoTableName(name)) return 2000;
    const auto table = GetDBTableByName(name);
    return table == TKuvoDBTables::zdbtUnknown ? 1000 : static_cast<int>(table);
  };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    const int ra = rank(a), rb = rank(b);
    return ra != rb ? ra < rb : a < b;
  });
  return names;
}

std::string TCommonDatabaseStructure::CreateTablesScript(const TAnsiSQLStatements& dialect) const {
  std::string script;
  for (const std::string& name : TablesInOrder()) {
    if (IsPseudoTableName(name)) continue;
    const std::string statement = dialect.CreateTableSQL(GetFieldList(name));
    if (statement.empty()) continue;
    script += statement;
    script += kLineBreak;
  }
  script += kCreateGroupsTableSQL;
  return script;
}

std::string TCommonDatabaseStructure::CreateTablesScript() const {
  return CreateTablesScript(TSQLiteStatements());
}

std::string SQLiteCreateTableSQL(const IDataFieldList& fields) { return TSQLiteStatements().CreateTableSQL(fields); }

}  // namespace kuvo
