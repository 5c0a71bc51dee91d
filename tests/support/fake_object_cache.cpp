#include "support/fake_object_cache.h"

#include <algorithm>

#include "foundation/collation.h"

namespace kuvo::test {

void TFakeFolder::AddRequiredReferences(TRequiredReferenceList& list) {
  for (TFakeFolder* parent = parent_; parent != nullptr; parent = parent->parent_) {
    const TGUID guid = parent->GetGuid();
    const auto& items = list.Items();
    if (std::any_of(items.begin(), items.end(), [&guid](const TRequiredReference& r) { return r.Guid == guid; }))
      return;
    list.Add(guid, kRequiredStateFolder, TObjectType::Folder);
  }
}

TFakeObjectCache::TFakeObjectCache() : previous_(ObjectCacheSlot().Register(this)) {}

TFakeObjectCache::~TFakeObjectCache() { ObjectCacheSlot().Register(previous_); }

TFakeFolder* TFakeObjectCache::AddFolder(int32_t id, const std::string& name, TObjectType content, TGUID guid) {
  folders_.push_back(std::make_unique<TFakeFolder>(id, name, content, guid));
  return folders_.back().get();
}

std::vector<TKuvoObject*> TFakeObjectCache::AllObjects() const {
  std::vector<TKuvoObject*> all = objects_;
  for (const auto& object : owned_) all.push_back(object.get());
  return all;
}

TKuvoObject* TFakeObjectCache::GetObjectById(int32_t id, int32_t type_id) {
  for (TKuvoObject* object : AllObjects())
    if (object->GetId() == id && object->GetSTypeId() == GetSTypeID(type_id)) return object;
  return nullptr;
}

TKuvoObject* TFakeObjectCache::GetObjectByGuid(const TGUID& guid, int32_t type_id) {
  if (IsNullGuid(guid)) return nullptr;
  for (TKuvoObject* object : AllObjects())
    if (object->GetGuid() == guid && (type_id == 0 || object->GetSTypeId() == GetSTypeID(type_id))) return object;
  return nullptr;
}

IFolder* TFakeObjectCache::GetTypeById(int32_t type_id) {
  for (const auto& folder : folders_)
    if (folder->GetId() == type_id) return folder.get();
  return nullptr;
}

std::string TFakeObjectCache::GetTypeName(int32_t type_id) {
  IFolder* folder = GetTypeById(type_id);
  return folder != nullptr ? folder->GetName() : std::string();
}

IFolder* TFakeObjectCache::GetTypeByGuid(const TGUID& guid) {
  for (const auto& folder : folders_)
    if (folder->GetGuid() == guid) return folder.get();
  return nullptr;
}

TKuvoObject* TFakeObjectCache::FindObjectByExactName(std::string_view text, int32_t type_id) {
  for (TKuvoObject* object : AllObjects())
    if (object->GetSTypeId() == GetSTypeID(type_id) && object->GetVisible() && SameText(object->GetName(), text))
      return object;
  return nullptr;
}

TKuvoObject* TFakeObjectCache::FindNextObjectByExactName(std::string_view text, TKuvoObject* previous) {
  const std::vector<TKuvoObject*> all = AllObjects();
  auto it = std::find(all.begin(), all.end(), previous);
  if (it == all.end()) return nullptr;
  for (++it; it != all.end(); ++it)
    if ((*it)->GetSTypeId() == previous->GetSTypeId() && (*it)->GetVisible() && SameText((*it)->GetName(), text))
      return *it;
  return nullptr;
}

void TFakeObjectCache::RemoveObject(TKuvoObject* object) {
  objects_.erase(std::remove(objects_.begin(), objects_.end(), object), objects_.end());
  for (auto& owned : owned_)
    if (owned.get() == object) owned.release();
  owned_.erase(std::remove(owned_.begin(), owned_.end(), nullptr), owned_.end());
}

std::string TFakeObjectCache::GetXmlDocumentation(TKuvoObject* object) {
  auto it = xml_documentation.find(object);
  return it == xml_documentation.end() ? std::string() : it->second;
}

TKuvoObject* TFakeObjectCache::ResolveObjectByName(std::string_view name, TObjectType kind) {
  std::vector<TKuvoObject*> matches;
  for (TKuvoObject* object : AllObjects())
    if (object->GetSTypeId() == Ord(kind) && SameText(object->GetName(), name)) matches.push_back(object);
  return ChooseAmongNameMatches(matches, name);
}

void TFakeObjectCache::DeleteObject(TKuvoObject* object) {
  deleted.push_back(object);
  objects_.erase(std::remove(objects_.begin(), objects_.end(), object), objects_.end());
  owned_.erase(std::remove_if(owned_.begin(), owned_.end(), [object](const auto& o) { return o.get() == object; }),
               owned_.end());
}

void TFakeObjectCache::AssignNextId(TKuvoObject* object) {
  object->SetId(next_id++);
  if (IsNullGuid(object->GetGuid())) object->NewGuid();
}

TKuvoObject* TFakeObjectCache::GetCachedInstance(TKuvoObject* object) {
  auto it = cached_instances.find(object);
  return it == cached_instances.end() ? nullptr : it->second;
}

std::string TFakeObjectCache::GetGroupName(const TGUID& group_guid) {
  auto it = group_names.find(GuidToStr(group_guid));
  return it == group_names.end() ? std::string() : it->second;
}

}  // namespace kuvo::test
