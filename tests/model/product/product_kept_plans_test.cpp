// The kept-plans check of a renewal (is anything the object reaches kept?
// then release the kept plans) answers, clears the in/output caches of the
// same sub-plan instances and releases the same plans whether it starts
// from the kept plans and follows the sub-plan users upward or walks
// everything the object reaches and every plan's instances.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/cache/temp_obj_cache.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/plan.h"
#include "model/plans/process_instance.h"
#include "model/plans/register_plan_classes.h"
#include "model/product/product_fixture.h"
#include "support/config_home.h"

namespace kuvo {
namespace product_kept_plans_test {
namespace {

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new test::TTempConfigEnvironment);

class KeptPlansCheckTest : public test::ProductCacheTest {
 protected:
  // Cached plans: Kept (30, smelting), Middle (31, an instance of Kept and
  // transport), Top (32, an instance of Middle), Free (33, refining), Other
  // (34, an instance of Free), Idle (35, refining, used by nothing), Beside
  // (36, an instance of Middle); a copy of Middle among the temporary copies
  // (it uses Kept too).
  void SetUp() override {
    ProductCacheTest::SetUp();
    RegisterPlanClasses();
    kept_ = AddPlan2(30, "Kept", {smelter_});
    middle_ = AddPlan2(31, "Middle", {nullptr, transport_});
    AddInstance(*middle_, kept_, 0);
    top_ = AddPlan2(32, "Top", {});
    AddInstance(*top_, middle_, 0);
    free_ = AddPlan2(33, "Free", {refinery_});
    other_ = AddPlan2(34, "Other", {});
    AddInstance(*other_, free_, 0);
    idle_ = AddPlan2(35, "Idle", {refinery_});
    beside_ = AddPlan2(36, "Beside", {});
    AddInstance(*beside_, middle_, 0);
    std::unique_ptr<TKuvoObject> copy = middle_->Clone();
    middle_copy_ = dynamic_cast<TPlan2*>(copy.get());
    ASSERT_NE(middle_copy_, nullptr);
    GetTempObjCache().Add(copy.release());
    plans_ = {kept_, middle_, middle_copy_, top_, beside_, free_, other_, idle_};
  }

  void TearDown() override {
    TTempObjCache& temp = GetTempObjCache();
    temp.SetUsersIndexed(true);
    temp.SetActive(false);
    temp.Clear();
  }

  // A plan of the cache with an instance per process (nil: a slot filled
  // later by AddInstance).
  TPlan2* AddPlan2(int32_t id, const std::string& name, const std::vector<TProcess*>& processes) {
    auto plan = std::make_unique<TPlan2>();
    plan->SetId(id);
    plan->SetTypeId(200000);
    plan->SetName(name);
    for (TProcess* process : processes)
      plan->AddProcessInstance(std::make_unique<TProcessInstance>(plan.get()))->SetReferencedObject(process);
    return Insert(std::move(plan));
  }

  static void AddInstance(TPlan2& plan, TPlan2* sub_plan, int32_t slot) {
    TBasicProcessInstance* instance = slot < plan.GetProcessInstanceCount()
                                          ? plan.GetProcessInstance(slot)
                                          : plan.AddProcessInstance(std::make_unique<TProcessInstance>(&plan));
    instance->SetReferencedObject(sub_plan);
  }

  // A model whose first material's chain resolves to `plan` (nil: none).
  std::unique_ptr<TProductModel> ModelUsing(TPlan2* plan, int32_t id) {
    std::unique_ptr<TProductModel> model = NewModel(id, "Model " + std::to_string(id));
    TPMPart* root = model->GetPartTree().GetRootPart(0);
    auto* part = static_cast<TPMPart*>(root->AddChildByName("Part"));
    if (plan != nullptr) {
      TPMMaterial* material = part->NewMaterial(steel_, 1.0);
      material->GetModuleChain().AddLink(std::make_unique<TPMModuleLink>(plan));
      EXPECT_EQ(material->GetModuleChain().GetModule(part, material), plan);
    }
    return model;
  }

  // Every sub-plan instance of the plans gets its in/output cache.
  void BuildCaches() {
    for (TPlan2* plan : plans_)
      for (int32_t i = 0; i < plan->GetProcessInstanceCount(); ++i) {
        TBasicProcessInstance* instance = plan->GetProcessInstance(i);
        if (instance->GetSubPlan() == nullptr) continue;
        instance->BuildIOCache();
        ASSERT_TRUE(instance->HasIOCache()) << plan->GetName();
      }
  }

  // Which sub-plan instances still have their cache, plan by plan.
  std::string Caches() const {
    std::string text;
    for (const TPlan2* plan : plans_) {
      for (int32_t i = 0; i < plan->GetProcessInstanceCount(); ++i) {
        const TBasicProcessInstance* instance = plan->GetProcessInstance(i);
        if (instance->GetSubPlan() != nullptr) text += plan->GetName() + (instance->HasIOCache() ? "+ " : "- ");
      }
    }
    return text;
  }

  TPlan2* kept_ = nullptr;
  TPlan2* middle_ = nullptr;
  TPlan2* middle_copy_ = nullptr;
  TPlan2* top_ = nullptr;
  TPlan2* free_ = nullptr;
  TPlan2* other_ = nullptr;
  TPlan2* idle_ = nullptr;
  TPlan2* beside_ = nullptr;
  std::vector<TPlan2*> plans_;
};

TEST_F(KeptPlansCheckTest, FollowingTheUsersUpwardClearsAndReleasesAsTheWholeWalk) {
  ASSERT_TRUE(IsSubPlanIndexComplete());
  std::unique_ptr<TProductModel> uses_kept = ModelUsing(kept_, 1);
  std::unique_ptr<TProductModel> uses_top = ModelUsing(top_, 2);
  std::unique_ptr<TProductModel> uses_free = ModelUsing(free_, 3);
  std::unique_ptr<TProductModel> uses_other = ModelUsing(other_, 4);
  std::unique_ptr<TProductModel> riding = ModelUsing(nullptr, 5);
  riding->SetUsePhasePlan(top_);
  std::unique_ptr<TProductModel> lubricated = ModelUsing(nullptr, 6);
  TPMPart* root = lubricated->GetPartTree().GetRootPart(0);
  TPMLubricant* lubricant = root->NewLubricant(oil_, 0.1);
  lubricant->GetModuleChain().AddLink(std::make_unique<TPMModuleLink>(top_));
  ASSERT_EQ(lubricant->GetModuleChain().GetModule(root, lubricant), top_);
  // A chain of no part that resolved to the kept plan belongs to no model.
  TPMModuleChain stray;
  stray.SetModule(kept_);
  TTempObjCache& temp = GetTempObjCache();

  struct TRenewal {
    const char* name;
    TPlan2* kept;
    TKuvoRootObject* object;
    bool free;
    const char* caches;  // after the check and release
  };
  const std::vector<TRenewal> cases = {
      // The chain reaches the kept plan itself: the release clears its users
      // (Middle and its copy) and, Middle being changed now, Middle's (Top
      // and Beside).
      {"chain resolves to the kept plan", kept_, uses_kept.get(), false, "Middle- Middle- Top- Beside- Other+ "},
      // Two levels down: the check clears Top's and Middle's instances on its
      // way; the release then finds Middle's instance cleared (Middle is not
      // changed by it) and clears only the copy's, so Beside keeps its cache.
      {"kept plan two levels below a chain", kept_, uses_top.get(), false, "Middle- Middle- Top- Beside+ Other+ "},
      {"kept plan two levels below the use-phase plan", kept_, riding.get(), false,
       "Middle- Middle- Top- Beside+ Other+ "},
      {"kept plan two levels below a lubricant's chain", kept_, lubricated.get(), false,
       "Middle- Middle- Top- Beside+ Other+ "},
      {"kept plan used by other models only", kept_, uses_free.get(), true, "Middle+ Middle+ Top+ Beside+ Other+ "},
      {"kept plan used by nothing", idle_, uses_top.get(), true, "Middle+ Middle+ Top+ Beside+ Other+ "},
      {"a plan as the object", kept_, top_, false, "Middle- Middle- Top- Beside+ Other+ "},
      {"an instance as the object", kept_, top_->GetProcessInstance(0), false, "Middle- Middle- Top- Beside+ Other+ "},
      // One level down: the check clears Other's instance, the release then
      // has nothing left to clear.
      {"kept plan one level below a chain", free_, uses_other.get(), false, "Middle+ Middle+ Top+ Beside+ Other- "},
      {"kept plan used directly, its user elsewhere", free_, uses_free.get(), false,
       "Middle+ Middle+ Top+ Beside+ Other- "},
  };

  for (const TRenewal& c : cases) {
    std::string results[2];
    for (bool indexed : {false, true}) {
      BuildCaches();
      temp.SetUsersIndexed(indexed);
      temp.SetActive(true);
      temp.SetKeepPlans(true);
      temp.KeepPlanOf(c.kept);
      const bool free = temp.IsFreeOfTempPlans(c.object);
      EXPECT_EQ(free, c.free) << c.name << (indexed ? " (indexed)" : " (walk)");
      if (!free) temp.ReleaseKeptPlans();
      EXPECT_EQ(temp.GetKeptPlans()->Count(), free ? 1 : 0) << c.name;
      results[indexed ? 1 : 0] = Caches();
      temp.SetKeepPlans(false);
      temp.SetActive(false);
    }
    EXPECT_EQ(results[0], c.caches) << c.name;
    EXPECT_EQ(results[1], results[0]) << c.name;
  }
}

}  // namespace
}  // namespace product_kept_plans_test
}  // namespace kuvo
