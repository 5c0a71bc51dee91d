#include "foundation/component.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/collation.h"
#include "foundation/module_info.h"

namespace kuvo {

namespace {

[[noreturn]] void InvalidValue() { throw EReadError("Invalid property value"); }

int64_t IntegerOf(const TStreamValue& value) {
  if (!IsIntegerValueType(value.Type)) InvalidValue();
  return value.Int;
}

// Floats, dates and integers read as a number.
double NumberOf(const TStreamValue& value) {
  if (IsFloatValueType(value.Type) || value.Type == TValueType::vaDate) return value.Float;
  if (IsIntegerValueType(value.Type)) return static_cast<double>(value.Int);
  InvalidValue();
}

// Texts; an identifier reads as its text too (an XML element without type).
const std::string& TextOf(const TStreamValue& value) {
  if (IsStringValueType(value.Type) || value.Type == TValueType::vaIdent) return value.Text;
  InvalidValue();
}

int64_t RoundToUnits(double amount) {
  const double units = std::nearbyint(amount * 10000.0);
  if (!(std::fabs(units) < 9.2e18)) InvalidValue();
  return static_cast<int64_t>(units);
}

void AppendProperties(const TPersistent& object, const std::string& prefix, int depth,
                      std::vector<TStreamProperty>& out) {
  if (depth > kMaxStreamDepth) throw EWriteError("Sub-objects nested too deeply");
  for (const TPropInfo& property : object.Properties()) {
    if (property.IsObject()) {
      if (const TPersistent* sub = property.Object(object))
        AppendProperties(*sub, prefix + property.Name + ".", depth + 1, out);
      continue;
    }
    if (property.Stored && !property.Stored(object)) continue;
    out.push_back({prefix + property.Name, property.Get(object)});
  }
}

}  // namespace

// ---------------------------------------------------------------- TVariantValue

TVariantValue TVariantValue::Null() {
  TVariantValue value;
  value.kind_ = TKind::Null;
  return value;
}

TVariantValue TVariantValue::FromCurrencyUnits(int64_t ten_thousandths) {
  TVariantValue value;
  value.kind_ = TKind::Currency;
  value.int_ = ten_thousandths;
  return value;
}

TVariantValue TVariantValue::DateTime(TDateTime date_time) {
  TVariantValue value;
  value.kind_ = TKind::DateTime;
  value.float_ = date_time;
  return value;
}

const std::string& TVariantValue::AsString() const {
  static const std::string kEmpty;
  return kind_ == TKind::String ? text_ : kEmpty;
}

bool operator==(const TVariantValue& a, const TVariantValue& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case TVariantValue::TKind::Empty:
    case TVariantValue::TKind::Null:
      return true;
    case TVariantValue::TKind::Float:
    case TVariantValue::TKind::DateTime:
      return a.float_ == b.float_;
    case TVariantValue::TKind::String:
      return a.text_ == b.text_;
    default:
      return a.int_ == b.int_;
  }
}

// ---------------------------------------------------------------- codecs

TStreamValue TIntegerCodec::Encode(int32_t value) const { return TStreamValue::Integer(value); }
int32_t TIntegerCodec::Decode(const TStreamValue& value) const {
  const int64_t v = IntegerOf(value);
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) InvalidValue();
  return static_cast<int32_t>(v);
}

TStreamValue TInt64Codec::Encode(int64_t value) const { return TStreamValue::Integer(value); }
int64_t TInt64Codec::Decode(const TStreamValue& value) const { return IntegerOf(value); }

TStreamValue TBooleanCodec::Encode(bool value) const { return TStreamValue::Boolean(value); }
bool TBooleanCodec::Decode(const TStreamValue& value) const {
  if (value.Type == TValueType::vaTrue) return true;
  if (value.Type == TValueType::vaFalse) return false;
  InvalidValue();
}

TStreamValue TEnumCodec::Encode(int value) const {
  if (value < 0 || static_cast<size_t>(value) >= Names.size()) return TStreamValue::Integer(value);
  return TStreamValue::Ident(Names[static_cast<size_t>(value)]);
}
int TEnumCodec::Decode(const TStreamValue& value) const {
  if (value.Type != TValueType::vaIdent) InvalidValue();
  for (size_t i = 0; i < Names.size(); ++i)
    if (SameText(Names[i], value.Text)) return static_cast<int>(i);
  InvalidValue();
}

TStreamValue TSetCodec::Encode(uint64_t value) const {
  TStreamValue out = TStreamValue::OfType(TValueType::vaSet);
  for (size_t i = 0; i < Names.size() && i < 64; ++i)
    if ((value >> i) & 1u) out.Names.push_back(Names[i]);
  return out;
}
uint64_t TSetCodec::Decode(const TStreamValue& value) const {
  if (value.Type != TValueType::vaSet) InvalidValue();
  uint64_t bits = 0;
  for (const std::string& name : value.Names) {
    size_t i = 0;
    while (i < Names.size() && i < 64 && !SameText(Names[i], name)) ++i;
    if (i == Names.size() || i >= 64) InvalidValue();
    bits |= uint64_t{1} << i;
  }
  return bits;
}

TStreamValue TFloatCodec::Encode(double value) const { return TStreamValue::FloatValue(TValueType::vaDouble, value); }
double TFloatCodec::Decode(const TStreamValue& value) const { return NumberOf(value); }

TStreamValue TSingleCodec::Encode(float value) const { return TStreamValue::FloatValue(TValueType::vaSingle, value); }
float TSingleCodec::Decode(const TStreamValue& value) const { return static_cast<float>(NumberOf(value)); }

TStreamValue TCurrencyCodec::Encode(int64_t units) const {
  TStreamValue out = TStreamValue::OfType(TValueType::vaCurrency);
  out.Int = units;
  return out;
}
int64_t TCurrencyCodec::Decode(const TStreamValue& value) const {
  if (value.Type == TValueType::vaCurrency) return value.Int;
  return RoundToUnits(NumberOf(value));
}

TStreamValue TDateTimeCodec::Encode(TDateTime value) const { return TStreamValue::FloatValue(TValueType::vaDate, value); }
TDateTime TDateTimeCodec::Decode(const TStreamValue& value) const { return NumberOf(value); }

TStreamValue TStringCodec::Encode(const std::string& value) const { return TStreamValue::String(value); }
std::string TStringCodec::Decode(const TStreamValue& value) const { return TextOf(value); }

TStreamValue TVariantCodec::Encode(const TVariantValue& value) const {
  switch (value.Kind()) {
    case TVariantValue::TKind::Empty: return TStreamValue::OfType(TValueType::vaNil);
    case TVariantValue::TKind::Null: return TStreamValue::OfType(TValueType::vaNull);
    case TVariantValue::TKind::Boolean: return TStreamValue::Boolean(value.AsBoolean());
    case TVariantValue::TKind::Integer: return TStreamValue::Integer(value.AsInteger());
    case TVariantValue::TKind::Float: return TStreamValue::FloatValue(TValueType::vaDouble, value.AsFloat());
    case TVariantValue::TKind::Currency: return TCurrencyCodec().Encode(value.AsCurrencyUnits());
    case TVariantValue::TKind::DateTime: return TStreamValue::FloatValue(TValueType::vaDate, value.AsDateTime());
    case TVariantValue::TKind::String: return TStreamValue::String(value.AsString());
  }
  return TStreamValue::OfType(TValueType::vaNil);
}
TVariantValue TVariantCodec::Decode(const TStreamValue& value) const {
  switch (value.Type) {
    case TValueType::vaNil: return TVariantValue();
    case TValueType::vaNull: return TVariantValue::Null();
    case TValueType::vaFalse: return TVariantValue(false);
    case TValueType::vaTrue: return TVariantValue(true);
    case TValueType::vaCurrency: return TVariantValue::FromCurrencyUnits(value.Int);
    case TValueType::vaDate: return TVariantValue::DateTime(value.Float);
    default: break;
  }
  if (IsIntegerValueType(value.Type)) return TVariantValue(value.Int);
  if (IsFloatValueType(value.Type)) return TVariantValue(value.Float);
  return TVariantValue(TextOf(value));
}

TStreamValue TBinaryCodec::Encode(const std::string& bytes) const {
  TStreamValue out = TStreamValue::OfType(TValueType::vaBinary);
  out.Text = bytes;
  return out;
}
std::string TBinaryCodec::Decode(const TStreamValue& value) const {
  if (value.Type != TValueType::vaBinary) InvalidValue();
  return value.Text;
}

TStreamValue TStringsCodec::Encode(const std::vector<std::string>& items) const {
  TStreamValue out = TStreamValue::OfType(TValueType::vaList);
  for (const std::string& item : items) out.Items.push_back(TStreamValue::String(item));
  return out;
}
std::vector<std::string> TStringsCodec::Decode(const TStreamValue& value) const {
  if (value.Type != TValueType::vaList) InvalidValue();
  std::vector<std::string> items;
  for (const TStreamValue& item : value.Items) items.push_back(TextOf(item));
  return items;
}

// ---------------------------------------------------------------- properties

TPropList InheritProperties(const TPropList& base, std::vector<TPropInfo> own) {
  TPropList all = base;
  for (TPropInfo& info : own) all.push_back(std::move(info));
  return all;
}

const TPropList& TPersistent::Properties() const {
  static const TPropList& kNone = *new TPropList;
  return kNone;
}

void TPersistent::Assign(const TPersistent& source) { source.AssignTo(*this); }

void TPersistent::AssignTo(TPersistent& dest) const {
  throw EConvertError("Cannot assign a " + ClassName() + " to a " + dest.ClassName());
}

const TPropInfo* FindProperty(const TPersistent& object, std::string_view name) {
  for (const TPropInfo& property : object.Properties())
    if (SameText(property.Name, name)) return &property;
  return nullptr;
}

std::vector<TStreamProperty> WriteProperties(const TPersistent& object) {
  std::vector<TStreamProperty> out;
  AppendProperties(object, "", 0, out);
  return out;
}

void ReadProperty(TPersistent& object, std::string_view name, const TStreamValue& value) {
  TPersistent* target = &object;
  std::string_view rest = name;
  for (int depth = 0;; ++depth) {
    const size_t dot = rest.find('.');
    const TPropInfo* property = FindProperty(*target, rest.substr(0, dot));
    if (property == nullptr || depth > kMaxStreamDepth || (dot != std::string_view::npos && !property->IsObject()))
      throw EReadError("Property " + std::string(name) + " does not exist");
    if (dot == std::string_view::npos) {
      if (property->IsObject()) InvalidValue();
      property->Set(*target, value);
      return;
    }
    target = property->Object(*target);
    if (target == nullptr) InvalidValue();
    rest = rest.substr(dot + 1);
  }
}

size_t ReadPropertiesSkippingErrors(TPersistent& object, const std::vector<TStreamProperty>& properties) {
  size_t skipped = 0;
  for (const TStreamProperty& property : properties) {
    try {
      ReadProperty(object, property.Name, property.Value);
    } catch (const Exception&) {
      // A property the class no longer has, or a value that does not fit:
      // the rest of the object still loads.
      ++skipped;
    }
  }
  return skipped;
}

// ---------------------------------------------------------------- lists

const TPropList& TStringList::ClassProperties() {
  static const TPropList& props = *new TPropList{Property(TStringsCodec{}, "Strings", &TStringList::Strings)};
  return props;
}

void TStringList::Assign(const TPersistent& source) {
  if (const auto* list = dynamic_cast<const TStringList*>(&source)) {
    Strings = list->Strings;
    return;
  }
  TPersistent::Assign(source);
}

TCollection::TCollection(TItemFactory factory) : factory_(std::move(factory)) {}

TCollectionItem& TCollection::Add() {
  items_.push_back(factory_());
  return *items_.back();
}

void TCollection::Assign(const TPersistent& source) {
  const auto* other = dynamic_cast<const TCollection*>(&source);
  if (other == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  if (other == this) return;
  Clear();
  for (size_t i = 0; i < other->Count(); ++i) ReadPropertiesSkippingErrors(Add(), WriteProperties(other->Item(i)));
}

// ---------------------------------------------------------------- TComponent

TComponent::~TComponent() {
  // Deleted directly while owned: the owner forgets it without freeing it.
  if (owner_ != nullptr) {
    auto& siblings = owner_->components_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; });
    if (it != siblings.end()) {
      (void)it->release();
      siblings.erase(it);
    }
    owner_ = nullptr;
  }
  std::vector<TComponent*> notifies = std::move(free_notifies_);
  free_notifies_.clear();
  for (TComponent* other : notifies) {
    auto& list = other->free_notifies_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    other->Notification(this, TOperation::opRemove);
  }
  while (!components_.empty()) {
    std::unique_ptr<TComponent> child = std::move(components_.back());
    components_.pop_back();
    child->owner_ = nullptr;
    child.reset();
  }
}

void TComponent::SetName(std::string_view name) {
  if (owner_ != nullptr && !name.empty()) {
    TComponent* same = owner_->FindComponent(name);
    if (same != nullptr && same != this)
      throw EComponentError("A component named " + std::string(name) + " already exists");
  }
  name_ = std::string(name);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (const auto& component : components_)
    if (SameText(component->name_, name)) return component.get();
  return nullptr;
}

TComponent& TComponent::InsertComponent(std::unique_ptr<TComponent> component) {
  if (!component->name_.empty() && FindComponent(component->name_) != nullptr)
    throw EComponentError("A component named " + component->name_ + " already exists");
  component->owner_ = this;
  components_.push_back(std::move(component));
  return *components_.back();
}

std::unique_ptr<TComponent> TComponent::RemoveComponent(TComponent& component) {
  auto it = std::find_if(components_.begin(), components_.end(),
                         [&component](const auto& c) { return c.get() == &component; });
  if (it == components_.end()) return nullptr;
  std::unique_ptr<TComponent> removed = std::move(*it);
  components_.erase(it);
  removed->owner_ = nullptr;
  return removed;
}

void TComponent::FreeComponent(TComponent* component) {
  if (component != nullptr) RemoveComponent(*component).reset();
}

void TComponent::FreeNotification(TComponent* component) {
  if (component == nullptr || component == this) return;
  if (std::find(free_notifies_.begin(), free_notifies_.end(), component) == free_notifies_.end())
    free_notifies_.push_back(component);
  auto& other = component->free_notifies_;
  if (std::find(other.begin(), other.end(), this) == other.end()) other.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (component == nullptr) return;
  free_notifies_.erase(std::remove(free_notifies_.begin(), free_notifies_.end(), component), free_notifies_.end());
  auto& other = component->free_notifies_;
  other.erase(std::remove(other.begin(), other.end(), this), other.end());
}

void TComponent::GetChildren(const std::function<void(const TComponent&)>&, const TComponent*) const {}

TComponent* TComponent::GetChildOwner() { return nullptr; }

std::unique_ptr<TComponent> TComponent::NewInstance() const {
  std::unique_ptr<TComponent> instance = CreateComponentByClassName(ClassName());
  if (!instance) throw EClassNotFound("Class " + ClassName() + " not found");
  return instance;
}

TUnregisteredComponent::TUnregisteredComponent(TStreamObject streamed) : streamed_(std::move(streamed)) {}

std::unique_ptr<TComponent> TUnregisteredComponent::NewInstance() const {
  TStreamObject empty;
  empty.ClassName = streamed_.ClassName;
  return std::make_unique<TUnregisteredComponent>(std::move(empty));
}

void TUnregisteredComponent::Assign(const TPersistent& source) {
  if (const auto* other = dynamic_cast<const TUnregisteredComponent*>(&source)) {
    streamed_ = other->streamed_;
    return;
  }
  TComponent::Assign(source);
}

// ---------------------------------------------------------------- class registry

void RegisterComponentClassInfo(std::string qualified_name, std::function<std::unique_ptr<TComponent>()> factory) {
  if (const TClassInfo* info = FindClassByName(qualified_name); info && info->QualifiedName() == qualified_name)
    return;
  RegisterClass<TComponent>(std::move(qualified_name), TClassFactory<TComponent>(std::move(factory)));
}

std::unique_ptr<TComponent> CreateComponentByClassName(std::string_view class_name) {
  const TClassInfo* info = FindClassByName(class_name);
  return info != nullptr ? info->Create<TComponent>() : nullptr;
}

}  // namespace kuvo
