// What the object cache asks of model classes while it saves objects and
// propagates their changes (object_cache_save.cpp). The classes that live
// above the cache (flows, quantities, processes, plans) implement these;
// the cache reaches them by dynamic_cast and skips what an object does not
// implement.
//
// Every call runs on the thread that owns the cache, inside the store
// transaction of the save. Nothing here owns any object.
#pragma once

#include <cstdint>

namespace kuvo {

class TKuvoChangeReport;
class TKuvoObject;

// Flows and quantities: their conversions and flow costs, which a save keeps
// consistent on both sides.
class ISaveParticipant {
 public:
  // The first step of a save, on the edited object: a flow whose flow cost
  // is empty drops it.
  virtual void PrepareSave() = 0;
  // On the cached instance, right after it took the edit: a quantity hands
  // each conversion whose flow does not hold it, and whose flow is not among
  // the report's changed references, to that flow.
  virtual void AfterAssign(const TKuvoChangeReport& report) = 0;
  // On the cached instance after an edit or a new object reached the cache:
  // a quantity hands every conversion to the flow that lacks it (the cost
  // quantity also puts the factor into a flow cost whose value differs); a
  // flow becomes a reference flow of its reference quantity and hands each
  // conversion to the quantity that lacks it.
  virtual void ReconcileAfterSave(bool is_cost_quantity) = 0;

 protected:
  virtual ~ISaveParticipant() = default;
};

// Processes: the dynamic flow type; a save that changes it propagates.
class IDynamicFlowTypeSource {
 public:
  virtual int32_t GetDynamicFlowType() const = 0;

 protected:
  virtual ~IDynamicFlowTypeSource() = default;
};

// Plans as the propagation and the update pass see them.
class IPlanPropagation {
 public:
  // Whether some process instance is not yet outdated (its two calculation
  // states are not both 1).
  virtual bool HasCurrentInstances() const = 0;
  // Marks the plan's process instances outdated, recursing into sub-plans.
  virtual void MarkInstancesOutdated() = 0;
  // This plan is `plan`, or reaches it through its process instances and
  // their sub-plans.
  virtual bool UsesPlan(const TKuvoObject* plan) const = 0;

 protected:
  virtual ~IPlanPropagation() = default;
};

}  // namespace kuvo
