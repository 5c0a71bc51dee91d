#include "model/core/object_cache_interface.h"

#include <algorithm>

#include "foundation/debug_log.h"
#include "foundation/errors.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "model/core/kuvo_object.h"

namespace kuvo {

TServiceSlot<IObjectCache>& ObjectCacheSlot() {
  static TServiceSlot<IObjectCache> slot;
  return slot;
}

IObjectCache* GetObjectCache() { return ObjectCacheSlot().Get(); }

bool IsObjectCacheAssigned() { return GetObjectCache() != nullptr; }

void SetObjectCache(IObjectCache* cache) { ObjectCacheSlot().Register(cache); }

TKuvoObject& RequireKuvoObject(IChangeTrackedObj* object) {
  auto* kuvo_object = dynamic_cast<TKuvoObject*>(object);
  if (kuvo_object == nullptr) throw EInvalidArgumentException("SaveObject: Only TKuvoObject derives allowed");
  return *kuvo_object;
}

TKuvoObject* ChooseAmongNameMatches(std::span<TKuvoObject* const> candidates, std::string_view name) {
  TKuvoObject* chosen = nullptr;
  size_t count = 0;
  for (TKuvoObject* candidate : candidates) {
    if (candidate == nullptr) continue;
    ++count;
    if (chosen == nullptr || candidate->GetId() < chosen->GetId()) chosen = candidate;
  }
  if (count > 1) {
    const std::string line = "Name \"" + std::string(name) + "\" matches " + IntToText(static_cast<int64_t>(count)) +
                             " objects; the one with the lowest id (" + IntToText(chosen->GetId()) + ") was taken.";
    AppendToMessageLog(line);
    DebugLog(line);
  }
  return chosen;
}

// ---- TCopyObjList ----

TCopyObjList::~TCopyObjList() { Clear(); }

int TCopyObjList::IndexOf(const TKuvoTracedObj* object) const {
  auto it = std::find(items_.begin(), items_.end(), object);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

int TCopyObjList::Remove(TKuvoTracedObj* object) {
  const int index = IndexOf(object);
  if (index >= 0) Delete(static_cast<size_t>(index));
  return index;
}

void TCopyObjList::Delete(size_t index) {
  if (index >= items_.size()) throw EArgumentOutOfRangeException("Argument out of range");
  TKuvoTracedObj* object = items_[index];
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  if (IndexOf(object) < 0) Release(object);  // a copy listed twice is freed when its last entry leaves
}

void TCopyObjList::Clear() {
  std::vector<TKuvoTracedObj*> items;
  items.swap(items_);
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
  for (TKuvoTracedObj* object : items) Release(object);
}

void TCopyObjList::Release(TKuvoTracedObj* object) {
  auto* comment = dynamic_cast<IComment*>(object);
  if (comment == nullptr) return;
  try {
    if (comment->IsTemporaryCopy()) delete object;
  } catch (...) {
    // Freeing a temporary copy must not stop the list; the error is dropped.
  }
}

TCopyObjList& GetCopyObjList() {
  static TCopyObjList list;
  return list;
}

}  // namespace kuvo
