// Maintenance of an SQLite store: object states rebuilt from the history,
// history trimmed by date, the consistency reports with their header texts,
// server groups saved in one transaction, group assignments saved and put
// back, project extracts and row counts.
#include <gtest/gtest.h>

#include <string>

#include "foundation/date_time.h"
#include "storage/declared_schema_fields.h"
#include "storage/sqlite_store.h"
#include "support/temp_store.h"

namespace kuvo {
namespace sqlite_store_maintenance_test {
namespace {

class SqliteStoreMaintenanceTest : public test::TempStoreSuite<> {
 protected:
  void SetUp() override {
    store_->DropHistoryTriggers();
    Exec("DELETE FROM xProzesse\r\nDELETE FROM xFluesse\r\nDELETE FROM xprozesse_history\r\nDELETE FROM xKuvoRpst\r\nDELETE FROM xGroups");
  }
};

TEST_F(SqliteStoreMaintenanceTest, ObjectStatesComeFromTheHistory) {
  Exec("INSERT INTO xProzesse (xID, xTyp, xName, xObjectState) VALUES (1, 300000, 'inserted', 0)\r\n"
       "INSERT INTO xProzesse (xID, xTyp, xName, xObjectState) VALUES (2, 300000, 'updated', 0)\r\n"
       "INSERT INTO xProzesse (xID, xTyp, xName, xObjectState) VALUES (3, 300000, 'plain', 6)\r\n"
       "INSERT INTO xprozesse_history (xID, history_action) VALUES (1, 'I')\r\n"
       "INSERT INTO xprozesse_history (xID, history_action) VALUES (1, 'U')\r\n"
       "INSERT INTO xprozesse_history (xID, history_action) VALUES (2, 'U')");
  store_->RebuildObjectStates();
  EXPECT_EQ(Scalar("SELECT xObjectState FROM xProzesse WHERE xID = 1"), 1);
  EXPECT_EQ(Scalar("SELECT xObjectState FROM xProzesse WHERE xID = 2"), 6);
  EXPECT_EQ(Scalar("SELECT xObjectState FROM xProzesse WHERE xID = 3"), 0);
  EXPECT_GT(Scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), 0);
  store_->ResetObjectStates();
  EXPECT_EQ(Scalar("SELECT SUM(xObjectState) FROM xProzesse"), 0);
}

TEST_F(SqliteStoreMaintenanceTest, HistoryBeforeADateGoesOnlyFromObjectTables) {
  store_->CreateHistoryTriggers();
  RunInStoreTransaction(*store_, "t", [&] { Exec("INSERT INTO xProzesse (xID, xTyp, xName) VALUES (1, 300000, 'p')"); });
  store_->DropHistoryTriggers();
  Exec("INSERT INTO xinputs_history (xP_ID, history_action, history_transaction) VALUES (1, 'I', 1)");
  store_->DeleteHistoryBefore(EncodeDate(2000, 1, 1));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xprozesse_history"), 1);
  store_->DeleteHistoryBefore(NowUtc() + 2.0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xprozesse_history"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xinputs_history"), 1);
  Exec("DELETE FROM xinputs_history");
}

TEST_F(SqliteStoreMaintenanceTest, ReportsHaveTheirHeadersAndCountTheirLines) {
  Exec("INSERT INTO xKuvoRpst (xID, xVorfahr, xName, xGUID) VALUES (300000, 0, 'root', '{A}')\r\n"
       "INSERT INTO xKuvoRpst (xID, xVorfahr, xName, xGUID) VALUES (300001, 999, 'lost', '{B}')\r\n"
       "INSERT INTO xProzesse (xID, xTyp, xName, xGUID, xGroup) VALUES (1, 300000, 'a', '{D}', '  ')\r\n"
       "INSERT INTO xProzesse (xID, xTyp, xName, xGUID, xGroup) VALUES (2, 300077, 'b', '{E}', NULL)\r\n"
       "INSERT INTO xFluesse (xID, xTyp, xName, xGUID, xGroup) VALUES (9, 300000, 'f', '{D}', 'g')\r\n"
       "INSERT INTO xProzesse (xID, xTyp, xName, xGUID, xGroup) VALUES (3, 300000, 'c', "
       "'{00000000-0000-0000-0000-000000000000}', 'g')\r\n"
       "INSERT INTO xProzesse (xID, xTyp, xName, xGUID, xGroup) VALUES (4, 300000, 'd', NULL, 'g')");
  std::string report;
  EXPECT_EQ(store_->ListDuplicateGuids(report), 2);
  EXPECT_EQ(report.rfind("Count\tObjecttype\tGuid\tName\r\n2\t", 0), 0u) << report;
  EXPECT_NE(report.find("\t{D}\t"), std::string::npos) << report;
  EXPECT_EQ(store_->CountDuplicateGuids(), 1);
  EXPECT_EQ(store_->CountEmptyGuids(), 2);
  EXPECT_EQ(store_->ListObjectsInLostFolders(report), 1);
  EXPECT_EQ(report, "Objecttype\tGUID\tName\tID of lost parent folder\r\nProcess\t{E}\tb\t300077\t\r\n");
  EXPECT_EQ(store_->ListLostFolders(report), 1);
  EXPECT_EQ(report, "Objecttype\tGUID\tName\tID of lost parent folder\r\nFolder\t{B}\tlost\t999\t\r\n");
  EXPECT_EQ(store_->ListObjectsWithoutGroup(report), 2);
  EXPECT_EQ(report.substr(0, 36), "Object-Name\tObject-Guid\tGroup-Guid\r\n");
}

TEST_F(SqliteStoreMaintenanceTest, ServerGroupsAreSavedInOneTransactionAndListedWithTheDefault) {
  EXPECT_EQ(store_->GetServerGroups().size(), 1u);
  EXPECT_EQ(store_->GetServerGroups().front().Name, "Common");
  const TGUID mine = NewGuid();
  store_->SaveServerGroups({{mine, "Mine"}, {kPublicGroupGuid, "Public"}});
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xGroups"), 2);
  const TServerGroups& groups = store_->GetServerGroups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].Name, "Mine");
  store_->SetCurrentGroup(mine);
  EXPECT_EQ(store_->CurrentGroupName, "Mine");
  store_->SetCurrentGroup(NewGuid());
  EXPECT_EQ(store_->CurrentGroupName, "");
  EXPECT_TRUE(store_->CanWriteGroup(false, mine));  // not linked to a server
  store_->SaveServerGroups(store_->GetServerGroups());  // its own list
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xGroups"), 2);
  store_->SaveServerGroups({});
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xGroups"), 0);
  EXPECT_FALSE(store_->InTransaction());
}

TEST_F(SqliteStoreMaintenanceTest, GroupAssignmentsAreKeptOncePerConnectionAndPutBack) {
  Exec("INSERT INTO xProzesse (xID, xTyp, xName, xGUID, xGroup) VALUES (1, 300000, 'a', '{P1}', 'first')");
  store_->SaveGroupAssignments();
  Exec("UPDATE xProzesse SET xGroup = 'second'");
  store_->SaveGroupAssignments();  // already saved: keeps 'first'
  Exec("INSERT INTO xProzesse (xID, xTyp, xName, xGUID, xGroup) VALUES (2, 300000, 'b', '{P2}', 'new')");
  store_->RestoreGroupAssignments();
  EXPECT_EQ(store_->GetConnection().ExecuteScalar("SELECT xGroup FROM xProzesse WHERE xID = 1").AsString(), "first");
  EXPECT_EQ(store_->GetConnection().ExecuteScalar("SELECT xGroup FROM xProzesse WHERE xID = 2").AsString(), "new");
}

TEST_F(SqliteStoreMaintenanceTest, CountsAndProjectExtracts) {
  Exec("INSERT INTO xProzesse (xID, xTyp, xName) VALUES (1, 300000, 'a')\r\n"
       "INSERT INTO xProjekte (xID, xTyp, xName, xGUID, xFlags) VALUES (1, 800000, 'pr', "
       "'{0E5871E7-1004-444A-8F21-0693069CF4FC}', 3)");
  store_->RefreshTableCounts();
  EXPECT_EQ(store_->TableCounts.at(TKuvoDBTables::zdbtProcess), 1);
  EXPECT_EQ(store_->TableCounts.size(), 16u);
  store_->LoadProjectExtracts();
  ASSERT_EQ(store_->ProjectExtracts.size(), 1u);
  EXPECT_EQ(store_->ProjectExtracts.begin()->second.Name, "pr");
  EXPECT_EQ(store_->ProjectExtracts.begin()->second.Flags, 3);
  EXPECT_EQ(store_->CountUnbalancedHistoryDeletes(), 0);
  Exec("DELETE FROM xProjekte");
}

TEST_F(SqliteStoreMaintenanceTest, TheDocumentationStagingTableIsMadeReadByGuidAndDropped) {
  store_->CreateDocumentationTempTable();
  const TGUID guid = NewGuid();
  TSqlParams params;
  store_->GetConnection().ExecuteSQL(
      "INSERT INTO xXMLDokuTemp (xTyp, xGUID, xXML) VALUES (3, " + params.Add(Variant(GuidToStr(guid))) + ", 'x')",
      params);
  Exec("INSERT INTO xXMLDokuTemp (xTyp, xGUID, xXML) VALUES (3, '{other}', 'y')");
  IDataSetPtr all = store_->OpenDocumentationTempTable();
  all->Open();
  EXPECT_EQ(all->RecordCount(), 2);
  all->Close();
  IDataSetPtr one = store_->OpenDocumentationTempRow(guid);
  one->Open();
  EXPECT_EQ(one->RecordCount(), 1);
  EXPECT_EQ(one->GetAsInteger(fid::xXMLDoku_xTyp), 3);
  one->Close();
  store_->DropDocumentationTempTable();
}

}  // namespace
}  // namespace sqlite_store_maintenance_test
}  // namespace kuvo
