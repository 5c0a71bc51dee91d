#include "storage/database_settings.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "foundation/collation.h"
#include "foundation/date_text.h"
#include "foundation/errors.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "foundation/utf.h"
#include "storage/database_info.h"
#include "storage/storage_errors.h"

namespace kuvo {

// The parsed text and the settings, known to this file only.
namespace database_settings_internal {

// One element of the text: name, attributes in their order, the text before
// the first child element, and the child elements.
struct TElement {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Attributes;
  std::string Text;
  std::vector<TElement> Children;

  // The attribute's value; nullopt when the element has none of that name
  // (without regard to case).
  std::optional<std::string> Attribute(std::string_view name) const {
    for (const auto& [key, value] : Attributes)
      if (SameText(key, name)) return value;
    return std::nullopt;
  }
};

// One setting: a value, or (Kept) a value of a kind the settings do not
// handle or, with KeptObject, a whole settings object of another class, kept
// as read.
struct TSetting {
  std::string Name;
  Variant Value;
  std::optional<TElement> Kept;
  bool KeptObject = false;
};

}  // namespace database_settings_internal

using database_settings_internal::TElement;
using database_settings_internal::TSetting;

struct TDatabaseSettings::TContent {
  std::vector<TSetting> Settings;
  // Properties of the container object itself, kept as read.
  std::vector<TElement> OwnProperties;
};

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kSettingsClass = "TDatabaseSettings";
constexpr const char* kSimpleSettingClass = "TSimpleSetting";
constexpr const char* kValueProperty = "Value";
// Deeper nesting than any settings object has is taken for a damaged text.
constexpr int kMaxDepth = 200;

bool IsObjectKind(std::string_view name) {
  return SameText(name, "object") || SameText(name, "inherited") || SameText(name, "inline");
}

std::string Indent(int level) { return std::string(static_cast<size_t>(level) * 2, ' '); }

// Characters of values and names: printable ASCII stays, "&", "<" and ">"
// become entities, everything else a character reference of its code.
std::string EscapeText(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = NextCodePoint(text, pos);
    if (cp == U'&') {
      out += "&amp;";
    } else if (cp == U'<') {
      out += "&lt;";
    } else if (cp == U'>') {
      out += "&gt;";
    } else if (cp >= 32 && cp <= 127 && cp != U'"') {
      out += static_cast<char>(cp);
    } else {
      out += "&#" + IntToText(static_cast<int64_t>(cp)) + ";";
    }
  }
  return out;
}

[[noreturn]] void Damaged(std::string_view reason, size_t position) {
  throw ESettingsFormatError("The settings text is not valid: " + std::string(reason) + " (at byte " +
                             IntToText(static_cast<int64_t>(position)) + ")");
}

// A small reader of well-formed XML: elements, attributes, text, character
// and entity references, CDATA; declarations, comments and processing
// instructions are stepped over.
class TXmlReader {
 public:
  using Element = TElement;

  explicit TXmlReader(std::string_view text) : text_(text) {}

  Element ReadDocument() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    SkipMisc();
    if (!At("<")) Damaged("no element", pos_);
    Element root = ReadElement(0);
    SkipMisc();
    if (pos_ < text_.size()) Damaged("text after the last element", pos_);
    return root;
  }

 private:
  bool At(std::string_view what) const { return text_.substr(pos_, what.size()) == what; }

  void SkipSpace() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n'))
      ++pos_;
  }

  void SkipPast(std::string_view end) {
    const size_t found = text_.find(end, pos_);
    if (found == std::string_view::npos) Damaged("unterminated markup", pos_);
    pos_ = found + end.size();
  }

  // White space, declarations, comments and processing instructions.
  void SkipMisc() {
    while (true) {
      SkipSpace();
      if (At("<?")) {
        SkipPast("?>");
      } else if (At("<!--")) {
        SkipPast("-->");
      } else if (At("<!")) {
        SkipPast(">");
      } else {
        return;
      }
    }
  }

  static bool IsNameChar(char ch) {
    return ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n' && ch != '/' && ch != '>' && ch != '=' && ch != '<' &&
           ch != '"' && ch != '\'';
  }

  std::string ReadName() {
    const size_t start = pos_;
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
    if (pos_ == start) Damaged("a name is missing", pos_);
    return std::string(text_.substr(start, pos_ - start));
  }

  // Decodes references in raw text; a pair of references to the two halves
  // of a surrogate pair gives the one character.
  std::string Decode(std::string_view raw, size_t raw_start) {
    std::string out;
    char32_t high = 0;
    auto flush_high = [&] {
      if (high != 0) AppendCodePoint(out, 0xFFFD);
      high = 0;
    };
    for (size_t i = 0; i < raw.size();) {
      if (raw[i] != '&') {
        flush_high();
        out += raw[i++];
        continue;
      }
      const size_t semicolon = raw.find(';', i);
      if (semicolon == std::string_view::npos) Damaged("unterminated reference", raw_start + i);
      const std::string_view ref = raw.substr(i + 1, semicolon - i - 1);
      i = semicolon + 1;
      if (!ref.empty() && ref[0] == '#') {
        std::optional<int64_t> code;
        if (ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X')) {
          int64_t value = 0;
          bool ok = ref.size() > 2 && ref.size() <= 10;
          for (size_t k = 2; ok && k < ref.size(); ++k) {
            const char c = ref[k];
            int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (digit < 0) ok = false;
            value = value * 16 + digit;
          }
          if (ok) code = value;
        } else {
          code = TryTextToInt64(ref.substr(1));
        }
        if (!code || *code < 0 || *code > 0x10FFFF) Damaged("bad character reference", raw_start + i);
        const char32_t cp = static_cast<char32_t>(*code);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          flush_high();
          high = cp;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          if (high != 0) {
            AppendCodePoint(out, 0x10000 + ((high - 0xD800) << 10) + (cp - 0xDC00));
            high = 0;
          } else {
            AppendCodePoint(out, 0xFFFD);
          }
        } else {
          flush_high();
          AppendCodePoint(out, cp);
        }
        continue;
      }
      flush_high();
      if (ref == "amp") {
        out += '&';
      } else if (ref == "lt") {
        out += '<';
      } else if (ref == "gt") {
        out += '>';
      } else if (ref == "quot") {
        out += '"';
      } else if (ref == "apos") {
        out += '\'';
      } else {
        Damaged("unknown entity", raw_start + i);
      }
    }
    flush_high();
    return out;
  }

  Element ReadElement(int depth) {
    if (depth > kMaxDepth) Damaged("elements nested too deeply", pos_);
    Element element;
    ++pos_;  // "<"
    element.Name = ReadName();
    while (true) {
      SkipSpace();
      if (At("/>")) {
        pos_ += 2;
        return element;
      }
      if (At(">")) {
        ++pos_;
        break;
      }
      std::string name = ReadName();
      SkipSpace();
      if (!At("=")) Damaged("\"=\" expected", pos_);
      ++pos_;
      SkipSpace();
      if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) Damaged("quote expected", pos_);
      const char quote = text_[pos_++];
      const size_t end = text_.find(quote, pos_);
      if (end == std::string_view::npos) Damaged("unterminated attribute", pos_);
      element.Attributes.emplace_back(std::move(name), Decode(text_.substr(pos_, end - pos_), pos_));
      pos_ = end + 1;
    }
    bool text_done = false;
    while (true) {
      if (pos_ >= text_.size()) Damaged("element \"" + element.Name + "\" is not closed", pos_);
      if (At("</")) {
        pos_ += 2;
        const std::string closing = ReadName();
        if (closing != element.Name) Damaged("\"</" + element.Name + ">\" expected", pos_);
        SkipSpace();
        if (!At(">")) Damaged("\">\" expected", pos_);
        ++pos_;
        return element;
      }
      if (At("<!--")) {
        SkipPast("-->");
      } else if (At("<![CDATA[")) {
        pos_ += 9;
        const size_t end = text_.find("]]>", pos_);
        if (end == std::string_view::npos) Damaged("unterminated CDATA", pos_);
        if (!text_done) element.Text += text_.substr(pos_, end - pos_);
        pos_ = end + 3;
      } else if (At("<?")) {
        SkipPast("?>");
      } else if (At("<")) {
        text_done = true;
        element.Children.push_back(ReadElement(depth + 1));
      } else {
        const size_t end = text_.find('<', pos_);
        const size_t stop = end == std::string_view::npos ? text_.size() : end;
        std::string decoded = Decode(text_.substr(pos_, stop - pos_), pos_);
        if (!text_done) element.Text += decoded;
        pos_ = stop;
      }
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// ---- values ----

// The fixed form with 18 decimals when it shows the 16 significant digits
// exactly; the general form otherwise (which the reader takes as well).
std::string DoubleText(double value) {
  const std::string general = FloatToTextPrec(value, 16);
  if (value == 0.0) return "0.000000000000000000";
  if (!std::isfinite(value)) return general;
  std::string text = general;
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.erase(0, 1);
  }
  int exponent = 0;
  const size_t e = text.find_first_of("eE");
  if (e != std::string::npos) {
    exponent = TextToIntDef(text.substr(e + 1), 0);
    text.erase(e);
  }
  const size_t point = text.find('.');
  std::string digits = point == std::string::npos ? text : text.substr(0, point) + text.substr(point + 1);
  int int_digits = static_cast<int>(point == std::string::npos ? text.size() : point) + exponent;
  // Leading zeros of "0.00123" carry no value.
  while (digits.size() > 1 && digits[0] == '0') {
    digits.erase(0, 1);
    --int_digits;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int fraction_digits = static_cast<int>(digits.size()) - int_digits;
  if (int_digits > 16 || fraction_digits > 18) return general;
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
  fraction_part.resize(18, '0');
  return (negative ? "-" : "") + integer_part + "." + fraction_part;
}

bool IsAscii(std::string_view text) {
  for (unsigned char ch : text)
    if (ch >= 128) return false;
  return true;
}

// The kind and text of a value's element; nullopt for an empty value.
std::optional<std::pair<std::string, std::string>> ValueForm(const Variant& value) {
  switch (value.VarType()) {
    case TVarType::varEmpty:
      return std::nullopt;
    case TVarType::varNull:
      return std::make_pair(std::string("null"), std::string("Null"));
    case TVarType::varBoolean:
      return std::make_pair(std::string("boolean"), std::string(value.AsBoolean() ? "True" : "False"));
    case TVarType::varInteger: {
      const int64_t v = value.AsInteger();
      const char* kind = v >= -128 && v <= 127              ? "shortint"
                         : v >= -32768 && v <= 32767        ? "smallint"
                         : v >= INT32_MIN && v <= INT32_MAX ? "longint"
                                                            : "int64";
      return std::make_pair(std::string(kind), IntToText(v));
    }
    case TVarType::varFloat:
      return std::make_pair(std::string("double"), DoubleText(value.AsFloat()));
    case TVarType::varCurrency:
      return std::make_pair(std::string("currency"), IntToText(value.AsCurrencyUnits()));
    case TVarType::varDateTime:
      return std::make_pair(std::string("date"), DateTimeToIso8601(value.AsDateTime()));
    case TVarType::varString: {
      const std::string& text = value.AsString();
      const char* kind = !IsAscii(text) ? "utf8string" : text.size() <= 255 ? "string" : "longstring";
      return std::make_pair(std::string(kind), text);
    }
  }
  return std::nullopt;
}

// An identifier read as a value: "True", "False", "Null", "nil" are their
// kinds; any other identifier is its text.
Variant IdentifierValue(const std::string& text) {
  const std::string trimmed = TrimWhite(text);
  if (SameText(trimmed, "True")) return Variant(true);
  if (SameText(trimmed, "False")) return Variant(false);
  if (trimmed.empty() || SameText(trimmed, "Null") || SameText(trimmed, "nil")) return Variant::Null();
  return Variant(trimmed);
}

// The value of a Value element; nullopt for kinds the settings keep as read.
std::optional<Variant> ReadValue(const TElement& element) {
  const std::string kind = element.Attribute("type").value_or("null");
  const std::string& text = element.Text;
  auto is = [&](const char* name) { return SameText(kind, name); };
  if (is("shortint") || is("smallint") || is("longint") || is("int64"))
    return Variant(TryTextToInt64(TrimWhite(text)).value_or(0));
  if (is("extended") || is("double") || is("single")) return Variant(TryTextToFloat(TrimWhite(text)).value_or(0.0));
  if (is("currency"))
    return Variant::FromCurrencyUnits(
        static_cast<int64_t>(std::llround(TryTextToFloat(TrimWhite(text)).value_or(0.0))));
  if (is("date")) return Variant::DateTime(Iso8601ToDateTime(TrimWhite(text)));
  if (is("string") || is("longstring") || is("widestring") || is("utf8string")) return Variant(text);
  if (is("binary") || is("set") || is("list") || is("collection")) return std::nullopt;
  return IdentifierValue(text);
}

// ---- writing ----

void WriteElement(std::string& out, const TElement& element, int level);

void WriteHead(std::string& out, const TElement& element, int level) {
  out += Indent(level) + "<" + element.Name;
  for (const auto& [key, value] : element.Attributes) out += " " + key + "=\"" + EscapeText(value) + "\"";
  out += IsObjectKind(element.Name) ? " >" : ">";
}

std::string WithoutSpace(std::string_view text) {
  std::string out;
  for (char ch : text)
    if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') out += ch;
  return out;
}

void WriteElement(std::string& out, const TElement& element, int level) {
  WriteHead(out, element, level);
  if (IsObjectKind(element.Name)) {
    out += kLineEnd;
    // Properties first, then the owned objects.
    for (const auto& child : element.Children)
      if (!IsObjectKind(child.Name)) WriteElement(out, child, level + 1);
    for (const auto& child : element.Children)
      if (IsObjectKind(child.Name)) WriteElement(out, child, level + 1);
    out += Indent(level) + "</" + element.Name + ">" + kLineEnd;
    return;
  }
  if (!element.Children.empty()) {
    out += kLineEnd;
    for (const auto& child : element.Children) WriteElement(out, child, level + 1);
    out += Indent(level) + "</" + element.Name + ">" + kLineEnd;
    return;
  }
  if (SameText(element.Attribute("type").value_or(""), "binary")) {
    const std::string digits = WithoutSpace(element.Text);
    if (digits.size() >= 64) {
      for (size_t i = 0; i < digits.size(); i += 64) out += kLineEnd + Indent(level + 1) + digits.substr(i, 64);
    } else {
      out += digits;
    }
  } else {
    out += EscapeText(element.Text);
  }
  out += "</" + element.Name + ">" + kLineEnd;
}

TElement ObjectElement(const std::string& class_name, const std::string& name) {
  TElement element;
  element.Name = "object";
  element.Attributes = {{"type", class_name}, {"name", name}};
  return element;
}

TElement ValueElement(const std::pair<std::string, std::string>& form) {
  TElement element;
  element.Name = kValueProperty;
  element.Attributes = {{"type", form.first}};
  element.Text = form.second;
  return element;
}

// The settings' keys: letters, digits and "_", beginning with a letter.
const TCharSet& KeyChars() {
  static const TCharSet chars = TCharSet().AddRange('A', 'Z').AddRange('a', 'z').AddRange('0', '9').Add('_');
  return chars;
}

const TCharSet& KeyFirstChars() {
  static const TCharSet chars = TCharSet().AddRange('A', 'Z').AddRange('a', 'z');
  return chars;
}

}  // namespace

// ---------------------------------------------------------------- TDatabaseSettings

TDatabaseSettings::TDatabaseSettings(TDatabaseInfoBase& store, IStoredFilePtr file)
    : store_(store), file_(std::move(file)), content_(std::make_unique<TContent>()) {}

TDatabaseSettings::~TDatabaseSettings() = default;

std::unique_ptr<TDatabaseSettings> TDatabaseSettings::Load(TDatabaseInfoBase& store) {
  // One connection level for the look-up and the read.
  TStoreConnection connection(store);
  IFileManagerPtr manager = CreateFileManager(store);
  // A database without settings gets none stored until they are saved: a
  // read must not write (the database may be read-only).
  IStoredFilePtr file = manager->FileExists(kDatabaseSettingsFileName) ? manager->GetFile(kDatabaseSettingsFileName)
                                                                       : NewStoredFile(kDatabaseSettingsFileName);
  auto settings = std::make_unique<TDatabaseSettings>(store, file);
  if (!file->IsContentEmpty()) {
    file->GetContent().SetPosition(0);
    settings->LoadFromStream(file->GetContent());
    file->GetContent().SetPosition(0);
  }
  return settings;
}

std::string TDatabaseSettings::SafeKey(std::string_view key) {
  return SanitizeIdentifier(key, '_', KeyChars(), KeyFirstChars());
}

const TSetting* TDatabaseSettings::Find(std::string_view safe_key) const {
  if (safe_key.empty()) return nullptr;
  for (const TSetting& setting : content_->Settings)
    if (SameText(setting.Name, safe_key)) return &setting;
  return nullptr;
}

bool TDatabaseSettings::Contains(std::string_view key) const { return Find(SafeKey(key)) != nullptr; }

void TDatabaseSettings::Remove(std::string_view key) {
  const std::string safe_key = SafeKey(key);
  for (auto it = content_->Settings.begin(); it != content_->Settings.end(); ++it) {
    if (!safe_key.empty() && SameText(it->Name, safe_key)) {
      content_->Settings.erase(it);
      modified_ = true;
      return;
    }
  }
}

Variant TDatabaseSettings::GetValue(std::string_view key) const {
  const TSetting* setting = Find(SafeKey(key));
  if (setting == nullptr) return Variant();
  if (setting->KeptObject) throw EInvalidOperation("Type of setting is not TSimpleSetting");
  return setting->Value;
}

void TDatabaseSettings::SetValue(std::string_view key, const Variant& value) {
  const std::string safe_key = SafeKey(key);
  if (safe_key.empty()) throw EArgumentException("Invalid settings key: \"" + std::string(key) + "\"");
  Remove(safe_key);
  TSetting setting;
  setting.Name = safe_key;
  setting.Value = value;
  content_->Settings.push_back(std::move(setting));
  modified_ = true;
}

std::vector<std::string> TDatabaseSettings::GetKeys() const {
  std::vector<std::string> keys;
  keys.reserve(content_->Settings.size());
  for (const TSetting& setting : content_->Settings) keys.push_back(setting.Name);
  return keys;
}

size_t TDatabaseSettings::Count() const { return content_->Settings.size(); }

void TDatabaseSettings::LoadFromStream(TStream& stream) {
  const std::string text = ReadStreamText(stream);
  // Parsed whole before anything changes.
  TElement root = TXmlReader(text).ReadDocument();
  if (!IsObjectKind(root.Name)) Damaged("the text holds no settings object", 0);

  std::vector<TSetting> settings = content_->Settings;
  std::vector<TElement> own_properties = content_->OwnProperties;
  auto replace = [](auto& list, auto&& item, auto name_of) {
    for (auto& present : list) {
      if (SameText(name_of(present), name_of(item))) {
        present = std::move(item);
        return;
      }
    }
    list.push_back(std::move(item));
  };
  for (TElement& child : root.Children) {
    if (!IsObjectKind(child.Name)) {
      replace(own_properties, std::move(child), [](const TElement& e) -> const std::string& { return e.Name; });
      continue;
    }
    const std::string class_name = child.Attribute("type").value_or("");
    TSetting setting;
    setting.Name = child.Attribute("name").value_or(class_name);
    if (SameText(class_name, kSimpleSettingClass)) {
      for (const TElement& property : child.Children) {
        if (IsObjectKind(property.Name) || !SameText(property.Name, kValueProperty)) continue;
        if (std::optional<Variant> value = ReadValue(property)) {
          setting.Value = *value;
          setting.Kept.reset();
        } else {
          setting.Value = Variant();
          setting.Kept = property;
        }
      }
    } else {
      setting.KeptObject = true;
      setting.Kept = std::move(child);
    }
    replace(settings, std::move(setting), [](const TSetting& s) -> const std::string& { return s.Name; });
  }
  content_->Settings = std::move(settings);
  content_->OwnProperties = std::move(own_properties);
  modified_ = false;
}

std::string TDatabaseSettings::ToString() const {
  TElement root = ObjectElement(kSettingsClass, name_);
  root.Children = content_->OwnProperties;
  for (const TSetting& setting : content_->Settings) {
    if (setting.KeptObject) {
      root.Children.push_back(*setting.Kept);
      continue;
    }
    TElement object = ObjectElement(kSimpleSettingClass, setting.Name);
    if (setting.Kept) {
      object.Children.push_back(*setting.Kept);
    } else if (auto form = ValueForm(setting.Value)) {
      object.Children.push_back(ValueElement(*form));
    }
    root.Children.push_back(std::move(object));
  }
  std::string out = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>") + kLineEnd;
  WriteElement(out, root, 0);
  return out;
}

void TDatabaseSettings::SaveToStream(TStream& stream) const {
  const std::string text = ToString();
  stream.Write(text.data(), text.size());
}

void TDatabaseSettings::Save() {
  if (file_ == nullptr) return;
  file_->ClearContent();
  SaveToStream(file_->GetContent());
  file_->GetContent().SetPosition(0);
  // Into the settings' own database, never into another one that happens to
  // be open.
  CreateFileManager(store_)->SaveFile(*file_);
  modified_ = false;
}

}  // namespace kuvo
