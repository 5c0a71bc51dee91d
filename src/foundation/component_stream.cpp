#include "foundation/component_stream.h"

#include <cstring>
#include <limits>

#include "foundation/ascii.h"
#include "foundation/byte_stream.h"
#include "foundation/collation.h"
#include "foundation/date_time.h"
#include "foundation/number_text.h"
#include "foundation/utf.h"

namespace kuvo {

static_assert(std::numeric_limits<long double>::digits == 64,
              "extended floats of the binary form are x87 80-bit values");

namespace {

constexpr const char* kSignature = "TPF0";

// By value kind code.
const char* const kXmlNames[] = {
    "null",     "list",    "shortint", "smallint", "longint",    "extended", "string",     "identifier",
    "boolean",  "boolean", "binary",   "set",      "longstring", "nil",      "collection", "single",
    "currency", "date",    "widestring", "int64",  "utf8string", "double",
};
static_assert(sizeof(kXmlNames) / sizeof(kXmlNames[0]) == kHighestValueType + 1);

// At most `max` bytes, cut at a character boundary.
std::string_view CutUtf8(std::string_view text, size_t max) {
  if (text.size() <= max) return text;
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool SameFloatBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---------------------------------------------------------------- binary writer

class TBinaryWriter {
 public:
  explicit TBinaryWriter(TStream& stream) : stream_(stream) {}

  void WriteRoot(const TStreamObject& root) {
    stream_.Write(kSignature, 4);
    WriteObject(root, 0);
  }

 private:
  void Byte(uint8_t b) { stream_.Write(&b, 1); }
  template <class T>
  void Raw(T value) {
    stream_.Write(&value, sizeof value);  // little-endian host
  }
  void Kind(TValueType type) { Byte(static_cast<uint8_t>(type)); }

  void ShortString(std::string_view text) {
    const std::string_view cut = CutUtf8(text, 255);
    Byte(static_cast<uint8_t>(cut.size()));
    stream_.Write(cut.data(), cut.size());
  }

  void LongBytes(std::string_view bytes) {
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
      throw EWriteError("Stream write error");
    Raw(static_cast<int32_t>(bytes.size()));
    stream_.Write(bytes.data(), bytes.size());
  }

  void Integer(int64_t value, TValueType wanted) {
    TValueType type = wanted;
    const bool fits = (type == TValueType::vaInt8 && value >= INT8_MIN && value <= INT8_MAX) ||
                      (type == TValueType::vaInt16 && value >= INT16_MIN && value <= INT16_MAX) ||
                      (type == TValueType::vaInt32 && value >= INT32_MIN && value <= INT32_MAX) ||
                      type == TValueType::vaInt64;
    if (!fits) type = TStreamValue::Integer(value).Type;
    Kind(type);
    switch (type) {
      case TValueType::vaInt8: Raw(static_cast<int8_t>(value)); break;
      case TValueType::vaInt16: Raw(static_cast<int16_t>(value)); break;
      case TValueType::vaInt32: Raw(static_cast<int32_t>(value)); break;
      default: Raw(value); break;
    }
  }

  void WriteProperties(const std::vector<TStreamProperty>& properties, int depth) {
    for (const TStreamProperty& property : properties) {
      ShortString(property.Name);
      WriteValue(property.Value, depth);
    }
    Byte(0);
  }

  void WriteValue(const TStreamValue& value, int depth) {
    if (depth > kMaxStreamDepth) throw EWriteError("Stream write error");
    switch (value.Type) {
      case TValueType::vaNull:
      case TValueType::vaFalse:
      case TValueType::vaTrue:
      case TValueType::vaNil:
        Kind(value.Type);
        break;
      case TValueType::vaList:
        Kind(value.Type);
        for (const TStreamValue& item : value.Items) WriteValue(item, depth + 1);
        Byte(0);
        break;
      case TValueType::vaInt8:
      case TValueType::vaInt16:
      case TValueType::vaInt32:
      case TValueType::vaInt64:
        Integer(value.Int, value.Type);
        break;
      case TValueType::vaExtended: {
        Kind(value.Type);
        long double extended = value.Float;
        uint8_t bytes[sizeof(long double)] = {};
        std::memcpy(bytes, &extended, sizeof extended);
        stream_.Write(bytes, 10);
        break;
      }
      case TValueType::vaDouble:
      case TValueType::vaDate:
        Kind(value.Type);
        Raw(value.Float);
        break;
      case TValueType::vaSingle:
        Kind(value.Type);
        Raw(static_cast<float>(value.Float));
        break;
      case TValueType::vaCurrency:
        Kind(value.Type);
        Raw(value.Int);
        break;
      case TValueType::vaString:
        if (value.Text.size() <= 255) {
          Kind(value.Type);
          ShortString(value.Text);
        } else {
          Kind(TValueType::vaLString);
          LongBytes(value.Text);
        }
        break;
      case TValueType::vaLString:
      case TValueType::vaUTF8String:
      case TValueType::vaBinary:
        Kind(value.Type);
        LongBytes(value.Text);
        break;
      case TValueType::vaWString: {
        Kind(value.Type);
        const std::u16string units = Utf8ToUtf16(value.Text);
        Raw(static_cast<int32_t>(units.size()));
        for (char16_t unit : units) Raw(static_cast<uint16_t>(unit));
        break;
      }
      case TValueType::vaIdent:
        Kind(value.Type);
        ShortString(value.Text);
        break;
      case TValueType::vaSet:
        Kind(value.Type);
        for (const std::string& name : value.Names)
          if (!name.empty()) ShortString(name);
        Byte(0);
        break;
      case TValueType::vaCollection:
        Kind(value.Type);
        for (const TStreamCollectionItem& item : value.Collection) {
          if (item.HasOrder) Integer(item.Order, TValueType::vaInt8);
          Kind(TValueType::vaList);
          WriteProperties(item.Properties, depth + 1);
        }
        Byte(0);
        break;
    }
  }

  void WriteObject(const TStreamObject& object, int depth) {
    if (depth > kMaxStreamDepth) throw EWriteError("Stream write error");
    const uint8_t flags = object.Flags & (ffInherited | ffChildPos | ffInline);
    if (flags != 0) {
      Byte(0xF0 | flags);
      if ((flags & ffChildPos) != 0) Integer(object.ChildPos, TValueType::vaInt8);
    }
    ShortString(object.ClassName);
    ShortString(object.Name);
    WriteProperties(object.Properties, depth);
    for (const TStreamObject& child : object.Children) WriteObject(child, depth + 1);
    Byte(0);
  }

  TStream& stream_;
};

// ---------------------------------------------------------------- binary reader

class TBinaryReader {
 public:
  explicit TBinaryReader(TStream& stream) : stream_(stream), end_(stream.Size()) {}

  TStreamObject ReadRoot() {
    char signature[4];
    if (stream_.Read(signature, 4) != 4 || std::memcmp(signature, kSignature, 4) != 0) Invalid();
    return ReadObject(0);
  }

 private:
  [[noreturn]] static void Invalid() { throw EReadError("Invalid stream format"); }

  uint8_t Byte() {
    uint8_t b;
    stream_.ReadBuffer(&b, 1);
    return b;
  }
  template <class T>
  T Raw() {
    T value;
    stream_.ReadBuffer(&value, sizeof value);
    return value;
  }
  size_t Remaining() { return static_cast<size_t>(std::max<int64_t>(0, end_ - stream_.Position())); }

  std::string Bytes(size_t count) {
    if (count > Remaining()) throw EReadError("Stream read error");
    std::string out(count, '\0');
    if (count > 0) stream_.ReadBuffer(out.data(), count);
    return out;
  }
  std::string ShortString() { return Bytes(Byte()); }
  std::string LongBytes() {
    const int32_t length = Raw<int32_t>();
    if (length < 0) Invalid();
    return Bytes(static_cast<size_t>(length));
  }

  // Peeks at the next byte without consuming it.
  uint8_t Peek() {
    const uint8_t b = Byte();
    stream_.Seek(-1, TSeekOrigin::Current);
    return b;
  }

  int64_t ReadInteger() {
    switch (static_cast<TValueType>(Byte())) {
      case TValueType::vaInt8: return Raw<int8_t>();
      case TValueType::vaInt16: return Raw<int16_t>();
      case TValueType::vaInt32: return Raw<int32_t>();
      case TValueType::vaInt64: return Raw<int64_t>();
      default: Invalid();
    }
  }

  std::vector<TStreamProperty> ReadProperties(int depth, const std::string& component) {
    std::vector<TStreamProperty> properties;
    while (Peek() != 0) {
      TStreamProperty property;
      property.Name = ShortString();
      property.Value = ReadValue(depth, component, property.Name);
      properties.push_back(std::move(property));
    }
    Byte();
    return properties;
  }

  TStreamValue ReadValue(int depth, const std::string& component, const std::string& property) {
    if (depth > kMaxStreamDepth) Invalid();
    const uint8_t code = Byte();
    if (code > kHighestValueType)
      throw EReadError("Error reading " + component + "." + property + ": " + IntToText(code));
    TStreamValue value = TStreamValue::OfType(static_cast<TValueType>(code));
    switch (value.Type) {
      case TValueType::vaNull:
      case TValueType::vaFalse:
      case TValueType::vaTrue:
      case TValueType::vaNil:
        break;
      case TValueType::vaList:
        while (Peek() != 0) value.Items.push_back(ReadValue(depth + 1, component, property));
        Byte();
        break;
      case TValueType::vaInt8: value.Int = Raw<int8_t>(); break;
      case TValueType::vaInt16: value.Int = Raw<int16_t>(); break;
      case TValueType::vaInt32: value.Int = Raw<int32_t>(); break;
      case TValueType::vaInt64: value.Int = Raw<int64_t>(); break;
      case TValueType::vaExtended: {
        uint8_t bytes[sizeof(long double)] = {};
        stream_.ReadBuffer(bytes, 10);
        long double extended;
        std::memcpy(&extended, bytes, sizeof extended);
        value.Float = static_cast<double>(extended);
        break;
      }
      case TValueType::vaDouble: value.Float = Raw<double>(); break;
      case TValueType::vaDate:
        value.Float = Raw<double>();
        if (!IsDateTimeInRange(value.Float)) throw EReadError(kDateOutOfRangeMessage);
        break;
      case TValueType::vaSingle: value.Float = Raw<float>(); break;
      case TValueType::vaCurrency: value.Int = Raw<int64_t>(); break;
      case TValueType::vaString:
      case TValueType::vaIdent:
        value.Text = ShortString();
        break;
      case TValueType::vaLString:
      case TValueType::vaUTF8String:
      case TValueType::vaBinary:
        value.Text = LongBytes();
        break;
      case TValueType::vaWString: {
        const int32_t count = Raw<int32_t>();
        if (count < 0) Invalid();
        const std::string bytes = Bytes(static_cast<size_t>(count) * 2);
        std::u16string units(static_cast<size_t>(count), u'\0');
        for (size_t i = 0; i < units.size(); ++i)
          units[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                           (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
        value.Text = Utf16ToUtf8(units);
        break;
      }
      case TValueType::vaSet:
        for (std::string name = ShortString(); !name.empty(); name = ShortString()) value.Names.push_back(name);
        break;
      case TValueType::vaCollection:
        while (Peek() != 0) {
          TStreamCollectionItem item;
          if (Peek() != static_cast<uint8_t>(TValueType::vaList)) {
            item.HasOrder = true;
            item.Order = ReadInteger();
          }
          if (Byte() != static_cast<uint8_t>(TValueType::vaList)) Invalid();
          item.Properties = ReadProperties(depth + 1, component);
          value.Collection.push_back(std::move(item));
        }
        Byte();
        break;
    }
    return value;
  }

  TStreamObject ReadObject(int depth) {
    if (depth > kMaxStreamDepth) Invalid();
    TStreamObject object;
    if ((Peek() & 0xF0) == 0xF0) {
      object.Flags = Byte() & 0x0F;
      if ((object.Flags & ffChildPos) != 0) object.ChildPos = ReadInteger();
    }
    object.ClassName = ShortString();
    object.Name = ShortString();
    object.Properties = ReadProperties(depth, object.Name.empty() ? object.ClassName : object.Name);
    while (Peek() != 0) object.Children.push_back(ReadObject(depth + 1));
    Byte();
    return object;
  }

  TStream& stream_;
  int64_t end_;
};

}  // namespace

// ---------------------------------------------------------------- values

const char* ValueTypeXmlName(int code) {
  return code >= 0 && code <= kHighestValueType ? kXmlNames[code] : "unknown";
}

bool IsIntegerValueType(TValueType type) {
  return type == TValueType::vaInt8 || type == TValueType::vaInt16 || type == TValueType::vaInt32 ||
         type == TValueType::vaInt64;
}

bool IsStringValueType(TValueType type) {
  return type == TValueType::vaString || type == TValueType::vaLString || type == TValueType::vaWString ||
         type == TValueType::vaUTF8String;
}

bool IsFloatValueType(TValueType type) {
  return type == TValueType::vaExtended || type == TValueType::vaDouble || type == TValueType::vaSingle;
}

TStreamValue TStreamValue::OfType(TValueType type) {
  TStreamValue value;
  value.Type = type;
  return value;
}

TStreamValue TStreamValue::Integer(int64_t value) {
  TStreamValue out;
  out.Type = value >= INT8_MIN && value <= INT8_MAX     ? TValueType::vaInt8
             : value >= INT16_MIN && value <= INT16_MAX ? TValueType::vaInt16
             : value >= INT32_MIN && value <= INT32_MAX ? TValueType::vaInt32
                                                        : TValueType::vaInt64;
  out.Int = value;
  return out;
}

TStreamValue TStreamValue::Boolean(bool value) { return OfType(value ? TValueType::vaTrue : TValueType::vaFalse); }

TStreamValue TStreamValue::Ident(std::string text) {
  TStreamValue value = OfType(TValueType::vaIdent);
  value.Text = std::move(text);
  return value;
}

TStreamValue TStreamValue::FromIdentifier(std::string text) {
  if (SameText(text, "True")) return OfType(TValueType::vaTrue);
  if (SameText(text, "False")) return OfType(TValueType::vaFalse);
  if (SameText(text, "Null")) return OfType(TValueType::vaNull);
  if (SameText(text, "nil")) return OfType(TValueType::vaNil);
  return Ident(std::move(text));
}

TStreamValue TStreamValue::String(std::string text) {
  TStreamValue value = OfType(!IsAsciiText(text)    ? TValueType::vaUTF8String
                              : text.size() <= 255 ? TValueType::vaString
                                                   : TValueType::vaLString);
  value.Text = std::move(text);
  return value;
}

TStreamValue TStreamValue::FloatValue(TValueType type, double value) {
  TStreamValue out = OfType(type);
  out.Float = value;
  return out;
}

bool operator==(const TStreamValue& a, const TStreamValue& b) {
  return a.Type == b.Type && a.Int == b.Int && SameFloatBits(a.Float, b.Float) && a.Text == b.Text &&
         a.Names == b.Names && a.Items == b.Items && a.Collection == b.Collection;
}

bool operator==(const TStreamProperty& a, const TStreamProperty& b) {
  return a.Name == b.Name && a.Value == b.Value;
}

bool operator==(const TStreamCollectionItem& a, const TStreamCollectionItem& b) {
  return a.HasOrder == b.HasOrder && a.Order == b.Order && a.Properties == b.Properties;
}

bool operator==(const TStreamObject& a, const TStreamObject& b) {
  return a.Flags == b.Flags && a.ChildPos == b.ChildPos && a.ClassName == b.ClassName && a.Name == b.Name &&
         a.Properties == b.Properties && a.Children == b.Children;
}

// ---------------------------------------------------------------- forms

void WriteBinaryComponentStream(TStream& stream, const TStreamObject& root) { TBinaryWriter(stream).WriteRoot(root); }

TStreamObject ReadBinaryComponentStream(TStream& stream) { return TBinaryReader(stream).ReadRoot(); }

}  // namespace kuvo
