#include "model/scenarios/scenario_store.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "model/core/kuvo_object.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/core/sequence.h"
#include "model/scenarios/scenario_cache.h"
#include "storage/database_info.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/kuvo_db_tables.h"

namespace kuvo {

namespace {

constexpr TKuvoDBTables kScenarioTable = TKuvoDBTables::zdbtScenario;
constexpr TKuvoDBTables kSettingTable = TKuvoDBTables::zdbtScenarioSettings;
constexpr TKuvoDBTables kGroupTable = TKuvoDBTables::zdbtScenarioGroups;

// Scenario types whose name is stored.
bool StoresName(const std::string& type) { return SameText(type, kScenarioMarker) || SameText(type, kSubMarker); }

int32_t SpecialSlotOfMarker(const std::string& type) {
  for (int32_t slot = 0; slot < kSpecialSlotCount; ++slot)
    if (SameText(type, kSpecialMarkers[slot])) return slot;
  return -1;
}

void EnsureSequence(const TModelClass* model_class, TDatabaseInfoBase& store, TKuvoDBTables table) {
  try {
    GetSequence(model_class);
    return;
  } catch (const ESequenceInvalid&) {
  }
  ISequencePtr sequence = LargerSequence(CreateIdSequence(store, table), CreateHistoryIdSequence(store, table));
  RegisterSequence(model_class, sequence != nullptr ? sequence : NewSequence(0, kMaxSequenceValue));
}

void LoadSettings(TScenario& scenario, IDataSet& rows, TScenarioEnvironment& environment) {
  for (rows.First(); !rows.Eof(); rows.Next()) {
    std::unique_ptr<TScenarioSetting> setting =
        TScenario::CreateSettingOfType(static_cast<uint8_t>(rows.GetAsInteger(fid::xScSettings_xTyp)));
    setting->LoadFromDataSet(rows, &environment);
    const TSettingFiling filing = scenario.AddSetting(std::move(setting), false, false);
    if (filing.Refused != nullptr)
      AppendToMessageLog("Scenario \"" + scenario.Name + "\": the stored setting \"" + filing.Refused->GetAlias() +
                         "\" names no flow or weighting set of the model and was skipped");
  }
}

bool BySortOrder(const TScenarioSetting& a, const TScenarioSetting& b) { return a.SortOrder < b.SortOrder; }

}  // namespace

// ---------------------------------------------------------------- scenarios

bool LoadScenarioFromDataSet(std::unique_ptr<TScenario> scenario, TScenarioEnvironment& environment,
                             IDataSet& scenario_row, IDataSet* setting_rows) {
  TScenario& s = *scenario;
  s.Owner = nullptr;  // nothing read is mirrored
  const bool loading_before = environment.Loading;
  environment.Loading = true;
  struct TRestore {
    TScenarioEnvironment& environment;
    bool loading;
    TScenario& scenario;
    ~TRestore() {
      environment.Loading = loading;
      scenario.SetReadingBasis(nullptr);
    }
  } restore{environment, loading_before, s};
  s.SetReadingBasis(environment.GetBasicObject());
  s.Id = scenario_row.GetAsInteger(fid::xScenario_xID);
  s.Enabled = scenario_row.GetAsBoolean(fid::xScenario_xEnabled);
  s.GroupId = scenario_row.GetAsInteger(fid::xScenario_xScenarioGroupID);
  s.ScenarioType = scenario_row.GetAsString(fid::xScenario_xScenarioType);
  s.SortOrder = scenario_row.GetAsInteger(fid::xScenario_xSortOrder);
  // Only members store their names; the special scenarios keep the name
  // they are made with (the row's is empty).
  if (SameText(s.ScenarioType, kGlobalMarker))
    s.Name = "Basic settings (valid for all Scenarios)";
  else if (SpecialSlotOfMarker(s.ScenarioType) < 0)
    s.Name = scenario_row.GetAsString(fid::xScenario_xName);
  if (setting_rows != nullptr) LoadSettings(s, *setting_rows, environment);
  s.SetReadingBasis(nullptr);
  s.ResetSettingIdSequence();
  for (uint8_t list : {uint8_t{1}, kSortQuantityList, kSortWeightingList}) s.SortSettings(list, BySortOrder);

  TScenarioGroup* group = environment.FindGroupById(s.GroupId);
  const auto skip = [&](const std::string& why) {
    AppendToMessageLog("Scenario " + IntToText(s.Id) + " \"" + s.Name + "\" " + why + "; it was not loaded");
    return false;
  };
  if (group == nullptr) return skip("belongs to no scenario group " + IntToText(s.GroupId) + " of its model");
  // The rows hold no kind: each place gives the kind its scenarios are made
  // with, so that settings mirrored into them later derive their values as
  // in a scenario that was never stored.
  if (SameText(s.ScenarioType, kGlobalMarker)) {
    s.Kind = kKindModelValue;
    group->ReplaceGlobalSettings(std::move(scenario));
    return true;
  }
  if (StoresName(s.ScenarioType)) {
    s.Kind = kKindCopy;
    TScenario* found = group->FindScenarioById(s.Id);
    if (found == nullptr && s.SortOrder >= 0 && s.SortOrder < group->GetScenarioCount()) {
      TScenario* placeholder = group->GetScenario(s.SortOrder);
      if (placeholder->Name == kTempScenarioName) found = placeholder;
    }
    if (found == nullptr) {
      group->AppendScenario(std::move(scenario));
      return true;
    }
    const int32_t index = group->IndexOfScenario(found);
    TScenario* kept = group->AppendScenario(std::move(scenario));
    environment.ReplaceScenarioReference(found, kept);
    group->RemoveScenario(found).reset();
    // The new one takes the place of the one it replaces.
    group->MoveScenario(group->IndexOfScenario(kept), index);
    return true;
  }
  if (const int32_t slot = SpecialSlotOfMarker(s.ScenarioType); slot >= 0) {
    s.Kind = SpecialScenarioKind(slot);
    environment.SetSpecialScenario(slot, std::move(scenario));
    return true;
  }
  return skip("is of the unknown scenario type \"" + s.ScenarioType + "\"");
}

void SaveScenarioToDB(TScenario& scenario, TDatabaseInfoBase& store) {
  if (scenario.Name == kTempScenarioName) return;
  if (scenario.Id == -1) scenario.AssignNewId();
  const int32_t id = scenario.Id;
  IDataSetPtr row = store.OpenTable(kScenarioTable, CreateEqualsConstraint(fid::xScenario_xID, Variant(id)));
  WithStoreDataSet(store, row, [&](IDataSet& data) {
    data.BeforeWrite();
    if (data.Locate(*CreateEqualsConstraint(fid::xScenario_xID, Variant(id)))) {
      data.Edit();
    } else {
      data.Append();
      data.SetAsInteger(fid::xScenario_xID, id);
    }
    data.SetAsString(fid::xScenario_xName, StoresName(scenario.ScenarioType) ? scenario.Name : std::string());
    data.SetAsInteger(fid::xScenario_xScenarioGroupID, scenario.GroupId);
    data.SetAsString(fid::xScenario_xScenarioType, scenario.ScenarioType);
    data.SetAsInteger(fid::xScenario_xSortOrder, scenario.SortOrder);
    data.SetAsBoolean(fid::xScenario_xEnabled, scenario.Enabled);
    data.Post();
  });

  std::string ids;
  for (int32_t i = 0; i < scenario.GetTotalSettingCount(); ++i)
    ids = ConcatWithSeparator(ids, IntToText(scenario.GetAnySetting(i)->Id), ",");
  IDataFieldConstraintPtr own = CreateEqualsConstraint(fid::xScSettings_xScenario_ID, Variant(id));
  store.DeleteRows(kSettingTable, ids.empty() ? own
                                              : CombineConstraintsAnd(own, std::make_shared<TDataFieldConstraint>(
                                                                               fid::xScSettings_xID,
                                                                               TDataFieldRelation::drNotIn, Variant(ids))));
  if (scenario.GetTotalSettingCount() == 0) return;
  IDataSetPtr rows = store.OpenTable(kSettingTable, own);
  WithStoreDataSet(store, rows, [&](IDataSet& data) {
    for (int32_t i = 0; i < scenario.GetTotalSettingCount(); ++i)
      scenario.GetAnySetting(i)->SaveToDataSet(id, i + 1, data);
  });
}

void DeleteScenarioRows(const TScenario& scenario, TDatabaseInfoBase& store) {
  if (scenario.Id < 0) return;
  store.DeleteRows(kSettingTable, CreateEqualsConstraint(fid::xScSettings_xScenario_ID, Variant(scenario.Id)));
  store.DeleteRows(kScenarioTable, CreateEqualsConstraint(fid::xScenario_xID, Variant(scenario.Id)));
}

void DeleteOrphanScenarioGroups(TDatabaseInfoBase& store) {
  std::vector<int32_t> used;
  IDataSetPtr rows = store.OpenTable(kScenarioTable, nullptr);
  WithStoreDataSet(store, rows, [&](IDataSet& data) {
    for (data.First(); !data.Eof(); data.Next()) used.push_back(data.GetAsInteger(fid::xScenario_xScenarioGroupID));
  });
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  std::string ids;
  for (int32_t id : used) ids = ConcatWithSeparator(ids, IntToText(id), ",");
  store.DeleteRows(kGroupTable, ids.empty() ? CreateNotEqualConstraint(fid::xScenarioGroups_xID, Variant(INT32_MIN))
                                            : std::make_shared<TDataFieldConstraint>(
                                                  fid::xScenarioGroups_xID, TDataFieldRelation::drNotIn, Variant(ids)));
}

void EnsureScenarioSequences(TDatabaseInfoBase& store) {
  EnsureSequence(ScenarioClass(), store, kScenarioTable);
  EnsureSequence(ScenarioGroupClass(), store, kGroupTable);
}

// ---------------------------------------------------------------- groups

void TScenarioGroup::SaveToDataSet(TDatabaseInfoBase& database) {
  IDataSetPtr row = database.OpenTable(kGroupTable, CreateEqualsConstraint(fid::xScenarioGroups_xID, Variant(Id)));
  TKuvoObject* basic = GetBasicObject();
  WithStoreDataSet(database, row, [&](IDataSet& data) {
    data.BeforeWrite();
    if (data.Locate(*CreateEqualsConstraint(fid::xScenarioGroups_xID, Variant(Id))))
      data.Edit();
    else
      data.Append();
    data.SetAsInteger(fid::xScenarioGroups_xID, Id);
    data.SetAsString(fid::xScenarioGroups_xName, Name);
    data.SetAsInteger(fid::xScenarioGroups_xParentTyp, basic != nullptr ? basic->GetSTypeId() : 0);
    data.SetAsInteger(fid::xScenarioGroups_xParentID, basic != nullptr ? basic->GetId() : 0);
    data.SetAsInteger(fid::xScenarioGroups_xGroupType, GroupType);
    data.Post();
  });
}

// ---------------------------------------------------------------- environments

void TScenarioEnvironment::SaveToDB(TDatabaseInfoBase& database) {
  EnsureScenarioSequences(database);
  PrepareForSave();
  FMinMaxGroup->SaveToDataSet(database);
  for (auto& special : FSpecial)
    if (special != nullptr) SaveScenarioToDB(*special, database);
  for (const auto& group : FGroups) {
    group->SaveToDataSet(database);
    SaveScenarioToDB(group->GlobalSettings(), database);
    for (const auto& scenario : group->Scenarios()) SaveScenarioToDB(*scenario, database);
  }
  for (const auto& group : FSubSettingsGroups) {
    group->SaveToDataSet(database);
    for (const auto& scenario : group->Scenarios()) SaveScenarioToDB(*scenario, database);
  }
  DeleteOrphanScenarioGroups(database);
}

void TScenarioEnvironment::DeleteFromDB(TDatabaseInfoBase& database) {
  RunInStoreTransaction(database, "", [&] {
    ForEachScenario([&](TScenario& scenario) { DeleteScenarioRows(scenario, database); });
    Clear();
    DeleteOrphanScenarioGroups(database);
  });
}

void TScenarioEnvironment::DeleteRemovedFromDB(const TScenarioEnvironment* other, TDatabaseInfoBase& database) {
  if (other == nullptr) return;
  RunInStoreTransaction(database, "", [&] {
    ForEachScenario([&](TScenario& scenario) {
      if (scenario.Id >= 0 && !other->ContainsScenarioId(scenario.Id)) DeleteScenarioRows(scenario, database);
    });
  });
}

// ---------------------------------------------------------------- the scenario cache

void TScenarioCache::FillFromDatabase(TDatabaseInfoBase& database) {
  IObjectCache* cache = GetObjectCache();
  IDataSetPtr groups = database.OpenTable(kGroupTable, nullptr);
  if (groups == nullptr) return;
  WithStoreDataSet(database, groups, [&](IDataSet& rows) {
    for (rows.First(); !rows.Eof(); rows.Next()) {
      const int32_t parent_id = rows.GetAsInteger(fid::xScenarioGroups_xParentID);
      const int32_t parent_type = rows.GetAsInteger(fid::xScenarioGroups_xParentTyp);
      TKuvoObject* basic = cache != nullptr ? cache->GetObjectById(parent_id, GetSTypeID(parent_type)) : nullptr;
      if (basic == nullptr) continue;
      TScenarioEnvironment* environment = FindScenarioEnvironment(basic, true);
      auto group = std::make_unique<TScenarioGroup>(environment, std::string());
      group->LoadFromDataSet(rows);
      switch (group->GroupType) {
        case kScenarioGroupType: environment->AddGroup(std::move(group)); break;
        case kSubSettingsGroupType: environment->AddSubSettingsGroup(std::move(group)); break;
        case kMinMaxGroupType: environment->SetMinMaxGroup(std::move(group)); break;
        default:
          AppendToMessageLog("Scenario group " + IntToText(group->Id) + " \"" + group->Name +
                             "\" is of the unknown group type " + IntToText(group->GroupType) +
                             "; it was not loaded");
          group->Environment = nullptr;
          break;
      }
    }
  });

  DebugLog("Fill Scenarios");
  IDataSetPtr scenarios = database.OpenTable(kScenarioTable, nullptr);
  if (scenarios == nullptr) return;
  WithStoreDataSet(database, scenarios, [&](IDataSet& rows) {
    for (rows.First(); !rows.Eof(); rows.Next()) {
      const int32_t group_id = rows.GetAsInteger(fid::xScenario_xScenarioGroupID);
      TScenarioEnvironment* environment = FindEnvironmentByGroupId(group_id);
      if (environment == nullptr) {
        AppendToMessageLog("Scenario " + IntToText(rows.GetAsInteger(fid::xScenario_xID)) +
                           " belongs to no scenario group " + IntToText(group_id) + " of a loaded model; it was not loaded");
        continue;
      }
      auto scenario = std::make_unique<TScenario>(environment, kKindModelValue, true);
      IDataSetPtr settings = database.OpenTable(
          kSettingTable, CreateEqualsConstraint(fid::xScSettings_xScenario_ID, rows.GetAsInteger(fid::xScenario_xID)));
      if (settings == nullptr) {
        LoadScenarioFromDataSet(std::move(scenario), *environment, rows, nullptr);
        continue;
      }
      WithStoreDataSet(database, settings, [&](IDataSet& setting_rows) {
        LoadScenarioFromDataSet(std::move(scenario), *environment, rows, &setting_rows);
      });
    }
  });
}

void TScenarioCache::SaveScenarioEnvironment(TScenarioEnvironment& environment, TDatabaseInfoBase& database) {
  TKuvoObject* basic = environment.GetBasicObject();
  const std::string name =
      basic != nullptr ? "SaveScenarioEnvironment Basisobject ID=" + IntToText(basic->GetId()) +
                             ", Typ=" + IntToText(basic->GetSTypeId()) + ", Name=" + basic->GetName() +
                             ", Guid=" + GuidToStr(basic->GetGuid())
                       : std::string("SaveScenarioEnvironment");
  RunInStoreTransaction(database, name, [&] {
    TScenarioEnvironment* kept = FindScenarioEnvironment(basic, false);
    // The kept environment holds no model copies: assigning made its own
    // of those the given one works on.
    if (kept == nullptr) {
      kept = AddEnvironment(std::make_unique<TScenarioEnvironment>(basic));
      kept->Assign(environment, false);
      kept->ReleaseScenarioModels();
    } else if (kept != &environment) {
      kept->DeleteRemovedFromDB(&environment, database);
      kept->Assign(environment, false);
      kept->ReleaseScenarioModels();
    }
    kept->GlobalScenario().ClearSettings();
    kept->SaveToDB(database);
  });
}

void TScenarioCache::DeleteScenarioEnvironment(TScenarioEnvironment* environment, TDatabaseInfoBase& database) {
  if (environment == nullptr) return;
  TScenarioEnvironment* kept = FindScenarioEnvironment(environment->GetBasicObject(), false);
  if (kept == nullptr) return;
  if (database.DatabaseExists()) kept->DeleteFromDB(database);
  RemoveEnvironment(kept);
}

void TScenarioCache::ObjectDeleted(TKuvoObject* object, TDatabaseInfoBase& database) {
  if (object == nullptr) return;
  const int32_t stype = object->GetSTypeId();
  if (stype == Ord(TObjectType::Process) || stype == Ord(TObjectType::Plan) ||
      stype == Ord(TObjectType::ProductModel))
    DeleteScenarioEnvironment(FindScenarioEnvironment(object, false), database);
}

void TScenarioCache::ObjectCloned(TKuvoObject* source, TKuvoObject* clone, TDatabaseInfoBase& database) {
  if (clone == nullptr || clone->GetSTypeId() == Ord(TObjectType::Balance) || !clone->SupportsScenarios()) return;
  TScenarioEnvironment* environment = FindScenarioEnvironment(source, false);
  if (environment == nullptr) return;
  std::unique_ptr<TScenarioEnvironment> copy = environment->Clone();
  copy->SetBasicObject(clone);
  // Paths that began at the source begin at its clone.
  copy->RelinkPathRoots(source, clone);
  for (int32_t slot = 0; slot < kSpecialSlotCount; ++slot)
    if (TScenario* special = copy->GetSpecialScenario(slot)) special->RelinkPathRoots(source, clone);
  copy->ResetIds();
  SaveScenarioEnvironment(*copy, database);
}

}  // namespace kuvo
