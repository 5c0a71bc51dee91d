// What a plan answers about the objects and names it uses: lookups by the
// names formulas use ("Boiler.2" is the second instance named Boiler), the
// formulas that refer to given objects, negative amounts and the plan's
// part of the search window's criteria.
#include <algorithm>
#include <memory>
#include <optional>

#include "foundation/collation.h"
#include "foundation/number_text.h"
#include "model/core/object_cache_interface.h"
#include "model/core/search_criteria.h"
#include "model/flows/quantity.h"
#include "model/flows/search_keys.h"
#include "model/params/global_param.h"
#include "model/params/object_parameter.h"
#include "model/params/formula_token.h"
#include "model/params/param_list.h"
#include "model/plans/plan.h"
#include "model/plans/plan_comment.h"
#include "model/processes/exchange_list.h"

namespace kuvo {

namespace {

// The name without surrounding single or double quotes (two characters or more).
std::string Unquoted(std::string_view name) {
  if (name.size() >= 2 && (name.front() == '\'' || name.front() == '"')) {
    const char quote = name.front();
    name.remove_prefix(1);
    if (!name.empty() && name.back() == quote) name.remove_suffix(1);
  }
  return std::string(name);
}

bool Allows(std::span<const TObjectType> kinds, TObjectType kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

bool TextMatches(const TSearchCriteria& criteria, std::string_view text) {
  return criteria.MatchesSearchWords(kSearchPropertyTextWords, text);
}

// Some exchange of the instance in the direction has a negative amount.
bool HasNegativeAmount(TBasicProcessInstance& instance, bool is_input) {
  std::unique_ptr<TIOList> list = instance.GetIOList(is_input, TIOType::iotPlain, false);
  bool found = false;
  for (int i = 0; i < list->Count() && !found; ++i) found = list->GetItem(i)->GetAmount() < 0;
  instance.FreeIOList(std::move(list));
  return found;
}

// The objects a formula listing or clearing looks for, as the formulas see
// them: instances are root objects but no stored objects.
template <typename TObject>
std::vector<const TKuvoRootObject*> AsRootObjects(const std::vector<TObject*>& objects) {
  return {objects.begin(), objects.end()};
}

// One line "owner: parameter = formula" per formula of the plan's and its
// instances' parameters and per object it depends on; the parameters of
// instances among the objects are passed over.
void ListFormulasOf(const TPlan2& plan, const std::vector<const TKuvoRootObject*>& objects,
                    std::vector<std::string>& lines) {
  auto list = [&](const TParamList& parameters, const std::string& owner) {
    for (const TObjectParameter* parameter : parameters) {
      const TKuvoToken* formula = parameter->GetFormula();
      if (formula == nullptr) continue;
      for (const TKuvoRootObject* object : objects)
        if (formula->DependsOnObject(object)) lines.push_back(owner + ": " + parameter->GetName() + " = " + formula->GetText());
    }
  };
  list(plan.GetParameters(), plan.GetName());
  for (int i = 0; i < plan.GetProcessInstanceCount(); ++i) {
    const TBasicProcessInstance* instance = plan.GetProcessInstance(i);
    if (std::find(objects.begin(), objects.end(), static_cast<const TKuvoRootObject*>(instance)) == objects.end())
      list(instance->GetParameters(), instance->GetDisplayName());
  }
}

// Every plan and instance parameter whose formula depends on one of the
// objects loses its formula.
void ClearFormulasOf(TPlan2& plan, const std::vector<const TKuvoRootObject*>& objects) {
  if (objects.empty()) return;
  auto clear = [&](TParamList& parameters) {
    for (TObjectParameter* parameter : parameters) {
      const TKuvoToken* formula = parameter->GetFormula();
      if (formula != nullptr && std::any_of(objects.begin(), objects.end(), [&](const TKuvoRootObject* object) {
            return formula->DependsOnObject(object);
          }))
        parameter->SetFormula(nullptr);
    }
  };
  clear(plan.GetParameters());
  for (int i = 0; i < plan.GetProcessInstanceCount(); ++i) clear(plan.GetProcessInstance(i)->GetParameters());
}

}  // namespace

TKuvoRootObject* TPlan2::FindObjectByName(std::string_view name, std::span<const TObjectType> kinds) {
  std::string text(name);
  int32_t position = -1;
  const size_t last = text.find_last_of("\"'.");
  if (last != std::string::npos && text[last] == '.') {
    if (const std::optional<int32_t> value = TryTextToInt(text.substr(last + 1)); value && *value >= 0) position = *value;
    text.erase(last);
  }
  text = Unquoted(text);
  const bool plans = Allows(kinds, TObjectType::Plan);
  const bool instances = plans || Allows(kinds, TObjectType::Process);
  if (position >= 0 && instances) {
    if (position == 0) return SameText(GetDisplayName(), text) ? this : nullptr;
    if (position <= GetProcessInstanceCount()) {
      TBasicProcessInstance* instance = GetProcessInstance(position - 1);
      return SameText(instance->GetDisplayName(), text) ? instance : nullptr;
    }
    return nullptr;
  }
  if (plans && (SameText(Unquoted(GetUniqueName()), text) || SameText(FName, text))) return this;
  if (instances)
    for (const auto& instance : FProcessInstances)
      if (SameText(instance->GetDisplayName(), text)) return instance.get();
  if (Allows(kinds, TObjectType::Flow))
    for (const auto& flow_instance : FFlowInstances)
      if (flow_instance->GetFlow() != nullptr && SameText(flow_instance->GetFlow()->GetName(), text))
        return flow_instance.get();
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr ? cache->FindObjectByQualifiedName(name, kinds) : nullptr;
}

void TPlan2::ListFormulasReferencing(const std::vector<TKuvoObject*>& objects, std::vector<std::string>& lines) const {
  ListFormulasOf(*this, AsRootObjects(objects), lines);
}

void TPlan2::ClearFormulasReferencing(const std::vector<TKuvoObject*>& objects) {
  ClearFormulasOf(*this, AsRootObjects(objects));
}

void TPlan2::ListFormulasReferencing(const std::vector<TBasicProcessInstance*>& instances,
                                     std::vector<std::string>& lines) const {
  ListFormulasOf(*this, AsRootObjects(instances), lines);
}

void TPlan2::ClearFormulasReferencing(const std::vector<TBasicProcessInstance*>& instances) {
  ClearFormulasOf(*this, AsRootObjects(instances));
}

bool TPlan2::UsesParameter(const TKuvoRootObject* owner, std::string_view name) const {
  if (TBasicPlan::UsesParameter(owner, name)) return true;
  return std::any_of(FProcessInstances.begin(), FProcessInstances.end(), [&](const auto& instance) {
    return instance->GetParameters().FormulaReferencesParameter(owner, name);
  });
}

bool TPlan2::FormulaUsesFlow(const TKuvoRootObject* flow, const TKuvoRootObject* quantity) const {
  if (TBasicPlan::FormulaUsesFlow(flow, quantity)) return true;
  return std::any_of(FProcessInstances.begin(), FProcessInstances.end(), [&](const auto& instance) {
    return instance->GetParameters().FormulaUsesFlow(flow, quantity);
  });
}

bool TPlan2::FormulaRefersToObject(const TKuvoRootObject* object) const {
  if (TBasicPlan::FormulaRefersToObject(object)) return true;
  return std::any_of(FProcessInstances.begin(), FProcessInstances.end(), [&](const auto& instance) {
    const TParamList& parameters = instance->GetParameters();
    return std::any_of(parameters.begin(), parameters.end(), [&](const TObjectParameter* parameter) {
      return parameter->GetFormula() != nullptr && parameter->GetFormula()->RefersToObject(object);
    });
  });
}

bool TPlan2::IsAffectedBy(const TKuvoChangeReport& report) const {
  if (TBasicPlan::IsAffectedBy(report)) return true;
  return std::any_of(FProcessInstances.begin(), FProcessInstances.end(),
                     [&](const auto& instance) { return instance->IsAffectedBy(report); });
}

void TPlan2::RefreshInstanceFormulasOf(const TKuvoObject* object) {
  if (object == nullptr) return;
  for (const auto& instance : FProcessInstances) {
    if (instance->GetReferencedObject() != object) continue;
    if (instance->GetSubPlan() != nullptr)
      instance->TakeFormulasFromSubPlan();
    else
      instance->TakeFormulasFromReferencedObject();
  }
}

bool TPlan2::HasNegativeAmounts() {
  for (const auto& instance : FProcessInstances) {
    if (HasNegativeAmount(*instance, true) || HasNegativeAmount(*instance, false)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- search

void TPlan2::FillSearchPropertyNodes(TUVSPTree& tree) const {
  TBasicPlan::FillSearchPropertyNodes(tree);
  for (const int32_t key : {kPlanSearchFormulaUses, kPlanSearchInputs, kPlanSearchOutputs})
    AddCommonSearchProperty(tree, key);
}

std::unique_ptr<TKuvoObjectList> TPlan2::GetReferencedObjects(const TSearchablePropertyDescription& description) const {
  std::unique_ptr<TKuvoObjectList> list = TBasicPlan::GetReferencedObjects(description);
  if (description.PropertyId == kNoOwnPropertyId && description.SearchNumber() == kPlanSearchFlowInstanceFlow)
    for (const auto& flow_instance : FFlowInstances)
      if (flow_instance->GetFlow() != nullptr) list->Add(flow_instance->GetFlow());
  return list;
}

bool TPlan2::MatchesPropertyText(const TSearchCriteria& criteria) const {
  if (TBasicPlan::MatchesPropertyText(criteria)) return true;
  const int32_t type = Get_I_TYPE();
  for (const auto& description : criteria.TextProperties) {
    if (description->PropertyId != kNoOwnPropertyId || description->ObjectType != type) continue;
    switch (description->SearchNumber()) {
      case kPlanSearchInstanceName:
        for (const auto& instance : FProcessInstances)
          if (TextMatches(criteria, instance->GetDisplayName())) return true;
        break;
      case kPlanSearchCommentText:
        for (const auto& comment : FComments)
          if (TextMatches(criteria, comment->GetText())) return true;
        break;
      case kPlanSearchParameterName:
      case kPlanSearchParameterFormula:
      case kPlanSearchParameterComment:
        for (const TObjectParameter* parameter : FParameters) {
          const int32_t key = description->SearchNumber();
          if (key == kPlanSearchParameterName && TextMatches(criteria, parameter->GetName())) return true;
          if (key == kPlanSearchParameterComment && TextMatches(criteria, parameter->GetComment())) return true;
          if (key == kPlanSearchParameterFormula && parameter->GetFormula() != nullptr &&
              TextMatches(criteria, parameter->GetFormula()->GetText()))
            return true;
        }
        break;
      default:
        break;
    }
  }
  return false;
}

bool TPlan2::MatchesReferences(TSearchCriteria& criteria) const {
  if (TBasicPlan::MatchesReferences(criteria)) return true;
  const int32_t type = Get_I_TYPE();
  auto found = [&criteria](const TKuvoObject* object) {
    return object != nullptr && IsSearchedObject(criteria, object->GetGuid()) &&
           criteria.AddFoundReference(object->GetGuid());
  };
  for (const auto& description : criteria.ReferenceProperties) {
    if (description->PropertyId != kNoOwnPropertyId || description->ObjectType != type) continue;
    switch (description->SearchNumber()) {
      case kPlanSearchVisibleQuantity:
        if (found(FVisibleQuantity)) return true;
        break;
      case kPlanSearchInstanceObject:
        for (const auto& instance : FProcessInstances)
          if (found(instance->GetReferencedObject())) return true;
        break;
      case kPlanSearchInstanceAllocation:
        for (const auto& instance : FProcessInstances) {
          const TAllocationKey* key = instance->GetAllocationKey();
          if (key == nullptr) continue;
          if (found(key)) return true;
          for (const TGUID& guid : criteria.ReferencedObjects) {
            IObjectCache* cache = GetObjectCache();
            TKuvoObject* searched = cache != nullptr ? cache->GetObjectByGuid(guid, 0) : nullptr;
            if (searched != nullptr && key->UsesObject(searched, 1) && criteria.AddFoundReference(guid)) return true;
          }
        }
        break;
      default:
        break;
    }
  }
  return false;
}

bool TPlan2::MatchesReferencesEx(TSearchCriteria& criteria) const {
  if (TBasicPlan::MatchesReferencesEx(criteria)) return true;
  const TSearchablePropertyDescriptions& asked = criteria.ReferenceProperties;
  bool recorded = false;
  if (AsksForCommon(asked, kPlanSearchFormulaUses)) {
    IObjectCache* cache = GetObjectCache();
    for (const TGUID& guid : criteria.ReferencedObjects) {
      TKuvoObject* searched = cache != nullptr ? cache->GetObjectByGuid(guid, 0) : nullptr;
      if (searched == nullptr) continue;
      bool uses = false;
      if (auto* global = dynamic_cast<TGlobalParam*>(searched)) {
        for (const TObjectParameter* parameter : global->GetParameters())
          uses = uses || UsesParameter(global, parameter->GetName());
      } else if (dynamic_cast<TFlowBase*>(searched) != nullptr || dynamic_cast<TQuantity*>(searched) != nullptr) {
        for (const TObjectParameter* parameter : FParameters)
          uses = uses || (parameter->GetFormula() != nullptr && parameter->GetFormula()->DependsOnObject(searched));
      }
      if (uses) {
        recorded = true;
        if (criteria.AddFoundReference(guid)) return true;
      }
    }
  }
  if (recorded) return false;
  auto balance = [&](bool is_input) {
    std::unique_ptr<TIOList> list = const_cast<TPlan2*>(this)->BuildBalanceIOList(is_input, TIOType::iotSecondary);
    IObjectCache* cache = GetObjectCache();
    bool satisfied = false;
    for (size_t i = 0; i < criteria.ReferencedObjects.size() && !satisfied; ++i) {
      const TGUID& guid = criteria.ReferencedObjects[i];
      auto* flow = dynamic_cast<TFlowBase*>(cache != nullptr ? cache->GetObjectByGuid(guid, 0) : nullptr);
      satisfied = flow != nullptr && list->IndexOfFlow(flow, TIOType::iotSecondary) >= 0 && criteria.AddFoundReference(guid);
    }
    list->ClearList(true);
    return satisfied;
  };
  if (AsksForCommon(asked, kPlanSearchInputs) && balance(true)) return true;
  if (AsksForCommon(asked, kPlanSearchOutputs) && balance(false)) return true;
  return false;
}

bool TPlan2::MatchesClassFilter(const TSearchCriteria& criteria) const {
  if (!TBasicPlan::MatchesClassFilter(criteria)) return false;
  auto* plan = const_cast<TPlan2*>(this);
  if (criteria.FilterNegativeAmounts && !plan->HasNegativeAmounts()) return false;
  if (criteria.FilterUnderdeterminedPlans && !plan->IsUnderdetermined()) return false;
  if (criteria.FilterBrokenFlows &&
      std::none_of(FFlowInstances.begin(), FFlowInstances.end(), [](const auto& fi) { return fi->IsBroken(); }))
    return false;
  return true;
}

}  // namespace kuvo
