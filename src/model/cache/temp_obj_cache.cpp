#include "model/cache/temp_obj_cache.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <mutex>
#include <unordered_set>

#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "model/cache/cache_base.h"
#include "model/cache/obj_cache.h"
#include "model/cache/plan_instance_caches.h"
#include "model/cache/plan_services.h"
#include "model/core/application_controller.h"
#include "model/core/change_report.h"
#include "model/core/model_factory.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/core/owned_object.h"
#include "model/core/remembered_cast.h"
#include "model/params/param_list.h"
#include "model/params/parametrized_object.h"

namespace kuvo {

namespace {

// Built-in folder 1: where flows made from scratch by name go.
constexpr TGUID kBuiltInFolderGuid{0xD86BDA21, 0xCF21, 0x4E45, {0xA7, 0xD0, 0x99, 0x43, 0x04, 0x2F, 0x73, 0x63}};

ICachePlan* AsPlan(TKuvoRootObject* object) { return RememberedCast<ICachePlan>(object); }
ICacheProcessInstance* AsInstance(TKuvoRootObject* object) { return RememberedCast<ICacheProcessInstance>(object); }

std::unique_ptr<TKuvoObjectList> NewCopyList() {
  auto list = std::make_unique<TKuvoObjectList>();
  list->SetSorted(true);
  return list;
}

// The referenced plan of an instance when it is a plan; nil otherwise.
TKuvoObject* ReferencedPlan(ICacheProcessInstance& instance) {
  TKuvoObject* plan = instance.GetReferencedPlan();
  return AsPlan(plan) != nullptr ? plan : nullptr;
}

TTempObjCache* g_temp_obj_cache = nullptr;
std::atomic<int64_t> g_sub_plan_instances{0};

// Per plan the instances that stand for it; `entries` counts them all.
struct TSubPlanIndex {
  std::mutex mutex;
  std::unordered_map<const TKuvoObject*, std::unordered_set<TKuvoRootObject*>> users;
  int64_t entries = 0;
};

TSubPlanIndex& SubPlanIndex() {
  // Never destroyed: instances of plans that live until the program ends
  // leave it from their destructors.
  static auto* index = new TSubPlanIndex();
  return *index;
}

// The plans from which a kept plan can be reached through sub-plan
// instances (the kept plans among them), and per such plan its instances
// over one of them, in plan order.
struct TKeptReach {
  std::unordered_set<const TKuvoObject*> reaching;
  std::unordered_map<const TKuvoObject*, std::vector<std::pair<ICacheProcessInstance*, const TKuvoObject*>>> users;
};

// From the kept plans upward, through the users index: first every plan that
// holds an instance noted over a plan found so far (the index only proposes
// them), then, from the instance lists of those plans alone, which of them
// really reach a kept plan. Costs the kept plans and the plans above them,
// not the model.
TKeptReach FindPlansReachingKept(const TKuvoObjectList& kept) {
  std::unordered_set<const TKuvoObject*> candidates;
  std::vector<TKuvoObject*> found;
  std::vector<TKuvoObject*> work;
  for (int i = 0; i < kept.Count(); ++i) {
    TKuvoObject* plan = kept.GetItem(i);
    if (AsPlan(plan) != nullptr && candidates.insert(plan).second) {
      found.push_back(plan);
      work.push_back(plan);
    }
  }
  while (!work.empty()) {
    TKuvoObject* plan = work.back();
    work.pop_back();
    for (TKuvoRootObject* user : SubPlanUsersOf(plan)) {
      ICacheProcessInstance* instance = AsInstance(user);
      if (instance == nullptr || instance->GetReferencedPlan() != plan) continue;
      TKuvoObject* owner = instance->GetOwnerPlan();
      if (owner != nullptr && AsPlan(owner) != nullptr && candidates.insert(owner).second) {
        found.push_back(owner);
        work.push_back(owner);
      }
    }
  }
  TKeptReach reach;
  std::unordered_map<const TKuvoObject*, std::vector<const TKuvoObject*>> owners_of;
  for (TKuvoObject* owner : found) {
    ICachePlan* face = AsPlan(owner);
    for (int32_t i = 0; i < face->GetProcessInstanceCount(); ++i) {
      ICacheProcessInstance* instance = AsInstance(face->GetProcessInstance(i));
      const TKuvoObject* sub_plan = instance != nullptr ? ReferencedPlan(*instance) : nullptr;
      if (sub_plan == nullptr || candidates.count(sub_plan) == 0) continue;
      reach.users[owner].emplace_back(instance, sub_plan);
      owners_of[sub_plan].push_back(owner);
    }
  }
  std::vector<const TKuvoObject*> pending;
  for (int i = 0; i < kept.Count(); ++i) {
    TKuvoObject* plan = kept.GetItem(i);
    if (AsPlan(plan) != nullptr && reach.reaching.insert(plan).second) pending.push_back(plan);
  }
  while (!pending.empty()) {
    const TKuvoObject* plan = pending.back();
    pending.pop_back();
    const auto owners = owners_of.find(plan);
    if (owners == owners_of.end()) continue;
    for (const TKuvoObject* owner : owners->second)
      if (reach.reaching.insert(owner).second) pending.push_back(owner);
  }
  return reach;
}

// Installs a cache as the process-wide one for a scope.
class TProcessWideCacheScope {
 public:
  explicit TProcessWideCacheScope(IObjectCache* cache) : previous_(GetObjectCache()) {
    if (cache != nullptr && cache != previous_) {
      SetObjectCache(cache);
      swapped_ = true;
    }
  }
  ~TProcessWideCacheScope() {
    if (swapped_) SetObjectCache(previous_);
  }
  TProcessWideCacheScope(const TProcessWideCacheScope&) = delete;
  TProcessWideCacheScope& operator=(const TProcessWideCacheScope&) = delete;

 private:
  IObjectCache* previous_;
  bool swapped_ = false;
};

}  // namespace

// ---------------------------------------------------------------- EBrokenFlowException

EBrokenFlowException::EBrokenFlowException(std::string_view flow_text, std::string_view plan_text)
    : Exception("Equation system not solvable!\r\nPlan: " + std::string(plan_text) + "\r\nFlow\"" +
                std::string(flow_text) + "\" is broken."),
      flow_text_(flow_text),
      plan_text_(plan_text) {}

// ---------------------------------------------------------------- life cycle

TTempObjCache::TTempObjCache(IObjectCache* cache, bool owns_cache)
    : cache_(cache),
      owns_cache_(owns_cache),
      product_models_(NewCopyList()),
      plans_(NewCopyList()),
      processes_(NewCopyList()),
      flows_(NewCopyList()) {}

TTempObjCache::~TTempObjCache() {
  if (g_temp_obj_cache == this) g_temp_obj_cache = nullptr;
  try {
    Clear();
  } catch (const std::exception& error) {
    DebugLogObject(error);
  }
  kept_plans_.reset();
  if (owns_cache_ && cache_ != nullptr) {
    auto* component = dynamic_cast<TComponent*>(cache_);
    assert(component != nullptr);  // an owned object cache must be a component
    cache_ = nullptr;
    delete component;
  }
}

IObjectCache* TTempObjCache::GetObjectCacheOf() const { return cache_ != nullptr ? cache_ : GetObjectCache(); }

void TTempObjCache::FreeCopy(TKuvoObject* copy) { delete copy; }

void TTempObjCache::Clear() {
  IObjectCache* cache = GetObjectCacheOf();
  const TProcessWideCacheScope scope(cache);
  auto* base = dynamic_cast<TCacheBase*>(cache);
  const bool was_clearing = base != nullptr && base->IsClearing();
  if (base != nullptr) base->SetClearing(true);
  struct TResetClearing {
    TCacheBase* base;
    bool value;
    ~TResetClearing() {
      if (base != nullptr) base->SetClearing(value);
    }
  } reset{base, was_clearing};
  // Product models point at copies (flows, module chains' parametrised
  // modules and built plans): they let go of them before the copies go.
  // They ask for this cache while doing so, also when it is being released
  // and no longer installed.
  if (auto* object_cache = dynamic_cast<TObjectCache*>(cache)) {
    if (const TKuvoObjectList* models = object_cache->GetObjectList(Ord(TObjectType::ProductModel) * kTypeIdFactor)) {
      struct TInstalled {
        TTempObjCache* saved = g_temp_obj_cache;
        ~TInstalled() { g_temp_obj_cache = saved; }
      } installed;
      g_temp_obj_cache = this;
      for (int i = 0; i < models->Count(); ++i)
        if (auto* model = dynamic_cast<ICacheProductModel*>(models->GetItem(i))) model->DetachTempCopies();
    }
  }
  // A plan copy being freed does not count down the plans its instances
  // use (they may be gone already): every plan copy lets go of them first,
  // while all of them still live, so that the cached plans among them end
  // with the use counts they had before the copies were made.
  for (int i = 0; i < plans_->Count(); ++i)
    if (ICachePlan* plan = AsPlan(plans_->GetItem(i))) plan->ReleaseSubPlans();
  shelf_keys_.clear();
  shelf_.clear();
  for (TKuvoObjectList* list : {product_models_.get(), plans_.get(), processes_.get(), flows_.get()}) {
    // Copies may point to each other (a plan copy's instance to a process
    // copy); the list is emptied first so that no destructor sees a freed
    // neighbour through it.
    std::vector<TKuvoObject*> copies;
    copies.reserve(static_cast<size_t>(list->Count()));
    for (int i = 0; i < list->Count(); ++i) copies.push_back(list->GetItem(i));
    list->Clear();
    for (TKuvoObject* copy : copies) FreeCopy(copy);
  }
}

// ---------------------------------------------------------------- shelved plans

void TTempObjCache::ShelvePlan(const std::string& key, const void* owner, std::unique_ptr<TKuvoObject> plan) {
  if (plan == nullptr) return;
  assert(!Contains(plan.get()));  // a shelved plan stands in no copy list
  if (auto earlier = shelf_keys_.find(owner); earlier != shelf_keys_.end() && earlier->second != key) {
    if (auto entry = shelf_.find(earlier->second); entry != shelf_.end() && entry->second.owner == owner)
      shelf_.erase(entry);
  }
  TShelved& entry = shelf_[key];
  if (entry.owner != nullptr && entry.owner != owner) shelf_keys_.erase(entry.owner);
  entry.owner = owner;
  entry.plan = std::move(plan);
  shelf_keys_[owner] = key;
}

std::unique_ptr<TKuvoObject> TTempObjCache::TakeShelvedPlan(const std::string& key) {
  auto entry = shelf_.find(key);
  if (entry == shelf_.end()) return nullptr;
  std::unique_ptr<TKuvoObject> plan = std::move(entry->second.plan);
  if (auto owner = shelf_keys_.find(entry->second.owner); owner != shelf_keys_.end() && owner->second == key)
    shelf_keys_.erase(owner);
  shelf_.erase(entry);
  return plan;
}

// ---------------------------------------------------------------- modes

void TTempObjCache::SetActive(bool on) {
  if (on && !active_) {
    if (kept_plans_ != nullptr)
      kept_plans_->Clear();
    else
      kept_plans_ = NewCopyList();
  } else if (!on && active_ && kept_plans_ != nullptr) {
    if (kept_plans_->Count() > 0) ReleaseKeptPlans();
    kept_plans_.reset();
    keep_plans_ = false;
  }
  active_ = on;
}

void TTempObjCache::SetSuspended(bool on) {
  if (on) {
    if (!suspended_) saved_active_ = active_;
    if (!active_) return;
    active_ = false;
    suspended_ = true;
  } else if (suspended_) {
    active_ = saved_active_;
    suspended_ = false;
  }
}

void TTempObjCache::SetKeepPlans(bool on) {
  if (on == keep_plans_) return;
  keep_plans_ = on;
  if (kept_plans_ != nullptr) kept_plans_->Clear();
}

void TTempObjCache::ClearKeptPlans() {
  if (kept_plans_ != nullptr) kept_plans_->Clear();
}

void TTempObjCache::ForgetKeptPlan(TKuvoObject* plan) {
  if (kept_plans_ != nullptr && plan != nullptr) kept_plans_->Remove(plan);
}

void TTempObjCache::AddKept(TKuvoObject* plan) {
  if (kept_plans_ != nullptr && !kept_plans_->Contains(plan)) kept_plans_->Add(plan);
}

void TTempObjCache::KeepPlanOf(TKuvoRootObject* object) {
  if (!active_ || !keep_plans_ || object == nullptr) return;
  if (ICacheProcessInstance* instance = AsInstance(object)) {
    KeepPlanOf(*instance);
    return;
  }
  if (AsPlan(object) != nullptr) AddKept(static_cast<TKuvoObject*>(object));
}

void TTempObjCache::KeepPlanOf(ICacheProcessInstance& instance) {
  if (!active_ || !keep_plans_) return;
  instance.ClearIOCache();
  TKuvoObject* plan = instance.GetOwnerPlan();
  if (AsPlan(plan) != nullptr) AddKept(plan);
}

void NoteSubPlanInstance(int delta) { g_sub_plan_instances.fetch_add(delta, std::memory_order_relaxed); }

int64_t SubPlanInstanceCount() { return g_sub_plan_instances.load(std::memory_order_relaxed); }

void NoteSubPlanUse(TKuvoRootObject* instance, const TKuvoObject* old_plan, const TKuvoObject* new_plan) {
  if (instance == nullptr || old_plan == new_plan) return;
  TSubPlanIndex& index = SubPlanIndex();
  const std::lock_guard<std::mutex> lock(index.mutex);
  if (old_plan != nullptr) {
    const auto users = index.users.find(old_plan);
    if (users != index.users.end() && users->second.erase(instance) > 0) {
      --index.entries;
      if (users->second.empty()) index.users.erase(users);
    }
  }
  if (new_plan != nullptr && index.users[new_plan].insert(instance).second) ++index.entries;
  // Counted under the lock, so that a complete index matches the count.
  if ((old_plan != nullptr) != (new_plan != nullptr)) NoteSubPlanInstance(new_plan != nullptr ? 1 : -1);
}

std::vector<TKuvoRootObject*> SubPlanUsersOf(const TKuvoObject* plan) {
  TSubPlanIndex& index = SubPlanIndex();
  const std::lock_guard<std::mutex> lock(index.mutex);
  const auto users = index.users.find(plan);
  if (users == index.users.end()) return {};
  return {users->second.begin(), users->second.end()};
}

bool IsSubPlanIndexComplete() {
  TSubPlanIndex& index = SubPlanIndex();
  const std::lock_guard<std::mutex> lock(index.mutex);
  return index.entries == SubPlanInstanceCount();
}

bool TTempObjCache::UsesIndex() const { return users_indexed_ && IsSubPlanIndexComplete(); }

void TTempObjCache::ReleaseKeptPlans() {
  if (!active_ || !keep_plans_ || kept_plans_ == nullptr || kept_plans_->Count() == 0) return;
  // Without sub-plan instances no plan uses a kept one: nothing to propagate.
  if (SubPlanInstanceCount() <= 0) {
    kept_plans_->Clear();
    return;
  }
  if (UsesIndex()) {
    if (!KeptPlansHaveUsers()) {
      kept_plans_->Clear();
      return;
    }
    THeldInstances held;
    for (int position = 0; position < kept_plans_->Count(); ++position)
      PropagateKeptIndexed(kept_plans_->GetItem(position), position, held);
    kept_plans_->Clear();
    return;
  }
  const TPlanUsers users = CollectPlanUsers();
  for (int position = 0; position < kept_plans_->Count(); ++position)
    PropagateKept(kept_plans_->GetItem(position), position, users);
  kept_plans_->Clear();
}

const TKuvoObjectList* TTempObjCache::CachedPlans() const {
  auto* object_cache = dynamic_cast<TObjectCache*>(GetObjectCacheOf());
  return object_cache != nullptr ? object_cache->GetObjectList(kPlanTypeCode) : nullptr;
}

bool TTempObjCache::JoinKept(TKuvoObject* plan, int& position) {
  if (kept_plans_->Contains(plan)) return false;
  kept_plans_->Add(plan);
  if (kept_plans_->IndexOf(plan) > position) return false;
  // The release would not reach it any more: it is propagated at once.
  ++position;
  return true;
}

TTempObjCache::TUsersInOrder TTempObjCache::UsersInReleaseOrder(const TKuvoObject* changed, THeldInstances& held) const {
  // The order of the whole walk: the copies in list order, then the cached
  // plans in list order; a plan in both lists is visited in both. An
  // instance counts only when its plan holds it, as in the walk over the
  // plans' instance lists; each plan's list is looked at once per release.
  const TKuvoObjectList* cached = CachedPlans();
  std::unordered_map<const TKuvoObject*, std::vector<ICacheProcessInstance*>> by_owner;
  std::vector<std::pair<std::pair<int, int>, TKuvoObject*>> positions;
  for (TKuvoRootObject* user : SubPlanUsersOf(changed)) {
    ICacheProcessInstance* instance = AsInstance(user);
    if (instance == nullptr || instance->GetReferencedPlan() != changed) continue;
    TKuvoObject* owner = instance->GetOwnerPlan();
    ICachePlan* face = owner != nullptr ? AsPlan(owner) : nullptr;
    if (face == nullptr) continue;
    auto [list, fresh] = held.try_emplace(owner);
    if (fresh)
      for (int32_t i = 0; i < face->GetProcessInstanceCount(); ++i) list->second.insert(face->GetProcessInstance(i));
    if (list->second.count(user) == 0) continue;
    auto [users, first] = by_owner.try_emplace(owner);
    users->second.push_back(instance);
    if (!first) continue;
    if (const int at = plans_->IndexOf(owner); at >= 0) positions.push_back({{0, at}, owner});
    if (cached == nullptr) continue;
    if (const int at = cached->IndexOf(owner); at >= 0) positions.push_back({{1, at}, owner});
  }
  std::sort(positions.begin(), positions.end(),
            [](const auto& left, const auto& right) { return left.first < right.first; });
  TUsersInOrder users;
  users.reserve(positions.size());
  for (const auto& position : positions) users.emplace_back(position.second, by_owner[position.second]);
  return users;
}

void TTempObjCache::PropagateKeptIndexed(TKuvoObject* changed, int& position, THeldInstances& held) {
  for (const auto& [plan, instances] : UsersInReleaseOrder(changed, held)) {
    // Clearing one instance's cache leaves the others' alone: the order
    // among a plan's instances does not matter.
    bool affected = false;
    for (ICacheProcessInstance* instance : instances)
      if (instance->RefreshIOCache()) affected = true;
    if (affected && JoinKept(plan, position)) PropagateKeptIndexed(plan, position, held);
  }
}

TTempObjCache::TPlanUsers TTempObjCache::CollectPlanUsers() const {
  std::vector<TKuvoObject*> candidates;
  for (int i = 0; i < plans_->Count(); ++i) candidates.push_back(plans_->GetItem(i));
  if (const TKuvoObjectList* cached = CachedPlans())
    for (int i = 0; i < cached->Count(); ++i) candidates.push_back(cached->GetItem(i));
  // One walk over the instances of every plan instead of one per kept plan.
  TPlanUsers users;
  for (TKuvoObject* plan : candidates) {
    ICachePlan* face = AsPlan(plan);
    if (face == nullptr) continue;
    for (int32_t i = 0; i < face->GetProcessInstanceCount(); ++i) {
      ICacheProcessInstance* instance = AsInstance(face->GetProcessInstance(i));
      TKuvoObject* referenced = instance != nullptr ? instance->GetReferencedPlan() : nullptr;
      if (referenced != nullptr) users[referenced].emplace_back(plan, instance);
    }
  }
  return users;
}

void TTempObjCache::PropagateKept(TKuvoObject* changed, int& position, const TPlanUsers& users) {
  const auto found = users.find(changed);
  if (found == users.end()) return;
  const auto& entries = found->second;
  for (size_t first = 0; first < entries.size();) {
    TKuvoObject* plan = entries[first].first;
    bool affected = false;
    size_t next = first;
    for (; next < entries.size() && entries[next].first == plan; ++next) {
      ICacheProcessInstance* instance = entries[next].second;
      if (instance->GetReferencedPlan() == changed && instance->RefreshIOCache()) affected = true;
    }
    first = next;
    if (affected && JoinKept(plan, position)) PropagateKept(plan, position, users);
  }
}

bool TTempObjCache::IsFreeOfTempPlans(TKuvoRootObject* object) {
  if (!active_ || !keep_plans_ || kept_plans_ == nullptr || kept_plans_->Count() == 0) return true;
  // A product model's walk passes every part, whatever changed; a plan's or
  // an instance's walk costs its own tree, which the calculation that asks
  // goes through anyway, while the kept plans may have many users elsewhere.
  if (auto* model = RememberedCast<ICacheProductModel>(object);
      model != nullptr && model->CanTellDirectPlans() && UsesIndex())
    return IsModelFreeOfTempPlans(*model);
  return IsFreeOfTempPlansWalk(object);
}

bool TTempObjCache::KeptPlansHaveUsers() const {
  if (SubPlanInstanceCount() <= 0) return false;
  for (int i = 0; i < kept_plans_->Count(); ++i) {
    TKuvoObject* plan = kept_plans_->GetItem(i);
    if (AsPlan(plan) != nullptr && !SubPlanUsersOf(plan).empty()) return true;
  }
  return false;
}

bool TTempObjCache::IsModelFreeOfTempPlans(const ICacheProductModel& model) {
  // Turned round: not "which plans does the model reach" but "which plans
  // reach a kept one, and does the model use one of those directly". The
  // answer and the caches cleared are those of the whole walk: an instance
  // over a plan that reaches a kept one is cleared when the walk passes it,
  // that is when the model reaches the plan holding it.
  // The usual renewal after a change in one chain keeps only plans no
  // instance stands for: nothing above them can reach them and no cache is
  // cleared, so the answer is whether the model uses one of them itself.
  if (!KeptPlansHaveUsers()) {
    for (int i = 0; i < kept_plans_->Count(); ++i) {
      TKuvoObject* plan = kept_plans_->GetItem(i);
      if (AsPlan(plan) != nullptr && model.DirectlyUsesPlan(plan)) return false;
    }
    return true;
  }
  const TKeptReach reach = FindPlansReachingKept(*kept_plans_);
  const auto reaches_kept = [&](const TKuvoObject* plan) { return reach.reaching.count(plan) > 0; };
  std::vector<const TKuvoObject*> roots;
  for (const TKuvoObject* plan : reach.reaching)
    if (model.DirectlyUsesPlan(plan)) roots.push_back(plan);
  if (roots.empty()) return true;
  std::unordered_set<const TKuvoObject*> visited(roots.begin(), roots.end());
  while (!roots.empty()) {
    const TKuvoObject* plan = roots.back();
    roots.pop_back();
    const auto users = reach.users.find(plan);
    if (users == reach.users.end()) continue;
    for (const auto& [instance, sub_plan] : users->second) {
      if (!reaches_kept(sub_plan)) continue;
      instance->ClearIOCache();
      if (visited.insert(sub_plan).second) roots.push_back(sub_plan);
    }
  }
  return false;
}

bool TTempObjCache::IsFreeOfTempPlansWalk(TKuvoRootObject* object) {
  if (object == nullptr) return true;
  if (ICacheProcessInstance* instance = AsInstance(object)) {
    TKuvoObject* plan = ReferencedPlan(*instance);
    if (plan == nullptr) return true;
    const bool free = IsFreeOfTempPlansWalk(plan);
    if (!free) instance->ClearIOCache();
    return free;
  }
  if (ICachePlan* plan = AsPlan(object)) {
    bool free = !kept_plans_->Contains(static_cast<TKuvoObject*>(object));
    // Only instances over a sub-plan can lead to a kept plan or have their
    // cache cleared here; while there are none the instances are skipped.
    if (SubPlanInstanceCount() <= 0) return free;
    // Every instance is visited: the walk clears the caches it passes.
    for (int32_t i = 0; i < plan->GetProcessInstanceCount(); ++i)
      free = IsFreeOfTempPlansWalk(plan->GetProcessInstance(i)) && free;
    return free;
  }
  if (auto* model = RememberedCast<ICacheProductModel>(object)) {
    return model->IsFreeOfPlans(
        [](void* context, TKuvoObject* plan) {
          return static_cast<TTempObjCache*>(context)->IsFreeOfTempPlansWalk(plan);
        },
        this);
  }
  return true;
}

// ---------------------------------------------------------------- recalculation

void TTempObjCache::RecalculatePlanInstances(TKuvoObject* plan_object) {
  ICachePlan* plan = AsPlan(plan_object);
  if (plan == nullptr) return;
  for (int32_t i = 0; i < plan->GetProcessInstanceCount(); ++i) {
    TKuvoRootObject* element = plan->GetProcessInstance(i);
    ICacheProcessInstance* instance = AsInstance(element);
    if (instance == nullptr) continue;
    if (ReferencedPlan(*instance) != nullptr)
      Recalculate(element);
    else
      instance->EvaluateInstanceParameters();
  }
  plan->Calculate();
}

void TTempObjCache::Recalculate(TKuvoRootObject* object) {
  if (object == nullptr) return;
  if (ICacheProcessInstance* instance = AsInstance(object)) {
    instance->EvaluateInstanceParameters();
    if (TKuvoObject* plan = ReferencedPlan(*instance)) RecalculatePlanInstances(plan);
    instance->ClearIOCache();
    return;
  }
  if (AsPlan(object) != nullptr) {
    if (auto* parametrized = RememberedCast<TParametrizedKuvoObject>(object)) parametrized->EvaluateParameters();
    RecalculatePlanInstances(static_cast<TKuvoObject*>(object));
    return;
  }
  if (auto* model = RememberedCast<ICacheProductModel>(object)) {
    TKuvoObject* disassembly = model->GetDisassemblyPlan();
    for (int32_t i = 0; i < model->GetStructureChildCount(); ++i) {
      TKuvoRootObject* child = model->GetStructureChild(i);
      if (child == nullptr) continue;
      if (AsPlan(child) != nullptr) {
        if (child != disassembly) Recalculate(child);
      } else {
        WalkStructure(child);
      }
    }
    if (active_) model->AttachTempCopies();
    if (disassembly != nullptr) {
      model->UpdateDisassembly();
      Recalculate(disassembly);
    }
    return;
  }
  auto* object_model = RememberedCast<TKuvoObject>(object);
  if (object_model != nullptr && object_model->GetSTypeId() == Ord(TObjectType::Process)) {
    if (auto* parametrized = RememberedCast<TParametrizedKuvoObject>(object)) parametrized->EvaluateParameters();
  }
}

void TTempObjCache::WalkStructure(TKuvoRootObject* node) {
  auto* structure = RememberedCast<ICacheStructureNode>(node);
  if (structure == nullptr) return;
  for (int32_t i = 0; i < structure->GetStructureChildCount(); ++i) {
    TKuvoRootObject* child = structure->GetStructureChild(i);
    if (child == nullptr) continue;
    if (RememberedCast<TKuvoObject>(child) != nullptr || AsInstance(child) != nullptr)
      Recalculate(child);
    else
      WalkStructure(child);
  }
}

// ---------------------------------------------------------------- sub-plan copies

void TTempObjCache::RedirectPlanInstance(TKuvoRootObject* element, bool build_io) {
  ICacheProcessInstance* instance = AsInstance(element);
  if (instance == nullptr) return;
  TKuvoObject* p = ReferencedPlan(*instance);
  if (p == nullptr) return;
  ICachePlan* p_face = AsPlan(p);
  const auto deviates = [&] { return instance->HasDeviatingParameters() || instance->SubPlanFlowSpecsChanged(); };

  if (deviates()) {
    const bool handled =
        std::find(PreparedInstances.begin(), PreparedInstances.end(), element) != PreparedInstances.end();
    bool found = handled;
    if (!handled) {
      IObjectCache* cache = GetObjectCacheOf();
      TKuvoObject* c = cache != nullptr ? cache->GetObjectById(p->GetId(), kPlanTypeCode) : nullptr;
      ICachePlan* c_face = AsPlan(c);
      if (c_face != nullptr && c != p && !p_face->IsPrivateCopy() && !c_face->IsPrivateCopy()) {
        instance->SwitchToPlan(c);
        found = !deviates();
      }
    }
    if (!found) {
      for (int i = FindIdPosition(p->GetId(), plans_.get()); i >= 0 && i < plans_->Count() && !p_face->IsPrivateCopy();
           ++i) {
        TKuvoObject* t = plans_->GetItem(i);
        ICachePlan* t_face = AsPlan(t);
        if (t->GetId() != p->GetId() || t_face == nullptr || t_face->IsPrivateCopy()) break;
        instance->SwitchToPlan(t);
        if (!deviates()) {
          found = true;
          break;
        }
      }
    }
    TKuvoObject* target = nullptr;
    if (found) {
      if (handled) target = p;
    } else if (p_face->GetUseCount() > 1 || (p_face->GetUseCount() == 1 && instance->GetReferencedPlan() != p)) {
      std::unique_ptr<TKuvoObject> clone = p->Clone();
      target = clone.get();
      instance->SwitchToPlan(target);
      Add(clone.release());
    } else {
      if (instance->GetReferencedPlan() != p) instance->SwitchToPlan(p);
      target = p;
    }
    if (target != nullptr) {
      auto* parametrized = dynamic_cast<TParametrizedKuvoObject*>(target);
      if (parametrized != nullptr) {
        TParamList& values = instance->GetInstanceParameters();
        for (int i = 0; i < values.Count(); ++i) {
          TObjectParameter* parameter = values.GetItem(i);
          if (!parametrized->HasFormula(parameter->GetName()))
            parametrized->SetParameterValue(parameter->GetName(), parameter->GetValue());
        }
      }
      ICachePlan* target_face = AsPlan(target);
      target_face->UpdateVariableFlowSpecs(element);
      if (parametrized != nullptr) {
        parametrized->UpdateParameterStates();
        parametrized->EvaluateParameters();
      }
      try {
        target_face->Calculate();
      } catch (const EBrokenFlowException& error) {
        // The instance keeps the plan as the calculation left it; a broken
        // sub-plan must still be visible in the log.
        AppendToMessageLog("Sub-plan copy \"" + target->GetName() + "\" could not be calculated (plan \"" +
                           error.PlanText() + "\", flow \"" + error.FlowText() + "\"); it is used as it stands.");
      }
      if (build_io) instance->BuildIOCache();
    }
  }
  TKuvoObject* now = ReferencedPlan(*instance);
  if (ICachePlan* now_face = AsPlan(now)) {
    for (int32_t i = 0; i < now_face->GetProcessInstanceCount(); ++i)
      RedirectPlanInstance(now_face->GetProcessInstance(i), true);
  }
}

void TTempObjCache::RedirectSubPlanInstances(TKuvoObject* object) {
  ICachePlan* plan = AsPlan(object);
  if (plan == nullptr) return;
  for (int32_t i = 0; i < plan->GetProcessInstanceCount(); ++i) {
    TKuvoRootObject* element = plan->GetProcessInstance(i);
    ICacheProcessInstance* instance = AsInstance(element);
    if (instance != nullptr && ReferencedPlan(*instance) != nullptr) RedirectPlanInstance(element, true);
  }
}

void TTempObjCache::RestoreCachedSubPlans(TKuvoObject* object) {
  if (auto* model = RememberedCast<ICacheProductModel>(object)) {
    model->DetachTempCopies();
    return;
  }
  ICachePlan* plan = AsPlan(object);
  if (plan == nullptr) return;
  IObjectCache* cache = GetObjectCacheOf();
  for (int32_t i = 0; i < plan->GetProcessInstanceCount(); ++i) {
    ICacheProcessInstance* instance = AsInstance(plan->GetProcessInstance(i));
    if (instance == nullptr) continue;
    TKuvoObject* r = ReferencedPlan(*instance);
    if (r == nullptr) continue;
    TKuvoObject* c = cache != nullptr ? cache->GetObjectById(r->GetId(), kPlanTypeCode) : nullptr;
    if (c != nullptr && c != r) {
      instance->SwitchToPlan(c);
      if (AsPlan(r)->GetUseCount() <= 0 && Contains(r)) {
        Remove(r);
        AsPlan(r)->ReleaseSubPlans();
        FreeCopy(r);
      }
    }
    RestoreCachedSubPlans(instance->GetReferencedPlan());
  }
}

void TTempObjCache::GetParametrizedCopy(TKuvoObject*& object, TParamList& parameters) {
  auto* source = dynamic_cast<TParametrizedKuvoObject*>(object);
  if (source == nullptr) return;
  if (!source->GetParameters().HasDeviatingValues(&parameters)) return;

  // The object's own values stand for the names the caller did not give.
  std::vector<TObjectParameter*> added;
  if (source->GetParameters().CountFreeParameters() > parameters.Count()) {
    const TParamList& own = source->GetParameters();
    for (int i = 0; i < own.Count(); ++i) {
      TObjectParameter* parameter = own.GetItem(i);
      if (parameters.IndexOfName(parameter->GetName()) < 0) {
        parameters.Add(parameter);
        added.push_back(parameter);
      }
    }
  }
  struct TRemoveAdded {
    TParamList& parameters;
    std::vector<TObjectParameter*>& added;
    ~TRemoveAdded() {
      for (TObjectParameter* parameter : added) parameters.Remove(parameter);
    }
  } remove_added{parameters, added};

  TKuvoObjectList* list = GetTypeList(object->GetTypeId());
  TKuvoObject* match = nullptr;
  for (int i = FindIdPosition(object->GetId(), list); list != nullptr && i >= 0 && i < list->Count(); ++i) {
    TKuvoObject* entry = list->GetItem(i);
    auto* candidate = dynamic_cast<TParametrizedKuvoObject*>(entry);
    if (entry->GetId() != object->GetId() || candidate == nullptr) break;
    if (!candidate->GetParameters().HasDeviatingValues(&parameters)) {
      match = entry;
      break;
    }
  }
  if (match == nullptr) {
    std::unique_ptr<TKuvoObject> clone = object->Clone();
    auto* copy = dynamic_cast<TParametrizedKuvoObject*>(clone.get());
    Add(clone.release());
    for (int i = 0; i < parameters.Count(); ++i) {
      TObjectParameter* parameter = parameters.GetItem(i);
      if (!copy->HasFormula(parameter->GetName())) copy->SetParameterValue(parameter->GetName(), parameter->GetValue());
    }
    copy->UpdateParameterStates();
    copy->EvaluateParameters();
    if (ICachePlan* plan = AsPlan(copy)) plan->Calculate();
    match = copy;
  }
  object = match;
  if (ICachePlan* plan = AsPlan(object)) {
    for (int32_t i = 0; i < plan->GetProcessInstanceCount(); ++i) RedirectPlanInstance(plan->GetProcessInstance(i), true);
  }
}

void TTempObjCache::FreeUnusedPlans() {
  for (;;) {
    TKuvoObject* unused = nullptr;
    for (int i = 0; i < plans_->Count() && unused == nullptr; ++i) {
      ICachePlan* plan = AsPlan(plans_->GetItem(i));
      if (plan != nullptr && plan->GetUseCount() < 1) unused = plans_->GetItem(i);
    }
    if (unused == nullptr) return;
    Remove(unused);
    AsPlan(unused)->ReleaseSubPlans();
    FreeCopy(unused);
  }
}

TKuvoObject* TTempObjCache::FindEqualPlanCopy(TKuvoObject* plan) {
  if (plan == nullptr) return nullptr;
  TKuvoObjectList* list = GetTypeList(plan->GetTypeId());
  if (list == nullptr) return nullptr;
  for (int i = 0; i < list->Count(); ++i) {
    auto* copy = dynamic_cast<TOwnedKuvoObject*>(list->GetItem(i));
    if (copy == nullptr || copy->GetDisplayName() != plan->GetDisplayName()) continue;
    TKuvoChangeReport report;
    copy->CompareTo(*plan, report);
    if (!report.HasChanges()) return copy;
  }
  return nullptr;
}

// ---------------------------------------------------------------- flow copies

TKuvoObject* TTempObjCache::GetTempFlowCopy(TKuvoObject* flow, const TKuvoObjectList* quantities) {
  if (flow == nullptr) return nullptr;
  TKuvoObject* copy = flows_->FindByKey(flow->GetId());
  if (copy == nullptr) {
    std::unique_ptr<TKuvoObject> clone = flow->Clone();
    copy = clone.get();
    Add(clone.release());
  }
  MarkConversionsDynamic(copy, quantities);
  return copy;
}

TKuvoObject* TTempObjCache::GetTempFlowByName(std::string_view name, const TKuvoObjectList* quantities) {
  TKuvoObject* flow = nullptr;
  for (int i = 0; i < flows_->Count() && flow == nullptr; ++i)
    if (SameText(flows_->GetItem(i)->GetName(), name)) flow = flows_->GetItem(i);
  if (flow == nullptr) {
    IObjectCache* cache = GetObjectCacheOf();
    TKuvoObject* cached = cache != nullptr ? cache->FindObjectByExactName(name, kFlowTypeCode) : nullptr;
    std::unique_ptr<TKuvoObject> made;
    if (cached != nullptr) {
      made = cached->Clone();
    } else {
      made = TModelFactory::CreateObject(kFlowTypeCode);
      made->SetId(NextTempId());
      IFolder* folder = cache != nullptr ? cache->GetTypeByGuid(kBuiltInFolderGuid) : nullptr;
      made->SetTypeId(folder != nullptr ? folder->GetId() : kFlowTypeCode);
      if (auto* owned = dynamic_cast<TOwnedKuvoObject*>(made.get()))
        owned->SetOwner(TKuvoController::Instance().GetCurrentUser());
      made->SetName(std::string(name));
    }
    flow = made.get();
    Add(made.release());
  }
  MarkConversionsDynamic(flow, quantities);
  return flow;
}

void TTempObjCache::MarkConversionsDynamic(TKuvoObject* flow, const TKuvoObjectList* quantities) {
  if (flow == nullptr || quantities == nullptr || !flows_->Contains(flow)) return;
  auto* conversions = dynamic_cast<ICacheFlowConversions*>(flow);
  if (conversions == nullptr) return;
  for (int i = 0; i < quantities->Count(); ++i) {
    TKuvoObject* quantity = quantities->GetItem(i);
    if (quantity == nullptr || quantity->GetSTypeId() != Ord(TObjectType::Quantity)) continue;
    if (quantity == conversions->GetReferenceQuantityObject()) continue;
    conversions->MarkConversionDynamic(quantity);
  }
}

// ---------------------------------------------------------------- lists

TKuvoObjectList* TTempObjCache::GetTypeList(int32_t type_code) const {
  switch (static_cast<TObjectType>(GetSTypeID(type_code))) {
    case TObjectType::Plan:
      return plans_.get();
    case TObjectType::Process:
      return processes_.get();
    case TObjectType::Flow:
      return flows_.get();
    case TObjectType::ProductModel:
      return product_models_.get();
    default:
      return nullptr;
  }
}

int TTempObjCache::FindIdPosition(int32_t id, const TKuvoObjectList* list) {
  if (list == nullptr) return -1;
  return list->FindKeyPosition(id);
}

void TTempObjCache::Add(TKuvoObject* object) {
  if (object == nullptr) return;
  TKuvoObjectList* list = GetTypeList(object->GetTypeId());
  if (list == nullptr)
    throw EInvalidArgumentException("TTempObjCache.Add: no copy list for type id " + IntToText(object->GetTypeId()));
  int position = list->FindKeyPosition(object->GetId());
  while (position < list->Count() && list->GetItem(position)->GetId() == object->GetId()) ++position;
  list->Insert(position, object);
}

void TTempObjCache::Remove(TKuvoObject* object) {
  if (object == nullptr) return;
  if (TKuvoObjectList* list = GetTypeList(object->GetTypeId())) list->Remove(object);
  if (kept_plans_ != nullptr && AsPlan(object) != nullptr) kept_plans_->Remove(object);
}

bool TTempObjCache::Contains(const TKuvoObject* object) const {
  if (object == nullptr) return false;
  const TKuvoObjectList* list = GetTypeList(object->GetTypeId());
  return list != nullptr && list->Contains(object);
}

void TTempObjCache::ApplyGroupFilter(TGroupFilter* filter) {
  if (auto* cache = dynamic_cast<TObjCache*>(GetObjectCacheOf())) cache->ApplyGroupFilter(filter);
  for (int i = 0; i < plans_->Count(); ++i) {
    TKuvoObject* copy = plans_->GetItem(i);
    ICachePlan* plan = AsPlan(copy);
    if (plan == nullptr || copy->GetSTypeId() != Ord(TObjectType::Plan) || !StartGroupFilterWalk(copy)) continue;
    for (int32_t k = 0; k < plan->GetProcessInstanceCount(); ++k) {
      if (ICacheProcessInstance* instance = AsInstance(plan->GetProcessInstance(k))) {
        instance->ClearIOCache();
        instance->SetCalculationState(1);
      }
    }
  }
}

// ---------------------------------------------------------------- the process-wide instance

TTempObjCache* FindTempObjCache() {
  if (g_temp_obj_cache != nullptr) return g_temp_obj_cache;
  return dynamic_cast<TTempObjCache*>(GetInstalledTempObjCache());
}

TTempObjCache& GetTempObjCache() {
  if (TTempObjCache* cache = FindTempObjCache()) return *cache;
  // Without an installed one: a cache over whatever object cache is
  // process-wide at the time of each call, kept until program end.
  static TTempObjCache fallback(nullptr, false);
  return fallback;
}

void SetTempObjCache(TTempObjCache* cache) { g_temp_obj_cache = cache; }

}  // namespace kuvo
