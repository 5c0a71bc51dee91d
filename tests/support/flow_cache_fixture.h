// A fixture base for tests of the flows and the processes: a real object
// cache registered as the process-wide one, with builders that put folders,
// unit groups, quantities and flows into it as if a fill had loaded them.
// A process's exchanges as the allocation keys see them come with it
// (test_exchanges.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/guid.h"
#include "foundation/service_slot.h"
#include "model/cache/object_cache.h"
#include "model/core/folder.h"
#include "model/core/model_factory.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"
#include "support/cache_builders.h"
#include "support/test_exchanges.h"

namespace kuvo::test {

// The real object cache without the XML documentation store of a database,
// which belongs to a layer above (the JSON forms ask it for documentation
// text). It hands out `database` instead of its own database while a test
// sets one (not owned).
class TFlowTestCache : public TObjectCache {
 public:
  TDatabaseInfoBase* GetDatabaseInfo() override;
  std::string GetXmlDocumentation(TKuvoObject* object) override { return {}; }
  void StoreXmlDocumentationByGuid(int32_t kind, const TGUID& guid, std::string_view text) override {}

  TDatabaseInfoBase* database = nullptr;
};

// Keeps the model factory's registry as it was (the test registers the
// classes it needs) and registers `cache_` as the process-wide object cache
// for the test's lifetime. What the builders add belongs to the cache; the
// pointers they answer stay valid for the test.
class FlowCacheTest : public ::testing::Test {
 protected:
  template <class T>
  T* Insert(std::unique_ptr<T> object) {
    return test::InsertObject(cache_, std::move(object));
  }
  TKuvoType* AddFolder(int32_t id, const std::string& name, TKuvoType* parent = nullptr) {
    return test::AddFolder(cache_, id, name, parent);
  }
  // The folders of flows (400000), quantities (500000) and unit groups (600000).
  void AddFlowFolders();
  // A unit group in folder 600000 with its reference symbol (none when empty).
  TUnit* AddUnit(int32_t id, const std::string& name, const std::string& symbol = "", const TGUID& guid = NewGuid());
  // A quantity in `folder` counted in `unit`; without a unit the quantity
  // finds its default unit group itself.
  TQuantity* AddQuantity(int32_t id, const std::string& name, TUnit* unit, const TGUID& guid = NewGuid(),
                         int32_t folder = 500000);
  // A flow in folder 400000; with a reference quantity, counted in it and
  // listed among its reference flows.
  TFlow* AddFlow(int32_t id, const std::string& name, TQuantity* reference = nullptr, const TGUID& guid = NewGuid());
  // A conversion of `flow` into `quantity`, listed by both; the flow owns it.
  static TFlowQuantityConversion* Convert(TFlow* flow, TQuantity* quantity, double factor, bool dynamic = false);

  TModelFactoryRegistryGuard registry_;
  TFlowTestCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
};

}  // namespace kuvo::test
