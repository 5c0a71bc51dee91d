// The hotfixes: the first run marks every key its conditions allow, in order;
// a second run only re-marks the always-marked and the old-version hotfixes;
// user folders survive; ghost balances go with their documentation; the
// object-reference index is widened; a forced citation-folder clean-up runs
// again; the repairs of shipped data change only the rows their values name.
#include "model/upgrade/database_hotfixes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/connection.h"
#include "storage/sqlite_structure.h"
#include "support/temp_dir.h"
#include "model/upgrade/old_database.h"

namespace kuvo {
namespace database_hotfixes_test {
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

class ShippedDataRepairsTest : public DatabaseHotfixesTest {
 protected:
  void TearDown() override { SetShippedDataRepairs({}); }
  std::string Guid(const std::string& table, const std::string& where) {
    return Text("SELECT xGUID FROM " + table + " WHERE " + where);
  }
};

TEST_F(ShippedDataRepairsTest, TheRepairsChangeOnlyTheRowsTheirValuesName) {
  const std::string null_guid = "'{00000000-0000-0000-0000-000000000000}'";
  connection_.ExecScript(
      "INSERT INTO xKuvoRpst (xID, xVorfahr, xName, xGUID) VALUES (300201, 300000, 'Twin', "
      "'{0B000000-0000-0000-0000-000000000009}')\r\n"
      "INSERT INTO xBewert (xID, xTyp, xName, xGUID) VALUES (1, 1000000, 'Set', " + null_guid + ")\r\n"
      // Contacts: by name within the dates; the second only while it has the guard GUID.
      "INSERT INTO xBenutzer (xID, xTyp, xName, xGUID, xDatum_Zeit) VALUES (1, 700000, 'Anna', "
      "'{0C000000-0000-0000-0000-000000000009}', '2010-07-31 09:00:00')\r\n"
      "INSERT INTO xBenutzer (xID, xTyp, xName, xGUID, xDatum_Zeit) VALUES (2, 700000, 'Anna', "
      "'{0C000000-0000-0000-0000-000000000008}', '2011-07-31 09:00:00')\r\n"
      "INSERT INTO xBenutzer (xID, xTyp, xName, xGUID, xDatum_Zeit) VALUES (3, 700000, 'Bert', "
      "'{EFBAAFE0-FEC6-11DA-92E3-0800200C9A66}', '2010-07-31 10:00:00')\r\n"
      "INSERT INTO xBenutzer (xID, xTyp, xName, xGUID, xDatum_Zeit) VALUES (4, 700000, 'Bert', "
      "'{0C000000-0000-0000-0000-000000000007}', '2010-07-31 11:00:00')\r\n"
      "INSERT INTO xLiteratur (xID, xTyp, xName, xGUID) VALUES (1, 1300000, 'Cited', "
      "'{EFBAAFE0-FEC6-11DA-92E3-0800200C9A66}')\r\n"
      // The cost quantity, a second quantity, a unit group; flows 11 to 14.
      "INSERT INTO xGroessen (xID, xTyp, xName, xGUID, xSE_ID) VALUES (7, 500000, 'Costs', "
      "'{E08BCEBD-B02F-49B6-A411-CE3817D975B0}', 1)\r\n"
      "INSERT INTO xGroessen (xID, xTyp, xName, xGUID, xSE_ID) VALUES (8, 500000, 'Stub', "
      "'{0E000000-0000-0000-0000-000000000008}', 1)\r\n"
      "INSERT INTO xGroessen (xID, xTyp, xName, xGUID, xSE_ID) VALUES (9, 500000, 'Other stub', "
      "'{0E000000-0000-0000-0000-000000000009}', 1)\r\n"
      "INSERT INTO xStandardEinheiten (xID, xTyp, xName, xGUID) VALUES (5, 600000, 'Units', "
      "'{0F000000-0000-0000-0000-000000000005}')\r\n"
      "INSERT INTO xFluesse (xID, xTyp, xName, xGUID) VALUES (11, 400000, 'f11', '{0A000000-0000-0000-0000-000000000011}')\r\n"
      "INSERT INTO xFluesse (xID, xTyp, xName, xGUID) VALUES (12, 400000, 'f12', '{0A000000-0000-0000-0000-000000000012}')\r\n"
      "INSERT INTO xFluesse (xID, xTyp, xName, xGUID) VALUES (13, 400000, 'f13', '{0A000000-0000-0000-0000-000000000013}')\r\n"
      "INSERT INTO xFluesse (xID, xTyp, xName, xGUID) VALUES (14, 400000, 'f14', '{0A000000-0000-0000-0000-000000000014}')\r\n"
      "INSERT INTO xUmrechF (xG_ID, xF_ID, xUmrechnungsFaktor) VALUES (7, 11, NULL)\r\n"
      "INSERT INTO xUmrechF (xG_ID, xF_ID, xUmrechnungsFaktor) VALUES (7, 12, 2.5)\r\n"
      "INSERT INTO xUmrechF (xG_ID, xF_ID, xUmrechnungsFaktor) VALUES (7, 13, 3)\r\n"
      "INSERT INTO xUmrechF (xG_ID, xF_ID, xUmrechnungsFaktor) VALUES (7, 14, 0)\r\n"
      "INSERT INTO xUmrechF (xG_ID, xF_ID, xUmrechnungsFaktor) VALUES (8, 11, 0)");
  TShippedDataRepairs repairs;
  repairs.NullGuidFolders = {{"Null", "{0A0A0A0A-0000-0000-0000-000000000001}"}};
  repairs.NullGuidWeightingSets = {{"Set", "{0A0A0A0A-0000-0000-0000-000000000002}"}};
  repairs.DoubleGuidFolders = {{"Twin", "{0B000000-0000-0000-0000-000000000001}"}};
  repairs.DoubleGuidContacts = {{"Anna", "{0C000000-0000-0000-0000-000000000001}", ""},
                                {"Bert", "{0C000000-0000-0000-0000-000000000002}", kDoubleGuidContactGuard}};
  repairs.KnownDoubleCitations = {{"{efbaafe0-fec6-11da-92e3-0800200c9a66}", "{0D000000-0000-0000-0000-000000000001}"}};
  // Flow 13's factor is not the wrong one; flow 14 is not listed.
  repairs.CostQuantityFactors = {{"{0A000000-0000-0000-0000-000000000011}", "0"},
                                 {"{0a000000-0000-0000-0000-000000000012}", "2.5"},
                                 {"{0A000000-0000-0000-0000-000000000013}", "1"}};
  repairs.MethodStubReferenceUnits = {{"{0E000000-0000-0000-0000-000000000008}", "{0F000000-0000-0000-0000-000000000005}"},
                                      {"{0E000000-0000-0000-0000-000000000009}", "{0F000000-0000-0000-0000-0000000000FF}"}};
  SetShippedDataRepairs(repairs);
  ApplyDatabaseHotFixes(structure_, connection_, 6115);

  EXPECT_EQ(Guid("xKuvoRpst", "xID = 300102"), "{0A0A0A0A-0000-0000-0000-000000000001}");
  EXPECT_EQ(Guid("xBewert", "xID = 1"), "{0A0A0A0A-0000-0000-0000-000000000002}");
  EXPECT_EQ(Guid("xKuvoRpst", "xID = 300201"), "{0B000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(Guid("xBenutzer", "xID = 1"), "{0C000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(Guid("xBenutzer", "xID = 2"), "{0C000000-0000-0000-0000-000000000008}");  // other date
  EXPECT_EQ(Guid("xBenutzer", "xID = 3"), "{0C000000-0000-0000-0000-000000000002}");
  EXPECT_EQ(Guid("xBenutzer", "xID = 4"), "{0C000000-0000-0000-0000-000000000007}");  // not the guard GUID
  EXPECT_EQ(Guid("xLiteratur", "xID = 1"), "{0D000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(Text("SELECT group_concat(xG_ID || ':' || xF_ID) FROM (SELECT * FROM xUmrechF ORDER BY xG_ID, xF_ID)"),
            "7:13,7:14,8:11");
  EXPECT_EQ(Scalar("SELECT xSE_ID FROM xGroessen WHERE xID = 8"), 5);
  EXPECT_EQ(Scalar("SELECT xSE_ID FROM xGroessen WHERE xID = 9"), 1);  // its unit group is missing
}

}  // namespace
}  // namespace database_hotfixes_test
}  // namespace kuvo
