// The two thin links of the model-object chain between the owned objects and
// the parametrised objects:
//   TScenarioKuvoObject   adds the scenario environments to the change
//                         comparison of plans, processes and product models;
//   TScaleableKuvoObject  adds RescaleUnit, through which stored numbers follow
//                         a unit of measure that is rescaled.
// Neither has fields of its own.
//
// Scenario environments belong to the scenarios, which lie above the model
// core: the scenarios register an IScenarioComparison (ScenarioComparisonSlot)
// through which the comparison asks whether an object has an environment and
// lets one environment compare itself with another. Without a registration no
// object has an environment.
//
// Threads: as every model object, one thread at a time.
#pragma once

#include <cstdint>

#include "foundation/service_slot.h"
#include "model/core/owned_object.h"

namespace kuvo {

class TKuvoChangeReport;

// What the change comparison needs of the scenarios.
class IScenarioComparison {
 public:
  // Whether the object has a scenario environment.
  virtual bool HasScenarioEnvironment(const TKuvoObject& object) = 0;
  // Adds to the report, as detail lines, how the environment of
  // `new_version` differs from that of `old_version`; both have one.
  virtual void CompareScenarioEnvironments(const TKuvoObject& old_version, const TKuvoObject& new_version,
                                           TKuvoChangeReport& report) = 0;

 protected:
  virtual ~IScenarioComparison() = default;
};

// The registration point; the slot does not own the implementation.
TServiceSlot<IScenarioComparison>& ScenarioComparisonSlot();

class TScenarioKuvoObject : public TOwnedKuvoObject {
 public:
  // The inherited comparison; then, for plans, processes and product models
  // whose report does not yet say that the data changed, the scenario
  // environments: exactly one of the two objects having one is a data
  // change; when both have one, the environments add their differences as
  // detail lines, and any line they add is a data change.
  void CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const override;
};

class TScaleableKuvoObject : public TScenarioKuvoObject {
 public:
  // Adapts the stored numbers to a unit group (`unit`) rescaled by `factor`;
  // answers whether anything changed. The base changes nothing (false);
  // quantities, flows, weightings and allocation keys rescale their factors.
  virtual bool RescaleUnit(TKuvoObject* unit, double factor) { return false; }
};

}  // namespace kuvo
