// The search operations of processes: the flows a search key reaches, the
// texts of parameters and exchanges, the common reference properties and the
// negative-amount filter (searchable_object.h).
#include <memory>

#include "model/core/object_cache_interface.h"
#include "model/core/search_criteria.h"
#include "model/flows/quantity.h"
#include "model/flows/search_keys.h"
#include "model/params/global_param.h"
#include "model/params/object_parameter.h"
#include "model/params/param_list.h"
#include "model/processes/process.h"
#include "model/processes/process_cost_rows.h"

namespace kuvo {
namespace {

bool IsTextKey(int32_t key) {
  switch (key) {
    case kProcessSearchParameterName:
    case kProcessSearchParameterFormula:
    case kProcessSearchParameterComment:
    case kProcessSearchInputParameter:
    case kProcessSearchOutputParameter:
    case kProcessSearchInputComment:
    case kProcessSearchOutputComment:
      return true;
    default:
      return false;
  }
}

void AddFlowsOf(const TIOList& list, TKuvoObjectList& found) {
  for (int i = 0; i < list.Count(); ++i)
    if (TFlowBase* flow = list.GetItem(i)->GetFlow()) found.Add(flow);
}

template <class TList>
void AddRecordFlows(const TList* list, TKuvoObjectList& found) {
  if (list == nullptr) return;
  for (int i = 0; i < list->Count(); ++i)
    if (TKuvoObject* flow = list->Get(i)->GetFlow()) found.Add(flow);
}

template <class TRows>
void AddCostRowFlows(const TRows& rows, TKuvoObjectList& found) {
  for (const auto& row : rows)
    if (TFlowBase* flow = row->GetFlow()) found.Add(flow);
}

// The exchanges of `list` of at least `min_type` whose flow is a searched
// object are recorded; true as soon as the criteria answer true.
bool RecordSearchedFlows(const TIOList& list, TIOType min_type, TSearchCriteria& criteria) {
  for (int i = 0; i < list.Count(); ++i) {
    const TInOutput* exchange = list.GetItem(i);
    const TFlowBase* flow = exchange->GetFlow();
    if (flow == nullptr || !exchange->HasIOTypeAtLeast(min_type)) continue;
    if (IsSearchedObject(criteria, flow->GetGuid()) && criteria.AddFoundReference(flow->GetGuid())) return true;
  }
  return false;
}

}  // namespace

void TProcess::FillSearchPropertyNodes(TUVSPTree& tree) const {
  TBasicProcess::FillSearchPropertyNodes(tree);
  for (const int32_t key : {kSearchPropertyFormulaUses, kSearchPropertyMarkedInput, kSearchPropertyMarkedOutput,
                            kSearchPropertyMarkedExchange})
    AddCommonSearchProperty(tree, key);
}

std::unique_ptr<TKuvoObjectList> TProcess::GetReferencedObjects(
    const TSearchablePropertyDescription& description) const {
  std::unique_ptr<TKuvoObjectList> list = TBasicProcess::GetReferencedObjects(description);
  if (description.PropertyId != kNoOwnPropertyId) return list;
  switch (description.SearchNumber()) {
    case kProcessSearchInputFlow:
      AddFlowsOf(GetInputs(), *list);
      break;
    case kProcessSearchOutputFlow:
      AddFlowsOf(GetOutputs(), *list);
      break;
    case kProcessSearchLCWTFlow:
      for (int i = 0; i < FLCWT.Count(); ++i)
        if (TKuvoObject* flow = FLCWT.Get(i)->GetFlow()) list->Add(flow);
      break;
    case kProcessSearchDFSpecFlow:
      AddRecordFlows(FDFSpecs.get(), *list);
      break;
    case kProcessSearchUtilQuoteFlow:
      AddRecordFlows(FUtilQuotes.get(), *list);
      break;
    case kProcessSearchMachineCostFlow:
      AddCostRowFlows(FMachCosts, *list);
      break;
    case kProcessSearchPersonnelCostFlow:
      AddCostRowFlows(FPersCosts, *list);
      break;
    default:
      break;
  }
  return list;
}

bool TProcess::MatchesPropertyText(const TSearchCriteria& criteria) const {
  if (TBasicProcess::MatchesPropertyText(criteria)) return true;
  const int32_t type = Get_I_TYPE();
  auto matches = [&criteria](std::string_view text) {
    return criteria.MatchesSearchWords(kSearchPropertyTextWords, text);
  };
  const TParamList& parameters = GetParameters();
  for (const auto& description : criteria.TextProperties) {
    if (description->PropertyId != kNoOwnPropertyId || description->ObjectType != type) continue;
    const int32_t key = description->SearchNumber();
    if (!IsTextKey(key)) continue;
    switch (key) {
      case kProcessSearchParameterName:
      case kProcessSearchParameterFormula:
      case kProcessSearchParameterComment:
        for (int i = 0; i < parameters.Count(); ++i) {
          const TObjectParameter* parameter = parameters.GetItem(i);
          if (key == kProcessSearchParameterName && matches(parameter->GetName())) return true;
          if (key == kProcessSearchParameterComment && matches(parameter->GetComment())) return true;
          if (key == kProcessSearchParameterFormula && parameter->GetFormula() != nullptr &&
              matches(parameter->GetFormula()->GetText()))
            return true;
        }
        break;
      default: {
        const bool inputs = key == kProcessSearchInputParameter || key == kProcessSearchInputComment;
        const bool bound = key == kProcessSearchInputParameter || key == kProcessSearchOutputParameter;
        const TIOList& list = inputs ? GetInputs() : GetOutputs();
        for (int i = 0; i < list.Count(); ++i) {
          const TInOutput* exchange = list.GetItem(i);
          if (bound) {
            if (exchange->GetParameter() != nullptr && matches(exchange->GetParameterName())) return true;
          } else if (matches(exchange->GetComment())) {
            return true;
          }
        }
        break;
      }
    }
  }
  return false;
}

bool TProcess::MatchesReferencesEx(TSearchCriteria& criteria) const {
  if (TBasicProcess::MatchesReferencesEx(criteria)) return true;
  const TSearchablePropertyDescriptions& asked = criteria.ReferenceProperties;

  if (AsksForCommon(asked, kSearchPropertyFormulaUses)) {
    const TParamList& parameters = GetParameters();
    IObjectCache* cache = GetObjectCache();
    for (const TGUID& guid : criteria.ReferencedObjects) {
      TKuvoObject* searched = cache != nullptr ? cache->GetObjectByGuid(guid, 0) : nullptr;
      if (searched == nullptr) continue;
      if (auto* global = dynamic_cast<TGlobalParam*>(searched)) {
        if (parameters.Count() == 0) continue;
        const TParamList& globals = global->GetParameters();
        for (int i = 0; i < globals.Count(); ++i)
          if (parameters.FormulaReferencesParameter(global, globals.GetItem(i)->GetName()) &&
              criteria.AddFoundReference(guid))
            return true;
      } else if (dynamic_cast<TFlowBase*>(searched) != nullptr || dynamic_cast<TQuantity*>(searched) != nullptr) {
        for (int i = 0; i < parameters.Count(); ++i) {
          const TKuvoToken* formula = parameters.GetItem(i)->GetFormula();
          if (formula != nullptr && formula->DependsOnObject(searched) && criteria.AddFoundReference(guid))
            return true;
        }
      }
    }
  }
  if (AsksForCommon(asked, kSearchPropertyMarkedInput) &&
      RecordSearchedFlows(GetInputs(), TIOType::iotValuable, criteria))
    return true;
  if (AsksForCommon(asked, kSearchPropertyMarkedOutput) &&
      RecordSearchedFlows(GetOutputs(), TIOType::iotValuable, criteria))
    return true;
  if (AsksForCommon(asked, kSearchPropertyMarkedExchange) &&
      (RecordSearchedFlows(GetOutputs(), TIOType::iotSecondary, criteria) ||
       RecordSearchedFlows(GetInputs(), TIOType::iotSecondary, criteria)))
    return true;
  return false;
}

bool TProcess::MatchesClassFilter(const TSearchCriteria& criteria) const {
  if (!TBasicProcess::MatchesClassFilter(criteria)) return false;
  return !criteria.FilterNegativeAmounts || HasNegativeAmount();
}

}  // namespace kuvo
