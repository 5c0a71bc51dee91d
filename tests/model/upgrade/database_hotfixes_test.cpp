// The hotfixes: the first run marks every key its conditions allow, in order;
// a second run only re-marks the always-marked and the old-version hotfixes;
// user folders survive; ghost balances go with their documentation; the
// object-reference index is widened; a forced citation-folder clean-up runs
// again.
#include "model/upgrade/database_hotfixes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/connection.h"
#include "storage/sqlite_structure.h"
#include "support/temp_dir.h"
#include "model/upgrade/old_database.h"

namespace kuvo {
namespace {

using test::TempDir;

constexpr const char* kRows =
    "INSERT INTO xSysData (xID, xStringData, xIntData) VALUES (66667, 'Service Pack Version', 24)\r\n"
    // A built-in top-level folder, a user's top-level folder with a sub-folder,
    // a folder with the null GUID, a leaked copy of a built-in citation folder.
    "INSERT INTO xKuvoRpst (xID, xVorfahr, xName, xGUID) VALUES (300000, 0, 'Processes', "
    "'{61D01AF3-23CC-49CC-849F-63A9801953FF}')\r\n"
    "INSERT INTO xKuvoRpst (xID, xVorfahr, xName, xGUID) VALUES (300100, 0, 'My own', "
    "'{11111111-0000-0000-0000-000000000001}')\r\n"
    "INSERT INTO xKuvoRpst (xID, xVorfahr, xName, xGUID) VALUES (300101, 300100, 'Inside', "
    "'{11111111-0000-0000-0000-000000000002}')\r\n"
    "INSERT INTO xKuvoRpst (xID, xVorfahr, xName, xGUID) VALUES (300102, 300000, 'Null', "
    "'{00000000-0000-0000-0000-000000000000}')\r\n"
    "INSERT INTO xKuvoRpst (xID, xVorfahr, xName, xGUID) VALUES (1300009, 1300000, 'Leaked', "
    "'{E4CD07B2-68A5-4C93-8F26-DAC1CA39D64C}')\r\n"
    // One balance with its file, one without (a ghost) with a documentation row.
    "INSERT INTO xBilanzen (xID, xTyp, xName, xGUID) VALUES (1, 100000, 'Kept', '{77777777-0000-0000-0000-000000000001}')\r\n"
    "INSERT INTO xBilanzen (xID, xTyp, xName, xGUID) VALUES (2, 100000, 'Ghost', '{77777777-0000-0000-0000-000000000002}')\r\n"
    "INSERT INTO xFiles (xFileName, xGUID) VALUES ('kept.zrc', '{88888888-0000-0000-0000-000000000001}')\r\n"
    "INSERT INTO xFiles (xFileName) VALUES ('no guid')\r\n"
    "INSERT INTO xDoku (xID, xTyp, xDateiname) VALUES (2, 1, 'ghost.pdf')\r\n"
    "INSERT INTO xDoku (xID, xTyp, xDateiname) VALUES (1, 1, 'kept.pdf')\r\n"
    "INSERT INTO xFluesse (xID, xTyp, xName, xDatum_Zeit) VALUES (1, 400000, 'f', '2011-01-01 10:00:00. ')";

class DatabaseHotfixesTest : public ::testing::Test {
 protected:
  void SetUp() override { test::MakeCurrentDatabase(connection_, dir_.File("fix.KuvoDB"), kRows); }
  int32_t Scalar(const std::string& sql) { return connection_.ExecuteScalarInt(sql); }
  std::string Text(const std::string& sql) { return connection_.ExecuteScalar(sql).AsString(); }

  TempDir dir_;
  TDbConnection connection_;
  TSqLiteDatabaseStructure structure_;
};

TEST_F(DatabaseHotfixesTest, AFirstRunRepairsAndMarksEveryHotfixAndLeavesUserFoldersAlone) {
  ApplyDatabaseHotFixes(structure_, connection_, 6115);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xSysData WHERE xIntData = 1 AND (xID BETWEEN 68006 AND 68013 OR "
                   "xID BETWEEN 68201 AND 68212) AND xID <> 68202"),
            19);
  EXPECT_EQ(Text("SELECT xStringData FROM xSysData WHERE xID = 68207"),
            "Hotfix  I_DBKEY_HOTFIX_DELETELEAKEDLITERATUREFOLDERS applied");
  // The user's folders stay; the null GUID is renewed; the leaked copy goes.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xKuvoRpst WHERE xID IN (300100, 300101)"), 2);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xKuvoRpst WHERE xGUID LIKE '{00000000%'"), 0);
  EXPECT_EQ(Text("SELECT xGUID FROM xKuvoRpst WHERE xID = 300102").size(), 38u);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xKuvoRpst WHERE xID = 1300009"), 0);
  // The ghost balance and its documentation are gone, the other stays.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xBilanzen"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xDoku"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xFiles WHERE xGUID IS NULL"), 0);
  EXPECT_EQ(Text("SELECT xDatum_Zeit || '' FROM xFluesse"), "2011-01-01 10:00:00");
  EXPECT_NE(Text("SELECT sql FROM sqlite_master WHERE name = 'pk_xObjRefs'").find("xLfdNr"), std::string::npos);
}

TEST_F(DatabaseHotfixesTest, ASecondRunOnlyReMarksWhatIsAlwaysOrOnlyMarked) {
  ApplyDatabaseHotFixes(structure_, connection_, 6115);
  connection_.ExecuteSQL("UPDATE xSysData SET xStringData = 'seen' WHERE xID BETWEEN 68006 AND 68212");
  ApplyDatabaseHotFixes(structure_, connection_, 6115);
  std::vector<int32_t> remarked;
  for (int32_t key = 68006; key <= 68212; ++key)
    if (Scalar("SELECT COUNT(*) FROM xSysData WHERE xID = " + std::to_string(key) + " AND xStringData <> 'seen'"))
      remarked.push_back(key);
  EXPECT_EQ(remarked, (std::vector<int32_t>{68006, 68007, 68008, 68009, 68010}));
  // A forced clean-up of leaked citation folders runs and marks again.
  DeleteLeakedLiteratureFolders(connection_, true);
  EXPECT_NE(Text("SELECT xStringData FROM xSysData WHERE xID = 68207"), "seen");
}

TEST_F(DatabaseHotfixesTest, ServicePackAndVersionConditionsHoldBackWorkAndMarks) {
  connection_.ExecuteSQL("UPDATE xSysData SET xIntData = 23 WHERE xID = 66667");
  ApplyDatabaseHotFixes(structure_, connection_, 5055);
  EXPECT_TRUE(IsHotfixPending(connection_, kHotfixClearCostQuantity));
  EXPECT_TRUE(IsHotfixPending(connection_, kHotfixRemoveInconsistentInstanceFlows2));
  EXPECT_FALSE(IsHotfixPending(connection_, kHotfixProjObjShortType));
  // The index with 6 columns now is left alone.
  const std::string before = Text("SELECT sql FROM sqlite_master WHERE name = 'pk_xObjRefs'");
  connection_.ExecuteSQL("UPDATE xSysData SET xIntData = 0 WHERE xID = 68210");
  ApplyDatabaseHotFixes(structure_, connection_, 6115);
  EXPECT_EQ(Text("SELECT sql FROM sqlite_master WHERE name = 'pk_xObjRefs'"), before);
}

}  // namespace
}  // namespace kuvo
