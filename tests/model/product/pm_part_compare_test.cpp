// Comparing two versions of a part into a change report, and finding parts
// by their texts and references.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/core/change_report.h"
#include "model/core/search_criteria.h"
#include "model/product/product_fixture.h"

namespace kuvo {
namespace pm_part_compare_test {
namespace {

class PartCompareTest : public test::ProductCacheTest {
 protected:
  // A root part with the given children under it.
  TPMPart* Root(TProductModel& model, const std::vector<std::string>& children) {
    TPMPart* root = model.GetPartTree().GetRootPart(0);
    root->SetName("Root");
    for (const std::string& name : children) root->AddChildByName(name);
    return root;
  }
  // The lines of the report's details.
  static std::vector<std::string> Lines(const TKuvoChangeReport& report) {
    std::vector<std::string> lines;
    for (const TKuvoChangeDetail& detail : report.GetDetails())
      lines.push_back(detail.GetItemName() + "|" + detail.GetOldValue() + "|" + detail.GetNewValue());
    return lines;
  }
};

TEST_F(PartCompareTest, APartAgainstNoneIsNotPresentAndOnlyTheStructureChanged) {
  auto model = NewModel();
  TKuvoChangeReport report;
  Root(*model, {})->CompareTo(nullptr, report);
  EXPECT_TRUE(report.FCompletelyChanged);
  EXPECT_FALSE(report.FDataChanged);
  EXPECT_EQ(report.GetDetails().Count(), 1);
}

TEST_F(PartCompareTest, ANationChangeIsADataChangeAndTheChildrenAreStillCompared) {
  auto a = NewModel();
  auto b = NewModel(2);
  TPMPart* mine = Root(*a, {"X"});
  TPMPart* theirs = Root(*b, {"X"});
  mine->SetNation("DE");
  theirs->SetNation("AT");
  static_cast<TPMPart*>(theirs->GetChild(0))->SetNumber(2);
  TKuvoChangeReport report;
  mine->CompareTo(theirs, report);
  EXPECT_TRUE(report.FDataChanged);
  EXPECT_FALSE(report.FCompletelyChanged);
  EXPECT_EQ(report.GetDetails().Count(), 2);  // Nation, and the child's amount
}

TEST_F(PartCompareTest, DifferentRelatedProcessesStopTheComparisonWithoutAFlag) {
  auto a = NewModel();
  auto b = NewModel(2);
  TPMPart* mine = Root(*a, {"X"});
  TPMPart* theirs = Root(*b, {"Y"});
  mine->SetRelatedProcess(smelter_);
  theirs->SetRelatedProcess(refinery_);
  TKuvoChangeReport report;
  mine->CompareTo(theirs, report);
  EXPECT_FALSE(report.FDataChanged);
  EXPECT_FALSE(report.FCompletelyChanged);
  ASSERT_EQ(report.GetChangedReferences().Count(), 1);
  EXPECT_EQ(report.GetChangedReferences()[0], refinery_);
  EXPECT_EQ(report.GetDetails().Count(), 1);  // children not compared
}

TEST_F(PartCompareTest, ChildrenAreAlignedByCaptionBothWays) {
  for (bool missing_in_other : {true, false}) {
    auto a = NewModel();
    auto b = NewModel(2);
    TPMPart* mine = Root(*a, missing_in_other ? std::vector<std::string>{"X", "Y", "Z"}
                                              : std::vector<std::string>{"X", "Z"});
    TPMPart* theirs = Root(*b, missing_in_other ? std::vector<std::string>{"X", "Z"}
                                                : std::vector<std::string>{"X", "Y", "Z"});
    TKuvoChangeReport report;
    mine->CompareTo(theirs, report);
    EXPECT_TRUE(report.FCompletelyChanged);
    ASSERT_EQ(report.GetDetails().Count(), 1) << missing_in_other;
    EXPECT_EQ(Lines(report)[0], "Component|Y|not present");
  }
}

TEST_F(PartCompareTest, ACategoryOfLevelFourIsReportedAsUserDefined) {
  auto a = NewModel();
  auto b = NewModel(2);
  TPMPart* mine = Root(*a, {});
  TPMPart* theirs = Root(*b, {});
  theirs->GetCategories().SetGroup(4, "Drive");
  TKuvoChangeReport report;
  mine->CompareTo(theirs, report);
  ASSERT_EQ(report.GetDetails().Count(), 1);
  EXPECT_EQ(Lines(report)[0], "User defined||Drive");
}

TEST_F(PartCompareTest, ASearchFindsAMaterialThreeLevelsDownOncePerCriteria) {
  auto model = NewModel();
  TPMPart* root = Root(*model, {"A"});
  auto* deep = static_cast<TPMPart*>(root->GetChild(0)->AddChildByName("B")->AddChildByName("C"));
  deep->NewMaterial(aluminium_, 1);
  TSearchCriteria criteria;
  criteria.PropertyWords = {"alumin"};
  TSearchablePropertyDescription description;
  description.PropertyId = 10080481;
  criteria.TextProperties.Add(description);
  EXPECT_TRUE(model->GetPartTree().MatchesPropertyText(criteria));
  EXPECT_FALSE(root->MatchesPropertyText(criteria));  // visited already
  TSearchCriteria other;
  other.PropertyWords = {"steel"};
  other.TextProperties.Add(description);
  EXPECT_FALSE(model->GetPartTree().MatchesPropertyText(other));
}

TEST_F(PartCompareTest, AReferenceSearchFindsTheRelatedProcess) {
  auto model = NewModel();
  TPMPart* root = Root(*model, {"A"});
  static_cast<TPMPart*>(root->GetChild(0))->SetRelatedProcess(transport_);
  TSearchCriteria criteria;
  criteria.ReferencedObjects = {transport_->GetGuid()};
  TSearchablePropertyDescription description;
  description.PropertyId = 9774529;
  criteria.ReferenceProperties.Add(description);
  EXPECT_TRUE(model->GetPartTree().MatchesReferences(criteria));
}

}  // namespace
}  // namespace pm_part_compare_test
}  // namespace kuvo
