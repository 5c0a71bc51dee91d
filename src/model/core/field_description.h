// Field descriptions: each persistent class describes its fields once, and
// the JSON form, the dataset row, the model-text-stream line, copying and
// comparison walk that description wherever their behaviour is the same.
//
// A class keeps one table of its own fields (not those of its base class; the
// base walks its own table in the inherited operation the class calls first):
//
//   const TFieldTable<TCitation>& TCitation::OwnFields() {
//     using F = TFieldTable<TCitation>;
//     static const F table{
//         F::Text("Source", &TCitation::FSource)
//             .Column(fid::xLiteratur_xCitation).Json("source").Copy().Compare("Source"),
//         F::Integer("Publication type", &TCitation::GetPubType, &TCitation::SetPubType)
//             .Column(fid::xLiteratur_xPubType).Json("publicationType").Range(0, 11).Copy(),
//     };
//     return table;
//   }
//
//   void TCitation::WriteToJSON(TJSONObjectSOAdapter& adapter) {
//     TOwnedKuvoObject::WriteToJSON(adapter);
//     WriteFieldsToJSON(OwnFields(), *this, adapter);
//   }
//
// Rows are read and written the same way; a class keeps the dataset open
// around the inherited WriteToDataSet (Open ... WriteFieldsToRow, Post, Close)
// so that the inherited Post waits for its own columns. T may also be a child
// record that a row-synchronising saver (storage/row_saver.h) writes.
//
// A field is reached through a data member, a getter and setter pair of member
// functions, or two callables; its value travels as a TFieldValue of the
// field's kind. A field takes part in a form only where the description says
// so:
//   JSON     Json(key): written in table order (the table order is the key
//            order of the JSON object) and read back; JsonWriteOnly() for
//            keys that are only written ("@objectType"); a field without a
//            setter is never read. JsonArrayOfOne() writes the value as the
//            one element of an array (read: the first element).
//   rows     Column(field id) or CommonColumn(role): the column of the class's
//            main table (or of the table the caller's dataset is on), read and
//            written by field id. A role is an index into the twelve field ids
//            a model class names for its common columns (TKuvoObject::GetFieldIds).
//   stream   Stream(line, since): the field is one comma-separated field of
//            the class's own stream line `line` (0, 1 ...), in table order,
//            present in streams of version `since` and later.
//   copy     Copy(): Assign copies the value.
//   compare  Compare(caption [, display]): a difference counts as a change and
//            gives a detail line caption / old text / new text (display gives
//            the texts; by default the value's plain text); CompareSilent():
//            a change without a line; CompareMarker(caption): a change shown by
//            the caption alone. Values compare exactly; CompareTolerant()
//            lets floats compare with the model's relative tolerance
//            (SameValues, model_utils.h).
// Reading: a JSON key that is missing or of another kind, a GUID text that is
// no GUID in a row or stream, and an integer outside Range(min, max) give the
// field's Default (or the zero of its kind). Stored text forms: integers in
// decimal, floats in the general form, Booleans "1"/"0" in streams, GUIDs in
// braces, date-times as the stream and JSON adapters write them.
//
// Ownership and lifetime: tables are built once (function-local statics) and
// never change; descriptions hold no object. Walkers borrow the object and the
// form for the duration of the call. Threads: a table may be read from any
// thread; walking an object follows the object's own thread rule.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/guid.h"

namespace kuvo {

class IDataSet;
class TJSONObjectSOAdapter;

// The kind of a field's value; decides its JSON type, dataset accessor and
// stream text. Date-times are TDateTime (local time) held as a double.
enum class TFieldKind : uint8_t { fkInteger, fkFloat, fkString, fkBoolean, fkGuid, fkDateTime };

// The value of one field on its way between an object and a form. Only the
// member of the field's kind is meaningful: Int (integer, Boolean 0/1),
// Float (float, date-time), Text, Guid.
struct TFieldValue {
  int64_t Int = 0;
  double Float = 0.0;
  std::string Text;
  TGUID Guid;

  static TFieldValue OfInt(int64_t value) { return TFieldValue{value, 0.0, {}, {}}; }
  static TFieldValue OfFloat(double value) { return TFieldValue{0, value, {}, {}}; }
  static TFieldValue OfText(std::string value) { return TFieldValue{0, 0.0, std::move(value), {}}; }
  static TFieldValue OfBool(bool value) { return TFieldValue{value ? 1 : 0, 0.0, {}, {}}; }
  static TFieldValue OfGuid(const TGUID& value) { return TFieldValue{0, 0.0, {}, value}; }

  friend bool operator==(const TFieldValue& a, const TFieldValue& b) {
    return a.Int == b.Int && a.Float == b.Float && a.Text == b.Text && a.Guid == b.Guid;
  }
};

// The zero value of a kind; a text for messages and comparison details
// (integers decimal, floats general form, "True"/"False", GUIDs braced,
// date-times "YYYY-MM-DD HH:MM:SS.zzz").
TFieldValue ZeroFieldValue(TFieldKind kind);
std::string FieldValueText(TFieldKind kind, const TFieldValue& value);

// How a difference of the field shows in a comparison.
enum class TFieldCompareMode : uint8_t {
  fcmNone,     // not compared here
  fcmSilent,   // a change, no detail line
  fcmDetail,   // a change with caption, old text and new text
  fcmMarker,   // a change shown by the caption alone
};

// How the JSON value holds the field.
enum class TJsonShape : uint8_t { jsValue, jsArrayOfOne };

// A column of a dataset row: a fixed field id, or the role of one of the
// twelve common columns whose ids the object's class names.
struct TFieldColumn {
  int32_t FieldId = 0;  // > 0: this column
  int8_t Role = -1;     // >= 0: roles[Role] of the walker's role ids
  bool IsSet() const { return FieldId > 0 || Role >= 0; }
};

// Everything about a field but how it is reached. The walkers' per-kind work
// (field_description.cpp) needs only this.
struct TFieldInfo {
  std::string_view Name;
  TFieldKind Kind = TFieldKind::fkInteger;
  TFieldColumn RowColumn;
  std::string_view JsonKey;
  TJsonShape JsonShape = TJsonShape::jsValue;
  bool WriteOnlyJson = false;
  int8_t StreamLine = -1;
  int32_t StreamSince = 0;
  bool Copied = false;
  TFieldCompareMode CompareMode = TFieldCompareMode::fcmNone;
  std::string_view CompareCaption;
  bool CompareTolerance = false;
  bool HasRange = false;
  int64_t RangeMin = 0;
  int64_t RangeMax = 0;
  TFieldValue (*DefaultFn)() = nullptr;

  // The default (DefaultFn's value, else the zero of the kind).
  TFieldValue GetDefault() const;
  // The value, or the default when it is an integer outside the range.
  TFieldValue Checked(TFieldValue value) const;
  // The field id of the column for the given role ids; 0 when none.
  int32_t ColumnId(std::span<const int32_t> role_ids) const;
  // Whether two values count as the same in a comparison.
  bool SameValue(const TFieldValue& a, const TFieldValue& b) const;
};

// ---- Per-kind work of the walkers (field_description.cpp) ----

namespace field_io {
void WriteJson(TJSONObjectSOAdapter& adapter, const TFieldInfo& field, const TFieldValue& value);
// The member's value, or the field's default when it is missing or of
// another kind. A malformed GUID text raises EConvertError (the adapter's).
TFieldValue ReadJson(TJSONObjectSOAdapter& adapter, const TFieldInfo& field);
void WriteRow(IDataSet& dataset, int32_t field_id, const TFieldInfo& field, const TFieldValue& value);
TFieldValue ReadRow(IDataSet& dataset, int32_t field_id, const TFieldInfo& field);
// The field as it stands in a stream line (texts and GUIDs quoted as needed).
std::string StreamText(const TFieldInfo& field, const TFieldValue& value);
// The next field of a stream line at `pos` (stream_fields.h rules).
TFieldValue ReadStream(std::string_view line, size_t& pos, const TFieldInfo& field);
}  // namespace field_io

// ---- Conversion between member types and field values ----

template <class V>
TFieldValue ToFieldValue(const V& value) {
  if constexpr (std::is_same_v<V, bool>) {
    return TFieldValue::OfBool(value);
  } else if constexpr (std::is_enum_v<V>) {
    return TFieldValue::OfInt(static_cast<int64_t>(value));
  } else if constexpr (std::is_integral_v<V>) {
    return TFieldValue::OfInt(static_cast<int64_t>(value));
  } else if constexpr (std::is_floating_point_v<V>) {
    return TFieldValue::OfFloat(static_cast<double>(value));
  } else if constexpr (std::is_same_v<V, TGUID>) {
    return TFieldValue::OfGuid(value);
  } else {
    static_assert(std::is_convertible_v<V, std::string_view>, "unsupported field type");
    return TFieldValue::OfText(std::string(std::string_view(value)));
  }
}

template <class V>
V FromFieldValue(const TFieldValue& value) {
  if constexpr (std::is_same_v<V, bool>) {
    return value.Int != 0;
  } else if constexpr (std::is_enum_v<V> || std::is_integral_v<V>) {
    return static_cast<V>(value.Int);
  } else if constexpr (std::is_floating_point_v<V>) {
    return static_cast<V>(value.Float);
  } else if constexpr (std::is_same_v<V, TGUID>) {
    return value.Guid;
  } else {
    static_assert(std::is_constructible_v<V, const std::string&>, "unsupported field type");
    return V(value.Text);
  }
}

// ---- One field of a class T ----

template <class T>
struct TFieldDescription : TFieldInfo {
  // How the value is reached; a field without Set is only written.
  std::function<TFieldValue(const T&)> Get;
  std::function<void(T&, const TFieldValue&)> Set;
  // The texts of a comparison detail line; empty: FieldValueText.
  std::function<std::string(const T&)> Display;

  // ---- Building (each returns the description for chaining) ----
  TFieldDescription&& Column(int32_t field_id) && {
    RowColumn.FieldId = field_id;
    return std::move(*this);
  }
  template <class R>
  TFieldDescription&& CommonColumn(R role) && {
    RowColumn.Role = static_cast<int8_t>(role);
    return std::move(*this);
  }
  TFieldDescription&& Json(std::string_view key) && {
    JsonKey = key;
    return std::move(*this);
  }
  TFieldDescription&& JsonWriteOnly() && {
    WriteOnlyJson = true;
    return std::move(*this);
  }
  TFieldDescription&& JsonArrayOfOne() && {
    JsonShape = TJsonShape::jsArrayOfOne;
    return std::move(*this);
  }
  TFieldDescription&& Stream(int line, int32_t since = 0) && {
    StreamLine = static_cast<int8_t>(line);
    StreamSince = since;
    return std::move(*this);
  }
  TFieldDescription&& Copy() && {
    Copied = true;
    return std::move(*this);
  }
  TFieldDescription&& Compare(std::string_view caption, std::function<std::string(const T&)> display = {}) && {
    CompareMode = TFieldCompareMode::fcmDetail;
    CompareCaption = caption;
    Display = std::move(display);
    return std::move(*this);
  }
  TFieldDescription&& CompareSilent() && {
    CompareMode = TFieldCompareMode::fcmSilent;
    return std::move(*this);
  }
  TFieldDescription&& CompareMarker(std::string_view caption) && {
    CompareMode = TFieldCompareMode::fcmMarker;
    CompareCaption = caption;
    return std::move(*this);
  }
  TFieldDescription&& CompareTolerant() && {
    CompareTolerance = true;
    return std::move(*this);
  }
  TFieldDescription&& Range(int64_t min, int64_t max) && {
    HasRange = true;
    RangeMin = min;
    RangeMax = max;
    return std::move(*this);
  }
  TFieldDescription&& Default(TFieldValue (*value)()) && {
    DefaultFn = value;
    return std::move(*this);
  }

  bool WritesJson() const { return !JsonKey.empty(); }
  bool ReadsJson() const { return !JsonKey.empty() && !WriteOnlyJson && static_cast<bool>(Set); }
  bool ReadsRow() const { return RowColumn.IsSet() && static_cast<bool>(Set); }
  bool WritesRow() const { return RowColumn.IsSet(); }
};

// ---- A class's table ----

template <class T>
class TFieldTable {
 public:
  using TField = TFieldDescription<T>;

  TFieldTable(std::initializer_list<TField> fields) : fields_(fields) {}

  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }
  size_t size() const { return fields_.size(); }
  // The field of that name; nullptr when none.
  const TField* Find(std::string_view name) const {
    for (const TField& field : fields_)
      if (field.Name == name) return &field;
    return nullptr;
  }

  // ---- Field makers, one per kind. Each takes either a data member
  // pointer, or a getter and a setter (member functions or callables taking
  // the object; nullptr as setter: written only). ----

  template <class... A>
  static TField Integer(std::string_view name, A&&... access) {
    return Make(TFieldKind::fkInteger, name, std::forward<A>(access)...);
  }
  template <class... A>
  static TField Float(std::string_view name, A&&... access) {
    return Make(TFieldKind::fkFloat, name, std::forward<A>(access)...);
  }
  template <class... A>
  static TField Text(std::string_view name, A&&... access) {
    return Make(TFieldKind::fkString, name, std::forward<A>(access)...);
  }
  template <class... A>
  static TField Boolean(std::string_view name, A&&... access) {
    return Make(TFieldKind::fkBoolean, name, std::forward<A>(access)...);
  }
  template <class... A>
  static TField Guid(std::string_view name, A&&... access) {
    return Make(TFieldKind::fkGuid, name, std::forward<A>(access)...);
  }
  template <class... A>
  static TField DateTime(std::string_view name, A&&... access) {
    return Make(TFieldKind::fkDateTime, name, std::forward<A>(access)...);
  }

 private:
  static TField Start(TFieldKind kind, std::string_view name) {
    TField field;
    field.Name = name;
    field.Kind = kind;
    return field;
  }

  // A data member (of T or a base of T).
  template <class V, class C>
    requires std::derived_from<T, C>
  static TField Make(TFieldKind kind, std::string_view name, V C::*member) {
    TField field = Start(kind, name);
    field.Get = [member](const T& object) { return ToFieldValue<V>(object.*member); };
    field.Set = [member](T& object, const TFieldValue& value) { object.*member = FromFieldValue<V>(value); };
    return field;
  }

  // A getter and a setter: member functions or callables.
  template <class G, class S>
  static TField Make(TFieldKind kind, std::string_view name, G getter, S setter) {
    using V = std::remove_cvref_t<std::invoke_result_t<G, const T&>>;
    TField field = Start(kind, name);
    field.Get = [getter](const T& object) { return ToFieldValue<V>(std::invoke(getter, object)); };
    if constexpr (!std::is_same_v<S, std::nullptr_t>)
      field.Set = [setter](T& object, const TFieldValue& value) {
        std::invoke(setter, object, FromFieldValue<V>(value));
      };
    return field;
  }

  std::vector<TField> fields_;
};

// ---- Walkers ----

// Writes the JSON keys of the table in table order.
template <class T>
void WriteFieldsToJSON(const TFieldTable<T>& table, const T& object, TJSONObjectSOAdapter& adapter) {
  for (const auto& field : table)
    if (field.WritesJson()) field_io::WriteJson(adapter, field, field.Get(object));
}

// Reads the JSON keys of the table in table order.
template <class T>
void ReadFieldsFromJSON(const TFieldTable<T>& table, T& object, TJSONObjectSOAdapter& adapter) {
  for (const auto& field : table)
    if (field.ReadsJson()) field.Set(object, field_io::ReadJson(adapter, field));
}

// Reads the columns of the table from the dataset's current row. `role_ids`
// resolves common columns (empty when the table has none).
template <class T>
void ReadFieldsFromRow(const TFieldTable<T>& table, T& object, IDataSet& dataset,
                       std::span<const int32_t> role_ids = {}) {
  for (const auto& field : table)
    if (field.ReadsRow()) field.Set(object, field_io::ReadRow(dataset, field.ColumnId(role_ids), field));
}

// Sets the columns of the table in the dataset's current row (being edited or
// appended); posts nothing.
template <class T>
void WriteFieldsToRow(const TFieldTable<T>& table, const T& object, IDataSet& dataset,
                      std::span<const int32_t> role_ids = {}) {
  for (const auto& field : table)
    if (field.WritesRow()) field_io::WriteRow(dataset, field.ColumnId(role_ids), field, field.Get(object));
}

// The fields of stream line `line` that a stream of `version` holds, joined
// by commas.
template <class T>
std::string FieldsToStreamLine(const TFieldTable<T>& table, const T& object, int line, int32_t version) {
  std::string text;
  bool first = true;
  for (const auto& field : table) {
    if (field.StreamLine != line || field.StreamSince > version) continue;
    if (!first) text += ',';
    first = false;
    text += field_io::StreamText(field, field.Get(object));
  }
  return text;
}

// Reads the fields of stream line `line` from `text`, starting at `pos`: the
// fields a stream of `version` holds are read in table order; a field the
// stream's version does not hold yet, or that is missing at the end of a
// shorter line, gets its default.
template <class T>
void ReadFieldsFromStreamLine(const TFieldTable<T>& table, T& object, int line, std::string_view text, size_t& pos,
                              int32_t version) {
  for (const auto& field : table) {
    if (field.StreamLine != line || !field.Set) continue;
    const bool present = field.StreamSince <= version && pos < text.size();
    field.Set(object, present ? field_io::ReadStream(text, pos, field) : field.GetDefault());
  }
}

// Copies the fields marked Copy from `source` to `target`, in table order.
template <class T>
void CopyFields(const TFieldTable<T>& table, T& target, const T& source) {
  for (const auto& field : table)
    if (field.Copied && field.Set) field.Set(target, field.Get(source));
}

// One compared field whose values differ.
struct TFieldDifference {
  std::string_view Name;
  TFieldCompareMode Mode = TFieldCompareMode::fcmSilent;
  std::string_view Caption;
  std::string OldText;  // fcmDetail only
  std::string NewText;
};

// The compared fields whose values differ between the old and the new
// version, in table order.
template <class T>
std::vector<TFieldDifference> CompareFields(const TFieldTable<T>& table, const T& old_version,
                                            const T& new_version) {
  std::vector<TFieldDifference> differences;
  for (const auto& field : table) {
    if (field.CompareMode == TFieldCompareMode::fcmNone) continue;
    const TFieldValue a = field.Get(old_version);
    const TFieldValue b = field.Get(new_version);
    if (field.SameValue(a, b)) continue;
    TFieldDifference difference{field.Name, field.CompareMode, field.CompareCaption, {}, {}};
    if (field.CompareMode == TFieldCompareMode::fcmDetail) {
      difference.OldText = field.Display ? field.Display(old_version) : FieldValueText(field.Kind, a);
      difference.NewText = field.Display ? field.Display(new_version) : FieldValueText(field.Kind, b);
    }
    differences.push_back(std::move(difference));
  }
  return differences;
}

}  // namespace kuvo
