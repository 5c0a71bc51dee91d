// TPlanEquationObject: the unknown of a plan's equation system. It stands
// for the scale of one process instance or, for an instance with
// allocation, for the allocation scale of one of its allocated output
// flows. Creating it prepares the instance (scale reset to 1, or 0 for an
// allocating instance; an allocated output's scale to 1.0); the solution is
// written back by ApplyValue. A contradicting row marks its flow instance
// broken (with a warning when ReportBrokenFlows is on) or, while the
// temporary-object cache calculates, raises EBrokenFlowException; an
// undetermined unknown keeps the instance's previous value.
//
// Threads: the model's one thread.
#pragma once

#include "model/plans/equation_system.h"

namespace kuvo {

class TBasicProcessInstance;
class TFlowBase;

class TPlanEquationObject : public TEquationObject {
 public:
  // `flow` nil: the unknown of the instance's scale.
  TPlanEquationObject(TBasicProcessInstance& instance, TFlowBase* flow);

  TBasicProcessInstance& GetInstance() const { return instance_; }
  TFlowBase* GetFlow() const { return flow_; }
  bool GetZeroCoefficient() const { return zero_coefficient_; }
  void SetZeroCoefficient() { zero_coefficient_ = true; }

  void OnConflictingEquation(TEquation& row) override;
  void OnUndetermined() override;
  bool ApplyValue() override;

 private:
  TBasicProcessInstance& instance_;
  TFlowBase* flow_;
  bool zero_coefficient_ = false;
};

}  // namespace kuvo
