#include "model/core/scenario_object.h"

#include "model/core/change_report.h"

namespace kuvo {

TServiceSlot<IScenarioComparison>& ScenarioComparisonSlot() {
  static TServiceSlot<IScenarioComparison> slot;
  return slot;
}

void TScenarioKuvoObject::CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const {
  TOwnedKuvoObject::CompareTo(other, report);
  const int32_t kind = GetSTypeId();
  const bool has_scenarios = kind == Ord(TObjectType::Plan) || kind == Ord(TObjectType::Process) ||
                             kind == Ord(TObjectType::ProductModel);
  if (!has_scenarios || report.FDataChanged) return;
  IScenarioComparison* scenarios = ScenarioComparisonSlot().Get();
  if (scenarios == nullptr) return;

  const bool mine = scenarios->HasScenarioEnvironment(*this);
  const bool theirs = scenarios->HasScenarioEnvironment(other);
  if (mine != theirs) {
    report.FDataChanged = true;
  } else if (mine) {
    // Only the lines of the environments count, not those of a rename.
    const int32_t lines_before = report.GetDetails().Count();
    scenarios->CompareScenarioEnvironments(*this, other, report);
    if (report.GetDetails().Count() > lines_before) report.FDataChanged = true;
  }
  if (report.HasChanges()) report.FChangedObject = const_cast<TScenarioKuvoObject*>(this);
}

}  // namespace kuvo
