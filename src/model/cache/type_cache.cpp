#include "model/cache/type_cache.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/errors.h"
#include "foundation/number_text.h"
#include "model/cache/observer_center.h"
#include "model/core/application_controller.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"

namespace kuvo {

namespace {

// The kinds that have folder-id sequences: those with object lists.
constexpr int32_t kFirstSequenceKind = 1;
constexpr int32_t kLastSequenceKind = 13;

// The last folder id of the kind of a root id.
int32_t LastIdOfKind(int32_t root) { return root + kTypeIdFactor - 1; }

TKuvoType* AsType(IFolder* folder) { return dynamic_cast<TKuvoType*>(folder); }

std::string GuidText(const IFolder& folder) { return GuidToStr(folder.GetGuid()); }

std::string FolderTransactionName(std::string_view prefix, const IFolder& folder) {
  return std::string(prefix) + ": ID=" + IntToText(folder.GetId()) + ", Name=" + folder.GetName() +
         ", Guid=" + GuidText(folder);
}

// Hands the data set back to its store on every path.
class TStoreDataSet {
 public:
  TStoreDataSet(TDatabaseInfoBase& store, IDataSetPtr data_set) : store_(store), data_set_(std::move(data_set)) {}
  ~TStoreDataSet() {
    if (data_set_) store_.ReleaseDataSet(data_set_);
  }
  TStoreDataSet(const TStoreDataSet&) = delete;
  TStoreDataSet& operator=(const TStoreDataSet&) = delete;
  IDataSet* get() const { return data_set_.get(); }
  explicit operator bool() const { return data_set_ != nullptr; }

 private:
  TDatabaseInfoBase& store_;
  IDataSetPtr data_set_;
};

bool IsBuiltInTopFolder(const IFolder& folder) {
  const TGUID guid = folder.GetGuid();
  for (size_t n = 3; n <= kBuiltInFolderCount; ++n)
    if (guid == kBuiltInFolders[n - 1].Guid) return true;
  return false;
}

}  // namespace

TKuvoObserverCenter* ControllerObserverCenter() {
  if (!TKuvoController::Exists()) return nullptr;
  return dynamic_cast<TKuvoObserverCenter*>(TKuvoController::Instance().GetObserverCenter());
}

// ---------------------------------------------------------------- TTypeIterator

IFolder* TTypeIterator::Next() {
  if (position_ < 0 || position_ >= types_.Count()) return nullptr;
  return types_.Items(position_++);
}

// ---------------------------------------------------------------- TTypeCache

TTypeCache::TTypeCache() : sequences_(kLastSequenceKind + 1) {}

TTypeCache::~TTypeCache() = default;

void TTypeCache::AnnounceAdded(IFolder* folder) {
  if (TKuvoObserverCenter* center = ControllerObserverCenter()) center->NotifyObjectAdded(TObservedObject(folder));
}

void TTypeCache::AnnounceChanged(IFolder* folder) {
  if (TKuvoObserverCenter* center = ControllerObserverCenter()) center->NotifyObjectChanged(TObservedObject(folder));
}

void TTypeCache::AnnounceDeleted(IFolder* folder) {
  if (TKuvoObserverCenter* center = ControllerObserverCenter()) center->NotifyTypeDeleted(TObservedObject(folder));
}

TKuvoType* TTypeCache::FindType(int32_t type_id) const { return types_.FindById(type_id); }

IFolder* TTypeCache::GetRootType(TObjectType kind) { return GetTypeById(Ord(kind) * kTypeIdFactor); }

IFolder* TTypeCache::GetTypeById(int32_t type_id) {
  const TCacheLock lock = LockCache();
  // The objects of a load come folder by folder: the last answer stands
  // while the folder list has not changed since.
  if (type_id == last_type_id_ && types_.Generation() == last_type_generation_) return last_type_;
  last_type_ = FindType(type_id);
  last_type_id_ = type_id;
  last_type_generation_ = types_.Generation();
  return last_type_;
}

IFolder* TTypeCache::GetTypeByGuid(const TGUID& guid) { return types_.FindByGuid(guid); }

std::string TTypeCache::GetTypeName(int32_t type_id) {
  IFolder* folder = GetTypeById(type_id);
  return folder != nullptr ? folder->GetName() : std::string();
}

IFolder* TTypeCache::FindTypeByName(std::string_view name, TObjectType kind, bool exact) {
  const int32_t wanted = GetSTypeID(Ord(kind));
  if (!exact && name.empty()) return nullptr;
  const std::string folded = FoldCase(name);
  for (TKuvoType* folder : types_) {
    if (wanted != 0 && folder->GetObjectType() != wanted) continue;
    const std::string folder_name = folder->GetName();
    if (exact ? SameText(folder_name, name) : FoldCase(folder_name).starts_with(folded)) return folder;
  }
  return nullptr;
}

IFolder* TTypeCache::GetFirstChildType(int32_t parent_id) {
  for (TKuvoType* folder : types_) {
    const TKuvoType* parent = folder->GetParent();
    if (parent_id == 0 ? parent == nullptr : (parent != nullptr && parent->GetId() == parent_id)) return folder;
  }
  return nullptr;
}

IFolder* TTypeCache::GetNextSiblingType(IFolder* folder) {
  TKuvoType* type = AsType(folder);
  const int32_t index = types_.IndexOf(type);
  if (index < 0) return nullptr;
  const TKuvoType* parent = type->GetParent();
  for (int32_t i = index + 1; i < types_.Count(); ++i) {
    TKuvoType* candidate = types_.Items(i);
    if (candidate->GetParent() == parent) return candidate;
  }
  return nullptr;
}

std::string TTypeCache::GetTypePath(int32_t type_id) {
  std::vector<std::string> names;
  std::unordered_set<const TKuvoType*> seen;
  for (const TKuvoType* folder = FindType(type_id); folder != nullptr && seen.insert(folder).second;
       folder = folder->GetParent())
    names.push_back(folder->GetName());
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!path.empty()) path += '\\';
    path += *it;
  }
  return path;
}

IFolder* TTypeCache::GetBaseFolder(IFolder* folder) {
  std::unordered_set<const IFolder*> seen;
  while (folder != nullptr && seen.insert(folder).second) {
    IFolder* parent = folder->GetParentFolder();
    if (parent == nullptr || IsBuiltInTopFolder(*folder)) return folder;
    folder = parent;
  }
  return folder;
}

int32_t TTypeCache::HighestIdOfKind(int32_t root) const {
  int32_t highest = root - 1;
  for (const TKuvoType* folder : types_) {
    const int32_t id = folder->GetId();
    if (id >= root && id <= LastIdOfKind(root)) highest = std::max(highest, id);
  }
  return highest;
}

ISequencePtr& TTypeCache::SequenceOfKind(int32_t kind) {
  ISequencePtr& sequence = sequences_[static_cast<size_t>(kind)];
  if (!sequence) {
    const int32_t root = kind * kTypeIdFactor;
    const int32_t highest = HighestIdOfKind(root);
    sequence = NewSequenceAboveIdsInUse(std::span<const int32_t>(&highest, 1), root - 1);
  }
  return sequence;
}

int32_t TTypeCache::NextFreeTypeId(int32_t type_id) {
  const TCacheLock lock = LockCache();
  const int32_t root = GetLongTypeID(type_id);
  const int32_t last = LastIdOfKind(root);
  int32_t id = root;
  while (id <= last && (FindType(id) != nullptr || handed_out_ids_.count(id) != 0)) ++id;
  if (id > last) throw ESequenceExeeded("Maximum sequence value of " + IntToText(last) + " was reached");
  return id;
}

int32_t TTypeCache::NextTypeId(TObjectType kind) {
  const int32_t s_type = Ord(kind);
  if (s_type < kFirstSequenceKind || s_type > kLastSequenceKind)
    throw ESequenceInvalid("No folder-id sequence for object type " + IntToText(s_type));
  const TCacheLock lock = LockCache();
  ISequencePtr& sequence = SequenceOfKind(s_type);
  const int32_t last = LastIdOfKind(s_type * kTypeIdFactor);
  if (sequence->Current() >= last)
    throw ESequenceExeeded("Maximum sequence value of " + IntToText(last) + " was reached");
  const int32_t id = sequence->Next();
  handed_out_ids_.insert(id);
  return id;
}

TKuvoType* TTypeCache::Insert(std::unique_ptr<TKuvoType> folder) {
  const int32_t id = folder->GetId();
  const int32_t kind = GetSTypeID(id);
  TKuvoType* inserted = types_.InsertSorted(std::move(folder));
  // A started sequence never hands out an id that is now in use.
  if (kind >= kFirstSequenceKind && kind <= kLastSequenceKind) {
    ISequencePtr& sequence = sequences_[static_cast<size_t>(kind)];
    if (sequence && id > sequence->Current())
      sequence = NewSequenceAboveIdsInUse(std::span<const int32_t>(&id, 1), kind * kTypeIdFactor - 1);
  }
  return inserted;
}

void TTypeCache::InsertType(std::unique_ptr<IFolder> folder) {
  if (!folder) return;
  TKuvoType* type = AsType(folder.get());
  if (type == nullptr)
    throw EInvalidArgumentException("InsertType: only folders (TKuvoType) can be inserted");
  folder.release();
  std::unique_ptr<TKuvoType> owned(type);
  const TCacheLock lock = LockCache();
  Insert(std::move(owned));
}

void TTypeCache::BuildTypeTree() {
  for (TKuvoType* folder : types_) folder->SetParent(FindType(folder->GetParentId()));
}

std::unique_ptr<ITypeIterator> TTypeCache::GetTypeIterator() { return std::make_unique<TTypeIterator>(types_); }

void TTypeCache::SaveType(IFolder* folder) {
  if (folder == nullptr) return;
  TKuvoType* type = AsType(folder);
  if (type == nullptr) throw EInvalidArgumentException("SaveType: only folders (TKuvoType) can be saved");
  const auto span = StartDebugTimeSpan("Save TypeObject [" + GuidText(*type) + "]");
  TDatabaseInfoBase& store = *GetDatabaseInfo();
  {
    TStoreConnection connection(store);
    TStoreTransaction transaction(store, FolderTransactionName("SaveType", *type));
    {
      TStoreDataSet rows(store, store.OpenTable(TKuvoDBTables::zdbtRepository,
                                                CreateEqualsConstraint(fid::xKuvoRpst_xID, type->GetId())));
      if (rows) type->WriteToDataSet(*rows.get());
    }
    transaction.Commit();
  }
  if (FindType(type->GetId()) == nullptr) {
    // The list takes the folder over; it must be one nobody else owns.
    const TCacheLock lock = LockCache();
    Insert(std::unique_ptr<TKuvoType>(type));
    AnnounceAdded(type);
  } else {
    AnnounceChanged(type);
  }
}

void TTypeCache::DeleteTypeByGuid(const TGUID& guid) { DeleteType(GetTypeByGuid(guid)); }

void TTypeCache::DeleteTypeRow(TKuvoType& folder, const std::string& transaction_name) {
  TDatabaseInfoBase& store = *GetDatabaseInfo();
  TStoreConnection connection(store);
  TStoreTransaction transaction(store, transaction_name);
  {
    TStoreDataSet rows(store, store.OpenTable(TKuvoDBTables::zdbtRepository,
                                              CreateGuidEqualsConstraint(fid::xKuvoRpst_xGUID, folder.GetGuid())));
    if (rows) folder.DeleteFromDataSet(*rows.get());
  }
  transaction.Commit();
}

void TTypeCache::DeleteType(IFolder* folder) {
  TKuvoType* type = AsType(folder);
  if (type == nullptr) return;
  const auto span = StartDebugTimeSpan("Delete TypeObject [" + GuidText(*type) + "]");
  for (IFolder* child = GetFirstChildType(type->GetId()); child != nullptr;) {
    IFolder* next = GetNextSiblingType(child);
    DeleteType(child);
    child = next;
  }
  const TCacheLock lock = LockCache();
  AnnounceDeleted(type);
  DeleteTypeRow(*type, FolderTransactionName("DeleteTyp", *type));
  types_.Remove(type);
}

void TTypeCache::DeleteTypeByGuidDirect(const TGUID& guid) {
  const TCacheLock lock = LockCache();
  TKuvoType* type = types_.FindByGuid(guid);
  if (type == nullptr) return;
  DeleteTypeRow(*type, "delete type " + type->GetName() + " " + GuidText(*type));
  types_.Remove(type);
}

void TTypeCache::DeleteTypeTree(IFolder* folder) {
  TKuvoType* type = AsType(folder);
  if (type == nullptr) return;
  for (IFolder* child = GetFirstChildType(type->GetId()); child != nullptr;) {
    IFolder* next = GetNextSiblingType(child);
    DeleteTypeTree(child);
    child = next;
  }
  IObjectCache* cache = dynamic_cast<IObjectCache*>(this);
  if (cache != nullptr && cache->GetFirstObjectInFolder(type->GetId()) != nullptr) return;
  RemoveType(type);
}

void TTypeCache::RemoveType(IFolder* folder) {
  TKuvoType* type = AsType(folder);
  if (type == nullptr || types_.IndexOf(type) < 0) return;
  const auto span = StartDebugTimeSpan("Remove TypeObject [" + GuidText(*type) + "]");
  types_.Remove(type);
}

std::unique_ptr<TKuvoType> TTypeCache::ExtractType(IFolder* folder) {
  TKuvoType* type = AsType(folder);
  if (type == nullptr) return nullptr;
  return types_.Extract(type);
}

IFolder* TTypeCache::FindOrCreateSubType(int32_t parent_id, std::string_view name) {
  TKuvoType* parent = FindType(parent_id);
  if (parent == nullptr) return nullptr;
  for (TKuvoType* folder : types_)
    if (folder->GetParent() == parent && SameText(folder->GetName(), name)) return folder;
  auto created = std::make_unique<TKuvoType>(parent);
  created->SetId(NextFreeTypeId(parent->GetId()));
  created->SetName(std::string(name));
  TKuvoType* folder = created.get();
  // SaveType takes the folder over when it inserts it; until then it is ours.
  SaveType(folder);
  if (FindType(folder->GetId()) == folder) created.release();
  return folder;
}

bool TTypeCache::IsTypeInUse(IFolder* folder) {
  if (folder == nullptr) return false;
  if (folder->GetParentFolder() == nullptr) return true;
  const int32_t id = folder->GetId();
  if (id == kWeightingFolderId || id == kNormalizationFolderId) return true;
  const TGUID guid = folder->GetGuid();
  static constexpr size_t kProtectedBuiltIns[] = {1, 3, 4, 5, 6, 7, 8};
  for (size_t n : kProtectedBuiltIns)
    if (guid == kBuiltInFolders[n - 1].Guid) return true;
  if (id >= kQualityIndicatorTypeCode) {
    IFolder* last_built_in = GetTypeByGuid(kBuiltInFolders[1].Guid);
    if (last_built_in != nullptr && id <= last_built_in->GetId()) return true;
  }
  for (IFolder* child = GetFirstChildType(id); child != nullptr; child = GetNextSiblingType(child))
    if (IsTypeInUse(child)) return true;
  return false;
}

void TTypeCache::LoadTypes() {
  TDatabaseInfoBase& store = *GetDatabaseInfo();
  TStoreConnection connection(store);
  TStoreDataSet rows(store, store.OpenTable(TKuvoDBTables::zdbtRepository, nullptr));
  if (!rows) return;
  IDataSet& data = *rows.get();
  data.Open();
  std::vector<std::unique_ptr<TKuvoType>> loaded;
  try {
    for (data.First(); !data.Eof(); data.Next()) {
      auto folder = std::make_unique<TKuvoType>();
      folder->ReadFromDataSet(data);
      loaded.push_back(std::move(folder));
    }
  } catch (...) {
    data.Close();
    throw;
  }
  data.Close();
  // The table comes in any order; the list is kept sorted by id.
  std::stable_sort(loaded.begin(), loaded.end(),
                   [](const auto& a, const auto& b) { return a->GetId() < b->GetId(); });
  const TCacheLock lock = LockCache();
  for (auto& folder : loaded) Insert(std::move(folder));
}

void TTypeCache::Clear() {
  TCacheBase::Clear();
  const TCacheLock lock = LockCache();
  types_.Clear();
  for (ISequencePtr& sequence : sequences_) sequence.reset();
  handed_out_ids_.clear();
}

}  // namespace kuvo
