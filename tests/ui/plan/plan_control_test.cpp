// The plan control: who owns the shown plan, loading and clearing, building a
// plan by code without a window, the extent, the change flag and the
// selection bookkeeping.
#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/messages.h"
#include "model/params/formula_token.h"
#include "model/params/object_parameter.h"
#include "model/plans/plan_comment.h"
#include "ui_plan_fixture.h"

namespace kuvo {
namespace plan_control_test {
namespace {

class PlanControlTest : public test::UiPlanTest {};

TEST_F(PlanControlTest, LoadingAPlanShowsItsInstancesAndPlacedCommentsAndLeavesItUnchanged) {
  TPlan2* plan = AddTwoBoxPlan();
  TComment* placed = plan->AddComment(std::make_unique<TComment>(plan));
  TComment* unplaced = plan->AddComment(std::make_unique<TComment>(plan));
  unplaced->SetBox(-1, -1, -1, -1);
  int changes = 0;
  control_->OnChanged = [&changes] { ++changes; };

  control_->LoadPlan(plan, true);

  EXPECT_EQ(control_->BasicP(), plan);
  EXPECT_FALSE(control_->OwnsPlan());
  ASSERT_EQ(control_->ElementCount(), 3);  // two boxes, then the placed comment
  EXPECT_EQ(control_->FindBox(plan->GetProcessInstance(1))->Left, 400);
  EXPECT_EQ(dynamic_cast<TKommentar*>(control_->GetElement(2))->BasicC(), placed);
  EXPECT_EQ(control_->Arrows.size(), 1u);
  EXPECT_EQ(control_->GetCaption(), "Two boxes");
  EXPECT_NEAR(plan->GetProcessInstance(1)->GetScale(), 2.5, 1e-12);  // calculated: 10 steel / 4
  EXPECT_FALSE(control_->GetChange());
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(unplaced->IsUnplaced());
  EXPECT_EQ(plan->GetCommentCount(), 2);
}

TEST_F(PlanControlTest, LoadingASecondPlanKeepsEveryObjectOfTheFirst) {
  TPlan2* first = AddTwoBoxPlan();
  TPlan2* second = AddPlan(2, "Second");
  control_->LoadPlan(first, false);
  TBasicProcessInstance* mill = first->GetProcessInstance(0);
  TFlowInstance* link = first->GetFlowInstance(0);

  control_->LoadPlan(second, false);

  EXPECT_EQ(control_->BasicP(), second);
  EXPECT_EQ(control_->ElementCount(), 0);
  EXPECT_TRUE(control_->Arrows.empty());
  ASSERT_EQ(first->GetProcessInstanceCount(), 2);
  EXPECT_EQ(first->GetProcessInstance(0), mill);
  ASSERT_EQ(first->GetFlowInstanceCount(), 1);
  EXPECT_EQ(first->GetFlowInstance(0), link);
  EXPECT_EQ(link->GetPointCount(), 2);
  control_.reset();  // a borrowed plan outlives the control
  EXPECT_EQ(first->GetProcessInstanceCount(), 2);
  EXPECT_EQ(second->GetName(), "Second");
}

TEST_F(PlanControlTest, AHandedOverPlanIsFreedOnceWhateverEndsTheControl) {
  // Each road ends with the plan freed exactly once (the sanitizers watch).
  {
    TPlan control;
    control.LoadPlan(std::make_unique<TPlan2>(), true);
    control.AddProcessBox(mill_, 100, 100);
    EXPECT_TRUE(control.OwnsPlan());
  }
  {
    TPlan control;
    control.LoadPlan(std::make_unique<TPlan2>(), false);
    control.LoadPlan(std::make_unique<TPlan2>(), false);  // frees the first
    control.LoadPlan(control.BasicP(), false);            // the same plan stays the control's
    EXPECT_TRUE(control.OwnsPlan());
    control.LoadPlan(nullptr, false);  // frees the second
    EXPECT_EQ(control.BasicP(), nullptr);
  }
  TPlan control;
  control.LoadPlan(std::make_unique<TPlan2>(), false);
  control.AddProcessBox(mill_, 100, 100);
  std::unique_ptr<TPlan2> plan = control.ReleasePlan();
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(control.BasicP(), nullptr);
  EXPECT_FALSE(control.OwnsPlan());
  EXPECT_EQ(plan->GetProcessInstanceCount(), 1);
  EXPECT_EQ(control.ReleasePlan(), nullptr);
}

TEST_F(PlanControlTest, ALoadThatFailsHalfWayLeavesNothingHalfShown) {
  TPlan2* borrowed = AddTwoBoxPlan();
  control_->OnChanged = [] { throw std::runtime_error("refused"); };

  EXPECT_THROW(control_->LoadPlan(borrowed, false), std::runtime_error);
  EXPECT_EQ(control_->BasicP(), nullptr);
  EXPECT_EQ(control_->ElementCount(), 0);
  EXPECT_TRUE(control_->Arrows.empty());
  EXPECT_EQ(borrowed->GetProcessInstanceCount(), 2);  // the plan's objects stay
  EXPECT_EQ(borrowed->GetFlowInstanceCount(), 1);

  // A plan handed over is freed (the sanitizers see no leak and no second free).
  auto owned = std::make_unique<TPlan2>();
  owned->NewProcessInstance(mill_);
  EXPECT_THROW(control_->LoadPlan(std::move(owned), false), std::runtime_error);
  EXPECT_EQ(control_->BasicP(), nullptr);
  EXPECT_FALSE(control_->OwnsPlan());
  EXPECT_EQ(control_->ElementCount(), 0);
}

TEST_F(PlanControlTest, ClearingWithoutKeepingInstancesTakesThemOutOfThePlan) {
  TPlan2* plan = AddTwoBoxPlan();
  plan->AddComment(std::make_unique<TComment>(plan));
  control_->LoadPlan(plan, false);
  control_->ClearPlan();
  EXPECT_EQ(control_->BasicP(), plan);
  EXPECT_EQ(plan->GetProcessInstanceCount(), 0);
  EXPECT_EQ(plan->GetFlowInstanceCount(), 0);
  EXPECT_EQ(plan->GetCommentCount(), 0);
}

TEST_F(PlanControlTest, TheControlGrowsToThePlanAndNeverShrinks) {
  TPlan2* plan = AddTwoBoxPlan();
  plan->GetProcessInstance(1)->SetBox(1400, 900, 1550, 1242);
  control_->LoadPlan(plan, false);
  int32_t max_x = 0;
  int32_t max_y = 0;
  control_->GetExtent(max_x, max_y);
  EXPECT_EQ(max_x, 1550);
  EXPECT_EQ(max_y, 1242);
  EXPECT_EQ(control_->Width, 1560);
  EXPECT_EQ(control_->Height, 1252);

  TPlan2* small = AddPlan(2, "Small");
  control_->LoadPlan(small, false);
  EXPECT_EQ(control_->Width, 1560);
  control_->GetExtent(max_x, max_y);
  EXPECT_EQ(max_x, 178);  // the subtitle: 33 characters 9 pixels high, 3/5 as wide
}

TEST_F(PlanControlTest, WithoutAnythingToCarryTheWidthFactorIsTheLimit) {
  TPlan2* plan = AddPlan(1, "Empty");
  control_->LoadPlan(plan, false);
  EXPECT_DOUBLE_EQ(control_->FlowWidthFactor, 3.0);
  plan->SetVisibleQuantity(mass_);
  plan->SetMaxPixel(12);
  control_->RecomputeFlowWidths();
  EXPECT_DOUBLE_EQ(control_->FlowWidthFactor, 12.0);
}

TEST_F(PlanControlTest, ChangeAlwaysNotifiesAndSelectionNotifiesOnlyRealChanges) {
  int changes = 0;
  int selections = 0;
  control_->OnChanged = [&changes] { ++changes; };
  control_->OnSelectionChanged = [&selections] { ++selections; };
  control_->SetChange(false);
  control_->SetChange(false);
  EXPECT_EQ(changes, 2);

  RPlanSelection a;
  RPlanSelection b;
  control_->AddSelection(&a);
  control_->AddSelection(&a);
  EXPECT_EQ(control_->GetSelectionList().size(), 1u);
  EXPECT_EQ(selections, 1);
  control_->RemoveSelection(&b);
  EXPECT_EQ(selections, 1);
  control_->BeginSelectionUpdate();
  control_->AddSelection(&b);
  control_->RemoveSelection(&a);
  control_->EndSelectionUpdate();
  control_->EndSelectionUpdate();  // never below 0
  EXPECT_EQ(selections, 1);
  EXPECT_EQ(control_->GetSelectionList(), TSelectionList{&b});
  control_->RemoveSelection(&b);
  EXPECT_EQ(selections, 2);
}

TEST_F(PlanControlTest, ThePlanIsRenamedInPlaceAndEscapeRestoresTheName) {
  TPlan2* plan = AddTwoBoxPlan();
  control_->LoadPlan(plan, false);
  TCaptionEdit& edit = control_->CaptionEdit();
  EXPECT_EQ(edit.Text, "Two boxes");
  EXPECT_FALSE(edit.Visible);

  control_->ShowCaptionEditor();
  EXPECT_TRUE(edit.Visible);
  edit.Text = "Typed";
  control_->CaptionEditKeyPress(27);
  EXPECT_EQ(edit.Text, "Two boxes");
  control_->CaptionEditKeyPress(13);
  EXPECT_FALSE(control_->GetChange());  // nothing changed
  EXPECT_FALSE(edit.Visible);

  control_->ShowCaptionEditor();
  edit.Text = "Renamed";
  control_->CaptionEditKeyPress(13);
  EXPECT_EQ(plan->GetName(), "Renamed");
  EXPECT_TRUE(control_->GetChange());

  control_->Editable = false;
  control_->ShowCaptionEditor();
  EXPECT_FALSE(edit.Focused);
}

TEST_F(PlanControlTest, AZeroGridSizeSnapsAsOne) {
  struct TCase {
    int32_t grid;
    int32_t value;
    bool suspended;
    int32_t snapped;
  };
  const TCase cases[] = {{5, 13, false, 10}, {5, -13, false, -10}, {10, 27, false, 20},
                         {5, 13, true, 13},  {0, 13, false, 13},   {-3, 7, false, 7}};
  const int32_t saved = TKuvoSettings::Instance().PlanGridSize;
  for (const TCase& c : cases) {
    TKuvoSettings::Instance().PlanGridSize = c.grid;
    EXPECT_EQ(SnapToGrid(c.value, c.suspended), c.snapped) << c.grid << " " << c.value;
  }
  TKuvoSettings::Instance().PlanGridSize = saved;
}

}  // namespace
}  // namespace plan_control_test
}  // namespace kuvo

namespace kuvo {
namespace plan_control_test {
namespace {

// Two mills feed one press through one arrow. Deleting a mill keeps the
// arrow with the other mill; deleting the press takes the arrow along, since
// it cannot exist without its only sink. Only the Delete key on an editable
// plan deletes.
TEST_F(PlanControlTest, TheDeleteKeyDeletesTheSelectionAndTheArrowsThatNeedIt) {
  control_->LoadPlan(std::make_unique<TPlan2>(), true);
  TPlan2* plan = control_->BasicP();
  TProzessInstanz* first = control_->AddProcessBox(mill_, 100, 100);
  TProzessInstanz* second = control_->AddProcessBox(mill_, 100, 300);
  TProzessInstanz* press = control_->AddProcessBox(press_, 400, 100);
  TFlussInstanz* arrow = control_->AddArrow(steel_);
  arrow->ConnectTo(first, 0);
  arrow->ConnectTo(second, 0);
  arrow->ConnectTo(press, 1);
  TKommentar* note = TKommentar::Create(*control_, nullptr);
  TComment* comment = note->BasicC();
  TBasicProcessInstance* second_instance = second->BasicPI();
  TFlowInstance* flow_instance = arrow->FlowInstance();
  std::vector<TInstanceObject*> deleted;
  control_->OnDeletingInstance = [&](TInstanceObject* object) { deleted.push_back(object); };

  second->Select();
  control_->Editable = false;
  second->KeyUp(46);
  control_->Editable = true;
  second->KeyUp(45);
  EXPECT_EQ(control_->ElementCount(), 4);
  EXPECT_FALSE(control_->GetChange());

  second->KeyUp(46);
  EXPECT_EQ(deleted, std::vector<TInstanceObject*>{second_instance});
  EXPECT_EQ(control_->ElementCount(), 3);
  EXPECT_EQ(plan->GetProcessInstanceCount(), 2);
  ASSERT_EQ(control_->Arrows.size(), 1u);
  EXPECT_FALSE(flow_instance->IsConnected(second_instance, false));
  EXPECT_TRUE(flow_instance->IsConnected(first->BasicPI(), false));
  EXPECT_TRUE(control_->GetChange());
  EXPECT_TRUE(control_->GetSelectionList().empty());

  deleted.clear();
  TBasicProcessInstance* press_instance = press->BasicPI();
  press->Select();
  note->Select();
  control_->KeyUp(46);
  EXPECT_EQ(deleted, (std::vector<TInstanceObject*>{flow_instance, press_instance, comment}));
  EXPECT_TRUE(control_->Arrows.empty());
  EXPECT_EQ(plan->GetFlowInstanceCount(), 0);
  EXPECT_EQ(plan->GetProcessInstanceCount(), 1);
  EXPECT_EQ(plan->GetCommentCount(), 0);
  ASSERT_EQ(control_->ElementCount(), 1);
  EXPECT_EQ(control_->GetElement(0), first);
}

// A formula of the plan refers to the selected box's instance: the user is
// asked first; No deletes nothing, Yes drops the formula with the box.
TEST_F(PlanControlTest, DeletingABoxThatFormulasNeedAsksFirst) {
  control_->LoadPlan(std::make_unique<TPlan2>(), true);
  TPlan2* plan = control_->BasicP();
  plan->SetName("Works");
  TProzessInstanz* mill = control_->AddProcessBox(mill_, 100, 100);
  TObjectParameter& p = AddParameter(*plan, "p", 1.0);
  p.SetFormula(std::make_unique<TKuvoTokenVar>("rate", mill->BasicPI()));
  const std::string formula = p.GetFormula()->GetText();
  mill->Select();

  test::TAnsweringUI no(IDNO);
  {
    TScopedService<IKuvoMessageUI> registered(MessageUISlot(), &no);
    control_->KeyUp(46);
  }
  ASSERT_EQ(no.Texts.size(), 1u);
  EXPECT_EQ(no.Texts[0], "ATTENTION: Following formulas will be lost when deleting:\r\nWorks: p = " + formula +
                             "\r\nWould you like to continue anyway?");
  EXPECT_EQ(control_->ElementCount(), 1);
  EXPECT_NE(p.GetFormula(), nullptr);
  EXPECT_FALSE(control_->GetChange());

  test::TAnsweringUI yes(IDYES);
  {
    TScopedService<IKuvoMessageUI> registered(MessageUISlot(), &yes);
    control_->KeyUp(46);
  }
  EXPECT_EQ(yes.Texts.size(), 1u);
  EXPECT_EQ(control_->ElementCount(), 0);
  EXPECT_EQ(plan->GetProcessInstanceCount(), 0);
  EXPECT_EQ(p.GetFormula(), nullptr);
}

// Deleting never scrolls the plan: whatever the toolkit does to the scroll
// box on the way, both positions are back when the deletion ends.
TEST_F(PlanControlTest, DeletingKeepsTheScrollPositions) {
  test::TFakeScrollBox scroll;
  control_->LoadPlan(std::make_unique<TPlan2>(), true);
  control_->ScrollBox = &scroll;
  TProzessInstanz* mill = control_->AddProcessBox(mill_, 100, 100);
  control_->OnDeletingInstance = [&scroll](TInstanceObject*) { scroll.SetScrollPosition(0, 0); };
  mill->Select();
  control_->DeleteSelection();
  EXPECT_EQ(control_->ElementCount(), 0);
  EXPECT_EQ(scroll.X, 30);
  EXPECT_EQ(scroll.Y, 40);
  control_->ScrollBox = nullptr;
}

}  // namespace
}  // namespace plan_control_test
}  // namespace kuvo
