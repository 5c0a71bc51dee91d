// Two small services of the object cache:
//
// - TIterator, the object behind IObjectIterator: walks every object of the
//   thirteen object lists of a cache, list after list in kind order (1
//   balances .. 13 citations), each list in its own (id) order, visible and
//   hidden objects alike. It borrows the lists (they belong to the cache and
//   must outlive the iterator), takes no lock and reads the lists as they
//   are at each call: inserting into or removing from a list being walked
//   moves the position with the list.
//
// - LookupTextByKey: a short user-facing text in the database language from
//   a fixed table (the copy label of cloned objects, the names of new
//   objects).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/core/object_cache_interface.h"

namespace kuvo {

class TKuvoObjectList;

// The number of object kinds that have a list of their own (1 .. 13).
inline constexpr int32_t kObjectListCount = 13;

// The lists an iterator walks, indexed by kind 1 .. 13 (index 0 unused); a
// nil entry counts as an empty list. Not owned.
struct TIteratorInit {
  std::array<const TKuvoObjectList*, kObjectListCount + 1> FLists{};
};

// Where an iterator stands: the kind whose list is walked and the position
// in it.
struct TCurrentPosition {
  int32_t ObjectlistIndex = 1;
  int32_t ObjectIndex = 0;
  void Reset() {
    ObjectlistIndex = 1;
    ObjectIndex = 0;
  }
};

class TIterator : public IObjectIterator {
 public:
  explicit TIterator(const TIteratorInit& init) : FObjectLists(init.FLists) {}

  // The first object of the first list that holds one; nil when all are empty.
  IChangeTrackedObj* First() override;
  // The object after the current one, going on in the next list that holds
  // one when the current list is done; nil after the last object (and on
  // every call after that).
  IChangeTrackedObj* Next() override;

 private:
  int32_t CountOf(int32_t list_index) const;
  IChangeTrackedObj* At(int32_t list_index, int32_t index) const;

  std::array<const TKuvoObjectList*, kObjectListCount + 1> FObjectLists;
  TCurrentPosition FCurrent;
};

// The text of `key` in the language `language` ("EN", "DE"; compared
// exactly, with case). A language the table has no entry for gets the last
// entry of the key (the German text); a key the table does not know gets
// "?????". Keys: 611 "Product model", 2329 "New", 2352 "(Copy)", 2517
// "Documentation English", 3026 "Contacts".
std::string LookupTextByKey(int32_t key, std::string_view language);

// The text of the copy label.
inline constexpr int32_t kCopyLabelTextKey = 2352;

}  // namespace kuvo
