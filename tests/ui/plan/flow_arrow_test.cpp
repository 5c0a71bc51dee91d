// Flow-instance arrows: connecting boxes, the amounts and widths they show,
// lanes, and the route edits (snapping bends, grid steps, re-attached ends,
// boxes moving together).
#include <gtest/gtest.h>

#include "support/message_capture.h"
#include "ui_plan_fixture.h"

namespace kuvo {
namespace flow_arrow_test {
namespace {

bool IsOrthogonal(const TFlussInstanz& arrow) {
  for (int j = 0; j < arrow.StretchCount(); ++j) {
    const TFIStretch* s = arrow.GetStretch(j)->RouteStretch;
    if (s->StartPoint == nullptr || s->EndPoint == nullptr) return false;
    if (s->StartPoint->x != s->EndPoint->x && s->StartPoint->y != s->EndPoint->y) return false;
  }
  return true;
}

class FlowArrowTest : public test::UiPlanTest {
 protected:
  FlowArrowTest() {
    plan_ = AddPlan(1, "Arrows");
    mill_box_ = Instance(mill_, 100, 100, 1.0);
    press_box_ = Instance(press_, 400, 100, 2.5);
  }
  TBasicProcessInstance* Instance(TProcess* process, int32_t left, int32_t top, double scale) {
    TBasicProcessInstance* instance = AddInstance(*plan_, process, scale, true);
    instance->SetBox(left, top, left + 150, top + 42);
    return instance;
  }
  // Shows the plan and answers the arrow of its flow instance `index`.
  TFlussInstanz& Show(int index = 0) {
    control_->LoadPlan(plan_, false);
    return *control_->Arrows.at(index);
  }
  TFIPoint* Point(TFlowInstance& fi, int index) { return fi.GetPoint(index); }

  TPlan2* plan_ = nullptr;
  TBasicProcessInstance* mill_box_ = nullptr;
  TBasicProcessInstance* press_box_ = nullptr;
};

TEST_F(FlowArrowTest, ConnectingASourceAndASinkRoutesOrthogonallyFromSourceToSink) {
  control_->LoadPlan(plan_, false);
  TFlussInstanz* arrow = control_->AddArrow(steel_);
  ASSERT_TRUE(arrow->ConnectTo(control_->FindBox(mill_box_), 0));
  ASSERT_TRUE(arrow->ConnectTo(control_->FindBox(press_box_), 1));
  EXPECT_EQ(plan_->GetFlowInstanceCount(), 1);
  ASSERT_EQ(arrow->PointCount(), 2);
  EXPECT_EQ(arrow->GetPoint(0)->RoutePoint->PointType, TFIPointType::FISource);
  EXPECT_EQ(arrow->GetPoint(1)->RoutePoint->PointType, TFIPointType::FISink);
  EXPECT_EQ(arrow->GetPoint(0)->Box, control_->FindBox(mill_box_));
  EXPECT_TRUE(IsOrthogonal(*arrow));
  control_->RecomputeFlowWidths();
  for (int j = 0; j < arrow->StretchCount(); ++j) EXPECT_DOUBLE_EQ(arrow->GetStretch(j)->Width, 3.0);
  EXPECT_EQ(arrow->GetStretch(0)->Start->PointType, TFIPointType::FISource);
  EXPECT_EQ(arrow->GetPoint(-1), nullptr);
  EXPECT_EQ(arrow->GetPoint(2), nullptr);
  EXPECT_EQ(arrow->GetStretch(-1), nullptr);
  EXPECT_EQ(arrow->GetStretch(arrow->StretchCount()), nullptr);
}

TEST_F(FlowArrowTest, ShowingARouteStoredAgainstItsFlowChangesNothingStored) {
  // Stored sink first, the stretch from the sink to the source.
  TFlowInstance* fi = plan_->AddFlowInstance(std::make_unique<TFlowInstance>(plan_));
  fi->SetFlow(steel_);
  TFIPoint* sink = fi->AddPoint(400, 121, TFIPointType::FISink, press_box_);
  TFIPoint* source = fi->AddPoint(250, 121, TFIPointType::FISource, mill_box_);
  TFIStretch* stored = fi->AddStretch(sink, source);

  TFlussInstanz& arrow = Show();

  EXPECT_EQ(stored->StartPoint, sink);
  EXPECT_EQ(stored->EndPoint, source);
  EXPECT_EQ(arrow.GetStretch(0)->Start, source);  // shown as the flow runs
  EXPECT_EQ(arrow.GetStretch(0)->End, sink);
  EXPECT_FALSE(control_->GetChange());
}

TEST_F(FlowArrowTest, WidthsFollowTheAmountsTheBalanceAndTheShownQuantity) {
  TQuantity* volume = AddQuantity(2, "Volume", AddUnit(2, "Volume", "m3"));
  struct TCase {
    const char* what;
    double press_scale;
    bool broken;
    TQuantity* visible;
    double width;
  };
  const TCase cases[] = {
      {"balanced: 10 steel", 2.5, false, mass_, 10.0},
      {"unbalanced: nothing", 1.0, false, mass_, 0.0},
      {"unbalanced and broken: the smaller side", 1.0, true, mass_, 4.0},
      {"no visible quantity: plain", 2.5, false, nullptr, 3.0},
      {"no conversion into the shown quantity", 2.5, false, volume, 1.0},
  };
  for (const TCase& c : cases) {
    TFlowInstance* fi = plan_->NewFlowInstance(steel_, mill_box_, press_box_);
    press_box_->SetScale(c.press_scale);
    fi->SetBroken(c.broken);
    plan_->SetVisibleQuantity(c.visible);
    TFlussInstanz& arrow = Show();
    arrow.ComputeAmounts();
    ASSERT_EQ(arrow.StretchCount(), 1) << c.what;
    EXPECT_DOUBLE_EQ(arrow.GetStretch(0)->Width, c.width) << c.what;
    control_->LoadPlan(nullptr, false);
    plan_->DeleteFlowInstance(fi);
  }
}

TEST_F(FlowArrowTest, AnInnerPointPassesOnWhatEntersItAndReversesANegativeBalance) {
  // Mill (10) feeds the press (6) and a second press (4) through junction J;
  // the inner stretch to the second press's branch is stored against the flow.
  press_box_->SetScale(1.5);
  TBasicProcessInstance* second = Instance(press_, 400, 300, 1.0);
  TFlowInstance* fi = plan_->AddFlowInstance(std::make_unique<TFlowInstance>(plan_));
  fi->SetFlow(steel_);
  TFIPoint* s = fi->AddPoint(250, 121, TFIPointType::FISource, mill_box_);
  TFIPoint* j = fi->AddPoint(300, 121, TFIPointType::FIInner, nullptr);
  TFIPoint* k1 = fi->AddPoint(400, 121, TFIPointType::FISink, press_box_);
  TFIPoint* i = fi->AddPoint(300, 321, TFIPointType::FIInner, nullptr);
  TFIPoint* k2 = fi->AddPoint(400, 321, TFIPointType::FISink, second);
  fi->AddStretch(s, j);
  fi->AddStretch(j, k1);
  TFIStretch* against = fi->AddStretch(i, j);
  fi->AddStretch(i, k2);
  plan_->SetVisibleQuantity(mass_);

  TFlussInstanz& arrow = Show();
  arrow.ComputeAmounts();

  const double widths[] = {10.0, 6.0, 4.0, 4.0};
  for (int n = 0; n < 4; ++n) EXPECT_DOUBLE_EQ(arrow.GetStretch(n)->Width, widths[n]) << n;
  EXPECT_EQ(arrow.GetStretch(2)->Start, j);
  EXPECT_EQ(arrow.GetStretch(2)->End, i);
  EXPECT_EQ(against->StartPoint, i);  // stored as it was
  EXPECT_DOUBLE_EQ(control_->MaxFlowAmount, 10.0);
}

class FlowArrowRouteTest : public FlowArrowTest {
 protected:
  // Mill's point (250,121) → P1 (300,121) → P2 (300,200) → P3 (400,200) →
  // the press's point (400,300) on a press box at (350,300).
  FlowArrowRouteTest() {
    press_box_->SetBox(350, 300, 500, 342);
    fi_ = plan_->AddFlowInstance(std::make_unique<TFlowInstance>(plan_));
    fi_->SetFlow(steel_);
    TFIPoint* p[5] = {fi_->AddPoint(250, 121, TFIPointType::FISource, mill_box_),
                      fi_->AddPoint(300, 121, TFIPointType::FIInner, nullptr),
                      fi_->AddPoint(300, 200, TFIPointType::FIInner, nullptr),
                      fi_->AddPoint(400, 200, TFIPointType::FIInner, nullptr),
                      fi_->AddPoint(400, 300, TFIPointType::FISink, press_box_)};
    for (int n = 0; n < 4; ++n) fi_->AddStretch(p[n], p[n + 1]);
    grid_ = TKuvoSettings::Instance().PlanGridSize;
  }
  ~FlowArrowRouteTest() override { TKuvoSettings::Instance().PlanGridSize = grid_; }

  TFlussInstanz& Drag(int index, int32_t dx, int32_t dy) {
    TFlussInstanz& arrow = Show();
    arrow.Select();
    arrow.BeginPointDrag(index);
    arrow.DragPointBy(dx, dy);
    return arrow;
  }

  TFlowInstance* fi_ = nullptr;
  int32_t grid_ = 5;
};

TEST_F(FlowArrowRouteTest, ABendSnapsOntoAnInnerNeighbourAndKeepsItsDistanceFromABoxPoint) {
  Drag(2, 0, -70);  // 9 short of P1's row: onto it
  EXPECT_EQ(Point(*fi_, 2)->y, 121);
  EXPECT_EQ(Point(*fi_, 3)->y, 121);  // the horizontal neighbour follows
  control_->LoadPlan(nullptr, false);

  Point(*fi_, 2)->y = 200;
  Point(*fi_, 3)->y = 200;
  Drag(3, 0, 95);  // 5 short of the press's point: stops 12 before it
  EXPECT_EQ(Point(*fi_, 3)->y, 288);
}

TEST_F(FlowArrowRouteTest, ABendSplitsTheStretchUnderThePointerWithAJog) {
  TFlussInstanz& arrow = Show();
  arrow.Select();
  EXPECT_EQ(arrow.InsertBend(275, 160), nullptr);  // on no band
  TFIStretch* split = fi_->GetStretch(0);
  TzrPoint* bend = arrow.InsertBend(280, 122);  // on the first stretch, 1 below its lane
  ASSERT_NE(bend, nullptr);
  ASSERT_EQ(arrow.PointCount(), 7);
  ASSERT_EQ(arrow.StretchCount(), 6);
  const TFIPoint* a = arrow.GetPoint(5)->RoutePoint;
  EXPECT_EQ(bend, arrow.GetPoint(6));  // nearer the old end (300) than the start (250)
  EXPECT_EQ(TPoint({a->x, a->y}), TPoint({280, 121}));
  EXPECT_EQ(split->EndPoint, a);
  EXPECT_TRUE(arrow.GetStretch(4)->Vertical);  // the jog A→B crosses the stretch
  EXPECT_EQ(arrow.GetStretch(5)->RouteStretch->EndPoint, Point(*fi_, 1));
  EXPECT_EQ(arrow.HandleCount(), 7);
}

TEST_F(FlowArrowRouteTest, AGridStepMovesWhatTheGridAllowsAndKeepsTheRest) {
  TKuvoSettings::Instance().PlanGridSize = 10;
  TFlussInstanz& arrow = Drag(3, 27, 0);
  EXPECT_EQ(Point(*fi_, 3)->x, 420);
  EXPECT_EQ(Point(*fi_, 4)->x, 420);  // the vertical neighbour follows
  arrow.DragPointBy(3, 0);             // 7 kept + 3
  EXPECT_EQ(Point(*fi_, 3)->x, 430);
  arrow.EndPointDrag();
  EXPECT_TRUE(control_->GetChange());
  EXPECT_TRUE(arrow.Selected());
  EXPECT_EQ(arrow.DragPoint(), -1);
}

TEST_F(FlowArrowTest, AMovedBoxGetsOneNewEndAndBoxesMovingTogetherTakeTheRoute) {
  plan_->NewFlowInstance(steel_, mill_box_, press_box_);  // (250,121) → (400,121)
  TFlussInstanz& arrow = Show();
  TProzessInstanz* mill = control_->FindBox(mill_box_);
  TProzessInstanz* press = control_->FindBox(press_box_);

  mill->Select();
  press->Select();
  mill->BeginMove();
  press->BeginMove();
  mill->MoveOffset = {10, 20};
  press->MoveOffset = {10, 20};
  arrow.FollowBoxes();
  EXPECT_EQ(TPoint({arrow.GetPoint(0)->RoutePoint->x, arrow.GetPoint(0)->RoutePoint->y}), TPoint({260, 141}));
  EXPECT_EQ(arrow.PointCount(), 2);

  mill->MoveTo(110, 300);  // the box went on down; the route stayed
  arrow.ReattachEnds();
  ASSERT_EQ(arrow.PointCount(), 3);
  ASSERT_EQ(arrow.StretchCount(), 2);
  const TFIPoint* end = arrow.GetPoint(2)->RoutePoint;
  EXPECT_EQ(end->PointType, TFIPointType::FISource);
  EXPECT_EQ(end->ProcessInstance, mill_box_);
  EXPECT_EQ(TPoint({end->x, end->y}), TPoint({260, 300}));
  EXPECT_EQ(arrow.GetPoint(0)->RoutePoint->PointType, TFIPointType::FIInner);
  EXPECT_EQ(arrow.GetStretch(1)->Start, end);
}

TEST_F(FlowArrowTest, DraggingABoxTakesItsArrowsEndAlongOrthogonally) {
  plan_->NewFlowInstance(steel_, mill_box_, press_box_);
  TFlussInstanz& arrow = Show();
  TProzessInstanz* mill = control_->FindBox(mill_box_);
  const TShiftState left{.Left = true};
  mill->MouseDown(TMouseButton::Left, left, 10, 10);
  mill->MouseMove(left, 50, 210);
  mill->MouseUp(TMouseButton::Left, {}, 50, 210);

  EXPECT_EQ(mill_box_->GetLeft(), 140);
  EXPECT_EQ(mill_box_->GetTop(), 300);
  EXPECT_TRUE(control_->GetChange());
  EXPECT_TRUE(IsOrthogonal(arrow));
  const TFIPoint* source = nullptr;
  for (int i = 0; i < arrow.PointCount(); ++i)
    if (arrow.GetPoint(i)->RoutePoint->PointType == TFIPointType::FISource) source = arrow.GetPoint(i)->RoutePoint;
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->ProcessInstance, mill_box_);
  EXPECT_TRUE(source->x >= 140 && source->x <= 290 && source->y >= 300 && source->y <= 342)
      << source->x << "," << source->y;
}

TEST_F(FlowArrowTest, AConnectionClosingALoopOfVariableQuantitiesIsRefused) {
  steel_->MarkConversionDynamic(mass_);
  plan_->NewFlowInstance(steel_, mill_box_, press_box_);
  control_->LoadPlan(plan_, false);
  test::TMessageRecorder messages;
  TFlussInstanz* back = control_->AddArrow(steel_);
  ASSERT_TRUE(back->ConnectTo(control_->FindBox(press_box_), 0));
  EXPECT_FALSE(back->ConnectTo(control_->FindBox(mill_box_), 1));
  EXPECT_EQ(back->PointCount(), 1);
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_EQ(messages.texts.back(), "Variable flow quantities: Invalid cross reference!");

  TFlussInstanz* plain = control_->AddArrow(screws_);
  ASSERT_TRUE(plain->ConnectTo(control_->FindBox(press_box_), 0));
  EXPECT_TRUE(plain->ConnectTo(control_->FindBox(mill_box_), 1));
}

TEST_F(FlowArrowTest, LanesOfCollinearStretchesShareTheEdgeAwayFromTheBranch) {
  // A straight run along y = 121 through a junction at x = 300 where a branch
  // leaves downwards: 10 enter, 6 go on, 4 branch off.
  press_box_->SetScale(1.5);
  TBasicProcessInstance* second = Instance(press_, 250, 300, 1.0);
  TFlowInstance* fi = plan_->AddFlowInstance(std::make_unique<TFlowInstance>(plan_));
  fi->SetFlow(steel_);
  TFIPoint* s = fi->AddPoint(250, 121, TFIPointType::FISource, mill_box_);
  TFIPoint* j = fi->AddPoint(300, 121, TFIPointType::FIInner, nullptr);
  TFIPoint* k1 = fi->AddPoint(400, 121, TFIPointType::FISink, press_box_);
  TFIPoint* k2 = fi->AddPoint(300, 300, TFIPointType::FISink, second);
  fi->AddStretch(s, j);
  fi->AddStretch(j, k1);
  fi->AddStretch(j, k2);
  plan_->SetVisibleQuantity(mass_);
  plan_->SetMaxPixel(10);
  TFlussInstanz& arrow = Show();  // widths 10, 6, 4
  // The narrowest (the branch, width 4) is laid out first at x = 300; the
  // continuation (6) lines up with the entering stretch (10) on the top edge,
  // away from the branch below: e(10) = 4, e(6) = 2.
  EXPECT_EQ(arrow.GetStretch(2)->Lane, 300);
  EXPECT_EQ(arrow.GetStretch(0)->Lane - 4, arrow.GetStretch(1)->Lane - 2);
}

}  // namespace
}  // namespace flow_arrow_test
}  // namespace kuvo
