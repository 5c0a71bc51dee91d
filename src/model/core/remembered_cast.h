// RememberedCast<Target>(object): dynamic_cast<Target*>(object) whose answer
// is remembered per dynamic type, for casts made once per object of a model
// load. A cast that fails (an interface the class does not have) walks the
// whole class graph every time, and the downcasts of deep hierarchies are
// not much cheaper; the remembered answer costs one table look-up.
//
// What is remembered: for the dynamic type of the object and the place of
// the `Source` part within it, where the `Target` part lies (or that there
// is none). That is fixed by the layout of the complete object, so the
// answer is always the one dynamic_cast gives, also for classes with
// several bases or virtual bases.
//
// Threads: each thread has its own table; no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

namespace kuvo {

namespace remembered_cast_detail {

struct TKey {
  const std::type_info* target;
  const std::type_info* type;
  std::ptrdiff_t source_offset;
  bool operator==(const TKey&) const = default;
};

struct TKeyHash {
  size_t operator()(const TKey& key) const {
    const auto a = reinterpret_cast<uintptr_t>(key.target);
    const auto b = reinterpret_cast<uintptr_t>(key.type);
    return std::hash<uintptr_t>()(a * 31 + b) ^ std::hash<std::ptrdiff_t>()(key.source_offset);
  }
};

// The offset of the target part from the start of the complete object;
// nullopt when the cast fails.
using TTable = std::unordered_map<TKey, std::optional<std::ptrdiff_t>, TKeyHash>;

inline TTable& Table() {
  thread_local TTable table;
  return table;
}

// The last answer of one cast (one Target and Source) on this thread: a
// model load casts object after object of the same class, so most casts
// end here without touching the table.
struct TLastAnswer {
  const std::type_info* type = nullptr;
  std::ptrdiff_t source_offset = 0;
  bool found = false;
  std::ptrdiff_t target_offset = 0;
};

}  // namespace remembered_cast_detail

template <class Target, class Source>
Target* RememberedCast(Source* object) {
  static_assert(std::is_polymorphic_v<Source>, "RememberedCast needs a polymorphic source");
  using TByte = std::conditional_t<std::is_const_v<Source>, const char, char>;
  if (object == nullptr) return nullptr;
  // The complete object: read from the object's own table, no search.
  auto* whole = static_cast<TByte*>(dynamic_cast<std::conditional_t<std::is_const_v<Source>, const void, void>*>(object));
  const std::type_info* type = &typeid(*object);
  const std::ptrdiff_t source_offset = reinterpret_cast<TByte*>(object) - whole;
  thread_local remembered_cast_detail::TLastAnswer last;
  if (last.type != type || last.source_offset != source_offset) {
    const remembered_cast_detail::TKey key{&typeid(Target), type, source_offset};
    remembered_cast_detail::TTable& table = remembered_cast_detail::Table();
    auto it = table.find(key);
    if (it == table.end()) {
      Target* cast = dynamic_cast<Target*>(object);
      std::optional<std::ptrdiff_t> offset;
      if (cast != nullptr) offset = reinterpret_cast<TByte*>(cast) - whole;
      it = table.emplace(key, offset).first;
    }
    last = {type, source_offset, it->second.has_value(), it->second.value_or(0)};
  }
  if (!last.found) return nullptr;
  return reinterpret_cast<Target*>(whole + last.target_offset);
}

}  // namespace kuvo
