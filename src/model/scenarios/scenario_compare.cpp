// The change comparison of scenarios, groups and environments: detail lines
// in the change report's list, one section per scenario, group and
// environment (a section without lines leaves no trace).
#include "foundation/collation.h"
#include "model/core/change_detail.h"
#include "model/core/change_report.h"
#include "model/core/scenario_object.h"
#include "model/scenarios/scenario_cache.h"

namespace kuvo {

namespace {

constexpr const char* kNotPresent = "not present";

std::string ScenarioCaption(const TScenario& scenario) {
  const std::pair<std::string_view, const char*> captions[] = {{"#min#", "Minimum value"},
                                                               {"#max#", "Maximum value"},
                                                               {"#step#", "Step value"},
                                                               {"#mindev#", "Minimum deviation"},
                                                               {"#maxdev#", "Maximum deviation"}};
  for (const auto& [marker, caption] : captions)
    if (SameText(scenario.ScenarioType, marker)) return caption;
  return "Scenario: " + scenario.Name;
}

// Pairs the entries of two lists by `matches`; compares pairs and reports
// the unpaired ones under `caption` + name.
template <class T, class Match, class Compare, class Name>
void ComparePaired(const std::vector<T*>& own, const std::vector<T*>& other, Match matches, Compare compare,
                   Name name, const std::string& caption, TKuvoChangeDetailList& details) {
  std::vector<bool> paired(other.size(), false);
  for (T* mine : own) {
    bool found = false;
    for (size_t k = 0; k < other.size() && !found; ++k) {
      if (paired[k] || !matches(*mine, *other[k])) continue;
      paired[k] = found = true;
      compare(*mine, *other[k]);
    }
    if (!found) details.AddDetail(caption + name(*mine), name(*mine), kNotPresent);
  }
  for (size_t k = 0; k < other.size(); ++k)
    if (!paired[k]) details.AddDetail(caption + name(*other[k]), kNotPresent, name(*other[k]));
}

template <class T>
std::vector<T*> Pointers(const std::vector<std::unique_ptr<T>>& list) {
  std::vector<T*> pointers;
  for (const auto& entry : list) pointers.push_back(entry.get());
  return pointers;
}

bool SameIdOrName(int32_t a_id, const std::string& a_name, int32_t b_id, const std::string& b_name) {
  if (a_id != -1 && b_id != -1) return a_id == b_id;
  return SameText(a_name, b_name);
}

class TScenarioComparison : public IScenarioComparison {
 public:
  bool HasScenarioEnvironment(const TKuvoObject& object) override {
    return GetScenarioEnvironment(const_cast<TKuvoObject*>(&object)) != nullptr;
  }
  void CompareScenarioEnvironments(const TKuvoObject& old_version, const TKuvoObject& new_version,
                                   TKuvoChangeReport& report) override {
    TScenarioEnvironment* own = GetScenarioEnvironment(const_cast<TKuvoObject*>(&old_version));
    TScenarioEnvironment* other = GetScenarioEnvironment(const_cast<TKuvoObject*>(&new_version));
    if (own != nullptr && other != nullptr) CompareEnvironments(*own, *other, report.GetDetails());
  }
};

}  // namespace

void CompareScenarios(TScenario& own, TScenario& other, TKuvoChangeDetailList& details) {
  details.BeginSection(ScenarioCaption(own));
  if (own.Name != other.Name) details.AddDetail("Name", own.Name, other.Name);
  if (own.Enabled != other.Enabled)
    details.AddDetail("Enabled", own.Enabled ? "True" : "False", other.Enabled ? "True" : "False");
  std::vector<TScenarioSetting*> mine, theirs;
  for (int32_t i = 0; i < own.GetTotalSettingCount(); ++i) mine.push_back(own.GetAnySetting(i));
  for (int32_t i = 0; i < other.GetTotalSettingCount(); ++i) theirs.push_back(other.GetAnySetting(i));
  bool order_changed = false;
  ComparePaired(
      mine, theirs, [](const TScenarioSetting& a, const TScenarioSetting& b) { return a.Id == b.Id; },
      [&](TScenarioSetting& a, TScenarioSetting& b) { a.CompareTo(b, details, order_changed); },
      [](const TScenarioSetting& s) { return s.GetAlias(); }, "Scenario setting: ", details);
  if (order_changed) details.AddDetail("Settings sort order changed", {}, {});
  details.EndSection();
}

void CompareGroups(TScenarioGroup& own, TScenarioGroup& other, TKuvoChangeDetailList& details) {
  details.BeginSection("Scenario group: " + own.Name);
  if (!SameText(own.Name, other.Name)) details.AddDetail("Name", own.Name, other.Name);
  CompareScenarios(own.GlobalSettings(), other.GlobalSettings(), details);
  ComparePaired(
      Pointers(own.Scenarios()), Pointers(other.Scenarios()),
      [](const TScenario& a, const TScenario& b) { return SameIdOrName(a.Id, a.Name, b.Id, b.Name); },
      [&](TScenario& a, TScenario& b) { CompareScenarios(a, b, details); },
      [](const TScenario& s) { return s.Name; }, "Scenario: ", details);
  details.EndSection();
}

void CompareEnvironments(TScenarioEnvironment& own, TScenarioEnvironment& other, TKuvoChangeDetailList& details) {
  details.BeginSection("Scenarios");
  TScenarioGroup* own_active = own.GetActiveGroup();
  TScenarioGroup* other_active = other.GetActiveGroup();
  if (own_active != nullptr && other_active != nullptr && !SameText(own_active->Name, other_active->Name))
    details.AddDetail("Active scenario group", own_active->Name, other_active->Name);
  for (int32_t slot = 0; slot < kSpecialSlotCount; ++slot)
    if (own.GetSpecialScenario(slot) != nullptr && other.GetSpecialScenario(slot) != nullptr)
      CompareScenarios(*own.GetSpecialScenario(slot), *other.GetSpecialScenario(slot), details);
  const auto group_matches = [](const TScenarioGroup& a, const TScenarioGroup& b) {
    return SameIdOrName(a.Id, a.Name, b.Id, b.Name);
  };
  const auto compare = [&](TScenarioGroup& a, TScenarioGroup& b) { CompareGroups(a, b, details); };
  const auto name = [](const TScenarioGroup& group) { return group.Name; };
  ComparePaired(Pointers(own.Groups()), Pointers(other.Groups()), group_matches, compare, name, "Scenario group: ",
                details);
  ComparePaired(Pointers(own.SubSettingsGroups()), Pointers(other.SubSettingsGroups()), group_matches, compare, name,
                "Subset: ", details);
  details.EndSection();
}

void RegisterScenarioComparison() {
  static TScenarioComparison comparison;
  ScenarioComparisonSlot().Register(&comparison);
}

}  // namespace kuvo
