// Small tests shared by the search operations of the flow and process
// classes: what the criteria's property descriptions ask for, and whether a
// GUID is among the searched objects.
#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/guid.h"
#include "model/core/search_criteria.h"

namespace kuvo {

// The descriptions ask for the table row (or list column) of `type` whose
// search number, multiplied by its list's, is `number`.
inline bool AsksForRow(const TSearchablePropertyDescriptions& descriptions, int32_t type, int32_t number) {
  return std::any_of(descriptions.begin(), descriptions.end(), [&](const auto& description) {
    return description->PropertyId == kNoOwnPropertyId && description->ObjectType == type &&
           description->SearchNumber() == number;
  });
}

// The descriptions ask for the common search property `key` (its own id).
inline bool AsksForCommon(const TSearchablePropertyDescriptions& descriptions, int32_t key) {
  return std::any_of(descriptions.begin(), descriptions.end(),
                     [&](const auto& description) { return description->PropertyId == key; });
}

// The GUID is one of the objects the criteria search references to.
inline bool IsSearchedObject(const TSearchCriteria& criteria, const TGUID& guid) {
  return std::find(criteria.ReferencedObjects.begin(), criteria.ReferencedObjects.end(), guid) !=
         criteria.ReferencedObjects.end();
}

}  // namespace kuvo
