#include "foundation/translation.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "foundation/collation.h"
#include "foundation/utf.h"

namespace kuvo {

const char* const kProgramLanguageCodes[kProgramLanguageCount] = {
    "DE", "EN", "JP", "DA", "CHT", "PT", "ES", "CH", "IT", "TH", "FR"};
const char* const kProgramLanguageAltCodes[kProgramLanguageCount] = {
    "DE", "EN", "JP", "DK", "Ta", "PT", "ES", "CN", "IT", "Th", "Fr"};

namespace {

const TResStringRec SUnknownLanguageCode = {"Unknown language code: \"%s\"."};

// Windows locale ids with the language and territory of their POSIX names and
// the abbreviated language name the system gives for them. Where a language
// has several entries, the first is the one a bare language name ("de",
// "zh") stands for.
struct LocaleEntry {
  uint16_t id;
  const char* language;
  const char* territory;
  const char* abbrev;
};

constexpr LocaleEntry kLocales[] = {
    {0x0407, "de", "DE", "DEU"}, {0x0807, "de", "CH", "DES"}, {0x0C07, "de", "AT", "DEA"},
    {0x1007, "de", "LU", "DEL"}, {0x1407, "de", "LI", "DEC"},
    {0x0409, "en", "US", "ENU"}, {0x0809, "en", "GB", "ENG"}, {0x0C09, "en", "AU", "ENA"},
    {0x1009, "en", "CA", "ENC"}, {0x1409, "en", "NZ", "ENZ"}, {0x1809, "en", "IE", "ENI"},
    {0x1C09, "en", "ZA", "ENS"}, {0x4009, "en", "IN", "ENN"},
    {0x0411, "ja", "JP", "JPN"},
    {0x0406, "da", "DK", "DAN"},
    {0x0804, "zh", "CN", "CHS"}, {0x0404, "zh", "TW", "CHT"}, {0x0C04, "zh", "HK", "ZHH"},
    {0x1004, "zh", "SG", "ZHI"}, {0x1404, "zh", "MO", "ZHM"},
    {0x0816, "pt", "PT", "PTG"}, {0x0416, "pt", "BR", "PTB"},
    {0x0C0A, "es", "ES", "ESN"}, {0x040A, "es", "ES", "ESP"}, {0x080A, "es", "MX", "ESM"},
    {0x2C0A, "es", "AR", "ESS"},
    {0x0410, "it", "IT", "ITA"}, {0x0810, "it", "CH", "ITS"},
    {0x041E, "th", "TH", "THA"},
    {0x040C, "fr", "FR", "FRA"}, {0x080C, "fr", "BE", "FRB"}, {0x0C0C, "fr", "CA", "FRC"},
    {0x100C, "fr", "CH", "FRS"}, {0x140C, "fr", "LU", "FRL"},
    {0x0412, "ko", "KR", "KOR"},
    {0x0401, "ar", "SA", "ARA"}, {0x0402, "bg", "BG", "BGR"}, {0x0403, "ca", "ES", "CAT"},
    {0x0405, "cs", "CZ", "CSY"}, {0x0408, "el", "GR", "ELL"}, {0x040B, "fi", "FI", "FIN"},
    {0x040D, "he", "IL", "HEB"}, {0x040E, "hu", "HU", "HUN"}, {0x040F, "is", "IS", "ISL"},
    {0x0413, "nl", "NL", "NLD"}, {0x0813, "nl", "BE", "NLB"}, {0x0414, "nb", "NO", "NOR"},
    {0x0814, "nn", "NO", "NON"}, {0x0415, "pl", "PL", "PLK"}, {0x0418, "ro", "RO", "ROM"},
    {0x0419, "ru", "RU", "RUS"}, {0x041A, "hr", "HR", "HRV"}, {0x041B, "sk", "SK", "SKY"},
    {0x041D, "sv", "SE", "SVE"}, {0x081D, "sv", "FI", "SVF"}, {0x041F, "tr", "TR", "TRK"},
    {0x0421, "id", "ID", "IND"}, {0x0422, "uk", "UA", "UKR"}, {0x0424, "sl", "SI", "SLV"},
    {0x0425, "et", "EE", "ETI"}, {0x0426, "lv", "LV", "LVI"}, {0x0427, "lt", "LT", "LTH"},
    {0x042A, "vi", "VN", "VIT"}, {0x0439, "hi", "IN", "HIN"},
};

constexpr uint16_t kEnglishUS = 0x0409;
constexpr uint32_t kLangChinese = 0x04;
constexpr uint32_t kLangJapanese = 0x11;
constexpr uint32_t kLangKorean = 0x12;

struct LanguageState {
  bool has_resource_module = false;
  std::vector<uint16_t> resource_languages{kEnglishUS};
  uint16_t kept_form_language = 0;
  std::optional<std::string> override_code;
};

LanguageState& LanguageStateOfProcess() {
  static LanguageState state;
  return state;
}

// The locale name that governs `category`: LC_ALL, else the category's own
// variable, else LANG; empty when none is set.
std::string EnvLocaleName(const char* category) {
  for (const char* var : {"LC_ALL", category, "LANG"}) {
    const char* value = std::getenv(var);
    if (value && *value) return value;
  }
  return {};
}

bool IsNeutralLocaleName(std::string_view name) {
  name = name.substr(0, name.find_first_of(".@"));
  return name.empty() || name == "C" || name == "POSIX";
}

// "de_DE.UTF-8@euro" gives 0x0407; "C", "POSIX" and the empty name 0x0409;
// a language not in the table 0.
uint16_t LanguageIdOfLocaleName(std::string_view name) {
  if (IsNeutralLocaleName(name)) return kEnglishUS;
  name = name.substr(0, name.find_first_of(".@"));
  size_t sep = name.find_first_of("_-");
  std::string_view language = name.substr(0, sep);
  std::string_view territory = sep == std::string_view::npos ? std::string_view() : name.substr(sep + 1);
  if (SameText(language, "no")) language = "nb";  // the older name of Norwegian Bokmål
  const LocaleEntry* first = nullptr;
  for (const auto& e : kLocales) {
    if (!SameText(language, e.language)) continue;
    if (!first) first = &e;
    if (!territory.empty() && SameText(territory, e.territory)) return e.id;
  }
  return first ? first->id : 0;
}

// The program-language code for a language id; empty for a language the
// program does not know.
std::string ProgramCodeOfLanguage(uint16_t id) {
  switch (PrimaryLangId(id)) {
    case 0x07: return "DE";
    case 0x09: return "EN";
    case kLangJapanese: return "JP";
    case 0x06: return "DA";
    case kLangChinese: {
      uint32_t sub = SubLangId(id);  // Taiwan, Hong Kong and Macao write traditional
      return (sub == 0x01 || sub == 0x03 || sub == 0x05) ? "CHT" : "CH";
    }
    case 0x16: return "PT";
    case 0x0A: return "ES";
    case 0x10: return "IT";
    case 0x1E: return "TH";
    case 0x0C: return "FR";
    default: return {};
  }
}

std::string FormatCode(const char* format, std::string_view code) {
  std::string text(format);
  size_t p = text.find("%s");
  if (p != std::string::npos) text.replace(p, 2, code);
  return text;
}

}  // namespace

// --- Language ids and codes ------------------------------------------------

uint32_t PrimaryLangId(uint32_t lcid) { return lcid & 0x3FF; }
uint32_t SubLangId(uint32_t lcid) { return (lcid >> 10) & 0x3F; }

std::string GetLangAbbrev(uint32_t lcid) {
  const uint16_t id = static_cast<uint16_t>(lcid & 0xFFFF);
  if (id == 0) return {};
  if (SubLangId(id) == 0) {
    // A neutral id: the system names it like its default sub-language.
    const LocaleEntry* found = nullptr;
    for (const auto& e : kLocales) {
      if (PrimaryLangId(e.id) != PrimaryLangId(id)) continue;
      if (SubLangId(e.id) == 1) {
        found = &e;
        break;
      }
      if (!found) found = &e;
    }
    if (!found) return {};
    std::string abbrev = found->abbrev;
    abbrev.pop_back();
    return abbrev;
  }
  for (const auto& e : kLocales)
    if (e.id == id) return e.abbrev;
  return {};
}

uint16_t GetUserUILanguage() { return LanguageIdOfLocaleName(EnvLocaleName("LC_MESSAGES")); }

bool HasResourceModule() { return LanguageStateOfProcess().has_resource_module; }
void SetHasResourceModule(bool loaded) { LanguageStateOfProcess().has_resource_module = loaded; }

uint16_t GetFormResourceLanguage() {
  LanguageState& s = LanguageStateOfProcess();
  if (s.kept_form_language != 0) return s.kept_form_language;
  uint16_t result = 0;
  if (s.resource_languages.size() == 1) {
    result = s.resource_languages.front();
  } else if (!s.resource_languages.empty()) {
    const uint16_t ui = GetUserUILanguage();
    const auto& langs = s.resource_languages;
    auto it = std::find(langs.begin(), langs.end(), ui);
    if (it == langs.end()) it = std::find(langs.begin(), langs.end(), PrimaryLangId(ui));
    if (it != langs.end()) result = *it;
  }
  if (result != 0) s.kept_form_language = result;
  return result;
}

void SetUIResourceLanguages(std::vector<uint16_t> languages) {
  LanguageStateOfProcess().resource_languages = std::move(languages);
  LanguageStateOfProcess().kept_form_language = 0;
}

std::string LanguageOverrideFromEnvironment() {
  const std::string name = EnvLocaleName("LC_MESSAGES");
  if (IsNeutralLocaleName(name)) return {};
  const uint16_t id = LanguageIdOfLocaleName(name);
  return id == 0 ? std::string() : ProgramCodeOfLanguage(id);
}

const std::string& LanguageOverrideCode() {
  LanguageState& s = LanguageStateOfProcess();
  if (!s.override_code) s.override_code = LanguageOverrideFromEnvironment();
  return *s.override_code;
}

void SetLanguageOverrideCode(std::string code) { LanguageStateOfProcess().override_code = std::move(code); }

std::string GetUILanguageCode() {
  if (HasResourceModule()) return LanguageOverrideCode();
  return GetLangAbbrev(GetFormResourceLanguage());
}

bool IsAsianLanguageCode(std::string_view code) {
  size_t pos = 0;
  for (int i = 0; i < 2 && pos < code.size(); ++i) NextCodePoint(code, pos);
  const std::string_view head = code.substr(0, pos);
  return SameText(head, "jp") || SameText(head, "ch") || SameText(head, "ko");
}

bool IsAsianUILanguage() { return IsAsianLanguageCode(GetUILanguageCode()); }

int BaseFormFontSize() { return IsAsianUILanguage() ? 9 : 8; }

int LanguageIndex(std::string_view code) {
  for (int i = 0; i < kProgramLanguageCount; ++i)
    if (SameText(code, kProgramLanguageAltCodes[i])) return i;
  for (int i = 0; i < kProgramLanguageCount; ++i)
    if (SameText(code, kProgramLanguageCodes[i])) return i;
  throw Exception(FormatCode(LoadResText(SUnknownLanguageCode).c_str(), code));
}

int ProgramLanguageIndex() {
  try {
    const std::string& code = LanguageOverrideCode();
    return code.empty() ? 1 : LanguageIndex(code);
  } catch (...) {
    return 1;
  }
}

std::string ProgramLanguageCode() { return kProgramLanguageCodes[ProgramLanguageIndex()]; }

// --- String table -----------------------------------------------------------

std::string LoadResText(const TResStringRec& res) { return res.text ? res.text : std::string(); }

std::string LoadResTextByIndex(std::span<const PResStringRec> table, int high, int index) {
  if (index < 0 || index > high || static_cast<size_t>(index) >= table.size()) return {};
  const PResStringRec entry = table[static_cast<size_t>(index)];
  return entry ? LoadResText(*entry) : std::string();
}

std::string StripHotkeyText(std::string_view text, bool far_east) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out.push_back(text[i++]);
      continue;
    }
    if (far_east && !out.empty() && out.back() == '(' && i + 1 < text.size()) {
      size_t after = i + 1;
      NextCodePoint(text, after);
      if (after < text.size() && text[after] == ')') {  // "(&X)"
        out.pop_back();
        i = after + 1;
        continue;
      }
    }
    // Drop the mark and keep the character after it, even a second '&'.
    ++i;
    if (i < text.size()) out.push_back(text[i++]);
  }
  return out;
}

bool IsFarEastSystemLocale() {
  const uint32_t primary = PrimaryLangId(LanguageIdOfLocaleName(EnvLocaleName("LC_CTYPE")));
  return primary == kLangJapanese || primary == kLangChinese || primary == kLangKorean;
}

std::string StripHotkeyText(std::string_view text) { return StripHotkeyText(text, IsFarEastSystemLocale()); }

// --- Translation modules ------------------------------------------------------

TLaComponent* GetTranslationOwner(TLaComponent* component) {
  if (component && component->Owner() && component->Owner()->IsFormOrDataModule()) return component->Owner();
  return component;
}

TLaTranslateEvent& OnLaTranslate() {
  static TLaTranslateEvent hook;
  return hook;
}

TLaTranslatedEvent& OnLaTranslated() {
  static TLaTranslatedEvent hook;
  return hook;
}

TLaObject* TLaModule::GetActualObject(TLaObject* obj, const std::string& prop_name) { return nullptr; }

std::string TLaModule::GetActualName(TLaObject* obj, const std::string& prop_name) { return {}; }

bool TLaModule::DoTranslate(TLaComponent* component, TLaObject* obj, const std::string& current,
                            std::string& value, const std::string& prop_name) {
  const TLaTranslateEvent& hook = OnLaTranslate();
  if (!hook) return false;
  bool handled = false;
  hook(GetTranslationOwner(component), obj, prop_name, current, value, handled);
  return handled;
}

void TLaModule::DoTranslated(TLaComponent* component, TLaObject* obj, const std::string& prop_name) {
  const TLaTranslatedEvent& hook = OnLaTranslated();
  if (hook) hook(GetTranslationOwner(component), obj, prop_name);
}

bool TLaStringsModule::CanTranslate(TLaObject* obj) { return dynamic_cast<TLaStrings*>(obj) != nullptr; }

void TLaStringsModule::Translate(TLaComponent* component, TLaObject* obj, const std::string& name,
                                 const std::string& value, int index) {
  auto* strings = dynamic_cast<TLaStrings*>(obj);
  if (!strings) throw EInvalidCast("Invalid class typecast");
  if (index < 0 || index >= strings->Count()) return;
  std::string new_value = value;
  if (DoTranslate(component, obj, strings->Get(index), new_value, std::string())) return;
  // Replacing a line of a list control's items loses its selection: keep it.
  auto* list_control = dynamic_cast<TLaListControl*>(component);
  const int item_index = list_control ? list_control->ItemIndex() : -1;
  strings->Put(index, new_value);
  if (list_control) list_control->SetItemIndex(item_index);
  DoTranslated(component, obj, std::string());
}

TLaModules::~TLaModules() {
  for (auto& item : items_) item.reset();
}

void TLaModules::Register(const TLaModuleClass& module_class) {
  for (const auto& item : items_)
    if (typeid(*item) == *module_class.type) return;
  items_.push_back(module_class.create());
}

TLaModule* TLaModules::GetItem(int i) const {
  if (i < 0 || i >= Count()) throw EArgumentOutOfRangeException("Argument out of range");
  return items_[static_cast<size_t>(i)].get();
}

bool TLaModules::CanTranslate(TLaObject* obj, TLaModule*& module) const {
  for (const auto& item : items_) {
    if (item->CanTranslate(obj)) {
      module = item.get();
      return true;
    }
  }
  module = nullptr;
  return false;
}

TLaObject* TLaModules::GetActualObject(TLaObject* obj, const std::string& prop_name) const {
  for (const auto& item : items_)
    if (TLaObject* actual = item->GetActualObject(obj, prop_name)) return actual;
  return nullptr;
}

std::string TLaModules::GetActualName(TLaObject* obj, const std::string& prop_name) const {
  for (const auto& item : items_) {
    std::string actual = item->GetActualName(obj, prop_name);
    if (!actual.empty()) return actual;
  }
  return {};
}

TLaModules& LaModules() {
  struct Registry {
    TLaModules modules;
    Registry() { modules.Register<TLaStringsModule>(); }
  };
  static Registry registry;
  return registry.modules;
}

}  // namespace kuvo
