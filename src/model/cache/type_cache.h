// TTypeCache: the link of the cache chain that keeps the folders of the
// model (TKuvoType, model/core/folder.h), in which every model object lies.
//
// Folder ids are type codes: the root folder of object kind t has the id
// t × 100000, its sub-folders t × 100000 + n, so an object's type code is at
// once the id of its folder. The cache keeps every folder in one list sorted
// by id, links each folder to its parent, answers lookups by id, GUID, name
// and position in the tree, stores, inserts and deletes folders, hands out
// new folder ids and decides whether a folder may be removed.
//
// Ownership: the folder list owns its folders. Inserting hands a folder to
// the list; removing (RemoveType, DeleteType, DeleteTypeTree,
// DeleteTypeByGuidDirect) frees it, ExtractType hands it back to the caller.
// Pointers handed out stay valid until the folder leaves the list or the
// cache is cleared or destroyed. An iterator (GetTypeIterator) must not
// outlive the cache.
//
// New folder ids: NextFreeTypeId answers the first id of the kind that no
// folder has (counting up from the root id), NextTypeId one above the
// highest folder id of the kind in use (and above every id it handed out).
// Neither answers an id another folder of the list has, or one NextTypeId
// handed out before.
//
// Observers: SaveType announces an added or changed folder, DeleteType a
// deleted folder (one notice per folder of the sub-tree), through the
// observer centre of the application controller when both exist.
//
// Threads: GetTypeById, InsertType, NextFreeTypeId, NextTypeId, the removal
// step of DeleteType and DeleteTypeByGuidDirect take the cache lock; the
// other operations read or change the list without it and are used on the
// thread that owns the cache (or while no background fill runs).
//
// Errors: database errors inside SaveType, DeleteType and
// DeleteTypeByGuidDirect roll the store transaction back and pass on
// unchanged; the folder list is then left as it was. Lookups report absence
// with nil, an empty text or -1 as stated.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/cache/cache_base.h"
#include "model/core/folder.h"
#include "model/core/sequence.h"

namespace kuvo {

class TTypeCache : public TCacheBase, public ITypeManagement {
 public:
  // No folders, no folder-id sequences.
  TTypeCache();
  // Frees every folder.
  ~TTypeCache() override;

  std::string ClassName() const override { return "TTypeCache"; }

  // ---- ITypeManagement ----

  // GetTypeById(kind × 100000).
  IFolder* GetRootType(TObjectType kind) override;
  // The folder with that id; ids below 100000 are brought into the long form
  // first (12 finds 1200000, 3005 finds 300005). Nil when none. Takes the lock.
  IFolder* GetTypeById(int32_t type_id) override;
  // Nil for the null GUID or when none.
  IFolder* GetTypeByGuid(const TGUID& guid) override;
  // Writes the folder into the folder table in one store transaction
  // ("SaveType: ID=%d, Name=%s, Guid=%s"); then, when the list holds no
  // folder of that id, inserts it (the list takes it over: the folder must
  // be a TKuvoType nobody else owns) and announces it as added; otherwise
  // announces it as changed. A folder that is no TKuvoType raises
  // EInvalidArgumentException.
  void SaveType(IFolder* folder) override;
  // DeleteType of the folder with that GUID; nothing when there is none.
  void DeleteTypeByGuid(const TGUID& guid) override;
  // Inserts the folder at its id position; the list owns it from then on.
  // Nil does nothing; anything but a TKuvoType raises
  // EInvalidArgumentException "InsertType: only folders (TKuvoType) can be
  // inserted" and is freed. Takes the lock.
  void InsertType(std::unique_ptr<IFolder> folder) override;
  // The folder's sub-folders first (depth first), then the folder itself,
  // each removed from the list (and freed) only when no visible object lies
  // directly in it. Nothing is deleted from the database. Nil does nothing.
  void DeleteTypeTree(IFolder* folder) override;
  // The next id of the kind's folder-id sequence: above the highest folder
  // id of the kind in use when the sequence was started, and above every id
  // inserted since. Kinds 1 .. 13 only: any other raises ESequenceInvalid
  // "No folder-id sequence for object type %d"; past the kind's last id
  // (kind × 100000 + 99999) ESequenceExeeded. Takes the lock.
  int32_t NextTypeId(TObjectType kind) override;
  // Links every folder to the folder whose id is its parent id (nil when
  // there is none).
  void BuildTypeTree() override;
  // A new iterator over the folder list in list order; it reads the list as
  // it is at each call. The caller owns it; it must not outlive the cache.
  std::unique_ptr<ITypeIterator> GetTypeIterator() override;

  // ---- Lookups ----

  // The folder's name; empty when there is none.
  std::string GetTypeName(int32_t type_id);
  // The first folder in list order whose kind is that of `kind` (any kind
  // for Unknown) and whose name equals `name` (exact) or begins with it,
  // without regard to case. An empty name finds nothing unless exact.
  IFolder* FindTypeByName(std::string_view name, TObjectType kind, bool exact);
  // The first folder in list order whose linked parent has that id; for 0
  // the first folder without a linked parent. Nil when none.
  IFolder* GetFirstChildType(int32_t parent_id);
  // The next folder after this one in list order with the same linked
  // parent (root folders: the next root folder); nil when none, or when the
  // folder is not in the list.
  IFolder* GetNextSiblingType(IFolder* folder);
  // The names from the root down to the folder, joined with "\"; empty when
  // no folder has that id. A parent chain that loops ends where it repeats.
  std::string GetTypePath(int32_t type_id);
  // The folder itself when it is nil, has no linked parent or is one of the
  // six built-in top folders (built-in folders 3 .. 8); else the base folder
  // of its parent.
  IFolder* GetBaseFolder(IFolder* folder);
  // A new folder id for the kind of `type_id`: the first id from the kind's
  // root id upward that no folder has and NextTypeId has not handed out
  // (folders 300000, 300001, 300002, 300005 give 300003).
  // ESequenceExeeded when every id of the kind is taken. Takes the lock.
  int32_t NextFreeTypeId(int32_t type_id);
  // The sub-folder of the parent whose name equals `name` without regard to
  // case; when there is none and the parent exists, a new sub-folder of that
  // name (a copy of the parent's looks, a new id and GUID) stored through
  // SaveType. Nil when the parent does not exist.
  IFolder* FindOrCreateSubType(int32_t parent_id, std::string_view name);
  // Deletes the folder and its whole sub-tree (sub-folders first) from the
  // database and the list, each in its own store transaction ("DeleteTyp:
  // ID=%d, Name=%s, Guid=%s"); observers are told of each folder before its
  // row goes. The folders are freed. Nil does nothing.
  void DeleteType(IFolder* folder);
  // Takes the folder out of the list and frees it (no database, no lock,
  // no notice). Nothing when it is not in the list.
  void RemoveType(IFolder* folder);
  // Takes the folder out of the list without freeing it; nil when absent.
  std::unique_ptr<TKuvoType> ExtractType(IFolder* folder);
  // Under the lock: the folder with that GUID (when any) is deleted from the
  // folder table and removed from the list; no sub-folders, no notice.
  void DeleteTypeByGuidDirect(const TGUID& guid);
  // Whether the folder may not be removed: a root folder, the weighting and
  // normalisation folders, the built-in folders 1 and 3 .. 8, the
  // quality-indicator folders up to built-in folder 2, or a folder with a
  // sub-folder in use (asked through this virtual operation, so that
  // descendants add their own test). False for nil.
  virtual bool IsTypeInUse(IFolder* folder);

  // ---- Loading ----

  // Appends every row of the folder table as a new folder and sorts the
  // list by id (the parents are linked by BuildTypeTree afterwards).
  // Database errors pass on; the data set is closed and released.
  void LoadTypes();

  // ---- State ----

  TTypeList* GetFolderList() override { return &types_; }
  // The inherited clearing, then every folder is freed and the folder-id
  // sequences are dropped.
  void Clear() override;

 protected:
  // The folder list itself.
  TTypeList& Types() { return types_; }
  // The folder with that id as a TKuvoType (GetTypeById without the lock).
  TKuvoType* FindType(int32_t type_id) const;
  // Tells the controller's observer centre (when there is one).
  static void AnnounceAdded(IFolder* folder);
  static void AnnounceChanged(IFolder* folder);
  static void AnnounceDeleted(IFolder* folder);

 private:
  // Inserts the folder sorted and keeps the kind's sequence above its id.
  TKuvoType* Insert(std::unique_ptr<TKuvoType> folder);
  // The highest folder id of the kind of the root id; root - 1 when none.
  int32_t HighestIdOfKind(int32_t root) const;
  // The kind's sequence, started above the ids in use when missing.
  ISequencePtr& SequenceOfKind(int32_t kind);
  void DeleteTypeRow(TKuvoType& folder, const std::string& transaction_name);

  TTypeList types_;
  // The last answer of GetTypeById, good while the list's generation is
  // the one noted (guarded by the cache lock).
  int32_t last_type_id_ = 0;
  TKuvoType* last_type_ = nullptr;
  uint64_t last_type_generation_ = ~uint64_t{0};
  // Index: object kind 1 .. 13; nil until a sequence is needed.
  std::vector<ISequencePtr> sequences_;
  // The ids NextTypeId handed out: taken even before their folder arrives.
  std::set<int32_t> handed_out_ids_;
};

// The iterator over a cache's folder list.
class TTypeIterator : public ITypeIterator {
 public:
  explicit TTypeIterator(const TTypeList& types) : types_(types) {}
  void Reset() override { position_ = 0; }
  // The folder at the position, then advances; nil once the position
  // reaches the end of the list.
  IFolder* Next() override;

 private:
  const TTypeList& types_;
  int32_t position_ = 0;
};

// The observer centre of the application controller; nil when there is no
// controller or it has no centre.
class TKuvoObserverCenter;
TKuvoObserverCenter* ControllerObserverCenter();

}  // namespace kuvo
