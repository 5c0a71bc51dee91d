// The component stream: the form in which a component tree (component.h)
// travels between memory, streams and files, and its two byte forms.
//
// A stream holds one root object. An object has flags, a class name, a
// component name, its properties in order and its child objects in order.
// A property is a name (dotted for properties of sub-objects, "Font.Size")
// and a value of one of the value kinds below; lists and collections nest.
// `TStreamObject` is that tree in memory; every form converts to and from it:
//
// - Binary form ("TPF0" signature): the class library's component stream.
//   Names are a length byte and at most 255 UTF-8 bytes; numbers are
//   little-endian; extended floats take 10 bytes (x87 format); wide strings
//   are UTF-16LE. Used for in-memory copies of settings objects.
// - Text form: the readable form of the same stream (component_text.h).
// - XML form: the form of settings files (xml_writer.h).
//
// Reading any form either gives the whole tree or raises.
// Nothing here is shared; use from one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/errors.h"

namespace kuvo {

class TStream;

// The value kinds of the stream, by their stored codes (never renumbered).
enum class TValueType : uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
  vaDouble = 21,
};
constexpr int kHighestValueType = 21;

// Object flags of the stream.
constexpr uint8_t ffInherited = 0x01;
constexpr uint8_t ffChildPos = 0x02;
constexpr uint8_t ffInline = 0x04;

// The name of a kind in the XML form ("shortint", "utf8string" ...);
// "unknown" for a code outside the table.
const char* ValueTypeXmlName(int code);

bool IsIntegerValueType(TValueType type);
bool IsStringValueType(TValueType type);
bool IsFloatValueType(TValueType type);  // extended, double, single

struct TStreamCollectionItem;

// One value. Which fields count depends on the kind: Int for the integer
// kinds and for currency (the amount times 10000); Float for extended,
// double, single and date (a TDateTime); Text for the string kinds (UTF-8),
// identifiers and binary data (raw bytes); Names for sets; Items for lists;
// Collection for collections. The other kinds carry nothing.
struct TStreamValue {
  TValueType Type = TValueType::vaNull;
  int64_t Int = 0;
  double Float = 0.0;
  std::string Text;
  std::vector<std::string> Names;
  std::vector<TStreamValue> Items;
  std::vector<TStreamCollectionItem> Collection;

  // The smallest integer kind that holds the value.
  static TStreamValue Integer(int64_t value);
  static TStreamValue Boolean(bool value);
  static TStreamValue Ident(std::string text);
  // What the identifier writer makes of a text: "True", "False", "Null" and
  // "nil" (in any case) their own kinds, any other text an identifier.
  static TStreamValue FromIdentifier(std::string text);
  // The string kind the class library's writer picks: ASCII text as
  // vaString (up to 255 bytes) or vaLString, any other text as vaUTF8String.
  static TStreamValue String(std::string text);
  // A float kind (extended, double, single, date) with its value.
  static TStreamValue FloatValue(TValueType type, double value);
  static TStreamValue OfType(TValueType type);
};

struct TStreamProperty {
  std::string Name;
  TStreamValue Value;
};

struct TStreamCollectionItem {
  bool HasOrder = false;
  int64_t Order = 0;
  std::vector<TStreamProperty> Properties;
};

// Same kind and same content (floats compared bit for bit, so NaN equals NaN).
bool operator==(const TStreamValue& a, const TStreamValue& b);
bool operator==(const TStreamProperty& a, const TStreamProperty& b);
bool operator==(const TStreamCollectionItem& a, const TStreamCollectionItem& b);

struct TStreamObject {
  uint8_t Flags = 0;
  int64_t ChildPos = 0;  // when Flags has ffChildPos
  std::string ClassName;
  std::string Name;  // "" for an unnamed component
  std::vector<TStreamProperty> Properties;
  std::vector<TStreamObject> Children;
};
bool operator==(const TStreamObject& a, const TStreamObject& b);

// Nesting deeper than this (objects, lists, collections) is refused as
// damaged data, so that no input can exhaust the stack.
constexpr int kMaxStreamDepth = 256;

// Readers refuse a date value outside the range of the date helpers
// (IsDateTimeInRange), NaN and infinities included, with this text.
inline constexpr const char* kDateOutOfRangeMessage = "Date value out of range";

// ---- binary form ----

// "TPF0" followed by the root object, at the stream's position.
void WriteBinaryComponentStream(TStream& stream, const TStreamObject& root);
// Reads one binary component stream from the stream's position. EReadError
// "Invalid stream format" without the signature or for damaged data,
// "Stream read error" for data that ends early, and "Error reading
// <component>.<property>: <code>" for a value kind outside the table.
TStreamObject ReadBinaryComponentStream(TStream& stream);

}  // namespace kuvo
