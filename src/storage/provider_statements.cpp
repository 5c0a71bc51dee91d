#include "storage/provider_statements.h"

#include "foundation/collation.h"
#include "foundation/errors.h"
#include "foundation/number_text.h"
#include "storage/dataset_structure.h"
#include "storage/query_field.h"

namespace kuvo {

namespace {

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

std::string WithCondition(std::string sql, std::string_view condition) {
  if (!condition.empty()) {
    sql += " WHERE (";
    sql += condition;
    sql += ")";
  }
  return sql;
}

std::string WithOrder(std::string sql, std::string_view order) {
  if (!order.empty()) {
    sql += " ORDER BY ";
    sql += order;
  }
  return sql;
}

}  // namespace

TAnsiSQLStatements::TAnsiSQLStatements() : open_quote_('"'), close_quote_('"'), text_quote_('\'') {}

TAnsiSQLStatements::~TAnsiSQLStatements() = default;

std::string TAnsiSQLStatements::QuoteIdentifier(std::string_view name) const {
  if (name.empty()) throw Exception("Identifier may not be empty!");
  bool enclosed = name.size() >= 2 && name.front() == open_quote_ && name.back() == close_quote_;
  if (enclosed || name.find(' ') == std::string_view::npos) return std::string(name);
  std::string quoted(1, open_quote_);
  for (char ch : name) {
    quoted += ch;
    if (ch == close_quote_) quoted += close_quote_;
  }
  quoted += close_quote_;
  return quoted;
}

std::string TAnsiSQLStatements::QuoteText(std::string_view text) const {
  std::string quoted(1, text_quote_);
  for (char ch : text) {
    quoted += ch;
    if (ch == text_quote_) quoted += text_quote_;
  }
  quoted += text_quote_;
  return quoted;
}

std::string TAnsiSQLStatements::GetTypeName(TFieldType data_type, int32_t size,
                                            int32_t precision) const {
  const std::string sized = "(" + IntToText(size) + ")";
  switch (data_type) {
    case TFieldType::ftString: return "VARCHAR" + sized;
    case TFieldType::ftSmallint:
    case TFieldType::ftShortint: return "SMALLINT";
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
    case TFieldType::ftLongWord:
    case TFieldType::ftByte: return "INTEGER";
    case TFieldType::ftBoolean: return "DECIMAL(1,0)";
    case TFieldType::ftFloat: return "FLOAT";
    case TFieldType::ftCurrency: return "DECIMAL(15,4)";
    case TFieldType::ftDate: return "DATE";
    case TFieldType::ftTime: return "TIME";
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: return "TIMESTAMP";
    case TFieldType::ftBytes: return "BIT" + sized;
    case TFieldType::ftVarBytes: return "BIT VARYING" + sized;
    case TFieldType::ftFixedChar: return "CHAR" + sized;
    case TFieldType::ftWideString: return "NVARCHAR" + sized;
    case TFieldType::ftGuid: return "CHAR(38)";
    case TFieldType::ftFixedWideChar: return "NCHAR" + sized;
    case TFieldType::ftExtended: return "DOUBLE PRECISION";
    case TFieldType::ftSingle: return "REAL";
    default: return std::string();
  }
}

std::string TAnsiSQLStatements::UseDatabaseSQL(std::string_view name) const {
  return "USE " + QuoteIdentifier(name);
}

std::string TAnsiSQLStatements::CreateDatabaseSQL(std::string_view name) const {
  return "CREATE DATABASE " + QuoteIdentifier(name);
}

std::string TAnsiSQLStatements::DropDatabaseSQL(std::string_view name) const {
  return "DROP DATABASE " + QuoteIdentifier(name);
}

std::string TAnsiSQLStatements::EmptyStatement() const { return std::string(); }

std::string TAnsiSQLStatements::CreateTableFromDataSetSQL(
    std::string_view table, const std::vector<TDbFieldDef>& fields) const {
  std::vector<std::string> columns;
  for (const TDbFieldDef& field : fields) {
    columns.push_back(QuoteIdentifier(field.name) + " " +
                      GetTypeName(field.data_type, field.size, field.precision) + " " +
                      (field.required ? "NOT NULL" : ""));
  }
  return "CREATE TABLE " + QuoteIdentifier(table) + " (" + Join(columns, ",") + ")";
}

std::string TAnsiSQLStatements::CreateTableSQL(const IDataFieldList& fields) const {
  const std::vector<IDataFieldPtr> sorted = SortedFields(fields);
  if (sorted.empty()) return std::string();
  const std::string& table = sorted.front()->GetTableName();
  // The history pseudo-table only lends its columns to the history tables.
  if (IsPseudoTableName(table)) return std::string();

  std::vector<std::string> columns, keys, uniques;
  for (const IDataFieldPtr& field : sorted) {
    if (!SameText(field->GetTableName(), table)) continue;
    const std::string name = QuoteIdentifier(field->GetName());
    columns.push_back(name + " " +
                      GetTypeName(field->GetDataType(), field->GetSize(), field->GetSize()) + " ");
    if (field->GetKeyKind() == TFieldKeyKind::kkPrimaryKey) keys.push_back(name);
    if (field->GetKeyKind() == TFieldKeyKind::kkUniqueKey) uniques.push_back(name);
  }
  std::string body = Join(columns, ",");
  if (!keys.empty() && UpperCaseStr(body).find("PRIMARY KEY") == std::string::npos)
    body += ",PRIMARY KEY (" + Join(keys, ",") + ")";
  if (!uniques.empty()) body += ",UNIQUE (" + Join(uniques, ",") + ")";
  return "CREATE TABLE " + QuoteIdentifier(table) + " (" + body + ")";
}

std::string TAnsiSQLStatements::DeleteSQL(std::string_view table,
                                          std::string_view condition) const {
  return WithCondition("DELETE FROM " + QuoteIdentifier(table), condition);
}

std::string TAnsiSQLStatements::AddColumnSQL(std::string_view table, const IDataField& field) const {
  return "ALTER TABLE " + std::string(table) + " ADD COLUMN " + QuoteIdentifier(field.GetName()) +
         " " + GetTypeName(field.GetDataType(), field.GetSize(), field.GetSize());
}

std::string TAnsiSQLStatements::CountSQL(std::string_view table, std::string_view condition) const {
  return WithCondition("SELECT COUNT(*) FROM " + QuoteIdentifier(table), condition);
}

std::string TAnsiSQLStatements::CountDistinctSQL(std::string_view table, std::string_view column,
                                                 std::string_view condition) const {
  std::string sql = "SELECT COUNT(";
  if (!column.empty()) {
    sql += " DISTINCT " + QuoteIdentifier(column) + " ) ";
  } else {
    sql += " * ) ";
  }
  sql += " FROM " + QuoteIdentifier(table);
  return WithCondition(std::move(sql), condition);
}

std::string TAnsiSQLStatements::SelectSQL(std::string_view table, std::string_view condition,
                                          std::string_view order) const {
  return WithOrder(WithCondition("SELECT * FROM " + QuoteIdentifier(table), condition), order);
}

std::string TAnsiSQLStatements::MaxSQL(std::string_view table, std::string_view column,
                                       std::string_view condition) const {
  return WithCondition(
      "SELECT MAX(" + QuoteIdentifier(column) + ") FROM " + QuoteIdentifier(table), condition);
}

std::string TAnsiSQLStatements::SelectColumnsSQL(std::string_view table, std::string_view columns,
                                                 std::string_view condition,
                                                 std::string_view order) const {
  return WithOrder(
      WithCondition("SELECT " + std::string(columns) + " FROM " + QuoteIdentifier(table),
                    condition),
      order);
}

}  // namespace kuvo
