// Components: the small reflection that settings objects are built on.
//
// A `TPersistent` publishes properties: a per-class table of `TPropInfo`
// (name, how to read and write the value in the component stream's value
// kinds, when the value is stored), built once with the builders below:
//
//   const TPropList& TFormOptions::Properties() const {
//     static const TPropList& props = *new TPropList{
//         Property(TIntegerCodec{}, "Top", &TFormOptions::Top, -1),
//         Property(TEnumCodec{{"wsNormal", "wsMinimized", "wsMaximized"}}, "State", &TFormOptions::State, 0)};
//     return props;
//   }
//
// The tables are never destroyed: the settings are written at program end,
// and a table built after the options store would otherwise be destroyed
// before the store saves its objects.
//
// A class that adds to its base's properties lists them after the base's
// (`InheritProperties`).
//
// Stored-when rules: a property built with a default is stored only when
// its value differs from it. Without one, integers, Booleans, enumerations
// and sets are always stored, while texts, floats, currency, dates,
// Variants, binary data and string lists are stored when not empty or 0.
// `StoredWhen` adds a condition of the class's own.
//
// A `TComponent` adds a name, an owner that owns it, owned components (in
// ownership order) and free notification. What a component streams as its
// children is decided by `GetChildren` (none by default). Component names
// are compared without regard to case; siblings have distinct names.
//
// Classes that the streaming reader must create by name are registered with
// `RegisterComponentClass` (module_info.h's class registry).
//
// Ownership: an owner destroys its owned components, last first, when it is
// destroyed; `FreeComponent` destroys one earlier and `RemoveComponent`
// hands it back (a component deleted directly leaves its owner first).
// Pointers handed out (Owner, Components, FindComponent) stay valid while
// the component is owned.
// Threads: a component tree is used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/component_stream.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"

namespace kuvo {

// A component operation that the component's state forbids (a duplicate
// name among the owner's components).
KUVO_DECLARE_EXCEPTION(EComponentError, Exception);
// A streamed class that is not registered: "Class %s not found".
KUVO_DECLARE_EXCEPTION(EClassNotFound, EStreamError);

// ---------------------------------------------------------------- TVariantValue

// The value of a Variant property: empty (never set), Null, a Boolean, an
// integer (64-bit), a float, a currency amount (in ten-thousandths), a
// date-time or a text. Empty and Null are distinct.
class TVariantValue {
 public:
  enum class TKind : uint8_t { Empty, Null, Boolean, Integer, Float, Currency, DateTime, String };

  TVariantValue() = default;
  TVariantValue(bool value) : kind_(TKind::Boolean), int_(value ? 1 : 0) {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  TVariantValue(T value) : kind_(TKind::Integer), int_(static_cast<int64_t>(value)) {}
  TVariantValue(double value) : kind_(TKind::Float), float_(value) {}
  TVariantValue(const char* text) : kind_(TKind::String), text_(text) {}
  TVariantValue(std::string text) : kind_(TKind::String), text_(std::move(text)) {}
  TVariantValue(std::string_view text) : kind_(TKind::String), text_(text) {}

  static TVariantValue Null();
  static TVariantValue FromCurrencyUnits(int64_t ten_thousandths);
  static TVariantValue DateTime(TDateTime value);

  TKind Kind() const { return kind_; }
  bool IsEmpty() const { return kind_ == TKind::Empty; }
  bool IsNull() const { return kind_ == TKind::Null; }
  bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }

  // The held value of that kind; another kind gives the zero of the asked
  // kind (false, 0, 0.0, ""), never a conversion.
  bool AsBoolean() const { return kind_ == TKind::Boolean && int_ != 0; }
  int64_t AsInteger() const { return kind_ == TKind::Integer ? int_ : 0; }
  double AsFloat() const { return kind_ == TKind::Float ? float_ : 0.0; }
  int64_t AsCurrencyUnits() const { return kind_ == TKind::Currency ? int_ : 0; }
  TDateTime AsDateTime() const { return kind_ == TKind::DateTime ? float_ : 0.0; }
  const std::string& AsString() const;

  // Same kind and same value.
  friend bool operator==(const TVariantValue& a, const TVariantValue& b);

 private:
  TKind kind_ = TKind::Empty;
  int64_t int_ = 0;
  double float_ = 0.0;
  std::string text_;
};

// ---------------------------------------------------------------- properties

class TPersistent;

struct TPropInfo {
  std::string Name;
  // A value property: its value in the stream's kinds, and back. Set raises
  // EReadError "Invalid property value" for a value that does not fit.
  std::function<TStreamValue(const TPersistent&)> Get;
  std::function<void(TPersistent&, const TStreamValue&)> Set;
  // A sub-object property (written as its own properties, "Name.Sub").
  std::function<TPersistent*(const TPersistent&)> Object;
  // Whether the value is written; empty: always.
  std::function<bool(const TPersistent&)> Stored;

  bool IsObject() const { return static_cast<bool>(Object); }

  // Adds a condition of the class: the property is stored only when it holds too.
  template <class C>
  TPropInfo StoredWhen(bool (C::*condition)() const) && {
    auto before = std::move(Stored);
    Stored = [before, condition](const TPersistent& object) {
      return (!before || before(object)) && (static_cast<const C&>(object).*condition)();
    };
    return std::move(*this);
  }
};
using TPropList = std::vector<TPropInfo>;

// The base class's table followed by the class's own properties.
TPropList InheritProperties(const TPropList& base, std::vector<TPropInfo> own);

// Codecs: how a C++ value is written as a stream value and read back.
// Decode raises EReadError "Invalid property value" for a kind that does not
// fit. kZeroDefault: stored only when not zero/empty unless a default is given.
struct TIntegerCodec {
  using Type = int32_t;
  static constexpr bool kZeroDefault = false;
  TStreamValue Encode(int32_t value) const;
  int32_t Decode(const TStreamValue& value) const;
};
struct TInt64Codec {
  using Type = int64_t;
  static constexpr bool kZeroDefault = false;
  TStreamValue Encode(int64_t value) const;
  int64_t Decode(const TStreamValue& value) const;
};
struct TBooleanCodec {
  using Type = bool;
  static constexpr bool kZeroDefault = false;
  TStreamValue Encode(bool value) const;
  bool Decode(const TStreamValue& value) const;
};
// An enumeration by its identifiers, in ordinal order.
struct TEnumCodec {
  using Type = int;
  static constexpr bool kZeroDefault = false;
  std::vector<std::string> Names;
  TStreamValue Encode(int value) const;
  int Decode(const TStreamValue& value) const;
};
// A set of an enumeration's identifiers, bit i for Names[i].
struct TSetCodec {
  using Type = uint64_t;
  static constexpr bool kZeroDefault = false;
  std::vector<std::string> Names;
  TStreamValue Encode(uint64_t value) const;
  uint64_t Decode(const TStreamValue& value) const;
};
struct TFloatCodec {  // a double, written as "double"
  using Type = double;
  static constexpr bool kZeroDefault = true;
  TStreamValue Encode(double value) const;
  double Decode(const TStreamValue& value) const;
};
struct TSingleCodec {
  using Type = float;
  static constexpr bool kZeroDefault = true;
  TStreamValue Encode(float value) const;
  float Decode(const TStreamValue& value) const;
};
struct TCurrencyCodec {  // ten-thousandths
  using Type = int64_t;
  static constexpr bool kZeroDefault = true;
  TStreamValue Encode(int64_t units) const;
  int64_t Decode(const TStreamValue& value) const;
};
struct TDateTimeCodec {
  using Type = TDateTime;
  static constexpr bool kZeroDefault = true;
  TStreamValue Encode(TDateTime value) const;
  TDateTime Decode(const TStreamValue& value) const;
};
struct TStringCodec {
  using Type = std::string;
  static constexpr bool kZeroDefault = true;
  TStreamValue Encode(const std::string& value) const;
  std::string Decode(const TStreamValue& value) const;
};
struct TVariantCodec {
  using Type = TVariantValue;
  static constexpr bool kZeroDefault = true;
  TStreamValue Encode(const TVariantValue& value) const;
  TVariantValue Decode(const TStreamValue& value) const;
};
struct TBinaryCodec {  // raw bytes
  using Type = std::string;
  static constexpr bool kZeroDefault = true;
  TStreamValue Encode(const std::string& bytes) const;
  std::string Decode(const TStreamValue& value) const;
};
struct TStringsCodec {  // a list of texts
  using Type = std::vector<std::string>;
  static constexpr bool kZeroDefault = true;
  TStreamValue Encode(const std::vector<std::string>& items) const;
  std::vector<std::string> Decode(const TStreamValue& value) const;
};

namespace component_internal {

template <class C, class Codec, class Getter, class Setter>
TPropInfo MakeProperty(std::string name, Codec codec, Getter get, Setter set,
                       std::optional<typename Codec::Type> def) {
  static_assert(std::is_base_of_v<TPersistent, C>);
  TPropInfo info;
  info.Name = std::move(name);
  info.Get = [codec, get](const TPersistent& object) { return codec.Encode(get(static_cast<const C&>(object))); };
  info.Set = [codec, set](TPersistent& object, const TStreamValue& value) {
    set(static_cast<C&>(object), codec.Decode(value));
  };
  if (def || Codec::kZeroDefault) {
    typename Codec::Type stored_default = def ? *def : typename Codec::Type{};
    info.Stored = [get, stored_default](const TPersistent& object) {
      return !(get(static_cast<const C&>(object)) == stored_default);
    };
  }
  return info;
}

}  // namespace component_internal

// A property over a field of the class.
template <class Codec, class C, class T>
TPropInfo Property(Codec codec, std::string name, T C::*field,
                   std::optional<typename Codec::Type> def = std::nullopt) {
  return component_internal::MakeProperty<C>(
      std::move(name), std::move(codec), [field](const C& object) -> typename Codec::Type { return static_cast<typename Codec::Type>(object.*field); },
      [field](C& object, typename Codec::Type value) { object.*field = static_cast<T>(std::move(value)); }, def);
}

// A property read and written through the class's own operations.
template <class Codec, class C, class R, class P>
TPropInfo Property(Codec codec, std::string name, R (C::*getter)() const, void (C::*setter)(P),
                   std::optional<typename Codec::Type> def = std::nullopt) {
  return component_internal::MakeProperty<C>(
      std::move(name), std::move(codec), [getter](const C& object) -> typename Codec::Type {
        return static_cast<typename Codec::Type>((object.*getter)());
      },
      [setter](C& object, typename Codec::Type value) { (object.*setter)(std::move(value)); }, def);
}

// A sub-object held in a field (an object or a unique_ptr to one), written
// as its own properties under "Name.".
template <class C, class T>
TPropInfo ObjectProperty(std::string name, T C::*field) {
  TPropInfo info;
  info.Name = std::move(name);
  info.Object = [field](const TPersistent& object) -> TPersistent* {
    auto& held = const_cast<C&>(static_cast<const C&>(object)).*field;
    if constexpr (std::is_base_of_v<TPersistent, T>) {
      return &held;
    } else {
      return held.get();
    }
  };
  return info;
}

// ---------------------------------------------------------------- TPersistent

class TPersistent {
 public:
  virtual ~TPersistent() = default;

  virtual std::string ClassName() const { return "TPersistent"; }
  // The published properties; none by default.
  virtual const TPropList& Properties() const;

  // Copies the content of `source`. Without an assignment of the two kinds:
  // EConvertError "Cannot assign a <source class> to a <own class>".
  virtual void Assign(const TPersistent& source);

 protected:
  virtual void AssignTo(TPersistent& dest) const;
};

// The property of that name, ignoring case; nullptr when missing.
const TPropInfo* FindProperty(const TPersistent& object, std::string_view name);

// The stored properties, sub-objects' properties as "Name.Sub", in order.
std::vector<TStreamProperty> WriteProperties(const TPersistent& object);
// Sets one property by its (possibly dotted) name. EReadError "Property %s
// does not exist" or "Invalid property value"; the object's own setter
// errors pass through.
void ReadProperty(TPersistent& object, std::string_view name, const TStreamValue& value);
// Reads each property, skipping those that fail (a property the class no
// longer has, a value of the wrong kind). Returns how many were skipped.
size_t ReadPropertiesSkippingErrors(TPersistent& object, const std::vector<TStreamProperty>& properties);

// ---------------------------------------------------------------- lists

// A list of texts, published as "Strings" (stored when not empty).
class TStringList : public TPersistent {
 public:
  std::vector<std::string> Strings;

  std::string ClassName() const override { return "TStringList"; }
  static const TPropList& ClassProperties();
  const TPropList& Properties() const override { return ClassProperties(); }
  void Assign(const TPersistent& source) override;
};

class TCollectionItem : public TPersistent {
 public:
  std::string ClassName() const override { return "TCollectionItem"; }
};

// Items of one class, made by a factory; published through
// `CollectionProperty`. The collection owns its items.
class TCollection : public TPersistent {
 public:
  using TItemFactory = std::function<std::unique_ptr<TCollectionItem>()>;
  explicit TCollection(TItemFactory factory);

  std::string ClassName() const override { return "TCollection"; }
  size_t Count() const { return items_.size(); }
  TCollectionItem& Item(size_t index) const { return *items_.at(index); }
  TCollectionItem& Add();
  void Clear() { items_.clear(); }
  // Copies the items of another collection by their published properties.
  void Assign(const TPersistent& source) override;

 private:
  TItemFactory factory_;
  std::vector<std::unique_ptr<TCollectionItem>> items_;
};

// A collection held in a field, always stored; reading replaces the items.
template <class C>
TPropInfo CollectionProperty(std::string name, TCollection C::*field) {
  TPropInfo info;
  info.Name = std::move(name);
  info.Get = [field](const TPersistent& object) {
    const TCollection& collection = static_cast<const C&>(object).*field;
    TStreamValue value = TStreamValue::OfType(TValueType::vaCollection);
    for (size_t i = 0; i < collection.Count(); ++i) {
      TStreamCollectionItem item;
      item.Properties = WriteProperties(collection.Item(i));
      value.Collection.push_back(std::move(item));
    }
    return value;
  };
  info.Set = [field](TPersistent& object, const TStreamValue& value) {
    if (value.Type != TValueType::vaCollection) throw EReadError("Invalid property value");
    TCollection& collection = static_cast<C&>(object).*field;
    collection.Clear();
    for (const TStreamCollectionItem& item : value.Collection)
      ReadPropertiesSkippingErrors(collection.Add(), item.Properties);
  };
  return info;
}

// ---------------------------------------------------------------- TComponent

enum class TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
 public:
  TComponent() = default;
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string ClassName() const override { return "TComponent"; }

  const std::string& Name() const { return name_; }
  // EComponentError "A component named %s already exists" when another
  // component of the owner has the name (ignoring case).
  void SetName(std::string_view name);

  TComponent* Owner() const { return owner_; }
  size_t ComponentCount() const { return components_.size(); }
  TComponent* Components(size_t index) const { return components_.at(index).get(); }
  // The owned component of that name (ignoring case); nullptr for "" or
  // when there is none.
  TComponent* FindComponent(std::string_view name) const;

  // Takes ownership and returns the component. EComponentError for a name
  // another owned component has.
  TComponent& InsertComponent(std::unique_ptr<TComponent> component);
  template <class T, class... Args>
  T& CreateComponent(Args&&... args) {
    return static_cast<T&>(InsertComponent(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  // Gives up ownership of an owned component; nullptr when it is not owned here.
  std::unique_ptr<TComponent> RemoveComponent(TComponent& component);
  // Destroys an owned component; nothing for one that is not owned here.
  void FreeComponent(TComponent* component);

  // `component` is told (Notification opRemove) when this one is destroyed,
  // and the other way round.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // Hands the components that stream as children of this one to `proc`.
  virtual void GetChildren(const std::function<void(const TComponent&)>& proc, const TComponent* root) const;
  // Owner for children read into this component; nullptr: the root of the read.
  virtual TComponent* GetChildOwner();
  // A new component of the same class with its defaults (not a copy). The
  // default looks the class name up in the class registry; EClassNotFound
  // when it is not registered.
  virtual std::unique_ptr<TComponent> NewInstance() const;

 protected:
  virtual void Notification(TComponent* component, TOperation operation) {}

 private:
  std::string name_;
  TComponent* owner_ = nullptr;
  std::vector<std::unique_ptr<TComponent>> components_;
  std::vector<TComponent*> free_notifies_;
};

// A streamed object whose class this program does not know: kept as read
// (class name, properties and children) so that writing the tree back
// loses nothing.
class TUnregisteredComponent : public TComponent {
 public:
  explicit TUnregisteredComponent(TStreamObject streamed);

  std::string ClassName() const override { return streamed_.ClassName; }
  const TStreamObject& Streamed() const { return streamed_; }
  void SetStreamed(TStreamObject streamed) { streamed_ = std::move(streamed); }
  std::unique_ptr<TComponent> NewInstance() const override;
  void Assign(const TPersistent& source) override;

 private:
  TStreamObject streamed_;
};

// Registers a component class for creation by name; registering the same
// qualified name again does nothing.
void RegisterComponentClassInfo(std::string qualified_name, std::function<std::unique_ptr<TComponent>()> factory);
template <class T>
void RegisterComponentClass(std::string qualified_name) {
  RegisterComponentClassInfo(std::move(qualified_name), [] { return std::make_unique<T>(); });
}
// A new component of the registered class of that name (ignoring case);
// nullptr when no component class has the name.
std::unique_ptr<TComponent> CreateComponentByClassName(std::string_view class_name);

}  // namespace kuvo
