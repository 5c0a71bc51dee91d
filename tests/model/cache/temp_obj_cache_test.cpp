// The temporary-object cache: temporary ids, the copy lists and their id
// positions, parametrised copies reused by value, calculation mode and its
// suspensions, kept plans and their release, sub-plan redirection (a copy
// whose calculation fails with a broken flow is logged), freeing unused
// copies, and clearing without leaks over many rounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/service_slot.h"
#include "model/cache/obj_cache.h"
#include "model/cache/plan_services.h"
#include "model/cache/temp_obj_cache.h"
#include "model/params/object_parameter.h"
#include "model/params/param_list.h"
#include "model/params/parametrized_object.h"
#include "support/cache_builders.h"
#include "support/message_capture.h"

namespace kuvo {
namespace temp_obj_cache_test {
namespace {

int g_live_objects = 0;

class TCopyable : public TParametrizedKuvoObject {
 public:
  TCopyable() { ++g_live_objects; }
  TCopyable(int32_t type_id, int32_t id, const std::string& name) : TCopyable() {
    SetTypeId(type_id);
    SetId(id);
    SetName(name);
  }
  ~TCopyable() override { --g_live_objects; }
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TCopyable>(); }
  void SetValue(const std::string& name, double value) {
    if (FindParameter(name) == nullptr) AddParameter(std::make_unique<TObjectParameter>(name));
    SetParameterValue(name, value);
  }
  double Value(const std::string& name) { return FindParameter(name)->GetValue(); }
};

class TFakeInstance;

// A plan whose calculation may meet a broken flow.
class TFakePlan : public TCopyable, public ICachePlan {
 public:
  TFakePlan() = default;
  TFakePlan(int32_t id, const std::string& name) : TCopyable(200000, id, name) {}
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TFakePlan>(); }
  void Assign(const TKuvoObject* source) override {
    TCopyable::Assign(source);
    if (const auto* plan = dynamic_cast<const TFakePlan*>(source)) broken = plan->broken;
  }
  int32_t GetUseCount() const override { return use_count; }
  void ChangeUseCount(int32_t delta) override { use_count += delta; }
  bool IsPrivateCopy() const override { return false; }
  void ReleaseSubPlans() override {}
  int32_t GetProcessInstanceCount() const override { return static_cast<int32_t>(instances.size()); }
  TKuvoRootObject* GetProcessInstance(int32_t index) const override;
  void Calculate() override {
    ++calculations;
    if (broken) throw EBrokenFlowException("Steel", GetName());
  }
  void UpdateVariableFlowSpecs(TKuvoRootObject*) override {}
  void RefreshInstancesOf(const TKuvoObject*) override {}

  int32_t use_count = 0;
  int32_t calculations = 0;
  bool broken = false;
  std::vector<std::unique_ptr<TFakeInstance>> instances;
};

// A process instance over a sub-plan; it deviates while its parameter
// values differ from the referenced plan's.
class TFakeInstance : public TKuvoRootObject, public ICacheProcessInstance {
 public:
  // Counted as a sub-plan instance for its whole life, as a plan's are.
  TFakeInstance(TFakePlan* owner, TFakePlan* plan) : owner_(owner), plan_(plan) {
    ++plan->use_count;
    NoteSubPlanInstance(1);
  }
  TKuvoRootObject* FindObjectByName(std::string_view, std::span<const TObjectType>) override { return nullptr; }
  TKuvoObject* GetReferencedPlan() const override { return plan_; }
  TKuvoObject* GetOwnerPlan() const override { return owner_; }
  void SwitchToPlan(TKuvoObject* plan) override {
    --plan_->use_count;
    plan_ = dynamic_cast<TFakePlan*>(plan);
    ++plan_->use_count;
  }
  bool HasDeviatingParameters() const override { return plan_->GetParameters().HasDeviatingValues(&parameters); }
  bool SubPlanFlowSpecsChanged() const override { return false; }
  TParamList& GetInstanceParameters() override { return parameters; }
  void EvaluateInstanceParameters() override { ++evaluations; }
  void ClearIOCache() override { ++cache_clears; }
  bool RefreshIOCache() override {
    ++refreshes;
    return true;
  }
  void BuildIOCache() override { ++builds; }
  void SetCalculationState(int32_t) override {}
  ~TFakeInstance() override {
    NoteSubPlanInstance(-1);
    for (int i = 0; i < parameters.Count(); ++i) delete parameters.GetItem(i);
  }
  void SetValue(const std::string& name, double value) {
    auto parameter = std::make_unique<TObjectParameter>(name);
    parameter->SetValue(value);
    parameters.Add(parameter.release());
  }

  TFakePlan* owner_;
  TFakePlan* plan_;
  TParamList parameters;
  int evaluations = 0;
  int cache_clears = 0;
  int builds = 0;
  int refreshes = 0;
};

TKuvoRootObject* TFakePlan::GetProcessInstance(int32_t index) const { return instances.at(index).get(); }

TEST(BrokenFlowTest, MessageNamesPlanAndFlow) {
  const EBrokenFlowException error("F1", "P1");
  EXPECT_STREQ(error.what(), "Equation system not solvable!\r\nPlan: P1\r\nFlow\"F1\" is broken.");
}

class TempObjCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::AddFolder(cache_, 200000, "Plans");
    test::AddFolder(cache_, 300000, "Processes");
  }
  TCopyable* NewCopy(int32_t type_id, int32_t id, const std::string& name) {
    auto copy = std::make_unique<TCopyable>(type_id, id, name);
    TCopyable* raw = copy.get();
    temp_.Add(copy.release());
    return raw;
  }

  TObjCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
  TTempObjCache temp_{&cache_, false};
};

TEST_F(TempObjCacheTest, TemporaryIdsAndTheCopyLists) {
  EXPECT_EQ(temp_.NextTempId(), 1000000);
  EXPECT_EQ(temp_.NextTempId(), 1000001);

  TCopyable* first = NewCopy(300000, 5, "first");
  TCopyable* second = NewCopy(300000, 5, "second");
  TCopyable* third = NewCopy(300000, 5, "third");
  const TKuvoObjectList* processes = temp_.GetTypeList(300000);
  ASSERT_NE(processes, nullptr);
  EXPECT_EQ(processes->GetItem(0), first);
  EXPECT_EQ(processes->GetItem(1), second);
  EXPECT_EQ(processes->GetItem(2), third);
  EXPECT_TRUE(temp_.Contains(second));
  TCopyable cached(300000, 5, "cached");
  EXPECT_FALSE(temp_.Contains(&cached));
  EXPECT_EQ(TTempObjCache::FindIdPosition(5, processes), 1);  // the middle one
  EXPECT_EQ(temp_.GetTypeList(500000), nullptr);
  TCopyable quantity(500000, 5, "kg");
  EXPECT_THROW(temp_.Add(&quantity), EInvalidArgumentException);

  TKuvoObjectList ids;
  ids.SetSorted(true);
  TCopyable five(300000, 5, "5"), nine(300000, 9, "9");
  EXPECT_EQ(TTempObjCache::FindIdPosition(5, nullptr), -1);
  EXPECT_EQ(TTempObjCache::FindIdPosition(5, &ids), 0);
  ids.Add(&five);
  ids.Add(&nine);
  EXPECT_EQ(TTempObjCache::FindIdPosition(7, &ids), 1);
  EXPECT_EQ(TTempObjCache::FindIdPosition(10, &ids), 2);
  EXPECT_EQ(TTempObjCache::FindIdPosition(3, &ids), 0);

  temp_.Remove(second);
  EXPECT_FALSE(temp_.Contains(second));
  delete second;
}

TEST_F(TempObjCacheTest, ParametrizedCopiesAreReusedByValue) {
  auto* process = test::InsertObject(cache_, std::make_unique<TCopyable>(300000, 7, "Rolling"));
  process->SetValue("t", 1);
  process->SetValue("u", 4);
  TObjectParameter same("t");
  same.SetValue(1);
  TParamList values;
  values.Add(&same);

  TKuvoObject* object = process;
  temp_.GetParametrizedCopy(object, values);
  EXPECT_EQ(object, process);
  EXPECT_EQ(temp_.GetTypeList(300000)->Count(), 0);

  same.SetValue(2);
  temp_.GetParametrizedCopy(object, values);
  ASSERT_NE(object, process);
  auto* copy = dynamic_cast<TCopyable*>(object);
  EXPECT_DOUBLE_EQ(copy->Value("t"), 2);
  EXPECT_DOUBLE_EQ(copy->Value("u"), 4);  // the object's own value for a name not given
  EXPECT_EQ(values.Count(), 1);           // the names added meanwhile are gone again

  TKuvoObject* again = process;
  temp_.GetParametrizedCopy(again, values);
  EXPECT_EQ(again, copy);
  EXPECT_EQ(temp_.GetTypeList(300000)->Count(), 1);
  values.Clear();
}

TEST_F(TempObjCacheTest, SuspensionsDoNotNest) {
  temp_.SetSuspended(true);
  temp_.SetSuspended(false);
  EXPECT_FALSE(temp_.IsActive());
  temp_.SetActive(true);
  temp_.SetSuspended(true);
  EXPECT_FALSE(temp_.IsActive());
  temp_.SetSuspended(true);
  temp_.SetSuspended(false);
  EXPECT_TRUE(temp_.IsActive());
}

TEST_F(TempObjCacheTest, EndingCalculationModeReleasesTheKeptPlans) {
  auto* sub = test::InsertObject(cache_, std::make_unique<TFakePlan>(3, "Sub"));
  auto* top = test::InsertObject(cache_, std::make_unique<TFakePlan>(4, "Top"));
  top->instances.push_back(std::make_unique<TFakeInstance>(top, sub));
  temp_.SetActive(true);
  temp_.SetKeepPlans(true);
  temp_.KeepPlanOf(sub);
  temp_.KeepPlanOf(sub);
  ASSERT_EQ(temp_.GetKeptPlans()->Count(), 1);
  EXPECT_FALSE(temp_.IsFreeOfTempPlans(top));
  EXPECT_TRUE(temp_.IsFreeOfTempPlans(nullptr));
  temp_.SetActive(false);
  EXPECT_EQ(temp_.GetKeptPlans(), nullptr);
  EXPECT_FALSE(temp_.GetKeepPlans());
  temp_.SetActive(true);
  EXPECT_EQ(temp_.GetKeptPlans()->Count(), 0);
}

// Plans 1..4; each use is (user, used). Which plans are found to reach a
// kept plan, whose instance caches the check clears and which instances the
// release refreshes must not depend on how many sub-plan instances exist
// elsewhere (none at all takes a short way).
TEST_F(TempObjCacheTest, TheKeptPlansReachTheirUsersOnly) {
  struct TCase {
    const char* name;
    std::vector<std::pair<int, int>> uses;
    std::vector<int> kept;
    int probe;
    bool free;
    std::vector<int> cleared;    // instances (position in uses) whose cache the check clears
    std::vector<int> refreshed;  // instances the release refreshes
  };
  const TCase cases[] = {
      {"no sub-plans at all", {}, {1}, 1, false, {}, {}},
      {"no sub-plans, another plan kept", {}, {2}, 1, true, {}, {}},
      {"a chain of users", {{3, 2}, {2, 1}}, {1}, 3, false, {0, 1}, {0, 1}},
      {"an unrelated user", {{3, 2}, {4, 1}}, {1}, 3, true, {}, {1}},
      {"the kept plan itself uses one", {{1, 2}, {3, 1}}, {1}, 1, false, {}, {1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TObjCache cache;
    TScopedService<IObjectCache> registered{ObjectCacheSlot(), &cache};
    test::AddFolder(cache, 200000, "Plans");
    TTempObjCache temp{&cache, false};
    TFakePlan* plans[5] = {};
    for (int id = 1; id <= 4; ++id)
      plans[id] = test::InsertObject(cache, std::make_unique<TFakePlan>(id, "P" + std::to_string(id)));
    std::vector<TFakeInstance*> instances;
    for (const auto& [user, used] : c.uses) {
      plans[user]->instances.push_back(std::make_unique<TFakeInstance>(plans[user], plans[used]));
      instances.push_back(plans[user]->instances.back().get());
    }
    temp.SetActive(true);
    temp.SetKeepPlans(true);
    for (int id : c.kept) temp.KeepPlanOf(plans[id]);
    EXPECT_EQ(temp.IsFreeOfTempPlans(plans[c.probe]), c.free);
    temp.ReleaseKeptPlans();
    EXPECT_EQ(temp.GetKeptPlans()->Count(), 0);
    for (size_t i = 0; i < instances.size(); ++i) {
      const auto listed = [&](const std::vector<int>& list) {
        return std::find(list.begin(), list.end(), static_cast<int>(i)) != list.end();
      };
      EXPECT_EQ(instances[i]->cache_clears > 0, listed(c.cleared)) << "instance " << i;
      EXPECT_EQ(instances[i]->refreshes > 0, listed(c.refreshed)) << "instance " << i;
    }
    temp.SetActive(false);
  }
}

TEST_F(TempObjCacheTest, ASharedSubPlanIsCopiedAndABrokenCopyIsLogged) {
  test::TScopedMessageLog log;
  auto* sub = test::InsertObject(cache_, std::make_unique<TFakePlan>(3, "Sub"));
  sub->SetValue("x", 1);
  sub->broken = true;
  auto* top = test::InsertObject(cache_, std::make_unique<TFakePlan>(4, "Top"));
  top->instances.push_back(std::make_unique<TFakeInstance>(top, sub));
  TFakeInstance& instance = *top->instances.front();
  instance.SetValue("x", 2);
  ASSERT_EQ(sub->use_count, 2);  // the cache and the instance

  temp_.RedirectPlanInstance(&instance, true);
  TFakePlan* copy = instance.plan_;
  ASSERT_NE(copy, sub);
  EXPECT_TRUE(temp_.Contains(copy));
  EXPECT_DOUBLE_EQ(copy->Value("x"), 2);
  EXPECT_EQ(copy->calculations, 1);
  EXPECT_EQ(instance.builds, 1);
  EXPECT_EQ(sub->use_count, 1);
  EXPECT_NE(log.Text().find("plan \"Sub\", flow \"Steel\""), std::string::npos) << log.Text();

  // Back to the cached plan: the copy nobody uses any more is freed.
  temp_.RestoreCachedSubPlans(top);
  EXPECT_EQ(instance.plan_, sub);
  EXPECT_EQ(temp_.GetTypeList(200000)->Count(), 0);
}

TEST_F(TempObjCacheTest, UnusedPlanCopiesAreFreed) {
  auto used = std::make_unique<TFakePlan>(3, "A");
  used->use_count = 1;
  TFakePlan* kept = used.get();
  temp_.Add(used.release());
  temp_.Add(new TFakePlan(3, "B"));
  temp_.Add(new TFakePlan(5, "C"));
  temp_.FreeUnusedPlans();
  ASSERT_EQ(temp_.GetTypeList(200000)->Count(), 1);
  EXPECT_EQ(temp_.GetTypeList(200000)->GetItem(0), kept);
}

TEST_F(TempObjCacheTest, ClearingFreesEveryCopyRoundAfterRound) {
  const int live_before = g_live_objects;
  for (int round = 0; round < 1000; ++round) {
    NewCopy(300000, round, "p");
    NewCopy(200000, round, "q");
    temp_.Clear();
  }
  EXPECT_EQ(g_live_objects, live_before);
  EXPECT_FALSE(cache_.IsClearing());
}

TEST_F(TempObjCacheTest, TheShelfKeepsOnePlanPerOwnerAndKeyAndClearingFreesIt) {
  const int live_before = g_live_objects;
  int owners[2] = {};
  auto plan = [](int32_t id) { return std::make_unique<TFakePlan>(id, "p"); };
  temp_.ShelvePlan("a", &owners[0], plan(1000000));
  temp_.ShelvePlan("b", &owners[1], plan(1000001));
  EXPECT_EQ(temp_.ShelvedPlanCount(), 2);
  EXPECT_EQ(temp_.GetTypeList(200000)->Count(), 0);
  // The first owner's plan of another key replaces its earlier one.
  temp_.ShelvePlan("c", &owners[0], plan(1000002));
  EXPECT_EQ(temp_.ShelvedPlanCount(), 2);
  EXPECT_EQ(temp_.TakeShelvedPlan("a"), nullptr);
  // A key already taken by the other owner passes to this one, whose
  // earlier plan goes.
  temp_.ShelvePlan("b", &owners[0], plan(1000003));
  EXPECT_EQ(temp_.ShelvedPlanCount(), 1);
  std::unique_ptr<TKuvoObject> taken = temp_.TakeShelvedPlan("b");
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->GetId(), 1000003);
  EXPECT_EQ(temp_.TakeShelvedPlan("b"), nullptr);
  taken.reset();
  temp_.ShelvePlan("d", &owners[1], plan(1000004));
  temp_.Clear();
  EXPECT_EQ(temp_.ShelvedPlanCount(), 0);
  EXPECT_EQ(g_live_objects, live_before);
}

}  // namespace
}  // namespace temp_obj_cache_test
}  // namespace kuvo
