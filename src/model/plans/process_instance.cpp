#include "model/plans/process_instance.h"

#include "model/core/grouping.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/plans/plan.h"
#include "model/plans/plan_services.h"
#include "model/processes/extended_allocation.h"
#include "model/processes/process.h"

namespace kuvo {

std::unique_ptr<TInstanceObject> TProcessInstance::CreateCopy(TBasicPlan* plan) const {
  auto copy = std::make_unique<TProcessInstance>(plan);
  copy->Assign(this);
  return copy;
}

TFlowInstance* TProcessInstance::FindConnectedFlowInstance(const TKuvoObject* flow, bool is_input) const {
  TPlan2* plan = GetOwningPlan();
  if (plan == nullptr || flow == nullptr) return nullptr;
  for (TFlowInstance* flow_instance : plan->GetConnectedFlowInstances(this))
    if (IsSameObject(flow_instance->GetFlow(), flow) && flow_instance->IsConnected(this, is_input))
      return flow_instance;
  return nullptr;
}

bool TProcessInstance::IsFlowConnected(TFlowBase* flow, bool is_input) const {
  return FindConnectedFlowInstance(flow, is_input) != nullptr;
}

std::unique_ptr<TIOList> TProcessInstance::GetIOList(bool is_input, TIOType min_type, bool scaled) {
  std::unique_ptr<TIOList> list;
  TGroupFilter* filter = CurrentGroupFilter();
  if (TProcess* process = GetProcess()) {
    list = process->CopyIOList(is_input, min_type);
    list->SetOwner(this);
  } else if (GetSubPlan() != nullptr && filter != nullptr && filter->HasInactiveLevels()) {
    // A grouping above has switched levels off: the sub-plan's balance as
    // the filter stands now. The cached lists hold the balance under the
    // whole filter and would not tell the two apart.
    PlaceEvaluatedSubPlan();
    list = GetSubPlan()->BuildBalanceIOList(is_input, min_type);
    list->SetOwner(this);
  } else {
    list = std::make_unique<TQuantityIOList>(this);
    if (TKuvoIOs* cache = GetIOCache()) list->CopyFrom(cache->GetList(is_input), min_type, this);
  }
  BindParameters(*list);

  // Flow replacements: the exchange of the first flow takes the second.
  for (const auto& entry : FFlowEntries) {
    if (entry->GetSecondFlow() == nullptr) continue;
    const int index = list->IndexOfFlowID(entry->GetFlowID(), TIOType(0));
    if (index < 0) continue;
    if (MapFlow(entry->GetSecondFlow(), is_input, list.get()) != entry->GetFlow()) continue;
    TInOutput* exchange = (*list)[index];
    list->Delete(index, false);
    exchange->SetFlow(entry->GetSecondFlow());
    list->Add(exchange);
  }
  // Connected flows: the flow instance's own object of the same flow.
  for (TInOutput* exchange : *list) {
    if (exchange->GetIOType() == TIOType(0)) continue;
    TFlowInstance* flow_instance = FindConnectedFlowInstance(exchange->GetFlow(), is_input);
    if (flow_instance != nullptr && flow_instance->GetFlow() != exchange->GetFlow())
      exchange->SetFlow(flow_instance->GetFlow());
  }
  if (!scaled) return list;
  try {
    ScaleAmounts(*list, is_input);
  } catch (...) {
    list->ClearList(true);
    throw;
  }
  return list;
}

void TProcessInstance::BindParameters(TIOList& list) {
  for (TInOutput* exchange : list)
    if (exchange->GetParameter() != nullptr)
      exchange->SetParameter(FindParameterByName(exchange->GetParameter()->GetName()));
}

void TProcessInstance::ScaleAmounts(TIOList& list, bool is_input) {
  std::unique_ptr<TIOList> allocation_outputs;
  if (auto* extended = dynamic_cast<TExtendedAllocation*>(FAllocationKey))
    allocation_outputs = GetIOList(false, TIOType(extended->GetAllocationIOType()), false);
  try {
    for (int i = 0; i < list.Count(); ++i) {
      TInOutput* exchange = list[i];
      exchange->SetAmount(exchange->GetAmount() * GetIOListFactor(*exchange, is_input, allocation_outputs.get()));
    }
  } catch (...) {
    FreeIOList(std::move(allocation_outputs));
    throw;
  }
  FreeIOList(std::move(allocation_outputs));
}

std::unique_ptr<TIOList> TProcessInstance::GetFilteredIOList(bool is_input, TIOType min_type, bool scaled) {
  TPlan2* plan = GetSubPlan();
  if (plan == nullptr || !HasGroupFilter()) return GetIOList(is_input, min_type, scaled);
  auto list = std::make_unique<TQuantityIOList>(this);
  {
    std::unique_ptr<TIOList> balance = plan->BuildFilteredBalanceIOList(is_input);
    list->CopyFrom(*balance, min_type, this);
    balance->ClearList(true);
  }
  try {
    BindParameters(*list);
    if (scaled) ScaleAmounts(*list, is_input);
  } catch (...) {
    list->ClearList(true);
    throw;
  }
  return list;
}

double TProcessInstance::GetIOListFactor(const TInOutput& exchange, bool is_input, TIOList* allocation_outputs) {
  if (FAllocationKey != nullptr) {
    const bool only_valuable = FAllocationKey->GetAllocationIOType() == 1;
    if (!is_input && TAllocationKey::IsAllocationExchange(static_cast<int32_t>(exchange.GetIOType()), false,
                                                          only_valuable)) {
      bool not_found = true;
      return GetFlowAllocScale(exchange.GetFlow(), not_found);
    }
    if (auto* extended = dynamic_cast<TExtendedAllocation*>(FAllocationKey)) {
      TAllocationKey* key = nullptr;
      if (TFlowAlloc* special = extended->FindFlowAlloc(exchange.GetFlow(), is_input))
        key = special->GetAllocation();
      if (key == nullptr) key = extended->GetStandardAllocation();
      if (key != nullptr && allocation_outputs != nullptr)
        return key->GetAllocationFactor(FFlowEntries, *allocation_outputs, extended->GetAllocationIOType() == 1);
    }
  }
  return FScale;
}

double TProcessInstance::GetTrackedInputTotal(IDataObject* quantity) {
  const double scale = FScale;
  if (FScale == 0) FScale = 1;
  double total = 0.0;
  std::unique_ptr<TIOList> inputs;
  try {
    inputs = GetIOList(true, TIOType(1), true);
  } catch (...) {
    FScale = scale;
    throw;
  }
  FScale = scale;
  for (int i = 0; i < inputs->Count(); ++i) {
    TInOutput* exchange = (*inputs)[i];
    if (exchange->GetIOType() != TIOType(1)) continue;
    TFlowBase* flow = exchange->GetFlow();
    if (TFlowInstance* flow_instance = FindConnectedFlowInstance(flow, true)) flow = flow_instance->GetFlow();
    if (auto* counted = dynamic_cast<TFlow*>(flow))
      total += inputs->GetEffectiveAmount(i) * counted->GetConversionFactor(quantity, this);
  }
  FreeIOList(std::move(inputs));
  return total;
}

}  // namespace kuvo
