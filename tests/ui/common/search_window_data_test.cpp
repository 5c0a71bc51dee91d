// The search window's shared data: the node table and its lookups, the
// placement of a real class's searchable properties through it, and the
// parametrization callers open the window with.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "model/flows/flow.h"
#include "ui/common/search_window_data.h"

namespace kuvo {
namespace search_window_data_test {
namespace {

TEST(SearchNodeTableTest, KeysLookUpTheirRowsAndUnknownKeysTheDefaultRow) {
  ASSERT_EQ(SearchNodeTable().size(), 87u);
  struct Case {
    int32_t key;
    int32_t placement, group, tag, sort, target;
  };
  const Case cases[] = {
      {-3, 0, 9871, 0, -1, -2},          // the default row
      {1009, 1, 9871, 1, 1000, -2},      // the plain-text fallback
      {1019, 2, 9871, 1, 1000, 1019},    // a group node with its own key
      {3719, 3, 1109, 2, 1000, -2},      // the last row under group 1109
      {1291, 0, 9871, 2, 2000, 1291},    // not placed
      {1439, 3, 1321, 2, 3000, -2},
      {10093229, 1, 9871, 1, 11000, 10093229},
      {3529, 1, 9871, 1, 10000, -2},     // the last row
      {4241, 0, 9871, 0, -1, -2},        // not in the table: row 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const TSearchNodeInfo& row = GetSearchNodeInfoByKey(c.key);
    EXPECT_EQ(row.Placement, c.placement);
    EXPECT_EQ(row.GroupKey, c.group);
    EXPECT_EQ(row.Tag, c.tag);
    EXPECT_EQ(row.SortKey, c.sort);
    EXPECT_EQ(row.TargetKey, c.target);
  }
  // Keys are unique, so the first row of a key is its only one.
  std::set<int32_t> keys;
  for (const TSearchNodeInfo& row : SearchNodeTable()) EXPECT_TRUE(keys.insert(row.Key).second) << row.Key;
}

TEST(SearchNodeTableTest, ADescriptionFindsItsRowByItsSearchNumberOrFallsBack) {
  using enum TKuvoPropertyType;
  const TPropertyDescriptor cas{"CAS number", zptString, 0, 4000, 0, 0, 1303};
  const TPropertyDescriptor remark{"Remark", zptString, 3, 3000, 0, 0, 4241};
  const TPropertyDescriptor unindexed{"Remark", zptString, -1, 3000, 0, 0, 4241};
  const TPropertyDescriptor owner{"Owner", zptObject, 1, 3000, 0, 0, 4241};
  const TPropertyDescriptor no_property{"None", zptString, 0, 3000, 0, 0, -3};
  const TPropertyDescriptor list{"Quantity", zptList, -1, 3000, 0, 2, 1319};
  const TPropertyDescriptor column{"Quantity", zptObject, -1, 3000, 0, 0, 1297};

  EXPECT_EQ(GetSearchNodeInfo(TSearchablePropertyDescription(400000, &cas)).Key, 1303);
  // A text property the table does not know falls back to the plain-text row ...
  EXPECT_EQ(GetSearchNodeInfo(TSearchablePropertyDescription(400000, &remark)).Key, 1009);
  // ... but not without a property index, not as an object row, not with id -3.
  EXPECT_EQ(GetSearchNodeInfo(TSearchablePropertyDescription(400000, &unindexed)).Key, -3);
  EXPECT_EQ(GetSearchNodeInfo(TSearchablePropertyDescription(400000, &owner)).Key, -3);
  EXPECT_EQ(GetSearchNodeInfo(TSearchablePropertyDescription(400000, &no_property)).Key, -3);
  // A list column's key is the product of both numbers (1297 × 1319, the
  // quantity of a flow's conversions); an unknown one has no fallback.
  EXPECT_EQ(GetSearchNodeInfo(TSearchablePropertyDescription(400000, &column, &list)).Key, 1710743);
  const TPropertyDescriptor text_column{"Text", zptString, 0, 3000, 0, 0, 1109};
  const TPropertyDescriptor list_1019{"List", zptList, -1, 3000, 0, 2, 1019};
  EXPECT_EQ(GetSearchNodeInfo(TSearchablePropertyDescription(400000, &text_column, &list_1019)).Key, -3);
}

TEST(SearchNodeTableTest, AFlowsSearchablePropertiesArePlacedAsTheTableSays) {
  TUVSPTree tree;
  FillSearchNodePlacements(tree);
  TFlow flow;
  flow.FillSearchPropertyNodes(tree);
  // The texts (search number 1303) and the reference quantity (1447) are top nodes.
  const TUVSPNode* texts = tree.FindRoot(1303);
  ASSERT_NE(texts, nullptr);
  EXPECT_EQ(texts->Order, 3000);
  EXPECT_EQ(texts->Value, -2);
  EXPECT_NE(tree.FindRoot(1447), nullptr);
  // The technical specification, the owner and the data entry go under the
  // group node 1321, in table order of the class.
  const TUVSPNode* group = tree.FindRoot(1321);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Value, 1321);
  ASSERT_EQ(group->Children().size(), 3u);
  EXPECT_EQ(group->Children()[0]->Key, 1429);
  EXPECT_EQ(group->Children()[1]->Key, 1433);
  EXPECT_EQ(group->Children()[2]->Key, 1439);
  for (const auto& child : group->Children()) EXPECT_EQ(child->Parent(), group);
}

TEST(SearchWinParametrizationTest, KeepsItsKindsInOrderAndItsValues) {
  std::shared_ptr<ISearchWinParametrization> parametrization =
      std::make_shared<TSearchwinParametrization>(TTypeIdList{400000, 500000});
  EXPECT_EQ(parametrization->GetIntValue(), 0);
  EXPECT_TRUE(IsNullGuid(parametrization->GetGuid()));
  EXPECT_EQ(parametrization->GetText(), "");
  parametrization->AddTypeId(700000);
  parametrization->SetText("steel");
  parametrization->SetIntValue(3);
  const TGUID guid = NewGuid();
  parametrization->SetGuid(guid);
  ASSERT_EQ(parametrization->GetTypeIds().size(), 3u);
  EXPECT_EQ(parametrization->GetTypeIds()[0].Value, 400000);
  EXPECT_EQ(parametrization->GetTypeIds()[2].Value, 700000);
  EXPECT_EQ(parametrization->GetText(), "steel");
  EXPECT_EQ(parametrization->GetIntValue(), 3);
  EXPECT_EQ(parametrization->GetGuid(), guid);
}

}  // namespace
}  // namespace search_window_data_test
}  // namespace kuvo
