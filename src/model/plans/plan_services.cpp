#include "model/plans/plan_services.h"

#include <atomic>

namespace kuvo {

namespace {

std::atomic<bool> report_undetermined{false};
std::atomic<bool> report_broken{false};

}  // namespace

TServiceSlot<IPlanCalculationServices>& PlanCalculationServicesSlot() {
  static TServiceSlot<IPlanCalculationServices> slot;
  return slot;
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
