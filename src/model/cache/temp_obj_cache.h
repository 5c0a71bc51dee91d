// TTempObjCache: the private calculation copies of model objects (sub-plans
// with their own parameter values, process and plan copies of a scenario,
// flows with extra dynamic conversions, generated plans) that never enter the
// lists of the object cache. They are found here by kind and id, written as
// their cached objects when a model stream is written, and freed when nothing
// uses them any more or when the cache is cleared.
//
// It also carries calculation mode (IsActive), the scenario batch
// (KeepPlans, the kept plans), the broken-flow policy (RaiseBrokenFlows) and
// the instances a scenario application has prepared.
//
// Plans, process instances, flows and product models are reached through
// the faces of plan_services.h; objects that do not implement them are
// left alone.
//
// Lists: four copy lists (plans, processes, flows, product models), sorted by
// id; several copies of one object share its id and stand next to each
// other in the order added. Objects made from scratch get ids from
// NextTempId (1000000 up), so an id above 999999 marks a temporary object.
//
// Ownership: the cache owns every copy in its four lists (Remove hands one
// back to the caller); the kept plans and the prepared instances are
// references only. With owns_cache it also owns the object cache object.
//
// Threads: the calculating thread only; no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/component.h"
#include "foundation/errors.h"
#include "model/core/kuvo_object_list.h"

namespace kuvo {

class ICacheProcessInstance;
class ICacheProductModel;
class IObjectCache;
class TKuvoRootObject;
class TGroupFilter;
class TParamList;

// A plan calculation in calculation mode met a flow it cannot balance.
// Message: "Equation system not solvable!" CR LF "Plan: " plan CR LF
// "Flow"<flow>" is broken."
class EBrokenFlowException : public Exception {
 public:
  EBrokenFlowException(std::string_view flow_text, std::string_view plan_text);
  const std::string& FlowText() const { return flow_text_; }
  const std::string& PlanText() const { return plan_text_; }

 private:
  std::string flow_text_;
  std::string plan_text_;
};

inline constexpr int32_t kFirstTempId = 1000000;

class TTempObjCache : public TComponent {
 public:
  // Over `cache` (may be nil: then the process-wide cache is used where one
  // is needed); with `owns_cache` the cache is freed with this one (it must
  // then be a TComponent).
  TTempObjCache(IObjectCache* cache, bool owns_cache);
  // Clear, then the lists; the object cache when owned.
  ~TTempObjCache() override;

  std::string ClassName() const override { return "TTempObjCache"; }
  IObjectCache* GetObjectCacheOf() const;

  // Frees every copy of the four lists (the object cache installed as the
  // process-wide one and its clearing flag set meanwhile). Kept plans and
  // prepared instances are not touched.
  void Clear();

  // ---- Calculation mode and batches ----

  bool IsActive() const { return active_; }
  void SetActive(bool on);
  // Suspensions do not nest: the first SetSuspended(false) restores.
  void SetSuspended(bool on);
  bool GetKeepPlans() const { return keep_plans_; }
  void SetKeepPlans(bool on);
  bool RaiseBrokenFlows = true;
  // Instances whose sub-plan the running scenario application replaced.
  std::vector<TKuvoRootObject*> PreparedInstances;

  // Notes a changed plan (a process instance stands for its owner plan).
  void KeepPlanOf(TKuvoRootObject* object);
  // The same for an instance the caller knows as one: every changed
  // parameter of a renewal passes here, and the casts of the general form
  // cost more than the rest of it.
  void KeepPlanOf(ICacheProcessInstance& instance);
  void ClearKeptPlans();
  // Takes a plan that is about to be freed out of the kept plans, so that
  // the batch never propagates a freed plan.
  void ForgetKeptPlan(TKuvoObject* plan);
  // Propagates the kept plans to the plans (copies first, then cached
  // plans) that use them; then empties the kept plans.
  void ReleaseKeptPlans();
  // Nil while not active.
  const TKuvoObjectList* GetKeptPlans() const { return kept_plans_.get(); }
  // Whether no plan the object reaches (through sub-plan instances; a
  // product model through its plans and its chains' resolved modules) is
  // kept; every instance passed over a plan that reaches a kept one has its
  // in/output cache cleared.
  bool IsFreeOfTempPlans(TKuvoRootObject* object);
  // On (the default), the check of a product model and the release start
  // from the kept plans and follow the sub-plan users index upward, at the
  // cost of the kept plans and the plans that use them; off, or while the
  // index is incomplete or a product model cannot name the plans it uses
  // directly, they walk every plan the model reaches and every plan's
  // instances. Both give the same answers and clear the same caches. Plans
  // and instances are always walked (their own tree).
  void SetUsersIndexed(bool on) { users_indexed_ = on; }

  // ---- Plan walks ----

  void Recalculate(TKuvoRootObject* object);
  // A failed calculation of the target plan (EBrokenFlowException) is
  // dropped after a message-log line naming plan and flow.
  void RedirectPlanInstance(TKuvoRootObject* instance, bool build_io);
  void RedirectSubPlanInstances(TKuvoObject* object);
  void RestoreCachedSubPlans(TKuvoObject* object);
  // Replaces `object` by a copy whose free parameters carry `parameters`
  // (reusing an equal copy); unchanged when nothing deviates.
  void GetParametrizedCopy(TKuvoObject*& object, TParamList& parameters);
  void FreeUnusedPlans();
  TKuvoObject* FindEqualPlanCopy(TKuvoObject* plan);

  // ---- Flow copies ----

  TKuvoObject* GetTempFlowCopy(TKuvoObject* flow, const TKuvoObjectList* quantities);
  TKuvoObject* GetTempFlowByName(std::string_view name, const TKuvoObjectList* quantities);
  void MarkConversionsDynamic(TKuvoObject* flow, const TKuvoObjectList* quantities);

  // ---- The lists ----

  // Takes ownership of a copy of one of the four kinds (others are refused
  // with EInvalidArgumentException and stay the caller's). Nil: nothing.
  void Add(TKuvoObject* object);
  // Hands a copy back to the caller (also out of the kept plans).
  void Remove(TKuvoObject* object);
  bool Contains(const TKuvoObject* object) const;
  int32_t NextTempId() { return next_temp_id_++; }
  TKuvoObjectList* GetTypeList(int32_t type_code) const;
  // -1 for nil; else the position of an entry with the id (one of several)
  // or the insert position.
  static int FindIdPosition(int32_t id, const TKuvoObjectList* list);
  // The object cache's group filter changes: plan copies drop their
  // in/output caches and are outdated.
  void ApplyGroupFilter(TGroupFilter* filter);

  // ---- Shelved plans ----
  // A generated plan that nothing uses any more waits here, out of the copy
  // lists and counted by nobody, under its builder's key, so that a later
  // batch takes it back instead of generating it again. `owner` names who
  // let go of it: shelving again for the same owner under another key
  // frees that owner's earlier plan (so the shelf holds at most one plan per
  // owner and key), as does shelving under a key already taken. The plan must
  // use no other plan. Clear frees the shelf with the copies.
  void ShelvePlan(const std::string& key, const void* owner, std::unique_ptr<TKuvoObject> plan);
  // The plan shelved under `key`, handed back to the caller; nil when none.
  std::unique_ptr<TKuvoObject> TakeShelvedPlan(const std::string& key);
  int32_t ShelvedPlanCount() const { return static_cast<int32_t>(shelf_.size()); }

 private:
  // The instances that refer to each plan, with the plans that hold them
  // (copies first, then cached plans), gathered once per release.
  using TPlanUsers =
      std::unordered_map<const TKuvoObject*, std::vector<std::pair<TKuvoObject*, ICacheProcessInstance*>>>;
  TPlanUsers CollectPlanUsers() const;
  void PropagateKept(TKuvoObject* plan, int& position, const TPlanUsers& users);
  bool IsFreeOfTempPlansWalk(TKuvoRootObject* object);
  bool UsesIndex() const;
  bool IsModelFreeOfTempPlans(const ICacheProductModel& model);
  // Whether an instance stands for one of the kept plans.
  bool KeptPlansHaveUsers() const;
  // Per plan its process instances, gathered once per release.
  using THeldInstances = std::unordered_map<const TKuvoObject*, std::unordered_set<const TKuvoRootObject*>>;
  // The plans that hold an instance over `changed`, in the order in which
  // the whole walk visits them, each with those instances.
  using TUsersInOrder = std::vector<std::pair<TKuvoObject*, std::vector<ICacheProcessInstance*>>>;
  TUsersInOrder UsersInReleaseOrder(const TKuvoObject* changed, THeldInstances& held) const;
  void PropagateKeptIndexed(TKuvoObject* changed, int& position, THeldInstances& held);
  // An affected user joins the kept plans; true when it must be propagated
  // at once (at or before `position`, which then moves on by one).
  bool JoinKept(TKuvoObject* plan, int& position);
  // The object cache's plan list; nil without one.
  const TKuvoObjectList* CachedPlans() const;
  void RecalculatePlanInstances(TKuvoObject* plan);
  void WalkStructure(TKuvoRootObject* node);
  void AddKept(TKuvoObject* plan);
  void FreeCopy(TKuvoObject* copy);

  IObjectCache* cache_;
  bool owns_cache_;
  bool active_ = false;
  bool suspended_ = false;
  bool saved_active_ = false;
  bool keep_plans_ = false;
  bool users_indexed_ = true;
  int32_t next_temp_id_ = kFirstTempId;
  std::unique_ptr<TKuvoObjectList> product_models_;
  std::unique_ptr<TKuvoObjectList> plans_;
  std::unique_ptr<TKuvoObjectList> processes_;
  std::unique_ptr<TKuvoObjectList> flows_;
  std::unique_ptr<TKuvoObjectList> kept_plans_;
  struct TShelved {
    const void* owner = nullptr;
    std::unique_ptr<TKuvoObject> plan;
  };
  std::unordered_map<std::string, TShelved> shelf_;
  std::unordered_map<const void*, std::string> shelf_keys_;
};

// Process instances that stand for a sub-plan, counted by the instances
// themselves as they take one up and let go of it. While there are none no
// plan uses another, so the kept-plans walks have no users to follow and
// skip the instances of every plan. Any thread (a fill loads plans).
void NoteSubPlanInstance(int delta);
int64_t SubPlanInstanceCount();

// The sub-plan users index: per plan, the process instances that stand for
// it. An instance that notes every change of its sub-plan here (nil for
// none, also when it is freed) is counted as above as well; one that only
// counts itself (NoteSubPlanInstance) makes the index incomplete, and the
// kept-plans check and release then walk the plans as a whole. Lets the
// kept-plans check and release find the users of a kept plan without a walk
// over every plan. Any thread; the answers are copies.
void NoteSubPlanUse(TKuvoRootObject* instance, const TKuvoObject* old_plan, const TKuvoObject* new_plan);
// The instances noted over `plan`, in no particular order.
std::vector<TKuvoRootObject*> SubPlanUsersOf(const TKuvoObject* plan);
// Every instance counted as a sub-plan instance is noted in the index.
bool IsSubPlanIndexComplete();

// The process-wide temporary-object cache: the one installed (by the
// application controller or SetTempObjCache); when none is, one is made over
// the process-wide object cache and kept until program end (it does not own
// that cache).
TTempObjCache& GetTempObjCache();
// Installs `cache` (not owned; nil withdraws it).
void SetTempObjCache(TTempObjCache* cache);
// The installed one or nil (never creates one).
TTempObjCache* FindTempObjCache();

}  // namespace kuvo
