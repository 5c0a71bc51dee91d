// Repairs that make database rows carry sound GUIDs: fresh GUIDs for rows of
// a table with the null GUID or with the GUID of an earlier row (each change
// noted in the schema-update log), all object tables at once (with their
// rebuild), and the fixed GUIDs of the sixteen built-in objects.
//
// This is the one home of these repairs and of the table of built-in GUIDs:
// the object cache's correction of model files (model/cache/guid_corrections.h)
// and the cache's built-in ids take theirs from here.
//
// They run on the connection they are given (the database being repaired,
// never whatever database some cache has attached), inside the caller's
// transaction; failures raise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/guid.h"
#include "model/core/object_type.h"
#include "storage/declared_schema_fields.h"
#include "storage/kuvo_db_tables.h"

namespace kuvo {

class TDbConnection;
class TSqLiteDatabaseStructure;

// ---- Rows of one table ----

// Both do nothing for a table without an xGuid column.
void CorrectNullGuids(TDbConnection& connection, std::string_view table);
// The row with the lowest row id of each GUID keeps it (exact comparison);
// the temporary index of the search is dropped on every path.
void CorrectDuplicatedGuids(TDbConnection& connection, std::string_view table);
// The fourteen tables whose rows are objects or folders, in table order.
std::span<const TKuvoDBTables> ObjectGuidTables();
// CorrectNullGuids, CorrectDuplicatedGuids and RebuildTable on each of the 14
// object tables.
void CorrectGuidsOfTables(const TSqLiteDatabaseStructure& structure, TDbConnection& connection);

// ---- The sixteen built-in objects ----

// One built-in object or folder: the xSysData row in which older databases
// kept its id, where its row lives, and the GUID it must carry.
struct TBuiltInGuidSlot {
  int32_t SysDataRow;
  TKuvoDBTables Table;
  TObjectType ObjectType;
  int32_t GuidField;
  int32_t IdField;
  TGUID Guid;
};

inline constexpr size_t kBuiltInGuidSlotCount = 16;

namespace built_in_guid_detail {
constexpr TBuiltInGuidSlot Unit(int32_t row, TGUID guid) {
  return {row, TKuvoDBTables::zdbtUnit, TObjectType::StandardUnit, fid::xStandardEinheiten_xGUID,
          fid::xStandardEinheiten_xID, guid};
}
constexpr TBuiltInGuidSlot Quantity(int32_t row, TGUID guid) {
  return {row, TKuvoDBTables::zdbtQuantity, TObjectType::Quantity, fid::xGroessen_xGUID, fid::xGroessen_xID, guid};
}
constexpr TBuiltInGuidSlot Folder(int32_t row, TGUID guid) {
  return {row, TKuvoDBTables::zdbtRepository, TObjectType::Folder, fid::xKuvoRpst_xGUID, fid::xKuvoRpst_xID, guid};
}
}  // namespace built_in_guid_detail

// In slot order: slots 0 .. 7 the objects (two unit groups, the second the
// time units; five quantities; the built-in flow), slots 8 .. 15 the folders
// (the built-in folder, the last built-in quality-indicator folder, the
// built-in top folder, the roots of the flow kinds
// HumanityOfWorkingConditionsFlow, HealthAndSafetyFlow,
// QualifiedWorkingTimeFlow, PersonnelFlow and MachineFlow).
inline constexpr std::array<TBuiltInGuidSlot, kBuiltInGuidSlotCount> kBuiltInGuidSlots{{
    built_in_guid_detail::Unit(88151, {0x03CC996D, 0x7177, 0x4738, {0xAA, 0x32, 0x15, 0x72, 0xA5, 0x17, 0x2C, 0xCC}}),
    built_in_guid_detail::Unit(88150, {0xDF4FB12D, 0x9B5D, 0x49DA, {0xBF, 0x1D, 0x9D, 0x16, 0xE0, 0x06, 0x4D, 0xD3}}),
    built_in_guid_detail::Quantity(88144,
                                   {0xBBC0D6DC, 0xB8E6, 0x4E5A, {0xA0, 0x3B, 0x76, 0x50, 0x84, 0xA3, 0x00, 0x59}}),
    built_in_guid_detail::Quantity(88143,
                                   {0xC37678A0, 0x00E4, 0x4562, {0x98, 0x1F, 0x17, 0x7C, 0xC2, 0xDE, 0x23, 0x45}}),
    built_in_guid_detail::Quantity(88142,
                                   {0x04247C8E, 0xCD06, 0x444C, {0xAD, 0xAD, 0xBD, 0x2B, 0xA3, 0xB0, 0x0F, 0x5B}}),
    built_in_guid_detail::Quantity(88141,
                                   {0x01846770, 0x4CFE, 0x4A25, {0x8A, 0xD9, 0x91, 0x9D, 0x8D, 0x37, 0x83, 0x45}}),
    built_in_guid_detail::Quantity(88140,
                                   {0xE08BCEBD, 0xB02F, 0x49B6, {0xA4, 0x11, 0xCE, 0x38, 0x17, 0xD9, 0x75, 0xB0}}),
    {88132, TKuvoDBTables::zdbtFlow, TObjectType::Flow, fid::xFluesse_xGUID, fid::xFluesse_xID,
     {0x8CDE61DE, 0xFF15, 0x47A7, {0x9E, 0xB2, 0x31, 0x03, 0xCA, 0x1D, 0x8A, 0x47}}},
    built_in_guid_detail::Folder(88133, {0xD86BDA21, 0xCF21, 0x4E45, {0xA7, 0xD0, 0x99, 0x43, 0x04, 0x2F, 0x73, 0x63}}),
    built_in_guid_detail::Folder(88120, {0x304CEBC4, 0x57F2, 0x49E7, {0x8A, 0xF0, 0xE5, 0x08, 0xBF, 0x34, 0x1B, 0x4B}}),
    built_in_guid_detail::Folder(88100, {0x9B8AF5FD, 0x0991, 0x4251, {0x94, 0xD2, 0x29, 0x64, 0xD7, 0x86, 0x1C, 0x6D}}),
    built_in_guid_detail::Folder(88103, kHumanityOfWorkingConditionsFlowFolderGuid),
    built_in_guid_detail::Folder(88102, kHealthAndSafetyFlowFolderGuid),
    built_in_guid_detail::Folder(88101, kQualifiedWorkingTimeFlowFolderGuid),
    built_in_guid_detail::Folder(88131, kPersonnelFlowFolderGuid),
    built_in_guid_detail::Folder(88130, kMachineFlowFolderGuid),
}};

// The slots in the order in which the checks run.
inline constexpr std::array<size_t, kBuiltInGuidSlotCount> kBuiltInGuidCheckOrder{10, 13, 12, 11, 9, 15, 14, 7,
                                                                                  8,  6,  5,  4,  3, 2,  1,  0};

// The ids of the sixteen built-in objects in slot order; 0 for one unknown.
using TBuiltInObjectIdSlots = std::array<int32_t, kBuiltInGuidSlotCount>;
// The ids as older databases kept them in xSysData rows 88100 to 88151.
TBuiltInObjectIdSlots ReadBuiltInObjectIds(TDbConnection& connection);
// One check: unless some row of the slot's table already carries the slot's
// GUID, the row with `id` gets it; each change writes the debug-log line
// "Update DB 6.1.0.3: had to alter GUID (old: %s, new: %s)". An id that
// matches no row changes nothing.
void EnsureBuiltInObjectGuid(TDbConnection& connection, const TBuiltInGuidSlot& slot, int32_t id);
// The sixteen checks in check order.
void EnsureBuiltInObjectGuids(TDbConnection& connection, const TBuiltInObjectIdSlots& ids);

}  // namespace kuvo
