// The plans that parts reach through their module chains, against the plans
// of tests/data/model/plans/plan_model.zrm: invalidating a tree's module
// plans outdates the plans its chains have resolved and no other, and a
// chain's plans go back from kept sub-plan copies to the cached sub-plans.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/service_slot.h"
#include "model/cache/obj_cache.h"
#include "model/cache/temp_obj_cache.h"
#include "model/core/object_type.h"
#include "model/core/register_core_classes.h"
#include "model/flows/register_flow_classes.h"
#include "model/params/register_params_classes.h"
#include "model/plans/plan.h"
#include "model/plans/register_plan_classes.h"
#include "model/processes/register_process_classes.h"
#include "model/product/product_model.h"
#include "model/product/register_product_classes.h"
#include "support/model_file.h"

namespace kuvo {
namespace pm_link_plans_test {
namespace {

class LinkPlansTest : public test::ModelFileTest {
 protected:
  void SetUp() override {
    test::ModelFileTest::SetUp();
    RegisterCoreClasses();
    RegisterParamsClasses();
    RegisterFlowClasses();
    RegisterProcessClasses();
    RegisterPlanClasses();
    RegisterProductClasses();
    reader_.Load(cache_, "model/plans/plan_model.zrm");
    for (int32_t id = 1; id <= 4; ++id) Plan(id)->Calculate();
  }
  void TearDown() override {
    SetTempObjCache(nullptr);
    test::ModelFileTest::TearDown();
  }

  TPlan2* Plan(int32_t id) { return dynamic_cast<TPlan2*>(cache_.GetObjectById(id, Ord(TObjectType::Plan))); }
  void MarkCurrent(TPlan2* plan) {
    for (int i = 0; i < plan->GetProcessInstanceCount(); ++i) {
      plan->GetProcessInstance(i)->SetCalculationState(kInstanceStateCurrent);
      plan->GetProcessInstance(i)->SetFlowState(kInstanceStateCurrent);
    }
  }

  TObjCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
};

TEST_F(LinkPlansTest, InvalidatingOutdatesOnlyThePlansTheChainsHaveResolved) {
  TProductModel model;
  TPMPart* root = model.GetPartTree().GetRootPart(0);
  TPMPart* child = static_cast<TPMPart*>(root->AddChildByName("Frame"));
  // Plan 1 through the part's own chain, plan 2 through a material's chain
  // (both resolved), plan 4 linked but never resolved.
  TPMModuleChain& own = child->EnsureModuleChain();
  own.AddLink(std::make_unique<TPMModuleLink>(Plan(1)));
  ASSERT_EQ(own.GetModule(child, nullptr), Plan(1));
  TPMMaterial* material = child->NewMaterial(nullptr, 1.0);
  material->GetModuleChain().AddLink(std::make_unique<TPMModuleLink>(Plan(2)));
  ASSERT_EQ(material->GetModuleChain().GetModule(child, material), Plan(2));
  root->NewLubricant(nullptr, 0.1)->GetModuleChain().AddLink(std::make_unique<TPMModuleLink>(Plan(4)));
  for (int32_t id = 1; id <= 4; ++id) MarkCurrent(Plan(id));

  model.GetPartTree().InvalidateModulePlans();
  EXPECT_FALSE(Plan(1)->HasCurrentInstances());
  EXPECT_FALSE(Plan(2)->HasCurrentInstances());
  EXPECT_TRUE(Plan(3)->HasCurrentInstances());
  EXPECT_TRUE(Plan(4)->HasCurrentInstances());
}

TEST_F(LinkPlansTest, RestoringLinkPlansGivesTheirInstancesTheCachedSubPlansBack) {
  TPlan2* chain_plan = Plan(1);
  TPlan2* user = Plan(3);
  TBasicProcessInstance* instance = user->GetProcessInstance(0);
  ASSERT_EQ(instance->GetSubPlan(), chain_plan);
  ASSERT_TRUE(instance->HasDeviatingParameters());

  TTempObjCache temp(&cache_, false);
  SetTempObjCache(&temp);
  temp.SetActive(true);
  TPMModuleChain chain;
  chain.AddLink(std::make_unique<TPMModuleLink>(user));
  // A process module is passed over.
  chain.AddLink(std::make_unique<TPMModuleLink>(
      dynamic_cast<TParametrizedKuvoObject*>(cache_.GetObjectById(2, Ord(TObjectType::Process)))));
  user->UpdateParameterStates();
  user->EvaluateParameters();
  TPlan2* copy = instance->GetSubPlan();
  ASSERT_NE(copy, chain_plan);
  ASSERT_TRUE(temp.Contains(copy));

  chain.RestoreLinkPlans();
  EXPECT_EQ(instance->GetSubPlan(), chain_plan);
  temp.SetActive(false);
}

}  // namespace
}  // namespace pm_link_plans_test
}  // namespace kuvo
