#include "model/upgrade/guid_corrections.h"

#include <array>
#include <string>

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

constexpr std::array<TKuvoDBTables, 14> kObjectGuidTables{
    TKuvoDBTables::zdbtRepository, TKuvoDBTables::zdbtUser,           TKuvoDBTables::zdbtCitation,
    TKuvoDBTables::zdbtUnit,       TKuvoDBTables::zdbtQuantity,       TKuvoDBTables::zdbtFlow,
    TKuvoDBTables::zdbtProcess,    TKuvoDBTables::zdbtPlan,           TKuvoDBTables::zdbtInterpretation,
    TKuvoDBTables::zdbtDQI,        TKuvoDBTables::zdbtGlobalParameter, TKuvoDBTables::zdbtProductModel,
    TKuvoDBTables::zdbtProject,    TKuvoDBTables::zdbtBalance,
};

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
    WhileFailing([&] { connection.ExecuteSQL("drop index if exists xx_temp"); });
    throw;
  }
  connection.ExecuteSQL("drop index if exists xx_temp");
}

std::span<const TKuvoDBTables> ObjectGuidTables() { return kObjectGuidTables; }

void CorrectGuidsOfTables(const TSqLiteDatabaseStructure& structure, TDbConnection& connection) {
  for (TKuvoDBTables table : kObjectGuidTables) {
    const std::string name = GetDBTableName(table);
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
        "SELECT xIntData FROM xSysData WHERE xID = " + params.Add(Variant(kBuiltInGuidSlots[slot].SysDataRow)),
        params);
  }
  return ids;
}

void EnsureBuiltInObjectGuid(TDbConnection& connection, const TBuiltInGuidSlot& slot, int32_t id) {
  const std::string fixed_text = GuidToStr(slot.Guid);
  const std::string table = GetDBTableName(slot.Table);
  TSqlParams params;
  if (connection.ExecuteScalarInt(
          "SELECT COUNT(*) FROM " + table + " WHERE upper(xGUID) = " + params.Add(Variant(fixed_text)), params) > 0)
    return;
  TSqlParams by_id;
  ForEachRow(connection, "SELECT rowid, xGUID FROM " + table + " WHERE xID = " + by_id.Add(Variant(id)), by_id,
             [&](TDbQuery& row) {
               const TGUID old_guid = StrToGuidDef(row.Fields(1).AsString(), NullGuid());
               if (old_guid == slot.Guid) return;
               TSqlParams update;
               connection.ExecuteSQL("UPDATE " + table + " SET xGUID = " + update.Add(Variant(fixed_text)) +
                                         " WHERE rowid = " + update.Add(Variant(row.Fields(0).AsLargeInt())),
                                     update);
               DebugLog("Update DB 6.1.0.3: had to alter GUID (old: " + GuidToStr(old_guid) + ", new: " + fixed_text +
                            ")",
                        false);
             });
}

void EnsureBuiltInObjectGuids(TDbConnection& connection, const TBuiltInObjectIdSlots& ids) {
  for (size_t slot : kBuiltInGuidCheckOrder) EnsureBuiltInObjectGuid(connection, kBuiltInGuidSlots[slot], ids[slot]);
}

}  // namespace kuvo
