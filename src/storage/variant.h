// The value of one database field or compared value: empty, Null, a Boolean,
// an integer, a floating-point number, a currency amount, a date-time or a
// text. Field defaults, constraint values and the values bound to statement
// placeholders are Variants, so that the same value travels from a loader's
// constraint to the query that binds it.
//
// Empty and Null are distinct kinds (a never-set value and SQL's NULL) but
// both count as "no value" wherever the storage layer asks (IsEmptyOrNull).
// Integers of every width are held as 64-bit; a currency amount is held in
// ten-thousandths, as the system's currency type keeps it.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/date_time.h"

namespace kuvo {

class TVariantValue;

enum class TVarType : uint8_t {
  varEmpty = 0,
  varNull = 1,
  varBoolean = 2,
  varInteger = 3,
  varFloat = 4,
  varCurrency = 5,
  varDateTime = 6,
  varString = 7,
};

class Variant {
 public:
  Variant() = default;  // empty
  Variant(bool value) : type_(TVarType::varBoolean), int_(value ? 1 : 0) {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  Variant(T value) : type_(TVarType::varInteger), int_(static_cast<int64_t>(value)) {}
  Variant(double value) : type_(TVarType::varFloat), float_(value) {}
  Variant(const char* text) : type_(TVarType::varString), text_(text) {}
  Variant(std::string text) : type_(TVarType::varString), text_(std::move(text)) {}
  Variant(std::string_view text) : type_(TVarType::varString), text_(text) {}

  static Variant Null();
  // A currency amount; rounded to ten-thousandths.
  static Variant Currency(double amount);
  static Variant FromCurrencyUnits(int64_t ten_thousandths);
  static Variant DateTime(TDateTime value);

  TVarType VarType() const { return type_; }
  bool IsEmpty() const { return type_ == TVarType::varEmpty; }
  bool IsNull() const { return type_ == TVarType::varNull; }
  bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }
  // Boolean and integer: the kinds whose value is a whole number or a flag.
  bool IsOrdinal() const { return type_ == TVarType::varBoolean || type_ == TVarType::varInteger; }

  // The held value of the named kind; a value of another kind gives the
  // zero of the asked kind (false, 0, 0.0, ""), never a conversion.
  bool AsBoolean() const { return type_ == TVarType::varBoolean && int_ != 0; }
  int64_t AsInteger() const { return type_ == TVarType::varInteger ? int_ : 0; }
  double AsFloat() const { return type_ == TVarType::varFloat ? float_ : 0.0; }
  int64_t AsCurrencyUnits() const { return type_ == TVarType::varCurrency ? int_ : 0; }
  double AsCurrency() const;
  TDateTime AsDateTime() const { return type_ == TVarType::varDateTime ? float_ : 0.0; }
  const std::string& AsString() const;

  // Same kind and same value.
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  TVarType type_ = TVarType::varEmpty;
  int64_t int_ = 0;
  double float_ = 0.0;
  std::string text_;
};

// The value as plain text: `def` for an empty or Null value; "True"/"False";
// integers in decimal; floating-point numbers in the general form (15
// significant digits); currency with '.' and without trailing zeros;
// date-times as "YYYY-MM-DD HH:MM:SS.zzz"; texts unchanged. Never fails.
std::string VarToDisplayStr(const Variant& value, std::string_view def);

// Date-time text in the storage form "YYYY-MM-DD HH:MM:SS.zzz".
std::string DateTimeToStorageText(TDateTime value);

// The check of every date-time a store hands out (the database's fields and
// the rows kept in memory read through it): the value itself when the date
// helpers can represent it (IsDateTimeInRange; 0, "no date", among them);
// otherwise EConvertError "'<value>' is not a valid date and time", as for a
// stored date text that does not parse. A row whose date the program could
// only misread (a wrong date, or an overflow in the time-zone conversion) is
// refused rather than read.
TDateTime CheckedStoredDateTime(TDateTime value);

// The same value as the component streaming's variant (foundation/component.h)
// and back; every kind has its counterpart.
TVariantValue ToVariantValue(const Variant& value);
Variant FromVariantValue(const TVariantValue& value);

}  // namespace kuvo
