#include "model/core/field_description.h"

#include <cassert>

#include "foundation/json_adapter.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "model/core/model_utils.h"
#include "storage/dataset_wrapper.h"
#include "storage/variant.h"

namespace kuvo {

namespace {

// A GUID text, or the field's default when the text is no GUID.
TFieldValue GuidOrDefault(std::string_view text, const TFieldInfo& field) {
  TGUID guid;
  if (TryStrToGuid(TrimWhite(text), guid)) return TFieldValue::OfGuid(guid);
  return field.GetDefault();
}

// The value of a kind from its plain text (array elements written as text).
TFieldValue ValueOfText(const std::string& text, const TFieldInfo& field) {
  switch (field.Kind) {
    case TFieldKind::fkInteger: {
      const std::optional<int32_t> n = TryTextToInt(text);
      return n ? field.Checked(TFieldValue::OfInt(*n)) : field.GetDefault();
    }
    case TFieldKind::fkFloat: {
      const std::optional<double> d = TryTextToFloat(text);
      return d ? TFieldValue::OfFloat(*d) : field.GetDefault();
    }
    case TFieldKind::fkString:
      return TFieldValue::OfText(text);
    case TFieldKind::fkBoolean:
      return TFieldValue::OfBool(SameText(text, "true") || text == "1");
    case TFieldKind::fkGuid:
      return GuidOrDefault(text, field);
    case TFieldKind::fkDateTime:
      break;
  }
  return field.GetDefault();
}

}  // namespace

TFieldValue ZeroFieldValue(TFieldKind /*kind*/) { return TFieldValue{}; }

std::string FieldValueText(TFieldKind kind, const TFieldValue& value) {
  switch (kind) {
    case TFieldKind::fkInteger:
      return IntToText(value.Int);
    case TFieldKind::fkFloat:
      return FloatToText(value.Float);
    case TFieldKind::fkString:
      return value.Text;
    case TFieldKind::fkBoolean:
      return value.Int != 0 ? "True" : "False";
    case TFieldKind::fkGuid:
      return GuidToStr(value.Guid);
    case TFieldKind::fkDateTime:
      return DateTimeToStorageText(value.Float);
  }
  return {};
}

TFieldValue TFieldInfo::GetDefault() const { return DefaultFn != nullptr ? DefaultFn() : ZeroFieldValue(Kind); }

TFieldValue TFieldInfo::Checked(TFieldValue value) const {
  if (HasRange && (value.Int < RangeMin || value.Int > RangeMax)) return GetDefault();
  return value;
}

bool TFieldInfo::SameValue(const TFieldValue& a, const TFieldValue& b) const {
  if (CompareTolerance && Kind == TFieldKind::fkFloat) return SameValues(a.Float, b.Float);
  return a == b;
}

int32_t TFieldInfo::ColumnId(std::span<const int32_t> role_ids) const {
  if (RowColumn.FieldId > 0) return RowColumn.FieldId;
  if (RowColumn.Role < 0) return 0;
  const auto role = static_cast<size_t>(RowColumn.Role);
  assert(role < role_ids.size() && "a common column needs the class's field ids");
  return role < role_ids.size() ? role_ids[role] : 0;
}

namespace field_io {

void WriteJson(TJSONObjectSOAdapter& adapter, const TFieldInfo& field, const TFieldValue& value) {
  const std::string_view key = field.JsonKey;
  if (field.JsonShape == TJsonShape::jsArrayOfOne) {
    TJSONArraySOAdapter* array = adapter.AddArray(key);
    if (field.Kind == TFieldKind::fkGuid)
      array->AddGuid(value.Guid);
    else
      array->AddString(FieldValueText(field.Kind, value));
    return;
  }
  switch (field.Kind) {
    case TFieldKind::fkInteger:
      adapter.SetInteger(key, static_cast<int32_t>(value.Int));
      break;
    case TFieldKind::fkFloat:
      adapter.SetDouble(key, value.Float);
      break;
    case TFieldKind::fkString:
      adapter.SetString(key, value.Text);
      break;
    case TFieldKind::fkBoolean:
      adapter.SetBoolean(key, value.Int != 0);
      break;
    case TFieldKind::fkGuid:
      adapter.SetGuid(key, value.Guid);
      break;
    case TFieldKind::fkDateTime:
      adapter.SetDateTime(key, value.Float);
      break;
  }
}

TFieldValue ReadJson(TJSONObjectSOAdapter& adapter, const TFieldInfo& field) {
  const std::string_view key = field.JsonKey;
  if (field.JsonShape == TJsonShape::jsArrayOfOne) {
    TJSONArraySOAdapter* array = adapter.GetArray(key);
    if (array == nullptr || array->Count() == 0) return field.GetDefault();
    TJSONObjectSOAdapter* first = array->GetItem(0);
    if (field.Kind == TFieldKind::fkGuid) return TFieldValue::OfGuid(first->AsGuid());
    return ValueOfText(first->AsString(), field);
  }
  const TFieldValue def = field.GetDefault();
  switch (field.Kind) {
    case TFieldKind::fkInteger:
      return field.Checked(TFieldValue::OfInt(adapter.GetInteger(key, static_cast<int32_t>(def.Int))));
    case TFieldKind::fkFloat:
      return TFieldValue::OfFloat(adapter.GetDouble(key, def.Float));
    case TFieldKind::fkString:
      return TFieldValue::OfText(adapter.GetString(key, def.Text));
    case TFieldKind::fkBoolean:
      return TFieldValue::OfBool(adapter.GetBoolean(key, def.Int != 0));
    case TFieldKind::fkGuid:
      return TFieldValue::OfGuid(adapter.GetGuid(key, def.Guid));
    case TFieldKind::fkDateTime:
      return TFieldValue::OfFloat(adapter.GetDateTime(key, def.Float));
  }
  return def;
}

void WriteRow(IDataSet& dataset, int32_t field_id, const TFieldInfo& field, const TFieldValue& value) {
  switch (field.Kind) {
    case TFieldKind::fkInteger:
      dataset.SetAsInteger(field_id, static_cast<int32_t>(value.Int));
      break;
    case TFieldKind::fkFloat:
      dataset.SetAsFloat(field_id, value.Float);
      break;
    case TFieldKind::fkString:
      dataset.SetAsString(field_id, value.Text);
      break;
    case TFieldKind::fkBoolean:
      dataset.SetAsBoolean(field_id, value.Int != 0);
      break;
    case TFieldKind::fkGuid:
      dataset.SetAsGuid(field_id, value.Guid);
      break;
    case TFieldKind::fkDateTime:
      dataset.SetAsDateTime(field_id, value.Float);
      break;
  }
}

TFieldValue ReadRow(IDataSet& dataset, int32_t field_id, const TFieldInfo& field) {
  switch (field.Kind) {
    case TFieldKind::fkInteger:
      return field.Checked(TFieldValue::OfInt(dataset.GetAsInteger(field_id)));
    case TFieldKind::fkFloat:
      return TFieldValue::OfFloat(dataset.GetAsFloat(field_id));
    case TFieldKind::fkString:
      return TFieldValue::OfText(dataset.GetAsString(field_id));
    case TFieldKind::fkBoolean:
      return TFieldValue::OfBool(dataset.GetAsBoolean(field_id));
    case TFieldKind::fkGuid:
      return GuidOrDefault(dataset.GetAsString(field_id), field);
    case TFieldKind::fkDateTime:
      return TFieldValue::OfFloat(dataset.GetAsDateTime(field_id));
  }
  return field.GetDefault();
}

std::string StreamText(const TFieldInfo& field, const TFieldValue& value) {
  switch (field.Kind) {
    case TFieldKind::fkInteger:
      return IntToText(value.Int);
    case TFieldKind::fkFloat:
      return FloatToText(value.Float);
    case TFieldKind::fkString:
      return QuoteField(value.Text);
    case TFieldKind::fkBoolean:
      return BoolToField(value.Int != 0);
    case TFieldKind::fkGuid:
      return QuoteField(GuidToStr(value.Guid));
    case TFieldKind::fkDateTime:
      return DateTimeToField(value.Float);
  }
  return {};
}

TFieldValue ReadStream(std::string_view line, size_t& pos, const TFieldInfo& field) {
  switch (field.Kind) {
    case TFieldKind::fkInteger:
      return field.Checked(TFieldValue::OfInt(GetNextIntField(line, pos)));
    case TFieldKind::fkFloat:
      return TFieldValue::OfFloat(GetNextFloatField(line, pos));
    case TFieldKind::fkString:
      return TFieldValue::OfText(GetNextField(line, pos));
    case TFieldKind::fkBoolean:
      return TFieldValue::OfBool(GetNextBoolField(line, pos));
    case TFieldKind::fkGuid: {
      const std::optional<TGUID> guid = TryGetNextGuidField(line, pos);
      return guid ? TFieldValue::OfGuid(*guid) : field.GetDefault();
    }
    case TFieldKind::fkDateTime:
      return TFieldValue::OfFloat(GetNextDateTimeField(line, pos));
  }
  return field.GetDefault();
}

}  // namespace field_io

}  // namespace kuvo
