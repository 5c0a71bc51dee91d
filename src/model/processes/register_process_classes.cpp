#include "model/processes/register_process_classes.h"

#include "model/core/model_factory.h"
#include "model/flows/flow_base.h"
#include "model/processes/extended_allocation.h"
#include "model/processes/flow_lcc.h"
#include "model/processes/process.h"
#include "model/processes/process_fill_loaders.h"

namespace kuvo {

namespace {

// Makes the cost objects of flows by kind code; lives for the whole program.
class TProcessCostFactory final : public TFlowCostFactory {
 public:
  std::unique_ptr<TFlowCostBase> CreateCost(int32_t kind) override { return CreateCostOfKind(kind); }
};

}  // namespace

void RegisterProcessClasses() {
  TModelFactory::RegisterModelClass(Ord(TObjectType::Process), ModelClassOf<TProcess>());
  static TProcessCostFactory cost_factory;
  FlowCostFactorySlot().Register(&cost_factory);
  TModelFactory::RegisterModelClass(kExtendedAllocationTypeId, ModelClassOf<TExtendedAllocation>());
  RegisterProcessFillLoaders();
}

}  // namespace kuvo
