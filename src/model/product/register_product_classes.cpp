#include "model/product/register_product_classes.h"

#include "model/core/model_factory.h"
#include "model/product/pm_module_plans.h"
#include "model/product/product_fill_loaders.h"
#include "model/product/product_model.h"

namespace kuvo {

void RegisterProductClasses() {
  TModelFactory::RegisterModelClass(Ord(TObjectType::ProductModel), ModelClassOf<TProductModel>());
  RegisterProductFillLoaders();
  RegisterModuleChainPlans();
}

}  // namespace kuvo
