// Tree queries and rewriting of formula tokens: what a formula uses, whether
// it is constant or closes a cycle, and the rewrites when objects are
// replaced, copied into another plan, renamed or re-linked after loading.
#include <algorithm>

#include "foundation/collation.h"
#include "foundation/messages.h"
#include "model/core/folder.h"
#include "model/core/kuvo_object.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/core/remembered_cast.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_objects.h"
#include "model/params/formula_token.h"
#include "model/params/function_table.h"

namespace kuvo {

namespace {

constexpr uint8_t kCodeFlowConvert = 14;     // f_q_convert(flow; quantity; quantity)
constexpr uint8_t kCodeFlowSeparation = 58;  // vf_separation(quantity; value; ...)

// Evaluation states of parameters (see IFormulaParameter).
constexpr uint8_t kStateToEvaluate = 0;
constexpr uint8_t kStateChanged = 1;
constexpr uint8_t kStateUpToDate = 2;
constexpr uint8_t kStateBeingChecked = 4;

// The required state of the references a formula needs.
constexpr uint8_t kFormulaReferenceState = 2;

const char* const kInvalidCrossReference = "Invalid cross reference!";

// The object a variable's parameters belong to: its owner, or the evaluation
// context without one.
TKuvoRootObject* EffectiveOwner(TKuvoRootObject* owner) { return owner != nullptr ? owner : GetEvaluationContext(); }

bool IsOfKind(const TKuvoObject* object, TObjectType kind) {
  return object != nullptr && object->GetSTypeId() == Ord(kind);
}

// Makes the owner of a variable the context while the formula of its
// parameter is walked, so that unqualified names in that formula mean the
// owner's parameters (as evaluation does). Nothing when the owner is nil or
// already on top.
class TOwnerContext {
 public:
  explicit TOwnerContext(TKuvoRootObject* owner)
      : owner_(owner != nullptr && owner != GetEvaluationContext() ? owner : nullptr) {
    if (owner_ != nullptr) PushEvaluationContext(owner_);
  }
  ~TOwnerContext() {
    if (owner_ != nullptr) PopEvaluationContext(owner_);
  }
  TOwnerContext(const TOwnerContext&) = delete;
  TOwnerContext& operator=(const TOwnerContext&) = delete;

 private:
  TKuvoRootObject* owner_;
};

// The parameters whose formulas a walk that follows parameters is inside, per
// thread. Formulas of parameters that name each other would otherwise be
// followed without end; entering a parameter that is already on the path
// fails, and the walk treats that branch as a cycle.
class TFollowedParameter {
 public:
  explicit TFollowedParameter(const IFormulaParameter* parameter) {
    auto& path = Path();
    entered_ = std::find(path.begin(), path.end(), parameter) == path.end();
    if (entered_) path.push_back(parameter);
  }
  ~TFollowedParameter() {
    if (entered_) Path().pop_back();
  }
  TFollowedParameter(const TFollowedParameter&) = delete;
  TFollowedParameter& operator=(const TFollowedParameter&) = delete;

  // False when the parameter was on the path already (a cycle).
  bool Entered() const { return entered_; }

 private:
  static std::vector<const IFormulaParameter*>& Path() {
    thread_local std::vector<const IFormulaParameter*> path;
    return path;
  }

  bool entered_ = false;
};

// The text that names a variable's parameter in the cycle warning: the owner
// in double quotes (a process instance: its plan's and its own display name,
// each quoted, joined by "."), then "." and the name.
std::string QuotedParameterText(TKuvoRootObject* owner, const std::string& name) {
  std::string text;
  if (auto* instance = dynamic_cast<IFormulaProcessInstance*>(owner)) {
    TKuvoObject* plan = instance->GetPlan();
    text = "\"" + (plan != nullptr ? plan->GetDisplayName() : std::string()) + "\".\"" + owner->GetDisplayName() + "\"";
  } else if (owner != nullptr) {
    text = "\"" + owner->GetDisplayName() + "\"";
  } else {
    text = "\"\"";
  }
  return text + "." + name;
}

// The problem line of CheckVariables for a variable that closes a cycle.
std::string CrossReferenceProblemLine(TKuvoRootObject* owner, const std::string& name) {
  std::string where;
  if (auto* instance = dynamic_cast<IFormulaProcessInstance*>(owner)) {
    TKuvoObject* plan = instance->GetPlan();
    where = instance->GetKindCaption() + " " + (plan != nullptr ? plan->GetDisplayNameWithType() : std::string()) +
            "." + owner->GetDisplayName();
  } else if (auto* object = dynamic_cast<TKuvoObject*>(owner)) {
    where = object->GetKindCaption() + " " + object->GetDisplayNameWithType();
  } else if (owner != nullptr) {
    where = owner->GetDisplayName();
  }
  return where + "." + name + ": " + kInvalidCrossReference;
}

bool OwnerMatchesLink(const TKuvoRootObject* owner, const TParameterChainLink& link) {
  return link.owner == nullptr || link.owner == owner || IsSameRootObject(link.owner, owner);
}

// Owners that are the old plan, or a process instance of it, in terms of
// the new plan.
TKuvoRootObject* RetargetedOwner(TKuvoRootObject* owner, const TKuvoObject* old_plan, TKuvoObject* new_plan) {
  if (owner == nullptr || old_plan == nullptr) return owner;
  if (owner == old_plan) return new_plan;
  auto* instance = dynamic_cast<IFormulaProcessInstance*>(owner);
  if (instance == nullptr || instance->GetPlan() != old_plan) return owner;
  auto* plan = dynamic_cast<IFormulaPlan*>(new_plan);
  if (plan == nullptr) return owner;
  TKuvoRootObject* same = plan->FindInstance(instance->GetInstanceId(), Ord(TObjectType::Process));
  return same != nullptr ? same : owner;
}

// A global parameter set adds itself to the dependency list.
bool AddGlobalSet(TKuvoRootObject* owner, std::vector<TKuvoObject*>& list, int32_t& sorted_count,
                  bool with_references, bool skip_process_links) {
  auto* object = dynamic_cast<TKuvoObject*>(owner);
  if (!IsOfKind(object, TObjectType::GlobalParameter)) return false;
  return object->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
}

// The model object the resolver gives for the GUID of `object`; nil when it
// knows none.
TKuvoObject* ResolvedModelObject(const TReferenceResolver& resolver, IChangeTrackedObj* requester,
                                 const TKuvoObject* object) {
  if (!resolver || object == nullptr) return nullptr;
  return dynamic_cast<TKuvoObject*>(resolver(requester, object->GetGuid()));
}

// Whether the context process (or instance) lets flow functions see
// parameters that changed: dynamic flow type 4 or 5 and a parameter in
// state 1.
bool ContextHasChangedDynamicParameters() {
  TKuvoRootObject* context = GetEvaluationContext();
  auto is_dynamic = [](const TKuvoRootObject* object) {
    auto* process = RememberedCast<const IFormulaProcess>(object);
    return process != nullptr && (process->GetDynamicFlowType() == 4 || process->GetDynamicFlowType() == 5);
  };
  if (is_dynamic(context)) {
    auto* owner = RememberedCast<IFormulaParameterOwner>(context);
    if (owner == nullptr) return false;
    for (size_t i = 0; i < owner->GetParameterCount(); ++i) {
      IFormulaParameter* parameter = owner->GetParameter(i);
      if (parameter != nullptr && parameter->GetEvaluationState() == kStateChanged) return true;
    }
    return false;
  }
  if (auto* instance = RememberedCast<IFormulaProcessInstance>(context)) {
    if (!is_dynamic(instance->GetReferencedObject())) return false;
    for (size_t i = 0; i < instance->GetInstanceParameterCount(); ++i) {
      IFormulaParameter* parameter = instance->GetInstanceParameter(i);
      if (parameter != nullptr && parameter->GetEvaluationState() == kStateChanged) return true;
    }
  }
  return false;
}

// Whether the context process or process instance carries the flow.
bool ContextCarriesFlow(const TKuvoRootObject* flow) {
  auto* flow_object = RememberedCast<const TKuvoObject>(flow);
  if (flow_object == nullptr) return false;
  TKuvoRootObject* context = GetEvaluationContext();
  if (auto* process = RememberedCast<IFormulaProcess>(context)) return process->HasExchange(flow_object);
  if (auto* instance = RememberedCast<IFormulaProcessInstance>(context)) return instance->HasFlow(flow_object);
  return false;
}

}  // namespace

// ---- TKuvoTokenComplex ----

bool TKuvoTokenComplex::DependsOnObject(const TKuvoRootObject* object) const {
  return std::any_of(FOperands.begin(), FOperands.end(), [&](const TKuvoTokenPtr& t) { return t->DependsOnObject(object); });
}

void TKuvoTokenComplex::ReplaceObject(TKuvoRootObject* old_object, TKuvoRootObject* new_object) {
  for (auto& operand : FOperands) operand->ReplaceObject(old_object, new_object);
}

bool TKuvoTokenComplex::ReferencesParameter(const TKuvoRootObject* object, std::string_view name) const {
  return std::any_of(FOperands.begin(), FOperands.end(),
                     [&](const TKuvoTokenPtr& t) { return t->ReferencesParameter(object, name); });
}

void TKuvoTokenComplex::RenameParameter(const TKuvoRootObject* object, std::string_view old_name,
                                        std::string_view new_name) {
  for (auto& operand : FOperands) operand->RenameParameter(object, old_name, new_name);
}

bool TKuvoTokenComplex::ContainsFlowFunction() const {
  if (FCode == kCodeFlowConvert || FCode == kCodeFlowSeparation) return true;
  return std::any_of(FOperands.begin(), FOperands.end(), [](const TKuvoTokenPtr& t) { return t->ContainsFlowFunction(); });
}

bool TKuvoTokenComplex::FlowFunctionUsesFlow(const TKuvoRootObject* flow, const TKuvoRootObject* quantity) const {
  auto depends = [&](size_t index, const TKuvoRootObject* object) {
    const TKuvoToken* operand = GetOperand(index);
    return operand != nullptr && operand->DependsOnObject(object);
  };
  bool result = false;
  if (FCode == kCodeFlowConvert) {
    result = depends(0, flow) && (depends(1, quantity) || depends(2, quantity));
  } else if (FCode == kCodeFlowSeparation) {
    for (size_t i = 0; i < FOperands.size() && !result; i += 2)
      result = depends(i, quantity) && ContextCarriesFlow(flow);
  }
  for (size_t i = 0; i < FOperands.size() && !result; ++i) result = FOperands[i]->FlowFunctionUsesFlow(flow, quantity);
  return result;
}

bool TKuvoTokenComplex::RefersToObject(const TKuvoRootObject* object) const {
  return std::any_of(FOperands.begin(), FOperands.end(), [&](const TKuvoTokenPtr& t) { return t->RefersToObject(object); });
}

void TKuvoTokenComplex::ResolveReferences() {
  for (auto& operand : FOperands) operand->ResolveReferences();
}

bool TKuvoTokenComplex::DependsOnParameter(const IFormulaParameter* parameter) const {
  return std::any_of(FOperands.begin(), FOperands.end(),
                     [&](const TKuvoTokenPtr& t) { return t->DependsOnParameter(parameter); });
}

bool TKuvoTokenComplex::DependsOnObjectDeep(const TKuvoRootObject* object) const {
  return std::any_of(FOperands.begin(), FOperands.end(),
                     [&](const TKuvoTokenPtr& t) { return t->DependsOnObjectDeep(object); });
}

bool TKuvoTokenComplex::CheckCycles(const TKuvoRootObject* object, std::vector<TKuvoRootObject*>& visited,
                                    size_t& count) const {
  return std::all_of(FOperands.begin(), FOperands.end(),
                     [&](const TKuvoTokenPtr& t) { return t->CheckCycles(object, visited, count); });
}

TKuvoTokenPtr TKuvoTokenComplex::Clone(const TKuvoRootObject* old_owner, TKuvoRootObject* new_owner) const {
  TKuvoOperands operands;
  operands.reserve(FOperands.size());
  for (const auto& operand : FOperands) operands.push_back(operand->Clone(old_owner, new_owner));
  return std::make_unique<TKuvoTokenComplex>(FCode, std::move(operands));
}

void TKuvoTokenComplex::RetargetToPlan(const TKuvoObject* old_plan, TKuvoObject* new_plan) {
  for (auto& operand : FOperands) operand->RetargetToPlan(old_plan, new_plan);
}

bool TKuvoTokenComplex::IsConstant() const {
  if (!std::all_of(FOperands.begin(), FOperands.end(), [](const TKuvoTokenPtr& t) { return t->IsConstant(); }))
    return false;
  if (FCode == kCodeFlowConvert || FCode == kCodeFlowSeparation) return !ContextHasChangedDynamicParameters();
  return true;
}

bool TKuvoTokenComplex::CollectReferencedObjects(std::vector<TKuvoObject*>& list, int32_t& sorted_count,
                                                 bool with_references, bool skip_process_links) const {
  bool added = false;
  for (const auto& operand : FOperands)
    if (operand->CollectReferencedObjects(list, sorted_count, with_references, skip_process_links)) added = true;
  return added;
}

bool TKuvoTokenComplex::IsEvaluable() const {
  return std::all_of(FOperands.begin(), FOperands.end(), [](const TKuvoTokenPtr& t) { return t->IsEvaluable(); });
}

bool TKuvoTokenComplex::IsEqual(const TKuvoToken* other, const TKuvoRootObject* this_owner,
                                const TKuvoRootObject* other_owner) const {
  auto* complex = dynamic_cast<const TKuvoTokenComplex*>(other);
  if (complex == nullptr || complex->FCode != FCode || complex->FOperands.size() != FOperands.size()) return false;
  for (size_t i = 0; i < FOperands.size(); ++i)
    if (!FOperands[i]->IsEqual(complex->FOperands[i].get(), this_owner, other_owner)) return false;
  return true;
}

bool TKuvoTokenComplex::CheckVariables(TParameterChain& chain) {
  bool found = false;
  for (auto& operand : FOperands)
    if (operand->CheckVariables(chain)) found = true;
  return found;
}

void TKuvoTokenComplex::CollectVariableNames(std::vector<std::string>& names) const {
  for (const auto& operand : FOperands) operand->CollectVariableNames(names);
}

bool TKuvoTokenComplex::UsesFolder(const std::vector<IFolder*>& folders) const {
  bool uses = false;
  for (const auto& operand : FOperands)
    if (operand->UsesFolder(folders)) uses = true;
  return uses;
}

void TKuvoTokenComplex::RemapReferences(const TReferenceResolver& resolver, IChangeTrackedObj* requester) {
  for (auto& operand : FOperands) operand->RemapReferences(resolver, requester);
}

void TKuvoTokenComplex::CollectReferences(TRequiredReferenceList& list) const {
  for (const auto& operand : FOperands) operand->CollectReferences(list);
}

// ---- TKuvoTokenConst ----

TKuvoTokenPtr TKuvoTokenConst::Clone(const TKuvoRootObject*, TKuvoRootObject*) const {
  return std::make_unique<TKuvoTokenConst>(FText);
}

bool TKuvoTokenConst::IsEqual(const TKuvoToken* other, const TKuvoRootObject*, const TKuvoRootObject*) const {
  auto* constant = dynamic_cast<const TKuvoTokenConst*>(other);
  return constant != nullptr && SameText(constant->FText, FText) && constant->FValue == FValue;
}

// ---- TKuvoTokenVar ----

IFormulaParameter* TKuvoTokenVar::FindParameterIn(TKuvoRootObject* object, std::string_view name) {
  if (auto* owner = RememberedCast<IFormulaParameterOwner>(object)) return owner->FindParameter(name);
  if (auto* instance = RememberedCast<IFormulaProcessInstance>(object)) return instance->FindInstanceParameter(name);
  return nullptr;
}

IFormulaParameter* TKuvoTokenVar::FindNamedParameter() const { return FindParameterIn(EffectiveOwner(FOwner), FName); }

bool TKuvoTokenVar::DependsOnObject(const TKuvoRootObject* object) const {
  return object != nullptr && FOwner == object;
}

void TKuvoTokenVar::ReplaceObject(TKuvoRootObject* old_object, TKuvoRootObject* new_object) {
  if (old_object != nullptr && FOwner == old_object) FOwner = new_object;
}

bool TKuvoTokenVar::ReferencesParameter(const TKuvoRootObject* object, std::string_view name) const {
  if (object == nullptr || FOwner == nullptr) return false;
  bool owner_matches = FOwner == object;
  if (!owner_matches)
    if (auto* instance = RememberedCast<IFormulaProcessInstance>(FOwner))
      owner_matches = instance->GetReferencedObject() == object;
  return owner_matches && SameText(FName, name);
}

void TKuvoTokenVar::RenameParameter(const TKuvoRootObject* object, std::string_view old_name,
                                    std::string_view new_name) {
  if (ReferencesParameter(object, old_name)) SetName(std::string(new_name));
}

bool TKuvoTokenVar::DependsOnParameter(const IFormulaParameter* parameter) const {
  IFormulaParameter* named = FindNamedParameter();
  if (named == nullptr || parameter == nullptr) return false;
  if (named == parameter) return true;
  TKuvoToken* formula = named->GetFormula();
  if (formula == nullptr) return false;
  TFollowedParameter followed(named);
  if (!followed.Entered()) return false;
  TOwnerContext context(FOwner);
  return formula->DependsOnParameter(parameter);
}

bool TKuvoTokenVar::DependsOnObjectDeep(const TKuvoRootObject* object) const {
  if (object == nullptr) return false;
  if (FOwner == object) return true;
  IFormulaParameter* named = FindNamedParameter();
  TKuvoToken* formula = named != nullptr ? named->GetFormula() : nullptr;
  if (formula == nullptr) return false;
  TFollowedParameter followed(named);
  if (!followed.Entered()) return false;
  TOwnerContext context(FOwner);
  return formula->DependsOnObjectDeep(object);
}

bool TKuvoTokenVar::CheckCycles(const TKuvoRootObject* object, std::vector<TKuvoRootObject*>& visited,
                                size_t& count) const {
  if (object != nullptr && object != FOwner) object = nullptr;
  if (object == nullptr) {
    auto* instance = RememberedCast<IFormulaProcessInstance>(FOwner);
    TKuvoObject* referenced = instance != nullptr ? instance->GetReferencedObject() : nullptr;
    if (IsOfKind(referenced, TObjectType::Plan)) {
      auto it = std::find(visited.begin(), visited.end(), FOwner);
      if (it != visited.end()) return static_cast<size_t>(it - visited.begin()) < count;
      visited.insert(visited.begin() + static_cast<std::ptrdiff_t>(std::min(count, visited.size())), FOwner);
      auto* plan_parameters = RememberedCast<IFormulaParameterOwner>(referenced);
      bool result = true;
      for (size_t i = 0; i < instance->GetInstanceParameterCount() && result; ++i) {
        IFormulaParameter* parameter = instance->GetInstanceParameter(i);
        TKuvoToken* formula = parameter != nullptr ? parameter->GetFormula() : nullptr;
        if (formula == nullptr) continue;
        IFormulaParameter* in_plan =
            plan_parameters != nullptr ? plan_parameters->FindParameter(parameter->GetName()) : nullptr;
        if (in_plan != nullptr && in_plan->GetFormula() != nullptr) continue;
        TOwnerContext context(FOwner);
        result = formula->CheckCycles(FOwner, visited, count);
      }
      ++count;
      return result;
    }
  } else {
    return true;
  }
  IFormulaParameter* named = FindNamedParameter();
  TKuvoToken* formula = named != nullptr ? named->GetFormula() : nullptr;
  if (formula == nullptr) return true;
  TFollowedParameter followed(named);
  if (!followed.Entered()) return false;  // parameters that name each other
  TOwnerContext context(FOwner);
  return formula->CheckCycles(nullptr, visited, count);
}

TKuvoTokenPtr TKuvoTokenVar::Clone(const TKuvoRootObject* old_owner, TKuvoRootObject* new_owner) const {
  auto copy = CreateCopy(*this);
  if (FOwner != nullptr && FOwner == old_owner) copy->SetOwner(new_owner);
  return copy;
}

void TKuvoTokenVar::RetargetToPlan(const TKuvoObject* old_plan, TKuvoObject* new_plan) {
  FOwner = RetargetedOwner(FOwner, old_plan, new_plan);
}

bool TKuvoTokenVar::IsConstant() const {
  TKuvoRootObject* owner = EffectiveOwner(FOwner);
  IFormulaParameterOwner* parameter_owner = nullptr;
  IFormulaParameter* parameter = ResolveIn(owner, parameter_owner);
  if (parameter == nullptr && parameter_owner == nullptr) parameter = FindParameterIn(owner, FName);
  if (parameter == nullptr) return false;
  if (parameter->GetEvaluationState() == kStateToEvaluate && parameter->GetFormula() != nullptr)
    if (auto* instance = RememberedCast<IFormulaProcessInstance>(owner)) {
      TKuvoObject* referenced = instance->GetReferencedObject();
      IFormulaParameter* in_plan = IsOfKind(referenced, TObjectType::Plan) ? FindParameterIn(referenced, FName) : nullptr;
      if (in_plan != nullptr && in_plan->GetFormula() != nullptr) {
        instance->UpdateParameterStates();
        parameter = FindParameterIn(owner, FName);  // the refresh may have rebuilt the list
        if (parameter == nullptr) return false;
      }
    }
  switch (parameter->GetEvaluationState()) {
    case kStateToEvaluate: {
      parameter->SetEvaluationState(kStateBeingChecked);
      TKuvoToken* formula = parameter->GetFormula();
      bool constant = false;
      if (formula != nullptr) {
        TOwnerContext context(FOwner);
        constant = formula->IsConstant();
      }
      parameter->SetEvaluationState(constant ? kStateUpToDate : kStateChanged);
      return constant;
    }
    case kStateBeingChecked:
      ShowWarningMessage(std::string(kInvalidCrossReference) + "\r\n" + QuotedParameterText(owner, FName));
      return false;
    default:
      return parameter->GetEvaluationState() == kStateUpToDate;
  }
}

bool TKuvoTokenVar::CollectReferencedObjects(std::vector<TKuvoObject*>& list, int32_t& sorted_count,
                                             bool with_references, bool skip_process_links) const {
  return AddGlobalSet(FOwner, list, sorted_count, with_references, skip_process_links);
}

bool TKuvoTokenVar::IsEvaluable() const { return FindNamedParameter() != nullptr; }

bool TKuvoTokenVar::IsEqual(const TKuvoToken* other, const TKuvoRootObject* this_owner,
                            const TKuvoRootObject* other_owner) const {
  auto* variable = dynamic_cast<const TKuvoTokenVar*>(other);
  if (variable == nullptr || !SameText(variable->FName, FName)) return false;
  return (FOwner == this_owner && variable->FOwner == other_owner) || IsSameRootObject(FOwner, variable->FOwner);
}

bool TKuvoTokenVar::CheckVariables(TParameterChain& chain) {
  TKuvoRootObject* owner = EffectiveOwner(FOwner);
  bool found = false;
  for (const TParameterChainLink& link : chain) {
    if (!SameText(link.name, FName) || !OwnerMatchesLink(owner, link)) continue;
    AddFormulaProblem(CrossReferenceProblemLine(owner, FName));
    SetName("xxx" + FName + "xxx");
    found = true;
    break;  // renamed: no other link can match the new name
  }
  if (found) return true;
  IFormulaParameter* parameter = FindParameterIn(owner, FName);
  if (parameter == nullptr || parameter->GetFormula() == nullptr ||
      parameter->GetEvaluationState() != kStateToEvaluate)
    return false;
  chain.push_back({owner, FName});
  bool result = false;
  {
    TOwnerContext context(FOwner);
    result = parameter->GetFormula()->CheckVariables(chain);
  }
  parameter->SetEvaluationState(kStateUpToDate);
  chain.pop_back();
  return result;
}

void TKuvoTokenVar::CollectVariableNames(std::vector<std::string>& names) const {
  if (std::none_of(names.begin(), names.end(), [&](const std::string& name) { return SameText(name, FName); }))
    names.push_back(LowerCaseStr(FName));
}

void TKuvoTokenVar::RemapReferences(const TReferenceResolver& resolver, IChangeTrackedObj* requester) {
  if (TKuvoObject* resolved = ResolvedModelObject(resolver, requester, dynamic_cast<TKuvoObject*>(FOwner)))
    ReplaceObject(FOwner, resolved);
}

void TKuvoTokenVar::CollectReferences(TRequiredReferenceList& list) const {
  if (auto* object = dynamic_cast<const TKuvoObject*>(FOwner))
    list.Add(object->GetGuid(), kFormulaReferenceState, object->GetObjectClass());
}

bool TKuvoTokenVar::GetMissingInstanceParameter(std::string& name) const {
  name.clear();
  auto* instance = RememberedCast<IFormulaProcessInstance>(EffectiveOwner(FOwner));
  if (instance == nullptr || instance->FindInstanceParameter(FName) != nullptr) return false;
  name = FName;
  return true;
}

// ---- TKuvoTokenObject ----

bool TKuvoTokenObject::DependsOnObject(const TKuvoRootObject* object) const {
  if (object == nullptr) return false;
  return FOwner == object || AsModelObject(GetObject()) == object;
}

void TKuvoTokenObject::ReplaceObject(TKuvoRootObject* old_object, TKuvoRootObject* new_object) {
  if (old_object == nullptr) return;
  if (FOwner == old_object) FOwner = new_object;
  if (AsModelObject(FTarget) == old_object)
    if (auto* target = dynamic_cast<TKuvoObject*>(new_object)) FTarget = target;
}

bool TKuvoTokenObject::RefersToObject(const TKuvoRootObject* object) const { return DependsOnObject(object); }

void TKuvoTokenObject::ResolveReferences() {
  auto* folder = dynamic_cast<TKuvoType*>(AsFolder(FTarget));
  if (folder == nullptr || folder->GetMatchId() <= 0) return;
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return;
  if (IFolder* cached = cache->GetTypeById(folder->GetMatchId())) FTarget = cached;
}

TKuvoTokenPtr TKuvoTokenObject::Clone(const TKuvoRootObject* old_owner, TKuvoRootObject* new_owner) const {
  return std::make_unique<TKuvoTokenObject>(FOwner != nullptr && FOwner == old_owner ? new_owner : FOwner, FTarget);
}

void TKuvoTokenObject::RetargetToPlan(const TKuvoObject* old_plan, TKuvoObject* new_plan) {
  FOwner = RetargetedOwner(FOwner, old_plan, new_plan);
}

bool TKuvoTokenObject::CollectReferencedObjects(std::vector<TKuvoObject*>& list, int32_t& sorted_count,
                                                bool with_references, bool skip_process_links) const {
  bool added = AddGlobalSet(FOwner, list, sorted_count, with_references, skip_process_links);
  TKuvoObject* target = AsModelObject(FTarget);
  if (target != nullptr && !IsOfKind(target, TObjectType::Plan) &&
      target->AddToDependencyList(list, sorted_count, with_references, skip_process_links))
    added = true;
  return added;
}

bool TKuvoTokenObject::IsEqual(const TKuvoToken* other, const TKuvoRootObject* this_owner,
                               const TKuvoRootObject* other_owner) const {
  auto* object = dynamic_cast<const TKuvoTokenObject*>(other);
  if (object == nullptr) return false;
  bool same_target = FTarget == object->FTarget;
  if (!same_target) {
    TKuvoObject* a = AsModelObject(FTarget);
    TKuvoObject* b = AsModelObject(object->FTarget);
    if (a != nullptr && b != nullptr) {
      same_target = IsSameRootObject(a, b);
    } else {
      IFolder* fa = AsFolder(FTarget);
      IFolder* fb = AsFolder(object->FTarget);
      same_target = fa != nullptr && fb != nullptr && IsSameRootObject(fa, fb);
    }
  }
  if (!same_target) return false;
  return (FOwner == this_owner && object->FOwner == other_owner) || IsSameRootObject(FOwner, object->FOwner);
}

bool TKuvoTokenObject::UsesFolder(const std::vector<IFolder*>& folders) const {
  IFolder* folder = AsFolder(GetObject());
  if (folder == nullptr) return false;
  const int32_t id = folder->GetId();
  auto it = std::lower_bound(folders.begin(), folders.end(), id,
                             [](const IFolder* f, int32_t value) { return f->GetId() < value; });
  return it != folders.end() && (*it)->GetId() == id;
}

void TKuvoTokenObject::RemapReferences(const TReferenceResolver& resolver, IChangeTrackedObj* requester) {
  if (TKuvoObject* owner = ResolvedModelObject(resolver, requester, dynamic_cast<TKuvoObject*>(FOwner)))
    FOwner = owner;
  if (FTarget == nullptr || !resolver) return;
  IChangeTrackedObj* resolved = resolver(requester, FTarget->GetGuid());
  if (auto* object = dynamic_cast<TKuvoObject*>(resolved)) {
    FTarget = object;
  } else if (auto* folder = dynamic_cast<IFolder*>(resolved); folder != nullptr && AsFolder(FTarget) != nullptr) {
    FTarget = folder;
  }
}

void TKuvoTokenObject::CollectReferences(TRequiredReferenceList& list) const {
  if (TKuvoObject* object = AsModelObject(GetObject()))
    list.Add(object->GetGuid(), kFormulaReferenceState, object->GetObjectClass());
}

}  // namespace kuvo
