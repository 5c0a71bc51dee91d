#include "model/core/kuvo_object.h"

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <optional>
#include <unordered_set>

#include "foundation/collation.h"
#include "foundation/json_adapter.h"
#include "foundation/number_text.h"
#include "foundation/text_scanner.h"
#include "foundation/translation.h"
#include "foundation/utils.h"
#include "model/core/dependency_marks.h"
#include "model/core/model_services.h"
#include "model/core/object_cache_interface.h"
#include "model/core/property_types.h"

namespace kuvo {

namespace {

const TResStringRec SNewObjectName = {"New"};
const TResStringRec SStubKindCaption = {"Stub"};
const TResStringRec SPublicGroupName = {"Common"};

IObjectCacheServices* CacheServices() { return dynamic_cast<IObjectCacheServices*>(GetObjectCache()); }

// The list and position mode of a property key.
struct TKeyAddress {
  int32_t Key;
  bool Positional;
};

TKeyAddress AddressOf(int32_t key) {
  if (key >= kPositionalPropertyKey) return {key - kPositionalPropertyKey, true};
  return {key, false};
}

// A name in single quotes with inner single quotes doubled, when it is not
// one (dotted) identifier read from its first character.
std::string QuoteUnlessIdentifier(const std::string& name) {
  size_t index = 1;
  ScanDottedIdentifier(name, index);
  if (index > name.size()) return name;
  std::string quoted = "'";
  for (char c : name) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  quoted += '\'';
  return quoted;
}

// A text in single quotes with its quotes removed and inner doubled quotes
// made single; any other text unchanged.
std::string Dequote(std::string_view text) {
  if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') return std::string(text);
  std::string result;
  const std::string_view inner = text.substr(1, text.size() - 2);
  for (size_t i = 0; i < inner.size(); ++i) {
    result += inner[i];
    if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
  }
  return result;
}

bool IsTypeInFolder(IFolder* folder, int32_t id) {
  // The parent chain of a folder tree is finite; the guard only protects
  // against a damaged tree that loops.
  for (int depth = 0; folder != nullptr && depth < 100000; ++depth, folder = folder->GetParentFolder())
    if (folder->GetId() == id) return true;
  return false;
}

struct TDataProviderName {
  uint8_t Code;
  const char* Text;
};

// Texts accepted when reading; the first of a code is the one written.
constexpr std::array<TDataProviderName, 10> kDataProviderNames = {{
    {1, "qv-Kuvo"},
    {1, "Vx-Kuvo"},
    {2, "Ecoinvent"},
    {3, "EDIP"},
    {4, "Vx custom"},
    {4, "qv custom"},
    {5, "Object in development"},
    {6, "Modelling"},
    {7, "Modelling 2"},
    {0, ""},
}};

// "<word> N": N when the text begins with the word (without regard to case)
// and the rest after one blank is a whole number 0..255; else 0.
uint8_t NumberAfterWord(std::string_view text, std::string_view word) {
  const std::string_view rest = text.size() > word.size() ? text.substr(word.size() + 1) : std::string_view();
  const std::optional<int32_t> n = TryTextToInt(rest);
  return (n && *n >= 0 && *n <= 255) ? static_cast<uint8_t>(*n) : 0;
}

bool BeginsWithWord(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && SameText(text.substr(0, word.size()), word);
}

}  // namespace

// ---- Class names ----

std::string ClassNameOf(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled != nullptr) ? demangled : type.name();
  std::free(demangled);
  const size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

std::string TKuvoTracedObj::ClassName() const { return ClassNameOf(typeid(*this)); }

// ---- Data provider texts and images ----

std::string DataProviderText(uint8_t code) {
  if (code == 0) return {};
  if (code >= 8 && code <= 10) return "Internal " + IntToText(code);
  if (code >= 11) return "Reserved " + IntToText(code);
  for (const TDataProviderName& entry : kDataProviderNames)
    if (entry.Code == code) return entry.Text;
  return {};
}

uint8_t DataProviderCodeOfText(std::string_view text) {
  for (const TDataProviderName& entry : kDataProviderNames)
    if (entry.Code != 0 && SameText(text, entry.Text)) return entry.Code;
  if (BeginsWithWord(text, "Internal")) return NumberAfterWord(text, "Internal");
  if (BeginsWithWord(text, "Reserved")) return NumberAfterWord(text, "Reserved");
  return 0;
}

int32_t DataProviderImageIndex(int32_t code) {
  static constexpr std::array<int32_t, 6> kFirst = {-1, 0, 123, 124, 132, 109};
  if (code >= 1 && code <= 5) return kFirst[static_cast<size_t>(code)];
  if (code >= 6 && code <= 15) return 137 + (code - 6);
  return -1;
}

int32_t QAStatusImageIndex(int32_t status) {
  if (status >= Ord(TQAStatus::Draft) && status <= Ord(kLastQAStatus)) return 133 + status;
  return -1;
}

// ---- TKuvoObject: life ----

namespace {
thread_local bool t_bare_objects = false;
}  // namespace

TBareObjectScope::TBareObjectScope() : previous_(t_bare_objects) { t_bare_objects = true; }
TBareObjectScope::~TBareObjectScope() { t_bare_objects = previous_; }
bool TBareObjectScope::Active() { return t_bare_objects; }

TKuvoObject::TKuvoObject() : FGroupGuid(CurrentGroupGuid()) {
  if (t_bare_objects) return;
  FName = LoadResText(SNewObjectName);
  FLastChange = Now();
  FGuid = kuvo::NewGuid();
}

TKuvoObject::~TKuvoObject() {
  if (IObjectAliasList* aliases = ObjectAliasListSlot().Get()) aliases->RemoveObject(*this);
  TKuvoObject::Clear();
}

// ---- Identity ----

void TKuvoObject::NewGuid() { AssignGuid(kuvo::NewGuid()); }

namespace {
std::atomic<uint64_t> g_guid_index_generation{0};
}  // namespace

uint64_t GuidIndexGeneration() { return g_guid_index_generation.load(std::memory_order_relaxed); }

void TKuvoObject::AssignGuid(const TGUID& guid) {
  if (FGuidIndexed && !(guid == FGuid)) g_guid_index_generation.fetch_add(1, std::memory_order_relaxed);
  FGuid = guid;
}

std::string TKuvoObject::GetName() const {
  if (IObjectAliasList* aliases = ObjectAliasListSlot().Get())
    if (std::optional<std::string> alias = aliases->FindObjectAlias(*this)) return *alias;
  return FName;
}

void TKuvoObject::SetStub(bool value) {
  FStub = value;
  if (value) FVisible = false;
}

uint16_t TKuvoObject::GetFlags() const {
  uint16_t flags = FDataProvider;
  if (FBlackBox) flags |= kFlagBlackBox;
  if (!FVisible) flags |= kFlagHidden;
  if (FStub) flags |= kFlagStub;
  return flags;
}

void TKuvoObject::SetFlags(uint16_t flags) {
  FDataProvider = static_cast<uint8_t>(flags & 255);
  FBlackBox = (flags & kFlagBlackBox) != 0;
  FVisible = (flags & kFlagHidden) == 0;
  SetStub((flags & kFlagStub) != 0);
}

std::string TKuvoObject::GetDataProviderText() const { return DataProviderText(FDataProvider); }
void TKuvoObject::SetDataProviderText(std::string_view text) { FDataProvider = DataProviderCodeOfText(text); }
int32_t TKuvoObject::GetDataProviderImageIndex() const { return DataProviderImageIndex(FDataProvider); }
int32_t TKuvoObject::GetQAStatusImageIndex() const { return QAStatusImageIndex(Ord(FQAStatus)); }

void TKuvoObject::SetGroupGuid(const TGUID& guid) {
  if (guid != FGroupGuid) FGroupGuid = guid;
}

std::string TKuvoObject::GetGroupName() const {
  std::string name;
  if (IObjectCacheServices* services = CacheServices()) name = services->GetGroupName(FGroupGuid);
  if (name.empty() && FGroupGuid == kPublicGroupGuid) name = LoadResText(SPublicGroupName);
  return name;
}

std::string TKuvoObject::GetKindCaption() const { return LoadResText(SStubKindCaption); }

// ---- Folders ----

IFolder* TKuvoObject::FindOwnFolder() const {
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr ? cache->GetTypeById(FTypeId) : nullptr;
}

IFolder* TKuvoObject::FindRootFolder() const {
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr ? cache->GetTypeById(GetSTypeId() * kTypeIdFactor) : nullptr;
}

TObjectType TKuvoObject::GetObjectClass() const {
  if (FObjectClass == TObjectType::Unknown)
    if (IFolder* folder = FindOwnFolder()) FObjectClass = folder->GetContentObjectClass();
  return FObjectClass;
}

void TKuvoObject::SetTypeId(int32_t type_id) {
  FTypeId = type_id;
  const int32_t kind = GetSTypeID(type_id);
  SetObjectClass(IsObjectTypeOrdinal(kind) ? static_cast<TObjectType>(kind) : TObjectType::Unknown);
}

int32_t TKuvoObject::GetImageIndex() const {
  IFolder* folder = FindOwnFolder();
  if (folder == nullptr) folder = FindRootFolder();
  if (folder == nullptr) return -1;
  int32_t state = Ord(FState);
  if (FStub && FState == TObjectState::os_Modified) state = Ord(TObjectState::os_Deleted);
  return folder->GetImageIndex() + 1 + GetBaseImageCount() * state;
}

TGUID TKuvoObject::GetFolderGuid() const {
  if (GetObjectCache() == nullptr) return TGUID{};
  IFolder* root = FindRootFolder();
  if (FStub && root != nullptr) return root->GetGuid();
  if (IFolder* folder = FindOwnFolder()) return folder->GetGuid();
  return root != nullptr ? root->GetGuid() : TGUID{};
}

std::string TKuvoObject::GetDisplayNameWithType() const {
  IFolder* folder = FindOwnFolder();
  if (folder == nullptr) return GetDisplayName();
  return GetDisplayName() + " [" + folder->GetName() + "]";
}

bool TKuvoObject::IsOfType(int32_t type_id) const {
  return IsTypeInFolder(FindOwnFolder(), EnsureExtendedRange(type_id));
}

bool TKuvoObject::IsOfTypeByGuid(const TGUID& guid) const {
  IObjectCache* cache = GetObjectCache();
  IFolder* folder = cache != nullptr ? cache->GetTypeByGuid(guid) : nullptr;
  return folder != nullptr && IsOfType(folder->GetId());
}

bool TKuvoObject::IsOfAnyType(const TTypeIdList& list) const {
  return std::any_of(list.Items().begin(), list.Items().end(), [this](TTypeId id) { return IsOfType(id); });
}

std::string TKuvoObject::GetUniqueName() const {
  const std::string name = GetName();
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return QuoteUnlessIdentifier(name);
  const int32_t kind_root = GetSTypeId() * kTypeIdFactor;
  auto same_folder = [this](const TKuvoObject* q) { return q->GetTypeId() == FTypeId; };

  TKuvoObject* q = cache->FindObjectByExactName(name, kind_root);
  int32_t n = 0;
  bool other = true;
  if (q != nullptr && same_folder(q)) {
    n = 1;
    other = false;
  }
  while (q != nullptr && q->GetId() != FId) {
    q = cache->FindNextObjectByExactName(name, q);
    if (q != nullptr) {
      if (same_folder(q))
        ++n;
      else
        other = true;
    }
  }
  if (q != nullptr) {
    q = cache->FindNextObjectByExactName(name, q);
    if (q != nullptr) other = true;
  }
  while (q != nullptr && !same_folder(q)) q = cache->FindNextObjectByExactName(name, q);

  std::string result = (other || q != nullptr) ? name + " [" + cache->GetTypeName(FTypeId) + "]" : name;
  result = QuoteUnlessIdentifier(result);
  if (n > 1 || q != nullptr) result += "." + IntToText(n);
  return result;
}

TKuvoRootObject* TKuvoObject::FindObjectByName(std::string_view name, std::span<const TObjectType> kinds) {
  const std::string plain = Dequote(name);
  if (SameText(plain, GetUniqueName()) || SameText(plain, GetDisplayName())) return this;
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr ? cache->FindObjectByQualifiedName(name, kinds) : nullptr;
}

// ---- Ids and times ----

void TKuvoObject::AssignNewId() {
  if (FId != -1) return;
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) {
    FId = 0;
    return;
  }
  if (IObjectCacheServices* services = CacheServices()) {
    services->AssignNextId(this);
    return;
  }
  FId = cache->NextObjectId(FTypeId);
  if (IsNullGuid(FGuid)) NewGuid();
}

void TKuvoObject::TouchLastChange() {
  if (FLastChange == 0) FLastChange = Now();
  IObjectCacheServices* services = CacheServices();
  if (services == nullptr || !services->IsImportMode()) FLastChange = Now();
  if (DecodeDateTime(FLastChange).Year == 1899) FLastChange = Now();
}

// ---- Indexed properties ----

int32_t TKuvoObject::GetIntProperty(int32_t index) const {
  throw Exception("No such property " + IntToText(index) + " in class " + ClassName());
}

std::string TKuvoObject::GetStringProperty(int32_t index) const {
  throw Exception("No such property " + IntToText(index) + " in class " + ClassName());
}

void TKuvoObject::SetIntProperty(int32_t index, int32_t value) {
  throw Exception("No Such property " + IntToText(index) + " in class " + ClassName());
}

void TKuvoObject::SetStringProperty(int32_t index, const std::string& text) {
  throw Exception("No Such property " + IntToText(index) + " in class " + ClassName());
}

// ---- Property references ----

int32_t TKuvoObject::GetPropertyObjectCount(int32_t key) const {
  auto it = FPropertyReferences.find(AddressOf(key).Key);
  return it == FPropertyReferences.end() ? 0 : static_cast<int32_t>(it->second.size());
}

TKuvoObject* TKuvoObject::GetPropertyObject(int32_t index, int32_t key) const {
  auto it = FPropertyReferences.find(AddressOf(key).Key);
  if (it == FPropertyReferences.end() || index < 0 || index >= static_cast<int32_t>(it->second.size()))
    return nullptr;
  return it->second[static_cast<size_t>(index)];
}

void TKuvoObject::SetPropertyObject(int32_t index, int32_t key, TKuvoObject* object) {
  const TKeyAddress address = AddressOf(key);
  TPropertyObjectList& list = FPropertyReferences[address.Key];
  const auto count = static_cast<int32_t>(list.size());
  if (index >= 0 && index < count) {
    if (object != nullptr || address.Positional)
      list[static_cast<size_t>(index)] = object;
    else
      list.erase(list.begin() + index);
    return;
  }
  if (address.Positional && index > count)
    while (static_cast<int32_t>(list.size()) < index) list.push_back(nullptr);
  list.push_back(object);
}

void TKuvoObject::AddPropertyObject(int32_t key, TKuvoObject* object) {
  SetPropertyObject(GetPropertyObjectCount(key), key, object);
}

int32_t TKuvoObject::IndexOfPropertyObject(int32_t key, const TKuvoObject* object) const {
  auto it = FPropertyReferences.find(AddressOf(key).Key);
  if (it == FPropertyReferences.end()) return -1;
  auto pos = std::find(it->second.begin(), it->second.end(), object);
  return pos == it->second.end() ? -1 : static_cast<int32_t>(pos - it->second.begin());
}

void TKuvoObject::RemovePropertyObject(int32_t key, TKuvoObject* object) {
  const int32_t index = IndexOfPropertyObject(key, object);
  if (index >= 0) SetPropertyObject(index, key, nullptr);
}

void TKuvoObject::MovePropertyObject(int32_t key, TKuvoObject* object, bool down) {
  const int32_t index = IndexOfPropertyObject(key, object);
  if (index < 0) return;
  TPropertyObjectList& list = FPropertyReferences[AddressOf(key).Key];
  const int32_t neighbour = down ? index + 1 : index - 1;
  if (neighbour < 0 || neighbour >= static_cast<int32_t>(list.size())) return;
  if (list[static_cast<size_t>(neighbour)] == nullptr) return;
  std::swap(list[static_cast<size_t>(index)], list[static_cast<size_t>(neighbour)]);
}

void TKuvoObject::ClearPropertyObjects(int32_t key) { FPropertyReferences.erase(AddressOf(key).Key); }

bool TKuvoObject::UsesObject(const TKuvoObject* other, int32_t mode) const {
  if (other == this || mode != 1) return false;
  for (const auto& [key, list] : FPropertyReferences)
    if (std::find(list.begin(), list.end(), other) != list.end()) return true;
  return false;
}

void TKuvoObject::ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) {
  for (auto& [key, list] : FPropertyReferences) std::replace(list.begin(), list.end(), old_object, new_object);
}

void TKuvoObject::ResolveReferences(const TReferenceResolver& resolver) {
  for (int32_t key = 0; key < GetObjectPropertyCount(); ++key) {
    auto it = FPropertyReferences.find(key);
    if (it == FPropertyReferences.end()) continue;
    TPropertyObjectList& list = it->second;
    for (size_t pos = list.size(); pos-- > 0;) {
      TKuvoObject* entry = list[pos];
      if (entry == nullptr) continue;
      IChangeTrackedObj* resolved = resolver(this, entry->GetGuid());
      if (resolved == nullptr) continue;  // unknown GUID: keep the reference
      if (resolved->GetState() == TObjectState::os_Deleted) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(pos));
      } else if (auto* object = dynamic_cast<TKuvoObject*>(resolved)) {
        list[pos] = object;
      }
    }
  }
}

void TKuvoObject::ResolveLazyReferences(const TLazyReferenceMap& references, const TReferenceResolver& resolver) {
  for (const auto& [key, guids] : references) {
    for (size_t pos = 0; pos < guids.size(); ++pos) {
      IChangeTrackedObj* resolved = resolver(this, guids[pos]);
      TKuvoObject* object = nullptr;
      if (resolved != nullptr && resolved->GetState() != TObjectState::os_Deleted)
        object = dynamic_cast<TKuvoObject*>(resolved);
      SetPropertyObject(static_cast<int32_t>(pos), key + kPositionalPropertyKey, object);
    }
  }
}

void TKuvoObject::CollectRequiredReferences(TRequiredReferenceList& list) {
  for (int32_t key = 0; key < GetObjectPropertyCount(); ++key) {
    auto it = FPropertyReferences.find(key);
    if (it == FPropertyReferences.end()) continue;
    const TPropertyObjectList& refs = it->second;
    for (size_t pos = refs.size(); pos-- > 0;)
      if (const TKuvoObject* object = refs[pos])
        list.Add(object->GetGuid(), kRequiredStateReference, object->GetObjectClass());
  }
  if (IFolder* folder = FindOwnFolder()) list.Add(folder->GetGuid(), kRequiredStateFolder, TObjectType::Folder);
  list.Normalize();
}

void TKuvoObject::CollectTypeReference(TRequiredReferenceList& list) {
  IFolder* folder = FindOwnFolder();
  if (folder == nullptr) return;
  const TGUID guid = folder->GetGuid();
  const auto& items = list.Items();
  if (std::any_of(items.begin(), items.end(), [&guid](const TRequiredReference& r) { return r.Guid == guid; }))
    return;
  list.Add(guid, kRequiredStateFolder, TObjectType::Folder);
  folder->AddRequiredReferences(list);
}

void TKuvoObject::DeleteOrphanedStubReferences() {
  IObjectCacheServices* services = CacheServices();
  if (services == nullptr) return;
  std::vector<TKuvoObject*> stubs;
  std::unordered_set<TKuvoObject*> seen;
  for (const auto& [key, list] : FPropertyReferences)
    for (TKuvoObject* object : list)
      if (object != nullptr && object->IsStub() && seen.insert(object).second) stubs.push_back(object);
  for (TKuvoObject* stub : stubs) {
    if (services->IsObjectInUse(stub)) continue;
    // The cache frees what it deletes: drop the references first.
    for (auto& [key, list] : FPropertyReferences) list.erase(std::remove(list.begin(), list.end(), stub), list.end());
    services->DeleteObject(stub);
  }
}

// ---- Copying ----

void TKuvoObject::Assign(const TKuvoObject* source) {
  if (source == nullptr || source == this) return;
  Clear();
  // The flags word, except that a stub stays a stub and a full object full.
  const bool own_stub = FStub;
  SetFlags(source->GetFlags());
  SetStub(own_stub);
  FName = FStub ? source->GetDisplayName() : source->GetName();
  FDocumentationLinks.Assign(source->FDocumentationLinks);
  // Id, GUID, type id, last change, black box, state, owner id, version,
  // object class, both QA statuses, group.
  CopyFields(CommonFields(), *this, *source);
  FPropertyReferences.clear();
  if (FStub) return;
  for (int32_t i = 0; i < GetStringPropertyCount(); ++i) SetStringProperty(i, source->GetStringProperty(i));
  for (int32_t i = 0; i < GetIntPropertyCount(); ++i) SetIntProperty(i, source->GetIntProperty(i));
  FPropertyReferences = source->FPropertyReferences;
}

TKuvoObject* TKuvoObject::AssignWithoutReferences(TKuvoObject* source) {
  TPropertyReferences own;
  TPropertyReferences theirs;
  own.swap(FPropertyReferences);
  const bool other = source != nullptr && source != this;
  if (other) theirs.swap(source->FPropertyReferences);
  auto restore = [&] {
    FPropertyReferences.swap(own);
    if (other) source->FPropertyReferences.swap(theirs);
  };
  try {
    Assign(source);
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return source;
}

std::unique_ptr<TKuvoObject> TKuvoObject::CreateDuplicate() const {
  std::unique_ptr<TKuvoObject> copy = Clone();
  copy->FId = -1;
  copy->NewGuid();
  copy->FQAStatus = TQAStatus::Draft;
  copy->FLoadedQAStatus = TQAStatus::Draft;
  copy->SetGroupGuid(CurrentGroupGuid(FGroupGuid));
  return copy;
}

// ---- Search and dependencies ----

bool TKuvoObject::MatchesText(std::string_view text, int32_t mode) const {
  const std::string needle = LowerCaseStr(text);
  if (LowerCaseStr(GetName()).find(needle) != std::string::npos) return true;
  if (mode == 0 || mode == 1) {
    const int32_t type_id = FTypeId != 0 ? FTypeId : Ord(GetObjectClass());
    for (int32_t i = 0; i < GetStringPropertyCount(); ++i) {
      if (mode == 1 && !IsSearchableTextProperty(type_id, i)) continue;
      if (LowerCaseStr(GetStringProperty(i)).find(needle) != std::string::npos) return true;
    }
  }
  return !text.empty() && text.front() == '{' && SameText(text, GuidToStr(FGuid));
}

bool TKuvoObject::AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                      bool skip_process_links) {
  if (FInDependencyList) return false;
  const int32_t rank = GetStorageRank();
  const size_t sorted = std::min(static_cast<size_t>(std::max(sorted_count, 0)), list.size());
  // A walk under a TDependencyMarks guard has an index of its list; without
  // one the sorted part is scanned, with the same answer.
  TDependencyIndex* index = TDependencyIndex::Of(list);
  size_t insert_at = 0;
  if (index != nullptr) {
    const std::optional<size_t> place = index->Place(*this, rank, sorted);
    if (!place) return false;
    insert_at = *place;
  } else {
    while (insert_at < sorted && list[insert_at]->GetStorageRank() <= rank) {
      const TKuvoObject* entry = list[insert_at];
      if (entry->GetTypeId() == GetTypeId() && entry->GetId() == GetId()) return false;
      ++insert_at;
    }
  }
  if (GetSTypeId() == Ord(TObjectType::User)) {
    for (size_t i = 0; i <= insert_at && i < list.size(); ++i)
      if (list[i]->GetEffectiveOwner() == this) {
        insert_at = i;
        break;
      }
  }
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(insert_at), this);
  if (index != nullptr) index->Inserted(insert_at, *this, rank);
  FInDependencyList = true;
  ++sorted_count;
  if (TKuvoObject* owner = GetEffectiveOwner())
    owner->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  if (with_references) {
    const bool is_process = dynamic_cast<const IProcess*>(this) != nullptr;
    for (int32_t key = 0; key < GetObjectPropertyCount(); ++key) {
      if (skip_process_links && is_process && (key == 5 || key == 17)) continue;
      auto it = FPropertyReferences.find(key);
      if (it == FPropertyReferences.end()) continue;
      const TPropertyObjectList refs = it->second;  // the pass may not change it, but be safe
      for (TKuvoObject* object : refs)
        if (object != nullptr) object->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
    }
  }
  return true;
}

bool TKuvoObject::AddWithDependents(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                    bool skip_process_links) {
  return AddToDependencyList(list, sorted_count, with_references, skip_process_links);
}

// ---- Visitors and the cache ----

void TKuvoObject::Accept(IDataModelVisitor* visitor) {
  CheckArgNotNil(visitor, "aVisitor");
  visitor->Process(static_cast<IChangeTrackedObj*>(this));
}

std::shared_ptr<IFileManager> TKuvoObject::GetFileManager() const {
  IObjectCacheServices* services = CacheServices();
  return services != nullptr ? services->GetFileManager() : nullptr;
}

void TKuvoObject::LoadDocumentationLinks() {
  if (FDocumentationLinks.IsLoaded()) return;
  if (IObjectCache* cache = GetObjectCache()) cache->LoadDocumentationLinksOfObject(this);
}

void TKuvoObject::Save() {
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) RaiseInvalidOperation("Save: no object cache");
  cache->SaveObject(this, 1, 0);
}

int32_t TKuvoObject::GetCommonFieldId(TCommonField field) const {
  const std::span<const int32_t> ids = GetFieldIds();
  const auto index = static_cast<size_t>(field);
  assert(index < ids.size() && "GetFieldIds must name the twelve common columns");
  return index < ids.size() ? ids[index] : 0;
}

std::unique_ptr<TJSONObjectSOAdapter> TKuvoObject::ToJSONObject() {
  std::unique_ptr<TJSONObjectSOAdapter> adapter = TJSONObjectSOAdapter::Create();
  WriteToJSON(*adapter);
  return adapter;
}

std::string TKuvoObject::GetXmlDocumentationText() {
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr ? cache->GetXmlDocumentation(this) : std::string();
}

bool TKuvoObject::IsSameRootAs(const TKuvoRootObject& other) const {
  const auto* object = dynamic_cast<const TKuvoObject*>(&other);
  if (object == nullptr) return false;
  if (object->GetId() == GetId() && object->GetSTypeId() == GetSTypeId()) return true;
  IObjectCacheServices* services = CacheServices();
  return services != nullptr && services->CompareByGuid() && object->GetGuid() == GetGuid();
}

// ---- Free routines ----

bool IsSameObject(const TKuvoObject* a, const TKuvoObject* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  if (a->GetId() == b->GetId() && a->GetStorageRank() == b->GetStorageRank()) return true;
  if (!CrossIdMatching()) return false;
  return (b->GetOriginalId() > 0 && a->GetId() == b->GetOriginalId()) ||
         (a->GetOriginalId() > 0 && b->GetId() == a->GetOriginalId());
}

bool IsSameRootObject(const TKuvoRootObject* a, const TKuvoRootObject* b) {
  if (CrossIdMatching()) {
    if (IObjectCacheServices* services = CacheServices()) {
      auto cached = [services](const TKuvoRootObject* item) -> const TKuvoRootObject* {
        auto* object = dynamic_cast<TKuvoObject*>(const_cast<TKuvoRootObject*>(item));
        if (object == nullptr) return item;
        TKuvoObject* instance = services->GetCachedInstance(object);
        return instance != nullptr ? instance : item;
      };
      a = cached(a);
      b = cached(b);
    }
  }
  if (a == nullptr || b == nullptr) return a == b;
  return a->IsSameRootAs(*b);
}

bool IsSameRootObject(IFolder* a, IFolder* b) {
  if (CrossIdMatching()) {
    if (IObjectCacheServices* services = CacheServices()) {
      if (a != nullptr)
        if (IFolder* cached = services->GetCachedFolder(a)) a = cached;
      if (b != nullptr)
        if (IFolder* cached = services->GetCachedFolder(b)) b = cached;
    }
  }
  if (a == nullptr || b == nullptr) return a == b;
  return a->GetId() == b->GetId();
}

int CompareObjectsByName(const TKuvoObject* a, const TKuvoObject* b) {
  if (a == nullptr || b == nullptr) return (a == nullptr ? 0 : 1) - (b == nullptr ? 0 : 1);
  const int32_t ra = a->GetStorageRank();
  const int32_t rb = b->GetStorageRank();
  if (ra != rb) return ra < rb ? -1 : 1;
  return CompareText(a->GetDisplayName(), b->GetDisplayName());
}

std::string GetObjectDisplayName(const TKuvoRootObject* item, bool with_folder) {
  if (item == nullptr) return {};
  if (const auto* object = dynamic_cast<const TKuvoObject*>(item))
    return with_folder ? object->GetDisplayNameWithType() : object->GetDisplayName();
  return item->GetDisplayName();
}

std::string GetObjectDisplayName(IFolder* folder, bool with_folder) {
  return folder != nullptr ? folder->GetName() : std::string();
}

}  // namespace kuvo
