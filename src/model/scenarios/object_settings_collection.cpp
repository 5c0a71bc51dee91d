#include "model/scenarios/object_settings_collection.h"

#include <algorithm>

#include "model/scenarios/sub_settings.h"

namespace kuvo {

namespace {

template <class T>
T* At(const TSettingList& list, int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(list.size())) return nullptr;
  return static_cast<T*>(list[static_cast<size_t>(index)].get());
}

std::unique_ptr<TScenarioSetting> Take(TSettingList& list, int32_t index, bool free) {
  if (index < 0 || index >= static_cast<int32_t>(list.size())) return nullptr;
  std::unique_ptr<TScenarioSetting> setting = std::move(list[static_cast<size_t>(index)]);
  list.erase(list.begin() + index);
  if (free) setting.reset();
  return setting;
}

// Moves the matching entries, from the last to the first, to `target`.
void ExtractMatching(TSettingList& source, TSettingList& target, const TKuvoPath& path, int32_t mode) {
  for (int32_t i = static_cast<int32_t>(source.size()) - 1; i >= 0; --i) {
    if (!ComparePaths(&path, &source[static_cast<size_t>(i)]->Path(), mode)) continue;
    target.push_back(Take(source, i, false));
  }
}

}  // namespace

TObjectSettingsCollection::TObjectSettingsCollection(TSettingList* list) {
  if (list == nullptr) return;
  TSettingList settings = std::move(*list);
  list->clear();
  for (auto& setting : settings) Add(std::move(setting));
}

TObjectSettingsCollection::~TObjectSettingsCollection() = default;

std::unique_ptr<TScenarioSetting> TObjectSettingsCollection::Add(std::unique_ptr<TScenarioSetting> setting) {
  if (setting == nullptr) return nullptr;
  if (dynamic_cast<TParameterSetting*>(setting.get()) != nullptr) {
    if (setting->IsGlobalParameterSetting()) {
      FGlobals.push_back(setting.get());
      FOwnedGlobals.push_back(std::move(setting));
    } else {
      FParameters.push_back(std::move(setting));
    }
    return nullptr;
  }
  if (dynamic_cast<TAllocSetting*>(setting.get()) != nullptr) {
    FAllocations.push_back(std::move(setting));
    return nullptr;
  }
  if (dynamic_cast<TPMPartSetting*>(setting.get()) != nullptr) {
    FParts.push_back(std::move(setting));
    return nullptr;
  }
  return setting;
}

TAllocSetting* TObjectSettingsCollection::GetAllocationSetting(int32_t index) const {
  return At<TAllocSetting>(FAllocations, index);
}

TParameterSetting* TObjectSettingsCollection::GetParameterSetting(int32_t index) const {
  return At<TParameterSetting>(FParameters, index);
}

TParameterSetting* TObjectSettingsCollection::GetGlobalParameterSetting(int32_t index) const {
  if (index < 0 || index >= GlobalParameterCount()) return nullptr;
  return static_cast<TParameterSetting*>(FGlobals[static_cast<size_t>(index)]);
}

TPMPartSetting* TObjectSettingsCollection::GetPartSetting(int32_t index) const {
  return At<TPMPartSetting>(FParts, index);
}

std::unique_ptr<TScenarioSetting> TObjectSettingsCollection::DeleteAllocationSetting(int32_t index, bool free) {
  return Take(FAllocations, index, free);
}

std::unique_ptr<TScenarioSetting> TObjectSettingsCollection::DeleteParameterSetting(int32_t index, bool free) {
  return Take(FParameters, index, free);
}

std::unique_ptr<TScenarioSetting> TObjectSettingsCollection::DeletePartSetting(int32_t index, bool free) {
  return Take(FParts, index, free);
}

void TObjectSettingsCollection::Clear(bool include_global) {
  FAllocations.clear();
  FParameters.clear();
  FParts.clear();
  if (!include_global) return;
  FGlobals.clear();
  FOwnedGlobals.clear();
}

void TObjectSettingsCollection::MoveAllTo(TSettingList& list) {
  for (TSettingList* source : {&FAllocations, &FParameters, &FParts, &FOwnedGlobals}) {
    for (auto& setting : *source) list.push_back(std::move(setting));
    source->clear();
  }
  FGlobals.clear();
}

std::unique_ptr<TObjectSettingsCollection> TObjectSettingsCollection::ExtractByPath(const TKuvoPath& path,
                                                                                     int32_t mode) {
  auto extracted = std::make_unique<TObjectSettingsCollection>();
  ExtractMatching(FParameters, extracted->FParameters, path, mode);
  ExtractMatching(FAllocations, extracted->FAllocations, path, mode);
  ExtractMatching(FParts, extracted->FParts, path, mode);
  extracted->FGlobals.assign(FGlobals.rbegin(), FGlobals.rend());
  return extracted;
}

std::unique_ptr<TObjectSettingsCollection> TObjectSettingsCollection::NewSharing() const {
  auto part = std::make_unique<TObjectSettingsCollection>();
  part->FGlobals = FGlobals;
  return part;
}

void TObjectSettingsCollection::SplitByOccurrence(int32_t depth, TOccurrenceParts& parts) {
  const auto split = [&](TSettingList TObjectSettingsCollection::*member) {
    TSettingList& source = this->*member;
    TSettingList kept;
    for (auto& setting : source) {
      const TKuvoPathEntry* entry = setting->Path().GetEntry(depth);
      if (entry == nullptr) {
        kept.push_back(std::move(setting));
        continue;
      }
      std::unique_ptr<TObjectSettingsCollection>& part = parts[entry->Occurrence()];
      if (part == nullptr) part = NewSharing();
      ((*part).*member).push_back(std::move(setting));
    }
    source = std::move(kept);
  };
  split(&TObjectSettingsCollection::FAllocations);
  split(&TObjectSettingsCollection::FParameters);
  split(&TObjectSettingsCollection::FParts);
}

void TObjectSettingsCollection::Absorb(TObjectSettingsCollection& part) {
  for (auto [from, to] : {std::pair{&part.FAllocations, &FAllocations}, std::pair{&part.FParameters, &FParameters},
                          std::pair{&part.FParts, &FParts}}) {
    for (auto& setting : *from) to->push_back(std::move(setting));
    from->clear();
  }
}

}  // namespace kuvo
