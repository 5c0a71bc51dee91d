#include "model/scenarios/scenario_group.h"

#include <algorithm>

#include "foundation/collation.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "model/core/kuvo_object.h"
#include "model/core/model_factory.h"
#include "model/core/sequence.h"
#include "model/scenarios/scenario_environment.h"
#include "model/scenarios/sub_settings.h"
#include "storage/database_info.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/kuvo_db_tables.h"

namespace kuvo {

// ---------------------------------------------------------------- propagation

bool TScenarioEnvironmentOrGroup::IsPropagating() const {
  TScenarioEnvironment* environment = GetEnvironment();
  return environment != nullptr && environment->Propagating;
}

void TScenarioEnvironmentOrGroup::SetPropagating(bool value) {
  if (TScenarioEnvironment* environment = GetEnvironment()) environment->Propagating = value;
}

namespace {

// Sets the propagating flag for its lifetime; a nested mirror is skipped.
class TPropagation {
 public:
  explicit TPropagation(TScenarioEnvironmentOrGroup& owner) : owner_(owner) { owner_.SetPropagating(true); }
  ~TPropagation() { owner_.SetPropagating(false); }
  TPropagation(const TPropagation&) = delete;
  TPropagation& operator=(const TPropagation&) = delete;

 private:
  TScenarioEnvironmentOrGroup& owner_;
};

bool MirrorsIntoGlobal(const TScenarioSetting& setting) {
  return !setting.IsGrouping() && dynamic_cast<const TSubSetting*>(&setting) == nullptr &&
         !setting.GetParameterCaption().empty();
}

}  // namespace

void TScenarioEnvironmentOrGroup::AddToGlobalIfMissing(const TScenarioSetting& setting) {
  TScenario* global = GetGlobalScenario();
  if (global == nullptr || !MirrorsIntoGlobal(setting) || global->FindSetting(setting, -1) != nullptr) return;
  global->AddSetting(TScenarioSetting::CloneForKind(setting, global->Kind), true, false);
}

void TScenarioEnvironmentOrGroup::PropagateSettingAlias(TScenario& scenario, int32_t index, const std::string& alias) {
  if (IsPropagating()) return;
  TScenarioList* list = GetScenarioList(&scenario);
  if (list == nullptr) return;
  TPropagation guard(*this);
  for (auto& sibling : *list)
    if (sibling.get() != &scenario) sibling->SetSettingAlias(index, alias);
}

void TScenarioEnvironmentOrGroup::PropagateSettingAdded(TScenario& scenario, const TScenarioSetting& setting) {
  if (IsPropagating()) return;
  TScenarioList* list = GetScenarioList(&scenario);
  if (list == nullptr) return;
  TPropagation guard(*this);
  for (auto& sibling : *list)
    if (sibling.get() != &scenario) sibling->AddSetting(TScenarioSetting::CloneForKind(setting, sibling->Kind), true, false);
  AddToGlobalIfMissing(setting);
}

void TScenarioEnvironmentOrGroup::PropagateSettingInserted(TScenario& scenario, int32_t index,
                                                           const TScenarioSetting& setting) {
  if (IsPropagating()) return;
  TScenarioList* list = GetScenarioList(&scenario);
  if (list == nullptr) return;
  TPropagation guard(*this);
  for (auto& sibling : *list)
    if (sibling.get() != &scenario) sibling->InsertSetting(index, TScenarioSetting::CloneForKind(setting, sibling->Kind));
  AddToGlobalIfMissing(setting);
}

void TScenarioEnvironmentOrGroup::PropagateSettingRemoved(TScenario& scenario, const TScenarioSetting& setting) {
  if (IsPropagating()) return;
  TScenarioList* list = GetScenarioList(&scenario);
  if (list == nullptr) return;
  TPropagation guard(*this);
  for (auto& sibling : *list)
    if (sibling.get() != &scenario) sibling->RemoveSetting(sibling->FindSetting(setting, -1));
  if (MirrorsIntoGlobal(setting))
    if (TScenarioEnvironment* environment = GetEnvironment()) environment->RemoveFromGlobalIfUnused(setting);
}

void TScenarioEnvironmentOrGroup::PropagateLevelChange(TScenario& scenario, int32_t index, int32_t delta) {
  if (IsPropagating()) return;
  TScenarioList* list = GetScenarioList(&scenario);
  if (list == nullptr) return;
  TPropagation guard(*this);
  for (auto& sibling : *list)
    if (sibling.get() != &scenario) sibling->ChangeLevel(index, delta);
}

void TScenarioEnvironmentOrGroup::PropagateSort(TScenario& scenario, uint8_t list_kind, const TSettingLess& less) {
  if (IsPropagating()) return;
  TScenarioList* list = GetScenarioList(&scenario);
  if (list == nullptr) return;
  TPropagation guard(*this);
  for (auto& sibling : *list)
    if (sibling.get() != &scenario) sibling->SortSettings(list_kind, less);
}

// ---------------------------------------------------------------- groups

TScenarioGroup::TScenarioGroup(TScenarioEnvironment* environment, std::string name)
    : Environment(environment),
      Name(std::move(name)),
      FGlobalSettings(std::make_unique<TScenario>(this, kKindModelValue, true)) {}

TScenarioGroup::~TScenarioGroup() {
  if (GroupType == kSubSettingsGroupType) UnbindScenarios();
  if (Environment != nullptr && Environment->GetMinMaxGroupPtr() != this) {
    std::unique_ptr<TScenarioGroup> self = Environment->RemoveGroup(this);
    (void)self.release();  // being freed already
  }
  Clear();
  FGlobalSettings->Owner = nullptr;
  FGlobalSettings.reset();
}

int32_t TScenarioGroup::GetScenarioCount(bool enabled_only) const {
  if (!enabled_only) return static_cast<int32_t>(FScenarios.size());
  return static_cast<int32_t>(
      std::count_if(FScenarios.begin(), FScenarios.end(), [](const auto& scenario) { return scenario->Enabled; }));
}

TScenario* TScenarioGroup::GetScenario(int32_t index) {
  if (index >= 0 && index < GetScenarioCount()) return FScenarios[static_cast<size_t>(index)].get();
  if (index < 0 || Environment == nullptr || !Environment->Loading) return nullptr;
  while (GetScenarioCount() <= index) AddScenario(std::string(kTempScenarioName), kKindCopy);
  return FScenarios[static_cast<size_t>(index)].get();
}

TScenario* TScenarioGroup::GetEnabledScenario(int32_t n) const {
  if (n < 0) return FScenarios.empty() ? nullptr : FScenarios.front().get();
  for (const auto& scenario : FScenarios)
    if (scenario->Enabled && n-- == 0) return scenario.get();
  return nullptr;
}

int32_t TScenarioGroup::GetEnabledScenarioIndex(int32_t n) const {
  if (n < 0) return -1;
  for (size_t i = 0; i < FScenarios.size(); ++i)
    if (FScenarios[i]->Enabled && n-- == 0) return static_cast<int32_t>(i);
  return GetScenarioCount() - 1;
}

int32_t TScenarioGroup::IndexOfScenario(const TScenario* scenario) const {
  for (size_t i = 0; i < FScenarios.size(); ++i)
    if (FScenarios[i].get() == scenario) return static_cast<int32_t>(i);
  return -1;
}

TScenario* TScenarioGroup::FindScenarioById(int32_t id) const {
  for (const auto& scenario : FScenarios)
    if (scenario->Id == id) return scenario.get();
  return nullptr;
}

TScenario* TScenarioGroup::GetActiveScenario() {
  TScenario* active = ActiveIndex >= 0 && ActiveIndex < GetScenarioCount() ? GetScenario(ActiveIndex) : nullptr;
  return active != nullptr ? active : FGlobalSettings.get();
}

void TScenarioGroup::SetActiveIndex(int32_t index) { ActiveIndex = index < 0 || index > GetScenarioCount() ? -1 : index; }

void TScenarioGroup::Activate() {
  if (Environment != nullptr) Environment->SetActiveGroup(this);
}

TScenario* TScenarioGroup::AddScenario(const std::string& name, uint8_t kind) {
  auto scenario = std::make_unique<TScenario>(this, kind, false);
  scenario->Name = name;
  if (!FScenarios.empty()) {
    // Filled without an owner: the settings are the siblings' already.
    scenario->Owner = nullptr;
    scenario->MergeSettingsFrom(*FScenarios.front(), kind);
    scenario->Owner = this;
  }
  return AppendScenario(std::move(scenario));
}

TScenario* TScenarioGroup::AppendScenario(std::unique_ptr<TScenario> scenario) {
  scenario->Owner = this;
  FScenarios.push_back(std::move(scenario));
  return FScenarios.back().get();
}

void TScenarioGroup::MoveScenario(int32_t from, int32_t to) {
  if (from < 0 || from >= GetScenarioCount() || to < 0 || to >= GetScenarioCount() || from == to) return;
  std::unique_ptr<TScenario> moved = std::move(FScenarios[static_cast<size_t>(from)]);
  FScenarios.erase(FScenarios.begin() + from);
  FScenarios.insert(FScenarios.begin() + to, std::move(moved));
}

void TScenarioGroup::ReplaceGlobalSettings(std::unique_ptr<TScenario> replacement) {
  std::unique_ptr<TScenario> old = std::move(FGlobalSettings);
  FGlobalSettings = std::move(replacement);
  FGlobalSettings->Owner = this;
  old->Owner = nullptr;
}

bool TScenarioGroup::ContainsSetting(const TScenarioSetting& setting) const {
  if (FGlobalSettings->FindSetting(setting, -1) != nullptr) return true;
  return !FScenarios.empty() && FScenarios.front()->FindSetting(setting, -1) != nullptr;
}

void TScenarioGroup::NormaliseSettings() {
  if (FScenarios.empty()) return;
  int32_t reference = 0;
  for (int32_t i = 1; i < GetScenarioCount(); ++i)
    if (FScenarios[static_cast<size_t>(i)]->GetSettingCount() >
        FScenarios[static_cast<size_t>(reference)]->GetSettingCount())
      reference = i;
  TPropagation guard(*this);
  for (int32_t i = 0; i < GetScenarioCount(); ++i)
    if (i != reference) AlignSettings(i, reference);
}

void TScenarioGroup::AlignSettings(int32_t index, int32_t reference_index) {
  TScenario& scenario = *FScenarios[static_cast<size_t>(index)];
  const TScenario& reference = *FScenarios[static_cast<size_t>(reference_index)];
  TSettingList working;
  while (scenario.GetSettingCount() > 0) working.push_back(scenario.TakeSetting(0));
  for (int32_t k = 0; k < reference.GetSettingCount(); ++k) {
    const TScenarioSetting& wanted = *reference.GetSetting(k);
    auto match = std::find_if(working.begin(), working.end(),
                              [&](const std::unique_ptr<TScenarioSetting>& s) { return s->SameTarget(wanted); });
    if (match != working.end()) {
      std::unique_ptr<TScenarioSetting> taken = std::move(*match);
      working.erase(match);
      scenario.AddSetting(std::move(taken), false, true);
    } else {
      std::unique_ptr<TScenarioSetting> copy = TScenarioSetting::CloneForKind(wanted, kKindModelValue);
      copy->Id = -1;
      scenario.AddSetting(std::move(copy), false, false);
    }
  }
}

void TScenarioGroup::FreeScenarios() {
  while (!FScenarios.empty()) {
    std::unique_ptr<TScenario> first = std::move(FScenarios.front());
    FScenarios.erase(FScenarios.begin());
    first.reset();
  }
}

void TScenarioGroup::ReplaceScenarioReference(TScenario* old_scenario, TScenario* new_scenario) {
  FGlobalSettings->ReplaceSubSettingScenario(old_scenario, new_scenario);
  for (auto& scenario : FScenarios) scenario->ReplaceSubSettingScenario(old_scenario, new_scenario);
}

void TScenarioGroup::ReplaceGroupReference(TScenarioGroup* old_group, TScenarioGroup* new_group) {
  FGlobalSettings->ReplaceSubSettingGroup(old_group, new_group);
  for (auto& scenario : FScenarios) scenario->ReplaceSubSettingGroup(old_group, new_group);
}

void TScenarioGroup::ClearAppliedSettings() {
  FGlobalSettings->ClearAppliedSettings();
  for (auto& scenario : FScenarios) scenario->ClearAppliedSettings();
}

void TScenarioGroup::InvalidatePathTargets() {
  ClearPathCaches();
  FGlobalSettings->InvalidatePathTargets();
  for (auto& scenario : FScenarios) scenario->InvalidatePathTargets();
}

void TScenarioGroup::RelinkPathRoots(const TKuvoObject* old_root, TKuvoObject* new_root) {
  for (auto& scenario : FScenarios) scenario->RelinkPathRoots(old_root, new_root);
}

void TScenarioGroup::PrefixPathRoots(const TKuvoObject* old_root, TKuvoObject* new_root) {
  for (auto& scenario : FScenarios) scenario->PrefixPathRoots(old_root, new_root);
}

std::unique_ptr<TScenarioGroup> TScenarioGroup::Clone(bool take_over_copies) {
  auto clone = std::make_unique<TScenarioGroup>(Environment, Name);
  clone->AssignFrom(*this, take_over_copies);
  return clone;
}

void TScenarioGroup::AssignFrom(TScenarioGroup& group, bool take_over_copies) {
  Id = group.Id;
  GroupType = group.GroupType;
  Environment = group.Environment;
  Name = group.Name;
  FGlobalSettings->Owner = nullptr;
  FGlobalSettings->Assign(group.GlobalSettings(), take_over_copies);
  FGlobalSettings->Owner = this;
  FreeScenarios();
  for (auto& scenario : group.FScenarios) {
    auto clone = std::make_unique<TScenario>(nullptr, scenario->Kind, false);
    clone->Assign(*scenario, take_over_copies);
    clone->Owner = nullptr;
    AppendScenario(std::move(clone));
  }
  ActiveIndex = group.ActiveIndex;
}

void TScenarioGroup::UnbindScenarios() {
  for (auto& scenario : FScenarios)
    if (!scenario->OwnsModelCopy()) scenario->BindObject(nullptr);
}

// ---- Model stream

void TScenarioGroup::WriteToStream(TKuvoFileStream& stream) const {
  stream.WriteLine(QuoteField(Name) + "," + IntToText(ActiveIndex));
  FGlobalSettings->WriteToStream(stream);
  stream.WriteLine(IntToText(GetScenarioCount()));
  for (const auto& scenario : FScenarios) scenario->WriteToStream(stream);
}

void TScenarioGroup::ReadFromStream(TKuvoFileStream& stream, const std::string& first_line) {
  const bool reuse = !first_line.empty() && Environment != nullptr && Environment->IndexOfSubSettingsGroup(this) >= 0;
  if (!reuse) Clear();
  const std::string line = first_line.empty() ? stream.ReadLine() : first_line;
  size_t pos = 0;
  Name = GetNextField(line, pos);
  ActiveIndex = GetNextIntField(line, pos);
  FGlobalSettings->ReadFromStream(stream, {});
  const int32_t count = stream.ReadCountLine("scenario");
  for (int32_t i = 0; i < count; ++i) {
    stream.RequireItem(i, count, "scenarios");
    TScenario* scenario = reuse && i < GetScenarioCount() ? GetScenario(i) : AddScenario({}, kKindCopy);
    scenario->ReadFromStream(stream, {});
  }
  NormaliseSettings();
}

// ---- JSON

void TScenarioGroup::WriteToJSON(TJSONObjectSOAdapter& adapter) const {
  adapter.SetString("name", Name);
  adapter.SetInteger("groupType", GroupType);
  if (GroupType == kScenarioGroupType) adapter.SetObject("globalSettings", FGlobalSettings->ToJSON());
  TJSONArraySOAdapter* array = adapter.AddArray("scenarios");
  for (const auto& scenario : FScenarios) array->AppendObject(scenario->ToJSON());
  if (GroupType == kMinMaxGroupType && Environment != nullptr)
    for (int32_t slot = 0; slot < kSpecialSlotCount; ++slot)
      if (TScenario* special = Environment->GetSpecialScenario(slot)) array->AppendObject(special->ToJSON());
}

std::unique_ptr<TJSONObjectSOAdapter> TScenarioGroup::ToJSON() const {
  std::unique_ptr<TJSONObjectSOAdapter> adapter = TJSONObjectSOAdapter::Create();
  WriteToJSON(*adapter);
  return adapter;
}

// ---- Database

void TScenarioGroup::LoadFromDataSet(IDataSet& dataset) {
  Id = dataset.GetAsInteger(fid::xScenarioGroups_xID);
  Name = dataset.GetAsString(fid::xScenarioGroups_xName);
  GroupType = static_cast<uint8_t>(dataset.GetAsInteger(fid::xScenarioGroups_xGroupType));
}

void TScenarioGroup::EnsureId() {
  if (Id < 0) Id = GetSequence(ScenarioGroupClass())->Next();
}

// ---- The base's operations

TScenarioList* TScenarioGroup::GetScenarioList(const TScenario* scenario) {
  return IndexOfScenario(scenario) >= 0 ? &FScenarios : nullptr;
}

TScenario* TScenarioGroup::GetGlobalScenario() const {
  return Environment != nullptr ? Environment->GetGlobalScenario() : nullptr;
}

TKuvoObject* TScenarioGroup::GetBasicObject() const {
  return Environment != nullptr ? Environment->GetBasicObject() : nullptr;
}

void TScenarioGroup::SetBasicObject(TKuvoObject* object) {
  throw EKuvoException("Basic object of scenario group must not be set!");
}

std::string TScenarioGroup::GetScenarioTag(const TScenario* scenario) const {
  std::string tag;
  if (IndexOfScenario(scenario) >= 0)
    tag = Name;
  else if (scenario == FGlobalSettings.get())
    tag = std::string(kGlobalMarker) + Name;
  if (!tag.empty() && GroupType == kSubSettingsGroupType) tag = std::string(kSubMarker) + tag;
  return tag;
}

void TScenarioGroup::ReplaceObject(const TKuvoObject* old_object, TKuvoObject* new_object) {
  FGlobalSettings->ReplaceReference(old_object, new_object);
  for (auto& scenario : FScenarios) scenario->ReplaceReference(old_object, new_object);
}

std::unique_ptr<TScenario> TScenarioGroup::RemoveScenario(TScenario* scenario) {
  std::unique_ptr<TScenario> removed;
  const bool current = Environment != nullptr && Environment->GetCurrentScenario() == scenario;
  if (scenario == FGlobalSettings.get()) {
    // A new basic-settings scenario takes the place; the caller holds the old one.
    removed = std::move(FGlobalSettings);
    FGlobalSettings = std::make_unique<TScenario>(this, removed->Kind, true);
  } else if (const int32_t index = IndexOfScenario(scenario); index >= 0) {
    removed = std::move(FScenarios[static_cast<size_t>(index)]);
    FScenarios.erase(FScenarios.begin() + index);
  }
  if (current) {
    if (!FScenarios.empty())
      Environment->SetActiveScenario(FScenarios.front().get());
    else
      Environment->SetActiveScenario(Environment->GetGlobalScenario());
  }
  if (GroupType == kSubSettingsGroupType && Environment != nullptr) {
    if (!scenario->OwnsModelCopy()) scenario->BindObject(nullptr);
    TScenario* first = FScenarios.empty() ? nullptr : FScenarios.front().get();
    Environment->ForEachScenario([&](TScenario& other) { other.ReplaceSubSettingScenario(scenario, first); });
  }
  return removed;
}

void TScenarioGroup::Clear() {
  ClearPathCaches();
  FGlobalSettings->ClearSettings();
  FreeScenarios();
}

bool TScenarioGroup::SetActiveScenario(TScenario* scenario) {
  const int32_t index = IndexOfScenario(scenario);
  if (index < 0) return false;
  ActiveIndex = index;
  Activate();
  return true;
}

}  // namespace kuvo
