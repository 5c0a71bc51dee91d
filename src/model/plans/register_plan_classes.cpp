#include "model/plans/register_plan_classes.h"

#include "model/core/model_factory.h"
#include "model/core/object_type.h"
#include "model/plans/balance.h"
#include "model/plans/plan.h"
#include "model/plans/plan_fill_loaders.h"
#include "model/plans/plan_services.h"

namespace kuvo {

void RegisterPlanClasses() {
  TModelFactory::RegisterModelClass(Ord(TObjectType::Plan), ModelClassOf<TPlan2>());
  RegisterPlanCalculationServices();
  RegisterBalanceClass();
  RegisterPlanFillLoaders();
}

}  // namespace kuvo
