// The base of every stored model object.
//
// The chain: TKuvoTracedObj > TKuvoRootObject > TKuvoObject; the searchable,
// stream, owned, scenario, scaleable and parametrised layers derive from
// TKuvoObject. Every model class overrides the virtual operations declared
// here under the same names, calling the inherited operation first where it
// extends the JSON, dataset or stream forms.
//
// Ownership: a model object is owned by the object cache or by whoever created
// it (the model factory hands new objects to the caller). Interfaces obtained
// from it never free it. It does not own the objects its property references
// point to; those references stay valid only as long as the referenced
// objects live (the cache keeps them alive and re-links them).
//
// Without an object cache (GetObjectCache() nil) objects work with reduced
// behaviour: no folder lookups (GetObjectClass stays as set, GetFolderGuid is
// the null GUID, GetImageIndex -1), AssignNewId gives id 0, GetUniqueName is
// the plain (quoted) name.
//
// Threads: model objects are not thread-safe; they are used on the thread
// that owns the object cache.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "foundation/block_pool.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/guid.h"
#include "model/core/documentation_links.h"
#include "model/core/field_description.h"
#include "model/core/model_enums.h"
#include "model/core/model_interfaces.h"
#include "model/core/model_utils.h"
#include "model/core/object_type.h"

namespace kuvo {

class IFileManager;
class TDatabaseInfoBase;
class TJSONObjectSOAdapter;
class TKuvoObject;

// Raised by a class whose object class cannot be derived from its folder.
KUVO_DECLARE_EXCEPTION(EInvalidObjectClass, Exception);

// The class name of an object without namespace ("TFlow"), for messages.
std::string ClassNameOf(const std::type_info& type);

// ---- The chain ----

// The root of every model object and plan instance object. Objects are
// created by their default constructor (the model factory calls it through a
// registered class) and are never copied by the language: Assign and Clone
// copy content.
class TKuvoTracedObj {
 public:
  TKuvoTracedObj() = default;
  virtual ~TKuvoTracedObj() = default;
  TKuvoTracedObj(const TKuvoTracedObj&) = delete;
  TKuvoTracedObj& operator=(const TKuvoTracedObj&) = delete;

  // The most derived class's name ("TFlow").
  std::string ClassName() const;
};

// The base of model objects and of a plan's instance objects (process
// instances, flow instances, comments), which are not TKuvoObjects.
class TKuvoRootObject : public TKuvoTracedObj {
 public:
  // The object with that name among the given kinds (this object itself, or
  // one found through the object cache); nil when none.
  virtual TKuvoRootObject* FindObjectByName(std::string_view name, std::span<const TObjectType> kinds) = 0;
  // The text by which the object is shown; empty in the base.
  virtual std::string GetDisplayName() const { return {}; }
  // Whether `other` stands for the same thing (IsSameRootObject below): model
  // objects by id and kind (or GUID), process instances by id. The base
  // answers false.
  virtual bool IsSameRootAs(const TKuvoRootObject& other) const { return false; }
};

// The object-reference properties of an object: key -> list of referenced
// objects (not owned; nil entries are allowed where positions matter).
using TPropertyObjectList = std::vector<TKuvoObject*>;
using TPropertyReferences = std::map<int32_t, TPropertyObjectList>;

// Deferred references handed over by a loader: key -> GUIDs in position order.
using TLazyReferenceMap = std::map<int32_t, std::vector<TGUID>>;

// Keys of 1000 and above address the list of key - 1000 by position.
constexpr int32_t kPositionalPropertyKey = 1000;

// Bits of the 16-bit flags word (bits 0-7 are the data provider).
constexpr uint16_t kFlagBlackBox = 256;
constexpr uint16_t kFlagHidden = 512;
constexpr uint16_t kFlagStub = 1024;

// The common columns of every model class's main table, in the order of the
// twelve field ids GetFieldIds answers (each class names its own ids).
enum class TCommonField : uint8_t {
  Id = 0,
  TypeId = 1,       // long type id (folder)
  OwnerId = 2,      // owner user id
  LastChange = 3,   // last change date-time
  Name = 4,
  Guid = 5,
  Flags = 6,        // flags word
  Version = 7,
  State = 8,        // TObjectState ordinal
  ObjectClass = 9,  // TObjectType ordinal
  QAStatus = 10,    // TQAStatus ordinal
  GroupGuid = 11,   // user group GUID
};
constexpr size_t kCommonFieldCount = 12;

// The value of "jsonVersion" in every object's JSON form.
inline constexpr std::string_view kKuvoJsonVersion = "1.1.3";

// The object cache's import of XML documentation that comes with an object
// read from JSON (reached by dynamic_cast from GetObjectCache(), like
// IObjectCacheServices): stores the text for the kind and GUID only when the
// GUID is not all zero, the text is not empty and the database holds no
// documentation for that GUID yet.
class IXmlDocumentationImport {
 public:
  virtual void StoreXmlDocumentationByGuid(int32_t kind, const TGUID& guid, std::string_view text) = 0;

 protected:
  virtual ~IXmlDocumentationImport() = default;
};

// While one lives on a thread, model objects made on that thread start bare:
// no default name, no GUID and no change time, since a reader fills them at
// once (the object cache's stream reader makes every object of a model file
// this way). Scopes nest.
class TBareObjectScope {
 public:
  TBareObjectScope();
  ~TBareObjectScope();
  TBareObjectScope(const TBareObjectScope&) = delete;
  TBareObjectScope& operator=(const TBareObjectScope&) = delete;
  static bool Active();

 private:
  bool previous_;
};

class TKuvoObject : public TKuvoRootObject,
                    public IMarkable,
                    public IChangeTrackedObj,
                    public IVisitableDataModelElement,
                    public IDataReadWriter {
 public:
  // Id -1, name "New", last change now, a new GUID, state os_Normal, kind 0,
  // QA status Draft, the current group, visible, not a stub, no references.
  TKuvoObject();
  // Takes the object out of the object-alias list and clears it.
  ~TKuvoObject() override;

#if KUVO_POOLED_OBJECTS
  // Every model class's objects live in the block pool: a model file makes
  // them by the hundred thousand, and a model loaded after the previous one
  // was cleared reuses their memory. The size reaches delete through the
  // virtual destructor, so it is always the most derived class's.
  static void* operator new(std::size_t size) { return BlockPoolAllocate(size); }
  static void operator delete(void* block, std::size_t size) noexcept { BlockPoolFree(block, size); }
#endif

  // ---- Virtual operations (the fixed set every class overrides) ----

  // Self when the name, with surrounding quotes removed, equals the unique name
  // or the display name (without regard to case); else the cache's
  // FindObjectByQualifiedName with the unchanged name; nil without a cache.
  TKuvoRootObject* FindObjectByName(std::string_view name, std::span<const TObjectType> kinds) override;
  TGUID GetGroupGuid() const override { return FGroupGuid; }
  // Sets the group when its text form differs.
  void SetGroupGuid(const TGUID& guid) override;
  void SetGuid(const TGUID& guid) override { AssignGuid(guid); }
  // The object class; while Unknown and a cache exists, the kind of objects
  // the folder of the type id holds (kept once known).
  TObjectType GetObjectClass() const override;
  // Re-links every property reference through the resolver (last position
  // first); a reference to a deleted object is removed; one the resolver
  // knows nothing of stays as it is.
  virtual void ResolveReferences(const TReferenceResolver& resolver);
  // Stores at each position of each key the resolver's object for the lazy
  // reference, nil when that object is deleted or unknown.
  virtual void ResolveLazyReferences(const TLazyReferenceMap& references, const TReferenceResolver& resolver);
  bool DefaultTrueQuery1() const override { return true; }
  bool DefaultTrueQuery2() const override { return true; }
  bool DefaultTrueQuery3() const override { return true; }
  void SetId(int32_t id) override { FId = id; }
  // The twelve numeric field ids of the class's main table, in the order of
  // TCommonField.
  virtual std::span<const int32_t> GetFieldIds() const = 0;
  // Data provider 5.
  virtual bool IsInDevelopment() const { return FDataProvider == 5; }
  // Indexed properties. The base has none: reading raises Exception
  // "No such property %d in class %s", writing "No Such property %d in class %s".
  virtual int32_t GetIntProperty(int32_t index) const;
  virtual std::string GetStringProperty(int32_t index) const;
  virtual void SetIntProperty(int32_t index, int32_t value);
  virtual void SetStringProperty(int32_t index, const std::string& text);
  virtual int32_t GetStringPropertyCount() const { return 0; }
  virtual int32_t GetIntPropertyCount() const { return 0; }
  // The number of object-reference property keys.
  virtual int32_t GetObjectPropertyCount() const { return 0; }
  std::string GetOwnerName() const override { return {}; }
  // The file manager of the database attached to the object cache; nil without.
  virtual std::shared_ptr<IFileManager> GetFileManager() const;
  virtual int32_t GetTypeId() const { return FTypeId; }
  // Sets the folder and then the object class (GetSTypeID of it).
  virtual void SetTypeId(int32_t type_id);
  void SetObjectClass(TObjectType kind) override { FObjectClass = kind; }
  // The persistent forms of the common fields (CommonFields); every class
  // calls these first and then handles its own fields.
  //
  // ReadFromDataSet: Open, the common columns of the current row, Close (also
  // when reading fails). A QA status outside 0..3 reads as Draft, a group
  // text that is no GUID as the public group; a stub's type id becomes the
  // root folder of its object class.
  void ReadFromDataSet(IDataSet& dataset) override;
  // WriteToDataSet: Open, BeforeWrite, AssignNewId, TouchLastChange; when the
  // current row's Id column holds the object's id the row is edited and the
  // state moves os_Normal -> os_Modified, os_GroupwareUpdate -> os_Normal;
  // otherwise a row is appended and the state becomes os_Normal (from
  // os_GroupwareUpdate) or os_Added. Then the twelve columns and Post (which
  // the dataset defers while a caller holds it open, so a class can add its
  // own columns to the row). A failure within the call cancels the row, puts
  // the state back and passes on; Close in every case.
  void WriteToDataSet(IDataSet& dataset) override;
  // Open, BeforeWrite, deletes the rows whose Id column holds the object's
  // id, Post, Close (in every case).
  void DeleteFromDataSet(IDataSet& dataset) override;
  // The common keys (CommonFields), then "folder-ref" linked to the cache's
  // folder of that GUID (type id), the documentation links from their URIs
  // and "ecoSpoldXmlDocumentation" handed to the cache's import
  // (IXmlDocumentationImport). A missing key gives its default; a malformed
  // GUID text raises EConvertError.
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override;
  // The common keys in their fixed order ("@objectType", "uuid", "name",
  // "jsonVersion", "folder-ref", "dataProvider", "blackBox", "visible",
  // "stub", "objectClass", "qaStatus", "groups", "lastChangeDateTime",
  // "version", "documentationLinks", "ecoSpoldXmlDocumentation"); the links
  // are loaded first and written as URIs; a stub writes an empty array and
  // an empty text for the last two.
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;
  // Hands the object to the visitor; EArgumentException for a nil visitor
  // ("aVisitor").
  void Accept(IDataModelVisitor* visitor) override;
  // Parametrised objects and plans find and cut formula cycles, then store.
  virtual void CheckFormulaReferences() {}
  // Plans: their process instances; nil in the base.
  virtual TKuvoRootObject* GetInstance(int32_t index) const { return nullptr; }
  // Copies the content of another object (nil or this object: nothing).
  virtual void Assign(const TKuvoObject* source);
  // Assign with both objects' property references set aside, so that no
  // reference of either object changes. Returns the source.
  virtual TKuvoObject* AssignWithoutReferences(TKuvoObject* source);
  // A new object of the same class with the same content; the caller owns it.
  virtual std::unique_ptr<TKuvoObject> Clone() const = 0;
  // A copy that is a new object: id -1, a new GUID, QA status Draft, the
  // current group (this object's as default). The caller owns it.
  virtual std::unique_ptr<TKuvoObject> CreateDuplicate() const;
  virtual bool HasContent() const { return true; }
  // Clears the black-box flag; called before Assign and as the object dies.
  virtual void Clear() { FBlackBox = false; }
  // Flows and plans reconcile themselves with the cache's change reports.
  virtual void UpdateFromChanges() {}
  // Mode 1: whether a property reference holds `other` (never this object).
  virtual bool UsesObject(const TKuvoObject* other, int32_t mode) const;
  virtual bool UsesParameter(const TKuvoRootObject* owner, std::string_view name) const { return false; }
  // The object as this model object uses it: the argument itself.
  virtual TKuvoObject* MapObject(TKuvoObject* object) const { return object; }
  // GetName.
  std::string GetDisplayName() const override { return GetName(); }
  // Owned objects look their owner user up.
  virtual void AssignDefaultOwner() {}
  // The same, with the cache-wide default owner (asked only when the stored
  // owner id does not resolve) from `default_owner`, so that a caller giving
  // every user its owner looks that default up once instead of per user.
  virtual void AssignDefaultOwner(const std::function<TKuvoObject*(IObjectCache&)>& default_owner) {}
  // Every occurrence of `old_object` in every property-reference list becomes
  // `new_object`; the mode is the overrides' (formulas).
  virtual void ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode);
  // Parametrised objects re-link the folders in their formulas.
  virtual void RelinkTypeReferences() {}
  // Whether `text` occurs in the name (without regard to case); else in the
  // text properties (mode 0: all, mode 1: the searchable ones); else, for a
  // text beginning with "{", whether it equals the GUID's text.
  virtual bool MatchesText(std::string_view text, int32_t mode) const;
  // Places the object (and what it depends on) into `list` after the objects
  // it depends on. `sorted_count` is the number of leading entries already in
  // rank order and grows with each insertion. False when the object was
  // already placed (or a copy of it is in the sorted part). Callers reset the
  // marks (SetInDependencyList(false)) after the pass.
  virtual bool AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                   bool skip_process_links);
  // AddToDependencyList; quantities also add the flows of their conversions.
  virtual bool AddWithDependents(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                 bool skip_process_links);
  // StorageRankOfType of the type id.
  int32_t GetStorageRank() const override { return StorageRankOfType(FTypeId); }
  // The type id divided by 100000.
  int32_t GetSTypeId() const override { return FTypeId / kTypeIdFactor; }
  // The folder's image plus the state overlay; -1 without a folder.
  int32_t GetImageIndex() const override;
  virtual void SortLists() {}
  // "Stub".
  std::string GetKindCaption() const override;
  virtual std::string GetClassCaption() const { return GetKindCaption(); }
  virtual bool SupportsScenarios() const { return false; }
  virtual int32_t GetInstanceCount() const { return 0; }
  // Sets the state to os_Normal; classes that store rows then purge their history.
  void DeleteDetailsFromDB() override { FState = TObjectState::os_Normal; }
  virtual void DeleteHistoryAfterTransaction(int32_t transaction) {}
  virtual std::string GetHint() const { return {}; }
  virtual std::string GetDetailText() const { return {}; }
  // The GUID of the object's folder (a stub: of its kind's root folder); null
  // without a cache or folder.
  virtual TGUID GetFolderGuid() const;
  // Asks the object cache to load the object's documentation links, when
  // they are not loaded yet (a list changed before it was ever loaded is not
  // loaded: saving it replaces the stored rows).
  virtual void LoadDocumentationLinks();
  // ResolveReferences; owned objects also re-link their owner.
  void ResolveReferencesFromCache(const TReferenceResolver& resolver) override { ResolveReferences(resolver); }
  // The referenced objects (required state 1) and the folder (2), normalised.
  void CollectRequiredReferences(TRequiredReferenceList& list) override;
  // The folder and its ancestors, when the list does not hold the folder yet.
  virtual void CollectTypeReference(TRequiredReferenceList& list);
  // Quantities add the flows of their conversions.
  virtual void CollectAffectedObjects(TAffectedObjList& list) {}
  // Users answer by their own rule.
  virtual bool IsActiveUser() const { return false; }
  // The owner of the object (owned objects: their owner user); nil in the base.
  virtual TKuvoObject* GetEffectiveOwner() const { return nullptr; }

  // ---- Identity ----

  int32_t GetId() const override { return FId; }
  TGUID GetGuid() const override { return FGuid; }
  // Replaces the GUID by a fresh one.
  void NewGuid();
  // A list that looks its members up by GUID (TKuvoObjectList) marks the
  // members it indexes; from then on a change of the object's GUID counts
  // GuidIndexGeneration up, so that such lists index their members anew.
  void MarkGuidIndexed() const { FGuidIndexed = true; }
  // The alias the object-alias list holds for this object, else the name.
  std::string GetName() const override;
  void SetName(std::string name) { FName = std::move(name); }
  TObjectState GetState() const override { return FState; }
  void SetState(TObjectState state) override { FState = state; }
  int32_t GetVersion() const override { return FVersion; }
  void SetVersion(int32_t version) { FVersion = version; }
  TDateTime GetLastChangeDateTime() const override { return FLastChange; }
  void SetLastChangeDateTime(TDateTime value) { FLastChange = value; }
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool value) { FVisible = value; }
  bool IsStub() const override { return FStub; }
  // A stub also becomes invisible.
  void SetStub(bool value);
  bool GetMarked() const override { return FMarked; }
  void SetMarked(bool value) override { FMarked = value; }
  bool GetInDependencyList() const { return FInDependencyList; }
  void SetInDependencyList(bool value) { FInDependencyList = value; }
  uint8_t GetDataProvider() const { return FDataProvider; }
  void SetDataProvider(uint8_t code) { FDataProvider = code; }
  bool GetBlackBox() const { return FBlackBox; }
  void SetBlackBox(bool value) { FBlackBox = value; }
  TQAStatus GetQAStatus() const { return FQAStatus; }
  void SetQAStatus(TQAStatus status) { FQAStatus = status; }
  TQAStatus GetLoadedQAStatus() const { return FLoadedQAStatus; }
  void SetLoadedQAStatus(TQAStatus status) { FLoadedQAStatus = status; }
  int32_t GetOwnerId() const { return FOwnerId; }
  void SetOwnerId(int32_t id) { FOwnerId = id; }
  int32_t GetOriginalId() const { return FOriginalId; }
  void SetOriginalId(int32_t id) { FOriginalId = id; }
  TGUID GetStoredFolderGuid() const { return FFolderGuid; }
  void SetStoredFolderGuid(const TGUID& guid) { FFolderGuid = guid; }

  // The 16-bit flags word: bits 0-7 data provider, 256 black box, 512 hidden,
  // 1024 stub. SetFlags unpacks it; the stub bit goes through SetStub.
  uint16_t GetFlags() const;
  void SetFlags(uint16_t flags);
  std::string GetDataProviderText() const;
  void SetDataProviderText(std::string_view text);
  int32_t GetDataProviderImageIndex() const;
  int32_t GetQAStatusImageIndex() const;

  // The name of the object's group from the attached database; "Common" for
  // the public group when the database names none.
  std::string GetGroupName() const;
  // The name by which formulas and name lookups address the object
  // unambiguously: the name, with "[folder]" when other objects of the kind
  // share it, quoted when it is not one identifier, with "." and the
  // occurrence number when several share it in one folder.
  std::string GetUniqueName() const;
  // "%s [%s]": display name and folder name; the display name alone when the
  // folder is unknown.
  std::string GetDisplayNameWithType() const;

  // Whether the object's folder is the folder with that id or lies below it.
  bool IsOfType(int32_t type_id) const;
  // The same for the folder with that GUID; false when there is none.
  bool IsOfTypeByGuid(const TGUID& guid) const;
  bool IsOfAnyType(const TTypeIdList& list) const;

  // Id -1 only: the next id of the kind's sequence from the object cache (and
  // a new GUID when it is all zero); without a cache the id becomes 0.
  void AssignNewId();
  // Before an object row is written: the last change becomes now, unless the
  // cache is importing and a stored time (not 0, not in 1899) is kept.
  void TouchLastChange();

  // ---- Property references ----
  // A key of 1000 or more addresses the list of key - 1000 by position.

  int32_t GetPropertyObjectCount(int32_t key) const;
  // Nil when there is no list or the index is outside it.
  TKuvoObject* GetPropertyObject(int32_t index, int32_t key) const;
  void SetPropertyObject(int32_t index, int32_t key, TKuvoObject* object);
  void AddPropertyObject(int32_t key, TKuvoObject* object);
  void RemovePropertyObject(int32_t key, TKuvoObject* object);
  void MovePropertyObject(int32_t key, TKuvoObject* object, bool down);
  // -1 when the object is not in the list.
  int32_t IndexOfPropertyObject(int32_t key, const TKuvoObject* object) const;
  void ClearPropertyObjects(int32_t key);
  const TPropertyReferences& PropertyReferences() const { return FPropertyReferences; }

  // ---- Persistence ----

  // The description of the common fields: JSON keys, common columns (by
  // TCommonField role), copying and comparison. Every class's own table
  // follows the same rules (field_description.h).
  static const TFieldTable<TKuvoObject>& CommonFields();
  // GetFieldIds()[field].
  int32_t GetCommonFieldId(TCommonField field) const;
  // The object's documentation links (owned by the object).
  TDocumentationLinks& GetDocumentationLinks() { return FDocumentationLinks; }
  const TDocumentationLinks& GetDocumentationLinks() const { return FDocumentationLinks; }
  // Loads the links when they are not loaded yet, then brings the store's
  // xDoku rows in line with them in a store transaction "SaveDokuLinks"
  // (committed, or rolled back and the error passed on). A list that is still
  // not loaded afterwards (no cache) leaves the rows as they are.
  void SaveDokuLinks(TDatabaseInfoBase& store);
  // Marks the object's stored main-table row as modified now: through the
  // database attached to the object cache, the row with the object's id is
  // edited, an object in os_Normal moves to os_Modified, its last change
  // becomes now, and the State and LastChange columns are written. Nothing
  // without a cache, a dataset or a row of that id.
  void TouchStoredRow();

  // ---- Through the object cache ----

  // SaveObject (this, 1, 0) of the object cache; EInvalidOperation without one.
  void Save() override;
  // A new JSON object adapter filled by WriteToJSON; the caller owns it.
  std::unique_ptr<TJSONObjectSOAdapter> ToJSONObject();
  // The XML documentation from the cache; empty without one.
  std::string GetXmlDocumentationText();
  // After the cache deleted this object: every referenced stub that is no
  // longer in use is deleted through the cache (each once).
  void DeleteOrphanedStubReferences();

  bool IsSameRootAs(const TKuvoRootObject& other) const override;

 protected:
  // Every change of FGuid goes through here (SetGuid, NewGuid, the readers):
  // lists indexed by GUID learn of it.
  void AssignGuid(const TGUID& guid);

  int32_t FId = -1;
  std::string FName;
  TDateTime FLastChange = 0;
  TGUID FGuid;  // written only through AssignGuid
  TDocumentationLinks FDocumentationLinks;
  TObjectState FState = TObjectState::os_Normal;
  mutable TObjectType FObjectClass = TObjectType::Unknown;
  TGUID FFolderGuid;
  TQAStatus FQAStatus = TQAStatus::Draft;
  TQAStatus FLoadedQAStatus = TQAStatus::Draft;
  TGUID FGroupGuid;
  uint8_t FDataProvider = 0;
  bool FBlackBox = false;
  bool FVisible = true;
  bool FStub = false;
  bool FInDependencyList = false;
  bool FMarked = false;
  TPropertyReferences FPropertyReferences;
  int32_t FOwnerId = 0;
  int32_t FVersion = 0;
  int32_t FTypeId = 0;
  int32_t FOriginalId = -1;

 private:
  IFolder* FindOwnFolder() const;
  IFolder* FindRootFolder() const;

  mutable bool FGuidIndexed = false;
};

// Counts the GUID changes of objects that some list indexes by GUID (see
// MarkGuidIndexed). Any thread may read it.
uint64_t GuidIndexGeneration();

// The text written for a data provider code: 0 empty, 1 "qv-Kuvo",
// 2 "Ecoinvent", 3 "EDIP", 4 "Vx custom", 5 "Object in development",
// 6 "Modelling", 7 "Modelling 2", 8..10 "Internal N", 11..255 "Reserved N".
std::string DataProviderText(uint8_t code);
// The code of a text (whole text, without regard to case); 0 for anything
// not listed. "Internal N" and "Reserved N" give N (0 when N is no number).
uint8_t DataProviderCodeOfText(std::string_view text);
// 1 -> 0, 2 -> 123, 3 -> 124, 4 -> 132, 5 -> 109, 6..15 -> 137..146, else -1.
int32_t DataProviderImageIndex(int32_t code);
// Draft 133, ReadyForQA 134, NeedsRevision 135, QualityAssured 136, else -1.
int32_t QAStatusImageIndex(int32_t status);

// ---- The object that stands for no object ----

class TNullDataObject : public virtual IDataObject {
 public:
  ~TNullDataObject() override = default;
  int32_t GetId() const override { return -1; }
  TGUID GetGuid() const override { return TGUID{}; }
  std::string GetName() const override { return {}; }
  void Save() override {}
};

// ---- The base of model items that are not model objects ----

// Folders and cost rows. The data-access interface calls the three virtual
// operations below, which do nothing in the base.
class TModelBase : public IDataReadWriter {
 public:
  TModelBase() = default;
  ~TModelBase() override = default;
  TModelBase(const TModelBase&) = delete;
  TModelBase& operator=(const TModelBase&) = delete;

  void ReadFromDataSet(IDataSet& dataset) final { ReadFromDataset(dataset); }
  void WriteToDataSet(IDataSet& dataset) final { WriteToDataset(dataset); }
  void DeleteFromDataSet(IDataSet& dataset) final { DeleteFromDataset(dataset); }

 protected:
  // Loads the own columns from the current record.
  virtual void ReadFromDataset(IDataSet& dataset) {}
  // Writes the own columns, inserting or updating.
  virtual void WriteToDataset(IDataSet& dataset) {}
  // Deletes the own record by id.
  virtual void DeleteFromDataset(IDataSet& dataset) {}
};

// ---- Identity and order of model objects ----

// True for the same reference, or the same id and storage rank; while the
// cache's cross-id matching is on, also when the id of one is the original id
// (above 0) of the other. False when either is nil.
bool IsSameObject(const TKuvoObject* a, const TKuvoObject* b);
// Used by every class's change comparison. While cross-id matching is on,
// objects are first replaced by the cache's instances of them. Either nil:
// a == b. Otherwise IsSameRootAs (model objects: same id and kind, or equal
// GUIDs while the cache compares by GUID; process instances: same id).
bool IsSameRootObject(const TKuvoRootObject* a, const TKuvoRootObject* b);
// Folders: the same type id (cached instances while cross-id matching is on).
bool IsSameRootObject(IFolder* a, IFolder* b);
// The order of object lists shown to users: nil first; then ascending storage
// rank; then the display names without regard to case. Negative, 0 or positive.
int CompareObjectsByName(const TKuvoObject* a, const TKuvoObject* b);
// A model object: GetDisplayNameWithType when with_folder, else
// GetDisplayName; another root object (process instance ...) its own display
// text; nil an empty text.
std::string GetObjectDisplayName(const TKuvoRootObject* item, bool with_folder);
// A folder: its name.
std::string GetObjectDisplayName(IFolder* folder, bool with_folder);

}  // namespace kuvo
