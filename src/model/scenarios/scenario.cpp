#include "model/scenarios/scenario.h"

#include <algorithm>
#include <cmath>

#include "foundation/collation.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/utils.h"
#include "model/cache/plan_services.h"
#include "model/cache/temp_obj_cache.h"
#include "model/core/kuvo_object.h"
#include "model/core/model_factory.h"
#include "model/core/model_utils.h"
#include "model/flows/flow.h"
#include "model/flows/flow_base.h"
#include "model/flows/quantity.h"
#include "model/flows/weighting_set.h"
#include "model/params/object_parameter.h"
#include "model/plans/plan.h"
#include "model/scenarios/older_scenario_records.h"
#include "model/scenarios/scenario_environment.h"
#include "model/scenarios/sub_settings.h"

namespace kuvo {

void ChangePlanUseCount(TKuvoObject* object, int32_t delta) {
  if (auto* plan = dynamic_cast<TBasicPlan*>(object)) plan->UseCount += delta;
}

int32_t GetPlanUseCount(const TKuvoObject* object) {
  const auto* plan = dynamic_cast<const TBasicPlan*>(object);
  return plan != nullptr ? plan->UseCount : 0;
}

void FreeModelCopy(std::unique_ptr<TKuvoObject> copy) {
  // Freeing a plan alone leaves the use counters of the plans it uses.
  if (auto* plan = dynamic_cast<ICachePlan*>(copy.get())) plan->ReleaseSubPlans();
  copy.reset();
}

namespace {
std::unique_ptr<TKuvoTracedObj> NoInstance() { return nullptr; }
}  // namespace

const TModelClass* ScenarioClass() {
  static const TModelClass scenario_class("TScenario", &NoInstance);
  return &scenario_class;
}

const TModelClass* ScenarioGroupClass() {
  static const TModelClass group_class("TScenarioGroup", &NoInstance);
  return &group_class;
}

namespace {

bool HasMoreFields(const std::string& line, size_t pos) { return pos < line.size(); }

TScenarioSetting* At(const TSettingList& list, int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(list.size()) ? list[static_cast<size_t>(index)].get() : nullptr;
}

int32_t IndexIn(const TSettingList& list, const TScenarioSetting* setting) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == setting) return static_cast<int32_t>(i);
  return -1;
}

// Takes the setting out of the list (ownership to the caller).
std::unique_ptr<TScenarioSetting> Extract(TSettingList& list, int32_t index) {
  std::unique_ptr<TScenarioSetting> setting = std::move(list[static_cast<size_t>(index)]);
  list.erase(list.begin() + index);
  return setting;
}

// The reference value of MergeSettingsFrom; false when the setting has none.
bool ReferenceValue(const TScenarioSetting& setting, double& value) {
  if (const auto* parameter = dynamic_cast<const TParameterSetting*>(&setting)) {
    const TObjectParameter* found = parameter->GetParameter();
    if (found == nullptr) return false;
    value = found->GetValue();
    return true;
  }
  if (const auto* qw = dynamic_cast<const TQWSetting*>(&setting)) {
    const TPathNode target = qw->Path().GetTarget();
    if (auto* flow = dynamic_cast<TFlow*>(target.Root)) {
      value = flow->GetConversionFactor(qw->Quantity, nullptr);
      return true;
    }
    if (auto* weighting = dynamic_cast<TInterpretation*>(target.Root)) {
      value = weighting->GetReciprocalFactor(qw->Quantity);
      return true;
    }
  }
  return false;
}

void ReleaseFromTempCache(TKuvoObject* copy) {
  TTempObjCache* temp = FindTempObjCache();
  if (temp != nullptr && temp->IsActive() && temp->Contains(copy)) temp->Remove(copy);
}


}  // namespace

// ---------------------------------------------------------------- creation

TScenario::TScenario(TScenarioEnvironmentOrGroup* owner, uint8_t kind, bool is_basic_settings)
    : Owner(owner), Kind(kind), FSettingIdSequence(NewSequence(0, kMaxSequenceValue)) {
  if (!is_basic_settings)
    Name = "New";
  else if (dynamic_cast<TScenarioEnvironment*>(owner) != nullptr)
    Name = "DB object settings";
  else
    Name = "Basic settings (valid for all Scenarios)";
}

TScenario::~TScenario() {
  // Given up while the environment can still be told.
  ReleaseModelCopy();
  if (Owner != nullptr) {
    TScenarioEnvironmentOrGroup* owner = Owner;
    Owner = nullptr;
    // The owner hands back what it held of this scenario; it is being freed.
    std::unique_ptr<TScenario> self = owner->RemoveScenario(this);
    (void)self.release();
  }
  ClearSettings();
}

TScenarioEnvironment* TScenario::GetEnvironment() const { return Owner != nullptr ? Owner->GetEnvironment() : nullptr; }

TKuvoObject* TScenario::GetBasicObject() const {
  if (FModelCopy != nullptr) return FModelCopy;
  return Owner != nullptr ? Owner->GetBasicObject() : nullptr;
}

bool TScenario::IsBasicSettings() const { return Owner != nullptr && Owner->GetGlobalScenario() == this; }

void TScenario::AssignNewId() { Id = GetSequence(ScenarioClass())->Next(); }

void TScenario::Activate() {
  if (Owner != nullptr) Owner->SetActiveScenario(this);
  ReleaseModelCopy();
}

// ---------------------------------------------------------------- lists

TScenarioSetting* TScenario::GetSetting(int32_t index) const { return At(FSettings, index); }

int32_t TScenario::IndexOfSetting(const TScenarioSetting* setting) const { return IndexIn(FSettings, setting); }

TScenarioSetting* TScenario::GetQuantitySetting(int32_t index) const { return At(FQuantitySettings, index); }

TScenarioSetting* TScenario::GetWeightingSetting(int32_t index) const { return At(FWeightingSettings, index); }

int32_t TScenario::GetTotalSettingCount() const {
  return GetSettingCount() + GetQuantitySettingCount() + GetWeightingSettingCount();
}

TScenarioSetting* TScenario::GetAnySetting(int32_t index) const {
  if (index < GetSettingCount()) return GetSetting(index);
  index -= GetSettingCount();
  if (index < GetQuantitySettingCount()) return GetQuantitySetting(index);
  return GetWeightingSetting(index - GetQuantitySettingCount());
}

void TScenario::ForEachSetting(const std::function<void(TScenarioSetting&)>& action) {
  for (TSettingList* list : {&FSettings, &FQuantitySettings, &FWeightingSettings})
    for (auto& setting : *list) action(*setting);
}

const TSettingList* TScenario::FindListOf(const TScenarioSetting& setting) const {
  if (dynamic_cast<const TQWSetting*>(&setting) == nullptr) return &FSettings;
  const TPathNode target = setting.Path().GetTarget();
  if (dynamic_cast<TFlowBase*>(target.Root) != nullptr) return &FQuantitySettings;
  if (dynamic_cast<TInterpretation*>(target.Root) != nullptr) return &FWeightingSettings;
  return nullptr;
}

TSettingList& TScenario::ListFor(const TScenarioSetting& setting) {
  const TSettingList* list = FindListOf(setting);
  if (list == nullptr) list = setting.GetSettingsType() == kWeightingSetting ? &FWeightingSettings : &FQuantitySettings;
  return *const_cast<TSettingList*>(list);
}

void TScenario::AssignSettingId(TScenarioSetting& setting) {
  if (setting.Id <= 0) {
    setting.Id = FSettingIdSequence->Next();
    return;
  }
  if (FSettingIdSequence->Current() < setting.Id) {
    while (FSettingIdSequence->Current() < setting.Id) FSettingIdSequence->Next();
    return;
  }
  for (int32_t i = 0; i < GetTotalSettingCount(); ++i) {
    TScenarioSetting* other = GetAnySetting(i);
    if (other != &setting && other->Id == setting.Id) {
      setting.Id = FSettingIdSequence->Next();
      return;
    }
  }
}

void TScenario::ResetSettingIdSequence() {
  int32_t highest = 0;
  for (int32_t i = 0; i < GetTotalSettingCount(); ++i) highest = std::max(highest, GetAnySetting(i)->Id);
  FSettingIdSequence = NewSequence(highest, kMaxSequenceValue);
}

TSettingFiling TScenario::AddSetting(std::unique_ptr<TScenarioSetting> setting, bool append_level, bool keep_id) {
  TSettingFiling result;
  if (setting == nullptr) return result;
  if (!keep_id) AssignSettingId(*setting);
  TScenarioSetting* filed = setting.get();
  if (dynamic_cast<TQWSetting*>(filed) != nullptr) {
    const TSettingList* list = FindListOf(*filed);
    if (list == nullptr) {
      // Neither a flow nor a weighting: not filed, handed back.
      result.Refused = std::move(setting);
      return result;
    }
    const_cast<TSettingList*>(list)->push_back(std::move(setting));
  } else {
    if (TKuvoObject* basic = GetBasicObject()) {
      if (dynamic_cast<TSubSetting*>(filed) != nullptr) {
        filed->RelinkRoot(nullptr, nullptr, BoundModelCopy());
      } else if (Owner != nullptr && (filed->GetSettingsType() == kParameterSetting ||
                                      filed->GetSettingsType() == kAllocSetting ||
                                      filed->GetSettingsType() == kPartSetting)) {
        filed->Path().ReplaceRoot(basic, basic);
      }
    }
    if (append_level) {
      if (FSettings.empty())
        filed->Level = 0;
      else
        filed->Level = FSettings.back()->Level + (FSettings.back()->IsGrouping() ? 1 : 0);
    }
    FSettings.push_back(std::move(setting));
  }
  if (Owner != nullptr) Owner->PropagateSettingAdded(*this, *filed);
  result.Filed = filed;
  return result;
}

TSettingFiling TScenario::InsertSetting(int32_t index, std::unique_ptr<TScenarioSetting> setting) {
  TSettingFiling result;
  if (setting == nullptr) return result;
  AssignSettingId(*setting);
  TScenarioSetting* filed = setting.get();
  if (dynamic_cast<TQWSetting*>(filed) != nullptr) {
    const TSettingList* found = FindListOf(*filed);
    if (found == nullptr) {
      result.Refused = std::move(setting);
      return result;
    }
    auto& list = *const_cast<TSettingList*>(found);
    index = std::clamp<int32_t>(index, 0, static_cast<int32_t>(list.size()));
    list.insert(list.begin() + index, std::move(setting));
  } else {
    if (TKuvoObject* basic = GetBasicObject()) {
      if (dynamic_cast<TSubSetting*>(filed) != nullptr)
        filed->RelinkRoot(nullptr, nullptr, BoundModelCopy());
      else if (Owner != nullptr && filed->GetSettingsType() != kGroupingSetting)
        filed->Path().ReplaceRoot(basic, basic);
    }
    index = std::clamp<int32_t>(index, 0, GetSettingCount());
    FSettings.insert(FSettings.begin() + index, std::move(setting));
  }
  if (Owner != nullptr) Owner->PropagateSettingInserted(*this, index, *filed);
  result.Filed = filed;
  return result;
}

void TScenario::RemoveSetting(TScenarioSetting* setting) {
  if (setting == nullptr) return;
  std::unique_ptr<TScenarioSetting> removed;
  for (TSettingList* list : {&FSettings, &FQuantitySettings, &FWeightingSettings}) {
    const int32_t index = IndexIn(*list, setting);
    if (index < 0) continue;
    removed = Extract(*list, index);
    break;
  }
  if (removed == nullptr) return;
  if (Owner != nullptr) Owner->PropagateSettingRemoved(*this, *removed);
}

void TScenario::SetSetting(int32_t index, std::unique_ptr<TScenarioSetting> setting) {
  const bool inside = index >= 0 && index < GetSettingCount();
  if (setting == nullptr) {
    if (inside) Extract(FSettings, index);
    return;
  }
  AssignSettingId(*setting);
  if (index < 0) {
    FSettings.insert(FSettings.begin(), std::move(setting));
  } else if (inside) {
    // The replaced entry goes with the list's ownership.
    FSettings[static_cast<size_t>(index)] = std::move(setting);
  } else {
    FSettings.push_back(std::move(setting));
  }
}

std::unique_ptr<TScenarioSetting> TScenario::TakeSetting(int32_t index) {
  if (index < 0 || index >= GetSettingCount()) return nullptr;
  return Extract(FSettings, index);
}

void TScenario::ClearSettings() {
  StreamNumber = 0;
  // The list is taken out whole and the owner told of each entry in list
  // order, as if the first one were removed until none is left; removing
  // them one by one from the front would move the rest of the list each
  // time (quadratic in the settings of a large working scenario).
  TSettingList settings = std::move(FSettings);
  FSettings.clear();
  if (Owner != nullptr)
    for (const auto& setting : settings) Owner->PropagateSettingRemoved(*this, *setting);
  settings.clear();
  FQuantitySettings.clear();
  FWeightingSettings.clear();
  ClearAppliedSettings();
}

void TScenario::SetSettingAlias(int32_t index, const std::string& alias) {
  if (GetSetting(index) == nullptr && index >= 0) {
    const bool propagating = Owner != nullptr && Owner->IsPropagating();
    AddSetting(std::make_unique<TScenarioSetting>(), true, false);
    (void)propagating;
    index = GetSettingCount() - 1;
  }
  if (TScenarioSetting* setting = GetSetting(index)) setting->Alias = alias;
  if (Owner != nullptr) Owner->PropagateSettingAlias(*this, index, alias);
}

void TScenario::ChangeLevel(int32_t index, int32_t delta) {
  TScenarioSetting* setting = GetSetting(index);
  if (setting == nullptr) return;
  if (delta < 0 && setting->Level + delta < 0) delta = -setting->Level;
  if (delta > 0) {
    if (index == 0) {
      delta = 0;
    } else {
      const TScenarioSetting& previous = *GetSetting(index - 1);
      const int32_t highest = previous.Level + (previous.IsGrouping() ? 1 : 0);
      delta = std::min(delta, highest - setting->Level);
      if (delta < 0) delta = 0;
    }
  }
  if (delta == 0) return;
  const int32_t former = setting->Level;
  setting->Level += delta;
  if (delta < 0) {
    NormalizeLevels();
  } else if (setting->IsGrouping()) {
    for (int32_t i = index + 1; i < GetSettingCount() && GetSetting(i)->Level > former; ++i)
      GetSetting(i)->Level += delta;
  }
  if (Owner != nullptr) Owner->PropagateLevelChange(*this, index, delta);
}

void TScenario::NormalizeLevels() {
  int32_t allowed = 0;
  for (auto& setting : FSettings) {
    if (setting->Level > allowed) setting->Level = allowed;
    allowed = setting->Level + (setting->IsGrouping() ? 1 : 0);
  }
}

void TScenario::SortSettings(uint8_t list_kind, const TSettingLess& less) {
  TSettingList* list = list_kind == kSortQuantityList    ? &FQuantitySettings
                       : list_kind == kSortWeightingList ? &FWeightingSettings
                       : list_kind >= kSortNoList        ? nullptr
                                                         : &FSettings;
  if (list != nullptr)
    std::stable_sort(list->begin(), list->end(),
                     [&](const std::unique_ptr<TScenarioSetting>& a, const std::unique_ptr<TScenarioSetting>& b) {
                       return less(*a, *b);
                     });
  if (Owner != nullptr) Owner->PropagateSort(*this, list_kind, less);
}

TScenarioSetting* TScenario::FindSetting(const TScenarioSetting& setting, int32_t hint_index) const {
  const TSettingList* list = &FSettings;
  if (dynamic_cast<const TQWSetting*>(&setting) != nullptr)
    list = dynamic_cast<TFlowBase*>(setting.Path().GetTarget().Root) != nullptr ? &FQuantitySettings
                                                                                : &FWeightingSettings;
  if (TScenarioSetting* hinted = At(*list, hint_index); hinted != nullptr && setting.SameTarget(*hinted))
    return hinted;
  for (const auto& entry : *list)
    if (setting.SameTarget(*entry)) return entry.get();
  return nullptr;
}

TScenarioSetting* TScenario::FindAppliedSetting(const TScenarioSetting& setting) const {
  for (const auto& entry : FAppliedSettings)
    if (setting.SameTarget(*entry)) return entry.get();
  return nullptr;
}

std::unique_ptr<TScenarioSetting> TScenario::CreateSettingOfType(uint8_t settings_type) {
  switch (settings_type) {
    case kGroupingSetting: return std::make_unique<TScenarioSetting>();
    case kParameterSetting: return std::make_unique<TParameterSetting>();
    case kAllocSetting: return std::make_unique<TAllocSetting>();
    case kQuantitySetting:
    case kWeightingSetting: return std::make_unique<TQWSetting>();
    case kSubSetting: return std::make_unique<TSubSetting>();
    case kPartSetting: return std::make_unique<TPMPartSetting>();
    default: RaiseNotImplemented();
  }
  return nullptr;
}

// ---------------------------------------------------------------- model copy

std::unique_ptr<TKuvoObject> TScenario::TakeModelCopy() {
  if (FModelCopy == nullptr) return nullptr;
  TKuvoObject* copy = FModelCopy;
  if (FCountsCopy) ChangePlanUseCount(copy, -1);
  FModelCopy = nullptr;
  FCountsCopy = false;
  if (FOwnedCopy == nullptr) return nullptr;
  std::unique_ptr<TKuvoObject> owned = std::move(FOwnedCopy);
  ReleaseFromTempCache(copy);
  if (TScenarioEnvironment* environment = GetEnvironment()) {
    // Nothing may keep working on a copy that is about to go.
    environment->UnbindEverywhere(copy);
    environment->NotifyObjectReleased(copy);
  }
  return owned;
}

void TScenario::DropModelCopy() { FreeModelCopy(TakeModelCopy()); }

std::unique_ptr<TKuvoObject> TScenario::DetachModelCopy() {
  if (FModelCopy == nullptr) return nullptr;
  TKuvoObject* old_basic = GetBasicObject();
  std::unique_ptr<TKuvoObject> owned = TakeModelCopy();
  TKuvoObject* new_basic = GetBasicObject();
  for (auto& setting : FSettings) setting->RelinkRoot(old_basic, new_basic, nullptr);
  InvalidatePathTargets();
  ClearAppliedSettings();
  return owned;
}

void TScenario::BindObject(TKuvoObject* object) {
  if (object != nullptr && Owner != nullptr && object == Owner->GetBasicObject()) object = nullptr;
  if (object == FModelCopy) return;
  TKuvoObject* old_basic = GetBasicObject();
  if (FOwnedCopy != nullptr) {
    DropModelCopy();
  } else if (FModelCopy != nullptr) {
    if (FCountsCopy) ChangePlanUseCount(FModelCopy, -1);
    FModelCopy = nullptr;
    FCountsCopy = false;
  }
  FModelCopy = object;
  if (object != nullptr) {
    ChangePlanUseCount(object, 1);
    FCountsCopy = true;
  }
  TKuvoObject* new_basic = GetBasicObject();
  for (auto& setting : FSettings) setting->RelinkRoot(old_basic, new_basic, FModelCopy);
  InvalidatePathTargets();
  ClearAppliedSettings();
}

void TScenario::CreateModelCopy(TKuvoObject* source) {
  if (source == nullptr) return;
  std::unique_ptr<TKuvoObject> clone = source->Clone();
  TKuvoObject* copy = clone.get();
  BindObject(copy);
  if (FModelCopy != copy) return;  // the owner's basic object itself: no copy
  FOwnedCopy = std::move(clone);
  if (TTempObjCache* temp = FindTempObjCache(); temp != nullptr && temp->IsActive()) temp->Add(copy);
}

void TScenario::ReleaseModelCopy() { FreeModelCopy(DetachModelCopy()); }

TKuvoObject* TScenario::BoundModelCopy() const { return FOwnedCopy != nullptr || FCountsCopy ? FModelCopy : nullptr; }

void TScenario::SetReadingBasis(TKuvoObject* object) {
  if (FOwnedCopy != nullptr || FCountsCopy) return;  // a real copy is never replaced this way
  FModelCopy = object;
}

void TScenario::MarkModelCopyOutdated() {
  if (auto* plan = dynamic_cast<TPlan2*>(FModelCopy)) plan->MarkInstancesOutdated();
}

// ---------------------------------------------------------------- copying

void TScenario::Assign(TScenario& source, bool take_over_copy) {
  if (&source == this) return;
  ClearSettings();
  Id = source.Id;
  StreamNumber = source.StreamNumber;
  Owner = source.Owner;
  Name = source.Name;
  GroupId = source.GroupId;
  ReleaseModelCopy();
  FSettingIdSequence = source.FSettingIdSequence;
  ScenarioType = source.ScenarioType;
  SortOrder = source.SortOrder;
  MergeSettingsFrom(source, kKindCopy);
  if (source.FModelCopy != nullptr) {
    TSettingList applied;
    for (const auto& entry : source.FAppliedSettings)
      applied.push_back(TScenarioSetting::CloneForKind(*entry, kKindCopy));
    if (take_over_copy) {
      TKuvoObject* copy = source.FModelCopy;
      std::unique_ptr<TKuvoObject> owned = std::move(source.FOwnedCopy);
      source.FOwnedCopy = nullptr;
      source.BindObject(nullptr);
      BindObject(copy);
      FOwnedCopy = std::move(owned);
    } else {
      CreateModelCopy(source.FModelCopy);
    }
    FAppliedSettings = std::move(applied);
  }
  Enabled = source.Enabled;
}

TScenario* TScenario::Clone(bool take_over_copy) {
  auto clone = std::make_unique<TScenario>(Owner, Kind, false);
  // Filled without an owner, so that nothing is mirrored into the siblings.
  TScenarioEnvironmentOrGroup* owner = Owner;
  clone->Owner = nullptr;
  clone->Assign(*this, take_over_copy);
  clone->Owner = owner;
  auto* group = dynamic_cast<TScenarioGroup*>(owner);
  if (group != nullptr && &group->GlobalSettings() != this) return group->AppendScenario(std::move(clone));
  return clone.release();
}

void TScenario::MergeSettingsFrom(const TScenario& source, uint8_t kind) {
  const TSettingList* source_lists[3] = {&source.FSettings, &source.FQuantitySettings, &source.FWeightingSettings};
  TSettingList* own_lists[3] = {&FSettings, &FQuantitySettings, &FWeightingSettings};
  for (int l = 0; l < 3; ++l) {
    TSettingList& own = *own_lists[l];
    const TSettingList& theirs = *source_lists[l];
    const auto matches = [&](const TScenarioSetting& mine, const TScenarioSetting& other) {
      if (l == 0) return mine.SameTarget(other);
      const auto* a = dynamic_cast<const TQWSetting*>(&mine);
      const auto* b = dynamic_cast<const TQWSetting*>(&other);
      return a != nullptr && b != nullptr && ComparePaths(&a->Path(), &b->Path(), kPathsEqual) &&
             IsSameObject(a->Quantity, b->Quantity);
    };
    // Drop what the source does not have.
    for (size_t i = 0; i < own.size();) {
      bool found = false;
      for (size_t k = 0; k < theirs.size() && !found; ++k) found = matches(*own[i], *theirs[k]);
      if (!found)
        own.erase(own.begin() + static_cast<std::ptrdiff_t>(i));
      else
        ++i;
    }
    // Follow the source's order; add what is missing.
    for (size_t k = 0; k < theirs.size(); ++k) {
      const TScenarioSetting& source_entry = *theirs[k];
      size_t match = own.size();
      for (size_t i = k; i < own.size(); ++i)
        if (matches(*own[i], source_entry)) {
          match = i;
          break;
        }
      if (match == own.size()) {
        std::unique_ptr<TScenarioSetting> copy = TScenarioSetting::CloneForKind(source_entry, kind);
        if (l == 0) {
          InsertSetting(static_cast<int32_t>(std::min(k, own.size())), std::move(copy));
        } else {
          own.insert(own.begin() + static_cast<std::ptrdiff_t>(std::min(k, own.size())), std::move(copy));
        }
        continue;
      }
      if (match != k) {
        std::unique_ptr<TScenarioSetting> moved = std::move(own[match]);
        own.erase(own.begin() + static_cast<std::ptrdiff_t>(match));
        own.insert(own.begin() + static_cast<std::ptrdiff_t>(k), std::move(moved));
      }
      TScenarioSetting& s = *own[k];
      double r = 0.0;
      if (kind == kKindMinusDeviation || kind == kKindPlusDeviation) {
        if (auto* alloc = dynamic_cast<TAllocSetting*>(&s)) {
          if (const auto* from = dynamic_cast<const TAllocSetting*>(&source_entry))
            alloc->AllocationKey = from->AllocationKey;
        } else if (ReferenceValue(s, r)) {
          const double t = source_entry.GetValue();
          s.SetValue(r != 0.0 ? t * ((s.GetValue() - r) / r + 1.0) : t);
        }
      } else if ((kind == kKindLowerBound || kind == kKindUpperBound) && ReferenceValue(s, r)) {
        const double t = source_entry.GetValue();
        s.SetValue(t != 0.0 ? r * ((s.GetValue() - t) / t + 1.0) : r);
      }
    }
  }
}

// ---------------------------------------------------------------- maintenance

void TScenario::ReplaceReference(const TKuvoObject* old_object, TKuvoObject* new_object) {
  if (FModelCopy == old_object && new_object != nullptr && FOwnedCopy == nullptr) BindObject(new_object);
  ForEachSetting([&](TScenarioSetting& setting) { setting.ReplaceReference(old_object, new_object); });
  for (auto& setting : FAppliedSettings) setting->ReplaceReference(old_object, new_object);
}

void TScenario::RelinkPathRoots(const TKuvoObject* old_root, TKuvoObject* new_root) {
  ForEachSetting([&](TScenarioSetting& setting) { setting.Path().ReplaceRoot(old_root, new_root); });
}

void TScenario::PrefixPathRoots(const TKuvoObject* old_root, TKuvoObject* new_root) {
  ForEachSetting([&](TScenarioSetting& setting) { setting.Path().PrependRoot(old_root, new_root); });
}

void TScenario::ReplaceSubSettingScenario(const TScenario* old_scenario, TScenario* new_scenario) {
  for (auto& setting : FSettings)
    if (auto* sub = dynamic_cast<TSubSetting*>(setting.get()); sub != nullptr && sub->Scenario == old_scenario)
      sub->Scenario = new_scenario;
}

void TScenario::ReplaceSubSettingGroup(TScenarioGroup* old_group, TScenarioGroup* new_group) {
  for (auto& setting : FSettings) {
    auto* sub = dynamic_cast<TSubSetting*>(setting.get());
    if (sub == nullptr || sub->Group != old_group) continue;
    const int32_t position = old_group != nullptr ? old_group->IndexOfScenario(sub->Scenario) : -1;
    sub->Group = new_group;
    sub->Scenario = new_group != nullptr ? new_group->GetScenario(position) : nullptr;
  }
}

void TScenario::InvalidatePathTargets() {
  ForEachSetting([](TScenarioSetting& setting) { setting.Path().InvalidateTarget(); });
}

void TScenario::ResolveSettingPaths(IPathObjectLookup* lookup, TKuvoObject* plan) {
  ForEachSetting([&](TScenarioSetting& setting) { setting.RemapPath(lookup, plan); });
}

void TScenario::CollectSettingPathReferences(TRequiredReferenceList& collector, TKuvoObject* plan) {
  ForEachSetting([&](TScenarioSetting& setting) { setting.CollectPathReferences(collector, plan); });
}


// ---------------------------------------------------------------- model stream

void TScenario::WriteToStream(TKuvoFileStream& stream) const {
  TKuvoObject* basic = GetBasicObject();
  std::string line = QuoteField(Name);
  line += "," + IntToText(GetSettingCount());
  line += "," + IntToText(Id);
  line += "," + IntToText(StreamNumber);
  line += "," + IntToText(Kind);
  line += "," + IntToText(basic != nullptr ? basic->GetId() : 0);
  line += "," + IntToText(basic != nullptr ? basic->GetSTypeId() : 0);
  line += "," + BoolToField(Enabled);
  stream.WriteLine(line);
  for (const auto& setting : FSettings) {
    stream.WriteLine(IntToText(setting->GetSettingsType()));
    setting->WriteToStream(stream);
  }
  for (const TSettingList* list : {&FQuantitySettings, &FWeightingSettings}) {
    stream.WriteLine(IntToText(static_cast<int64_t>(list->size())));
    for (const auto& setting : *list) setting->WriteToStream(stream);
  }
}

namespace {

// Marks the environment as loading while a scenario reads itself.
class TLoadingScope {
 public:
  explicit TLoadingScope(TScenarioEnvironment* environment) : environment_(environment) {
    if (environment_ != nullptr) {
      before_ = environment_->Loading;
      environment_->Loading = true;
    }
  }
  ~TLoadingScope() {
    if (environment_ != nullptr) environment_->Loading = before_;
  }
  TLoadingScope(const TLoadingScope&) = delete;
  TLoadingScope& operator=(const TLoadingScope&) = delete;

 private:
  TScenarioEnvironment* environment_;
  bool before_ = false;
};

void LogDroppedSetting(const TScenario& scenario, const TScenarioSetting& setting) {
  AppendToMessageLog("Scenario \"" + scenario.Name + "\": the setting \"" + setting.GetAlias() + "\" (" +
                     setting.Path().GetDisplayText() + ") names no flow or weighting set of the model and was dropped");
}

}  // namespace

void TScenario::ReadFromStream(TKuvoFileStream& stream, const std::string& first_line) {
  TScenarioEnvironmentOrGroup* owner = Owner;
  TScenarioEnvironment* environment = owner != nullptr ? owner->GetEnvironment() : nullptr;
  const TLoadingScope loading(environment);
  struct TRestoreOwner {
    TScenario& scenario;
    TScenarioEnvironmentOrGroup* owner;
    ~TRestoreOwner() { scenario.Owner = owner; }
  } restore{*this, owner};
  Owner = nullptr;  // nothing read is mirrored into the siblings
  ClearSettings();

  const std::string line = first_line.empty() ? stream.ReadLine() : first_line;
  size_t pos = 0;
  Name = GetNextField(line, pos);
  const int32_t count = stream.ReadCountField(line, pos, "scenario setting");
  if (!HasMoreFields(line, pos)) {
    // The older layout names objects by id; paths are found below the basic object.
    SetReadingBasis(owner != nullptr ? owner->GetBasicObject() : nullptr);
    struct TClearBasis {
      TScenario& scenario;
      ~TClearBasis() { scenario.SetReadingBasis(nullptr); }
    } clear_basis{*this};
    ReadOlderScenarioRecords(stream, *this, count);
    return;
  }
  Id = GetNextIntField(line, pos);
  StreamNumber = GetNextIntField(line, pos);
  Kind = static_cast<uint8_t>(GetNextIntField(line, pos));
  GetNextField(line, pos);
  GetNextField(line, pos);
  if (HasMoreFields(line, pos)) Enabled = GetNextBoolField(line, pos);

  const auto read_setting = [&](std::unique_ptr<TScenarioSetting> setting) {
    setting->ReadFromStream(stream, environment);
    const TSettingFiling filing = AddSetting(std::move(setting), false, false);
    if (filing.Refused != nullptr) LogDroppedSetting(*this, *filing.Refused);
  };
  for (int32_t i = 0; i < count; ++i) {
    stream.RequireItem(i, count, "scenario settings");
    int32_t type = kParameterSetting;
    if (stream.Version() > kShortSettingLineVersion) {
      const std::string type_line = stream.ReadLine();
      size_t type_pos = 0;
      type = GetNextIntField(type_line, type_pos);
    }
    std::unique_ptr<TScenarioSetting> setting =
        type >= kParameterSetting && type <= kPartSetting ? CreateSettingOfType(static_cast<uint8_t>(type))
                                                          : std::make_unique<TScenarioSetting>();
    read_setting(std::move(setting));
  }
  if (stream.Version() < kShortSettingLineVersion + 1) {
    const int32_t allocations = stream.ReadCountLine("allocation setting");
    for (int32_t i = 0; i < allocations; ++i) {
      stream.RequireItem(i, allocations, "allocation settings");
      read_setting(std::make_unique<TAllocSetting>());
    }
  }
  for (const char* what : {"quantity setting", "weighting setting"}) {
    const int32_t qw = stream.ReadCountLine(what);
    for (int32_t i = 0; i < qw; ++i) {
      stream.RequireItem(i, qw, std::string(what) + "s");
      read_setting(std::make_unique<TQWSetting>());
    }
  }
}

// ---------------------------------------------------------------- JSON

void TScenario::WriteToJSON(TJSONObjectSOAdapter& adapter) const {
  adapter.SetString("name", Name);
  adapter.SetString("scenarioType", ScenarioType);
  adapter.SetBoolean("enabled", Enabled);
  adapter.SetInteger("sortOrder", SortOrder);
  const std::pair<const char*, const TSettingList*> lists[3] = {
      {"settings", &FSettings}, {"quantitySettings", &FQuantitySettings}, {"weightingSettings", &FWeightingSettings}};
  for (const auto& [key, list] : lists) {
    TJSONArraySOAdapter* array = adapter.AddArray(key);
    for (const auto& setting : *list) array->AppendObject(setting->CreateJSON());
  }
}

std::unique_ptr<TJSONObjectSOAdapter> TScenario::ToJSON() const {
  std::unique_ptr<TJSONObjectSOAdapter> adapter = TJSONObjectSOAdapter::Create();
  WriteToJSON(*adapter);
  return adapter;
}

}  // namespace kuvo
