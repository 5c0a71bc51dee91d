// Set-up shared by the benchmarks that build plans in an object cache of
// their own: the model layers' classes and the top folders the plans,
// processes and flows are filed in.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

#include "model/cache/object_cache.h"
#include "model/core/folder.h"
#include "model/core/register_core_classes.h"
#include "model/flows/quantity.h"
#include "model/flows/register_flow_classes.h"
#include "model/flows/unit_group.h"
#include "model/params/register_params_classes.h"
#include "model/plans/register_plan_classes.h"
#include "model/processes/register_process_classes.h"

namespace kuvo::bench {

inline void RegisterPlanLayers() {
  RegisterCoreClasses();
  RegisterParamsClasses();
  RegisterFlowClasses();
  RegisterProcessClasses();
  RegisterPlanClasses();
}

inline void InsertFolders(TObjectCache& cache, std::initializer_list<std::pair<int32_t, const char*>> folders) {
  for (auto [id, name] : folders) {
    auto folder = std::make_unique<TKuvoType>();
    folder->SetId(id);
    folder->SetName(name);
    cache.InsertType(std::move(folder));
  }
}

// The unit "kg" (id 1, folder 600000) and the quantity Mass counted in it
// (id 1, folder 500000), inserted into the cache; answers the quantity.
inline TQuantity* InsertMassQuantity(TObjectCache& cache) {
  auto unit = std::make_unique<TUnit>();
  unit->SetId(1);
  unit->SetTypeId(600000);
  unit->SetReferenceSymbol("kg");
  TUnit* kg = unit.get();
  cache.InsertObject(std::move(unit));
  auto mass = std::make_unique<TQuantity>();
  mass->SetId(1);
  mass->SetTypeId(500000);
  mass->SetReferenceUnit(kg);
  TQuantity* quantity = mass.get();
  cache.InsertObject(std::move(mass));
  return quantity;
}

}  // namespace kuvo::bench
