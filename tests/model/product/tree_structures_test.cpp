// The generic ordered tree: navigation in pre-order, moving, copying, the
// expansion helpers and the two stored forms (XML file, model-stream lines).
#include "model/product/tree_structures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/kuvo_file_stream.h"
#include "model/product/product_fixture.h"
#include "support/model_stream.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace tree_structures_test {
namespace {

// root: a (a1, a2 (a21)), b, c
class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a_ = tree_.AddChildByName("a");
    a1_ = a_->AddChildByName("a1");
    a2_ = a_->AddChildByName("a2");
    a21_ = a2_->AddChildByName("a21");
    b_ = tree_.AddChildByName("b");
    c_ = tree_.AddChildByName("c");
  }
  std::vector<std::string> NamesOf(const TKuvoTreeObject& parent) {
    std::vector<std::string> names;
    for (const TKuvoTreeNode* node : parent.Children()) names.push_back(node->GetName());
    return names;
  }

  TKuvoTree tree_;
  TKuvoTreeNode *a_, *a1_, *a2_, *a21_, *b_, *c_;
};

TEST_F(TreeTest, PreOrderWalksVisitEveryNodeOnceBothWays) {
  std::vector<std::string> forward;
  for (TKuvoTreeNode* node = tree_.GetNextNode(false); node != nullptr; node = node->GetNextNode(false))
    forward.push_back(node->GetName());
  EXPECT_EQ(forward, (std::vector<std::string>{"a", "a1", "a2", "a21", "b", "c"}));
  std::vector<std::string> backward;
  for (TKuvoTreeNode* node = c_; node != nullptr; node = node->GetPreviousNode()) backward.push_back(node->GetName());
  EXPECT_EQ(backward, (std::vector<std::string>{"c", "b", "a21", "a2", "a1", "a"}));

  EXPECT_EQ(tree_.GetNodeCount(), 6);
  EXPECT_EQ(tree_.GetNodeIndex(a21_), 3);
  EXPECT_EQ(tree_.GetNodeByIndex(3), a21_);
  EXPECT_EQ(tree_.GetNodeByIndex(6), nullptr);
  EXPECT_EQ(a2_->GetNodeIndex(a21_), 1);
  EXPECT_EQ(a2_->GetNodeIndex(b_), -1);
  EXPECT_EQ(a21_->GetLevel(), 2);
  EXPECT_TRUE(a21_->IsDescendantOf(a_));
  EXPECT_FALSE(b_->IsDescendantOf(a_));
}

TEST_F(TreeTest, ChildAccessorsAnswerNilOutsideTheirRange) {
  TKuvoTree empty;
  EXPECT_EQ(empty.GetNextChild(nullptr), nullptr);
  EXPECT_EQ(tree_.GetPrevChild(nullptr), c_);
  EXPECT_EQ(tree_.GetNextChild(c_), nullptr);
  EXPECT_EQ(tree_.GetNextChild(a1_), nullptr);  // not a child of the root
  EXPECT_EQ(tree_.GetChild(-1), nullptr);
  EXPECT_EQ(tree_.GetChild(3), nullptr);
}

TEST_F(TreeTest, MoveToPlacesTheNodeFirstOrBeforeItsTarget) {
  a2_->MoveTo(a_, true);  // already a child: first, not twice
  EXPECT_EQ(NamesOf(*a_), (std::vector<std::string>{"a2", "a1"}));
  c_->MoveTo(a_, false);  // before the first child
  EXPECT_EQ(NamesOf(tree_), (std::vector<std::string>{"c", "a", "b"}));
  a1_->MoveTo(b_, false);
  EXPECT_EQ(NamesOf(tree_), (std::vector<std::string>{"c", "a", "a1", "b"}));
  EXPECT_EQ(a1_->GetParent(), &tree_);
}

TEST_F(TreeTest, FreeingANodeTakesItOutOfItsParent) {
  delete a2_;
  EXPECT_EQ(NamesOf(*a_), (std::vector<std::string>{"a1"}));
  EXPECT_EQ(tree_.GetNodeCount(), 4);
}

TEST_F(TreeTest, AssignMakesNewNodesWithTheSameNamesFlagsAndData) {
  a21_->SetFlags(3);
  TKuvoTree copy;
  copy.Assign(tree_);
  ASSERT_EQ(copy.GetNodeCount(), 6);
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_NE(copy.GetNodeByIndex(i), tree_.GetNodeByIndex(i));
    EXPECT_EQ(copy.GetNodeByIndex(i)->GetName(), tree_.GetNodeByIndex(i)->GetName());
    EXPECT_EQ(copy.GetNodeByIndex(i)->GetFlags(), tree_.GetNodeByIndex(i)->GetFlags());
    EXPECT_EQ(copy.GetNodeByIndex(i)->GetData(), tree_.GetNodeByIndex(i)->GetData());
  }
}

TEST_F(TreeTest, ExpandToLevelDoesNotCountAHiddenTopLevel) {
  a_->SetHidden(true, false);
  b_->SetHidden(true, false);
  c_->SetHidden(true, false);
  tree_.ExpandToLevel(1);
  EXPECT_TRUE(a_->IsExpanded());
  EXPECT_TRUE(a2_->IsExpanded());
  EXPECT_FALSE(a21_->IsExpanded());
}

TEST_F(TreeTest, TheXmlFileReadsBackWithTheSameShapeNamesAndFlags) {
  a21_->SetFlags(3);
  a1_->SetName("");
  test::TempDir dir;
  const std::string file = dir.Path() + "/tree.xml";
  tree_.SaveToXMLFile(file);
  TKuvoTree read;
  read.LoadFromXMLFile(file);
  ASSERT_EQ(read.GetNodeCount(), 6);
  EXPECT_EQ(read.GetNodeByIndex(3)->GetName(), "a21");
  EXPECT_EQ(read.GetNodeByIndex(3)->GetFlags(), 3);
  EXPECT_EQ(read.GetNodeByIndex(1)->GetName(), "");
  EXPECT_EQ(read.GetNodeByIndex(1)->GetData(), nullptr);

  TKuvoTree untouched;
  untouched.LoadFromXMLFile(dir.Path() + "/missing.xml");
  EXPECT_EQ(untouched.GetNodeCount(), 0);
}

TEST_F(TreeTest, StreamLinesQuoteNamesAndReadBackUnchanged) {
  a1_->SetName("x, \"y\"");
  a1_->SetFlags(3);
  const std::string bytes = test::WriteWith([&](TKuvoFileStream& stream) { tree_.WriteToStream(stream); });
  const std::vector<std::string> lines = test::LinesOf(bytes);
  EXPECT_EQ(lines[0], "3");
  EXPECT_EQ(lines[1], "a,1,0,0");
  EXPECT_EQ(lines[2], "2");
  EXPECT_EQ(lines[3], "\"x, \"\"y\"\"\",3,0,0");

  TKuvoTree read;
  test::ReadWith(bytes, [&](TKuvoFileStream& stream) { read.ReadFromStream(stream); });
  ASSERT_EQ(read.GetNodeCount(), 6);
  EXPECT_EQ(read.GetNodeByIndex(1)->GetName(), "x, \"y\"");
  EXPECT_EQ(read.GetNodeByIndex(1)->GetFlags(), 3);
  EXPECT_EQ(read.GetNodeByIndex(1)->GetData(), nullptr);
}

}  // namespace
}  // namespace tree_structures_test
}  // namespace kuvo
