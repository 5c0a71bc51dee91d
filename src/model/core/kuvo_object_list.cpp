#include "model/core/kuvo_object_list.h"

#include <limits>
#include <string>

#include "foundation/collation.h"
#include "foundation/errors.h"

namespace kuvo {

int TKuvoObjectList::CompareItems(TKuvoObject* left, TKuvoObject* right) const {
  const int32_t a = GetItemKey(left);
  const int32_t b = GetItemKey(right);
  return a < b ? -1 : (a > b ? 1 : 0);
}

int32_t TKuvoObjectList::GetItemKey(TKuvoObject* item) const {
  return item != nullptr ? item->GetId() : std::numeric_limits<int32_t>::min();
}

namespace {

// Below this length a scan costs less than keeping an index.
constexpr int kGuidIndexFrom = 16;

}  // namespace

TKuvoObject* TKuvoObjectList::FindByGuid(const TGUID& guid) const {
  if (Count() < kGuidIndexFrom) return ScanByGuid(guid);
  bool shared = false;
  TKuvoObject* found = GuidIndex().Find(guid, shared);
  // Several references with that GUID: the one nearest the end, which only
  // the positions tell.
  return shared ? ScanByGuid(guid) : found;
}

TKuvoObject* TKuvoObjectList::ScanByGuid(const TGUID& guid) const {
  for (int i = Count() - 1; i >= 0; --i) {
    TKuvoObject* object = At(i);
    if (object != nullptr && object->GetGuid() == guid) return object;
  }
  return nullptr;
}

bool TKuvoObjectList::GuidIndexCurrent() const {
  return guid_index_built_ && guid_index_generation_ == GuidIndexGeneration();
}

void TKuvoObjectList::DropGuidIndex() const {
  guid_index_.Clear();
  guid_index_built_ = false;
}

const TGuidIndex& TKuvoObjectList::GuidIndex() const {
  if (GuidIndexCurrent()) return guid_index_;
  guid_index_.Clear();
  guid_index_generation_ = GuidIndexGeneration();
  for (TKuvoObject* object : *this) {
    if (object == nullptr) continue;
    object->MarkGuidIndexed();
    guid_index_.Enter(object);
  }
  guid_index_built_ = true;
  return guid_index_;
}

void TKuvoObjectList::ItemEntered(TKuvoObject* item) {
  if (item == nullptr || !guid_index_built_) return;
  if (!GuidIndexCurrent()) return DropGuidIndex();
  item->MarkGuidIndexed();
  guid_index_.Enter(item);
}

void TKuvoObjectList::ItemLeft(TKuvoObject* item) {
  if (item == nullptr || !guid_index_built_) return;
  if (!GuidIndexCurrent()) return DropGuidIndex();
  guid_index_.Leave(item, [this](const TGUID& guid) { return ScanByGuid(guid); });
}

void TKuvoObjectList::ItemsCleared() { DropGuidIndex(); }

TKuvoObject* TKuvoObjectList::FindByTypeAndId(int32_t s_type, int32_t id) const {
  for (TKuvoObject* object : *this)
    if (object != nullptr && object->GetSTypeId() == s_type && object->GetId() == id) return object;
  return nullptr;
}

int TKuvoObjectList::IndexOfNameFrom(int start, std::string_view text) const {
  if (text.empty()) return start;
  if (start < 0) throw EArgumentOutOfRangeException("Argument out of range");
  const int count = Count();
  if (start > count) return start;
  const std::string prefix = LowerCaseStr(text);
  for (int i = start; i < count; ++i) {
    TKuvoObject* object = At(i);
    if (object == nullptr) continue;
    if (LowerCaseStr(object->GetName()).starts_with(prefix)) return i;
  }
  return count;
}

std::unique_ptr<IDataObjectEnumerator> TKuvoObjectList::GetEnumerator() {
  return std::make_unique<TDataObjectEnumerator>(*this);
}

IDataObject* TKuvoObjectList::TDataObjectEnumerator::GetCurrent() const {
  if (FIndex < 0 || FIndex >= FList.Count()) return nullptr;
  return FList.GetItem(FIndex);
}

bool TKuvoObjectList::TDataObjectEnumerator::MoveNext() {
  if (FIndex >= FList.Count() - 1) return false;
  ++FIndex;
  return true;
}

}  // namespace kuvo
