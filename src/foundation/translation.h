// The user-interface language and what the program does with it, and the
// registry of translation modules.
//
// Language ids are Windows-style locale ids, kept because stored settings and
// the language-code rules are defined on them: the primary language is the
// low 10 bits, the sub-language the next 6 (0x0407 German/Germany, 0x0007
// German neutral, 0x0409 English/United States).
//
// On Linux the user's language comes from the environment: LC_ALL, else
// LC_MESSAGES, else LANG ("de_DE.UTF-8" is 0x0407; "C", "POSIX" or nothing set
// is 0x0409, the language of the program's own texts; a language the table
// does not know is 0). The same environment stands for the per-program
// language choice (the override code): a language of the program-language
// table gives its code ("de_AT" gives "DE", "zh_TW" "CHT"), anything else none.
//
// The program's own user-interface texts are English (0x0409) unless start-up
// registers other resource languages; no translated resource module is loaded
// unless start-up says so. So the user-interface language code is "ENU" and the
// base form's font size 8, while the program-language code that picks
// language variants of files ("help.DE.pdf") follows the environment.
//
// Process-wide values, read and set on the main thread; the setters are for
// start-up and tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "foundation/errors.h"

namespace kuvo {


// --- Language ids and codes ------------------------------------------------

uint32_t PrimaryLangId(uint32_t lcid);
uint32_t SubLangId(uint32_t lcid);

// The three-letter abbreviation of the locale's language ("DEU", "ENU",
// "JPN"), its last letter dropped for a neutral id (sub-language 0: 0x0007
// gives "DE"); the empty text for 0 and for an id the system does not know.
std::string GetLangAbbrev(uint32_t lcid);

// The user's user-interface language id from the environment (see above).
uint16_t GetUserUILanguage();

// True when a translated resource module other than the program itself is
// loaded. The user-interface layer says so at start-up when it loads one.
bool HasResourceModule();
void SetHasResourceModule(bool loaded);

// The language of the program's own user-interface resources: the only one
// when there is one; with several, the one equal to GetUserUILanguage, else
// the one equal to its primary language, else 0. Kept once it is not 0.
uint16_t GetFormResourceLanguage();
// The languages in which the program's user-interface resources are stored
// (by default English/United States). Setting them forgets the kept language.
void SetUIResourceLanguages(std::vector<uint16_t> languages);

// The per-program language choice, read from the environment on first use;
// empty when there is none.
const std::string& LanguageOverrideCode();
void SetLanguageOverrideCode(std::string code);
// What the environment gives as override code right now.
std::string LanguageOverrideFromEnvironment();

// The override code when a resource module is loaded; else the abbreviation of
// the form-resource language ("ENU").
std::string GetUILanguageCode();

// The first two characters of the code, ignoring case, are "jp", "ch" or "ko".
bool IsAsianLanguageCode(std::string_view code);
bool IsAsianUILanguage();
// The point size of the base form's font: 9 for Japanese, Chinese and Korean
// user interfaces, else 8.
int BaseFormFontSize();

// The eleven program languages, indexed 0 to 10.
inline constexpr int kProgramLanguageCount = 11;
extern const char* const kProgramLanguageCodes[kProgramLanguageCount];
extern const char* const kProgramLanguageAltCodes[kProgramLanguageCount];

// The index of a code: the alternative codes are searched first, then the
// codes, ignoring case. Throws Exception "Unknown language code: "xx"." for a
// code in neither table.
int LanguageIndex(std::string_view code);
// LanguageIndex of the override code; 1 (English) when it is empty or unknown.
int ProgramLanguageIndex();
// The code of the program language ("EN", "DE", "DA" ...).
std::string ProgramLanguageCode();

// --- String table -----------------------------------------------------------

// An entry of the program's string table: a text shown to users, named once so
// that a translated table could stand in for it.
struct TResStringRec {
  const char* text;
};
using PResStringRec = const TResStringRec*;

std::string LoadResText(const TResStringRec& res);
// The text of entry `index` of `table`; empty when `index` is below 0, above
// `high` or outside the table, or the entry is null.
std::string LoadResTextByIndex(std::span<const PResStringRec> table, int high, int index);

// The text without its accelerator marks: each '&' is removed and the
// character after it kept ("&&" gives "&"). Under a Far-East system locale a
// mark written as "(&X)" is removed with its parentheses and letter.
std::string StripHotkeyText(std::string_view text);
std::string StripHotkeyText(std::string_view text, bool far_east);
// The system locale (LC_ALL, else LC_CTYPE, else LANG) is Japanese, Chinese or
// Korean.
bool IsFarEastSystemLocale();

// --- Translation modules ------------------------------------------------------

// What translation modules are handed. The user-interface layer wraps its
// objects in these; the foundation knows nothing of windows.
class TLaObject {
 public:
  virtual ~TLaObject() = default;
};

// A component with its owner (not owned by it here).
class TLaComponent : public TLaObject {
 public:
  explicit TLaComponent(TLaComponent* owner = nullptr) : owner_(owner) {}
  TLaComponent* Owner() const { return owner_; }
  // Forms and data modules are the owners to which translations are reported.
  virtual bool IsFormOrDataModule() const { return false; }

 private:
  TLaComponent* owner_;
};

// A list of text lines.
class TLaStrings : public TLaObject {
 public:
  virtual int Count() const = 0;
  virtual std::string Get(int index) const = 0;
  virtual void Put(int index, const std::string& text) = 0;
};

class TLaStringList : public TLaStrings {
 public:
  TLaStringList() = default;
  explicit TLaStringList(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  int Count() const override { return static_cast<int>(lines_.size()); }
  std::string Get(int index) const override { return lines_.at(static_cast<size_t>(index)); }
  void Put(int index, const std::string& text) override { lines_.at(static_cast<size_t>(index)) = text; }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// A list box or combo box: its selected item (-1: none).
class TLaListControl : public TLaComponent {
 public:
  using TLaComponent::TLaComponent;
  virtual int ItemIndex() const = 0;
  virtual void SetItemIndex(int index) = 0;
};

// The component's owner when that owner is a form or a data module, else the
// component itself.
TLaComponent* GetTranslationOwner(TLaComponent* component);

// The two process-wide hooks, both empty at start. Values are the texts of
// user-interface objects. `handled` comes in false; a handler that sets it
// true has done the translation itself.
using TLaTranslateEvent =
    std::function<void(TLaComponent* owner, TLaObject* obj, const std::string& prop_name,
                       const std::string& current_value, std::string& new_value, bool& handled)>;
using TLaTranslatedEvent =
    std::function<void(TLaComponent* owner, TLaObject* obj, const std::string& prop_name)>;
TLaTranslateEvent& OnLaTranslate();
TLaTranslatedEvent& OnLaTranslated();

// A plug-in that can replace texts of user-interface objects.
class TLaModule {
 public:
  virtual ~TLaModule() = default;
  virtual bool CanTranslate(TLaObject* obj) = 0;
  virtual void Translate(TLaComponent* component, TLaObject* obj, const std::string& name,
                         const std::string& value, int index) = 0;
  // The object and property that really hold the text; nil and empty here.
  virtual TLaObject* GetActualObject(TLaObject* obj, const std::string& prop_name);
  virtual std::string GetActualName(TLaObject* obj, const std::string& prop_name);

 protected:
  // Offers the change to OnLaTranslate; true when the hook handled it. The
  // hook may change `value`.
  static bool DoTranslate(TLaComponent* component, TLaObject* obj, const std::string& current,
                          std::string& value, const std::string& prop_name);
  static void DoTranslated(TLaComponent* component, TLaObject* obj, const std::string& prop_name);
};

// Translates the lines of string lists; `index` is the line, `name` unused.
// Throws EInvalidCast when `obj` is no string list; an index outside the list
// does nothing.
class TLaStringsModule : public TLaModule {
 public:
  bool CanTranslate(TLaObject* obj) override;
  void Translate(TLaComponent* component, TLaObject* obj, const std::string& name,
                 const std::string& value, int index) override;
};

// A module class: its type and how to make one.
struct TLaModuleClass {
  const std::type_info* type;
  std::unique_ptr<TLaModule> (*create)();
};
template <class T>
TLaModuleClass LaModuleClassOf() {
  return {&typeid(T), []() -> std::unique_ptr<TLaModule> { return std::make_unique<T>(); }};
}

// Owns one instance of each registered module class, in registration order.
class TLaModules {
 public:
  TLaModules() = default;
  ~TLaModules();  // frees the modules first to last
  TLaModules(const TLaModules&) = delete;
  TLaModules& operator=(const TLaModules&) = delete;

  // Does nothing when an instance of exactly that class is registered.
  void Register(const TLaModuleClass& module_class);
  template <class T>
  void Register() {
    Register(LaModuleClassOf<T>());
  }

  int Count() const { return static_cast<int>(items_.size()); }
  // Borrowed; valid while the registry lives. Throws EArgumentOutOfRangeException
  // for an index outside the registry.
  TLaModule* GetItem(int i) const;

  // The first module that can translate `obj`; nullptr when none can.
  bool CanTranslate(TLaObject* obj, TLaModule*& module) const;
  // The first module's answer that is not nil / not empty.
  TLaObject* GetActualObject(TLaObject* obj, const std::string& prop_name) const;
  std::string GetActualName(TLaObject* obj, const std::string& prop_name) const;

 private:
  std::vector<std::unique_ptr<TLaModule>> items_;
};

// The process-wide registry, made on first use with TLaStringsModule
// registered and freed at program end.
TLaModules& LaModules();

}  // namespace kuvo
