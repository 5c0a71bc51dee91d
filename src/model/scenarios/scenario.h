// TScenario: one named set of values for a model. Its settings name objects
// inside the basic object (a plan or a product model) by paths and carry a
// value each. A scenario belongs to an environment (its global scenario and
// the five special scenarios) or to a group (the group's basic settings and
// its alternatives); that owner mirrors structural changes of one scenario's
// settings onto its siblings.
//
// Lists: Settings (parameter, allocation, sub- and part settings and
// grouping rows, in display order), QuantitySettings (targets are flows),
// WeightingSettings (targets are weighting sets), AppliedSettings (copies of
// what was written where the model cannot be asked). The combined
// "any-index" order is Settings, then QuantitySettings, then
// WeightingSettings.
//
// Model copy. A scenario may work on a basic object of its own instead of its
// owner's: either a private clone it made or took over (CreateModelCopy,
// Assign), which it owns and frees, or an object a sub-setting merely binds
// it to (BindObject), which belongs to another scenario or to the model and
// is never freed here. Plans used as model copy count the scenario in their
// use counter either way.
//
// Ownership: the scenario owns its four lists and every setting in them, and
// an owned model copy. The owner and the objects the paths name are not
// owned. Threads: the thread that owns the model.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/core/sequence.h"
#include "model/scenarios/scenario_setting.h"

namespace kuvo {

class ICacheProductModel;
class TDatabaseInfoBase;
class TModelClass;
class TKuvoChangeDetailList;
class TScenarioEnvironmentOrGroup;
class TScenarioGroup;
class TQWSetting;
class TObjectSettingsCollection;

using TSettingList = std::vector<std::unique_ptr<TScenarioSetting>>;
// A comparison of two settings for SortSettings: true when a goes first.
using TSettingLess = std::function<bool(const TScenarioSetting&, const TScenarioSetting&)>;

// Scenario type markers (compared without regard to case).
inline constexpr std::string_view kGlobalMarker = "#global#";
inline constexpr std::string_view kScenarioMarker = "#scenario#";
inline constexpr std::string_view kSubMarker = "#sub#";
inline constexpr std::string_view kTempScenarioName = "#temp#";
// The special slots' markers, slot 0 to 4.
inline constexpr std::string_view kSpecialMarkers[5] = {"#min#", "#mindev#", "#maxdev#", "#max#", "#step#"};

// Setting list kinds of SortSettings: 3 quantity, 4 weighting, 7 and above
// none, any other the settings.
inline constexpr uint8_t kSortQuantityList = 3;
inline constexpr uint8_t kSortWeightingList = 4;
inline constexpr uint8_t kSortNoList = 7;

// The classes under which the id sequences of scenarios and scenario groups
// are registered (RegisterSequence).
const TModelClass* ScenarioClass();
const TModelClass* ScenarioGroupClass();

// The use counter of a plan (every other object has none).
void ChangePlanUseCount(TKuvoObject* object, int32_t delta);
int32_t GetPlanUseCount(const TKuvoObject* object);
// Frees a model copy; a plan copy first lets go of the plans it uses.
void FreeModelCopy(std::unique_ptr<TKuvoObject> copy);

// What AddSetting and InsertSetting did with a setting handed in: filed it
// (Filed, now owned by the scenario) or refused it (Refused, handed back to
// the caller). Exactly one of the two is set for a setting that was not nil.
struct TSettingFiling {
  TScenarioSetting* Filed = nullptr;
  std::unique_ptr<TScenarioSetting> Refused;
  explicit operator bool() const { return Filed != nullptr; }
};

class TScenario {
 public:
  // Default name: "New"; as basic settings, "DB object settings" under an
  // environment, "Basic settings (valid for all Scenarios)" under a group.
  // The owner is not told.
  TScenario(TScenarioEnvironmentOrGroup* owner, uint8_t kind, bool is_basic_settings);
  // The owner takes the scenario out (RemoveScenario); the model copy is
  // given up (freed only when owned and no other user of a plan copy is
  // left); the settings are freed.
  ~TScenario();
  TScenario(const TScenario&) = delete;
  TScenario& operator=(const TScenario&) = delete;

  // ---- Fields ----
  TScenarioEnvironmentOrGroup* Owner = nullptr;
  int32_t Id = -1;
  int32_t ProgressTotal = 0;
  int32_t ProgressPosition = 0;
  uint8_t Kind = kKindCopy;
  bool Enabled = true;
  bool Cancelled = false;
  int32_t GroupId = 0;
  int32_t SortOrder = 0;
  std::string ScenarioType;
  std::string Name;
  int32_t StreamNumber = 0;

  TScenarioEnvironment* GetEnvironment() const;
  TKuvoObject* GetBasicObject() const;
  bool IsBasicSettings() const;
  void AssignNewId();
  // The owner makes this scenario the active one; a model copy is given up.
  void Activate();

  // ---- Setting lists ----
  int32_t GetSettingCount() const { return static_cast<int32_t>(FSettings.size()); }
  TScenarioSetting* GetSetting(int32_t index) const;
  int32_t IndexOfSetting(const TScenarioSetting* setting) const;
  int32_t GetQuantitySettingCount() const { return static_cast<int32_t>(FQuantitySettings.size()); }
  TScenarioSetting* GetQuantitySetting(int32_t index) const;
  int32_t GetWeightingSettingCount() const { return static_cast<int32_t>(FWeightingSettings.size()); }
  TScenarioSetting* GetWeightingSetting(int32_t index) const;
  int32_t GetTotalSettingCount() const;
  TScenarioSetting* GetAnySetting(int32_t index) const;
  const TSettingList& AppliedSettings() const { return FAppliedSettings; }

  // Files the setting (quantity and weighting settings by their target) and
  // tells the owner. A quantity or weighting setting whose target is neither
  // is not filed: it comes back in the answer's Refused and stays the
  // caller's, alive, so that the caller can still name it; the scenario
  // never frees a setting it refuses.
  TSettingFiling AddSetting(std::unique_ptr<TScenarioSetting> setting, bool append_level, bool keep_id);
  TSettingFiling InsertSetting(int32_t index, std::unique_ptr<TScenarioSetting> setting);
  // Takes the setting out of its list, tells the owner and frees it.
  void RemoveSetting(TScenarioSetting* setting);
  void SetSetting(int32_t index, std::unique_ptr<TScenarioSetting> setting);
  // Takes the entry of Settings out without telling the owner.
  std::unique_ptr<TScenarioSetting> TakeSetting(int32_t index);
  void ClearSettings();
  void ClearAppliedSettings() { FAppliedSettings.clear(); }
  void SetSettingAlias(int32_t index, const std::string& alias);
  void ChangeLevel(int32_t index, int32_t delta);
  void NormalizeLevels();
  void SortSettings(uint8_t list_kind, const TSettingLess& less);
  TScenarioSetting* FindSetting(const TScenarioSetting& setting, int32_t hint_index) const;
  TScenarioSetting* FindAppliedSetting(const TScenarioSetting& setting) const;
  void AssignSettingId(TScenarioSetting& setting);
  void ResetSettingIdSequence();
  // 0 grouping row, 1 parameter, 2 allocation, 3 and 4 quantity, 5 sub-,
  // 6 part setting; other numbers raise ENotImplemented.
  static std::unique_ptr<TScenarioSetting> CreateSettingOfType(uint8_t settings_type);

  // ---- Model copy ----
  TKuvoObject* GetModelCopy() const { return FModelCopy; }
  bool OwnsModelCopy() const { return FOwnedCopy != nullptr; }
  // Works on `object` without owning it (nil or the owner's basic object:
  // none). A copy the scenario owned is given up (see ReleaseModelCopy).
  void BindObject(TKuvoObject* object);
  // Works on an owned clone of `source`.
  void CreateModelCopy(TKuvoObject* source);
  void MarkModelCopyOutdated();
  // Gives the current model copy up: unbinds it and frees it when owned and
  // no other user of a plan copy is left.
  void ReleaseModelCopy();
  // Gives the current model copy up like ReleaseModelCopy, but hands an
  // owned copy to the caller instead of freeing it (nil when the copy was
  // only bound or there was none). Scenarios bound to it are unbound.
  std::unique_ptr<TKuvoObject> DetachModelCopy();
  // Only while reading: the basic object for resolving paths, neither owned
  // nor counted.
  void SetReadingBasis(TKuvoObject* object);

  // ---- Copying and maintenance ----
  void Assign(TScenario& source, bool take_over_copy);
  TScenario* Clone(bool take_over_copy);
  void MergeSettingsFrom(const TScenario& source, uint8_t kind);
  void ReplaceReference(const TKuvoObject* old_object, TKuvoObject* new_object);
  void RelinkPathRoots(const TKuvoObject* old_root, TKuvoObject* new_root);
  void PrefixPathRoots(const TKuvoObject* old_root, TKuvoObject* new_root);
  void ReplaceSubSettingScenario(const TScenario* old_scenario, TScenario* new_scenario);
  void ReplaceSubSettingGroup(TScenarioGroup* old_group, TScenarioGroup* new_group);
  void InvalidatePathTargets();
  void ResolveSettingPaths(IPathObjectLookup* lookup, TKuvoObject* plan);
  void CollectSettingPathReferences(TRequiredReferenceList& collector, TKuvoObject* plan);
  // ---- Applying (scenario_apply.cpp) ----
  // Writes the settings into the basic object inside a batch of the
  // temporary-object cache and re-evaluates it. `settings` (copies, not
  // taken) stand in for the scenario's own collected settings. False when a
  // broken flow made the application fall back to the environment's global
  // scenario; other exceptions pass on.
  bool Apply(bool parameters_only, const TSettingList* settings);
  // Some setting (of `settings`, or of the collected ones), quantity or
  // weighting setting differs from the model.
  bool HasPendingChanges(const TSettingList* settings = nullptr);
  // Appends copies (kind 5, paths re-rooted onto this scenario's basic
  // object) of the parameter, allocation and part settings of `source`: its
  // group's basic settings first, the scenarios its sub-settings choose at
  // their places, and, for this scenario itself, the environment's global
  // settings whose targets the list does not set yet.
  void CollectSettings(TScenario* source, TSettingList& list, bool global_parameters_only);
  // Writes without the batch; true when something changed.
  bool ApplySettings(bool parameters_only, const TSettingList* settings);
  bool ApplyGlobalParameterSettings(TKuvoObject* filter, const TSettingList& settings);
  bool ApplyQuantitySettings(TKuvoObject* filter);
  bool ApplyWeightingSettings(TKuvoObject* filter);
  // Writes the settings of `source` (a list: taken and handed back; or a
  // collection: consumed) at `node` and below; `path` names the node (nil:
  // a path of the node alone).
  bool ApplyToObject(const TPathNode& node, bool parameters_only, TKuvoPath* path, bool whole_tree,
                     TSettingList* source_list, TObjectSettingsCollection* source_collection);
  void StepProgress();
  // Whether objects at or below `path` use a global parameter / flow that
  // the owner's reference scenario sets (true without owner).
  bool IsParameterPathAffected(const TKuvoPath& path);
  bool IsQuantityPathAffected(const TKuvoPath& path);

  // ---- Stored forms ----
  void WriteToStream(TKuvoFileStream& stream) const;
  void ReadFromStream(TKuvoFileStream& stream, const std::string& first_line);
  void WriteToJSON(TJSONObjectSOAdapter& adapter) const;
  std::unique_ptr<TJSONObjectSOAdapter> ToJSON() const;

 private:
  TSettingList& ListFor(const TScenarioSetting& setting);
  const TSettingList* FindListOf(const TScenarioSetting& setting) const;
  void ForEachSetting(const std::function<void(TScenarioSetting&)>& action);
  // Leaves the model copy without telling the settings; an owned copy is
  // handed back (TakeModelCopy) or freed (DropModelCopy).
  std::unique_ptr<TKuvoObject> TakeModelCopy();
  void DropModelCopy();
  // The model copy the scenario works on (owned or bound); nil without one
  // and while it only reads on the owner's basic object.
  TKuvoObject* BoundModelCopy() const;
  // Steps 2 to 5 of Apply on `basic`: states, kept plans, re-evaluation.
  void RenewAfterApply(TKuvoObject* basic);
  // The copy of `setting` that this scenario applies.
  std::unique_ptr<TScenarioSetting> WorkingCopy(const TScenarioSetting& setting, const TScenario& source) const;

  TSettingList FSettings;
  TSettingList FQuantitySettings;
  TSettingList FWeightingSettings;
  TSettingList FAppliedSettings;
  ISequencePtr FSettingIdSequence;
  TKuvoObject* FModelCopy = nullptr;
  std::unique_ptr<TKuvoObject> FOwnedCopy;  // set exactly when the copy is owned
  bool FCountsCopy = false;  // the copy counts this scenario in its use counter
  bool FCollecting = false;  // CollectSettings runs on this scenario as a source (stops sub-setting cycles)
  // The product models whose parts or module links the running apply
  // changed, in the order it reached them.
  std::vector<ICacheProductModel*> FReachedProductModels;
  // The running apply gave a global parameter another value or applied
  // flow conversions: every module of the renewed product models may
  // depend on it.
  bool FWideChange = false;
  // The running apply wrote into something other than a product model's
  // parts, items and module links (a process, a plan, an instance, a
  // weighting): the renewed product models outdate every chain's plan, not
  // only those of the chains it changed.
  bool FOutsideChange = false;
};

}  // namespace kuvo
