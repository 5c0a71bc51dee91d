// The product model in a calculation batch: temporary flow copies of the
// parts' related flows, chains resolved on attach and dropped on detach, link
// parameters that a scenario wrote reaching the modules, and outdating.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
namespace product_calculation_test {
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


// ---------------------------------------------------------------- one change, few chains

class OneChangeTest : public ProductCalculationTest {
 protected:
  // The bike with the frame's steel chain (smelting -> transport, a plan),
  // a chain of the frame's own (smelting alone) and a second material on
  // the bike (smelting alone).
  std::unique_ptr<TProductModel> Build() {
    std::unique_ptr<TProductModel> model = BuildBike();
    TPMPart* frame = Frame(*model);
    frame->SetRelatedFlow(aluminium_);
    frame->EnsureModuleChain().AddLink(std::make_unique<TPMModuleLink>(smelter_))->SetFlow(kLinkOutput, steel_);
    TPMPart* bike = model->GetPartTree().GetRootPart(0);
    bike->NewMaterial(aluminium_, 1.5)->GetModuleChain().AddLink(std::make_unique<TPMModuleLink>(smelter_));
    return model;
  }

  static TPMPart* Frame(TProductModel& model) { return model.GetPartTree().FindPartById(2); }

  // What a scenario does with a setting's value on a link.
  static void WriteLinkParameter(TPMModuleLink& link, double value) {
    TObjectParameter* parameter = link.GetScenarioNode()->GetOrAddParameter("yield");
    ASSERT_NE(parameter, nullptr);
    parameter->SetValue(value);
    parameter->SetEvaluationState(kParamStateChanged);
  }

  // The renewal after a scenario apply that changed only the model's own
  // parts and links, as far as the modules go.
  static void Renew(TProductModel& model) {
    model.RecalculateParameters();
    model.ClearPartCaches();
    model.InvalidateChangedResults(true);
    GetTempObjCache().Recalculate(&model);
  }

  // What the modules give: per chain in tree order, for a plan the scale
  // and "yield" of every box, for a process its "yield"; and how much of
  // each material the product holds.
  std::vector<double> Results(TProductModel& model) {
    std::vector<double> results;
    const auto add_chain = [&](const TPMModuleChain* chain) {
      if (chain == nullptr) return;
      const TParametrizedKuvoObject* module = chain->GetResolvedModule();
      if (const auto* plan = dynamic_cast<const TPlan2*>(module)) {
        for (int i = 0; i < plan->GetProcessInstanceCount(); ++i) {
          const TBasicProcessInstance* box = plan->GetProcessInstance(i);
          results.push_back(box->GetScale());
          const TObjectParameter* yield = box->FindParameterByName("yield");
          results.push_back(yield != nullptr ? yield->GetValue() : -1.0);
        }
      } else if (module != nullptr) {
        const TObjectParameter* yield = module->FindParameter("yield");
        results.push_back(yield != nullptr ? yield->GetValue() : -1.0);
      } else {
        results.push_back(-2.0);
      }
    };
    for (TPMPart* part : model.GetPartTree().AllParts()) {
      add_chain(part->GetModuleChain());
      for (int32_t i = 0; i < part->GetMaterialCount(); ++i) {
        add_chain(&part->GetMaterial(i)->GetModuleChain());
        results.push_back(part->GetCumulatedNumber() * part->GetMaterial(i)->GetAmount());
      }
      for (int32_t i = 0; i < part->GetLubricantCount(); ++i) add_chain(&part->GetLubricant(i)->GetModuleChain());
    }
    return results;
  }
};

TEST_F(OneChangeTest, ResultsAfterOneChangeEqualACalculationFromScratch) {
  struct TCase {
    const char* name;
    std::function<void(TProductModel&)> change;
  };
  const std::vector<TCase> cases = {
      {"link parameter",
       [](TProductModel& m) { WriteLinkParameter(*Frame(m)->GetMaterial(0)->GetModuleChain().GetLink(0), 0.5); }},
      {"number of pieces", [](TProductModel& m) { Frame(m)->GetScenarioNode()->SetAmount(3.0); }},
      {"part setting",
       [](TProductModel& m) { WriteLinkParameter(*Frame(m)->GetModuleChain()->GetLink(0), 0.6); }},
      {"material setting", [](TProductModel& m) { Frame(m)->GetMaterial(0)->GetScenarioNode()->SetAmount(4.0); }},
      // Changes no chain reports: only the tree's shape says the new chain
      // waits to be resolved.
      {"new material resolved through a mapping", [this](TProductModel& m) { Frame(m)->NewMaterial(oil_, 0.2); }},
      {"link added",
       [this](TProductModel& m) {
         Frame(m)->GetModuleChain()->AddLink(std::make_unique<TPMModuleLink>(transport_))->SetFlow(kLinkInput, steel_);
       }},
      // A chain text read into a resolved chain: its links join without
      // reporting each one.
      {"chain text read",
       [](TProductModel& m) {
         const std::string text = Frame(m)->GetMaterial(0)->GetModuleChain().WriteToText();
         Frame(m)->GetModuleChain()->ReadFromText(text);
       }},
  };
  TTempObjCache& temp = GetTempObjCache();
  temp.SetActive(true);
  for (const TCase& c : cases) {
    // From scratch: the change is made before anything is calculated.
    std::unique_ptr<TProductModel> fresh = Build();
    c.change(*fresh);
    fresh->AttachTempCopies(false);
    Renew(*fresh);
    const std::vector<double> expected = Results(*fresh);
    fresh->DetachTempCopies(false);
    fresh.reset();
    temp.Clear();

    // After one change to a calculated model.
    std::unique_ptr<TProductModel> model = Build();
    model->AttachTempCopies(false);
    Renew(*model);
    const std::vector<double> before = Results(*model);
    c.change(*model);
    Renew(*model);
    const std::vector<double> after = Results(*model);
    ASSERT_EQ(after.size(), expected.size()) << c.name;
    for (size_t i = 0; i < after.size(); ++i) EXPECT_NEAR(after[i], expected[i], 1e-12) << c.name << " #" << i;
    EXPECT_NE(after, before) << c.name;
    model->DetachTempCopies(false);
    model.reset();
    temp.Clear();
  }
  temp.SetActive(false);
}

TEST_F(OneChangeTest, AChangeToOneChainLeavesTheOtherChainsAlone) {
  TTempObjCache& temp = GetTempObjCache();
  temp.SetActive(true);
  std::unique_ptr<TProductModel> model = Build();
  model->AttachTempCopies(false);
  Renew(*model);
  TPMModuleChain& steel = Frame(*model)->GetMaterial(0)->GetModuleChain();
  TPMModuleChain& own = *Frame(*model)->GetModuleChain();
  // A value that reaches the frame's own chain without passing a way that
  // reports it: only a visit of that chain would take it.
  WriteLinkParameter(*own.GetLink(0), 0.6);
  Renew(*model);
  ASSERT_NE(own.GetResolvedModule(), smelter_);
  TParametrizedKuvoObject* own_copy = own.GetResolvedModule();
  TObjectParameter* unreported = own.GetLink(0)->GetParameterAt(0);
  unreported->SetValue(0.3);
  unreported->SetEvaluationState(kParamStateChanged);

  WriteLinkParameter(*steel.GetLink(0), 0.5);
  EXPECT_TRUE(steel.IsChangeNoted());
  EXPECT_FALSE(own.IsChangeNoted());
  model->RecalculateParameters();
  EXPECT_FALSE(steel.IsChangeNoted());
  const TBasicProcessInstance* smelting = steel.FindInstanceOfModule(smelter_, 0, nullptr);
  ASSERT_NE(smelting, nullptr);
  EXPECT_DOUBLE_EQ(smelting->FindParameterByName("yield")->GetValue(), 0.5);
  // The frame's own chain was not visited.
  EXPECT_EQ(unreported->GetEvaluationState(), kParamStateChanged);
  EXPECT_EQ(own.GetResolvedModule(), own_copy);

  // Whatever cannot say which chains it touched makes the next call visit
  // every chain: a new global value, or a link outside any chain.
  for (const std::function<void()>& wide :
       std::vector<std::function<void()>>{[&] { model->MarkAllChainsChanged(); },
                                          [&] { model->GetLubricantMappings().GetMapping(0)->GetModuleLink()->SetModule(
                                                    transport_); }}) {
    unreported->SetEvaluationState(kParamStateChanged);
    wide();
    model->RecalculateParameters();
    EXPECT_EQ(unreported->GetEvaluationState(), kParamStateUpToDate);
  }
  model->DetachTempCopies(false);
  temp.SetActive(false);
}

// A scenario renews the model after writing into it: the plans of chains it
// did not change keep their results unless it wrote into something any
// chain's plan may be built from (here the smelting process itself).
TEST_F(OneChangeTest, ARenewalOutdatesOnlyThePlansOfChangedChainsUnlessAModuleChanged) {
  struct TCase {
    const char* name;
    bool into_module;  // a second setting names the smelting link's process
    bool other_outdated;
  };
  TTempObjCache& temp = GetTempObjCache();
  temp.SetActive(true);
  for (const TCase c : {TCase{"link parameter", false, false}, TCase{"link and process parameter", true, true}}) {
    std::unique_ptr<TProductModel> model = Build();
    // A second chain that builds a plan of its own.
    TPMPart* fork = static_cast<TPMPart*>(model->GetPartTree().GetRootPart(0)->AddChildByName("Fork"));
    TPMModuleChain& fork_chain = fork->NewMaterial(steel_, 1.0)->GetModuleChain();
    fork_chain.AddLink(std::make_unique<TPMModuleLink>(smelter_))->SetFlow(kLinkOutput, steel_);
    TPMModuleLink* carrying = fork_chain.AddLink(std::make_unique<TPMModuleLink>(transport_));
    carrying->SetFlow(kLinkInput, steel_);
    carrying->SetFlow(kLinkOutput, steel_);
    carrying->SetLocalName("Fork transport");
    model->AttachTempCopies(false);
    Renew(*model);
    TPMModuleChain& steel = Frame(*model)->GetMaterial(0)->GetModuleChain();
    auto* touched = dynamic_cast<TPlan2*>(steel.GetResolvedModule());
    auto* other = dynamic_cast<TPlan2*>(fork_chain.GetResolvedModule());
    ASSERT_NE(touched, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(touched, other);
    for (TPlan2* plan : {touched, other})
      for (int i = 0; i < plan->GetProcessInstanceCount(); ++i) {
        plan->GetProcessInstance(i)->SetCalculationState(kInstanceStateCurrent);
        plan->GetProcessInstance(i)->SetFlowState(kInstanceStateCurrent);
      }

    auto environment = std::make_unique<TScenarioEnvironment>(model.get());
    TScenario* scenario = environment->AddNewGroup("G")->AddScenario("S", kKindCopy);
    scenario->Activate();
    environment->GlobalMode = false;
    // Model -> Bike -> Frame -> steel -> its chain -> the smelting link
    // (-> its process).
    const auto add_setting = [&](bool into_module, double value) {
      auto path = std::make_unique<TKuvoPath>();
      TPathNode at(static_cast<TKuvoRootObject*>(model.get()));
      path->AppendEntry({}, at);
      std::vector<int> steps = {0, 0, 0, 0, 0};
      if (into_module) steps.push_back(0);
      for (int index : steps) {
        const TPathNode next = GetStructureChild(at, index);
        path->AppendEntry(at, next);
        at = next;
      }
      ASSERT_EQ(at.IsNodeOf(TPMNodeKind::ModuleLink), !into_module);
      auto setting = std::make_unique<TParameterSetting>();
      setting->TakePath(std::move(path));
      setting->ParameterName = "yield";
      setting->Value = value;
      scenario->AddSetting(std::move(setting), true, false);
    };
    add_setting(false, 0.4);
    if (c.into_module) add_setting(true, 0.7);
    EXPECT_TRUE(scenario->Apply(false, nullptr)) << c.name;
    EXPECT_DOUBLE_EQ(smelter_->FindParameter("yield")->GetValue(), c.into_module ? 0.7 : 0.9) << c.name;

    EXPECT_EQ(steel.GetResolvedModule(), touched) << c.name;
    EXPECT_EQ(touched->GetProcessInstance(0)->GetCalculationState(), kInstanceStateOutdated) << c.name;
    EXPECT_EQ(fork_chain.GetResolvedModule(), other) << c.name;
    EXPECT_EQ(other->GetProcessInstance(0)->GetCalculationState() == kInstanceStateOutdated, c.other_outdated)
        << c.name;
    EXPECT_FALSE(steel.IsOwed(TPMModuleChain::TOwed::Outdate)) << c.name;
    EXPECT_FALSE(steel.IsOwed(TPMModuleChain::TOwed::Attach)) << c.name;
    smelter_->FindParameter("yield")->SetValue(0.9);

    temp.RestoreCachedSubPlans(model.get());
    environment.reset();
    model.reset();
    temp.Clear();
  }
  temp.SetActive(false);
}

// Models may be filled on other threads: noting, taking and destroying
// chains there leaves the shared lists whole.
TEST(ChainListsTest, ThreadsNoteAndTakeTheirOwnChains) {
  constexpr int kThreads = 4;
  constexpr int kChains = 200;
  std::vector<std::thread> threads;
  std::vector<int> taken(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &taken] {
      for (int round = 0; round < 5; ++round) {
        std::vector<std::unique_ptr<TPMModuleChain>> chains;
        for (int i = 0; i < kChains; ++i) {
          chains.push_back(std::make_unique<TPMModuleChain>());
          chains.back()->NoteChanged();
          if (i % 2 == 0) chains.back()->NoteBroughtUpToDate();
        }
        const auto mine = [&chains](const TPMModuleChain& chain) {
          for (const auto& own : chains)
            if (own.get() == &chain) return true;
          return false;
        };
        taken[static_cast<size_t>(t)] += static_cast<int>(TPMModuleChain::TakeNotedChains(mine).size());
        // The rest leave the lists as they go.
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (int count : taken) EXPECT_EQ(count, 5 * kChains);
}

}  // namespace
}  // namespace product_calculation_test
}  // namespace kuvo
