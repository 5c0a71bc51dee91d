#include "storage/cached_dataset.h"

#include <cmath>
#include <limits>
#include <optional>

#include "foundation/collation.h"
#include "foundation/number_text.h"

namespace kuvo {

namespace {

[[noreturn]] void RaiseInvalidCast() { throw EInvalidCast("Invalid class typecast"); }

// The number a Variant holds (Booleans as 0 and 1, number texts parsed);
// nullopt for anything else.
std::optional<double> VariantNumber(const Variant& value) {
  switch (value.VarType()) {
    case TVarType::varBoolean: return value.AsBoolean() ? 1.0 : 0.0;
    case TVarType::varInteger: return static_cast<double>(value.AsInteger());
    case TVarType::varFloat: return value.AsFloat();
    case TVarType::varCurrency: return value.AsCurrency();
    case TVarType::varDateTime: return value.AsDateTime();
    case TVarType::varString: return TryTextToFloat(value.AsString());
    default: return std::nullopt;
  }
}

// Variant comparison: no value equals only no value; texts compare exactly;
// a text and a number compare as numbers when the text is one; numbers
// compare by value (integers exactly).
bool VariantEquals(const Variant& a, const Variant& b) {
  if (a.IsEmptyOrNull() || b.IsEmptyOrNull()) return a.IsEmptyOrNull() && b.IsEmptyOrNull();
  const bool a_text = a.VarType() == TVarType::varString;
  const bool b_text = b.VarType() == TVarType::varString;
  if (a_text && b_text) return a.AsString() == b.AsString();
  if (a.IsOrdinal() && b.IsOrdinal()) {
    auto ordinal = [](const Variant& v) {
      return v.VarType() == TVarType::varBoolean ? (v.AsBoolean() ? 1 : 0) : v.AsInteger();
    };
    return ordinal(a) == ordinal(b);
  }
  std::optional<double> x = VariantNumber(a);
  std::optional<double> y = VariantNumber(b);
  return x.has_value() && y.has_value() && *x == *y;
}

int32_t CheckedInt32(int64_t value) {
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    RaiseInvalidCast();
  return static_cast<int32_t>(value);
}

}  // namespace

// ---------------------------------------------------------------- TCachedValue

TCachedValue TCachedValue::Boolean(bool value) {
  TCachedValue v;
  v.kind_ = TKind::vkBoolean;
  v.value_ = value;
  return v;
}

TCachedValue TCachedValue::Currency(double amount) {
  TCachedValue v;
  v.kind_ = TKind::vkCurrency;
  v.value_ = Variant::Currency(amount).AsCurrencyUnits();
  return v;
}

TCachedValue TCachedValue::Float(double value) {
  TCachedValue v;
  v.kind_ = TKind::vkFloat;
  v.value_ = value;
  return v;
}

TCachedValue TCachedValue::Integer(int32_t value) {
  TCachedValue v;
  v.kind_ = TKind::vkInteger;
  v.value_ = value;
  return v;
}

TCachedValue TCachedValue::String(std::string value) {
  TCachedValue v;
  v.kind_ = TKind::vkString;
  v.value_ = std::move(value);
  return v;
}

TCachedValue TCachedValue::FromVariant(Variant value) {
  TCachedValue v;
  v.kind_ = TKind::vkVariant;
  v.value_ = std::move(value);
  return v;
}

TCachedValue TCachedValue::Guid(const TGUID& value) {
  TCachedValue v;
  v.kind_ = TKind::vkGuid;
  v.value_ = value;
  return v;
}

TCachedValue TCachedValue::DateTime(TDateTime value) {
  TCachedValue v;
  v.kind_ = TKind::vkDateTime;
  v.value_ = value;
  return v;
}

bool TCachedValue::HoldsNoValue() const {
  return kind_ == TKind::vkEmpty || (kind_ == TKind::vkVariant && std::get<Variant>(value_).IsEmptyOrNull());
}

bool TCachedValue::AsBoolean() const {
  if (HoldsNoValue()) return false;
  switch (kind_) {
    case TKind::vkBoolean: return std::get<bool>(value_);
    case TKind::vkVariant: {
      const Variant& v = std::get<Variant>(value_);
      if (v.VarType() == TVarType::varBoolean) return v.AsBoolean();
      if (v.VarType() == TVarType::varInteger) return v.AsInteger() != 0;
      if (v.VarType() == TVarType::varString) {
        if (SameText(v.AsString(), "True")) return true;
        if (SameText(v.AsString(), "False")) return false;
      }
      break;
    }
    default: break;
  }
  RaiseInvalidCast();
}

double TCachedValue::AsFloat() const {
  if (HoldsNoValue()) return 0.0;
  switch (kind_) {
    case TKind::vkInteger: return std::get<int32_t>(value_);
    case TKind::vkCurrency: return Variant::FromCurrencyUnits(std::get<int64_t>(value_)).AsCurrency();
    case TKind::vkFloat:
    case TKind::vkDateTime: return std::get<double>(value_);
    case TKind::vkVariant: {
      const Variant& v = std::get<Variant>(value_);
      if (v.VarType() != TVarType::varBoolean)
        if (std::optional<double> number = VariantNumber(v)) return *number;
      break;
    }
    default: break;
  }
  RaiseInvalidCast();
}

double TCachedValue::AsCurrency() const {
  if (kind_ == TKind::vkCurrency) return Variant::FromCurrencyUnits(std::get<int64_t>(value_)).AsCurrency();
  return Variant::Currency(AsFloat()).AsCurrency();
}

TDateTime TCachedValue::AsDateTime() const { return CheckedStoredDateTime(AsFloat()); }

int32_t TCachedValue::AsInteger() const {
  if (HoldsNoValue()) return 0;
  switch (kind_) {
    case TKind::vkInteger: return std::get<int32_t>(value_);
    case TKind::vkVariant: {
      const Variant& v = std::get<Variant>(value_);
      if (v.VarType() == TVarType::varInteger) return CheckedInt32(v.AsInteger());
      if (v.VarType() == TVarType::varBoolean) return v.AsBoolean() ? 1 : 0;
      if (v.VarType() == TVarType::varString)
        if (std::optional<int64_t> number = TryTextToInt64(v.AsString())) return CheckedInt32(*number);
      break;
    }
    default: break;
  }
  RaiseInvalidCast();
}

std::string TCachedValue::AsString() const {
  if (HoldsNoValue()) return std::string();
  switch (kind_) {
    case TKind::vkString: return std::get<std::string>(value_);
    case TKind::vkGuid: return GuidToStr(std::get<TGUID>(value_));
    case TKind::vkVariant: return VarToDisplayStr(std::get<Variant>(value_), "");
    default: RaiseInvalidCast();
  }
}

Variant TCachedValue::AsVariant() const {
  if (HoldsNoValue()) return Variant::Null();
  switch (kind_) {
    case TKind::vkBoolean: return Variant(std::get<bool>(value_));
    case TKind::vkCurrency: return Variant::FromCurrencyUnits(std::get<int64_t>(value_));
    case TKind::vkFloat: return Variant(std::get<double>(value_));
    case TKind::vkInteger: return Variant(std::get<int32_t>(value_));
    case TKind::vkString: return Variant(std::get<std::string>(value_));
    case TKind::vkVariant: return std::get<Variant>(value_);
    case TKind::vkGuid: return Variant(GuidToStr(std::get<TGUID>(value_)));
    case TKind::vkDateTime: return Variant::DateTime(std::get<double>(value_));
    case TKind::vkEmpty: break;
  }
  return Variant::Null();
}

TGUID TCachedValue::AsGuid() const {
  if (HoldsNoValue()) return NullGuid();
  TGUID guid;
  switch (kind_) {
    case TKind::vkGuid: return std::get<TGUID>(value_);
    case TKind::vkString:
      if (TryStrToGuid(std::get<std::string>(value_), guid)) return guid;
      break;
    case TKind::vkVariant: {
      const Variant& v = std::get<Variant>(value_);
      if (v.VarType() == TVarType::varString && TryStrToGuid(v.AsString(), guid)) return guid;
      break;
    }
    default: break;
  }
  RaiseInvalidCast();
}

// ---------------------------------------------------------------- row store

const TCachedValue& TCachedDatasetWrapper::GetValue(int32_t field_id) const {
  auto found = values_.find(field_id);
  if (found == values_.end()) throw EListError("Item not found");
  return found->second;
}

void TCachedDatasetWrapper::SetValue(int32_t field_id, TCachedValue value) {
  values_[field_id] = std::move(value);
}

bool TCachedDatasetWrapper::Matches(const IDataFieldConstraint& link) const {
  auto found = values_.find(link.GetFieldId());
  return found != values_.end() && VariantEquals(found->second.AsVariant(), link.GetValue());
}

bool TCachedDatasetWrapper::Locate(const IDataFieldConstraint& constraint) {
  const auto* combined = dynamic_cast<const IDataFieldCombinedConstraint*>(&constraint);
  if (combined == nullptr) return Matches(constraint);
  // The combined constraint stands for its First; a First that is itself a
  // chain is matched as one.
  const auto* concrete = dynamic_cast<const TDataFieldCombinedConstraint*>(combined);
  const bool first = concrete != nullptr && concrete->GetFirst() != nullptr ? Locate(*concrete->GetFirst())
                                                                            : Matches(constraint);
  IDataFieldConstraintPtr second = combined->GetSecond();
  if (combined->GetJoinKind() == TConstraintJoinKind::jkOr)
    return first || (second != nullptr && Locate(*second));
  return first && (second == nullptr || Locate(*second));
}

void TCachedDatasetWrapper::DeleteRows(const IDataFieldConstraint* constraint) {
  if (constraint != nullptr && !Locate(*constraint)) return;
  for (auto& entry : values_) entry.second = TCachedValue();
}

// ---------------------------------------------------------------- typed access

bool TCachedDatasetWrapper::GetAsBoolean(int32_t field_id) { return GetValue(field_id).AsBoolean(); }

void TCachedDatasetWrapper::SetAsBoolean(int32_t field_id, bool value) {
  SetValue(field_id, TCachedValue::Boolean(value));
}

double TCachedDatasetWrapper::GetAsCurrency(int32_t field_id) { return GetValue(field_id).AsCurrency(); }

void TCachedDatasetWrapper::SetAsCurrency(int32_t field_id, double value) {
  SetValue(field_id, TCachedValue::Currency(value));
}

TDateTime TCachedDatasetWrapper::GetAsDateTime(int32_t field_id) {
  return TVxDateTime::UtcToLocal(GetValue(field_id).AsDateTime());
}

void TCachedDatasetWrapper::SetAsDateTime(int32_t field_id, TDateTime value) {
  SetValue(field_id, TCachedValue::DateTime(TVxDateTime::LocalToUtc(value)));
}

double TCachedDatasetWrapper::GetAsFloat(int32_t field_id) { return GetValue(field_id).AsFloat(); }

void TCachedDatasetWrapper::SetAsFloat(int32_t field_id, double value) {
  SetValue(field_id, TCachedValue::Float(value));
}

int32_t TCachedDatasetWrapper::GetAsInteger(int32_t field_id) { return GetValue(field_id).AsInteger(); }

void TCachedDatasetWrapper::SetAsInteger(int32_t field_id, int32_t value) {
  SetValue(field_id, TCachedValue::Integer(value));
}

std::string TCachedDatasetWrapper::GetAsString(int32_t field_id) { return GetValue(field_id).AsString(); }

void TCachedDatasetWrapper::SetAsString(int32_t field_id, const std::string& value) {
  SetValue(field_id, TCachedValue::String(value));
}

Variant TCachedDatasetWrapper::GetAsVariant(int32_t field_id) { return GetValue(field_id).AsVariant(); }

void TCachedDatasetWrapper::SetAsVariant(int32_t field_id, const Variant& value) {
  SetValue(field_id, TCachedValue::FromVariant(value));
}

TGUID TCachedDatasetWrapper::GetAsGuid(int32_t field_id) { return GetValue(field_id).AsGuid(); }

void TCachedDatasetWrapper::SetAsGuid(int32_t field_id, const TGUID& value) {
  SetValue(field_id, TCachedValue::Guid(value));
}

// ---------------------------------------------------------------- blobs

void TCachedDatasetWrapper::ReadBlobToStream(int32_t, TStream&) {
  throw ENotImplemented("Reading as stream is currently not supported");
}

void TCachedDatasetWrapper::WriteBlobFromStream(int32_t, TStream&) {
  throw ENotImplemented("Writing as stream is currently not supported");
}

void TCachedDatasetWrapper::ReadBlobToFile(int32_t, const std::string&) {
  throw ENotImplemented("Reading from file is currently not supported");
}

void TCachedDatasetWrapper::WriteBlobFromFile(int32_t, const std::string&) {
  throw ENotImplemented("Writing from file is currently not supported");
}

}  // namespace kuvo
