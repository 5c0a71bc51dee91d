// Maintenance of an SQLite database rather than reading or writing model
// objects: object states and history, consistency reports, the user groups
// (xGroups) and saved group assignments, project extracts and row counts.
#include <memory>
#include <string>
#include <vector>

#include "foundation/collation.h"
#include "foundation/date_time.h"
#include "foundation/debug_log.h"
#include "foundation/number_text.h"
#include "storage/connection.h"
#include "storage/dataset_wrapper.h"
#include "storage/query.h"
#include "storage/sqlite_store.h"
#include "storage/sqlite_structure.h"
#include "storage/variant.h"

namespace kuvo {

namespace {

constexpr const char* kDefaultGroupName = "Common";
constexpr int32_t kLastTableValue = 57;

// Runs `sql` and calls `row(query)` for each row; the query is freed on
// every way out.
template <class F>
void ForEachRow(TDbConnection& connection, const std::string& sql, const TSqlParams& params, F&& row) {
  std::unique_ptr<TDbQuery> query = CreateQuery(connection);
  query->SetSQL(sql);
  query->SetParams(params);
  query->Open();
  for (query->First(); !query->Eof(); query->Next()) row(*query);
  query->Close();
}

// The fourteen tables of the GUID reports with their labels.
struct TLabelledTable {
  const char* table;
  const char* label;
};
constexpr TLabelledTable kGuidTables[] = {
    {"xBilanzen", "Balance"},  {"xPlaene", "Plan"},       {"xProzesse", "Process"},
    {"xFluesse", "Flow"},      {"xGroessen", "Quantity"}, {"xStandardeinheiten", "Unit"},
    {"xBenutzer", "User/Contact"}, {"xKuvoRpst", "Folder"}, {"xProjekte", "Project"},
    {"xDQ", "DQI"},            {"xGlobal", "GlobalParam"}, {"xProdmod", "Productmodel"},
    {"xLiteratur", "Citation"}, {"xBewert", "Interpretation"}};
constexpr TLabelledTable kLostFolderTables[] = {
    {"xPlaene", "Plan"},         {"xProzesse", "Process"},  {"xFluesse", "Flow"},
    {"xGroessen", "Quantity"},   {"xStandardeinheiten", "Unit"}, {"xBenutzer", "Contact_User"},
    {"xBewert", "Interpret"},    {"xGlobal", "GlobalPar"},  {"xProdmod", "PM"},
    {"xLiteratur", "Citation"},  {"xBilanzen", "Balance"},  {"xProjekte", "Project"}};
// The tables whose objects carry a group, in the order of the group operations.
constexpr const char* kGroupTables[] = {"xBilanzen", "xPlaene",   "xProzesse", "xFluesse", "xGroessen",
                                        "xStandardEinheiten", "xBenutzer", "xProjekte", "xDQ", "xBewert",
                                        "xGlobal", "xProdmod", "xLiteratur"};
constexpr const char* kWithoutGroupTables[] = {"xBilanzen", "xPlaene",   "xProzesse", "xFluesse", "xGroessen",
                                               "xStandardeinheiten", "xBenutzer", "xProjekte", "xDQ", "xGlobal",
                                               "xProdmod", "xLiteratur", "xBewert"};
constexpr int32_t kRootFolderIds[] = {100000, 200000, 300000, 400000,  500000,  600000,  700000,
                                      700001, 800000, 900000, 1000000, 1100000, 1200000, 1300000};

std::string UnionOf(const std::vector<std::string>& parts) {
  std::string sql;
  for (const std::string& part : parts) {
    if (!sql.empty()) sql += " union all ";
    sql += part;
  }
  return sql;
}

}  // namespace

std::vector<std::string> TSqLiteDatabaseInfo::ObjectStateTables() {
  std::vector<std::string> tables;
  for (int32_t value = 1; value <= kLastTableValue; ++value) {
    const std::string name = GetTableName(static_cast<TKuvoDBTables>(value));
    if (!name.empty() && TableHasColumn(name, "xObjectState")) tables.push_back(name);
  }
  return tables;
}

// ---------------------------------------------------------------- counts and extracts

void TSqLiteDatabaseInfo::RefreshTableCounts() {
  TStoreConnection connection(*this);
  TDatabaseInfoBase::RefreshTableCounts();
  if (!DatabaseExists()) return;
  for (TKuvoDBTables table :
       {TKuvoDBTables::zdbtUser, TKuvoDBTables::zdbtCitation, TKuvoDBTables::zdbtUnit,
        TKuvoDBTables::zdbtGlobalParameter, TKuvoDBTables::zdbtDQI, TKuvoDBTables::zdbtQuantity,
        TKuvoDBTables::zdbtFlow, TKuvoDBTables::zdbtInterpretation, TKuvoDBTables::zdbtProcess,
        TKuvoDBTables::zdbtPlan, TKuvoDBTables::zdbtProductModel, TKuvoDBTables::zdbtBalance,
        TKuvoDBTables::zdbtProject, TKuvoDBTables::zdbtInputs, TKuvoDBTables::zdbtOutputs,
        TKuvoDBTables::zdbtPInstances})
    AddTableCount(table, CountRows(table, nullptr, false));
}

void TSqLiteDatabaseInfo::LoadProjectExtracts() {
  TStoreConnection connection(*this);
  ProjectExtracts.clear();
  if (!DatabaseExists()) return;
  ForEachRow(GetConnection(), "SELECT DISTINCT xGUID, xName, xFlags FROM xProjekte", TSqlParams(),
             [&](TDbQuery& row) {
               TProjectDataExtract extract;
               extract.Name = row.Fields(1).AsString();
               extract.Flags = row.Fields(2).AsInteger();
               const TGUID guid = StrToGuid(row.Fields(0).AsString());
               if (!ProjectExtracts.emplace(guid, extract).second) throw Exception("Duplicates not allowed");
             });
}

bool TSqLiteDatabaseInfo::HasTransactions() {
  return TableExists("xTransaction") && GetConnection().ExecuteScalarInt("SELECT COUNT(*) FROM xTransaction") > 0;
}

// ---------------------------------------------------------------- object states and history

void TSqLiteDatabaseInfo::ResetObjectStates() {
  for (const std::string& table : ObjectStateTables())
    GetConnection().ExecuteSQL("update " + table + " set xObjectState = 0 where xObjectState <> 0");
}

void TSqLiteDatabaseInfo::RebuildObjectStates() {
  DropHistoryTriggers();
  ResetObjectStates();
  for (const std::string& t : ObjectStateTables()) {
    const std::string key = SameText(t, "xKuvoRpst") ? "xGUID" : "xID";
    const std::string h = t + "_history";
    GetConnection().ExecScript("update " + t + " set xObjectState = 6 where exists ( select 1 from " + h +
                               " where " + h + "." + key + " = " + t + "." + key + " AND " + h +
                               ".History_Action = \"U\" );\r\nupdate " + t +
                               " set xObjectState = 1 where exists ( select 1 from " + h + " where " + h + "." +
                               key + " = " + t + "." + key + " AND " + h + ".History_Action = \"I\" );");
  }
  CreateHistoryTriggers();
}

void TSqLiteDatabaseInfo::DeleteHistoryBefore(TDateTime local_time) {
  TSqlParams params;
  const std::string date = DateTimeToStorageText(TVxDateTime::LocalToUtc(local_time)).substr(0, 19);
  const Variant last = GetConnection().ExecuteScalar(
      "select max( transaction_ID ) ID from xTransaction where transaction_date < datetime( " +
          params.Add(Variant(date)) + " );",
      params);
  if (last.IsEmptyOrNull()) return;
  for (const std::string& table : ObjectStateTables()) {
    TSqlParams number;
    GetConnection().ExecuteSQL(
        "Delete From " + table + "_history where history_transaction <= " + number.Add(last) + " ;", number);
  }
}

void TSqLiteDatabaseInfo::DeleteOrphanedScenarioGroups() {
  GetConnection().ExecuteSQL(
      "DELETE FROM xScenarioGroups WHERE xID NOT IN ( SELECT xScenarioGroupID FROM xScenario );");
}

int32_t TSqLiteDatabaseInfo::CountUnbalancedHistoryDeletes() {
  std::vector<std::string> parts;
  for (const std::string& table : ObjectStateTables()) {
    const std::string h = table + "_history";
    if (!TableExists(h)) continue;
    parts.push_back(" select count(*) as anz, '" + h + "' from  (  select count(*) from " + h +
                    " p where p.history_action = 'D'  group by xguid  having count(xGuid) > (select count(*) from " +
                    h + " where history_action in ('I') and p.xguid = xguid)  )");
  }
  if (parts.empty()) return 0;
  return GetConnection().ExecuteScalarInt("select sum(anz) as anz from (" + UnionOf(parts) + ");");
}

// ---------------------------------------------------------------- consistency reports

int32_t TSqLiteDatabaseInfo::CountDuplicateGuids() {
  std::vector<std::string> parts;
  for (const TLabelledTable& t : kGuidTables) parts.push_back(std::string("select xGUID from ") + t.table);
  return GetConnection().ExecuteScalarInt("select count(*) from (select xGUID from (" + UnionOf(parts) +
                                          ") group by xGUID having count(*) > 1)");
}

int32_t TSqLiteDatabaseInfo::ListDuplicateGuids(std::string& report) {
  std::vector<std::string> parts;
  for (const TLabelledTable& t : kGuidTables)
    parts.push_back(std::string("select '") + t.label + "' as label, xGUID, xName from " + t.table);
  report = "Count\tObjecttype\tGuid\tName\r\n";
  int32_t total = 0;
  ForEachRow(GetConnection(),
             "select count(*) as anz, label, xGUID, xName from (" + UnionOf(parts) +
                 ") group by xGUID having count(*) > 1 order by label desc, xName asc",
             TSqlParams(), [&](TDbQuery& row) {
               total += row.Fields(0).AsInteger();
               report += row.Fields(0).AsString() + "\t" + row.Fields(1).AsString() + "\t" +
                         row.Fields(2).AsString() + "\t" + row.Fields(3).AsString() + "\t\r\n";
             });
  return total;
}

int32_t TSqLiteDatabaseInfo::CountEmptyGuids() {
  std::vector<std::string> parts;
  for (const TLabelledTable& t : kGuidTables) parts.push_back(std::string("select xGUID from ") + t.table);
  return GetConnection().ExecuteScalarInt(
      "select count(*) from (" + UnionOf(parts) +
      ") where xGUID is null or xGUID = '{00000000-0000-0000-0000-000000000000}'");
}

int32_t TSqLiteDatabaseInfo::ListObjectsInLostFolders(std::string& report) {
  std::string sql;
  for (const TLabelledTable& t : kLostFolderTables) {
    if (!sql.empty()) sql += " union ";
    sql += std::string("select '") + t.label + "' as label, xGUID, xName, xTyp from " + t.table +
           " o where not exists (select 1 from xKuvoRpst f where f.xID = o.xTyp) and (coalesce(o.xFlags, 0) & 1024) = 0";
  }
  report = "Objecttype\tGUID\tName\tID of lost parent folder\r\n";
  int32_t lines = 0;
  ForEachRow(GetConnection(), sql, TSqlParams(), [&](TDbQuery& row) {
    ++lines;
    report += row.Fields(0).AsString() + "\t" + row.Fields(1).AsString() + "\t" + row.Fields(2).AsString() + "\t" +
              row.Fields(3).AsString() + "\t\r\n";
  });
  return lines;
}

int32_t TSqLiteDatabaseInfo::ListLostFolders(std::string& report) {
  std::string roots;
  for (int32_t id : kRootFolderIds) roots += (roots.empty() ? "" : ",") + IntToText(id);
  report = "Objecttype\tGUID\tName\tID of lost parent folder\r\n";
  int32_t lines = 0;
  ForEachRow(GetConnection(),
             "select f.xGUID, f.xName, f.xVorfahr from xKuvoRpst f left join xKuvoRpst p on p.xID = f.xVorfahr "
             "where (p.xID is null or coalesce(p.xVorfahr, 0) = 0 and p.xID not in (" + roots +
                 ")) and f.xID not in (" + roots + ")",
             TSqlParams(), [&](TDbQuery& row) {
               ++lines;
               report += "Folder\t" + row.Fields(0).AsString() + "\t" + row.Fields(1).AsString() + "\t" +
                         row.Fields(2).AsString() + "\t\r\n";
             });
  return lines;
}

int32_t TSqLiteDatabaseInfo::ListObjectsWithoutGroup(std::string& report) {
  std::vector<std::string> parts;
  for (const char* table : kWithoutGroupTables)
    parts.push_back(std::string("select xGUID, xGroup, xName from ") + table +
                    " where xGroup is null or trim(xGroup) = '' or xGroup = '{00000000-0000-0000-0000-000000000000}'");
  report = "Object-Name\tObject-Guid\tGroup-Guid\r\n";
  int32_t lines = 0;
  ForEachRow(GetConnection(), UnionOf(parts), TSqlParams(), [&](TDbQuery& row) {
    ++lines;
    report += row.Fields(2).AsString() + "\t" + row.Fields(0).AsString() + "\t" + row.Fields(1).AsString() + "\r\n";
  });
  return lines;
}

void TSqLiteDatabaseInfo::DeleteLeakedCitationFolders() {
  ISchemaUpgrade* upgrade = GetSchemaUpgradeSlot().Get();
  if (upgrade == nullptr) return;
  upgrade->DeleteLeakedLiteratureFolders(GetSqliteStructure(), GetConnection(), GetVersion(), true);
}

// ---------------------------------------------------------------- groups

const TServerGroups& TSqLiteDatabaseInfo::GetServerGroups() {
  server_groups_.clear();
  if (TableExists("xGroups")) {
    ForEachRow(GetConnection(), "select xGUID, xName from xGroups", TSqlParams(), [&](TDbQuery& row) {
      server_groups_.push_back({StrToGuidDef(row.Fields(0).AsString(), kPublicGroupGuid), row.Fields(1).AsString()});
    });
  }
  bool has_public = false;
  for (const TServerGroup& group : server_groups_) has_public = has_public || group.Guid == kPublicGroupGuid;
  if (!has_public) server_groups_.push_back({kPublicGroupGuid, kDefaultGroupName});
  return server_groups_;
}

bool TSqLiteDatabaseInfo::SetCurrentGroup(const TGUID& group) {
  if (group == GetCurrentGroup()) return false;
  CurrentGroupName.clear();
  if (IsConnected() && TableExists("xGroups")) {
    TSqlParams params;
    ForEachRow(GetConnection(),
               "select xName from xGroups where xGUID = " + params.Add(Variant(GuidToStr(group))), params,
               [&](TDbQuery& row) { CurrentGroupName = row.Fields(0).AsString(); });
  }
  return TDatabaseInfoBase::SetCurrentGroup(group);
}

void TSqLiteDatabaseInfo::SaveServerGroups(const TServerGroups& groups) {
  const TServerGroups copy = groups;  // `groups` may be this store's own list
  RunInStoreTransaction(*this, "SaveServerGroups", [&] {
    GetConnection().ExecuteSQL("delete from xGroups");
    for (const TServerGroup& group : copy) {
      TSqlParams params;
      const std::string sql = "insert into xGroups values ( " + params.Add(Variant(GuidToStr(group.Guid))) + ", " +
                              params.Add(Variant(group.Name)) + " )";
      GetConnection().ExecuteSQL(sql, params);
    }
  });
  server_groups_ = copy;
}

bool TSqLiteDatabaseInfo::CanWriteGroup(bool requested, const TGUID& group) {
  if (!IsLinkedToServer()) return true;
  return requested && group == kPublicGroupGuid && IsAdminDatabase;
}

void TSqLiteDatabaseInfo::SaveGroupAssignments() {
  // A temporary table: it lives until the connection closes.
  if (GetConnection().ExecuteScalarInt("SELECT COUNT(*) FROM sqlite_temp_master WHERE name = 'xSavGroups'") > 0)
    return;
  GetConnection().ExecuteSQL(TSqLiteDatabaseStructure::CreateSavGroupsTempTable());
  GetConnection().ClearTableNames();
  for (const char* table : kGroupTables)
    GetConnection().ExecuteSQL(std::string("INSERT OR IGNORE INTO xSavGroups SELECT xGUID, xGroup FROM ") + table +
                               ";");
}

void TSqLiteDatabaseInfo::RestoreGroupAssignments() {
  for (const char* table : kGroupTables) {
    const std::string t = table;
    GetConnection().ExecuteSQL("UPDATE " + t + " SET xGroup = ( SELECT xGroup FROM xSavGroups WHERE " + t +
                               ".xGUID = xSavGroups.xGUID ) WHERE EXISTS (SELECT xGUID FROM xSavGroups WHERE " + t +
                               ".xGUID = xSavGroups.xGUID);");
  }
}

// ---------------------------------------------------------------- documentation staging

void TSqLiteDatabaseInfo::CreateDocumentationTempTable() {
  GetConnection().ExecuteSQL(TSqLiteDatabaseStructure::CreateXMLDokuTempTable());
}

void TSqLiteDatabaseInfo::DropDocumentationTempTable() {
  GetConnection().ExecuteSQL(TSqLiteDatabaseStructure::DropXMLDokuTempTable());
}

void TSqLiteDatabaseInfo::MergeDocumentationTempTable() {
  GetConnection().ExecScript(TSqLiteDatabaseStructure::CopyXMLDokuFromTemp());
}

IDataSetPtr TSqLiteDatabaseInfo::OpenDocumentationTempTable() {
  std::unique_ptr<TDbQuery> query = CreateQuery(GetConnection());
  query->SetSQL("SELECT * FROM xXMLDokuTemp");
  return std::make_shared<TOwnedDatasetWrapper>(std::move(query), GetStructure(), "xXMLDokuTemp");
}

IDataSetPtr TSqLiteDatabaseInfo::OpenDocumentationTempRow(const TGUID& guid) {
  std::unique_ptr<TDbQuery> query = CreateQuery(GetConnection());
  TSqlParams params;
  query->SetSQL(" SELECT * FROM xXMLDokuTemp WHERE xGuid=" + params.Add(Variant(GuidToStr(guid))));
  query->SetParams(std::move(params));
  return std::make_shared<TOwnedDatasetWrapper>(std::move(query), GetStructure(), "xXMLDokuTemp");
}

}  // namespace kuvo
