// A dataset of exactly one row held in memory: a map from field id to value.
//
// It lets code written against IDataSet (an object reading itself from, or
// writing itself into, the current row) work on a row that is not in a
// database. Descendants fill the row before a reader reads it (GetValue /
// SetValue) and write it out when a writer calls Post; the class itself only
// stores values. Cursor, open and edit operations do nothing.
//
// Values are stored as written, with no NULL handling: 0, the empty text and
// the all-zero GUID are values like any other. Date-times are kept in UTC, as
// a database column keeps them: SetAsDateTime converts from local time and
// GetAsDateTime back to it, so a date-time reads back as written.
//
// Reading a value as another kind than it was written with converts only
// where nothing is lost or guessed (see TCachedValue); otherwise EInvalidCast
// "Invalid class typecast". Reading a field id the row does not hold raises
// EListError "Item not found".
//
// One thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

#include "foundation/errors.h"
#include "storage/dataset_wrapper.h"

namespace kuvo {


// One value of a cached row: empty (a deleted row's value), or a Boolean, a
// currency amount, a floating-point number, a 32-bit integer, a text, a
// Variant, a GUID or a date-time.
//
// Reads as another kind (anything else raises EInvalidCast):
//   empty            reads as false, 0, 0.0, "", Null, the all-zero GUID, date 0
//   integer          as float, currency, date-time, Variant
//   currency         as float, date-time, Variant
//   float, date-time as float, currency, date-time, Variant
//   Boolean          as Variant
//   text             as Variant, and as GUID when it is a braced GUID text
//   GUID             as text and Variant (its braced text)
//   Variant          as the Variant converts: Boolean from a Boolean or an
//                    integer (non-zero) or "True"/"False"; integer from an
//                    integer, a Boolean (0/1) or an integer text; float,
//                    currency and date-time from any number or a number text;
//                    text from anything (its plain text); GUID from a GUID
//                    text. A Null or empty Variant reads as the empty value.
class TCachedValue {
 public:
  enum class TKind : uint8_t {
    vkEmpty,
    vkBoolean,
    vkCurrency,
    vkFloat,
    vkInteger,
    vkString,
    vkVariant,
    vkGuid,
    vkDateTime
  };

  TCachedValue() = default;
  static TCachedValue Boolean(bool value);
  // Rounded to ten-thousandths.
  static TCachedValue Currency(double amount);
  static TCachedValue Float(double value);
  static TCachedValue Integer(int32_t value);
  static TCachedValue String(std::string value);
  static TCachedValue FromVariant(Variant value);
  static TCachedValue Guid(const TGUID& value);
  static TCachedValue DateTime(TDateTime value);

  TKind Kind() const { return kind_; }
  bool IsEmpty() const { return kind_ == TKind::vkEmpty; }

  bool AsBoolean() const;
  double AsCurrency() const;
  double AsFloat() const;
  int32_t AsInteger() const;
  std::string AsString() const;
  Variant AsVariant() const;
  TGUID AsGuid() const;
  // The number, checked as every stored date-time is (CheckedStoredDateTime).
  TDateTime AsDateTime() const;

 private:
  // Empty, or a Variant that is Null or empty.
  bool HoldsNoValue() const;

  TKind kind_ = TKind::vkEmpty;
  std::variant<std::monostate, bool, int64_t, double, int32_t, std::string, Variant, TGUID> value_;
};

class TCachedDatasetWrapper : public IDataSet {
 public:
  // An empty row.
  TCachedDatasetWrapper() = default;

  // The stored value of the id; EListError "Item not found" when the row
  // holds none.
  virtual const TCachedValue& GetValue(int32_t field_id) const;
  // Adds or replaces the value of the id.
  virtual void SetValue(int32_t field_id, TCachedValue value);

  void First() override {}
  // There is no next row: false.
  bool Next() override { return false; }
  // Whether the row matches the chain. Every link is matched as an equality
  // of the stored value and the link's value (Variant comparison: numbers by
  // value, texts exactly, Null only Null), whatever its relation; a field id
  // the row does not hold does not match. AND needs both sides, OR either.
  bool Locate(const IDataFieldConstraint& constraint) override;
  bool Eof() override { return true; }
  int32_t RecordCount() override { return -1; }
  int32_t RecNo() override { return -1; }
  IDataFieldConstraintPtr GetKeyConstraint() override { return nullptr; }
  void Open() override {}
  void Close() override {}
  void Append() override {}
  void Edit() override {}
  // When the constraint is nullptr or matches: every value becomes empty; the
  // field ids stay.
  void DeleteRows(const IDataFieldConstraint* constraint) override;
  void BeforeWrite() override {}
  // Descendants write the row out here.
  void Post() override {}
  void Cancel() override {}

  bool GetAsBoolean(int32_t field_id) override;
  void SetAsBoolean(int32_t field_id, bool value) override;
  double GetAsCurrency(int32_t field_id) override;
  void SetAsCurrency(int32_t field_id, double value) override;
  TDateTime GetAsDateTime(int32_t field_id) override;
  void SetAsDateTime(int32_t field_id, TDateTime value) override;
  double GetAsFloat(int32_t field_id) override;
  void SetAsFloat(int32_t field_id, double value) override;
  int32_t GetAsInteger(int32_t field_id) override;
  void SetAsInteger(int32_t field_id, int32_t value) override;
  std::string GetAsString(int32_t field_id) override;
  void SetAsString(int32_t field_id, const std::string& value) override;
  Variant GetAsVariant(int32_t field_id) override;
  void SetAsVariant(int32_t field_id, const Variant& value) override;
  TGUID GetAsGuid(int32_t field_id) override;
  void SetAsGuid(int32_t field_id, const TGUID& value) override;

  // Not supported: ENotImplemented "Reading as stream is currently not
  // supported", "Writing as stream ...", "Reading from file ...", "Writing
  // from file ..."; nothing changes.
  void ReadBlobToStream(int32_t field_id, TStream& stream) override;
  void WriteBlobFromStream(int32_t field_id, TStream& stream) override;
  void ReadBlobToFile(int32_t field_id, const std::string& file_name) override;
  void WriteBlobFromFile(int32_t field_id, const std::string& file_name) override;
  void Refresh() override {}

 private:
  bool Matches(const IDataFieldConstraint& link) const;

  std::map<int32_t, TCachedValue> values_;
};

}  // namespace kuvo
