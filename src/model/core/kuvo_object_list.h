// TKuvoObjectList: the working list of model objects. Every list of model
// object references that the caches, the stream writer and the model classes
// build is one of these.
//
// It is a TTypedList over TKuvoObject kept in ascending id order (ids compared
// as signed 32-bit integers, so objects not yet stored, id -1, come first) and
// keyed by id through the key dictionary, plus three lookups of its own and
// an enumeration of its objects as IDataObject for code that knows only the
// model interfaces.
//
// Contracts:
// - Ownership: as constructed the list owns nothing; the objects belong to
//   the object cache or to whoever built the list, and freeing the list never
//   frees them. SetOwnsObjects(true) makes the list free them as TTypedList
//   describes.
// - The key is the id an object had when it was added; an object whose id
//   changes while it is in the list must be taken out and added again.
// - FindByGuid answers from an index by GUID once the list is longer than a
//   few objects: built on the first search, kept up as objects enter and
//   leave, and built anew when an indexed object's GUID changed
//   (GuidIndexGeneration). Its answers are those of a scan from the last
//   object to the first. Since a search may build the index, even searches
//   must not run on two threads at once.
// - Not found: the lookups answer nil and IndexOfNameFrom answers Count; they
//   never raise for absent objects. Indexed access (GetItem, operator[],
//   First, Last) raises EArgumentOutOfRangeException "Argument out of range"
//   outside the list, as every typed list does.
// - No lock: lists reached from several threads are guarded by their owner.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "foundation/guid.h"
#include "model/core/guid_index.h"
#include "model/core/kuvo_object.h"
#include "model/core/model_interfaces.h"
#include "model/core/typed_list.h"

namespace kuvo {

class TKuvoObjectList : public TTypedList<TKuvoObject>, public IDataObjectList {
 public:
  // Sorted, with key dictionary, owning nothing.
  TKuvoObjectList() = default;
  ~TKuvoObjectList() override = default;

  // The ids of the two objects: -1, 0 or 1.
  int CompareItems(TKuvoObject* left, TKuvoObject* right) const override;
  // The object's id; a nil entry keys (and sorts) below every id.
  int32_t GetItemKey(TKuvoObject* item) const override;

  // Scans from the last object to the first: the first object whose GUID
  // equals `guid` (so among duplicates the one nearest the end); nil when none.
  TKuvoObject* FindByGuid(const TGUID& guid) const;
  // Scans from the first object: the first whose kind (GetSTypeId) is
  // `s_type` and whose id is `id`; nil when none.
  TKuvoObject* FindByTypeAndId(int32_t s_type, int32_t id) const;
  // The first index from `start` on whose object's name begins with `text`
  // (both in locale-aware lower case). An empty text gives `start`; no match
  // gives Count, or `start` when it lies beyond Count. A negative `start`
  // with a non-empty text raises EArgumentOutOfRangeException "Argument out
  // of range".
  int IndexOfNameFrom(int start, std::string_view text) const;

  // A new enumerator over this list (IDataObjectList); the caller owns it,
  // and the list must outlive it.
  std::unique_ptr<IDataObjectEnumerator> GetEnumerator() override;

  // The enumerator. GetCurrent is nil before the first MoveNext (and when
  // the list no longer reaches the position); MoveNext answers false at the
  // last object and stays on it. It reads the list as it is at each call.
  class TDataObjectEnumerator : public IDataObjectEnumerator {
   public:
    explicit TDataObjectEnumerator(const TKuvoObjectList& list) : FList(list) {}
    IDataObject* GetCurrent() const override;
    bool MoveNext() override;

   private:
    const TKuvoObjectList& FList;
    int FIndex = -1;
  };

 protected:
  void ItemEntered(TKuvoObject* item) override;
  void ItemLeft(TKuvoObject* item) override;
  void ItemsCleared() override;

 private:
  // The scan FindByGuid answers by: from the last object to the first.
  TKuvoObject* ScanByGuid(const TGUID& guid) const;
  // The index, built when it is missing or out of date.
  const TGuidIndex& GuidIndex() const;
  // Whether the index is there and no indexed object's GUID changed since.
  bool GuidIndexCurrent() const;
  void DropGuidIndex() const;

  mutable TGuidIndex guid_index_;
  mutable bool guid_index_built_ = false;
  mutable uint64_t guid_index_generation_ = 0;
};

}  // namespace kuvo
