#include "model/flows/register_flow_classes.h"

#include "foundation/translation.h"
#include "model/cache/object_cache.h"
#include "model/core/model_factory.h"
#include "model/flows/categories.h"
#include "model/flows/flow.h"
#include "model/flows/flow_fill_loaders.h"
#include "model/flows/manual_allocation.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"
#include "model/flows/weighting_set.h"

namespace kuvo {

namespace {

// Makes the pseudo flows of the object cache with their fixed identities.
class TPseudoFlowFactory final : public IPseudoFlowFactory {
 public:
  std::unique_ptr<TKuvoObject> CreateProductFlow() override {
    auto flow = std::make_unique<TProductFlow>();
    flow->SetId(kProductFlowId);
    flow->SetGuid(kProductFlowGuid);
    flow->SetName(LoadResText(SProductFlowName));
    flow->SetTypeId(Ord(TObjectType::Flow) * kTypeIdFactor);
    return flow;
  }
  std::unique_ptr<TKuvoObject> CreateDisassembledFlow() override {
    auto flow = std::make_unique<TDisassembledFlow>();
    flow->SetId(kDisassembledFlowId);
    flow->SetGuid(kDisassembledFlowGuid);
    flow->SetName(LoadResText(SDisassembledFlowName));
    flow->SetTypeId(Ord(TObjectType::Flow) * kTypeIdFactor);
    return flow;
  }
};

// The object cache's category lists.
class TCategoriesFactory final : public ICacheCategoriesFactory {
 public:
  std::unique_ptr<ICacheCategories> CreateCategories() override { return std::make_unique<TCategories>(); }
};

}  // namespace

void RegisterFlowClasses() {
  TModelFactory::RegisterModelClass(Ord(TObjectType::Flow), ModelClassOf<TFlow>());
  TModelFactory::RegisterModelClass(Ord(TObjectType::Quantity), ModelClassOf<TQuantity>());
  TModelFactory::RegisterModelClass(Ord(TObjectType::StandardUnit), ModelClassOf<TUnit>());
  TModelFactory::RegisterModelClass(Ord(TObjectType::Interpretation), ModelClassOf<TInterpretation>());
  TModelFactory::RegisterModelClass(kManualAllocationTypeId, ModelClassOf<TManualAllocation>());
  static TPseudoFlowFactory factory;
  PseudoFlowFactorySlot().Register(&factory);
  static TCategoriesFactory categories;
  CacheCategoriesFactorySlot().Register(&categories);
  RegisterFlowFillLoaders();
}

}  // namespace kuvo
