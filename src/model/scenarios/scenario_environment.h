// TScenarioEnvironment: all scenario data of one basic object (a plan or a
// product model): the global scenario (the model's own values of every
// target a group uses), five special scenarios ("#min#", "#mindev#",
// "#maxdev#", "#max#", "#step#"), the scenario groups with one active, the
// sub-settings groups and the min/max group ("#minmaxgroup#") under which the
// special scenarios are stored.
//
// The current scenario is the global scenario in global mode (a new
// environment starts in it), else the active group's active scenario.
//
// Group lookup by name follows one rule everywhere: names are the same
// whatever their letter case (FindGroupByName, FindSubSettingsGroupByName).
//
// Stored forms: the model text stream (WriteToStream / ReadFromStream; a
// read environment is not stored yet, all its ids are -1), JSON, and the
// database rows of its groups and scenarios (scenario_store.cpp).
//
// Ownership: the environment owns its scenarios and groups. The basic object
// is not owned; a plan counts the environment in its use counter. Events are
// called with their context first; unassigned ones are skipped.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/scenarios/scenario_group.h"

namespace kuvo {

class TDatabaseInfoBase;

inline constexpr std::string_view kMinMaxGroupName = "#minmaxgroup#";
inline constexpr int32_t kSpecialSlotCount = 5;
inline constexpr int32_t kMinSlot = 0;
inline constexpr int32_t kMaxSlot = 3;
inline constexpr int32_t kStepSlot = 4;

// The kind of the special scenario of a slot: minimum values and deviations
// 1, maximum values and deviations 2, step 5.
constexpr uint8_t SpecialScenarioKind(int32_t slot) {
  return slot <= 1 ? kKindMinusDeviation : slot <= 3 ? kKindPlusDeviation : kKindCopy;
}

using TGroupList = std::vector<std::unique_ptr<TScenarioGroup>>;

class TScenarioEnvironment : public TScenarioEnvironmentOrGroup {
 public:
  explicit TScenarioEnvironment(TKuvoObject* basic_object);
  ~TScenarioEnvironment() override;

  // ---- Fields ----
  int32_t ActiveGroupIndex = 0;
  bool GlobalMode = true;
  bool Propagating = false;
  bool Loading = false;
  std::function<void(TKuvoObject*)> OnObjectReleased;
  std::function<void(TScenarioEnvironment&)> OnChange;
  // Progress of an application in thousandths (0..1000); setting `cancel`
  // asks the running application to stop.
  std::function<void(TScenario&, uint32_t, bool&)> OnProgress;

  TScenario& GlobalScenario() const { return *FGlobalScenario; }
  TScenarioGroup& MinMaxGroup() const { return *FMinMaxGroup; }
  // Nil only while the environment is being destroyed.
  TScenarioGroup* GetMinMaxGroupPtr() const { return FMinMaxGroup.get(); }
  const TGroupList& Groups() const { return FGroups; }
  const TGroupList& SubSettingsGroups() const { return FSubSettingsGroups; }

  std::unique_ptr<TScenarioEnvironment> Clone();
  void Assign(TScenarioEnvironment& other, bool take_over_copies);

  // ---- Groups ----
  int32_t AddGroup(std::unique_ptr<TScenarioGroup> group);
  TScenarioGroup* AddNewGroup(const std::string& name);
  int32_t AddSubSettingsGroup(std::unique_ptr<TScenarioGroup> group);
  TScenarioGroup* AddNewSubSettingsGroup(const std::string& name);
  void SetMinMaxGroup(std::unique_ptr<TScenarioGroup> group);
  TScenarioGroup* GetGroup(int32_t index) const;
  TScenarioGroup* GetSubSettingsGroup(int32_t index) const;
  int32_t GetGroupCount() const { return static_cast<int32_t>(FGroups.size()); }
  int32_t GetSubSettingsGroupCount() const { return static_cast<int32_t>(FSubSettingsGroups.size()); }
  int32_t IndexOfSubSettingsGroup(const TScenarioGroup* group) const;
  // "#sub#" + name looks among the sub-settings groups, any other name among
  // the groups, both without regard to case; a missing group is created
  // when `create`.
  TScenarioGroup* FindGroupByName(const std::string& name, bool create);
  TScenarioGroup* FindSubSettingsGroupByName(const std::string& name) const;
  TScenarioGroup* FindGroupById(int32_t id) const;
  // Takes the group out of its place (also when it is in none) and hands
  // back its ownership (nil when it was in no list).
  std::unique_ptr<TScenarioGroup> RemoveGroup(TScenarioGroup* group);

  // ---- Special scenarios ----
  TScenario* GetSpecialScenario(int32_t slot) const;
  TScenario* EnsureSpecialScenario(int32_t slot);
  int32_t SpecialSlotOf(const TScenario* scenario) const;
  // Puts `scenario` into the slot; the previous one is freed.
  void SetSpecialScenario(int32_t slot, std::unique_ptr<TScenario> scenario);

  // ---- Current scenario ----
  void SetActiveGroup(TScenarioGroup* group);
  TScenarioGroup* GetActiveGroup() const { return GetGroup(ActiveGroupIndex); }
  TScenario* GetCurrentScenario();

  // ---- Settings across the environment ----
  bool ContainsSetting(const TScenarioSetting& setting) const;
  void RemoveFromGlobalIfUnused(const TScenarioSetting& setting);
  bool ContainsScenarioId(int32_t id) const;
  // The minimum (slot 0), maximum (slot 3) or step (slot 4) of a setting.
  double GetSettingLimit(const TScenarioSetting& setting, int32_t slot, bool& unset) const;
  void ReplaceGroupReference(TScenarioGroup* old_group, TScenarioGroup* new_group);
  void ReplaceScenarioReference(TScenario* old_scenario, TScenario* new_scenario);
  void NotifyObjectReleased(TKuvoObject* object);
  // Every scenario merely bound to `copy` gives it up (before it is freed).
  void UnbindEverywhere(const TKuvoObject* copy);
  void NormaliseAllSettings();
  void ResetIds();
  void PrepareForSave();
  void ClearAppliedSettings();

  // ---- Applying ----
  // Brings the model to the state of the current scenario (or, in
  // whole-group mode, every enabled scenario of the active group side by
  // side). `settings`, when given, are the copies to write instead of the
  // scenario's own. False when the application fell back to the global
  // scenario after a broken flow.
  bool ApplyScenarios(bool whole_group, bool parameters_only, const TSettingList* settings);
  // Mode 0: the current scenario has pending changes (or there is none);
  // mode 1: the global scenario / the active group has; other modes: false.
  bool NeedsApply(int32_t mode, const TSettingList* settings);
  // Every scenario gives up its model copy (owned copies are freed, bound
  // ones only unbound); path targets are forgotten; OnChange.
  void ReleaseScenarioModels();
  void InvalidatePathTargets();
  void ResolveSettingPaths(IPathObjectLookup* lookup, TKuvoObject* plan);
  void CollectSettingPathReferences(TRequiredReferenceList& collector, TKuvoObject* plan);
  void RelinkPathRoots(const TKuvoObject* old_root, TKuvoObject* new_root);
  void PrefixPathRoots(const TKuvoObject* old_root, TKuvoObject* new_root);

  // ---- Stored forms ----
  void WriteToStream(TKuvoFileStream& stream);
  void ReadFromStream(TKuvoFileStream& stream);
  void WriteToJSON(TJSONObjectSOAdapter& adapter) const;
  std::unique_ptr<TJSONObjectSOAdapter> ToJSON() const;
  // Inside the caller's transaction.
  void SaveToDB(TDatabaseInfoBase& database);
  // In a transaction of its own; the environment is empty afterwards.
  void DeleteFromDB(TDatabaseInfoBase& database);
  void DeleteRemovedFromDB(const TScenarioEnvironment* other, TDatabaseInfoBase& database);

  // ---- The base's operations ----
  TScenarioList* GetScenarioList(const TScenario* scenario) override;
  TScenario* GetGlobalScenario() const override { return FGlobalScenario.get(); }
  TKuvoObject* GetBasicObject() const override { return FBasicObject; }
  void SetBasicObject(TKuvoObject* object) override;
  std::string GetScenarioTag(const TScenario* scenario) const override;
  void ReplaceObject(const TKuvoObject* old_object, TKuvoObject* new_object) override;
  std::unique_ptr<TScenario> RemoveScenario(TScenario* scenario) override;
  void Clear() override;
  bool SetActiveScenario(TScenario* scenario) override;
  TScenarioEnvironment* GetEnvironment() const override { return const_cast<TScenarioEnvironment*>(this); }

  // Every scenario of the environment: global, special, groups' basic
  // settings and scenarios, sub-settings groups' basic settings and
  // scenarios, the min/max group's.
  void ForEachScenario(const std::function<void(TScenario&)>& action);

 protected:
  TScenario* GetPathCacheReference() override { return FGlobalScenario.get(); }

 private:
  void NewGlobalScenario();

  TKuvoObject* FBasicObject = nullptr;
  std::unique_ptr<TScenario> FGlobalScenario;
  std::array<std::unique_ptr<TScenario>, kSpecialSlotCount> FSpecial;
  TGroupList FGroups;
  TGroupList FSubSettingsGroups;
  std::unique_ptr<TScenarioGroup> FMinMaxGroup;
};

}  // namespace kuvo
