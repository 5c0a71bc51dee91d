#include "model/scenarios/kuvo_path.h"

#include <gtest/gtest.h>

#include "scenario_fixture.h"

namespace kuvo::test {
namespace kuvo_path_test {
namespace {

class KuvoPathTest : public ScenarioTest {
 protected:
  static TPathNode Node(TKuvoRootObject* object) { return TPathNode(object); }
  std::unique_ptr<TKuvoPath> PathTo(std::initializer_list<TKuvoRootObject*> steps) {
    auto path = std::make_unique<TKuvoPath>();
    TPathNode container;
    for (TKuvoRootObject* step : steps) {
      path->AppendEntry(container, Node(step));
      container = Node(step);
    }
    return path;
  }
};

TEST_F(KuvoPathTest, SecondInstanceOfAProcessIsFoundByItsOccurrenceAlsoAfterTheInstancesMoved) {
  root_->SetGuid(StrToGuid("{A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D}"));
  pump_->SetGuid(StrToGuid("{B2C3D4E5-F6A7-4B8C-9D0E-1F2A3B4C5D6E}"));
  auto built = PathTo({root_, second_pump_});
  EXPECT_EQ(built->ToText(), "2,5,{A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D},2,1,5,{B2C3D4E5-F6A7-4B8C-9D0E-1F2A3B4C5D6E},3,2");

  TKuvoPath path;
  path.Parse(built->ToText(), Node(root_));
  ASSERT_EQ(path.Count(), 2);
  EXPECT_EQ(path.GetTarget().Root, second_pump_);

  // The first pump goes and a new one is appended: the old second is now first.
  root_->DeleteProcessInstance(first_pump_);
  TBasicProcessInstance* appended = AddInstance(*root_, pump_);
  path.InvalidateTarget();
  EXPECT_EQ(path.GetTarget().Root, appended);
}

TEST_F(KuvoPathTest, DisplayTextQuotesNamesThatAreNoIdentifiers) {
  second_pump_->SetInstanceName("Pump 2");
  inner_pump_->SetInstanceName("Inner");
  EXPECT_EQ(PathTo({root_, second_pump_})->GetDisplayText(), "Root.'Pump 2'");
  EXPECT_EQ(PathTo({root_, sub_instance_, inner_pump_})->GetDisplayText(), "Root.Sub.Inner");

  TKuvoPath parsed;
  parsed.ParseDisplayText("Root.Sub.Inner", Node(root_));
  EXPECT_EQ(parsed.GetTarget().Root, inner_pump_);
  parsed.ParseDisplayText("Root.Nothing", Node(root_));
  EXPECT_EQ(parsed.Count(), 0);
  EXPECT_EQ(parsed.GetDisplayText(), "Root.Nothing");
}

TEST_F(KuvoPathTest, ReadingTextsOfEveryShape) {
  TKuvoPath path;
  path.Parse("0", Node(root_));
  EXPECT_EQ(path.Count(), 0);
  EXPECT_EQ(path.ToText(), "0");

  // Occurrence 0 and negative ones read as 1.
  path.Parse("2,2,21,2,0,2,10,3,-4", Node(root_));
  ASSERT_EQ(path.Count(), 2);
  EXPECT_EQ(path.GetEntry(0)->Occurrence(), 1);
  EXPECT_EQ(path.GetEntry(1)->Occurrence(), 1);
  EXPECT_EQ(path.GetTarget().Root, first_pump_);

  // A first step naming a plan that is gone: the root takes its place.
  path.Parse("2,2,999,2,1,2,10,3,2", Node(root_));
  ASSERT_EQ(path.Count(), 2);
  EXPECT_EQ(path.GetEntry(0)->GetModelObject(), root_);
  EXPECT_EQ(path.GetTarget().Root, second_pump_);

  // A stored path that starts below the root keeps both.
  path.Parse("2,2,20,2,1,2,10,3,1", Node(root_));
  ASSERT_EQ(path.Count(), 3);
  EXPECT_EQ(path.GetTarget().Root, inner_pump_);
}

TEST_F(KuvoPathTest, UnresolvedPathKeepsItsStoredTextForTheNextSave) {
  const std::string stored = "2,2,21,2,1,5,{0A0B0C0D-0000-4000-8000-000000000001},3,1";
  TKuvoPath path;
  path.Parse(stored, Node(root_));
  EXPECT_EQ(path.Count(), 0);
  EXPECT_TRUE(path.GetTarget().IsNull());
  EXPECT_EQ(path.ToText(), stored);
  auto copy = TKuvoPath::Clone(path);
  EXPECT_EQ(copy->ToText(), stored);
  // Building the path again drops the kept text.
  path.Clear();
  EXPECT_EQ(path.ToText(), "0");
}

TEST_F(KuvoPathTest, ComparisonModes) {
  auto short_path = PathTo({root_, sub_instance_});
  auto long_path = PathTo({root_, sub_instance_, inner_pump_});
  auto other = PathTo({root_, second_pump_});
  EXPECT_TRUE(ComparePaths(short_path.get(), long_path.get(), kPathIsPrefix));
  EXPECT_FALSE(ComparePaths(long_path.get(), short_path.get(), kPathIsPrefix));
  EXPECT_TRUE(ComparePaths(short_path.get(), long_path.get(), kPathIsProperPrefix));
  EXPECT_FALSE(ComparePaths(short_path.get(), short_path.get(), kPathIsProperPrefix));
  EXPECT_TRUE(ComparePaths(short_path.get(), short_path.get(), kPathsEqual));
  EXPECT_FALSE(ComparePaths(short_path.get(), other.get(), kPathsEqual));
  EXPECT_TRUE(ComparePaths(nullptr, nullptr, kPathsEqual));
  EXPECT_FALSE(ComparePaths(short_path.get(), nullptr, kPathsEqual));
}

TEST_F(KuvoPathTest, MaterialsAndLubricantsOfOneFlowCountTogether) {
  TFlow* steel = AddFlow(70, "Steel", mass_);
  FakePMNode part(TPMNodeKind::Part, "Frame");
  part.AddMaterial(steel, 1.0);
  FakePMNode* second = part.AddMaterial(steel, 2.0);
  FakePMNode* lubricant = part.AddMaterial(steel, 3.0, true);

  TKuvoPath path;
  path.AppendEntry({}, TPathNode(&part));
  path.AppendEntry(TPathNode(&part), TPathNode(second));
  EXPECT_EQ(path.GetEntry(1)->Occurrence(), 2);
  path.RemoveLastEntry();
  path.AppendEntry(TPathNode(&part), TPathNode(lubricant));
  EXPECT_EQ(path.GetEntry(1)->Occurrence(), 3);

  int32_t index = 1;
  EXPECT_EQ(path.ResolveStep(TPathNode(&part), index, 2).Node, lubricant);
  EXPECT_EQ(index, 2);
}

}  // namespace
}  // namespace kuvo_path_test
}  // namespace kuvo::test
