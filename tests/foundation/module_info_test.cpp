// Version information of the running program and of executable files, and
// the lookup of registered classes by name.
#include "foundation/module_info.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "foundation/errors.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace module_info_test {
namespace {

std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

TEST(ModuleInfo, TheRunningProgramCarriesItsRecord) {
  const TModuleInformation& info = GetModuleInformation();
  EXPECT_EQ(info.Filename(), SelfPath());
  EXPECT_EQ(GetModuleFileNameStr(), SelfPath());
  EXPECT_EQ(info.CompanyName(), "quorvane");
  EXPECT_EQ(info.ProductName(), "Kuvo Stoneframe engine");
  EXPECT_EQ(info.FileVersion(), "7.2.2.19");
  EXPECT_EQ(info.ProductVersion(), "7.2");
  EXPECT_EQ(info.PeFileVersion(), "7.2.2.19");
  EXPECT_EQ(info.PeProductVersion(), "7.2.0.0");
#if defined(__x86_64__)
  EXPECT_EQ(info.PePlatform(), "Win64");
#endif
  EXPECT_EQ(info.InternalName(), "");
  EXPECT_EQ(info.FileDescription(), "");
  EXPECT_EQ(info.Comments(), "");
  EXPECT_EQ(info.OriginalFileName(), "");
  EXPECT_EQ(GetCompanyName(), "quorvane");
  EXPECT_EQ(GetProductName(), "Kuvo Stoneframe engine");
  EXPECT_EQ(GetProductNameAndVersion(), "Kuvo Stoneframe engine (7.2.2.19)");

  // Asked for by its path, the program's own file gives the same record.
  TModuleInformation again(SelfPath());
  EXPECT_EQ(again.ProductName(), "Kuvo Stoneframe engine");
  EXPECT_EQ(again.PePlatform(), info.PePlatform());
}

TEST(ModuleInfo, TheRecordCanBeReplaced) {
  TVersionResource r;
  r.FixedFileVersion = {1, 0, 3, 7};
  r.Strings = {{"ProductName", "Other"}, {"FileVersion", "1, 0, 3, 7"}, {"ConfigRoot", "cfg"}};
  {
    TScopedProgramVersion scoped(r);
    EXPECT_EQ(GetProductNameAndVersion(), "Other (1.0.3.7)");  // ", " read as "."
    EXPECT_EQ(GetModuleInformation().PeFileVersion(), "1.0.3.7");
    EXPECT_EQ(GetModuleInformation().GetValue("configroot"), "cfg");
    EXPECT_EQ(GetCompanyName(), "");
  }
  EXPECT_EQ(GetProductName(), "Kuvo Stoneframe engine");
}

// Minimal executable headers: ELF (e_machine at 18) and PE (machine and
// time stamp after the "PE\0\0" signature that e_lfanew points to).
std::string ElfHeader(uint16_t machine) {
  std::string h(64, '\0');
  h.replace(0, 4, "\177ELF");
  h[4] = 2;  // 64-bit
  h[5] = 1;  // little-endian
  h[18] = static_cast<char>(machine & 0xFF);
  h[19] = static_cast<char>(machine >> 8);
  return h;
}

std::string PeHeader(uint16_t machine, uint32_t stamp) {
  std::string h(0x80 + 24, '\0');
  h[0] = 'M';
  h[1] = 'Z';
  h[0x3C] = static_cast<char>(0x80);
  h.replace(0x80, 4, std::string("PE\0\0", 4));
  h[0x84] = static_cast<char>(machine & 0xFF);
  h[0x85] = static_cast<char>(machine >> 8);
  for (int i = 0; i < 4; ++i) h[0x88 + i] = static_cast<char>((stamp >> (8 * i)) & 0xFF);
  return h;
}

TEST(ModuleInfo, PlatformFromTheFileHeader) {
  test::TempDir dir;
  struct Case {
    std::string bytes;
    const char* platform;
  };
  const Case cases[] = {
      {ElfHeader(62), "Win64"},       {ElfHeader(3), "Win32"},        {ElfHeader(183), "Unknown"},
      {PeHeader(0x8664, 0), "Win64"}, {PeHeader(0x014C, 0), "Win32"}, {PeHeader(0xAA64, 0), "Unknown"},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string path = dir.File("file" + std::to_string(n++));
    test::WriteFileBytes(path, c.bytes);
    TModuleInformation info(path);
    EXPECT_EQ(info.PePlatform(), c.platform) << path;
    // No version information: every string stays empty.
    EXPECT_EQ(info.ProductName(), "");
    EXPECT_EQ(info.FileVersion(), "");
    EXPECT_EQ(info.PeFileVersion(), "");
    EXPECT_EQ(info.GetValue("ConfigRoot", "default"), "default");
  }
}

TEST(ModuleInfo, CompilationDateOfAPeFile) {
  test::TempDir dir;
  const std::string path = dir.File("app.exe");
  test::WriteFileBytes(path, PeHeader(0x014C, 1457481600 + 3600));  // 2016-03-09 01:00 UTC
  TModuleInformation info(path);
  EXPECT_NEAR(info.GetCompilationDate(), EncodeDateTime(2016, 3, 9, 1, 0, 0, 0), 1e-9);
}

TEST(ModuleInfo, ReportText) {
  test::TempDir dir;
  const std::string path = dir.File("app.exe");
  test::WriteFileBytes(path, PeHeader(0x8664, 1457481600));
  TVersionResource r;
  r.FixedFileVersion = {1, 2, 3, 4};
  r.Strings = {{"ProductName", "P"}, {"LegalCopyRight", "(c)"}, {"Comments", "C"}};
  TModuleInformation info(path, &r);
  EXPECT_EQ(info.LegalCopyright(), "(c)");
  EXPECT_EQ(info.ToString(),
            "Filename= " + path +
                "\r\nPeFileVersion= 1.2.3.4\r\nPeProductVersion= 0.0.0.0\r\n"
                "CompilationDate= 2016-03-09 00:00:00\r\nCompanyName= \r\nFileDescription= \r\n"
                "FileVersion= \r\nInternalName= \r\nLegalCopyright= (c)\r\nLegalTrademarks= \r\n"
                "OriginalFileName= \r\nProductName= P\r\nProductVersion= \r\nComments= C");
}

TEST(ModuleInfo, FilesThatAreNoExecutablesRaise) {
  test::TempDir dir;
  const std::string text = dir.File("notes.txt");
  test::WriteFileBytes(text, "just text, long enough to hold a header of sixty-four bytes......");
  const std::string missing = dir.File("missing.exe");
  for (const auto& [path, code] : {std::pair{text, ENOEXEC}, std::pair{missing, ENOENT}}) {
    try {
      TModuleInformation info(path);
      FAIL() << path;
    } catch (const EOSError& e) {
      EXPECT_EQ(e.ErrorCode(), code);
      EXPECT_NE(e.Message().find("Module: " + path), std::string::npos) << e.Message();
    }
  }
}

struct TBase {
  virtual ~TBase() = default;
  virtual std::string Kind() const = 0;
};
struct TWidgetA : TBase {
  std::string Kind() const override { return "A"; }
};
struct TWidgetB : TBase {
  std::string Kind() const override { return "B"; }
};
struct TOther {};

class ClassLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterClass<TWidgetA, TBase>("Test.ModuleA.TWidget");
    RegisterClass<TWidgetB, TBase>("Test.ModuleB.TWidget");
    RegisterClass<TOther>("Test.ModuleC.TOther");
  }
  void TearDown() override {
    UnregisterClass("Test.ModuleA.TWidget");
    UnregisterClass("Test.ModuleB.TWidget");
    UnregisterClass("Test.ModuleC.TOther");
  }
};

TEST_F(ClassLookupTest, FindsByQualifiedThenByBareName) {
  const TClassInfo* b = FindClassByName("Test.ModuleB.TWidget");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->ClassName(), "TWidget");
  EXPECT_EQ(b->Create<TBase>()->Kind(), "B");

  const TClassInfo* first = FindClassByName("twidget");  // bare name, other case: first registered
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->QualifiedName(), "Test.ModuleA.TWidget");
  EXPECT_EQ(first->Create<TBase>()->Kind(), "A");

  EXPECT_EQ(FindClassByName("Test.ModuleB.twidget"), nullptr);  // qualified names match exactly
  EXPECT_EQ(FindClassByName("TUnknown"), nullptr);
  EXPECT_EQ(FindClassByName(""), nullptr);
}

TEST_F(ClassLookupTest, CreatesOnlyForTheRegisteredBase) {
  const TClassInfo* other = FindClassByName("TOther");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other->Create<TOther>(), nullptr);
  EXPECT_EQ(other->Create<TBase>(), nullptr);
}

TEST_F(ClassLookupTest, DuplicateQualifiedNamesAreRefused) {
  EXPECT_THROW((RegisterClass<TWidgetB, TBase>("Test.ModuleA.TWidget")), EInvalidOperation);
  UnregisterClass("Test.ModuleA.TWidget");
  EXPECT_EQ(FindClassByName("TWidget")->QualifiedName(), "Test.ModuleB.TWidget");
}

}  // namespace
}  // namespace module_info_test
}  // namespace kuvo
