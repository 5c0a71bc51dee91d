// The folder tree of the cache as a tree view shows it: sub-folders before
// objects, sorted per level; the contacts folder beside the users' root; the
// kinds' root folders in kind order without a root; root node or not.
#include <gtest/gtest.h>

#include <string>

#include "model/core/user.h"
#include "support/flow_cache_fixture.h"
#include "ui/common/type_tree.h"

namespace kuvo {
namespace type_tree_test {
namespace {

// Captions of a level and, in brackets, of the levels below.
std::string Shape(const std::vector<std::unique_ptr<TTypeTreeNode>>& nodes) {
  std::string text;
  for (const auto& node : nodes) {
    if (!text.empty()) text += " ";
    text += node->Caption;
    if (!node->Children.empty()) text += "(" + Shape(node->Children) + ")";
  }
  return text;
}

class TypeTreeTest : public test::FlowCacheTest {
 protected:
  void SetUp() override {
    flows_ = AddFolder(400000, "Flows");
    AddFolder(400002, "metals", flows_);
    AddFolder(400001, "Air", flows_);
    AddFlow(1, "steel");
    AddFlow(2, "Aluminium");
    processes_ = AddFolder(300000, "Processes");
    users_ = AddFolder(700000, "Users");
    test::AddFolder(cache_, 700001, "Contacts", nullptr, kContactsFolderGuid);
    AddFolder(900000, "Skipped kind");
  }

  TKuvoType* flows_ = nullptr;
  TKuvoType* processes_ = nullptr;
  TKuvoType* users_ = nullptr;
  TTypeTreeView tree_;
};

TEST_F(TypeTreeTest, AFolderBringsItsSortedSubFoldersThenItsObjects) {
  const struct {
    bool folders_only;
    bool with_root_node;
    const char* shape;
  } cases[] = {
      {false, true, "Flows(Air metals Aluminium steel)"},
      {true, true, "Flows(Air metals)"},
      {false, false, "Air metals Aluminium steel"},  // the content goes to the top level, sorted there
  };
  for (const auto& c : cases) {
    FillTypeTreeView(tree_, flows_, c.folders_only, true, nullptr, c.with_root_node);
    EXPECT_EQ(Shape(tree_.Items), c.shape) << c.folders_only << c.with_root_node;
    EXPECT_EQ(tree_.UpdateCount(), 0);
  }
  FillTypeTreeView(tree_, flows_, false, true, nullptr, true);
  const TTypeTreeNode& root = *tree_.Items[0];
  EXPECT_EQ(root.Folder, flows_);
  EXPECT_EQ(root.ImageIndex, flows_->GetImageIndex());
  EXPECT_EQ(root.SelectedIndex, root.ImageIndex);
  const TTypeTreeNode& steel = *root.Children[3];
  ASSERT_NE(steel.Object, nullptr);
  EXPECT_EQ(steel.ImageIndex, steel.Object->GetImageIndex());
  EXPECT_EQ(steel.Parent, &root);
}

TEST_F(TypeTreeTest, TheUsersRootBringsTheContactsFolder) {
  FillTypeTreeView(tree_, users_, true, true, nullptr, true);
  // Top folders sort by the fixed order of their kinds; the contacts kind
  // is outside that order and comes first.
  EXPECT_EQ(Shape(tree_.Items), "Contacts Users");
  // Without clearing the tree grows, and the top level is sorted again.
  FillTypeTreeView(tree_, processes_, true, false, nullptr, true);
  EXPECT_EQ(Shape(tree_.Items), "Contacts Users Processes");
}

TEST_F(TypeTreeTest, WithoutARootTheKindsRootFoldersInKindOrder) {
  FillTypeTreeView(tree_, true, true, nullptr, true);
  EXPECT_EQ(Shape(tree_.Items), "Processes Flows(Air metals) Users Contacts");
}

TEST_F(TypeTreeTest, UnderAParentNodeAndWithAnObjectAsRoot) {
  TTypeTreeNode* parent = tree_.AddChild(nullptr, "Here");
  FillTypeTreeView(tree_, processes_, true, false, parent, true);
  EXPECT_EQ(Shape(tree_.Items), "Here(Processes)");
  TKuvoObject* steel = cache_.GetFirstObjectInFolder(400000);
  ASSERT_NE(steel, nullptr);
  FillTypeTreeView(tree_, steel, false, true, nullptr, true);
  ASSERT_EQ(tree_.Items.size(), 1u);
  EXPECT_EQ(tree_.Items[0]->Object, steel);
  FillTypeTreeView(tree_, steel, false, true, nullptr, false);
  EXPECT_TRUE(tree_.Items.empty());
}

}  // namespace
}  // namespace type_tree_test
}  // namespace kuvo
