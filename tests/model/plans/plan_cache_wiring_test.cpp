// Plans at the process-wide caches, against the real classes: the model of
// plan_model.zrm loaded through TObjCache counts the plans' users, a change
// reaches the plans that contain the changed plan or process, and the
// temporary-object cache redirects a sub-plan instance whose values deviate
// to a kept copy that calculates, shares it with an instance of equal
// values and lets go of it again.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "plan_fixture.h"
#include "foundation/service_slot.h"
#include "model/cache/obj_cache.h"
#include "model/cache/temp_obj_cache.h"
#include "model/core/application_controller.h"
#include "model/core/change_report.h"
#include "model/core/folder.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/core/register_core_classes.h"
#include "model/flows/register_flow_classes.h"
#include "model/flows/weighting_set.h"
#include "model/params/register_params_classes.h"
#include "model/plans/p2p_history.h"
#include "model/plans/plan.h"
#include "model/plans/register_plan_classes.h"
#include "model/processes/register_process_classes.h"
#include "support/message_capture.h"
#include "support/model_file.h"

namespace kuvo {
namespace plan_cache_wiring_test {
namespace {

constexpr const char* kModelFile = "model/plans/plan_model.zrm";

class PlanCacheWiringTest : public test::ModelFileTest {
 protected:
  void SetUp() override {
    test::ModelFileTest::SetUp();
    test::RegisterPlanModelClasses();
    reader_.Load(cache_, kModelFile);
    for (int32_t id = 1; id <= 4; ++id) Plan(id)->Calculate();
  }
  void TearDown() override {
    SetTempObjCache(nullptr);
    test::ModelFileTest::TearDown();
  }

  TPlan2* Plan(int32_t id) { return dynamic_cast<TPlan2*>(cache_.GetObjectById(id, Ord(TObjectType::Plan))); }
  // Every instance up to date, as after a scenario's recalculation.
  void MarkAllCurrent() {
    for (int32_t id = 1; id <= 4; ++id)
      for (int i = 0; i < Plan(id)->GetProcessInstanceCount(); ++i) {
        Plan(id)->GetProcessInstance(i)->SetCalculationState(kInstanceStateCurrent);
        Plan(id)->GetProcessInstance(i)->SetFlowState(kInstanceStateCurrent);
      }
  }
  bool Outdated(TPlan2* plan) { return !plan->HasCurrentInstances(); }
  double Co2Total(TPlan2* plan) {
    bool failure = false;
    IDataObject* co2 = cache_.GetObjectById(4, Ord(TObjectType::Flow));
    IDataObject* mass = cache_.GetObjectById(1, Ord(TObjectType::Quantity));
    const double total = plan->GetFlowTotal(co2, mass, nullptr, kTotalBoth, false, failure);
    EXPECT_FALSE(failure);
    return total;
  }

  TObjCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
  test::TScopedMessageLog log_;
};

TEST_F(PlanCacheWiringTest, TheCacheAndTheInstancesCountThePlansUsers) {
  // The cache holds every plan once; plan 1 is also the sub-plan of plan 3.
  EXPECT_EQ(Plan(1)->GetUseCount(), 2);
  for (int32_t id : {2, 3, 4}) EXPECT_EQ(Plan(id)->GetUseCount(), 1) << id;

  TBasicProcessInstance* extra = Plan(4)->NewProcessInstance(Plan(1));
  EXPECT_EQ(Plan(1)->GetUseCount(), 3);
  Plan(4)->DeleteProcessInstance(extra);
  EXPECT_EQ(Plan(1)->GetUseCount(), 2);
}

TEST_F(PlanCacheWiringTest, AChangeReachesThePlansThatContainTheChangedObject) {
  // A change of the chain's parameters: the chain and the plan that holds
  // it as a sub-plan are outdated, the others stay current.
  MarkAllCurrent();
  Plan(1)->SetParameterValue("grid", 3.0);
  cache_.PropagateObjectChange(Plan(1));
  EXPECT_TRUE(Outdated(Plan(1)));
  EXPECT_TRUE(Outdated(Plan(3)));
  EXPECT_FALSE(Outdated(Plan(2)));
  EXPECT_FALSE(Outdated(Plan(4)));

  MarkAllCurrent();
  // The steel mill is used by the chain (so by plan 3 too) and by the loop,
  // not by the allocation plan.
  cache_.PropagateObjectChange(cache_.GetObjectById(2, Ord(TObjectType::Process)));
  EXPECT_TRUE(Outdated(Plan(1)));
  EXPECT_TRUE(Outdated(Plan(3)));
  EXPECT_TRUE(Outdated(Plan(4)));
  EXPECT_FALSE(Outdated(Plan(2)));
}

TEST_F(PlanCacheWiringTest, AKeptCopyOfASubPlanServesTheInstancesWithItsValues) {
  TPlan2* chain = Plan(1);
  TPlan2* user = Plan(3);
  const double expected_co2 = Co2Total(user);
  TBasicProcessInstance* instance = user->GetProcessInstance(0);
  ASSERT_EQ(instance->GetSubPlan(), chain);
  ASSERT_TRUE(instance->HasDeviatingParameters());  // grid 2 against the chain's 1

  TTempObjCache temp(&cache_, false);
  SetTempObjCache(&temp);
  temp.SetActive(true);
  // A second instance with the same values, and one with other values.
  TBasicProcessInstance* twin = user->NewProcessInstance(chain);
  twin->SetInstanceParameterValue("grid", 2.0);
  TBasicProcessInstance* other = user->NewProcessInstance(chain);
  other->SetInstanceParameterValue("grid", 5.0);
  EXPECT_EQ(chain->GetUseCount(), 4);

  user->UpdateParameterStates();
  user->EvaluateParameters();

  TPlan2* copy = instance->GetSubPlan();
  ASSERT_NE(copy, chain);
  EXPECT_EQ(copy->GetId(), chain->GetId());
  EXPECT_TRUE(temp.Contains(copy));
  EXPECT_DOUBLE_EQ(copy->GetParameterValue("grid"), 2.0);
  EXPECT_DOUBLE_EQ(chain->GetParameterValue("grid"), 1.0);
  EXPECT_EQ(twin->GetSubPlan(), copy);
  ASSERT_NE(other->GetSubPlan(), chain);
  EXPECT_NE(other->GetSubPlan(), copy);
  EXPECT_DOUBLE_EQ(other->GetSubPlan()->GetParameterValue("grid"), 5.0);
  EXPECT_EQ(copy->GetUseCount(), 2);
  EXPECT_EQ(chain->GetUseCount(), 1);  // the cache alone

  // The copy calculated: the user plan solves as with the chain itself.
  user->DeleteProcessInstance(twin);
  user->DeleteProcessInstance(other);
  EXPECT_EQ(copy->GetUseCount(), 1);
  user->Calculate();
  EXPECT_DOUBLE_EQ(instance->GetScale(), 2.0);
  EXPECT_NEAR(Co2Total(user), expected_co2, 1e-9 * expected_co2);

  // Back to the cached plan: the copies that nothing uses any more go.
  temp.RestoreCachedSubPlans(user);
  EXPECT_EQ(instance->GetSubPlan(), chain);
  EXPECT_EQ(chain->GetUseCount(), 2);
  temp.FreeUnusedPlans();
  EXPECT_EQ(temp.GetTypeList(200000)->Count(), 0);
  temp.SetActive(false);
  user->Calculate();
  EXPECT_NEAR(Co2Total(user), expected_co2, 1e-9 * expected_co2);
}

TEST_F(PlanCacheWiringTest, ClearingTheTemporaryCacheGivesBackThePlanUsesOfItsCopies) {
  TPlan2* chain = Plan(1);
  ASSERT_EQ(chain->GetUseCount(), 2);
  TTempObjCache temp(&cache_, false);
  SetTempObjCache(&temp);
  for (int round = 0; round < 3; ++round) {
    // A copy of the plan that uses the chain, a copy of the chain, and a
    // second user copy whose instance uses the chain copy.
    auto copy_of = [&](TPlan2* plan) {
      std::unique_ptr<TKuvoObject> copy = plan->CreateDuplicate();
      auto* raw = dynamic_cast<TPlan2*>(copy.get());
      raw->SetId(plan->GetId());
      temp.Add(copy.release());
      return raw;
    };
    TPlan2* user_copy = copy_of(Plan(3));
    TPlan2* chain_copy = copy_of(chain);
    TPlan2* second_user = copy_of(Plan(3));
    second_user->GetProcessInstance(0)->SwitchToPlan(chain_copy, true);
    ASSERT_EQ(user_copy->GetProcessInstance(0)->GetSubPlan(), chain);
    EXPECT_EQ(chain->GetUseCount(), 3);
    EXPECT_EQ(chain_copy->GetUseCount(), 1);
    temp.Clear();
    EXPECT_EQ(chain->GetUseCount(), 2) << "round " << round;
  }
}

TEST_F(PlanCacheWiringTest, RedirectingAnInstanceCalculatesTheCopy) {
  TPlan2* chain = Plan(1);
  TBasicProcessInstance* instance = Plan(3)->GetProcessInstance(0);
  TTempObjCache temp(&cache_, false);
  SetTempObjCache(&temp);
  temp.SetActive(true);
  temp.RedirectPlanInstance(instance, true);
  TPlan2* copy = instance->GetSubPlan();
  ASSERT_NE(copy, chain);
  // The copy was solved: the mill fixed at 2 takes its power from the plant.
  EXPECT_DOUBLE_EQ(copy->GetProcessInstance(0)->GetScale(), 4.0);
  EXPECT_TRUE(instance->HasIOCache());
  temp.RestoreCachedSubPlans(Plan(3));
  EXPECT_EQ(instance->GetSubPlan(), chain);
  EXPECT_EQ(temp.GetTypeList(200000)->Count(), 0);
  temp.SetActive(false);
}

}  // namespace
}  // namespace plan_cache_wiring_test
}  // namespace kuvo

namespace kuvo {
namespace plan_cache_wiring_test {
namespace {

TEST_F(PlanCacheWiringTest, APlanComparesItselfWithItsStoredState) {
  TPlan2* chain = Plan(1);
  TKuvoChangeReport self;
  chain->CompareTo(*chain, self);
  EXPECT_TRUE(self.FCompletelyChanged);

  std::unique_ptr<TKuvoObject> edited = chain->Clone();
  auto* copy = dynamic_cast<TPlan2*>(edited.get());
  ASSERT_NE(copy, nullptr);
  {
    TKuvoChangeReport report;
    copy->CompareTo(*chain, report);
    EXPECT_FALSE(report.HasChanges());
  }
  // A local name with the copy suffix still matches its instance.
  copy->GetProcessInstance(1)->SetInstanceName(chain->GetProcessInstance(1)->GetDisplayName() + " (Copy)");
  {
    TKuvoChangeReport report;
    copy->CompareTo(*chain, report);
    EXPECT_FALSE(report.FCompletelyChanged);
    for (const TKuvoChangeDetail& detail : report.GetDetails()) EXPECT_NE(detail.GetNewValue(), "not present");
  }
  // A flow instance that the stored plan lacks changes the structure.
  copy->DeleteFlowInstance(copy->GetFlowInstance(0));
  {
    TKuvoChangeReport report;
    copy->CompareTo(*chain, report);
    EXPECT_TRUE(report.FCompletelyChanged);
    EXPECT_EQ(report.FChangedObject, copy);
  }
}

TEST_F(PlanCacheWiringTest, ADuplicateIsANewPlanWithoutHistory) {
  TPlan2* chain = Plan(1);
  std::unique_ptr<TKuvoObject> duplicate = chain->CreateDuplicate();
  auto* plan = dynamic_cast<TPlan2*>(duplicate.get());
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->GetId(), -1);
  EXPECT_NE(plan->GetGuid(), chain->GetGuid());
  EXPECT_EQ(plan->GetProcessInstanceCount(), chain->GetProcessInstanceCount());
  EXPECT_EQ(plan->GetHistory().GetCount(), 0);
  EXPECT_FALSE(PlanCopyInProgress());
}

}  // namespace
}  // namespace plan_cache_wiring_test
}  // namespace kuvo

namespace kuvo {
namespace plan_cache_wiring_test {
namespace {

TEST_F(PlanCacheWiringTest, FolderTotalsFollowEveryChangeOfTheInstancesAmounts) {
  TPlan2* plan = Plan(2);
  auto* flows = dynamic_cast<IDataObject*>(cache_.GetTypeById(400000));
  IDataObject* warming = cache_.GetObjectById(2, Ord(TObjectType::Quantity));
  ASSERT_TRUE(flows != nullptr && warming != nullptr);
  auto total = [&] {
    bool failure = false;
    const double value = plan->GetFlowTotal(flows, warming, nullptr, kTotalBoth, true, failure);
    EXPECT_FALSE(failure);
    return value;
  };
  const double before = total();
  EXPECT_DOUBLE_EQ(total(), before);  // gathered once, asked twice
  // Road works, fixed at 3, emit 0.1 CO2 per unit of yield: one more unit
  // of yield adds 0.3 kg CO2, one Global-warming unit each.
  TBasicProcessInstance* road = plan->GetProcessInstance(1);
  road->SetInstanceParameterValue("yield", 4.0);
  EXPECT_NEAR(total(), before + 0.3, 1e-12);
  road->SetScale(6.0);
  EXPECT_NEAR(total(), before + 0.3 + 0.1 * 4.0 * 3.0, 1e-12);
}

}  // namespace
}  // namespace plan_cache_wiring_test
}  // namespace kuvo
