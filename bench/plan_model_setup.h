// Set-up shared by the benchmarks that build plans in an object cache of
// their own: the model layers' classes and the top folders the plans,
// processes and flows are filed in.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "model/cache/object_cache.h"
#include "model/core/folder.h"
#include "model/core/register_core_classes.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/register_flow_classes.h"
#include "model/flows/unit_group.h"
#include "model/params/register_params_classes.h"
#include "model/plans/register_plan_classes.h"
#include "model/processes/process.h"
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

// A flow of the quantity, inserted into the cache (folder 400000).
inline TFlow* InsertFlow(TObjectCache& cache, int32_t id, const std::string& name, TQuantity* quantity) {
  auto flow = std::make_unique<TFlow>();
  flow->SetId(id);
  flow->SetTypeId(400000);
  flow->SetName(name);
  flow->SetReferenceQuantity(quantity);
  TFlow* raw = flow.get();
  cache.InsertObject(std::move(flow));
  return raw;
}

// A process (folder 300000) that takes one unit of the flow (IO type 1) and
// makes one (IO type `output_io_type`), inserted into the cache.
inline TProcess* InsertPassingProcess(TObjectCache& cache, int32_t id, const std::string& name, TFlow* flow,
                                      int32_t output_io_type) {
  auto process = std::make_unique<TProcess>();
  process->SetId(id);
  process->SetTypeId(300000);
  process->SetName(name);
  process->GetIOs().GetList(false).Add(new TInOutput(flow, 1.0, output_io_type));
  process->GetIOs().GetList(true).Add(new TInOutput(flow, 1.0, 1));
  TProcess* raw = process.get();
  cache.InsertObject(std::move(process));
  return raw;
}

}  // namespace kuvo::bench
