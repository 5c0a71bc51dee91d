// Applying a scenario of 10, 100 and 1000 differing settings to a plan of
// 10k process instances with nested, shared sub-plans, next to the
// recalculation alone of the same plan in the same run.
//
// Model: process Mill (parameter load, CO2 bound to it); plan Inner holds
// one Mill; plan Mid holds two Inners; Root holds 1000 Mids and 9000 Mills
// (10k instances). Setting k sets the load of the Mill in the first Inner of
// the k-th Mid: each one makes private copies of one Mid and one Inner.
//
// BM_Recalculate times the temporary-object cache's recalculation of Root
// (what every application ends with); BM_Apply times
// TScenarioEnvironment::ApplyScenarios (the walk, the copies, the writes and
// that recalculation). Between iterations the copies are released untimed.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/service_slot.h"
#include "model/cache/object_cache.h"
#include "model/cache/temp_obj_cache.h"
#include "model/core/folder.h"
#include "model/core/model_factory.h"
#include "model/core/register_core_classes.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/register_flow_classes.h"
#include "model/flows/unit_group.h"
#include "model/params/object_parameter.h"
#include "model/params/register_params_classes.h"
#include "model/plans/plan.h"
#include "model/plans/register_plan_classes.h"
#include "model/processes/process.h"
#include "model/processes/register_process_classes.h"
#include "model/scenarios/scenario_environment.h"
#include "plan_model_setup.h"

namespace kuvo {
namespace {

constexpr int kMids = 1000;
constexpr int kMills = 9000;

struct TModel {
  TObjectCache cache;
  std::unique_ptr<TScopedService<IObjectCache>> registered;
  std::unique_ptr<TTempObjCache> temp;
  TPlan2* inner = nullptr;
  TPlan2* mid = nullptr;
  TPlan2* root = nullptr;

  template <class T>
  T* Insert(std::unique_ptr<T> object) {
    T* raw = object.get();
    cache.InsertObject(std::move(object));
    return raw;
  }
  TPlan2* Plan(int32_t id, const std::string& name) {
    auto plan = std::make_unique<TPlan2>();
    plan->SetId(id);
    plan->SetTypeId(200000);
    plan->SetName(name);
    return Insert(std::move(plan));
  }

  TModel() {
    bench::RegisterPlanLayers();
    registered = std::make_unique<TScopedService<IObjectCache>>(ObjectCacheSlot(), &cache);
    bench::InsertFolders(cache, {{400000, "Flows"}, {500000, "Quantities"}, {600000, "Units"},
                            {300000, "Processes"}, {200000, "Plans"}});
    auto unit = std::make_unique<TUnit>();
    unit->SetId(1);
    unit->SetTypeId(600000);
    unit->SetReferenceSymbol("kg");
    TUnit* kg = Insert(std::move(unit));
    auto mass = std::make_unique<TQuantity>();
    mass->SetId(1);
    mass->SetTypeId(500000);
    mass->SetReferenceUnit(kg);
    TQuantity* mass_quantity = Insert(std::move(mass));
    auto flow = [&](int32_t id, const std::string& name) {
      auto f = std::make_unique<TFlow>();
      f->SetId(id);
      f->SetTypeId(400000);
      f->SetName(name);
      f->SetReferenceQuantity(mass_quantity);
      return Insert(std::move(f));
    };
    TFlow* steel = flow(1, "Steel");
    TFlow* co2 = flow(2, "CO2");
    auto process = std::make_unique<TProcess>();
    process->SetId(1);
    process->SetTypeId(300000);
    process->SetName("Mill");
    auto load = std::make_unique<TObjectParameter>("load");
    load->SetValue(2.0);
    TObjectParameter* bound = load.get();
    process->GetParameters().Add(load.release());
    process->GetIOs().GetList(false).Add(new TInOutput(steel, 1.0, 9));
    process->GetIOs().GetList(false).Add(new TInOutput(co2, 1.0, 0, bound));
    TProcess* mill = Insert(std::move(process));

    inner = Plan(10, "Inner");
    inner->NewProcessInstance(mill)->SetFixed(true);
    mid = Plan(11, "Mid");
    for (int i = 0; i < 2; ++i) mid->NewProcessInstance(inner)->SetFixed(true);
    root = Plan(12, "Root");
    for (int i = 0; i < kMids; ++i) root->NewProcessInstance(mid)->SetFixed(true);
    for (int i = 0; i < kMills; ++i) root->NewProcessInstance(mill)->SetFixed(true);

    temp = std::make_unique<TTempObjCache>(&cache, false);
    SetTempObjCache(temp.get());
    temp->SetActive(true);
    temp->Recalculate(root);
  }

  // The k-th Mid's first Inner's Mill, load `value`.
  std::unique_ptr<TParameterSetting> Setting(int k, double value) const {
    TBasicProcessInstance* mid_instance = root->GetProcessInstance(k);
    TBasicProcessInstance* inner_instance = mid->GetProcessInstance(0);
    TBasicProcessInstance* mill_instance = inner->GetProcessInstance(0);
    auto setting = std::make_unique<TParameterSetting>();
    TPathNode container(static_cast<TKuvoRootObject*>(root));
    setting->Path().AppendEntry({}, container);
    setting->Path().AppendEntry(container, TPathNode(mid_instance));
    setting->Path().AppendEntry(TPathNode(mid_instance), TPathNode(inner_instance));
    setting->Path().AppendEntry(TPathNode(inner_instance), TPathNode(mill_instance));
    setting->ParameterName = "load";
    setting->Value = value;
    return setting;
  }

  void Release() {
    temp->RestoreCachedSubPlans(root);
    temp->FreeUnusedPlans();
  }
};

TModel& Model() {
  static TModel model;
  return model;
}

void BM_Recalculate(benchmark::State& state) {
  TModel& model = Model();
  for (auto _ : state) model.temp->Recalculate(model.root);
}
BENCHMARK(BM_Recalculate)->Unit(benchmark::kMillisecond);

void BM_Apply(benchmark::State& state) {
  TModel& model = Model();
  const int settings = static_cast<int>(state.range(0));
  TScenarioEnvironment environment(model.root);
  TScenario* scenario = environment.AddNewGroup("Bench")->AddScenario("S", kKindCopy);
  scenario->Activate();
  environment.GlobalMode = false;
  for (int k = 0; k < settings; ++k) scenario->AddSetting(model.Setting(k * (kMids / settings), 5.0), true, false);
  for (auto _ : state) {
    if (!environment.ApplyScenarios(false, true, nullptr)) state.SkipWithError("fell back");
    state.PauseTiming();
    environment.InvalidatePathTargets();
    model.Release();
    state.ResumeTiming();
  }
  state.counters["settings"] = settings;
}
BENCHMARK(BM_Apply)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kuvo
