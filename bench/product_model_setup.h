// Set-up shared by the product-model benchmarks: an object cache of their
// own, registered process-wide, with the model layers' classes, one mass
// quantity (unit "kg") and helpers that add flows and processes to it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "foundation/service_slot.h"
#include "model/cache/object_cache.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"
#include "model/processes/exchange.h"
#include "model/processes/exchange_list.h"
#include "model/processes/process.h"
#include "model/product/register_product_classes.h"
#include "plan_model_setup.h"

namespace kuvo::bench {

class TProductBenchCache {
 public:
  struct TSpec {
    TFlow* flow;
    double amount;
  };

  TProductBenchCache() {
    RegisterPlanLayers();
    RegisterProductClasses();
    auto unit = std::make_unique<TUnit>();
    unit->SetId(1);
    unit->SetTypeId(600000);
    unit->SetReferenceSymbol("kg");
    auto quantity = std::make_unique<TQuantity>();
    quantity->SetId(1);
    quantity->SetTypeId(500000);
    quantity->SetReferenceUnit(unit.get());
    mass = quantity.get();
    cache.InsertObject(std::move(quantity));
    cache.InsertObject(std::move(unit));
  }

  // A flow measured in the mass quantity.
  TFlow* AddFlow(int32_t id, const std::string& name) {
    auto flow = std::make_unique<TFlow>();
    flow->SetId(id);
    flow->SetTypeId(400000);
    flow->SetName(name);
    flow->SetReferenceQuantity(mass);
    TFlow* raw = flow.get();
    cache.InsertObject(std::move(flow));
    return raw;
  }

  TProcess* AddProcess(int32_t id, const std::string& name, std::initializer_list<TSpec> outputs,
                       std::initializer_list<TSpec> inputs = {}) {
    auto process = std::make_unique<TProcess>();
    process->SetId(id);
    process->SetTypeId(300000);
    process->SetName(name);
    for (const TSpec& spec : outputs) process->GetIOs().GetList(false).Add(new TInOutput(spec.flow, spec.amount, 1));
    for (const TSpec& spec : inputs) process->GetIOs().GetList(true).Add(new TInOutput(spec.flow, spec.amount, 1));
    TProcess* raw = process.get();
    cache.InsertObject(std::move(process));
    return raw;
  }

  TObjectCache cache;
  TScopedService<IObjectCache> registered{ObjectCacheSlot(), &cache};
  TQuantity* mass = nullptr;
};

}  // namespace kuvo::bench
