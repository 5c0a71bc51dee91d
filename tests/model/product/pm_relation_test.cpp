// Relations and the part tree: a relation left with fewer than two parts is
// freed by its tree (checked under the sanitizers), the relation order,
// lookups, comments, relation rows, and the copy of a tree.
#include "model/product/pm_relation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/product/pm_tree.h"
#include "model/product/product_fixture.h"

namespace kuvo {
namespace pm_relation_test {
namespace {

// A tree without model: parts 1 A, 2 B, 3 C, 4 D under the root.
class RelationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"A", "B", "C", "D"}) parts_.push_back(tree_.NewRootPart(name));
  }
  TPMConnection* Connect(std::initializer_list<int> indexes) {
    TPMConnection* connection = tree_.NewConnection(tree_.NextSubpartId());
    for (int i : indexes) connection->AddPart(parts_[static_cast<size_t>(i)]);
    return connection;
  }

  TPMTree tree_;
  std::vector<TPMPart*> parts_;
};

TEST_F(RelationTest, RemovingOneOfTwoPartsFreesTheConnectionAndOneOfThreeKeepsIt) {
  TPMConnection* pair = Connect({0, 1});
  TPMConnection* triple = Connect({0, 2, 3});
  TPMConnection* later = Connect({1, 2});
  EXPECT_TRUE(tree_.RemovePartFromRelation(pair, parts_[1]));
  ASSERT_EQ(tree_.GetRelationCount(), 2);
  EXPECT_EQ(tree_.GetRelation(0), triple);
  EXPECT_FALSE(tree_.RemovePartFromRelation(triple, parts_[3]));
  EXPECT_EQ(triple->GetPartCount(), 2);
  // Freeing a part takes it out of every relation; the ones left with one
  // part go, the relations after them stay.
  delete parts_[2];
  ASSERT_EQ(tree_.GetRelationCount(), 0);
  EXPECT_EQ(tree_.FindRelation(parts_[0], 0), nullptr);
  (void)later;
}

TEST_F(RelationTest, LookupsAnswerNilOutsideTheListAndAfterTheLastHit) {
  TPMConnection* first = Connect({0, 1});
  TPMConnection* second = Connect({0, 2});
  EXPECT_EQ(tree_.GetRelation(-1), nullptr);
  EXPECT_EQ(tree_.GetRelation(2), nullptr);
  tree_.AdoptRelation(nullptr);
  EXPECT_EQ(tree_.GetRelationCount(), 2);
  EXPECT_EQ(tree_.FindNextRelation(parts_[0], kRelationTypeConnection, second), nullptr);
  TPMConnection stranger(99, &tree_);
  EXPECT_EQ(tree_.FindNextRelation(parts_[0], kRelationTypeConnection, &stranger), first);
  EXPECT_EQ(tree_.FindRelation(parts_[0], kRelationTypePrecedence), nullptr);
}

TEST_F(RelationTest, ConnectionsComeFirstThenTheTreePositionsOfTheirParts) {
  TPMprecedence* precedence = tree_.NewPrecedence(tree_.NextSubpartId());
  precedence->AddPart(parts_[0]);
  precedence->AddPart(parts_[1]);
  TPMConnection* later = Connect({0, 3});
  TPMConnection* earlier = Connect({0, 2});
  TPMConnection* prefix = Connect({0});
  tree_.SortRelations();
  EXPECT_EQ(tree_.GetRelation(0), prefix);
  EXPECT_EQ(tree_.GetRelation(1), earlier);
  EXPECT_EQ(tree_.GetRelation(2), later);
  EXPECT_EQ(tree_.GetRelation(3), precedence);
  EXPECT_EQ(precedence->GetName(parts_[0]), "B");
  EXPECT_EQ(precedence->GetName(parts_[3]), "A");
}

TEST_F(RelationTest, ACopyOfTheTreeKeepsRelationIdsOnItsOwnParts) {
  TPMConnection* connection = Connect({1, 3});
  auto copy = tree_.CloneFor(nullptr);
  ASSERT_EQ(copy->GetRelationCount(), 1);
  const TPMRelation* copied = copy->GetRelation(0);
  EXPECT_EQ(copied->GetRelationID(), connection->GetRelationID());
  EXPECT_EQ(copied->GetPart(0), copy->FindPartById(2));
  EXPECT_NE(copied->GetPart(0), parts_[1]);
}

TEST_F(RelationTest, ATwoLineCommentReadsBackAndTrailingBreaksAreLost) {
  TPMConnection* connection = Connect({0, 1});
  connection->SetComment("first\r\nsecond\r\n \r\n");
  EXPECT_EQ(connection->GetComment(), "first\r\nsecond");
  const std::string bytes = test::WriteWith([&](TKuvoFileStream& stream) { connection->WriteToStream(stream); });
  EXPECT_EQ(test::LinesOf(bytes), (std::vector<std::string>{"0,2", "0,1", ",0,2", "first", "second"}));
  TPMConnection read(50, &tree_);
  const std::vector<TPMPart*> parts = tree_.AllParts();
  test::ReadWith(bytes, [&](TKuvoFileStream& stream) { read.ReadFromStream(stream, parts); });
  EXPECT_EQ(read.GetComment(), "first\r\nsecond");
  EXPECT_EQ(read.GetPart(1), parts_[1]);
}

TEST(ConnectionCostTest, ThirtyMinutesAtTheDefaultRateCost3Point75) {
  TPMConnection connection(1, nullptr);
  connection.SetWorkingTime(30);
  EXPECT_NEAR(connection.GetCost(), 3.75, 1e-12);
}

}  // namespace
}  // namespace pm_relation_test
}  // namespace kuvo
