// The data conversions of the upgrade: type numbers inside formula texts and
// scenario paths, the users table with passwords encrypted exactly once (in
// the history too), and the guarded folder walk.
#include "model/upgrade/upgrade_conversions.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/text_encryption.h"
#include "storage/connection.h"
#include "storage/sqlite_structure.h"
#include "support/error_text.h"
#include "support/temp_dir.h"
#include "model/upgrade/old_database.h"

namespace kuvo {
namespace upgrade_conversions_test {
namespace {

using test::ErrorText;
using test::TempDir;

TEST(UpgradeTypeNumbers, FormulaReferencesAndScenarioPathsTakeTheShortType) {
  struct Case {
    const char* text;
    const char* formula;
    bool formula_converted;
    const char* path;
    bool path_converted;
  };
  for (const Case& c : {
           Case{"#5.3012.Name", "#5.3.Name", true, "#5.3012.Name", false},
           Case{"a+b*2", "a+b*2", false, "a+b*2", false},
           Case{"\"x.4017.y\"|\"z.3001.q\"", "\"x.4.y\"|\"z.3.q\"", true, "\"x.4017.y\"|\"z.3001.q\"", false},
           Case{"#5.abc.Name", "#5.abc.Name", false, "#5.abc.Name", false},
           Case{"{G},3012,x", "{G},3012,x", false, "{G},3,x", true},
           Case{"{G},3012", "{G},3012", false, "{G},3", true},
           Case{"#1.300005.N", "#1.3.N", true, "#1.300005.N", false},
       }) {
    bool converted = false;
    EXPECT_EQ(ConvertFormulaTypeIds(c.text, converted), c.formula) << c.text;
    EXPECT_EQ(converted, c.formula_converted) << c.text;
    EXPECT_EQ(ConvertScenarioPathTypeIds(c.text, converted), c.path) << c.text;
    EXPECT_EQ(converted, c.path_converted) << c.text;
  }
}

TEST(UpgradeUsers, PasswordsAreEncryptedExactlyOnceAlsoInTheHistory) {
  TempDir dir;
  TDbConnection connection;
  test::MakeCurrentDatabase(
      connection, dir.File("users.KuvoDB"),
      "INSERT INTO xBenutzer (xID, xName, xPasswort) VALUES (1, 'ann', 'pw1')\r\n"
      "INSERT INTO xBenutzer (xID, xName, xPasswort) VALUES (2, 'bob', '')\r\n"
      "INSERT INTO xBenutzer_history (xID, xName, xPasswort, history_action) VALUES (1, 'ann', 'old', 'U')\r\n"
      "INSERT INTO xBenutzer_history (xID, xName, xPasswort, history_action) VALUES (3, 'cat', NULL, 'D')");
  TSqLiteDatabaseStructure structure;
  UpgradeStep6108Users(structure, connection);
  EXPECT_EQ(DecryptString(connection.ExecuteScalar("SELECT xPasswort FROM xBenutzer WHERE xID = 1").AsString()),
            "pw1");
  EXPECT_EQ(connection.ExecuteScalar("SELECT xPasswort FROM xBenutzer WHERE xID = 2").AsString(), "");
  EXPECT_EQ(DecryptString(
                connection.ExecuteScalar("SELECT xPasswort FROM xBenutzer_history WHERE xID = 1").AsString()),
            "old");
  EXPECT_EQ(connection.ExecuteScalarInt("SELECT COUNT(*) FROM xBenutzer_history WHERE xPasswort IS NULL"), 1);
  EXPECT_EQ(connection.ExecuteScalarInt("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%old%'"), 0);
}

TEST(UpgradeFolders, TheContentClassWalkCoversTheTreeAndStopsAtACycle) {
  TempDir dir;
  TDbConnection connection;
  test::MakeCurrentDatabase(connection, dir.File("folders.KuvoDB"),
                            "INSERT INTO xKuvoRpst (xID, xVorfahr) VALUES (1, 0)\r\n"
                            "INSERT INTO xKuvoRpst (xID, xVorfahr) VALUES (2, 1)\r\n"
                            "INSERT INTO xKuvoRpst (xID, xVorfahr) VALUES (3, 2)\r\n"
                            "INSERT INTO xKuvoRpst (xID, xVorfahr) VALUES (4, 0)\r\n"
                            "INSERT INTO xKuvoRpst (xID, xVorfahr) VALUES (5, 6)\r\n"
                            "INSERT INTO xKuvoRpst (xID, xVorfahr) VALUES (6, 5)");
  SetFolderContentClass(connection, 1, 14);
  EXPECT_EQ(connection.ExecuteScalarInt("SELECT COUNT(*) FROM xKuvoRpst WHERE xContentObjectClass = 14"), 3);
  EXPECT_EQ(ErrorText([&] { SetFolderContentClass(connection, 5, 15); }),
            "Folder 5 is its own ancestor; the folder tree cannot be converted");
}

}  // namespace
}  // namespace upgrade_conversions_test
}  // namespace kuvo
