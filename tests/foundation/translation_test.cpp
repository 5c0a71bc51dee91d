// The user-interface language from the environment, the program-language
// table in both directions, the string-table helpers and the registry of
// translation modules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "foundation/translation.h"

namespace kuvo {
namespace translation_test {
namespace {

// Sets (or, with nullptr, removes) an environment variable for the lifetime
// of the guard.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_.c_str(), old_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A clean language environment: only the given message locale, the default
// resource languages and no override; everything put back afterwards.
class LanguageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetLanguageOverrideCode("");
    SetHasResourceModule(false);
    SetUIResourceLanguages({0x0409});
  }
  ScopedEnv lc_all_{"LC_ALL", nullptr};
  ScopedEnv lc_messages_{"LC_MESSAGES", nullptr};
  ScopedEnv lc_ctype_{"LC_CTYPE", nullptr};
  ScopedEnv lang_{"LANG", nullptr};
};

TEST(Translation, LanguageIdParts) {
  EXPECT_EQ(PrimaryLangId(0x0407), 0x07u);
  EXPECT_EQ(SubLangId(0x0407), 0x01u);
  EXPECT_EQ(PrimaryLangId(0x0C0A), 0x0Au);
  EXPECT_EQ(SubLangId(0x0C0A), 0x03u);
  EXPECT_EQ(SubLangId(0x10407), 0x01u);  // sort bits above the language id are ignored
}

TEST(Translation, GetLangAbbrev) {
  struct Case {
    uint32_t lcid;
    const char* abbrev;
  };
  const Case cases[] = {
      {0x0407, "DEU"}, {0x0409, "ENU"}, {0x0809, "ENG"}, {0x0411, "JPN"}, {0x0412, "KOR"},
      {0x0404, "CHT"}, {0x0804, "CHS"}, {0x0406, "DAN"}, {0x040C, "FRA"}, {0x0C0A, "ESN"},
      {0x0007, "DE"},   // neutral: the default sub-language's name without its last letter
      {0x0009, "EN"},  {0x0004, "CH"}, {0x0011, "JP"},
      {0, ""},          {0x7F7F, ""},   // unknown to the system
  };
  for (const auto& c : cases) EXPECT_EQ(GetLangAbbrev(c.lcid), c.abbrev) << std::hex << c.lcid;
}

TEST(Translation, IsAsianLanguageCode) {
  for (const char* code : {"JPN", "CHT", "KOR", "jp", "Ch", "CHS"}) EXPECT_TRUE(IsAsianLanguageCode(code)) << code;
  for (const char* code : {"DEU", "", "J", "ENU", "ZHH"}) EXPECT_FALSE(IsAsianLanguageCode(code)) << code;
}

TEST(Translation, LanguageIndexSearchesAlternativeCodesFirst) {
  struct Case {
    const char* code;
    int index;
  };
  const Case cases[] = {
      {"dk", 3}, {"DA", 3}, {"cn", 7}, {"CH", 7}, {"ta", 4}, {"CHT", 4}, {"de", 0}, {"EN", 1},
      {"jp", 2}, {"pt", 5}, {"Es", 6}, {"it", 8}, {"TH", 9}, {"fr", 10},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageIndex(c.code), c.index) << c.code;
  for (int i = 0; i < kProgramLanguageCount; ++i) {
    EXPECT_EQ(LanguageIndex(kProgramLanguageCodes[i]), i);
    EXPECT_EQ(LanguageIndex(kProgramLanguageAltCodes[i]), i);
  }
}

TEST(Translation, LanguageIndexRejectsUnknownCodes) {
  for (const char* code : {"xx", "", "DEU", "ENU", "C"}) {
    try {
      LanguageIndex(code);
      ADD_FAILURE() << "no exception for " << code;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), std::string("Unknown language code: \"") + code + "\".");
    }
  }
}

TEST_F(LanguageTest, ProgramLanguageFollowsTheOverrideCode) {
  struct Case {
    const char* override_code;
    int index;
    const char* code;
  };
  const Case cases[] = {
      {"", 1, "EN"}, {"fr", 10, "FR"}, {"DK", 3, "DA"}, {"cn", 7, "CH"}, {"Ta", 4, "CHT"},
      {"xx", 1, "EN"},  // unknown: English
      {"DEU", 1, "EN"},
  };
  for (const auto& c : cases) {
    SetLanguageOverrideCode(c.override_code);
    EXPECT_EQ(ProgramLanguageIndex(), c.index) << c.override_code;
    EXPECT_EQ(ProgramLanguageCode(), c.code) << c.override_code;
  }
}

TEST_F(LanguageTest, UserLanguageComesFromTheEnvironment) {
  struct Case {
    const char* lang;
    uint16_t id;
    const char* override_code;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", 0x0407, "DE"},
      {"de_AT", 0x0C07, "DE"},
      {"de_BE.UTF-8", 0x0407, "DE"},  // territory unknown: the language's first entry
      {"de", 0x0407, "DE"},
      {"en_GB.UTF-8", 0x0809, "EN"},
      {"ja_JP.UTF-8", 0x0411, "JP"},
      {"da_DK", 0x0406, "DA"},
      {"zh_TW.UTF-8", 0x0404, "CHT"},
      {"zh_HK", 0x0C04, "CHT"},
      {"zh_CN.UTF-8", 0x0804, "CH"},
      {"pt_BR.UTF-8", 0x0416, "PT"},
      {"es_ES.UTF-8", 0x0C0A, "ES"},
      {"it_IT", 0x0410, "IT"},
      {"th_TH", 0x041E, "TH"},
      {"fr_CA.UTF-8", 0x0C0C, "FR"},
      {"fr_FR.UTF-8@euro", 0x040C, "FR"},
      {"ko_KR.UTF-8", 0x0412, ""},  // known to the system, not a program language
      {"nl_NL", 0x0413, ""},
      {"no_NO", 0x0414, ""},
      {"C", 0x0409, ""},
      {"C.UTF-8", 0x0409, ""},
      {"POSIX", 0x0409, ""},
      {"tlh_XX", 0, ""},            // unknown language
  };
  for (const auto& c : cases) {
    ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(GetUserUILanguage(), c.id) << c.lang;
    EXPECT_EQ(LanguageOverrideFromEnvironment(), c.override_code) << c.lang;
  }
  EXPECT_EQ(GetUserUILanguage(), 0x0409);  // nothing set at all
}

TEST_F(LanguageTest, LcAllBeatsLcMessagesBeatsLang) {
  ScopedEnv lang("LANG", "fr_FR.UTF-8");
  EXPECT_EQ(GetUserUILanguage(), 0x040C);
  {
    ScopedEnv messages("LC_MESSAGES", "de_DE.UTF-8");
    EXPECT_EQ(GetUserUILanguage(), 0x0407);
    ScopedEnv all("LC_ALL", "ja_JP.UTF-8");
    EXPECT_EQ(GetUserUILanguage(), 0x0411);
    EXPECT_EQ(LanguageOverrideFromEnvironment(), "JP");
  }
  ScopedEnv empty_all("LC_ALL", "");  // set but empty: not used
  EXPECT_EQ(GetUserUILanguage(), 0x040C);
}

TEST_F(LanguageTest, FormResourceLanguage) {
  ScopedEnv lang("LANG", "de_DE.UTF-8");  // user interface language 0x0407
  SetUIResourceLanguages({0x0007});
  EXPECT_EQ(GetFormResourceLanguage(), 0x0007);
  SetUIResourceLanguages({0x0409, 0x0007});
  EXPECT_EQ(GetFormResourceLanguage(), 0x0007);  // through the primary-language match
  SetUIResourceLanguages({0x0409, 0x0407});
  EXPECT_EQ(GetFormResourceLanguage(), 0x0407);  // the exact match
  SetUIResourceLanguages({0x0409, 0x040C});
  EXPECT_EQ(GetFormResourceLanguage(), 0);       // no fitting language
  SetUIResourceLanguages({});
  EXPECT_EQ(GetFormResourceLanguage(), 0);
  // Once found, the language is kept.
  SetUIResourceLanguages({0x0409, 0x0407});
  EXPECT_EQ(GetFormResourceLanguage(), 0x0407);
  ScopedEnv french("LANG", "fr_FR.UTF-8");
  EXPECT_EQ(GetFormResourceLanguage(), 0x0407);
}

TEST_F(LanguageTest, UILanguageCodeAndFontSize) {
  ScopedEnv lang("LANG", "ja_JP.UTF-8");
  SetLanguageOverrideCode("JP");
  // The program's own texts are English: 8 points, whatever the environment.
  EXPECT_EQ(GetUILanguageCode(), "ENU");
  EXPECT_FALSE(IsAsianUILanguage());
  EXPECT_EQ(BaseFormFontSize(), 8);
  // A loaded Japanese resource module makes the override code the UI language.
  SetHasResourceModule(true);
  EXPECT_EQ(GetUILanguageCode(), "JP");
  EXPECT_EQ(BaseFormFontSize(), 9);
  SetHasResourceModule(false);
  SetUIResourceLanguages({0x0412});
  EXPECT_EQ(GetUILanguageCode(), "KOR");
  EXPECT_EQ(BaseFormFontSize(), 9);
  SetUIResourceLanguages({0x0007});
  EXPECT_EQ(GetUILanguageCode(), "DE");
  EXPECT_EQ(BaseFormFontSize(), 8);
}

TEST(Translation, LoadResText) {
  static const TResStringRec kFirst = {"First"};
  static const TResStringRec kSecond = {"Second"};
  const PResStringRec table[] = {&kFirst, &kSecond, nullptr};
  EXPECT_EQ(LoadResText(kFirst), "First");
  EXPECT_EQ(LoadResTextByIndex(table, 1, 0), "First");
  EXPECT_EQ(LoadResTextByIndex(table, 1, 1), "Second");
  EXPECT_EQ(LoadResTextByIndex(table, 1, -1), "");
  EXPECT_EQ(LoadResTextByIndex(table, 1, 2), "");   // above High
  EXPECT_EQ(LoadResTextByIndex(table, 2, 2), "");   // a null entry
  EXPECT_EQ(LoadResTextByIndex(table, 9, 5), "");   // High beyond the table
}

TEST(Translation, StripHotkeyText) {
  struct Case {
    const char* text;
    bool far_east;
    const char* result;
  };
  const Case cases[] = {
      {"&File", false, "File"},
      {"Save && Close", false, "Save & Close"},
      {"&&&x", false, "&x"},
      {"End&", false, "End"},
      {"No marks", false, "No marks"},
      {"\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB(&F)", true,
       "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB"},  // ファイル(&F)
      {"Open(&O)...", true, "Open..."},
      {"Open(&O)", false, "Open(O)"},
      {"(&OK", true, "(OK"},
      {"&\xC3\x84nderung", false, "\xC3\x84nderung"},
  };
  for (const auto& c : cases) EXPECT_EQ(StripHotkeyText(c.text, c.far_east), c.result) << c.text;
}

TEST_F(LanguageTest, FarEastSystemLocaleFromTheEnvironment) {
  ScopedEnv lang("LANG", "de_DE.UTF-8");
  EXPECT_FALSE(IsFarEastSystemLocale());
  EXPECT_EQ(StripHotkeyText("Open(&O)"), "Open(O)");
  ScopedEnv ctype("LC_CTYPE", "ko_KR.UTF-8");
  EXPECT_TRUE(IsFarEastSystemLocale());
  EXPECT_EQ(StripHotkeyText("Open(&O)"), "Open");
}

// --- Translation modules ------------------------------------------------------

class FakeForm : public TLaComponent {
 public:
  bool IsFormOrDataModule() const override { return true; }
};

// A list box whose items lose the selection when a line is replaced, as real
// list controls do.
class FakeListBox : public TLaListControl {
 public:
  class Items : public TLaStrings {
   public:
    explicit Items(FakeListBox& box) : box_(box) {}
    int Count() const override { return static_cast<int>(lines.size()); }
    std::string Get(int i) const override { return lines.at(static_cast<size_t>(i)); }
    void Put(int i, const std::string& text) override {
      lines.at(static_cast<size_t>(i)) = text;
      box_.item_index = -1;
    }
    std::vector<std::string> lines{"one", "two", "three"};

   private:
    FakeListBox& box_;
  };
  explicit FakeListBox(TLaComponent* owner) : TLaListControl(owner) {}
  int ItemIndex() const override { return item_index; }
  void SetItemIndex(int i) override { item_index = i; }
  int item_index = 2;
  Items items{*this};
};

class HookGuard {
 public:
  ~HookGuard() {
    OnLaTranslate() = nullptr;
    OnLaTranslated() = nullptr;
  }
};

TEST(TranslationModules, RegisterKeepsOneInstancePerClass) {
  class OtherModule : public TLaStringsModule {};
  TLaModules modules;
  modules.Register<TLaStringsModule>();
  modules.Register<TLaStringsModule>();
  EXPECT_EQ(modules.Count(), 1);
  modules.Register(LaModuleClassOf<OtherModule>());  // a derived class is another class
  EXPECT_EQ(modules.Count(), 2);
  EXPECT_NE(dynamic_cast<OtherModule*>(modules.GetItem(1)), nullptr);
  EXPECT_THROW(modules.GetItem(2), EArgumentOutOfRangeException);
  EXPECT_THROW(modules.GetItem(-1), EArgumentOutOfRangeException);
}

TEST(TranslationModules, TheProcessRegistryHoldsTheStringsModule) {
  TLaModules& registry = LaModules();
  ASSERT_EQ(registry.Count(), 1);
  EXPECT_NE(dynamic_cast<TLaStringsModule*>(registry.GetItem(0)), nullptr);
  EXPECT_EQ(&registry, &LaModules());
  TLaStringList list({"a"});
  TLaComponent component;
  TLaModule* module = nullptr;
  EXPECT_TRUE(registry.CanTranslate(&list, module));
  EXPECT_EQ(module, registry.GetItem(0));
  EXPECT_FALSE(registry.CanTranslate(&component, module));
  EXPECT_EQ(module, nullptr);
  EXPECT_EQ(registry.GetActualObject(&list, "Items"), nullptr);
  EXPECT_EQ(registry.GetActualName(&list, "Items"), "");
}

TEST(TranslationModules, StringsModuleReplacesALineAndKeepsTheSelection) {
  HookGuard guard;
  FakeForm form;
  FakeListBox box(&form);
  TLaStringsModule module;
  EXPECT_TRUE(module.CanTranslate(&box.items));
  EXPECT_FALSE(module.CanTranslate(&box));

  module.Translate(&box, &box.items, "unused", "eins", 5);  // beyond the list
  module.Translate(&box, &box.items, "unused", "eins", -1);
  EXPECT_EQ(box.items.lines, (std::vector<std::string>{"one", "two", "three"}));

  module.Translate(&box, &box.items, "unused", "zwei", 1);
  EXPECT_EQ(box.items.lines, (std::vector<std::string>{"one", "zwei", "three"}));
  EXPECT_EQ(box.item_index, 2);

  TLaComponent plain;
  EXPECT_THROW(module.Translate(&box, &plain, "", "x", 0), EInvalidCast);
}

TEST(TranslationModules, HooksSeeTheOwningFormAndMayHandleOrChangeTheText) {
  HookGuard guard;
  FakeForm form;
  FakeListBox box(&form);
  TLaStringsModule module;
  std::vector<std::string> calls;
  OnLaTranslate() = [&](TLaComponent* owner, TLaObject* obj, const std::string& prop,
                        const std::string& current, std::string& value, bool& handled) {
    EXPECT_EQ(owner, &form);
    EXPECT_EQ(obj, &box.items);
    EXPECT_EQ(prop, "");
    EXPECT_FALSE(handled);
    calls.push_back("translate " + current);
    if (current == "one") handled = true;
    value += "!";
  };
  OnLaTranslated() = [&](TLaComponent* owner, TLaObject*, const std::string&) {
    EXPECT_EQ(owner, &form);
    calls.push_back("translated");
  };
  module.Translate(&box, &box.items, "", "eins", 0);   // handled by the hook
  module.Translate(&box, &box.items, "", "drei", 2);
  EXPECT_EQ(box.items.lines, (std::vector<std::string>{"one", "two", "drei!"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"translate one", "translate three", "translated"}));
}

TEST(TranslationModules, TranslationOwner) {
  FakeForm form;
  TLaComponent on_form(&form);
  TLaComponent holder;
  TLaComponent on_holder(&holder);
  EXPECT_EQ(GetTranslationOwner(&on_form), &form);
  EXPECT_EQ(GetTranslationOwner(&on_holder), &on_holder);
  EXPECT_EQ(GetTranslationOwner(&holder), &holder);
  EXPECT_EQ(GetTranslationOwner(nullptr), nullptr);
}

}  // namespace
}  // namespace translation_test
}  // namespace kuvo
