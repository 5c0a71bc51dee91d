// The product model in a calculation batch: temporary flow copies of the
// parts' related flows, chains resolved on attach and dropped on detach, link
// parameters that a scenario wrote reaching the modules, and outdating.
#include <gtest/gtest.h>

#include <memory>

#include "model/cache/temp_obj_cache.h"
#include "model/params/object_parameter.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/plan.h"
#include "model/plans/register_plan_classes.h"
#include "model/product/product_fixture.h"
#include "model/scenarios/kuvo_path.h"
#include "model/scenarios/scenario_environment.h"
#include "model/scenarios/sub_settings.h"
#include "support/config_home.h"

namespace kuvo {
namespace {

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new test::TTempConfigEnvironment);

class ProductCalculationTest : public test::ProductCacheTest {
 protected:
  void SetUp() override {
    ProductCacheTest::SetUp();
    RegisterPlanClasses();
    model_ = BuildBike();
    frame_ = model_->GetPartTree().FindPartById(2);
    ASSERT_NE(frame_, nullptr);
    frame_->SetRelatedFlow(aluminium_);
  }

  // Copies made here go before the cache objects they were made from.
  void TearDown() override { GetTempObjCache().Clear(); }

  TPMModuleChain& SteelChain() { return frame_->GetMaterial(0)->GetModuleChain(); }

  std::unique_ptr<TProductModel> model_;
  TPMPart* frame_ = nullptr;
};

TEST_F(ProductCalculationTest, AttachSwitchesToTemporaryCopiesAndDetachSwitchesBack) {
  struct TCase {
    bool flows_only;
    bool chains_resolved;
  };
  for (const TCase c : {TCase{true, false}, TCase{false, true}}) {
    model_->AttachTempCopies(c.flows_only);
    TFlowBase* copy = frame_->GetRelatedFlow();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, aluminium_) << c.flows_only;
    EXPECT_EQ(copy->GetId(), aluminium_->GetId());
    EXPECT_TRUE(GetTempObjCache().Contains(copy));
    EXPECT_EQ(SteelChain().HasModule(), c.chains_resolved) << c.flows_only;

    model_->DetachTempCopies(c.flows_only);
    EXPECT_EQ(frame_->GetRelatedFlow(), aluminium_);
    EXPECT_FALSE(SteelChain().HasModule());
  }
}

TEST_F(ProductCalculationTest, DetachingAModelNeverAttachedKeepsItsFlowsAndOutdatesTheDisassembly) {
  model_->UpdateDisassembly();
  model_->SetDisassemblyState(2);
  model_->DetachTempCopies(false);
  EXPECT_EQ(frame_->GetRelatedFlow(), aluminium_);
  EXPECT_EQ(model_->GetDisassemblyState(), 1);
}

TEST_F(ProductCalculationTest, ALinkParameterWrittenByAScenarioReachesTheRecalculatedPlan) {
  TTempObjCache& temp = GetTempObjCache();
  temp.SetActive(true);
  // What a scenario writes into the smelting link of the frame's steel.
  TObjectParameter* yield = SteelChain().GetLink(0)->GetParameter("yield");
  ASSERT_NE(yield, nullptr);
  yield->SetValue(0.5);
  yield->SetEvaluationState(1);
  model_->RecalculateParameters();
  model_->ClearPartCaches();
  temp.Recalculate(model_.get());

  auto* plan = dynamic_cast<TPlan2*>(SteelChain().GetResolvedModule());
  ASSERT_NE(plan, nullptr);
  const TBasicProcessInstance* smelting = SteelChain().FindInstanceOfModule(smelter_, 0, nullptr);
  ASSERT_NE(smelting, nullptr);
  ASSERT_NE(smelting->FindParameterByName("yield"), nullptr);
  EXPECT_DOUBLE_EQ(smelting->FindParameterByName("yield")->GetValue(), 0.5);
  EXPECT_DOUBLE_EQ(smelter_->FindParameter("yield")->GetValue(), 0.9);

  model_->InvalidateResults(true);
  EXPECT_EQ(plan->GetProcessInstance(0)->GetCalculationState(), kInstanceStateOutdated);
  EXPECT_EQ(model_->GetDisassemblyState(), 1);

  temp.RestoreCachedSubPlans(model_.get());  // the end of the batch
  EXPECT_FALSE(SteelChain().HasModule());
  temp.SetActive(false);
}

TEST_F(ProductCalculationTest, RecalculatingParametersUpdatesOnlyTheFirstRootPartsModules) {
  TPMTree& tree = model_->GetPartTree();
  TPMPart* spare = tree.NewRootPart("Spare parts");
  TPMMaterial* items[2] = {tree.GetRootPart(0)->NewMaterial(aluminium_, 1.0), spare->NewMaterial(aluminium_, 1.0)};
  for (TPMMaterial* item : items) {
    TPMModuleLink* link = item->GetModuleChain().AddLink(std::make_unique<TPMModuleLink>(smelter_));
    ASSERT_EQ(item->GetModule(), smelter_);
    TObjectParameter* yield = link->GetParameter("yield");
    yield->SetValue(0.7);
    yield->SetEvaluationState(1);
  }
  model_->RecalculateParameters();
  TParametrizedKuvoObject* copy = items[0]->GetModuleChain().GetResolvedModule();
  EXPECT_NE(copy, smelter_);
  ASSERT_NE(copy, nullptr);
  EXPECT_DOUBLE_EQ(copy->FindParameter("yield")->GetValue(), 0.7);
  EXPECT_EQ(items[1]->GetModuleChain().GetResolvedModule(), smelter_);
  model_->DetachTempCopies(false);
}

TEST_F(ProductCalculationTest, AScenarioOnAModuleLinkParameterReachesThePlanItsChainBuilds) {
  TTempObjCache& temp = GetTempObjCache();
  temp.SetActive(true);
  TScenarioEnvironment environment(model_.get());
  TScenario* scenario = environment.AddNewGroup("G")->AddScenario("S", kKindCopy);
  scenario->Activate();
  environment.GlobalMode = false;
  // Model -> Bike -> Frame -> steel -> its chain -> the smelting link.
  auto path = std::make_unique<TKuvoPath>();
  TPathNode at(static_cast<TKuvoRootObject*>(model_.get()));
  path->AppendEntry({}, at);
  for (int index : {0, 0, 0, 0, 0}) {
    const TPathNode next = GetStructureChild(at, index);
    path->AppendEntry(at, next);
    at = next;
  }
  ASSERT_TRUE(at.IsNodeOf(TPMNodeKind::ModuleLink));
  auto setting = std::make_unique<TParameterSetting>();
  setting->TakePath(std::move(path));
  setting->ParameterName = "yield";
  setting->Value = 0.4;
  scenario->AddSetting(std::move(setting), true, false);

  EXPECT_TRUE(scenario->Apply(false, nullptr));
  EXPECT_DOUBLE_EQ(SteelChain().GetLink(0)->GetParameter("yield")->GetValue(), 0.4);
  const TBasicProcessInstance* smelting = SteelChain().FindInstanceOfModule(smelter_, 0, nullptr);
  ASSERT_NE(smelting, nullptr);
  EXPECT_DOUBLE_EQ(smelting->FindParameterByName("yield")->GetValue(), 0.4);
  EXPECT_DOUBLE_EQ(smelter_->FindParameter("yield")->GetValue(), 0.9);

  temp.RestoreCachedSubPlans(model_.get());
  temp.SetActive(false);
}

}  // namespace
}  // namespace kuvo
