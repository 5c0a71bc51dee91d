#include "model/plans/plan_fill_loaders.h"

#include <memory>
#include <vector>

#include "model/cache/cache_fill.h"
#include "model/cache/obj_cache.h"
#include "model/core/object_type.h"
#include "model/params/evaluation_context.h"
#include "model/params/object_parameter.h"
#include "model/plans/plan.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

namespace {

void LoadPlans(const TFillContext& context) {
  std::vector<TPlan2*> plans;
  ForEachTableRow(context.Database, TKuvoDBTables::zdbtPlan, nullptr, 0, [&](IDataSet& row) {
    auto plan = std::make_unique<TPlan2>();
    plan->ReadFromDataSet(row);
    plans.push_back(plan.get());
    context.Cache.InsertObject(std::move(plan));
  });
  context.SetStage(2899);
  // Every plan is in the cache before any plan reads its instances, so that
  // an instance finds the sub-plan it stands for.
  for (TPlan2* plan : plans) plan->LoadDetailsFromDB(context.Database);
  context.SetStage(2399);
  // Formulas last: they may name any plan or instance.
  static const TParameterFieldIds kFields{fid::xPlanParm_xName,    fid::xPlanParm_xGleichung,
                                          fid::xPlanParm_xWert,    fid::xPlanParm_xMinimum,
                                          fid::xPlanParm_xMaximum, fid::xPlanParm_xKommentar,
                                          fid::xPlanParm_xStreubreite, fid::xPlanParm_xNameHistory};
  TFillRowOwner<TPlan2> owner(context.Cache, TObjectType::Plan);
  ForEachTableRow(context.Database, TKuvoDBTables::zdbtPlanParameters, nullptr, fid::xPlanParm_xPl_ID,
                  [&](IDataSet& row) {
                    TPlan2* plan = owner.Get(row.GetAsInteger(fid::xPlanParm_xPl_ID));
                    if (plan == nullptr) return;
                    const TEvaluationContextGuard evaluation(plan);
                    if (TObjectParameter* parameter = plan->FindParameter(row.GetAsString(fid::xPlanParm_xName)))
                      parameter->LoadFromRecord(kFields, row, false);
                  });
  context.SetStage(2199);
}

}  // namespace

void RegisterPlanFillLoaders() { RegisterFillLoader(TFillLoader::Plans, LoadPlans); }

}  // namespace kuvo
