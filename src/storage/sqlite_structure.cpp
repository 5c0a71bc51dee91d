#include "storage/sqlite_structure.h"

#include <iterator>
#include <mutex>
#include <vector>

#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/file_utils.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "foundation/system_info.h"
#include "foundation/utils.h"
#include "storage/connection.h"
#include "storage/provider_statements.h"

namespace kuvo {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kHistorySuffix = "_history";
constexpr std::string_view kTransactionTable = "xTransaction";

// The field that the triggers never copy: the file contents of xFiles.
constexpr int32_t kFileContentFieldId = fid::xFiles_xFileContent;
static_assert(kFileContentFieldId == 606);

// Appends a script part on a line of its own: CR LF goes between the two
// only when both are non-empty and neither already has it at the join.
void AppendLine(std::string& script, std::string_view text) {
  if (text.empty()) return;
  if (!script.empty() && !script.ends_with(kCrLf) && !text.starts_with(kCrLf)) script += kCrLf;
  script += text;
}

std::string JoinWith(const std::vector<std::string>& parts, std::string_view separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += separator;
    text += parts[i];
  }
  return text;
}

bool ContainsText(std::string_view text, std::string_view part) {
  return FindPos(part, text, 1, true) > 0;
}

// The columns the triggers copy, in ascending field id.
std::vector<std::string> CopiedColumns(const IDataFieldList& fields) {
  std::vector<std::string> names;
  for (const IDataFieldPtr& field : SortedFields(fields)) {
    if (IsPseudoTableName(field->GetTableName())) continue;
    if (field->GetFieldId() == kFileContentFieldId) continue;
    names.push_back(field->GetName());
  }
  return names;
}

std::string Prefixed(const std::vector<std::string>& names, std::string_view prefix) {
  std::vector<std::string> parts;
  parts.reserve(names.size());
  for (const std::string& name : names) parts.push_back(std::string(prefix) + name);
  return JoinWith(parts, ",");
}

void CheckTriggerArguments(const IDataFieldList* fields, std::string_view table) {
  CheckArgNotNil(fields, "aFieldsList should be assigned");
  CheckArgNotEmpty(table, "orgTablename should not be empty");
}

// " CREATE TRIGGER IF NOT EXISTS <name> AFTER <event> ON <table>  /* ... */"
// followed by the body and CR LF.
std::string TriggerStatement(std::string_view name, std::string_view event, std::string_view table,
                             std::string_view body) {
  std::string sql = " CREATE TRIGGER IF NOT EXISTS ";
  sql += name;
  sql += " AFTER ";
  sql += event;
  sql += " ON ";
  sql += table;
  sql += "  /* remark: Please do not alter this trigger - automatically generated!!! */";
  sql += body;
  sql += kCrLf;
  return sql;
}

// The body of the insert and delete triggers: one history row of `values`.
std::string CopyRowBody(std::string_view history_table, const std::string& columns, char action,
                        const std::string& values) {
  std::string body = " BEGIN INSERT INTO ";
  body += history_table;
  body += "(history_transaction, history_action, ";
  body += columns;
  body += ")  values((select seq from main.sqlite_sequence where name='xTransaction'), '";
  body += action;
  body += "', ";
  body += values;
  body += "); END;";
  return body;
}

constexpr const char* kTableIndexes[] = {
    "CREATE INDEX IF NOT EXISTS [ix_xOutputs_xp_id] ON [xoutputs] ([xP_ID] ASC);",
    "CREATE INDEX IF NOT EXISTS [ix_xInputs_xp_id] ON [xInputs] ([xP_ID] ASC);",
    "CREATE INDEX IF NOT EXISTS [ix_xP2PHistory_xpl_id] ON [xP2PHistory] ([xPL_ID] ASC);",
    "CREATE INDEX IF NOT EXISTS [ix_xUtilQuote_xp_id] ON [xUtilQuote] ([xP_ID] ASC);",
    "CREATE INDEX IF NOT EXISTS [ix_xFlInstPT_xpl_id] ON [xFlInstPT] ([xPL_ID] ASC);",
    "CREATE INDEX IF NOT EXISTS [ix_xPSInstFl_xpl_id] ON [xPSInstFl] ([xPL_ID] ASC);",
    "CREATE INDEX IF NOT EXISTS [ix_xPlanParm_xpl_id] ON [xPlanParm] ([xPL_ID] ASC);",
    "CREATE INDEX IF NOT EXISTS [ix_xProzInst_xpl_id] ON [xProzInst] ([xPL_ID] ASC);",
    "CREATE INDEX IF NOT EXISTS [ix_xInstParm_xpl_id] ON [xInstParm] ([xPL_ID] ASC);",
};

constexpr const char* kHistoryIndexes[] = {
    "CREATE INDEX IF NOT EXISTS [ix_xOutputs_history_P_ID] ON [xoutputs_history] ([xP_ID] ASC)",
    "CREATE INDEX IF NOT EXISTS [ix_xInputs_history__P_ID] ON [xinputs_history] ([xP_ID] ASC)",
    "CREATE INDEX IF NOT EXISTS [ix_xParam_history__xP_ID] ON [xparam_history] ([xP_ID] ASC)",
    "CREATE INDEX IF NOT EXISTS [ix_xIOComment_history__F_ID__P_ID] ON [xiocomment_history] "
    "([xF_ID] ASC, [xP_ID] ASC)",
    "CREATE INDEX IF NOT EXISTS [ix_xProzesse_history__GUID] ON [xprozesse_history] ([xGUID] ASC)",
    "CREATE INDEX IF NOT EXISTS [ix_xFluesse_history__xGuid] ON [xfluesse_history] ([xGUID] ASC)",
    "CREATE INDEX IF NOT EXISTS [ix_xGroessen_history__xGUID] ON [xgroessen_history] ([xGUID] ASC)",
    "CREATE INDEX IF NOT EXISTS [ix_xUmrechF_history__xF_ID] ON [xumrechf_history] ([xF_ID] ASC)",
    "CREATE INDEX IF NOT EXISTS [ix_xUmrechF_history__xG_ID] ON [xumrechf_history] ([xG_ID] ASC)",
    "CREATE INDEX IF NOT EXISTS [ix_xStandardeinheiten_history__xGUID] ON [xstandardeinheiten_history] "
    "([xGUID] ASC)",
};

// The tables of the object types 1 (balance) to 13 (citation), in type order.
constexpr const char* kXMLDokuJoins[] = {
    "LEFT OUTER JOIN xBilanzen AS x1  ON   x1.xGUID = t1.xGUID",
    "LEFT OUTER JOIN xPlaene AS x2  ON   x2.xGUID = t1.xGUID",
    "LEFT OUTER JOIN xProzesse AS x3  ON   x3.xGUID = t1.xGUID",
    "LEFT OUTER JOIN xFluesse AS x4  ON   x4.xGUID = t1.xGUID",
    "LEFT OUTER JOIN xGroessen AS x5  ON   x5.xGUID = t1.xGUID",
    "LEFT OUTER JOIN xStandardeinheiten AS x6  ON  x6.xGUID = t1.xGUID",
    "LEFT OUTER JOIN xBenutzer AS x7  ON   x7.xGUID = t1.xGUID",
    "LEFT OUTER JOIN xProjekte AS x8  ON   x8.xGUID = t1.xGUID",
    "LEFT OUTER JOIN xDQ AS x9  ON   x9.xGUID = t1.xGUID",
    "LEFT OUTER JOIN xBewert AS x10  ON  x10.xGUID = t1.xGUID",
    "LEFT OUTER JOIN xGlobal AS x11  ON  x11.xGUID = t1.xGUID",
    "LEFT OUTER JOIN xProdMod AS x12  ON  x12.xGUID = t1.xGUID",
    "LEFT OUTER JOIN xLiteratur AS x13  ON  x13.xGUID = t1.xGUID;",
};

constexpr const char* kOrphanAllocationDeletes[] = {
    "DELETE FROM xA_KeyVal WHERE xID NOT IN ( SELECT xID FROM xA_Key WHERE xAExt_ID IN ( SELECT xID FROM "
    "xA_Ext WHERE xID IN ( SELECT xExtAlloc FROM xProzInst ) ) );",
    "DELETE FROM xA_Key WHERE xAExt_ID NOT IN ( SELECT xID FROM xA_Ext WHERE xID IN ( SELECT xExtAlloc FROM "
    "xProzInst ) );",
    "DELETE FROM xA_ExtVal WHERE xID NOT IN ( SELECT xID FROM xA_Ext WHERE xID IN ( SELECT xExtAlloc FROM "
    "xProzInst ) );",
    "DELETE FROM xA_Ext WHERE xID NOT IN (SELECT xExtAlloc FROM xProzInst );",
};

template <size_t N>
std::string JoinLines(const char* const (&lines)[N]) {
  std::string script;
  for (const char* line : lines) AppendLine(script, line);
  return script;
}

// The upgrade steps, by the version each one produces.
constexpr int32_t kUpgradeStepRanges[][2] = {{5042, 5057}, {6100, 6113}};

// The hotfixes in the order they are tested, with the version a database
// must exceed for each to be due. 68209 also needs service pack 24 or later;
// 68202 is no hotfix of this list.
struct THotfixCheck {
  int32_t id;
  int32_t above_version;
  bool needs_service_pack;
};

constexpr THotfixCheck kHotfixChecks[] = {
    {68006, 5055, false}, {68007, 5055, false}, {68008, 5055, false}, {68009, 5055, false},
    {68010, 5055, false}, {68011, 5055, false}, {68012, 5055, false}, {68013, 5055, false},
    {68201, 6101, false}, {68203, 6101, false}, {68204, 6101, false}, {68205, 6101, false},
    {68206, 6101, false}, {68207, 6101, false}, {68208, 6101, false}, {68209, 6101, true},
    {68210, 6101, false}, {68211, 6101, false}, {68212, 6114, false},
};
constexpr int32_t kHotfixServicePackAbove = 23;

bool HotfixApplied(TDbConnection& connection, int32_t hotfix_id) {
  TSqlParams params;
  const std::string sql = "SELECT xIntData FROM xSysData WHERE xID = " + params.Add(Variant(hotfix_id));
  return connection.ExecuteScalarInt(sql, params) != 0;
}

std::string QAStatusSQL(std::string_view table, std::string_view column) {
  std::string sql = "UPDATE ";
  sql += table;
  sql += " SET ";
  sql += column;
  sql += "= CASE WHEN (xFlags & 255) THEN 3 ELSE 0 END";
  return sql;
}

std::mutex& LogFolderMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& LogFolderOverride() {
  static std::string folder;
  return folder;
}

}  // namespace

TSqLiteDatabaseStructure::TSqLiteDatabaseStructure() = default;

TSqLiteDatabaseStructure::~TSqLiteDatabaseStructure() = default;

// ---- One table ----

std::string TSqLiteDatabaseStructure::CreateHistoryTable(const TAnsiSQLStatements& dialect,
                                                         std::string_view table,
                                                         const IDataFieldList& fields) {
  if (IsPseudoTableName(table) || ContainsText(table, kTransactionTable)) return std::string();
  std::vector<std::string> columns;
  for (const IDataFieldPtr& field : SortedFields(fields)) {
    if (IsPseudoTableName(field->GetTableName())) continue;
    columns.push_back(field->GetName() + " " +
                      dialect.GetTypeName(field->GetDataType(), field->GetSize(), field->GetSize()) + " ");
  }
  columns.push_back("history_id integer primary key AUTOINCREMENT");
  columns.push_back("history_action varchar(1) not null");
  columns.push_back("history_date datetime not null default current_timestamp");
  columns.push_back("history_transaction integer");
  columns.push_back("history_revno integer");
  return "CREATE TABLE " + std::string(table) + std::string(kHistorySuffix) + " (" + JoinWith(columns, ",") + ");";
}

std::string TSqLiteDatabaseStructure::BuildInsertTrigger(const IDataFieldList* fields, std::string_view table,
                                                         std::string_view history_table) {
  CheckTriggerArguments(fields, table);
  const std::vector<std::string> columns = CopiedColumns(*fields);
  return TriggerStatement("tr_insert_" + std::string(table), "INSERT", table,
                          CopyRowBody(history_table, JoinWith(columns, ","), 'I', Prefixed(columns, "new.")));
}

std::string TSqLiteDatabaseStructure::BuildUpdateTrigger(const IDataFieldList* fields, std::string_view table,
                                                         std::string_view history_table) {
  CheckTriggerArguments(fields, table);
  const std::vector<std::string> columns = CopiedColumns(*fields);
  // IS treats two NULLs as equal: an update that changes no copied column
  // leaves no history row.
  std::vector<std::string> unchanged;
  unchanged.reserve(columns.size());
  for (const std::string& name : columns) unchanged.push_back("(old." + name + " IS new." + name + ")");

  std::string body = "  WHEN NOT (";
  body += JoinWith(unchanged, " AND ");
  body += ") BEGIN INSERT INTO ";
  body += history_table;
  body += "(history_transaction, history_action, ";
  body += JoinWith(columns, ",");
  body += ")  values((select seq from main.sqlite_sequence where name='xTransaction' ), 'U', ";
  body += Prefixed(columns, "old.");
  body += "); END;";
  return TriggerStatement("tr_update_" + std::string(table), "UPDATE", table, body);
}

std::string TSqLiteDatabaseStructure::BuildDeleteTrigger(const IDataFieldList* fields, std::string_view table,
                                                         std::string_view history_table) {
  CheckTriggerArguments(fields, table);
  const std::vector<std::string> columns = CopiedColumns(*fields);
  return TriggerStatement("tr_delete_" + std::string(table), "DELETE", table,
                          CopyRowBody(history_table, JoinWith(columns, ","), 'D', Prefixed(columns, "old.")));
}

std::string TSqLiteDatabaseStructure::CreateHistoryTriggers(std::string_view table,
                                                            const IDataFieldList& fields) const {
  if (IsPseudoTableName(table)) return std::string();
  const std::string history_table = std::string(table) + std::string(kHistorySuffix);
  return BuildInsertTrigger(&fields, table, history_table) + BuildUpdateTrigger(&fields, table, history_table) +
         BuildDeleteTrigger(&fields, table, history_table);
}

std::string TSqLiteDatabaseStructure::DropHistoryTables(std::string_view table) const {
  if (IsPseudoTableName(table)) return std::string();
  return "DROP TABLE IF EXISTS " + std::string(table) + std::string(kHistorySuffix) + ";";
}

std::string TSqLiteDatabaseStructure::DropHistoryTriggers(std::string_view table) const {
  if (IsPseudoTableName(table)) return std::string();
  std::string script;
  for (const char* prefix : {"tr_insert_", "tr_update_", "tr_delete_"})
    AppendLine(script, "DROP TRIGGER IF EXISTS " + std::string(prefix) + std::string(table) + "; ");
  return script;
}

std::string TSqLiteDatabaseStructure::HistoryTableName(TKuvoDBTables table) {
  return GetDBTableName(table) + std::string(kHistorySuffix);
}

// ---- Transactions ----

std::string TSqLiteDatabaseStructure::CreateTransactionTable() const {
  // The row 'X' only moves the sequence to 1, so that history rows written
  // before the first recorded transaction find a number.
  return "CREATE TABLE xTransaction (transaction_id integer primary key AUTOINCREMENT,"
         "transaction_date datetime default current_timestamp,transaction_text text); \r\n"
         "INSERT INTO xTransaction(transaction_text) values('X');\r\n"
         "DELETE FROM xTransaction WHERE transaction_text='X';\r\n";
}

std::string TSqLiteDatabaseStructure::DropTransactionTable() const {
  return "DROP TABLE IF EXISTS xTransaction;";
}

std::string TSqLiteDatabaseStructure::RecordTransactionSQL(std::string_view text, TSqlParams& params) {
  return "insert or ignore into xTransaction (transaction_text) values(" + params.Add(Variant(text)) + ")";
}

// ---- The whole database ----

std::string TSqLiteDatabaseStructure::CreateHistoryScript(const TAnsiSQLStatements& dialect) const {
  std::string script = CreateTransactionTable();
  for (const std::string& table : TablesInOrder())
    AppendLine(script, CreateHistoryTable(dialect, table, GetFieldList(table)));
  AppendLine(script, CreateHistoryIndexesScript());
  AppendLine(script, CreateTableIndexesScript());
  return script;
}

std::string TSqLiteDatabaseStructure::DropHistoryScript() const {
  std::string script = DropTransactionTable();
  AppendLine(script, DropAllHistoryTriggersScript());
  for (const std::string& table : TablesInOrder()) AppendLine(script, DropHistoryTables(table));
  return script;
}

std::string TSqLiteDatabaseStructure::CreateAllHistoryTriggersScript() const {
  std::string script;
  for (const std::string& table : TablesInOrder())
    AppendLine(script, CreateHistoryTriggers(table, GetFieldList(table)));
  return script;
}

std::string TSqLiteDatabaseStructure::DropAllHistoryTriggersScript() const {
  std::string script;
  for (const std::string& table : TablesInOrder()) AppendLine(script, DropHistoryTriggers(table));
  return script;
}

std::string TSqLiteDatabaseStructure::CreateTableIndexesScript() { return JoinLines(kTableIndexes); }

std::string TSqLiteDatabaseStructure::CreateHistoryIndexesScript() { return JoinLines(kHistoryIndexes); }

// ---- Temporary tables and maintenance ----

std::string TSqLiteDatabaseStructure::CreateSavGroupsTempTable() {
  return "CREATE TEMP TABLE IF NOT EXISTS xSavGroups (xGUID VARCHAR(38), xGroup VARCHAR(38), PRIMARY KEY (xGUID));";
}

std::string TSqLiteDatabaseStructure::CreateXMLDokuTempTable() {
  return "CREATE TEMP TABLE IF NOT EXISTS xXMLDokuTemp (xTyp INTEGER ,xGUID VARCHAR(38) ,xXML BLOB ,"
         "PRIMARY KEY (xTyp,xGUID));";
}

std::string TSqLiteDatabaseStructure::DropXMLDokuTempTable() { return "DROP TABLE IF EXISTS xXMLDokuTemp"; }

std::string TSqLiteDatabaseStructure::CopyXMLDokuFromTemp() {
  std::vector<std::string> pieces = {"REPLACE INTO xXMLDoku (xTyp, xID, xXML)", "SELECT", "t1.xTyp,", "CASE"};
  for (int type = 1; type <= static_cast<int>(std::size(kXMLDokuJoins)); ++type) {
    const std::string number = IntToText(type);
    pieces.push_back("WHEN t1.xTyp = " + number + " THEN x" + number + ".xID");
  }
  pieces.push_back("END AS xID, t1.xXML ");
  pieces.push_back("FROM xXMLDokuTemp AS t1");
  for (const char* join : kXMLDokuJoins) pieces.push_back(join);

  std::string sql;
  for (const std::string& piece : pieces) {
    if (!sql.empty() && sql.back() != ' ') sql += ' ';
    sql += piece;
  }
  return sql;
}

std::string TSqLiteDatabaseStructure::DeleteOrphanExtendedAllocationRows() {
  return JoinLines(kOrphanAllocationDeletes);
}

// ---- Schema-update log ----

std::string SchemaUpdateLogPath() {
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(LogFolderMutex());
    folder = LogFolderOverride();
  }
  if (folder.empty()) folder = GetSpecialFolder(sfProgram);
  return CombinePath(folder, kSchemaUpdateLogName);
}

void SetSchemaUpdateLogFolder(std::string_view folder) {
  std::lock_guard<std::mutex> lock(LogFolderMutex());
  LogFolderOverride() = std::string(folder);
}

void TSqLiteDatabaseStructure::AppendSchemaUpdateLog(std::string_view line) {
  AppendLineToFile(SchemaUpdateLogPath(), line);
}

// ---- Upgrade and hotfix support ----

int32_t TSqLiteDatabaseStructure::CountPendingUpgradeSteps(int32_t version) {
  int32_t count = 0;
  for (const auto& range : kUpgradeStepRanges) {
    for (int32_t step = range[0]; step <= range[1]; ++step)
      if (step > version) ++count;
  }
  return count;
}

bool TSqLiteDatabaseStructure::HotfixesPending(TDbConnection& connection, int32_t version,
                                               const std::function<int32_t()>& service_pack_number) {
  for (const THotfixCheck& check : kHotfixChecks) {
    if (version <= check.above_version) continue;
    if (check.needs_service_pack) {
      const int32_t service_pack = service_pack_number ? service_pack_number() : 0;
      if (service_pack <= kHotfixServicePackAbove) continue;
    }
    if (!HotfixApplied(connection, check.id)) return true;
  }
  return false;
}

void TSqLiteDatabaseStructure::SetQAStatusFromFlags(TDbConnection& connection, int32_t field_id) const {
  const std::string column = GetFieldSQLName(*this, *this, field_id);
  connection.ExecuteSQL(QAStatusSQL(GetField(field_id)->GetTableName(), column));
}

void TSqLiteDatabaseStructure::SetHistoryQAStatusFromFlags(TDbConnection& connection, int32_t field_id) const {
  const std::string column = GetFieldSQLName(*this, *this, field_id);
  const std::string history_table = HistoryTableName(GetDBTableByName(GetField(field_id)->GetTableName()));
  connection.ExecuteSQL(QAStatusSQL(history_table, column));
}

int32_t TSqLiteDatabaseStructure::CountScenariosOfType(TDbConnection& connection, int32_t group_id,
                                                       std::string_view scenario_type) {
  if (!SameText(scenario_type, "#scenario#") && !SameText(scenario_type, "#sub#")) return -1;
  TSqlParams params;
  std::string sql = "SELECT COUNT(*) Anz FROM xScenario WHERE (xScenarioGroupID = ";
  sql += params.Add(Variant(group_id));
  sql += ") and (xScenarioType = ";
  sql += params.Add(Variant(scenario_type));
  sql += ")";
  return connection.ExecuteScalarInt(sql, params);
}

}  // namespace kuvo
