#include "storage/variant.h"

#include <cmath>
#include <cstdlib>

#include "foundation/component.h"
#include "foundation/errors.h"
#include "foundation/number_text.h"

namespace kuvo {

namespace {

std::string Pad(int value, int width) {
  std::string text = IntToText(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
  return text;
}

std::string CurrencyText(int64_t units) {
  const bool negative = units < 0;
  // Work on the unsigned magnitude so that the lowest value does not overflow.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  std::string text = std::to_string(magnitude / 10000);
  uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    std::string digits = std::to_string(fraction);
    digits.insert(0, 4 - digits.size(), '0');
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    text += '.';
    text += digits;
  }
  return negative ? "-" + text : text;
}

}  // namespace

Variant Variant::Null() {
  Variant v;
  v.type_ = TVarType::varNull;
  return v;
}

Variant Variant::Currency(double amount) {
  return FromCurrencyUnits(static_cast<int64_t>(std::llround(amount * 10000.0)));
}

Variant Variant::FromCurrencyUnits(int64_t ten_thousandths) {
  Variant v;
  v.type_ = TVarType::varCurrency;
  v.int_ = ten_thousandths;
  return v;
}

Variant Variant::DateTime(TDateTime value) {
  Variant v;
  v.type_ = TVarType::varDateTime;
  v.float_ = value;
  return v;
}

double Variant::AsCurrency() const {
  return type_ == TVarType::varCurrency ? static_cast<double>(int_) / 10000.0 : 0.0;
}

const std::string& Variant::AsString() const {
  static const std::string kEmpty;
  return type_ == TVarType::varString ? text_ : kEmpty;
}

bool operator==(const Variant& a, const Variant& b) {
  if (a.type_ != b.type_) return false;
  switch (a.type_) {
    case TVarType::varEmpty:
    case TVarType::varNull:
      return true;
    case TVarType::varBoolean:
    case TVarType::varInteger:
    case TVarType::varCurrency:
      return a.int_ == b.int_;
    case TVarType::varFloat:
    case TVarType::varDateTime:
      return a.float_ == b.float_;
    case TVarType::varString:
      return a.text_ == b.text_;
  }
  return false;
}

std::string DateTimeToStorageText(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  return Pad(p.Year, 4) + "-" + Pad(p.Month, 2) + "-" + Pad(p.Day, 2) + " " + Pad(p.Hour, 2) + ":" +
         Pad(p.Minute, 2) + ":" + Pad(p.Second, 2) + "." + Pad(p.Millisecond, 3);
}

TDateTime CheckedStoredDateTime(TDateTime value) {
  if (!IsDateTimeInRange(value)) throw EConvertError("'" + FloatToText(value) + "' is not a valid date and time");
  return value;
}

std::string VarToDisplayStr(const Variant& value, std::string_view def) {
  switch (value.VarType()) {
    case TVarType::varEmpty:
    case TVarType::varNull:
      return std::string(def);
    case TVarType::varBoolean:
      return value.AsBoolean() ? "True" : "False";
    case TVarType::varInteger:
      return IntToText(value.AsInteger());
    case TVarType::varFloat:
      return FloatToText(value.AsFloat());
    case TVarType::varCurrency:
      return CurrencyText(value.AsCurrencyUnits());
    case TVarType::varDateTime:
      return DateTimeToStorageText(value.AsDateTime());
    case TVarType::varString:
      return value.AsString();
  }
  return std::string(def);
}

TVariantValue ToVariantValue(const Variant& value) {
  switch (value.VarType()) {
    case TVarType::varEmpty: return TVariantValue();
    case TVarType::varNull: return TVariantValue::Null();
    case TVarType::varBoolean: return TVariantValue(value.AsBoolean());
    case TVarType::varInteger: return TVariantValue(value.AsInteger());
    case TVarType::varFloat: return TVariantValue(value.AsFloat());
    case TVarType::varCurrency: return TVariantValue::FromCurrencyUnits(value.AsCurrencyUnits());
    case TVarType::varDateTime: return TVariantValue::DateTime(value.AsDateTime());
    case TVarType::varString: return TVariantValue(value.AsString());
  }
  return TVariantValue();
}

Variant FromVariantValue(const TVariantValue& value) {
  using TKind = TVariantValue::TKind;
  switch (value.Kind()) {
    case TKind::Empty: return Variant();
    case TKind::Null: return Variant::Null();
    case TKind::Boolean: return Variant(value.AsBoolean());
    case TKind::Integer: return Variant(value.AsInteger());
    case TKind::Float: return Variant(value.AsFloat());
    case TKind::Currency: return Variant::FromCurrencyUnits(value.AsCurrencyUnits());
    case TKind::DateTime: return Variant::DateTime(value.AsDateTime());
    case TKind::String: return Variant(value.AsString());
  }
  return Variant();
}

}  // namespace kuvo
