#include "model/product/product_fill_loaders.h"

#include <utility>
#include <vector>

#include "model/cache/cache_fill.h"
#include "model/cache/obj_cache.h"
#include "model/core/object_type.h"
#include "model/product/product_model.h"
#include "storage/database_info.h"

namespace kuvo {

namespace {

// The models of the cache's product-model list (the list is not changed
// while they are worked on).
std::vector<TProductModel*> CachedModels(TObjCache& cache) {
  std::vector<TProductModel*> models;
  const TKuvoObjectList* list = cache.GetObjectList(Ord(TObjectType::ProductModel) * kTypeIdFactor);
  if (list == nullptr) return models;
  for (int i = 0; i < list->Count(); ++i)
    if (auto* model = dynamic_cast<TProductModel*>(list->GetItem(i))) models.push_back(model);
  return models;
}

void TrimToFirstRootPart(TProductModel& model) {
  TPMTree& tree = model.GetPartTree();
  if (tree.GetRootPartCount() <= 1) return;
  TPMPart* first = tree.GetRootPart(0);
  // A disassembly root that goes with the freed parts is forgotten first.
  TPMPart* disassembly_root = model.GetDisassemblyRoot();
  if (disassembly_root != first && !disassembly_root->IsDescendantOf(first)) model.SetDisassemblyRoot(nullptr);
  // A part freed while in the tree leaves its relations first.
  while (tree.GetRootPartCount() > 1) delete tree.GetRootPart(tree.GetRootPartCount() - 1);
}

void LoadModelDetails(const TFillContext& context) {
  for (TProductModel* model : CachedModels(context.Cache)) LoadProductModelDetails(*model, context.Database);
  UpgradeProductModelTrees(context);
}

}  // namespace

void UpgradeProductModelTrees(const TFillContext& context) {
  if (context.VersionAtStart >= kProductTreeVersion || context.Database.GetVersion() < kProductTreeVersion) return;
  for (TProductModel* model : CachedModels(context.Cache)) {
    TrimToFirstRootPart(*model);
    model->RefreshFromPlans();
    context.Cache.SaveObject(model, kSaveCompare, 0);
  }
}

void RegisterProductFillLoaders() { RegisterFillLoader(TFillLoader::ProductModelDetails, LoadModelDetails); }

}  // namespace kuvo
