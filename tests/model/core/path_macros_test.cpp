// Path macros: macro paths to URIs and back as tables, the UNC server test,
// and resolving stored references to files inside their folder, with the
// refusal of references that lead out of it.
#include "model/core/path_macros.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/system_info.h"
#include "foundation/uri.h"
#include "support/error_text.h"

namespace kuvo {
namespace path_macros_test {
namespace {

using test::ErrorText;

struct TPair {
  std::string in;
  std::string out;
};

TEST(PathMacrosTest, MacroPathToUri) {
  const TPair cases[] = {
      {"<DB-directory>\\docs\\a.pdf", "dbfile:docs/a.pdf"},
      {"<db-directory>\\a.pdf", "dbfile:a.pdf"},  // the macros are replaced without regard to case
      {"<Kuvo-directory>\\help\\x.pdf", "kuvofile:help/x.pdf"},
      {"<Kuvo-directory>manual.pdf", "kuvofile:manual.pdf"},  // the missing backslash is added first
      {"docs\\a.pdf", "dbfile:docs/a.pdf"},                  // relative: the database's folder
      {"a.pdf", "dbfile:a.pdf"},
      {"\\\\server\\share\\x.pdf", "file://///server/share/x.pdf"},
      {"C:\\docs\\a.pdf", "file:///C:/docs/a.pdf"},
      {"/home/anna/a.pdf", "file:///home/anna/a.pdf"},  // absolute: no database-relative path
      {"HTTPS://Example.com/A.pdf", "https://example.com/A.pdf"},
      {"", ""},
      {"   ", "   "},
  };
  for (const TPair& c : cases) EXPECT_EQ(MacroPathToUri(c.in), c.out) << c.in;
}

TEST(PathMacrosTest, AFileInTheProgramFolderBecomesAKuvofileUri) {
  const std::string program = GetSpecialFolder(sfProgram);
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(MacroPathToUri(program + "manual.pdf"), "kuvofile:manual.pdf");
}

TEST(PathMacrosTest, UriToMacroPath) {
  const TPair cases[] = {
      {"dbfile:docs/a.pdf", "<DB-directory>\\docs\\a.pdf"},
      {"DBFILE:a.pdf", "<DB-directory>\\a.pdf"},
      {"kuvofile:help/x.pdf", "<Kuvo-directory>\\help\\x.pdf"},
      {"file:///C:/docs/a.pdf", "C:\\docs\\a.pdf"},
      {"file:///home/anna/a.pdf", "/home/anna/a.pdf"},
      {"https://example.com/a.pdf", "https://example.com/a.pdf"},
      {"", ""},
      // Plain text that is no URI comes back as it is.
      {"docs\\a.pdf", "docs\\a.pdf"},
      {"images/pump.png", "images/pump.png"},
      {"Pump station", "Pump station"},
      {"C:\\docs\\a.pdf", "C:\\docs\\a.pdf"},       // a drive letter is no scheme
      {"Figure 1: overview", "Figure 1: overview"},  // nor is a text with a blank before the colon
      {"Note: see the handbook", "Note: see the handbook"},
      {"http://host:eighty/a.pdf", "http://host:eighty/a.pdf"},  // begins like a URI, does not parse
  };
  for (const TPair& c : cases) EXPECT_EQ(UriToMacroPath(c.in), c.out) << c.in;
  // A reference to a file that does not parse is an error, not a name.
  EXPECT_THROW(UriToMacroPath("dbfile://host:eighty/a.pdf"), EUriParserError);
}

TEST(PathMacrosTest, MacroPathsSurviveTheWayThereAndBack) {
  for (const char* path : {"<DB-directory>\\docs\\a.pdf", "<Kuvo-directory>\\help\\x.pdf", "C:\\docs\\a.pdf",
                           "/home/anna/a.pdf"})
    EXPECT_EQ(UriToMacroPath(MacroPathToUri(path)), path);
}

TEST(PathMacrosTest, UncServerPrefix) {
  const std::pair<const char*, bool> cases[] = {
      {"\\\\server\\share", true},
      {"\\\\Server\\", true},
      {"\\\\\\server\\share", true},  // the backslash lies in the range
      {"\\\\_[^`\\x", true},          // so do the other characters between Z and a
      {"\\\\srv01\\share", false},    // digits do not
      {"\\\\server", false},
      {"\\server\\share", false},
      {"\\\\\\", false},
      {"", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(HasUncServerPrefix(text), expected) << text;
}

TEST(PathMacrosTest, ResolvingStoredReferencesInsideTheirFolder) {
  const TPair cases[] = {
      {"<DB-directory>\\docs\\a.pdf", "/data/db/docs/a.pdf"},
      {"<DB-directory>\\docs\\..\\a.pdf", "/data/db/a.pdf"},  // normalised, still inside
      {"<db-directory>\\.\\a.pdf", "/data/db/a.pdf"},
      {"<DB-directory>/docs//b.pdf", "/data/db/docs/b.pdf"},
      {"<DB-directory>\\", "/data/db"},
      {"<Kuvo-directory>\\help\\x.pdf", "/opt/kuvo/help/x.pdf"},
      {"<Kuvo-directory>manual.pdf", "/opt/kuvo/manual.pdf"},
      {"dbfile:docs/a.pdf", "/data/db/docs/a.pdf"},
      {"kuvofile:x.pdf", "/opt/kuvo/x.pdf"},
      {"/home/anna/a.pdf", "/home/anna/a.pdf"},  // no macro: the user's own path
  };
  for (const TPair& c : cases) EXPECT_EQ(ResolveMacroPath(c.in, "/data/db", "/opt/kuvo/"), c.out) << c.in;
  EXPECT_EQ(ResolveMacroPath("<DB-directory>\\docs\\a.pdf", "C:\\Models\\", "/opt/kuvo/"), "/Models/docs/a.pdf");
}

TEST(PathMacrosTest, AReferenceThatLeavesItsFolderIsRefused) {
  for (const char* path : {"<DB-directory>\\..\\secret.txt", "<DB-directory>\\docs\\..\\..\\etc\\passwd",
                           "<Kuvo-directory>\\../../etc/passwd", "<Kuvo-directory>..\\x", "dbfile:../x.pdf",
                           "kuvofile:a/../../x.pdf"})
    EXPECT_THROW(ResolveMacroPath(path, "/data/db", "/opt/kuvo/"), EPathOutsideFolder) << path;
  EXPECT_EQ(ErrorText([] { ResolveMacroPath("<DB-directory>\\..\\secret.txt", "/data/db", "/opt/kuvo/"); }),
            "The path \"<DB-directory>\\..\\secret.txt\" leads outside its folder");
  EXPECT_EQ(ErrorText([] { ResolveMacroPath("<DB-directory>\\a.pdf", "", "/opt/kuvo/"); }),
            "The path \"<DB-directory>\\a.pdf\" has no folder to be resolved in");
  EXPECT_EQ(ConfineToFolder("/data/db", "a\\..\\b"), "/data/db/b");
  EXPECT_THROW(ConfineToFolder("/data/db", ".."), EPathOutsideFolder);
}

}  // namespace
}  // namespace path_macros_test
}  // namespace kuvo
