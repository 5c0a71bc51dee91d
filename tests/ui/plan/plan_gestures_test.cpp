// The plan editor's gestures driven through the input router as a window
// would drive them (view pixels of the plan control): rubber band, moving,
// resizing, connecting, deleting, the double-click, and what a plan that
// cannot be edited still allows.
#include <gtest/gtest.h>

#include <string>

#include "foundation/messages.h"
#include "model/params/formula_token.h"
#include "model/params/object_parameter.h"
#include "model/plans/flow_instance.h"
#include "ui/plan/plan_gestures.h"
#include "support/temp_store.h"
#include "ui_plan_fixture.h"

namespace kuvo {
namespace plan_gestures_test {
namespace {

constexpr TShiftState kNoKeys{};
constexpr TShiftState kLeftDown{false, false, false, true, false};

class PlanGesturesTest : public test::UiPlanTest {
 protected:
  void SetUp() override {
    plan_ = AddTwoBoxPlan();
    control_->LoadPlan(plan_, true);
    mill_box_ = control_->FindBox(plan_->GetProcessInstance(0));
    press_box_ = control_->FindBox(plan_->GetProcessInstance(1));
  }

  void Click(int32_t x, int32_t y) {
    router_.MouseDown(TMouseButton::Left, kNoKeys, x, y);
    router_.MouseUp(TMouseButton::Left, kNoKeys, x, y);
  }
  // Press at `from`, move in two steps to `to`, release there.
  void Drag(TPoint from, TPoint to) {
    router_.MouseDown(TMouseButton::Left, kNoKeys, from.X, from.Y);
    router_.MouseMove(kLeftDown, (from.X + to.X) / 2, (from.Y + to.Y) / 2);
    router_.MouseMove(kLeftDown, to.X, to.Y);
    router_.MouseUp(TMouseButton::Left, kNoKeys, to.X, to.Y);
  }
  bool IsSelected(const TKuvoPlanControl* box) const { return box->Selected(); }
  const TFIPoint* PointOf(const TFlowInstance& flow_instance, const TBasicProcessInstance* instance) const {
    for (int p = 0; p < flow_instance.GetPointCount(); ++p)
      if (flow_instance.GetPoint(p)->ProcessInstance == instance) return flow_instance.GetPoint(p);
    return nullptr;
  }

  TPlan2* plan_ = nullptr;
  TProzessInstanz* mill_box_ = nullptr;
  TProzessInstanz* press_box_ = nullptr;
  TPlanGestures router_{*control_};
};

// Only boxes that lie entirely inside the band are selected, whichever
// corner the band was started from.
TEST_F(PlanGesturesTest, ARubberBandFromEitherDirectionSelectsOnlyBoxesEntirelyInside) {
  struct TCase {
    TPoint from;
    TPoint to;
    bool mill;
    bool press;
  };
  const TCase cases[] = {
      {{90, 90}, {260, 150}, true, false},   // around the mill
      {{260, 150}, {90, 90}, true, false},   // the same band drawn the other way
      {{90, 150}, {260, 90}, true, false},   // and from the lower left
      {{90, 90}, {450, 150}, true, false},   // the press only half inside
      {{560, 160}, {90, 90}, true, true},    // both, drawn from the lower right
      {{110, 90}, {560, 160}, false, true},  // the mill's left edge outside
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.from.X) + "," + std::to_string(c.from.Y));
    control_->DeselectAll();
    router_.MouseDown(TMouseButton::Left, kNoKeys, c.from.X, c.from.Y);
    EXPECT_TRUE(router_.RubberBandActive());
    EXPECT_TRUE(router_.DragOverlay());
    router_.MouseMove(kLeftDown, c.to.X, c.to.Y);
    router_.MouseUp(TMouseButton::Left, kNoKeys, c.to.X, c.to.Y);
    EXPECT_FALSE(router_.RubberBandActive());
    EXPECT_FALSE(router_.DragOverlay());
    EXPECT_EQ(mill_box_->Selected(), c.mill);
    EXPECT_EQ(press_box_->Selected(), c.press);
  }
  EXPECT_FALSE(control_->GetChange());
}

// The selection panel and other listeners hear of a band's selection once,
// however many boxes it takes.
TEST_F(PlanGesturesTest, ARubberBandTellsItsSelectionOnce) {
  int notices = 0;
  control_->OnSelectionChanged = [&notices] { ++notices; };
  router_.MouseDown(TMouseButton::Left, kNoKeys, 560, 160);
  notices = 0;  // the mouse-down cleared the selection
  router_.MouseUp(TMouseButton::Left, kNoKeys, 90, 90);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(control_->GetSelectionList().size(), 2u);
}

TEST_F(PlanGesturesTest, AClickOnTheBackgroundClearsTheSelectionAndAClickOnABoxSelectsIt) {
  Click(120, 110);
  EXPECT_TRUE(mill_box_->Selected());
  Click(700, 600);
  EXPECT_FALSE(mill_box_->Selected());
  EXPECT_TRUE(control_->GetSelectionList().empty());
}

// The band starts with the mouse-down itself: nothing else runs in between
// that could end or change the gesture.
TEST_F(PlanGesturesTest, TheRubberBandStartsAtTheMouseDownItself) {
  int repaints = 0;
  router_.OnOverlayChanged = [&repaints] { ++repaints; };
  router_.MouseDown(TMouseButton::Left, kNoKeys, 90, 90);
  EXPECT_TRUE(router_.RubberBandActive());
  EXPECT_EQ(router_.BandOrigin().X, 90);
  EXPECT_EQ(router_.BandEnd().X, 90);
  EXPECT_EQ(repaints, 1);
  router_.MouseMove(kLeftDown, -20, 300);  // the end never leaves the plan
  EXPECT_EQ(router_.BandEnd().X, 0);
  EXPECT_EQ(router_.BandEnd().Y, 300);
  router_.MouseUp(TMouseButton::Left, kNoKeys, -20, 300);
}

// Moving one box of an arrow moves that arrow's end with it; moving all the
// boxes of an arrow moves its whole route.
TEST_F(PlanGesturesTest, MovingABoxMovesItsArrowsEndAndMovingAllItsBoxesTheWholeRoute) {
  TFlowInstance& link = *plan_->GetFlowInstance(0);
  TBasicProcessInstance* mill = plan_->GetProcessInstance(0);
  TBasicProcessInstance* press = plan_->GetProcessInstance(1);
  const TFIPoint press_end = *PointOf(link, press);

  Click(150, 110);
  Drag({150, 110}, {200, 210});

  EXPECT_EQ(mill->GetLeft(), 150);
  EXPECT_EQ(mill->GetTop(), 200);
  EXPECT_EQ(mill->GetRight(), 300);
  EXPECT_EQ(mill_box_->Left, 150);
  const TFIPoint* mill_end = PointOf(link, mill);
  ASSERT_NE(mill_end, nullptr);
  EXPECT_TRUE(mill_end->x >= 150 && mill_end->x <= 300 && mill_end->y >= 200 && mill_end->y <= 242);
  EXPECT_EQ(PointOf(link, press)->x, press_end.x);  // the other end stays
  EXPECT_EQ(PointOf(link, press)->y, press_end.y);
  EXPECT_TRUE(control_->GetChange());

  // Both boxes selected: the route moves as a whole, bends and all.
  std::vector<TPoint> before;
  for (int p = 0; p < link.GetPointCount(); ++p) before.push_back({link.GetPoint(p)->x, link.GetPoint(p)->y});
  router_.MouseDown(TMouseButton::Left, kNoKeys, 50, 50);
  router_.MouseUp(TMouseButton::Left, kNoKeys, 600, 300);
  ASSERT_TRUE(mill_box_->Selected() && press_box_->Selected());
  Drag({450, 110}, {470, 140});
  ASSERT_EQ(link.GetPointCount(), static_cast<int>(before.size()));
  for (int p = 0; p < link.GetPointCount(); ++p) {
    EXPECT_EQ(link.GetPoint(p)->x, before[static_cast<size_t>(p)].X + 20);
    EXPECT_EQ(link.GetPoint(p)->y, before[static_cast<size_t>(p)].Y + 30);
  }
}

TEST_F(PlanGesturesTest, ResizingThroughAHandleStopsAtTheMinimumSize) {
  Click(150, 110);
  TAnfasser* corner = mill_box_->GetHandle(8);  // bottom right
  ASSERT_NE(corner, nullptr);
  Drag({corner->X(), corner->Y()}, {corner->X() - 400, corner->Y() - 300});
  TBasicProcessInstance* mill = plan_->GetProcessInstance(0);
  EXPECT_EQ(mill->GetLeft(), 100);  // the opposite corner stays
  EXPECT_EQ(mill->GetTop(), 100);
  EXPECT_EQ(mill->GetRight() - mill->GetLeft(), 15);
  EXPECT_EQ(mill->GetBottom() - mill->GetTop(), 15);
  EXPECT_TRUE(control_->GetChange());
}

// Dragging the press's input handle onto the mill makes the mill the source
// of the one flow they can share; the plan is calculated again.
class PlanConnectTest : public test::UiPlanTest {
 protected:
  void SetUp() override {
    plan_ = AddPlan(1, "Unwired");
    AddInstance(*plan_, mill_)->SetBox(100, 100, 250, 142);
    AddInstance(*plan_, press_)->SetBox(400, 100, 550, 142);
    control_->LoadPlan(plan_, true);
    mill_box_ = control_->FindBox(plan_->GetProcessInstance(0));
    press_box_ = control_->FindBox(plan_->GetProcessInstance(1));
  }
  // From a box's connection handle (input: its left one) to a point.
  void Connect(TProzessInstanz* box, bool input, TPoint to) {
    router_.MouseDown(TMouseButton::Left, kNoKeys, box->Left + box->Width / 2, box->Top + 5);
    router_.MouseUp(TMouseButton::Left, kNoKeys, box->Left + box->Width / 2, box->Top + 5);
    const TVerbindAnfasser* handle = input ? box->InputHandle() : box->OutputHandle();
    ASSERT_NE(handle, nullptr);
    const TPoint from{handle->Left + 2, handle->Top + 10};
    router_.MouseDown(TMouseButton::Left, kNoKeys, from.X, from.Y);
    EXPECT_TRUE(router_.Connecting());
    router_.MouseMove(kLeftDown, to.X, to.Y);
    EXPECT_EQ(router_.ConnectEnd().X, to.X);
    router_.MouseUp(TMouseButton::Left, kNoKeys, to.X, to.Y);
    EXPECT_FALSE(router_.Connecting());
  }

  TPlan2* plan_ = nullptr;
  TProzessInstanz* mill_box_ = nullptr;
  TProzessInstanz* press_box_ = nullptr;
  TPlanGestures router_{*control_};
};

TEST_F(PlanConnectTest, DraggingTheInputHandleOntoABoxMakesThatBoxTheSource) {
  test::TAnsweringUI messages;
  TScopedService<IKuvoMessageUI> registered(MessageUISlot(), &messages);
  Connect(press_box_, true, {150, 120});

  ASSERT_EQ(plan_->GetFlowInstanceCount(), 1);
  ASSERT_EQ(control_->Arrows.size(), 1u);
  TFlowInstance& link = *plan_->GetFlowInstance(0);
  EXPECT_EQ(link.GetFlow(), steel_);
  EXPECT_TRUE(link.IsConnected(plan_->GetProcessInstance(0), false));
  EXPECT_TRUE(link.IsConnected(plan_->GetProcessInstance(1), true));
  EXPECT_NEAR(plan_->GetProcessInstance(1)->GetScale(), 2.5, 1e-12);  // recalculated: 10 steel / 4
  EXPECT_TRUE(control_->GetChange());
  EXPECT_TRUE(messages.Texts.empty());

  // The same two boxes again, from the mill's output handle: the flow is
  // carried already and the processes mark one exchange each.
  Connect(mill_box_, false, {450, 120});
  EXPECT_EQ(plan_->GetFlowInstanceCount(), 1);
  ASSERT_EQ(messages.Texts.size(), 1u);
  EXPECT_EQ(messages.Texts[0], "No connection possible!");
}

TEST_F(PlanConnectTest, AnEndOfLifeBoxInTheWrongRoleIsRefused) {
  TBasicProcessInstance* rest = AddInstance(*plan_, nullptr);
  rest->SetEndOfLifeType(kEndOfLifeRest);
  rest->SetBox(100, 300, 250, 342);
  control_->LoadPlan(plan_, false);
  press_box_ = control_->FindBox(plan_->GetProcessInstance(1));
  test::TAnsweringUI messages;
  TScopedService<IKuvoMessageUI> registered(MessageUISlot(), &messages);

  Connect(press_box_, true, {150, 320});  // the rest placeholder as source

  EXPECT_EQ(plan_->GetFlowInstanceCount(), 0);
  ASSERT_EQ(messages.Texts.size(), 1u);
  EXPECT_EQ(messages.Texts[0], "No connection possible!");
  EXPECT_FALSE(control_->GetChange());
}

// A flow that neither box has as a valuable exchange (a secondary output
// taken as a secondary input) is connected all the same, and the user is told.
TEST_F(PlanConnectTest, AWasteFlowIsConnectedAndNamed) {
  TFlow* slag = AddFlow(3, "Slag", mass_);
  TProcess* furnace = AddProcess(4, "Furnace");
  AddExchange(*furnace, false, *slag, 3.0, 2);
  TProcess* dump = AddProcess(5, "Dump");
  AddExchange(*dump, true, *slag, 1.0, 2);
  TPlan2* plan = AddPlan(2, "Waste");
  AddInstance(*plan, furnace)->SetBox(100, 100, 250, 142);
  AddInstance(*plan, dump)->SetBox(400, 100, 550, 142);
  control_->LoadPlan(plan, true);
  test::TAnsweringUI messages;
  TScopedService<IKuvoMessageUI> registered(MessageUISlot(), &messages);

  Connect(control_->FindBox(plan->GetProcessInstance(0)), false, {450, 120});

  ASSERT_EQ(plan->GetFlowInstanceCount(), 1);
  EXPECT_EQ(plan->GetFlowInstance(0)->GetFlow(), slag);
  ASSERT_EQ(messages.Texts.size(), 1u);
  EXPECT_EQ(messages.Texts[0], "Waste flow " + slag->GetDisplayNameWithType() + " was connected!");
  EXPECT_TRUE(control_->GetChange());
}

// Deleting a box that 17 formulas refer to lists 15 of them and "...";
// declining deletes nothing, accepting deletes the box and its arrow.
TEST_F(PlanGesturesTest, DeletingABoxThatManyFormulasNeedListsFifteenAndAsks) {
  TBasicProcessInstance* mill = plan_->GetProcessInstance(0);
  for (int i = 0; i < 17; ++i) {
    TObjectParameter& p = AddParameter(*plan_, "p" + std::to_string(i), 1.0);
    p.SetFormula(std::make_unique<TKuvoTokenVar>("rate", mill));
  }
  Click(150, 110);
  test::TAnsweringUI messages;
  messages.Script = {IDNO, IDYES};
  TScopedService<IKuvoMessageUI> registered(MessageUISlot(), &messages);

  router_.KeyUp(VK_DELETE);
  ASSERT_EQ(messages.Texts.size(), 1u);
  const std::string& text = messages.Texts[0];
  EXPECT_EQ(text.rfind("ATTENTION: Following formulas will be lost when deleting:\r\n", 0), 0u);
  size_t lines = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 17u);  // the heading, 15 formulas and "..."
  EXPECT_NE(text.find("\r\n...\r\nWould you like to continue anyway?"), std::string::npos);
  EXPECT_EQ(plan_->GetProcessInstanceCount(), 2);
  EXPECT_EQ(plan_->GetFlowInstanceCount(), 1);
  EXPECT_FALSE(control_->GetChange());

  router_.KeyUp(VK_DELETE);
  EXPECT_EQ(plan_->GetProcessInstanceCount(), 1);
  EXPECT_EQ(plan_->GetFlowInstanceCount(), 0);  // the arrow cannot exist without its source
  EXPECT_TRUE(control_->Arrows.empty());
  EXPECT_TRUE(control_->GetChange());
}

// Without Editable nothing but selecting happens: no move, resize,
// connection, rename or deletion starts.
TEST_F(PlanGesturesTest, APlanThatCannotBeEditedOnlySelects) {
  control_->Editable = false;
  TBasicProcessInstance* mill = plan_->GetProcessInstance(0);
  const int32_t tops = mill->GetTop();

  Click(150, 110);
  EXPECT_TRUE(mill_box_->Selected());
  Drag({150, 110}, {250, 250});  // move
  TAnfasser* corner = mill_box_->GetHandle(8);
  ASSERT_NE(corner, nullptr);
  Drag({corner->X(), corner->Y()}, {corner->X() + 50, corner->Y() + 50});  // resize
  const TVerbindAnfasser* input = press_box_->InputHandle();
  EXPECT_EQ(input, nullptr);
  Click(450, 110);
  input = press_box_->InputHandle();
  ASSERT_NE(input, nullptr);
  Drag({input->Left + 2, input->Top + 10}, {150, 120});  // connect
  EXPECT_FALSE(router_.Connecting());
  Click(10, 10);  // the caption
  EXPECT_FALSE(control_->CaptionEdit().Visible);
  Click(150, 110);
  router_.KeyUp(VK_DELETE);

  EXPECT_EQ(mill->GetTop(), tops);
  EXPECT_EQ(mill->GetRight() - mill->GetLeft(), 150);
  EXPECT_EQ(plan_->GetProcessInstanceCount(), 2);
  EXPECT_EQ(plan_->GetFlowInstanceCount(), 1);
  EXPECT_FALSE(control_->GetChange());
  // The band still selects.
  Drag({90, 90}, {560, 160});
  EXPECT_TRUE(mill_box_->Selected() && press_box_->Selected());
  EXPECT_FALSE(router_.DragOver(10, 10));
}

TEST_F(PlanGesturesTest, ADoubleClickOnABoxMakesTheNextMouseDownDoNothing) {
  Click(150, 110);
  router_.DblClick(kNoKeys, 150, 110);
  EXPECT_TRUE(IgnoreNextMouseDown);
  router_.MouseDown(TMouseButton::Left, kNoKeys, 150, 110);
  EXPECT_FALSE(IgnoreNextMouseDown);
  router_.MouseMove(kLeftDown, 250, 250);
  router_.MouseUp(TMouseButton::Left, kNoKeys, 250, 250);
  EXPECT_EQ(plan_->GetProcessInstance(0)->GetLeft(), 100);  // the ignored press moved nothing
}

TEST_F(PlanGesturesTest, AClickOnTheCaptionOpensTheCaptionEditor) {
  Click(10, 10);
  EXPECT_TRUE(control_->CaptionEdit().Visible);
  EXPECT_EQ(control_->CaptionEdit().Text, "Two boxes");
}

TEST_F(PlanGesturesTest, ADoubleClickOnAnArrowSelectsItAloneAndTheNextMouseDownDoesNothing) {
  const int32_t y = plan_->GetFlowInstance(0)->GetPoint(0)->y;
  Click(320, y);
  EXPECT_EQ(control_->HitArrow, control_->Arrows[0].get());
  router_.DblClick(kNoKeys, 320, y);
  EXPECT_TRUE(control_->Arrows[0]->Selected());
  EXPECT_EQ(control_->GetSelectionList().size(), 1u);
  EXPECT_TRUE(IgnoreNextMouseDown);
  router_.MouseDown(TMouseButton::Left, kNoKeys, 320, y);
  EXPECT_FALSE(IgnoreNextMouseDown);
  router_.MouseUp(TMouseButton::Left, kNoKeys, 320, y);
  EXPECT_EQ(plan_->GetFlowInstance(0)->GetPointCount(), 2);  // no bend was inserted
}

}  // namespace
}  // namespace plan_gestures_test
}  // namespace kuvo

namespace kuvo {
namespace plan_gestures_test {
namespace {

// Edits made through the gestures reach the store: the plan saved after a
// move and a new connection reads back with the moved box and the arrow.
class PlanGestureStoreTest : public test::UiPlanStoreTest {};

TEST_F(PlanGestureStoreTest, AnEditedPlanSavedThroughTheStoreReadsBackAsEdited) {
  TPlan2* plan = AddPlan(1, "Unwired");
  AddInstance(*plan, mill_)->SetBox(100, 100, 250, 142);
  AddInstance(*plan, press_)->SetBox(400, 100, 550, 142);
  control_->LoadPlan(plan, true);
  TPlanGestures router(*control_);
  TProzessInstanz* press = control_->FindBox(plan->GetProcessInstance(1));
  // Select the press, drag its input handle onto the mill, then move the mill.
  router.MouseDown(TMouseButton::Left, kNoKeys, 450, 110);
  router.MouseUp(TMouseButton::Left, kNoKeys, 450, 110);
  const TVerbindAnfasser* input = press->InputHandle();
  ASSERT_NE(input, nullptr);
  router.MouseDown(TMouseButton::Left, kNoKeys, input->Left + 2, input->Top + 10);
  router.MouseMove(kLeftDown, 150, 120);
  router.MouseUp(TMouseButton::Left, kNoKeys, 150, 120);
  router.MouseDown(TMouseButton::Left, kNoKeys, 150, 110);
  router.MouseUp(TMouseButton::Left, kNoKeys, 150, 110);
  router.MouseDown(TMouseButton::Left, kNoKeys, 150, 110);
  router.MouseMove(kLeftDown, 170, 160);
  router.MouseMove(kLeftDown, 200, 210);
  router.MouseUp(TMouseButton::Left, kNoKeys, 200, 210);
  ASSERT_TRUE(control_->GetChange());

  plan->SaveToDB(*store_);
  std::unique_ptr<TPlan2> read = test::ReadPlanFromStore(*store_, plan->GetId());

  ASSERT_EQ(read->GetProcessInstanceCount(), 2);
  EXPECT_EQ(read->GetProcessInstance(0)->GetLeft(), 150);
  EXPECT_EQ(read->GetProcessInstance(0)->GetTop(), 200);
  ASSERT_EQ(read->GetFlowInstanceCount(), 1);
  const TFlowInstance& link = *read->GetFlowInstance(0);
  EXPECT_EQ(link.GetFlow(), steel_);
  EXPECT_TRUE(link.IsConnected(read->GetProcessInstance(0), false));
  EXPECT_TRUE(link.IsConnected(read->GetProcessInstance(1), true));
  ASSERT_EQ(link.GetPointCount(), plan->GetFlowInstance(0)->GetPointCount());
  for (int p = 0; p < link.GetPointCount(); ++p) {
    EXPECT_EQ(link.GetPoint(p)->x, plan->GetFlowInstance(0)->GetPoint(p)->x);
    EXPECT_EQ(link.GetPoint(p)->y, plan->GetFlowInstance(0)->GetPoint(p)->y);
  }
  read->Calculate();
  EXPECT_NEAR(read->GetProcessInstance(1)->GetScale(), 2.5, 1e-12);
}

}  // namespace
}  // namespace plan_gestures_test
}  // namespace kuvo
