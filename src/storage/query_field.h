// The field objects of a query: one per result column, giving typed reads of
// the current row and typed writes into the row being edited or inserted.
//
// A field's data type comes from the column's declared type in the database
// (INTEGER, VARCHAR(n), TEXT, FLOAT, TIMESTAMP, BOOLEAN, BLOB ...); a column
// computed by an expression takes the type of the value in its first row.
// A NULL column reads as false, 0, 0.0, the zero date-time, the empty text or
// Null. Conversions that cannot be made (reading "abc" as an integer) raise
// EConvertError.
//
// Date-time columns hold the storage text "YYYY-MM-DD HH:MM:SS.zzz"; fields
// read and write that text without any time-zone conversion (the dataset
// layer converts between UTC and local time).
//
// Field objects belong to their query and live from its Open to its Close: a
// pointer to a field is valid until the query closes. They are used on the
// query's thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "storage/data_field.h"
#include "storage/variant.h"

namespace kuvo {

class TDbQuery;
class TStream;

// How a result column is described: name, data type, size (text length;
// 0 where none applies), precision and whether the column is NOT NULL.
struct TDbFieldDef {
  std::string name;
  TFieldType data_type = TFieldType::ftUnknown;
  int32_t size = 0;
  int32_t precision = 0;
  bool required = false;
};

// The field type of an SQLite declared column type, and its size
// ("VARCHAR(38)" gives ftString and 38). ftUnknown for an empty declaration.
TFieldType FieldTypeOfDeclaredType(const std::string& declared_type, int32_t* size);

class TDbField {
 public:
  TDbField(TDbQuery& query, int index, TDbFieldDef def);
  TDbField(const TDbField&) = delete;
  TDbField& operator=(const TDbField&) = delete;

  const std::string& FieldName() const { return def_.name; }
  TFieldType DataType() const { return def_.data_type; }
  int32_t Size() const { return def_.size; }
  const TDbFieldDef& Def() const { return def_; }
  // Position in the query's result, from 0.
  int Index() const { return index_; }
  // Text kinds (VARCHAR, CHAR, TEXT and their wide forms).
  bool IsTextField() const;
  // Blob and memo columns (BLOB, TEXT): the ones that load from and save to streams.
  bool IsBlob() const;
  bool IsGuidField() const { return def_.data_type == TFieldType::ftGuid; }

  bool IsNull() const;
  bool AsBoolean() const;
  int32_t AsInteger() const;
  int64_t AsLargeInt() const;
  double AsFloat() const;
  // A currency amount, rounded to ten-thousandths.
  double AsCurrency() const;
  TDateTime AsDateTime() const;
  std::string AsString() const;
  // The value as the field's type gives it: Null for NULL, a Boolean for a
  // BOOLEAN column, a date-time for date and time columns, a currency for
  // currency columns, otherwise the integer, float or text held.
  Variant AsVariant() const;

  // Whether the current value equals `value` exactly (texts with regard to
  // case, numbers by value, date-times to the millisecond). Empty and Null
  // match only NULL; a value that does not convert does not match.
  bool Matches(const Variant& value) const;

  // Writes need the query in edit or insert state (EDatabaseError otherwise).
  void SetAsBoolean(bool value);
  void SetAsInteger(int64_t value);
  void SetAsFloat(double value);
  void SetAsCurrency(double value);
  void SetAsDateTime(TDateTime value);
  void SetAsString(const std::string& value);
  // Empty and Null both store NULL.
  void SetAsVariant(const Variant& value);
  // Sets NULL.
  void Clear();

  // The whole content of a blob or memo column from the stream's position to
  // its end; and written to the stream at its position.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

 private:
  const Variant& Value() const;
  void SetValue(Variant value);

  TDbQuery& query_;
  int index_;
  TDbFieldDef def_;
};

}  // namespace kuvo
