// Saving, deleting and cloning cached objects, the QA status of lists, the
// change propagation and the update pass of TObjectCache.
#include "model/cache/object_cache_save.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "foundation/collation.h"
#include "foundation/date_time.h"
#include "foundation/debug_log.h"
#include "foundation/errors.h"
#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/progress.h"
#include "foundation/strings.h"
#include "foundation/text_scanner.h"
#include "foundation/utf.h"
#include "model/cache/cache_stream.h"
#include "model/cache/object_cache.h"
#include "model/cache/observer_center.h"
#include "model/core/application_controller.h"
#include "model/core/change_report.h"
#include "model/params/global_param.h"
#include "model/params/param_list.h"
#include "storage/database_info.h"
#include "storage/file_manager.h"

namespace kuvo {

namespace {

// The action code of deleting (IUser::IsActionAllowedOn).
constexpr int32_t kDeleteAction = 3;
// The progress owner of the update pass.
constexpr int32_t kUpdateProgressOwner = 10;
// The part of a global parameter's short name that a counter follows.
constexpr size_t kShortNameBaseLength = 17;

// The string-table texts of refused deletions.
constexpr const char* kAuthorizationDeniedText = "Authorization denied.";
constexpr const char* kObjectIsUsedText = "Object is used.";
constexpr const char* kDeletionNotPossibleText = "Deletion not possible!";
constexpr const char* kQAStatusErrorText = "Error setting QA status for objects:";

std::string OperationName(const char* operation, const TKuvoObject& object) {
  return std::string(operation) + ": ID=" + IntToText(object.GetId()) + ", Typ=" + IntToText(object.GetTypeId()) +
         ", Name=" + object.GetName() + ", Guid=" + GuidToStr(object.GetGuid());
}

TKuvoController* Controller() { return TKuvoController::Exists() ? &TKuvoController::Instance() : nullptr; }

void NotifyObjectDeleted(TKuvoObject* object) {
  if (TKuvoObserverCenter* center = ControllerObserverCenter()) center->NotifyTypeDeleted(TObservedObject(object));
}

void NotifyObjectChanged(TKuvoObject* object) {
  if (TKuvoObserverCenter* center = ControllerObserverCenter()) center->NotifyObjectChanged(TObservedObject(object));
}

// The same cached object for the update list: same storage rank and id.
bool SameEntry(const TKuvoObject* a, const TKuvoObject* b) {
  return a == b || (a->GetId() == b->GetId() && a->GetStorageRank() == b->GetStorageRank());
}

// A balance file name from an object name: characters other than letters,
// digits, blanks and "_" become "_". Letters beyond ASCII are kept (the
// file name is only a key inside the database).
std::string BalanceKeyFileBaseName(std::string_view name) {
  std::string result;
  size_t pos = 0;
  while (pos < name.size()) {
    const size_t start = pos;
    const char32_t cp = NextCodePoint(name, pos);
    const bool keep = cp >= 0x80 || (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') ||
                      (cp >= 'a' && cp <= 'z') || cp == ' ' || cp == '_';
    if (keep)
      result.append(name.substr(start, pos - start));
    else
      result.push_back('_');
  }
  return result;
}

// The name with the copy label: "Steel" -> "Steel (Copy)"; a name ending in
// ")" takes the label inside its brackets: "Steel (hot)" -> "Steel (hot, Copy)".
std::string CopyName(const std::string& name, const std::string& label) {
  if (!name.empty() && name.back() == ')' && !label.empty())
    return name.substr(0, name.size() - 1) + ", " + label.substr(1);
  return name + " " + label;
}

// The first `count` UTF-16 code units of a text (a pair is not split).
std::string LeadingUnits(std::string_view text, size_t count) {
  std::u16string units = Utf8ToUtf16(text);
  if (units.size() > count) {
    units.resize(count);
    if (!units.empty() && units.back() >= 0xD800 && units.back() <= 0xDBFF) units.pop_back();
  }
  return Utf16ToUtf8(units);
}

}  // namespace

// ---------------------------------------------------------------- saving

void TObjectCache::SaveObject(TKuvoObject* object, int32_t mode, int32_t /*flags*/) {
  if (object == nullptr) throw EInvalidArgumentException("SaveObject: no object");
  const bool compare = mode == kSaveCompare;
  const auto span =
      StartDebugTimeSpan("Save Object " + object->ClassName() + " [" + GuidToStr(object->GetGuid()) + "]");
  if (auto* participant = dynamic_cast<ISaveParticipant*>(object)) participant->PrepareSave();

  TKuvoObject* cached = nullptr;
  if (object->GetId() == -1)
    AssignNewId(object);
  else
    cached = GetObjectById(object->GetId(), object->GetTypeId());

  TDatabaseInfoBase& store = *TCacheBase::GetDatabaseInfo();
  ++save_depth_;
  try {
    TStoreConnection connection(store);
    TStoreTransaction transaction(store, OperationName("SaveObject", *object));
    if (object->GetSTypeId() == kGlobalParameterKind) MakeGlobalParameterNameUnique(object);

    bool assigned = false;
    if (cached != nullptr) {
      auto report = std::make_unique<TKuvoChangeReport>();
      const auto* owned_cached = dynamic_cast<const TOwnedKuvoObject*>(cached);
      if (compare && owned_cached != nullptr) {
        owned_cached->CompareTo(*object, *report);
        // A move to another folder changes the name by which the object is
        // shown ("%s [%s]").
        if (object->GetTypeId() != cached->GetTypeId()) {
          report->FNameChanged = true;
          report->FChangedObject = cached;
        }
      } else {
        report->FChangedObject = cached;
        report->FCompletelyChanged = true;
      }

      if (report->FChangedObject != nullptr) {
        const int32_t kind = cached->GetSTypeId();
        if (kind == kProcessKind) {
          const auto* new_type = dynamic_cast<const IDynamicFlowTypeSource*>(object);
          const auto* old_type = dynamic_cast<const IDynamicFlowTypeSource*>(cached);
          const bool type_changed = new_type != nullptr && old_type != nullptr &&
                                    new_type->GetDynamicFlowType() != old_type->GetDynamicFlowType();
          if (report->FCompletelyChanged || report->FVariableQuantitiesChanged || type_changed)
            PropagateObjectChange(cached);
        } else if (kind == kFlowKind || kind == kQuantityKind) {
          PropagateChangeReport(*report);
        }

        cached->SetStub(object->IsStub());
        cached->Assign(object);
        if (auto* participant = dynamic_cast<ISaveParticipant*>(cached)) participant->AfterAssign(*report);
        if (!notifications_suppressed_) NotifyChange(std::move(report));
        if (dynamic_cast<IParametrizedObject*>(cached) != nullptr) cached->SortLists();
        assigned = true;
      }
    } else {
      std::unique_ptr<TKuvoObject> clone = object->Clone();
      cached = clone.get();
      InsertObject(std::move(clone));
      assigned = true;
    }

    if (cached != object) cached->ReplaceReference(object, cached, 0);

    if (assigned) {
      if (auto* participant = dynamic_cast<ISaveParticipant*>(cached))
        participant->ReconcileAfterSave(cached == cost_quantity_);
      cached->SetLastChangeDateTime(Now());
      if (cached->GetId() == -1) AssignNewId(cached);
      // The cached instance is what the database holds.
      if (auto* owned = dynamic_cast<TOwnedKuvoObject*>(cached)) owned->SaveToDB(store);
      object->SetLastChangeDateTime(cached->GetLastChangeDateTime());
      if (cached->GetSTypeId() != kProjectKind) GetWinAdmin().AddToCurrentProject(cached);
    }

    UpdateObjects();
    transaction.Commit();
  } catch (...) {
    // A failed outermost save leaves no reports behind that could outlive
    // the objects they name.
    if (--save_depth_ == 0) {
      parameter_renames_ = nullptr;
      if (!IsUpdating()) ClearChangeReports();
    }
    throw;
  }
  if (--save_depth_ == 0) {
    parameter_renames_ = nullptr;
    // Maps no kept report can carry any more.
    if (GetChangeReports().Count() == 0) kept_renames_.clear();
  }
}

void TObjectCache::SetParameterRenames(std::unique_ptr<TParameterRenames> renames) {
  parameter_renames_ = renames.get();
  if (renames) kept_renames_.push_back(std::move(renames));
}

void TObjectCache::AssignNewId(TKuvoObject* object) { AssignNextId(object); }

void TObjectCache::MakeGlobalParameterNameUnique(TKuvoObject* parameter) {
  auto* global = dynamic_cast<TGlobalParam*>(parameter);
  if (global == nullptr) return;
  const std::string base = TrimWhite(LeadingUnits(global->GetShortName(), kShortNameBaseLength));
  const TKuvoObjectList* list = GetObjectList(kGlobalParameterKind);
  if (list == nullptr) return;
  int32_t counter = 0;
  bool clash = true;
  while (clash) {
    clash = false;
    for (TKuvoObject* other : *list) {
      auto* other_global = dynamic_cast<TGlobalParam*>(other);
      if (other_global == nullptr || other == parameter || !other->GetVisible() ||
          other->GetId() == parameter->GetId())
        continue;
      if (SameText(other_global->GetShortName(), global->GetShortName())) {
        ++counter;
        global->SetShortName(base + IntToText(counter));
        clash = true;
        break;
      }
    }
  }
}

// ---------------------------------------------------------------- deleting

bool TObjectCache::DeleteCachedObject(TKuvoObject* object) {
  if (object == nullptr) return false;
  const auto span = StartDebugTimeSpan("Delete Object [" + GuidToStr(object->GetGuid()) + "]");

  bool allowed = object->IsStub() && !IsObjectInUse(object, true, false);
  if (!allowed) {
    const TKuvoController* controller = Controller();
    allowed = controller != nullptr && controller->IsActionAllowedOn(object, kDeleteAction);
  }
  if (!allowed) {
    ShowErrorMessage(object->GetDisplayNameWithType() + ": " + kAuthorizationDeniedText + " " +
                     kDeletionNotPossibleText);
    return false;
  }
  if (IsObjectInUse(object, false, false)) {
    ShowErrorMessage(object->GetDisplayName() + ": " + kObjectIsUsedText + " " + kDeletionNotPossibleText);
    return false;
  }
  DeleteAllowedObject(object);
  return true;
}

bool TObjectCache::DeleteUnusedObject(TKuvoObject* object) {
  if (object == nullptr) return false;
  const auto span = StartDebugTimeSpan("Delete Object [" + GuidToStr(object->GetGuid()) + "]");
  if (IsObjectInUse(object, false, false)) return false;
  DeleteAllowedObject(object);
  return true;
}

void TObjectCache::DeleteAllowedObject(TKuvoObject* object) {
  TDatabaseInfoBase& store = *TCacheBase::GetDatabaseInfo();
  TStoreConnection connection(store);
  TStoreTransaction transaction(store, OperationName("DeleteObject", *object));
  DeletingObject(object, store);
  if (!IsClearing()) {
    if (const TKuvoObjectList* projects = GetObjectList(kProjectKind)) {
      const std::vector<TKuvoObject*> members(projects->begin(), projects->end());
      for (TKuvoObject* project : members)
        if (auto* face = dynamic_cast<IProject*>(project)) face->RemoveObjectByGuid(object->GetGuid());
    }
  }

  if (IsObjectInUse(object, true, false)) {
    // Something still reaches it indirectly: it stays as an invisible stub
    // in the root folder of its kind.
    object->SetStub(true);
    object->Clear();
    object->SetTypeId(GetLongTypeID(object->GetObjectClass()));
    if (object->GetState() != TObjectState::os_Added) object->SetState(TObjectState::os_Modified);
    NotifyObjectDeleted(object);
    SaveObject(object, kSaveCompare, 0);
    transaction.Commit();
    return;
  }

  // Rows first: a failure there leaves the object in the cache.
  if (auto* owned = dynamic_cast<TOwnedKuvoObject*>(object)) owned->DeleteFromDB(store);
  update_list_.erase(std::remove(update_list_.begin(), update_list_.end(), object), update_list_.end());
  RemoveObject(object);
  std::unique_ptr<TKuvoObject> removed(object);
  try {
    removed->DeleteOrphanedStubReferences();
    transaction.Commit();
  } catch (...) {
    // The rows come back with the rollback: so does the object.
    InsertObject(std::move(removed));
    throw;
  }
}

// ---------------------------------------------------------------- cloning

TKuvoObject* TObjectCache::CloneObject(TKuvoObject* object, IFolder* folder) {
  if (object == nullptr) return nullptr;
  const auto span = StartDebugTimeSpan("Clone Object [" + GuidToStr(object->GetGuid()) + "]");
  std::unique_ptr<TKuvoObject> copy = object->CreateDuplicate();
  copy->SetDataProvider(0);
  if (folder == nullptr || copy->GetTypeId() == folder->GetId())
    copy->SetName(CopyName(copy->GetName(), LookupTextByKey(kCopyLabelTextKey, GetDatabaseLanguageCode())));
  else
    copy->SetTypeId(folder->GetId());
  if (auto* owned = dynamic_cast<TOwnedKuvoObject*>(copy.get())) {
    const TKuvoController* controller = Controller();
    owned->SetOwner(controller != nullptr ? controller->GetCurrentUser() : nullptr);
  }

  if (copy->GetSTypeId() == kBalanceKind) {
    const std::string old_file = EnsureFileExt(object->GetName(), kBalanceFileExtension);
    const std::shared_ptr<IFileManager> files = GetFileManager();
    if (files == nullptr || !files->FileExists(old_file)) return nullptr;
    std::string new_file = EnsureFileExt(BalanceKeyFileBaseName(copy->GetName()), kBalanceFileExtension);
    for (int64_t i = 1; files->FileExists(new_file); ++i)
      new_file = EnsureFileExt(AppendNumberToFileName(BalanceKeyFileBaseName(copy->GetName()), i), kBalanceFileExtension);
    const IStoredFilePtr source = files->GetFile(old_file);
    const IStoredFilePtr target = files->CreateFile(new_file);
    TStream& from = source->GetContent();
    target->ClearContent();
    from.SetPosition(0);
    target->GetContent().CopyFrom(from, from.Size());
    files->SaveFile(*target);
    copy->SetName(GetFileNameWithoutExt(target->GetFileName()));
  }

  SaveObject(copy.get(), kSaveCompare, 0);
  TKuvoObject* cached = GetObjectById(copy->GetId(), copy->GetTypeId());
  if (cached == copy.get()) copy.release();
  return cached;
}

// ---------------------------------------------------------------- finding the cached instance

TKuvoObject* TObjectCache::GetCachedInstance(TKuvoObject* object) {
  if (object == nullptr) return nullptr;
  const int32_t type_id = object->GetTypeId();
  const int32_t original = object->GetOriginalId();
  if (original < 0) return GetObjectById(object->GetId(), type_id);
  if (original > 0) return GetObjectById(original, type_id);
  if (TKuvoObject* found = GetObjectByGuid(object->GetGuid(), type_id)) return found;
  const TKuvoObjectList* list = GetObjectList(type_id);
  if (list == nullptr) return nullptr;
  const std::string name = object->GetName();
  for (TKuvoObject* candidate : *list)
    if (candidate != nullptr && candidate->GetTypeId() == type_id && SameText(candidate->GetName(), name))
      return candidate;
  return nullptr;
}

// ---------------------------------------------------------------- QA status

bool TObjectCache::SetQAStatusOfObjects(const std::vector<TKuvoObject*>& objects, TQAStatus status, bool& refused) {
  const auto span = StartDebugTimeSpan("SetQAStatus on Objects");
  refused = false;
  struct TBatch {
    TObjectCache& cache;
    ~TBatch() { cache.SetQAStatusBatch(false); }
  } batch{*this};
  SetQAStatusBatch(true);

  std::vector<std::pair<TKuvoObject*, TQAStatus>> remembered;
  auto restore = [&] {
    for (auto it = remembered.rbegin(); it != remembered.rend(); ++it) it->first->SetQAStatus(it->second);
  };
  const TKuvoController* controller = Controller();
  TDatabaseInfoBase& store = *TCacheBase::GetDatabaseInfo();
  try {
    TStoreConnection connection(store);
    TStoreTransaction transaction(store, "Setting QA status");
    for (TKuvoObject* object : objects) {
      if (object == nullptr) continue;
      remembered.emplace_back(object, object->GetQAStatus());
      if (object->GetQAStatus() == status) continue;
      if (controller == nullptr || !controller->HasRight(object, status)) {
        refused = true;
        continue;
      }
      object->SetQAStatus(status);
      SaveObject(object, kSaveCompare, 0);
      NotifyObjectChanged(object);
    }
    transaction.Commit();
  } catch (const Exception& error) {
    restore();
    throw Exception(std::string(kQAStatusErrorText) + error.Message());
  } catch (...) {
    restore();
    throw;
  }
  return true;
}

int32_t TObjectCache::SetQAStatus(const std::vector<TKuvoObject*>& objects, TQAStatus status) {
  bool refused = false;
  SetQAStatusOfObjects(objects, status, refused);
  return refused ? 1 : 0;
}

int32_t TObjectCache::SetQAStatusOfObject(TKuvoObject* object, TQAStatus status) {
  return SetQAStatus(std::vector<TKuvoObject*>{object}, status);
}

// ---------------------------------------------------------------- propagation

void TObjectCache::PropagateObjectChange(TKuvoObject* object) {
  if (object == nullptr) return;
  std::vector<TKuvoObject*> own;
  const bool built = propagation_plans_ == nullptr;
  if (built) {
    if (const TKuvoObjectList* plans = GetObjectList(kPlanKind)) {
      for (TKuvoObject* plan : *plans) {
        const auto* face = dynamic_cast<const IPlanPropagation*>(plan);
        if (face != nullptr && face->HasCurrentInstances()) own.push_back(plan);
      }
    }
    propagation_plans_ = &own;
  }
  struct TRelease {
    TObjectCache& cache;
    bool built;
    ~TRelease() {
      if (built) cache.propagation_plans_ = nullptr;
    }
  } release{*this, built};

  std::vector<TKuvoObject*>& plans = *propagation_plans_;
  size_t position = 0;
  while (position < plans.size()) {
    TKuvoObject* plan = plans[position];
    if (!plan->UsesObject(object, 1)) {
      ++position;
      continue;
    }
    const int32_t id = plan->GetId();
    plans.erase(plans.begin() + static_cast<std::ptrdiff_t>(position));
    if (auto* face = dynamic_cast<IPlanPropagation*>(plan)) face->MarkInstancesOutdated();
    PropagateObjectChange(plan);
    // The plans are in id order: go on with the one behind the marked plan.
    position = static_cast<size_t>(
        std::lower_bound(plans.begin(), plans.end(), id,
                         [](const TKuvoObject* entry, int32_t key) { return entry->GetId() < key; }) -
        plans.begin());
  }
}

void TObjectCache::PropagateChangeReport(const TKuvoChangeReport& report) {
  const TKuvoObjectList* processes = GetObjectList(kProcessKind);
  if (processes == nullptr) return;
  const std::vector<TKuvoObject*> snapshot(processes->begin(), processes->end());
  for (TKuvoObject* process : snapshot) {
    const auto* owned = dynamic_cast<const TOwnedKuvoObject*>(process);
    if (owned != nullptr && owned->IsAffectedBy(report)) PropagateObjectChange(process);
  }
}

void TObjectCache::NotifyChange(std::unique_ptr<TKuvoChangeReport> report) {
  if (!report) return;
  if (TKuvoObject* changed = report->FChangedObject) {
    for (TKuvoObject* user = FindFirstReferencingObject(changed, kWhereUsedVisibleOnly); user != nullptr;
         user = FindNextReferencingObject(changed, user, kWhereUsedVisibleOnly)) {
      const auto* owned = dynamic_cast<const TOwnedKuvoObject*>(user);
      if (owned != nullptr && owned->IsAffectedBy(*report)) AddToUpdateList(user);
    }
  }
  GetChangeReports().Add(std::move(report));
}

void TObjectCache::ClearChangeReports() {
  GetChangeReports().Clear();
  update_list_.clear();
  update_position_ = 0;
  // The map of a save still running stays; the others no report carries now.
  std::erase_if(kept_renames_, [this](const std::unique_ptr<TParameterRenames>& renames) {
    return renames.get() != parameter_renames_;
  });
}

int32_t TObjectCache::IndexOfChangeReport(const TKuvoObject* object) {
  if (object == nullptr) return -1;
  TChangeReports& reports = GetChangeReports();
  for (int32_t i = 0; i < reports.Count(); ++i) {
    const TKuvoObject* changed = reports.GetReport(i)->FChangedObject;
    if (changed != nullptr && changed->GetId() == object->GetId() && changed->GetTypeId() == object->GetTypeId())
      return i;
  }
  return -1;
}

// ---------------------------------------------------------------- the update pass

void TObjectCache::AddToUpdateList(TKuvoObject* object) {
  if (object == nullptr) return;
  for (const TKuvoObject* entry : update_list_)
    if (SameEntry(entry, object)) return;
  const int32_t rank = object->GetStorageRank();
  const bool is_plan = object->GetSTypeId() == kPlanKind;
  const auto* plan = dynamic_cast<const IPlanPropagation*>(object);
  size_t insert_at = 0;
  for (size_t i = update_list_.size(); i-- > 0;) {
    const TKuvoObject* entry = update_list_[i];
    if (entry->GetStorageRank() > rank) continue;
    if (is_plan && entry->GetSTypeId() == kPlanKind && (plan == nullptr || !plan->UsesPlan(entry))) continue;
    insert_at = i + 1;
    break;
  }
  // While the pass runs, nothing goes in at or before the entry being
  // updated: it would run twice, or the new entry never.
  if (IsUpdating() && update_position_ < update_list_.size()) insert_at = std::max(insert_at, update_position_ + 1);
  update_list_.insert(update_list_.begin() + static_cast<std::ptrdiff_t>(insert_at), object);
}

void TObjectCache::UpdateObjects() {
  const auto span = StartDebugTimeSpan("Update Objects");
  if (IsUpdating() || updates_suppressed_) return;
  SetUpdating(true);
  const bool previous_log_mode = LogWindowMode();
  SetLogWindowMode(true);
  update_position_ = 0;
  TDatabaseInfoBase& store = *TCacheBase::GetDatabaseInfo();
  try {
    TStoreConnection connection(store);
    TStoreTransaction transaction(store, "UpdateObjects");
    while (update_position_ < update_list_.size()) {
      update_list_[update_position_]->UpdateFromChanges();
      ++update_position_;
      SetProgressPosition(kUpdateProgressOwner,
                          static_cast<int32_t>(update_position_) - static_cast<int32_t>(update_list_.size()));
    }
    SetLogWindowMode(previous_log_mode);
    transaction.Commit();
  } catch (...) {
    SetLogWindowMode(previous_log_mode);
    SetUpdating(false);
    throw;
  }
  ClearChangeReports();
  SetUpdating(false);
}

}  // namespace kuvo
