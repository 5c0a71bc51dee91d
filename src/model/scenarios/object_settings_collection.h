// TObjectSettingsCollection: the settings of a scenario application sorted
// by what they set, so that the walk down the model can hand each object
// only the settings that name it or something below it. Four lists:
// allocation settings, parameter settings of anything but a global
// parameter, global-parameter settings, and part settings. Other settings
// (sub-settings, quantity and weighting settings, grouping rows) are not
// taken.
//
// ExtractByPath moves the allocation, parameter and part settings that match
// a path into a new collection (in reverse order); the global-parameter
// settings are shared with it: every extracted collection lists them, while
// the collection that received them keeps owning them.
//
// Ownership: a collection owns its allocation, parameter and part settings;
// it owns its global-parameter settings only when they were filed into it
// (Add, the constructor), not when they were shared by ExtractByPath. Shared
// settings must outlive the collections that borrow them.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "model/scenarios/scenario.h"
#include "model/scenarios/sub_settings.h"

namespace kuvo {

class TObjectSettingsCollection {
 public:
  TObjectSettingsCollection() = default;
  // Files every setting of `list` (Add); the list is left empty, and the
  // settings that are not taken are freed.
  explicit TObjectSettingsCollection(TSettingList* list);
  ~TObjectSettingsCollection();
  TObjectSettingsCollection(const TObjectSettingsCollection&) = delete;
  TObjectSettingsCollection& operator=(const TObjectSettingsCollection&) = delete;

  // Files the setting by its class; a setting that is not taken is handed
  // back to the caller (nil when it was taken).
  std::unique_ptr<TScenarioSetting> Add(std::unique_ptr<TScenarioSetting> setting);

  int32_t AllocationCount() const { return static_cast<int32_t>(FAllocations.size()); }
  int32_t ParameterCount() const { return static_cast<int32_t>(FParameters.size()); }
  int32_t GlobalParameterCount() const { return static_cast<int32_t>(FGlobals.size()); }
  int32_t PartCount() const { return static_cast<int32_t>(FParts.size()); }
  int32_t Count() const { return AllocationCount() + ParameterCount() + GlobalParameterCount() + PartCount(); }

  // Nil out of range.
  TAllocSetting* GetAllocationSetting(int32_t index) const;
  TParameterSetting* GetParameterSetting(int32_t index) const;
  TParameterSetting* GetGlobalParameterSetting(int32_t index) const;
  TPMPartSetting* GetPartSetting(int32_t index) const;

  // Take the entry out of its list (an index out of range: nothing); the
  // setting is freed, or handed back when not `free`.
  std::unique_ptr<TScenarioSetting> DeleteAllocationSetting(int32_t index, bool free);
  std::unique_ptr<TScenarioSetting> DeleteParameterSetting(int32_t index, bool free);
  std::unique_ptr<TScenarioSetting> DeletePartSetting(int32_t index, bool free);

  // Frees the allocation, parameter and part settings; with `include_global`
  // the global-parameter settings leave too (freed when owned).
  void Clear(bool include_global);
  // Appends the allocation, parameter, part and owned global-parameter
  // settings, in this order, to the list; the collection is empty
  // afterwards.
  void MoveAllTo(TSettingList& list);
  // The settings whose paths match `path` in the comparison mode (as the
  // second path of ComparePaths), moved into a new collection, plus the
  // shared global-parameter settings.
  std::unique_ptr<TObjectSettingsCollection> ExtractByPath(const TKuvoPath& path, int32_t mode);

  // For a node with many children: moves every allocation, parameter and
  // part setting into the part of the occurrence number its path has at
  // `depth` (paths shorter than that stay). Paths that differ there can
  // never match the same child, so each child only looks at its own part.
  // Parts share the global-parameter settings.
  using TOccurrenceParts = std::unordered_map<int32_t, std::unique_ptr<TObjectSettingsCollection>>;
  void SplitByOccurrence(int32_t depth, TOccurrenceParts& parts);
  // An empty collection sharing the global-parameter settings.
  std::unique_ptr<TObjectSettingsCollection> NewSharing() const;
  // Takes the allocation, parameter and part settings of `part` back.
  void Absorb(TObjectSettingsCollection& part);

 private:
  TSettingList FAllocations;
  TSettingList FParameters;
  std::vector<TScenarioSetting*> FGlobals;
  TSettingList FOwnedGlobals;
  TSettingList FParts;
};

}  // namespace kuvo
