// An object cache for the folder tests: the fake cache with a real folder
// list behind its folder lookups (by id, GUID, root, children in list order,
// next free id), objects by folder (visible and hidden, in the order added)
// and an optional database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/core/folder.h"
#include "support/fake_object_cache.h"

namespace kuvo::test {

class TFolderTestCache : public TFakeObjectCache {
 public:
  // A folder of the list, linked to `parent` when one is given.
  TKuvoType* AddFolder(int32_t id, const std::string& name, TKuvoType* parent = nullptr, TGUID guid = NewGuid()) {
    auto folder = std::make_unique<TKuvoType>();
    folder->SetId(id);
    folder->SetName(name);
    folder->SetGuid(guid);
    if (parent != nullptr) folder->SetParent(parent);
    return folders.Add(std::move(folder));
  }
  // Borrowed objects, found by their type id (the folder they lie in).
  void AddCachedObject(TKuvoObject* object) { objects_in_folders.push_back(object); }

  IFolder* GetTypeById(int32_t type_id) override { return folders.FindById(type_id); }
  IFolder* GetTypeByGuid(const TGUID& guid) override { return folders.FindByGuid(guid); }
  IFolder* GetFirstChildType(int32_t parent_id) override { return NextChild(parent_id, 0); }
  IFolder* GetNextSiblingType(IFolder* folder) override {
    auto* type = dynamic_cast<TKuvoType*>(folder);
    const int32_t index = folders.IndexOf(type);
    return index < 0 ? nullptr : NextChild(type->GetParentId(), index + 1);
  }
  int32_t NextFreeTypeId(int32_t type_id) override {
    while (folders.FindById(type_id) != nullptr) ++type_id;
    return type_id;
  }
  TKuvoObject* GetFirstObjectInFolder(int32_t folder_id) override { return NextObject(folder_id, 0, true); }
  TKuvoObject* GetNextObjectInFolder(TKuvoObject* previous) override { return After(previous, true); }
  TKuvoObject* GetFirstHiddenObjectInFolder(int32_t folder_id) override { return NextObject(folder_id, 0, false); }
  TKuvoObject* GetNextHiddenObjectInFolder(TKuvoObject* previous) override { return After(previous, false); }
  TDatabaseInfoBase* GetDatabaseInfo() override { return database; }

  TTypeList folders;
  std::vector<TKuvoObject*> objects_in_folders;
  TDatabaseInfoBase* database = nullptr;

 private:
  IFolder* NextChild(int32_t parent_id, int32_t from) {
    for (int32_t i = from; i < folders.Count(); ++i)
      if (folders[i]->GetParentId() == parent_id) return folders[i];
    return nullptr;
  }
  TKuvoObject* NextObject(int32_t folder_id, size_t from, bool visible) {
    for (size_t i = from; i < objects_in_folders.size(); ++i) {
      TKuvoObject* object = objects_in_folders[i];
      if (object->GetTypeId() == folder_id && object->GetVisible() == visible) return object;
    }
    return nullptr;
  }
  TKuvoObject* After(TKuvoObject* previous, bool visible) {
    for (size_t i = 0; i < objects_in_folders.size(); ++i)
      if (objects_in_folders[i] == previous) return NextObject(previous->GetTypeId(), i + 1, visible);
    return nullptr;
  }
};

}  // namespace kuvo::test
