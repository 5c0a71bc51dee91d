#include "model/plans/plan_services.h"

#include <atomic>

#include "model/cache/obj_cache.h"
#include "model/core/object_cache_interface.h"
#include "model/core/remembered_cast.h"

namespace kuvo {

namespace {

// The services over the caches of the process: the group filter is the
// process-wide TObjCache's (none over any other cache), calculation mode the
// process-wide temporary-object cache's. The cache keeps no plan listener.
class TCachePlanServices final : public IPlanCalculationServices {
 public:
  TGroupFilter* GetGroupFilter() override {
    auto* cache = RememberedCast<TObjCache>(GetObjectCache());
    return cache != nullptr ? cache->GetGroupFilter() : nullptr;
  }
  void SetGroupFilter(TGroupFilter* filter) override {
    if (auto* cache = dynamic_cast<TObjCache*>(GetObjectCache())) cache->SetGroupFilter(filter);
  }
  bool IsTempCacheCalculating() override {
    TTempObjCache& cache = GetTempObjCache();
    return cache.IsActive() && cache.RaiseBrokenFlows;
  }
  void NotifyPlanOutdated(TKuvoObject& plan) override {}
};

std::atomic<bool> report_undetermined{false};
std::atomic<bool> report_broken{false};

}  // namespace

TServiceSlot<IPlanCalculationServices>& PlanCalculationServicesSlot() {
  static TServiceSlot<IPlanCalculationServices> slot;
  return slot;
}

void RegisterPlanCalculationServices() {
  static TCachePlanServices services;
  if (PlanCalculationServicesSlot().Get() == nullptr) PlanCalculationServicesSlot().Register(&services);
}

TGroupFilter* CurrentGroupFilter() {
  IPlanCalculationServices* services = PlanCalculationServicesSlot().Get();
  return services != nullptr ? services->GetGroupFilter() : nullptr;
}

bool IsTempCacheCalculating() {
  IPlanCalculationServices* services = PlanCalculationServicesSlot().Get();
  return services != nullptr && services->IsTempCacheCalculating();
}

TGroupFilterSuspension::TGroupFilterSuspension() {
  IPlanCalculationServices* services = PlanCalculationServicesSlot().Get();
  if (services == nullptr) return;
  filter_ = services->GetGroupFilter();
  if (filter_ != nullptr) services->SetGroupFilter(nullptr);
}

TGroupFilterSuspension::~TGroupFilterSuspension() {
  if (filter_ == nullptr) return;
  if (IPlanCalculationServices* services = PlanCalculationServicesSlot().Get()) services->SetGroupFilter(filter_);
}

bool ReportUndeterminedUnknowns() { return report_undetermined.load(); }
void SetReportUndeterminedUnknowns(bool on) { report_undetermined.store(on); }
bool ReportBrokenFlows() { return report_broken.load(); }
void SetReportBrokenFlows(bool on) { report_broken.store(on); }

std::string PlanWarningText(const std::string& headline, const std::string& plan_name, const std::string& detail) {
  return headline + "\r\n" + "Plan" + ": " + plan_name + "\r\n" + detail;
}

}  // namespace kuvo
