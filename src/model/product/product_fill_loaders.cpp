#include "model/product/product_fill_loaders.h"

#include "model/cache/cache_fill.h"
#include "model/cache/obj_cache.h"
#include "model/core/object_type.h"
#include "model/product/product_model.h"

namespace kuvo {

namespace {

void LoadModelDetails(const TFillContext& context) {
  const TKuvoObjectList* models = context.Cache.GetObjectList(Ord(TObjectType::ProductModel) * kTypeIdFactor);
  if (models == nullptr) return;
  for (int i = 0; i < models->Count(); ++i)
    if (auto* model = dynamic_cast<TProductModel*>(models->GetItem(i))) LoadProductModelDetails(*model, context.Database);
}

}  // namespace

void RegisterProductFillLoaders() { RegisterFillLoader(TFillLoader::ProductModelDetails, LoadModelDetails); }

}  // namespace kuvo
