#include "foundation/component_stream.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "foundation/byte_stream.h"
#include "foundation/collation.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "foundation/utf.h"

namespace kuvo {

static_assert(std::numeric_limits<long double>::digits == 64,
              "extended floats of the binary form are x87 80-bit values");

namespace {

constexpr const char* kSignature = "TPF0";
constexpr const char* kLineEnd = "\r\n";

const char* const kXmlNames[] = {
    "null",   "list", "shortint", "smallint", "longint",  "extended",   "string", "identifier",
    "boolean", "boolean", "binary", "set",   "longstring", "nil",      "collection", "single",
    "currency", "date", "widestring", "int64", "utf8string", "double",
};
static_assert(sizeof(kXmlNames) / sizeof(kXmlNames[0]) == kHighestValueType + 1);

bool IsAscii(std::string_view text) {
  for (unsigned char ch : text)
    if (ch >= 0x80) return false;
  return true;
}

// At most `max` bytes, cut at a character boundary.
std::string_view CutUtf8(std::string_view text, size_t max) {
  if (text.size() <= max) return text;
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool SameFloatBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The shortest general form (15 to 17 digits) that reads back to the value.
std::string ExactFloatText(double value) {
  for (int digits = 15; digits < 17; ++digits) {
    std::string text = FloatToTextPrec(value, digits);
    std::optional<double> back = TryTextToFloat(text);
    if (back && *back == value) return text;
  }
  return FloatToTextPrec(value, 17);
}

// A currency amount (in ten-thousandths) as an exact decimal text.
std::string CurrencyAmountText(int64_t units) {
  const bool negative = units < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  std::string text = std::to_string(magnitude / 10000);
  if (uint64_t fraction = magnitude % 10000; fraction != 0) {
    std::string digits = std::to_string(fraction);
    digits.insert(0, 4 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return negative ? "-" + text : text;
}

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
      case TValueType::vaDouble:
      case TValueType::vaDate:
        value.Float = Raw<double>();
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

// ---------------------------------------------------------------- text writer

class TTextWriter {
 public:
  std::string Write(const TStreamObject& root) {
    WriteObject(root, 0);
    return std::move(out_);
  }

 private:
  void Indent(int level) { out_.append(static_cast<size_t>(level) * 2, ' '); }

  void WriteString(std::string_view text) {
    if (text.empty()) {
      out_ += "''";
      return;
    }
    bool quoted = false;
    size_t pos = 0;
    while (pos < text.size()) {
      const char32_t cp = NextCodePoint(text, pos);
      if (cp >= 32 && cp < 127) {
        if (!quoted) out_ += '\'';
        quoted = true;
        out_ += static_cast<char>(cp);
        if (cp == U'\'') out_ += '\'';
      } else {
        if (quoted) out_ += '\'';
        quoted = false;
        out_ += "#" + IntToText(cp);
      }
    }
    if (quoted) out_ += '\'';
  }

  void WriteFloat(double value) {
    if (std::isnan(value)) {
      out_ += "NAN";
    } else if (std::isinf(value)) {
      out_ += value < 0 ? "-INF" : "INF";
    } else {
      std::string text = ExactFloatText(value);
      if (text.find_first_of(".E") == std::string::npos) text += ".0";
      out_ += text;
    }
  }

  void WriteProperties(const std::vector<TStreamProperty>& properties, int level) {
    for (const TStreamProperty& property : properties) {
      Indent(level);
      out_ += property.Name + " = ";
      WriteValue(property.Value, level);
      out_ += kLineEnd;
    }
  }

  // The value at the end of the current line; nested lines at level + 1.
  void WriteValue(const TStreamValue& value, int level) {
    switch (value.Type) {
      case TValueType::vaNull: out_ += "Null"; break;
      case TValueType::vaFalse: out_ += "False"; break;
      case TValueType::vaTrue: out_ += "True"; break;
      case TValueType::vaNil: out_ += "nil"; break;
      case TValueType::vaIdent: out_ += value.Text; break;
      case TValueType::vaInt8:
      case TValueType::vaInt16:
      case TValueType::vaInt32:
      case TValueType::vaInt64:
        out_ += IntToText(value.Int);
        break;
      case TValueType::vaExtended:
      case TValueType::vaDouble:
        WriteFloat(value.Float);
        break;
      case TValueType::vaSingle:
        out_ += FloatToText(static_cast<float>(value.Float)) + "s";
        break;
      case TValueType::vaDate:
        WriteFloat(value.Float);
        out_ += "d";
        break;
      case TValueType::vaCurrency: out_ += CurrencyAmountText(value.Int) + "c"; break;
      case TValueType::vaString:
      case TValueType::vaLString:
      case TValueType::vaWString:
      case TValueType::vaUTF8String:
        WriteString(value.Text);
        break;
      case TValueType::vaSet: {
        out_ += "[";
        for (size_t i = 0; i < value.Names.size(); ++i) out_ += (i > 0 ? ", " : "") + value.Names[i];
        out_ += "]";
        break;
      }
      case TValueType::vaBinary: {
        static const char kHex[] = "0123456789ABCDEF";
        out_ += "{";
        for (size_t i = 0; i < value.Text.size(); ++i) {
          if (i % 32 == 0) {
            out_ += kLineEnd;
            Indent(level + 1);
          }
          const auto b = static_cast<uint8_t>(value.Text[i]);
          out_ += kHex[b >> 4];
          out_ += kHex[b & 15];
        }
        out_ += "}";
        break;
      }
      case TValueType::vaList:
        out_ += "(";
        for (const TStreamValue& item : value.Items) {
          out_ += kLineEnd;
          Indent(level + 1);
          WriteValue(item, level + 1);
        }
        out_ += ")";
        break;
      case TValueType::vaCollection:
        out_ += "<";
        for (const TStreamCollectionItem& item : value.Collection) {
          out_ += kLineEnd;
          Indent(level + 1);
          out_ += "item";
          if (item.HasOrder) out_ += " [" + IntToText(item.Order) + "]";
          out_ += kLineEnd;
          WriteProperties(item.Properties, level + 2);
          Indent(level + 1);
          out_ += "end";
        }
        out_ += ">";
        break;
    }
  }

  void WriteObject(const TStreamObject& object, int level) {
    Indent(level);
    out_ += (object.Flags & ffInherited) != 0 ? "inherited " : (object.Flags & ffInline) != 0 ? "inline " : "object ";
    if (!object.Name.empty()) out_ += object.Name + ": ";
    out_ += object.ClassName;
    if ((object.Flags & ffChildPos) != 0) out_ += " [" + IntToText(object.ChildPos) + "]";
    out_ += kLineEnd;
    WriteProperties(object.Properties, level + 1);
    for (const TStreamObject& child : object.Children) WriteObject(child, level + 1);
    Indent(level);
    out_ += "end";
    out_ += kLineEnd;
  }

  std::string out_;
};

// ---------------------------------------------------------------- text parser

class TTextParser {
 public:
  explicit TTextParser(std::string_view text) : text_(text) {}

  TStreamObject ParseRoot() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    TStreamObject root = ReadObject(0);
    SkipWhite();
    if (pos_ < text_.size()) Fail("Text after the end of the object");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw EParserError(what + " on line " + IntToText(line_));
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Current() const { return AtEnd() ? '\0' : text_[pos_]; }

  void SkipWhite() {
    while (!AtEnd() && static_cast<unsigned char>(text_[pos_]) <= 32) {
      if (text_[pos_] == '\n') ++line_;
      ++pos_;
    }
  }

  void Expect(char ch) {
    SkipWhite();
    if (Current() != ch) Fail(std::string("'") + ch + "' expected");
    ++pos_;
  }

  static bool IsIdentStart(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_';
  }
  static bool IsIdentChar(char ch) { return IsIdentStart(ch) || (ch >= '0' && ch <= '9') || ch == '.'; }

  std::string ReadIdent() {
    SkipWhite();
    if (!IsIdentStart(Current())) Fail("Identifier expected");
    const size_t start = pos_;
    while (!AtEnd() && IsIdentChar(text_[pos_])) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  // The identifier ahead, without consuming it.
  std::string PeekIdent() {
    SkipWhite();
    size_t end = pos_;
    if (end < text_.size() && IsIdentStart(text_[end]))
      while (end < text_.size() && IsIdentChar(text_[end])) ++end;
    return std::string(text_.substr(pos_, end - pos_));
  }

  static bool IsObjectKeyword(std::string_view word) {
    return SameText(word, "object") || SameText(word, "inherited") || SameText(word, "inline");
  }

  int64_t ReadBracketedInteger() {
    Expect('[');
    SkipWhite();
    const size_t start = pos_;
    if (Current() == '-') ++pos_;
    while (Current() >= '0' && Current() <= '9') ++pos_;
    const std::optional<int64_t> value = TryTextToInt64(text_.substr(start, pos_ - start));
    if (!value) Fail("Integer expected");
    Expect(']');
    return *value;
  }

  TStreamObject ReadObject(int depth) {
    if (depth > kMaxStreamDepth) Fail("Objects nested too deeply");
    TStreamObject object;
    const std::string keyword = ReadIdent();
    if (SameText(keyword, "inherited")) {
      object.Flags |= ffInherited;
    } else if (SameText(keyword, "inline")) {
      object.Flags |= ffInline;
    } else if (!SameText(keyword, "object")) {
      Fail("'object' expected");
    }
    std::string first = ReadIdent();
    SkipWhite();
    if (Current() == ':') {
      ++pos_;
      object.Name = std::move(first);
      object.ClassName = ReadIdent();
    } else {
      object.ClassName = std::move(first);
    }
    SkipWhite();
    if (Current() == '[') {
      object.Flags |= ffChildPos;
      object.ChildPos = ReadBracketedInteger();
    }
    while (true) {
      const std::string word = PeekIdent();
      if (word.empty()) Fail(AtEnd() ? "'end' expected" : "Identifier expected");
      if (SameText(word, "end")) {
        pos_ += word.size();
        return object;
      }
      if (IsObjectKeyword(word)) {
        object.Children.push_back(ReadObject(depth + 1));
        continue;
      }
      object.Properties.push_back(ReadProperty(depth));
    }
  }

  TStreamProperty ReadProperty(int depth) {
    TStreamProperty property;
    property.Name = ReadIdent();
    Expect('=');
    property.Value = ReadValue(depth + 1);
    return property;
  }

  // A code point of "#nn" or "#$hh".
  char32_t ReadCharCode() {
    ++pos_;  // '#'
    const bool hex = Current() == '$';
    if (hex) ++pos_;
    const size_t start = pos_;
    uint32_t code = 0;
    while (!AtEnd()) {
      const char ch = text_[pos_];
      int digit = ch >= '0' && ch <= '9' ? ch - '0' : -1;
      if (hex && digit < 0) digit = ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
      if (digit < 0) break;
      code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
      if (code > 0x10FFFF) Fail("Invalid character code");
      ++pos_;
    }
    if (pos_ == start) Fail("Invalid character code");
    return code;
  }

  std::string ReadString() {
    std::u16string pending;  // character codes, joined as UTF-16 so that split surrogate pairs come together
    std::string out;
    auto flush = [&] {
      if (!pending.empty()) out += Utf16ToUtf8(pending);
      pending.clear();
    };
    while (true) {
      if (Current() == '\'') {
        flush();
        ++pos_;
        while (true) {
          if (AtEnd() || Current() == '\n' || Current() == '\r') Fail("Unterminated string");
          if (Current() == '\'') {
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
              out += '\'';
              pos_ += 2;
              continue;
            }
            ++pos_;
            break;
          }
          out += text_[pos_++];
        }
      } else if (Current() == '#') {
        const char32_t code = ReadCharCode();
        if (code >= 0x10000) {
          flush();
          AppendCodePoint(out, code);
        } else {
          pending.push_back(static_cast<char16_t>(code));
        }
      } else {
        // "+" joins string pieces across lines.
        const size_t save_pos = pos_;
        const int save_line = line_;
        SkipWhite();
        if (Current() == '+') {
          ++pos_;
          SkipWhite();
          if (Current() == '\'' || Current() == '#') continue;
          Fail("String expected");
        }
        pos_ = save_pos;
        line_ = save_line;
        break;
      }
    }
    flush();
    return out;
  }

  // An exact currency amount text in ten-thousandths.
  std::optional<int64_t> CurrencyUnits(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
      negative = text[0] == '-';
      text.remove_prefix(1);
    }
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    std::string fraction(point == std::string_view::npos ? "" : text.substr(point + 1));
    if (whole.empty() && fraction.empty()) return std::nullopt;
    for (char ch : std::string(whole) + fraction)
      if (ch < '0' || ch > '9') return std::nullopt;
    const bool round_up = fraction.size() > 4 && fraction[4] >= '5';
    fraction.resize(4, '0');
    const std::optional<int64_t> units = TryTextToInt64(std::string(whole.empty() ? "0" : whole) + fraction);
    if (!units) return std::nullopt;
    const int64_t rounded = *units + (round_up ? 1 : 0);
    return negative ? -rounded : rounded;
  }

  TStreamValue ReadNumber() {
    const size_t start = pos_;
    if (Current() == '-' || Current() == '+') ++pos_;
    if (Current() == '$') {
      ++pos_;
      const size_t digits = pos_;
      uint64_t value = 0;
      while (std::isxdigit(static_cast<unsigned char>(Current())) != 0) {
        const char ch = Current();
        value = value * 16 + static_cast<uint64_t>(ch <= '9' ? ch - '0' : (ch | 0x20) - 'a' + 10);
        ++pos_;
      }
      if (pos_ == digits || pos_ - digits > 16) Fail("Invalid number");
      const int64_t signed_value = static_cast<int64_t>(value);
      return TStreamValue::Integer(text_[start] == '-' ? -signed_value : signed_value);
    }
    bool is_float = false;
    while (!AtEnd()) {
      const char ch = Current();
      if (ch >= '0' && ch <= '9') {
        ++pos_;
      } else if (ch == '.') {
        is_float = true;
        ++pos_;
      } else if ((ch == 'E' || ch == 'e') && pos_ > start) {
        is_float = true;
        ++pos_;
        if (Current() == '-' || Current() == '+') ++pos_;
      } else {
        break;
      }
    }
    const std::string_view number = text_.substr(start, pos_ - start);
    const char suffix = static_cast<char>(Current() | 0x20);
    if (suffix == 's' || suffix == 'c' || suffix == 'd') {
      ++pos_;
      if (suffix == 'c') {
        const std::optional<int64_t> units = CurrencyUnits(number);
        if (!units) Fail("Invalid number");
        TStreamValue value = TStreamValue::OfType(TValueType::vaCurrency);
        value.Int = *units;
        return value;
      }
      const std::optional<double> value = TryTextToFloat(number);
      if (!value) Fail("Invalid number");
      return TStreamValue::FloatValue(suffix == 's' ? TValueType::vaSingle : TValueType::vaDate, *value);
    }
    if (is_float) {
      const std::optional<double> value = TryTextToFloat(number);
      if (!value) Fail("Invalid number");
      return TStreamValue::FloatValue(TValueType::vaDouble, *value);
    }
    const std::optional<int64_t> value = TryTextToInt64(number);
    if (!value) Fail("Invalid number");
    return TStreamValue::Integer(*value);
  }

  TStreamValue ReadValue(int depth) {
    if (depth > kMaxStreamDepth) Fail("Values nested too deeply");
    SkipWhite();
    const char ch = Current();
    if (ch == '\'' || ch == '#') return TStreamValue::String(ReadString());
    if (ch == '-' && SameText(text_.substr(pos_ + 1, 3), "INF")) {
      pos_ += 4;
      return TStreamValue::FloatValue(TValueType::vaDouble, -std::numeric_limits<double>::infinity());
    }
    if (ch == '-' || ch == '+' || ch == '$' || (ch >= '0' && ch <= '9')) return ReadNumber();
    if (IsIdentStart(ch)) {
      std::string ident = ReadIdent();
      if (SameText(ident, "NAN")) return TStreamValue::FloatValue(TValueType::vaDouble, std::nan(""));
      if (SameText(ident, "INF"))
        return TStreamValue::FloatValue(TValueType::vaDouble, std::numeric_limits<double>::infinity());
      return TStreamValue::FromIdentifier(std::move(ident));
    }
    ++pos_;
    switch (ch) {
      case '[': {
        TStreamValue value = TStreamValue::OfType(TValueType::vaSet);
        SkipWhite();
        if (Current() == ']') {
          ++pos_;
          return value;
        }
        while (true) {
          value.Names.push_back(ReadIdent());
          SkipWhite();
          if (Current() == ']') {
            ++pos_;
            return value;
          }
          Expect(',');
        }
      }
      case '{': {
        TStreamValue value = TStreamValue::OfType(TValueType::vaBinary);
        int high = -1;
        while (true) {
          SkipWhite();
          if (AtEnd()) Fail("'}' expected");
          const char c = text_[pos_++];
          if (c == '}') break;
          int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
          if (digit < 0) Fail("Invalid binary value");
          if (high < 0) {
            high = digit;
          } else {
            value.Text += static_cast<char>((high << 4) | digit);
            high = -1;
          }
        }
        if (high >= 0) Fail("Invalid binary value");
        return value;
      }
      case '(': {
        TStreamValue value = TStreamValue::OfType(TValueType::vaList);
        while (true) {
          SkipWhite();
          if (Current() == ')') {
            ++pos_;
            return value;
          }
          if (AtEnd()) Fail("')' expected");
          value.Items.push_back(ReadValue(depth + 1));
        }
      }
      case '<': {
        TStreamValue value = TStreamValue::OfType(TValueType::vaCollection);
        while (true) {
          SkipWhite();
          if (Current() == '>') {
            ++pos_;
            return value;
          }
          if (!SameText(ReadIdent(), "item")) Fail("'item' expected");
          TStreamCollectionItem item;
          SkipWhite();
          if (Current() == '[') {
            item.HasOrder = true;
            item.Order = ReadBracketedInteger();
          }
          while (true) {
            const std::string word = PeekIdent();
            if (word.empty()) Fail("'end' expected");
            if (SameText(word, "end")) {
              pos_ += word.size();
              break;
            }
            item.Properties.push_back(ReadProperty(depth + 1));
          }
          value.Collection.push_back(std::move(item));
        }
      }
      default:
        --pos_;
        Fail(AtEnd() ? "Value expected" : "Invalid value");
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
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
  TStreamValue value = OfType(!IsAscii(text)         ? TValueType::vaUTF8String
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

std::string StreamObjectToText(const TStreamObject& root) { return TTextWriter().Write(root); }

TStreamObject TextToStreamObject(std::string_view text) { return TTextParser(text).ParseRoot(); }

void ObjectBinaryToText(TStream& source, TStream& target) {
  const std::string text = StreamObjectToText(ReadBinaryComponentStream(source));
  target.Write(text.data(), text.size());
}

void ObjectTextToBinary(TStream& source, TStream& target) {
  WriteBinaryComponentStream(target, TextToStreamObject(ReadStreamText(source)));
}

}  // namespace kuvo
