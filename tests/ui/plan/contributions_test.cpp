// The boxes' shares of a plan's total: percents of the net total, scaled so
// that the boxes adding to it share 100 %, shown with one decimal.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/flows/quantity.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/plan.h"
#include "ui/plan/contributions.h"
#include "ui_plan_fixture.h"

namespace kuvo {
namespace contributions_test {
namespace {

class ContributionsTest : public test::UiPlanTest {
 protected:
  ContributionsTest() {
    control_->LoadPlan(std::make_unique<TPlan2>(), false);
    for (int i = 0; i < 3; ++i) boxes_.push_back(control_->AddProcessBox(mill_, 100 + 200 * i, 100));
  }
  std::vector<TProzessInstanz*> boxes_;
};

TEST_F(ContributionsTest, SharesOfTheNetTotal) {
  struct TCase {
    std::vector<std::pair<double, double>> totals;  // positive, negative per box
    std::vector<std::string> labels;
  };
  const std::vector<TCase> cases = {
      {{{3, 0}, {1, 0}}, {"75.0 %", "25.0 %"}},
      // net 2; -50 % and 150 % before the positive shares are scaled to 100 %
      {{{1, 2}, {3, 0}}, {"-33.3 %", "100.0 %"}},
      {{{3, 0}, {0, 0}, {1, 0}}, {"75.0 %", "", "25.0 %"}},
      // totals that cancel out show no labels
      {{{1, 0}, {0, 1}}, {"", ""}},
      {{{0, 0}}, {""}},
  };
  TProcessInstanceContributions& list = control_->Contributions();
  for (size_t c = 0; c < cases.size(); ++c) {
    list.Clear();
    for (size_t i = 0; i < cases[c].totals.size(); ++i)
      list.Add(boxes_[i], TGUID{}, cases[c].totals[i].first, cases[c].totals[i].second);
    list.ComputePercentages();
    for (size_t i = 0; i < cases[c].labels.size(); ++i)
      EXPECT_EQ(control_->GetContributionText(*boxes_[i]), cases[c].labels[i]) << "case " << c << " box " << i;
  }
  list.Clear();
  list.Add(boxes_[0], TGUID{}, 1, 0);
  list.ComputePercentages();
  EXPECT_EQ(control_->GetContributionText(*boxes_[1]), "");
}

// A box that goes takes its entry with it; clearing the plan empties the list.
TEST_F(ContributionsTest, EntriesGoWithTheirBoxes) {
  TProcessInstanceContributions& list = control_->Contributions();
  for (TProzessInstanz* box : boxes_) list.Add(box, TGUID{}, 1, 0);
  boxes_[1]->Select();
  control_->DeleteSelection();
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Find(boxes_[0])->Box, boxes_[0]);
  control_->ClearPlan();
  EXPECT_EQ(list.Count(), 0);
}

// The shares of the mill (10 steel out) and the press (10 steel in, 5
// screws out) for the mass: a quantity of input-output type 0 counts inputs
// towards the total and outputs against it, type 2 the other way round.
TEST_F(ContributionsTest, SharesFollowTheQuantitysInputOutputType) {
  control_->LoadPlan(AddTwoBoxPlan(), true);
  TProzessInstanz* mill = control_->FindBox(control_->BasicP()->GetProcessInstance(0));
  TProzessInstanz* press = control_->FindBox(control_->BasicP()->GetProcessInstance(1));
  ASSERT_NEAR(press->BasicPI()->GetScaledAmount(steel_, true), 10.0, 1e-9);
  control_->LCIAPreviewGUID = mass_->GetGuid();
  control_->LCIAPreviewActive = true;
  int repaints = 0;
  control_->OnInvalidate = [&repaints] { ++repaints; };
  struct TCase {
    int32_t io_type;
    std::string mill;
    std::string press;
  };
  const TCase cases[] = {{0, "-200.0 %", "100.0 %"}, {1, "-200.0 %", "100.0 %"}, {2, "100.0 %", "-50.0 %"}};
  for (const TCase& c : cases) {
    mass_->SetIntProperty(0, c.io_type);
    control_->RefreshView();
    EXPECT_EQ(control_->GetContributionText(*mill), c.mill) << c.io_type;
    EXPECT_EQ(control_->GetContributionText(*press), c.press) << c.io_type;
  }
  EXPECT_EQ(repaints, 3);

  // No object of that GUID: no labels. With the preview off the view keeps
  // the shares it has.
  control_->LCIAPreviewGUID = TGUID{};
  control_->LCIAPreviewActive = false;
  control_->RefreshView();
  EXPECT_EQ(control_->GetContributionText(*mill), "100.0 %");
  control_->LCIAPreviewActive = true;
  control_->RefreshView();
  EXPECT_EQ(control_->Contributions().Count(), 0);
  control_->OnInvalidate = nullptr;
}

// An allocating box counts each allocated output at its own scale. The
// smelter (2 steel and 1 slag, allocated by mass) makes the press's 4 steel
// at steel scale 2, not at the mass-weighted mean 5/3; only steel and screws
// are worth something, and outputs count towards the total (type 2).
TEST_F(ContributionsTest, AnAllocatingBoxCountsItsOutputsAtTheirOwnScales) {
  TFlow* slag = AddFlow(3, "Slag", mass_);
  TQuantity* worth = AddQuantity(2, "Worth", kg_);
  worth->SetIntProperty(0, 2);
  Convert(steel_, worth, 1.0);
  Convert(screws_, worth, 1.0);
  TProcess* smelter = AddProcess(4, "Smelter");
  AddExchange(*smelter, false, *steel_, 2.0);
  AddExchange(*smelter, false, *slag, 1.0);
  TProcess* road = AddProcess(5, "Road");
  AddExchange(*road, true, *slag, 1.0);
  TPlan2* plan = AddPlan(2, "Smelting");
  TBasicProcessInstance* smelting = AddInstance(*plan, smelter);
  smelting->SetAllocationQuantity(mass_);
  TBasicProcessInstance* pressing = AddInstance(*plan, press_, 1.0, true);
  TBasicProcessInstance* paving = AddInstance(*plan, road, 1.0, true);
  plan->NewFlowInstance(steel_, smelting, pressing);
  plan->NewFlowInstance(slag, smelting, paving);
  control_->LoadPlan(plan, true);
  ASSERT_NEAR(smelting->GetScale(), 5.0 / 3.0, 1e-12);
  control_->LCIAPreviewGUID = worth->GetGuid();
  control_->LCIAPreviewActive = true;
  control_->RefreshView();
  // Smelter +4, press 2 - 4: net 2, so 200 % and -100 % before scaling.
  EXPECT_EQ(control_->GetContributionText(*control_->FindBox(smelting)), "100.0 %");
  EXPECT_EQ(control_->GetContributionText(*control_->FindBox(pressing)), "-50.0 %");
  EXPECT_EQ(control_->GetContributionText(*control_->FindBox(paving)), "");
}

}  // namespace
}  // namespace contributions_test
}  // namespace kuvo
