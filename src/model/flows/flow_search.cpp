// The search operations of flows, quantities and unit groups: which objects
// a search property reaches, and the class-specific second chances of the
// reference and property-text tests (searchable_object.h).
#include <algorithm>
#include <memory>

#include "model/core/search_criteria.h"
#include "model/core/searchable_object.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/search_keys.h"
#include "model/flows/unit_group.h"

namespace kuvo {

// ---------------------------------------------------------------- flows

std::unique_ptr<TKuvoObjectList> TFlow::GetReferencedObjects(const TSearchablePropertyDescription& description) const {
  std::unique_ptr<TKuvoObjectList> list = TFlowBase::GetReferencedObjects(description);
  if (description.PropertyId != kNoOwnPropertyId) return list;
  switch (description.SearchNumber()) {
    case kSearchNumberReferenceQuantity:
      // The reference quantity is found on first use and kept; finding it
      // does not change what the flow is.
      if (TQuantity* quantity = const_cast<TFlow*>(this)->GetReferenceQuantity()) list->Add(quantity);
      break;
    case kSearchNumberConversionQuantity:
      for (const auto& conversion : FConversions)
        if (TQuantity* quantity = conversion->GetQuantity()) list->Add(quantity);
      break;
    default:
      break;
  }
  return list;
}

bool TFlow::MatchesReferences(TSearchCriteria& criteria) const {
  if (TFlowBase::MatchesReferences(criteria)) return true;
  if (!AsksForRow(criteria.ReferenceProperties, Get_I_TYPE(), kSearchNumberConversionQuantity)) return false;
  for (const auto& conversion : FConversions) {
    const TQuantity* quantity = conversion->GetQuantity();
    if (quantity == nullptr) continue;
    const TGUID guid = quantity->GetGuid();
    if (IsSearchedObject(criteria, guid) && criteria.AddFoundReference(guid)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- quantities

void TQuantity::FillSearchPropertyNodes(TUVSPTree& tree) const {
  TAllocationKey::FillSearchPropertyNodes(tree);
  AddCommonSearchProperty(tree, kSearchPropertyConvertedFlow);
}

bool TQuantity::MatchesReferences(TSearchCriteria& criteria) const {
  if (TAllocationKey::MatchesReferences(criteria)) return true;
  if (!AsksForRow(criteria.ReferenceProperties, Get_I_TYPE(), kSearchNumberQuantityUnit)) return false;
  const TUnit* unit = GetReferenceUnit();
  if (unit == nullptr || !IsSearchedObject(criteria, unit->GetGuid())) return false;
  return criteria.AddFoundReference(unit->GetGuid());
}

bool TQuantity::MatchesReferencesEx(TSearchCriteria& criteria) const {
  if (TAllocationKey::MatchesReferencesEx(criteria)) return true;
  if (!AsksForCommon(criteria.ReferenceProperties, kSearchPropertyConvertedFlow)) return false;
  // The flows this quantity uses: its reference flows and the flows of its
  // conversions (UsesObject with a deep mode).
  auto uses_flow_with = [this](const TGUID& guid) {
    for (const TFlow* flow : FReferenceFlows)
      if (flow != nullptr && flow->GetGuid() == guid) return true;
    for (const TFlowQuantityConversion* conversion : FConversions)
      if (conversion->GetFlow() != nullptr && conversion->GetFlow()->GetGuid() == guid) return true;
    return false;
  };
  for (const TGUID& guid : criteria.ReferencedObjects)
    if (uses_flow_with(guid) && criteria.AddFoundReference(guid)) return true;
  return false;
}

// ---------------------------------------------------------------- unit groups

void TUnit::FillSearchPropertyNodes(TUVSPTree& tree) const {
  TOwnedKuvoObject::FillSearchPropertyNodes(tree);
  AddCommonSearchProperty(tree, kSearchPropertyUnitSymbol);
}

bool TUnit::MatchesPropertyTextEx(const TSearchCriteria& criteria) const {
  if (TOwnedKuvoObject::MatchesPropertyTextEx(criteria)) return true;
  if (!AsksForCommon(criteria.TextProperties, kSearchPropertyUnitSymbol)) return false;
  return std::any_of(FSymbols.begin(), FSymbols.end(), [&](const auto& symbol) {
    return criteria.MatchesSearchWords(kSearchPropertyTextWords, symbol->GetSymbol());
  });
}

}  // namespace kuvo
