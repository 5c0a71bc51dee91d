// How a plan follows changes of the objects it uses: flow instances are
// repaired (a newer object of the same flow, a flow the mapping accepts),
// merged when a replacement makes two of them carry one flow between the
// same instances, or removed with a warning when they can no longer be
// connected; then the plan is recalculated (and saved where the cache holds
// it).
#include <algorithm>
#include <vector>

#include "foundation/messages.h"
#include "model/cache/object_cache.h"
#include "model/core/change_report.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/flows/flow_mapping.h"
#include "model/flows/quantity.h"
#include "model/plans/plan.h"
#include "model/plans/plan_services.h"
#include "model/processes/exchange_list.h"

namespace kuvo {

namespace {

bool HasChangeReport(const TKuvoObject* object) {
  auto* cache = dynamic_cast<TObjectCache*>(GetObjectCache());
  return cache != nullptr && object != nullptr && cache->IndexOfChangeReport(object) >= 0;
}

bool TouchesPlaceholder(const TFlowInstance& flow_instance) {
  for (int i = 0; i < flow_instance.GetPointCount(); ++i) {
    const TBasicProcessInstance* instance = flow_instance.GetPoint(i)->ProcessInstance;
    if (instance != nullptr && instance->GetReferencedObject() == nullptr) return true;
  }
  return false;
}

TGUID GuidOf(const TKuvoObject* object) { return object != nullptr ? object->GetGuid() : TGUID{}; }

// Tries to keep the flow instance connected at the instance in the
// direction; false when nothing matches.
bool RepairAt(TFlowInstance& flow_instance, TBasicProcessInstance& instance, bool is_input) {
  TFlowBase* flow = flow_instance.GetFlow();
  struct TList {
    TBasicProcessInstance& owner;
    std::unique_ptr<TIOList> list;
    ~TList() { owner.FreeIOList(std::move(list)); }
  } exchanges{instance, instance.GetIOList(is_input, TIOType::iotPlain, false)};
  const std::unique_ptr<TIOList>& list = exchanges.list;
  // A replaced flow that the referenced object now holds as a newer object
  // (same GUID): its exchange takes the replacing flow, and the replacement
  // starts from the newer object, so the instance keeps giving the flow.
  std::vector<std::pair<TFlowBase*, TFlowBase*>> renewed;
  for (const auto& entry : instance.GetFlowReplacementList()) {
    TFlowBase* first = entry->GetFlow();
    if (first == nullptr || entry->GetSecondFlow() == nullptr) continue;
    for (int i = 0; i < list->Count(); ++i) {
      TInOutput* exchange = list->GetItem(i);
      TFlowBase* newer = exchange->GetFlow();
      if (newer == nullptr || newer == first || newer->GetGuid() != first->GetGuid()) continue;
      list->Delete(i, false);
      exchange->SetFlow(entry->GetSecondFlow());
      list->Add(exchange);
      renewed.emplace_back(first, newer);
      break;
    }
  }
  for (const auto& [first, newer] : renewed) instance.ReplaceObject(first, newer, true);
  // The flow itself, or a newer object of it: the flow instance moves over.
  for (int i = 0; i < list->Count(); ++i) {
    TFlowBase* other = list->GetItem(i)->GetFlow();
    if (other != nullptr && other->GetGuid() == flow->GetGuid()) {
      if (other != flow) flow_instance.SetFlow(other);
      return true;
    }
  }
  const TGUID owner = GuidOf(instance.GetReferencedObject());
  for (int i = 0; i < list->Count(); ++i) {
    TFlowBase* other = list->GetItem(i)->GetFlow();
    if (other != nullptr && TFlowMapper::IsCompatible(other->GetGuid(), flow->GetGuid(), owner)) return true;
  }
  for (int i = 0; i < list->Count(); ++i) {
    TFlowBase* other = list->GetItem(i)->GetFlow();
    if (other != nullptr && TFlowMapper::IsCompatible(flow->GetGuid(), other->GetGuid(), owner) &&
        instance.ReplaceFlow(other, flow))
      return true;
  }
  // A replacement that brought the flow in, whose replaced flow the mapping
  // now finds among the exchanges under another object: the replacement
  // starts from that exchange instead.
  const TPIFlowList& entries = instance.GetFlowReplacementList();
  for (size_t k = entries.size(); k-- > 0;) {
    const TPIFlow& entry = *entries[k];
    if (entry.GetFlow() == nullptr || entry.GetSecondFlow() == nullptr ||
        entry.GetSecondFlow()->GetGuid() != flow->GetGuid())
      continue;
    for (int i = 0; i < list->Count(); ++i) {
      TFlowBase* other = list->GetItem(i)->GetFlow();
      if (other == nullptr || !TFlowMapper::IsCompatible(other->GetGuid(), entry.GetFlow()->GetGuid(), owner)) continue;
      instance.DropFlowReplacement(flow, !is_input);
      if (instance.ReplaceFlow(other, flow)) return true;
    }
  }
  return false;
}

bool ConnectsAs(const TFlowInstance& flow_instance, const TBasicProcessInstance* instance, TFIPointType type) {
  for (int p = 0; p < flow_instance.GetPointCount(); ++p)
    if (flow_instance.GetPoint(p)->ProcessInstance == instance && flow_instance.GetPoint(p)->PointType == type)
      return true;
  return false;
}

// A flow instance failed at `instance` because the instance itself maps its
// flow onto another one. When another flow instance brings the mapped flow
// to the instance in the same role, that one takes the failed flow over:
// its other instances that reach the mapped flow through a mapping of their
// own map onto the failed flow instead, unless one of them has the mapped
// flow itself (then the failure stays). Without such a flow instance the
// instance only drops its mapping. True when the failure is cleared.
bool MergeMappedFlow(TPlan2& plan, TFlowInstance& failed, TBasicProcessInstance& instance, TFIPointType type) {
  TFlowBase* flow = failed.GetFlow();
  TFlowBase* mapped = instance.ForwardMapFlow(flow);
  if (mapped == nullptr || mapped == flow) return false;
  const bool is_output = type != TFIPointType::FISink;
  TFlowInstance* carrier = nullptr;
  for (int i = 0; i < plan.GetFlowInstanceCount() && carrier == nullptr; ++i) {
    TFlowInstance* other = plan.GetFlowInstance(i);
    if (other != &failed && other->GetFlow() == mapped && ConnectsAs(*other, &instance, type)) carrier = other;
  }
  if (carrier == nullptr) {
    instance.DropFlowReplacement(mapped, is_output);
    return true;
  }
  struct TOther {
    TBasicProcessInstance* Instance;
    TFlowBase* Own;
    bool IsInput;
  };
  std::vector<TOther> others;
  for (int p = 0; p < carrier->GetPointCount(); ++p) {
    const TFIPoint& point = *carrier->GetPoint(p);
    TBasicProcessInstance* other = point.ProcessInstance;
    if (other == nullptr || other == &instance || point.PointType == TFIPointType::FIInner) continue;
    const bool other_input = point.PointType == TFIPointType::FISink;
    TFlowBase* own = other->MapFlow(mapped, other_input, nullptr);
    if (own == mapped) return false;
    if (own != nullptr) others.push_back({other, own, other_input});
  }
  for (const TOther& other : others) {
    other.Instance->DropFlowReplacement(mapped, !other.IsInput);
    other.Instance->ReplaceFlow(other.Own, flow);
  }
  instance.DropFlowReplacement(mapped, is_output);
  carrier->SetFlow(flow);
  return true;
}

// The warning of a flow instance that could not be kept; in silent mode,
// where no one sees it, a line of the message log instead.
void ReportRemovedFlowInstance(const std::string& plan_name, const std::string& flow_name) {
  if (SilentMode()) {
    AppendToMessageLog("Plan \"" + plan_name + "\": the flow instance of flow \"" + flow_name +
                       "\" could no longer be connected and was removed.");
    return;
  }
  ShowWarningMessage(PlanWarningText("Input or output missing!", plan_name, "Flow \"" + flow_name + "\" is removed."));
}

}  // namespace

void TPlan2::RepairFlowInstances(TBasicProcessInstance* changed_instance) {
  for (int index = 0; index < GetFlowInstanceCount();) {
    TFlowInstance* flow_instance = GetFlowInstance(index);
    bool failed = false;
    if (flow_instance->GetFlow() != nullptr && !TouchesPlaceholder(*flow_instance)) {
      for (int p = 0; p < flow_instance->GetPointCount() && !failed; ++p) {
        const TFIPoint& point = *flow_instance->GetPoint(p);
        TBasicProcessInstance* instance = point.ProcessInstance;
        if (instance == nullptr || point.PointType == TFIPointType::FIInner) continue;
        if (instance != changed_instance && !(changed_instance == nullptr && HasChangeReport(instance->GetReferencedObject())))
          continue;
        const bool is_input = point.PointType == TFIPointType::FISink;
        if (instance->HasFlow(flow_instance->GetFlow(), is_input, TIOType::iotPlain)) continue;
        failed = !RepairAt(*flow_instance, *instance, is_input) &&
                 !MergeMappedFlow(*this, *flow_instance, *instance, point.PointType);
      }
    }
    if (!failed) {
      ++index;
      continue;
    }
    ReportRemovedFlowInstance(GetName(), flow_instance->GetFlow()->GetName());
    DeleteFlowInstance(flow_instance);
  }
}

std::unique_ptr<TIOList> TPlan2::GetConnectableFlows(TBasicProcessInstance& source, TBasicProcessInstance& sink) {
  std::unique_ptr<TIOList> result = source.GetIOList(false, TIOType(2), false);
  result->SetOwner(nullptr);
  struct TInputs {
    TBasicProcessInstance& owner;
    std::unique_ptr<TIOList> list;
    ~TInputs() { owner.FreeIOList(std::move(list)); }
  } inputs{sink, sink.GetIOList(true, TIOType(2), false)};
  const TIOList& sink_inputs = *inputs.list;
  if (sink_inputs.Count() == 1 && result->Count() == 1) {
    const TFlowBase* only = sink_inputs.GetItem(0)->GetFlow();
    if (only != nullptr && only->GetId() == kProductFlowId) return result;
  }
  std::vector<bool> taken(static_cast<size_t>(sink_inputs.Count()), false);
  std::vector<int> dropped;
  for (int i = 0; i < result->Count(); ++i) {
    TFlowBase* flow = result->GetItem(i)->GetFlow();
    bool keep = false;
    for (int k = 0; k < sink_inputs.Count() && !keep; ++k)
      if (!taken[static_cast<size_t>(k)] && IsSameObject(sink_inputs.GetItem(k)->GetFlow(), flow))
        keep = taken[static_cast<size_t>(k)] = true;
    for (int f = 0; f < GetFlowInstanceCount() && keep; ++f) {
      const TFlowInstance& flow_instance = *GetFlowInstance(f);
      if (IsSameObject(flow_instance.GetFlow(), flow) && flow_instance.IsConnected(&source, false) &&
          flow_instance.IsConnected(&sink, true))
        keep = false;
    }
    if (!keep) dropped.push_back(i);
  }
  for (auto i = dropped.rbegin(); i != dropped.rend(); ++i) result->Delete(*i, true);
  return result;
}

void TPlan2::MergeDuplicateFlowInstances(TFlowInstance* flow_instance, std::vector<TFlowInstance*>& pending) {
  while (flow_instance != nullptr) {
    TFlowInstance* target = nullptr;
    for (int i = 0; i < GetFlowInstanceCount() && target == nullptr; ++i) {
      TFlowInstance* other = GetFlowInstance(i);
      if (other == flow_instance || other->GetFlow() != flow_instance->GetFlow()) continue;
      for (int p = 0; p < flow_instance->GetPointCount() && target == nullptr; ++p) {
        const TFIPoint& point = *flow_instance->GetPoint(p);
        if (point.ProcessInstance == nullptr || point.PointType == TFIPointType::FIInner) continue;
        for (int q = 0; q < other->GetPointCount(); ++q)
          if (other->GetPoint(q)->ProcessInstance == point.ProcessInstance &&
              other->GetPoint(q)->PointType == point.PointType)
            target = other;
      }
    }
    if (target == nullptr) return;
    // The ends of the flow instance that the target lacks move over to it.
    std::vector<std::pair<TBasicProcessInstance*, TFIPointType>> ends;
    for (int p = 0; p < flow_instance->GetPointCount(); ++p) {
      const TFIPoint& point = *flow_instance->GetPoint(p);
      if (point.ProcessInstance == nullptr || point.PointType == TFIPointType::FIInner) continue;
      bool connected = false;
      for (int q = 0; q < target->GetPointCount(); ++q)
        connected = connected || (target->GetPoint(q)->ProcessInstance == point.ProcessInstance &&
                                  target->GetPoint(q)->PointType == point.PointType);
      if (!connected) ends.emplace_back(point.ProcessInstance, point.PointType);
    }
    pending.erase(std::remove(pending.begin(), pending.end(), flow_instance), pending.end());
    DeleteFlowInstance(flow_instance);
    for (const auto& [instance, type] : ends) target->Connect(instance, type, false, false);
    flow_instance = target;
  }
}

void TPlan2::ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) {
  TBasicPlan::ReplaceReference(old_object, new_object, mode);
  if (new_object == nullptr || new_object->IsStub() || old_object == nullptr) return;
  const bool only_repoint = mode != 0;
  const bool flows = dynamic_cast<TFlowBase*>(old_object) != nullptr && dynamic_cast<TFlowBase*>(new_object) != nullptr;
  const bool quantities =
      dynamic_cast<TQuantity*>(old_object) != nullptr && dynamic_cast<TQuantity*>(new_object) != nullptr;
  bool recalculate = false;
  if (flows || quantities || old_object->GetSTypeId() == new_object->GetSTypeId()) {
    if (flows) ClearInstanceIOCaches(false);
    std::vector<TBasicProcessInstance*> instances;
    for (const auto& instance : FProcessInstances)
      if (instance->UsesObject(old_object, 1)) {
        instance->ReplaceObject(old_object, new_object, only_repoint);
        instances.push_back(instance.get());
        recalculate = recalculate || !only_repoint;
      }
    std::vector<TFlowInstance*> flow_instances;
    for (const auto& flow_instance : FFlowInstances)
      if (flow_instance->UsesObject(old_object, 1)) {
        flow_instance->ReplaceObject(old_object, new_object, only_repoint);
        flow_instances.push_back(flow_instance.get());
      }
    while (!flow_instances.empty()) {
      TFlowInstance* first = flow_instances.front();
      flow_instances.erase(flow_instances.begin());
      MergeDuplicateFlowInstances(first, flow_instances);
    }
    for (TBasicProcessInstance* instance : instances) RepairFlowInstances(instance);
  }
  if (quantities && old_object == FVisibleQuantity) SetVisibleQuantity(static_cast<TQuantity*>(new_object));
  if (recalculate) {
    UpdateParameterStates();
    EvaluateParameters();
    Calculate();
  }
}

void TPlan2::UpdateFromChanges() {
  for (const auto& instance : FProcessInstances)
    if (instance->GetSubPlan() != nullptr && HasChangeReport(instance->GetReferencedObject()))
      instance->ClearIOCache();
  RepairFlowInstances(nullptr);
  UpdateParameterStates();
  EvaluateParameters();
  Calculate();
  IObjectCache* cache = GetObjectCache();
  if (cache != nullptr && cache->GetObjectById(FId, Get_I_TYPE()) == this) cache->SaveObject(this, 1, 0);
  TBasicPlan::UpdateFromChanges();
}

}  // namespace kuvo
