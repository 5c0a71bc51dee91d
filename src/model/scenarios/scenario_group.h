// Scenario groups and their common base with the environment.
//
// TScenarioEnvironmentOrGroup keeps the scenarios of one list structurally
// parallel: when a scenario changes the structure of its settings, it calls
// the owner's Propagate... operation, which mirrors the change onto the
// sibling scenarios (under the environment's propagating flag, so that the
// mirrored changes are not mirrored again) and keeps the environment's global
// scenario holding every target the groups use.
//
// TScenarioGroup: a named set of alternative scenarios, one active, with a
// basic-settings scenario of its own. Group type 0 scenario group, 1
// sub-settings group, 2 the min/max group that stores the environment's
// special scenarios.
//
// Ownership: a group owns its basic-settings scenario and its scenarios. It
// belongs to one place of its environment (group list, sub-settings list or
// min/max slot); destroying it takes it out of that place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/scenarios/scenario.h"

namespace kuvo {

class TScenarioEnvironment;

inline constexpr uint8_t kScenarioGroupType = 0;
inline constexpr uint8_t kSubSettingsGroupType = 1;
inline constexpr uint8_t kMinMaxGroupType = 2;


using TScenarioList = std::vector<std::unique_ptr<TScenario>>;

class TScenarioEnvironmentOrGroup {
 public:
  TScenarioEnvironmentOrGroup() = default;
  virtual ~TScenarioEnvironmentOrGroup() = default;
  TScenarioEnvironmentOrGroup(const TScenarioEnvironmentOrGroup&) = delete;
  TScenarioEnvironmentOrGroup& operator=(const TScenarioEnvironmentOrGroup&) = delete;

  // The list whose scenarios are kept parallel to `scenario`; nil when it
  // has no siblings.
  virtual TScenarioList* GetScenarioList(const TScenario* scenario) = 0;
  virtual TScenario* GetGlobalScenario() const = 0;
  virtual TKuvoObject* GetBasicObject() const = 0;
  virtual void SetBasicObject(TKuvoObject* object) = 0;
  virtual std::string GetScenarioTag(const TScenario* scenario) const = 0;
  virtual void ReplaceObject(const TKuvoObject* old_object, TKuvoObject* new_object) {}
  // A scenario that is being freed (or deleted) takes itself out; the owner
  // hands back its ownership (nil when the owner did not own it).
  virtual std::unique_ptr<TScenario> RemoveScenario(TScenario* scenario) = 0;
  virtual void Clear() {}
  virtual bool SetActiveScenario(TScenario* scenario) = 0;
  virtual TScenarioEnvironment* GetEnvironment() const = 0;

  bool IsPropagating() const;
  void SetPropagating(bool value);

  void PropagateSettingAlias(TScenario& scenario, int32_t index, const std::string& alias);
  void PropagateSettingAdded(TScenario& scenario, const TScenarioSetting& setting);
  void PropagateSettingInserted(TScenario& scenario, int32_t index, const TScenarioSetting& setting);
  void PropagateSettingRemoved(TScenario& scenario, const TScenarioSetting& setting);
  void PropagateLevelChange(TScenario& scenario, int32_t index, int32_t delta);
  void PropagateSort(TScenario& scenario, uint8_t list_kind, const TSettingLess& less);

  // ---- Affected paths (scenario_apply.cpp) ----
  // Whether an object whose formulas use a global parameter (a flow's
  // conversion into a quantity) that the reference scenario sets lies on a
  // path that matches `path` in the comparison mode (`path` as the first
  // path of ComparePaths). The paths are gathered by one walk of the basic
  // object on first use and kept until ClearPathCaches.
  bool IsParameterPathAffected(const TKuvoPath& path, int32_t mode);
  bool IsQuantityPathAffected(const TKuvoPath& path, int32_t mode);
  void ClearPathCaches();

 protected:
  // The scenario whose settings the path caches follow.
  virtual TScenario* GetPathCacheReference() = 0;

 private:
  using TPathCache = std::vector<std::unique_ptr<TKuvoPath>>;
  void AddToGlobalIfMissing(const TScenarioSetting& setting);
  const TPathCache& PathCache(bool quantity);

  std::unique_ptr<TPathCache> FParameterPaths;
  std::unique_ptr<TPathCache> FQuantityPaths;
};

class TScenarioGroup : public TScenarioEnvironmentOrGroup {
 public:
  TScenarioGroup(TScenarioEnvironment* environment, std::string name);
  // A sub-settings group lets its scenarios drop their model references;
  // unless it is the min/max group, the environment takes it out of its
  // place; then its scenarios are freed.
  ~TScenarioGroup() override;

  // ---- Fields ----
  TScenarioEnvironment* Environment = nullptr;
  int32_t ActiveIndex = 0;
  int32_t Id = -1;
  uint8_t GroupType = kScenarioGroupType;
  std::string Name;
  TScenario& GlobalSettings() const { return *FGlobalSettings; }
  const TScenarioList& Scenarios() const { return FScenarios; }

  int32_t GetScenarioCount(bool enabled_only = false) const;
  // Nil out of range; while the environment is loading, "#temp#"
  // placeholders (kind 5) are appended up to a non-negative index.
  TScenario* GetScenario(int32_t index);
  TScenario* GetEnabledScenario(int32_t n) const;
  int32_t GetEnabledScenarioIndex(int32_t n) const;
  int32_t IndexOfScenario(const TScenario* scenario) const;
  TScenario* FindScenarioById(int32_t id) const;
  TScenario* GetActiveScenario();
  // Below 0 or above the count: -1; the count itself stays.
  void SetActiveIndex(int32_t index);
  void Activate();
  // A new scenario of that kind and name, with the settings of the first
  // scenario (values derived for its kind), appended.
  TScenario* AddScenario(const std::string& name, uint8_t kind);
  // Appends a scenario made elsewhere; the group becomes its owner.
  TScenario* AppendScenario(std::unique_ptr<TScenario> scenario);
  // Moves the scenario at `from` to the position `to` (both inside the list).
  void MoveScenario(int32_t from, int32_t to);
  // Puts `replacement` in the place of the basic-settings scenario; the old
  // one is freed.
  void ReplaceGlobalSettings(std::unique_ptr<TScenario> replacement);
  bool ContainsSetting(const TScenarioSetting& setting) const;
  void NormaliseSettings();
  void AlignSettings(int32_t index, int32_t reference_index);
  void FreeScenarios();
  void ReplaceScenarioReference(TScenario* old_scenario, TScenario* new_scenario);
  void ReplaceGroupReference(TScenarioGroup* old_group, TScenarioGroup* new_group);
  void ClearAppliedSettings();
  void InvalidatePathTargets();
  void RelinkPathRoots(const TKuvoObject* old_root, TKuvoObject* new_root);
  void PrefixPathRoots(const TKuvoObject* old_root, TKuvoObject* new_root);
  std::unique_ptr<TScenarioGroup> Clone(bool take_over_copies);
  void AssignFrom(TScenarioGroup& group, bool take_over_copies);
  // Lets every scenario give up a model copy it is merely bound to.
  void UnbindScenarios();

  // ---- Stored forms ----
  void WriteToStream(TKuvoFileStream& stream) const;
  // With a first line of a group already in the environment's sub-settings
  // list, the group keeps its scenarios and reads into them.
  void ReadFromStream(TKuvoFileStream& stream, const std::string& first_line);
  void WriteToJSON(TJSONObjectSOAdapter& adapter) const;
  std::unique_ptr<TJSONObjectSOAdapter> ToJSON() const;
  // Id, name and group type from the current row.
  void LoadFromDataSet(IDataSet& dataset);
  void EnsureId();
  // Edits or appends the row of Id inside the caller's transaction.
  void SaveToDataSet(TDatabaseInfoBase& database);

  // ---- The base's operations ----
  TScenarioList* GetScenarioList(const TScenario* scenario) override;
  TScenario* GetGlobalScenario() const override;
  TKuvoObject* GetBasicObject() const override;
  // Raises EKuvoException "Basic object of scenario group must not be set!".
  void SetBasicObject(TKuvoObject* object) override;
  std::string GetScenarioTag(const TScenario* scenario) const override;
  void ReplaceObject(const TKuvoObject* old_object, TKuvoObject* new_object) override;
  std::unique_ptr<TScenario> RemoveScenario(TScenario* scenario) override;
  void Clear() override;
  bool SetActiveScenario(TScenario* scenario) override;
  TScenarioEnvironment* GetEnvironment() const override { return Environment; }

  // ---- Applying (scenario_apply.cpp) ----
  // With no scenarios, whether the basic settings differ from the model;
  // else whether some enabled scenario does.
  bool HasPendingChanges();
  // The active scenario on the model itself, every other enabled scenario on
  // a model copy of its own; false when any application fell back.
  bool ApplyGroup(bool parameters_only);

 protected:
  TScenario* GetPathCacheReference() override { return GetActiveScenario(); }

 private:
  std::unique_ptr<TScenario> FGlobalSettings;
  TScenarioList FScenarios;
};

}  // namespace kuvo
