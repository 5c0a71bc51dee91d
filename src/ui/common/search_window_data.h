// What the search window shares with the rest of the program beyond the
// criteria themselves (model/core/search_criteria.h): the fixed table that
// places each searchable property in the window's property tree, and the
// parametrization with which a caller opens the window for a set of object
// kinds.
//
// The table is constant data; the parametrization is shared by its holders
// (std::shared_ptr) and freed with the last of them.
//
// Threads: main thread only (the table itself may be read from any thread).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/guid.h"
#include "model/core/object_type.h"
#include "model/core/search_criteria.h"

namespace kuvo {

// One row of the search-node table.
struct TSearchNodeInfo {
  // A property's search number, or for a list column the product of the
  // column's and the list's numbers.
  int32_t Key;
  // 1 a top-level node; 2 a node under a group node that carries its own
  // key; 3 a node under the group node of GroupKey; 0 not placed.
  int32_t Placement;
  // The group row's key; kSearchTopLevelKey for the top level.
  int32_t GroupKey;
  uint8_t Tag;
  int32_t SortKey;
  // The key of the property that choosing the node selects; kSearchNoTarget
  // for a node that only heads a group.
  int32_t TargetKey;
};

inline constexpr int32_t kSearchTopLevelKey = 9871;
inline constexpr int32_t kSearchNoTarget = -2;
inline constexpr int32_t kSearchNodeTableSize = 87;

// The 87 rows in table order. Row 0 (key -3) is the default row, row 1 (key
// 1009) the fallback of plain text properties.
std::span<const TSearchNodeInfo> SearchNodeTable();

// The first row of that key; row 0 when none has it.
const TSearchNodeInfo& GetSearchNodeInfoByKey(int32_t key);

// The row of a description's search number (TSearchablePropertyDescription::
// SearchNumber). Without one: row 1 for a top-level text row that has a
// property index (its id not -3), with the debug-log line "[ohne Fahrschein] "
// and the row's caption; else row 0.
const TSearchNodeInfo& GetSearchNodeInfo(const TSearchablePropertyDescription& description);

// Puts the table into the tree's placement table (TUVSPTree::Placements), so
// that the model classes place their nodes as the window shows them. Rows
// that are not placed (0) keep their nodes out of the tree.
void FillSearchNodePlacements(TUVSPTree& tree);

// How a caller opens the search window: a text to search for, the object
// kinds (type ids) to offer, and a GUID and an integer for the window's own
// use.
class ISearchWinParametrization {
 public:
  static constexpr std::string_view Iid = "{2334237B-B69E-46C7-8B87-DC2ED64116B8}";
  virtual ~ISearchWinParametrization() = default;
  virtual std::string GetText() const = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual void AddTypeId(TTypeId id) = 0;
  // The list itself (still the parametrization's).
  virtual const std::vector<TTypeId>& GetTypeIds() const = 0;
  virtual void SetIntValue(int32_t value) = 0;
  virtual int32_t GetIntValue() const = 0;
  virtual void SetGuid(const TGUID& guid) = 0;
  virtual TGUID GetGuid() const = 0;
};

class TSearchwinParametrization final : public ISearchWinParametrization {
 public:
  // The given kinds in their order; IntValue 0, the null GUID, no text.
  explicit TSearchwinParametrization(const TTypeIdList& type_ids = {});

  std::string GetText() const override { return Text; }
  void SetText(const std::string& text) override { Text = text; }
  void AddTypeId(TTypeId id) override;
  const std::vector<TTypeId>& GetTypeIds() const override { return TypeIds; }
  void SetIntValue(int32_t value) override { IntValue = value; }
  int32_t GetIntValue() const override { return IntValue; }
  void SetGuid(const TGUID& guid) override { Guid = guid; }
  TGUID GetGuid() const override { return Guid; }

  std::string Text;
  std::vector<TTypeId> TypeIds;
  TGUID Guid{};
  int32_t IntValue = 0;
};

}  // namespace kuvo
