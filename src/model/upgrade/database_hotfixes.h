// Hotfixes: repairs of faults that earlier releases left in the data of
// SQLite databases. Each carries a key of its own and is marked as applied in
// xSysData under that key (xIntData 1 and its marker text), so it runs at
// most once per database whatever its version. They run in a fixed order,
// inside the store's transaction "ApplyDatabaseHotfixes"; a failing hotfix
// raises, and the store's rollback takes back the repairs and marks of the
// whole run.
//
// Repairs of shipped data whose values (names, GUIDs, factors) belong to the
// databases the program ships take those values from TShippedDataRepairs,
// empty until they are supplied; without them those repairs match no rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The values of the shipped databases that some repairs need. GUIDs are
// braced text; every value is bound into the statements. The program that
// ships databases hands them in at start-up, before any store opens.
struct TShippedDataRepairs {
  struct TNamedGuid {
    std::string name;
    std::string guid;
  };
  struct TContactGuid {
    std::string name;
    std::string guid;
    // When not empty, the contact is changed only while it has this GUID.
    std::string only_when_guid;
  };
  struct TGuidPair {
    std::string first;
    std::string second;
  };
  struct TFlowFactor {
    std::string flow_guid;
    // The stored factor that is wrong, as text (compared as a real number).
    std::string factor;
  };
  // 68203: folders and weighting sets by exact name that take the GUID
  // while theirs is the null GUID.
  std::vector<TNamedGuid> NullGuidFolders;
  std::vector<TNamedGuid> NullGuidWeightingSets;
  // 68204: folders by exact name, and contacts by exact name dated between
  // 2010-07-30 and 2010-08-01, that take the GUID.
  std::vector<TNamedGuid> DoubleGuidFolders;
  std::vector<TContactGuid> DoubleGuidContacts;
  // 68208: citations whose GUID matches `first` (LIKE) take `second`.
  std::vector<TGuidPair> KnownDoubleCitations;
  // 68209: the factors into the cost quantity of these flows that hold the
  // wrong value are deleted.
  std::vector<TFlowFactor> CostQuantityFactors;
  // 68212: the quantity `first` takes the unit group `second` as reference,
  // when that unit group exists; in this order.
  std::vector<TGuidPair> MethodStubReferenceUnits;
};
void SetShippedDataRepairs(TShippedDataRepairs repairs);
const TShippedDataRepairs& GetShippedDataRepairs();

// The GUID the second repeated contact of 68204 must still have, and the
// cost quantity of 68209.
inline constexpr const char* kDoubleGuidContactGuard = "{EFBAAFE0-FEC6-11DA-92E3-0800200C9A66}";
inline constexpr const char* kCostQuantityGuid = "{E08BCEBD-B02F-49B6-A411-CE3817D975B0}";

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
