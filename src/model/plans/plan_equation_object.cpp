#include "model/plans/plan_equation_object.h"

#include <cstdio>

#include "foundation/messages.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/flow_instance.h"
#include "model/plans/plan.h"
#include "model/plans/plan_services.h"

namespace kuvo {

namespace {

std::string FormatScale(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.5g", value);
  return buffer;
}

std::string PlanNameOf(const TBasicProcessInstance& instance) {
  TPlan2* plan = instance.GetOwningPlan();
  return plan != nullptr ? plan->GetName() : std::string();
}

}  // namespace

TPlanEquationObject::TPlanEquationObject(TBasicProcessInstance& instance, TFlowBase* flow)
    : instance_(instance), flow_(flow) {
  Init(instance.GetScale());
  const bool allocating = instance.GetAllocationKey() != nullptr;
  if (allocating && flow == nullptr)
    instance.SetScale(0.0);
  else if (!allocating && !instance.IsFixed() && instance.GetScale() != 1.0)
    instance.SetScale(1.0);
  if (instance.IsFixed())
    SetKnown(true);
  else
    SetValue(1.0);
  if (allocating && flow != nullptr) {
    bool not_found = true;
    SetStartValue(instance.GetFlowAllocScale(flow, not_found));
    instance.SetFlowScale(flow, 1.0);
  }
  zero_coefficient_ = false;
}

void TPlanEquationObject::OnConflictingEquation(TEquation& row) {
  const std::string plan_name = PlanNameOf(instance_);
  auto* flow_instance = static_cast<TFlowInstance*>(row.GetTag());
  if (flow_instance == nullptr) return;
  if (IsTempCacheCalculating()) throw EBrokenFlowException(flow_instance->GetName(), plan_name);
  if (ReportBrokenFlows())
    ShowWarningMessage(PlanWarningText("Equation system not solvable!", plan_name,
                                       "Flow\"" + flow_instance->GetName() + "\" is broken."));
  flow_instance->SetBroken(true);
  row.Clear();
}

void TPlanEquationObject::OnUndetermined() {
  TEquationObject::OnUndetermined();
  SetValue(GetStartValue());
  if (instance_.GetReferencedObject() == nullptr) return;
  if (!ReportUndeterminedUnknowns()) {
    // Switched off, the report still leaves a trace in the message log.
    AppendToMessageLog("Plan \"" + PlanNameOf(instance_) + "\": the scale of process instance \"" +
                       instance_.GetDisplayName() + "\" is not determined and stays " + FormatScale(GetValue()) + ".");
    return;
  }
  if (zero_coefficient_) {
    SetValue(1.0);
    return;
  }
  ShowWarningMessage(PlanWarningText(
      "Equation system not completely specified! - Please fix or connect process instances or remove allocation.",
      PlanNameOf(instance_), "Scale of process \"" + instance_.GetDisplayName() + "\" is set to " +
                                 FormatScale(GetValue()) + "."));
}

bool TPlanEquationObject::ApplyValue() {
  const double value = GetValue();
  const bool changed = value != GetStartValue();
  if (instance_.GetAllocationKey() == nullptr) {
    if (value != instance_.GetScale()) instance_.SetScale(value);
  } else if (flow_ != nullptr) {
    instance_.SetFlowScale(flow_, value);
  }
  return changed;
}

}  // namespace kuvo
