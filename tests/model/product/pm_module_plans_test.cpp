// Module chains on the calculation road: a single link resolves to its module
// or a shared parametrised copy, several links build a calculated plan
// through the plan control without any window, equal chains share one kept
// plan, and detaching the temporary copies gives every use count back.
#include "model/product/pm_module_plans.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/cache/temp_obj_cache.h"
#include "model/params/formula_token.h"
#include "model/params/object_parameter.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/flow_instance.h"
#include "model/plans/plan.h"
#include "model/plans/process_instance.h"
#include "model/plans/register_plan_classes.h"
#include "model/processes/exchange.h"
#include "model/processes/exchange_list.h"
#include "model/processes/process.h"
#include "model/product/product_fixture.h"
#include "support/config_home.h"

namespace kuvo {
namespace pm_module_plans_test {
namespace {

// The plan control reads its settings (grid, fonts) from a temporary store.
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new test::TTempConfigEnvironment);

class ModulePlansTest : public test::ProductCacheTest {
 protected:
  void SetUp() override {
    ProductCacheTest::SetUp();
    RegisterPlanClasses();
    // Mining makes 2 aluminium; rolling turns 1 aluminium into 1 steel;
    // the transport passes steel through.
    mining_ = AddProcess(30, "Mining", {{aluminium_, 2.0}});
    rolling_ = AddProcess(31, "Rolling", {{steel_, 1.0}}, {{aluminium_, 1.0}});
  }

  // Copies made here go before the cache objects they were made from.
  void TearDown() override { GetTempObjCache().Clear(); }

  // Mining -> Rolling -> Transport, delivering steel.
  void AddThreeLinks(TPMModuleChain& chain) {
    TPMModuleLink* mine = chain.AddLink(std::make_unique<TPMModuleLink>(mining_));
    mine->SetFlowDirect(kLinkOutput, aluminium_);
    TPMModuleLink* roll = chain.AddLink(std::make_unique<TPMModuleLink>(rolling_));
    roll->SetFlowDirect(kLinkInput, aluminium_);
    roll->SetFlowDirect(kLinkOutput, steel_);
    TPMModuleLink* carry = chain.AddLink(std::make_unique<TPMModuleLink>(transport_));
    carry->SetFlowDirect(kLinkInput, steel_);
    carry->SetFlowDirect(kLinkOutput, steel_);
  }

  int KeptPlanCount() { return GetTempObjCache().GetTypeList(kPlanTypeCode)->Count(); }

  // What a calculated chain plan shows: the scale of every box, then the
  // amount every arrow carries.
  static std::vector<double> Figures(const TParametrizedKuvoObject* module) {
    std::vector<double> figures;
    const auto* plan = dynamic_cast<const TPlan2*>(module);
    if (plan == nullptr) return figures;
    for (int i = 0; i < plan->GetProcessInstanceCount(); ++i) figures.push_back(plan->GetProcessInstance(i)->GetScale());
    for (int i = 0; i < plan->GetFlowInstanceCount(); ++i) figures.push_back(plan->GetFlowInstance(i)->GetCarriedAmount());
    return figures;
  }

  TProcess* mining_ = nullptr;
  TProcess* rolling_ = nullptr;
};

TEST_F(ModulePlansTest, OneLinkIsTheModuleItselfAndDeviatingValuesShareOneCopy) {
  auto model = NewModel();
  TPMPart* part = model->GetPartTree().GetRootPart(0);
  TPMMaterial* plain = part->NewMaterial(steel_, 1.0);
  plain->GetModuleChain().AddLink(std::make_unique<TPMModuleLink>(smelter_))->SetFlowDirect(kLinkOutput, steel_);
  EXPECT_EQ(plain->GetModule(), smelter_);
  EXPECT_EQ(plain->GetModuleChain().GetOutputFlow(), steel_);

  TPMPart* other = static_cast<TPMPart*>(part->AddChildByName("Other"));
  TParametrizedKuvoObject* copies[2] = {};
  for (int i = 0; i < 2; ++i) {
    TPMMaterial* item = (i == 0 ? part : other)->NewMaterial(aluminium_, 1.0);
    TPMModuleLink* link = item->GetModuleChain().AddLink(std::make_unique<TPMModuleLink>(smelter_));
    link->GetParameter("yield")->SetValue(0.5);
    copies[i] = item->GetModule();
  }
  ASSERT_NE(copies[0], nullptr);
  EXPECT_NE(copies[0], smelter_);
  EXPECT_EQ(copies[0], copies[1]);
  EXPECT_TRUE(GetTempObjCache().Contains(copies[0]));
  EXPECT_DOUBLE_EQ(copies[0]->FindParameter("yield")->GetValue(), 0.5);
  EXPECT_DOUBLE_EQ(smelter_->FindParameter("yield")->GetValue(), 0.9);
}

TEST_F(ModulePlansTest, ThreeLinksBuildACalculatedPlanWithBoxesFromRightToLeft) {
  const int kept_before = KeptPlanCount();
  auto model = NewModel();
  TPMPart* part = model->GetPartTree().GetRootPart(0);
  TPMMaterial* steel = part->NewMaterial(steel_, 2.0);
  AddThreeLinks(steel->GetModuleChain());
  steel->GetModuleChain().GetLink(2)->SetLocalName("Truck");

  auto* plan = dynamic_cast<TPlan2*>(steel->GetModule());
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->GetName(), "Steel");
  EXPECT_GT(plan->GetId(), kHighestStoredId);
  EXPECT_EQ(plan->GetTypeId(), kPlanTypeCode);
  EXPECT_EQ(plan->UseCount, 1);
  EXPECT_EQ(KeptPlanCount(), kept_before + 1);
  EXPECT_EQ(steel->GetModuleChain().GetOutputFlow(), steel_);

  struct TExpected {
    TProcess* process;
    int32_t left;
    double scale;
    bool fixed;
  };
  // Placed from the last link: the transport first.
  const TExpected expected[] = {{transport_, 625, 1.0, true}, {rolling_, 425, 1.0, false}, {mining_, 225, 0.5, false}};
  ASSERT_EQ(plan->GetProcessInstanceCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const TBasicProcessInstance* instance = plan->GetProcessInstance(i);
    EXPECT_EQ(instance->GetReferencedObject(), expected[i].process) << i;
    EXPECT_EQ(instance->GetLeft(), expected[i].left) << i;
    EXPECT_EQ(instance->GetTop(), 100) << i;
    EXPECT_NEAR(instance->GetScale(), expected[i].scale, 1e-12) << i;
    EXPECT_EQ(instance->IsFixed(), expected[i].fixed) << i;
  }
  EXPECT_EQ(plan->GetProcessInstance(0)->GetInstanceName(), "Truck");
  ASSERT_EQ(plan->GetFlowInstanceCount(), 2);
  EXPECT_EQ(plan->GetFlowInstance(0)->GetFlow(), steel_);
  EXPECT_EQ(plan->GetFlowInstance(1)->GetFlow(), aluminium_);
  EXPECT_NEAR(plan->GetFlowInstance(1)->GetCarriedAmount(), 1.0, 1e-12);
}

TEST_F(ModulePlansTest, EqualChainsShareOneKeptPlanAndDetachingGivesUseCountsBack) {
  // A plan as the first link's module: its use count is watched too.
  auto sub = std::make_unique<TPlan2>();
  sub->SetId(40);
  sub->SetTypeId(kPlanTypeCode);
  sub->SetName("Ore supply");
  TPlan2* ore = Insert(std::move(sub));
  TBasicProcessInstance* mine = ore->AddProcessInstance(std::make_unique<TProcessInstance>(ore));
  mine->SetReferencedObject(mining_);
  mine->SetFixed(true);

  auto model = BuildBike();
  TPMTree& tree = model->GetPartTree();
  TPMPart* frame = tree.FindPartById(2);
  ASSERT_NE(frame, nullptr);
  const int kept_before = KeptPlanCount();
  TPMMaterial* items[2] = {frame->NewMaterial(aluminium_, 1.0), tree.GetRootPart(0)->NewMaterial(aluminium_, 3.0)};
  for (TPMMaterial* item : items) {
    TPMModuleChain& chain = item->GetModuleChain();
    chain.AddLink(std::make_unique<TPMModuleLink>(ore))->SetFlowDirect(kLinkOutput, aluminium_);
    TPMModuleLink* roll = chain.AddLink(std::make_unique<TPMModuleLink>(rolling_));
    roll->SetFlowDirect(kLinkInput, aluminium_);
    roll->SetFlowDirect(kLinkOutput, steel_);
  }
  const int32_t ore_uses = ore->UseCount;  // the two links

  model->AttachTempCopies(false);
  TParametrizedKuvoObject* first = items[0]->GetModuleChain().GetResolvedModule();
  ASSERT_NE(dynamic_cast<TPlan2*>(first), nullptr);
  EXPECT_EQ(items[1]->GetModuleChain().GetResolvedModule(), first);
  EXPECT_EQ(items[1]->GetModuleChain().GetOutputFlow(), steel_);
  EXPECT_EQ(static_cast<TPlan2*>(first)->UseCount, 2);
  // The Bike's steel chain (two links) built its own plan.
  EXPECT_EQ(KeptPlanCount(), kept_before + 2);
  EXPECT_GT(ore->UseCount, ore_uses);

  model->DetachTempCopies(false);
  for (TPMMaterial* item : items) EXPECT_FALSE(item->HasModule());
  EXPECT_EQ(KeptPlanCount(), kept_before);
  EXPECT_EQ(ore->UseCount, ore_uses);
}

TEST_F(ModulePlansTest, ALaterBatchTakesItsPlanBackAndChangesGiveWhatAFreshBuildGives) {
  TTempObjCache& temp = GetTempObjCache();
  auto model = NewModel();
  TPMPart* part = model->GetPartTree().GetRootPart(0);
  TPMModuleChain& chain = part->NewMaterial(steel_, 2.0)->GetModuleChain();
  AddThreeLinks(chain);
  const int kept_before = KeptPlanCount();

  model->AttachTempCopies(false);
  auto* first = dynamic_cast<TPlan2*>(chain.GetResolvedModule());
  ASSERT_NE(first, nullptr);
  const std::vector<double> built = Figures(first);
  model->DetachTempCopies(false);
  EXPECT_FALSE(chain.HasModule());
  EXPECT_EQ(KeptPlanCount(), kept_before);
  EXPECT_EQ(temp.ShelvedPlanCount(), 1);

  // The next batch takes the same plan back instead of building one.
  model->AttachTempCopies(false);
  EXPECT_EQ(chain.GetResolvedModule(), first);
  EXPECT_EQ(chain.GetOutputFlow(), steel_);
  EXPECT_EQ(first->UseCount, 1);
  EXPECT_EQ(KeptPlanCount(), kept_before + 1);
  EXPECT_EQ(temp.ShelvedPlanCount(), 0);
  EXPECT_EQ(Figures(first), built);
  model->DetachTempCopies(false);

  // Between batches mining comes to yield 4 aluminium in place of 2: the
  // plan taken back is calculated again and shows what a plan built from
  // scratch shows (a chain that differs only in a box name builds anew).
  mining_->GetOutputs().GetItem(0)->SetAmount(4.0);
  model->AttachTempCopies(false);
  EXPECT_EQ(chain.GetResolvedModule(), first);
  TPMMaterial* fresh = part->NewMaterial(steel_, 1.0);
  AddThreeLinks(fresh->GetModuleChain());
  fresh->GetModuleChain().GetLink(2)->SetLocalName("Fresh");
  ASSERT_NE(fresh->GetModule(), first);
  EXPECT_EQ(Figures(first), Figures(fresh->GetModule()));
  EXPECT_NEAR(first->GetProcessInstance(2)->GetScale(), 0.25, 1e-12);
  model->DetachTempCopies(false);
  EXPECT_EQ(temp.ShelvedPlanCount(), 2);

  // An edited link changes what the chain builds: a new plan, equal to
  // the fresh one; the chain's earlier plan leaves the shelf.
  chain.GetLink(1)->SetLocalName("Mill");
  model->AttachTempCopies(false);
  EXPECT_NE(chain.GetResolvedModule(), nullptr);
  EXPECT_NE(chain.GetResolvedModule(), first);
  EXPECT_EQ(chain.GetResolvedModule()->GetName(), "Steel");
  EXPECT_EQ(Figures(chain.GetResolvedModule()), Figures(fresh->GetModule()));
  model->DetachTempCopies(false);
  EXPECT_EQ(temp.ShelvedPlanCount(), 2);
  EXPECT_EQ(KeptPlanCount(), kept_before);
}

// A link of a built plan whose parameter a scenario changes passes the value
// to its box; set back to the module's own value it must reach the box too,
// which still holds the earlier one.
TEST_F(ModulePlansTest, ALinkSetBackToTheModulesValueReachesItsBoxInTheBuiltPlan) {
  auto model = NewModel();
  TPMPart* part = model->GetPartTree().GetRootPart(0);
  TPMMaterial* steel = part->NewMaterial(steel_, 2.0);
  TPMModuleLink* making = steel->GetModuleChain().AddLink(std::make_unique<TPMModuleLink>(smelter_));
  making->SetFlowDirect(kLinkOutput, steel_);
  TPMModuleLink* carry = steel->GetModuleChain().AddLink(std::make_unique<TPMModuleLink>(transport_));
  carry->SetFlowDirect(kLinkInput, steel_);
  carry->SetFlowDirect(kLinkOutput, steel_);
  auto* plan = dynamic_cast<TPlan2*>(steel->GetModule());
  ASSERT_NE(plan, nullptr);
  ASSERT_EQ(plan->GetProcessInstanceCount(), 2);
  const TBasicProcessInstance* box = plan->GetProcessInstance(1);
  ASSERT_EQ(box->GetReferencedObject(), smelter_);

  TObjectParameter* yield = making->GetParameter("yield");
  ASSERT_NE(yield, nullptr);
  for (double value : {0.5, 0.9, 0.7, 0.9}) {  // 0.9 is the smelter's own yield
    yield->SetValue(value);
    yield->SetEvaluationState(1);
    part->UpdateModuleParameters();
    const TObjectParameter* held = box->FindParameterByName("yield");
    ASSERT_NE(held, nullptr) << value;
    EXPECT_DOUBLE_EQ(held->GetValue(), value);
  }
}

TEST_F(ModulePlansTest, PrivatePlansAndPlansOverOtherPlansAreFreedNotShelved) {
  TTempObjCache& temp = GetTempObjCache();
  auto sub = std::make_unique<TPlan2>();
  sub->SetId(40);
  sub->SetTypeId(kPlanTypeCode);
  sub->SetName("Ore supply");
  TPlan2* ore = Insert(std::move(sub));
  ore->AddProcessInstance(std::make_unique<TProcessInstance>(ore))->SetReferencedObject(mining_);
  const int32_t ore_uses = ore->UseCount;

  auto model = NewModel();
  TPMPart* part = model->GetPartTree().GetRootPart(0);
  TPMModuleChain& over_plan = part->NewMaterial(aluminium_, 1.0)->GetModuleChain();
  over_plan.AddLink(std::make_unique<TPMModuleLink>(ore))->SetFlowDirect(kLinkOutput, aluminium_);
  over_plan.AddLink(std::make_unique<TPMModuleLink>(transport_));
  TPMModuleChain& written = part->NewMaterial(steel_, 1.0)->GetModuleChain();
  AddThreeLinks(written);

  model->AttachTempCopies(false);
  ASSERT_NE(dynamic_cast<TPlan2*>(over_plan.GetResolvedModule()), nullptr);
  written.PrepareModuleCopy();  // a scenario is about to write into it
  model->DetachTempCopies(false);
  EXPECT_EQ(temp.ShelvedPlanCount(), 0);
  EXPECT_EQ(ore->UseCount, ore_uses + 1);  // its link
}


TEST_F(ModulePlansTest, AModuleWhoseExchangesChangedBetweenBatchesGetsItsPlanBuiltAnew) {
  // Each change comes on top of the ones before; the plan shelved before
  // each change was built after the previous one.
  struct TCase {
    const char* name;
    std::function<void()> change;
  };
  const std::vector<TCase> cases = {
      {"an exchange added", [&] { rolling_->GetIOs().GetList(true).Add(new TInOutput(oil_, 0.5, 1)); }},
      {"an exchange re-typed", [&] { mining_->GetOutputs().GetItem(0)->SetIOType(TIOType::iotSecondary); }},
      {"the delivering box's output", [&] { transport_->GetOutputs().GetItem(0)->SetAmount(2.0); }},
  };
  auto model = NewModel();
  TPMPart* part = model->GetPartTree().GetRootPart(0);
  TPMModuleChain& chain = part->NewMaterial(steel_, 2.0)->GetModuleChain();
  AddThreeLinks(chain);
  model->AttachTempCopies(false);
  ASSERT_NE(dynamic_cast<TPlan2*>(chain.GetResolvedModule()), nullptr);
  int32_t shelved_id = chain.GetResolvedModule()->GetId();
  model->DetachTempCopies(false);
  int fresh_count = 0;
  for (const TCase& c : cases) {
    c.change();
    model->AttachTempCopies(false);
    ASSERT_NE(chain.GetResolvedModule(), nullptr) << c.name;
    EXPECT_NE(chain.GetResolvedModule()->GetId(), shelved_id) << c.name;
    // What a chain built from scratch now gives.
    TPMMaterial* fresh = part->NewMaterial(steel_, 1.0);
    AddThreeLinks(fresh->GetModuleChain());
    fresh->GetModuleChain().GetLink(2)->SetLocalName("Fresh " + std::to_string(++fresh_count));
    ASSERT_NE(fresh->GetModule(), chain.GetResolvedModule()) << c.name;
    EXPECT_EQ(Figures(chain.GetResolvedModule()), Figures(fresh->GetModule())) << c.name;
    shelved_id = chain.GetResolvedModule()->GetId();
    model->DetachTempCopies(false);
  }
  // Unchanged modules: the plan comes back.
  model->AttachTempCopies(false);
  EXPECT_EQ(chain.GetResolvedModule()->GetId(), shelved_id);
  model->DetachTempCopies(false);
}

// The box that delivers the chain's flow is fixed at the scale that gives
// 1.0 of it as the box counts, its link's values included. Forming's steel
// output follows its parameter "out", a formula of "rate", which a link may
// override: whatever changes "rate" between batches, the chain's plan must
// have the scales a fresh build has.
TEST_F(ModulePlansTest, ADeliveringOutputThatFollowsAParameterGetsTheScalesOfAFreshBuild) {
  TProcess* forming = AddProcess(32, "Forming", {{steel_, 1.0}}, {{aluminium_, 1.0}});
  AddParameter(*forming, "rate", 1.0);
  TObjectParameter& out = AddParameter(*forming, "out", 1.0);
  out.SetFormula(std::make_unique<TKuvoTokenVar>("rate", forming));
  forming->GetOutputs().GetItem(0)->SetParameter(&out);

  auto model = NewModel();
  TPMPart* part = model->GetPartTree().GetRootPart(0);
  TPMModuleChain& chain = part->NewMaterial(steel_, 2.0)->GetModuleChain();
  chain.AddLink(std::make_unique<TPMModuleLink>(mining_))->SetFlowDirect(kLinkOutput, aluminium_);
  TPMModuleLink* form = chain.AddLink(std::make_unique<TPMModuleLink>(forming));
  form->SetFlowDirect(kLinkInput, aluminium_);
  form->SetFlowDirect(kLinkOutput, steel_);
  model->AttachTempCopies(false);
  ASSERT_NE(dynamic_cast<TPlan2*>(chain.GetResolvedModule()), nullptr);
  int32_t shelved_id = chain.GetResolvedModule()->GetId();
  model->DetachTempCopies(false);

  struct TCase {
    const char* name;
    std::function<void()> change;
    double forming_scale;
    bool taken_back;
  };
  // Each change comes on top of the ones before.
  const std::vector<TCase> cases = {
      {"nothing", [] {}, 1.0, true},
      {"the module's rate",
       [&] {
         TObjectParameter* rate = forming->FindParameter("rate");
         rate->SetValue(2.0);
         rate->SetEvaluationState(kParamStateChanged);
         forming->UpdateParameterStates();
         forming->EvaluateParameters();
       },
       0.5, false},
      {"nothing again", [] {}, 0.5, true},
      {"the link's rate", [&] { form->GetParameter("rate")->SetValue(4.0); }, 0.25, false},
  };
  int fresh_count = 0;
  for (const TCase& c : cases) {
    c.change();
    model->AttachTempCopies(false);
    auto* plan = dynamic_cast<TPlan2*>(chain.GetResolvedModule());
    ASSERT_NE(plan, nullptr) << c.name;
    EXPECT_EQ(plan->GetId() == shelved_id, c.taken_back) << c.name;
    ASSERT_EQ(plan->GetProcessInstance(0)->GetReferencedObject(), forming) << c.name;
    EXPECT_NEAR(plan->GetProcessInstance(0)->GetScale(), c.forming_scale, 1e-12) << c.name;
    // A chain built from scratch now.
    TPMMaterial* fresh = part->NewMaterial(steel_, 1.0);
    fresh->GetModuleChain().Assign(chain);
    fresh->GetModuleChain().GetLink(1)->SetLocalName("Fresh " + std::to_string(++fresh_count));
    ASSERT_NE(fresh->GetModule(), plan) << c.name;
    EXPECT_EQ(Figures(plan), Figures(fresh->GetModule())) << c.name;
    shelved_id = plan->GetId();
    model->DetachTempCopies(false);
  }
}

}  // namespace
}  // namespace pm_module_plans_test
}  // namespace kuvo
