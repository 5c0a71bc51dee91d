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

#include <functional>
#include <string>

#include "storage/dataset_structure.h"
#include "storage/declared_schema_fields.h"
#include "storage/kuvo_db_tables.h"

namespace kuvo {

// 585 columns of the 57 tables and the 5 columns of "*_history".
inline constexpr int kDeclaredColumnCount = 590;
inline constexpr int32_t kFirstFieldId = 100;
inline constexpr int32_t kLastFieldId = 736;

// The statement that creates the undeclared table of server groups; no field
// id addresses it.
inline constexpr const char* kCreateGroupsTableSQL =
    "create table xGroups ( xGUID varchar ( 38 ), xName varchar ( 100 ) )";

// The part of an SQL dialect the creation script needs: the CREATE TABLE
// statement of one table's field list (empty for a pseudo-table).
using TCreateTableSQL = std::function<std::string(const IDataFieldList& fields)>;

class TCommonDatabaseStructure : public TDatabaseStructure {
 public:
  // Declares the 590 columns.
  TCommonDatabaseStructure();

  // The script that creates every declared table and xGroups: one statement
  // per line, CR LF between lines (none after the last), no line break inside
  // a statement. Tables come in the order of TKuvoDBTables (then any other
  // declared table by name), xGroups last.
  std::string CreateTablesScript(const TCreateTableSQL& create_table_sql) const;
  // The same with the SQLite column types (SQLiteCreateTableSQL).
  std::string CreateTablesScript() const;
};

// The SQLite column type of a declared column: INTEGER, VARCHAR(size), TEXT,
// FLOAT, TIMESTAMP, BOOLEAN, BLOB for the seven types the schema uses; the
// empty text for any other type.
std::string SQLiteColumnType(TFieldType data_type, int32_t size);

// CREATE TABLE for a field list as the SQLite dialect writes it:
// "CREATE TABLE xSysData (xID INTEGER ,xStringData VARCHAR(255) ,xIntData
// INTEGER ,PRIMARY KEY (xID))" (one line). The table is that of the lowest
// field id; fields of other tables are skipped. Empty for an empty list or a
// pseudo-table.
std::string SQLiteCreateTableSQL(const IDataFieldList& fields);

}  // namespace kuvo
