// The upgrade steps that convert data whose meaning changed between releases:
// object classes of folders and objects (5054), type ids from the 1000 scale
// to the 100000 scale, also inside formulas and scenario paths (5055),
// change time stamps to UTC (6104), the visible unit of plans (6105), and the
// users table with encrypted passwords (6108).
//
// Each step function works unconditionally; the driver (schema_upgrade.h)
// calls it only when the version is below the step's number. Every failure
// raises and leaves the rollback to the store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kuvo {

class TDbConnection;
class TSqLiteDatabaseStructure;

void UpgradeStep5054ObjectClasses(const TSqLiteDatabaseStructure& structure, TDbConnection& connection);
void UpgradeStep5055TypeIds(const TSqLiteDatabaseStructure& structure, TDbConnection& connection);
void UpgradeStep6104UtcTimeStamps(const TSqLiteDatabaseStructure& structure, TDbConnection& connection);
void UpgradeStep6105PlanUnits(const TSqLiteDatabaseStructure& structure, TDbConnection& connection);
void UpgradeStep6108Users(const TSqLiteDatabaseStructure& structure, TDbConnection& connection);

// Sets the content class of the folder and of every folder below it (depth
// first, in the order the database lists the children). A folder met twice
// on one walk (a cycle in xVorfahr) raises EDatabaseSchemaException
// "Folder %d is its own ancestor; the folder tree cannot be converted".
void SetFolderContentClass(TDbConnection& connection, int32_t folder_id, int32_t object_class);

// Deletes the rows of `table` (and of its history table) whose type and id
// name no object of the thirteen object tables (old 1000 scale).
void DeleteOrphanTypedRows(TDbConnection& connection, std::string_view table, std::string_view type_column,
                           std::string_view id_column);

// The type numbers of object references inside a formula text ("#5.3012.Name"
// becomes "#5.3.Name") and inside a scenario path ("},3012," becomes "},3,").
// `converted` tells whether any number was replaced; text that does not read
// as an integer stays as it is.
std::string ConvertFormulaTypeIds(std::string_view formula, bool& converted);
std::string ConvertScenarioPathTypeIds(std::string_view path, bool& converted);

void RewriteFormulaTypeIds(TDbConnection& connection, std::string_view table);
void RewriteScenarioPathTypeIds(TDbConnection& connection);

}  // namespace kuvo
