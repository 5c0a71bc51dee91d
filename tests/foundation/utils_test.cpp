// Value helpers, variants, argument checks and their texts, OS errors,
// version numbers, stream helpers and named text resources.
#include "foundation/utils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "foundation/byte_stream.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace utils_test {
namespace {

TEST(Utils, ValueHelpers) {
  EXPECT_EQ(IfThenStr(true, "a", "b"), "a");
  EXPECT_EQ(IfThenStr(false, "a"), "");
  EXPECT_EQ(IfThenInt(false, 1, 2), 2);
  EXPECT_EQ(TGeneric::IfThen<std::string>(true, "x", "y"), "x");
  EXPECT_TRUE(IsInRange(3, 3, 5));
  EXPECT_FALSE(IsInRange(5.5, 3, 5));
  EXPECT_TRUE(Implies(false, false));
  EXPECT_FALSE(Implies(true, false));
  EXPECT_TRUE(HasAllFlags(0b1011, 0b0011));
  EXPECT_FALSE(HasAllFlags(0b1001, 0b0011));
  EXPECT_EQ(AndFlags(0b1100, 0b0110), 0b0100);
  EXPECT_EQ(OrFlags(0b1100, 0b0110), 0b1110);
}

TEST(Utils, Variants) {
  const TVariant empty;
  const TVariant null = TVarNull{};
  EXPECT_TRUE(VarIsEmptyOrNull(empty));
  EXPECT_TRUE(VarIsEmptyOrNull(null));
  EXPECT_FALSE(VarIsEmptyOrNull(TVariant(std::string())));

  EXPECT_EQ(VarToIntDef(TVariant(int64_t{42}), -1), 42);
  EXPECT_EQ(VarToIntDef(TVariant(true), -1), 1);
  EXPECT_EQ(VarToIntDef(TVariant(false), -1), 0);
  EXPECT_EQ(VarToIntDef(empty, -1), -1);
  EXPECT_EQ(VarToIntDef(null, -1), -1);
  EXPECT_EQ(VarToIntDef(TVariant(2.0), -1), -1);  // floats are no ordinal kind
  EXPECT_EQ(VarToIntDef(TVariant(std::string("7")), -1), -1);
  EXPECT_EQ(VarToIntDef(TVariant(int64_t{1} << 40), -1), -1);  // does not fit

  EXPECT_EQ(VarToDisplayStr(empty, "-"), "-");
  EXPECT_EQ(VarToDisplayStr(null, "-"), "-");
  EXPECT_EQ(VarToDisplayStr(TVariant(true)), "True");
  EXPECT_EQ(VarToDisplayStr(TVariant(false)), "False");
  EXPECT_EQ(VarToDisplayStr(TVariant(int64_t{-3})), "-3");
  EXPECT_EQ(VarToDisplayStr(TVariant(0.1)), "0.1");
  EXPECT_EQ(VarToDisplayStr(TVariant(std::string("text"))), "text");
}

template <class E, class F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  return "(no error)";
}

TEST(Utils, ArgumentChecksAndTheirTexts) {
  EXPECT_EQ(FormatArgName("Index", "5"), "Index (5)");
  EXPECT_EQ(FormatArgName("", "5"), "5");

  EXPECT_EQ(MessageOf<EArgumentException>([] { CheckArgNotNil(nullptr, "aStream"); }),
            "Argument aStream (nil) may not be nil");
  EXPECT_EQ(MessageOf<EArgumentException>([] { CheckObjArgNotNil(nullptr, ""); }),
            "Argument nil may not be nil");
  EXPECT_EQ(MessageOf<EArgumentException>([] { CheckArgNotEmpty("", "Name"); }),
            "Argument Name (<empty>) may not be empty");
  EXPECT_EQ(MessageOf<EArgumentException>([] { CheckGuidArgNotNull(NullGuid(), "Id"); }),
            "Argument Id (<null-guid>) may not be empty");
  EXPECT_EQ(MessageOf<EArgumentOutOfRangeException>([] { CheckArgRange(5, 1, 3, "Index"); }),
            "Argument Index (5) must be in the range of 1 up to 3");
  EXPECT_EQ(MessageOf<EArgumentOutOfRangeException>([] { CheckArgRange(1.5, 0.0, 1.0, "Factor"); }),
            "Argument Factor (1.5) must be in the range of 0 up to 1");
  EXPECT_EQ(MessageOf<EArgumentOutOfRangeException>([] { CheckArgGreaterThan(0, 0, "Count"); }),
            "Argument Count (0) must be greater than 0");

  int x = 0;
  EXPECT_NO_THROW(CheckArgNotNil(&x, "p"));
  EXPECT_NO_THROW(CheckArgNotEmpty("a", "s"));
  EXPECT_NO_THROW(CheckGuidArgNotNull(NewGuid(), "g"));
  EXPECT_NO_THROW(CheckArgGreaterThan(1, 0, "Count"));
  EXPECT_NO_THROW(CheckArgRange(size_t{3}, 1, 3, "Index"));
  EXPECT_THROW(CheckArgRange(0, 1, 3, "Index"), EArgumentException);  // a kind of argument exception
}

TEST(Utils, RaisingHelpers) {
  EXPECT_EQ(MessageOf<EInvalidOperation>([] { RaiseInvalidOperation("Filename must be set."); }),
            "Invalid Operation in this context. (Filename must be set.)");
  EXPECT_EQ(MessageOf<ENotImplemented>([] { RaiseNotImplemented(); }), "Method is not Implemented");
}

TEST(Utils, VersionParsing) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"6.115-2", "6.115.2.0"}, {"2016", "2016.0.0.0"}, {"1.2.3.4.5", "1.2.3.4"}, {" 1.2 ", "1.2.0.0"},
      {"a.b", "0.0.0.0"},       {"", "0.0.0.0"},        {"1.-3.4", "1.0.4.0"},    {"7.2.2.19", "7.2.2.19"},
  };
  for (const auto& c : cases) EXPECT_EQ(TVersion(c.text).ToString(), c.expected) << c.text;
  EXPECT_EQ(TVersion("1.-3").Minor(), 0);  // a negative part reads as 0
}

TEST(Utils, VersionComparison) {
  const TVersion v("1.2.3.4");
  EXPECT_TRUE(v.IsAtLeast("1.2.3.4"));
  EXPECT_FALSE(v.IsAtLeast("1.2.3.5"));
  EXPECT_TRUE(v.IsAtLeast("1.2"));
  EXPECT_TRUE(TVersion("6.115").IsAtLeast("6.114.9.9999"));
  EXPECT_FALSE(TVersion("6.115").IsAtLeast("7"));
}

// A weighted sum of the parts made 1.10.0.0 count as 2.0.0.0.
TEST(Utils, VersionOneTenIsBelowTwo) {
  EXPECT_FALSE(TVersion("1.10.0.0").IsAtLeast("2.0.0.0"));
  EXPECT_TRUE(TVersion("2.0.0.0").IsAtLeast("1.10.0.0"));
  EXPECT_TRUE(TVersion("1.10").IsAtLeast("1.9"));
  EXPECT_FALSE(TVersion("1.0.10.0").IsAtLeastVersion(TVersion(1, 1, 0, 0)));
  EXPECT_EQ(TVersion("1.10.0.0").Compare(TVersion("2.0.0.0")), -1);
}

TEST(Utils, StreamTextHelpers) {
  TMemoryStream s(std::string("a\xC3\xA4"));
  s.Seek(0, TSeekOrigin::End);
  EXPECT_EQ(ReadStreamAsText(s), "a\xC3\xA4");  // from position 0
  TMemoryStream latin(std::string("a\xE4"));
  EXPECT_EQ(ReadStreamAsText(latin), "a\xC3\xA4");

  TMemoryStream out;
  WriteStringAsAnsi(out, "x\xC3\xA4");
  WriteStringAsAnsi(out, "");
  EXPECT_EQ(out.Bytes(), "x\xC3\xA4");  // no length, no terminator
}

TEST(Utils, SaveAndAppendFiles) {
  test::TempDir dir;
  const std::string path = dir.File("sub/deeper/out.bin");
  TMemoryStream data(std::string("0123456789"));
  data.Seek(0, TSeekOrigin::End);
  SaveStreamToFile(data, path);
  EXPECT_EQ(test::ReadFileBytes(path), "0123456789");

  TMemoryStream shorter(std::string("abc"));
  SaveStreamToFile(shorter, path);
  EXPECT_EQ(test::ReadFileBytes(path), "abc");  // replaced, not overwritten in place
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("sub/deeper")), {}), 1);

  TMemoryStream target(std::string("xy"));
  target.Seek(1, TSeekOrigin::Beginning);
  AppendFileToStream(target, path);
  EXPECT_EQ(target.Bytes(), "xabc");
  EXPECT_THROW(AppendFileToStream(target, dir.File("missing")), EFOpenError);
}

TEST(Utils, SaveStreamToFileFailsCleanly) {
  test::TempDir dir;
  test::WriteFileBytes(dir.File("file"), "keep");
  TMemoryStream data(std::string("new"));
  try {
    SaveStreamToFile(data, dir.File("file/inner.txt"));  // the folder is a file
    FAIL();
  } catch (const EOSError& e) {
    EXPECT_NE(e.Message().find("Dir: " + dir.File("file")), std::string::npos) << e.Message();
  }
  std::filesystem::create_directory(dir.File("folder"));
  try {
    SaveStreamToFile(data, dir.File("folder"));  // the target is a folder
    FAIL();
  } catch (const EOSError& e) {
    EXPECT_NE(e.Message().find("Filename: " + dir.File("folder")), std::string::npos) << e.Message();
  }
  EXPECT_EQ(test::ReadFileBytes(dir.File("file")), "keep");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);  // no temporary left
}

class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override { SetResourceFolder(dir_.Path()); }
  void TearDown() override { SetResourceFolder(""); }
  test::TempDir dir_;
};

TEST_F(ResourceTest, LoadsNamedTextsIgnoringCase) {
  test::WriteFileBytes(dir_.File("SQL_UPDATE_1"), "UPDATE t SET a = 1;\n");
  EXPECT_EQ(LoadResDllText("SQL_UPDATE_1"), "UPDATE t SET a = 1;\n");
  EXPECT_EQ(LoadResDllText("sql_update_1"), "UPDATE t SET a = 1;\n");
  EXPECT_EQ(ReadRCDataText(dir_.Path(), "Sql_Update_1"), "UPDATE t SET a = 1;\n");
}

TEST_F(ResourceTest, CompiledInTextsServeWhenNoFileReplacesThem) {
  RegisterResourceText("BUILT_IN_SCRIPT", "DELETE FROM t;");
  EXPECT_EQ(LoadResDllText("built_in_script"), "DELETE FROM t;");
  test::WriteFileBytes(dir_.File("BUILT_IN_SCRIPT"), "DELETE FROM u;");
  EXPECT_EQ(LoadResDllText("BUILT_IN_SCRIPT"), "DELETE FROM u;");
}

TEST_F(ResourceTest, MissingResourceRaisesNotFound) {
  std::filesystem::create_directory(dir_.File("sub"));
  test::WriteFileBytes(dir_.File("sub/x"), "hidden");
  for (const char* name : {"NOPE", "", "sub/x", "../x", "sub"}) {
    try {
      LoadResDllText(name);
      FAIL() << name;
    } catch (const EOSError& e) {
      EXPECT_EQ(e.ErrorCode(), ENOENT) << name;
      EXPECT_NE(e.Message().find(std::string("Resource: ") + name), std::string::npos) << e.Message();
    }
  }
}

TEST(Utils, DefaultResourceFolderIsBesideTheProgram) {
  EXPECT_EQ(ResourceFolder(),
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "resources").string());
}

}  // namespace
}  // namespace utils_test
}  // namespace kuvo
