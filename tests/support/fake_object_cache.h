// A small in-memory stand-in for the process-wide object cache, for tests of
// the object model below the real cache (model/cache).
//
// It registers itself as the process-wide cache for its lifetime and puts
// the previous one back when destroyed. Objects are borrowed (AddObject) or
// owned (InsertObject); folders are TFakeFolder values it owns. It answers the
// lookups model objects make (folders by id and GUID, objects by exact name
// in insertion order, ids, XML documentation) and records the calls a test
// wants to see (SaveObject, DeleteObject, documentation loads). Everything
// else does nothing and answers nil, empty or false.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/core/kuvo_object.h"
#include "model/core/object_cache_interface.h"

namespace kuvo::test {

// A folder: id (its type id), GUID, name, the kind it holds, an image index
// and an optional parent.
class TFakeFolder : public IFolder {
 public:
  TFakeFolder(int32_t id, std::string name, TObjectType content = TObjectType::Unknown, TGUID guid = NewGuid())
      : id_(id), guid_(guid), name_(std::move(name)), content_(content) {}

  int32_t GetId() const override { return id_; }
  TGUID GetGuid() const override { return guid_; }
  std::string GetName() const override { return name_; }
  void Save() override {}
  TObjectType GetContentObjectClass() override { return content_; }
  int32_t GetImageIndex() const override { return image_index_; }
  IFolder* GetParentFolder() const override { return parent_; }
  void AddRequiredReferences(TRequiredReferenceList& list) override;

  void SetParent(TFakeFolder* parent) { parent_ = parent; }
  void SetImageIndex(int32_t index) { image_index_ = index; }

 private:
  int32_t id_;
  TGUID guid_;
  std::string name_;
  TObjectType content_;
  int32_t image_index_ = 0;
  TFakeFolder* parent_ = nullptr;
};

class TFakeObjectCache : public IObjectCache, public ITypeManagement, public IObjectCacheServices {
 public:
  TFakeObjectCache();
  ~TFakeObjectCache() override;
  TFakeObjectCache(const TFakeObjectCache&) = delete;
  TFakeObjectCache& operator=(const TFakeObjectCache&) = delete;

  // ---- Filling the fake ----
  TFakeFolder* AddFolder(int32_t id, const std::string& name, TObjectType content = TObjectType::Unknown,
                         TGUID guid = NewGuid());
  // Borrowed: the test keeps the object alive.
  void AddObject(TKuvoObject* object) { objects_.push_back(object); }

  // ---- What the fake recorded or is told ----
  struct TSaveCall {
    TKuvoObject* Object;
    int32_t Mode;
    int32_t Flags;
  };
  std::vector<TSaveCall> saves;
  std::vector<TKuvoObject*> deleted;
  std::vector<TKuvoObject*> documentation_loads;
  std::set<const TKuvoObject*> in_use;
  std::map<const TKuvoObject*, TKuvoObject*> cached_instances;
  std::map<const TKuvoObject*, std::string> xml_documentation;
  std::map<std::string, std::string> group_names;  // GUID text -> name
  bool import_mode = false;
  bool compare_by_guid = false;
  int32_t next_id = 1;
  TDatabaseInfoBase* database = nullptr;  // what GetDatabaseInfo answers; not owned

  // ---- IBasicCache, IProjectManagement ----
  bool IsEmpty() const override { return objects_.empty() && owned_.empty(); }
  bool HasCurrentProject() const override { return false; }
  IProject* GetCurrentProject() override { return nullptr; }
  void SetCurrentProject(IProject* project) override {}
  void ClearCurrentProject() override {}

  // ---- IObjectCache ----
  TKuvoObject* GetObjectById(int32_t id, int32_t type_id) override;
  TKuvoObject* GetObjectByGuid(const TGUID& guid, int32_t type_id) override;
  void FindRecentObjects(int32_t folder_id, uint8_t count, TKuvoObjectList& list) override {}
  IFolder* GetTypeById(int32_t type_id) override;
  std::string GetTypeName(int32_t type_id) override;
  IFolder* FindTypeByName(std::string_view name, TObjectType kind, bool exact) override { return nullptr; }
  TKuvoObject* FindObjectByQualifiedName(std::string_view name, std::span<const TObjectType> kinds) override {
    return nullptr;
  }
  IFolder* GetFirstChildType(int32_t parent_id) override { return nullptr; }
  IFolder* GetNextSiblingType(IFolder* folder) override { return nullptr; }
  std::string GetDatabaseLanguageCode() override { return "EN"; }
  TKuvoObject* FindFirstReferencingObject(TKuvoObject* object, int32_t options) override { return nullptr; }
  TKuvoObject* FindNextReferencingObject(TKuvoObject* object, TKuvoObject* previous, int32_t options) override {
    return nullptr;
  }
  void SaveObject(TKuvoObject* object, int32_t mode, int32_t flags) override { saves.push_back({object, mode, flags}); }
  void SaveType(IFolder* folder) override {}
  void InsertType(std::unique_ptr<IFolder> folder) override { inserted_folders_.push_back(std::move(folder)); }
  TKuvoObject* FindObjectByName(std::string_view text, int32_t type_id) override { return nullptr; }
  TKuvoObject* FindNextObjectByName(std::string_view text, TKuvoObject* previous) override { return nullptr; }
  void WriteObjectsToStream(TKuvoFileStream& stream, TKuvoObjectList& objects, int32_t options) override {}
  void SetGlobalParametersChangeState(uint8_t state) override {}
  IFolder* GetTypeByGuid(const TGUID& guid) override;
  TKuvoObject* GetFirstObjectInFolder(int32_t folder_id) override { return nullptr; }
  TKuvoObject* GetNextObjectInFolder(TKuvoObject* previous) override { return nullptr; }
  TKuvoObject* GetFirstHiddenObjectInFolder(int32_t folder_id) override { return nullptr; }
  TKuvoObject* GetNextHiddenObjectInFolder(TKuvoObject* previous) override { return nullptr; }
  int32_t NextObjectId(int32_t type_id) override { return next_id++; }
  void InsertObject(std::unique_ptr<TKuvoObject> object) override { owned_.push_back(std::move(object)); }
  TKuvoObject* FindObjectByDisplayName(std::string_view text, int32_t type_id) override { return nullptr; }
  TKuvoObject* FindObjectByDisplayNameInTypes(std::string_view text, const TTypeIdList& type_ids) override {
    return nullptr;
  }
  // Objects of the kind of type_id whose name equals the text without regard
  // to case, in the order they were added.
  TKuvoObject* FindObjectByExactName(std::string_view text, int32_t type_id) override;
  TKuvoObject* FindNextObjectByExactName(std::string_view text, TKuvoObject* previous) override;
  IFolder* GetBaseFolder(IFolder* folder) override { return folder; }
  TDatabaseInfoBase* GetDatabaseInfo() override { return database; }
  void AttachDatabase(TDatabaseInfoBase* database) override {}
  void BackupDatabase() override {}
  void OpenDatabaseFile(const std::string& file_name) override {}
  void CloseDatabase() override {}
  void FillInBackground(std::function<void()> on_filled) override {}
  void Clear() override {}
  int32_t NextFreeTypeId(int32_t type_id) override { return type_id; }
  void LoadDocumentationLinks(const std::vector<TKuvoObject*>* objects) override {}
  void LoadDocumentationLinksOfList(TKuvoObjectList* objects) override {}
  void LoadDocumentationLinksOfObject(TKuvoObject* object) override { documentation_loads.push_back(object); }
  void ClearDocumentationLinks(const std::vector<TKuvoObject*>* objects) override {}
  void ClearDocumentationLinksOfList(TKuvoObjectList* objects) override {}
  void RemoveObject(TKuvoObject* object) override;
  bool IsTypeInUse(IFolder* folder) override { return false; }
  IFolder* FindOrCreateSubType(int32_t parent_id, std::string_view name) override { return nullptr; }
  void DeleteType(IFolder* folder) override {}
  void ClearPlanInstanceCaches() override {}
  std::string GetXmlDocumentation(TKuvoObject* object) override;
  void SetXmlDocumentation(TKuvoObject* object, std::string_view text) override {
    xml_documentation[object] = std::string(text);
  }
  TKuvoObject* ResolveObjectByName(std::string_view name, TObjectType kind) override;
  TKuvoObject* SelectObjectInSearchWindow(const TTypeIdList& type_ids) override { return nullptr; }
  void LoadFromStream(TKuvoFileStream& stream) override {}
  void InitIdSequences() override {}
  std::string CollapsePathMacros(std::string_view path) override { return std::string(path); }
  std::string ResolveDocumentationFile(std::string_view link) override { return std::string(link); }
  void SetNotificationsSuppressed(bool suppressed) override {}

  // ---- ITypeManagement ----
  IFolder* GetRootType(TObjectType kind) override { return GetTypeById(Ord(kind) * kTypeIdFactor); }
  void DeleteTypeByGuid(const TGUID& guid) override {}
  void DeleteTypeTree(IFolder* folder) override {}
  int32_t NextTypeId(TObjectType kind) override { return Ord(kind) * kTypeIdFactor + 1; }
  void BuildTypeTree() override {}
  std::unique_ptr<ITypeIterator> GetTypeIterator() override { return nullptr; }

  // ---- IObjectCacheServices ----
  bool IsObjectInUse(TKuvoObject* object) override { return in_use.count(object) != 0; }
  void DeleteObject(TKuvoObject* object) override;
  void AssignNextId(TKuvoObject* object) override;
  bool IsImportMode() const override { return import_mode; }
  bool CompareByGuid() const override { return compare_by_guid; }
  TKuvoObject* GetCachedInstance(TKuvoObject* object) override;
  IFolder* GetCachedFolder(IFolder* folder) override { return GetTypeById(folder->GetId()); }
  std::string GetGroupName(const TGUID& group_guid) override;
  std::shared_ptr<IFileManager> GetFileManager() override { return nullptr; }

 private:
  std::vector<TKuvoObject*> AllObjects() const;

  IObjectCache* previous_;
  std::vector<std::unique_ptr<TFakeFolder>> folders_;
  std::vector<std::unique_ptr<IFolder>> inserted_folders_;
  std::vector<TKuvoObject*> objects_;
  std::vector<std::unique_ptr<TKuvoObject>> owned_;
};

}  // namespace kuvo::test
