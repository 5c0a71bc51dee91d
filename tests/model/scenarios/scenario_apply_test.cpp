// Applying scenarios to a plan-only model with nested, shared sub-plans:
// private copies below the instance whose settings differ, progress and
// cancel, the fallback to the global scenario after a broken flow, and
// results that match the same model with the values typed in.
//
// The model (all instances fixed at their scale): process Mill makes 1 kg
// Steel (bound to its parameter yield = 1) and 1 kg CO2 bound to its
// parameter load = 2; process Assembly takes 1 kg Steel.
//   Inner: Mill at 1.
//   Mid:   Inner at 1.
//   Root:  Mid at 1 (the first occurrence), Mid at 2 (the second).
//   Line:  Mill at 1 feeding its Steel to Assembly at 1.
// Root's CO2 output is load(first) + 2 · load(second) = 6 kg.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/cache/plan_services.h"
#include "model/cache/temp_obj_cache.h"
#include "model/flows/flow.h"
#include "model/params/formula_token.h"
#include "model/params/global_param.h"
#include "model/params/object_parameter.h"
#include "model/scenarios/object_settings_collection.h"
#include "model/scenarios/scenario_environment.h"
#include "model/scenarios/sub_settings.h"
#include "scenario_fixture.h"
#include "support/message_capture.h"
#include "support/param_owner.h"

namespace kuvo::test {
namespace scenario_apply_test {
namespace {

class ScenarioApplyTest : public PlanCacheTest {
 protected:
  ScenarioApplyTest() {
    steel_ = AddFlow(1, "Steel", mass_);
    co2_ = AddFlow(2, "CO2", mass_);
    mill_ = AddProcess(1, "Mill");
    AddParameter(*mill_, "yield", 1.0);
    AddParameter(*mill_, "load", 2.0);
    AddExchange(*mill_, false, *steel_, 1.0, 1, "yield");
    AddExchange(*mill_, false, *co2_, 1.0, 0, "load");
    assembly_ = AddProcess(2, "Assembly");
    AddExchange(*assembly_, true, *steel_, 1.0);
    inner_ = AddPlan(30, "Inner");
    AddInstance(*inner_, mill_, 1.0, true);
    mid_ = AddPlan(31, "Mid");
    AddInstance(*mid_, inner_, 1.0, true);
    root_ = AddPlan(32, "Root");
    first_ = AddInstance(*root_, mid_, 1.0, true);
    second_ = AddInstance(*root_, mid_, 2.0, true);
    line_ = AddPlan(33, "Line");
    TBasicProcessInstance* line_mill = AddInstance(*line_, mill_, 1.0, true);
    TBasicProcessInstance* line_assembly = AddInstance(*line_, assembly_, 1.0, true);
    line_->NewFlowInstance(steel_, line_mill, line_assembly);

    SetTempObjCache(&temp_);
    temp_.SetActive(true);
  }
  ~ScenarioApplyTest() override {
    environment_.reset();
    temp_.RestoreCachedSubPlans(root_);
    temp_.RestoreCachedSubPlans(line_);
    temp_.SetActive(false);
    temp_.Clear();
    SetTempObjCache(nullptr);
  }

  // The path from `plan` through the instances, each inside what the one
  // before refers to.
  static std::unique_ptr<TKuvoPath> PathTo(TPlan2* plan, const std::vector<TBasicProcessInstance*>& instances) {
    auto path = std::make_unique<TKuvoPath>();
    TPathNode container(static_cast<TKuvoRootObject*>(plan));
    path->AppendEntry({}, container);
    for (TBasicProcessInstance* instance : instances) {
      path->AppendEntry(container, TPathNode(instance));
      container = TPathNode(instance);
    }
    return path;
  }
  static std::unique_ptr<TParameterSetting> Setting(std::unique_ptr<TKuvoPath> path, const std::string& name,
                                                    double value) {
    auto setting = std::make_unique<TParameterSetting>();
    setting->TakePath(std::move(path));
    setting->ParameterName = name;
    setting->Value = value;
    return setting;
  }
  // The Mill instance below Root's first or second Mid as the model has it now.
  TBasicProcessInstance* MillBelow(TBasicProcessInstance* mid_instance) const {
    TPlan2* mid = mid_instance->GetSubPlan();
    return mid->GetProcessInstance(0)->GetSubPlan()->GetProcessInstance(0);
  }
  std::unique_ptr<TParameterSetting> LoadBelow(TBasicProcessInstance* mid_instance, double value) const {
    TBasicProcessInstance* inner = mid_instance->GetSubPlan()->GetProcessInstance(0);
    return Setting(PathTo(root_, {mid_instance, inner, MillBelow(mid_instance)}), "load", value);
  }
  // Root → the instance that uses a product model → part → material → link →
  // its module Mid → the inner instance → the mill.
  std::unique_ptr<TKuvoPath> PathThroughLink(TBasicProcessInstance* used, FakePMNode* part,
                                             FakePMNode* material, FakePMNode* link) const {
    const TPathNode root(static_cast<TKuvoRootObject*>(root_));
    const TPathNode at(used);
    auto path = std::make_unique<TKuvoPath>();
    path->AppendEntry({}, root);
    path->AppendEntry(root, at);
    path->AppendEntry(at, TPathNode(part));
    path->AppendEntry(TPathNode(part), TPathNode(material));
    path->AppendEntry(TPathNode(material), TPathNode(link));
    const TPathNode module(static_cast<TKuvoRootObject*>(mid_));
    TBasicProcessInstance* inner = mid_->GetProcessInstance(0);
    path->AppendEntry(TPathNode(link), module);
    path->AppendEntry(module, TPathNode(inner));
    path->AppendEntry(TPathNode(inner), TPathNode(inner_->GetProcessInstance(0)));
    return path;
  }
  // A scenario "S" of a group "G" of an environment on `basic`, current.
  TScenario* NewScenario(TPlan2* basic) {
    environment_ = std::make_unique<TScenarioEnvironment>(basic);
    TScenario* scenario = environment_->AddNewGroup("G")->AddScenario("S", kKindCopy);
    scenario->Activate();
    environment_->GlobalMode = false;
    return scenario;
  }
  double Co2Out(TPlan2* plan) {
    bool failure = false;
    return plan->GetFlowTotal(co2_, mass_, nullptr, kTotalOutputs, false, failure);
  }

  TFlow* steel_ = nullptr;
  TFlow* co2_ = nullptr;
  TProcess* mill_ = nullptr;
  TProcess* assembly_ = nullptr;
  TPlan2* inner_ = nullptr;
  TPlan2* mid_ = nullptr;
  TPlan2* root_ = nullptr;
  TPlan2* line_ = nullptr;
  TBasicProcessInstance* first_ = nullptr;
  TBasicProcessInstance* second_ = nullptr;
  TTempObjCache temp_{&cache_, false};
  std::unique_ptr<TScenarioEnvironment> environment_;
  TScopedMessageLog log_;
};

TEST_F(ScenarioApplyTest, ADeepChangeGoesIntoPrivateCopiesBelowTheInstanceThatDiffersOnly) {
  TScenario* scenario = NewScenario(root_);
  scenario->AddSetting(LoadBelow(first_, 5.0), true, false);
  scenario->AddSetting(LoadBelow(second_, 2.0), true, false);  // as the model has it
  EXPECT_TRUE(environment_->NeedsApply(0, nullptr));

  EXPECT_TRUE(environment_->ApplyScenarios(false, true, nullptr));

  TPlan2* mid_copy = first_->GetSubPlan();
  ASSERT_NE(mid_copy, mid_);
  EXPECT_TRUE(mid_copy->PrivateCopy);
  EXPECT_TRUE(temp_.Contains(mid_copy));
  TPlan2* inner_copy = mid_copy->GetProcessInstance(0)->GetSubPlan();
  EXPECT_NE(inner_copy, inner_);
  EXPECT_TRUE(temp_.Contains(inner_copy));
  EXPECT_DOUBLE_EQ(MillBelow(first_)->FindParameterByName("load")->GetValue(), 5.0);
  // The second occurrence keeps the shared plans and their values.
  EXPECT_EQ(second_->GetSubPlan(), mid_);
  EXPECT_EQ(mid_->GetProcessInstance(0)->GetSubPlan(), inner_);
  EXPECT_DOUBLE_EQ(inner_->GetProcessInstance(0)->FindParameterByName("load")->GetValue(), 2.0);
  EXPECT_FALSE(environment_->NeedsApply(0, nullptr));

  // Root: 5 from the first Mid, 2 · 2 from the second.
  root_->Calculate();
  EXPECT_NEAR(Co2Out(root_), 9.0, 1e-12);
}

// A product model that counts what an application asks of it.
class CountingProductModel : public FakeProductModel, public ICacheProductModel {
 public:
  int32_t GetStructureChildCount() const override { return 0; }
  TKuvoRootObject* GetStructureChild(int32_t) const override { return nullptr; }
  TKuvoObject* GetDisassemblyPlan() const override { return disassembly; }
  void AttachTempCopies() override {}
  void DetachTempCopies() override {}
  void UpdateDisassembly() override { calls.push_back("disassembly"); }
  void RecalculateParameters() override { calls.push_back("recalculate"); }
  void MarkAllChainsChanged() override { calls.push_back("mark all"); }
  void ClearPartCaches() override { calls.push_back("clear"); }
  void InvalidateResults(bool mark_disassembly) override {
    calls.push_back(mark_disassembly ? "invalidate all" : "invalidate");
  }
  bool IsFreeOfPlans(bool (*)(void*, TKuvoObject*), void*) override { return true; }

  TKuvoObject* disassembly = nullptr;
  std::vector<std::string> calls;
};

// A product model that the root plan only uses: a module-link setting
// below its instance reaches it, so it recalculates, drops its part caches,
// marks its results and disassembly outdated and numbers its disassembly
// again, once per application that writes into it.
TEST_F(ScenarioApplyTest, AProductModelUsedByThePlanIsRenewedWhenSettingsReachIt) {
  CountingProductModel model;
  model.disassembly = line_;
  FakePMNode* part = model.AddPart("Frame");
  FakePMNode* material = part->AddMaterial(steel_, 2.5);
  FakePMNode* link = material->AddLink(mid_);
  TBasicProcessInstance* used = AddInstance(*root_, &model, 1.0, true);
  std::unique_ptr<TKuvoPath> path = PathThroughLink(used, part, material, link);
  TScenario* scenario = NewScenario(root_);
  scenario->AddSetting(Setting(std::move(path), "load", 5.0), true, false);

  EXPECT_TRUE(environment_->ApplyScenarios(false, true, nullptr));
  EXPECT_EQ(model.calls, (std::vector<std::string>{"recalculate", "clear", "invalidate all", "disassembly"}));
  model.calls.clear();
  // Nothing left to write: the model is not touched again.
  EXPECT_TRUE(environment_->ApplyScenarios(false, true, nullptr));
  EXPECT_TRUE(model.calls.empty());
  environment_.reset();
  used->SwitchToPlan(mid_);
}

// A global parameter that takes another value may reach every module of a
// product model: the models an application renews are told so before they
// recalculate. Written again with the same value, it tells them nothing.
TEST_F(ScenarioApplyTest, AGlobalParameterWithAnotherValueMarksEveryChainOfARenewedProductModel) {
  CountingProductModel model;
  FakePMNode* part = model.AddPart("Frame");
  FakePMNode* material = part->AddMaterial(steel_, 2.5);
  FakePMNode* link = material->AddLink(mid_);
  TBasicProcessInstance* used = AddInstance(*root_, &model, 1.0, true);
  std::unique_ptr<TKuvoPath> path = PathThroughLink(used, part, material, link);
  TGlobalParam global;
  test::AddTestParameter(global, "rate", 1.0);
  auto global_path = std::make_unique<TKuvoPath>();
  global_path->AppendEntry({}, TPathNode(static_cast<TKuvoRootObject*>(&global)));
  TScenario* scenario = NewScenario(root_);
  std::unique_ptr<TParameterSetting> load = Setting(std::move(path), "load", 5.0);
  TParameterSetting* load_setting = load.get();
  scenario->AddSetting(std::move(load), true, false);
  scenario->AddSetting(Setting(std::move(global_path), "rate", 2.0), true, false);

  EXPECT_TRUE(environment_->ApplyScenarios(false, true, nullptr));
  EXPECT_DOUBLE_EQ(global.FindParameter("rate")->GetValue(), 2.0);
  ASSERT_GE(model.calls.size(), 2u);
  EXPECT_EQ(model.calls[0], "mark all");
  EXPECT_EQ(model.calls[1], "recalculate");
  model.calls.clear();

  load_setting->Value = 6.0;
  EXPECT_TRUE(environment_->ApplyScenarios(false, true, nullptr));
  ASSERT_FALSE(model.calls.empty());
  EXPECT_EQ(model.calls[0], "recalculate");
  environment_.reset();
  used->SwitchToPlan(mid_);
}

// An apply leaves the global parameters up to date (state 2), so what
// their formulas read counts as settled afterwards: the load of the kiln's
// instance, a formula over the global rate, is not marked for evaluation
// again when the instance renews its parameter states (an instance over a
// sub-plan would otherwise drop its exchange lists and outdate everything
// downstream each time). A later apply with another rate still reaches the
// load, and the results are those of the rate typed in.
TEST_F(ScenarioApplyTest, AfterAnApplyTheGlobalParametersAreUpToDateAndALaterValueStillReachesTheirReaders) {
  auto owned = std::make_unique<TGlobalParam>();
  owned->SetTypeId(1100000);
  owned->SetId(1);
  owned->SetName("Site");
  TGlobalParam* site = Insert(std::move(owned));
  TObjectParameter& rate = test::AddTestParameter(*site, "rate", 1.0);
  TProcess* kiln = AddProcess(9, "Kiln");
  AddParameter(*kiln, "load", 1.0).SetFormula(std::make_unique<TKuvoTokenVar>("rate", site));
  AddExchange(*kiln, false, *co2_, 1.0, 0, "load");
  TPlan2* works = AddPlan(50, "Works");
  TBasicProcessInstance* fired = AddInstance(*works, kiln, 2.0, true);
  auto global_path = std::make_unique<TKuvoPath>();
  global_path->AppendEntry({}, TPathNode(static_cast<TKuvoRootObject*>(site)));
  TScenario* scenario = NewScenario(works);
  std::unique_ptr<TParameterSetting> owned_setting = Setting(std::move(global_path), "rate", 3.0);
  TParameterSetting* setting = owned_setting.get();
  scenario->AddSetting(std::move(owned_setting), true, false);

  for (const double value : {3.0, 5.0}) {
    SCOPED_TRACE(value);
    setting->Value = value;
    ASSERT_TRUE(environment_->ApplyScenarios(false, true, nullptr));
    EXPECT_DOUBLE_EQ(rate.GetValue(), value);
    EXPECT_EQ(rate.GetEvaluationState(), kParamStateUpToDate);
    fired->UpdateParameterStates();
    ASSERT_NE(fired->FindParameterByName("load"), nullptr);
    EXPECT_EQ(fired->FindParameterByName("load")->GetEvaluationState(), kParamStateUpToDate);
    EXPECT_DOUBLE_EQ(fired->FindParameterByName("load")->GetValue(), value);
    works->Calculate();
    // The kiln at 2, with 1 kg CO2 per load.
    EXPECT_NEAR(Co2Out(works), 2 * value, 1e-12);
  }
}

// A model that tells the narrow outdating from the full one.
class NarrowingProductModel : public CountingProductModel {
 public:
  void InvalidateChangedResults(bool mark_disassembly) override {
    calls.push_back(mark_disassembly ? "invalidate changed all" : "invalidate changed");
  }
};

// What an apply wrote decides how much a renewed model outdates: values of
// its own parts and items reach only the chains that report them; a value
// written into a plan's instance (here inside the link's module) or a new
// global value may reach any chain's plan.
TEST_F(ScenarioApplyTest, AProductModelOutdatesOnlyChangedChainsWhenNothingButItsPartsChanged) {
  struct TCase {
    const char* name;
    bool into_module;
    bool global;
    std::vector<std::string> calls;
  };
  const std::vector<TCase> cases = {
      {"part amount", false, false, {"recalculate", "clear", "invalidate changed all"}},
      {"part amount and an instance of the module", true, false, {"recalculate", "clear", "invalidate all"}},
      {"part amount and a global parameter", false, true, {"mark all", "recalculate", "clear", "invalidate all"}},
  };
  for (const TCase& c : cases) {
    NarrowingProductModel model;
    FakePMNode* part = model.AddPart("Frame");
    FakePMNode* material = part->AddMaterial(steel_, 2.5);
    FakePMNode* link = material->AddLink(mid_);
    TBasicProcessInstance* used = AddInstance(*root_, &model, 1.0, true);
    TScenario* scenario = NewScenario(root_);
    auto amount = std::make_unique<TPMPartSetting>();
    const TPathNode root(static_cast<TKuvoRootObject*>(root_));
    amount->Path().AppendEntry({}, root);
    amount->Path().AppendEntry(root, TPathNode(used));
    amount->Path().AppendEntry(TPathNode(used), TPathNode(part));
    amount->Flow = steel_;
    amount->Value = 4.0;
    scenario->AddSetting(std::move(amount), true, false);
    if (c.into_module)
      scenario->AddSetting(Setting(PathThroughLink(used, part, material, link), "load", 5.0), true, false);
    TGlobalParam global;
    test::AddTestParameter(global, "rate", 1.0);
    if (c.global) {
      auto global_path = std::make_unique<TKuvoPath>();
      global_path->AppendEntry({}, TPathNode(static_cast<TKuvoRootObject*>(&global)));
      scenario->AddSetting(Setting(std::move(global_path), "rate", 2.0), true, false);
    }

    EXPECT_TRUE(environment_->ApplyScenarios(false, true, nullptr)) << c.name;
    EXPECT_DOUBLE_EQ(material->amount, 4.0) << c.name;
    EXPECT_EQ(model.calls, c.calls) << c.name;
    environment_.reset();
    used->SwitchToPlan(mid_);
    root_->DeleteProcessInstance(used);
  }
}

// Product-model module links over a shared plan: the link whose settings
// differ gets a private copy, the other link and the plan's instances keep
// the shared plan. The model recalculates its parameters, then drops its
// part caches, after each application that writes.
TEST_F(ScenarioApplyTest, AModuleLinkOverASharedPlanGetsAPrivateCopyWhenItsSettingsDiffer) {
  CountingProductModel model;
  FakePMNode* part = model.AddPart("Frame");
  FakePMNode* material = part->AddMaterial(steel_, 2.5);
  FakePMNode* changed = material->AddLink(mid_);
  FakePMNode* kept = material->AddLink(mid_);
  const TPathNode root(static_cast<TKuvoRootObject*>(&model));
  TBasicProcessInstance* inner = mid_->GetProcessInstance(0);
  TBasicProcessInstance* mill = inner_->GetProcessInstance(0);
  auto path = std::make_unique<TKuvoPath>();
  path->AppendEntry({}, root);
  path->AppendEntry(root, TPathNode(part));
  path->AppendEntry(TPathNode(part), TPathNode(material));
  path->AppendEntry(TPathNode(material), TPathNode(changed));
  const TPathNode module(static_cast<TKuvoRootObject*>(mid_));
  path->AppendEntry(TPathNode(changed), module);
  path->AppendEntry(module, TPathNode(inner));
  path->AppendEntry(TPathNode(inner), TPathNode(mill));
  environment_ = std::make_unique<TScenarioEnvironment>(&model);
  TScenario* scenario = environment_->AddNewGroup("G")->AddScenario("S", kKindCopy);
  scenario->Activate();
  environment_->GlobalMode = false;
  scenario->AddSetting(Setting(std::move(path), "load", 5.0), true, false);
  const int32_t uses = mid_->GetUseCount();

  EXPECT_TRUE(environment_->ApplyScenarios(false, true, nullptr));

  auto* copy = dynamic_cast<TPlan2*>(changed->module);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, mid_);
  EXPECT_TRUE(copy->PrivateCopy);
  EXPECT_TRUE(temp_.Contains(copy));
  EXPECT_EQ(copy->GetUseCount(), 1);
  EXPECT_EQ(mid_->GetUseCount(), uses - 1);
  EXPECT_EQ(kept->module, mid_);
  ASSERT_TRUE(scenario->GetSetting(0)->IsResolvable());
  TBasicProcessInstance* copied_mill = copy->GetProcessInstance(0)->GetSubPlan()->GetProcessInstance(0);
  EXPECT_DOUBLE_EQ(copied_mill->FindParameterByName("load")->GetValue(), 5.0);
  EXPECT_DOUBLE_EQ(mill->FindParameterByName("load")->GetValue(), 2.0);
  EXPECT_EQ(mid_->GetProcessInstance(0)->GetSubPlan(), inner_);
  EXPECT_FALSE(environment_->NeedsApply(0, nullptr));
  ASSERT_GE(model.calls.size(), 3u);
  EXPECT_EQ(model.calls[0], "recalculate");
  EXPECT_EQ(model.calls[1], "clear");
  EXPECT_EQ(model.calls[2], "invalidate all");
  environment_.reset();
}

TEST_F(ScenarioApplyTest, ResultsAfterApplyingEqualTheSameModelWithTheValuesTypedIn) {
  TScenario* scenario = NewScenario(root_);
  scenario->AddSetting(LoadBelow(first_, 3.5), true, false);
  scenario->AddSetting(LoadBelow(second_, 0.25), true, false);
  scenario->AddSetting(Setting(PathTo(root_, {second_}), "missing", 1.0), true, false);  // no target: skipped
  ASSERT_TRUE(environment_->ApplyScenarios(false, true, nullptr));
  root_->Calculate();
  const double applied = Co2Out(root_);

  // The same model, each occurrence on plans of its own with the value typed in.
  temp_.SetActive(false);
  const auto chain = [&](int32_t id, double load) {
    TPlan2* inner = AddPlan(id, "Inner " + std::to_string(id));
    AddInstance(*inner, mill_, 1.0, true)->SetInstanceParameterValue("load", load);
    TPlan2* mid = AddPlan(id + 1, "Mid " + std::to_string(id));
    AddInstance(*mid, inner, 1.0, true);
    inner->Calculate();
    mid->Calculate();
    return mid;
  };
  TPlan2* typed = AddPlan(40, "Typed");
  AddInstance(*typed, chain(41, 3.5), 1.0, true);
  AddInstance(*typed, chain(43, 0.25), 2.0, true);
  typed->Calculate();
  EXPECT_NEAR(applied, Co2Out(typed), 1e-12);
  EXPECT_NEAR(applied, 3.5 + 2 * 0.25, 1e-12);
}

TEST_F(ScenarioApplyTest, ProgressCountsTheDifferingSettingsAndCancelStopsTheRest) {
  struct TCase {
    bool cancel_at_first;
    std::vector<uint32_t> progress;
    std::vector<double> loads;  // below the first Mid, the second Mid, in Line
  };
  const TCase cases[] = {
      {false, {333, 666, 1000}, {4.0, 6.0, 7.0}},
      {true, {333}, {4.0, 2.0, 2.0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.cancel_at_first);
    // Root holds Line too, so that one scenario reaches three places.
    TBasicProcessInstance* line = AddInstance(*root_, line_, 1.0, true);
    TScenario* scenario = NewScenario(root_);
    scenario->AddSetting(LoadBelow(first_, 4.0), true, false);
    scenario->AddSetting(LoadBelow(second_, 6.0), true, false);
    scenario->AddSetting(Setting(PathTo(root_, {line, line_->GetProcessInstance(0)}), "load", 7.0), true, false);
    // The assembly has no such parameter: nothing to write, nothing counted.
    scenario->AddSetting(Setting(PathTo(root_, {line, line_->GetProcessInstance(1)}), "load", 7.0), true, false);
    std::vector<uint32_t> seen;
    environment_->OnProgress = [&](TScenario&, uint32_t permil, bool& cancel) {
      seen.push_back(permil);
      cancel = c.cancel_at_first;
    };
    EXPECT_TRUE(environment_->ApplyScenarios(false, true, nullptr));
    // Each write reported once, in thousandths of the three that differed.
    EXPECT_EQ(seen, c.progress);
    EXPECT_DOUBLE_EQ(MillBelow(first_)->FindParameterByName("load")->GetValue(), c.loads[0]);
    EXPECT_DOUBLE_EQ(MillBelow(second_)->FindParameterByName("load")->GetValue(), c.loads[1]);
    EXPECT_DOUBLE_EQ(line->GetSubPlan()->GetProcessInstance(0)->FindParameterByName("load")->GetValue(), c.loads[2]);
    environment_.reset();
    root_->DeleteProcessInstance(line);
    temp_.RestoreCachedSubPlans(root_);
    temp_.FreeUnusedPlans();
    // Line was used once only, so it took its value itself.
    for (TPlan2* plan : {inner_, line_}) plan->GetProcessInstance(0)->SetInstanceParameterValue("load", 2.0);
  }
}

TEST_F(ScenarioApplyTest, ABrokenFlowFallsBackToTheGlobalScenario) {
  TScenario* scenario = NewScenario(line_);
  TBasicProcessInstance* mill = line_->GetProcessInstance(0);
  // Mill fixed at 1 making 2 kg Steel for an Assembly fixed at 1 taking 1 kg.
  scenario->AddSetting(Setting(PathTo(line_, {mill}), "yield", 2.0), true, false);
  scenario->AddSetting(Setting(PathTo(line_, {mill}), "load", 9.0), true, false);
  // The global scenario took both with the model's values; it sets load 4.
  TScenario& global = environment_->GlobalScenario();
  ASSERT_EQ(global.GetSettingCount(), 2);
  global.GetSetting(1)->SetValue(4.0);

  EXPECT_FALSE(environment_->ApplyScenarios(false, true, nullptr));
  EXPECT_DOUBLE_EQ(mill->FindParameterByName("yield")->GetValue(), 1.0);
  EXPECT_DOUBLE_EQ(mill->FindParameterByName("load")->GetValue(), 4.0);
  EXPECT_TRUE(temp_.RaiseBrokenFlows);
  EXPECT_FALSE(temp_.GetKeepPlans());
  EXPECT_TRUE(temp_.PreparedInstances.empty());
}

TEST_F(ScenarioApplyTest, ASettingEqualToTheModelWritesNothingAndOneJustAboveIsWritten) {
  TScenario* scenario = NewScenario(root_);
  scenario->AddSetting(LoadBelow(first_, 2.0), true, false);
  int calls = 0;
  environment_->OnProgress = [&](TScenario&, uint32_t, bool&) { ++calls; };
  EXPECT_FALSE(environment_->NeedsApply(0, nullptr));
  EXPECT_TRUE(environment_->ApplyScenarios(false, true, nullptr));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(first_->GetSubPlan(), mid_);  // nothing differed: no copy

  scenario->GetSetting(0)->SetValue(2.0 + 1e-12);  // within the comparison tolerance: not pending
  EXPECT_FALSE(environment_->NeedsApply(0, nullptr));
  scenario->GetSetting(0)->SetValue(3.0);
  EXPECT_TRUE(environment_->ApplyScenarios(false, true, nullptr));
  EXPECT_DOUBLE_EQ(MillBelow(first_)->FindParameterByName("load")->GetValue(), 3.0);
  EXPECT_NE(first_->GetSubPlan(), mid_);
  EXPECT_EQ(second_->GetSubPlan(), mid_);
}

TEST_F(ScenarioApplyTest, ApplyingAgainReleasesTheCopiesOfOtherScenariosAndFreesUnusedPlans) {
  TScenario* scenario = NewScenario(root_);
  scenario->AddSetting(LoadBelow(first_, 5.0), true, false);
  TScenario* other = environment_->GetGroup(0)->AddScenario("T", kKindCopy);
  other->CreateModelCopy(root_);
  ASSERT_NE(other->GetModelCopy(), nullptr);
  int changes = 0;
  environment_->OnChange = [&](TScenarioEnvironment&) { ++changes; };
  EXPECT_TRUE(environment_->ApplyScenarios(false, true, nullptr));
  EXPECT_EQ(other->GetModelCopy(), nullptr);
  EXPECT_EQ(changes, 1);
  const int32_t mid_uses = mid_->GetUseCount();

  // Back to the model's values: the copies stay kept until released.
  scenario->GetSetting(0)->SetValue(2.0);
  EXPECT_TRUE(environment_->ApplyScenarios(false, true, nullptr));
  EXPECT_DOUBLE_EQ(MillBelow(first_)->FindParameterByName("load")->GetValue(), 2.0);
  temp_.RestoreCachedSubPlans(root_);
  temp_.FreeUnusedPlans();
  EXPECT_EQ(temp_.GetTypeList(200000)->Count(), 0);
  EXPECT_EQ(mid_->GetUseCount(), mid_uses + 1);
  environment_->ReleaseScenarioModels();
  EXPECT_EQ(changes, 3);
}

TEST_F(ScenarioApplyTest, WholeGroupModeGivesEachOtherEnabledScenarioACopyOfItsOwn) {
  TScenario* active = NewScenario(root_);
  active->AddSetting(LoadBelow(first_, 5.0), true, false);
  TScenarioGroup* group = environment_->GetGroup(0);
  TScenario* second = group->AddScenario("T", kKindCopy);
  second->GetSetting(0)->SetValue(8.0);
  TScenario* disabled = group->AddScenario("U", kKindCopy);
  disabled->Enabled = false;

  EXPECT_TRUE(environment_->ApplyScenarios(true, true, nullptr));
  EXPECT_EQ(active->GetModelCopy(), nullptr);
  ASSERT_NE(second->GetModelCopy(), nullptr);
  EXPECT_TRUE(second->OwnsModelCopy());
  EXPECT_EQ(disabled->GetModelCopy(), nullptr);
  auto* copy = dynamic_cast<TPlan2*>(second->GetModelCopy());
  ASSERT_NE(copy, nullptr);
  EXPECT_DOUBLE_EQ(MillBelow(copy->GetProcessInstance(0))->FindParameterByName("load")->GetValue(), 8.0);
  EXPECT_DOUBLE_EQ(MillBelow(first_)->FindParameterByName("load")->GetValue(), 5.0);

  // Off again: only the current scenario keeps the model.
  EXPECT_TRUE(environment_->ApplyScenarios(false, true, nullptr));
  EXPECT_EQ(second->GetModelCopy(), nullptr);
}

TEST_F(ScenarioApplyTest, ADisabledCurrentScenarioGivesWayToTheFirstEnabledOne) {
  TScenario* first = NewScenario(root_);
  first->AddSetting(LoadBelow(first_, 5.0), true, false);
  TScenarioGroup* group = environment_->GetGroup(0);
  TScenario* second = group->AddScenario("T", kKindCopy);
  second->GetSetting(0)->SetValue(7.0);
  second->Activate();
  second->Enabled = false;
  EXPECT_TRUE(environment_->ApplyScenarios(false, true, nullptr));
  EXPECT_EQ(group->GetActiveScenario(), first);
  EXPECT_DOUBLE_EQ(MillBelow(first_)->FindParameterByName("load")->GetValue(), 5.0);
  EXPECT_FALSE(environment_->NeedsApply(2, nullptr));
}

TEST(ObjectSettingsCollection, FilesByClassAndSharesGlobalParameterSettingsWithExtracts) {
  TSettingList list;
  list.push_back(std::make_unique<TParameterSetting>());
  list.push_back(std::make_unique<TAllocSetting>());
  list.push_back(std::make_unique<TPMPartSetting>());
  list.push_back(std::make_unique<TSubSetting>());
  list.push_back(std::make_unique<TQWSetting>());
  TObjectSettingsCollection collection(&list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(collection.ParameterCount(), 1);
  EXPECT_EQ(collection.AllocationCount(), 1);
  EXPECT_EQ(collection.PartCount(), 1);
  EXPECT_EQ(collection.Count(), 3);
  // Empty paths equal each other: everything matches the empty path.
  TKuvoPath empty;
  std::unique_ptr<TObjectSettingsCollection> extracted = collection.ExtractByPath(empty, kPathsEqual);
  EXPECT_EQ(extracted->Count(), 3);
  EXPECT_EQ(collection.Count(), 0);
  extracted->MoveAllTo(list);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->GetSettingsType(), kAllocSetting);
  EXPECT_EQ(list[2]->GetSettingsType(), kPartSetting);
}

}  // namespace
}  // namespace scenario_apply_test
}  // namespace kuvo::test
