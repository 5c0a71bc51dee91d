// Flow entries of process instances.
#include "model/flows/pi_flow.h"

#include "model/flows/flow_base.h"

namespace kuvo {

namespace {

// The resolver's flow for the flow's GUID: nil when the answer is deleted or
// no flow; the flow itself when the resolver knows nothing of it.
TFlowBase* Relinked(TFlowBase* flow, const TReferenceResolver& resolver) {
  if (flow == nullptr || !resolver) return flow;
  IChangeTrackedObj* found = resolver(nullptr, flow->GetGuid());
  if (found == nullptr) return flow;
  if (found->GetState() == TObjectState::os_Deleted) return nullptr;
  return dynamic_cast<TFlowBase*>(found);
}

}  // namespace

std::unique_ptr<TPIFlow> TPIFlow::Clone() const {
  auto copy = std::make_unique<TPIFlow>(FFlow, nullptr, 1.0);
  copy->Assign(*this);
  return copy;
}

void TPIFlow::Assign(const TPIFlow& source) {
  FFlow = source.FFlow;
  FSecondFlow = source.FSecondFlow;
  FValue = source.FValue;
}

void TPIFlow::RelinkFlows(const TReferenceResolver& resolver) {
  FFlow = Relinked(FFlow, resolver);
  FSecondFlow = Relinked(FSecondFlow, resolver);
}

int32_t TPIFlow::GetFlowID() const { return FFlow != nullptr ? FFlow->GetId() : -1; }

}  // namespace kuvo
