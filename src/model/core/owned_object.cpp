// Owned model objects: the owner link, storage as one unit (main row,
// documentation links, reference rows, details) and the change comparison.
#include "model/core/owned_object.h"

#include <algorithm>
#include <exception>
#include <typeinfo>

#include "foundation/debug_log.h"
#include "foundation/json_adapter.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "foundation/translation.h"
#include "model/core/change_report.h"
#include "model/core/folder.h"
#include "model/core/object_cache_interface.h"
#include "model/core/property_types.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/row_saver.h"

namespace kuvo {

namespace {

constexpr const char* kOwnerRefKey = "owner-ref";
constexpr const char* kObjectReferencesKey = "objectReferences";
constexpr const char* kDefaultOwnerNamePrefix = "Sys";
constexpr int32_t kPasswordProperty = 2;        // text property of users
constexpr int32_t kProcessChangeMarkProperty = 36;  // text property of processes shown as a mere change
constexpr const char* kMaskedPassword = "********";

bool IsUserKind(const TKuvoObject& object) { return object.GetSTypeId() == Ord(TObjectType::User); }
bool IsProcessKind(const TKuvoObject& object) { return object.GetSTypeId() == Ord(TObjectType::Process); }

// The caption of the copy suffix for key 2352 in the database's language:
// "(Copy)" for English, "(Kopie)" for German and any other language.
std::string CopySuffix() {
  IObjectCache* cache = GetObjectCache();
  const std::string code = cache != nullptr ? cache->GetDatabaseLanguageCode() : std::string();
  return std::string(" ") + (code == "EN" ? "(Copy)" : "(Kopie)");
}

// Removes the first occurrence of `suffix` from `name`, without regard to case.
void RemoveCopySuffix(std::string& name, const std::string& suffix) {
  const int32_t pos = FindPos(suffix, name, 1, true);
  if (pos > 0) name.erase(static_cast<size_t>(pos - 1), suffix.size());
}

const TPropertyObjectList* ListOf(const TKuvoObject& object, int32_t key) {
  const auto& references = object.PropertyReferences();
  auto it = references.find(key);
  return it != references.end() ? &it->second : nullptr;
}

size_t CountOf(const TPropertyObjectList* list) { return list != nullptr ? list->size() : 0; }

// The last position of `list` whose entry is the same object as `object`; -1.
int32_t LastSamePosition(const TPropertyObjectList* list, const TKuvoObject* object) {
  if (list == nullptr) return -1;
  for (size_t i = list->size(); i-- > 0;)
    if (IsSameRootObject((*list)[i], object)) return static_cast<int32_t>(i);
  return -1;
}

// Whether the property references of two objects differ: for any key that
// either of them uses, another number of entries, or a position whose entries
// are not the same object. A key whose list is empty counts as absent.
bool ReferencesDiffer(const TKuvoObject& mine, const TKuvoObject& theirs) {
  auto differ_in_key = [&](int32_t key) {
    const TPropertyObjectList* a = ListOf(mine, key);
    const TPropertyObjectList* b = ListOf(theirs, key);
    if (CountOf(a) != CountOf(b)) return true;
    for (size_t i = 0; i < CountOf(a); ++i)
      if (!IsSameRootObject((*b)[i], (*a)[i])) return true;
    return false;
  };
  for (const auto& [key, list] : mine.PropertyReferences())
    if (differ_in_key(key)) return true;
  for (const auto& [key, list] : theirs.PropertyReferences())
    if (differ_in_key(key)) return true;
  return false;
}

IDataFieldConstraintPtr OwnerRowsConstraint(const TKuvoObject& object) {
  return CreateEqualsConstraint2(fid::xObjRefs_xID, object.GetId(), fid::xObjRefs_xTyp, object.GetSTypeId());
}

// "<class>.<operation>: ID=%d, Typ=%d, Name=%s, Guid=%s"
std::string TransactionName(const TKuvoObject& object, const char* operation) {
  return object.ClassName() + "." + operation + ": ID=" + IntToText(object.GetId()) +
         ", Typ=" + IntToText(object.GetTypeId()) + ", Name=" + object.GetName() +
         ", Guid=" + GuidToStr(object.GetGuid());
}

TKuvoDBTables MainTableOf(const TKuvoObject& object) {
  return ObjectTypeToDBTable(ObjectListTypeId(object.GetStorageRank()));
}

bool InQAStatusBatch() {
  const auto* batch = dynamic_cast<const IQAStatusBatch*>(GetObjectCache());
  return batch != nullptr && batch->IsQAStatusBatch();
}

// One xObjRefs row: every column is part of the row's key.
struct TObjectReferenceRow {
  int32_t Key = 0;
  int32_t Position = 0;
  int32_t RefId = 0;
  int32_t RefType = 0;
};

// Brings the object's xObjRefs rows in line with its property references.
// A row consists of its key alone, so a stored row that an entry still has
// needs no rewrite: the saver deletes the rows no entry has and appends the
// missing ones. With `delete_only` it only deletes.
class TSaveObjectReferences : public TSaveSomething<TObjectReferenceRow, TOwnedKuvoObject> {
 public:
  TSaveObjectReferences(TOwnedKuvoObject& owner, TDatabaseInfoBase& store, bool delete_only)
      : TSaveSomething(owner, store), delete_only_(delete_only) {}

 protected:
  IDataFieldConstraintPtr CreateRowConstraint(const TObjectReferenceRow& entry) override {
    return CombineConstraintsAnd(
        CombineConstraintsAnd(OwnerRowsConstraint(FWhoSaves),
                              CreateEqualsConstraint2(fid::xObjRefs_xPropertyIx, entry.Key, fid::xObjRefs_xLfdNr,
                                                      entry.Position)),
        CreateEqualsConstraint2(fid::xObjRefs_xRef_ID, entry.RefId, fid::xObjRefs_xRef_Typ, entry.RefType));
  }
  IDataSetPtr OpenOwnerRows() override { return FDatastore.OpenTable(GetTable(), OwnerRowsConstraint(FWhoSaves)); }
  TKuvoDBTables GetTable() const override { return TKuvoDBTables::zdbtObjectRefs; }
  TEntryComparer MyComparer() const override {
    return [](const TObjectReferenceRow& a, const TObjectReferenceRow& b) {
      const bool same = a.Key == b.Key && a.Position == b.Position && a.RefId == b.RefId && a.RefType == b.RefType;
      return same ? 0 : 1;
    };
  }
  void CollectEntries() override {
    for (const auto& [key, list] : FWhoSaves.PropertyReferences())
      for (size_t position = 0; position < list.size(); ++position)
        if (const TKuvoObject* entry = list[position])
          ClassifyEntry(
              TObjectReferenceRow{key, static_cast<int32_t>(position), entry->GetId(), entry->GetSTypeId()});
  }
  TObjectReferenceRow ReadRowKey(IDataSet& rows) override {
    return TObjectReferenceRow{rows.GetAsInteger(fid::xObjRefs_xPropertyIx), rows.GetAsInteger(fid::xObjRefs_xLfdNr),
                               rows.GetAsInteger(fid::xObjRefs_xRef_ID), rows.GetAsInteger(fid::xObjRefs_xRef_Typ)};
  }
  void WriteRow(IDataSet& rows, const TObjectReferenceRow& entry) override {
    rows.SetAsInteger(fid::xObjRefs_xID, FWhoSaves.GetId());
    rows.SetAsInteger(fid::xObjRefs_xTyp, FWhoSaves.GetSTypeId());
    rows.SetAsInteger(fid::xObjRefs_xPropertyIx, entry.Key);
    rows.SetAsInteger(fid::xObjRefs_xLfdNr, entry.Position);
    rows.SetAsInteger(fid::xObjRefs_xRef_ID, entry.RefId);
    rows.SetAsInteger(fid::xObjRefs_xRef_Typ, entry.RefType);
  }
  void UpdateExistingRows() override {}
  void InsertNewRows() override {
    if (!delete_only_) TSaveSomething::InsertNewRows();
  }

 private:
  bool delete_only_;
};

}  // namespace

// ---- Owner ----

void TOwnedKuvoObject::SetOwner(TKuvoObject* user) {
  FOwner = user;
  if (user != nullptr) {
    FOwnerId = user->GetId();
    FOwnerGuid = user->GetGuid();
  } else {
    FOwnerId = 0;
  }
}

TGUID TOwnedKuvoObject::GetOwnerGuid() const { return FOwner != nullptr ? FOwner->GetGuid() : kDefaultOwnerGuid; }

std::string TOwnedKuvoObject::GetOwnerName() const { return FOwner != nullptr ? FOwner->GetName() : std::string(); }

void TOwnedKuvoObject::ResolveOwner(const TReferenceResolver& resolver) {
  if (FOwner == nullptr || !resolver) return;
  IChangeTrackedObj* answer = resolver(this, FOwner->GetGuid());
  if (answer == nullptr) return;
  if (answer->GetState() == TObjectState::os_Deleted) {
    FOwner = nullptr;
    return;
  }
  if (auto* user = dynamic_cast<TKuvoObject*>(answer)) FOwner = user;
}

void TOwnedKuvoObject::AssignDefaultOwner() {
  AssignDefaultOwner([](IObjectCache& cache) { return DefaultOwnerOf(cache); });
}

void TOwnedKuvoObject::AssignDefaultOwner(const std::function<TKuvoObject*(IObjectCache&)>& default_owner) {
  TKuvoObject* user = nullptr;
  if (IObjectCache* cache = GetObjectCache()) {
    user = cache->GetObjectById(FOwnerId, kUserTypeCode);
    if (user == nullptr) user = default_owner(*cache);
  }
  FOwner = user;
}

TKuvoObject* TOwnedKuvoObject::DefaultOwnerOf(IObjectCache& cache, bool guid_held) {
  TKuvoObject* user = cache.FindObjectByName(kDefaultOwnerNamePrefix, kUserTypeCode);
  if (user == nullptr && guid_held) user = cache.GetObjectByGuid(kDefaultOwnerGuid, 0);
  if (user == nullptr) user = cache.GetFirstObjectInFolder(kUserTypeCode);
  return user;
}

// ---- Overrides ----

void TOwnedKuvoObject::ReadFromDataSet(IDataSet& dataset) {
  TStreamKuvoObject::ReadFromDataSet(dataset);
  if (IsUserKind(*this)) return;
  IObjectCache* cache = GetObjectCache();
  FOwner = cache != nullptr ? cache->GetObjectById(FOwnerId, kUserTypeCode) : nullptr;
}

void TOwnedKuvoObject::ReadFromJSON(TJSONObjectSOAdapter& adapter) {
  TStreamKuvoObject::ReadFromJSON(adapter);
  FOwnerGuid = adapter.GetGuid(kOwnerRefKey, kDefaultOwnerGuid);
}

void TOwnedKuvoObject::WriteToDataSet(IDataSet& dataset) {
  if (FOwner != nullptr) FOwnerId = FOwner->GetId();
  TStreamKuvoObject::WriteToDataSet(dataset);
}

void TOwnedKuvoObject::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  TStreamKuvoObject::WriteToJSON(adapter);
  adapter.SetGuid(kOwnerRefKey, GetOwnerGuid());
  TJSONArraySOAdapter* references = adapter.AddArray(kObjectReferencesKey);
  if (IsStub()) return;
  for (const auto& [key, list] : FPropertyReferences) {
    TJSONObjectSOAdapter* element = references->AddObject();
    element->SetInteger("propertyKey", key);
    TJSONArraySOAdapter* properties = element->AddArray("properties");
    for (const TKuvoObject* entry : list) {
      if (entry == nullptr) continue;
      TJSONObjectSOAdapter* property = properties->AddObject();
      property->SetGuid("uuid", entry->GetGuid());
      property->SetInteger("objectClass", Ord(entry->GetObjectClass()));
    }
  }
}

void TOwnedKuvoObject::Accept(IDataModelVisitor* visitor) {
  TStreamKuvoObject::Accept(visitor);
  if (FOwner != nullptr && FOwner != this) FOwner->Accept(visitor);
}

void TOwnedKuvoObject::Assign(const TKuvoObject* source) {
  if (source == this || source == nullptr) return;
  TStreamKuvoObject::Assign(source);
  if (const auto* owned = dynamic_cast<const TOwnedKuvoObject*>(source)) {
    SetOwner(owned->FOwner);
    // An owner not linked (yet) is still the stored one: a copy keeps it.
    if (owned->FOwner == nullptr) {
      FOwnerId = owned->FOwnerId;
      FOwnerGuid = owned->FOwnerGuid;
    }
  }
}

std::unique_ptr<TKuvoObject> TOwnedKuvoObject::Clone() const {
  std::unique_ptr<TOwnedKuvoObject> copy = NewInstance();
  copy->Assign(this);
  return copy;
}

bool TOwnedKuvoObject::HasContent() const {
  std::unique_ptr<TOwnedKuvoObject> fresh = NewInstance();
  fresh->SetName(GetName());
  TKuvoChangeReport report;
  CompareTo(*fresh, report);
  return report.HasChanges();
}

bool TOwnedKuvoObject::UsesObject(const TKuvoObject* other, int32_t mode) const {
  if (other == this) return false;
  if (other != nullptr && other == FOwner) return true;
  return TStreamKuvoObject::UsesObject(other, mode);
}

void TOwnedKuvoObject::ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) {
  TStreamKuvoObject::ReplaceReference(old_object, new_object, mode);
  if (old_object != nullptr && old_object == FOwner && (new_object == nullptr || !new_object->IsStub()))
    SetOwner(new_object);
}

void TOwnedKuvoObject::DeleteDetailsFromDB() {
  TStreamKuvoObject::DeleteDetailsFromDB();
  IObjectCache* cache = GetObjectCache();
  TDatabaseInfoBase* store = cache != nullptr ? cache->GetDatabaseInfo() : nullptr;
  if (store == nullptr) return;
  TStoreConnection connection(*store, TStoreConnection::kRequired);
  store->SetObjectState(TKuvoDBTables::zdbtObjectRefs, OwnerRowsConstraint(*this), nullptr);
}

void TOwnedKuvoObject::ResolveReferencesFromCache(const TReferenceResolver& resolver) {
  TStreamKuvoObject::ResolveReferencesFromCache(resolver);
  ResolveOwner(resolver);
}

void TOwnedKuvoObject::CollectRequiredReferences(TRequiredReferenceList& list) {
  TStreamKuvoObject::CollectRequiredReferences(list);
  if (FOwner == nullptr) return;
  list.Add(FOwner->GetGuid(), kRequiredStateReference, FOwner->GetObjectClass());
  list.Normalize();
}

bool TOwnedKuvoObject::CollectUsedTypes(std::vector<TKuvoType*>& types, IObjectCache& cache) {
  auto* folder = dynamic_cast<TKuvoType*>(cache.GetTypeById(FTypeId));
  return folder != nullptr && folder->AddToSortedTypeList(types);
}

// ---- Storage ----

void TOwnedKuvoObject::SaveToDB(TDatabaseInfoBase& store) {
  const std::string name = TransactionName(*this, "SaveToDB");
  // What a failed save must leave as it was (the store rolls back its rows).
  const int32_t id_before = FId;
  const TGUID guid_before = FGuid;
  const TObjectState state_before = FState;
  const TDateTime change_before = FLastChange;
  const int32_t owner_id_before = FOwnerId;

  TStoreConnection connection(store);
  try {
    RunInStoreTransaction(store, name, [&] {
      const int32_t id_field = GetCommonFieldId(TCommonField::Id);
      const IDataSetPtr rows = store.OpenTable(MainTableOf(*this), CreateEqualsConstraint(id_field, FId));
      if (rows == nullptr) return;
      // A new object takes its id before anything is written under it, so
      // that its documentation links are stored under that id too.
      AssignNewId();
      WithStoreDataSet(store, rows, [&](IDataSet& row) {
        SaveDokuLinks(store);
        WriteToDataSet(row);
      });
      if (!InQAStatusBatch()) {
        WriteReferenceRows(store);
        SaveDetailsToDB(store);
      }
    });
  } catch (...) {
    FId = id_before;
    AssignGuid(guid_before);
    FState = state_before;
    FLastChange = change_before;
    FOwnerId = owner_id_before;
    throw;
  }
}

void TOwnedKuvoObject::SaveReferencesToDB(TDatabaseInfoBase& store) {
  TStoreConnection connection(store);
  TSaveObjectReferences saver(*this, store, true);
  saver.Execute();
}

void TOwnedKuvoObject::WriteReferenceRows(TDatabaseInfoBase& store) {
  TStoreConnection connection(store);
  SaveReferencesToDB(store);
  TSaveObjectReferences saver(*this, store, false);
  saver.Execute();
}

bool TOwnedKuvoObject::DeleteFromDB(TDatabaseInfoBase& store) {
  TStoreConnection connection(store);
  RunInStoreTransaction(store, TransactionName(*this, "DeleteFromDB"), [&] {
    store.DeleteRows(TKuvoDBTables::zdbtObjectRefs, OwnerRowsConstraint(*this));
    store.DeleteRows(MainTableOf(*this), CreateEqualsConstraint(GetCommonFieldId(TCommonField::Id), FId));
  });
  return true;
}

// ---- Comparison ----

void TOwnedKuvoObject::CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const {
  std::string old_name = GetName();
  std::string new_name = other.GetName();

  if (IsStub() != other.IsStub()) report.FCompletelyChanged = true;

  // Objects of different classes hold different properties: they are compared
  // as wholes, and only by the fields every model object has.
  const bool same_class = typeid(*this) == typeid(other);
  const bool wholly_different = &other == this || other.GetSTypeId() == Ord(TObjectType::Balance) || !same_class;
  const std::vector<TFieldDifference> differences = CompareFields<TKuvoObject>(CommonFields(), *this, other);
  if (wholly_different) {
    report.FCompletelyChanged = true;
    report.FDataChanged = true;
    report.FVariableQuantitiesChanged = true;
  } else if (!differences.empty()) {
    report.FDataChanged = true;
  }

  report.FNameChanged = old_name != new_name;

  if (same_class && !report.FDataChanged) {
    for (int32_t i = 0; i < GetStringPropertyCount() && !report.FDataChanged; ++i)
      if (GetStringProperty(i) != other.GetStringProperty(i)) report.FDataChanged = true;
    for (int32_t i = 0; i < GetIntPropertyCount() && !report.FDataChanged; ++i)
      if (GetIntProperty(i) != other.GetIntProperty(i)) report.FDataChanged = true;
  }
  if (!report.FDataChanged && ReferencesDiffer(*this, other)) report.FDataChanged = true;

  if (report.FIgnoreCopySuffix) {
    const std::string suffix = CopySuffix();
    RemoveCopySuffix(old_name, suffix);
    RemoveCopySuffix(new_name, suffix);
  }

  TKuvoChangeDetailList& details = report.GetDetails();
  if (old_name != new_name) details.AddDetail("Name", old_name, new_name);
  for (const TFieldDifference& difference : differences) {
    if (difference.Mode == TFieldCompareMode::fcmDetail)
      details.AddDetail(std::string(difference.Caption), difference.OldText, difference.NewText);
    else if (difference.Mode == TFieldCompareMode::fcmMarker)
      details.AddChangedDetail(std::string(difference.Caption));
  }

  if (same_class) {
    const TTypeId kind_type = ObjectListTypeId(GetStorageRank());
    for (int32_t i = 0; i < GetStringPropertyCount(); ++i) {
      const std::string mine = GetStringProperty(i);
      const std::string theirs = other.GetStringProperty(i);
      if (mine == theirs) continue;
      const std::string caption = StripHotkeyText(GetPropertyName(kind_type, i, TKuvoPropertyType::zptString));
      if (IsUserKind(other) && i == kPasswordProperty)
        details.AddDetail("Password", kMaskedPassword, kMaskedPassword);
      else if (IsProcessKind(*this) && i == kProcessChangeMarkProperty)
        details.AddDetail(caption, std::string(), std::string(kChangedText));
      else
        details.AddDetail(caption, mine, theirs);
    }
    for (int32_t i = 0; i < GetIntPropertyCount(); ++i) {
      const int32_t mine = GetIntProperty(i);
      const int32_t theirs = other.GetIntProperty(i);
      if (mine == theirs) continue;
      details.AddDetail(StripHotkeyText(GetPropertyName(kind_type, i, TKuvoPropertyType::zptInteger)),
                        PropertyValueText(mine, kind_type, i), PropertyValueText(theirs, kind_type, i));
    }
    CompareReferenceDetails(other, report);
  }

  if (report.HasChanges()) report.FChangedObject = const_cast<TOwnedKuvoObject*>(this);
}

void TOwnedKuvoObject::CompareReferenceDetails(const TKuvoObject& other, TKuvoChangeReport& report) const {
  TKuvoChangeDetailList& details = report.GetDetails();
  const TTypeId kind_type = ObjectListTypeId(GetStorageRank());
  for (const TPropertyDescriptor& row : GetPropertyTable(kind_type)) {
    if (row.PropertyId < 0 || row.PropertyType != TKuvoPropertyType::zptObject) continue;
    const int32_t key = row.PropertyId;
    const std::string caption = StripHotkeyText(row.Caption);
    const bool positional = IsProcessKind(*this) && (key == 10 || key == 11);
    const TPropertyObjectList* mine = ListOf(*this, key);
    const TPropertyObjectList* theirs = ListOf(other, key);
    const size_t their_count = CountOf(theirs);

    bool moved = false;
    size_t matched = 0;
    for (size_t k = 0; k < CountOf(mine); ++k) {
      const TKuvoObject* entry = (*mine)[k];
      if (entry == nullptr) continue;
      int32_t j = -1;
      if (positional)
        j = k < their_count && IsSameRootObject((*theirs)[k], entry) ? static_cast<int32_t>(k) : -1;
      else
        j = LastSamePosition(theirs, entry);
      if (j == -1) {
        details.AddDetail(caption, entry->GetDisplayNameWithType(), std::string());
      } else {
        ++matched;
        if (static_cast<size_t>(j) != k) moved = true;
      }
    }

    if (matched < their_count) {
      for (size_t k = 0; k < their_count; ++k) {
        const TKuvoObject* entry = (*theirs)[k];
        if (entry == nullptr) continue;
        const int32_t j = LastSamePosition(mine, entry);
        if (j == -1 || (positional && static_cast<size_t>(j) != k))
          details.AddDetail(caption, std::string(), entry->GetDisplayNameWithType());
      }
    } else if (CountOf(mine) == their_count && matched == their_count && moved) {
      details.AddChangedDetail(caption + ": Sort order");
    }
  }
}

// ---- After reading a model text stream ----

void ReplaceOwnerlessReferences(TKuvoObject& object, IObjectCache& resolver, std::vector<TKuvoObject*>& removed) {
  std::vector<int32_t> keys;
  for (const auto& [key, list] : object.PropertyReferences()) keys.push_back(key);
  for (const int32_t key : keys) {
    for (int32_t position = object.GetPropertyObjectCount(key) - 1; position >= 0; --position) {
      auto* entry = dynamic_cast<TOwnedKuvoObject*>(object.GetPropertyObject(position, key));
      if (entry == nullptr || entry->GetOwner() != nullptr) continue;
      TKuvoObject* replacement = resolver.GetObjectById(entry->GetId(), entry->GetTypeId());
      // The cache's own object (a user has no owner): nothing to replace.
      if (replacement == entry) continue;
      if (std::find(removed.begin(), removed.end(), entry) == removed.end()) removed.push_back(entry);
      // A list key: nil removes the entry, another object replaces it.
      object.SetPropertyObject(position, key, replacement);
    }
  }
}

}  // namespace kuvo
