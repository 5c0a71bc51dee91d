// The schema upgrade: an old database (version 4131, made from the declared
// schema without the columns the steps add) brought through every step to
// 6115 inside the store's transaction, with its data converted and its
// progress; a failing step leaving the file as it was; the step order from
// later versions; adding columns; splitting old scenario group names;
// rebuilding tables.
#include "model/upgrade/schema_upgrade.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/progress.h"
#include "foundation/text_encryption.h"
#include "model/upgrade/upgrade_sql.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/sqlite_store.h"
#include "storage/sqlite_structure.h"
#include "storage/storage_errors.h"
#include "support/error_text.h"
#include "support/temp_dir.h"
#include "model/upgrade/old_database.h"

namespace kuvo {
namespace schema_upgrade_test {
namespace {

using test::ErrorText;
using test::TempDir;

// Folders 3000 > 3005 > 3006 and 4000 > 4017, a flow in 4017 with a
// documentation row, formulas, a scenario path, users with and without
// passwords, two plans with packed unit choices, old scenarios.
constexpr const char* kOldRows =
    "INSERT INTO xKuvoRpst (xID, xVorfahr, xName, xGUID) VALUES (3000, 0, 'Processes', "
    "'{61D01AF3-23CC-49CC-849F-63A9801953FF}')\r\n"
    "INSERT INTO xKuvoRpst (xID, xVorfahr, xName, xGUID) VALUES (3005, 3000, 'Mine', "
    "'{11111111-0000-0000-0000-000000000001}')\r\n"
    "INSERT INTO xKuvoRpst (xID, xVorfahr, xName, xGUID) VALUES (3006, 3005, 'Sub', "
    "'{11111111-0000-0000-0000-000000000002}')\r\n"
    "INSERT INTO xKuvoRpst (xID, xVorfahr, xName, xGUID) VALUES (4000, 0, 'Flows', "
    "'{233A9428-49AD-45E5-83C2-F38A9B38D72A}')\r\n"
    "INSERT INTO xKuvoRpst (xID, xVorfahr, xName, xGUID) VALUES (4017, 4000, 'Air', "
    "'{11111111-0000-0000-0000-000000000003}')\r\n"
    "INSERT INTO xFluesse (xID, xTyp, xName, xGUID) VALUES (1, 4017, 'CO2', "
    "'{22222222-0000-0000-0000-000000000001}')\r\n"
    "INSERT INTO xDoku (xID, xTyp, xDateiname) VALUES (1, 4017, 'co2.pdf')\r\n"
    "INSERT INTO xParam (xP_ID, xName, xGleichung) VALUES (1, 'a', '#5.3012.Name*2')\r\n"
    "INSERT INTO xParam (xP_ID, xName, xGleichung) VALUES (1, 'b', 'a+1')\r\n"
    "INSERT INTO xScSettings (xInternalPath, xScenario_ID, xName) VALUES "
    "('{22222222-0000-0000-0000-000000000001},3012,x', 1, 's1')\r\n"
    "INSERT INTO xBenutzer (xID, xTyp, xName, xPasswort, xGUID) VALUES (1, 7000, 'ann', 'Secret1', "
    "'{33333333-0000-0000-0000-000000000001}')\r\n"
    "INSERT INTO xBenutzer (xID, xTyp, xName, xPasswort, xGUID) VALUES (2, 7000, 'bob', '', "
    "'{33333333-0000-0000-0000-000000000002}')\r\n"
    "INSERT INTO xBenutzer (xID, xTyp, xName, xPasswort, xGUID) VALUES (3, 7000, 'cat', NULL, "
    "'{33333333-0000-0000-0000-000000000003}')\r\n"
    "INSERT INTO xStandardEinheiten (xID, xTyp, xBezeichnung, xGUID) VALUES (1, 6000, 'kg', "
    "'{44444444-0000-0000-0000-000000000001}')\r\n"
    "INSERT INTO xEinheiten (xStandardEinheit_ID, xBezeichnung, xUmrechnungsFaktor) VALUES (1, 'g', 0.001)\r\n"
    "INSERT INTO xEinheiten (xStandardEinheit_ID, xBezeichnung, xUmrechnungsFaktor) VALUES (1, 't', 1000)\r\n"
    "INSERT INTO xGroessen (xID, xTyp, xSE_ID, xName, xGUID) VALUES (7, 5000, 1, 'Mass', "
    "'{55555555-0000-0000-0000-000000000001}')\r\n"
    "INSERT INTO xPlaene (xID, xTyp, xName, xVisibleQnt, xGUID) VALUES (1, 2000, 'p1', 20007, "
    "'{66666666-0000-0000-0000-000000000001}')\r\n"
    "INSERT INTO xPlaene (xID, xTyp, xName, xVisibleQnt, xGUID) VALUES (2, 2000, 'p2', 7, "
    "'{66666666-0000-0000-0000-000000000002}')\r\n"
    "INSERT INTO xScenario VALUES ('#sub#Options_DISABLED', 2000, 1, 'low', 1)\r\n"
    "INSERT INTO xScenario VALUES ('#sub#Options', 2000, 1, 'high', 2)\r\n"
    "INSERT INTO xScenario VALUES ('#min#x', 2000, 1, 'min', 3)";

class SchemaUpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterSchemaUpgrade();
    SetSchemaUpdateLogFolder(dir_.Path());
  }
  void TearDown() override { SetSchemaUpdateLogFolder(""); }

  static int32_t Scalar(TSqLiteDatabaseInfo& store, const std::string& sql) {
    return store.GetConnection().ExecuteScalarInt(sql);
  }
  static std::string Text(TSqLiteDatabaseInfo& store, const std::string& sql) {
    return store.GetConnection().ExecuteScalar(sql).AsString();
  }

  TempDir dir_;
};

TEST_F(SchemaUpgradeTest, AnOldDatabaseIsBroughtToTheCurrentVersionWithItsDataConverted) {
  const std::string path = dir_.File("old.KuvoDB");
  test::MakeOldDatabase(path, kOldRows);
  TSqLiteDatabaseInfo store(test::OldDatabaseUrl(path));
  ASSERT_TRUE(store.TryConnect());
  ASSERT_EQ(store.GetVersion(), 4131);
  ASSERT_TRUE(store.NeedsStructureUpdate());
  // Progress shows on a display the caller opened for the upgrade's owner.
  BeginProgress(kUpgradeProgressOwner, "Update", "", "", 0, false, -1, false);
  store.UpdateStructure();
  ASSERT_NE(ProgressDialog(), nullptr);
  // 30 thresholds lie above 4131; one step at the start and one per step
  // that does work (24: all but 5057, 6112, 6114 and 6115).
  EXPECT_EQ(ProgressDialog()->Max(), 30);
  EXPECT_EQ(ProgressDialog()->Position(), 25);
  EndProgress(kUpgradeProgressOwner);
  EXPECT_EQ(store.GetVersion(), 6115);
  EXPECT_FALSE(store.InTransaction());
  EXPECT_EQ(Scalar(store, "SELECT xIntData FROM xSysData WHERE xID = 88000"), 6115);

  // Folder 3005: content class 3, then id 300005; its sub-folder follows.
  EXPECT_EQ(Scalar(store, "SELECT xContentObjectClass FROM xKuvoRpst WHERE xID = 300005"), 3);
  EXPECT_EQ(Scalar(store, "SELECT xVorfahr FROM xKuvoRpst WHERE xID = 300005"), 300000);
  EXPECT_EQ(Scalar(store, "SELECT xVorfahr FROM xKuvoRpst WHERE xID = 300006"), 300005);
  EXPECT_EQ(Scalar(store, "SELECT COUNT(*) FROM xKuvoRpst WHERE xID < 100000"), 0);
  EXPECT_EQ(Scalar(store, "SELECT MIN(xObjectClass) FROM xKuvoRpst"), 22);
  // A flow in folder 4017 and its documentation row.
  EXPECT_EQ(Scalar(store, "SELECT xTyp FROM xFluesse WHERE xID = 1"), 400017);
  EXPECT_EQ(Scalar(store, "SELECT xObjectClass FROM xFluesse WHERE xID = 1"), 4);
  EXPECT_EQ(Scalar(store, "SELECT xTyp FROM xDoku WHERE xID = 1"), 4);
  // Type numbers inside formulas and scenario paths.
  EXPECT_EQ(Text(store, "SELECT xGleichung FROM xParam WHERE xName = 'a'"), "#5.3.Name*2");
  EXPECT_EQ(Text(store, "SELECT xGleichung FROM xParam WHERE xName = 'b'"), "a+1");
  EXPECT_EQ(Text(store, "SELECT xInternalPath FROM xScSettings"), "{22222222-0000-0000-0000-000000000001},3,x");
  EXPECT_EQ(Scalar(store, "SELECT xID FROM xScSettings"), 1);
  // Passwords: encrypted once; empty and null stay.
  EXPECT_EQ(DecryptString(Text(store, "SELECT xPasswort FROM xBenutzer WHERE xID = 1")), "Secret1");
  EXPECT_EQ(Text(store, "SELECT xPasswort FROM xBenutzer WHERE xID = 2"), "");
  EXPECT_EQ(Scalar(store, "SELECT COUNT(*) FROM xBenutzer WHERE xID = 3 AND xPasswort IS NULL"), 1);
  // The visible unit of plans: the second unit of the group, the reference unit.
  EXPECT_EQ(Scalar(store, "SELECT xVisibleQnt FROM xPlaene WHERE xID = 1"), 7);
  EXPECT_EQ(Text(store, "SELECT xVisibleQntUnitSymbol FROM xPlaene WHERE xID = 1"), "t");
  EXPECT_EQ(Text(store, "SELECT xVisibleQntUnitSymbol FROM xPlaene WHERE xID = 2"), "kg");
  // Old scenarios: two share a group (id 1), the min/max one has its own.
  EXPECT_EQ(Scalar(store, "SELECT COUNT(*) FROM xScenarioGroups"), 2);
  EXPECT_EQ(Text(store, "SELECT xName FROM xScenarioGroups WHERE xID = 1"), "Options");
  EXPECT_EQ(Scalar(store, "SELECT xEnabled FROM xScenario WHERE xID = 1"), 0);
  EXPECT_EQ(Scalar(store, "SELECT xScenarioGroupID FROM xScenario WHERE xID = 2"), 1);
  EXPECT_EQ(Text(store, "SELECT xScenarioType FROM xScenario WHERE xID = 3"), "#min#");
  EXPECT_EQ(Scalar(store, "SELECT xParentTyp FROM xScenarioGroups WHERE xID = 1"), 2);
  // Groups, the history machinery and its triggers are in place.
  EXPECT_EQ(Text(store, "SELECT xGroup FROM xFluesse WHERE xID = 1"), "{3467D371-E529-4317-96EE-29BBD652F69F}");
  EXPECT_TRUE(store.TableExists("xGroups"));
  EXPECT_TRUE(store.TableExists("xTransaction"));
  EXPECT_GT(Scalar(store, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), 0);
  EXPECT_EQ(Scalar(store, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'pk_xObjRefs'"), 1);
  store.Disconnect();
}

TEST_F(SchemaUpgradeTest, AFailingStepLeavesTheFileAsItWas) {
  const std::string path = dir_.File("cycle.KuvoDB");
  // 10001 > 10003 > 10004 > 10001: the weighting folders of step 5054 form a cycle.
  test::MakeOldDatabase(path,
                        "INSERT INTO xKuvoRpst (xID, xVorfahr, xName) VALUES (10001, 10004, 'w')\r\n"
                        "INSERT INTO xKuvoRpst (xID, xVorfahr, xName) VALUES (10003, 10001, 'a')\r\n"
                        "INSERT INTO xKuvoRpst (xID, xVorfahr, xName) VALUES (10004, 10003, 'b')");
  TSqLiteDatabaseInfo store(test::OldDatabaseUrl(path));
  ASSERT_TRUE(store.TryConnect());
  EXPECT_EQ(ErrorText([&] { store.UpdateStructure(); }),
            "Update of Datatabase failed for version 4131 :Folder 10001 is its own ancestor; the folder tree "
            "cannot be converted");
  EXPECT_FALSE(store.InTransaction());
  store.Disconnect();

  TSqLiteDatabaseInfo reopened(test::OldDatabaseUrl(path));
  ASSERT_TRUE(reopened.TryConnect());
  EXPECT_EQ(reopened.GetVersion(), 4131);
  TDbConnection& connection = reopened.GetConnection();
  EXPECT_FALSE(connection.ColumnsExist("xP2PHistory", "xFilter"));  // step 5042 undone
  EXPECT_FALSE(connection.ColumnsExist("xKuvoRpst", "xContentObjectClass"));
  EXPECT_FALSE(reopened.TableExists("xTransaction"));  // step 5045 undone
  EXPECT_EQ(Scalar(reopened, "SELECT COUNT(*) FROM xKuvoRpst WHERE xID = 10001"), 1);
  reopened.Disconnect();
}

TEST_F(SchemaUpgradeTest, StepsRunOnlyAboveTheGivenVersion) {
  const std::string path = dir_.File("current.KuvoDB");
  TDbConnection connection;
  test::MakeCurrentDatabase(connection, path,
                            "INSERT INTO xKuvoRpst (xID, xVorfahr, xName, xGUID) VALUES (300000, 0, 'P', "
                            "'{61D01AF3-23CC-49CC-849F-63A9801953FF}')\r\n"
                            "INSERT INTO xSysData (xID, xStringData, xIntData) VALUES (66667, '', 3)\r\n"
                            "INSERT INTO xFluesse (xID, xTyp, xName, xFlags) VALUES (1, 400000, 'f', 2)");
  TSqLiteDatabaseStructure structure;
  EXPECT_EQ(ApplyUpdates(structure, connection, 6115), 6115);  // nothing to do
  EXPECT_EQ(connection.ExecuteScalarInt("SELECT COUNT(*) FROM xFluesse WHERE xVersionNo IS NULL"), 1);
  // From 6111: 6113 sets version numbers of flagged rows, 6115 rebuilds folders.
  EXPECT_EQ(ApplyUpdates(structure, connection, 6111), 6115);
  EXPECT_EQ(connection.ExecuteScalarInt("SELECT xVersionNo FROM xFluesse WHERE xID = 1"), 3000000);
  EXPECT_EQ(connection.ExecuteScalarInt("SELECT COUNT(*) FROM xKuvoRpst"), 1);
  EXPECT_EQ(connection.ExecuteScalarInt("SELECT COUNT(*) FROM sqlite_master WHERE name = 'xkuvorpst_old'"), 0);
}

TEST_F(SchemaUpgradeTest, ColumnsAreAddedOnceAndUnknownFieldsRaise) {
  const std::string path = dir_.File("columns.KuvoDB");
  TDbConnection connection;
  test::MakeCurrentDatabase(connection, path, "");
  TSqLiteDatabaseStructure structure;
  EXPECT_EQ(ErrorText([&] { AddSchemaFieldToDatabase(structure, connection, 99999); }),
            "Unknown Database Schema field 99999");
  EXPECT_THROW(AddSchemaFieldToDatabase(structure, connection, 99999), EDatabaseSchemaException);

  // A column the table and its history table lack is added to both.
  connection.ExecuteSQL("DROP TABLE xP2PHistory");
  connection.ExecuteSQL("CREATE TABLE xP2PHistory (xP_ID INTEGER)");
  connection.ExecuteSQL("DROP TABLE xP2PHistory_history");
  connection.ExecuteSQL("CREATE TABLE xP2PHistory_history (xP_ID INTEGER, history_id INTEGER)");
  AddSchemaFieldToDatabase(structure, connection, fid::xP2PHistory_xFilter);
  EXPECT_TRUE(connection.ColumnsExist("xP2PHistory", "xFilter"));
  EXPECT_TRUE(connection.ColumnsExist("xP2PHistory_history", "xFilter"));
  // A column the table has is left alone, and its history table is not touched.
  connection.ExecuteSQL("DROP TABLE xP2PHistory_history");
  connection.ExecuteSQL("CREATE TABLE xP2PHistory_history (xP_ID INTEGER, history_id INTEGER)");
  AddSchemaFieldToDatabase(structure, connection, fid::xP2PHistory_xFilter);
  EXPECT_FALSE(connection.ColumnsExist("xP2PHistory_history", "xFilter"));
  // The history column alone is added when missing and never added twice.
  AddSchemaHistoryFieldToDatabase(structure, connection, fid::xP2PHistory_xFilter);
  AddSchemaHistoryFieldToDatabase(structure, connection, fid::xP2PHistory_xFilter);
  EXPECT_TRUE(connection.ColumnsExist("xP2PHistory_history", "xFilter"));
}

TEST_F(SchemaUpgradeTest, RebuildTableKeepsRowsDropsUndeclaredColumnsAndRenumbersHistory) {
  const std::string path = dir_.File("rebuild.KuvoDB");
  TDbConnection connection;
  test::MakeCurrentDatabase(connection, path,
                            "ALTER TABLE xPMPart ADD COLUMN xGone INTEGER\r\n"
                            "INSERT INTO xPMPart (xPM_ID, xLfdNr, xGone) VALUES (1, 1, 9)\r\n"
                            "INSERT INTO xpmpart_history (xPM_ID, xLfdNr, history_id, history_action) "
                            "VALUES (1, 1, 40, 'I')");
  TSqLiteDatabaseStructure structure;
  RebuildTable(structure, connection, "xPMPart", "");
  EXPECT_EQ(connection.ExecuteScalarInt("SELECT xLfdNr FROM xPMPart WHERE xPM_ID = 1"), 1);
  EXPECT_FALSE(connection.ColumnsExist("xPMPart", "xGone"));
  EXPECT_EQ(connection.ExecuteScalarInt("SELECT history_id FROM xpmpart_history"), 1);
  EXPECT_EQ(connection.ExecuteScalarInt("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%_old'"), 0);
}

TEST(SplitOldScenarioGroupName, PrefixesGiveGroupTypeAndScenarioType) {
  struct Case {
    const char* text;
    const char* group;
    int32_t group_type;
    const char* scenario_type;
    bool enabled;
  };
  for (const Case& c : {Case{"Plain name", "Plain name", 0, "#scenario#", true},
                        Case{"#sub#Options_DISABLED", "Options", 1, "#sub#", false},
                        Case{"#sub#Options_disabled", "Options", 1, "#sub#", false},
                        Case{"#global#All", "All", 0, "#global#", true},
                        Case{"#min#x", "#minmaxgroup#", 2, "#min#", true},
                        Case{"#", "#", 0, "#scenario#", true}, Case{"", "", 0, "#scenario#", true}}) {
    const TOldScenarioGroupName parts = SplitOldScenarioGroupName(c.text);
    EXPECT_EQ(parts.GroupName, c.group) << c.text;
    EXPECT_EQ(parts.GroupType, c.group_type) << c.text;
    EXPECT_EQ(parts.ScenarioType, c.scenario_type) << c.text;
    EXPECT_EQ(parts.Enabled, c.enabled) << c.text;
  }
}

}  // namespace
}  // namespace schema_upgrade_test
}  // namespace kuvo
