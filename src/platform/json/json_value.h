// A small JSON document model: reference-counted values, objects that keep
// their members in insertion order (key order is part of the written form),
// parsing and writing of JSON text.
//
// A TJsonValue is a handle. Copies of a handle share one value, and a value
// put into an object or appended to an array is shared too, not copied: a
// change made through any handle is seen through every other one and in the
// text of every document that holds the value. A value lives while a handle
// or a parent value refers to it. Building a cycle (a value put inside
// itself) is a programming error.
//
// Text is UTF-8. Written text escapes '"', '\' and control characters; with
// `ascii` every other non-ASCII character is escaped as \uXXXX too. Bytes that
// are no valid UTF-8 are written as U+FFFD. Doubles are written in the
// shortest form that reads back to the same double, always with a decimal
// point or an exponent (so they read back as doubles); NaN and infinities,
// which JSON cannot hold, are written as null.
//
// Threads: a value and everything reachable from it is used by one thread at
// a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kuvo {

enum class TJsonKind : uint8_t { Null, Boolean, Integer, Double, String, Object, Array };

class TJsonValue {
 public:
  // Nesting deeper than this is refused by Parse, so that no input can
  // exhaust the stack of the reader or the writer.
  static constexpr int kMaxDepth = 512;

  // A handle that refers to no value ("nothing", not JSON null).
  TJsonValue() = default;

  static TJsonValue NewNull();
  static TJsonValue NewBoolean(bool value);
  static TJsonValue NewInteger(int64_t value);
  static TJsonValue NewDouble(double value);
  static TJsonValue NewString(std::string value);
  static TJsonValue NewObject();
  static TJsonValue NewArray();

  // Parses one JSON text (a leading UTF-8 byte-order mark is skipped). Gives
  // a handle to nothing for malformed text, text after the value, or nesting
  // deeper than kMaxDepth. Duplicate member names: the last value wins, at
  // the position of the first.
  static TJsonValue Parse(std::string_view text);

  bool IsAssigned() const noexcept { return node_ != nullptr; }
  explicit operator bool() const noexcept { return IsAssigned(); }
  // True when both handles refer to the same value (identity, not equality).
  bool SameAs(const TJsonValue& other) const noexcept { return node_ == other.node_; }

  // The kind of the value; the handle must refer to one.
  TJsonKind Kind() const;
  bool IsNull() const { return Kind() == TJsonKind::Null; }
  bool IsObject() const { return Kind() == TJsonKind::Object; }
  bool IsArray() const { return Kind() == TJsonKind::Array; }
  bool IsString() const { return Kind() == TJsonKind::String; }

  // Scalars. Each requires its kind: AsBoolean a Boolean, AsString a string,
  // AsInteger an integer (an integer written above 2^63 - 1 gives its 64-bit
  // pattern). AsDouble takes a double or an integer.
  bool AsBoolean() const;
  int64_t AsInteger() const;
  double AsDouble() const;
  const std::string& AsString() const;

  // Number of members of an object or elements of an array; 0 for scalars.
  size_t Count() const;

  // Object members. Names compare exactly (JSON is case-sensitive).
  // Get: the member's value, or nothing when it is missing or this is no object.
  TJsonValue Get(std::string_view name) const;
  // Put: replaces the value of an existing member in its place, else appends
  // the member. This must be an object and `value` must refer to a value.
  void Put(std::string_view name, TJsonValue value);
  // The i-th member (0-based, insertion order) of an object.
  const std::string& MemberName(size_t index) const;
  TJsonValue MemberValue(size_t index) const;

  // Array elements: the i-th element (0-based), and appending one.
  TJsonValue Item(size_t index) const;
  void Append(TJsonValue value);

  // JSON text of the value: compact for indent < 0, else with line breaks and
  // `indent` blanks per level.
  std::string Dump(int indent = -1, bool ascii = false) const;

  struct Node;

 private:
  explicit TJsonValue(std::shared_ptr<Node> node) : node_(std::move(node)) {}

  std::shared_ptr<Node> node_;
};

}  // namespace kuvo
