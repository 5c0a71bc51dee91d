#include "model/core/guid_index.h"

#include <bit>
#include <cassert>

#include "model/core/kuvo_object.h"
#include "model/core/open_addressing.h"

namespace kuvo {

TKuvoObject* TGuidIndex::Find(const TGUID& guid, bool& shared) const {
  shared = false;
  if (count_ == 0) return nullptr;
  const TSlot& slot = slots_[Probe(guid)];
  shared = slot.References > 1;
  return slot.Item;
}

void TGuidIndex::Enter(TKuvoObject* item) {
  assert(item != nullptr && "nil is never entered in a GUID index");
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  const TGUID guid = item->GetGuid();
  TSlot& slot = slots_[Probe(guid)];
  if (slot.Item == nullptr) {
    slot.Guid = guid;
    slot.Item = item;
    ++count_;
  }
  ++slot.References;
}

void TGuidIndex::Leave(TKuvoObject* item, const std::function<TKuvoObject*(const TGUID&)>& another) {
  assert(item != nullptr && "nil is never entered in a GUID index");
  if (count_ == 0) return;
  const size_t at = Probe(item->GetGuid());
  TSlot& slot = slots_[at];
  if (slot.Item == nullptr) return;
  if (--slot.References == 0) {
    Erase(at);
  } else if (slot.Item == item) {
    slot.Item = another(slot.Guid);
    assert(slot.Item != nullptr && "a GUID still held has a member");
  }
}

void TGuidIndex::Clear() {
  slots_.clear();
  count_ = 0;
}

size_t TGuidIndex::Home(const TGUID& guid) const {
  // GUIDs made by counting differ in a few bytes only: mixed by Fibonacci
  // hashing, so that they spread over the whole array.
  const uint64_t hash = static_cast<uint64_t>(TGUIDHash()(guid)) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(hash >> (64 - std::countr_zero(slots_.size())));
}

size_t TGuidIndex::Probe(const TGUID& guid) const {
  size_t i = Home(guid);
  while (slots_[i].Item != nullptr && !(slots_[i].Guid == guid)) i = Next(i);
  return i;
}

void TGuidIndex::Erase(size_t hole) {
  EraseShiftingBack(
      slots_, hole, [](const TSlot& slot) { return slot.Item != nullptr; },
      [this](const TSlot& slot) { return Home(slot.Guid); });
  --count_;
}

void TGuidIndex::Grow() {
  std::vector<TSlot> old;
  old.swap(slots_);
  slots_.resize(old.empty() ? 16 : old.size() * 2);
  for (const TSlot& slot : old) {
    if (slot.Item == nullptr) continue;
    size_t i = Home(slot.Guid);
    while (slots_[i].Item != nullptr) i = Next(i);
    slots_[i] = slot;
  }
}

}  // namespace kuvo
