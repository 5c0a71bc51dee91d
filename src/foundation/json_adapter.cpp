#include "foundation/json_adapter.h"

#include <utility>

#include "foundation/collation.h"
#include "foundation/date_text.h"
#include "foundation/number_text.h"

namespace kuvo {

namespace {

// The member under `path`, or nothing when it is missing or `object` is no
// JSON object.
TJsonValue Member(const TJsonValue& object, std::string_view path) {
  if (!object || object.Kind() != TJsonKind::Object) return TJsonValue();
  return object.Get(path);
}

TGUID TextToGuid(const std::string& text) { return StrToGuid(NormalizeGuidText(text)); }

void CheckArray(const TJsonValue& value) {
  if (!value || value.Kind() != TJsonKind::Array) {
    throw EInvalidOperation("Cannot append: the JSON value is not an array");
  }
}

}  // namespace

// --- TJSONValueSOAdapter ---

TJSONValueSOAdapter::TJSONValueSOAdapter(TJsonValue value) : value_(std::move(value)) {}

TJSONValueSOAdapter::~TJSONValueSOAdapter() = default;

std::string TJSONValueSOAdapter::AsString() const {
  if (!value_) return std::string();
  switch (value_.Kind()) {
    case TJsonKind::String:
      return value_.AsString();
    case TJsonKind::Null:
      return std::string();
    default:
      return value_.Dump(-1, /*ascii=*/false);
  }
}

// --- registries ---

TJSONValueSOAdapter* TOwnedElements::Find(std::string_view path) const {
  auto it = elements_.find(FoldCase(path));
  return it == elements_.end() ? nullptr : it->second.get();
}

TJSONValueSOAdapter* TOwnedElements::Add(std::string_view path,
                                         std::unique_ptr<TJSONValueSOAdapter> adapter) {
  auto [it, inserted] = elements_.try_emplace(FoldCase(path));
  if (!inserted) {
    throw EJSONAdapterError("duplicate: path \"" + std::string(path) + "\" already exists");
  }
  it->second = std::move(adapter);
  return it->second.get();
}

TJSONObjectSOAdapter* TOwnedArrayElements::Find(int32_t index) const {
  auto it = elements_.find(index);
  return it == elements_.end() ? nullptr : it->second.get();
}

TJSONObjectSOAdapter* TOwnedArrayElements::Add(int32_t index,
                                               std::unique_ptr<TJSONObjectSOAdapter> adapter) {
  auto [it, inserted] = elements_.try_emplace(index);
  if (!inserted) throw EJSONAdapterError("duplicate add at index " + IntToText(index));
  it->second = std::move(adapter);
  return it->second.get();
}

// --- TJSONObjectSOAdapter ---

TJSONObjectSOAdapter::TJSONObjectSOAdapter() : TJSONValueSOAdapter(TJsonValue::NewObject()) {}

TJSONObjectSOAdapter::TJSONObjectSOAdapter(TJsonValue value) : TJSONValueSOAdapter(std::move(value)) {}

TJSONObjectSOAdapter::~TJSONObjectSOAdapter() = default;

std::unique_ptr<TJSONObjectSOAdapter> TJSONObjectSOAdapter::Create() {
  return std::make_unique<TJSONObjectSOAdapter>();
}

std::unique_ptr<TJSONObjectSOAdapter> TJSONObjectSOAdapter::CreateFrom(TJsonValue value) {
  return std::make_unique<TJSONObjectSOAdapter>(std::move(value));
}

std::string TJSONObjectSOAdapter::GetString(std::string_view path, std::string_view def) const {
  TJsonValue v = Member(value_, path);
  if (v && v.Kind() == TJsonKind::String) return v.AsString();
  return std::string(def);
}

bool TJSONObjectSOAdapter::GetBoolean(std::string_view path, bool def) const {
  TJsonValue v = Member(value_, path);
  if (v && v.Kind() == TJsonKind::Boolean) return v.AsBoolean();
  return def;
}

int32_t TJSONObjectSOAdapter::GetInteger(std::string_view path, int32_t def) const {
  TJsonValue v = Member(value_, path);
  if (v && v.Kind() == TJsonKind::Integer) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v.AsInteger())));
  }
  return def;
}

double TJSONObjectSOAdapter::GetDouble(std::string_view path, double def) const {
  TJsonValue v = Member(value_, path);
  if (v && (v.Kind() == TJsonKind::Double || v.Kind() == TJsonKind::Integer)) return v.AsDouble();
  return def;
}

TGUID TJSONObjectSOAdapter::GetGuid(std::string_view path, const TGUID& def) const {
  return TextToGuid(GetString(path, GuidToStr(def)));
}

TDateTime TJSONObjectSOAdapter::GetDateTime(std::string_view path, TDateTime def) const {
  return Iso8601ToDateTime(GetString(path, DateTimeToIso8601(def)));
}

TJSONObjectSOAdapter* TJSONObjectSOAdapter::GetObject(std::string_view path, TJSONObjectSOAdapter* def) {
  if (TJSONValueSOAdapter* known = children_.Find(path)) {
    auto* object = dynamic_cast<TJSONObjectSOAdapter*>(known);
    if (!object) throw EInvalidCast("Invalid class typecast");
    return object;
  }
  TJsonValue v = Member(value_, path);
  if (v && v.Kind() == TJsonKind::Object) {
    return static_cast<TJSONObjectSOAdapter*>(
        children_.Add(path, std::make_unique<TJSONObjectSOAdapter>(std::move(v))));
  }
  return def;
}

TJSONArraySOAdapter* TJSONObjectSOAdapter::GetArray(std::string_view path, TJSONArraySOAdapter* def) {
  if (TJSONValueSOAdapter* known = children_.Find(path)) {
    auto* array = dynamic_cast<TJSONArraySOAdapter*>(known);
    if (!array) throw EJSONAdapterError("not an array");
    return array;
  }
  TJsonValue v = Member(value_, path);
  if (v && v.Kind() == TJsonKind::Array) {
    return static_cast<TJSONArraySOAdapter*>(
        children_.Add(path, std::make_unique<TJSONArraySOAdapter>(std::move(v))));
  }
  return def;
}

void TJSONObjectSOAdapter::Put(std::string_view path, TJsonValue value) {
  if (!value_ || value_.Kind() != TJsonKind::Object) {
    throw EInvalidOperation("Cannot set \"" + std::string(path) + "\": the JSON value is not an object");
  }
  value_.Put(path, std::move(value));
}

void TJSONObjectSOAdapter::SetString(std::string_view path, std::string_view text) {
  Put(path, TJsonValue::NewString(std::string(text)));
}

void TJSONObjectSOAdapter::SetBoolean(std::string_view path, bool value) {
  Put(path, TJsonValue::NewBoolean(value));
}

void TJSONObjectSOAdapter::SetInteger(std::string_view path, int32_t value) {
  Put(path, TJsonValue::NewInteger(value));
}

void TJSONObjectSOAdapter::SetDouble(std::string_view path, double value) {
  Put(path, TJsonValue::NewDouble(value));
}

void TJSONObjectSOAdapter::SetGuid(std::string_view path, const TGUID& value) {
  Put(path, TJsonValue::NewString(GuidToStr(value)));
}

void TJSONObjectSOAdapter::SetDateTime(std::string_view path, TDateTime local) {
  Put(path, TJsonValue::NewString(DateTimeToIso8601(local)));
}

void TJSONObjectSOAdapter::SetNull(std::string_view path) { Put(path, TJsonValue::NewNull()); }

TJSONObjectSOAdapter* TJSONObjectSOAdapter::SetObject(std::string_view path,
                                                      std::unique_ptr<TJSONObjectSOAdapter> adapter) {
  Put(path, adapter->Value());
  return static_cast<TJSONObjectSOAdapter*>(children_.Add(path, std::move(adapter)));
}

TJSONObjectSOAdapter* TJSONObjectSOAdapter::AddObject(std::string_view path) {
  return SetObject(path, std::make_unique<TJSONObjectSOAdapter>());
}

TJSONArraySOAdapter* TJSONObjectSOAdapter::AddArray(std::string_view path) {
  Put(path, TJsonValue::NewArray());
  return GetArray(path, nullptr);
}

TGUID TJSONObjectSOAdapter::AsGuid() const { return TextToGuid(AsString()); }

std::string TJSONObjectSOAdapter::AsJSON() const { return value_.Dump(-1, /*ascii=*/true); }

// --- TJSONArraySOAdapter ---

TJSONArraySOAdapter::TJSONArraySOAdapter() : TJSONValueSOAdapter(TJsonValue::NewArray()) {}

TJSONArraySOAdapter::TJSONArraySOAdapter(TJsonValue value) : TJSONValueSOAdapter(std::move(value)) {}

TJSONArraySOAdapter::~TJSONArraySOAdapter() = default;

std::unique_ptr<TJSONArraySOAdapter> TJSONArraySOAdapter::Create(TJsonValue value) {
  return std::make_unique<TJSONArraySOAdapter>(std::move(value));
}

int32_t TJSONArraySOAdapter::Count() const {
  return value_ && value_.Kind() == TJsonKind::Array ? static_cast<int32_t>(value_.Count()) : 0;
}

TJSONObjectSOAdapter* TJSONArraySOAdapter::GetItem(int32_t index) {
  if (TJSONObjectSOAdapter* known = elements_.Find(index)) return known;
  if (index < 0 || index >= Count()) return nullptr;
  return elements_.Add(index, std::make_unique<TJSONObjectSOAdapter>(value_.Item(static_cast<size_t>(index))));
}

int32_t TJSONArraySOAdapter::AddString(std::string_view text) {
  CheckArray(value_);
  value_.Append(TJsonValue::NewString(std::string(text)));
  return Count() - 1;
}

void TJSONArraySOAdapter::AddGuid(const TGUID& value) {
  CheckArray(value_);
  value_.Append(TJsonValue::NewString(GuidToStr(value)));
}

TJSONObjectSOAdapter* TJSONArraySOAdapter::AppendObject(std::unique_ptr<TJSONObjectSOAdapter> adapter) {
  CheckArray(value_);
  value_.Append(adapter->Value());
  return elements_.Add(Count() - 1, std::move(adapter));
}

TJSONObjectSOAdapter* TJSONArraySOAdapter::AddObject() {
  return AppendObject(std::make_unique<TJSONObjectSOAdapter>());
}

std::string TJSONArraySOAdapter::AsJSON() const { return value_.Dump(-1, /*ascii=*/true); }

// --- parsing ---

std::unique_ptr<TJSONValueSOAdapter> ParseJSONValue(std::string_view text) {
  TJsonValue value = TJsonValue::Parse(text);
  if (!value) return nullptr;
  switch (value.Kind()) {
    case TJsonKind::Array:
      return std::make_unique<TJSONArraySOAdapter>(std::move(value));
    case TJsonKind::Object:
      return std::make_unique<TJSONObjectSOAdapter>(std::move(value));
    default:
      throw EJSONAdapterError("unhandled type when parsing " + std::string(text));
  }
}

}  // namespace kuvo
