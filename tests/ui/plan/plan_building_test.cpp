// Building a plan by code through the plan control without any window: boxes
// placed where the caller says, flows routed orthogonally between them, the
// plan handed back whole and scaled by its own calculation; showing a second
// plan leaves the first one as it was.
#include <gtest/gtest.h>

#include "ui_plan_fixture.h"

namespace kuvo {
namespace plan_building_test {
namespace {

class PlanBuildingTest : public test::UiPlanTest {};

// Walks the route from the source point along the stretches; true when it
// reaches the sink point and every stretch is horizontal or vertical.
bool RoutedOrthogonally(const TFlowInstance& fi, const TBasicProcessInstance* from, const TBasicProcessInstance* to) {
  const TFIPoint* at = nullptr;
  for (int i = 0; i < fi.GetPointCount(); ++i)
    if (fi.GetPoint(i)->PointType == TFIPointType::FISource && fi.GetPoint(i)->ProcessInstance == from)
      at = fi.GetPoint(i);
  for (int steps = 0; at != nullptr && steps <= fi.GetStretchCount(); ++steps) {
    if (at->PointType == TFIPointType::FISink) return at->ProcessInstance == to;
    const TFIPoint* next = nullptr;
    for (int j = 0; j < fi.GetStretchCount(); ++j) {
      const TFIStretch* s = fi.GetStretch(j);
      if (s->StartPoint != at || s->EndPoint == nullptr) continue;
      if (s->StartPoint->x != s->EndPoint->x && s->StartPoint->y != s->EndPoint->y) return false;
      next = s->EndPoint;
    }
    at = next;
  }
  return false;
}

TEST_F(PlanBuildingTest, ThreeInstancesAndTwoFlowsBuiltByCodeGiveAWholeScaledPlan) {
  std::unique_ptr<TPlan2> plan;
  {
    TPlan control;  // never shown
    control.LoadPlan(std::make_unique<TPlan2>(), true);
    control.SetCaption("Screw chain");
    TProzessInstanz* mill = control.AddProcessBox(mill_, 100, 100);
    TProzessInstanz* press = control.AddProcessBox(press_, 400, 250);
    TProzessInstanz* shop = control.AddProcessBox(shop_, 700, 100);
    shop->BasicPI()->SetFixed(true);
    TFlussInstanz* steel = control.AddArrow(steel_);
    ASSERT_TRUE(steel->ConnectTo(mill, 0));
    ASSERT_TRUE(steel->ConnectTo(press, 1));
    TFlussInstanz* screws = control.AddArrow(screws_);
    ASSERT_TRUE(screws->ConnectTo(press, 0));
    ASSERT_TRUE(screws->ConnectTo(shop, 1));
    EXPECT_FALSE(control.GetChange());
    plan = control.ReleasePlan();
  }
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->GetName(), "Screw chain");
  ASSERT_EQ(plan->GetProcessInstanceCount(), 3);
  ASSERT_EQ(plan->GetFlowInstanceCount(), 2);

  struct TExpected {
    TProcess* process;
    int32_t left, top, right, bottom;
    double scale;  // shop fixed at 1 takes 1 screw; press makes 2 per unit from 4 steel; mill makes 10
  };
  const TExpected expected[] = {
      {mill_, 100, 100, 250, 142, 0.2}, {press_, 400, 250, 550, 292, 0.5}, {shop_, 700, 100, 850, 142, 1.0}};
  plan->Calculate();
  for (int i = 0; i < 3; ++i) {
    const TBasicProcessInstance* instance = plan->GetProcessInstance(i);
    const TExpected& e = expected[i];
    EXPECT_EQ(instance->GetReferencedObject(), e.process) << i;
    EXPECT_EQ(TRect({instance->GetLeft(), instance->GetTop(), instance->GetRight(), instance->GetBottom()}),
              TRect({e.left, e.top, e.right, e.bottom}))
        << i;
    EXPECT_NEAR(instance->GetScale(), e.scale, 1e-12) << i;
  }
  const TFlowInstance* steel = plan->GetFlowInstance(0);
  const TFlowInstance* screws = plan->GetFlowInstance(1);
  EXPECT_EQ(steel->GetFlow(), steel_);
  EXPECT_TRUE(RoutedOrthogonally(*steel, plan->GetProcessInstance(0), plan->GetProcessInstance(1)));
  EXPECT_TRUE(RoutedOrthogonally(*screws, plan->GetProcessInstance(1), plan->GetProcessInstance(2)));
  EXPECT_GT(steel->GetStretchCount(), 1);  // the press sits lower: the route bends
  EXPECT_NEAR(steel->GetCarriedAmount(), 2.0, 1e-12);
  EXPECT_NEAR(screws->GetCarriedAmount(), 1.0, 1e-12);
}

TEST_F(PlanBuildingTest, ShowingASecondPlanKeepsTheFirstPlansObjectsAndRoutes) {
  TPlan2* first = AddPlan(1, "First");
  TPlan2* second = AddPlan(2, "Second");
  control_->LoadPlan(first, false);
  TProzessInstanz* mill = control_->AddProcessBox(mill_, 100, 100);
  TProzessInstanz* press = control_->AddProcessBox(press_, 400, 250);
  TFlussInstanz* arrow = control_->AddArrow(steel_);
  arrow->ConnectTo(mill, 0);
  arrow->ConnectTo(press, 1);
  TBasicProcessInstance* mill_instance = mill->BasicPI();
  TFlowInstance* fi = arrow->FlowInstance();
  std::vector<TPoint> route;
  for (int i = 0; i < fi->GetPointCount(); ++i) route.push_back({fi->GetPoint(i)->x, fi->GetPoint(i)->y});

  control_->LoadPlan(second, true);
  control_->AddProcessBox(shop_, 10, 10);

  ASSERT_EQ(first->GetProcessInstanceCount(), 2);
  EXPECT_EQ(first->GetProcessInstance(0), mill_instance);
  ASSERT_EQ(first->GetFlowInstanceCount(), 1);
  EXPECT_EQ(first->GetFlowInstance(0), fi);
  ASSERT_EQ(fi->GetPointCount(), static_cast<int>(route.size()));
  for (int i = 0; i < fi->GetPointCount(); ++i)
    EXPECT_EQ(TPoint({fi->GetPoint(i)->x, fi->GetPoint(i)->y}), route[i]) << i;
  EXPECT_EQ(second->GetProcessInstanceCount(), 1);
}

}  // namespace
}  // namespace plan_building_test
}  // namespace kuvo
