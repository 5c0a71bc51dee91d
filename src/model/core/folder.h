// Folders of model objects (which the system calls types) and the folder list.
//
// A folder belongs to one object kind and forms a tree with the other folders
// of that kind. Its id carries the kind: id = kind × 100000 + n, the kind's
// root folder having n = 0 (the plan root is 200000, the flow root 400000). A
// model object names its folder by this id (its type id) and by the folder's
// GUID ("folder-ref" in JSON).
//
// Persistent forms, all three here:
//  - a row of the folder table xKuvoRpst (zdbtRepository), by field id;
//  - two lines of the model text stream, written and read through the
//    folder's stream row (TFileStreamTypeObjectDatasetWrapper), which maps
//    the same field ids to line positions;
//  - a JSON object (written only: folders are not read back from JSON).
//
// Ownership: the folder list (TTypeList) owns its folders; the object cache
// keeps every folder of a model in one list. A folder's parent link is a
// plain reference that is cleared when the parent folder is freed (the
// parent id stays, so GetParentId and GetParentGuid still answer through the
// cache). Pointers handed out by the list stay valid until the folder is
// removed from it or the list is cleared or freed.
//
// Damaged trees: parent chains read from files may loop; every walk up a
// chain here stops when it meets a folder it has already seen.
//
// Threads: no locks; code on other threads reaches the cache's folders
// through the cache's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/guid.h"
#include "model/core/kuvo_object.h"
#include "model/core/model_enums.h"
#include "model/core/model_interfaces.h"
#include "model/core/model_utils.h"
#include "model/core/object_type.h"
#include "storage/stream_dataset_wrapper.h"

namespace kuvo {

class IDataSet;
class TJSONObjectSOAdapter;
class TKuvoFileStream;

// A folder that a lookup by GUID requires does not exist:
// "Folder {GUID} not found".
KUVO_DECLARE_EXCEPTION(EFolderNotFound, Exception);

// The owner every folder reports; also the owner of model objects that have
// none. {FDBDD12B-0040-4126-85AA-55AEAA81C965}
inline constexpr TGUID kDefaultOwnerGuid{
    0xFDBDD12B, 0x0040, 0x4126, {0x85, 0xAA, 0x55, 0xAE, 0xAA, 0x81, 0xC9, 0x65}};

// Bits of a folder's sort info: the low 12 bits are its position among its
// siblings; the bit 4096 says that its own sub-folders are sorted by hand.
inline constexpr int32_t kSortPositionMask = 4095;
inline constexpr int32_t kManuallySortedBit = 4096;

// Objects that take part in the cycle checks of self-referencing chains
// (folder parents, plans using plans).
class ISelfReferable {
 public:
  // Appends to `list` the objects of the same kind this one refers to, as
  // the resolver finds them (skipping deleted ones).
  virtual void CollectSelfReferences(const TReferenceResolver& resolver, std::vector<ISelfReferable*>& list) = 0;
  virtual TGUID GetGuid() const = 0;

 protected:
  virtual ~ISelfReferable() = default;
};

class TKuvoType;
using TKuvoTypeRefList = std::vector<TKuvoType*>;  // not owning

class TKuvoType : public TModelBase,
                  public IMarkable,
                  public ISelfReferable,
                  public IFolder,
                  public IChangeTrackedObj {
 public:
  // A folder with id -1, the null GUID, the name "New", object class Folder,
  // no parent, last change now. With an owner folder the new folder becomes
  // its sub-folder: it starts as a copy of the owner (name, colour, icon,
  // classes), gets the first free folder id at or above the owner's (from
  // the object cache; -1 without one) and a new GUID, and is placed after
  // the owner's existing sub-folders when the owner is sorted by hand.
  explicit TKuvoType(TKuvoType* owner = nullptr);
  // Clears the parent link of every folder that has this one as parent.
  ~TKuvoType() override;

  // Copies id, colour, icon, parent, parent id, name, GUID, sort info,
  // object class, content object class and last change.
  virtual void Assign(const TKuvoType& source);
  // Copies id, parent id, parent, name, icon, colour, GUID, last change,
  // sort position, the hand-sorted flag, the object state and the match id;
  // not the object class nor the content object class.
  virtual void CopyFrom(const TKuvoType& source);

  // ---- Identity ----

  int32_t GetId() const override { return FId; }
  void SetId(int32_t id) override { FId = id; }
  TGUID GetGuid() const override { return FGuid; }
  void SetGuid(const TGUID& guid) override { FGuid = guid; }
  std::string GetName() const override { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  std::string GetDisplayName() const override { return GetName(); }
  // The name as formulas refer to the folder: unchanged when it is one
  // (dotted) identifier, else in single quotes with inner quotes doubled.
  std::string GetQuotedName() const;
  // The kind of the folder id (id div 100000).
  int32_t GetObjectType() const { return FId / kTypeIdFactor; }
  int32_t GetSTypeId() const override { return GetObjectType(); }
  // Always Folder.
  TObjectType GetObjectClass() const override { return FObjectClass; }
  // Folder is accepted and changes nothing; anything else raises
  // EInvalidOperation "Invalid Operation in this context. (Cannot set Folder
  // Class Type to Plan)".
  void SetObjectClass(TObjectType kind) override;
  // The kind of objects the folder holds: the stored class; while that is
  // Unknown, the parent's (when linked), else DeriveContentObjectClass of
  // the id; the answer is kept once it is not Unknown.
  TObjectType GetContentObjectClass() override;
  // Sets the class only while it is Unknown.
  void SetContentObjectClass(TObjectType kind);
  // The class a folder of `type_id` holds: the working-condition flow kinds
  // below their built-in folders, contacts below the contacts folder,
  // weightings and normalisations in their built-in folders (the folder and
  // its ancestors looked up in the object cache); else the kind itself for
  // the kinds 1 to 13, Unknown for any other.
  static TObjectType DeriveContentObjectClass(int32_t type_id);
  bool IsBuiltInFolder() const;

  // ---- The tree ----

  // Links the parent (nil: none) and takes its id; a parent also hands its
  // content object class down while this folder has none.
  void SetParent(TKuvoType* parent);
  TKuvoType* GetParent() const { return FParent; }
  IFolder* GetParentFolder() const override { return FParent; }
  // The linked parent's id, else the stored parent id (0 for none).
  int32_t GetParentId() const;
  // The linked parent's GUID; else, through the object cache, the GUID of
  // the folder with the stored parent id, or of the root folder of the
  // folder's kind when there is none with that id; the null GUID when the
  // parent id is 0, without a cache, or when neither folder exists.
  TGUID GetParentGuid() const;
  // Re-links the parent through the resolver (by its GUID): a missing or
  // deleted result clears the parent, another folder object replaces it.
  void ResolveParent(const TReferenceResolver& resolver);
  void CollectSelfReferences(const TReferenceResolver& resolver, std::vector<ISelfReferable*>& list) override;
  // The parent (by GetParentGuid) as a required folder; the list is then
  // normalised.
  void GetRequiredReferences(TRequiredReferenceList& list);
  void AddRequiredReferences(TRequiredReferenceList& list) override;
  // Inserts the folder, and its ancestors not yet present, into `list`,
  // which is kept in ascending id order; false when a folder with this id
  // is there already (nothing changes then).
  bool AddToSortedTypeList(TKuvoTypeRefList& list);

  // ---- Sorting, state and looks ----

  int32_t GetSortInfo() const { return FSortInfo; }
  void SetSortInfo(int32_t value) { FSortInfo = value; }
  bool IsManuallySorted() const { return (FSortInfo & kManuallySortedBit) != 0; }
  void SetManuallySorted(bool value);
  // The position among the siblings, when the parent is linked and sorted
  // by hand; else 0.
  int32_t GetSortPosition() const;
  void SetSortPosition(int32_t value);
  TObjectState GetObjectState() const { return FObjectState; }
  void SetObjectState(TObjectState state) { FObjectState = state; }
  TObjectState GetState() const override { return FObjectState; }
  void SetState(TObjectState state) override { FObjectState = state; }
  bool GetMarked() const override { return FMarked; }
  void SetMarked(bool value) override { FMarked = value; }
  TDateTime GetLastChangeDateTime() const override { return FLastChange; }
  void SetLastChangeDateTime(TDateTime value) { FLastChange = value; }
  int32_t GetSmallIcon() const { return FSmallIcon; }
  void SetSmallIcon(int32_t value) { FSmallIcon = value; }
  int32_t GetColor() const { return FColor; }
  void SetColor(int32_t value) { FColor = value; }
  // -1: the folder stands for itself; the object cache sets other values
  // while it matches folders.
  int32_t GetMatchId() const { return FMatchId; }
  void SetMatchId(int32_t value) { FMatchId = value; }
  // Base image count × state + icon + 1.
  int32_t GetImageIndex() const override;
  // "Folder".
  std::string GetKindCaption() const override;

  // ---- Owner and group: fixed ----

  TGUID GetGroupGuid() const override;
  // The public group is accepted; any other raises EInvalidArgumentException
  // "Folders can only belong to group Public".
  void SetGroupGuid(const TGUID& guid) override;
  TGUID GetOwnerGuid() const { return kDefaultOwnerGuid; }
  std::string GetOwnerName() const override { return {}; }
  int32_t GetStorageRank() const override { return StorageRankOfType(FId); }
  bool IsStub() const override { return false; }
  int32_t GetVersion() const override { return 0; }
  bool DefaultTrueQuery1() const override { return true; }
  bool DefaultTrueQuery2() const override { return true; }
  bool DefaultTrueQuery3() const override { return true; }

  // ---- Persistence ----

  // Nothing: folders are saved through the object cache.
  void Save() override {}
  // The state becomes os_Normal; then, through the database of the object
  // cache, the stored state of the folder's row is reset and its history
  // rows are deleted (the row itself stays). Nothing more without a cache or
  // database.
  void DeleteDetailsFromDB() override;
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;
  // Nothing: folders are not read back from JSON.
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override {}
  void ResolveReferencesFromCache(const TReferenceResolver& resolver) override { ResolveParent(resolver); }
  void CollectRequiredReferences(TRequiredReferenceList& list) override { GetRequiredReferences(list); }

 protected:
  // The row of the current record; the parent link is cleared (the cache
  // links parents after loading) and the match id becomes -1.
  void ReadFromDataset(IDataSet& dataset) override;
  // Edits the folder's row (located by id) or appends one; the state moves
  // os_Normal -> os_Modified on edit, to os_Added on append, and
  // os_GroupwareUpdate -> os_Normal in both cases. The last change becomes
  // now. A failure cancels the row, leaves the state and the last change as
  // they were and passes on; the dataset is closed in every case.
  void WriteToDataset(IDataSet& dataset) override;
  // Deletes the rows with the folder's id.
  void DeleteFromDataset(IDataSet& dataset) override;

 private:
  // Links `parent` without touching the parent id or the classes.
  void LinkParent(TKuvoType* parent);

  TDateTime FLastChange = 0;
  bool FMarked = false;
  int32_t FId = -1;
  int32_t FParentId = 0;
  TKuvoType* FParent = nullptr;
  std::string FName;
  int32_t FSmallIcon = 0;
  int32_t FColor = 0;
  TGUID FGuid{};
  TObjectState FObjectState = TObjectState::os_Normal;
  TObjectType FObjectClass = TObjectType::Folder;
  int32_t FSortInfo = 0;
  TObjectType FContentObjectClass = TObjectType::Unknown;
  int32_t FMatchId = -1;
  // Folders whose parent link points here; cleared when this one dies.
  std::vector<TKuvoType*> children_;
};

// ---- Routines ----

// Whether the folder or one of its ancestors has that id; false for nil.
bool IsTypeInFolder(const TKuvoType* folder, int32_t id);
// Whether the folder or one of its ancestors has that GUID; false for nil.
bool HasAncestorWithGuid(const TKuvoType* folder, const TGUID& guid);
// Whether `candidate` is `folder` or lies below it; false when candidate is nil.
bool ContainsFolder(const TKuvoType* folder, const TKuvoType* candidate);
// The name of a kind ("Plan"); qualified: "TObjectType.Plan". A value
// outside the enumeration gives its number.
std::string ObjectTypeName(TObjectType value, bool qualified = false);
// Whether the GUID is one of the fourteen built-in folder GUIDs.
bool IsBuiltInFolderGuid(const TGUID& guid);

// The folder with that GUID in the object cache, for callers that rely on it
// being there; EFolderNotFound "Folder {GUID} not found" when there is no
// cache or the cache holds no such folder.
IFolder& RequireTypeByGuid(const TGUID& guid);

// ---- The folder list ----

// The folders of a model, owned. An id dictionary answers FindById; it never
// holds a folder the list no longer holds. Not thread-safe.
class TTypeList {
 public:
  class const_iterator {
   public:
    using Inner = std::vector<std::unique_ptr<TKuvoType>>::const_iterator;
    explicit const_iterator(Inner it) : it_(it) {}
    TKuvoType* operator*() const { return it_->get(); }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return it_ == other.it_; }
    bool operator!=(const const_iterator& other) const { return it_ != other.it_; }

   private:
    Inner it_;
  };

  TTypeList() = default;
  ~TTypeList();
  TTypeList(const TTypeList&) = delete;
  TTypeList& operator=(const TTypeList&) = delete;

  // Appends the folder and enters it under its id (replacing an entry of
  // another folder with that id). EArgumentException for nil. Returns it.
  TKuvoType* Add(std::unique_ptr<TKuvoType> folder);
  // Inserts the folder at its place in ascending id order (after a folder
  // with the same id that the search meets) and enters it under its id.
  TKuvoType* InsertSorted(std::unique_ptr<TKuvoType> folder);
  // Frees every folder.
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // EArgumentOutOfRangeException "Argument out of range" outside the list.
  TKuvoType* Items(int32_t index) const;
  TKuvoType* operator[](int32_t index) const { return Items(index); }
  const_iterator begin() const { return const_iterator(items_.begin()); }
  const_iterator end() const { return const_iterator(items_.end()); }

  // The first folder with that GUID; nil for the null GUID or when none.
  TKuvoType* FindByGuid(const TGUID& guid) const;
  // The folder entered under that id; ids below 100000 are brought into the
  // long form first (4 finds 400000). Nil when none.
  TKuvoType* FindById(int32_t id) const;
  // The first folder of the kind (its id's kind) whose name begins with
  // `name`, or equals it when `exact`, without regard to case; nil when none
  // (an empty name finds nothing unless exact).
  TKuvoType* FindByName(std::string_view name, TObjectType kind, bool exact) const;
  // FindByGuid for callers that rely on the folder being there:
  // EFolderNotFound "Folder {GUID} not found" when it is not.
  TKuvoType& GetByGuid(const TGUID& guid) const;
  // The index of that very folder; -1 when absent.
  int32_t IndexOf(const TKuvoType* folder) const;
  // Takes the folder out and frees it; its former index, -1 when absent.
  int32_t Remove(TKuvoType* folder);
  // Takes the folder out without freeing it; nil when absent.
  std::unique_ptr<TKuvoType> Extract(TKuvoType* folder);
  // Changes whenever what FindById answers may change (a folder entered,
  // forgotten or the list cleared), so that an answer kept aside stays good
  // while it is unchanged.
  uint64_t Generation() const { return generation_; }

 private:
  void Enter(TKuvoType* folder) {
    ids_[folder->GetId()] = folder;
    ++generation_;
  }
  // Drops every entry of the folder; another folder with its id takes the
  // id's entry.
  void Forget(TKuvoType* folder);

  std::vector<std::unique_ptr<TKuvoType>> items_;
  std::unordered_map<int32_t, TKuvoType*> ids_;
  uint64_t generation_ = 0;
};

// ---- The model text stream ----

// The row of one folder in the model text stream, two lines:
//   line 1: "0", id, name, braced GUID, object class, content object class
//   line 2: parent id, colour, small icon, an empty field, sort info
// Texts pass through QuoteField. Reading follows the stream's version: ids
// of streams before 5055 are brought into the long form, streams before
// 4114 carry no GUID (null), before 4119 no sort info (0); from 5048 on an
// object state field may follow the sort info (the writer writes none, so
// it reads as os_Normal); an object class of 0 reads as Folder. The last
// change of a row read is the time of reading.
//
// Writing happens on Post (the folder's WriteToDataSet posts once); the
// release of the wrapper writes nothing.
class TFileStreamTypeObjectDatasetWrapper : public TFileStreamDatasetWrapper {
 public:
  TFileStreamTypeObjectDatasetWrapper(TConstructKey key, TKuvoFileStream& stream, bool is_reading)
      : TFileStreamDatasetWrapper(key, stream, is_reading) {}

  // Posts, then writes the row as two lines.
  void Post() override;
  // Writes the cached row as two lines, then ends the row.
  virtual void WriteRow();
  // Reads two lines into the cached row.
  virtual void ReadRow();

  void CloseStreamAccess() override { WriteRow(); }
  void OpenStreamAccess() override { ReadRow(); }

 protected:
  // Reads in read mode, then clears the pending row so that release writes
  // nothing.
  void AfterConstruction() override;
};

// Writes the folder's two lines; the folder's object state is kept (writing
// a row changes it).
void WriteTypeToStream(TKuvoType& folder, TKuvoFileStream& stream);
// A new folder from the next two lines; the caller owns it. Its parent is
// not linked.
std::unique_ptr<TKuvoType> ReadTypeFromStream(TKuvoFileStream& stream);

}  // namespace kuvo
