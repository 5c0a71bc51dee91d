// TProcessInstance: the concrete process instance of plans. It answers, per
// direction, the exchanges the instance contributes to its plan: copied from
// the referenced process or from the instance's IO cache (a sub-plan's
// balance, a placeholder's pseudo-flow exchanges), bound to the instance's
// own parameters, with the flows exchanged by its flow replacements and by
// the flow instances that connect it, and, when asked, scaled by the
// instance's scale or allocation.
//
// Ownership: every list it hands out is new and the caller's (free it with
// its exchanges: ClearList(true)). Threads: the model's one thread.
#pragma once

#include <memory>

#include "model/plans/basic_process_instance.h"

namespace kuvo {

class TProcessInstance : public TBasicProcessInstance {
 public:
  explicit TProcessInstance(TBasicPlan* plan) : TBasicProcessInstance(plan) {}

  std::unique_ptr<TInstanceObject> CreateCopy(TBasicPlan* plan) const override;

  // A flow instance of the plan carries the flow and connects the instance
  // in that direction (as sink for inputs, as source for outputs).
  bool IsFlowConnected(TFlowBase* flow, bool is_input) const override;
  // The first such flow instance in plan order; nil when none.
  TFlowInstance* FindConnectedFlowInstance(const TKuvoObject* flow, bool is_input) const;
  std::unique_ptr<TIOList> GetIOList(bool is_input, TIOType min_type, bool scaled) override;
  // Without a filter, or over anything but a plan, GetIOList; over a plan
  // the plan's filtered balance (TPlan2::BuildFilteredBalanceIOList), bound
  // to the instance's parameters and scaled as GetIOList scales.
  std::unique_ptr<TIOList> GetFilteredIOList(bool is_input, TIOType min_type, bool scaled) override;
  // Takes over the variable flow specifications that the incoming flow
  // instances carry; calculation state 2.
  void ApplyIncomingFlows() override;
  // Merges the flow instance's variable flow specifications into the
  // incoming ones; over a sub-plan that maps the flow onto another, the
  // flow's static factors into quantities the other converts dynamically
  // come along for the other. True when the incoming list changed.
  bool TakeFlowInstanceSpecs(TFlowInstance& flow_instance);
  // Inputs of IO type 1 (scaled; a scale of 0 counts as 1) converted into
  // the quantity.
  double GetTrackedInputTotal(IDataObject* quantity);

 private:
  double GetIOListFactor(const TInOutput& exchange, bool is_input, TIOList* allocation_outputs);
  // Bound parameters read the instance's parameter of the same name;
  // without one the exchange counts unbound (its plain amount).
  void BindParameters(TIOList& list);
  // The amounts take the instance's scale or allocation.
  void ScaleAmounts(TIOList& list, bool is_input);
};

}  // namespace kuvo
