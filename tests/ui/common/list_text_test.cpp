// Copying a list view as text (header, sub-item fields, GUIDs, the copy
// list), enumeration captions and the order of tree nodes.
#include <gtest/gtest.h>

#include "foundation/guid.h"
#include "model/core/citation.h"
#include "model/core/folder.h"
#include "model/core/object_cache_interface.h"
#include "model/core/property_types.h"
#include "ui/common/list_text.h"

namespace kuvo {
namespace list_text_test {
namespace {

class ListTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCopyObjList().Clear();
    citation_.SetName("Handbook");
    citation_.SetGuid(StrToGuid("{0A1B2C3D-0000-4000-8000-00000000ABCD}"));
    folder_.SetGuid(StrToGuid("{FF000000-0000-4000-8000-0000000000EE}"));
    list_.Columns = {"A", "B", "C"};
    list_.Items = {{"Handbook", {"b1", "c1"}, false, &citation_, nullptr},
                   {"Folder", {"b2"}, true, nullptr, &folder_},
                   {"Plain", {}, true, nullptr, nullptr}};
  }
  void TearDown() override { GetCopyObjList().Clear(); }

  TCitation citation_;
  TKuvoType folder_;
  TListViewData list_;
};

TEST_F(ListTextTest, AllRowsHaveAHeaderOfAllButTheLastColumnAndEveryFieldPerRow) {
  EXPECT_EQ(CopyListViewAsText(list_, true, true),
            "A\tB\r\n"
            "Handbook\tb1\tc1\t{0a1b2c3d-0000-4000-8000-00000000abcd}\r\n"
            "Folder\tb2\t\t{ff000000-0000-4000-8000-0000000000ee}\r\n"
            "Plain\t\t\t\r\n");
  EXPECT_EQ(GetCopyObjList().Count(), 1u);
  CopyListViewAsText(list_, true, true);  // all rows append
  EXPECT_EQ(GetCopyObjList().Count(), 2u);
}

TEST_F(ListTextTest, SelectedRowsWithClearReplaceTheCopyList) {
  list_.Items[0].Selected = true;
  list_.Items[1].Selected = false;
  CopyListViewAsText(list_, true, false);
  EXPECT_EQ(CopyListViewAsText(list_, false, true),
            "Handbook\tb1\tc1\t{0a1b2c3d-0000-4000-8000-00000000abcd}\r\n"
            "Plain\t\t\t\r\n");
  EXPECT_EQ(GetCopyObjList().Count(), 1u);
  list_.Columns = {"Only"};
  EXPECT_EQ(CopyListViewAsText(list_, true, false).substr(0, 2), "\r\n");  // an empty header line
}

TEST(FillEnumValueTexts, ListsTheCaptionsInValueOrder) {
  std::vector<std::string> list = {"stale"};
  FillEnumValueTexts(list, 12);
  ASSERT_EQ(static_cast<int32_t>(list.size()), GetEnumValueCount(12));
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0], GetEnumValueCaption(12, 0));
  FillEnumValueTexts(list, 99);
  EXPECT_TRUE(list.empty());
}

TEST(CompareTreeNodes, FoldersComeFirstThenTypeOrderSortPositionOrCaption) {
  TKuvoType flows, users;
  flows.SetId(400000);  // the top folders of flows and users
  users.SetId(700000);
  EXPECT_GT(CompareTreeNodes({"Flows", &flows}, {"Users", &users}), 0);  // users before flows
  EXPECT_LT(CompareTreeNodes({"zzz", &flows}, {"aaa", nullptr}), 0);
  EXPECT_GT(CompareTreeNodes({"aaa", nullptr}, {"zzz", &flows}), 0);
  EXPECT_LT(CompareTreeNodes({"apple", nullptr}, {"Banana", nullptr}), 0);
  EXPECT_EQ(CompareTreeNodes({"Steel", nullptr}, {"STEEL", nullptr}), 0);

  TKuvoType parent;
  TKuvoType first(&parent), second(&parent);
  first.SetSortPosition(2);
  second.SetSortPosition(1);
  EXPECT_LT(CompareTreeNodes({"A", &first}, {"B", &second}), 0);  // by caption
  parent.SetManuallySorted(true);
  EXPECT_GT(CompareTreeNodes({"A", &first}, {"B", &second}), 0);  // by hand: 2 after 1
}

}  // namespace
}  // namespace list_text_test
}  // namespace kuvo
