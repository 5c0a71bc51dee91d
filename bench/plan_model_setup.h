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
#include "model/flows/register_flow_classes.h"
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

}  // namespace kuvo::bench
