// The SQL of an SQLite database file beyond its declared tables: the table of
// store transactions (xTransaction), one history table per declared table,
// the three change triggers per table that copy every changed row into its
// history table, the fixed indexes, two temporary tables and the statements
// that use them, and the clean-up of orphaned allocation rows.
//
// History. Every insert, update and delete of a row of a declared table T
// leaves a row in T_history: for an insert the new values, for an update the
// values before it, for a delete the deleted values, with history_action
// 'I', 'U' or 'D' and history_transaction the current transaction number. The
// number is SQLite's AUTOINCREMENT bookkeeping of xTransaction (the row
// "xTransaction" of sqlite_sequence): the highest transaction_id ever given
// out. A store records a row in xTransaction (RecordTransactionSQL) before it
// begins each outermost database transaction, so every history row of that
// transaction carries its number; a new database starts at 1. An update that
// leaves every copied column as it was (NULL equal to NULL) writes no history
// row. The file contents of xFiles (xFileContent) are never copied: that
// history column stays NULL, and changing only the contents leaves no row.
//
// Scripts. Every builder returns text only; the store runs it through
// TDbConnection::ExecScript, which executes each non-empty line as one
// statement. So a statement never holds a line break and statements are
// separated by CR LF. The whole-database scripts take the lower-cased table
// names of the structure (the history table of xProzesse is created as
// xprozesse_history); SQLite matches these names without regard to case.
// Names that contain "*" (the "*_history" pseudo-table) produce nothing.
//
// Creating a database runs CreateTablesScript, then CreateHistoryScript (no
// triggers yet); whoever changes the structure or repairs data drops all
// triggers first (DropAllHistoryTriggersScript) and creates them afterwards
// (CreateAllHistoryTriggersScript), so the triggers always copy the current
// columns. DropHistoryScript then CreateHistoryScript rebuilds the history
// machinery: the declared tables keep their rows, the history rows are gone
// and the transaction numbers start again at 1.
//
// The schema upgrade and the hotfix run build on this class: it gives them the
// number of pending upgrade steps, the test whether hotfixes are due and the
// QA-status statements. The conversions of single old rows live with the
// upgrade itself.
//
// A structure is immutable after construction (see declared_schema.h); the
// builders may be called from any thread. The operations that take a
// connection run on it and follow its threading rules.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "storage/declared_schema.h"
#include "storage/sql_params.h"

namespace kuvo {

class TAnsiSQLStatements;
class TDbConnection;

// The log file of repair notes written while upgrading a database.
inline constexpr const char* kSchemaUpdateLogName = "SchemaUpdate.log";

class TSqLiteDatabaseStructure : public TCommonDatabaseStructure {
 public:
  TSqLiteDatabaseStructure();
  ~TSqLiteDatabaseStructure() override;

  // ---- One table ----

  // "CREATE TABLE T_history (...);": every column of the list not of a
  // pseudo-table, in ascending field id with the dialect's type and no key,
  // then history_id, history_action, history_date, history_transaction and
  // history_revno. Empty when the name contains "*" or "xTransaction" (any
  // case). Plain CREATE TABLE: fails on a database that has the table.
  static std::string CreateHistoryTable(const TAnsiSQLStatements& dialect, std::string_view table,
                                        const IDataFieldList& fields);
  // One trigger statement each, followed by CR LF, copying every column of
  // the list except those of pseudo-tables and xFileContent of xFiles into
  // `history_table`. Raise EArgumentException "Argument aFieldsList should be
  // assigned (nil) may not be nil" for a null list and "Argument orgTablename
  // should not be empty (<empty>) may not be empty" for an empty table name.
  static std::string BuildInsertTrigger(const IDataFieldList* fields, std::string_view table,
                                        std::string_view history_table);
  static std::string BuildUpdateTrigger(const IDataFieldList* fields, std::string_view table,
                                        std::string_view history_table);
  static std::string BuildDeleteTrigger(const IDataFieldList* fields, std::string_view table,
                                        std::string_view history_table);
  // The insert, update and delete trigger of the table into T_history, three
  // lines each ending in CR LF; empty for a name that contains "*".
  virtual std::string CreateHistoryTriggers(std::string_view table, const IDataFieldList& fields) const;
  // "DROP TABLE IF EXISTS T_history;"; empty for a name that contains "*".
  virtual std::string DropHistoryTables(std::string_view table) const;
  // "DROP TRIGGER IF EXISTS tr_insert_T; " and the same for tr_update_T and
  // tr_delete_T, joined by CR LF; empty for a name that contains "*".
  virtual std::string DropHistoryTriggers(std::string_view table) const;
  // The table's name followed by "_history" ("_history" for zdbtUnknown).
  static std::string HistoryTableName(TKuvoDBTables table);

  // ---- Transactions ----

  // Three lines, each ending in CR LF: creates xTransaction, inserts and
  // deletes a row 'X' so that the sequence stands at 1 before the first
  // transaction is recorded (which then gets number 2).
  virtual std::string CreateTransactionTable() const;
  // "DROP TABLE IF EXISTS xTransaction;" (SQLite forgets its sequence too).
  virtual std::string DropTransactionTable() const;
  // The statement that records a store transaction under its name. The name
  // is bound, never written into the text: the statement is
  // "insert or ignore into xTransaction (transaction_text) values(?N)" with
  // the name appended to `params` as value N.
  static std::string RecordTransactionSQL(std::string_view text, TSqlParams& params);

  // ---- The whole database ----

  // The transaction table, every history table, the history indexes and the
  // table indexes; no triggers.
  std::string CreateHistoryScript(const TAnsiSQLStatements& dialect) const;
  // Drops the transaction table, every trigger and every history table.
  std::string DropHistoryScript() const;
  std::string CreateAllHistoryTriggersScript() const;
  std::string DropAllHistoryTriggersScript() const;
  // The nine indexes of declared tables and the ten of history tables
  // ("CREATE INDEX IF NOT EXISTS ..."), joined by CR LF.
  static std::string CreateTableIndexesScript();
  static std::string CreateHistoryIndexesScript();

  // ---- Temporary tables and maintenance ----

  // The temporary table xSavGroups (xGUID, xGroup; key xGUID) that a store
  // fills with the group of every object.
  static std::string CreateSavGroupsTempTable();
  // The temporary table xXMLDokuTemp (xTyp, xGUID, xXML; key xTyp, xGUID)
  // staging documentation documents by object GUID.
  static std::string CreateXMLDokuTempTable();
  static std::string DropXMLDokuTempTable();
  // One statement: every staged document replaces the stored document of its
  // object type and of the id that its GUID has in that type's table (types 1
  // balance to 13 citation).
  static std::string CopyXMLDokuFromTemp();
  // Four DELETE statements, leaves first, removing the extended allocation
  // lists no process instance uses, with their values and manual lists.
  static std::string DeleteOrphanExtendedAllocationRows();

  // ---- Schema-update log ----

  // Appends the line and CR LF to SchemaUpdateLogPath(), creating the file
  // when missing. Never fails: an unwritable log loses the line.
  static void AppendSchemaUpdateLog(std::string_view line);

  // ---- Upgrade and hotfix support ----

  // How many of the upgrade steps 5042 to 5057 and 6100 to 6113 lie above
  // `version`: 30 below 5042, 0 from 6113 on.
  static int32_t CountPendingUpgradeSteps(int32_t version);
  // True when a hotfix is still to be applied to a database of `version`. A
  // hotfix counts as applied when xSysData holds a non-zero xIntData under
  // its id. `service_pack_number` answers the service pack of the database
  // the process works with; it is asked only for a database above 6101, and
  // an empty function counts as service pack 0.
  static bool HotfixesPending(TDbConnection& connection, int32_t version,
                              const std::function<int32_t()>& service_pack_number);
  // Sets the declared column of `field_id` to 3 in every row whose xFlags has
  // any of its low eight bits set, else to 0; on the table, or on its history
  // table. Raises EInvalidArgumentException for a field id not declared.
  void SetQAStatusFromFlags(TDbConnection& connection, int32_t field_id) const;
  void SetHistoryQAStatusFromFlags(TDbConnection& connection, int32_t field_id) const;
  // For the scenario types "#scenario#" and "#sub#" (any case): the number of
  // xScenario rows of the group with exactly that type text; -1 for any
  // other type, without asking the database.
  static int32_t CountScenariosOfType(TDbConnection& connection, int32_t group_id,
                                      std::string_view scenario_type);
};

// The full path of the schema-update log: "SchemaUpdate.log" in the program
// folder, or in the folder set by SetSchemaUpdateLogFolder.
std::string SchemaUpdateLogPath();
// Puts the schema-update log into `folder` (tests); the empty text restores
// the program folder. Safe from any thread.
void SetSchemaUpdateLogFolder(std::string_view folder);

}  // namespace kuvo
