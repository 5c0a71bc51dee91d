// Search criteria for tests of the model's search: criteria that let every
// object through but the tests a test switches on, and the descriptions of
// a class's table rows and of common search properties.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "model/core/search_criteria.h"
#include "model/core/searchable_object.h"

namespace kuvo::test {

// Every QA state and data provider; the given kinds or folders.
inline void OpenCriteria(TSearchCriteria& criteria, std::initializer_list<TTypeId> types) {
  criteria.TypeIds = TTypeIdList(types);
  criteria.QAStates = 0xFF;
  for (int code = 0; code < 256; ++code) criteria.DataProviders.insert(static_cast<uint8_t>(code));
}

// The description of the class's table row (or list column) of that kind
// whose search number is `number`; a test failure when there is none.
inline std::unique_ptr<TSearchablePropertyDescription> RowDescription(const TSearchableKuvoObject& object,
                                                                      TKuvoPropertyType kind, int32_t number) {
  TSearchablePropertyDescriptions all;
  object.AddSearchableProperties(all, kind);
  for (const auto& description : all)
    if (description->SearchNumber() == number) return std::make_unique<TSearchablePropertyDescription>(*description);
  ADD_FAILURE() << "no row " << number;
  return std::make_unique<TSearchablePropertyDescription>();
}

// The description of a common search property (its own id).
inline std::unique_ptr<TSearchablePropertyDescription> CommonDescription(int32_t key) {
  auto description = std::make_unique<TSearchablePropertyDescription>();
  description->PropertyId = key;
  return description;
}

}  // namespace kuvo::test
