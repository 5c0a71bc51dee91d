// Hotfixes: repairs of faults that earlier releases left in the data of
// SQLite databases. Each carries a key of its own and is marked as applied in
// xSysData under that key (xIntData 1 and its marker text), so it runs at
// most once per database whatever its version. They run in a fixed order,
// inside the store's transaction "ApplyDatabaseHotfixes"; a failing hotfix
// raises, and the store's rollback takes back the repairs and marks of the
// whole run.
//
// Repairs of shipped data whose values (names, GUIDs, factors) belong to the
// databases the program ships take those values from tables here that are
// empty until they are supplied; without them those repairs match no rows.
#pragma once

#include <cstdint>
#include <string_view>

namespace kuvo {

class TDbConnection;
class TSqLiteDatabaseStructure;

// The keys of the hotfixes in the xSysData table.
inline constexpr int32_t kHotfixOptimizeTriggerForHistory = 68006;
inline constexpr int32_t kHotfixProjObjShortType = 68007;
inline constexpr int32_t kHotfixObjectClassWeightings = 68008;
inline constexpr int32_t kHotfixRemoveInconsistentInstanceFlows = 68009;
inline constexpr int32_t kHotfixFixDoubleGuidIssue = 68010;
inline constexpr int32_t kHotfixRemoveGhostBalances = 68011;
inline constexpr int32_t kHotfixMultipleProcessReviews = 68012;
inline constexpr int32_t kHotfixRemoveInconsistentInstanceFlows2 = 68013;
inline constexpr int32_t kHotfixOptimizeTriggerForFiles = 68201;
inline constexpr int32_t kHotfixNullGuids = 68203;
inline constexpr int32_t kHotfixDoubleGuids = 68204;
inline constexpr int32_t kHotfixFilesGuids = 68205;
inline constexpr int32_t kHotfixManAllocGuids = 68206;
inline constexpr int32_t kHotfixDeleteLeakedLiteratureFolders = 68207;
inline constexpr int32_t kHotfixChangeGuidsForKnownDoubles = 68208;
inline constexpr int32_t kHotfixClearCostQuantity = 68209;
inline constexpr int32_t kHotfixRecreateObjRefsIndex = 68210;
inline constexpr int32_t kHotfixTrimDates = 68211;
inline constexpr int32_t kHotfixReferenceUnitsOfMethodStubs = 68212;

// Runs the nineteen hotfixes in their order (see database_hotfixes.cpp).
void ApplyDatabaseHotFixes(const TSqLiteDatabaseStructure& structure, TDbConnection& connection,
                           int32_t version);

// True while no mark row of the key exists or its xIntData reads 0.
bool IsHotfixPending(TDbConnection& connection, int32_t key);
// Writes the mark row (xIntData 1, the marker text), replacing one there.
void MarkHotfixApplied(TDbConnection& connection, int32_t key, std::string_view marker_text);

// Deletes the copies of the built-in citation folders that leaked under new
// ids; runs when forced or pending, and marks.
void DeleteLeakedLiteratureFolders(TDbConnection& connection, bool force);

}  // namespace kuvo
