// TObjectCache: the link of the cache chain that holds the model objects
// themselves, one list per object kind, and answers the lookups of the
// object model: by id (constant time, through each list's id dictionary),
// by kind and GUID, by name prefix, exact name and display text, by folder,
// newest first below a folder; the where-used search and the in-use
// decision; new ids; and the object iterator.
//
// It implements IObjectCache (with IObjectManagement, IObjectCacheServices,
// IQAStatusBatch and IXmlDocumentationImport) so that it can serve as the
// process-wide cache. Saving, deleting and cloning objects, the QA status of
// lists and the update pass live in object_cache_save.cpp, the model text
// stream in cache_stream.cpp, name resolution, counterparts and ratings in
// cache_lookups.cpp. Operations whose bodies belong to other parts of the
// cache (the database fill; XML documentation and documentation files) raise
// ENotSupportedException with a text naming the operation until those are
// in place; each is marked "not yet available" below.
//
// Lists and search order. The lists are kept sorted by id. Searches that
// cover every list go in storage-rank order (object_type.h): users,
// citations, unit groups, global parameters, quality indicators, quantities,
// flows, manual allocations, extended allocations, interpretations,
// processes, plans, product models, balances, projects. The two allocation
// lists exist only while a stream is read or a fill runs
// (CreateTempAllocationLists); what was read into them and nobody took over
// is freed when they end (ReleaseFillAllocations).
//
// Ownership: the cache owns every object in its thirteen lists (in the
// temporary allocation lists only what it inserted, until taken over), the
// two pseudo flows (product flow id 30000, disassembled flow id 30001,
// created on first use while the cache is not empty) and the stubs that
// inserted objects made for references they could not resolve (taken from
// them on insertion and freed with the cache's objects). RemoveObject hands
// an object back to the caller. Objects handed out stay valid until removed, until Clear, or until
// the cache is destroyed. A current project is not owned; the null project
// that stands for none is.
//
// Threads: the four folder enumerations (GetFirst/NextObjectInFolder,
// GetFirst/NextHiddenObjectInFolder) and InsertObject/RemoveObject take the
// cache lock; every other lookup runs without it on the thread that owns the
// cache (or while no fill thread writes).
//
// Not found: lookups answer nil (objects, folders), an empty text or false;
// they never raise for missing objects, and a GUID text that does not convert
// is taken as a name.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/service_slot.h"
#include "model/cache/object_iterator.h"
#include "model/cache/type_cache.h"
#include "model/core/kuvo_object_list.h"
#include "model/core/object_cache_interface.h"
#include "model/core/owned_object.h"
#include "model/core/sequence.h"
#include "model/params/parametrized_object.h"

namespace kuvo {

// ---------------------------------------------------------------- where-used options

// Bits of the options of FindFirstReferencingObject / FindNextReferencingObject.
// Deep: the uses test follows indirect uses (TKuvoObject::UsesObject mode 1)
// and lists that reference only indirectly are searched too.
inline constexpr int32_t kWhereUsedDeep = 1;
// Only objects the current user may not edit count.
inline constexpr int32_t kWhereUsedLockedOnly = 2;
// Only visible objects count.
inline constexpr int32_t kWhereUsedVisibleOnly = 4;

// Whether objects of list kind `list_type_id` (a root folder id or a negative
// list kind) can refer to objects of storage rank `rank` at all; `deep` admits
// the indirect references. The quick filter of the where-used search.
bool MayReference(int32_t list_type_id, int32_t rank, bool deep);

// ---------------------------------------------------------------- what the cache asks of model classes

// A quantity's reference flows: the flows whose reference quantity it is. A
// quantity that does not implement it counts every flow that references it.
class IReferenceFlowHolder {
 public:
  virtual bool IsReferenceFlow(const TKuvoObject* flow) const = 0;

 protected:
  virtual ~IReferenceFlowHolder() = default;
};

// A unit group's symbols: its reference unit and each unit's symbol with its
// factor to the reference unit.
class IUnitSymbolSource {
 public:
  virtual std::string GetReferenceSymbol() const = 0;
  virtual std::vector<std::pair<std::string, double>> GetUnitSymbols() const = 0;

 protected:
  virtual ~IUnitSymbolSource() = default;
};

// A plan's cached exchange lists of its process instances.
class IPlanInstanceCaches {
 public:
  virtual void ClearInstanceIOCaches(bool recurse) = 0;

 protected:
  virtual ~IPlanInstanceCaches() = default;
};

// An object of one of the temporary allocation lists (kinds -100 and -110):
// true once an owner has taken it over (an extended allocation the manual
// allocation it lists, a process instance its extended allocation). When the
// lists are released, the objects the cache read into them and nobody took
// over are freed.
class ITakenOverAllocation {
 public:
  virtual bool IsTakenOver() const = 0;

 protected:
  virtual ~ITakenOverAllocation() = default;
};

// An extended allocation's manual allocations (owned by it), so that the
// cache can number them and list them.
class IManualAllocationHolder {
 public:
  virtual int32_t GetManualAllocationCount() const = 0;
  // Nil outside the list.
  virtual TKuvoObject* GetManualAllocationObject(int32_t index) const = 0;

 protected:
  virtual ~IManualAllocationHolder() = default;
};

// A plan's extended allocations: those of its process instances, appended
// to `allocations` (they stay the instances').
class IPlanExtendedAllocations {
 public:
  virtual void CollectExtendedAllocations(std::vector<TKuvoObject*>& allocations) const = 0;

 protected:
  virtual ~IPlanExtendedAllocations() = default;
};

// Makes the two built-in pseudo flows (the flows subsystem registers one).
// Without a registration the cache makes them from the class the model
// factory holds for flows, and has none when no flow class is registered.
class IPseudoFlowFactory {
 public:
  virtual std::unique_ptr<TKuvoObject> CreateProductFlow() = 0;
  virtual std::unique_ptr<TKuvoObject> CreateDisassembledFlow() = 0;

 protected:
  virtual ~IPseudoFlowFactory() = default;
};

// The registration point (service_slot.h: the slot does not own the factory).
TServiceSlot<IPseudoFlowFactory>& PseudoFlowFactorySlot();

inline constexpr int32_t kProductFlowId = 30000;
inline constexpr int32_t kDisassembledFlowId = 30001;
// {1B6A9A8A-C534-49F3-89EC-FA644317CDFD}
inline constexpr TGUID kProductFlowGuid{0x1B6A9A8A, 0xC534, 0x49F3, {0x89, 0xEC, 0xFA, 0x64, 0x43, 0x17, 0xCD, 0xFD}};
// {9C19B280-A692-4D10-8B6B-ACC8B8EADE40}
inline constexpr TGUID kDisassembledFlowGuid{
    0x9C19B280, 0xA692, 0x4D10, {0x8B, 0x6B, 0xAC, 0xC8, 0xB8, 0xEA, 0xDE, 0x40}};

// The modes of SaveObject.
inline constexpr int32_t kSaveWhole = 0;
inline constexpr int32_t kSaveCompare = 1;

// ---------------------------------------------------------------- TObjectCache

class TObjectCache : public TTypeCache,
                     public IObjectCache,
                     public IObjectManagement,
                     public IObjectCacheServices,
                     public IQAStatusBatch,
                     public IXmlDocumentationImport,
                     public IParameterCacheServices {
 public:
  // Empty lists for the kinds 1 .. 13, no allocation lists, no pseudo flows.
  TObjectCache();
  // Frees every object, then the folders.
  ~TObjectCache() override;

  std::string ClassName() const override { return "TObjectCache"; }

  // ---- IBasicCache, IProjectManagement ----

  bool IsEmpty() const override { return TCacheBase::IsEmpty(); }
  bool HasCurrentProject() const override { return current_project_ != nullptr; }
  // The current project; without one a null project that accepts nothing.
  IProject* GetCurrentProject() override;
  // Not owned; nil clears it.
  void SetCurrentProject(IProject* project) override { current_project_ = project; }
  void ClearCurrentProject() override { current_project_ = nullptr; }

  // ---- Object lists ----

  // The list of the kind of `type_id` (any form) for the kinds 1 .. 13; the
  // extended-allocation list for -100 and the manual-allocation list for
  // -110 while they exist; nil otherwise.
  TKuvoObjectList* GetObjectList(int32_t type_id) const;
  // The number of objects in the kind's list; 0 without a list.
  int32_t GetObjectCount(int32_t type_id) const;
  // Whether the list of the object's type code holds this very object.
  bool ContainsObject(const TKuvoObject* object) const;
  // The thirteen lists in kind order, for the object iterator.
  TIteratorInit IteratorInit() const;
  // The temporary allocation lists of a stream read or a database fill:
  // objects inserted into them (InsertObject) belong to the cache until an
  // owner takes them over (ITakenOverAllocation); objects handed to
  // AddExtendedAllocation stay their owner's. Create makes both lists empty
  // (lists that existed are dropped as Free drops them).
  void CreateTempAllocationLists();
  // Drops both lists without freeing any object in them.
  void FreeTempAllocationLists();
  // Frees the objects the cache inserted into the lists that nobody took
  // over (a manual allocation no extended allocation lists, an extended
  // allocation no process instance holds), then FreeTempAllocationLists.
  // Nothing without the lists.
  void ReleaseFillAllocations();
  // Numbers an extended allocation and its manual allocations
  // (IManualAllocationHolder) from the sequences of their classes: the
  // allocation when its id is 0 or below, each manual allocation with an id
  // of 0 or below, and every one of them when `keep_ids` is false. While
  // the temporary lists exist, the allocation and the manual allocations
  // numbered are listed there; otherwise the lists are built for the call
  // (the plans' allocations, IPlanExtendedAllocations) and dropped again.
  // The objects stay the caller's. Nothing for nil.
  void AddExtendedAllocation(TKuvoObject* allocation, bool keep_ids);

  // ---- Lookups (IObjectCache) ----

  // For the flow kind, 30000 and 30001 give the pseudo flows; otherwise the
  // object of that id in the kind's list, visible or not (constant time).
  TKuvoObject* GetObjectById(int32_t id, int32_t type_id) override;
  // Nil for the null GUID. A kind: for flows the pseudo flows first, then
  // the kind's list from its end. Kind 0: every list in storage-rank order,
  // then the pseudo flows.
  TKuvoObject* GetObjectByGuid(const TGUID& guid, int32_t type_id) override;
  // The first visible object of the kind whose name begins with `text`
  // without regard to case (an empty text matches every object). A braced
  // GUID text that names an object anywhere in the cache gives that object
  // when it lies in this list and is visible, else nil.
  TKuvoObject* FindObjectByName(std::string_view text, int32_t type_id) override;
  // The same name test on the objects after `previous` in its own list; nil
  // when `previous` is not in the cache. Without `previous` the balances
  // are searched from the start.
  TKuvoObject* FindNextObjectByName(std::string_view text, TKuvoObject* previous) override;
  // The first (next) visible object whose name equals `text` without regard
  // to case.
  TKuvoObject* FindObjectByExactName(std::string_view text, int32_t type_id) override;
  TKuvoObject* FindNextObjectByExactName(std::string_view text, TKuvoObject* previous) override;
  // The first visible object whose "%s [%s]" text (GetDisplayNameWithType)
  // equals `text` without regard to case; a GUID text of a visible object of
  // this list gives that object.
  TKuvoObject* FindObjectByDisplayName(std::string_view text, int32_t type_id) override;
  TKuvoObject* FindObjectByDisplayNameInTypes(std::string_view text, const TTypeIdList& type_ids) override;
  // Visible (hidden) objects whose type code is the folder id, in list
  // order; the Next forms continue after `previous` in its list. Take the lock.
  TKuvoObject* GetFirstObjectInFolder(int32_t folder_id) override;
  TKuvoObject* GetNextObjectInFolder(TKuvoObject* previous) override;
  TKuvoObject* GetFirstHiddenObjectInFolder(int32_t folder_id) override;
  TKuvoObject* GetNextHiddenObjectInFolder(TKuvoObject* previous) override;
  // Adds the visible objects lying in the folder or below it to `list`,
  // orders the list by last change, newest first (ties: higher id first),
  // and cuts it to `count` entries. Nothing when there is no such folder.
  void FindRecentObjects(int32_t folder_id, uint8_t count, TKuvoObjectList& list) override;
  // The built-in flow (built-in object 8) in the flow list; nil when absent.
  TKuvoObject* GetBuiltInFlow();
  // The pseudo flows, created on first use; nil while the cache is empty or
  // when no flow class can make them.
  TKuvoObject* GetProductFlow();
  TKuvoObject* GetDisassembledFlow();

  // ---- Where-used and in use ----

  // Options: kWhereUsedDeep, kWhereUsedLockedOnly, kWhereUsedVisibleOnly.
  // The first object (in storage-rank order, each list in id order) that
  // uses `object`; the next one after `previous`. Nil while the cache is
  // being cleared, for nil, and when nothing (more) uses it.
  TKuvoObject* FindFirstReferencingObject(TKuvoObject* object, int32_t options) override;
  TKuvoObject* FindNextReferencingObject(TKuvoObject* object, TKuvoObject* previous, int32_t options) override;
  // True means the object may not be deleted: the current user; the
  // built-in quantities 3 .. 7 and the built-in flow; the built-in quality
  // indicators; otherwise any object that uses it, except a project, a flow
  // that references a quantity without being one of its reference flows, and
  // a quantity that references a flow. False for nil.
  bool IsObjectInUse(TKuvoObject* object, bool deep, bool locked_only);
  // The folder test of the type cache; then a folder whose kind has no list
  // is in use, and otherwise one in which any object (visible or hidden)
  // lies directly.
  bool IsTypeInUse(IFolder* folder) override;

  // ---- Inserting and removing ----

  // Into the list of the object's type code, in id order; the cache owns it
  // from then on (in a temporary allocation list until an owner takes it
  // over; a null GUID is replaced by a new one; the stubs the object made
  // while it was read are taken over). An object the list holds already
  // stays as it is. Without a list for its type code: EInvalidArgumentException
  // "InsertObject: no object list for type id %d" (the object is freed).
  // The cache is no longer empty. Takes the lock.
  void InsertObject(std::unique_ptr<TKuvoObject> object) override;
  // Takes the object out of its list; the caller owns it then. Tells the
  // observers that it was removed. Nothing when it is not in the cache.
  // Takes the lock.
  void RemoveObject(TKuvoObject* object) override;

  // ---- Ids ----

  // The next id of the sequence registered for the model class of the kind;
  // for the allocation kinds -100 and -110 AllocationSequence's.
  int32_t NextObjectId(int32_t type_id) override;
  // For every kind 1 .. 13 with a registered model class: a sequence above
  // the highest id in use in its list (never in a gap: ids -1, 1, 2, 4 in use
  // give 5 next), registered for the class. For the two allocation classes
  // (when registered) a sequence above their ids in use (NewAllocationSequence).
  void RegisterIdSequences();
  // The sequence of the class of an allocation kind (-100 or -110); when
  // none is registered yet, NewAllocationSequence's is registered first.
  // EArgumentException when the model factory has no class for the kind.
  ISequencePtr AllocationSequence(int32_t list_type_id);
  // A sequence above every id of the kind in use that the cache can see:
  // in the temporary lists, in the plans' extended allocations (and their
  // manual allocations), and in the attached database's table and its
  // history (when a database that exists is attached; its errors pass on).
  ISequencePtr NewAllocationSequence(int32_t list_type_id);
  void InitIdSequences() override { RegisterIdSequences(); }

  // ---- Built-in references ----

  // Looks up the time unit group (built-in object 2) and takes its symbols:
  // the hour is its reference unit, the day the longest symbol whose factor
  // lies strictly between 0.041 and 0.042, the year the longest between
  // 0.00011 and 0.00012; without the group (or symbols) "h", "days",
  // "years". Then the built-in unit group (1), the cost quantity (7) and
  // the built-in quantity (6).
  void ResolveTimeUnits();
  TKuvoObject* GetTimeUnitGroup() const { return time_unit_group_; }
  TKuvoObject* GetBuiltInUnitGroup() const { return built_in_unit_group_; }
  TKuvoObject* GetCostQuantity() const { return cost_quantity_; }
  TKuvoObject* GetBuiltInQuantity() const { return built_in_quantity_; }
  const std::string& GetHourSymbol() const { return hour_symbol_; }
  const std::string& GetDaySymbol() const { return day_symbol_; }
  const std::string& GetYearSymbol() const { return year_symbol_; }

  // ---- Plans ----

  // Every visible plan drops the cached exchange lists of its process
  // instances (IPlanInstanceCaches; other plans are left alone), without
  // recursion into sub-plans.
  void ClearPlanInstanceCaches() override;

  // ---- Types (forwarded to the folder cache) ----

  IFolder* GetTypeById(int32_t type_id) override { return TTypeCache::GetTypeById(type_id); }
  IFolder* GetTypeByGuid(const TGUID& guid) override { return TTypeCache::GetTypeByGuid(guid); }
  std::string GetTypeName(int32_t type_id) override { return TTypeCache::GetTypeName(type_id); }
  IFolder* FindTypeByName(std::string_view name, TObjectType kind, bool exact) override {
    return TTypeCache::FindTypeByName(name, kind, exact);
  }
  IFolder* GetFirstChildType(int32_t parent_id) override { return TTypeCache::GetFirstChildType(parent_id); }
  IFolder* GetNextSiblingType(IFolder* folder) override { return TTypeCache::GetNextSiblingType(folder); }
  IFolder* GetBaseFolder(IFolder* folder) override { return TTypeCache::GetBaseFolder(folder); }
  void SaveType(IFolder* folder) override { TTypeCache::SaveType(folder); }
  void InsertType(std::unique_ptr<IFolder> folder) override { TTypeCache::InsertType(std::move(folder)); }
  int32_t NextFreeTypeId(int32_t type_id) override { return TTypeCache::NextFreeTypeId(type_id); }
  IFolder* FindOrCreateSubType(int32_t parent_id, std::string_view name) override {
    return TTypeCache::FindOrCreateSubType(parent_id, name);
  }
  void DeleteType(IFolder* folder) override { TTypeCache::DeleteType(folder); }

  // ---- The database (forwarded to the cache base) ----

  TDatabaseInfoBase* GetDatabaseInfo() override { return TCacheBase::GetDatabaseInfo(); }
  void AttachDatabase(TDatabaseInfoBase* database) override { TCacheBase::AttachDatabase(database); }
  void BackupDatabase() override { TCacheBase::BackupDatabase(); }
  void CloseDatabase() override { TCacheBase::CloseDatabase(); }
  std::string GetDatabaseLanguageCode() override { return TCacheBase::GetDatabaseLanguageCode(); }

  // ---- State ----

  // Frees the objects list by list from the projects down to the users (the
  // pseudo flows after the flows; an error of one object's destructor does
  // not stop the others), then the taken stubs, then the folders; the cache
  // is empty again. The clearing flag is set meanwhile.
  void Clear() override;
  void SetNotificationsSuppressed(bool suppressed) override { notifications_suppressed_ = suppressed; }
  bool GetNotificationsSuppressed() const { return notifications_suppressed_; }
  bool IsQAStatusBatch() const override { return qa_status_batch_; }
  bool IsImportMode() const override { return import_mode_; }
  void SetImportMode(bool value) { import_mode_ = value; }
  // Set by a form for the length of one paste into it; a form resets it on
  // every way out of the paste, failures included (TCachePasteModeScope).
  bool GetPasteMode() const { return paste_mode_; }
  void SetPasteMode(bool value) { paste_mode_ = value; }
  bool CompareByGuid() const override { return compare_by_guid_; }
  void SetCompareByGuid(bool value) { compare_by_guid_ = value; }
  int32_t GetFillStage() const { return fill_stage_; }
  void SetFillStage(int32_t value) { fill_stage_ = value; }

  // ---- IObjectManagement ----

  // A new object of the class registered for the kind (not inserted).
  std::unique_ptr<TKuvoObject> CreateDataObject(int32_t type_id) override;
  IChangeTrackedObj* GetDataObjectByGuid(const TGUID& guid) override { return GetObjectByGuid(guid, 0); }
  IDataObject* GetDataObjectById(int32_t id, int32_t type_id) override { return GetObjectById(id, type_id); }
  // An object: DeleteObject; a folder: DeleteTypeByGuidDirect.
  void DeleteDataObjectByGuid(const TGUID& guid) override;
  // The object is removed and freed; without one, DeleteTypeByGuidDirect.
  void RemoveAndFreeByGuid(const TGUID& guid) override;
  // A model object: SaveObject; a folder: SaveType;
  // anything else raises (RequireKuvoObject).
  void SaveDataObject(IChangeTrackedObj* object, int32_t mode, int32_t flags) override;
  // A model object: InsertObject; a folder: InsertType; the cache owns it
  // from then on. Anything else raises EInvalidArgumentException
  // "InsertObject: Only TKuvoObject derives allowed so far... please add
  // implementation in Vx.Model.ObjectCache :D".
  void InsertDataObject(IChangeTrackedObj* object, int32_t mode, int32_t flags) override;
  // The object is removed (the caller owns it then); without one, the
  // folder with that GUID leaves the list and is freed.
  void RemoveByGuid(const TGUID& guid) override;
  // The object is removed and freed; without one, the folder likewise.
  void RemoveAndFreeObjectOrTypeByGuid(const TGUID& guid) override;
  // SetQAStatusOfObjects (the one-object form on a list of one): 1 when an
  // object was left alone for want of the right, else 0.
  int32_t SetQAStatus(const std::vector<TKuvoObject*>& objects, TQAStatus status) override;
  int32_t SetQAStatusOfObject(TKuvoObject* object, TQAStatus status) override;
  // A new iterator over the thirteen lists; it must not outlive the cache.
  std::unique_ptr<IObjectIterator> GetObjectIterator() override;

  // ---- IObjectCacheServices ----

  // IsObjectInUse(object, false, false).
  bool IsObjectInUse(TKuvoObject* object) override { return IsObjectInUse(object, false, false); }
  // DeleteCachedObject, without its answer.
  void DeleteObject(TKuvoObject* object) override { DeleteCachedObject(object); }
  // The next id of the sequence of the object's kind; a new GUID when it
  // has the null GUID. Nothing for nil.
  void AssignNextId(TKuvoObject* object) override;
  // The cached object an edited copy stands for, by the copy's original id:
  // -1 the object with the copy's own id, above 0 the object with that id,
  // 0 the object with the copy's GUID, else the first object of its kind
  // with the same name (without regard to case) in the same folder. Nil for
  // nil and when none.
  TKuvoObject* GetCachedInstance(TKuvoObject* object) override;
  // The cached folder with the folder's id; nil for nil or when none.
  IFolder* GetCachedFolder(IFolder* folder) override;
  // The attached database's name of the group; empty without a database.
  std::string GetGroupName(const TGUID& group_guid) override;
  // The attached database's file manager; nil without a database.
  std::shared_ptr<IFileManager> GetFileManager() override;

  // ---- Documentation links ----

  // Loads the stored links (xDoku rows) of the objects (nil: of every cached
  // object) from the attached database: the objects' links are emptied and
  // marked not loaded (ClearDocumentationLinks), then each row is appended
  // (NormalizeDocuPathMacro, AddLoaded) to the first object of the list with
  // the row's kind and id (without a list: the cached object with them).
  // An object without rows stays not loaded, and so does every object when
  // no database is attached or the store has no such table: a later save
  // then leaves the stored rows alone. Errors of the store pass on.
  void LoadDocumentationLinks(const std::vector<TKuvoObject*>* objects) override;
  // The same for the list's objects, or for one object; nil passes nil on.
  void LoadDocumentationLinksOfList(TKuvoObjectList* objects) override;
  void LoadDocumentationLinksOfObject(TKuvoObject* object) override;
  // Empties the links of the objects (nil: of every cached object) and marks
  // them not loaded.
  void ClearDocumentationLinks(const std::vector<TKuvoObject*>* objects) override;
  void ClearDocumentationLinksOfList(TKuvoObjectList* objects) override;

  // ---- Name resolution (cache_lookups.cpp) ----

  // A qualified name text: optionally quoted, the name, an optional folder
  // name in square brackets, and outside the quotes an optional "." with a
  // one-digit occurrence ("'Steel [Metals]'.2").
  struct TQualifiedName {
    std::string Name;
    std::string Folder;
    int32_t Occurrence = 0;
  };
  static TQualifiedName SplitQualifiedName(std::string_view text);
  // The object a qualified name means among the kinds, in kind order: the
  // k-th object of that name (in the named folder, when one of the kind's
  // folders begins with the folder text), else the first whose name begins
  // with it; with a global-parameter kind the short name decides. Then the
  // first of exactly that name, then the first whose name begins with the
  // whole text. Nil when nothing matches.
  TKuvoObject* FindObjectByQualifiedName(std::string_view name, std::span<const TObjectType> kinds) override;
  // The visible global parameter object whose short name equals the text
  // without regard to case; nil when none.
  TKuvoObject* FindGlobalParameterByShortName(std::string_view text);
  // ResolveObjectByName(name, root of the kind, not interactive, no restriction).
  TKuvoObject* ResolveObjectByName(std::string_view name, TObjectType kind) override;
  // The object a user or importer means by "name [folder path]" within the
  // folder kind of `type_code` (-3000: processes, then plans). Nil when
  // nothing acceptable matches or when several do (ambiguous); with
  // `restrict` flows must lie in the folder kind. This program asks nobody:
  // where a question would be asked the answer is nil, and the choice is
  // written to the message log.
  TKuvoObject* ResolveObjectByName(std::string_view text, int32_t type_code, bool interactive, bool restrict);

  // ---- Counterparts of foreign objects and ratings (cache_lookups.cpp) ----

  // The cached object that `object` (of another set, an import) stands for,
  // by its cache link (GetOriginalId): -1 the object itself, a positive link
  // the cached object of that id and kind, another negative link none. With
  // link 0 the cached object of its GUID and kind, which then becomes its
  // link (the object itself found by GUID is not its own counterpart). A
  // flow and its counterpart share their exchange-use flag (set on either
  // sets both). Nil for nil and when none.
  TKuvoObject* FindCachedInstance(TKuvoObject* object);
  // The same for folders, by their match id (GetMatchId) and GUID.
  IFolder* FindCachedFolder(TKuvoType* folder);
  // The text of a packed rating (four bytes, the most significant first)
  // in the names of the first four objects of quality-indicator folder
  // 900001: "(undefined)" for 0; the one text for a single non-zero byte;
  // else "(" text ")" of the largest byte, the more significant on ties.
  std::string GetRatingText(uint32_t rating);

  // ---- Elementary-flow kinds (flow_io_types.cpp) ----

  // A step of the database fill: the flows that "FIOTypes.txt" names take
  // the kind it gives, every other flow its GetElementaryFlowKind; then the
  // non-zero kinds are written into the attached database's flow rows (rows
  // that hold the kind already are left alone). A missing file is no error;
  // database errors pass on after the edit is cancelled.
  void LoadFlowIOTypes();

  // ---- Not yet available (the layers above give them their bodies) ----

  void OpenDatabaseFile(const std::string& file_name) override;
  void FillInBackground(std::function<void()> on_filled) override;
  std::string GetXmlDocumentation(TKuvoObject* object) override;
  void SetXmlDocumentation(TKuvoObject* object, std::string_view text) override;
  void StoreXmlDocumentationByGuid(int32_t kind, const TGUID& guid, std::string_view text) override;
  std::string CollapsePathMacros(std::string_view path) override;
  std::string ResolveDocumentationFile(std::string_view link) override;
  // This program has no search window: nil.
  TKuvoObject* SelectObjectInSearchWindow(const TTypeIdList& type_ids) override { return nullptr; }

  // ---- The model text stream (cache_stream.cpp; layout in cache_stream.h) ----
  //
  // On the thread that owns the cache; a read must not overlap a database
  // fill. Errors of the stream and of the object readers pass on; the cache
  // then holds what was read so far.

  // The database lines, the folders the objects lie in (with their
  // ancestors), and the object section with the given objects and everything
  // they reference (AddToDependencyList), in dependency order. `options` is
  // not used at this level (the process-wide cache adds its own choices).
  void WriteObjectsToStream(TKuvoFileStream& stream, TKuvoObjectList& objects, int32_t options) override;
  // LoadFromStream(0, stream, main) with the main object dropped.
  void LoadFromStream(TKuvoFileStream& stream) override;
  // Loads a model into the cache (the caller clears it first): attaches a
  // file-stream database made from the stream, reads the database lines,
  // the folder section and the object section (ReadObjects), then looks the
  // built-in references up (ResolveTimeUnits). `main_object` receives the
  // model's main object (nil when none).
  virtual void LoadFromStream(int32_t progress_owner, TKuvoFileStream& stream, TKuvoObject*& main_object);
  // The folder section for `folders` in list order: a count line, then two
  // lines per folder (the folder's object state is kept).
  void WriteTypes(TKuvoFileStream& stream, const TKuvoTypeRefList& folders);
  // Reads the folder section into the folder list (sorted by id) and links
  // the parents (BuildTypeTree). A count line that is not an integer reads
  // no folder; a stream that ends before the count is reached raises
  // EReadError "Model stream ends after %d of %d folders".
  void ReadTypes(TKuvoFileStream& stream);
  // The object section: the count line (with ",id,kind" of `main_object`
  // when given), each object's own lines in list order, and after each
  // balance its balance section from the attached database's file manager
  // ("<name>.zrc"; only the end marker when the file is missing). A balance
  // file that cannot be read is shown as a warning and the end marker is
  // written. Objects that are no stream objects raise EInvalidCast.
  virtual void WriteObjects(TKuvoFileStream& stream, const std::vector<TKuvoObject*>& objects,
                            TKuvoObject* main_object);
  // Reads the object section into the cache: each object is made by the
  // model factory from its first field and reads itself; the first of two
  // objects with the same id and kind wins (the second is freed); a
  // balance's section becomes its file in the balance file folder (errors
  // of that file are warnings, and the rest of the section is skipped).
  // Manual and extended allocations are read into the temporary allocation
  // lists; when reading ends, on every path, those nobody took over are
  // freed (ReleaseFillAllocations): a manual allocation goes on in the
  // extended allocation that lists it, an extended allocation in the
  // process instance that holds it. The main object is the one the count
  // line names when the cache holds it, else the last non-stub object read
  // that is no allocation. Progress: `progress_owner` counts the objects,
  // owner 1 follows the storage ranks (rank × 450 div 15 + 50). Afterwards
  // users look their owners up and placeholder references are replaced. An
  // unknown kind raises EModelClassNotFound (or the argument-range error), a
  // class that is no stream object EInvalidCast.
  // Unless called from LoadFromStream, the attached database is first
  // replaced by a file-stream database on the stream.
  virtual void ReadObjects(int32_t progress_owner, TKuvoFileStream& stream, TKuvoObject*& main_object);
  // The stubs objects made while they were read for references the cache
  // could not give yet: in every cached object (lists from the last kind to
  // the first, every reference list) each such stub is replaced by the
  // cached object with its id and kind, or dropped from the list when the
  // cache holds none; the stubs so handled are freed.
  void ReplacePlaceholderReferences();
  // Every loaded user gets its owner (AssignDefaultOwner); the cache-wide
  // default for users whose owner id does not resolve is looked up once.
  // False for `default_guid_held` when the caller knows that no cached object
  // has the default owner GUID.
  void AssignDefaultOwners(bool default_guid_held = true);

 protected:
  // Set by LoadFromStream while it runs: ReadObjects keeps the file-stream
  // database that LoadFromStream attached (with the database lines read).
  bool keep_stream_database_ = false;

  // An object just read from a stream, inserted as InsertObject inserts it
  // unless GetObjectById already answers an object for its id and type code:
  // then nothing changes, `object` stays with the caller and the answer is
  // false. One search of the list both finds the id and enters it. `log`:
  // whether the debug log is on (asked once per read).
  virtual bool InsertReadObject(std::unique_ptr<TKuvoObject>& object, bool log);

 public:

  // ---- Saving, deleting and cloning (object_cache_save.cpp) ----
  //
  // Each runs on the thread that owns the cache, without the cache lock, in
  // one transaction of the attached database (nested calls nest); a failure
  // rolls the transaction back and passes on.

  // Stores an edited object: mode kSaveCompare compares it with the cached
  // state (the change report decides what is propagated and whether
  // anything is copied), kSaveWhole takes it as changed as a whole; `flags`
  // is not used. An object with id -1 first gets the next id of its kind and
  // a GUID, and a clone of it becomes the cached instance; otherwise the
  // cached instance with its id takes its content. The edited object stays
  // the caller's and keeps its content (it takes id, GUID and the change
  // time). The cached instance is written to the database, dependants are
  // queued and updated (UpdateObjects). The observers are not told.
  // EInvalidArgumentException "SaveObject: no object" for nil.
  void SaveObject(TKuvoObject* object, int32_t mode, int32_t flags) override;
  // Deletes a cached object. Refused (false, the user sees an error message,
  // nothing changes): a caller without the right to delete it (action 3;
  // a stub nothing uses may always go), or an object in use. An object that
  // only indirectly used objects reach (deep use) becomes a stub in the
  // root folder of its kind and is stored as such; any other object leaves
  // every project, its rows are deleted, it leaves the cache, the stubs it
  // referred to that nothing else uses are deleted too, and it is freed.
  // True when deleted or made a stub; false for nil.
  virtual bool DeleteCachedObject(TKuvoObject* object);
  // Deletes an object as the program's own clean-up of the model it holds
  // (not a user's deletion): no rights check and no message. An object in
  // use stays (false); any other goes as DeleteCachedObject lets it go.
  // True when deleted or made a stub; false for nil.
  bool DeleteUnusedObject(TKuvoObject* object);
  // Inside the transaction of DeleteCachedObject, once the deletion is
  // allowed and before the object's rows go: what a later link of the
  // chain deletes along with the object. Nothing here.
  virtual void DeletingObject(TKuvoObject* object, TDatabaseInfoBase& database) {}
  // A new cached object made from `object` (CreateDuplicate): in its own
  // folder (or `folder` nil) its name takes the copy label of the database
  // language ("Steel" -> "Steel (Copy)", "Steel (hot)" -> "Steel (hot,
  // Copy)"); into another folder it keeps its name. The current user owns it.
  // A balance needs its balance file "<name>.zrc" in the database and gets
  // a copy of it under a free name, which becomes its name; nil when the
  // file is missing (nothing changes). Nil for nil.
  virtual TKuvoObject* CloneObject(TKuvoObject* object, IFolder* folder);
  // Gives every object of the list the QA status and stores it, in one
  // transaction "Setting QA status", while IsQAStatusBatch answers true.
  // Objects that have the status already are left alone; an object the
  // current user may not give the status is left alone and sets `refused`.
  // Each changed object is announced to the observers once (changed). True
  // when done. A failure puts every status back, rolls back and raises
  // Exception "Error setting QA status for objects:" + the cause's message.
  bool SetQAStatusOfObjects(const std::vector<TKuvoObject*>& objects, TQAStatus status, bool& refused);
  // AssignNextId (plans also number their allocations when the plan layer
  // provides it).
  void AssignNewId(TKuvoObject* object);
  // A global parameter's short name (its first 17 characters, trimmed, plus
  // a counter from 1) that no other visible global parameter has, without
  // regard to case.
  void MakeGlobalParameterNameUnique(TKuvoObject* parameter);

  // Every parameter of every global parameter object gets the evaluation
  // state (1 changed, to be evaluated; 2 up to date).
  void SetGlobalParametersChangeState(uint8_t state) override;

  // ---- Change propagation and the update pass ----

  // A changed object makes the plans that use it (directly or through
  // other plans) recalculate (IPlanPropagation). Nil: nothing.
  virtual void PropagateObjectChange(TKuvoObject* object);
  // Every process that the report affects (IsAffectedBy) propagates.
  virtual void PropagateChangeReport(const TKuvoChangeReport& report);
  // Every visible object that uses the report's object and that the report
  // affects is queued for the update pass; the report is kept (the change
  // reports own it) until ClearChangeReports.
  virtual void NotifyChange(std::unique_ptr<TKuvoChangeReport> report);
  // Frees the kept reports and empties the update list.
  void ClearChangeReports() override;
  // Queues an object for the update pass, in storage-rank order, once
  // (same kind and id count as the same object); a plan goes behind the
  // plans it uses (IPlanPropagation::UsesPlan).
  void AddToUpdateList(TKuvoObject* object);
  // Every queued object updates itself from the kept reports
  // (UpdateFromChanges; the list may grow meanwhile), in one transaction
  // "UpdateObjects", messages going to the log window; then the reports and
  // the list are cleared. Does nothing inside itself or while updates are
  // suppressed.
  void UpdateObjects();
  const std::vector<TKuvoObject*>& GetUpdateList() const { return update_list_; }
  // The number of kept reports; the index of the first kept report about
  // an object of that id and type code (-1 when none or nil).
  int32_t GetChangeReportCount() { return GetChangeReports().Count(); }
  int32_t IndexOfChangeReport(const TKuvoObject* object);

  // ---- IParameterCacheServices ----

  void SetUpdatesSuppressed(bool suppressed) override { updates_suppressed_ = suppressed; }
  bool GetUpdatesSuppressed() const { return updates_suppressed_; }
  // The parameter renames (old name -> new name) of the save about to run:
  // the comparison of parametrised objects hands the map to the change
  // reports it builds; nil when none. Whoever renamed parameters sets it
  // right before SaveObject; the outermost SaveObject sets it back to nil at
  // its end, also when it fails. The cache keeps every map handed to it
  // until the reports that may carry it are cleared (ClearChangeReports),
  // so a kept report never points to a freed map.
  void SetParameterRenames(std::unique_ptr<TParameterRenames> renames);
  TParameterRenames* GetParameterRenames() override { return parameter_renames_; }

 protected:
  // The first visible object at or after `start` in `list` whose name begins
  // with `text` (folded); nil when none.
  static TKuvoObject* FindNameFrom(const TKuvoObjectList& list, int start, std::string_view text);
  // The first object at or after `start` in `list` with that type code and
  // visibility; nil when none.
  static TKuvoObject* FindInFolderFrom(const TKuvoObjectList& list, int start, int32_t folder_id, bool visible);
  void SetQAStatusBatch(bool value) { qa_status_batch_ = value; }

 private:
  TKuvoObject* FindReferencing(TKuvoObject* object, TKuvoObject* previous, int32_t options);
  void WriteFlowKindsToDatabase();
  TKuvoObject* PseudoFlow(std::unique_ptr<TKuvoObject>& slot, bool product);
  void FreeObjects();
  // The deletion once it is allowed and the object is not in use
  // (DeleteCachedObject, DeleteUnusedObject).
  void DeleteAllowedObject(TKuvoObject* object);
  // The extended allocations the plans hand over (IPlanExtendedAllocations).
  void CollectPlanExtendedAllocations(std::vector<TKuvoObject*>& allocations) const;
  // Frees an object read for the temporary lists but not inserted (a
  // duplicate, or one whose reading failed): the manual allocations it took
  // over from the manual-allocation list leave that list first, as they go
  // with it.
  void DiscardReadObject(std::unique_ptr<TKuvoObject> object);
  // The stubs an object made while it was read, taken over by the cache.
  void TakeReadStubs(TKuvoObject& object);
  // The cache takes over an object just added to `list` (and its stubs).
  void AdoptInsertedObject(const TKuvoObjectList& list, std::unique_ptr<TKuvoObject> object);

  bool notifications_suppressed_ = false;
  bool qa_status_batch_ = false;
  bool import_mode_ = false;
  bool paste_mode_ = false;
  bool compare_by_guid_ = false;
  int32_t fill_stage_ = 0;
  // Index: object kind 1 .. 13 (index 0 unused).
  std::array<std::unique_ptr<TKuvoObjectList>, kObjectListCount + 1> lists_;
  std::unique_ptr<TKuvoObjectList> extended_allocations_;
  std::unique_ptr<TKuvoObjectList> manual_allocations_;
  // The objects InsertObject put into the temporary lists: the cache's until
  // taken over.
  std::unordered_set<TKuvoObject*> temp_allocations_owned_;
  std::unique_ptr<TKuvoObject> product_flow_;
  std::unique_ptr<TKuvoObject> disassembled_flow_;
  std::vector<std::unique_ptr<TKuvoObject>> stubs_;
  IProject* current_project_ = nullptr;
  std::unique_ptr<IProject> null_project_;
  TKuvoObject* time_unit_group_ = nullptr;
  TKuvoObject* built_in_unit_group_ = nullptr;
  TKuvoObject* cost_quantity_ = nullptr;
  TKuvoObject* built_in_quantity_ = nullptr;
  std::string hour_symbol_ = "h";
  std::string day_symbol_ = "days";
  std::string year_symbol_ = "years";
  // The update pass (object_cache_save.cpp); not owned.
  std::vector<TKuvoObject*> update_list_;
  size_t update_position_ = 0;
  bool updates_suppressed_ = false;
  // Nesting depth of SaveObject, so that a failed outermost save drops the
  // reports it kept.
  int32_t save_depth_ = 0;
  // The plans a propagation still has to look at; nil outside one.
  std::vector<TKuvoObject*>* propagation_plans_ = nullptr;
  // The rename map of the running save (not owned here: one of the kept
  // maps) and the maps handed over since the reports were last cleared.
  TParameterRenames* parameter_renames_ = nullptr;
  std::vector<std::unique_ptr<TParameterRenames>> kept_renames_;
};

}  // namespace kuvo
