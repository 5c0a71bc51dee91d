// Flow instances: orthogonal routes when instances are connected and
// disconnected, the amounts at their ends, and their stream, JSON, copy and
// comparison forms.
#include <gtest/gtest.h>

#include "foundation/json_adapter.h"
#include "model/core/change_report.h"
#include "plan_fixture.h"

namespace kuvo {
namespace flow_instance_test {
namespace {

class FlowInstanceTest : public test::PlanCacheTest {
 protected:
  FlowInstanceTest() {
    steel_ = AddFlow(1, "Steel", mass_);
    mill_ = AddProcess(1, "Mill");
    AddExchange(*mill_, false, *steel_, 10.0);
    user_ = AddProcess(2, "User");
    AddExchange(*user_, true, *steel_, 4.0);
    plan_ = AddPlan(1, "Plan");
  }

  TBasicProcessInstance* Box(TProcess* process, int32_t left, int32_t top) {
    TBasicProcessInstance* instance = AddInstance(*plan_, process, 1.0, true);
    instance->SetBox(left, top, left + 150, top + 42);
    return instance;
  }
  TFlowInstance* NewLink() {
    TFlowInstance* link = plan_->AddFlowInstance(std::make_unique<TFlowInstance>(plan_));
    link->SetFlow(steel_);
    return link;
  }
  static std::string Stretch(const TFIStretch* s) {
    auto text = [](const TFIPoint* p) {
      return p == nullptr ? std::string("nil") : "(" + std::to_string(p->x) + "," + std::to_string(p->y) + ")";
    };
    return text(s->StartPoint) + "-" + text(s->EndPoint);
  }

  TFlow* steel_ = nullptr;
  TProcess* mill_ = nullptr;
  TProcess* user_ = nullptr;
  TPlan2* plan_ = nullptr;
};

TEST_F(FlowInstanceTest, ASourceOnAnEmptyRouteGivesAHalfStretch) {
  TFlowInstance* link = NewLink();
  EXPECT_FALSE(link->Connect(Box(mill_, 100, 100), TFIPointType::FIInner, false, false));
  ASSERT_TRUE(link->Connect(plan_->GetProcessInstance(0), TFIPointType::FISource, false, false));
  ASSERT_EQ(link->GetPointCount(), 1);
  ASSERT_EQ(link->GetStretchCount(), 1);
  EXPECT_EQ(Stretch(link->GetStretch(0)), "(175,121)-nil");
}

TEST_F(FlowInstanceTest, BoxesOverlappingHorizontallyAreJoinedByOneVerticalStretchAtTheOverlapsMiddle) {
  TBasicProcessInstance* mill = Box(mill_, 100, 100);
  TBasicProcessInstance* user = Box(user_, 200, 300);
  TFlowInstance* link = NewLink();
  link->Connect(mill, TFIPointType::FISource, false, false);
  link->Connect(user, TFIPointType::FISink, false, false);
  // x ranges 100..250 and 200..350 overlap in 200..250.
  ASSERT_EQ(link->GetStretchCount(), 1);
  EXPECT_EQ(Stretch(link->GetStretch(0)), "(225,142)-(225,300)");
}

TEST_F(FlowInstanceTest, BoxesAtOneHeightAreJoinedByOneHorizontalStretchBetweenFacingEdges) {
  TBasicProcessInstance* mill = Box(mill_, 100, 100);
  TBasicProcessInstance* user = Box(user_, 400, 100);
  TFlowInstance* link = plan_->NewFlowInstance(steel_, mill, user);
  ASSERT_EQ(link->GetStretchCount(), 1);
  EXPECT_EQ(Stretch(link->GetStretch(0)), "(250,121)-(400,121)");
}

struct TBendCase {
  TFIPoint p;
  int e;
  TFIPoint q;
  int n;
  int bends;
};

TEST(FlowInstanceBends, CountBends) {
  const TBendCase cases[] = {
      {{0, 100}, 0, {0, 0}, 0, 0},  // one vertical line, free sides
      {{0, 100}, 1, {0, 0}, 4, 0},  // up from the lower point, in from below
      {{0, 100}, 1, {0, 0}, 1, 2},  // up and in from above
      {{0, 0}, 0, {50, 50}, 0, 1},  // a corner
      {{0, 0}, 3, {50, 50}, 0, 1},  // right, then down
      {{0, 0}, 2, {50, 0}, 0, 3},   // leaving away from the target
      {{0, 0}, 3, {50, 50}, 3, 2},  // right and in from the right
      {{0, 0}, 3, {50, 0}, 2, 0},   // straight across
  };
  for (const TBendCase& c : cases)
    EXPECT_EQ(TFlowInstance::CountBends(c.p, c.e, c.q, c.n), c.bends)
        << c.p.x << "," << c.p.y << " side " << c.e << " to " << c.q.x << "," << c.q.y << " side " << c.n;
}

TEST_F(FlowInstanceTest, AThirdInstanceJoinsAtAJunctionAndDisconnectingItMergesTheRouteAgain) {
  TBasicProcessInstance* mill = Box(mill_, 100, 100);
  TBasicProcessInstance* user = Box(user_, 100, 400);
  TBasicProcessInstance* other = Box(user_, 400, 250);
  TFlowInstance* link = plan_->NewFlowInstance(steel_, mill, user);
  ASSERT_EQ(link->GetStretchCount(), 1);
  EXPECT_EQ(Stretch(link->GetStretch(0)), "(175,142)-(175,400)");
  ASSERT_TRUE(link->Connect(other, TFIPointType::FISink, false, false));
  // The junction splits the vertical stretch 25 pixels below the source point
  // (its reference), there being at least 50 pixels to the far end.
  EXPECT_EQ(link->GetSinkCount(), 2);
  bool junction = false;
  for (int i = 0; i < link->GetPointCount(); ++i) {
    const TFIPoint* p = link->GetPoint(i);
    if (p->PointType == TFIPointType::FIInner && p->x == 175 && p->y == 167) junction = true;
  }
  std::string all;
  for (int i = 0; i < link->GetStretchCount(); ++i) all += Stretch(link->GetStretch(i)) + " ";
  EXPECT_TRUE(junction) << all;
  for (int i = 0; i < link->GetStretchCount(); ++i) {
    const TFIStretch* s = link->GetStretch(i);
    ASSERT_TRUE(s->StartPoint != nullptr && s->EndPoint != nullptr);
    EXPECT_TRUE(s->StartPoint->x == s->EndPoint->x || s->StartPoint->y == s->EndPoint->y) << Stretch(s);
  }
  ASSERT_TRUE(link->Disconnect(other));
  EXPECT_EQ(link->GetPointCount(), 2);
  ASSERT_EQ(link->GetStretchCount(), 1);
  EXPECT_EQ(Stretch(link->GetStretch(0)), "(175,142)-(175,400)");
  // The only sink stays.
  EXPECT_FALSE(link->Disconnect(user));
  EXPECT_EQ(link->GetPointCount(), 2);
}

TEST_F(FlowInstanceTest, DeletingAnInstanceFreesAFlowInstanceLeftWithoutSinkAndKeepsOneWithOthers) {
  TBasicProcessInstance* mill = Box(mill_, 100, 100);
  TBasicProcessInstance* user = Box(user_, 100, 400);
  TBasicProcessInstance* other = Box(user_, 400, 400);
  TFlowInstance* link = plan_->NewFlowInstance(steel_, mill, user);
  link->Connect(other, TFIPointType::FISink, false, false);
  plan_->DeleteProcessInstance(other);
  ASSERT_EQ(plan_->GetFlowInstanceCount(), 1);
  EXPECT_EQ(link->GetSinkCount(), 1);
  plan_->DeleteProcessInstance(user);
  EXPECT_EQ(plan_->GetFlowInstanceCount(), 0);
}

TEST_F(FlowInstanceTest, CarriedAmountAndSurplus) {
  TBasicProcessInstance* mill = Box(mill_, 100, 100);
  TProcess* small = AddProcess(3, "Small user");
  AddExchange(*small, true, *steel_, 3.0);
  TFlowInstance* link = plan_->NewFlowInstance(steel_, mill, Box(user_, 100, 300));
  link->Connect(Box(small, 300, 300), TFIPointType::FISink, false, false);
  EXPECT_DOUBLE_EQ(link->GetCarriedAmount(), 7.0);
  EXPECT_DOUBLE_EQ(link->GetSurplus(), 3.0);
  EXPECT_DOUBLE_EQ(link->GetQuantityFactor(mass_), 1.0);
  EXPECT_DOUBLE_EQ(NewLink()->GetCarriedAmount(), 0.0);
}

TEST_F(FlowInstanceTest, StreamJsonCopyAndComparison) {
  auto lone = std::make_unique<TFlowInstance>(plan_);
  lone->SetInstanceId(4);
  lone->AddPoint(10, 20, TFIPointType::FIInner, nullptr);
  const std::vector<std::string> lines = test::InstanceStreamLines(*lone);
  EXPECT_EQ(lines, (std::vector<std::string>{"4", "16711680,0,-1", "1", "10,20,-1,2", "0"}));

  const std::string json = TFlowInstance(plan_).ToJSONObject()->AsJSON();
  EXPECT_EQ(json,
            "{\"instanceId\":-1,\"color\":16711680,\"broken\":false,"
            "\"flow-ref\":\"{00000000-0000-0000-0000-000000000000}\",\"points\":[],\"streches\":[]}");

  TFlowInstance* link = plan_->NewFlowInstance(steel_, Box(mill_, 100, 100), Box(user_, 100, 300));
  const std::vector<std::string> written = test::InstanceStreamLines(*link);
  TFlowInstance read(plan_);
  test::ReadInstance(read, written);
  EXPECT_EQ(read.GetFlow(), steel_);
  EXPECT_EQ(test::InstanceStreamLines(read), written);

  // A copy into another plan keeps only the instances that plan has.
  TPlan2* other = AddPlan(2, "Other");
  TFlowInstance copy(other);
  copy.Assign(link);
  EXPECT_EQ(copy.GetPointCount(), 2);
  EXPECT_EQ(copy.GetPoint(0)->ProcessInstance, nullptr);

  TKuvoChangeReport report;
  TFlowInstance edited(plan_);
  edited.Assign(link);
  edited.SetBroken(true);
  edited.CompareTo(*link, report);
  EXPECT_TRUE(report.FDataChanged);
  ASSERT_EQ(report.GetDetails().Count(), 1);
  EXPECT_EQ(report.GetDetails()[0].GetOldValue(), "Broken");
}

}  // namespace
}  // namespace flow_instance_test
}  // namespace kuvo
