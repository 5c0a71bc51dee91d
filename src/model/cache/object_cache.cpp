#include "model/cache/object_cache.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/errors.h"
#include "foundation/number_text.h"
#include "model/cache/observer_center.h"
#include "model/core/application_controller.h"
#include "model/core/documentation_links.h"
#include "model/core/model_factory.h"
#include "model/core/remembered_cast.h"
#include "model/core/sequence.h"
#include "model/params/param_list.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/file_manager.h"

namespace kuvo {

namespace {

constexpr int32_t kUnitGroupTypeId = 600000;

// The texts of the pseudo flows.
constexpr const char* kProductFlowName = "Product";
constexpr const char* kDisassembledFlowName = "Disassembled part";

// The built-in quality indicators: folder type code and id range.
struct TBuiltInIndicators {
  int32_t TypeId;
  int32_t FirstId;
  int32_t LastId;
};
constexpr std::array<TBuiltInIndicators, 5> kBuiltInIndicators{{
    {900001, 1, 4},
    {900002, 5, 8},
    {900003, 9, 11},
    {900004, 12, 15},
    {900005, 16, 18},
}};

// Factor windows of the day and year symbols of the time unit group.
constexpr double kDayFactorLow = 0.041;
constexpr double kDayFactorHigh = 0.042;
constexpr double kYearFactorLow = 0.00011;
constexpr double kYearFactorHigh = 0.00012;

[[noreturn]] void NotYetAvailable(std::string_view operation) {
  throw ENotSupportedException("TObjectCache." + std::string(operation) + " is not available in this build");
}

bool Contains(std::initializer_list<int32_t> ranks, int32_t rank) {
  return std::find(ranks.begin(), ranks.end(), rank) != ranks.end();
}

// A braced GUID text (38 characters beginning with "{") that converts.
bool TryGuidText(std::string_view text, TGUID& guid) {
  return text.size() == 38 && text.front() == '{' && TryStrToGuid(text, guid);
}

bool LockedForCurrentUser(TKuvoObject* object) {
  return TKuvoController::Exists() && !TKuvoController::Instance().CanEdit(object);
}

// The project that stands for none: accepts nothing.
class TNullProject final : public IProject {
 public:
  int32_t GetId() const override { return -1; }
  TGUID GetGuid() const override { return TGUID{}; }
  std::string GetName() const override { return {}; }
  void Save() override {}
  bool IsCurrentProject() const override { return false; }
  bool AddObject(IDataObject* object) override { return false; }
  bool AddObjects(IDataObjectList* list) override { return false; }
  void RemoveObjectByGuid(const TGUID& guid) override {}
  bool GetAutoSave() const override { return false; }
};

}  // namespace

TServiceSlot<IPseudoFlowFactory>& PseudoFlowFactorySlot() {
  static TServiceSlot<IPseudoFlowFactory> slot;
  return slot;
}

bool MayReference(int32_t list_type_id, int32_t rank, bool deep) {
  bool allowed = false;
  switch (list_type_id) {
    case 100000:
    case 600000:
    case 700000:
    case 800000:
    case 900000:
    case 1100000:
    case 1300000:
      allowed = rank == 1;
      break;
    case 200000:
      allowed = Contains({1, 4, 5, 6, 7, 8, 9, 11, 12}, rank);
      break;
    case 300000:
      allowed = Contains({1, 4, 5, 6, 7}, rank);
      break;
    case 400000:
    case 1000000:
      allowed = Contains({1, 6}, rank);
      break;
    case 500000:
      allowed = Contains({1, 3, 7}, rank);
      break;
    case 1200000:
      allowed = Contains({1, 7, 11, 12}, rank);
      break;
    case kManualAllocationTypeId:
      allowed = Contains({6, 7}, rank);
      break;
    case kExtendedAllocationTypeId:
      allowed = Contains({6, 7, 8}, rank);
      break;
    default:
      break;
  }
  if (allowed || !deep) return allowed;
  switch (list_type_id) {
    case 300000:
      return Contains({2, 11, 12}, rank);
    case 400000:
    case 500000:
      return rank == 2;
    case 800000:
      return rank != kStorageRankBalance;
    default:
      return false;
  }
}

// ---------------------------------------------------------------- TObjectCache

TObjectCache::TObjectCache() : null_project_(std::make_unique<TNullProject>()) {
  for (int32_t kind = 1; kind <= kObjectListCount; ++kind)
    lists_[static_cast<size_t>(kind)] = std::make_unique<TKuvoObjectList>();
}

TObjectCache::~TObjectCache() {
  SetClearing(true);
  FreeObjects();
}

IProject* TObjectCache::GetCurrentProject() {
  return current_project_ != nullptr ? current_project_ : null_project_.get();
}

// ---- Lists ----

TKuvoObjectList* TObjectCache::GetObjectList(int32_t type_id) const {
  if (type_id == kExtendedAllocationTypeId) return extended_allocations_.get();
  if (type_id == kManualAllocationTypeId) return manual_allocations_.get();
  const int32_t kind = GetSTypeID(type_id);
  if (kind < 1 || kind > kObjectListCount) return nullptr;
  return lists_[static_cast<size_t>(kind)].get();
}

int32_t TObjectCache::GetObjectCount(int32_t type_id) const {
  const TKuvoObjectList* list = GetObjectList(type_id);
  return list != nullptr ? list->Count() : 0;
}

bool TObjectCache::ContainsObject(const TKuvoObject* object) const {
  if (object == nullptr) return false;
  const TKuvoObjectList* list = GetObjectList(object->GetTypeId());
  return list != nullptr && list->Contains(object);
}

TIteratorInit TObjectCache::IteratorInit() const {
  TIteratorInit init;
  for (int32_t kind = 1; kind <= kObjectListCount; ++kind)
    init.FLists[static_cast<size_t>(kind)] = lists_[static_cast<size_t>(kind)].get();
  return init;
}

void TObjectCache::CreateTempAllocationLists() {
  extended_allocations_ = std::make_unique<TKuvoObjectList>();
  manual_allocations_ = std::make_unique<TKuvoObjectList>();
  temp_allocations_owned_.clear();
}

void TObjectCache::FreeTempAllocationLists() {
  DebugLog("!*! FreeTempAllocLists ");
  extended_allocations_.reset();
  manual_allocations_.reset();
  temp_allocations_owned_.clear();
}

void TObjectCache::ReleaseFillAllocations() {
  if (!extended_allocations_ && !manual_allocations_) return;
  // Who took what over is asked before anything goes: an extended allocation
  // frees the manual allocations it took with it.
  std::vector<TKuvoObject*> unclaimed;
  for (const TKuvoObjectList* list : {manual_allocations_.get(), extended_allocations_.get()}) {
    if (list == nullptr) continue;
    for (TKuvoObject* object : *list) {
      if (object == nullptr || temp_allocations_owned_.count(object) == 0) continue;
      const auto* entry = dynamic_cast<const ITakenOverAllocation*>(object);
      if (entry != nullptr && !entry->IsTakenOver()) unclaimed.push_back(object);
    }
  }
  FreeTempAllocationLists();
  // Nobody holds these: none owns another.
  for (TKuvoObject* object : unclaimed) delete object;
}

void TObjectCache::DiscardReadObject(std::unique_ptr<TKuvoObject> object) {
  if (!object) return;
  if (const auto* holder = dynamic_cast<const IManualAllocationHolder*>(object.get());
      holder != nullptr && manual_allocations_) {
    for (int32_t i = 0; i < holder->GetManualAllocationCount(); ++i) {
      TKuvoObject* manual = holder->GetManualAllocationObject(i);
      if (manual == nullptr) continue;
      manual_allocations_->Remove(manual);
      temp_allocations_owned_.erase(manual);
    }
  }
  object.reset();
}

void TObjectCache::CollectPlanExtendedAllocations(std::vector<TKuvoObject*>& allocations) const {
  // Plans hand theirs over through IPlanExtendedAllocations once they hold process instances.
  for (const TKuvoObject* plan : *lists_[kPlanKind])
    if (const auto* holder = dynamic_cast<const IPlanExtendedAllocations*>(plan))
      holder->CollectExtendedAllocations(allocations);
}

void TObjectCache::AddExtendedAllocation(TKuvoObject* allocation, bool keep_ids) {
  if (allocation == nullptr) return;
  const bool built_here = !extended_allocations_;
  if (built_here) {
    CreateTempAllocationLists();
    std::vector<TKuvoObject*> held;
    CollectPlanExtendedAllocations(held);
    for (TKuvoObject* entry : held)
      if (entry != nullptr && !extended_allocations_->Contains(entry)) extended_allocations_->Add(entry);
    for (int i = extended_allocations_->Count() - 1; i >= 0; --i) {
      TKuvoObject* entry = (*extended_allocations_)[i];
      if (entry->GetId() <= 0) {
        extended_allocations_->Delete(i);
        continue;
      }
      if (const auto* holder = dynamic_cast<const IManualAllocationHolder*>(entry))
        for (int32_t m = 0; m < holder->GetManualAllocationCount(); ++m) {
          TKuvoObject* manual = holder->GetManualAllocationObject(m);
          if (manual != nullptr && manual->GetId() > 0 && !manual_allocations_->Contains(manual))
            manual_allocations_->Add(manual);
        }
    }
  }
  // The lists built for this call own nothing and go again on every path.
  struct TBuiltLists {
    TObjectCache& cache;
    bool built;
    ~TBuiltLists() {
      if (built) cache.FreeTempAllocationLists();
    }
  } built_lists{*this, built_here};

  // The lists key their objects by id: an object is renumbered outside them.
  const auto renumber = [](TKuvoObjectList& list, TKuvoObject& object, int32_t id) {
    const bool listed = list.Remove(&object) >= 0;
    object.SetId(id);
    if (listed) list.Add(&object);
  };
  if (allocation->GetId() <= 0 || !keep_ids)
    renumber(*extended_allocations_, *allocation, AllocationSequence(kExtendedAllocationTypeId)->Next());
  if (!built_here && !extended_allocations_->Contains(allocation)) extended_allocations_->Add(allocation);

  const auto* holder = dynamic_cast<const IManualAllocationHolder*>(allocation);
  if (holder == nullptr) return;
  ISequencePtr manual_ids;
  for (int32_t i = 0; i < holder->GetManualAllocationCount(); ++i) {
    TKuvoObject* manual = holder->GetManualAllocationObject(i);
    if (manual == nullptr || (keep_ids && manual->GetId() > 0)) continue;
    if (!manual_ids) manual_ids = AllocationSequence(kManualAllocationTypeId);
    renumber(*manual_allocations_, *manual, manual_ids->Next());
    if (!manual_allocations_->Contains(manual)) manual_allocations_->Add(manual);
  }
}

std::unique_ptr<IObjectIterator> TObjectCache::GetObjectIterator() {
  return std::make_unique<TIterator>(IteratorInit());
}

// ---- Lookups ----

TKuvoObject* TObjectCache::GetObjectById(int32_t id, int32_t type_id) {
  if (GetSTypeID(type_id) == kFlowKind) {
    if (id == kProductFlowId) return GetProductFlow();
    if (id == kDisassembledFlowId) return GetDisassembledFlow();
  }
  const TKuvoObjectList* list = GetObjectList(type_id);
  return list != nullptr ? list->FindByKey(id) : nullptr;
}

TKuvoObject* TObjectCache::GetObjectByGuid(const TGUID& guid, int32_t type_id) {
  if (IsNullGuid(guid)) return nullptr;
  if (type_id == 0) {
    for (int32_t rank = 1; rank <= kLastStorageRank; ++rank)
      if (TKuvoObject* found = GetObjectByGuid(guid, ObjectListTypeId(rank))) return found;
    if (guid == kProductFlowGuid) return GetProductFlow();
    if (guid == kDisassembledFlowGuid) return GetDisassembledFlow();
    return nullptr;
  }
  if (GetSTypeID(type_id) == kFlowKind) {
    if (guid == kProductFlowGuid) return GetProductFlow();
    if (guid == kDisassembledFlowGuid) return GetDisassembledFlow();
  }
  const TKuvoObjectList* list = GetObjectList(type_id);
  return list != nullptr ? list->FindByGuid(guid) : nullptr;
}

TKuvoObject* TObjectCache::FindNameFrom(const TKuvoObjectList& list, int start, std::string_view text) {
  const std::string folded = FoldCase(text);
  for (int i = std::max(start, 0); i < list.Count(); ++i) {
    TKuvoObject* object = list[i];
    if (object != nullptr && object->GetVisible() && FoldCase(object->GetName()).starts_with(folded)) return object;
  }
  return nullptr;
}

TKuvoObject* TObjectCache::FindObjectByName(std::string_view text, int32_t type_id) {
  const TKuvoObjectList* list = GetObjectList(type_id);
  if (list == nullptr) return nullptr;
  TGUID guid;
  if (TryGuidText(text, guid)) {
    if (TKuvoObject* found = GetObjectByGuid(guid, 0)) {
      return (found->GetVisible() && list->Contains(found)) ? found : nullptr;
    }
  }
  return FindNameFrom(*list, 0, text);
}

TKuvoObject* TObjectCache::FindNextObjectByName(std::string_view text, TKuvoObject* previous) {
  if (previous == nullptr) return FindNameFrom(*lists_[kBalanceKind], 0, text);
  const TKuvoObjectList* list = GetObjectList(previous->GetTypeId());
  if (list == nullptr) return nullptr;
  const int index = list->IndexOf(previous);
  if (index < 0) return nullptr;
  return FindNameFrom(*list, index + 1, text);
}

TKuvoObject* TObjectCache::FindObjectByExactName(std::string_view text, int32_t type_id) {
  TKuvoObject* found = FindObjectByName(text, type_id);
  if (found != nullptr && !SameText(found->GetName(), text)) found = FindNextObjectByExactName(text, found);
  return found;
}

TKuvoObject* TObjectCache::FindNextObjectByExactName(std::string_view text, TKuvoObject* previous) {
  TKuvoObject* found = FindNextObjectByName(text, previous);
  while (found != nullptr && !SameText(found->GetName(), text)) found = FindNextObjectByName(text, found);
  return found;
}

TKuvoObject* TObjectCache::FindObjectByDisplayName(std::string_view text, int32_t type_id) {
  const TKuvoObjectList* list = GetObjectList(type_id);
  if (list == nullptr) return nullptr;
  TGUID guid;
  if (TryGuidText(text, guid)) {
    TKuvoObject* found = list->FindByGuid(guid);
    if (found != nullptr && found->GetVisible()) return found;
  }
  for (TKuvoObject* object : *list)
    if (object != nullptr && object->GetVisible() && SameText(object->GetDisplayNameWithType(), text)) return object;
  return nullptr;
}

TKuvoObject* TObjectCache::FindObjectByDisplayNameInTypes(std::string_view text, const TTypeIdList& type_ids) {
  for (TTypeId type_id : type_ids.Items())
    if (TKuvoObject* found = FindObjectByDisplayName(text, type_id)) return found;
  return nullptr;
}

TKuvoObject* TObjectCache::FindInFolderFrom(const TKuvoObjectList& list, int start, int32_t folder_id, bool visible) {
  for (int i = std::max(start, 0); i < list.Count(); ++i) {
    TKuvoObject* object = list[i];
    if (object != nullptr && object->GetTypeId() == folder_id && object->GetVisible() == visible) return object;
  }
  return nullptr;
}

TKuvoObject* TObjectCache::GetFirstObjectInFolder(int32_t folder_id) {
  const TCacheLock lock = LockCache();
  const TKuvoObjectList* list = GetObjectList(folder_id);
  return list != nullptr ? FindInFolderFrom(*list, 0, folder_id, true) : nullptr;
}

TKuvoObject* TObjectCache::GetNextObjectInFolder(TKuvoObject* previous) {
  if (previous == nullptr) return nullptr;
  const TCacheLock lock = LockCache();
  const TKuvoObjectList* list = GetObjectList(previous->GetTypeId());
  const int index = list != nullptr ? list->IndexOf(previous) : -1;
  return index >= 0 ? FindInFolderFrom(*list, index + 1, previous->GetTypeId(), true) : nullptr;
}

TKuvoObject* TObjectCache::GetFirstHiddenObjectInFolder(int32_t folder_id) {
  const TCacheLock lock = LockCache();
  const TKuvoObjectList* list = GetObjectList(folder_id);
  return list != nullptr ? FindInFolderFrom(*list, 0, folder_id, false) : nullptr;
}

TKuvoObject* TObjectCache::GetNextHiddenObjectInFolder(TKuvoObject* previous) {
  if (previous == nullptr) return nullptr;
  const TCacheLock lock = LockCache();
  const TKuvoObjectList* list = GetObjectList(previous->GetTypeId());
  const int index = list != nullptr ? list->IndexOf(previous) : -1;
  return index >= 0 ? FindInFolderFrom(*list, index + 1, previous->GetTypeId(), false) : nullptr;
}

void TObjectCache::FindRecentObjects(int32_t folder_id, uint8_t count, TKuvoObjectList& list) {
  const TKuvoType* start = FindType(folder_id);
  if (start == nullptr) return;
  const TKuvoObjectList* objects = GetObjectList(start->GetId());
  if (objects != nullptr) {
    for (TKuvoObject* object : *objects) {
      if (object == nullptr || !object->GetVisible()) continue;
      // The object's folder lies in the start folder's tree (a looping
      // parent chain ends where it repeats).
      if (IsTypeInFolder(FindType(object->GetTypeId()), start->GetId())) list.Add(object);
    }
  }
  list.SortBy([](TKuvoObject* a, TKuvoObject* b) {
    if (a->GetLastChangeDateTime() != b->GetLastChangeDateTime())
      return a->GetLastChangeDateTime() > b->GetLastChangeDateTime() ? -1 : 1;
    return a->GetId() > b->GetId() ? -1 : (a->GetId() < b->GetId() ? 1 : 0);
  });
  while (list.Count() > count) list.Delete(list.Count() - 1);
}

// ---- Pseudo flows ----

TKuvoObject* TObjectCache::PseudoFlow(std::unique_ptr<TKuvoObject>& slot, bool product) {
  if (slot) return slot.get();
  if (IsEmpty()) return nullptr;
  std::unique_ptr<TKuvoObject> flow;
  if (IPseudoFlowFactory* factory = PseudoFlowFactorySlot().Get()) {
    flow = product ? factory->CreateProductFlow() : factory->CreateDisassembledFlow();
  } else {
    try {
      flow = TModelFactory::CreateObject(kFlowKind);
    } catch (const EModelClassNotFound&) {
      return nullptr;
    }
  }
  if (!flow) return nullptr;
  flow->SetName(product ? kProductFlowName : kDisassembledFlowName);
  flow->SetId(product ? kProductFlowId : kDisassembledFlowId);
  flow->SetGuid(product ? kProductFlowGuid : kDisassembledFlowGuid);
  flow->SetTypeId(kFlowTypeCode);
  slot = std::move(flow);
  return slot.get();
}

TKuvoObject* TObjectCache::GetProductFlow() { return PseudoFlow(product_flow_, true); }

TKuvoObject* TObjectCache::GetDisassembledFlow() { return PseudoFlow(disassembled_flow_, false); }

TKuvoObject* TObjectCache::GetBuiltInFlow() {
  return lists_[kFlowKind]->FindByGuid(kBuiltInObjects[7].Guid);
}

// ---- Where-used ----

TKuvoObject* TObjectCache::FindReferencing(TKuvoObject* object, TKuvoObject* previous, int32_t options) {
  if (IsClearing() || object == nullptr) return nullptr;
  const bool deep = (options & kWhereUsedDeep) != 0;
  const bool locked_only = (options & kWhereUsedLockedOnly) != 0;
  const bool visible_only = (options & kWhereUsedVisibleOnly) != 0;
  const int32_t object_rank = object->GetStorageRank();
  const int32_t start_rank = previous != nullptr ? std::max(previous->GetStorageRank(), 1) : 1;
  for (int32_t rank = start_rank; rank <= kLastStorageRank; ++rank) {
    const int32_t list_type = ObjectListTypeId(rank);
    const TKuvoObjectList* list = GetObjectList(list_type);
    if (list != nullptr && MayReference(list_type, object_rank, deep)) {
      int begin = 0;
      if (previous != nullptr) {
        const int index = list->IndexOf(previous);
        if (index >= 0) {
          begin = index + 1;
        } else {
          // `previous` has left the list: go on behind its id.
          while (begin < list->Count() && (*list)[begin] != nullptr && (*list)[begin]->GetId() <= previous->GetId())
            ++begin;
        }
      }
      for (int i = begin; i < list->Count(); ++i) {
        TKuvoObject* candidate = (*list)[i];
        if (candidate == nullptr) continue;
        if (locked_only && !LockedForCurrentUser(candidate)) continue;
        if (visible_only && !candidate->GetVisible()) continue;
        // Mode 1 is the model's reference test (property references, owner,
        // formulas, members); `deep` widens the lists that are searched.
        if (candidate->UsesObject(object, 1)) return candidate;
      }
    }
    previous = nullptr;
  }
  return nullptr;
}

TKuvoObject* TObjectCache::FindFirstReferencingObject(TKuvoObject* object, int32_t options) {
  return FindReferencing(object, nullptr, options);
}

TKuvoObject* TObjectCache::FindNextReferencingObject(TKuvoObject* object, TKuvoObject* previous, int32_t options) {
  return FindReferencing(object, previous, options);
}

bool TObjectCache::IsObjectInUse(TKuvoObject* object, bool deep, bool locked_only) {
  if (object == nullptr) return false;
  if (TKuvoController::Exists() && TKuvoController::Instance().GetCurrentUser() == object) return true;
  const int32_t kind = object->GetSTypeId();
  const TGUID guid = object->GetGuid();
  if (kind == kQuantityKind) {
    for (size_t n = 3; n <= 7; ++n)
      if (guid == kBuiltInObjects[n - 1].Guid) return true;
  }
  if (kind == kFlowKind && guid == kBuiltInObjects[7].Guid) return true;
  for (const TBuiltInIndicators& indicators : kBuiltInIndicators)
    if (object->GetTypeId() == indicators.TypeId && object->GetId() >= indicators.FirstId &&
        object->GetId() <= indicators.LastId)
      return true;

  int32_t options = 0;
  if (deep) options |= kWhereUsedDeep;
  if (locked_only) options |= kWhereUsedLockedOnly;
  const auto* reference_flows = dynamic_cast<const IReferenceFlowHolder*>(object);
  for (TKuvoObject* user = FindFirstReferencingObject(object, options); user != nullptr;
       user = FindNextReferencingObject(object, user, options)) {
    const int32_t user_kind = user->GetSTypeId();
    if (user_kind == kProjectKind) continue;
    // A flow that only carries a conversion to the quantity does not keep it.
    if (kind == kQuantityKind && user_kind == kFlowKind && reference_flows != nullptr &&
        !reference_flows->IsReferenceFlow(user))
      continue;
    // A quantity's conversion to a flow does not keep the flow.
    if (kind == kFlowKind && user_kind == kQuantityKind) continue;
    return true;
  }
  return false;
}

bool TObjectCache::IsTypeInUse(IFolder* folder) {
  if (TTypeCache::IsTypeInUse(folder)) return true;
  if (folder == nullptr) return false;
  const int32_t folder_id = folder->GetId();
  const TKuvoObjectList* list = GetObjectList(folder_id);
  if (list == nullptr) return true;
  return std::any_of(list->begin(), list->end(),
                     [folder_id](const TKuvoObject* object) { return object != nullptr && object->GetTypeId() == folder_id; });
}

// ---- Inserting and removing ----

namespace {

void NoInsertList(const TKuvoObject& object) {
  throw EInvalidArgumentException("InsertObject: no object list for type id " + IntToText(object.GetTypeId()));
}

}  // namespace

void TObjectCache::InsertObject(std::unique_ptr<TKuvoObject> object) {
  if (!object) return;
  // Once per object of a load: the span's name is only built for the log.
  const auto span = DebugLogEnabled() ? StartDebugTimeSpan("Insert Object [" + GuidToStr(object->GetGuid()) + "]")
                                      : nullptr;
  if (IsNullGuid(object->GetGuid())) object->NewGuid();
  const TCacheLock lock = LockCache();
  TKuvoObjectList* list = GetObjectList(object->GetTypeId());
  if (list == nullptr) NoInsertList(*object);
  TKuvoObject* raw = object.get();
  if (!list->Contains(raw)) {
    list->Add(raw);
    AdoptInsertedObject(*list, std::move(object));
  } else {
    TakeReadStubs(*raw);
    object.release();
  }
  SetEmpty(false);
}

bool TObjectCache::InsertReadObject(std::unique_ptr<TKuvoObject>& object, bool log) {
  TKuvoObject* raw = object.get();
  const int32_t id = raw->GetId();
  const int32_t type_id = raw->GetTypeId();
  // The two pseudo flows answer for their ids whether or not the list has
  // them; every other id is searched and entered in one go below.
  const bool pseudo_flow = GetSTypeID(type_id) == kFlowKind && (id == kProductFlowId || id == kDisassembledFlowId);
  if (pseudo_flow && GetObjectById(id, type_id) != nullptr) return false;
  const auto span = log ? StartDebugTimeSpan("Insert Object [" + GuidToStr(raw->GetGuid()) + "]") : nullptr;
  const TCacheLock lock = LockCache();
  TKuvoObjectList* list = GetObjectList(type_id);
  if (list == nullptr) NoInsertList(*raw);
  if (pseudo_flow) {
    list->Add(raw);
  } else if (TKuvoObject* held = list->AddUnlessKeyHeld(raw); held != nullptr && held != raw) {
    return false;
  }
  if (IsNullGuid(raw->GetGuid())) raw->NewGuid();
  AdoptInsertedObject(*list, std::move(object));
  SetEmpty(false);
  return true;
}

void TObjectCache::TakeReadStubs(TKuvoObject& object) {
  // The stubs the object made for references it could not resolve live as
  // long as the cache's objects do.
  if (auto* streamed = RememberedCast<TStreamKuvoObject>(&object)) {
    for (auto& stub : streamed->TakeStreamStubs()) stubs_.push_back(std::move(stub));
  }
}

void TObjectCache::AdoptInsertedObject(const TKuvoObjectList& list, std::unique_ptr<TKuvoObject> object) {
  TakeReadStubs(*object);
  TKuvoObject* raw = object.release();
  if (&list == extended_allocations_.get() || &list == manual_allocations_.get()) temp_allocations_owned_.insert(raw);
}

void TObjectCache::RemoveObject(TKuvoObject* object) {
  if (object == nullptr) return;
  // Once per object of a load: the span's name is only built for the log.
  const auto span = DebugLogEnabled() ? StartDebugTimeSpan("Remove Object [" + GuidToStr(object->GetGuid()) + "]")
                                      : nullptr;
  {
    const TCacheLock lock = LockCache();
    TKuvoObjectList* list = GetObjectList(ObjectListTypeId(object->GetStorageRank()));
    if (list == nullptr || list->Remove(object) < 0) return;
    temp_allocations_owned_.erase(object);
  }
  if (TKuvoObserverCenter* center = ControllerObserverCenter())
    center->NotifyTypeDeleted(TObservedObject(object));
}

// ---- Ids ----

int32_t TObjectCache::NextObjectId(int32_t type_id) {
  if (type_id == kExtendedAllocationTypeId || type_id == kManualAllocationTypeId)
    return AllocationSequence(type_id)->Next();
  return GetSequence(TModelFactory::GetModelClass(GetSTypeID(type_id)))->Next();
}

ISequencePtr TObjectCache::AllocationSequence(int32_t list_type_id) {
  // Without a class for the kind GetSequence raises the nil-argument error.
  const TModelClass* model_class = TModelFactory::GetModelClass(list_type_id);
  try {
    return GetSequence(model_class);
  } catch (const ESequenceInvalid&) {
    // None registered yet (no fill ran): one above the ids in use.
  }
  ISequencePtr sequence = NewAllocationSequence(list_type_id);
  RegisterSequence(model_class, sequence);
  return sequence;
}

ISequencePtr TObjectCache::NewAllocationSequence(int32_t list_type_id) {
  const bool extended = list_type_id == kExtendedAllocationTypeId;
  std::vector<int32_t> ids;
  if (const TKuvoObjectList* list = GetObjectList(list_type_id))
    for (const TKuvoObject* object : *list)
      if (object != nullptr) ids.push_back(object->GetId());
  std::vector<TKuvoObject*> held;
  CollectPlanExtendedAllocations(held);
  if (extended_allocations_) held.insert(held.end(), extended_allocations_->begin(), extended_allocations_->end());
  for (const TKuvoObject* allocation : held) {
    if (allocation == nullptr) continue;
    if (extended) {
      ids.push_back(allocation->GetId());
    } else if (const auto* holder = dynamic_cast<const IManualAllocationHolder*>(allocation)) {
      for (int32_t i = 0; i < holder->GetManualAllocationCount(); ++i)
        if (const TKuvoObject* manual = holder->GetManualAllocationObject(i)) ids.push_back(manual->GetId());
    }
  }
  ISequencePtr sequence = NewSequenceAboveIdsInUse(ids);
  if (HasDatabase()) {
    TDatabaseInfoBase& store = *TCacheBase::GetDatabaseInfo();
    if (store.DatabaseExists()) {
      const TKuvoDBTables table = extended ? TKuvoDBTables::zdbtExtAlloc : TKuvoDBTables::zdbtManAlloc;
      sequence = LargerSequence(LargerSequence(CreateHistoryIdSequence(store, table), CreateIdSequence(store, table)),
                                sequence);
    }
  }
  return sequence;
}

void TObjectCache::RegisterIdSequences() {
  for (int32_t kind = 1; kind <= kObjectListCount; ++kind) {
    const TModelClass* model_class = nullptr;
    try {
      model_class = TModelFactory::GetModelClass(kind);
    } catch (const EModelClassNotFound&) {
      continue;
    }
    RegisterSequence(model_class, NewSequenceAboveIdsInUse(*lists_[static_cast<size_t>(kind)]));
  }
  for (int32_t list_type_id : {kManualAllocationTypeId, kExtendedAllocationTypeId})
    if (const TModelClass* model_class = TModelFactory::GetModelClass(list_type_id))
      RegisterSequence(model_class, NewAllocationSequence(list_type_id));
}

void TObjectCache::AssignNextId(TKuvoObject* object) {
  if (object == nullptr) return;
  object->SetId(NextObjectId(ObjectListTypeId(object->GetStorageRank())));
  if (IsNullGuid(object->GetGuid())) object->NewGuid();
}

// ---- Built-in references ----

void TObjectCache::ResolveTimeUnits() {
  time_unit_group_ = GetObjectByGuid(kBuiltInObjects[1].Guid, kUnitGroupTypeId);
  hour_symbol_ = "h";
  day_symbol_ = "days";
  year_symbol_ = "years";
  if (const auto* symbols = dynamic_cast<const IUnitSymbolSource*>(time_unit_group_)) {
    hour_symbol_ = symbols->GetReferenceSymbol();
    std::string day;
    std::string year;
    for (const auto& [symbol, factor] : symbols->GetUnitSymbols()) {
      if (factor > kDayFactorLow && factor < kDayFactorHigh && symbol.size() > day.size()) day = symbol;
      if (factor > kYearFactorLow && factor < kYearFactorHigh && symbol.size() > year.size()) year = symbol;
    }
    day_symbol_ = day;
    year_symbol_ = year;
  }
  built_in_unit_group_ = GetObjectByGuid(kBuiltInObjects[0].Guid, kUnitGroupTypeId);
  cost_quantity_ = GetObjectByGuid(kBuiltInObjects[6].Guid, kQuantityTypeCode);
  built_in_quantity_ = GetObjectByGuid(kBuiltInObjects[5].Guid, kQuantityTypeCode);
}

// ---- Plans ----

void TObjectCache::ClearPlanInstanceCaches() {
  for (TKuvoObject* plan = FindObjectByName("", kPlanKind); plan != nullptr; plan = FindNextObjectByName("", plan))
    if (auto* caches = dynamic_cast<IPlanInstanceCaches*>(plan)) caches->ClearInstanceIOCaches(false);
}

// ---- State ----

void TObjectCache::FreeObjects() {
  for (int32_t rank = kLastStorageRank; rank >= 1; --rank) {
    TKuvoObjectList* list = GetObjectList(ObjectListTypeId(rank));
    if (list != nullptr) {
      // Emptied at once: taking the objects out one by one costs a scan of
      // the list each, which makes clearing a large model quadratic.
      const std::vector<TKuvoObject*> objects(list->begin(), list->end());
      list->Clear();
      for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        try {
          delete *it;
        } catch (...) {
          // One object failing to go must not keep the others alive.
        }
      }
    }
    if (rank == kStorageRankFlow) {
      product_flow_.reset();
      disassembled_flow_.reset();
    }
  }
  // The stubs go after every object that may refer to them.
  stubs_.clear();
  time_unit_group_ = built_in_unit_group_ = cost_quantity_ = built_in_quantity_ = nullptr;
}

void TObjectCache::Clear() {
  SetClearing(true);
  try {
    {
      const TCacheLock lock = LockCache();
      FreeObjects();
    }
    TTypeCache::Clear();
  } catch (...) {
    SetClearing(false);
    throw;
  }
  SetClearing(false);
  current_project_ = nullptr;
  SetEmpty(true);
}

// ---- IObjectManagement ----

std::unique_ptr<TKuvoObject> TObjectCache::CreateDataObject(int32_t type_id) {
  return TModelFactory::CreateObject(type_id);
}

void TObjectCache::DeleteDataObjectByGuid(const TGUID& guid) {
  if (TKuvoObject* object = GetObjectByGuid(guid, 0)) {
    DeleteObject(object);
    return;
  }
  DeleteTypeByGuidDirect(guid);
}

void TObjectCache::RemoveAndFreeByGuid(const TGUID& guid) {
  if (TKuvoObject* object = GetObjectByGuid(guid, 0); object != nullptr && ContainsObject(object)) {
    RemoveObject(object);
    delete object;
    return;
  }
  DeleteTypeByGuidDirect(guid);
}

void TObjectCache::SaveDataObject(IChangeTrackedObj* object, int32_t mode, int32_t flags) {
  const auto span =
      StartDebugTimeSpan("Save DataObject [" + (object != nullptr ? GuidToStr(object->GetGuid()) : std::string()) + "]");
  if (auto* folder = dynamic_cast<TKuvoType*>(object)) {
    SaveType(folder);
    return;
  }
  SaveObject(&RequireKuvoObject(object), mode, flags);
}

void TObjectCache::InsertDataObject(IChangeTrackedObj* object, int32_t mode, int32_t flags) {
  const auto span = StartDebugTimeSpan("Insert DataObject [" +
                                       (object != nullptr ? GuidToStr(object->GetGuid()) : std::string()) + "]");
  if (auto* folder = dynamic_cast<TKuvoType*>(object)) {
    InsertType(std::unique_ptr<IFolder>(folder));
    return;
  }
  auto* model_object = dynamic_cast<TKuvoObject*>(object);
  if (model_object == nullptr) throw EInvalidArgumentException(
        "InsertObject: Only TKuvoObject derives allowed so far... please add implementation in Vx.Model.ObjectCache :D");
  InsertObject(std::unique_ptr<TKuvoObject>(model_object));
}

void TObjectCache::RemoveByGuid(const TGUID& guid) {
  if (TKuvoObject* object = GetObjectByGuid(guid, 0); object != nullptr && ContainsObject(object)) {
    RemoveObject(object);
    return;
  }
  RemoveType(GetTypeByGuid(guid));
}

void TObjectCache::RemoveAndFreeObjectOrTypeByGuid(const TGUID& guid) {
  if (TKuvoObject* object = GetObjectByGuid(guid, 0); object != nullptr && ContainsObject(object)) {
    RemoveObject(object);
    delete object;
    return;
  }
  RemoveType(GetTypeByGuid(guid));
}

// ---- IObjectCacheServices ----

IFolder* TObjectCache::GetCachedFolder(IFolder* folder) {
  return folder != nullptr ? GetTypeById(folder->GetId()) : nullptr;
}

std::string TObjectCache::GetGroupName(const TGUID& group_guid) {
  return HasDatabase() ? GetDatabaseInfo()->GetServerGroupName(group_guid) : std::string();
}

std::shared_ptr<IFileManager> TObjectCache::GetFileManager() {
  return HasDatabase() ? GetDatabaseInfo()->CreateFileManager() : nullptr;
}

// ---- Not yet available ----

void TObjectCache::OpenDatabaseFile(const std::string& file_name) { NotYetAvailable("OpenDatabaseFile"); }

void TObjectCache::FillInBackground(std::function<void()> on_filled) { NotYetAvailable("FillInBackground"); }

// ---- Documentation links ----

void TObjectCache::LoadDocumentationLinks(const std::vector<TKuvoObject*>* objects) {
  if (objects != nullptr && objects->empty()) return;
  // Without an attached database nothing is stored: the links stay unloaded,
  // so that a later save leaves stored rows alone.
  if (!HasDatabase()) return;
  TDatabaseInfoBase& store = *TCacheBase::GetDatabaseInfo();
  const TStoreConnection connection(store);
  // One object: only its rows. Otherwise every row, matched to the objects.
  IDataFieldConstraintPtr constraint;
  if (objects != nullptr && objects->size() == 1 && (*objects)[0] != nullptr) {
    const TKuvoObject& only = *(*objects)[0];
    constraint = CreateEqualsConstraint2(fid::xDoku_xID, only.GetId(), fid::xDoku_xTyp, only.GetSTypeId());
  }
  const IDataSetPtr rows = store.OpenTable(TKuvoDBTables::zdbtDocu, constraint);
  // A store without the table has no links to give.
  if (rows == nullptr) return;
  try {
    ClearDocumentationLinks(objects);
    rows->Open();
    try {
      for (rows->First(); !rows->Eof(); rows->Next()) {
        const int32_t kind = rows->GetAsInteger(fid::xDoku_xTyp);
        const int32_t id = rows->GetAsInteger(fid::xDoku_xID);
        TKuvoObject* owner = nullptr;
        if (objects == nullptr) {
          owner = GetObjectById(id, kind);
        } else {
          for (TKuvoObject* object : *objects)
            if (object != nullptr && object->GetSTypeId() == kind && object->GetId() == id) {
              owner = object;
              break;
            }
        }
        if (owner != nullptr)
          owner->GetDocumentationLinks().AddLoaded(NormalizeDocuPathMacro(rows->GetAsString(fid::xDoku_xDateiname)));
      }
    } catch (...) {
      try {
        rows->Close();
      } catch (const std::exception& error) {
        DebugLogObject(error);
      }
      throw;
    }
    rows->Close();
  } catch (...) {
    store.ReleaseDataSet(rows);
    throw;
  }
  store.ReleaseDataSet(rows);
}

void TObjectCache::LoadDocumentationLinksOfList(TKuvoObjectList* objects) {
  if (objects == nullptr) {
    LoadDocumentationLinks(nullptr);
    return;
  }
  const std::vector<TKuvoObject*> list(objects->begin(), objects->end());
  LoadDocumentationLinks(&list);
}

void TObjectCache::LoadDocumentationLinksOfObject(TKuvoObject* object) {
  if (object == nullptr) {
    LoadDocumentationLinks(nullptr);
    return;
  }
  const std::vector<TKuvoObject*> list{object};
  LoadDocumentationLinks(&list);
}

void TObjectCache::ClearDocumentationLinks(const std::vector<TKuvoObject*>* objects) {
  if (objects != nullptr) {
    for (TKuvoObject* object : *objects)
      if (object != nullptr) object->GetDocumentationLinks().Reset();
    return;
  }
  TIterator iterator(IteratorInit());
  for (IChangeTrackedObj* entry = iterator.First(); entry != nullptr; entry = iterator.Next())
    if (auto* object = dynamic_cast<TKuvoObject*>(entry)) object->GetDocumentationLinks().Reset();
}

void TObjectCache::ClearDocumentationLinksOfList(TKuvoObjectList* objects) {
  if (objects == nullptr) {
    ClearDocumentationLinks(nullptr);
    return;
  }
  const std::vector<TKuvoObject*> list(objects->begin(), objects->end());
  ClearDocumentationLinks(&list);
}

std::string TObjectCache::GetXmlDocumentation(TKuvoObject* object) { NotYetAvailable("GetXmlDocumentation"); }

void TObjectCache::SetXmlDocumentation(TKuvoObject* object, std::string_view text) {
  NotYetAvailable("SetXmlDocumentation");
}

void TObjectCache::StoreXmlDocumentationByGuid(int32_t kind, const TGUID& guid, std::string_view text) {
  NotYetAvailable("StoreXmlDocumentationByGuid");
}

std::string TObjectCache::CollapsePathMacros(std::string_view path) { NotYetAvailable("CollapsePathMacros"); }

std::string TObjectCache::ResolveDocumentationFile(std::string_view link) {
  NotYetAvailable("ResolveDocumentationFile");
}

}  // namespace kuvo
