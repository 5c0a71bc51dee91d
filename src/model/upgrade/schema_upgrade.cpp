#include "model/upgrade/schema_upgrade.h"

#include <mutex>
#include <vector>

#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/number_text.h"
#include "foundation/progress.h"
#include "foundation/strings.h"
#include "model/upgrade/database_hotfixes.h"
#include "model/upgrade/guid_corrections.h"
#include "model/upgrade/upgrade_conversions.h"
#include "model/upgrade/upgrade_sql.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/provider_statements.h"
#include "storage/sqlite_provider.h"
#include "storage/sqlite_structure.h"
#include "storage/storage_errors.h"

namespace kuvo {

namespace upgrade {

const TAnsiSQLStatements& Dialect() {
  static const TSQLiteStatements dialect;
  return dialect;
}

std::string QuotedConstant(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

bool TableExists(TDbConnection& connection, std::string_view table) {
  TSqlParams params;
  const std::string sql = "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(" +
                          params.Add(Variant(std::string(table))) + ")";
  return connection.ExecuteScalarInt(sql, params) > 0;
}

}  // namespace upgrade

namespace {

using upgrade::Dialect;

void ExecUpgradeScript(TDbConnection& connection, std::string_view sql) { connection.ExecScript(sql); }

void AddFields(const TSqLiteDatabaseStructure& structure, TDbConnection& connection,
               std::initializer_list<int32_t> field_ids) {
  for (int32_t id : field_ids) AddSchemaFieldToDatabase(structure, connection, id);
}

// ---- Steps that change structure ----

void Step5045HistoryApparatus(const TSqLiteDatabaseStructure& structure, TDbConnection& connection) {
  connection.ExecScript(structure.DropHistoryScript());
  connection.ExecScript(structure.CreateHistoryScript(Dialect()));
  ExecUpgradeScript(connection, "DROP TABLE xScenario_history");
  ExecUpgradeScript(connection, "DROP TABLE xScenarioGroups_history");
  ExecUpgradeScript(connection,
       "CREATE TABLE [xScenario_history] ([xGruppenName] VARCHAR(100),[xParentTyp] INTEGER,[xParentID] "
       "INTEGER,[xName] VARCHAR(100),[xID] INTEGER,[history_id] integer primary key AUTOINCREMENT,"
       "[history_action] varchar(1) not null,[history_date] datetime not null default current_timestamp,"
       "[history_transaction] integer,[history_revno] integer);");
  connection.ClearTableNames();
}

void Step5046UniqueObjectReferences(TDbConnection& connection) {
  ExecUpgradeScript(connection,
       " delete from xobjrefs where exists (  select 1 from xobjrefs x  where xobjrefs.[xID] = x.[xid] and  "
       "xobjrefs.xTyp = x.xtyp and  xObjRefs.xRef_ID = x.xref_id and  xobjrefs.xRef_Typ = x.xRef_Typ and  "
       "xobjrefs.xPropertyIx = x.xPropertyIx and  xobjrefs.rowid > x.rowid);");
  ExecUpgradeScript(connection, "alter table xobjrefs rename to xobjrefs_old;");
  ExecUpgradeScript(connection, "create table xObjRefs as select * from xobjrefs_old; ");
  ExecUpgradeScript(connection, "drop table xobjrefs_old;");
  ExecUpgradeScript(connection,
       "create unique index if not exists pk_xObjRefs on xObjRefs( xId, xTyp, xRef_ID, xRef_Typ, xPropertyIx );");
  connection.ClearTableNames();
}

void Step5053ScenarioSettingsKey(const TSqLiteDatabaseStructure& structure, TDbConnection& connection) {
  AddSchemaFieldToDatabase(structure, connection, fid::xScSettings_xID);
  ExecUpgradeScript(connection, "Update xScSettings set xID = ROWID");
  ExecUpgradeScript(connection, "Delete FROM xscsettings_History");
  ExecUpgradeScript(connection, "alter table xScSettings rename to xScSettings_old;");
  ExecUpgradeScript(connection,
       "Create Table xScSettings (xInternalPath TEXT ,xValue FLOAT ,xScenario_ID INTEGER , xTyp INTEGER ,"
       "xIstOffen BOOLEAN ,xLfdNr INTEGER ,xLvl INTEGER ,xKommentar TEXT ,xAlias VARCHAR(60) ,"
       "xGUItyp INTEGER ,xCaption TEXT ,xName VARCHAR(100), xID INTEGER ,PRIMARY KEY (xScenario_ID,xID));");
  ExecUpgradeScript(connection, "INSERT INTO xScSettings SELECT * FROM xScSettings_old;");
  ExecUpgradeScript(connection, "drop table xScSettings_old");
  connection.ClearTableNames();
}

// Appends the scenario of one old xScenario row to the new tables.
void ConvertOldScenarioRow(TDbConnection& connection, TDbQuery& old_row, int32_t& group_counter) {
  const TOldScenarioGroupName parts = SplitOldScenarioGroupName(old_row.FieldByName("xGruppenName").AsString());
  const int32_t group_id =
      FindOrCreateScenarioGroup(connection, group_counter, old_row.FieldByName("xParentTyp").AsInteger(),
                                old_row.FieldByName("xParentID").AsInteger(), parts.GroupName, parts.GroupType);
  TSqlParams params;
  std::string sql = "INSERT INTO xScenario (xID, xName, xScenarioGroupID, xScenarioType, xEnabled) VALUES (";
  sql += params.Add(old_row.FieldByName("xID").AsVariant()) + ", ";
  sql += params.Add(old_row.FieldByName("xName").AsVariant()) + ", ";
  sql += params.Add(Variant(group_id)) + ", ";
  sql += params.Add(Variant(parts.ScenarioType)) + ", ";
  sql += params.Add(Variant(parts.Enabled)) + ")";
  connection.ExecuteSQL(sql, params);
}

void Step5057ScenarioGroups(TDbConnection& connection) {
  ExecUpgradeScript(connection, "ALTER TABLE xScenario RENAME TO xScenario_old;");
  ExecUpgradeScript(connection, "DROP TABLE IF EXISTS xScenario_history;");
  ExecUpgradeScript(connection,
       "CREATE TABLE [xScenarioGroups] ([xID] INTEGER PRIMARY KEY,[xParentTyp] INTEGER,[xParentID] INTEGER,"
       "[xName] VARCHAR(100),[xGroupType] INTEGER);");
  ExecUpgradeScript(connection,
       "CREATE TABLE [xScenarioGroups_history] ([xID] INTEGER,[xParentTyp] INTEGER,[xParentID] INTEGER,"
       "[xName] VARCHAR(100),[xGroupType] INTEGER,[history_id] integer primary key AUTOINCREMENT,"
       "[history_action] varchar(1) NOT NULL,[history_date] datetime NOT NULL DEFAULT current_timestamp,"
       "[history_transaction] integer,[history_revno] integer);");
  ExecUpgradeScript(connection,
       "CREATE TABLE [xScenario] ([xName] VARCHAR(100),[xID] INTEGER PRIMARY KEY,[xScenarioGroupID] INTEGER,"
       "[xScenarioType] VARCHAR(20),[xSortOrder] INTEGER,[xEnabled] BOOLEAN);");
  ExecUpgradeScript(connection,
       "CREATE TABLE [xScenario_history] ([xName] VARCHAR(100),[xID] INTEGER,[xScenarioGroupID] INTEGER,"
       "[xScenarioType] VARCHAR(20),[xSortOrder] INTEGER,[xEnabled] BOOLEAN,[history_id] integer primary key "
       "AUTOINCREMENT,[history_action] varchar(1) not null,[history_date] datetime not null default "
       "current_timestamp,[history_transaction] integer,[history_revno] integer);");
  int32_t group_counter = 0;
  upgrade::ForEachRow(connection, "SELECT * FROM xScenario_old",
                      [&](TDbQuery& row) { ConvertOldScenarioRow(connection, row, group_counter); });
  ExecUpgradeScript(connection, "DROP TABLE xScenario_old;");
  connection.ClearTableNames();
}

void Step6102Files(const TSqLiteDatabaseStructure& structure, TDbConnection& connection) {
  AddFields(structure, connection, {fid::xFiles_xDatum_Zeit, fid::xFiles_xGUID});
  ExecUpgradeScript(connection, "update xFiles set xdatum_zeit = date ( 'now' ) where xdatum_zeit is null");
  ExecUpgradeScript(connection, "delete from xFiles_history");
}

void Step6103BuiltInGuids(TDbConnection& connection) {
  EnsureBuiltInObjectGuids(connection, ReadBuiltInObjectIds(connection));
  ExecUpgradeScript(connection, "DELETE FROM xSysData WHERE xID between 88100 AND 88151");
}

void Step6106QAStatus(const TSqLiteDatabaseStructure& structure, TDbConnection& connection) {
  const std::initializer_list<int32_t> fields = {
      fid::xBilanzen_xQAStatus, fid::xPlaene_xQAStatus,   fid::xProzesse_xQAStatus,
      fid::xFluesse_xQAStatus,  fid::xGroessen_xQAStatus, fid::xStandardEinheiten_xQAStatus,
      fid::xBenutzer_xQAStatus, fid::xProjekte_xQAStatus, fid::xDQ_xQAStatus,
      fid::xBewert_xQAStatus,   fid::xGlobal_xQAStatus,   fid::xProdmod_xQAStatus,
      fid::xLiteratur_xQAStatus};
  AddFields(structure, connection, fields);
  for (int32_t id : fields) structure.SetQAStatusFromFlags(connection, id);
  for (int32_t id : fields) structure.SetHistoryQAStatusFromFlags(connection, id);
}

void Step6107Groups(const TSqLiteDatabaseStructure& structure, TDbConnection& connection) {
  AddFields(structure, connection,
            {fid::xBenutzer_xGroup, fid::xBewert_xGroup, fid::xBilanzen_xGroup, fid::xDQ_xGroup,
             fid::xFluesse_xGroup, fid::xGlobal_xGroup, fid::xGroessen_xGroup, fid::xLiteratur_xGroup,
             fid::xPlaene_xGroup, fid::xProjekte_xGroup, fid::xProzesse_xGroup, fid::xStandardEinheiten_xGroup,
             fid::xProdmod_xGroup, fid::xFiles_xGROUP});
  for (const char* table : {"xBewert", "xBilanzen", "xDQ", "xFluesse", "xGlobal", "xGroessen", "xLiteratur",
                            "xPlaene", "xProjekte", "xProzesse", "xStandardEinheiten", "xProdMod", "xFiles",
                            "xBenutzer"}) {
    ExecUpgradeScript(connection, std::string("update ") + table +
                         " set xgroup = '{3467D371-E529-4317-96EE-29BBD652F69F}' where  xgroup is null");
  }
  ExecUpgradeScript(connection, "create table xGroups ( xGUID varchar ( 38 ), xName varchar ( 100 ) )");
  connection.ClearTableNames();
}

void Step6113VersionNumbers(const TSqLiteDatabaseStructure& structure, TDbConnection& connection) {
  AddFields(structure, connection,
            {fid::xBenutzer_xVersionNo, fid::xBewert_xVersionNo, fid::xBilanzen_xVersionNo, fid::xDQ_xVersionNo,
             fid::xFluesse_xVersionNo, fid::xGlobal_xVersionNo, fid::xGroessen_xVersionNo,
             fid::xLiteratur_xVersionNo, fid::xProjekte_xVersionNo, fid::xStandardEinheiten_xVersionNo,
             fid::xProdmod_xVersionNo});
  for (const char* table : {"xBenutzer", "xBewert", "xBilanzen", "xDQ", "xFluesse", "xGlobal", "xGroessen",
                            "xLiteratur", "xProjekte", "xStandardEinheiten", "xProdMod"}) {
    ExecUpgradeScript(connection, std::string("update ") + table +
                         " set xVersionNo = (SELECT (xIntData * 1000000) FROM xSysData WHERE xID = 66667) "
                         "where (xFlags & 7 <> 0)");
  }
}

// ---- The step table ----

struct TUpgradeStep {
  int32_t number;
  const char* label;
  const char* second_label;  // nullptr when the step marks once
  bool progress;
  void (*work)(const TSqLiteDatabaseStructure&, TDbConnection&);
};

void NoWork(const TSqLiteDatabaseStructure&, TDbConnection&) {}

const std::vector<TUpgradeStep>& UpgradeSteps() {
  using S = const TSqLiteDatabaseStructure&;
  using C = TDbConnection&;
  static const std::vector<TUpgradeStep> steps = {
      {5042, "DBUpdate 4131: ", nullptr, true, [](S s, C c) { AddFields(s, c, {fid::xP2PHistory_xFilter}); }},
      {5043, "DBUpdate 5042: ", nullptr, true,
       [](S s, C c) {
         AddFields(s, c, {fid::xP2PHistory_xRelevantOutput, fid::xP2PHistory_xDatum_Zeit, fid::xP2PHistory_xUserGUID});
       }},
      {5044, "DBUpdate 5044: ", nullptr, true,
       [](S s, C c) {
         AddFields(s, c,
                   {fid::xBenutzer_xObjectState, fid::xBewert_xObjectState, fid::xBilanzen_xObjectState,
                    fid::xDQ_xObjectState, fid::xFluesse_xObjectState, fid::xGlobal_xObjectState,
                    fid::xGroessen_xObjectState, fid::xLiteratur_xObjectState, fid::xPlaene_xObjectState,
                    fid::xProdmod_xObjectState, fid::xProjekte_xObjectState, fid::xProzesse_xObjectState,
                    fid::xStandardEinheiten_xObjectState});
       }},
      {5045, "DBUpdate 5045: ", nullptr, true, &Step5045HistoryApparatus},
      {5046, "DBUpdate 5046: ", nullptr, true, [](S, C c) { Step5046UniqueObjectReferences(c); }},
      {5048, "DBUpdate 5048: ", nullptr, true, [](S s, C c) { AddFields(s, c, {fid::xKuvoRpst_xObjectState}); }},
      {5051, "DBUpdate 5051: ", nullptr, true,
       [](S s, C c) {
         AddFields(s, c,
                   {fid::xParam_xNameHistory, fid::xPlanParm_xNameHistory, fid::xGlobalPS_xNameHistory,
                    fid::xInstParm_xNameHistory});
       }},
      {5053, "DBUpdate 5053: ", nullptr, true, &Step5053ScenarioSettingsKey},
      {5054, "DBUpdate 5054: ", nullptr, true, &UpgradeStep5054ObjectClasses},
      {5055, "DBUpdate 5055: ", nullptr, true, &UpgradeStep5055TypeIds},
      {5056, "DBUpdate 5056: ", nullptr, true,
       [](S, C c) { c.ExecScript(TSqLiteDatabaseStructure::CreateHistoryIndexesScript()); }},
      {5057, "DBUpdate 5057: ", nullptr, false, [](S, C c) { Step5057ScenarioGroups(c); }},
      {6100, "DBUpdate 6100: ", nullptr, true, [](S s, C c) { AddFields(s, c, {fid::xProdmod_xNextSubpartID}); }},
      {6101, "DBUpdate 6101: ", nullptr, true, [](S s, C c) { AddFields(s, c, {fid::xA_Key_xGUID}); }},
      {6102, "DBUpdate 6102: ", nullptr, true, &Step6102Files},
      {6103, "DBUpdate 6103: ", "End DBUpdate: ", true, [](S, C c) { Step6103BuiltInGuids(c); }},
      {6104, "DBUpdate 6104: ", "DBUpdate 6105: ", true, &UpgradeStep6104UtcTimeStamps},
      {6105, "End DBUpdate 6105 ", "DBUpdate 6106: ", true, &UpgradeStep6105PlanUnits},
      {6106, "End DBUpdate 6106 ", "DBUpdate 6107: ", true, &Step6106QAStatus},
      {6107, "End DBUpdate 6107: ", nullptr, true, &Step6107Groups},
      {6108, "End DBUpdate 6108: ", nullptr, true, &UpgradeStep6108Users},
      {6109, "End DBUpdate 6109: ", nullptr, true,
       [](S s, C c) {
         for (const char* table : {"xkuvorpst", "xpmpart", "xprozesse", "xStandardEinheiten"})
           RebuildTable(s, c, table, "");
       }},
      {6110, "End DBUpdate 6110: ", nullptr, true, [](S s, C c) { RebuildTable(s, c, "xStandardEinheiten", ""); }},
      {6111, "End DBUpdate 6111: ", nullptr, true, &CorrectGuidsOfTables},
      {6112, "End DBUpdate 6112: ", nullptr, false, &NoWork},
      {6113, "End DBUpdate 6113: ", nullptr, true, &Step6113VersionNumbers},
      {6114, "End DBUpdate 6114: ", nullptr, false, &NoWork},
      {6115, "End DBUpdate 6115: ", nullptr, false, [](S s, C c) { RebuildTable(s, c, "xkuvorpst", ""); }},
  };
  return steps;
}

// The declared fields of `table` (of `base_table` for a history table) whose
// column the old table has, joined with ",".
std::string ListCopyableColumns(const TSqLiteDatabaseStructure& structure, TDbConnection& connection,
                                std::string_view declared_table, std::string_view old_table, bool history) {
  std::string columns;
  const IDataFieldList& fields = structure.GetFieldList(declared_table);
  for (auto it = fields.GetEnumerator(); it->MoveNext();) {
    const IDataFieldPtr field = it->GetCurrent();
    if (field->GetTableName().find('*') != std::string::npos) continue;
    if (!connection.ColumnsExist(old_table, field->GetName())) continue;
    if (!columns.empty()) columns += ",";
    columns += field->GetName();
  }
  if (history) columns += ",history_date, history_action, history_revno, history_transaction";
  return columns;
}

}  // namespace

// ---------------------------------------------------------------- columns

void AddSchemaFieldToDatabase(const TSqLiteDatabaseStructure& structure, TDbConnection& connection,
                              int32_t field_id) {
  const IDataFieldPtr field = structure.GetField(field_id);
  if (field == nullptr) throw EDatabaseSchemaException("Unknown Database Schema field " + IntToText(field_id));
  if (connection.ColumnsExist(field->GetTableName(), field->GetName())) return;
  connection.ExecuteSQL(Dialect().AddColumnSQL(field->GetTableName(), *field));
  AddSchemaHistoryFieldToDatabase(structure, connection, field_id);
}

void AddSchemaHistoryFieldToDatabase(const TSqLiteDatabaseStructure& structure, TDbConnection& connection,
                                     int32_t field_id) {
  const IDataFieldPtr field = structure.GetField(field_id);
  if (field == nullptr) throw EDatabaseSchemaException("Unknown Database Schema field " + IntToText(field_id));
  const std::string history_table = field->GetTableName() + "_history";
  if (!upgrade::TableExists(connection, history_table)) {
    DebugLog("AddSchemaHistoryFieldToDatabase: no history table yet for " + field->GetQualifiedName('.'), false);
    return;
  }
  if (connection.ColumnsExist(history_table, field->GetName())) return;
  connection.ExecuteSQL(Dialect().AddColumnSQL(history_table, *field));
}

// ---------------------------------------------------------------- rebuild

void RebuildTable(const TSqLiteDatabaseStructure& structure, TDbConnection& connection, std::string_view table,
                  std::string_view base_table) {
  if (table.empty()) return;
  const bool history = !base_table.empty();
  if (history && !upgrade::TableExists(connection, table)) return;
  CorrectNullGuids(connection, table);
  if (!history) CorrectDuplicatedGuids(connection, table);
  const std::string old_table = std::string(table) + "_old";
  connection.ExecuteSQL("alter table " + std::string(table) + " rename to " + old_table);
  connection.ClearTableNames();
  const std::string declared = history ? std::string(base_table) : std::string(table);
  const IDataFieldList& fields = structure.GetFieldList(declared);
  const std::string create = history ? TSqLiteDatabaseStructure::CreateHistoryTable(Dialect(), declared, fields)
                                     : Dialect().CreateTableSQL(fields);
  connection.ExecScript(create);
  const std::string columns = ListCopyableColumns(structure, connection, declared, old_table, history);
  connection.ExecuteSQL("insert into " + std::string(table) + "(" + columns + ") select " + columns + " from " +
                        old_table + " ");
  connection.ExecuteSQL("drop table " + old_table);
  connection.ClearTableNames();
  if (!history) RebuildTable(structure, connection, std::string(table) + "_history", table);
}

// ---------------------------------------------------------------- scenarios

TOldScenarioGroupName SplitOldScenarioGroupName(std::string_view text) {
  TOldScenarioGroupName parts;
  const int32_t position = text.size() > 1 ? FindPos("#", text, 2, true) : 0;
  const std::string prefix(text.substr(0, position > 0 ? position : 0));
  parts.GroupName = std::string(text.substr(prefix.size()));
  if (FindPos("_DISABLED", parts.GroupName, 1, true) > 0) {
    parts.Enabled = false;
    parts.GroupName.resize(parts.GroupName.size() >= 9 ? parts.GroupName.size() - 9 : 0);
  }
  if (prefix.empty()) {
    parts.GroupType = 0;
    parts.ScenarioType = "#scenario#";
  } else if (prefix == "#sub#") {
    parts.GroupType = 1;
    parts.ScenarioType = "#sub#";
  } else if (prefix == "#global#") {
    parts.GroupType = 0;
    parts.ScenarioType = "#global#";
  } else {
    parts.GroupType = 2;
    parts.GroupName = "#minmaxgroup#";
    parts.ScenarioType = prefix;
  }
  return parts;
}

int32_t FindOrCreateScenarioGroup(TDbConnection& connection, int32_t& counter, int32_t parent_type,
                                  int32_t parent_id, const std::string& group_name, int32_t group_type) {
  TSqlParams params;
  std::string sql = "select xID from xScenarioGroups where xparenttyp = " + params.Add(Variant(parent_type)) +
                    " and xParentID = " + params.Add(Variant(parent_id)) +
                    " and xname = " + params.Add(Variant(group_name));
  int32_t found = 0;
  bool exists = false;
  upgrade::ForEachRow(connection, sql, params, [&](TDbQuery& row) {
    if (exists) return;
    exists = true;
    found = row.Fields(0).AsInteger();
  });
  if (exists) return found;
  ++counter;
  TSqlParams insert_params;
  std::string insert = "insert into xScenarioGroups (xID, xParentTyp, xParentID, xName, xGroupType) values (";
  insert += insert_params.Add(Variant(counter)) + ", " + insert_params.Add(Variant(parent_type)) + ", ";
  insert += insert_params.Add(Variant(parent_id)) + ", " + insert_params.Add(Variant(group_name)) + ", ";
  insert += insert_params.Add(Variant(group_type)) + ")";
  connection.ExecuteSQL(insert, insert_params);
  return counter;
}

// ---------------------------------------------------------------- driver

int32_t ApplyUpdates(const TSqLiteDatabaseStructure& structure, TDbConnection& connection, int32_t version) {
  SetProgressMax(kUpgradeProgressOwner, TSqLiteDatabaseStructure::CountPendingUpgradeSteps(version));
  StepProgress(kUpgradeProgressOwner);
  SetProgressText(kUpgradeProgressOwner, "Update " + IntToText(version));
  std::unique_ptr<IDebugTimeSpan> span = StartDebugTimeSpan("ApplyUpdates Begin");
  span->Mark("Start DBUpdate: " + IntToText(version));
  const bool rebuilt_any = version < kCurrentDatabaseVersion;
  for (const TUpgradeStep& step : UpgradeSteps()) {
    if (version < step.number) {
      step.work(structure, connection);
      version = step.number;
      if (step.progress) {
        StepProgress(kUpgradeProgressOwner);
        SetProgressText(kUpgradeProgressOwner, "Update " + IntToText(version));
      }
    }
    span->Mark(step.label + IntToText(version));
    if (step.second_label != nullptr) span->Mark(step.second_label + IntToText(version));
  }
  // Renaming and re-creating tables drops their indexes; put the fixed ones back.
  if (rebuilt_any) {
    connection.ExecScript(TSqLiteDatabaseStructure::CreateTableIndexesScript());
    connection.ExecScript(TSqLiteDatabaseStructure::CreateHistoryIndexesScript());
  }
  connection.ClearTableNames();
  span->Stop();
  return version;
}

int32_t TSchemaUpgrade::ApplyUpdates(const TSqLiteDatabaseStructure& structure, TDbConnection& connection,
                                     int32_t version) {
  return kuvo::ApplyUpdates(structure, connection, version);
}

void TSchemaUpgrade::ApplyDatabaseHotFixes(const TSqLiteDatabaseStructure& structure, TDbConnection& connection,
                                           int32_t version) {
  kuvo::ApplyDatabaseHotFixes(structure, connection, version);
}

void TSchemaUpgrade::DeleteLeakedLiteratureFolders(const TSqLiteDatabaseStructure&, TDbConnection& connection,
                                                   int32_t, bool force) {
  kuvo::DeleteLeakedLiteratureFolders(connection, force);
}

void RegisterSchemaUpgrade() {
  static TSchemaUpgrade upgrade;
  GetSchemaUpgradeSlot().Register(&upgrade);
}

}  // namespace kuvo
