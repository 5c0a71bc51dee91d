#include "model/product/pm_lookup.h"

#include <string>
#include <unordered_map>

#include "foundation/stream_fields.h"
#include "model/core/object_cache_interface.h"

namespace kuvo {

namespace {

struct TLookupKey {
  const void* Tag;
  int32_t TypeCode;
  int32_t Id;
  bool operator==(const TLookupKey&) const = default;
};

struct TLookupKeyHash {
  size_t operator()(const TLookupKey& key) const noexcept {
    const auto ids = (static_cast<uint64_t>(static_cast<uint32_t>(key.TypeCode)) << 32) |
                     static_cast<uint32_t>(key.Id);
    return std::hash<uint64_t>()(ids) ^ std::hash<const void*>()(key.Tag);
  }
};

using TLookupMemo = std::unordered_map<TLookupKey, void*, TLookupKeyHash>;

thread_local TLookupMemo* t_memo = nullptr;

}  // namespace

TPMLookupScope::TPMLookupScope() : owner_(t_memo == nullptr) {
  if (owner_) t_memo = new TLookupMemo();
}

TPMLookupScope::~TPMLookupScope() {
  if (!owner_) return;
  delete t_memo;
  t_memo = nullptr;
}

namespace pm_lookup_detail {

void* LookUp(int32_t id, int32_t type_code, const void* tag, void* (*cast)(TKuvoObject*)) {
  if (id <= 0) return nullptr;
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return nullptr;
  if (t_memo == nullptr) return cast(cache->GetObjectById(id, type_code));
  const TLookupKey key{tag, type_code, id};
  if (auto found = t_memo->find(key); found != t_memo->end()) return found->second;
  // A failed class test raises and is not remembered.
  void* object = cast(cache->GetObjectById(id, type_code));
  t_memo->emplace(key, object);
  return object;
}

}  // namespace pm_lookup_detail

void ReadCategoryFields(std::string_view line, size_t& pos, TKuvoGrouping& categories) {
  static const TKuvoGrouping kNone;
  // Into empty levels only the texts that are there need setting.
  const bool empty = categories == kNone;
  std::string scratch;
  for (int level = 1; level <= kGroupingLevels; ++level) {
    const std::string_view text = GetNextFieldView(line, pos, scratch);
    if (!empty || !text.empty()) categories.SetGroup(level, text);
  }
}

}  // namespace kuvo
