// TFlatKeyMap<T>: a map from signed 32-bit keys to object pointers, kept in
// one open-addressed array (linear probing, deletion by shifting back), so
// that entering a key costs no allocation of its own.
//
// Keys are spread in blocks of 16: the 16 keys of one block (equal but for
// their lowest four bits) lie side by side in the array, and the blocks are
// spread by Fibonacci hashing. Object ids are mostly handed out in
// ascending runs, so a list filled or searched in id order touches the array
// front to back instead of once at a random spot per key; any other key set
// still spreads like a plain hash.
//
// Contracts: a null value means "absent" and is never entered; references
// and the visiting order stay valid only until the next change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/core/open_addressing.h"

namespace kuvo {

template <class T>
class TFlatKeyMap {
 public:
  size_t Size() const { return count_; }
  bool Empty() const { return count_ == 0; }

  // The value under `key`, nullptr when there is none.
  T* Find(int32_t key) const {
    if (count_ == 0) return nullptr;
    for (size_t i = Home(key);; i = Next(i)) {
      const TSlot& slot = slots_[i];
      if (slot.value == nullptr) return nullptr;
      if (slot.key == key) return slot.value;
    }
  }

  // Enters `value` (not null) under `key`; answers the value it replaced,
  // nullptr when the key was new.
  T* Put(int32_t key, T* value) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    size_t i = Home(key);
    for (; slots_[i].value != nullptr; i = Next(i)) {
      if (slots_[i].key == key) {
        T* old = slots_[i].value;
        slots_[i].value = value;
        return old;
      }
    }
    slots_[i].key = key;
    slots_[i].value = value;
    ++count_;
    return nullptr;
  }

  // Enters `value` (not null) under `key` unless the key is there already:
  // answers the value found there (and changes nothing), nullptr when the
  // key was new and is now entered. One probe both searches and enters.
  T* PutIfAbsent(int32_t key, T* value) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    size_t i = Home(key);
    for (; slots_[i].value != nullptr; i = Next(i))
      if (slots_[i].key == key) return slots_[i].value;
    slots_[i].key = key;
    slots_[i].value = value;
    ++count_;
    return nullptr;
  }

  // Takes `key` out; answers whether it was there.
  bool Erase(int32_t key) {
    if (count_ == 0) return false;
    size_t hole = Home(key);
    for (;; hole = Next(hole)) {
      if (slots_[hole].value == nullptr) return false;
      if (slots_[hole].key == key) break;
    }
    EraseShiftingBack(
        slots_, hole, [](const TSlot& slot) { return slot.value != nullptr; },
        [this](const TSlot& slot) { return Home(slot.key); });
    --count_;
    return true;
  }

  void Clear() {
    slots_.clear();
    count_ = 0;
    shift_bits_ = 0;
  }

  // Calls visit(key, value) for every entry, in array order.
  template <class F>
  void ForEach(F&& visit) const {
    for (const TSlot& slot : slots_)
      if (slot.value != nullptr) visit(slot.key, slot.value);
  }

 private:
  struct TSlot {
    int32_t key = 0;
    T* value = nullptr;
  };

  static constexpr int kBlockBits = 4;

  size_t Next(size_t i) const { return (i + 1) & (slots_.size() - 1); }

  size_t Home(int32_t key) const {
    const uint32_t bits = static_cast<uint32_t>(key);
    const int block_bits = shift_bits_ - kBlockBits;
    const uint64_t block =
        block_bits > 0 ? (static_cast<uint64_t>(bits >> kBlockBits) * 0x9E3779B97F4A7C15ull) >> (64 - block_bits) : 0;
    return static_cast<size_t>((block << kBlockBits) | (bits & ((1u << kBlockBits) - 1)));
  }

  void Grow() {
    std::vector<TSlot> old;
    old.swap(slots_);
    shift_bits_ = old.empty() ? kBlockBits : shift_bits_ + 1;
    slots_.resize(size_t{1} << shift_bits_);
    for (const TSlot& slot : old) {
      if (slot.value == nullptr) continue;
      size_t i = Home(slot.key);
      while (slots_[i].value != nullptr) i = Next(i);
      slots_[i] = slot;
    }
  }

  std::vector<TSlot> slots_;
  size_t count_ = 0;
  int shift_bits_ = 0;
};

}  // namespace kuvo
