// Finding system files and their language variants in a program folder tree
// made for the test: <program>/SysData first, then <program> itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/language_files.h"
#include "foundation/translation.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace language_files_test {
namespace {

class LanguageFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(program_.File("SysData"));
    SetSystemFilesProgramFolder(program_.Path());
    SetLanguageOverrideCode("");
  }
  void TearDown() override {
    SetSystemFilesProgramFolder("");
    SetLanguageOverrideCode("");
  }
  std::string SysData(const std::string& name) const { return program_.File("SysData/" + name); }
  std::string Program(const std::string& name) const { return program_.File(name); }
  void Make(const std::string& path) const { test::WriteFileBytes(path, "x"); }

  test::TempDir program_;
};

TEST_F(LanguageFilesTest, FindSystemFilePrefersTheSystemDataFolder) {
  Make(SysData("both.txt"));
  Make(Program("both.txt"));
  Make(Program("program-only.txt"));
  EXPECT_EQ(FindSystemFile("both.txt"), SysData("both.txt"));
  EXPECT_EQ(FindSystemFile("program-only.txt"), Program("program-only.txt"));
  EXPECT_EQ(FindSystemFile("missing.txt"), "");
  EXPECT_EQ(FindSystemFile(""), "");
  // A folder of that name is no file.
  std::filesystem::create_directory(SysData("folder.txt"));
  EXPECT_EQ(FindSystemFile("folder.txt"), "");
}

TEST_F(LanguageFilesTest, PatternFallsBackToUsThenEn) {
  Make(SysData("help_EN.pdf"));
  EXPECT_EQ(FindLanguageFile("help_%s.pdf", "DE"), SysData("help_EN.pdf"));
  Make(Program("help_US.pdf"));
  EXPECT_EQ(FindLanguageFile("help_%s.pdf", "DE"), Program("help_US.pdf"));
  Make(Program("help_DE.pdf"));
  EXPECT_EQ(FindLanguageFile("help_%s.pdf", "DE"), Program("help_DE.pdf"));
  EXPECT_EQ(FindLanguageFile("other_%s.pdf", "DE"), "");
}

TEST_F(LanguageFilesTest, PatternWithoutLanguageCodeUsesTheProgramLanguage) {
  Make(SysData("help_FR.pdf"));
  Make(SysData("help_EN.pdf"));
  EXPECT_EQ(FindLanguageFile("help_%s.pdf"), SysData("help_EN.pdf"));
  SetLanguageOverrideCode("fr");
  EXPECT_EQ(FindLanguageFile("help_%s.pdf"), SysData("help_FR.pdf"));
}

TEST_F(LanguageFilesTest, VariantBeforeTheExtensionThenThePlainName) {
  Make(SysData("FIOTypes.txt"));
  EXPECT_EQ(FindLanguageFile("FIOTypes.txt"), SysData("FIOTypes.txt"));  // English: no FIOTypes.EN.txt
  Make(Program("FIOTypes.DE.txt"));
  EXPECT_EQ(FindLanguageFile("FIOTypes.txt"), SysData("FIOTypes.txt"));
  SetLanguageOverrideCode("de");
  EXPECT_EQ(FindLanguageFile("FIOTypes.txt"), Program("FIOTypes.DE.txt"));
  // Danish files carry the program code "DA", whichever code chose the language.
  SetLanguageOverrideCode("DK");
  Make(SysData("FIOTypes.DA.txt"));
  EXPECT_EQ(FindLanguageFile("FIOTypes.txt"), SysData("FIOTypes.DA.txt"));
  // The explicit code is for patterns only.
  EXPECT_EQ(FindLanguageFile("FIOTypes.txt", "DE"), SysData("FIOTypes.DA.txt"));
  // A name without extension gets the code appended.
  SetLanguageOverrideCode("de");
  Make(SysData("README.DE"));
  EXPECT_EQ(FindLanguageFile("README"), SysData("README.DE"));
  EXPECT_EQ(FindLanguageFile("missing.txt"), "");
}

TEST(LanguageFiles, LanguageNameToCode) {
  struct Case {
    const char* name;
    const char* code;
  };
  const Case cases[] = {
      {"English", "EN"}, {"ENGLISH", "EN"}, {"us", "EN"},      {"Deutsch", "DE"},
      {"danish", "DK"},  {"Japanese", "JP"}, {"French", "French"}, {"", ""},
      {"German", "German"},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageNameToCode(c.name), c.code) << c.name;
}

}  // namespace
}  // namespace language_files_test
}  // namespace kuvo
