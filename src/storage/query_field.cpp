#include "storage/query_field.h"

#include <cmath>
#include <limits>

#include "foundation/byte_stream.h"
#include "foundation/collation.h"
#include "foundation/errors.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "foundation/utf.h"
#include "storage/storage_errors.h"
#include "storage/query.h"

namespace kuvo {

namespace {

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

bool StartsWith(const std::string& text, std::string_view part) {
  return text.compare(0, part.size(), part) == 0;
}

// The number in the first parentheses of a declared type ("VARCHAR(38)"); 0 when none.
int32_t DeclaredSize(const std::string& declared) {
  size_t open = declared.find('(');
  if (open == std::string::npos) return 0;
  size_t close = declared.find_first_of(",)", open + 1);
  if (close == std::string::npos) return 0;
  std::optional<int32_t> size = TryTextToInt(std::string_view(declared).substr(open + 1, close - open - 1));
  return size.value_or(0);
}

// Reads exactly `count` digits at `pos`.
bool ReadDigits(std::string_view text, size_t& pos, size_t count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    char ch = text[pos + i];
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + (ch - '0');
  }
  pos += count;
  return true;
}

// "YYYY-MM-DD", optionally followed by " " or "T" and "HH:MM", ":SS" and a
// fraction of a second.
bool TryParseStorageDateTime(std::string_view raw, TDateTime& value) {
  const std::string trimmed = TrimWhite(raw);
  const std::string_view text = trimmed;
  TDateTimeParts parts;
  size_t pos = 0;
  if (!ReadDigits(text, pos, 4, parts.Year) || pos >= text.size() || text[pos++] != '-' ||
      !ReadDigits(text, pos, 2, parts.Month) || pos >= text.size() || text[pos++] != '-' ||
      !ReadDigits(text, pos, 2, parts.Day))
    return false;
  if (pos < text.size()) {
    if (text[pos] != ' ' && text[pos] != 'T') return false;
    ++pos;
    if (!ReadDigits(text, pos, 2, parts.Hour) || pos >= text.size() || text[pos++] != ':' ||
        !ReadDigits(text, pos, 2, parts.Minute))
      return false;
    if (pos < text.size() && text[pos] == ':') {
      ++pos;
      if (!ReadDigits(text, pos, 2, parts.Second)) return false;
      if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
        ++pos;
        int ms = 0, digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
          if (digits < 3) ms = ms * 10 + (text[pos] - '0');
          ++digits;
          ++pos;
        }
        if (digits == 0) return false;
        for (int i = digits; i < 3; ++i) ms *= 10;
        parts.Millisecond = ms;
      }
    }
    if (pos != text.size()) return false;
  }
  return TryEncodeDateTime(parts, value);
}

[[noreturn]] void RaiseConvert(const std::string& text, const char* kind) {
  throw EConvertError("'" + text + "' is not a valid " + kind);
}

int64_t RoundToInt64(double value, const std::string& text) {
  double rounded = std::nearbyint(value);
  if (!std::isfinite(rounded) || rounded < -9.2233720368547758e18 || rounded >= 9.2233720368547758e18)
    RaiseConvert(text, "integer value");
  return static_cast<int64_t>(rounded);
}

}  // namespace

TFieldType FieldTypeOfDeclaredType(const std::string& declared_type, int32_t* size) {
  const std::string declared = UpperCaseStr(TrimWhite(declared_type));
  if (size != nullptr) *size = 0;
  if (declared.empty()) return TFieldType::ftUnknown;
  if (Contains(declared, "INT")) {
    if (Contains(declared, "BIGINT") || Contains(declared, "INT64")) return TFieldType::ftLargeint;
    if (Contains(declared, "SMALLINT") || Contains(declared, "TINYINT")) return TFieldType::ftSmallint;
    return TFieldType::ftInteger;
  }
  if (StartsWith(declared, "BOOL")) return TFieldType::ftBoolean;
  if (Contains(declared, "DATETIME") || Contains(declared, "TIMESTAMP")) return TFieldType::ftDateTime;
  if (StartsWith(declared, "DATE")) return TFieldType::ftDate;
  if (StartsWith(declared, "TIME")) return TFieldType::ftTime;
  if (declared == "GUID" || declared == "UNIQUEIDENTIFIER") return TFieldType::ftGuid;
  if (Contains(declared, "CHAR") || Contains(declared, "STRING")) {
    if (size != nullptr) *size = DeclaredSize(declared);
    return TFieldType::ftString;
  }
  if (Contains(declared, "TEXT") || Contains(declared, "CLOB") || Contains(declared, "MEMO"))
    return TFieldType::ftMemo;
  if (Contains(declared, "BLOB") || Contains(declared, "BINARY") || Contains(declared, "IMAGE"))
    return TFieldType::ftBlob;
  if (Contains(declared, "MONEY") || Contains(declared, "CURRENCY")) return TFieldType::ftCurrency;
  if (Contains(declared, "REAL") || Contains(declared, "FLOA") || Contains(declared, "DOUB") ||
      Contains(declared, "DECIMAL") || Contains(declared, "NUMERIC"))
    return TFieldType::ftFloat;
  return TFieldType::ftUnknown;
}

TDbField::TDbField(TDbQuery& query, int index, TDbFieldDef def)
    : query_(query), index_(index), def_(std::move(def)) {}

bool TDbField::IsTextField() const {
  switch (def_.data_type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftFixedWideChar:
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftWideMemo:
    case TFieldType::ftGuid: return true;
    default: return false;
  }
}

bool TDbField::IsBlob() const {
  switch (def_.data_type) {
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftGraphic:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftWideMemo: return true;
    default: return false;
  }
}

const Variant& TDbField::Value() const { return query_.CurrentValue(index_); }

void TDbField::SetValue(Variant value) {
  // The one check of declared text widths: every row written goes through
  // here. Refused, never cut: a cut text would leave the cached object and
  // the stored row saying different things without a word.
  if (def_.data_type == TFieldType::ftString && def_.size > 0 && value.VarType() == TVarType::varString) {
    const size_t length = Utf16Length(value.AsString());
    if (length > static_cast<size_t>(def_.size))
      throw ETextTooLongForColumn("The text for column \"" + def_.name + "\" has " +
                                  IntToText(static_cast<int64_t>(length)) + " characters; the column holds " +
                                  IntToText(def_.size));
  }
  query_.SetCurrentValue(index_, std::move(value));
}

bool TDbField::IsNull() const { return Value().IsEmptyOrNull(); }

bool TDbField::AsBoolean() const {
  const Variant& value = Value();
  switch (value.VarType()) {
    case TVarType::varEmpty:
    case TVarType::varNull: return false;
    case TVarType::varBoolean: return value.AsBoolean();
    case TVarType::varInteger: return value.AsInteger() != 0;
    case TVarType::varFloat: return value.AsFloat() != 0.0;
    case TVarType::varCurrency: return value.AsCurrencyUnits() != 0;
    case TVarType::varDateTime: return value.AsDateTime() != 0.0;
    case TVarType::varString: {
      const std::string& text = value.AsString();
      if (SameText(text, "True")) return true;
      if (SameText(text, "False")) return false;
      if (std::optional<int64_t> number = TryTextToInt64(text)) return *number != 0;
      RaiseConvert(text, "boolean value");
    }
  }
  return false;
}

int64_t TDbField::AsLargeInt() const {
  const Variant& value = Value();
  switch (value.VarType()) {
    case TVarType::varEmpty:
    case TVarType::varNull: return 0;
    case TVarType::varBoolean: return value.AsBoolean() ? 1 : 0;
    case TVarType::varInteger: return value.AsInteger();
    case TVarType::varFloat: return RoundToInt64(value.AsFloat(), FloatToText(value.AsFloat()));
    case TVarType::varCurrency: return RoundToInt64(value.AsCurrency(), AsString());
    case TVarType::varDateTime: return static_cast<int64_t>(std::trunc(value.AsDateTime()));
    case TVarType::varString: {
      const std::string& text = value.AsString();
      if (std::optional<int64_t> number = TryTextToInt64(text)) return *number;
      if (std::optional<double> number = TryTextToFloat(text)) return RoundToInt64(*number, text);
      RaiseConvert(text, "integer value");
    }
  }
  return 0;
}

int32_t TDbField::AsInteger() const {
  int64_t value = AsLargeInt();
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    RaiseConvert(IntToText(value), "integer value");
  return static_cast<int32_t>(value);
}

double TDbField::AsFloat() const {
  const Variant& value = Value();
  switch (value.VarType()) {
    case TVarType::varEmpty:
    case TVarType::varNull: return 0.0;
    case TVarType::varBoolean: return value.AsBoolean() ? 1.0 : 0.0;
    case TVarType::varInteger: return static_cast<double>(value.AsInteger());
    case TVarType::varFloat: return value.AsFloat();
    case TVarType::varCurrency: return value.AsCurrency();
    case TVarType::varDateTime: return value.AsDateTime();
    case TVarType::varString: {
      const std::string& text = value.AsString();
      if (std::optional<double> number = TryTextToFloat(text)) return *number;
      RaiseConvert(text, "floating point value");
    }
  }
  return 0.0;
}

double TDbField::AsCurrency() const { return std::round(AsFloat() * 10000.0) / 10000.0; }

TDateTime TDbField::AsDateTime() const {
  const Variant& value = Value();
  switch (value.VarType()) {
    case TVarType::varEmpty:
    case TVarType::varNull: return 0.0;
    case TVarType::varDateTime: return CheckedStoredDateTime(value.AsDateTime());
    case TVarType::varString: {
      const std::string& text = value.AsString();
      TDateTime parsed = 0.0;
      if (TryParseStorageDateTime(text, parsed)) return parsed;
      RaiseConvert(text, "date and time");
    }
    default: return CheckedStoredDateTime(AsFloat());
  }
}

std::string TDbField::AsString() const { return VarToDisplayStr(Value(), ""); }

Variant TDbField::AsVariant() const {
  const Variant& value = Value();
  if (value.IsEmptyOrNull()) return Variant::Null();
  switch (def_.data_type) {
    case TFieldType::ftBoolean: return Variant(AsBoolean());
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: return Variant::DateTime(AsDateTime());
    case TFieldType::ftCurrency: return Variant::Currency(AsCurrency());
    default: return value;
  }
}

bool TDbField::Matches(const Variant& value) const {
  if (value.IsEmptyOrNull()) return IsNull();
  if (IsNull()) return false;
  try {
    switch (value.VarType()) {
      case TVarType::varString: return AsString() == value.AsString();
      case TVarType::varBoolean: return AsBoolean() == value.AsBoolean();
      case TVarType::varInteger: {
        TVarType held = Value().VarType();
        if (held == TVarType::varInteger || held == TVarType::varBoolean) return AsLargeInt() == value.AsInteger();
        return AsFloat() == static_cast<double>(value.AsInteger());
      }
      case TVarType::varFloat: return AsFloat() == value.AsFloat();
      case TVarType::varCurrency: return AsCurrency() == value.AsCurrency();
      case TVarType::varDateTime:
        return std::llround(AsDateTime() * kMillisecondsPerDay) ==
               std::llround(value.AsDateTime() * kMillisecondsPerDay);
      default: return false;
    }
  } catch (const EConvertError&) {
    return false;
  }
}

void TDbField::SetAsBoolean(bool value) { SetValue(Variant(value)); }

void TDbField::SetAsInteger(int64_t value) { SetValue(Variant(value)); }

void TDbField::SetAsFloat(double value) { SetValue(Variant(value)); }

void TDbField::SetAsCurrency(double value) { SetValue(Variant::Currency(value)); }

void TDbField::SetAsDateTime(TDateTime value) { SetValue(Variant::DateTime(value)); }

void TDbField::SetAsString(const std::string& value) { SetValue(Variant(value)); }

void TDbField::SetAsVariant(const Variant& value) {
  SetValue(value.IsEmptyOrNull() ? Variant::Null() : value);
}

void TDbField::Clear() { SetValue(Variant::Null()); }

void TDbField::LoadFromStream(TStream& stream) {
  std::string bytes;
  char buffer[8192];
  while (size_t read = stream.Read(buffer, sizeof buffer)) bytes.append(buffer, read);
  SetValue(Variant(std::move(bytes)));
}

void TDbField::SaveToStream(TStream& stream) const {
  std::string bytes = AsString();
  if (!bytes.empty()) stream.Write(bytes.data(), bytes.size());
}

}  // namespace kuvo
