#include "model/plans/plan.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "model/cache/plan_instance_caches.h"
#include "model/core/remembered_cast.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"
#include "model/plans/equation_system.h"
#include "model/plans/p2p_history.h"
#include "model/plans/plan_comment.h"
#include "model/plans/plan_equation_object.h"
#include "model/plans/plan_services.h"
#include "model/plans/process_instance.h"
#include "model/processes/extended_allocation.h"
#include "model/processes/process.h"

namespace kuvo {

namespace {

bool CarriesDynamicFlow(const TFlowInstance& flow_instance) {
  auto* flow = dynamic_cast<const TFlow*>(flow_instance.GetFlow());
  return flow != nullptr && HasDynamicConversion(*flow);
}

}  // namespace

TPlan2::TPlan2()
    : FHistory(std::make_unique<TP2PHistoryList>(this)),
      FInstanceIds(NewSequence(0, kMaxPlanInstanceId)),
      FCommentIds(NewSequence(0, kMaxPlanInstanceId)),
      FFlowInstanceIds(NewSequence(0, kMaxPlanInstanceId)) {}

TPlan2::~TPlan2() {
  ClearNetwork();
  ForgetPlanInstanceCaches(this);
}

void TPlan2::ClearNetwork() {
  NoteInstanceAmountsChanged();
  FConnectionsValid = false;
  FInstancesByIdValid = false;
  FConnections.clear();
  FFlags |= 1;
  ForgetStoredRows();
  while (!FFlowInstances.empty()) FFlowInstances.pop_back();
  while (!FProcessInstances.empty()) FProcessInstances.pop_back();
  while (!FComments.empty()) FComments.pop_back();
  FFlags &= ~1u;
}

TObjectType TPlan2::GetObjectClass() const {
  const TObjectType inherited = TBasicPlan::GetObjectClass();
  return static_cast<int32_t>(inherited) == 0 ? TObjectType::Plan : inherited;
}

// ---------------------------------------------------------------- network

TBasicProcessInstance* TPlan2::GetProcessInstance(int index) const {
  return index >= 0 && index < GetProcessInstanceCount() ? FProcessInstances[static_cast<size_t>(index)].get()
                                                         : nullptr;
}

TBasicProcessInstance* TPlan2::FindProcessInstanceById(int32_t id) const {
  if (!FInstancesByIdValid) {
    FInstancesById.clear();
    for (const auto& instance : FProcessInstances) FInstancesById.emplace(instance->GetInstanceId(), instance.get());
    FInstancesByIdValid = true;
  }
  const auto found = FInstancesById.find(id);
  if (found != FInstancesById.end() && found->second->GetInstanceId() == id) return found->second;
  // An id changed since the index was made: the list decides.
  for (const auto& instance : FProcessInstances)
    if (instance->GetInstanceId() == id) return instance.get();
  return nullptr;
}

int TPlan2::IndexOfProcessInstance(const TBasicProcessInstance* instance) const {
  for (size_t i = 0; i < FProcessInstances.size(); ++i)
    if (FProcessInstances[i].get() == instance) return static_cast<int>(i);
  return -1;
}

TFlowInstance* TPlan2::GetFlowInstance(int index) const {
  return index >= 0 && index < GetFlowInstanceCount() ? FFlowInstances[static_cast<size_t>(index)].get() : nullptr;
}

TFlowInstance* TPlan2::FindFlowInstanceById(int32_t id) const {
  for (const auto& instance : FFlowInstances)
    if (instance->GetInstanceId() == id) return instance.get();
  return nullptr;
}

const std::vector<TFlowInstance*>& TPlan2::GetConnectedFlowInstances(const TBasicProcessInstance* instance) {
  if (!FConnectionsValid) {
    FConnections.clear();
    for (const auto& flow_instance : FFlowInstances)
      for (int p = 0; p < flow_instance->GetPointCount(); ++p)
        if (const TBasicProcessInstance* end = flow_instance->GetPoint(p)->ProcessInstance) {
          std::vector<TFlowInstance*>& list = FConnections[end];
          if (list.empty() || list.back() != flow_instance.get()) list.push_back(flow_instance.get());
        }
    FConnectionsValid = true;
  }
  static const std::vector<TFlowInstance*> kNone;
  const auto found = FConnections.find(instance);
  return found != FConnections.end() ? found->second : kNone;
}

TComment* TPlan2::GetComment(int index) const {
  return index >= 0 && index < GetCommentCount() ? FComments[static_cast<size_t>(index)].get() : nullptr;
}

TBasicProcessInstance* TPlan2::FindInstanceByReferencedObject(const TKuvoObject* object) const {
  for (const auto& instance : FProcessInstances)
    if (instance->GetReferencedObject() == object) return instance.get();
  return nullptr;
}

TBasicProcessInstance* TPlan2::FindInstanceByEndOfLifeType(uint8_t type) const {
  for (const auto& instance : FProcessInstances)
    if (instance->GetEndOfLifeType() == type) return instance.get();
  return nullptr;
}

bool TPlan2::ContainsPlan(const TKuvoObject* plan) const {
  if (plan == nullptr) return false;
  // Each plan is looked into once, so a plan that uses itself through its
  // sub-plans ends the walk instead of recursing without end.
  std::unordered_set<const TPlan2*> seen{this};
  std::vector<const TPlan2*> pending{this};
  while (!pending.empty()) {
    const TPlan2* current = pending.back();
    pending.pop_back();
    if (plan == current || (plan->GetId() == current->GetId() && current->GetId() > 0)) return true;
    for (const auto& instance : current->FProcessInstances)
      if (const TPlan2* sub_plan = instance->GetSubPlan())
        if (seen.insert(sub_plan).second) pending.push_back(sub_plan);
  }
  return false;
}

TBasicProcessInstance* TPlan2::AddProcessInstance(std::unique_ptr<TBasicProcessInstance> instance) {
  instance->SetPlan(this);
  if (instance->GetInstanceId() == kNewInstanceId) instance->SetInstanceId(FInstanceIds->Next());
  NoteInstanceRowsChanged(instance->GetInstanceId());
  FProcessInstances.push_back(std::move(instance));
  FInstancesByIdValid = false;
  NoteInstanceAmountsChanged();
  // It may come with a cache of its own; the next filter change visits it.
  MarkPlanInstanceCaches(this);
  return FProcessInstances.back().get();
}

TFlowInstance* TPlan2::AddFlowInstance(std::unique_ptr<TFlowInstance> instance) {
  instance->SetPlan(this);
  if (instance->GetInstanceId() == kNewInstanceId) instance->SetInstanceId(FFlowInstanceIds->Next());
  FFlowInstances.push_back(std::move(instance));
  NetworkChanged();
  return FFlowInstances.back().get();
}

TComment* TPlan2::AddComment(std::unique_ptr<TComment> comment) {
  comment->SetPlan(this);
  if (comment->GetInstanceId() == kNewInstanceId) comment->SetInstanceId(FCommentIds->Next());
  FComments.push_back(std::move(comment));
  return FComments.back().get();
}

TBasicProcessInstance* TPlan2::NewProcessInstance(TKuvoObject* object) {
  auto instance = std::make_unique<TProcessInstance>(this);
  if (object != nullptr) instance->SetReferencedObject(object);
  return AddProcessInstance(std::move(instance));
}

TFlowInstance* TPlan2::NewFlowInstance(TFlowBase* flow, TBasicProcessInstance* source, TBasicProcessInstance* sink) {
  TFlowInstance* flow_instance = AddFlowInstance(std::make_unique<TFlowInstance>(this));
  flow_instance->SetFlow(flow);
  if (source != nullptr) flow_instance->Connect(source, TFIPointType::FISource, false, true);
  if (sink != nullptr) flow_instance->Connect(sink, TFIPointType::FISink, false, true);
  return flow_instance;
}

std::unique_ptr<TFlowInstance> TPlan2::ExtractFlowInstance(TFlowInstance* instance) {
  for (auto it = FFlowInstances.begin(); it != FFlowInstances.end(); ++it)
    if (it->get() == instance) {
      std::unique_ptr<TFlowInstance> extracted = std::move(*it);
      FFlowInstances.erase(it);
      NetworkChanged();
      return extracted;
    }
  return nullptr;
}

void TPlan2::DeleteFlowInstance(TFlowInstance* instance) {
  std::vector<TBasicProcessInstance*> sinks;
  for (int i = 0; i < instance->GetPointCount(); ++i)
    if (TFIPoint* point = instance->GetPoint(i); point->PointType == TFIPointType::FISink && point->ProcessInstance)
      sinks.push_back(point->ProcessInstance);
  TFlowBase* flow = instance->GetFlow();
  std::unique_ptr<TFlowInstance> extracted = ExtractFlowInstance(instance);
  extracted.reset();
  for (TBasicProcessInstance* sink : sinks) {
    // What the flow carried into the instance goes with it.
    if (flow != nullptr) sink->RemoveVariableFlowSpecs(flow);
    MarkDownstreamOutdated(sink);
  }
}

void TPlan2::DeleteProcessInstance(TBasicProcessInstance* instance) {
  const std::vector<TFlowInstance*> connected = GetConnectedFlowInstances(instance);
  for (auto it = connected.rbegin(); it != connected.rend(); ++it)
    if (!(*it)->Disconnect(instance)) DeleteFlowInstance(*it);
  for (auto it = FProcessInstances.begin(); it != FProcessInstances.end(); ++it)
    if (it->get() == instance) {
      std::unique_ptr<TBasicProcessInstance> extracted = std::move(*it);
      FProcessInstances.erase(it);
      NoteInstanceRowsChanged(instance->GetInstanceId());
      FInstancesByIdValid = false;
      NetworkChanged();
      return;
    }
}

void TPlan2::DeleteComment(TComment* comment) {
  std::erase_if(FComments, [comment](const std::unique_ptr<TComment>& c) { return c.get() == comment; });
}

// ---------------------------------------------------------------- calculation

std::unique_ptr<TEquationSystem> TPlan2::BuildEquationSystem() { return BuildEquationSystem(nullptr); }

std::unique_ptr<TEquationSystem> TPlan2::BuildEquationSystem(TRowAmounts* read) {
  for (const auto& instance : FProcessInstances)
    if (instance->GetCalculationState() != kInstanceStateCurrent && instance->GetSubPlan() != nullptr)
      instance->ApplyIncomingFlows();

  auto system = std::make_unique<TEquationSystem>();
  // The first unknown of every instance, by position in the instance list.
  std::vector<int32_t> first_unknown(FProcessInstances.size(), -1);
  std::vector<int32_t> unknown_count(FProcessInstances.size(), 0);
  // The rows read each instance at its points. What they read is taken
  // from the instance here, once: whether it allocates and, for an instance
  // whose amounts are its process's (no allocation, replacements or
  // parameters), the process's slot in `raws`, where the amounts read are
  // kept per flow and direction for every instance of that process.
  struct TRaw {
    TFlowBase* flow;
    bool sink;
    double amount;
  };
  std::vector<uint8_t> allocating(FProcessInstances.size(), 0);
  std::vector<int32_t> slot(FProcessInstances.size(), -1);
  std::unordered_map<const TProcess*, int32_t> slots;
  std::vector<std::vector<TRaw>> raws;
  if (read != nullptr) {
    read->valid = false;
    read->plain_process.assign(FProcessInstances.size(), nullptr);
  }
  for (size_t i = 0; i < FProcessInstances.size(); ++i) {
    TBasicProcessInstance& instance = *FProcessInstances[i];
    allocating[i] = instance.GetAllocationKey() != nullptr ? 1 : 0;
    if (TProcess* process = instance.GetProcess();
        process != nullptr && allocating[i] == 0 && instance.GetFlowReplacementCount() == 0 &&
        instance.GetParameters().Count() == 0) {
      auto found = slots.find(process);
      if (found == slots.end()) {
        found = slots.emplace(process, static_cast<int32_t>(raws.size())).first;
        raws.emplace_back();
      }
      slot[i] = found->second;
      if (read != nullptr) read->plain_process[i] = process;
    }
    bool any = false;
    if (TAllocationKey* key = instance.GetAllocationKey()) {
      std::unique_ptr<TIOList> outputs = instance.GetIOList(false, TIOType(key->GetAllocationIOType()), false);
      std::vector<TFlowBase*> flows;
      for (TInOutput* exchange : *outputs) flows.push_back(exchange->GetFlow());
      outputs->ClearList(true);
      for (TFlowBase* flow : flows) {
        if (instance.IsFlowConnected(flow, false)) {
          const int32_t index = system->AddUnknown(std::make_unique<TPlanEquationObject>(instance, flow));
          if (!any) first_unknown[i] = index;
          any = true;
          ++unknown_count[i];
        } else {
          instance.SetFlowScale(flow, 0.0);
        }
      }
    }
    if (!any) {
      first_unknown[i] = system->AddUnknown(std::make_unique<TPlanEquationObject>(instance, nullptr));
      unknown_count[i] = 1;
    }
    instance.SetCalculationIndex(static_cast<int32_t>(i));
  }

  if (read != nullptr) {
    read->first.assign(FFlowInstances.size(), -1);
    read->points.clear();
  }
  // The position of the instance at each point is that of the last
  // calculation where the instance there is still the same one; else the
  // instance tells (so that the instances are not visited point by point).
  size_t hint = 0;
  for (size_t f = 0; f < FFlowInstances.size(); ++f) {
    TFlowInstance* flow_instance = FFlowInstances[f].get();
    if (flow_instance->IsBroken()) continue;
    if (read != nullptr) read->first[f] = static_cast<int32_t>(read->points.size());
    TFlowBase* flow = flow_instance->GetFlow();
    TEquation* row = TEquation::Create(flow_instance, *system);
    for (int p = 0; p < flow_instance->GetPointCount(); ++p) {
      TFIPoint* point = flow_instance->GetPoint(p);
      if (point->ProcessInstance == nullptr) continue;
      TBasicProcessInstance& instance = *point->ProcessInstance;
      if (hint == FPositionHints.size()) FPositionHints.push_back(-1);
      int32_t at = FPositionHints[hint];
      if (at < 0 || at >= GetProcessInstanceCount() || FProcessInstances[static_cast<size_t>(at)].get() != &instance) {
        at = instance.GetCalculationIndex();
        FPositionHints[hint] = at;
      }
      ++hint;
      const bool sink = point->PointType == TFIPointType::FISink;
      if (at < 0 || at >= GetProcessInstanceCount() || FProcessInstances[static_cast<size_t>(at)].get() != &instance) {
        if (read != nullptr && point->PointType != TFIPointType::FIInner) read->points.push_back({-1, 0.0});
        continue;
      }
      const int32_t j = first_unknown[static_cast<size_t>(at)];
      auto* unknown = static_cast<TPlanEquationObject*>(system->GetUnknown(j));
      auto add = [&](TPlanEquationObject* target, int32_t index, double a) {
        if (a == 0) {
          target->SetZeroCoefficient();
          return;
        }
        row->AddCoefficient(index, a);
      };
      const bool plain = allocating[static_cast<size_t>(at)] == 0;
      auto raw_amount = [&] {
        const int32_t k = slot[static_cast<size_t>(at)];
        if (k < 0) return instance.RawAmount(flow, sink);
        std::vector<TRaw>& known = raws[static_cast<size_t>(k)];
        for (const TRaw& raw : known)
          if (raw.flow == flow && raw.sink == sink) return raw.amount;
        known.push_back({flow, sink, instance.RawAmount(flow, sink)});
        return known.back().amount;
      };
      if (plain || unknown->GetFlow() == nullptr) {
        const double a = raw_amount();
        if (read != nullptr && point->PointType != TFIPointType::FIInner)
          read->points.push_back({plain ? at : -1, plain ? a : 0.0});
        add(unknown, j, sink ? -a : a);
        continue;
      }
      if (read != nullptr && point->PointType != TFIPointType::FIInner) read->points.push_back({-1, 0.0});
      auto* extended = dynamic_cast<TExtendedAllocation*>(instance.GetAllocationKey());
      for (int32_t k = 0; k < unknown_count[static_cast<size_t>(at)]; ++k) {
        auto* target = static_cast<TPlanEquationObject*>(system->GetUnknown(j + k));
        if (sink) {
          add(target, j + k,
              -(instance.RawAmount(flow, true) * instance.GetFlowAllocationFactor(target->GetFlow(), flow, true)));
        } else if (IsSameObject(target->GetFlow(), flow)) {
          add(target, j + k, instance.GetScaledAmount(flow, false));
        } else if ((extended == nullptr || extended->GetAllocationIOType() == 1) &&
                   !instance.HasFlow(flow, false, TIOType(1))) {
          add(target, j + k,
              instance.RawAmount(flow, false) * instance.GetFlowAllocationFactor(target->GetFlow(), flow, false));
        }
      }
    }
    system->AddEquation(row);
  }
  return system;
}

void TPlan2::Calculate() {
  if (HasGroupFilter()) return;
  if (TTempObjCache& temp = GetTempObjCache(); !temp.IsFreeOfTempPlans(this)) temp.ReleaseKeptPlans();
  bool changed = false;
  {
    std::unique_ptr<TEquationSystem> system = BuildEquationSystem(&FRowAmounts);
    system->Eliminate();
    system->BackSubstitute();
    changed = system->ApplySolution();
  }
  bool outdated = false;
  if (changed)
    for (const auto& flow_instance : FFlowInstances)
      if (flow_instance->GetSourceCount() > 1 && CarriesDynamicFlow(*flow_instance)) {
        MarkDownstreamOutdated(flow_instance.get());
        outdated = true;
      }
  // Instances marked outdated may read other amounts now: they are asked.
  if (outdated) {
    StoreFlowInstanceAmounts();
  } else {
    StoreFlowInstanceAmounts(FRowAmounts);
    FRowAmounts.generation = InstanceAmountsGeneration();
    FRowAmounts.valid = FRowAmounts.plain_process.size() == FProcessInstances.size();
  }
}

void TPlan2::RefreshInstancesOf(const TKuvoObject* plan) {
  RefreshInstanceFormulasOf(plan);
  for (const auto& instance : FProcessInstances)
    if (plan != nullptr && instance->GetReferencedObject() == plan) instance->RefreshIOCache();
}

bool TPlan2::IsUnderdetermined() {
  std::unique_ptr<TEquationSystem> system = BuildEquationSystem();
  return system->GetEquationCount() < system->CountOpenUnknowns();
}

void TPlan2::StoreFlowInstanceAmounts() {
  if (HasGroupFilter())
    throw EIllegalUsage("This function requires that no filter is currently set for the object cache");
  for (const auto& flow_instance : FFlowInstances) flow_instance->StoreAmounts();
}

void TPlan2::StoreFlowInstanceAmounts(const TRowAmounts& read) {
  if (HasGroupFilter())
    throw EIllegalUsage("This function requires that no filter is currently set for the object cache");
  std::vector<double>& scales = FRowAmounts.scales;
  scales.resize(FProcessInstances.size());
  for (size_t i = 0; i < FProcessInstances.size(); ++i) scales[i] = FProcessInstances[i]->GetScale();
  for (size_t f = 0; f < FFlowInstances.size(); ++f) {
    TFlowInstance& flow_instance = *FFlowInstances[f];
    if (read.first[f] < 0) {
      flow_instance.StoreAmounts();
      continue;
    }
    // As TFlowInstance::StoreAmounts sums them, from the amounts read.
    size_t next = static_cast<size_t>(read.first[f]);
    double sources = 0.0;
    double sinks = 0.0;
    for (int p = 0; p < flow_instance.GetPointCount(); ++p) {
      TFIPoint* point = flow_instance.GetPoint(p);
      if (point->ProcessInstance == nullptr || point->PointType == TFIPointType::FIInner) continue;
      const bool sink = point->PointType == TFIPointType::FISink;
      const TPointAmount& amount = read.points[next++];
      const double scaled = amount.instance >= 0 ? amount.raw * scales[static_cast<size_t>(amount.instance)]
                                                 : point->ProcessInstance->GetScaledAmount(flow_instance.GetFlow(), sink);
      (sink ? sinks : sources) += scaled;
    }
    flow_instance.SetStoredAmounts(flow_instance.GetPointCount() == 0 ? 0.0 : std::min(sinks, sources),
                                   sources - sinks);
  }
}

bool TPlan2::HasCurrentInstances() const {
  for (const auto& instance : FProcessInstances)
    if (instance->GetCalculationState() != kInstanceStateOutdated ||
        instance->GetFlowState() != kInstanceStateOutdated)
      return true;
  return false;
}

void TPlan2::MarkInstancesOutdated() {
  NoteInstanceAmountsChanged();
  if (IPlanCalculationServices* services = PlanCalculationServicesSlot().Get()) services->NotifyPlanOutdated(*this);
  for (const auto& instance : FProcessInstances) {
    if (instance->GetCalculationState() == kInstanceStateOutdated &&
        instance->GetFlowState() == kInstanceStateOutdated)
      continue;
    instance->SetCalculationState(kInstanceStateOutdated);
    instance->SetFlowState(kInstanceStateOutdated);
    if (TPlan2* sub_plan = instance->GetSubPlan())
      if (sub_plan != this) sub_plan->MarkInstancesOutdated();
  }
}

void TPlan2::MarkDownstreamOutdated(TInstanceObject* start) {
  if (start == nullptr) return;
  if (auto* flow_instance = RememberedCast<TFlowInstance>(start))
    if (!CarriesDynamicFlow(*flow_instance)) return;
  std::deque<TInstanceObject*> work{start};
  std::unordered_set<TInstanceObject*> seen{start};
  while (!work.empty()) {
    TInstanceObject* item = work.front();
    work.pop_front();
    if (auto* flow_instance = RememberedCast<TFlowInstance>(item)) {
      if (!CarriesDynamicFlow(*flow_instance)) continue;
      for (int p = 0; p < flow_instance->GetPointCount(); ++p) {
        TFIPoint* point = flow_instance->GetPoint(p);
        TBasicProcessInstance* sink = point->ProcessInstance;
        if (point->PointType != TFIPointType::FISink || sink == nullptr || seen.count(sink) > 0) continue;
        if (sink->GetCalculationState() == kInstanceStateOutdated) continue;
        seen.insert(sink);
        work.push_back(sink);
        sink->SetCalculationState(kInstanceStateOutdated);
      }
    } else if (auto* instance = RememberedCast<TBasicProcessInstance>(item)) {
      for (TFlowInstance* candidate : GetConnectedFlowInstances(instance))
        if (seen.count(candidate) == 0 && CarriesDynamicFlow(*candidate) && candidate->IsConnected(instance, false)) {
          seen.insert(candidate);
          work.push_back(candidate);
        }
    }
  }
}

bool TPlan2::IsReachable(TInstanceObject* target, TInstanceObject* start) {
  if (target == nullptr || start == nullptr) return false;
  for (TInstanceObject* end : {target, start})
    if (auto* flow_instance = RememberedCast<TFlowInstance>(end))
      if (!CarriesDynamicFlow(*flow_instance)) return false;
  std::deque<TInstanceObject*> work{start};
  std::unordered_set<TInstanceObject*> seen{start};
  while (!work.empty()) {
    TInstanceObject* item = work.front();
    work.pop_front();
    if (auto* flow_instance = RememberedCast<TFlowInstance>(item)) {
      if (item == target) return true;
      for (int p = 0; p < flow_instance->GetPointCount(); ++p) {
        TFIPoint* point = flow_instance->GetPoint(p);
        if (point->PointType != TFIPointType::FISink || point->ProcessInstance == nullptr) continue;
        if (point->ProcessInstance == target) return true;
        if (seen.insert(point->ProcessInstance).second) work.push_back(point->ProcessInstance);
      }
    } else if (auto* instance = RememberedCast<TBasicProcessInstance>(item)) {
      for (TFlowInstance* candidate : GetConnectedFlowInstances(instance))
        if (CarriesDynamicFlow(*candidate) && candidate->IsConnected(instance, false) && seen.insert(candidate).second)
          work.push_back(candidate);
    }
  }
  return false;
}

void TPlan2::ClearInstanceIOCaches(bool recurse) {
  NoteInstanceAmountsChanged();
  for (const auto& instance : FProcessInstances) {
    instance->ClearIOCache();
    if (recurse)
      if (TPlan2* sub_plan = instance->GetSubPlan())
        if (sub_plan != this) sub_plan->ClearInstanceIOCaches(true);
  }
}

void TPlan2::CollectExtendedAllocations(std::vector<TKuvoObject*>& allocations) const {
  for (const auto& instance : FProcessInstances)
    if (TExtendedAllocation* allocation = instance->GetExtendedAllocation()) allocations.push_back(allocation);
}

void TPlan2::UpdateParameterStates() {
  NoteInstanceAmountsChanged();
  // An instance's formulas may read the plan's parameters, which may just
  // have changed: none of them keeps its stored value unasked.
  for (const auto& instance : FProcessInstances)
    for (TObjectParameter* parameter : instance->GetParameters())
      if (parameter->GetFormula() != nullptr && parameter->GetEvaluationState() != kParamStateChanged)
        parameter->SetEvaluationState(kParamStateUndecided);
  TBasicPlan::UpdateParameterStates();
  for (const auto& instance : FProcessInstances) instance->UpdateParameterStates();
}

void TPlan2::EvaluateParameters() {
  NoteInstanceAmountsChanged();
  TBasicPlan::EvaluateParameters();
  bool any = false;
  for (const auto& instance : FProcessInstances)
    if (instance->GetParameters().Count() > 0) {
      instance->EvaluateParameters();
      any = true;
    }
  if (!any) return;
  for (const auto& instance : FProcessInstances) {
    for (TObjectParameter* parameter : instance->GetParameters())
      if (parameter->GetFormula() == nullptr) parameter->SetEvaluationState(kParamStateUpToDate);
    TProcess* process = instance->GetProcess();
    const int32_t type = process != nullptr ? process->GetDynamicFlowType() : 0;
    if (type != 4 && type != 5) instance->SetCalculationState(kInstanceStateOutdated);
  }
}

TKuvoRootObject* TPlan2::FindInstance(int32_t instance_id, int32_t stype) {
  if (stype == Ord(TObjectType::Plan) || stype == Ord(TObjectType::Process))
    return FindProcessInstanceById(instance_id);
  if (stype == Ord(TObjectType::Flow)) return FindFlowInstanceById(instance_id);
  return nullptr;
}

void TPlan2::ResetIdSequences() {
  auto above = [](auto& list) {
    int32_t highest = 0;
    for (const auto& item : list) highest = std::max(highest, item->GetInstanceId());
    return NewSequence(highest, kMaxPlanInstanceId);
  };
  FInstanceIds = above(FProcessInstances);
  FCommentIds = above(FComments);
  FFlowInstanceIds = above(FFlowInstances);
}

void TPlan2::SetVisibleQuantity(TQuantity* quantity) {
  FVisibleQuantity = quantity;
  FVisibleQuantityId = quantity != nullptr ? quantity->GetId() : -1;
}

std::string TPlan2::GetVisibleUnitSymbol() const {
  if (FVisibleQuantity == nullptr) return {};
  TUnit* unit = FVisibleQuantity->GetReferenceUnit();
  if (unit == nullptr) return FVisibleQuantityUnitSymbol;
  if (!FVisibleQuantityUnitSymbol.empty() && unit->MatchesSymbol(FVisibleQuantityUnitSymbol))
    return FVisibleQuantityUnitSymbol;
  return unit->GetReferenceSymbol();
}

double TPlan2::GetVisibleUnitFactor() const {
  if (FVisibleQuantity == nullptr || FVisibleQuantityUnitSymbol.empty()) return 1.0;
  const TUnit* unit = FVisibleQuantity->GetReferenceUnit();
  if (unit == nullptr || !unit->MatchesSymbol(FVisibleQuantityUnitSymbol)) return 1.0;
  return unit->GetSymbolFactor(FVisibleQuantityUnitSymbol);
}

}  // namespace kuvo
