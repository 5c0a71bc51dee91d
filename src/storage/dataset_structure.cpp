#include "storage/dataset_structure.h"

#include "foundation/errors.h"
#include "foundation/number_text.h"

namespace kuvo {

namespace {

std::string QuoteSqlString(std::string_view text) {
  std::string quoted = "'";
  for (char ch : text) {
    if (ch == '\'') quoted += '\'';
    quoted += ch;
  }
  quoted += '\'';
  return quoted;
}

}  // namespace

bool IsPseudoTableName(std::string_view table_name) {
  return table_name.find('*') != std::string_view::npos;
}

TDatabaseStructure::TDatabaseStructure() = default;
TDatabaseStructure::~TDatabaseStructure() = default;

void TDatabaseStructure::Add(IDataFieldPtr field) {
  const std::string& table_name = field->GetTableName();
  auto it = tables_.find(table_name);
  if (it == tables_.end()) it = tables_.emplace(table_name, TTable{LowerCaseStr(table_name), {}}).first;
  it->second.fields.Add(field);
  all_fields_.Add(std::move(field));
}

IDataFieldPtr TDatabaseStructure::GetField(int32_t field_id) const { return all_fields_.GetField(field_id); }

std::unique_ptr<IDataFieldEnumerator> TDatabaseStructure::GetEnumerator() const {
  return all_fields_.GetEnumerator();
}

size_t TDatabaseStructure::Count() const { return all_fields_.Count(); }

std::string TDatabaseStructure::FormatSQLValue(const Variant& value) const {
  switch (value.VarType()) {
    case TVarType::varEmpty:
    case TVarType::varNull:
      return "null";
    case TVarType::varBoolean:
      return value.AsBoolean() ? "1" : "0";
    case TVarType::varString:
      return QuoteSqlString(value.AsString());
    case TVarType::varDateTime:
      // A bare date text is no SQL literal; the stored form is quoted text.
      return QuoteSqlString(DateTimeToStorageText(value.AsDateTime()));
    case TVarType::varInteger:
    case TVarType::varFloat:
    case TVarType::varCurrency:
      return VarToDisplayStr(value, "null");
  }
  return "null";
}

std::string TDatabaseStructure::MapTableName(std::string_view name) const { return std::string(name); }

const IDataFieldList& TDatabaseStructure::GetFieldList(std::string_view table_name) const {
  if (table_name.empty()) return *this;
  // A plain lookup: an undeclared name is answered with the shared empty list
  // and never filed, so concurrent readers never see the map change.
  auto it = tables_.find(std::string(table_name));
  return it == tables_.end() ? static_cast<const IDataFieldList&>(empty_list_) : it->second.fields;
}

std::shared_ptr<IDataFieldList> TDatabaseStructure::GetFieldListWithHistory(std::string_view table_name) const {
  auto list = std::make_shared<TInterfacedFieldIdFieldsDictionary>(&GetFieldList(table_name));
  auto history = SortedFields(GetFieldList(kHistoryPseudoTable));
  for (auto& field : history) list->Add(std::move(field));
  return list;
}

std::vector<std::string> TDatabaseStructure::GetTableNames() const {
  std::vector<std::string> names;
  names.reserve(tables_.size());
  for (const auto& [key, table] : tables_) names.push_back(table.lower_name);
  return names;
}

void TDatabaseStructure::DefineField(int32_t field_id, std::string_view table_name, std::string_view column_name,
                                     TFieldKeyKind key_kind, TFieldType data_type, int32_t size,
                                     bool null_when_empty) {
  Add(std::make_shared<TDataField>(std::string(column_name), std::string(table_name), key_kind, data_type, size,
                                   field_id, null_when_empty));
}

std::string GetFieldSQLName(const IDataSetStructure& structure, const IDataFieldList& fields, int32_t field_id) {
  IDataFieldPtr field = fields.GetField(field_id);
  if (!field) throw EInvalidArgumentException("Field " + IntToText(field_id) + " is not declared for this table");
  return structure.MapTableName(field->GetName());
}

}  // namespace kuvo
