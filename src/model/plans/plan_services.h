// What plan calculation needs of the caches above it, and the process-wide
// switches that govern how plans report trouble.
//
// The object cache may hold a group filter while a grouped evaluation runs,
// and the temporary-object cache may be calculating; both live in
// model/cache, above the plans. The plans reach them through
// IPlanCalculationServices, registered in PlanCalculationServicesSlot() by
// the cache layer (or a test). Without a registration plans calculate as if
// there were no filter and no temporary-object calculation.
//
// Whoever takes the group filter out of the cache for the length of a call
// does it through TGroupFilterSuspension, which puts it back on every path,
// exceptions included.
//
// Threads: the model's one thread.
#pragma once

#include <string>

#include "foundation/service_slot.h"
#include "model/cache/temp_obj_cache.h"

namespace kuvo {

class TGroupFilter;
class TKuvoObject;

// A contradicting flow instance raises EBrokenFlowException
// (temp_obj_cache.h) while the temporary-object cache calculates: the
// calculation stops there.

class IPlanCalculationServices {
 public:
  // The object cache's group filter; nil when none is set. Owned by the cache.
  virtual TGroupFilter* GetGroupFilter() = 0;
  // Installs a filter (nil: none); the cache does not take ownership.
  virtual void SetGroupFilter(TGroupFilter* filter) = 0;
  // Whether the temporary-object cache keeps temporary objects (calculation
  // mode) and its broken-flow switch is on.
  virtual bool IsTempCacheCalculating() = 0;
  // The object cache's plan listener is told that the plan's instances are
  // marked outdated; what it does is the cache's.
  virtual void NotifyPlanOutdated(TKuvoObject& plan) = 0;

 protected:
  virtual ~IPlanCalculationServices() = default;
};

TServiceSlot<IPlanCalculationServices>& PlanCalculationServicesSlot();
// Registers the services over the process-wide caches (TObjCache's group
// filter, the temporary-object cache's calculation mode) unless some are
// registered already. RegisterPlanClasses calls it.
void RegisterPlanCalculationServices();

// The registered filter; nil without services or filter.
TGroupFilter* CurrentGroupFilter();
// Whether a group filter is set.
inline bool HasGroupFilter() { return CurrentGroupFilter() != nullptr; }
bool IsTempCacheCalculating();

// Takes the object cache's group filter out while it lives and puts it back
// when it ends, also when an exception passes. Nothing without a filter.
class TGroupFilterSuspension {
 public:
  TGroupFilterSuspension();
  ~TGroupFilterSuspension();
  TGroupFilterSuspension(const TGroupFilterSuspension&) = delete;
  TGroupFilterSuspension& operator=(const TGroupFilterSuspension&) = delete;
  // Whether a filter was taken out.
  bool Suspended() const { return filter_ != nullptr; }

 private:
  TGroupFilter* filter_ = nullptr;
};

// Process-wide report switches of plans, both off at start-up. The cache
// set-up of the application controller switches broken-flow reports on.
bool ReportUndeterminedUnknowns();
void SetReportUndeterminedUnknowns(bool on);
bool ReportBrokenFlows();
void SetReportBrokenFlows(bool on);

// The lines of a plan's warning: headline, "Plan: " + name, detail, joined
// by CR LF.
std::string PlanWarningText(const std::string& headline, const std::string& plan_name, const std::string& detail);

}  // namespace kuvo
