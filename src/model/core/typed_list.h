// TTypedList<T>: the program's own list of object references, with an
// optional key order, an optional key dictionary and optional ownership.
//
// A derived list decides its behaviour by overriding four things:
//   CompareItems       the order that Sort establishes and Insert checks;
//   GetItemKey         the signed 32-bit key that the halving search, the key
//                      dictionary and IndexOf use (the base answers 0);
//   UsesKeyDictionary  whether FindByKey answers from a dictionary (the base
//                      answers true); asked once, before the dictionary is
//                      first needed, and fixed for the list's life;
//   SetOwnsObjects     whether the list frees its items.
// A list that keeps something of its own per member (an index) also hears of
// every reference that enters or leaves (ItemEntered, ItemLeft, ItemsCleared).
// For the search to be valid, CompareItems must order items as their keys do.
//
// Invariants and contracts:
// - T is a class; the list holds T* and never copies items. Duplicate keys and
//   duplicate references are allowed; nil may be added but is never found.
// - While Sorted() is true the items are expected to stand in ascending key
//   order; only Insert checks it (and clears the flag when violated).
// - Ownership: with OwnsObjects the list deletes an item when Clear, Delete or
//   Remove takes it out and when the list is destroyed. Without it, the list
//   frees an item only through Delete(index, true). SetItem never frees the
//   item it replaces: that item goes back to the caller. A reference that the
//   list holds more than once is freed only when its last occurrence leaves,
//   and only once, so the list never holds a freed item.
// - The key dictionary never holds a pointer to an item the list no longer
//   holds. When an item leaves the list (Delete, Remove, SetItem replacing
//   it), every dictionary entry that points to it is dropped, also an entry
//   made under a key the item has since changed; when another item with the
//   same key is still in the list, the key is entered for that item instead.
//   So FindByKey returns nil or an item of this list, never a freed one.
// - Indexes outside the list raise EArgumentOutOfRangeException "Argument out
//   of range" and leave the list unchanged; searches report absence with -1
//   or nil and never raise.
// - No lock: lists reached from several threads are guarded by their owner.
// - Derived lists must not rely on their overrides during construction or
//   destruction (C++ calls the base versions there): the destructor frees
//   owned items itself, in list order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/errors.h"
#include "model/core/flat_key_map.h"
#include "model/core/flat_pointer_map.h"

namespace kuvo {

template <class T>
class TTypedList {
 public:
  using TItem = T*;
  // A caller's order of two items: negative, 0 or positive.
  using TComparison = std::function<int(T* left, T* right)>;

  TTypedList() = default;
  virtual ~TTypedList() {
    if (owns_objects_) FreeAll();
  }
  TTypedList(const TTypedList&) = delete;
  TTypedList& operator=(const TTypedList&) = delete;

  // ---- Operations a derived list overrides ----

  // The order of two items; the base answers 0.
  virtual int CompareItems(T* left, T* right) const { return 0; }
  // The key of an item; the base answers 0.
  virtual int32_t GetItemKey(T* item) const { return 0; }
  // Whether the list keeps a key dictionary; the base answers true.
  virtual bool UsesKeyDictionary() const { return true; }

  // ---- Positions and searches ----

  // Sorted: the index of an item with that key when there is one (the first
  // the halving search meets, generally inside a run of equal keys), else the
  // insertion point that keeps the keys ascending; 0 for an empty list.
  // Unsorted: the first index with that key, Count when there is none.
  virtual int FindKeyPosition(int32_t key) const {
    const int count = Count();
    if (!sorted_) {
      for (int i = 0; i < count; ++i)
        if (GetItemKey(items_[static_cast<size_t>(i)]) == key) return i;
      return count;
    }
    int lo = 0;
    int hi = count - 1;
    int mid = Midpoint(lo, hi);
    if (lo < hi) {
      int32_t c = KeyAt(mid);
      while (c != key) {
        if (c > key)
          hi = mid - 1;
        else
          lo = mid + 1;
        mid = Midpoint(lo, hi);
        if (lo < hi)
          c = KeyAt(mid);
        else
          break;
      }
    }
    if (count == 0 || hi < 0) return 0;
    return mid + (KeyAt(mid) < key ? 1 : 0);
  }

  // The index of that very reference; -1 when absent or nil. Identity is
  // compared, never keys alone. In an unsorted list only the first run of
  // items with the item's key is searched, and an item whose key changed
  // since it was added may not be found.
  int IndexOf(const T* item) const {
    if (item == nullptr) return -1;
    const int count = Count();
    const int32_t k = GetItemKey(const_cast<T*>(item));
    // Sorted, a key above the last one: the search would end behind the list.
    if (sorted_ && (count == 0 || KeyAt(count - 1) < k)) return -1;
    int p = FindKeyPosition(k);
    while (p < count && p > 0 && At(p) != item && KeyAt(p) == k) --p;
    if (p >= 0 && p < count && At(p) != item) ++p;
    while (p >= 0 && p < count && At(p) != item && KeyAt(p) == k) ++p;
    return (p >= 0 && p < count && At(p) == item) ? p : -1;
  }

  // The index of an item with that key; -1 when none.
  int IndexOfKey(int32_t key) const {
    const int p = FindKeyPosition(key);
    return (p < Count() && KeyAt(p) == key) ? p : -1;
  }

  bool Contains(const T* item) const { return IndexOf(item) >= 0; }

  // With a dictionary: the item entered under the key; otherwise the item at
  // IndexOfKey. Nil when none.
  T* FindByKey(int32_t key) const {
    if (HasKeyDictionary()) return dictionary_.Find(key);
    const int p = IndexOfKey(key);
    return p < 0 ? nullptr : At(p);
  }

  // ---- Items ----

  int Count() const { return static_cast<int>(items_.size()); }

  virtual T* GetItem(int index) const {
    CheckIndex(index, Count() - 1);
    return At(index);
  }

  // Replaces the reference at `index` and enters the new item under its key.
  // The replaced item is not freed; when the list no longer holds it, the
  // list forgets it (see the dictionary contract above). Sorted() is left as
  // it is.
  virtual void SetItem(int index, T* item) {
    CheckIndex(index, Count() - 1);
    T* old = At(index);
    items_[static_cast<size_t>(index)] = item;
    if (old != item) {
      ItemLeft(old);
      ItemEntered(item);
    }
    if (!HasKeyDictionary()) return;
    if (old != item) ForgetIfGone(old);
    Enter(item);
  }

  T* operator[](int index) const { return GetItem(index); }

  // EArgumentOutOfRangeException on an empty list.
  T* First() const { return GetItem(0); }
  T* Last() const { return GetItem(Count() - 1); }

  // ---- Changes ----

  // Sorted: inserted at FindKeyPosition of its key; else appended. Then
  // entered in the dictionary under its key (overwriting).
  virtual void Add(T* item) {
    Place(item);
    if (HasKeyDictionary()) Enter(item);
    ItemEntered(item);
  }

  // Adds the item as the base Add does, unless FindByKey already answers an
  // item for the item's key: then the list stays unchanged and that item is
  // the answer; nullptr when the item was added. With a dictionary one probe
  // both finds and enters the key (a load adds object after object this way
  // instead of a search followed by an Add). An override of Add is not
  // called.
  T* AddUnlessKeyHeld(T* item) {
    const int32_t key = GetItemKey(item);
    if (item == nullptr || !HasKeyDictionary()) {
      if (T* held = FindByKey(key)) return held;
      Add(item);
      return nullptr;
    }
    if (T* held = dictionary_.PutIfAbsent(key, item)) return held;
    if (keys_recorded_) entered_keys_[item].Insert(key);
    Place(item);
    ItemEntered(item);
    return nullptr;
  }

  // Inserts at `index` (0 .. Count). Clears Sorted() when the item does not
  // fit between its neighbours by CompareItems.
  virtual void Insert(int index, T* item) {
    CheckIndex(index, Count());
    if (index > 0 && CompareItems(At(index - 1), item) > 0)
      sorted_ = false;
    else if (index < Count() && CompareItems(At(index), item) < 0)
      sorted_ = false;
    items_.insert(items_.begin() + index, item);
    if (HasKeyDictionary()) Enter(item);
    ItemEntered(item);
  }

  // Swaps two items; Sorted() is left as it is.
  virtual void Exchange(int index1, int index2) {
    CheckIndex(index1, Count() - 1);
    CheckIndex(index2, Count() - 1);
    std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
  }

  // Takes the item at `index` out of the list and frees it when the list owns
  // its items or `free_item` is true.
  virtual void Delete(int index, bool free_item = false) {
    CheckIndex(index, Count() - 1);
    T* item = At(index);
    items_.erase(items_.begin() + index);
    if (HasKeyDictionary()) ForgetIfGone(item);
    ItemLeft(item);
    if ((owns_objects_ || free_item) && !Holds(item)) delete item;
  }

  // Takes that very reference out (its first occurrence by IndexOf) and frees
  // it when the list owns its items. Returns its former index, -1 when absent
  // (then nothing changes).
  virtual int Remove(T* item) {
    const int p = IndexOf(item);
    if (p < 0) return p;
    items_.erase(items_.begin() + p);
    if (HasKeyDictionary()) ForgetIfGone(item);
    ItemLeft(item);
    if (owns_objects_ && !Holds(item)) delete item;
    return p;
  }

  // Frees every item (first to last) when the list owns them; empties the
  // list and the dictionary.
  virtual void Clear() {
    if (owns_objects_)
      FreeAll();
    else
      items_.clear();
    dictionary_.Clear();
    entered_keys_.Clear();
    keys_recorded_ = false;
    ItemsCleared();
  }

  // ---- Order ----

  bool Sorted() const { return sorted_; }
  // true: Sort at once; false: clears the flag only.
  void SetSorted(bool value) {
    if (value)
      Sort();
    else
      sorted_ = false;
  }

  // Sorts by CompareItems (not stable) and sets Sorted().
  virtual void Sort() {
    std::sort(items_.begin(), items_.end(), [this](T* a, T* b) { return CompareItems(a, b) < 0; });
    sorted_ = true;
  }

  // Sorts by a caller's order and clears Sorted(): the list is no longer in
  // key order.
  virtual void SortBy(const TComparison& comparison) {
    std::sort(items_.begin(), items_.end(), [&comparison](T* a, T* b) { return comparison(a, b) < 0; });
    sorted_ = false;
  }

  // Bulk loads: Add appends between BeginUpdate and EndUpdate, and EndUpdate
  // sorts once when the list was sorted before. A nested BeginUpdate
  // remembers the list as unsorted, so the matching EndUpdate does not sort.
  void BeginUpdate() {
    updating_ = true;
    sorted_before_update_ = sorted_;
    sorted_ = false;
  }
  void EndUpdate() {
    updating_ = false;
    if (sorted_before_update_) Sort();
  }
  bool Updating() const { return updating_; }

  // ---- Ownership ----

  bool OwnsObjects() const { return owns_objects_; }
  void SetOwnsObjects(bool value) { owns_objects_ = value; }

  // ---- Iteration (range-for) ----

  typename std::vector<T*>::const_iterator begin() const { return items_.begin(); }
  typename std::vector<T*>::const_iterator end() const { return items_.end(); }

 protected:
  T* At(int index) const { return items_[static_cast<size_t>(index)]; }

  // A reference (possibly nil) entered the list.
  virtual void ItemEntered(T* item) {}
  // A reference (possibly nil) left the list: it is out of the list (the
  // list may still hold it elsewhere) and not yet freed.
  virtual void ItemLeft(T* item) {}
  // Every reference left the list (Clear); the items may be freed already.
  virtual void ItemsCleared() {}

 private:
  static int Midpoint(int lo, int hi) {
    // The sum taken as an unsigned 32-bit value, as the search defines it.
    return static_cast<int>((static_cast<uint32_t>(lo) + static_cast<uint32_t>(hi)) >> 1);
  }
  int32_t KeyAt(int index) const { return GetItemKey(At(index)); }

  // Where Add puts an item: sorted, at the insertion point of its key (a key
  // above the last one goes to the end, where the search would put it, so
  // lists filled in key order need no search); else at the end.
  void Place(T* item) {
    if (sorted_ && !(Count() > 0 && KeyAt(Count() - 1) >= GetItemKey(item)))
      items_.push_back(item);
    else if (sorted_)
      items_.insert(items_.begin() + FindKeyPosition(GetItemKey(item)), item);
    else
      items_.push_back(item);
  }

  // The check inline and the raise apart: where the check is passed, the
  // compiler knows the index lies in 0 .. max.
  static void CheckIndex(int index, int max) {
    if (index < 0 || index > max) RaiseIndexOutOfRange();
  }
  [[noreturn]] [[gnu::noinline]] static void RaiseIndexOutOfRange() {
    throw EArgumentOutOfRangeException("Argument out of range");
  }

  bool HasKeyDictionary() const {
    if (!dictionary_decided_) {
      uses_dictionary_ = UsesKeyDictionary();
      dictionary_decided_ = true;
    }
    return uses_dictionary_;
  }

  // Enters `item` under its current key, replacing whatever was there.
  void Enter(T* item) {
    if (item == nullptr) return;
    const int32_t key = GetItemKey(item);
    T* replaced = dictionary_.Put(key, item);
    if (replaced == item || !keys_recorded_) return;
    if (replaced != nullptr) UnlinkKey(replaced, key);
    entered_keys_[item].Insert(key);
  }

  // Makes the record of entered keys complete: it is built from the
  // dictionary when an item first leaves the list, and kept up from then on.
  // Lists that are only filled and searched (a model load) never pay for it.
  void RecordEnteredKeys() {
    if (keys_recorded_) return;
    dictionary_.ForEach([this](int32_t key, T* item) { entered_keys_[item].Insert(key); });
    keys_recorded_ = true;
  }

  void UnlinkKey(T* item, int32_t key) {
    TEnteredKeys* keys = entered_keys_.Find(item);
    if (keys == nullptr) return;
    keys->Erase(key);
    if (keys->Empty()) entered_keys_.Erase(item);
  }

  // After `item` left the list: when no other occurrence of that reference is
  // left, drops every dictionary entry that points to it and enters another
  // item with the same key where the list still has one.
  bool Holds(const T* item) const { return std::find(items_.begin(), items_.end(), item) != items_.end(); }

  void ForgetIfGone(T* item) {
    if (Holds(item)) return;
    RecordEnteredKeys();
    const TEnteredKeys* entered = entered_keys_.Find(item);
    if (entered == nullptr) return;
    const std::vector<int32_t> keys = entered->Keys();
    entered_keys_.Erase(item);
    for (int32_t key : keys) {
      dictionary_.Erase(key);
      const int p = IndexOfKey(key);
      if (p >= 0) Enter(At(p));
    }
  }

  // Frees each distinct item once, in list order.
  void FreeAll() {
    std::vector<T*> items;
    items.swap(items_);
    TFlatPointerMap<T, bool> freed;
    for (T* item : items) {
      if (item == nullptr) continue;
      bool& seen = freed[item];
      if (seen) continue;
      seen = true;
      delete item;
    }
  }

  std::vector<T*> items_;
  bool sorted_ = true;
  bool sorted_before_update_ = false;
  bool updating_ = false;
  bool owns_objects_ = false;
  mutable bool dictionary_decided_ = false;
  mutable bool uses_dictionary_ = false;
  TFlatKeyMap<T> dictionary_;
  // The keys under which one item is entered, a set that nearly always holds
  // one key: kept without an allocation of its own for that case, since
  // every item of a list has one.
  class TEnteredKeys {
   public:
    void Insert(int32_t key) {
      if (!has_first_) {
        first_ = key;
        has_first_ = true;
      } else if (first_ != key && std::find(more_.begin(), more_.end(), key) == more_.end()) {
        more_.push_back(key);
      }
    }
    void Erase(int32_t key) {
      if (!has_first_) return;
      if (first_ == key) {
        has_first_ = !more_.empty();
        if (has_first_) {
          first_ = more_.back();
          more_.pop_back();
        }
        return;
      }
      const auto it = std::find(more_.begin(), more_.end(), key);
      if (it != more_.end()) more_.erase(it);
    }
    bool Empty() const { return !has_first_; }
    std::vector<int32_t> Keys() const {
      std::vector<int32_t> keys;
      if (!has_first_) return keys;
      keys.reserve(more_.size() + 1);
      keys.push_back(first_);
      keys.insert(keys.end(), more_.begin(), more_.end());
      return keys;
    }

   private:
    int32_t first_ = 0;
    bool has_first_ = false;
    std::vector<int32_t> more_;
  };

  // The keys under which each item is entered in the dictionary, so that an
  // item that leaves the list can be forgotten even after its key changed.
  // Complete only while keys_recorded_ is set (see RecordEnteredKeys).
  TFlatPointerMap<T, TEnteredKeys> entered_keys_;
  bool keys_recorded_ = false;
};

}  // namespace kuvo
