// Repairs that make database rows carry sound GUIDs: fresh GUIDs for rows of
// a table with the null GUID or with the GUID of an earlier row (each change
// noted in the schema-update log), all object tables at once (with their
// rebuild), and the fixed GUIDs of the sixteen built-in objects.
//
// They run on the connection they are given, inside the caller's
// transaction; failures raise.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kuvo {

class TDbConnection;
class TSqLiteDatabaseStructure;

// Both do nothing for a table without an xGuid column.
void CorrectNullGuids(TDbConnection& connection, std::string_view table);
// The row with the lowest row id of each GUID keeps it (exact comparison).
void CorrectDuplicatedGuids(TDbConnection& connection, std::string_view table);
// CorrectNullGuids, CorrectDuplicatedGuids and RebuildTable on each of the 14
// object tables.
void CorrectGuidsOfTables(const TSqLiteDatabaseStructure& structure, TDbConnection& connection);

// The ids of the sixteen built-in objects in slot order; 0 for one unknown.
using TBuiltInObjectIdSlots = std::array<int32_t, 16>;
// The ids as older databases kept them in xSysData rows 88100 to 88151.
TBuiltInObjectIdSlots ReadBuiltInObjectIds(TDbConnection& connection);
// Gives each built-in object its fixed GUID, unless some row of its table
// already carries that GUID; each change writes the debug-log line
// "Update DB 6.1.0.3: had to alter GUID (old: %s, new: %s)".
void EnsureBuiltInObjectGuids(TDbConnection& connection, const TBuiltInObjectIdSlots& ids);

}  // namespace kuvo
