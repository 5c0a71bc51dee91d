// Flow entries of a process instance (TPIFlow): per flow of the instance's
// process an entry that may name a second flow standing in for the first,
// with a value: the allocation scale of the flow (0 and above; process
// instances start each entry at 1.0), or -1.0 for a pure flow replacement.
// Allocation keys read the entries: an exchange counts with the entry whose
// effective flow is the exchange's flow, weighted by the entry's value.
//
// Ownership: the process instance owns its entries (TPIFlowList); an entry
// only refers to its flows, which the object cache owns.
// Threads: as every model object.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/core/kuvo_object.h"

namespace kuvo {

class TFlowBase;

class TPIFlow : public TKuvoTracedObj {
 public:
  TPIFlow(TFlowBase* flow, TFlowBase* second_flow, double value)
      : FFlow(flow), FSecondFlow(second_flow), FValue(value) {}

  virtual TFlowBase* GetFlow() const { return FFlow; }
  virtual void SetFlow(TFlowBase* flow) { FFlow = flow; }
  // The flow that takes the first one's place; nil when none.
  virtual TFlowBase* GetSecondFlow() const { return FSecondFlow; }
  virtual void SetSecondFlow(TFlowBase* flow) { FSecondFlow = flow; }
  // A new entry equal to this one; the caller owns it.
  virtual std::unique_ptr<TPIFlow> Clone() const;
  // Copies flow, second flow and value.
  virtual void Assign(const TPIFlow& source);
  // Re-links the flow and then the second flow, each when set, to the
  // resolver's object for its GUID; an object in state deleted, or one that
  // is no flow, leaves nil. No answer keeps the flow as it is.
  virtual void RelinkFlows(const TReferenceResolver& resolver);
  // The flow's id; -1 without a flow.
  virtual int32_t GetFlowID() const;

  // The second flow when set, else the flow.
  TFlowBase* GetEffectiveFlow() const { return FSecondFlow != nullptr ? FSecondFlow : FFlow; }
  double GetValue() const { return FValue; }
  void SetValue(double value) { FValue = value; }

 private:
  TFlowBase* FFlow = nullptr;
  TFlowBase* FSecondFlow = nullptr;
  double FValue = 1.0;
};

// The entries of a process instance, in order; the list owns them.
using TPIFlowList = std::vector<std::unique_ptr<TPIFlow>>;

}  // namespace kuvo
