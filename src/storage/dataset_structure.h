// The schema object of a database: every column declaration, filed by field
// id and by table, and the few rules that turn declarations into SQL text.
//
// A structure is complete when its constructor returns (a descendant declares
// its columns in its constructor through DefineField) and is only read after
// that. Reading is safe from several threads at once; asking for the list of
// a table that is not declared changes nothing (it answers a shared empty
// list), so a cache fill on a background thread may ask for any name.
//
// Tables are matched without regard to case. A table name holding "*" is a
// pseudo-table, not a real one: "*_history" declares the columns every
// history table adds.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/collation.h"
#include "storage/data_field.h"

namespace kuvo {

// The pseudo-table of the columns that every history table adds.
inline constexpr std::string_view kHistoryPseudoTable = "*_history";

// True for a name that contains "*": no table, history table or trigger is
// made for it.
bool IsPseudoTableName(std::string_view table_name);

class IDataSetStructure : public IDataFieldList {
 public:
  // The value as an SQL literal: "null" for empty or Null, "1"/"0" for a
  // Boolean, a text in single quotes with inner quotes doubled, numbers and
  // currency as plain text with '.', a date-time as its quoted storage text.
  // For SQL made of the program's own constants (scripts, messages); values
  // that reach a statement from anywhere else are bound (sql_params.h).
  virtual std::string FormatSQLValue(const Variant& value) const = 0;
  // The identifier to write into SQL for a table or column name.
  virtual std::string MapTableName(std::string_view name) const = 0;
  // The declared fields of a table, the name matched without regard to case;
  // the empty name gives the structure itself (all fields); a name that is
  // not declared gives an empty list. The list belongs to the structure and
  // stays valid while the structure lives.
  virtual const IDataFieldList& GetFieldList(std::string_view table_name) const = 0;
  // A new list of the caller's own: the table's fields plus the five columns
  // of the "*_history" pseudo-table.
  virtual std::shared_ptr<IDataFieldList> GetFieldListWithHistory(std::string_view table_name) const = 0;
  // The lower-cased names of the declared tables, "*_history" included, in no
  // defined order.
  virtual std::vector<std::string> GetTableNames() const = 0;
};

using IDataSetStructurePtr = std::shared_ptr<const IDataSetStructure>;

// A structure without declarations; descendants declare theirs in their
// constructors.
class TDatabaseStructure : public IDataSetStructure {
 public:
  TDatabaseStructure();
  ~TDatabaseStructure() override;
  TDatabaseStructure(const TDatabaseStructure&) = delete;
  TDatabaseStructure& operator=(const TDatabaseStructure&) = delete;

  // IDataFieldList: all declared fields. Add files a field by id and under its
  // table; it is meant for construction only (see the top of the file).
  void Add(IDataFieldPtr field) override;
  IDataFieldPtr GetField(int32_t field_id) const override;
  std::unique_ptr<IDataFieldEnumerator> GetEnumerator() const override;
  size_t Count() const override;

  std::string FormatSQLValue(const Variant& value) const override;
  std::string MapTableName(std::string_view name) const override;
  const IDataFieldList& GetFieldList(std::string_view table_name) const override;
  std::shared_ptr<IDataFieldList> GetFieldListWithHistory(std::string_view table_name) const override;
  std::vector<std::string> GetTableNames() const override;

 protected:
  // Declares one column (null-when-empty as given).
  void DefineField(int32_t field_id, std::string_view table_name, std::string_view column_name,
                   TFieldKeyKind key_kind, TFieldType data_type, int32_t size, bool null_when_empty);

 private:
  // The per-table lists, keyed by the lower-cased table name.
  struct TTable {
    std::string lower_name;
    TFieldIdFieldsDictionary fields;
  };
  using TNamespaceDictionary =
      std::unordered_map<std::string, TTable, TextIgnoreCaseHash, TextIgnoreCaseEqual>;

  TFieldIdFieldsDictionary all_fields_;
  TNamespaceDictionary tables_;
  const TFieldIdFieldsDictionary empty_list_{};
};

// The column text of a field id for SQL: the bare column name of the field
// that `fields` holds for the id, passed through the structure's
// MapTableName. Raises EInvalidArgumentException "Field %d is not declared for
// this table" when `fields` has no such id.
std::string GetFieldSQLName(const IDataSetStructure& structure, const IDataFieldList& fields, int32_t field_id);

}  // namespace kuvo
