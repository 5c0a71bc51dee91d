// The declared schema of every database file: 57 tables with their columns,
// each column with its stored field id (declared_schema_fields.h names them),
// and the creation script of an empty database.
//
// The declarations come from scripts/schema/fields.tsv through
// scripts/gen-schema; the checked-in declared_schema_table.inc is the result.
// Field ids run from 100 to 736; the ids between that no table lists name no
// column. The "*_history" pseudo-table declares the five columns every
// history table adds (history_id 642, history_action 643,
// history_transaction 645, history_date 646, history_revno 647).
//
// A TCommonDatabaseStructure is complete when constructed and only read
// afterwards; see dataset_structure.h for what may be called from which
// thread.
#pragma once

#include <string>
#include <vector>

#include "storage/dataset_structure.h"
#include "storage/declared_schema_fields.h"
#include "storage/kuvo_db_tables.h"

namespace kuvo {

class TAnsiSQLStatements;

// 585 columns of the 57 tables and the 5 columns of "*_history".
inline constexpr int kDeclaredColumnCount = 590;
inline constexpr int32_t kFirstFieldId = 100;
inline constexpr int32_t kLastFieldId = 736;

// The statement that creates the undeclared table of server groups; no field
// id addresses it.
inline constexpr const char* kCreateGroupsTableSQL =
    "create table xGroups ( xGUID varchar ( 38 ), xName varchar ( 100 ) )";

class TCommonDatabaseStructure : public TDatabaseStructure {
 public:
  // Declares the 590 columns.
  TCommonDatabaseStructure();

  // The script that creates every declared table and xGroups: one statement
  // per line, CR LF between lines (none after the last), no line break inside
  // a statement. Each table's statement is the dialect's CreateTableSQL of its
  // field list. Tables come in the order of TablesInOrder, xGroups last.
  std::string CreateTablesScript(const TAnsiSQLStatements& dialect) const;
  // The same in the SQLite dialect (TSQLiteStatements).
  std::string CreateTablesScript() const;

 protected:
  // The lower-cased names of the declared tables in the order of
  // TKuvoDBTables, then any other declared table by name; pseudo-tables
  // ("*_history") last.
  std::vector<std::string> TablesInOrder() const;
};

// TSQLiteStatements().CreateTableSQL(fields): the CREATE TABLE statement of a
// field list in the SQLite dialect, for callers without a dialect at hand.
std::string SQLiteCreateTableSQL(const IDataFieldList& fields);

}  // namespace kuvo
