// What a process instance answers about the objects it refers to once the
// model changes: its place among the instances of the same object, whether
// a change report concerns it, undoing flow replacements, re-linking its
// allocation key after a load, and a flow change handed along the flow
// instances that pass one flow through (the instance's side of it).
#include <memory>
#include <typeinfo>

#include "foundation/messages.h"
#include "foundation/program_settings.h"
#include "model/core/change_report.h"
#include "model/core/folder.h"
#include "model/core/object_cache_interface.h"
#include "model/core/owned_object.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_token.h"
#include "model/plans/plan.h"
#include "model/plans/process_instance.h"
#include "model/processes/extended_allocation.h"
#include "model/processes/process.h"

namespace kuvo {

namespace {

bool SameObjectAndFolder(const TKuvoObject* a, const TKuvoObject* b) {
  return a != nullptr && b != nullptr && a->GetId() == b->GetId() && a->GetTypeId() == b->GetTypeId();
}

}  // namespace

// ---------------------------------------------------------------- occurrence and categories

int32_t TBasicProcessInstance::GetOccurrenceNumber() const {
  TPlan2* plan = GetOwningPlan();
  int32_t number = 1;
  if (plan == nullptr) return number;
  for (int i = 0; i < plan->GetProcessInstanceCount(); ++i) {
    const TBasicProcessInstance* other = plan->GetProcessInstance(i);
    if (other == this) break;
    if (FReferencedObject != nullptr ? SameObjectAndFolder(other->FReferencedObject, FReferencedObject)
                                     : other->FReferencedObject == nullptr && other->FEndOfLifeType == FEndOfLifeType)
      ++number;
  }
  return number;
}

void TBasicProcessInstance::InitCategoriesFromProcess(TProcess& process) {
  if (!TKuvoSettings::Instance().InitPInstGroups) return;
  const std::string nation = process.GetStringProperty(3);
  if (!nation.empty()) FCategories.SetGroup(1, nation);
  // The folder just below the process root that holds the process.
  IObjectCache* cache = GetObjectCache();
  IFolder* folder = nullptr;
  if (cache != nullptr) {
    folder = dynamic_cast<IFolder*>(cache->GetTypeById(process.GetTypeId()));
    if (folder == nullptr) folder = dynamic_cast<IFolder*>(cache->GetTypeById(Ord(TObjectType::Process) * kTypeIdFactor));
  }
  while (folder != nullptr && folder->GetParentFolder() != nullptr &&
         folder->GetParentFolder()->GetParentFolder() != nullptr)
    folder = folder->GetParentFolder();
  if (folder != nullptr) FCategories.SetGroup(2, folder->GetName());
  FCategories.SetGroup(3, "external");
}

// ---------------------------------------------------------------- change reports

bool TBasicProcessInstance::IsAffectedBy(const TKuvoChangeReport& report) const {
  const TKuvoObject* changed = report.FChangedObject;
  if (changed == nullptr) return false;
  if (changed == FReferencedObject &&
      (report.HasChangedParameters() || report.FDataChanged || report.FVariableQuantitiesChanged))
    return true;
  // The report's lists are only read here.
  auto& readable = const_cast<TKuvoChangeReport&>(report);
  {
    TEvaluationContextGuard context(const_cast<TBasicProcessInstance*>(this));
    for (const TObjectParameter* parameter : FParameters) {
      const TKuvoToken* formula = parameter->GetFormula();
      if (formula == nullptr || !formula->DependsOnObject(changed)) continue;
      if (report.FCompletelyChanged) return true;
      if (report.HasChangedReferences())
        for (const TKuvoObject* reference : readable.GetChangedReferences())
          if (formula->DependsOnObject(reference)) return true;
      if (report.HasChangedParameters())
        for (const std::string& name : readable.GetChangedParameterNames())
          if (formula->ReferencesParameter(changed, name)) return true;
    }
  }
  const int32_t kind = changed->GetSTypeId();
  if ((kind == Ord(TObjectType::Process) || kind == Ord(TObjectType::Plan)) && changed == FReferencedObject)
    return report.FCompletelyChanged || report.HasChangedReferences() || report.HasChangedParameters() ||
           report.HasFormulaChanges();
  if (FAllocationKey == nullptr || !report.HasChangedReferences()) return false;
  auto* self = const_cast<TBasicProcessInstance*>(this);
  auto* key_object = dynamic_cast<TKuvoObject*>(FAllocationKey);
  if (kind == Ord(TObjectType::Flow)) {
    auto* flow = dynamic_cast<TFlowBase*>(const_cast<TKuvoObject*>(changed));
    if (flow == nullptr || !self->HasFlow(flow, false, TIOType(1))) return false;
    if (dynamic_cast<TQuantity*>(FAllocationKey) != nullptr) return readable.GetChangedReferences().Contains(key_object);
    auto* owned = dynamic_cast<TOwnedKuvoObject*>(key_object);
    return owned != nullptr && owned->IsAffectedBy(report);
  }
  if (kind == Ord(TObjectType::Quantity)) {
    bool is_key = changed == key_object;
    if (auto* extended = dynamic_cast<TExtendedAllocation*>(FAllocationKey)) {
      is_key = changed == dynamic_cast<TKuvoObject*>(extended->GetStandardAllocation());
      for (int32_t k = 0; k < extended->GetFlowAllocCount() && !is_key; ++k)
        is_key = changed == dynamic_cast<TKuvoObject*>(extended->GetFlowAlloc(k)->GetAllocation());
    }
    if (!is_key) return false;
    for (const TKuvoObject* reference : readable.GetChangedReferences())
      if (auto* flow = dynamic_cast<TFlowBase*>(const_cast<TKuvoObject*>(reference));
          flow != nullptr && self->HasFlow(flow, false, TIOType(2)))
        return true;
  }
  return false;
}

// ---------------------------------------------------------------- undoing replacements

bool TBasicProcessInstance::MayUndoReplacement(const TPIFlow& entry, bool is_input) const {
  TFlowBase* flow = entry.GetSecondFlow();
  if (!IsFlowConnected(flow, is_input)) return true;
  // A connected replacement may only go when it no longer takes effect.
  if (FProcess != nullptr)
    return !FProcess->HasExchange(entry.GetFlow(), is_input, TIOType(2)) ||
           FProcess->HasExchange(flow, is_input, TIOType(2));
  if (FSubPlan != nullptr)
    return !FSubPlan->HasOpenFlow(entry.GetFlow(), is_input, TIOType(2)) ||
           FSubPlan->HasOpenFlow(flow, is_input, TIOType(2));
  return true;
}

void TBasicProcessInstance::DropFlowReplacement(TFlowBase* flow, bool is_output) {
  NoteInstanceAmountsChanged();
  const bool is_input = !is_output;
  int found = -1;
  for (int i = 0; i < GetFlowReplacementCount() && found < 0; ++i) {
    const TPIFlow& entry = *FFlowEntries[static_cast<size_t>(i)];
    if (flow != nullptr && IsSameObject(entry.GetSecondFlow(), flow) && MayUndoReplacement(entry, is_input)) found = i;
  }
  if (found < 0) {
    if (FReferencedObject == nullptr) FIOCache.reset();
    return;
  }
  ClearIOCache();
  TPIFlow& entry = *FFlowEntries[static_cast<size_t>(found)];
  TFlowBase* first = entry.GetFlow();
  if (entry.GetValue() >= 0)
    entry.SetSecondFlow(nullptr);
  else
    DeleteFlowReplacement(found);
  MarkParametersDependingOn(first);
}

void TBasicProcessInstance::MarkParametersDependingOn(const TKuvoObject* object) {
  if (object == nullptr) return;
  for (TObjectParameter* parameter : FParameters)
    if (parameter->GetFormula() != nullptr && parameter->GetFormula()->DependsOnObject(object))
      parameter->SetEvaluationState(kParamStateChanged);
  if (TPlan2* plan = GetOwningPlan()) {
    plan->UpdateParameterStates();
    plan->EvaluateParameters();
  }
}

bool TBasicProcessInstance::RemoveMismatchedReplacements(TFlowBase* flow) {
  bool warned = false;
  int i = 0;
  // Each mismatched entry is visited until it is gone or undone: the first
  // visit may only free the flow instances that keep it live.
  for (int visits = 0; i < GetFlowReplacementCount() && visits <= 2 * GetFlowReplacementCount() + 2; ++visits) {
    TPIFlow& entry = *FFlowEntries[static_cast<size_t>(i)];
    TFlowBase* second = entry.GetSecondFlow();
    const bool involved = flow != nullptr && second != nullptr &&
                          (IsSameObject(entry.GetFlow(), flow) || IsSameObject(second, flow));
    auto* first_flow = dynamic_cast<TFlow*>(entry.GetFlow());
    auto* second_flow = dynamic_cast<TFlow*>(second);
    if (!involved || first_flow == nullptr || second_flow == nullptr ||
        first_flow->GetReferenceQuantity() == second_flow->GetReferenceQuantity()) {
      ++i;
      continue;
    }
    TPlan2* plan = GetOwningPlan();
    ShowWarningMessage("Mapped flows have different reference quantities!\r\nPlan: " +
                       (plan != nullptr ? plan->GetName() : std::string()) + "\r\nFlow \"" + second->GetName() +
                       "\" is removed.");
    warned = true;
    DropFlowReplacement(second, true);
    DropFlowReplacement(second, false);
    if (plan != nullptr)
      for (int f = plan->GetFlowInstanceCount() - 1; f >= 0; --f) {
        TFlowInstance* flow_instance = plan->GetFlowInstance(f);
        if (IsSameObject(flow_instance->GetFlow(), second) &&
            (flow_instance->IsConnected(this, true) || flow_instance->IsConnected(this, false)))
          plan->DeleteFlowInstance(flow_instance);
      }
  }
  return warned;
}

// ---------------------------------------------------------------- re-linking after a load

void TBasicProcessInstance::RelinkAllocation(const TReferenceResolver& resolver) {
  if (FAllocationKey == nullptr || !resolver) return;
  if (auto* quantity = dynamic_cast<TQuantity*>(FAllocationKey)) {
    auto* found = dynamic_cast<TQuantity*>(resolver(FPlan, quantity->GetGuid()));
    // The resolver answers nil for an object that is gone or marked deleted.
    if (found != quantity) SetAllocationQuantity(found);
    return;
  }
  if (auto* extended = dynamic_cast<TExtendedAllocation*>(FAllocationKey)) {
    extended->RelinkReferences(resolver, FPlan);
    return;
  }
  throw Exception("unknown allocation kind: " + std::string(typeid(*FAllocationKey).name()));
}

// ---------------------------------------------------------------- flow changes along flow instances

void TBasicProcessInstance::PropagateFlowChange(TFlowBase* old_flow, TFlowBase* new_flow, bool at_source) {
  if (old_flow == nullptr || new_flow == nullptr) return;
  ReplaceObject(old_flow, new_flow, false);
  // Outputs at a source point, inputs at a sink point.
  const bool is_input = !at_source;
  if (HasFlow(old_flow, is_input, TIOType(2)) && !HasFlow(new_flow, is_input, TIOType(2)))
    ReplaceFlow(old_flow, new_flow);
  // The flow instance on the other side carries the change on.
  auto* concrete = dynamic_cast<TProcessInstance*>(this);
  TFlowInstance* next = concrete != nullptr ? concrete->FindConnectedFlowInstance(old_flow, at_source) : nullptr;
  if (next != nullptr) next->PropagateFlowChange(old_flow, new_flow, this);
}

}  // namespace kuvo
