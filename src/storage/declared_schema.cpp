#include "storage/declared_schema.h"

#include <algorithm>
#include <iterator>

#include "foundation/collation.h"
#include "foundation/number_text.h"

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

// Names are written as they stand unless they hold a blank (none of the
// schema does): then they are enclosed in double quotes.
std::string QuoteIdentifier(const std::string& name) {
  if (name.find(' ') == std::string::npos) return name;
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') return name;
  return "\"" + name + "\"";
}

std::string JoinComma(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ',';
    text += names[i];
  }
  return text;
}

}  // namespace

TCommonDatabaseStructure::TCommonDatabaseStructure() {
  for (const TDeclaredColumn& c : kDeclaredColumns)
    DefineField(c.field_id, c.table, c.column, c.key_kind, c.data_type, c.size, false);
}

std::string TCommonDatabaseStructure::CreateTablesScript(const TCreateTableSQL& create_table_sql) const {
  // Enumerated tables in their order, then any other declared table by name.
  std::vector<std::string> names = GetTableNames();
  auto rank = [](const std::string& name) {
    const auto table = GetDBTableByName(name);
    return table == TKuvoDBTables::zdbtUnknown ? 1000 : static_cast<int>(table);
  };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    const int ra = rank(a), rb = rank(b);
    return ra != rb ? ra < rb : a < b;
  });

  std::string script;
  for (const std::string& name : names) {
    if (IsPseudoTableName(name)) continue;
    const std::string statement = create_table_sql(GetFieldList(name));
    if (statement.empty()) continue;
    script += statement;
    script += kLineBreak;
  }
  script += kCreateGroupsTableSQL;
  return script;
}

std::string TCommonDatabaseStructure::CreateTablesScript() const { return CreateTablesScript(SQLiteCreateTableSQL); }

std::string SQLiteColumnType(TFieldType data_type, int32_t size) {
  switch (data_type) {
    case TFieldType::ftInteger:
      return "INTEGER";
    case TFieldType::ftString:
      return "VARCHAR(" + IntToText(size) + ")";
    case TFieldType::ftMemo:
      return "TEXT";
    case TFieldType::ftFloat:
      return "FLOAT";
    case TFieldType::ftDateTime:
      return "TIMESTAMP";
    case TFieldType::ftBoolean:
      return "BOOLEAN";
    case TFieldType::ftBlob:
      return "BLOB";
    default:
      return std::string();
  }
}

std::string SQLiteCreateTableSQL(const IDataFieldList& fields) {
  const std::vector<IDataFieldPtr> sorted = SortedFields(fields);
  if (sorted.empty()) return std::string();
  const std::string& table = sorted.front()->GetTableName();
  if (IsPseudoTableName(table)) return std::string();

  std::vector<std::string> columns, keys, uniques;
  for (const IDataFieldPtr& field : sorted) {
    if (!SameText(field->GetTableName(), table)) continue;
    const std::string name = QuoteIdentifier(field->GetName());
    columns.push_back(name + " " + SQLiteColumnType(field->GetDataType(), field->GetSize()) + " ");
    if (field->GetKeyKind() == TFieldKeyKind::kkPrimaryKey) keys.push_back(name);
    if (field->GetKeyKind() == TFieldKeyKind::kkUniqueKey) uniques.push_back(name);
  }
  std::string body = JoinComma(columns);
  if (!keys.empty() && UpperCaseStr(body).find("PRIMARY KEY") == std::string::npos)
    body += ",PRIMARY KEY (" + JoinComma(keys) + ")";
  if (!uniques.empty()) body += ",UNIQUE (" + JoinComma(uniques) + ")";
  return "CREATE TABLE " + QuoteIdentifier(table) + " (" + body + ")";
}

}  // namespace kuvo
