#include "model/product/pm_lookup.h"

#include <array>
#include <string>
#include <unordered_map>

#include "foundation/guid.h"
#include "foundation/stream_fields.h"
#include "model/core/object_cache_interface.h"
#include "model/flows/flow.h"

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

// The answers of a read, with the last few looked for in front of them: the
// lines of one part name a handful of objects in turn.
struct TLookupMemo {
  static constexpr size_t kRecent = 4;
  std::unordered_map<TLookupKey, void*, TLookupKeyHash> answers;
  std::array<TLookupKey, kRecent> recent_keys{};
  std::array<void*, kRecent> recent_objects{};
  size_t next_recent = 0;

  void Remember(const TLookupKey& key, void* object) {
    recent_keys[next_recent] = key;
    recent_objects[next_recent] = object;
    next_recent = (next_recent + 1) % kRecent;
  }
};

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
  const TLookupKey key{tag, type_code, id};
  // A recent answer stands while the scope lives (the cache does not change
  // meanwhile). The recent keys start with no tag, which no look-up has.
  if (t_memo != nullptr)
    for (size_t i = 0; i < TLookupMemo::kRecent; ++i)
      if (t_memo->recent_keys[i] == key) return t_memo->recent_objects[i];
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return nullptr;
  if (t_memo == nullptr) return cast(cache->GetObjectById(id, type_code));
  void* object = nullptr;
  if (auto found = t_memo->answers.find(key); found != t_memo->answers.end()) {
    object = found->second;
  } else {
    // A failed class test raises and is not remembered.
    object = cast(cache->GetObjectById(id, type_code));
    t_memo->answers.emplace(key, object);
  }
  t_memo->Remember(key, object);
  return object;
}

}  // namespace pm_lookup_detail

namespace {

// `count` empty fields after `pos`, each right after its separator (",,,," or
// the line's end): moves `pos` as the field readers would and answers true;
// anything else leaves `pos` alone.
bool SkipEmptyFields(std::string_view line, size_t& pos, int count) {
  const size_t len = line.size();
  if (pos == 0 || pos > len || line[pos - 1] != ',') return false;
  size_t next = pos;  // 0-based start of the next field
  for (int i = 0; i < count; ++i) {
    if (next >= len) {
      pos = len + 1;
      return true;
    }
    if (line[next] != ',') return false;
    ++next;
  }
  pos = next;  // the last separator's 1-based position
  return true;
}

}  // namespace

void ReadCategoryFields(std::string_view line, size_t& pos, TKuvoGrouping& categories) {
  static const TKuvoGrouping kNone;
  if (SkipEmptyFields(line, pos, kGroupingLevels)) {
    if (!(categories == kNone)) categories.Clear();
    return;
  }
  // Into empty levels only the texts that are there need setting.
  const bool empty = categories == kNone;
  std::string scratch;
  for (int level = 1; level <= kGroupingLevels; ++level) {
    const std::string_view text = GetNextFieldView(line, pos, scratch);
    if (!empty || !text.empty()) categories.SetGroup(level, text);
  }
}

std::string GuidOrEmpty(const TKuvoObject* object) {
  return object != nullptr ? GuidToStr(object->GetGuid()) : std::string();
}

void AddDependency(TKuvoObject* object, std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                   bool skip_process_links) {
  if (object != nullptr) object->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
}

TQuantity* ReferenceQuantityOf(TFlowBase* flow) {
  auto* typed = dynamic_cast<TFlow*>(flow);
  return typed != nullptr ? typed->GetReferenceQuantity() : nullptr;
}

}  // namespace kuvo
