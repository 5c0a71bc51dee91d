#include "model/upgrade/guid_corrections.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "foundation/debug_log.h"
#include "foundation/guid.h"
#include "foundation/number_text.h"
#include "model/upgrade/schema_upgrade.h"
#include "model/upgrade/upgrade_sql.h"
#include "storage/connection.h"
#include "storage/kuvo_db_tables.h"
#include "storage/sqlite_structure.h"
#include "storage/variant.h"

namespace kuvo {

namespace {

using upgrade::ForEachRow;

constexpr const char* kNullGuidText = "{00000000-0000-0000-0000-000000000000}";

bool HasGuidColumn(TDbConnection& connection, std::string_view table) {
  return connection.ColumnsExist(table, "xGuid");
}

// Gives every row `select` returns (rowid first, then xID, xGuid, xName) a
// new GUID and notes each change in the schema-update log.
void RenewGuidsOfRows(TDbConnection& connection, std::string_view table, const std::string& select,
                      const char* log_title) {
  ForEachRow(connection, select, [&](TDbQuery& row) {
    const std::string new_guid = GuidToStr(NewGuid());
    TSqLiteDatabaseStructure::AppendSchemaUpdateLog(
        std::string(log_title) + std::string(table) + " Name: " + row.FieldByName("xName").AsString() +
        " xID: " + row.FieldByName("xID").AsString() + " GUID: " + row.FieldByName("xGuid").AsString() +
        " NewGuid: " + new_guid);
    TSqlParams params;
    const std::string update = "UPDATE " + std::string(table) + " SET xGuid = " + params.Add(Variant(new_guid)) +
                               " WHERE rowid = " + params.Add(Variant(row.Fields(0).AsLargeInt()));
    connection.ExecuteSQL(update, params);
  });
}

// The fourteen tables whose rows are objects or folders.
constexpr const char* kObjectTables[] = {"xKuvoRpst", "xBenutzer",   "xLiteratur", "xStandardEinheiten",
                                         "xGroessen", "xFluesse",    "xProzesse",  "xPlaene",
                                         "xBewert",   "xDQ",         "xGlobal",    "xProdmod",
                                         "xProjekte", "xBilanzen"};

// One built-in object: where its row lives and which GUID it must carry.
struct TBuiltInObject {
  int32_t sys_data_row;
  const char* table;
  const char* guid;
};
constexpr TBuiltInObject kBuiltInObjects[16] = {
    {88151, "xStandardEinheiten", "{03CC996D-7177-4738-AA32-1572A5172CCC}"},
    {88150, "xStandardEinheiten", "{DF4FB12D-9B5D-49DA-BF1D-9D16E0064DD3}"},
    {88144, "xGroessen", "{BBC0D6DC-B8E6-4E5A-A03B-765084A30059}"},
    {88143, "xGroessen", "{C37678A0-00E4-4562-981F-177CC2DE2345}"},
    {88142, "xGroessen", "{04247C8E-CD06-444C-ADAD-BD2BA3B00F5B}"},
    {88141, "xGroessen", "{01846770-4CFE-4A25-8AD9-919D8D378345}"},
    {88140, "xGroessen", "{E08BCEBD-B02F-49B6-A411-CE3817D975B0}"},
    {88132, "xFluesse", "{8CDE61DE-FF15-47A7-9EB2-3103CA1D8A47}"},
    {88133, "xKuvoRpst", "{D86BDA21-CF21-4E45-A7D0-9943042F7363}"},
    {88120, "xKuvoRpst", "{304CEBC4-57F2-49E7-8AF0-E508BF341B4B}"},
    {88100, "xKuvoRpst", "{9B8AF5FD-0991-4251-94D2-2964D7861C6D}"},
    {88103, "xKuvoRpst", "{B5BD6050-3723-455D-9D8F-DA3A5473D6B0}"},
    {88102, "xKuvoRpst", "{CAE1F07C-244D-41F8-9CCA-421D6FC43FF5}"},
    {88101, "xKuvoRpst", "{0E5871E7-1004-444A-8F21-0693069CF4FC}"},
    {88131, "xKuvoRpst", "{006467F8-2B0B-4F84-822F-CA2070835503}"},
    {88130, "xKuvoRpst", "{55A99AF7-C461-4E93-B523-8DD2B4BE0877}"}};
// The slots in the order in which the checks run.
constexpr int kCheckOrder[16] = {10, 13, 12, 11, 9, 15, 14, 7, 8, 6, 5, 4, 3, 2, 1, 0};

void EnsureObjectGuid(TDbConnection& connection, const TBuiltInObject& object, int32_t id) {
  const TGUID fixed = StrToGuid(object.guid);
  const std::string table = object.table;
  TSqlParams params;
  if (connection.ExecuteScalarInt("SELECT COUNT(*) FROM " + table + " WHERE upper(xGUID) = " +
                                      params.Add(Variant(std::string(object.guid))),
                                  params) > 0)
    return;
  TSqlParams by_id;
  ForEachRow(connection, "SELECT rowid, xGUID FROM " + table + " WHERE xID = " + by_id.Add(Variant(id)), by_id,
             [&](TDbQuery& row) {
               const std::string old_text = row.Fields(1).AsString();
               const TGUID old_guid = StrToGuidDef(old_text, NullGuid());
               if (old_guid == fixed) return;
               TSqlParams update;
               connection.ExecuteSQL("UPDATE " + table + " SET xGUID = " +
                                         update.Add(Variant(std::string(object.guid))) +
                                         " WHERE rowid = " + update.Add(Variant(row.Fields(0).AsLargeInt())),
                                     update);
               DebugLog("Update DB 6.1.0.3: had to alter GUID (old: " + GuidToStr(old_guid) +
                            ", new: " + object.guid + ")",
                        false);
             });
}

}  // namespace

void CorrectNullGuids(TDbConnection& connection, std::string_view table) {
  if (!HasGuidColumn(connection, table)) return;
  RenewGuidsOfRows(connection, table,
                   "select rowid, * from " + std::string(table) + " where upper(xGuid) = " +
                       upgrade::QuotedConstant(kNullGuidText),
                   "*** Correct Null GUID *** Table:");
}

void CorrectDuplicatedGuids(TDbConnection& connection, std::string_view table) {
  if (!HasGuidColumn(connection, table)) return;
  const std::string name(table);
  connection.ExecuteSQL("create index xx_temp on " + name + "(xGuid)");
  try {
    RenewGuidsOfRows(connection, table,
                     "select rowid, xID, xGuid, xName from " + name + " as x where exists ( select 1 from " + name +
                         " as y where x.xguid = y.xguid and x.rowid > y.rowid )",
                     "*** Correct duplicated GUID *** Table:");
  } catch (...) {
    connection.ExecuteSQL("drop index if exists xx_temp");
    throw;
  }
  connection.ExecuteSQL("drop index if exists xx_temp");
}

void CorrectGuidsOfTables(const TSqLiteDatabaseStructure& structure, TDbConnection& connection) {
  std::vector<std::pair<TKuvoDBTables, std::string>> tables;
  for (const char* name : kObjectTables) tables.emplace_back(GetDBTableByName(name), name);
  std::sort(tables.begin(), tables.end());
  for (const auto& [value, name] : tables) {
    CorrectNullGuids(connection, name);
    CorrectDuplicatedGuids(connection, name);
    RebuildTable(structure, connection, name, "");
  }
}

TBuiltInObjectIdSlots ReadBuiltInObjectIds(TDbConnection& connection) {
  TBuiltInObjectIdSlots ids{};
  for (size_t slot = 0; slot < ids.size(); ++slot) {
    TSqlParams params;
    ids[slot] = connection.ExecuteScalarInt(
        "SELECT xIntData FROM xSysData WHERE xID = " + params.Add(Variant(kBuiltInObjects[slot].sys_data_row)),
        params);
  }
  return ids;
}

void EnsureBuiltInObjectGuids(TDbConnection& connection, const TBuiltInObjectIdSlots& ids) {
  for (int slot : kCheckOrder) EnsureObjectGuid(connection, kBuiltInObjects[slot], ids[static_cast<size_t>(slot)]);
}

}  // namespace kuvo
