#include "foundation/zip_manifest_xml.h"

#include <cstdint>
#include <optional>

#include "foundation/byte_stream.h"
#include "foundation/collation.h"
#include "foundation/errors.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "foundation/utf.h"
#include "foundation/zip_container.h"
#include "platform/xml/xml.h"

namespace kuvo {

namespace {

// ---- Writing -------------------------------------------------------------------

const char* IntegerKind(int32_t value) {
  if (value >= -128 && value <= 127) return "shortint";
  if (value >= -32768 && value <= 32767) return "smallint";
  return "longint";
}

bool IsAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

const char* StringKind(std::string_view text) {
  if (!IsAscii(text)) return "utf8string";
  return text.size() <= 255 ? "string" : "longstring";
}

// Printable ASCII stands as itself; everything else as a character
// reference, a character outside the Basic Multilingual Plane as one
// reference of its code point.
std::string EscapeValue(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = NextCodePoint(text, pos);
    switch (cp) {
      case U'&':
        out += "&amp;";
        continue;
      case U'<':
        out += "&lt;";
        continue;
      case U'>':
        out += "&gt;";
        continue;
      default:
        break;
    }
    if (cp >= 32 && cp <= 127 && cp != U'"') {
      out += static_cast<char>(cp);
    } else {
      out += "&#" + IntToText(static_cast<int64_t>(cp)) + ";";
    }
  }
  return out;
}

void WriteInteger(std::string& out, const char* name, int32_t value) {
  out += "  <" + std::string(name) + " type=\"" + IntegerKind(value) + "\">" + IntToText(value) + "</" + name +
         ">\r\n";
}

void WriteString(std::string& out, const char* name, const std::string& value) {
  if (value.empty()) return;
  out += "  <" + std::string(name) + " type=\"" + StringKind(value) + "\">" + EscapeValue(value) + "</" + name +
         ">\r\n";
}

// ---- Reading --------------------------------------------------------------------

// Another writer escapes each UTF-16 code unit of a character outside the
// Basic Multilingual Plane by itself; the parser hands such references out
// as one three-byte sequence per surrogate. A high and a low surrogate in a
// row become the character; a lone surrogate becomes U+FFFD.
std::string JoinSurrogates(const std::string& text) {
  auto surrogate_at = [&text](size_t i, unsigned char low, unsigned char high) {
    return i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xED &&
           static_cast<unsigned char>(text[i + 1]) >= low && static_cast<unsigned char>(text[i + 1]) <= high;
  };
  auto unit_at = [&text](size_t i) {
    return static_cast<char32_t>(0xD000 | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                                 (static_cast<unsigned char>(text[i + 2]) & 0x3F));
  };
  if (text.find('\xED') == std::string::npos) return text;
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (surrogate_at(i, 0xA0, 0xAF) && surrogate_at(i + 3, 0xB0, 0xBF)) {
      AppendCodePoint(out, 0x10000 + ((unit_at(i) - 0xD800) << 10) + (unit_at(i + 3) - 0xDC00));
      i += 6;
    } else if (surrogate_at(i, 0xA0, 0xBF)) {
      AppendCodePoint(out, 0xFFFD);
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// The value of the attribute `type`, its name compared without regard to
// case; "null" when it is missing.
std::string TypeOf(const xml::Element& element) {
  for (const xml::Attribute& attribute : element.Attributes()) {
    if (SameText(attribute.Name, "type")) return attribute.Value;
  }
  return "null";
}

bool IsObjectKind(std::string_view name) {
  return SameText(name, "object") || SameText(name, "inherited") || SameText(name, "inline");
}

bool IsIntegerKind(std::string_view type) {
  return SameText(type, "shortint") || SameText(type, "smallint") || SameText(type, "longint") ||
         SameText(type, "int64");
}

bool IsStringKind(std::string_view type) {
  return SameText(type, "string") || SameText(type, "longstring") || SameText(type, "widestring") ||
         SameText(type, "utf8string");
}

}  // namespace

std::string FileContentsToXml(const TFileContents& c) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
  out += "<object type=\"TFileContents\" >\r\n";
  WriteInteger(out, "SpVersion", c.SpVersion);
  WriteInteger(out, "Version", c.Version);
  WriteString(out, "Language", c.Language);
  WriteString(out, "Password", c.Password);
  WriteString(out, "ContentType", c.ContentType);
  WriteString(out, "Comment", c.Comment);
  WriteString(out, "LicenseName", c.LicenseName);
  WriteString(out, "Caption", c.Caption);
  WriteString(out, "DataType", c.DataType);
  WriteString(out, "Filename", c.Filename);
  WriteString(out, "Generator", c.Generator);
  WriteString(out, "CreatedAt", c.CreatedAt);
  out += "</object>\r\n";
  return out;
}

void FileContentsFromXml(std::string_view xml, TFileContents& contents) {
  TMemoryStream bytes{std::string(xml)};
  std::string text = ReadStreamText(bytes);
  std::optional<xml::Document> document;
  try {
    document = xml::Document::Parse(text);
  } catch (const xml::Error& error) {
    throw EReadError("Invalid XML in \"" + std::string(kContainerManifestName) + "\": " + error.what());
  }
  xml::Element root = document->Root();
  if (!IsObjectKind(root.Name())) {
    throw EReadError("Invalid XML in \"" + std::string(kContainerManifestName) + "\": the root is no object");
  }

  // Every value is taken into a copy first, so that a failure changes nothing.
  TFileContents result = contents;
  struct TIntProperty {
    const char* name;
    int32_t* value;
  };
  struct TStringProperty {
    const char* name;
    std::string* value;
  };
  const TIntProperty ints[] = {{"SpVersion", &result.SpVersion}, {"Version", &result.Version}};
  const TStringProperty strings[] = {
      {"Language", &result.Language},   {"Password", &result.Password},       {"ContentType", &result.ContentType},
      {"Comment", &result.Comment},     {"LicenseName", &result.LicenseName}, {"Caption", &result.Caption},
      {"DataType", &result.DataType},   {"Filename", &result.Filename},       {"Generator", &result.Generator},
      {"CreatedAt", &result.CreatedAt}};

  for (const xml::Element& element : root.Children()) {
    std::string name = element.Name();
    if (IsObjectKind(name)) continue;  // the manifest owns no child components
    std::string type = TypeOf(element);
    std::string value = JoinSurrogates(element.FirstText());
    bool taken = false;
    for (const TIntProperty& p : ints) {
      if (!SameText(name, p.name)) continue;
      taken = true;
      // Unparsable numbers read as 0; a value of another kind is skipped.
      if (IsIntegerKind(type)) *p.value = TryTextToInt(TrimWhite(value)).value_or(0);
    }
    if (taken) continue;
    for (const TStringProperty& p : strings) {
      if (SameText(name, p.name) && IsStringKind(type)) *p.value = value;
    }
  }
  contents = std::move(result);
}

}  // namespace kuvo
