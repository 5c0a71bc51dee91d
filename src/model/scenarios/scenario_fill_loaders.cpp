#include "model/scenarios/scenario_fill_loaders.h"

#include "model/cache/cache_fill.h"
#include "model/cache/obj_cache.h"
#include "model/core/sequence.h"
#include "model/scenarios/scenario.h"
#include "model/scenarios/scenario_cache.h"
#include "storage/database_info.h"

namespace kuvo {

namespace {

// A database without the table keeps the sequence the class had.
void RegisterTableSequence(TDatabaseInfoBase& database, TKuvoDBTables table, const TModelClass* model_class) {
  ISequencePtr sequence = LargerSequence(CreateHistoryIdSequence(database, table), CreateIdSequence(database, table));
  if (sequence != nullptr) RegisterSequence(model_class, sequence);
}

void LoadScenarios(const TFillContext& context) {
  RegisterTableSequence(context.Database, TKuvoDBTables::zdbtScenarioGroups, ScenarioGroupClass());
  RegisterTableSequence(context.Database, TKuvoDBTables::zdbtScenario, ScenarioClass());
  if (auto* scenarios = dynamic_cast<TScenarioCache*>(context.Cache.GetScenarioSection()))
    scenarios->FillFromDatabase(context.Database);
}

}  // namespace

void RegisterScenarioFillLoaders() { RegisterFillLoader(TFillLoader::Scenarios, LoadScenarios); }

}  // namespace kuvo
