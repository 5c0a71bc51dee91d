// TOwnedKuvoObject: the base of every stored model class (users, projects,
// citations, quality indicators, unit groups, quantities, flows, processes,
// plans, weightings, global parameters, product models, balances, the
// allocation lists). It sits between the stream objects and the scenario,
// scaleable and parametrised layers, and adds to TKuvoObject:
//   - an owner: the user who owns the object (nil when none), with the
//     owner's GUID;
//   - storage as one unit: the main-table row, the documentation links, the
//     object-reference rows (xObjRefs) and the class's detail rows, in one
//     store transaction; deletion the same way;
//   - the comparison of two versions of an object into a change report
//     (change_report.h), which the object cache makes when an edited copy is
//     saved and which tells it which dependants must be recalculated.
//
// Object-reference rows. Every non-nil entry of every property-reference list
// is one row of xObjRefs: xID and xTyp of this object (GetSTypeId), the
// property key (xPropertyIx), the entry's position in the key's list from 0
// (xLfdNr) and the referenced object's id and kind (xRef_ID, xRef_Typ). All
// six columns form the row's key, so a list that holds one object twice
// stores two rows, one per position. Saving brings the stored rows in line
// with the lists: rows no entry has any more are deleted, the others kept,
// new entries appended (an entry that moved is a row removed and a row added).
//
// Ownership: the owner is a user (TUser) the object cache owns; the object
// only refers to it (held as TKuvoObject*: the user class lies above this
// file). The owner must outlive the object or be replaced first
// (ReplaceReference). Nothing here owns a referenced object.
//
// The default owner GUID kDefaultOwnerGuid (folder.h), which folders report as
// their owner, is written as "owner-ref" for an object without owner and is
// the default when "owner-ref" is missing.
//
// Threads: as every model object, one thread at a time (the thread that owns
// the object cache).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/guid.h"
#include "model/core/stream_object.h"

namespace kuvo {

class IObjectCache;
class TDatabaseInfoBase;
class TKuvoChangeReport;
class TKuvoType;

// Whether the object cache is setting the QA status of a list of objects
// (reached by dynamic_cast from GetObjectCache(), like IObjectCacheServices).
// While it does, saving an owned object writes neither reference rows nor
// details. No cache, or a cache without this interface: never.
class IQAStatusBatch {
 public:
  virtual bool IsQAStatusBatch() const = 0;

 protected:
  virtual ~IQAStatusBatch() = default;
};

class TOwnedKuvoObject : public TStreamKuvoObject {
 public:
  // The inherited defaults; no owner, the owner GUID all zero.
  TOwnedKuvoObject() = default;

  // ---- The virtual constructor ----

  // A new object of this object's own class, as its default constructor
  // makes it; the caller owns it. Clone and HasContent build on it, so every
  // concrete class answers it (one line: std::make_unique<TClass>()).
  virtual std::unique_ptr<TOwnedKuvoObject> NewInstance() const = 0;

  // ---- Virtual operations introduced here ----

  // Deletes the object's stored xObjRefs rows that no current entry has.
  // Runs inside the caller's store transaction (WriteReferenceRows calls it
  // first); a store without tables does nothing.
  virtual void SaveReferencesToDB(TDatabaseInfoBase& store);
  // Inserts the object's folder (found in `cache` by the type id) and the
  // folder's parents into `types`, kept in ascending id order; true when the
  // object's folder was newly inserted, false when it was there already or
  // is unknown. Parametrised objects also add the folders their formulas use.
  virtual bool CollectUsedTypes(std::vector<TKuvoType*>& types, IObjectCache& cache);
  // The class's own child rows, written inside the transaction of SaveToDB
  // after the main row and the reference rows; nothing in the base.
  // Overrides raise on failure and leave clean-up to the transaction.
  virtual void SaveDetailsToDB(TDatabaseInfoBase& store) {}
  // Deletes the reference rows and the main-table row in one store
  // transaction ("<class>.DeleteFromDB: ID=..."); true, or the exception of
  // the failing step after the rollback (never false). Documentation-link
  // rows stay. Classes with child rows override it: they open their own
  // transaction, delete their rows and call this inside it.
  virtual bool DeleteFromDB(TDatabaseInfoBase& store);
  // Records in `report` how `other` (the edited version) differs from this
  // object (the stored version): flags, and detail lines whose old text is
  // this object's and new text other's. Sets the report's changed object to
  // this object when the report then holds a change. Overrides call the
  // inherited comparison first and add their own attributes; they never
  // clear what an earlier step recorded. Reads both objects only.
  virtual void CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const;
  // Whether a change report of another object concerns this object (it must
  // be recalculated); false in the base.
  virtual bool IsAffectedBy(const TKuvoChangeReport& report) const { return false; }
  // The owner (the TUser); nil when none.
  TKuvoObject* GetEffectiveOwner() const override { return FOwner; }

  // ---- Overrides of TKuvoObject ----

  // The owner's name; empty without owner.
  std::string GetOwnerName() const override;
  // The inherited read; then, except for users, the owner becomes the user
  // with the stored owner id in the object cache (nil without a cache or
  // such a user). The owner GUID is not touched.
  void ReadFromDataSet(IDataSet& dataset) override;
  // The inherited read, then "owner-ref" into the owner GUID (the default
  // owner GUID when missing). The owner itself is linked later, by GUID
  // (ResolveReferencesFromCache).
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override;
  // The owner's id becomes the stored owner id (when an owner is set); then
  // the inherited write.
  void WriteToDataSet(IDataSet& dataset) override;
  // The inherited keys, then "owner-ref" (GetOwnerGuid) and
  // "objectReferences": per property key {"propertyKey", "properties":
  // [{"uuid", "objectClass"} per non-nil entry]}; empty for a stub. The
  // references are written for readers elsewhere and never read back.
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;
  // The inherited visit, then the owner's, unless the object owns itself.
  void Accept(IDataModelVisitor* visitor) override;
  // The inherited copy and the source's owner. A source without a linked
  // owner hands on its stored owner id and owner GUID.
  void Assign(const TKuvoObject* source) override;
  // NewInstance, then Assign(this). The caller owns the copy.
  std::unique_ptr<TKuvoObject> Clone() const override;
  // Whether the object differs from a fresh object of its class bearing the
  // same name (CompareTo into a scratch report).
  bool HasContent() const override;
  // False for this object itself; true for the owner; else the inherited answer.
  bool UsesObject(const TKuvoObject* other, int32_t mode) const override;
  // Through the object cache, the first of: the user with the stored owner
  // id; the first visible user whose name begins with "Sys"; the object with
  // the default owner GUID; the first visible user in the root user folder.
  // The owner is set directly (owner id and GUID stay); nil when none of
  // these (or no cache) gives one.
  void AssignDefaultOwner() override;
  void AssignDefaultOwner(const std::function<TKuvoObject*(IObjectCache&)>& default_owner) override;
  // The owner a user whose stored owner id does not resolve is given: the
  // last three of the candidates above. A caller that knows no cached object
  // has the default owner GUID passes false for `guid_held` and spares the
  // scan of every list.
  static TKuvoObject* DefaultOwnerOf(IObjectCache& cache, bool guid_held = true);
  // The inherited replacement; then, when `old_object` is the owner and
  // `new_object` is nil or no stub, the owner becomes `new_object`.
  void ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) override;
  // Empty: concrete classes name their kind.
  std::string GetKindCaption() const override { return {}; }
  // The inherited state reset; then, through the database of the object
  // cache, the history of the object's reference rows is dropped. Nothing
  // more without a cache or database; raises when the database cannot be
  // reached.
  void DeleteDetailsFromDB() override;
  // The inherited re-linking, then the owner's (ResolveOwner).
  void ResolveReferencesFromCache(const TReferenceResolver& resolver) override;
  // The inherited references; then the owner (required state 1, its object
  // class), the list normalised again.
  void CollectRequiredReferences(TRequiredReferenceList& list) override;

  // ---- Owner ----

  // Links the user: the owner id and owner GUID become the user's; nil
  // makes the owner id 0 and keeps the owner GUID.
  void SetOwner(TKuvoObject* user);
  TKuvoObject* GetOwner() const { return FOwner; }
  // The owner's GUID; the default owner GUID without owner.
  TGUID GetOwnerGuid() const;
  // The owner GUID as last set or read from JSON ("owner-ref").
  TGUID GetStoredOwnerGuid() const { return FOwnerGuid; }
  // Re-links the owner through the resolver by the owner's GUID: an answer
  // in state os_Deleted drops the owner; another model object becomes the
  // owner (owner id and GUID stay); no answer keeps the owner as it is.
  // Nothing without an owner.
  void ResolveOwner(const TReferenceResolver& resolver);

  // ---- Storage ----

  // Stores the object with everything that belongs to it, in one store
  // transaction "<class>.SaveToDB: ID=%d, Typ=%d, Name=%s, Guid=%s": a new
  // object first takes its id; then the documentation links, the main-table
  // row (WriteToDataSet), and, unless the cache is in a QA-status batch, the
  // reference rows and SaveDetailsToDB. When the store gives no dataset for
  // the main table nothing is written. On any failure the transaction is
  // rolled back, the object's id, GUID, state, last change and owner id are
  // put back as they were, and the exception passes on unchanged.
  void SaveToDB(TDatabaseInfoBase& store);
  // SaveReferencesToDB, then the reference rows of every non-nil entry
  // (existing rows kept, missing ones appended). Runs inside the caller's
  // transaction; the dataset is cancelled, closed and released on failure.
  void WriteReferenceRows(TDatabaseInfoBase& store);

 protected:
  // Owned objects link the user itself.
  void SetStreamOwner(TKuvoObject* user) override { SetOwner(user); }

  // The user who owns the object; not owned.
  TKuvoObject* FOwner = nullptr;
  TGUID FOwnerGuid;

 private:
  // The property-reference details of CompareTo.
  void CompareReferenceDetails(const TKuvoObject& other, TKuvoChangeReport& report) const;
};

// After a model text stream was read: every entry of the object's property
// references that is an owned object without owner is a placeholder the
// reader made. Each is replaced by the cache's object with the entry's id and
// type id, or removed from its list when the cache has none, and is appended
// to `removed` (once, however often it was referenced) for the caller to take
// out of the cache and free. An entry for which the cache answers with that
// very object is the cache's own object (a user, which has no owner): it
// stays and is not collected.
void ReplaceOwnerlessReferences(TKuvoObject& object, IObjectCache& resolver, std::vector<TKuvoObject*>& removed);

}  // namespace kuvo
