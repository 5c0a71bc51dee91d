#include "foundation/xml_writer.h"

#include <cmath>
#include <limits>
#include <optional>

#include "foundation/ascii.h"
#include "foundation/byte_stream.h"
#include "foundation/collation.h"
#include "foundation/date_text.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "foundation/utf.h"
#include "platform/xml/xml.h"

namespace kuvo {

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";
constexpr int kFixedDigits = 16;
constexpr int kFixedDecimals = 18;

bool IsObjectKind(std::string_view name) {
  return SameText(name, "object") || SameText(name, "inherited") || SameText(name, "inline");
}

// ---------------------------------------------------------------- writer

class TXmlFormWriter {
 public:
  std::string Write(const TStreamObject& root) {
    out_ = kDeclaration;
    out_ += kLineEnd;
    WriteObject(root, 0);
    return non_ascii_name_ ? kUtf8Bom + out_ : out_;
  }

 private:
  void Indent(int level) { out_.append(static_cast<size_t>(level) * 2, ' '); }

  // Names and identifiers: as they are (UTF-8), markup characters as entities.
  void Name(std::string_view name) {
    if (!IsAsciiText(name)) non_ascii_name_ = true;
    for (char ch : name) {
      switch (ch) {
        case '&': out_ += "&amp;"; break;
        case '<': out_ += "&lt;"; break;
        case '>': out_ += "&gt;"; break;
        case '"': out_ += "&#34;"; break;
        default: out_ += ch;
      }
    }
  }

  // Texts: each character outside printable ASCII as one reference of its
  // code point (never of its UTF-16 halves, which no XML reader accepts).
  void Text(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
      const char32_t cp = NextCodePoint(text, pos);
      if (cp == U'&') {
        out_ += "&amp;";
      } else if (cp == U'<') {
        out_ += "&lt;";
      } else if (cp == U'>') {
        out_ += "&gt;";
      } else if (cp >= 32 && cp <= 127 && cp != U'"') {
        out_ += static_cast<char>(cp);
      } else {
        out_ += "&#" + IntToText(static_cast<int64_t>(cp)) + ";";
      }
    }
  }

  void Binary(std::string_view bytes, int level) {
    static const char kHex[] = "0123456789ABCDEF";
    const bool own_lines = bytes.size() >= 32;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (own_lines && i % 32 == 0) {
        out_ += kLineEnd;
        Indent(level + 1);
      }
      const auto b = static_cast<uint8_t>(bytes[i]);
      out_ += kHex[b >> 4];
      out_ += kHex[b & 15];
    }
  }

  // The element's content after its head; nested lines one level deeper.
  void Content(const TStreamValue& value, int level) {
    switch (value.Type) {
      case TValueType::vaNull: out_ += "Null"; break;
      case TValueType::vaFalse: out_ += "False"; break;
      case TValueType::vaTrue: out_ += "True"; break;
      case TValueType::vaNil: out_ += "nil"; break;
      case TValueType::vaIdent: Name(value.Text); break;
      case TValueType::vaInt8:
      case TValueType::vaInt16:
      case TValueType::vaInt32:
      case TValueType::vaInt64:
      case TValueType::vaCurrency:
        out_ += IntToText(value.Int);
        break;
      case TValueType::vaExtended:
      case TValueType::vaDouble:
        out_ += XmlFloatText(value.Float);
        break;
      case TValueType::vaSingle: out_ += FloatToText(static_cast<float>(value.Float)); break;
      case TValueType::vaDate: out_ += DateTimeToIso8601(value.Float); break;
      case TValueType::vaString:
      case TValueType::vaLString:
      case TValueType::vaWString:
      case TValueType::vaUTF8String:
        Text(value.Text);
        break;
      case TValueType::vaSet:
        out_ += "[";
        for (size_t i = 0; i < value.Names.size(); ++i) {
          if (i > 0) out_ += ", ";
          Name(value.Names[i]);
        }
        out_ += "]";
        break;
      case TValueType::vaBinary: Binary(value.Text, level); break;
      case TValueType::vaList:
        for (const TStreamValue& item : value.Items) {
          out_ += kLineEnd;
          Indent(level + 1);
          out_ += "<item type=\"";
          out_ += ValueTypeXmlName(static_cast<int>(item.Type));
          out_ += "\">";
          Content(item, level + 1);
          out_ += "</item>";
        }
        out_ += kLineEnd;
        Indent(level);
        break;
      case TValueType::vaCollection:
        for (const TStreamCollectionItem& item : value.Collection) {
          out_ += kLineEnd;
          Indent(level + 1);
          out_ += item.HasOrder ? "<item order=\"" + IntToText(item.Order) + "\">" : std::string("<item>");
          out_ += kLineEnd;
          for (const TStreamProperty& property : item.Properties) Property(property, level + 2);
          Indent(level + 1);
          out_ += "</item>";
        }
        out_ += kLineEnd;
        Indent(level);
        break;
    }
  }

  void Property(const TStreamProperty& property, int level) {
    Indent(level);
    out_ += "<";
    Name(property.Name);
    out_ += " type=\"";
    out_ += ValueTypeXmlName(static_cast<int>(property.Value.Type));
    out_ += "\">";
    Content(property.Value, level);
    out_ += "</";
    Name(property.Name);
    out_ += ">";
    out_ += kLineEnd;
  }

  void WriteObject(const TStreamObject& object, int level) {
    const char* kind = (object.Flags & ffInherited) != 0 ? "inherited" : (object.Flags & ffInline) != 0 ? "inline" : "object";
    Indent(level);
    out_ += "<";
    out_ += kind;
    out_ += " type=\"";
    Name(object.ClassName);
    out_ += "\"";
    // A child without a name gets an empty name attribute: readers give a
    // missing one the class name, which would make two unnamed children of
    // one class one. The root (the manifest's own form) has no use for it.
    if (!object.Name.empty() || level > 0) {
      out_ += " name=\"";
      Name(object.Name);
      out_ += "\"";
    }
    if ((object.Flags & ffChildPos) != 0) out_ += " child=\"" + IntToText(object.ChildPos) + "\"";
    out_ += " >";
    out_ += kLineEnd;
    for (const TStreamProperty& property : object.Properties) Property(property, level + 1);
    for (const TStreamObject& child : object.Children) WriteObject(child, level + 1);
    Indent(level);
    out_ += "</";
    out_ += kind;
    out_ += ">";
    out_ += kLineEnd;
  }

  std::string out_;
  bool non_ascii_name_ = false;
};

// ---------------------------------------------------------------- reader

std::optional<std::string> AttributeOf(const xml::Element& element, std::string_view name) {
  for (const xml::Attribute& attribute : element.Attributes())
    if (SameText(attribute.Name, name)) return attribute.Value;
  return std::nullopt;
}

// Joins characters that an older writer split into references of their two
// UTF-16 halves (which the parser hands over as two three-byte sequences).
std::string JoinSurrogates(std::string text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) == 0xED && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0xA0)
      return Utf16ToUtf8(Utf8ToUtf16(text));
  }
  return text;
}

int64_t IntegerText(std::string_view text) { return TryTextToInt64(TrimWhite(text)).value_or(0); }

double FloatText(std::string_view text) {
  const std::string trimmed = TrimWhite(text);
  if (SameText(trimmed, "NAN")) return std::numeric_limits<double>::quiet_NaN();
  if (SameText(trimmed, "INF")) return std::numeric_limits<double>::infinity();
  if (SameText(trimmed, "-INF")) return -std::numeric_limits<double>::infinity();
  return TryTextToFloat(trimmed).value_or(0.0);
}

std::string HexBytes(std::string_view text) {
  std::string bytes;
  int high = -1;
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) <= 32) continue;
    const int digit = ch >= '0' && ch <= '9'   ? ch - '0'
                      : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                      : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                                               : -1;
    if (digit < 0) break;  // the data ends at the first character that is no digit
    if (high < 0) {
      high = digit;
    } else {
      bytes += static_cast<char>((high << 4) | digit);
      high = -1;
    }
  }
  return bytes;
}

std::vector<std::string> SetNames(std::string_view text) {
  const size_t open = text.find('[');
  const size_t start = open == std::string_view::npos ? 0 : open + 1;
  const size_t close = text.find(']', start);
  const std::string_view inner = text.substr(start, close == std::string_view::npos ? std::string_view::npos : close - start);
  std::vector<std::string> names;
  for (const std::string& item : SplitQuoted(inner, ',', '"', false)) {
    std::string name = TrimWhite(item);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

class TXmlFormReader {
 public:
  TStreamObject ReadObject(const xml::Element& element, int depth) {
    if (depth > kMaxStreamDepth) throw EDOMParseError("The XML text is nested too deeply");
    TStreamObject object;
    const std::string kind = element.Name();
    if (SameText(kind, "inherited")) object.Flags |= ffInherited;
    if (SameText(kind, "inline")) object.Flags |= ffInline;
    std::optional<std::string> position = AttributeOf(element, "order");
    if (!position) position = AttributeOf(element, "child");
    if (position) {
      object.Flags |= ffChildPos;
      object.ChildPos = IntegerText(*position);
    }
    object.ClassName = AttributeOf(element, "type").value_or("");
    object.Name = AttributeOf(element, "name").value_or(object.ClassName);
    for (const xml::Element& child : element.Children()) {
      const std::string name = child.Name();
      if (IsObjectKind(name)) {
        object.Children.push_back(ReadObject(child, depth + 1));
      } else {
        object.Properties.push_back({name, ReadValue(child, depth + 1)});
      }
    }
    return object;
  }

 private:
  TStreamValue ReadValue(const xml::Element& element, int depth) {
    if (depth > kMaxStreamDepth) throw EDOMParseError("The XML text is nested too deeply");
    const std::string type = AttributeOf(element, "type").value_or("null");
    const std::string text = element.FirstText();
    auto is = [&type](const char* name) { return SameText(type, name); };
    if (is("shortint") || is("smallint") || is("longint") || is("int64")) return TStreamValue::Integer(IntegerText(text));
    if (is("extended")) return TStreamValue::FloatValue(TValueType::vaExtended, FloatText(text));
    if (is("double")) return TStreamValue::FloatValue(TValueType::vaDouble, FloatText(text));
    if (is("single")) return TStreamValue::FloatValue(TValueType::vaSingle, FloatText(text));
    if (is("currency")) {
      TStreamValue value = TStreamValue::OfType(TValueType::vaCurrency);
      const std::string trimmed = TrimWhite(text);
      if (std::optional<int64_t> units = TryTextToInt64(trimmed)) {
        value.Int = *units;
      } else {
        const double number = FloatText(trimmed);
        value.Int = std::fabs(number) < 9.2e18 ? static_cast<int64_t>(std::nearbyint(number)) : 0;
      }
      return value;
    }
    if (is("date")) return TStreamValue::FloatValue(TValueType::vaDate, Iso8601ToDateTime(TrimWhite(text)));
    if (is("string") || is("longstring") || is("widestring") || is("utf8string"))
      return TStreamValue::String(JoinSurrogates(text));
    if (is("binary")) {
      TStreamValue value = TStreamValue::OfType(TValueType::vaBinary);
      value.Text = HexBytes(text);
      return value;
    }
    if (is("set")) {
      TStreamValue value = TStreamValue::OfType(TValueType::vaSet);
      value.Names = SetNames(text);
      return value;
    }
    if (is("list")) {
      TStreamValue value = TStreamValue::OfType(TValueType::vaList);
      for (const xml::Element& item : element.Children()) value.Items.push_back(ReadValue(item, depth + 1));
      return value;
    }
    if (is("collection")) {
      TStreamValue value = TStreamValue::OfType(TValueType::vaCollection);
      for (const xml::Element& item : element.Children()) {
        if (!SameText(item.Name(), "item")) continue;
        TStreamCollectionItem entry;
        if (std::optional<std::string> order = AttributeOf(item, "order")) {
          entry.HasOrder = true;
          entry.Order = IntegerText(*order);
        }
        for (const xml::Element& property : item.Children())
          entry.Properties.push_back({property.Name(), ReadValue(property, depth + 2)});
        value.Collection.push_back(std::move(entry));
      }
      return value;
    }
    // null, identifier, boolean, nil and unknown kinds: by the identifier's text.
    return TStreamValue::FromIdentifier(TrimWhite(text));
  }
};

}  // namespace

std::string XmlFloatText(double value) {
  if (!std::isfinite(value)) return FloatToTextPrec(value, kFixedDigits);
  if (value == 0.0) return "0." + std::string(kFixedDecimals, '0');
  // 16 significant digits; 17 where 16 would give another double.
  int precision = kFixedDigits;
  std::string general = FloatToTextPrec(value, precision);
  if (TryTextToFloat(general) != value) general = FloatToTextPrec(value, ++precision);
  // Digits and the position of the decimal point of the general form.
  std::string text = general;
  const bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  int exponent = 0;
  if (const size_t e = text.find_first_of("eE"); e != std::string::npos) {
    exponent = TextToIntDef(text.substr(e + 1), 0);
    text.erase(e);
  }
  const size_t point = text.find('.');
  std::string digits = point == std::string::npos ? text : text.substr(0, point) + text.substr(point + 1);
  int int_digits = static_cast<int>(point == std::string::npos ? text.size() : point) + exponent;
  while (digits.size() > 1 && digits[0] == '0') {
    digits.erase(0, 1);
    --int_digits;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int fraction_digits = static_cast<int>(digits.size()) - int_digits;
  // Past 16 digits before the point: exponent form. Beyond 18 decimals the
  // fixed form would drop digits (a small value would even read back as 0).
  if (int_digits > kFixedDigits || fraction_digits > kFixedDecimals) return general;
  std::string integer_part, fraction_part;
  if (int_digits <= 0) {
    integer_part = "0";
    fraction_part = std::string(static_cast<size_t>(-int_digits), '0') + digits;
  } else if (static_cast<size_t>(int_digits) >= digits.size()) {
    integer_part = digits + std::string(static_cast<size_t>(int_digits) - digits.size(), '0');
  } else {
    integer_part = digits.substr(0, static_cast<size_t>(int_digits));
    fraction_part = digits.substr(static_cast<size_t>(int_digits));
  }
  fraction_part.resize(kFixedDecimals, '0');
  return (negative ? "-" : "") + integer_part + "." + fraction_part;
}

std::string StreamObjectToXml(const TStreamObject& root) { return TXmlFormWriter().Write(root); }

TStreamObject XmlToStreamObject(std::string_view text) {
  xml::Document document;
  try {
    document = xml::Document::Parse(text);
  } catch (const xml::Error& error) {
    throw EDOMParseError(error.what());
  }
  return TXmlFormReader().ReadObject(document.Root(), 0);
}

void ConvertBinaryToXml(TStream& source, TStream& target) {
  const std::string xml = StreamObjectToXml(ReadBinaryComponentStream(source));
  target.Write(xml.data(), xml.size());
}

void ConvertXmlToBinary(TStream& source, TStream& target) {
  WriteBinaryComponentStream(target, XmlToStreamObject(ReadStreamText(source)));
}

}  // namespace kuvo
