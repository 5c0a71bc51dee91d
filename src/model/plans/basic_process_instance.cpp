#include "model/plans/basic_process_instance.h"

#include <atomic>
#include <cassert>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/text_scanner.h"
#include "model/cache/plan_instance_caches.h"
#include "model/cache/temp_obj_cache.h"
#include "model/core/model_utils.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/core/remembered_cast.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/weighting_set.h"
#include "model/params/dynamic_flow_spec.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_eval.h"
#include "model/params/formula_token.h"
#include "model/params/quality_indicator.h"
#include "model/params/utilisation_quote.h"
#include "model/plans/disassembly_link.h"
#include "model/plans/plan.h"
#include "model/plans/plan_services.h"
#include "model/processes/dfs_helpers.h"
#include "model/processes/extended_allocation.h"
#include "model/processes/process.h"

namespace kuvo {

namespace {

std::atomic<int64_t> live_instances{0};
// Raised whenever scaled amounts of some instance may have changed.
std::atomic<uint64_t> amounts_generation{0};

// The box colour of an instance over a process: $EDE5E0 blended with black
// in the weights 6 to 1; over a plan the base colour itself.
constexpr int32_t kInstanceBaseColor = 0xEDE5E0;

int32_t DarkenedBaseColor() {
  int32_t result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int channel = (kInstanceBaseColor >> shift) & 0xFF;
    result |= ((channel * 6 + 3) / 7) << shift;
  }
  return result;
}

}  // namespace

TBasicProcessInstance::TBasicProcessInstance(TBasicPlan* plan) : TInstanceObject(plan) {
  FParameters.SetOwnsObjects(true);
  FParameters.SetSorted(true);
  FColor = kButtonFaceColor;
  SetEndOfLifeType(kEndOfLifeNone);
  ++live_instances;
}

TBasicProcessInstance::~TBasicProcessInstance() {
  --live_instances;
  if (FLinkedPart != nullptr) ForgetLinkedInstance(this);
  FIOCache.reset();
  // While the owning plan clears itself the plans it uses may be gone
  // already (a plan copy that is freed while they live lets go of them
  // first: TPlan2::ReleaseSubPlans).
  if (!IsOwnerFlagged()) ChangePlanCounter(FReferencedObject, -1);
  if (FSubPlan != nullptr) NoteSubPlanUse(this, FSubPlan, nullptr);
}

int64_t TBasicProcessInstance::LiveInstanceCount() { return live_instances.load(); }

void NoteInstanceAmountsChanged() { amounts_generation.fetch_add(1, std::memory_order_relaxed); }

namespace {

// What the walks of a group-filter change ask of the plans (plan_instance_caches.h).
class TInstanceCacheProbe final : public IPlanInstanceCacheProbe {
 public:
  TInstanceCacheProbe() { RegisterPlanInstanceCacheProbe(this); }
  ~TInstanceCacheProbe() { RegisterPlanInstanceCacheProbe(nullptr); }
  TInstanceCacheProbe(const TInstanceCacheProbe&) = delete;
  TInstanceCacheProbe& operator=(const TInstanceCacheProbe&) = delete;
  bool GroupFilterInForce() const override { return HasGroupFilter(); }
  void NoteInstancesChanged() override { NoteInstanceAmountsChanged(); }
};
TInstanceCacheProbe instance_cache_probe;

}  // namespace

uint64_t InstanceAmountsGeneration() { return amounts_generation.load(std::memory_order_relaxed); }

TPlan2* TBasicProcessInstance::GetOwningPlan() const { return RememberedCast<TPlan2>(FPlan); }
void TBasicProcessInstance::SetReferencedObjectField(TKuvoObject* object) {
  MarkRowsChanged();
  FReferencedObject = object;
  FProcess = RememberedCast<TProcess>(object);
  TPlan2* sub_plan = RememberedCast<TPlan2>(object);
  NoteSubPlanUse(this, FSubPlan, sub_plan);
  FSubPlan = sub_plan;
}

void TBasicProcessInstance::ChangePlanCounter(TKuvoObject* object, int delta) const {
  if (auto* plan = RememberedCast<TPlan2>(object)) plan->ChangeReferenceCount(delta);
}

void TBasicProcessInstance::RowsChanged() const {
  if (TPlan2* plan = GetOwningPlan()) plan->NoteInstanceRowsChanged(FInstanceId);
}

void TBasicProcessInstance::MarkRowsSaved() {
  // Nil or stored: an id the row names is settled.
  auto unsettled = [](const TKuvoObject* object) { return object != nullptr && object->GetId() <= 0; };
  FRowsChanged.Set = false;
  FRowsChanged.Dependent = FExtendedAllocation != nullptr || FParameters.Count() > 0 || !FFlowEntries.empty() ||
                           unsettled(FReferencedObject) || unsettled(FAllocationKey) || unsettled(FTechnicalRepr) ||
                           unsettled(FLocalRepr) || unsettled(FTimeRepr);
}

TKuvoObject* TBasicProcessInstance::GetReferencedPlan() const { return FSubPlan; }

TKuvoObject* TBasicProcessInstance::GetOwnerPlan() const { return GetOwningPlan(); }

void TBasicProcessInstance::TakeFormulaOf(const TObjectParameter& source, const TKuvoRootObject* source_owner,
                                          TObjectParameter& target) {
  std::unique_ptr<TObjectParameter> copy = source.Clone(source_owner, this, false);
  copy->TakeFormulaFrom(target);
}

void TBasicProcessInstance::SwitchToPlan(TKuvoObject* plan, bool force) {
  NoteInstanceAmountsChanged();
  auto* target = RememberedCast<TPlan2>(plan);
  if (FSubPlan == nullptr || target == nullptr || target == FSubPlan) return;
  if (!force && (target->GetId() != FSubPlan->GetId() || target->GetTypeId() != FSubPlan->GetTypeId())) return;
  for (TObjectParameter* parameter : FParameters) {
    if (parameter->GetFormula() == nullptr) continue;
    const TObjectParameter* source = target->FindParameter(parameter->GetName());
    if (source != nullptr && source->GetFormula() != nullptr) TakeFormulaOf(*source, target, *parameter);
  }
  ChangePlanCounter(FSubPlan, -1);
  SetReferencedObjectField(target);
  ChangePlanCounter(target, +1);
  ClearIOCache();
}

void TBasicProcessInstance::ReleaseSubPlan() {
  if (FSubPlan == nullptr) return;
  ChangePlanCounter(FSubPlan, -1);
  SetReferencedObjectField(nullptr);
  FIOCache.reset();
}

void TBasicProcessInstance::TakeFormulasFromSubPlan() {
  FParameters.Sort();
  if (FSubPlan == nullptr) return;
  for (TObjectParameter* parameter : FParameters) {
    const TObjectParameter* source = FSubPlan->FindParameter(parameter->GetName());
    if (source != nullptr && source->GetFormula() != nullptr) TakeFormulaOf(*source, FSubPlan, *parameter);
  }
}

void TBasicProcessInstance::TakeFormulasFromReferencedObject() {
  auto* owner = dynamic_cast<TParametrizedKuvoObject*>(FReferencedObject);
  if (owner == nullptr) return;
  for (TObjectParameter* parameter : FParameters) {
    const TObjectParameter* source = owner->FindParameter(parameter->GetName());
    if (source != nullptr && source->GetFormula() != nullptr) TakeFormulaOf(*source, owner, *parameter);
  }
}

void TBasicProcessInstance::SetBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  MarkRowsChanged();
  FLeft = left;
  FTop = top;
  FRight = right;
  FBottom = bottom;
}

// ---------------------------------------------------------------- referenced object

void TBasicProcessInstance::SetReferencedObject(TKuvoObject* object) {
  MarkRowsChanged();
  NoteInstanceAmountsChanged();
  TParamList previous;
  previous.SetOwnsObjects(true);
  for (TObjectParameter* parameter : FParameters) previous.Add(parameter);
  FParameters.ClearList(false);
  ClearIOCache();
  const bool first = FReferencedObject == nullptr && object != nullptr;
  TKuvoObject* old_object = FReferencedObject;
  ChangePlanCounter(old_object, -1);
  SetReferencedObjectField(object);
  ChangePlanCounter(object, +1);
  if (first) FCategories.Clear();
  if (object == nullptr || FProcess != nullptr) {
    if (first && FProcess != nullptr) InitCategoriesFromProcess(*FProcess);
    FColor = DarkenedBaseColor();
  } else if (FSubPlan != nullptr) {
    FColor = kInstanceBaseColor;
  }

  if (auto* owner = RememberedCast<TParametrizedKuvoObject>(object)) {
    for (TObjectParameter* parameter : owner->GetParameters()) {
      std::unique_ptr<TObjectParameter> copy = parameter->Clone(owner, this, false);
      if (const TObjectParameter* old = previous.FindByName(copy->GetName())) {
        if (copy->IsFree()) {
          // The instance's own formula stays, its references to the previous
          // object now meaning the new one.
          copy->AssignFrom(*old, old_object, object, false);
        } else {
          copy->SetValue(old->GetValue());
          copy->SetStandardDeviation(old->GetStandardDeviation());
        }
      }
      FParameters.Add(copy.release());
    }
  }
  previous.ClearList(true);
  if (object != nullptr) SetEndOfLifeType(kEndOfLifeNone);
  CopyProcessFlowSpecs();
}

void TBasicProcessInstance::SetEndOfLifeType(uint8_t type) {
  MarkRowsChanged();
  NoteInstanceAmountsChanged();
  if (type != kEndOfLifeNone && FReferencedObject != nullptr) SetReferencedObject(nullptr);
  if (type != kEndOfLifeDisassembling) FAllDisassembledAsOutputs = false;
  FEndOfLifeType = type;
}

// ---------------------------------------------------------------- names

namespace {

std::string EndOfLifeCaption(uint8_t type) {
  switch (type) {
    case kEndOfLifeProduct:
      return "Product";
    case kEndOfLifeRest:
      return "Rest";
    case kEndOfLifeDisassembling:
      return "Disassembling";
    default:
      return {};
  }
}

// One dotted identifier from the first character to the end.
bool IsDottedIdentifier(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '.' || static_cast<unsigned char>(c) >= 0x80;
    if (!ok) return false;
  }
  return !(text[0] >= '0' && text[0] <= '9');
}

}  // namespace

std::string TBasicProcessInstance::GetDisplayName() const {
  if (!FName.empty()) return FName;
  if (FReferencedObject != nullptr) return FReferencedObject->GetDisplayName();
  return EndOfLifeCaption(FEndOfLifeType);
}

int32_t TBasicProcessInstance::GetImageIndex() const {
  if (FReferencedObject != nullptr) return FReferencedObject->GetImageIndex();
  switch (FEndOfLifeType) {
    case kEndOfLifeProduct: return 115;
    case kEndOfLifeRest: return 116;
    case kEndOfLifeDisassembling: return 117;
    default: return 11;
  }
}

void TBasicProcessInstance::SetInstanceName(const std::string& text) {
  MarkRowsChanged();
  const std::string default_name =
      FReferencedObject != nullptr ? FReferencedObject->GetDisplayName() : EndOfLifeCaption(FEndOfLifeType);
  if (text.empty() || SameText(text, default_name))
    FName.clear();
  else
    FName = text;
}

std::string TBasicProcessInstance::GetFormulaName() const {
  const std::string name = GetDisplayName();
  bool clash = false;
  TPlan2* plan = GetOwningPlan();
  if (plan != nullptr) {
    clash = SameText(plan->GetDisplayName(), name);
    for (int i = 0; i < plan->GetProcessInstanceCount() && !clash; ++i) {
      const TBasicProcessInstance* other = plan->GetProcessInstance(i);
      if (other != this && SameText(other->GetDisplayName(), name)) clash = true;
    }
  }
  std::string result;
  if (IsDottedIdentifier(name)) {
    result = name;
  } else {
    result = "'";
    for (char c : name) {
      result += c;
      if (c == '\'') result += '\'';
    }
    result += "'";
  }
  if (clash && plan != nullptr) result += "." + IntToText(plan->IndexOfProcessInstance(this) + 1);
  return result;
}

// ---------------------------------------------------------------- states

void TBasicProcessInstance::SetCalculationState(uint8_t state) {
  NoteInstanceAmountsChanged();
  if (state == FCalcState) return;
  if (state != kInstanceStateCurrent && HasGroupFilter()) return;
  FCalcState = state;
  if (state == kInstanceStateOutdated) {
    TProcess* process = GetProcess();
    const int32_t type = process != nullptr ? process->GetDynamicFlowType() : 0;
    if (process == nullptr || type == 1 || type == 2 || type == 3 || type == 5) SetFlowState(kInstanceStateOutdated);
  }
}

void TBasicProcessInstance::SetFlowState(uint8_t state) {
  NoteInstanceAmountsChanged();
  if (state == FFlowState) return;
  if (state != kInstanceStateCurrent && HasGroupFilter()) return;
  FFlowState = state;
  if (state != kInstanceStateCurrent)
    if (TPlan2* plan = GetOwningPlan()) plan->MarkDownstreamOutdated(this);
}

// ---------------------------------------------------------------- parameters

TObjectParameter* TBasicProcessInstance::FindParameterByName(std::string_view name) const {
  MarkRowsChanged();
  return FParameters.FindByName(name);
}

IFormulaParameter* TBasicProcessInstance::FindInstanceParameter(std::string_view name) {
  return FindParameterByName(name);
}

IFormulaParameter* TBasicProcessInstance::GetInstanceParameter(size_t index) {
  if (index >= static_cast<size_t>(FParameters.Count())) return nullptr;
  return FParameters.GetItem(static_cast<int>(index));
}

void TBasicProcessInstance::SetInstanceParameterValue(std::string_view name, double value) {
  MarkRowsChanged();
  NoteInstanceAmountsChanged();
  TObjectParameter* parameter = FindParameterByName(name);
  if (parameter == nullptr) {
    auto created = std::make_unique<TObjectInstanceParameter>(std::string(name));
    created->SetValue(value);
    created->SetEvaluationState(kParamStateChanged);
    FParameters.Add(created.release());
    FIOCacheValid = false;
    return;
  }
  const double old = parameter->GetValue();
  if (!(old == value)) {
    parameter->SetEvaluationState(kParamStateChanged);
    FIOCacheValid = false;
  }
  parameter->SetValue(value);
}

void TBasicProcessInstance::EvaluateInstanceParameter(TObjectParameter& parameter) {
  const uint8_t state = parameter.GetEvaluationState();
  if ((state != kParamStateUndecided && state != kParamStateChanged) || parameter.GetFormula() == nullptr) return;
  TEvaluationContextGuard context(this);
  parameter.SetEvaluationState(kParamStateEvaluating);
  SetFormulaErrorCode(kFormulaErrorNone);
  const double value = parameter.GetFormula()->Evaluate();
  if (!(value == parameter.GetValue())) {
    NoteInstanceAmountsChanged();
    SetFlowState(kInstanceStateOutdated);
    parameter.SetValue(value);
    if (FormulaErrorCode() != kFormulaErrorNone)
      ReportFormulaError(GetDisplayName(), parameter.GetName(), parameter.GetFormula()->GetText());
  }
  parameter.SetEvaluationState(kParamStateUpToDate);
}

double TBasicProcessInstance::EvaluateParameter(std::string_view name) {
  try {
    TObjectParameter* parameter = FindParameterByName(name);
    if (parameter == nullptr) {
      auto* owner = dynamic_cast<TParametrizedKuvoObject*>(FReferencedObject);
      return owner != nullptr ? owner->GetParameterValue(name) : 0.0;
    }
    const uint8_t state = parameter->GetEvaluationState();
    if (state != kParamStateUpToDate && state != kParamStateEvaluating && FSubPlan != nullptr &&
        FSubPlan->HasFormula(parameter->GetName()))
      EvaluateSubPlanParameters();
    if (parameter->GetEvaluationState() == kParamStateUpToDate ||
        parameter->GetEvaluationState() == kParamStateEvaluating || parameter->GetFormula() == nullptr)
      return parameter->GetValue();
    EvaluateInstanceParameter(*parameter);
    return parameter->GetValue();
  } catch (const std::exception& error) {
    DebugLog("EvaluateParam-Error: This error could be caused cross-referencing parameters on the parent plan - "
             "please eliminate them.");
    DebugLog(std::string("EvaluateParam-Error: ") + error.what());
    DebugLog("EvaluateParam-Error: EvaluateParam S=" + std::string(name));
    DebugLog("EvaluateParam-Error: Name=" + GetDisplayName());
    TPlan2* plan = GetOwningPlan();
    DebugLog("EvaluateParam-Error: ParentPlan=" + (plan != nullptr ? plan->GetName() + GuidToStr(plan->GetGuid())
                                                                   : std::string()));
    DebugLog("EvaluateParam-Error: BasicObject=" +
             (FReferencedObject != nullptr
                  ? FReferencedObject->GetName() + " " + GuidToStr(FReferencedObject->GetGuid())
                  : std::string()));
    DebugLog("--");
    throw;
  }
}

void TBasicProcessInstance::EvaluateSubPlanParameters() {
  // The instance's own formulas first: they may feed the sub-plan.
  for (TObjectParameter* parameter : FParameters)
    if (parameter->GetFormula() != nullptr && parameter->GetEvaluationState() != kParamStateUpToDate &&
        !FSubPlan->HasFormula(parameter->GetName()))
      EvaluateInstanceParameter(*parameter);
  // The sub-plan, evaluated with the instance's values, gives the rest.
  TTempObjCache& temp = GetTempObjCache();
  if (temp.IsActive()) {
    ClearIOCache();
    temp.RedirectPlanInstance(this, true);
  } else {
    BuildIOCache();
  }
  for (TObjectParameter* parameter : FParameters)
    if (parameter->GetFormula() != nullptr && parameter->GetEvaluationState() != kParamStateUpToDate &&
        FSubPlan != nullptr && FSubPlan->HasFormula(parameter->GetName()))
      EvaluateInstanceParameter(*parameter);
}

void TBasicProcessInstance::EvaluateParameters() {
  TEvaluationContextGuard context(this);
  bool redirect = true;
  for (int i = 0; i < FParameters.Count(); ++i) {
    TObjectParameter* parameter = FParameters.GetItem(i);
    if (parameter->GetEvaluationState() != kParamStateUpToDate) {
      if (FSubPlan != nullptr && FSubPlan->HasFormula(parameter->GetName())) redirect = false;
      EvaluateParameter(parameter->GetName());
      if (parameter->GetFormula() == nullptr) parameter->SetEvaluationState(kParamStateUpToDate);
    }
  }
  if (redirect && FSubPlan != nullptr)
    if (TTempObjCache& temp = GetTempObjCache(); temp.IsActive()) temp.RedirectPlanInstance(this, true);
}

void TBasicProcessInstance::ReplaceObjectInFormulas(const TKuvoObject* old_plan, TKuvoObject* new_plan) {
  // Parameters whose referenced parameter has a formula of its own take it
  // from there; a placeholder has none to re-point.
  if (auto* owner = dynamic_cast<TParametrizedKuvoObject*>(FReferencedObject))
    for (TObjectParameter* parameter : FParameters)
      if (parameter->GetFormula() != nullptr && !owner->HasFormula(parameter->GetName()))
        parameter->GetFormula()->RetargetToPlan(old_plan, new_plan);
  // The quotes and the own specifications are formulas of the instance too:
  // left alone, a copied plan's instance would read the old plan's values.
  if (FUtilQuotes != nullptr)
    for (const auto& quote : FUtilQuotes->Items())
      if (TKuvoToken* formula = quote->GetFormula()) formula->RetargetToPlan(old_plan, new_plan);
  if (FFlowSpecs != nullptr)
    for (const auto& spec : FFlowSpecs->Items())
      if (TKuvoToken* formula = spec->GetFormula()) formula->RetargetToPlan(old_plan, new_plan);
}

void TBasicProcessInstance::UpdateParameterStates() {
  if (FUpdatingStates) return;
  FUpdatingStates = true;
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{FUpdatingStates};
  TEvaluationContextGuard context(this);
  bool changed = true;
  bool push = false;
  if (FIOCacheValid) {
    changed = false;
    for (TObjectParameter* parameter : FParameters) {
      if (parameter->GetFormula() != nullptr && parameter->GetEvaluationState() != kParamStateChanged)
        parameter->SetEvaluationState(kParamStateUndecided);
      if (parameter->GetEvaluationState() == kParamStateChanged) changed = true;
    }
  }
  for (TObjectParameter* parameter : FParameters) {
    if (parameter->GetEvaluationState() == kParamStateUndecided && parameter->GetFormula() != nullptr) {
      if (parameter->GetFormula()->IsConstant()) {
        parameter->SetEvaluationState(kParamStateUpToDate);
      } else {
        parameter->SetEvaluationState(kParamStateChanged);
        push = changed = true;
      }
    } else if (parameter->GetEvaluationState() == kParamStateChanged) {
      push = changed = true;
    }
  }
  TTempObjCache& temp = GetTempObjCache();
  if (TPlan2* plan = GetSubPlan(); plan != nullptr && (push || temp.IsActive())) {
    if (temp.IsActive()) {
      // The (kept) sub-plan learns which of its parameters the instance
      // changed, and the instance what the sub-plan makes of them.
      for (TObjectParameter* parameter : FParameters)
        if (TObjectParameter* own = plan->FindParameter(parameter->GetName()))
          own->SetEvaluationState(parameter->GetEvaluationState());
      SetFlowState(kInstanceStateOutdated);
      plan->UpdateParameterStates();
      for (TObjectParameter* parameter : FParameters)
        if (const TObjectParameter* own = plan->FindParameter(parameter->GetName()))
          parameter->SetEvaluationState(own->GetEvaluationState());
    } else {
      for (TObjectParameter* parameter : FParameters)
        if (plan->HasFormula(parameter->GetName())) parameter->SetEvaluationState(kParamStateChanged);
      FIOCacheValid = false;
      SetFlowState(kInstanceStateOutdated);
    }
  }
  if (changed) temp.KeepPlanOf(static_cast<ICacheProcessInstance&>(*this));
}

bool TBasicProcessInstance::HasDeviatingParameters() const {
  auto* owner = RememberedCast<TParametrizedKuvoObject>(FReferencedObject);
  if (owner == nullptr) return false;
  return FParameters.HasDeviatingValues(&owner->GetParameters());
}

// ---------------------------------------------------------------- flow entries

TPIFlow* TBasicProcessInstance::GetFlowReplacement(int index) const {
  if (index < 0 || index >= GetFlowReplacementCount()) return nullptr;
  return FFlowEntries[static_cast<size_t>(index)].get();
}

void TBasicProcessInstance::DeleteFlowReplacement(int index) {
  MarkRowsChanged();
  NoteInstanceAmountsChanged();
  if (index < 0 || index >= GetFlowReplacementCount()) return;
  FFlowEntries.erase(FFlowEntries.begin() + index);
}

void TBasicProcessInstance::ClearFlowReplacements() {
  NoteInstanceAmountsChanged();
  for (int i = GetFlowReplacementCount() - 1; i >= 0; --i) DeleteFlowReplacement(i);
}

void TBasicProcessInstance::AddFlowReplacement(std::unique_ptr<TPIFlow> entry) {
  MarkRowsChanged();
  NoteInstanceAmountsChanged();
  const int32_t id = entry->GetFlowID();
  for (size_t i = 0; i < FFlowEntries.size();) {
    TPIFlow& old = *FFlowEntries[i];
    if (old.GetFlowID() == id) {
      if (old.GetSecondFlow() != nullptr && entry->GetSecondFlow() == nullptr)
        entry->SetSecondFlow(old.GetSecondFlow());
      FFlowEntries.erase(FFlowEntries.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  FFlowEntries.push_back(std::move(entry));
}

TFlowBase* TBasicProcessInstance::ForwardMapFlow(TFlowBase* flow) const {
  for (const auto& entry : FFlowEntries) {
    if (entry->GetSecondFlow() != nullptr && IsSameObject(entry->GetFlow(), flow)) return entry->GetSecondFlow();
    if (IsSameObject(entry->GetSecondFlow(), flow)) return flow;
  }
  return flow;
}

TFlowBase* TBasicProcessInstance::MapFlow(TFlowBase* flow, bool is_input, const TIOList* list) const {
  for (const auto& entry : FFlowEntries) {
    if (entry->GetSecondFlow() == nullptr || !IsSameObject(entry->GetSecondFlow(), flow)) continue;
    TFlowBase* first = entry->GetFlow();
    bool passes = false;
    if (list != nullptr) {
      passes = list->IndexOfFlow(first, TIOType(2)) >= 0;
    } else if (TProcess* process = GetProcess()) {
      passes = process->HasExchange(first, is_input, TIOType(2)) &&
               !process->HasExchange(flow, is_input, TIOType(2));
    } else if (FIOCache != nullptr) {
      const TIOList& cached = FIOCache->GetList(is_input);
      passes = cached.IndexOfFlow(first, TIOType(2)) >= 0 && cached.IndexOfFlow(flow, TIOType(2)) < 0;
    } else if (TPlan2* plan = GetSubPlan()) {
      passes = plan->HasOpenFlow(first, is_input, TIOType(2)) && !plan->HasOpenFlow(flow, is_input, TIOType(2));
    }
    if (passes) return first;
  }
  for (const auto& entry : FFlowEntries)
    if (IsSameObject(entry->GetFlow(), flow) && entry->GetSecondFlow() != nullptr &&
        !IsSameObject(entry->GetSecondFlow(), flow))
      return nullptr;
  return flow;
}

bool TBasicProcessInstance::CanReplaceFlow(TFlowBase* flow, TFlowBase* other) {
  const bool has_in = HasFlow(flow, true, TIOType(0));
  const bool has_out = HasFlow(flow, false, TIOType(0));
  if (IsSameObject(flow, other)) return has_in || has_out;
  if ((!has_in && !has_out) || other == nullptr) return false;
  if (flow->GetId() == kProductFlowId) return true;
  if (FEndOfLifeType != kEndOfLifeNone) return flow->GetId() == kDisassembledFlowId;
  auto* flow_object = dynamic_cast<TFlow*>(flow);
  auto* other_object = dynamic_cast<TFlow*>(other);
  if (flow_object == nullptr || other_object == nullptr ||
      flow_object->GetReferenceQuantity() != other_object->GetReferenceQuantity())
    return false;
  if ((!has_in || HasFlow(other, true, TIOType(0))) && (!has_out || HasFlow(other, false, TIOType(0))))
    return false;
  const bool flow_pseudo = flow->GetId() == kProductFlowId || flow->GetId() == kDisassembledFlowId;
  if (!flow_pseudo && (other->GetId() == kProductFlowId || other->GetId() == kDisassembledFlowId)) return false;
  for (const auto& entry : FFlowEntries) {
    if (IsSameObject(entry->GetFlow(), flow) && entry->GetSecondFlow() != nullptr) return false;
    if (IsSameObject(entry->GetSecondFlow(), flow)) return false;
    if (IsSameObject(entry->GetFlow(), other)) return false;
  }
  if ((has_in && IsFlowConnected(flow, true)) || (has_out && IsFlowConnected(flow, false))) return false;
  return true;
}

bool TBasicProcessInstance::ReplaceFlow(TFlowBase* flow, TFlowBase* other) {
  NoteInstanceAmountsChanged();
  if (flow == other) return true;
  if (!CanReplaceFlow(flow, other)) return false;
  if (flow->GetId() == kProductFlowId || flow->GetId() == kDisassembledFlowId) return true;
  ClearIOCache();
  bool replaced = false;
  for (const auto& entry : FFlowEntries)
    if (IsSameObject(entry->GetFlow(), flow)) {
      entry->SetSecondFlow(other);
      replaced = true;
      break;
    }
  if (!replaced) AddFlowReplacement(std::make_unique<TPIFlow>(flow, other, kPureReplacementScale));
  ReplaceObjectInDFSpecs(FIncomingSpecs.get(), flow, other, true);
  ReplaceObjectInDFSpecs(FFlowSpecs.get(), flow, other, true);
  ReplaceFlowInUtilQuotes(FUtilQuotes.get(), flow, other);
  return true;
}

void TBasicProcessInstance::ReplaceConnectedFlow(TFlowBase* old_flow, TFlowBase* new_flow, bool is_input) {
  NoteInstanceAmountsChanged();
  if (new_flow == old_flow || new_flow == nullptr || old_flow == nullptr) return;
  if (!IsSameObject(new_flow, old_flow) && HasFlow(new_flow, is_input, TIOType(0))) return;
  bool changed = false;
  if (IsSameObject(old_flow, new_flow)) {
    for (const auto& entry : FFlowEntries) {
      if (entry->GetFlow() == old_flow) entry->SetFlow(new_flow);
      if (entry->GetSecondFlow() == old_flow) entry->SetSecondFlow(new_flow);
    }
    changed = true;
  } else {
    TPIFlow* replaced = nullptr;
    int replaced_index = -1;
    for (int i = 0; i < GetFlowReplacementCount(); ++i)
      if (IsSameObject(FFlowEntries[static_cast<size_t>(i)]->GetSecondFlow(), old_flow)) {
        replaced = FFlowEntries[static_cast<size_t>(i)].get();
        replaced_index = i;
        break;
      }
    if (replaced != nullptr) {
      if (IsSameObject(replaced->GetFlow(), new_flow)) {
        if (replaced->GetValue() != kPureReplacementScale)
          replaced->SetSecondFlow(nullptr);
        else
          DeleteFlowReplacement(replaced_index);
      } else {
        replaced->SetSecondFlow(new_flow);
      }
      changed = true;
    } else if (HasFlow(old_flow, is_input, TIOType(2))) {
      bool found = false;
      for (const auto& entry : FFlowEntries)
        if (IsSameObject(entry->GetFlow(), old_flow)) {
          entry->SetSecondFlow(new_flow);
          found = true;
          break;
        }
      if (!found) AddFlowReplacement(std::make_unique<TPIFlow>(old_flow, new_flow, kPureReplacementScale));
      changed = true;
    }
  }
  if (changed) ClearIOCache();
}

// ---------------------------------------------------------------- allocation

std::unique_ptr<TIOList> TBasicProcessInstance::AllocationOutputs() {
  const int32_t io_type = FAllocationKey != nullptr ? FAllocationKey->GetAllocationIOType() : 1;
  return GetIOList(false, TIOType(io_type), false);
}

void TBasicProcessInstance::FreeIOList(std::unique_ptr<TIOList> list) const {
  if (list != nullptr) list->ClearList(true);
}

double TBasicProcessInstance::GetAllocationFactorOf(TAllocationKey& key, bool only_valuable) {
  std::unique_ptr<TIOList> outputs = GetIOList(false, TIOType(key.GetAllocationIOType()), false);
  const double factor = key.GetAllocationFactor(FFlowEntries, *outputs, only_valuable);
  FreeIOList(std::move(outputs));
  return factor;
}

void TBasicProcessInstance::SetAllocationQuantity(TAllocationKey* key) {
  MarkRowsChanged();
  NoteInstanceAmountsChanged();
  if (key != nullptr) {
    FAllocationKey = key;
    std::unique_ptr<TIOList> outputs = AllocationOutputs();
    for (TInOutput* exchange : *outputs) {
      TFlowBase* flow = exchange->GetFlow();
      TPIFlow* found = nullptr;
      for (const auto& entry : FFlowEntries)
        if (IsSameObject(entry->GetSecondFlow(), flow) ||
            (entry->GetSecondFlow() == nullptr && IsSameObject(entry->GetFlow(), flow))) {
          found = entry.get();
          break;
        }
      if (found == nullptr)
        AddFlowReplacement(std::make_unique<TPIFlow>(flow, nullptr, 1.0));
      else if (found->GetValue() < 0)
        found->SetValue(1.0);
    }
    FScale = key->GetAllocationFactor(FFlowEntries, *outputs, key->GetAllocationIOType() == 1);
    FreeIOList(std::move(outputs));
  } else {
    for (int i = GetFlowReplacementCount() - 1; i >= 0; --i) {
      TPIFlow& entry = *FFlowEntries[static_cast<size_t>(i)];
      if (entry.GetSecondFlow() != nullptr)
        entry.SetValue(kPureReplacementScale);
      else
        DeleteFlowReplacement(i);
    }
    FAllocationKey = nullptr;
  }
}

void TBasicProcessInstance::SetExtendedAllocation(std::unique_ptr<TExtendedAllocation> allocation) {
  MarkRowsChanged();
  NoteInstanceAmountsChanged();
  FExtendedAllocation = std::move(allocation);
  if (FExtendedAllocation != nullptr) {
    FExtendedAllocation->SetTakenOver(true);
    SetAllocationQuantity(FExtendedAllocation.get());
  } else {
    FAllocationKey = nullptr;
  }
}

void TBasicProcessInstance::RecomputeAllocationScale() {
  MarkRowsChanged();
  NoteInstanceAmountsChanged();
  if (FAllocationKey != nullptr)
    FScale = GetAllocationFactorOf(*FAllocationKey, FAllocationKey->GetAllocationIOType() == 1);
}

double TBasicProcessInstance::GetFlowAllocScale(const TKuvoObject* flow, bool& not_found) const {
  for (const auto& entry : FFlowEntries)
    if (entry->GetValue() != kPureReplacementScale && IsSameObject(entry->GetEffectiveFlow(), flow)) {
      not_found = false;
      return entry->GetValue();
    }
  not_found = true;
  return 0.0;
}

bool TBasicProcessInstance::SetFlowScale(const TKuvoObject* flow, double value) {
  MarkRowsChanged();
  NoteInstanceAmountsChanged();
  if (FAllocationKey == nullptr) return false;
  TPIFlow* found = nullptr;
  for (const auto& entry : FFlowEntries)
    if (IsSameObject(entry->GetEffectiveFlow(), flow)) {
      found = entry.get();
      break;
    }
  if (found == nullptr || found->GetValue() == value) return false;
  found->SetValue(value);
  FScale = GetAllocationFactorOf(*FAllocationKey, FAllocationKey->GetAllocationIOType() == 1);
  return true;
}

double TBasicProcessInstance::GetFlowAllocationFactor(const TKuvoObject* flow, const TKuvoObject* exchange_flow,
                                                      bool is_input) {
  if (FAllocationKey == nullptr) return 1.0;
  std::unique_ptr<TIOList> outputs = AllocationOutputs();
  const double factor = FAllocationKey->GetFlowAllocationFactor(flow, exchange_flow, FFlowEntries, *outputs,
                                                                is_input ? 1 : 0,
                                                                FAllocationKey->GetAllocationIOType() == 1);
  FreeIOList(std::move(outputs));
  return factor;
}

// ---------------------------------------------------------------- IO cache

TKuvoIOs* TBasicProcessInstance::GetIOCache() {
  if (GetProcess() != nullptr) return nullptr;
  if (FIOCache == nullptr || !FIOCacheValid) BuildIOCache();
  return FIOCache.get();
}

void TBasicProcessInstance::PlaceEvaluatedSubPlan() {
  if (GetSubPlan() == nullptr || (FIOCache != nullptr && FIOCacheValid)) return;
  // As BuildSubPlanCache decides: without parameters no value deviates, and
  // without changed specifications the plan is evaluated as it is.
  if (FParameters.Count() == 0 && !SubPlanFlowSpecsChanged()) return;
  GetIOCache();
}

void TBasicProcessInstance::ClearIOCache() {
  NoteInstanceAmountsChanged();
  if (FIOCache == nullptr) return;
  FIOCache.reset();
  if (!IsOwnerFlagged()) {
    TProcess* process = GetProcess();
    const int32_t type = process != nullptr ? process->GetDynamicFlowType() : 0;
    if (process == nullptr || type == 1 || type == 2 || type == 3 || type == 5) SetFlowState(kInstanceStateOutdated);
  }
}

bool TBasicProcessInstance::RefreshIOCache() {
  if (FIOCache == nullptr) return false;
  ClearIOCache();
  return true;
}

void TBasicProcessInstance::BuildIOCache() {
  if (GetSubPlan() != nullptr)
    BuildSubPlanCache();
  else if (GetProcess() == nullptr) {
    BuildPlaceholderCache();
    if (FLinkedPart != nullptr && FEndOfLifeType != kEndOfLifeNone) AddPartExchanges();
  }
  FIOCacheValid = true;
  NoteInstanceAmountsChanged();
}

std::unique_ptr<TPlan2> TBasicProcessInstance::EvaluatedSubPlanCopy() {
  TPlan2* plan = GetSubPlan();
  std::unique_ptr<TPlan2> clone(static_cast<TPlan2*>(plan->NewInstance().release()));
  clone->Assign(plan);
  for (TObjectParameter* parameter : FParameters)
    if (!clone->HasFormula(parameter->GetName())) clone->SetParameterValue(parameter->GetName(), parameter->GetValue());
  clone->UpdateParameterStates();
  clone->EvaluateParameters();
  clone->Calculate();
  if (FCalcState != kInstanceStateCurrent) ApplyIncomingFlows();
  clone->UpdateVariableFlowSpecs(this);
  return clone;
}

void TBasicProcessInstance::BuildSubPlanCache() {
  TPlan2* plan = GetSubPlan();
  std::unique_ptr<TPlan2> clone;
  TPlan2* evaluated = plan;
  {
    // The sub-plan is evaluated as a whole, never through the filter; the
    // filter comes back on every path.
    TGroupFilterSuspension suspension;
    TTempObjCache& temp = GetTempObjCache();
    if ((HasDeviatingParameters() || SubPlanFlowSpecsChanged()) && temp.IsActive()) {
      // Instances with equal values share one kept copy of the sub-plan.
      temp.RedirectPlanInstance(this, false);
      evaluated = GetSubPlan();
    } else if (HasDeviatingParameters() || SubPlanFlowSpecsChanged()) {
      clone = EvaluatedSubPlanCopy();
      evaluated = clone.get();
    }
    if (suspension.Suspended()) evaluated->ClearInstanceIOCaches(true);
  }
  FIOCache.reset();
  // The cached lists always hold the balance under the whole filter: a
  // grouping above that switched levels off while they are built must not
  // leave its narrowed view behind for later readers.
  std::unique_ptr<TIOList> inputs;
  std::unique_ptr<TIOList> outputs;
  {
    TGroupFilter* filter = CurrentGroupFilter();
    const bool narrowed = filter != nullptr && filter->HasInactiveLevels();
    const TActiveLevelsRestore restore(narrowed ? filter : nullptr, narrowed ? filter->SaveAndActivateAllLevels() : 0);
    inputs = evaluated->BuildBalanceIOList(true, TIOType(0));
    outputs = evaluated->BuildBalanceIOList(false, TIOType(0));
  }
  inputs->SetOwner(this);
  outputs->SetOwner(this);
  FIOCache = TKuvoIOs::CreateFromLists(std::move(inputs), std::move(outputs));
  MarkPlanInstanceCaches(GetOwningPlan());
  for (TObjectParameter* parameter : FParameters)
    if (evaluated->HasFormula(parameter->GetName())) {
      parameter->SetValue(evaluated->GetParameterValue(parameter->GetName()));
      parameter->SetEvaluationState(kParamStateUpToDate);
    }
  if (clone != nullptr) clone->Clear();
}

void TBasicProcessInstance::BuildPlaceholderCache() {
  FIOCache = std::make_unique<TKuvoIOs>(this);
  MarkPlanInstanceCaches(GetOwningPlan());
  if (FEndOfLifeType == kEndOfLifeNone) return;
  IObjectCache* cache = GetObjectCache();
  auto* product = cache != nullptr ? dynamic_cast<TFlowBase*>(cache->GetObjectById(kProductFlowId, 4)) : nullptr;
  TFlowBase* incoming = nullptr;
  TFlowBase* shown = product;
  TPlan2* plan = GetOwningPlan();
  if (plan != nullptr)
    for (TFlowInstance* flow_instance : plan->GetConnectedFlowInstances(this)) {
      if (flow_instance->IsConnected(this, true) && flow_instance->GetFlow() != nullptr) {
        incoming = flow_instance->GetFlow();
        break;
      }
    }
  if (incoming != nullptr) shown = incoming;
  if (shown != nullptr) {
    FIOCache->GetInputs().Add(new TInOutput(shown, 0.0, 1));
    FIOCache->GetOutputs().Add(new TInOutput(shown, 0.0, 1));
  }
  if (FEndOfLifeType != kEndOfLifeDisassembling) return;
  if (cache != nullptr)
    if (auto* disassembled = dynamic_cast<TFlowBase*>(cache->GetObjectById(kDisassembledFlowId, 4)))
      FIOCache->GetOutputs().Add(new TInOutput(disassembled, 0.0, 1));
  if (plan != nullptr)
    for (TFlowInstance* flow_instance : plan->GetConnectedFlowInstances(this)) {
      TFlowBase* flow = flow_instance->GetFlow();
      if (flow != nullptr && flow_instance->IsConnected(this, false) &&
          FIOCache->GetOutputs().IndexOfFlowID(flow->GetId(), TIOType(0)) < 0)
        FIOCache->GetOutputs().Add(new TInOutput(flow, 0.0, 1));
    }
}

// ---------------------------------------------------------------- amounts

bool TBasicProcessInstance::HasFlow(TFlowBase* flow, bool is_input, TIOType min_type) {
  if (flow == nullptr) return false;
  if (ForwardMapFlow(flow) != flow) return false;
  TFlowBase* mapped = MapFlow(flow, is_input, nullptr);
  if (mapped == nullptr) return false;
  if (TProcess* process = GetProcess())
    return process->HasExchange(mapped, is_input, min_type) ||
           (mapped != flow && process->HasExchange(flow, is_input, min_type));
  TKuvoIOs* cache = GetIOCache();
  return cache != nullptr && cache->GetList(is_input).IndexOfFlow(mapped, min_type) >= 0;
}

bool TBasicProcessInstance::HasFlow(const TKuvoObject* flow) {
  auto* base = dynamic_cast<TFlowBase*>(const_cast<TKuvoObject*>(flow));
  return HasFlow(base, true, TIOType(0)) || HasFlow(base, false, TIOType(0));
}

double TBasicProcessInstance::RawAmount(TFlowBase* flow, bool is_input) {
  if (flow == nullptr) return 0.0;
  const TIOList* list = nullptr;
  if (TProcess* process = GetProcess()) {
    list = &process->GetIOs().GetList(is_input);
  } else if (TKuvoIOs* cache = GetIOCache()) {
    list = &cache->GetList(is_input);
  }
  if (list == nullptr) return 0.0;
  TFlowBase* mapped = MapFlow(flow, is_input, nullptr);
  int index = mapped != nullptr ? list->IndexOfFlowID(mapped->GetId(), TIOType(0)) : -1;
  if ((mapped == nullptr && IsFlowConnected(flow, is_input)) || (mapped != nullptr && mapped != flow && index < 0))
    index = list->IndexOfFlowID(flow->GetId(), TIOType(0));
  if (index < 0) return 0.0;
  return ExchangeAmount(*(*list)[index]);
}

double TBasicProcessInstance::ExchangeAmount(const TInOutput& exchange) {
  if (exchange.GetParameter() == nullptr) return exchange.GetAmount();
  // The instance's parameter of the bound name; an instance without one
  // reads the plain amount, as its exchange lists do.
  TObjectParameter* parameter = FindParameterByName(exchange.GetParameter()->GetName());
  if (parameter == nullptr) return exchange.GetAmount();
  return exchange.GetAmount() * TObjectParameter::GetValue(parameter, this);
}

double TBasicProcessInstance::GetScaledAmount(TFlowBase* flow, bool is_input) {
  if (FAllocationKey == nullptr) return RawAmount(flow, is_input) * FScale;
  if (!is_input) {
    bool not_found = true;
    const double scale = GetFlowAllocScale(flow, not_found);
    if (!not_found || scale != 0) return RawAmount(flow, is_input) * scale;
  }
  if (auto* extended = dynamic_cast<TExtendedAllocation*>(FAllocationKey)) {
    TAllocationKey* key = nullptr;
    if (TFlowAlloc* special = extended->FindFlowAlloc(flow, is_input)) key = special->GetAllocation();
    if (key == nullptr) key = extended->GetStandardAllocation();
    if (key != nullptr) {
      std::unique_ptr<TIOList> outputs = GetIOList(false, TIOType(extended->GetAllocationIOType()), false);
      const double factor =
          key->GetAllocationFactor(FFlowEntries, *outputs, extended->GetAllocationIOType() == 1);
      FreeIOList(std::move(outputs));
      return RawAmount(flow, is_input) * factor;
    }
  }
  return RawAmount(flow, is_input) * FScale;
}

double TBasicProcessInstance::FlowTotalOf(TFlow& flow, IDataObject* quantity, const TInterpretation* weighting,
                                          int32_t direction, bool net, bool& failure, TFlowTotalCache* cache,
                                          const TInOutput* const* exchanges) {
  double g = 0.0;
  bool mixed = false;
  auto cached = cache != nullptr ? cache->factor.find(&flow) : TFlowTotalCache{}.factor.end();
  if (cache != nullptr && cached != cache->factor.end()) {
    std::tie(g, mixed) = cached->second;
  } else {
    g = flow.GetConversionFactor(quantity, nullptr, mixed, this, FlowTotalConversionMode(direction), weighting);
    // Only a factor that no instance changes is kept for the others.
    if (cache != nullptr && !HasDynamicConversion(flow)) cache->factor.emplace(&flow, std::pair{g, mixed});
  }
  if (mixed) failure = true;
  if (g == 0) return 0.0;
  auto scaled = [&](bool is_input) {
    if (exchanges == nullptr) return GetScaledAmount(&flow, is_input);
    const TInOutput* exchange = exchanges[is_input ? 1 : 0];
    return (exchange != nullptr ? ExchangeAmount(*exchange) : 0.0) * FScale;
  };
  const double h = scaled(direction == kTotalInputs);
  if (direction == kTotalBoth || (net && h != 0)) {
    const double l = scaled(direction != kTotalInputs);
    if (l != 0 && ((direction != kTotalBoth && l >= h) || std::fabs(h - l) < std::fabs(h) * 1e-5)) return 0.0;
    return g * (h - l);
  }
  return g * h;
}

double TBasicProcessInstance::GetFlowTotal(IDataObject* flow_or_folder, IDataObject* quantity,
                                           const TInterpretation* weighting, int32_t direction, bool net,
                                           bool& failure, const std::vector<int32_t>* excluded,
                                           TFlowTotalCache* cache) {
  if (FScale == 0) return 0.0;
  auto is_excluded = [excluded](const TFlowBase* flow) {
    return excluded != nullptr && std::binary_search(excluded->begin(), excluded->end(), flow->GetId());
  };
  if (TGroupFilter* filter = CurrentGroupFilter()) {
    if (!GroupingMatchesFilter(&FCategories, filter, GetSubPlan() != nullptr)) return 0.0;
    // The groupings of a sub-plan instance hold for everything inside it:
    // the levels they fill are left out while the sub-plan is totalled.
    if (GetSubPlan() != nullptr) {
      PlaceEvaluatedSubPlan();
      const TActiveLevelsRestore restore(filter, filter->SaveAndDisableFilledLevels(&FCategories));
      if (TPlan2* plan = GetSubPlan(); plan != nullptr && filter->HasInactiveLevels())
        return FScale * plan->GetFlowTotal(flow_or_folder, quantity, weighting, direction, net, failure, cache);
    }
  }
  if (auto* flow = RememberedCast<TFlow>(flow_or_folder)) {
    if (is_excluded(flow)) return 0.0;
    return FlowTotalOf(*flow, quantity, weighting, direction, net, failure, cache);
  }
  auto* folder = RememberedCast<IFolder>(flow_or_folder);
  if (folder == nullptr) return 0.0;
  // The flow as a TFlow when it lies in the folder; nil otherwise.
  auto in_folder = [&](TFlowBase* base) -> TFlow* {
    auto lookup = [&] {
      auto* flow = RememberedCast<TFlow>(base);
      return flow != nullptr && flow->IsOfType(folder->GetId()) ? flow : nullptr;
    };
    if (cache == nullptr) return lookup();
    auto found = cache->in_folder.find(base);
    if (found == cache->in_folder.end()) found = cache->in_folder.emplace(base, lookup()).first;
    return found->second;
  };
  // A plain instance over a process totals the process's flows, which the
  // cache holds once for all instances over it.
  if (cache != nullptr && FProcess != nullptr && FFlowEntries.empty() && FAllocationKey == nullptr) {
    TFlowTotalCache::TProcessFlows& known = cache->process_flows[FProcess];
    if (known.direction != direction) {
      known.direction = direction;
      known.flows.clear();
      const TIOList* lists[2] = {&FProcess->GetIOs().GetList(false), &FProcess->GetIOs().GetList(true)};
      auto first_exchange = [&](const TFlow& flow, bool is_input) -> const TInOutput* {
        const int index = lists[is_input ? 1 : 0]->IndexOfFlowID(flow.GetId(), TIOType(0));
        return index >= 0 ? (*lists[is_input ? 1 : 0])[index] : nullptr;
      };
      auto add = [&](bool is_input) {
        for (TInOutput* exchange : *lists[is_input ? 1 : 0]) {
          TFlowBase* base = exchange->GetFlow();
          TFlow* flow = base != nullptr ? in_folder(base) : nullptr;
          if (flow == nullptr) continue;
          if (std::any_of(known.flows.begin(), known.flows.end(),
                          [flow](const TFlowTotalCache::TProcessFlow& entry) { return entry.flow == flow; }))
            continue;
          known.flows.push_back({flow, {first_exchange(*flow, false), first_exchange(*flow, true)}});
        }
      };
      add(direction == kTotalInputs);
      if (direction == kTotalBoth) add(true);
    }
    double total = 0.0;
    for (const TFlowTotalCache::TProcessFlow& entry : known.flows) {
      if (failure) break;
      if (is_excluded(entry.flow)) continue;
      total = AddWithCancellation(
          total, FlowTotalOf(*entry.flow, quantity, weighting, direction, net, failure, cache, entry.exchange));
    }
    return failure ? 0.0 : total;
  }
  std::vector<TFlow*> flows;
  auto collect = [&](bool is_input) {
    // The object's own exchanges: the flows count by id, as the instance uses them.
    const TIOList* list = nullptr;
    if (FProcess != nullptr)
      list = &FProcess->GetIOs().GetList(is_input);
    else if (TKuvoIOs* io_cache = GetIOCache())
      list = &io_cache->GetList(is_input);
    if (list == nullptr) return;
    for (TInOutput* exchange : *list) {
      TFlowBase* base = ForwardMapFlow(exchange->GetFlow());
      TFlow* flow = base != nullptr ? in_folder(base) : nullptr;
      if (flow == nullptr || is_excluded(flow)) continue;
      if (std::find(flows.begin(), flows.end(), flow) == flows.end()) flows.push_back(flow);
    }
  };
  collect(direction == kTotalInputs);
  if (direction == kTotalBoth) collect(true);
  double total = 0.0;
  for (TFlow* flow : flows) {
    if (failure) break;
    total = AddWithCancellation(total, FlowTotalOf(*flow, quantity, weighting, direction, net, failure, cache));
  }
  return failure ? 0.0 : total;
}

double TBasicProcessInstance::GetQuantityTotal(IDataObject* quantity, bool is_input, bool& abort, bool deep,
                                               bool skip_connected, const std::vector<TFlowBase*>* excluded,
                                               int sign_filter) {
  if (FFlowState != kInstanceStateCurrent)
    BuildVariableFlowSpecs();
  else if (FCalcState != kInstanceStateCurrent)
    ApplyIncomingFlows();
  const auto is_excluded = [excluded](TFlowBase* flow) {
    return excluded != nullptr && std::find(excluded->begin(), excluded->end(), flow) != excluded->end();
  };
  if (deep) {
    if (FEndOfLifeType != kEndOfLifeNone) return 0.0;
    if (FProcess != nullptr && FProcess->GetDynamicFlowType() == 5) return 0.0;
    if (FSubPlan != nullptr) {
      // What the sub-plan's instances must leave out: the flows this
      // instance has connected (they stay inside the outer plan) and those
      // the caller excludes.
      std::vector<TFlowBase*> inner_excluded;
      if (skip_connected)
        if (TKuvoIOs* cache = GetIOCache())
          for (TInOutput* exchange : cache->GetList(is_input)) {
            if (exchange == nullptr) continue;
            TFlowBase* mapped = ForwardMapFlow(exchange->GetFlow());
            if (IsFlowConnected(mapped, is_input) || is_excluded(mapped)) inner_excluded.push_back(exchange->GetFlow());
          }
      const double total = FSubPlan->GetQuantityTotal(quantity, is_input, abort, deep, &inner_excluded, sign_filter);
      return abort ? 0.0 : FScale * total;
    }
  }
  std::unique_ptr<TIOList> list = GetIOList(is_input, TIOType::iotPlain, false);
  if (list == nullptr) return 0.0;
  double total = 0.0;
  for (int i = 0; i < list->Count() && !abort; ++i) {
    TFlowBase* flow = ForwardMapFlow(list->GetItem(i)->GetFlow());
    if (flow == nullptr) continue;
    if ((skip_connected && IsFlowConnected(flow, is_input)) || is_excluded(flow)) continue;
    const double value = GetFlowTotal(flow, quantity, nullptr, is_input ? kTotalInputs : kTotalOutputs, false, abort);
    if ((sign_filter == 1 && value > 0) || (sign_filter == 2 && value < 0)) continue;
    total = AddWithCancellation(total, value);
  }
  FreeIOList(std::move(list));
  return abort ? 0.0 : total;
}

int TBasicProcessInstance::CountConnectedFlowInstances(bool is_input) const {
  TPlan2* plan = GetOwningPlan();
  if (plan == nullptr) return 0;
  int count = 0;
  for (TFlowInstance* flow_instance : plan->GetConnectedFlowInstances(this))
    if (flow_instance->IsConnected(this, is_input)) ++count;
  return count;
}

double TBasicProcessInstance::GetTrackedOutputTotal(IDataObject* quantity) {
  const double scale = FScale;
  if (FScale == 0) FScale = 1;
  double total = 0.0;
  try {
    std::unique_ptr<TIOList> outputs = GetIOList(false, TIOType(1), true);
    for (int i = 0; i < outputs->Count(); ++i) {
      TInOutput* exchange = (*outputs)[i];
      if (exchange->GetIOType() != TIOType(1)) continue;
      if (auto* flow = dynamic_cast<TFlow*>(exchange->GetFlow()))
        total += outputs->GetEffectiveAmount(i) * flow->GetConversionFactor(quantity, this);
    }
    FreeIOList(std::move(outputs));
  } catch (...) {
    FScale = scale;
    throw;
  }
  FScale = scale;
  return total;
}

TKuvoObject* TBasicProcessInstance::MapObject(TKuvoObject* object) {
  if (auto* flow = dynamic_cast<TFlowBase*>(object)) return ForwardMapFlow(flow);
  return object;
}

}  // namespace kuvo
