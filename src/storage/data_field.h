// Column declarations and lists of them, keyed by numeric field id.
//
// Code never names a database column: it names a field id, and a field
// declaration (IDataField) turns that id into a table, a column, a data type,
// a size and a key kind. A declaration is immutable and shared by every list
// that holds it (std::shared_ptr); lists are keyed by field id and enumerate
// in ascending field id, which is the column order of every statement built
// from a list.
//
// Threads: declarations are immutable; a list may be read from several
// threads at once as long as nobody adds to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "storage/variant.h"

namespace kuvo {

// The field types of the dataset layer, with the ordinals the stored schema
// and the dialects use (never renumbered). The declared schema uses ftString,
// ftInteger, ftBoolean, ftFloat, ftDateTime, ftBlob and ftMemo.
enum class TFieldType : uint8_t {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,
  ftGraphic = 17,
  ftFmtMemo = 18,
  ftParadoxOle = 19,
  ftDBaseOle = 20,
  ftTypedBinary = 21,
  ftCursor = 22,
  ftFixedChar = 23,
  ftWideString = 24,
  ftLargeint = 25,
  ftADT = 26,
  ftArray = 27,
  ftReference = 28,
  ftDataSet = 29,
  ftOraBlob = 30,
  ftOraClob = 31,
  ftVariant = 32,
  ftInterface = 33,
  ftIDispatch = 34,
  ftGuid = 35,
  ftTimeStamp = 36,
  ftFMTBcd = 37,
  ftFixedWideChar = 38,
  ftWideMemo = 39,
  ftOraTimeStamp = 40,
  ftOraInterval = 41,
  ftLongWord = 42,
  ftShortint = 43,
  ftByte = 44,
  ftExtended = 45,
  ftConnection = 46,
  ftParams = 47,
  ftStream = 48,
  ftTimeStampOffset = 49,
  ftObject = 50,
  ftSingle = 51,
};

// "ftString" for TFieldType::ftString; "" for a value outside the enumeration.
std::string_view FieldTypeName(TFieldType type);

// How a column takes part in its table's keys (stored as 0, 1, 2).
enum class TFieldKeyKind : uint8_t {
  kkNone = 0,        // a plain column
  kkPrimaryKey = 1,  // part of the primary key
  kkUniqueKey = 2,   // the unique GUID key
};

// One column declaration.
class IDataField {
 public:
  virtual ~IDataField() = default;
  // Table name, separator, column name; the column name alone without a table.
  virtual std::string GetQualifiedName(char separator) const = 0;
  virtual TFieldType GetDataType() const = 0;
  virtual int32_t GetFieldId() const = 0;
  virtual TFieldKeyKind GetKeyKind() const = 0;
  virtual const std::string& GetName() const = 0;
  // The table name as declared (tables match without regard to case).
  virtual const std::string& GetTableName() const = 0;
  // Length of a text column; -1 where no size applies.
  virtual int32_t GetSize() const = 0;
  // The neutral value of the column's data type (empty text, 0, false, ...).
  virtual Variant GetDefaultValue() const = 0;
  // The dataset layer stores 0, an empty text and the null GUID as NULL.
  virtual bool GetNullWhenEmpty() const = 0;
};

using IDataFieldPtr = std::shared_ptr<const IDataField>;

// The neutral value of a data type: empty text for text types, integer 0 for
// integer types, false, currency 0 for floating-point types, the null GUID's
// text for ftGuid, Null for every other type.
Variant DefaultValueOfType(TFieldType type);

class TDataField final : public IDataField {
 public:
  TDataField(std::string name, std::string table_name, TFieldKeyKind key_kind, TFieldType data_type,
             int32_t size, int32_t field_id, bool null_when_empty);

  std::string GetQualifiedName(char separator) const override;
  TFieldType GetDataType() const override { return data_type_; }
  int32_t GetFieldId() const override { return field_id_; }
  TFieldKeyKind GetKeyKind() const override { return key_kind_; }
  const std::string& GetName() const override { return name_; }
  const std::string& GetTableName() const override { return table_name_; }
  int32_t GetSize() const override { return size_; }
  Variant GetDefaultValue() const override { return DefaultValueOfType(data_type_); }
  bool GetNullWhenEmpty() const override { return null_when_empty_; }

 private:
  std::string name_;
  std::string table_name_;
  TFieldKeyKind key_kind_;
  TFieldType data_type_;
  int32_t size_;
  int32_t field_id_;
  bool null_when_empty_;
};

// Diagnostic text: "xProzesse.xName (ID:123) : TFieldType.ftString (100)";
// the type part only for a data type other than 0, the size only above 0.
std::string DataFieldToString(const IDataField& field);

// A position over a snapshot of a list, sorted by field id (then by column
// name with regard to case). The position starts before the first field.
class IDataFieldEnumerator {
 public:
  virtual ~IDataFieldEnumerator() = default;
  // The field at the position; nullptr before the first MoveNext or when the
  // list is empty.
  virtual IDataFieldPtr GetCurrent() const = 0;
  // Advances and answers true when a further field exists; otherwise answers
  // false and stays on the last field.
  virtual bool MoveNext() = 0;
  virtual void Reset() = 0;
};

// Column declarations keyed by field id.
class IDataFieldList {
 public:
  virtual ~IDataFieldList() = default;
  // Files the field under its id; a field with the same id replaces the
  // earlier one.
  virtual void Add(IDataFieldPtr field) = 0;
  // nullptr when the list holds no such id.
  virtual IDataFieldPtr GetField(int32_t field_id) const = 0;
  // A new enumerator over a snapshot of the list, ascending field id.
  virtual std::unique_ptr<IDataFieldEnumerator> GetEnumerator() const = 0;
  virtual size_t Count() const = 0;
};

// The fields of a list in enumeration order (ascending field id).
std::vector<IDataFieldPtr> SortedFields(const IDataFieldList& list);

class TDataFieldEnumerator final : public IDataFieldEnumerator {
 public:
  // Takes the fields in any order and sorts them.
  explicit TDataFieldEnumerator(std::vector<IDataFieldPtr> fields);
  IDataFieldPtr GetCurrent() const override;
  bool MoveNext() override;
  void Reset() override { position_ = -1; }

 private:
  std::vector<IDataFieldPtr> fields_;
  int64_t position_ = -1;
};

// A hash map from field id to declaration. Who holds it decides its lifetime:
// a structure hands out references to its per-table maps, valid while the
// structure lives.
class TFieldIdFieldsDictionary : public IDataFieldList {
 public:
  TFieldIdFieldsDictionary() = default;
  void Add(IDataFieldPtr field) override;
  IDataFieldPtr GetField(int32_t field_id) const override;
  std::unique_ptr<IDataFieldEnumerator> GetEnumerator() const override;
  size_t Count() const override { return fields_.size(); }

 private:
  std::unordered_map<int32_t, IDataFieldPtr> fields_;
};

// A list of its own, handed out by value (shared_ptr) to a caller that may
// extend it. The copy shares the field declarations with its source.
class TInterfacedFieldIdFieldsDictionary final : public TFieldIdFieldsDictionary {
 public:
  TInterfacedFieldIdFieldsDictionary() = default;
  // Raises EArgumentException "Argument aCopyFromFieldList may not be nil"
  // when the source is nullptr.
  explicit TInterfacedFieldIdFieldsDictionary(const IDataFieldList* aCopyFromFieldList);
};

}  // namespace kuvo
