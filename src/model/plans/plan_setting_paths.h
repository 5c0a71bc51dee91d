// The scenario settings of a plan name objects inside it by paths; the
// scenarios live in a library above the plans. When a plan resolves its
// references from another cache, or collects the references it needs, it
// hands the same request on to the settings of its scenario environment
// through this service, which the scenario layer registers. Without a
// registration plans have no setting paths to look after.
//
// Threads: the thread that owns the plan.
#pragma once

#include "foundation/service_slot.h"
#include "model/core/model_interfaces.h"

namespace kuvo {

class TKuvoObject;
class TRequiredReferenceList;

class IPlanSettingPaths {
 public:
  // The setting paths of the plan's environment are read again below the
  // plan, each object taken from `resolver` in place of the object cache.
  virtual void ResolveSettingPaths(TKuvoObject& plan, const TReferenceResolver& resolver) = 0;
  // The objects the setting paths of the plan's environment name.
  virtual void CollectSettingPathReferences(TKuvoObject& plan, TRequiredReferenceList& list) = 0;

 protected:
  virtual ~IPlanSettingPaths() = default;
};

// The registration point; the slot does not own the service.
inline TServiceSlot<IPlanSettingPaths>& PlanSettingPathsSlot() {
  static TServiceSlot<IPlanSettingPaths> slot;
  return slot;
}

}  // namespace kuvo
