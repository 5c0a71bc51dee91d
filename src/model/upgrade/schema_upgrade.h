// The schema upgrade of SQLite database files: one ordered run of version
// steps that brings a database of version 4131 to 6114 up to 6115.
//
// Each step owns a version number (5042 ... 6115). It works only when the
// version it is given is below its number, and then raises the version to
// that number; a database is upgraded from wherever it stands, and a step
// that ran once never runs again. Steps add declared columns (to the table
// and its history table), create, rebuild and re-index tables, and convert
// data (upgrade_conversions.h).
//
// The store (storage/sqlite_store.h) runs the whole upgrade inside its
// transaction "UpdateDatabase" on its own connection, after dropping the
// history triggers; a failure at any step raises, and the store rolls
// everything back, so a database is either raised to 6115 as a whole or left
// as it was. Nothing here commits.
//
// Progress goes to the progress owner 43 (shown only when the caller opened a
// progress display for it); the debug log gets a time span "ApplyUpdates
// Begin" with one mark per step.
//
// Threads: the thread that owns the store's connection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/sqlite_store.h"

namespace kuvo {

class TDbConnection;
class TSqLiteDatabaseStructure;

// The progress owner of the upgrade.
inline constexpr int32_t kUpgradeProgressOwner = 43;

// Runs every step in order; answers the version reached (6115).
int32_t ApplyUpdates(const TSqLiteDatabaseStructure& structure, TDbConnection& connection, int32_t version);

// Adds the declared column of `field_id` to its table when the table lacks
// it, and then to the history table (AddSchemaHistoryFieldToDatabase). A
// column that exists is left alone (and its history table is not touched).
// EDatabaseSchemaException "Unknown Database Schema field %d" for an id that
// is not declared.
void AddSchemaFieldToDatabase(const TSqLiteDatabaseStructure& structure, TDbConnection& connection,
                              int32_t field_id);
// Adds the column to the table's history table when that table exists and
// lacks it. A history table that does not exist yet (databases before 5045,
// whose history tables that step creates in full) is left to that step; any
// failure to add the column raises.
void AddSchemaHistoryFieldToDatabase(const TSqLiteDatabaseStructure& structure, TDbConnection& connection,
                                     int32_t field_id);

// Brings one table to its declared layout: GUID corrections, rename to
// "<table>_old", create the declared table, copy the columns both have (one
// insert-from-select), drop the old table. `base_table` is empty for an
// object table (whose history table is then rebuilt too) and names the object
// table when `table` is its history table. A history table that does not
// exist is skipped.
void RebuildTable(const TSqLiteDatabaseStructure& structure, TDbConnection& connection, std::string_view table,
                  std::string_view base_table);

// The parts of an old scenario group name ("#sub#Name_DISABLED" ...).
struct TOldScenarioGroupName {
  std::string GroupName;
  int32_t GroupType = 0;  // 0 scenario group, 1 sub-settings group, 2 min/max group
  std::string ScenarioType;
  bool Enabled = true;
};
TOldScenarioGroupName SplitOldScenarioGroupName(std::string_view text);

// The id of the xScenarioGroups row of the parent and name; when there is
// none, appends one with id ++counter and answers that.
int32_t FindOrCreateScenarioGroup(TDbConnection& connection, int32_t& counter, int32_t parent_type,
                                  int32_t parent_id, const std::string& group_name, int32_t group_type);

// The upgrade and the hotfix run as the store calls them.
class TSchemaUpgrade : public ISchemaUpgrade {
 public:
  int32_t ApplyUpdates(const TSqLiteDatabaseStructure& structure, TDbConnection& connection,
                       int32_t version) override;
  void ApplyDatabaseHotFixes(const TSqLiteDatabaseStructure& structure, TDbConnection& connection,
                             int32_t version) override;
  void DeleteLeakedLiteratureFolders(const TSqLiteDatabaseStructure& structure, TDbConnection& connection,
                                     int32_t version, bool force) override;
};

// Registers one process-wide TSchemaUpgrade with the store (start-up and
// tests call it; calling it again changes nothing).
void RegisterSchemaUpgrade();

}  // namespace kuvo
