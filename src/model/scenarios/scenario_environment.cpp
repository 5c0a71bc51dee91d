#include "model/scenarios/scenario_environment.h"

#include <cmath>
#include <cstdlib>

#include "foundation/collation.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "model/core/kuvo_object.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/params/object_parameter.h"
#include "model/plans/plan.h"
#include "model/scenarios/sub_settings.h"

namespace kuvo {

namespace {

// Setting values of a larger magnitude are not rounded before the maximum is derived.
constexpr double kLargestRoundedValue = 2147483646.0;

bool ReadBoolLine(TKuvoFileStream& stream) {
  const std::string line = stream.ReadLine();
  size_t pos = 0;
  return GetNextBoolField(line, pos);
}

}  // namespace

TScenarioEnvironment::TScenarioEnvironment(TKuvoObject* basic_object) : FBasicObject(basic_object) {
  ChangePlanUseCount(FBasicObject, 1);
  NewGlobalScenario();
  FMinMaxGroup = std::make_unique<TScenarioGroup>(this, std::string(kMinMaxGroupName));
}

TScenarioEnvironment::~TScenarioEnvironment() {
  Clear();
  FMinMaxGroup.reset();
  FGlobalScenario->Owner = nullptr;
  FGlobalScenario.reset();
  ChangePlanUseCount(FBasicObject, -1);
}

void TScenarioEnvironment::NewGlobalScenario() {
  FGlobalScenario = std::make_unique<TScenario>(this, kKindModelValue, true);
}

std::unique_ptr<TScenarioEnvironment> TScenarioEnvironment::Clone() {
  auto clone = std::make_unique<TScenarioEnvironment>(FBasicObject);
  clone->Assign(*this, false);
  return clone;
}

void TScenarioEnvironment::Assign(TScenarioEnvironment& other, bool take_over_copies) {
  if (&other == this) return;
  Clear();
  if (FBasicObject != other.FBasicObject) {
    ChangePlanUseCount(FBasicObject, -1);
    FBasicObject = other.FBasicObject;
    ChangePlanUseCount(FBasicObject, 1);
  }
  FGlobalScenario->Owner = nullptr;
  FGlobalScenario->Assign(other.GlobalScenario(), take_over_copies);
  FGlobalScenario->Owner = this;
  std::unique_ptr<TScenarioGroup> min_max = other.MinMaxGroup().Clone(take_over_copies);
  min_max->Environment = this;
  SetMinMaxGroup(std::move(min_max));
  for (int32_t slot = 0; slot < kSpecialSlotCount; ++slot) {
    TScenario* special = other.GetSpecialScenario(slot);
    if (special == nullptr) continue;
    auto clone = std::make_unique<TScenario>(nullptr, special->Kind, true);
    clone->Assign(*special, take_over_copies);
    SetSpecialScenario(slot, std::move(clone));
  }
  for (const auto& group : other.FGroups) {
    std::unique_ptr<TScenarioGroup> clone = group->Clone(take_over_copies);
    clone->Environment = this;
    AddGroup(std::move(clone));
  }
  for (const auto& group : other.FSubSettingsGroups) {
    std::unique_ptr<TScenarioGroup> clone = group->Clone(take_over_copies);
    clone->Environment = this;
    AddSubSettingsGroup(std::move(clone));
  }
  for (int32_t i = 0; i < other.GetSubSettingsGroupCount(); ++i)
    ReplaceGroupReference(other.GetSubSettingsGroup(i), GetSubSettingsGroup(i));
  ActiveGroupIndex = other.ActiveGroupIndex;
  GlobalMode = other.GlobalMode;
}

// ---------------------------------------------------------------- groups

int32_t TScenarioEnvironment::AddGroup(std::unique_ptr<TScenarioGroup> group) {
  group->Environment = this;
  FGroups.push_back(std::move(group));
  return GetGroupCount() - 1;
}

TScenarioGroup* TScenarioEnvironment::AddNewGroup(const std::string& name) {
  AddGroup(std::make_unique<TScenarioGroup>(this, name));
  return FGroups.back().get();
}

int32_t TScenarioEnvironment::AddSubSettingsGroup(std::unique_ptr<TScenarioGroup> group) {
  group->Environment = this;
  group->GroupType = kSubSettingsGroupType;
  FSubSettingsGroups.push_back(std::move(group));
  return GetSubSettingsGroupCount() - 1;
}

TScenarioGroup* TScenarioEnvironment::AddNewSubSettingsGroup(const std::string& name) {
  AddSubSettingsGroup(std::make_unique<TScenarioGroup>(this, name));
  return FSubSettingsGroups.back().get();
}

void TScenarioEnvironment::SetMinMaxGroup(std::unique_ptr<TScenarioGroup> group) {
  group->Environment = this;
  group->GroupType = kMinMaxGroupType;
  FMinMaxGroup = std::move(group);
}

TScenarioGroup* TScenarioEnvironment::GetGroup(int32_t index) const {
  return index >= 0 && index < GetGroupCount() ? FGroups[static_cast<size_t>(index)].get() : nullptr;
}

TScenarioGroup* TScenarioEnvironment::GetSubSettingsGroup(int32_t index) const {
  return index >= 0 && index < GetSubSettingsGroupCount() ? FSubSettingsGroups[static_cast<size_t>(index)].get()
                                                          : nullptr;
}

int32_t TScenarioEnvironment::IndexOfSubSettingsGroup(const TScenarioGroup* group) const {
  for (size_t i = 0; i < FSubSettingsGroups.size(); ++i)
    if (group != nullptr && FSubSettingsGroups[i].get() == group) return static_cast<int32_t>(i);
  return -1;
}

TScenarioGroup* TScenarioEnvironment::FindSubSettingsGroupByName(const std::string& name) const {
  for (const auto& group : FSubSettingsGroups)
    if (SameText(group->Name, name)) return group.get();
  return nullptr;
}

TScenarioGroup* TScenarioEnvironment::FindGroupByName(const std::string& name, bool create) {
  if (name.starts_with(kSubMarker)) {
    const std::string rest = name.substr(kSubMarker.size());
    if (TScenarioGroup* group = FindSubSettingsGroupByName(rest)) return group;
    return create ? AddNewSubSettingsGroup(rest) : nullptr;
  }
  for (const auto& group : FGroups)
    if (SameText(group->Name, name)) return group.get();
  return create ? AddNewGroup(name) : nullptr;
}

TScenarioGroup* TScenarioEnvironment::FindGroupById(int32_t id) const {
  if (FMinMaxGroup != nullptr && FMinMaxGroup->Id == id) return FMinMaxGroup.get();
  for (const TGroupList* list : {&FGroups, &FSubSettingsGroups})
    for (const auto& group : *list)
      if (group->Id == id) return group.get();
  return nullptr;
}

std::unique_ptr<TScenarioGroup> TScenarioEnvironment::RemoveGroup(TScenarioGroup* group) {
  std::unique_ptr<TScenarioGroup> removed;
  for (size_t i = 0; i < FGroups.size(); ++i) {
    if (FGroups[i].get() != group) continue;
    if (static_cast<int32_t>(i) == ActiveGroupIndex) SetActiveScenario(FGlobalScenario.get());
    if (static_cast<int32_t>(i) < ActiveGroupIndex) --ActiveGroupIndex;
    removed = std::move(FGroups[i]);
    FGroups.erase(FGroups.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  if (removed == nullptr)
    for (size_t i = 0; i < FSubSettingsGroups.size(); ++i) {
      if (FSubSettingsGroups[i].get() != group) continue;
      removed = std::move(FSubSettingsGroups[i]);
      FSubSettingsGroups.erase(FSubSettingsGroups.begin() + static_cast<std::ptrdiff_t>(i));
      // Sub-settings that chose from the group lose their group and choice.
      ForEachScenario([&](TScenario& scenario) {
        for (int32_t k = 0; k < scenario.GetSettingCount(); ++k)
          if (auto* sub = dynamic_cast<TSubSetting*>(scenario.GetSetting(k)); sub != nullptr && sub->Group == group) {
            sub->Group = nullptr;
            sub->Scenario = nullptr;
          }
      });
      break;
    }
  return removed;
}

// ---------------------------------------------------------------- special scenarios

TScenario* TScenarioEnvironment::GetSpecialScenario(int32_t slot) const {
  return slot >= 0 && slot < kSpecialSlotCount ? FSpecial[static_cast<size_t>(slot)].get() : nullptr;
}

TScenario* TScenarioEnvironment::EnsureSpecialScenario(int32_t slot) {
  if (slot < 0 || slot >= kSpecialSlotCount) return nullptr;
  auto& place = FSpecial[static_cast<size_t>(slot)];
  if (place == nullptr) place = std::make_unique<TScenario>(this, SpecialScenarioKind(slot), true);
  return place.get();
}

int32_t TScenarioEnvironment::SpecialSlotOf(const TScenario* scenario) const {
  for (int32_t slot = 0; slot < kSpecialSlotCount; ++slot)
    if (scenario != nullptr && FSpecial[static_cast<size_t>(slot)].get() == scenario) return slot;
  return -1;
}

void TScenarioEnvironment::SetSpecialScenario(int32_t slot, std::unique_ptr<TScenario> scenario) {
  if (slot < 0 || slot >= kSpecialSlotCount) return;
  std::unique_ptr<TScenario> previous = std::move(FSpecial[static_cast<size_t>(slot)]);
  if (scenario != nullptr) scenario->Owner = this;
  FSpecial[static_cast<size_t>(slot)] = std::move(scenario);
  previous.reset();
}

// ---------------------------------------------------------------- current scenario

void TScenarioEnvironment::SetActiveGroup(TScenarioGroup* group) {
  for (size_t i = 0; i < FGroups.size(); ++i)
    if (FGroups[i].get() == group) {
      GlobalMode = false;
      ActiveGroupIndex = static_cast<int32_t>(i);
      return;
    }
}

TScenario* TScenarioEnvironment::GetCurrentScenario() {
  if (GlobalMode) return FGlobalScenario.get();
  if (TScenarioGroup* group = GetActiveGroup()) return group->GetActiveScenario();
  return FGlobalScenario.get();
}

bool TScenarioEnvironment::SetActiveScenario(TScenario* scenario) {
  if (scenario == nullptr) return false;
  if (scenario == FGlobalScenario.get()) {
    GlobalMode = true;
    return true;
  }
  for (const auto& group : FGroups)
    if (group->SetActiveScenario(scenario)) return true;
  return false;
}

// ---------------------------------------------------------------- settings across the environment

bool TScenarioEnvironment::ContainsSetting(const TScenarioSetting& setting) const {
  for (const TGroupList* list : {&FGroups, &FSubSettingsGroups})
    for (const auto& group : *list)
      if (group->ContainsSetting(setting)) return true;
  return false;
}

void TScenarioEnvironment::RemoveFromGlobalIfUnused(const TScenarioSetting& setting) {
  if (setting.IsGrouping() || dynamic_cast<const TSubSetting*>(&setting) != nullptr) return;
  TScenarioSetting* global = FGlobalScenario->FindSetting(setting, -1);
  if (global == nullptr || global->DiffersFromModel(nullptr) || ContainsSetting(setting)) return;
  for (auto& special : FSpecial)
    if (special != nullptr) special->RemoveSetting(special->FindSetting(setting, -1));
  FGlobalScenario->RemoveSetting(global);
}

bool TScenarioEnvironment::ContainsScenarioId(int32_t id) const {
  for (const auto& special : FSpecial)
    if (special != nullptr && special->Id == id) return true;
  for (const auto& group : FGroups) {
    if (group->GlobalSettings().Id == id) return true;
    for (const auto& scenario : group->Scenarios())
      if (scenario->Id == id) return true;
  }
  for (const auto& group : FSubSettingsGroups)
    for (const auto& scenario : group->Scenarios())
      if (scenario->Id == id) return true;
  return false;
}

double TScenarioEnvironment::GetSettingLimit(const TScenarioSetting& setting, int32_t slot, bool& unset) const {
  double limit = 0.0;
  unset = true;
  if (const auto* parameter_setting = dynamic_cast<const TParameterSetting*>(&setting);
      parameter_setting != nullptr && (slot == kMinSlot || slot == kMaxSlot)) {
    if (const TObjectParameter* parameter = parameter_setting->GetParameter()) {
      limit = slot == kMinSlot ? parameter->GetMin() : parameter->GetMax();
      unset = limit == kParamValueNotSet;
    }
  }
  TScenario* special = GetSpecialScenario(slot);
  const TScenarioSetting* found = special != nullptr ? special->FindSetting(setting, -1) : nullptr;
  if (found != nullptr) {
    const double value = found->GetValue();
    if (unset || (slot == kMinSlot && value > limit) || (slot == kMaxSlot && value < limit)) limit = value;
    unset = false;
  } else if (unset) {
    limit = 0.0;
    if (slot == kMaxSlot) {
      const double value = setting.GetValue();
      if (std::fabs(value) > kLargestRoundedValue)
        limit = value * 3.0 / 2.0;
      else
        limit = std::round(std::nearbyint(value) * 3.0 / 2.0);
    }
  }
  return limit;
}

void TScenarioEnvironment::ReplaceGroupReference(TScenarioGroup* old_group, TScenarioGroup* new_group) {
  for (const TGroupList* list : {&FGroups, &FSubSettingsGroups})
    for (const auto& group : *list)
      if (group.get() != old_group) group->ReplaceGroupReference(old_group, new_group);
}

void TScenarioEnvironment::ReplaceScenarioReference(TScenario* old_scenario, TScenario* new_scenario) {
  FGlobalScenario->ReplaceSubSettingScenario(old_scenario, new_scenario);
  for (const TGroupList* list : {&FGroups, &FSubSettingsGroups})
    for (const auto& group : *list) group->ReplaceScenarioReference(old_scenario, new_scenario);
}

void TScenarioEnvironment::NotifyObjectReleased(TKuvoObject* object) {
  if (OnObjectReleased) OnObjectReleased(object);
}

void TScenarioEnvironment::UnbindEverywhere(const TKuvoObject* copy) {
  ForEachScenario([copy](TScenario& scenario) {
    if (scenario.GetModelCopy() == copy && !scenario.OwnsModelCopy()) scenario.BindObject(nullptr);
  });
}

void TScenarioEnvironment::ForEachScenario(const std::function<void(TScenario&)>& action) {
  if (FGlobalScenario != nullptr) action(*FGlobalScenario);
  for (auto& special : FSpecial)
    if (special != nullptr) action(*special);
  std::vector<TScenarioGroup*> groups;
  for (const TGroupList* list : {&FGroups, &FSubSettingsGroups})
    for (const auto& group : *list) groups.push_back(group.get());
  if (FMinMaxGroup != nullptr) groups.push_back(FMinMaxGroup.get());
  for (TScenarioGroup* group : groups) {
    action(group->GlobalSettings());
    for (const auto& scenario : group->Scenarios()) action(*scenario);
  }
}

void TScenarioEnvironment::NormaliseAllSettings() {
  for (const TGroupList* list : {&FGroups, &FSubSettingsGroups})
    for (const auto& group : *list) group->NormaliseSettings();
}

void TScenarioEnvironment::ResetIds() {
  ForEachScenario([](TScenario& scenario) { scenario.Id = -1; });
  for (const TGroupList* list : {&FGroups, &FSubSettingsGroups})
    for (const auto& group : *list) group->Id = -1;
  FMinMaxGroup->Id = -1;
}

void TScenarioEnvironment::PrepareForSave() {
  for (const auto& group : FGroups) {
    group->EnsureId();
    group->GroupType = kScenarioGroupType;
    group->GlobalSettings().SortOrder = -1;
    group->GlobalSettings().ScenarioType = std::string(kGlobalMarker);
    group->GlobalSettings().GroupId = group->Id;
    for (int32_t j = 0; j < group->GetScenarioCount(); ++j) {
      TScenario& scenario = *group->Scenarios()[static_cast<size_t>(j)];
      scenario.SortOrder = j;
      scenario.ScenarioType = std::string(kScenarioMarker);
      scenario.GroupId = group->Id;
    }
  }
  for (const auto& group : FSubSettingsGroups) {
    group->EnsureId();
    group->GroupType = kSubSettingsGroupType;
    group->GlobalSettings().SortOrder = -1;
    group->GlobalSettings().ScenarioType = std::string(kGlobalMarker);
    for (int32_t j = 0; j < group->GetScenarioCount(); ++j) {
      TScenario& scenario = *group->Scenarios()[static_cast<size_t>(j)];
      scenario.SortOrder = j;
      scenario.ScenarioType = std::string(kSubMarker);
      scenario.GroupId = group->Id;
    }
  }
  FMinMaxGroup->EnsureId();
  FMinMaxGroup->GroupType = kMinMaxGroupType;
  for (int32_t slot = 0; slot < kSpecialSlotCount; ++slot)
    if (TScenario* special = GetSpecialScenario(slot)) {
      special->ScenarioType = std::string(kSpecialMarkers[slot]);
      special->GroupId = FMinMaxGroup->Id;
      special->SortOrder = -1;
    }
}

void TScenarioEnvironment::ClearAppliedSettings() {
  ForEachScenario([](TScenario& scenario) { scenario.ClearAppliedSettings(); });
}

void TScenarioEnvironment::InvalidatePathTargets() {
  ForEachScenario([](TScenario& scenario) { scenario.InvalidatePathTargets(); });
  // The affected paths were gathered over objects the targets pointed at.
  ClearPathCaches();
  for (const TGroupList* list : {&FGroups, &FSubSettingsGroups})
    for (const auto& group : *list) group->ClearPathCaches();
  if (FMinMaxGroup != nullptr) FMinMaxGroup->ClearPathCaches();
}

void TScenarioEnvironment::ResolveSettingPaths(IPathObjectLookup* lookup, TKuvoObject* plan) {
  ForEachScenario([&](TScenario& scenario) {
    if (&scenario != FGlobalScenario.get()) scenario.ResolveSettingPaths(lookup, plan);
  });
}

void TScenarioEnvironment::CollectSettingPathReferences(TRequiredReferenceList& collector, TKuvoObject* plan) {
  ForEachScenario([&](TScenario& scenario) {
    if (&scenario != FGlobalScenario.get()) scenario.CollectSettingPathReferences(collector, plan);
  });
}

void TScenarioEnvironment::RelinkPathRoots(const TKuvoObject* old_root, TKuvoObject* new_root) {
  FGlobalScenario->RelinkPathRoots(old_root, new_root);
  for (const TGroupList* list : {&FGroups, &FSubSettingsGroups})
    for (const auto& group : *list) group->RelinkPathRoots(old_root, new_root);
}

void TScenarioEnvironment::PrefixPathRoots(const TKuvoObject* old_root, TKuvoObject* new_root) {
  FGlobalScenario->PrefixPathRoots(old_root, new_root);
  for (const TGroupList* list : {&FGroups, &FSubSettingsGroups})
    for (const auto& group : *list) group->PrefixPathRoots(old_root, new_root);
}

// ---------------------------------------------------------------- model stream

void TScenarioEnvironment::WriteToStream(TKuvoFileStream& stream) {
  NormaliseAllSettings();
  std::string line = FBasicObject != nullptr
                         ? IntToText(FBasicObject->GetId()) + "," + IntToText(FBasicObject->GetSTypeId())
                         : std::string("0,0");
  line += "," + IntToText(ActiveGroupIndex) + "," + BoolToField(GlobalMode);
  stream.WriteLine(line);
  FGlobalScenario->WriteToStream(stream);
  for (int32_t slot = 0; slot < kSpecialSlotCount; ++slot) {
    TScenario* special = GetSpecialScenario(slot);
    stream.WriteLine(BoolToField(special != nullptr));
    if (special != nullptr) special->WriteToStream(stream);
  }
  for (const TGroupList* list : {&FGroups, &FSubSettingsGroups}) {
    stream.WriteLine(IntToText(static_cast<int64_t>(list->size())));
    for (const auto& group : *list) group->WriteToStream(stream);
  }
}

void TScenarioEnvironment::ReadFromStream(TKuvoFileStream& stream) {
  Clear();
  const std::string line = stream.ReadLine();
  size_t pos = 0;
  const int32_t id = GetNextIntField(line, pos);
  const int32_t stype = GetNextIntField(line, pos);
  IObjectCache* cache = GetObjectCache();
  TKuvoObject* basic = cache != nullptr && id != 0 ? cache->GetObjectById(id, GetSTypeID(stype)) : nullptr;
  if (basic != FBasicObject) {
    ChangePlanUseCount(FBasicObject, -1);
    FBasicObject = basic;
    ChangePlanUseCount(FBasicObject, 1);
  }
  ActiveGroupIndex = GetNextIntField(line, pos);
  GlobalMode = GetNextBoolField(line, pos);
  FGlobalScenario->ReadFromStream(stream, {});
  for (int32_t slot = 0; slot < kSpecialSlotCount; ++slot)
    if (ReadBoolLine(stream)) EnsureSpecialScenario(slot)->ReadFromStream(stream, {});
  const int32_t groups = stream.ReadCountLine("scenario group");
  for (int32_t i = 0; i < groups; ++i) {
    stream.RequireItem(i, groups, "scenario groups");
    AddNewGroup({})->ReadFromStream(stream, {});
  }
  const int32_t sub_groups = stream.ReadCountLine("sub-settings group");
  for (int32_t i = 0; i < sub_groups; ++i) {
    stream.RequireItem(i, sub_groups, "sub-settings groups");
    const std::string first = stream.ReadLine();
    size_t first_pos = 0;
    const std::string name = GetNextField(first, first_pos);
    FindGroupByName(std::string(kSubMarker) + name, true)->ReadFromStream(stream, first);
  }
  ResetIds();
}

// ---------------------------------------------------------------- JSON

void TScenarioEnvironment::WriteToJSON(TJSONObjectSOAdapter& adapter) const {
  adapter.SetObject("minMaxGroup", FMinMaxGroup->ToJSON());
  const std::pair<const char*, const TGroupList*> lists[2] = {{"scenarioGroups", &FGroups},
                                                               {"scenarioSubSettings", &FSubSettingsGroups}};
  for (const auto& [key, list] : lists) {
    TJSONArraySOAdapter* array = adapter.AddArray(key);
    for (const auto& group : *list) array->AppendObject(group->ToJSON());
  }
}

std::unique_ptr<TJSONObjectSOAdapter> TScenarioEnvironment::ToJSON() const {
  std::unique_ptr<TJSONObjectSOAdapter> adapter = TJSONObjectSOAdapter::Create();
  WriteToJSON(*adapter);
  return adapter;
}

// ---------------------------------------------------------------- the base's operations

TScenarioList* TScenarioEnvironment::GetScenarioList(const TScenario* scenario) {
  if (scenario == FGlobalScenario.get()) return nullptr;
  for (const TGroupList* list : {&FGroups, &FSubSettingsGroups})
    for (const auto& group : *list)
      if (TScenarioList* found = group->GetScenarioList(scenario)) return found;
  return nullptr;
}

void TScenarioEnvironment::SetBasicObject(TKuvoObject* object) {
  if (object == FBasicObject) return;
  if (object != nullptr && FBasicObject != nullptr) {
    if (object->UsesObject(FBasicObject, 1)) {
      PrefixPathRoots(FBasicObject, object);
    } else if (FBasicObject->UsesObject(object, 1)) {
      RelinkPathRoots(FBasicObject, nullptr);
      RelinkPathRoots(object, object);
    } else {
      RelinkPathRoots(FBasicObject, object);
    }
  }
  ChangePlanUseCount(FBasicObject, -1);
  ChangePlanUseCount(object, 1);
  FBasicObject = object;
}

std::string TScenarioEnvironment::GetScenarioTag(const TScenario* scenario) const {
  if (scenario == FGlobalScenario.get()) return std::string(kGlobalMarker);
  const int32_t slot = SpecialSlotOf(scenario);
  return slot >= 0 ? std::string(kSpecialMarkers[slot]) : std::string();
}

void TScenarioEnvironment::ReplaceObject(const TKuvoObject* old_object, TKuvoObject* new_object) {
  if (FBasicObject == old_object && new_object != nullptr) {
    ChangePlanUseCount(FBasicObject, -1);
    FBasicObject = new_object;
    ChangePlanUseCount(FBasicObject, 1);
  }
  FGlobalScenario->ReplaceReference(old_object, new_object);
  for (auto& special : FSpecial)
    if (special != nullptr) special->ReplaceReference(old_object, new_object);
  for (const TGroupList* list : {&FGroups, &FSubSettingsGroups})
    for (const auto& group : *list) group->ReplaceObject(old_object, new_object);
}

std::unique_ptr<TScenario> TScenarioEnvironment::RemoveScenario(TScenario* scenario) {
  std::unique_ptr<TScenario> removed;
  const bool current = GetCurrentScenario() == scenario;
  if (scenario == FGlobalScenario.get()) {
    removed = std::move(FGlobalScenario);
    NewGlobalScenario();
  } else if (const int32_t slot = SpecialSlotOf(scenario); slot >= 0) {
    removed = std::move(FSpecial[static_cast<size_t>(slot)]);
  }
  if (current && FGlobalScenario != nullptr) SetActiveScenario(FGlobalScenario.get());
  return removed;
}

void TScenarioEnvironment::Clear() {
  ClearPathCaches();
  Propagating = true;
  FGlobalScenario->ClearSettings();
  for (auto& special : FSpecial) {
    std::unique_ptr<TScenario> freed = std::move(special);
    freed.reset();
  }
  for (TGroupList* list : {&FGroups, &FSubSettingsGroups})
    while (!list->empty()) {
      std::unique_ptr<TScenarioGroup> group = std::move(list->front());
      list->erase(list->begin());
      group.reset();
    }
  Propagating = false;
}

}  // namespace kuvo
