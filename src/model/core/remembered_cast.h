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
// Threads: each thread has its own table; no lock. Debug builds, in which
// the tests run, check every answer against dynamic_cast.
#pragma once

#include <cassert>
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

// Set when the thread's table has been destroyed: a thread's own objects go
// before the program's static ones, whose destructors may still cast.
inline thread_local bool t_table_gone = false;

struct TTableHolder {
  TTable table;
  ~TTableHolder() { t_table_gone = true; }
};

// The thread's table; nil once it is gone (the casts then ask dynamic_cast).
inline TTable* Table() {
  if (t_table_gone) return nullptr;
  thread_local TTableHolder holder;
  return &holder.table;
}

// The recent answers of one cast (one Target and Source) on this thread,
// one slot per hash of the dynamic type: a model load casts object after
// object of the same class, and a recalculation asks the same few classes
// (instance, plan, product model) in turn, so most casts end here without
// touching the table.
struct TRecentAnswer {
  const std::type_info* type = nullptr;
  std::ptrdiff_t source_offset = 0;
  bool found = false;
  std::ptrdiff_t target_offset = 0;
};

inline constexpr uintptr_t kRecentSlots = 16;

inline size_t RecentSlot(const std::type_info* type) {
  return static_cast<size_t>((reinterpret_cast<uintptr_t>(type) >> 3) % kRecentSlots);
}

// A cast whose type is not among the recent answers: from the table, or
// asked once. Kept out of line so that the recent-answer path stays small
// enough to be inlined where it is called.
template <class Target, class Source, class TByte>
[[gnu::noinline]] void Remember(Source* object, TByte* whole, const std::type_info* type, std::ptrdiff_t source_offset,
                                TRecentAnswer& last) {
  const auto ask = [&]() -> std::optional<std::ptrdiff_t> {
    Target* cast = dynamic_cast<Target*>(object);
    if (cast == nullptr) return std::nullopt;
    return reinterpret_cast<const char*>(cast) - whole;
  };
  std::optional<std::ptrdiff_t> offset;
  if (TTable* table = Table()) {
    const TKey key{&typeid(Target), type, source_offset};
    auto it = table->find(key);
    if (it == table->end()) it = table->emplace(key, ask()).first;
    offset = it->second;
  } else {
    offset = ask();
  }
  last = {type, source_offset, offset.has_value(), offset.value_or(0)};
}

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
  thread_local remembered_cast_detail::TRecentAnswer recent[remembered_cast_detail::kRecentSlots];
  remembered_cast_detail::TRecentAnswer& last = recent[remembered_cast_detail::RecentSlot(type)];
  if (last.type != type || last.source_offset != source_offset) [[unlikely]]
    remembered_cast_detail::Remember<Target>(object, whole, type, source_offset, last);
  Target* answer = last.found ? reinterpret_cast<Target*>(whole + last.target_offset) : nullptr;
  assert(answer == dynamic_cast<Target*>(object));
  return answer;
}

}  // namespace kuvo
