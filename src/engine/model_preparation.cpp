#include "engine/model_preparation.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/engine_model_session.h"
#include "foundation/collation.h"
#include "model/cache/object_cache.h"
#include "model/cache/temp_obj_cache.h"
#include "model/core/kuvo_object_list.h"
#include "model/core/model_utils.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/weighting_set.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/flow_instance.h"
#include "model/plans/plan.h"
#include "model/processes/exchange.h"
#include "model/processes/exchange_list.h"
#include "model/processes/process.h"
#include "model/scenarios/scenario.h"
#include "model/scenarios/scenario_cache.h"
#include "model/scenarios/scenario_environment.h"

namespace kuvo {

namespace {

TObjectCache& RequireTheObjectCache() {
  auto* cache = dynamic_cast<TObjectCache*>(GetObjectCache());
  if (cache == nullptr) throw EModelRoadUnavailable("No object cache is installed");
  return *cache;
}

// The objects of a kind as they are now: the preparation deletes from the
// lists it walks.
std::vector<TKuvoObject*> ObjectsOfKind(TObjectCache& cache, int32_t type_code) {
  std::vector<TKuvoObject*> objects;
  if (const TKuvoObjectList* list = cache.GetObjectList(type_code))
    for (int i = 0; i < list->Count(); ++i)
      if (TKuvoObject* object = (*list)[i]) objects.push_back(object);
  return objects;
}

std::vector<TQuantity*> CollectIndicators(TObjectCache& cache) {
  std::vector<TQuantity*> indicators;
  std::vector<TKuvoObject*> black_boxes;
  for (TKuvoObject* object : ObjectsOfKind(cache, kAssessmentMethodTypeCode)) {
    if (!object->GetVisible()) continue;
    if (object->GetBlackBox()) {
      black_boxes.push_back(object);
      continue;
    }
    auto* method = dynamic_cast<TInterpretation*>(object);
    if (method == nullptr) continue;
    for (int32_t i = 0; i < method->GetWeightCount(); ++i) {
      TQuantity* quantity = method->GetWeight(i)->FQuantity;
      if (quantity != nullptr && std::find(indicators.begin(), indicators.end(), quantity) == indicators.end())
        indicators.push_back(quantity);
    }
  }
  for (TKuvoObject* object : black_boxes) cache.DeleteUnusedObject(object);
  return indicators;
}

std::vector<TFlow*> StoreIndicatorFlows(TObjectCache& cache, const std::vector<TQuantity*>& indicators) {
  IFolder* folder = cache.GetTypeByGuid(kNewFlowFolderGuid);
  const int32_t folder_id = folder != nullptr ? folder->GetId() : kFlowTypeCode;
  std::vector<TFlow*> flows;
  for (TQuantity* quantity : indicators) {
    TFlow flow;
    if (TKuvoObject* owner = quantity->GetOwner())
      flow.SetOwner(owner);
    else
      flow.SetOwnerId(quantity->GetOwnerId());
    flow.SetTypeId(folder_id);
    const uint8_t io_type = quantity->GetInputOutputType();
    flow.SetFlowType(io_type == kFlowTypeResource || io_type == kFlowTypeEmission ? io_type : kFlowTypeNotElementary);
    flow.SetName(quantity->GetName());
    flow.SetReferenceQuantity(quantity);
    cache.SaveObject(&flow, 1, 0);
    auto* stored = dynamic_cast<TFlow*>(cache.GetObjectById(flow.GetId(), kFlowTypeCode));
    if (stored == nullptr) throw EModelPreparation("The flow \"" + quantity->GetName() + "\" could not be stored.");
    flows.push_back(stored);
  }
  return flows;
}

// Who uses what in the plans: for an object (process or plan), the plans
// holding an instance of it with those instances.
class TPlanUses {
 public:
  explicit TPlanUses(TObjectCache& cache) {
    for (TKuvoObject* object : ObjectsOfKind(cache, kPlanTypeCode)) {
      auto* plan = dynamic_cast<TPlan2*>(object);
      if (plan == nullptr) continue;
      for (int i = 0; i < plan->GetProcessInstanceCount(); ++i) {
        TBasicProcessInstance* instance = plan->GetProcessInstance(i);
        if (instance->GetProcess() != nullptr)
          uses_[KeyOf(*instance->GetProcess(), false)].emplace_back(plan, instance);
        else if (TKuvoObject* sub_plan = instance->GetReferencedPlan())
          uses_[KeyOf(*sub_plan, true)].emplace_back(plan, instance);
      }
    }
  }

  // Whether a flow instance of the flow connects, on the side (inputs: as
  // sink), an instance of the process in a plan using it, or an instance of
  // such a plan in a plan above it.
  bool IsCarried(const TProcess& process, int32_t flow_id, bool is_input) const {
    std::vector<TKey> pending{KeyOf(process, false)};
    std::set<TKey> seen{pending.back()};
    while (!pending.empty()) {
      const TKey current = pending.back();
      pending.pop_back();
      const auto found = uses_.find(current);
      if (found == uses_.end()) continue;
      for (const auto& [plan, instance] : found->second) {
        for (int j = 0; j < plan->GetFlowInstanceCount(); ++j) {
          const TFlowInstance* flow_instance = plan->GetFlowInstance(j);
          const TFlowBase* flow = flow_instance->GetFlow();
          if (flow != nullptr && flow->GetId() == flow_id && flow_instance->IsConnected(instance, is_input))
            return true;
        }
        if (const TKey above = KeyOf(*plan, true); seen.insert(above).second) pending.push_back(above);
      }
    }
    return false;
  }

 private:
  // Plans and processes by kind and id: instances may point at temporary
  // copies of the cached objects.
  using TKey = std::pair<bool, int32_t>;
  static TKey KeyOf(const TKuvoObject& object, bool is_plan) { return {is_plan, object.GetId()}; }

  std::map<TKey, std::vector<std::pair<TPlan2*, TBasicProcessInstance*>>> uses_;
};

// Moves the process's unbound exchanges out and adds the indicator outputs
// they amount to.
void FlattenProcess(TProcess& process, const TPlanUses& uses, const std::vector<TQuantity*>& indicators,
                    const std::vector<TFlow*>& indicator_flows) {
  std::vector<std::unique_ptr<TInOutput>> moved;
  std::vector<double> totals(indicators.size(), 0.0);
  for (const bool is_input : {false, true}) {
    TIOList& list = process.GetIOs().GetList(is_input);
    for (int i = list.Count() - 1; i >= 0; --i) {
      TInOutput* exchange = list[i];
      if (exchange == nullptr || exchange->GetParameter() != nullptr) continue;
      const TFlowBase* flow = exchange->GetFlow();
      const bool marked = exchange->GetIOType() != TIOType::iotPlain;
      if (marked && flow != nullptr && uses.IsCarried(process, flow->GetId(), is_input)) continue;
      list.Delete(i, false);
      moved.emplace_back(exchange);
      if (is_input) exchange->SetAmount(-exchange->GetAmount());
    }
  }
  for (const auto& exchange : moved) {
    auto* flow = dynamic_cast<TFlow*>(exchange->GetFlow());
    if (flow == nullptr) continue;
    for (size_t k = 0; k < indicators.size(); ++k) {
      bool dynamic = false;
      bool mixed_units = false;
      totals[k] +=
          exchange->GetAmount() * GetStaticConversionFactor(*flow, indicators[k], nullptr, dynamic, mixed_units);
    }
  }
  for (size_t k = 0; k < indicators.size(); ++k)
    if (CompareValues(totals[k], 0.0) != 0)
      process.GetOutputs().Add(new TInOutput(indicator_flows[k], totals[k]));
}

// The preparation rewrites the loaded model for the export: its deletions
// are the program's, not a user's, and ask for no user's rights (a model
// file usually brings no user who may delete).
void DeleteUnused(TObjectCache& cache, int32_t type_code) {
  for (TKuvoObject* object : ObjectsOfKind(cache, type_code)) cache.DeleteUnusedObject(object);
}

struct THookSlot {
  std::mutex mutex;
  TModelExportHook hook;
};

THookSlot& HookSlot() {
  static THookSlot slot;
  return slot;
}

}  // namespace

TKuvoObject& PrepareModelForEngine() {
  TObjectCache& cache = RequireTheObjectCache();

  if (TTempObjCache* temp = FindTempObjCache(); temp != nullptr && temp->IsActive())
    for (TKuvoObject* plan : ObjectsOfKind(cache, kPlanTypeCode)) temp->RestoreCachedSubPlans(plan);

  const std::vector<TQuantity*> indicators = CollectIndicators(cache);
  const std::vector<TFlow*> indicator_flows = StoreIndicatorFlows(cache, indicators);

  const TPlanUses uses(cache);
  for (TKuvoObject* object : ObjectsOfKind(cache, kProcessTypeCode))
    if (auto* process = dynamic_cast<TProcess*>(object)) FlattenProcess(*process, uses, indicators, indicator_flows);

  DeleteUnused(cache, kFlowTypeCode);
  DeleteUnused(cache, kQuantityTypeCode);

  TKuvoObject* master = nullptr;
  for (TKuvoObject* plan : ObjectsOfKind(cache, kPlanTypeCode))
    if (SameText(plan->GetName(), kPreparationMasterPlanName)) {
      master = plan;
      break;
    }
  if (master == nullptr)
    throw EModelPreparation(std::string("Masterplan \"") + kPreparationMasterPlanName + "\" is missing.");
  TKuvoObject* outermost = master;
  std::unordered_set<TKuvoObject*> seen{master};
  // A cycle of uses ends the walk where it closes.
  while (TKuvoObject* user = cache.FindFirstReferencingObject(outermost, 0)) {
    if (!seen.insert(user).second) break;
    outermost = user;
  }

  if (TScenarioCache* scenarios = GetScenarioCache())
    if (TScenarioEnvironment* environment = scenarios->FindScenarioEnvironment(outermost, false))
      if (TScenario* global = environment->GetGlobalScenario()) global->ClearSettings();
  return *outermost;
}

TModelExportHook RegisterModelExportHook(TModelExportHook hook) {
  THookSlot& slot = HookSlot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  std::swap(slot.hook, hook);
  return hook;
}

TModelExportHook GetModelExportHook() {
  THookSlot& slot = HookSlot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  return slot.hook;
}

}  // namespace kuvo
