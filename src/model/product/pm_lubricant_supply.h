// Building the plan of a part's module chain on a plan control that is never
// shown: one module of the chain as a process-instance box joined to the
// next box, and the boxes that supply a chain's unsupplied inputs through
// the model's lubricant mappings.
//
// Boxes and arrows belong to the plan control; the instances and flow
// instances they create belong to the plan the control shows. Threads: the
// model's thread.
#pragma once

#include <cstdint>

namespace kuvo {

class TFlowBase;
class TFlussInstanz;
class TKuvoObject;
class TPMPart;
class TPlan;
class TProductModel;
class TProzessInstanz;

// Step left to right between supplying boxes, and the row width after
// which the next row starts further down.
inline constexpr int32_t kSupplyBoxStartX = 25;
inline constexpr int32_t kSupplyBoxStartY = 220;
inline constexpr int32_t kSupplyBoxStepX = 200;
inline constexpr int32_t kSupplyBoxStepY = 120;
inline constexpr int32_t kSupplyRowEndX = 2500;
// The colour of an arrow that brings a mapped lubricant (olive).
inline constexpr int32_t kLubricantSupplyColor = 32896;

// Boxes of chains are added by AddChainInstance (pm_module_plans.h).

// The last arrow of the control that carries `flow` and has the box's
// instance attached as sink (`as_sink`) or source; nil when none.
TFlussInstanz* FindFlowInstanceBox(TPlan& plan_control, const TProzessInstanz* box, const TFlowBase* flow,
                                   bool as_sink);

// Every box of the control gets a supplying box for each input that no
// arrow brings and that a lubricant mapping of the model supplies at the
// part's site or nation; boxes that need the same flow share one supplier.
// `excluded_flow` is not supplied at `box`.
void AddLubricantSupply(const TProductModel& model, TPlan& plan_control, const TPMPart& part,
                        const TProzessInstanz* box, const TFlowBase* excluded_flow);

}  // namespace kuvo
