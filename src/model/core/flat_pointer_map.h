// TFlatPointerMap<K, V>: a map from object pointers to small values, kept in
// one open-addressed array (linear probing, deletion by shifting back), so
// that entering an item costs no allocation of its own. Lists enter every
// object of a model load, where a node per entry was a large part of the load.
//
// Contracts: the null pointer is no valid key; references to values stay
// valid only until the next insertion or erasure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/core/open_addressing.h"

namespace kuvo {

template <class K, class V>
class TFlatPointerMap {
 public:
  size_t Size() const { return count_; }
  bool Empty() const { return count_ == 0; }

  // The value under `key`, nullptr when there is none.
  V* Find(const K* key) {
    if (count_ == 0) return nullptr;
    for (size_t i = Home(key);; i = Next(i)) {
      if (slots_[i].key == key) return &slots_[i].value;
      if (slots_[i].key == nullptr) return nullptr;
    }
  }

  // The value under `key`, entered default-constructed when there is none.
  V& operator[](const K* key) {
    if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
    size_t i = Home(key);
    for (; slots_[i].key != nullptr; i = Next(i))
      if (slots_[i].key == key) return slots_[i].value;
    slots_[i].key = key;
    ++count_;
    return slots_[i].value;
  }

  // Takes `key` out; answers whether it was there.
  bool Erase(const K* key) {
    if (count_ == 0) return false;
    size_t hole = Home(key);
    for (; slots_[hole].key != key; hole = Next(hole))
      if (slots_[hole].key == nullptr) return false;
    EraseShiftingBack(
        slots_, hole, [](const TSlot& slot) { return slot.key != nullptr; },
        [this](const TSlot& slot) { return Home(slot.key); });
    --count_;
    return true;
  }

  void Clear() {
    slots_.clear();
    count_ = 0;
  }

 private:
  struct TSlot {
    const K* key = nullptr;
    V value{};
  };

  size_t Next(size_t i) const { return (i + 1) & (slots_.size() - 1); }

  // Fibonacci hashing of the address; the capacity is a power of two.
  size_t Home(const K* key) const {
    const uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(bits >> (64 - shift_bits_));
  }

  void Grow() {
    std::vector<TSlot> old;
    old.swap(slots_);
    shift_bits_ = old.empty() ? 4 : shift_bits_ + 1;
    slots_.resize(size_t{1} << shift_bits_);
    for (TSlot& slot : old) {
      if (slot.key == nullptr) continue;
      size_t i = Home(slot.key);
      while (slots_[i].key != nullptr) i = Next(i);
      slots_[i] = std::move(slot);
    }
  }

  std::vector<TSlot> slots_;
  size_t count_ = 0;
  int shift_bits_ = 0;
};

}  // namespace kuvo
