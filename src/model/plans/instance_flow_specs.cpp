// Variable flow specifications of process instances: the lists, how they
// follow the referenced process and the incoming flow instances, and the
// instance as the context of dynamic conversion factors.
#include <cmath>
#include <memory>

#include "model/cache/temp_obj_cache.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_token.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/flow_instance.h"
#include "model/plans/plan.h"
#include "model/plans/plan_services.h"
#include "model/plans/process_instance.h"
#include "model/processes/dfs_helpers.h"
#include "model/processes/process.h"

namespace kuvo {

namespace {

bool HasFlowDependentExchanges(int32_t type) { return type == 1 || type == 2 || type == 3 || type == 5; }

// The instance's unscaled exchanges of IO type 1 and above as a pair.
std::unique_ptr<TKuvoIOs> UnscaledExchanges(TBasicProcessInstance& instance) {
  std::unique_ptr<TIOList> inputs = instance.GetIOList(true, TIOType(1), false);
  std::unique_ptr<TIOList> outputs;
  try {
    outputs = instance.GetIOList(false, TIOType(1), false);
  } catch (...) {
    instance.FreeIOList(std::move(inputs));
    throw;
  }
  return TKuvoIOs::CreateFromLists(std::move(inputs), std::move(outputs));
}

void FreeExchanges(std::unique_ptr<TKuvoIOs>& pair) {
  if (pair == nullptr) return;
  pair->Clear(true);
  pair.reset();
}

// Calls `visit` with every flow of a variable conversion among the
// instance's unscaled inputs that no flow instance feeds; stops when it
// answers true. Whether it did.
template <typename Visit>
bool VisitOpenVariableInputs(TBasicProcessInstance& instance, Visit visit) {
  std::unique_ptr<TIOList> inputs = instance.GetIOList(true, TIOType(0), false);
  bool stopped = false;
  try {
    for (int i = 0; i < inputs->Count() && !stopped; ++i) {
      auto* flow = dynamic_cast<TFlow*>((*inputs)[i]->GetFlow());
      if (flow == nullptr || !HasDynamicConversion(*flow) || instance.IsFlowConnected(flow, true)) continue;
      stopped = visit(flow);
    }
  } catch (...) {
    instance.FreeIOList(std::move(inputs));
    throw;
  }
  instance.FreeIOList(std::move(inputs));
  return stopped;
}

}  // namespace

void TBasicProcessInstance::ClearVariableFlowSpecs() {
  NoteInstanceAmountsChanged();
  FreeDFSpecList(FIncomingSpecs);
  FreeDFSpecList(FFlowSpecs);
  FreeUtilQuoteList(FUtilQuotes);
  if (IsOwnerFlagged()) return;
  SetFlowState(kInstanceStateOutdated);
  SetCalculationState(kInstanceStateOutdated);
}

void TBasicProcessInstance::CopyProcessFlowSpecs() {
  ClearVariableFlowSpecs();
  if (TProcess* process = GetProcess()) {
    TEvaluationContextGuard guard(this);
    auto used_flow = [this](TKuvoObject* flow) -> TKuvoObject* {
      auto* base = dynamic_cast<TFlowBase*>(flow);
      return base != nullptr ? ForwardMapFlow(base) : flow;
    };
    if (const TUtilsQuoteList* quotes = process->GetUtilQuoteList().get()) {
      auto list = std::make_unique<TUtilsQuoteList>();
      for (const auto& quote : quotes->Items()) {
        if (!quote->HasFormula()) continue;
        std::unique_ptr<TUtilquote> copy = quote->Clone(process, this, true);
        copy->SetFlow(used_flow(quote->GetFlow()));
        copy->EvaluateFormula(this);
        list->Add(std::move(copy));
      }
      if (!list->IsEmpty()) FUtilQuotes = std::move(list);
    }
    if (const TDFSpecList* specs = process->GetDFSpecList().get()) {
      auto list = std::make_unique<TDFSpecList>();
      for (const auto& spec : specs->Items()) {
        if (!spec->HasFormula()) continue;
        std::unique_ptr<TDFSpec> copy = spec->Clone(process, this, true);
        copy->SetFlow(used_flow(spec->GetFlow()));
        copy->EvaluateFormula(this);
        list->Add(std::move(copy));
      }
      if (!list->IsEmpty()) FFlowSpecs = std::move(list);
    }
  }
  AddDynamicConversionSpecs();
  if (FFlowSpecs != nullptr && FFlowSpecs->IsEmpty()) FFlowSpecs.reset();
}

void TBasicProcessInstance::AddDynamicConversionSpecs() {
  for (const auto& entry : FFlowEntries) {
    auto* first = dynamic_cast<TFlow*>(entry->GetFlow());
    auto* second = dynamic_cast<TFlow*>(entry->GetSecondFlow());
    if (first == nullptr || second == nullptr) continue;
    for (int32_t i = 0; i < second->GetConversionCount(); ++i) {
      TFlowQuantityConversion* conversion = second->GetConversion(i);
      TQuantity* quantity = conversion->GetQuantity();
      if (!conversion->GetDynamic() || quantity == nullptr || first->IsConversionDynamicFor(quantity)) continue;
      if (FFlowSpecs == nullptr) FFlowSpecs = std::make_unique<TDFSpecList>();
      const int index = IndexOfDFSpec(FFlowSpecs.get(), second, quantity);
      TDFSpec* spec = index >= 0 ? FFlowSpecs->Get(index)
                                 : FFlowSpecs->Add(std::make_unique<TDFSpec>(second, quantity, 0.0));
      bool dynamic = false;
      bool mixed = false;
      spec->SetValue(GetStaticConversionFactor(*first, quantity, quantity->GetReferenceUnit(), dynamic, mixed));
    }
  }
}

void TBasicProcessInstance::BuildVariableFlowSpecs() {
  if (FBuildingSpecs) return;
  FBuildingSpecs = true;
  NoteInstanceAmountsChanged();
  std::unique_ptr<TKuvoIOs> exchanges;
  try {
    if (FCalcState != kInstanceStateCurrent) ApplyIncomingFlows();
    if (TProcess* process = GetProcess()) {
      TEvaluationContextGuard guard(this);
      const auto type = static_cast<uint8_t>(process->GetDynamicFlowType());
      exchanges = UnscaledExchanges(*this);
      UpdateUtilQuoteValues(FUtilQuotes.get(), type);
      AddDynamicConversionSpecs();
      UpdateDFSpecValues(FFlowSpecs.get(), FIncomingSpecs.get(), FUtilQuotes.get(), *exchanges, type);
      FreeExchanges(exchanges);
      if (FFlowSpecs != nullptr && FFlowSpecs->IsEmpty()) FFlowSpecs.reset();
    } else if (TPlan2* plan = GetSubPlan()) {
      FreeDFSpecList(FFlowSpecs);
      // With parameter values of its own the instance reads the sub-plan
      // evaluated with them: a kept copy while the temporary-object cache
      // is active, else a copy made for the moment.
      if (TTempObjCache& temp = GetTempObjCache(); temp.IsActive()) {
        temp.RedirectPlanInstance(this, false);
        FFlowSpecs = GetSubPlan()->BuildBalanceFlowSpecs(this, false, false, nullptr);
      } else if (HasDeviatingParameters()) {
        std::unique_ptr<TPlan2> copy = EvaluatedSubPlanCopy();
        FFlowSpecs = copy->BuildBalanceFlowSpecs(this, false, false, nullptr);
      } else {
        FFlowSpecs = plan->BuildBalanceFlowSpecs(this, false, false, nullptr);
      }
      ReapplyFlowReplacementsToSpecs();
    } else if (FLinkedPart != nullptr && FEndOfLifeType != kEndOfLifeNone) {
      BuildPartFlowSpecs();
    }
  } catch (...) {
    FreeExchanges(exchanges);
    FBuildingSpecs = false;
    throw;
  }
  SetFlowState(kInstanceStateCurrent);
  FBuildingSpecs = false;
}

void TBasicProcessInstance::ReapplyFlowReplacementsToSpecs() {
  for (const auto& entry : FFlowEntries) {
    TFlowBase* first = entry->GetFlow();
    TFlowBase* second = entry->GetSecondFlow();
    if (first == nullptr || second == nullptr || IsSameObject(first, second)) continue;
    ReplaceObjectInDFSpecs(FIncomingSpecs.get(), first, second, false);
    ReplaceFlowInUtilQuotes(FUtilQuotes.get(), first, second);
    ReplaceObjectInDFSpecs(FFlowSpecs.get(), first, second, true);
  }
}

bool TBasicProcessInstance::TakeOpenInputFlowSpecs(TFlowBase* flow, const TDFSpecList* handed) {
  if (!SyncDFSpecsOfFlow(FIncomingSpecs, handed, flow)) return false;
  NoteInstanceAmountsChanged();
  return true;
}

void TBasicProcessInstance::RefreshFlowDependentParameters() {
  if (IsOwnerFlagged()) return;
  TProcess* process = GetProcess();
  if (process == nullptr || (process->GetDynamicFlowType() != 4 && process->GetDynamicFlowType() != 5)) return;
  bool any = false;
  for (TObjectParameter* parameter : FParameters)
    if (parameter->GetFormula() != nullptr && parameter->GetFormula()->ContainsFlowFunction()) {
      parameter->SetEvaluationState(kParamStateChanged);
      any = true;
    }
  if (any) UpdateParameterStates();
}

bool TBasicProcessInstance::SubPlanFlowSpecsChanged() const {
  // Applying the incoming flows refreshes what the instance holds; it is
  // part of asking, as every reader of the incoming specifications does.
  auto& self = const_cast<TBasicProcessInstance&>(*this);
  if (FCalcState != kInstanceStateCurrent) self.ApplyIncomingFlows();
  if (FSubPlan == nullptr) return false;
  if (FFlowEntries.empty() || FIncomingSpecs == nullptr) return FSubPlan->OpenInputFlowSpecsDiffer(FIncomingSpecs.get());
  // The sub-plan knows a replaced flow by the instance's first flow.
  std::unique_ptr<TDFSpecList> known = CopyDFSpecList(FIncomingSpecs.get(), false);
  for (const auto& entry : FFlowEntries) {
    TFlowBase* first = entry->GetFlow();
    TFlowBase* second = entry->GetSecondFlow();
    if (first == nullptr || second == nullptr || IsSameObject(first, second)) continue;
    ReplaceObjectInDFSpecs(known.get(), second, first, false);
  }
  return FSubPlan->OpenInputFlowSpecsDiffer(known.get());
}

void TBasicProcessInstance::RemoveVariableFlowSpecs(const TKuvoObject* flow) {
  if (RemoveDFSpecsOfFlow(FIncomingSpecs, flow)) {
    NoteInstanceAmountsChanged();
    BuildVariableFlowSpecs();
  }
}

bool TBasicProcessInstance::MergeIncomingFlowSpecs(TDFSpecList& candidates) {
  bool changed = false;
  for (const auto& candidate : candidates.Items()) {
    const int index = IndexOfDFSpec(FIncomingSpecs.get(), candidate->GetFlow(), candidate->GetQuantity());
    if (index < 0) {
      if (FIncomingSpecs == nullptr) FIncomingSpecs = std::make_unique<TDFSpecList>();
      FIncomingSpecs->Add(
          std::make_unique<TDFSpec>(candidate->GetFlow(), candidate->GetQuantity(), candidate->GetValue()));
      changed = true;
      continue;
    }
    TDFSpec* present = FIncomingSpecs->Get(index);
    // NaN on either side differs from everything.
    if (!(present->GetValue() == candidate->GetValue())) {
      present->SetValue(candidate->GetValue());
      changed = true;
    }
  }
  if (!changed) return false;
  NoteInstanceAmountsChanged();
  TProcess* process = GetProcess();
  const int32_t type = process != nullptr ? process->GetDynamicFlowType() : 0;
  if (process == nullptr || HasFlowDependentExchanges(type)) SetFlowState(kInstanceStateOutdated);
  if (process != nullptr && (type == 4 || type == 5))
    for (TObjectParameter* parameter : FParameters)
      if (parameter->GetFormula() != nullptr) parameter->SetEvaluationState(kParamStateChanged);
  return true;
}

double TBasicProcessInstance::GetFlowQuantityFactor(TFlow* flow, TQuantity* quantity, bool incoming) {
  if (flow == nullptr || quantity == nullptr) return 0.0;
  bool mixed = false;
  bool dynamic = false;
  if (!flow->IsConversionDynamicFor(quantity))
    return flow->GetConversionFactor(quantity, quantity->GetReferenceUnit(), mixed, nullptr, 0, nullptr);
  if (quantity == flow->GetReferenceQuantity()) return 1.0;
  TEvaluationContextGuard guard(this);
  TProcess* process = GetProcess();
  const auto type = static_cast<uint8_t>(process != nullptr ? process->GetDynamicFlowType() : 4);
  if (incoming) {
    if (FSubPlan != nullptr && HasGroupFilter()) {
      // Under a filter the sub-plan's filtered balance says what flows in.
      std::unique_ptr<TDFSpecList> fresh = FSubPlan->BuildBalanceFlowSpecs(this, true, false, flow);
      const int index = IndexOfDFSpec(fresh.get(), flow, quantity);
      if (index >= 0) return fresh->Get(index)->GetValue();
      return GetStaticConversionFactor(*flow, quantity, quantity->GetReferenceUnit(), dynamic, mixed);
    }
    // A product placeholder's incoming specifications come from its part,
    // together with its own.
    if (FLinkedPart != nullptr && FEndOfLifeType == kEndOfLifeProduct && FFlowState != kInstanceStateCurrent)
      BuildVariableFlowSpecs();
    if (FCalcState != kInstanceStateCurrent) ApplyIncomingFlows();
    const int index = IndexOfDFSpec(FIncomingSpecs.get(), flow, quantity);
    if (index >= 0) return FIncomingSpecs->Get(index)->GetValue();
    return GetStaticConversionFactor(*flow, quantity, quantity->GetReferenceUnit(), dynamic, mixed);
  }
  double made = 0.0;
  {
    std::unique_ptr<TIOList> outputs = GetIOList(false, TIOType(1), false);
    const int index = outputs->IndexOfFlow(flow, TIOType(1));
    if (index >= 0) made = outputs->GetEffectiveAmount(index);
    FreeIOList(std::move(outputs));
  }
  if (FFlowState != kInstanceStateCurrent) BuildVariableFlowSpecs();
  if (made == 0) return 0.0;
  const int index = IndexOfDFSpec(FFlowSpecs.get(), flow, quantity);
  if (index >= 0) return FFlowSpecs->Get(index)->GetValue() / made;
  if ((type == 1 || type == 2 || type == 3) && FCalcState != kInstanceStateCurrent) ApplyIncomingFlows();
  std::unique_ptr<TKuvoIOs> exchanges = UnscaledExchanges(*this);
  double amount = 0.0;
  try {
    amount = CalcDynamicFlowAmount(flow, quantity, *exchanges, FIncomingSpecs.get(), FUtilQuotes.get(), type);
  } catch (...) {
    FreeExchanges(exchanges);
    throw;
  }
  FreeExchanges(exchanges);
  return amount / made;
}

void TBasicProcessInstance::CopyFlowSpecsOf(const TBasicProcessInstance& other) {
  ClearVariableFlowSpecs();
  TEvaluationContextGuard guard(this);
  if (other.FUtilQuotes != nullptr) {
    auto list = std::make_unique<TUtilsQuoteList>();
    for (const auto& quote : other.FUtilQuotes->Items()) {
      std::unique_ptr<TUtilquote> copy = quote->Clone(&other, this, true);
      copy->EvaluateFormula(this);
      list->Add(std::move(copy));
    }
    if (!list->IsEmpty()) FUtilQuotes = std::move(list);
  }
  auto copy_specs = [this, &other](const TDFSpecList* source, std::unique_ptr<TDFSpecList>& target) {
    if (source == nullptr) return;
    auto list = std::make_unique<TDFSpecList>();
    for (const auto& spec : source->Items()) {
      auto* flow = dynamic_cast<TFlow*>(spec->GetFlow());
      auto* quantity = dynamic_cast<TQuantity*>(spec->GetQuantity());
      if (flow == nullptr || !flow->IsConversionDynamicFor(quantity)) continue;
      std::unique_ptr<TDFSpec> copy = spec->Clone(&other, this, true);
      copy->EvaluateFormula(this);
      list->Add(std::move(copy));
    }
    if (!list->IsEmpty()) target = std::move(list);
  };
  copy_specs(other.FIncomingSpecs.get(), FIncomingSpecs);
  copy_specs(other.FFlowSpecs.get(), FFlowSpecs);
}

// ---------------------------------------------------------------- incoming flows

bool TProcessInstance::TakeFlowInstanceSpecs(TFlowInstance& flow_instance) {
  std::unique_ptr<TDFSpecList> candidates = flow_instance.GetVariableFlowSpecs();
  auto* carried = dynamic_cast<TFlow*>(flow_instance.GetFlow());
  if (GetSubPlan() != nullptr && carried != nullptr) {
    // The sub-plan knows the flow by the one the instance maps it onto.
    auto* mapped = dynamic_cast<TFlow*>(MapFlow(carried, true, nullptr));
    if (mapped != nullptr && mapped != carried)
      for (int32_t i = 0; i < carried->GetConversionCount(); ++i) {
        TFlowQuantityConversion* conversion = carried->GetConversion(i);
        if (conversion->GetDynamic() || !mapped->IsConversionDynamicFor(conversion->GetQuantity())) continue;
        if (candidates == nullptr) candidates = std::make_unique<TDFSpecList>();
        candidates->Add(std::make_unique<TDFSpec>(mapped, conversion->GetQuantity(), conversion->GetFactor()));
      }
  }
  if (candidates == nullptr || candidates->IsEmpty()) return false;
  return MergeIncomingFlowSpecs(*candidates);
}

void TProcessInstance::ApplyIncomingFlows() {
  if (FApplyingIncoming) return;
  FApplyingIncoming = true;
  try {
    if (TPlan2* plan = GetOwningPlan())
      for (TFlowInstance* flow_instance : plan->GetConnectedFlowInstances(this)) {
        auto* flow = dynamic_cast<TFlow*>(flow_instance->GetFlow());
        // Only flows with a dynamic conversion, or those a sub-plan maps
        // onto one, carry anything.
        if (flow == nullptr || (!HasDynamicConversion(*flow) && GetSubPlan() == nullptr)) continue;
        if (flow_instance->IsConnected(this, true)) TakeFlowInstanceSpecs(*flow_instance);
      }
  } catch (...) {
    FApplyingIncoming = false;
    throw;
  }
  FApplyingIncoming = false;
  SetCalculationState(kInstanceStateCurrent);
}

// ---------------------------------------------------------------- sub-plan side

void TPlan2::UpdateVariableFlowSpecs(TKuvoRootObject* element) {
  auto* calling = dynamic_cast<TBasicProcessInstance*>(element);
  const TDFSpecList* handed = nullptr;
  std::unique_ptr<TDFSpecList> mapped_copy;
  if (calling != nullptr) {
    if (calling->GetCalculationState() != kInstanceStateCurrent) calling->ApplyIncomingFlows();
    handed = calling->GetIncomingFlowSpecs();
    // Incoming specifications name the flows outside; the plan knows a
    // replaced one by the flow the instance maps it onto.
    for (int i = 0; i < calling->GetFlowReplacementCount(); ++i) {
      TPIFlow* entry = calling->GetFlowReplacement(i);
      TFlowBase* first = entry->GetFlow();
      auto* second = dynamic_cast<TFlow*>(entry->GetSecondFlow());
      if (first == nullptr || second == nullptr || IsSameObject(first, second) || !HasDynamicConversion(*second))
        continue;
      TFlowBase* mapped = calling->MapFlow(second, true, nullptr);
      if (mapped == nullptr || IsSameObject(mapped, second) || handed == nullptr) continue;
      if (mapped_copy == nullptr) {
        mapped_copy = CopyDFSpecList(handed, false);
        handed = mapped_copy.get();
      }
      ReplaceObjectInDFSpecs(mapped_copy.get(), second, mapped, false);
    }
  }
  for (size_t i = 0; i < FProcessInstances.size(); ++i) {
    TBasicProcessInstance* instance = FProcessInstances[i].get();
    if (instance->GetEndOfLifeType() == kEndOfLifeProduct) continue;
    bool changed = false;
    VisitOpenVariableInputs(*instance, [&](TFlow* flow) {
      changed = instance->TakeOpenInputFlowSpecs(flow, handed) || changed;
      return false;
    });
    if (!changed) continue;
    instance->RefreshFlowDependentParameters();
    MarkDownstreamOutdated(instance);
    TProcess* process = instance->GetProcess();
    const int32_t type = process != nullptr ? process->GetDynamicFlowType() : 0;
    if (process != nullptr && !HasFlowDependentExchanges(type))
      instance->BuildVariableFlowSpecs();
    else
      instance->SetFlowState(kInstanceStateOutdated);
  }
}

bool TPlan2::OpenInputFlowSpecsDiffer(const TDFSpecList* specs) {
  const bool none_given = specs == nullptr || specs->IsEmpty();
  for (size_t i = 0; i < FProcessInstances.size(); ++i) {
    TBasicProcessInstance* instance = FProcessInstances[i].get();
    if (instance->GetEndOfLifeType() != kEndOfLifeNone) continue;
    const TDFSpecList* own = instance->GetIncomingFlowSpecs();
    if (none_given && (own == nullptr || own->IsEmpty())) continue;
    if (VisitOpenVariableInputs(*instance, [&](TFlow* flow) { return DFSpecsDifferForFlow(specs, own, flow); }))
      return true;
  }
  return false;
}

}  // namespace kuvo
