// The used-objects metrics of a plan walk: counts by kind with repetitions,
// used objects once, nesting depth, parameters of the first plan and of
// instances at any depth, and the share of the cache's plans and processes.
#include <gtest/gtest.h>

#include "model/plans/plan_comment.h"
#include "model/plans/plan_visitors.h"
#include "plan_fixture.h"
#include "support/error_text.h"

namespace kuvo {
namespace plan_visitors_test {
namespace {

class PlanVisitorsTest : public test::PlanCacheTest {
 protected:
  TUsedObjectsMetrics Walk(TPlan2& plan) {
    plan.Accept(calculator_.AsVisitor());
    return calculator_.getUsedObjectsMetrics();
  }
  TUsedObjectsMetricsCalculator calculator_;
};

TEST_F(PlanVisitorsTest, InstancesOfOneProcessCountEachButUseItOnce) {
  TProcess* boiler = AddProcess(1, "Boiler");
  TPlan2* plan = AddPlan(10, "Heat");
  for (int i = 0; i < 3; ++i) AddInstance(*plan, boiler);
  plan->AddComment(std::make_unique<TComment>(plan));
  const TUsedObjectsMetrics metrics = Walk(*plan);
  EXPECT_EQ(metrics.ProcessCount, 3);
  EXPECT_EQ(metrics.SubPlanCount, 0);
  EXPECT_EQ(metrics.MaxLevel, 0);
  // One process used of one plan and one process.
  EXPECT_DOUBLE_EQ(metrics.PercentageOfDBUsed, 50.0);
}

TEST_F(PlanVisitorsTest, ASubPlanIsWalkedOneLevelDeeperAndOnlyItsInstanceParametersCount) {
  TProcess* boiler = AddProcess(1, "Boiler");
  AddParameter(*boiler, "eta", 0.9);
  TPlan2* inner = AddPlan(10, "Inner");
  AddParameter(*inner, "own", 1.0);  // counted as the outer instance's parameter, not as the sub-plan's
  AddInstance(*inner, boiler)->SetInstanceParameterValue("eta", 0.8);
  AddInstance(*inner, boiler);
  TPlan2* outer = AddPlan(11, "Outer");
  AddParameter(*outer, "free", 2.0);
  AddInstance(*outer, inner);
  const TUsedObjectsMetrics metrics = Walk(*outer);
  EXPECT_EQ(metrics.SubPlanCount, 1);
  EXPECT_EQ(metrics.ProcessCount, 2);
  EXPECT_EQ(metrics.MaxLevel, 1);
  // "free" of the outer plan, "own" of its instance, "eta" of the two inner instances.
  EXPECT_EQ(metrics.ParameterCount, 4);
  EXPECT_EQ(metrics.FreeParameterCount, 4);
  EXPECT_EQ(calculator_.GetLevel(), 0u);
}

TEST_F(PlanVisitorsTest, SevenUsedOfFortyIsSeventeenAndAHalfPercent) {
  EXPECT_DOUBLE_EQ(calculator_.getUsedObjectsMetrics().PercentageOfDBUsed, 0.0);  // nothing cached
  TPlan2* plan = AddPlan(100, "All");
  for (int32_t id = 1; id <= 39; ++id) {
    TProcess* process = AddProcess(id, "P" + std::to_string(id));
    if (id <= 7) AddInstance(*plan, process);
  }
  EXPECT_DOUBLE_EQ(Walk(*plan).PercentageOfDBUsed, 17.5);
  // A second walk adds to the counts, not to the used objects.
  const TUsedObjectsMetrics again = Walk(*plan);
  EXPECT_EQ(again.ProcessCount, 14);
  EXPECT_DOUBLE_EQ(again.PercentageOfDBUsed, 17.5);
}

TEST_F(PlanVisitorsTest, TheBaseVisitorRefusesANilElement) {
  EXPECT_EQ(test::ErrorText([&] { calculator_.Process(static_cast<IChangeTrackedObj*>(nullptr)); }),
            "Argument aDataObject (nil) may not be nil");
}

}  // namespace
}  // namespace plan_visitors_test
}  // namespace kuvo
