// A dynamic_cast whose answer is remembered per dynamic type.
//
// A dynamic_cast through the object model's deep class tree visits the bases
// of the object's type one by one and compares type names for each that is
// not the target; a failed cross-cast visits them all. In loops that run on
// every recalculation that is most of their time. The answer depends only on
// the object's dynamic type: whether the cast succeeds and how far the target
// sub-object lies from the source. CachedCast asks dynamic_cast once per type
// (per thread; a few types at a time) and afterwards adds the remembered
// distance.
//
// Only for a source and a target that the dynamic type reaches without
// virtual inheritance: only then is the distance fixed by the type. Debug
// builds check every answer against dynamic_cast.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace kuvo {

template <class To, class From>
To* CachedCast(From* object) {
  static_assert(std::is_polymorphic_v<From>, "CachedCast needs a polymorphic source");
  static_assert(std::is_const_v<To> || !std::is_const_v<From>, "CachedCast must not cast away const");
  if (object == nullptr) return nullptr;
  struct TEntry {
    const std::type_info* type = nullptr;
    std::ptrdiff_t offset = 0;
    bool castable = false;
  };
  constexpr std::uintptr_t kSlots = 16;
  thread_local TEntry entries[kSlots];
  const std::type_info* type = &typeid(*object);
  TEntry& entry = entries[(reinterpret_cast<std::uintptr_t>(type) >> 3) % kSlots];
  using TByte = std::conditional_t<std::is_const_v<From>, const char, char>;
  auto* bytes = reinterpret_cast<TByte*>(object);
  if (entry.type != type) {
    To* cast = dynamic_cast<To*>(object);
    entry.type = type;
    entry.castable = cast != nullptr;
    entry.offset = cast != nullptr ? reinterpret_cast<const char*>(cast) - reinterpret_cast<const char*>(object) : 0;
  }
  To* result = entry.castable ? reinterpret_cast<To*>(bytes + entry.offset) : nullptr;
  assert(result == dynamic_cast<To*>(object));
  return result;
}

}  // namespace kuvo
