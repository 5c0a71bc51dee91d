#include "foundation/component_text.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

#include "foundation/byte_stream.h"
#include "foundation/collation.h"
#include "foundation/date_time.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "foundation/utf.h"

namespace kuvo {

namespace {

bool IsIdentStart(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_'; }
bool IsIdentChar(char ch) { return IsIdentStart(ch) || (ch >= '0' && ch <= '9') || ch == '.'; }

void CheckValueIdentifiers(const TStreamValue& value, int depth);

void CheckPropertyIdentifiers(const std::vector<TStreamProperty>& properties, int depth) {
  for (const TStreamProperty& property : properties) {
    if (!IsStreamIdentifier(property.Name)) throw EReadError("Invalid property path");
    CheckValueIdentifiers(property.Value, depth + 1);
  }
}

void CheckValueIdentifiers(const TStreamValue& value, int depth) {
  if (depth > kMaxStreamDepth) throw EReadError("Invalid stream format");
  if (value.Type == TValueType::vaIdent && !IsStreamIdentifier(value.Text)) throw EReadError("Invalid property value");
  if (IsStringValueType(value.Type) && value.Text.find('\0') != std::string::npos)
    throw EReadError("Invalid property value");
  if (value.Type == TValueType::vaSet)
    for (const std::string& name : value.Names)
      if (!IsStreamIdentifier(name)) throw EReadError("Invalid property value");
  for (const TStreamValue& item : value.Items) CheckValueIdentifiers(item, depth + 1);
  for (const TStreamCollectionItem& item : value.Collection) CheckPropertyIdentifiers(item.Properties, depth + 1);
}

void CheckObjectIdentifiers(const TStreamObject& object, int depth) {
  if (depth > kMaxStreamDepth) throw EReadError("Invalid stream format");
  // Every object has a class; only the name may be empty (unnamed).
  if (!IsStreamIdentifier(object.ClassName))
    throw EReadError("'" + object.ClassName + "' is not a valid component name");
  if (!object.Name.empty() && !IsStreamIdentifier(object.Name))
    throw EReadError("'" + object.Name + "' is not a valid component name");
  CheckPropertyIdentifiers(object.Properties, depth);
  for (const TStreamObject& child : object.Children) CheckObjectIdentifiers(child, depth + 1);
}

constexpr const char* kComponentLineEnd = "\r\n";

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
  std::string text = IntToText(static_cast<int64_t>(magnitude / 10000));
  if (uint64_t fraction = magnitude % 10000; fraction != 0) {
    std::string digits = IntToText(static_cast<int64_t>(fraction));
    digits.insert(0, 4 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return negative ? "-" + text : text;
}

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
      out_ += kComponentLineEnd;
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
            out_ += kComponentLineEnd;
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
          out_ += kComponentLineEnd;
          Indent(level + 1);
          WriteValue(item, level + 1);
        }
        out_ += ")";
        break;
      case TValueType::vaCollection:
        out_ += "<";
        for (const TStreamCollectionItem& item : value.Collection) {
          out_ += kComponentLineEnd;
          Indent(level + 1);
          out_ += "item";
          if (item.HasOrder) out_ += " [" + IntToText(item.Order) + "]";
          out_ += kComponentLineEnd;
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
    out_ += kComponentLineEnd;
    WriteProperties(object.Properties, level + 1);
    for (const TStreamObject& child : object.Children) WriteObject(child, level + 1);
    Indent(level);
    out_ += "end";
    out_ += kComponentLineEnd;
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
      if (suffix == 'd' && !IsDateTimeInRange(*value)) Fail(kDateOutOfRangeMessage);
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

bool IsStreamIdentifier(std::string_view text) {
  if (text.empty() || !IsIdentStart(text.front())) return false;
  for (char ch : text)
    if (!IsIdentChar(ch)) return false;
  return true;
}

void CheckFitsEveryForm(const TStreamObject& root) { CheckObjectIdentifiers(root, 0); }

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
