#include "ui/common/search_window_data.h"

#include <array>
#include <string>

#include "foundation/debug_log.h"

namespace kuvo {
namespace {

constexpr int32_t T = kSearchTopLevelKey;
constexpr int32_t N = kSearchNoTarget;

// Rows whose target is their own key carry it written out.
constexpr std::array<TSearchNodeInfo, kSearchNodeTableSize> kSearchNodes = {{
    {-3, 0, T, 0, -1, N},
    {1009, 1, T, 1, 1000, N},
    {1013, 1, T, 2, 1000, N},
    {1019, 2, T, 1, 1000, 1019},
    {2069099, 1, T, 1, 1000, N},
    {2077363, 1, T, 1, 1000, N},
    {2120749, 1, T, 1, 1000, N},
    {2164087, 1, T, 1, 1000, N},
    {2201851, 1, T, 1, 1000, N},
    {2170381, 1, T, 2, 1000, N},
    {2168213, 1, T, 1, 1000, N},
    {2206049, 1, T, 1, 1000, N},
    {2174519, 1, T, 2, 1000, N},
    {1109, 2, T, 2, 1000, 1109},
    {1127843, 3, 1109, 2, 1000, N},
    {1341517, 3, 1109, 2, 1000, N},
    {1398589, 3, 1109, 2, 1000, N},
    {1437277, 3, 1109, 2, 1000, N},
    {1444363, 3, 1109, 2, 1000, N},
    {3331, 3, 1109, 2, 1000, N},
    {3343, 3, 1109, 2, 1000, N},
    {3347, 3, 1109, 2, 1000, N},
    {3359, 3, 1109, 2, 1000, N},
    {3361, 3, 1109, 2, 1000, N},
    {3371, 3, 1109, 2, 1000, N},
    {3373, 3, 1109, 2, 1000, N},
    {3389, 3, 1109, 2, 1000, N},
    {3391, 3, 1109, 2, 1000, N},
    {3407, 3, 1109, 2, 1000, N},
    {3413, 3, 1109, 2, 1000, N},
    {3433, 3, 1109, 2, 1000, N},
    {3449, 3, 1109, 2, 1000, N},
    {3457, 3, 1109, 2, 1000, N},
    {3461, 3, 1109, 2, 1000, N},
    {3719, 3, 1109, 2, 1000, N},
    {3257, 1, T, 1, 1010, 3257},
    {3251, 1, T, 1, 1020, 3251},
    {3253, 1, T, 1, 1030, 3253},
    {1291, 0, T, 2, 2000, 1291},
    {3229, 1, T, 1, 2000, 3229},
    {1571987, 1, T, 1, 2000, 1571987},
    {1609961, 1, T, 1, 2000, 1609961},
    {1549829, 1, T, 2, 2000, N},
    {1574449, 1, T, 2, 2000, 1574449},
    {1587071, 1, T, 2, 2000, N},
    {2461687, 1, T, 1, 2000, N},
    {2471519, 1, T, 1, 2000, N},
    {2523137, 1, T, 1, 2000, N},
    {1303, 1, T, 1, 3000, N},
    {1307, 1, T, 2, 3000, N},
    {1447, 1, T, 2, 3000, N},
    {1710743, 1, T, 2, 3000, 1710743},
    {1321, 2, T, 2, 3000, 1321},
    {1429, 3, 1321, 2, 3000, N},
    {1433, 3, 1321, 2, 3000, N},
    {1439, 3, 1321, 2, 3000, N},
    {1327, 1, T, 1, 6000, N},
    {2726083, 1, T, 1, 6000, 2726083},
    {2794133, 1, T, 1, 6000, 2794133},
    {3217, 1, T, 1, 4000, N},
    {1373, 1, T, 1, 7000, N},
    {1367, 1, T, 2, 7000, 1367},
    {1381, 1, T, 1, 8000, N},
    {1399, 1, T, 2, 8000, 1399},
    {1409, 1, T, 1, 5000, N},
    {1427, 1, T, 2, 5000, N},
    {1423, 2, T, 2, 5000, 1423},
    {3221, 1, T, 1, 9000, N},
    {3001, 1, T, 2, 11000, N},
    {3019, 1, T, 2, 11000, N},
    {9717163, 1, T, 1, 11000, 9717163},
    {9844643, 1, T, 1, 11000, 9844643},
    {9908383, 1, T, 1, 11000, 9908383},
    {9940253, 1, T, 1, 11000, 9940253},
    {9946627, 1, T, 1, 11000, 9946627},
    {10137847, 1, T, 1, 11000, 10137847},
    {10080481, 1, T, 1, 11000, 10080481},
    {10093229, 1, T, 1, 11000, 10093229},
    {9755407, 0, T, 2, 11000, 9755407},
    {9774529, 0, T, 2, 11000, 9774529},
    {3469, 1, T, 2, 11000, 3469},
    {3491, 1, T, 1, 10000, N},
    {3499, 1, T, 1, 10000, N},
    {3511, 1, T, 1, 10000, N},
    {3517, 1, T, 1, 10000, N},
    {3527, 1, T, 1, 10000, N},
    {3529, 1, T, 1, 10000, N},
}};

constexpr size_t kDefaultRow = 0;
constexpr size_t kPlainTextRow = 1;
// The id of a row that never names a property.
constexpr int32_t kNoPropertyRowId = -3;

}  // namespace

std::span<const TSearchNodeInfo> SearchNodeTable() { return kSearchNodes; }

const TSearchNodeInfo& GetSearchNodeInfoByKey(int32_t key) {
  for (const TSearchNodeInfo& row : kSearchNodes)
    if (row.Key == key) return row;
  return kSearchNodes[kDefaultRow];
}

const TSearchNodeInfo& GetSearchNodeInfo(const TSearchablePropertyDescription& description) {
  const int32_t key = description.SearchNumber();
  for (const TSearchNodeInfo& row : kSearchNodes)
    if (row.Key == key) return row;
  const TPropertyDescriptor* descriptor = description.Row;
  if (descriptor != nullptr && description.ParentRow == nullptr && descriptor->PropertyId >= 0 &&
      descriptor->PropertyType == TKuvoPropertyType::zptString && descriptor->SearchId != kNoPropertyRowId) {
    DebugLog("[ohne Fahrschein] " + std::string(descriptor->Caption), false);
    return kSearchNodes[kPlainTextRow];
  }
  return kSearchNodes[kDefaultRow];
}

void FillSearchNodePlacements(TUVSPTree& tree) {
  for (const TSearchNodeInfo& row : kSearchNodes) {
    TUVSPPlacement placement;
    placement.Level = row.Placement;
    placement.Key = row.Key;
    placement.ParentKey = row.GroupKey;
    placement.Order = row.SortKey;
    placement.Value = row.TargetKey;
    tree.Placements.emplace(row.Key, placement);
  }
}

TSearchwinParametrization::TSearchwinParametrization(const TTypeIdList& type_ids) : TypeIds(type_ids.Items()) {}

void TSearchwinParametrization::AddTypeId(TTypeId id) { TypeIds.push_back(id); }

}  // namespace kuvo
