#include "model/cache/guid_corrections.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/debug_log.h"
#include "model/core/kuvo_object.h"
#include "model/core/object_cache_interface.h"
#include "storage/database_info.h"
#include "storage/dataset_wrapper.h"
#include "storage/field_constraint.h"
#include "storage/connection.h"
#include "storage/database_list.h"
#include "storage/query.h"
#include "storage/sql_params.h"
#include "storage/sqlite_structure.h"

namespace kuvo {

namespace {

struct TGuidCheck {
  size_t slot;
  TKuvoDBTables table;
  TObjectType object_type;
  int32_t guid_field;
  int32_t id_field;
};

constexpr int32_t kUnitGuidField = 587, kUnitIdField = 581;
constexpr int32_t kQuantityGuidField = 261, kQuantityIdField = 254;
constexpr int32_t kFlowGuidField = 213, kFlowIdField = 204;
constexpr int32_t kFolderGuidField = 237, kFolderIdField = 228;

constexpr TGuidCheck Folder(size_t slot) {
  return {slot, TKuvoDBTables::zdbtRepository, TObjectType::Folder, kFolderGuidField, kFolderIdField};
}
constexpr TGuidCheck Quantity(size_t slot) {
  return {slot, TKuvoDBTables::zdbtQuantity, TObjectType::Quantity, kQuantityGuidField, kQuantityIdField};
}
constexpr TGuidCheck Unit(size_t slot) {
  return {slot, TKuvoDBTables::zdbtUnit, TObjectType::StandardUnit, kUnitGuidField, kUnitIdField};
}

// The slots in the order the checks run.
constexpr std::array<TGuidCheck, 16> kChecks{{
    Folder(10), Folder(13), Folder(12), Folder(11), Folder(9), Folder(15), Folder(14),
    {7, TKuvoDBTables::zdbtFlow, TObjectType::Flow, kFlowGuidField, kFlowIdField}, Folder(8), Quantity(6), Quantity(5),
    Quantity(4), Quantity(3), Quantity(2), Unit(1), Unit(0),
}};

const TGUID& FixedGuidOfSlot(size_t slot) {
  return slot < kBuiltInObjectCount ? kBuiltInObjects[slot].Guid : kBuiltInFolders[slot - kBuiltInObjectCount].Guid;
}

constexpr std::array<TKuvoDBTables, 14> kObjectGuidTables{
    TKuvoDBTables::zdbtRepository, TKuvoDBTables::zdbtUser,       TKuvoDBTables::zdbtCitation,
    TKuvoDBTables::zdbtUnit,       TKuvoDBTables::zdbtQuantity,   TKuvoDBTables::zdbtFlow,
    TKuvoDBTables::zdbtProcess,    TKuvoDBTables::zdbtPlan,       TKuvoDBTables::zdbtInterpretation,
    TKuvoDBTables::zdbtDQI,        TKuvoDBTables::zdbtGlobalParameter, TKuvoDBTables::zdbtProductModel,
    TKuvoDBTables::zdbtProject,    TKuvoDBTables::zdbtBalance,
};

const std::string kNullGuidText = "{00000000-0000-0000-0000-000000000000}";

struct TGuidRow {
  int64_t row_id;
  std::string name;
  std::string id;
  std::string guid;
};

// Gives each row a new GUID through an update by row id, logging each.
void ReplaceGuids(TDbConnection& connection, const std::string& table, const std::vector<TGuidRow>& rows,
                  std::string_view log_prefix) {
  for (const TGuidRow& row : rows) {
    const std::string new_guid = GuidToStr(NewGuid());
    TSqLiteDatabaseStructure::AppendSchemaUpdateLog(std::string(log_prefix) + table + " Name: " + row.name +
                                                    " xID: " + row.id + " GUID: " + row.guid +
                                                    " NewGuid: " + new_guid);
    std::unique_ptr<TDbQuery> update = CreateQuery(connection);
    TSqlParams params;
    const std::string guid_param = params.Add(Variant(new_guid));
    const std::string row_param = params.Add(Variant(row.row_id));
    update->SetSQL("update " + table + " set xGuid = " + guid_param + " where rowid = " + row_param);
    update->SetParams(std::move(params));
    update->ExecSQL();
  }
}

std::vector<TGuidRow> SelectRows(TDbConnection& connection, const std::string& sql, TSqlParams params) {
  std::unique_ptr<TDbQuery> query = CreateQuery(connection);
  query->SetSQL(sql);
  query->SetParams(std::move(params));
  query->Open();
  std::vector<TGuidRow> rows;
  for (; !query->Eof(); query->Next()) {
    TDbField* name = query->FindField("xName");
    rows.push_back(TGuidRow{query->FieldByName("xx_rowid").AsLargeInt(), name != nullptr ? name->AsString() : "",
                            query->FieldByName("xID").AsString(), query->FieldByName("xGuid").AsString()});
  }
  query->Close();
  return rows;
}

}  // namespace

void CorrectNullGuids(TDbConnection& connection, const std::string& table) {
  if (!connection.ColumnsExist(table, "xGuid")) return;
  TSqlParams params;
  const std::string null_param = params.Add(Variant(kNullGuidText));
  const std::vector<TGuidRow> rows =
      SelectRows(connection, "select rowid as xx_rowid, * from " + table + " where upper(xGuid) = " + null_param,
                 std::move(params));
  ReplaceGuids(connection, table, rows, "*** Correct Null GUID *** Table:");
}

void CorrectDuplicatedGuids(TDbConnection& connection, const std::string& table) {
  if (!connection.ColumnsExist(table, "xGuid")) return;
  const auto run = [&](const std::string& sql) {
    std::unique_ptr<TDbQuery> statement = CreateQuery(connection);
    statement->SetSQL(sql);
    statement->ExecSQL();
  };
  run("create index xx_temp on " + table + "(xGuid)");
  try {
    const std::vector<TGuidRow> rows =
        SelectRows(connection,
                   "select rowid as xx_rowid, xID, xGuid, xName from " + table + " as x where exists ( select 1 from " + table +
                       " as y where x.xguid = y.xguid and x.rowid > y.rowid )",
                   TSqlParams());
    ReplaceGuids(connection, table, rows, "*** Correct duplicated GUID *** Table:");
  } catch (...) {
    WhileFailing([&] { run("drop index if exists xx_temp"); });
    throw;
  }
  run("drop index if exists xx_temp");
}

std::span<const TKuvoDBTables> ObjectGuidTables() { return kObjectGuidTables; }

void CorrectGuidsOfTables(TDbConnection& connection, std::span<const TKuvoDBTables> tables,
                          const std::function<void(const std::string& table)>& rebuild) {
  for (TKuvoDBTables table : tables) {
    const std::string name = GetDBTableName(table);
    CorrectNullGuids(connection, name);
    CorrectDuplicatedGuids(connection, name);
    if (rebuild) rebuild(name);
  }
}

TEnsureObjectsHaveCorrectGuid::TEnsureObjectsHaveCorrectGuid(const TBuiltInObjectIds& ids, IObjectCache& cache)
    : ids_(ids), cache_(cache) {}

void TEnsureObjectsHaveCorrectGuid::Execute() {
  for (const TGuidCheck& check : kChecks)
    EnsureObjectGuid(check.table, check.object_type, check.guid_field, FixedGuidOfSlot(check.slot), check.id_field,
                     ids_.Slots[check.slot]);
}

bool TEnsureObjectsHaveCorrectGuid::IsFileStore() {
  TDatabaseInfoBase* database = cache_.GetDatabaseInfo();
  if (database == nullptr) return false;
  const std::string url = database->GetUrl();
  return url.rfind(std::string(kFileStreamStoreScheme) + ":", 0) == 0;
}

void TEnsureObjectsHaveCorrectGuid::EnsureObjectGuid(TKuvoDBTables table, TObjectType object_type, int32_t guid_field,
                                                     const TGUID& fixed_guid, int32_t id_field, int32_t id) {
  if (IsFileStore()) {
    EnsureCachedObjectGuid(object_type, fixed_guid, id);
    return;
  }
  TDatabaseInfoBase* database = cache_.GetDatabaseInfo();
  IDataSetPtr by_guid = database->OpenTable(table, CreateGuidEqualsConstraint(guid_field, fixed_guid));
  if (by_guid == nullptr) return;
  bool exists = false;
  WithStoreDataSet(*database, by_guid, [&](IDataSet& rows) { exists = !rows.Eof(); });
  if (exists) return;
  IDataSetPtr by_id = database->OpenTable(table, CreateEqualsConstraint(id_field, Variant(id)));
  if (by_id == nullptr) return;
  WithStoreDataSet(*database, by_id, [&](IDataSet& rows) {
    if (rows.Eof()) return;
    const TGUID old_guid = rows.GetAsGuid(guid_field);
    if (old_guid == fixed_guid) return;
    rows.Edit();
    rows.SetAsGuid(guid_field, fixed_guid);
    rows.Post();
    DebugLog("Update DB 6.1.0.3: had to alter GUID (old: " + GuidToStr(old_guid) + ", new: " + GuidToStr(fixed_guid) +
                 ")",
             false);
  });
}

void TEnsureObjectsHaveCorrectGuid::EnsureCachedObjectGuid(TObjectType object_type, const TGUID& fixed_guid,
                                                           int32_t id) {
  if (object_type == TObjectType::Folder) {
    if (cache_.GetTypeByGuid(fixed_guid) != nullptr) return;
    IFolder* folder = id != 0 ? cache_.GetTypeById(id) : nullptr;
    if (folder != nullptr && folder->GetGuid() != fixed_guid)
      if (auto* tracked = dynamic_cast<IChangeTrackedObj*>(folder)) tracked->SetGuid(fixed_guid);
    return;
  }
  const int32_t s_type = GetSTypeID(GetLongTypeID(object_type)) * kTypeIdFactor;
  if (cache_.GetObjectByGuid(fixed_guid, s_type) != nullptr) return;
  TKuvoObject* object = cache_.GetObjectById(id, s_type);
  if (object != nullptr && object->GetGuid() != fixed_guid) object->SetGuid(fixed_guid);
}

}  // namespace kuvo
