// The interfaces of the process-wide object cache and the accessor through
// which everyone reaches it.
//
// The object model declares these interfaces; the object cache (model/cache)
// implements all of them in one class and registers itself through
// SetObjectCache when it is created. Without a registered cache model objects
// work with reduced behaviour (each operation that needs the cache says what
// it does without one). The other interfaces (ITypeManagement,
// IObjectManagement ...) are reached from the cache by dynamic_cast, e.g.
//   if (auto* types = dynamic_cast<ITypeManagement*>(GetObjectCache())) ...
//
// Ownership: every object or folder an operation returns stays owned by the
// cache and is valid until it is removed from the cache or the cache is
// cleared, unless the operation says otherwise. Type ids may be given in any
// of the forms of object_type.h.
//
// Threads: the accessor is not synchronised; the cache is registered on the
// main thread before any model object is used. The cache guards its own lists
// while a background fill runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/guid.h"
#include "foundation/service_slot.h"
#include "model/core/model_enums.h"
#include "model/core/model_interfaces.h"
#include "model/core/object_type.h"

namespace kuvo {

class IFileManager;       // files kept in a database (storage layer)
class TDatabaseInfoBase;  // the database attached to the cache (storage/database_info.h)
class TKuvoFileStream;
class TKuvoObject;
class TKuvoObjectList;
class TKuvoTracedObj;

class IBasicCache {
 public:
  static constexpr std::string_view Iid = "{E1F34DE7-B6E2-43F1-BFE1-A0D26D8E25A9}";
  // True while nothing has been loaded (after creation and after Clear).
  virtual bool IsEmpty() const = 0;

 protected:
  virtual ~IBasicCache() = default;
};

class IProjectManagement : public IBasicCache {
 public:
  static constexpr std::string_view Iid = "{E9B16AF2-5DCD-4EAE-91B8-47FCE4DEA739}";
  virtual bool HasCurrentProject() const = 0;
  // The current project; when none is set, a null project that accepts
  // nothing (never nil; owned by the cache).
  virtual IProject* GetCurrentProject() = 0;
  virtual void SetCurrentProject(IProject* project) = 0;
  virtual void ClearCurrentProject() = 0;
};

// What the cache does when a name matches several objects: the engine asks
// nobody. ResolveObjectByName hands the matches to ChooseAmongNameMatches
// below, which takes the object with the lowest id and logs the choice.
class IObjectCache : public IProjectManagement {
 public:
  static constexpr std::string_view Iid = "{C37173DE-7610-4C88-8937-2C523C147AAE}";
  // The object of the kind of type_id with that id, nil when none. For the
  // flow kind the ids 30000 and 30001 give the built-in pseudo flows.
  virtual TKuvoObject* GetObjectById(int32_t id, int32_t type_id) = 0;
  // The object of that kind with that GUID; nil for the all-zero GUID or when
  // none. type_id 0 searches every list in storage-rank order, then the
  // pseudo flows.
  virtual TKuvoObject* GetObjectByGuid(const TGUID& guid, int32_t type_id) = 0;
  // Fills `list` with the objects in the folder and below it, most recent
  // first, cut to `count` entries.
  virtual void FindRecentObjects(int32_t folder_id, uint8_t count, TKuvoObjectList& list) = 0;
  virtual IFolder* GetTypeById(int32_t type_id) = 0;
  // The folder's name; empty when none.
  virtual std::string GetTypeName(int32_t type_id) = 0;
  // A folder of the kind whose name starts with `name` (equals it when
  // exact), without regard to case; nil when none.
  virtual IFolder* FindTypeByName(std::string_view name, TObjectType kind, bool exact) = 0;
  // Resolves a name as GetUniqueName forms it (quoted name, optional folder
  // part, optional "." and occurrence number) among the given kinds.
  virtual TKuvoObject* FindObjectByQualifiedName(std::string_view name, std::span<const TObjectType> kinds) = 0;
  // The first folder whose parent has that id (0: a top folder).
  virtual IFolder* GetFirstChildType(int32_t parent_id) = 0;
  // The next folder with the same parent; nil after the last.
  virtual IFolder* GetNextSiblingType(IFolder* folder) = 0;
  // "EN" for "English" or "US", "DE" for "Deutsch", "DK" for "Danish", "JP"
  // for "Japanese", any other language name unchanged.
  virtual std::string GetDatabaseLanguageCode() = 0;
  // Where-used search over the object lists in a fixed kind order; options
  // skip locked and hidden objects. Nil when nothing (more) references it.
  virtual TKuvoObject* FindFirstReferencingObject(TKuvoObject* object, int32_t options) = 0;
  virtual TKuvoObject* FindNextReferencingObject(TKuvoObject* object, TKuvoObject* previous, int32_t options) = 0;
  // Stores an edited object into its cached instance (an id -1 gets a new
  // id), builds a change report and announces the change. Model objects pass
  // 1 and 0; the meaning of mode and flags is the cache's.
  virtual void SaveObject(TKuvoObject* object, int32_t mode, int32_t flags) = 0;
  virtual void SaveType(IFolder* folder) = 0;
  // Adds a folder to the folder list, which owns it from then on.
  virtual void InsertType(std::unique_ptr<IFolder> folder) = 0;
  // The first visible object of the kind whose name starts with `text`
  // (without regard to case) or whose GUID text equals it; nil when none.
  virtual TKuvoObject* FindObjectByName(std::string_view text, int32_t type_id) = 0;
  virtual TKuvoObject* FindNextObjectByName(std::string_view text, TKuvoObject* previous) = 0;
  // Writes objects with everything they reference, and their folders.
  virtual void WriteObjectsToStream(TKuvoFileStream& stream, TKuvoObjectList& objects, int32_t options) = 0;
  // Gives every parameter of every global parameter object the evaluation
  // state (the parameter states: 1 changed, 2 up to date).
  virtual void SetGlobalParametersChangeState(uint8_t state) = 0;
  virtual IFolder* GetTypeByGuid(const TGUID& guid) = 0;
  // Visible objects lying directly in the folder; nil after the last.
  virtual TKuvoObject* GetFirstObjectInFolder(int32_t folder_id) = 0;
  virtual TKuvoObject* GetNextObjectInFolder(TKuvoObject* previous) = 0;
  // The same for the objects that are not visible.
  virtual TKuvoObject* GetFirstHiddenObjectInFolder(int32_t folder_id) = 0;
  virtual TKuvoObject* GetNextHiddenObjectInFolder(TKuvoObject* previous) = 0;
  // The next id of the id sequence of the kind's class.
  virtual int32_t NextObjectId(int32_t type_id) = 0;
  // Adds an object to the list of its kind; the cache owns it from then on.
  virtual void InsertObject(std::unique_ptr<TKuvoObject> object) = 0;
  // The first visible object whose text "%s [%s]" (name and folder name)
  // equals `text`, or whose GUID equals a GUID text; nil when none.
  virtual TKuvoObject* FindObjectByDisplayName(std::string_view text, int32_t type_id) = 0;
  virtual TKuvoObject* FindObjectByDisplayNameInTypes(std::string_view text, const TTypeIdList& type_ids) = 0;
  // The first visible object of the kind whose name equals `text` without
  // regard to case; nil when none.
  virtual TKuvoObject* FindObjectByExactName(std::string_view text, int32_t type_id) = 0;
  virtual TKuvoObject* FindNextObjectByExactName(std::string_view text, TKuvoObject* previous) = 0;
  // Walks up the parents until one of the built-in top folders.
  virtual IFolder* GetBaseFolder(IFolder* folder) = 0;
  // The attached database, created empty on first use.
  virtual TDatabaseInfoBase* GetDatabaseInfo() = 0;
  // Closes the current database and takes over `database`.
  virtual void AttachDatabase(TDatabaseInfoBase* database) = 0;
  // When the database asks for a backup, writes a copy into the backup folder.
  virtual void BackupDatabase() = 0;
  // Replaces the database by a file-stream database on a file.
  virtual void OpenDatabaseFile(const std::string& file_name) = 0;
  virtual void CloseDatabase() = 0;
  // Loads the whole database on a background thread; `on_filled` is called
  // once the whole load succeeded, on the calling thread when its loop pumps
  // its messages (never after a failure).
  virtual void FillInBackground(std::function<void()> on_filled) = 0;
  // Empties the cache (objects, scenarios, current project).
  virtual void Clear() = 0;
  // The first unused folder id at or above type_id.
  virtual int32_t NextFreeTypeId(int32_t type_id) = 0;
  // Reads the documentation links of the objects given; of all objects when
  // `objects` is nil.
  virtual void LoadDocumentationLinks(const std::vector<TKuvoObject*>* objects) = 0;
  virtual void LoadDocumentationLinksOfList(TKuvoObjectList* objects) = 0;
  virtual void LoadDocumentationLinksOfObject(TKuvoObject* object) = 0;
  virtual void ClearDocumentationLinks(const std::vector<TKuvoObject*>* objects) = 0;
  virtual void ClearDocumentationLinksOfList(TKuvoObjectList* objects) = 0;
  // Takes an object out of the cache without freeing it; the caller owns it.
  virtual void RemoveObject(TKuvoObject* object) = 0;
  // The folder has sub-folders or holds an object.
  virtual bool IsTypeInUse(IFolder* folder) = 0;
  // The sub-folder of that name, created and stored when missing.
  virtual IFolder* FindOrCreateSubType(int32_t parent_id, std::string_view name) = 0;
  virtual void DeleteType(IFolder* folder) = 0;
  // Drops the cached exchange lists of every process instance of every plan.
  virtual void ClearPlanInstanceCaches() = 0;
  // The object's XML documentation; empty when none.
  virtual std::string GetXmlDocumentation(TKuvoObject* object) = 0;
  virtual void SetXmlDocumentation(TKuvoObject* object, std::string_view text) = 0;
  // The object of the kind with that name; nil when none. When several match,
  // ChooseAmongNameMatches decides (lowest id) and logs it: nobody is asked.
  virtual TKuvoObject* ResolveObjectByName(std::string_view name, TObjectType kind) = 0;
  // Lets the user choose an object of the given kinds; this program has no
  // search window and answers nil.
  virtual TKuvoObject* SelectObjectInSearchWindow(const TTypeIdList& type_ids) = 0;
  // Fills the cache from a model text stream: header, folders, objects.
  virtual void LoadFromStream(TKuvoFileStream& stream) = 0;
  // Starts the id sequence of every model class above its highest id in use.
  virtual void InitIdSequences() = 0;
  // Replaces the documentation folder, program folder and database folder in
  // a path by their macros ("<Kuvo-directory>", "<DB-directory>").
  virtual std::string CollapsePathMacros(std::string_view path) = 0;
  // The local file of a documentation link: an http or https address as it
  // is, a file kept in the database by its key in the database's file store,
  // else a local file inside the program folder or the download folder. A
  // link that leads elsewhere, or names any other kind of address, raises
  // (EPathOutsideFolder, EDocumentationLinkRefused) and is never opened.
  virtual std::string ResolveDocumentationFile(std::string_view link) = 0;
  // While set, SaveObject announces no change.
  virtual void SetNotificationsSuppressed(bool suppressed) = 0;
};

class IStoreManagement {
 public:
  static constexpr std::string_view Iid = "{FD529A89-1157-42E1-83A5-ECF33EBB98BB}";
  virtual TDatabaseInfoBase* GetDatabaseInfo() = 0;
  // Closes the current database and opens the database of a store URL.
  virtual void OpenDatabaseUrl(std::string_view url) = 0;
  virtual void CloseDatabase() = 0;

 protected:
  virtual ~IStoreManagement() = default;
};

class ITypeIterator {
 public:
  static constexpr std::string_view Iid = "{1660D340-B2C4-4484-9414-F1F2932CBEB7}";
  virtual ~ITypeIterator() = default;
  virtual void Reset() = 0;
  // The next folder; nil after the last.
  virtual IFolder* Next() = 0;
};

class ITypeManagement {
 public:
  static constexpr std::string_view Iid = "{9FCE52A3-4FDF-4E1F-9EBC-E3905A7BEE22}";
  // The root folder of a kind (id kind × 100000); nil when none.
  virtual IFolder* GetRootType(TObjectType kind) = 0;
  virtual IFolder* GetTypeById(int32_t type_id) = 0;
  virtual IFolder* GetTypeByGuid(const TGUID& guid) = 0;
  virtual void SaveType(IFolder* folder) = 0;
  virtual void DeleteTypeByGuid(const TGUID& guid) = 0;
  // Into the sorted folder list, which owns it from then on.
  virtual void InsertType(std::unique_ptr<IFolder> folder) = 0;
  // The folder and its sub-folders, depth first, each only when it holds no object.
  virtual void DeleteTypeTree(IFolder* folder) = 0;
  // The next folder id of the kind's folder sequence.
  virtual int32_t NextTypeId(TObjectType kind) = 0;
  // Links every folder to its parent by parent id.
  virtual void BuildTypeTree() = 0;
  // A new iterator over the folders; the caller owns it.
  virtual std::unique_ptr<ITypeIterator> GetTypeIterator() = 0;

 protected:
  virtual ~ITypeManagement() = default;
};

class IObjectIterator {
 public:
  static constexpr std::string_view Iid = "{6D506246-0A26-44AD-B259-7F1931C69543}";
  virtual ~IObjectIterator() = default;
  // The first cached object; nil when the cache is empty.
  virtual IChangeTrackedObj* First() = 0;
  // The next one; nil at the end.
  virtual IChangeTrackedObj* Next() = 0;
};

// Objects by interface, for the history and the server connection.
class IObjectManagement {
 public:
  static constexpr std::string_view Iid = "{AE554C3E-46DE-4A32-B7F0-4116C58CE6E5}";
  // A new empty object from the model factory; the caller owns it.
  virtual std::unique_ptr<TKuvoObject> CreateDataObject(int32_t type_id) = 0;
  // The object of any kind with that GUID; nil when absent.
  virtual IChangeTrackedObj* GetDataObjectByGuid(const TGUID& guid) = 0;
  virtual IDataObject* GetDataObjectById(int32_t id, int32_t type_id) = 0;
  // Deletes the object from the database; a folder with that GUID leaves the
  // folder list.
  virtual void DeleteDataObjectByGuid(const TGUID& guid) = 0;
  // Takes the object (or folder) out of the cache and frees it.
  virtual void RemoveAndFreeByGuid(const TGUID& guid) = 0;
  // SaveObject for an object given as interface; an object that is not a
  // TKuvoObject raises "SaveObject: Only TKuvoObject derives allowed"
  // (RequireKuvoObject below).
  virtual void SaveDataObject(IChangeTrackedObj* object, int32_t mode, int32_t flags) = 0;
  // InsertObject for an object given as interface (the cache owns it then).
  virtual void InsertDataObject(IChangeTrackedObj* object, int32_t mode, int32_t flags) = 0;
  // Takes the object or folder out of the cache without freeing it.
  virtual void RemoveByGuid(const TGUID& guid) = 0;
  virtual void RemoveAndFreeObjectOrTypeByGuid(const TGUID& guid) = 0;
  // Set the QA status of objects and store them.
  virtual int32_t SetQAStatus(const std::vector<TKuvoObject*>& objects, TQAStatus status) = 0;
  virtual int32_t SetQAStatusOfObject(TKuvoObject* object, TQAStatus status) = 0;
  // A new iterator over the cached objects; the caller owns it.
  virtual std::unique_ptr<IObjectIterator> GetObjectIterator() = 0;

 protected:
  virtual ~IObjectManagement() = default;
};

// Objects as they were at a transaction of the history tables.
class IHistoryManagement {
 public:
  static constexpr std::string_view Iid = "{D41E3F7C-E1F2-4B06-84B1-25328CC74CF2}";
  // New objects, owned by the caller: clones of the history cache's master copy.
  virtual std::unique_ptr<TKuvoObject> CreateHistoricObject(int32_t aID, int32_t aSType, int32_t aTransactionNumber) = 0;
  virtual std::unique_ptr<TKuvoObject> CreateHistoricObjectByGUID(const TGUID& aGUID, TObjectType aObjectType,
                                                                  int32_t aTransactionNumber) = 0;
  virtual std::unique_ptr<TKuvoObject> CreateHistoricStubObject(int32_t aID, int32_t aSType,
                                                                int32_t aTransactionNumber) = 0;
  virtual std::unique_ptr<TKuvoObject> CreateHistoricStubObjectByGUID(const TGUID& aGUID, TObjectType aObjectType,
                                                                      int32_t aTransactionNumber) = 0;
  // The master copies themselves, owned by the history cache.
  virtual TKuvoObject* GetHistoricObject(int32_t aID, int32_t aSType, int32_t aTransactionNumber) = 0;
  virtual TKuvoObject* GetHistoricObjectByGUID(const TGUID& aGUID, TObjectType aObjectType,
                                               int32_t aTransactionNumber) = 0;
  virtual TKuvoObject* GetHistoricStubObject(int32_t aID, int32_t aSType, int32_t aTransactionNumber) = 0;
  virtual TKuvoObject* GetHistoricStubObjectByGUID(const TGUID& aGUID, TObjectType aObjectType,
                                                   int32_t aTransactionNumber) = 0;
  virtual void ClearHistoricMasterCopies() = 0;

 protected:
  virtual ~IHistoryManagement() = default;
};

// What model objects need of the object cache beyond the declared interfaces
// (reached by dynamic_cast from GetObjectCache(), like the others).
class IObjectCacheServices {
 public:
  // Whether the object may not be deleted (the current user, built-in
  // quantities, an open window, or any object that references it).
  virtual bool IsObjectInUse(TKuvoObject* object) = 0;
  // Deletes the object from the cache and the database (it may be freed).
  virtual void DeleteObject(TKuvoObject* object) = 0;
  // Gives the object the next id of its kind's sequence, and a new GUID when
  // its GUID is all zero.
  virtual void AssignNextId(TKuvoObject* object) = 0;
  // While on, stored change times are kept (TouchLastChange).
  virtual bool IsImportMode() const = 0;
  // While on, IsSameRootObject takes model objects with equal GUIDs as the same.
  virtual bool CompareByGuid() const = 0;
  // The cached object that an edited copy stands for (by its original id, GUID,
  // or name and content in the same folder); nil when none.
  virtual TKuvoObject* GetCachedInstance(TKuvoObject* object) = 0;
  // The cached folder with the same id; nil when none.
  virtual IFolder* GetCachedFolder(IFolder* folder) = 0;
  // The name of the user group from the attached database; empty when none.
  virtual std::string GetGroupName(const TGUID& group_guid) = 0;
  // The file manager of the attached database; nil without one.
  virtual std::shared_ptr<IFileManager> GetFileManager() = 0;

 protected:
  virtual ~IObjectCacheServices() = default;
};

// ---- The process-wide cache ----

// The registration point. The slot does not own the cache.
TServiceSlot<IObjectCache>& ObjectCacheSlot();
// The process-wide object cache; nil when none is set.
IObjectCache* GetObjectCache();
bool IsObjectCacheAssigned();
// Installs the cache (nil clears it); the cache calls it when it is created.
void SetObjectCache(IObjectCache* cache);

// The object for SaveDataObject and InsertDataObject: `object` as a
// TKuvoObject; EInvalidArgumentException "SaveObject: Only TKuvoObject derives
// allowed" for anything else (nil included).
TKuvoObject& RequireKuvoObject(IChangeTrackedObj* object);

// The headless choice among several objects that match one name: the object
// with the lowest id, the first of them in the given order when ids are
// equal; nil for no candidates. With more than one candidate the choice is
// written to the message log (and the debug log):
//   Name "<name>" matches <n> objects; the one with the lowest id (<id>) was taken.
TKuvoObject* ChooseAmongNameMatches(std::span<TKuvoObject* const> candidates, std::string_view name);

// ---- The copy list of copy and paste ----

// Objects that have been copied. An entry that leaves the list (Remove,
// Delete, Clear, destruction) is freed when it is a plan comment marked as a
// temporary copy (IComment); every other object stays alive. An error while
// freeing is swallowed. Not thread-safe: used on the main thread.
class TCopyObjList {
 public:
  TCopyObjList() = default;
  ~TCopyObjList();
  TCopyObjList(const TCopyObjList&) = delete;
  TCopyObjList& operator=(const TCopyObjList&) = delete;

  void Add(TKuvoTracedObj* object) { items_.push_back(object); }
  size_t Count() const { return items_.size(); }
  TKuvoTracedObj* operator[](size_t index) const { return items_[index]; }
  // -1 when absent.
  int IndexOf(const TKuvoTracedObj* object) const;
  // Removes the first entry of that object; -1 when absent, else its index.
  int Remove(TKuvoTracedObj* object);
  // EArgumentOutOfRangeException "Argument out of range" outside 0 .. Count - 1.
  void Delete(size_t index);
  void Clear();

 private:
  static void Release(TKuvoTracedObj* object);
  std::vector<TKuvoTracedObj*> items_;
};

// The process-wide copy list, created on first use and freed at program end.
TCopyObjList& GetCopyObjList();

}  // namespace kuvo
