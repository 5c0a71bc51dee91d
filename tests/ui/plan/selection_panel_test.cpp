// The selection panel: its modes, the merged "differs" values, the caption
// rule, a flow's balance of sources and sinks, applying edits (never into a
// plan that cannot be edited) and typed category names.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/core/folder.h"
#include "model/core/grouping.h"
#include "model/flows/categories.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"
#include "model/params/quality_indicator.h"
#include "model/plans/flow_instance.h"
#include "model/plans/plan_comment.h"
#include "ui/plan/selection_panel.h"
#include "ui_plan_fixture.h"

namespace kuvo {
namespace selection_panel_test {
namespace {

class SelectionPanelTest : public test::UiPlanTest {
 protected:
  void SetUp() override {
    plan_ = AddTwoBoxPlan();
    control_->LoadPlan(plan_, false);
    control_->AttachSelectionPanel(std::make_unique<TSelectionSupportFrame>(*control_));
    panel_ = control_->SelectionPanel();
    mill_box_ = control_->FindBox(plan_->GetProcessInstance(0));
    press_box_ = control_->FindBox(plan_->GetProcessInstance(1));
  }

  TPlan2* plan_ = nullptr;
  TSelectionSupportFrame* panel_ = nullptr;
  TProzessInstanz* mill_box_ = nullptr;
  TProzessInstanz* press_box_ = nullptr;
};

TEST_F(SelectionPanelTest, TheSelectionChoosesTheMode) {
  EXPECT_EQ(panel_->Mode(), TSelectionMode::Plan);
  EXPECT_EQ(panel_->Caption, "Selection: Two boxes");
  EXPECT_FALSE(panel_->ControlsEnabled);

  control_->Arrows[0]->Select();
  EXPECT_EQ(panel_->Mode(), TSelectionMode::Flows);
  mill_box_->Select();  // a process instance wins
  EXPECT_EQ(panel_->Mode(), TSelectionMode::Modules);
  EXPECT_TRUE(panel_->ControlsEnabled);

  control_->DeselectAll();
  TKommentar* note = TKommentar::Create(*control_, nullptr);
  control_->Arrows[0]->Select();
  note->Select();  // a comment beats the flow
  EXPECT_EQ(panel_->Mode(), TSelectionMode::Comments);
  EXPECT_EQ(panel_->Caption, "Selection: Comment");
}

// Scales 1 and 2 show "differs"; applying another field leaves both scales
// as they were (both instances are fixed, so the calculation that follows
// the apply keeps them too).
TEST_F(SelectionPanelTest, DifferingScalesShowDiffersAndSurviveAnApplyOfOtherFields) {
  TPlan2* plan = AddPlan(2, "Loose");
  AddInstance(*plan, mill_, 1.0, true)->SetBox(100, 100, 250, 142);
  AddInstance(*plan, shop_, 2.0, true)->SetBox(400, 100, 550, 142);
  control_->LoadPlan(plan, false);
  control_->FindBox(plan->GetProcessInstance(0))->Select();
  EXPECT_EQ(panel_->ScaleText, "1");
  EXPECT_EQ(panel_->FixedState, TCheckState::Checked);
  control_->FindBox(plan->GetProcessInstance(1))->Select();
  EXPECT_EQ(panel_->ScaleText, "differs");
  EXPECT_FALSE(panel_->Values.Scale.has_value());
  EXPECT_EQ(panel_->FixedState, TCheckState::Checked);

  panel_->Categories[1].Text = "Forge";
  panel_->CommitCategory(2);

  EXPECT_EQ(plan->GetProcessInstance(0)->GetScale(), 1.0);
  EXPECT_EQ(plan->GetProcessInstance(1)->GetScale(), 2.0);
  EXPECT_EQ(std::as_const(*plan->GetProcessInstance(1)).GetCategories().GetGroup(2), "Forge");
  EXPECT_TRUE(control_->GetChange());
  EXPECT_EQ(panel_->ScaleText, "differs");
}

// The panel's controls are disabled on a plan that cannot be edited; an
// apply that comes anyway writes nothing.
TEST_F(SelectionPanelTest, ApplyWritesNothingIntoAPlanThatCannotBeEdited) {
  control_->Editable = false;
  mill_box_->Select();
  EXPECT_FALSE(panel_->ControlsEnabled);
  panel_->Values.Scale = 7.0;
  panel_->Values.Fixed = false;
  panel_->Apply();
  EXPECT_EQ(plan_->GetProcessInstance(0)->GetScale(), 1.0);
  EXPECT_TRUE(plan_->GetProcessInstance(0)->IsFixed());
  EXPECT_FALSE(control_->GetChange());
}

TEST_F(SelectionPanelTest, TheCaptionCountsModulesNamesFlowsAndCutsLongTexts) {
  TProzessInstanz* shop = control_->AddProcessBox(shop_, 100, 300);
  mill_box_->Select();
  press_box_->Select();
  shop->Select();
  control_->Arrows[0]->Select();
  EXPECT_EQ(panel_->Hint, "3x Modules, Steel");
  EXPECT_EQ(panel_->Caption, "Selection: 3x Modules, Steel");

  steel_->SetName("Cold rolled steel");  // "3x Modules, Cold rolled steel" has 29 characters
  control_->RefillSelectionPanel();
  // The first 17 characters (with the blank after "Cold") and " [...]".
  EXPECT_EQ(panel_->Caption, "Selection: 3x Modules, Cold  [...]");
  EXPECT_EQ(panel_->Hint, "3x Modules, Cold rolled steel");
}

// Sources of 10 and 5 against a sink of 15 balance; so does a sink of
// 14.9999 (a relative difference below 1e-5).
TEST_F(SelectionPanelTest, AFlowsBalanceComparesItsSourcesWithItsSinks) {
  for (const double sink_amount : {15.0, 14.9999}) {
    SCOPED_TRACE(sink_amount);
    TProcess* a = AddProcess(11, "A");
    AddExchange(*a, false, *steel_, 10.0);
    TProcess* b = AddProcess(12, "B");
    AddExchange(*b, false, *steel_, 5.0);
    TProcess* c = AddProcess(13, "C");
    AddExchange(*c, true, *steel_, sink_amount);
    TPlan2* plan = AddPlan(sink_amount == 15.0 ? 3 : 4, "Balance");
    TBasicProcessInstance* ia = AddInstance(*plan, a);
    TBasicProcessInstance* ib = AddInstance(*plan, b);
    TBasicProcessInstance* ic = AddInstance(*plan, c);
    TFlowInstance* link = plan->NewFlowInstance(steel_, ia, ic);
    link->Connect(ib, TFIPointType::FISource, false, true);

    panel_->ShowFlowBalance(*link, 0);

    ASSERT_EQ(panel_->Sources.size(), 2u);
    ASSERT_EQ(panel_->Sinks.size(), 1u);
    EXPECT_EQ(panel_->Sources[0].Name, ia->GetDisplayName());
    EXPECT_EQ(panel_->Sources[0].Amount, "10 kg");
    EXPECT_EQ(panel_->Sources[1].Amount, "5 kg");
    EXPECT_EQ(panel_->DifferenceText, "Difference: 0 kg");
  }
}

TEST_F(SelectionPanelTest, ATypedCategoryNameJoinsTheListAndEverySelectedInstance) {
  mill_box_->Select();
  press_box_->Select();
  TPanelCombo& nation = panel_->Categories[0];
  nation.Focused = true;
  nation.Text = "  Norway ";
  control_->CommitSelectionPanelEdits();

  EXPECT_EQ(std::as_const(*plan_->GetProcessInstance(0)).GetCategories().GetGroup(1), "Norway");
  EXPECT_EQ(std::as_const(*plan_->GetProcessInstance(1)).GetCategories().GetGroup(1), "Norway");
  ASSERT_NE(GetCacheCategories(), nullptr);
  EXPECT_GE(GetCacheCategories()->GetList(1)->IndexOf("Norway"), 0);

  nation.Text = "differs";
  const size_t items = nation.Items.size();
  control_->CommitSelectionPanelEdits();
  EXPECT_EQ(nation.Items.size(), items);
  EXPECT_LT(GetCacheCategories()->GetList(1)->IndexOf("differs"), 0);
}

// The preview tree holds the preview folders that exist and nothing else;
// its two controls are enabled only with such a folder, and the tree only
// while the preview is on. The combo box names the chosen quantity, or the
// path of the chosen folder.
TEST_F(SelectionPanelTest, TheLciaPreviewTreeHoldsThePreviewFoldersThatExist) {
  const TGUID impacts_guid = NewGuid();
  panel_->LciaPreviewFolderGuids = {impacts_guid, NewGuid()};
  control_->RefillSelectionPanel();
  EXPECT_EQ(panel_->LciaPreviewCaption, "LCIA preview: ");
  EXPECT_TRUE(panel_->LciaPreviewTree.Items.empty());
  EXPECT_FALSE(panel_->LciaPreviewCheckEnabled);
  EXPECT_FALSE(panel_->LciaPreviewTreeEnabled);

  auto* quantities = dynamic_cast<TKuvoType*>(cache_.GetTypeById(500000));
  TKuvoType* impacts = test::AddFolder(cache_, 500001, "Impacts", quantities, impacts_guid);
  TQuantity* climate = AddQuantity(7, "Climate change", kg_, NewGuid(), 500001);
  control_->RefillSelectionPanel();
  ASSERT_EQ(panel_->LciaPreviewTree.Items.size(), 1u);
  {
    const TTypeTreeNode& folder_node = *panel_->LciaPreviewTree.Items[0];
    EXPECT_EQ(folder_node.Caption, "Impacts");
    ASSERT_EQ(folder_node.Children.size(), 1u);
    EXPECT_EQ(folder_node.Children[0]->Caption, "Climate change");
  }
  EXPECT_TRUE(panel_->LciaPreviewCheckEnabled);
  EXPECT_FALSE(panel_->LciaPreviewChecked);
  EXPECT_FALSE(panel_->LciaPreviewTreeEnabled);  // the preview is off
  // Refilling twice leaves one copy of the folder.
  control_->RefillSelectionPanel();
  EXPECT_EQ(panel_->LciaPreviewTree.Items.size(), 1u);

  control_->LCIAPreviewActive = true;
  control_->LCIAPreviewGUID = climate->GetGuid();
  control_->RefillSelectionPanel();
  EXPECT_TRUE(panel_->LciaPreviewChecked);
  EXPECT_TRUE(panel_->LciaPreviewTreeEnabled);
  EXPECT_EQ(panel_->LciaPreviewText, "Climate change");

  // Every refill makes the tree anew.
  panel_->SelectLciaPreview(*panel_->LciaPreviewTree.Items[0]);
  EXPECT_EQ(control_->LCIAPreviewGUID, impacts->GetGuid());
  EXPECT_EQ(panel_->LciaPreviewText, "Quantities\\Impacts");

  panel_->LciaPreviewClick(false);
  EXPECT_FALSE(control_->LCIAPreviewActive);
  EXPECT_FALSE(panel_->LciaPreviewTreeEnabled);
  panel_->LciaPreviewClick(true);
  EXPECT_TRUE(control_->LCIAPreviewActive);
  EXPECT_TRUE(panel_->LciaPreviewTreeEnabled);
}

// Without a preview folder the check box stays disabled and the tree with
// it, even while the plan control's preview is on.
TEST_F(SelectionPanelTest, WithoutPreviewFoldersThePreviewControlsStayDisabled) {
  panel_->LciaPreviewFolderGuids = {TGUID{}, NewGuid()};
  control_->LCIAPreviewActive = true;
  control_->RefillSelectionPanel();
  EXPECT_TRUE(panel_->LciaPreviewChecked);
  EXPECT_FALSE(panel_->LciaPreviewCheckEnabled);
  EXPECT_FALSE(panel_->LciaPreviewTreeEnabled);
  EXPECT_EQ(panel_->LciaPreviewText, "");
}

// The plan settings of the panel reach the store: the unit chosen for the
// plan's visible quantity reads back from the saved plan.
class SelectionPanelStoreTest : public test::UiPlanStoreTest {
 protected:
  void SetUp() override {
    test::UiPlanStoreTest::SetUp();
    kg_->AddSymbol("t", 0.001);
    plan_ = AddTwoBoxPlan();
    control_->LoadPlan(plan_, false);
    control_->AttachSelectionPanel(std::make_unique<TSelectionSupportFrame>(*control_));
    panel_ = control_->SelectionPanel();
  }

  TPlan2* plan_ = nullptr;
  TSelectionSupportFrame* panel_ = nullptr;
};

TEST_F(SelectionPanelStoreTest, TheChosenUnitOfTheVisibleQuantityIsSavedWithThePlan) {
  ASSERT_EQ(panel_->PlanQuantity.Items, (std::vector<std::string>{"Reference quantities", "Mass"}));
  EXPECT_TRUE(panel_->PlanUnit.Items.empty());
  panel_->PlanQuantity.Show(1);
  panel_->Apply();
  EXPECT_EQ(plan_->GetVisibleQuantity(), mass_);
  // The unit list follows the quantity now shown.
  ASSERT_EQ(panel_->PlanUnit.Items, (std::vector<std::string>{"kg", "t"}));
  EXPECT_EQ(panel_->PlanUnit.Text, "kg");

  panel_->PlanUnit.Show(1);
  control_->SetChange(false);
  panel_->Apply();
  EXPECT_EQ(plan_->GetVisibleUnitSymbol(), "t");
  EXPECT_TRUE(control_->GetChange());
  EXPECT_EQ(panel_->PlanUnit.Text, "t");

  plan_->SaveToDB(*store_);
  std::unique_ptr<TPlan2> read = test::ReadPlanFromStore(*store_, plan_->GetId());
  EXPECT_EQ(read->GetVisibleQuantity(), mass_);
  EXPECT_EQ(read->GetVisibleUnitSymbol(), "t");
}

// "Reference quantities" leaves the plan without a visible quantity, and no
// unit symbol is written then.
TEST_F(SelectionPanelStoreTest, NoUnitIsWrittenWithoutAVisibleQuantity) {
  plan_->SetVisibleQuantityUnitSymbol("t");
  panel_->PlanQuantity.Show(0);
  panel_->PlanUnit.Text = "kg";
  panel_->Apply();
  EXPECT_EQ(plan_->GetVisibleQuantity(), nullptr);
  EXPECT_EQ(plan_->GetVisibleQuantityUnitSymbol(), "t");
  EXPECT_EQ(plan_->GetVisibleUnitSymbol(), "");
}

// The completeness list holds the indicators of folder 900004 and an empty
// entry; choosing one sets the plan's indicator, the empty entry clears it,
// and the choice reaches the store.
TEST_F(SelectionPanelStoreTest, TheCompletenessListSetsAndClearsThePlansIndicator) {
  TKuvoType* indicators = AddFolder(900000, "Indicators");
  AddFolder(900004, "Completeness", indicators);
  auto indicator = [&](int32_t id, const std::string& name) {
    auto made = std::make_unique<TDQI>();
    made->SetId(id);
    made->SetTypeId(900004);
    made->SetName(name);
    return Insert(std::move(made));
  };
  indicator(21, "complete");
  TDQI* partial = indicator(22, "partial");
  control_->RefillSelectionPanel();
  EXPECT_EQ(panel_->PlanCompleteness.Items, (std::vector<std::string>{"complete", "partial", ""}));
  EXPECT_EQ(panel_->PlanCompleteness.ItemIndex, 2);  // no indicator yet
  EXPECT_TRUE(panel_->PlanCompletenessEnabled);

  panel_->PlanCompleteness.Show(1);
  control_->SetChange(false);
  panel_->Apply();
  EXPECT_EQ(plan_->FindQualityIndicator(), partial);
  EXPECT_TRUE(control_->GetChange());
  control_->RefillSelectionPanel();
  EXPECT_EQ(panel_->PlanCompleteness.ItemIndex, 1);
  plan_->SaveToDB(*store_);
  EXPECT_EQ(test::ReadPlanFromStore(*store_, plan_->GetId())->GetDQIId(), partial->GetId());

  panel_->PlanCompleteness.Show(2);
  panel_->Apply();
  EXPECT_EQ(plan_->GetDQIId(), 0);

  // A plan that cannot be edited offers the list disabled.
  control_->Editable = false;
  control_->RefillSelectionPanel();
  EXPECT_FALSE(panel_->PlanCompletenessEnabled);
}

}  // namespace
}  // namespace selection_panel_test
}  // namespace kuvo
