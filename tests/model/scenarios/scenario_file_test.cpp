// A model file with a scenario environment loads through the process-wide
// object cache and is written back line for line
// (tests/data/model/scenarios/README.md describes the files).
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/service_slot.h"
#include "model/cache/obj_cache.h"
#include "model/cache/temp_obj_cache.h"
#include "model/core/register_core_classes.h"
#include "model/flows/register_flow_classes.h"
#include "model/params/register_params_classes.h"
#include "model/params/object_parameter.h"
#include "model/plans/plan.h"
#include "model/plans/plan_setting_paths.h"
#include "model/plans/register_plan_classes.h"
#include "model/processes/register_process_classes.h"
#include "model/scenarios/scenario_cache.h"
#include "model/scenarios/sub_settings.h"
#include "support/message_capture.h"
#include "support/model_file.h"

namespace kuvo {
namespace {

constexpr const char* kCurrentFile = "model/scenarios/environment.zrm";

// The process-wide cache without the documentation store of a database.
class TScenarioFileCache : public TObjCache {
 public:
  std::string GetXmlDocumentation(TKuvoObject* object) override { return {}; }
  void StoreXmlDocumentationByGuid(int32_t kind, const TGUID& guid, std::string_view text) override {}
};

class ScenarioFileTest : public test::ModelFileTest {
 protected:
  ScenarioFileTest() {
    RegisterCoreClasses();
    RegisterParamsClasses();
    RegisterFlowClasses();
    RegisterProcessClasses();
    RegisterPlanClasses();
    RegisterScenarioClasses();
  }
  TPlan2* Plan(int32_t id) { return dynamic_cast<TPlan2*>(cache_.GetObjectById(id, Ord(TObjectType::Plan))); }

  TScenarioFileCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
};

// The stored path of a setting leads to the instance the file names.
TBasicProcessInstance* TargetOf(const TScenarioSetting& setting) { return setting.Path().GetTarget().Instance(); }

TEST_F(ScenarioFileTest, CurrentLayoutLoadsAndIsWrittenBackLineForLine) {
  reader_.Load(cache_, kCurrentFile);
  TPlan2* root = Plan(21);
  ASSERT_NE(root, nullptr);
  TScenarioEnvironment* environment = GetScenarioEnvironment(root);
  ASSERT_NE(environment, nullptr);
  EXPECT_FALSE(environment->GlobalMode);
  ASSERT_EQ(environment->GetGroupCount(), 1);
  TScenarioGroup& group = *environment->GetGroup(0);
  EXPECT_EQ(group.Name, "Variants");
  ASSERT_EQ(group.GetScenarioCount(), 2);
  EXPECT_EQ(environment->GetCurrentScenario(), group.Scenarios()[1].get());
  const TScenario& low = *group.Scenarios()[0];
  ASSERT_EQ(low.GetSettingCount(), 4);
  EXPECT_TRUE(low.GetSetting(0)->IsGrouping());
  EXPECT_EQ(TargetOf(*low.GetSetting(1)), root->GetProcessInstance(1));
  EXPECT_EQ(TargetOf(*low.GetSetting(2)), Plan(20)->GetProcessInstance(0));
  EXPECT_EQ(group.Scenarios()[1]->GetSetting(1)->GetValue(), 250.0);
  auto* choice = dynamic_cast<TSubSetting*>(group.Scenarios()[1]->GetSetting(3));
  ASSERT_NE(choice, nullptr);
  ASSERT_EQ(environment->GetSubSettingsGroupCount(), 1);
  EXPECT_EQ(choice->Scenario, environment->GetSubSettingsGroup(0)->Scenarios()[1].get());
  ASSERT_NE(environment->GetSpecialScenario(kMaxSlot), nullptr);
  EXPECT_EQ(environment->GetSpecialScenario(kMaxSlot)->GetSetting(0)->GetValue(), 400.0);
  EXPECT_EQ(environment->GlobalScenario().GetSettingCount(), 3);

  test::ExpectWrittenBackAs(cache_, kCurrentFile);
}

TEST_F(ScenarioFileTest, APlanResolvingItsReferencesReadsItsSettingPathsWithTheResolversObjects) {
  reader_.Load(cache_, kCurrentFile);
  TPlan2* root = Plan(21);
  TPlan2* sub = Plan(20);
  ASSERT_NE(root, nullptr);
  TScenarioEnvironment* environment = GetScenarioEnvironment(root);
  ASSERT_NE(environment, nullptr);
  TScenarioSetting& deep = *environment->GetGroup(0)->Scenarios()[0]->GetSetting(2);
  ASSERT_EQ(TargetOf(deep), sub->GetProcessInstance(0));
  const std::string text = deep.Path().ToText();

  const auto names_sub = [&](const TRequiredReferenceList& list) {
    return std::count_if(list.Items().begin(), list.Items().end(), [&](const TRequiredReference& item) {
      return EqualGuids(item.Guid, sub->GetGuid()) && item.RequiredState == 2;
    });
  };
  TRequiredReferenceList plain;
  {
    const TScopedService<IPlanSettingPaths> none(PlanSettingPathsSlot(), nullptr);
    root->CollectRequiredReferences(plain);
  }
  TRequiredReferenceList with_paths;
  root->CollectRequiredReferences(with_paths);
  EXPECT_GT(names_sub(with_paths), names_sub(plain));

  // Resolving asks the resolver for the objects the paths name, and the
  // paths find their targets among its answers.
  int32_t asked_for_sub = 0;
  const TReferenceResolver resolver = [&](IChangeTrackedObj*, const TGUID& guid) -> IChangeTrackedObj* {
    if (EqualGuids(guid, sub->GetGuid())) ++asked_for_sub;
    return cache_.GetObjectByGuid(guid, 0);
  };
  {
    const TScopedService<IPlanSettingPaths> none(PlanSettingPathsSlot(), nullptr);
    root->ResolveReferencesFromCache(resolver);
  }
  const int32_t asked_by_instances = asked_for_sub;
  asked_for_sub = 0;
  root->ResolveReferencesFromCache(resolver);
  EXPECT_GT(asked_for_sub, asked_by_instances);
  EXPECT_EQ(TargetOf(deep), sub->GetProcessInstance(0));
  EXPECT_EQ(deep.Path().ToText(), text);
}

TEST_F(ScenarioFileTest, Version4119RecordsAndTheOlderLayoutLoadIntoTheFirstGroup) {
  const test::TScopedMessageLog log;
  reader_.Load(cache_, "model/scenarios/environment_4119.zrm");
  TPlan2* root = Plan(21);
  ASSERT_NE(root, nullptr);
  TScenarioEnvironment* environment = GetScenarioEnvironment(root);
  ASSERT_NE(environment, nullptr);
  ASSERT_EQ(environment->GetGroupCount(), 1);
  TScenarioGroup& group = *environment->GetGroup(0);
  EXPECT_EQ(group.Name, "Scenario group 1");
  ASSERT_EQ(group.GetScenarioCount(), 2);

  const TScenario& current = *group.Scenarios()[0];
  EXPECT_EQ(current.Name, "Variants A");
  ASSERT_EQ(current.GetSettingCount(), 2);
  EXPECT_EQ(TargetOf(*current.GetSetting(0)), root->GetProcessInstance(1));
  EXPECT_EQ(current.GetSetting(0)->GetValue(), 150.0);
  EXPECT_EQ(TargetOf(*current.GetSetting(1)), Plan(20)->GetProcessInstance(0));

  // The older records: one setting per place the object occurs below Root.
  const TScenario& old = *group.Scenarios()[1];
  EXPECT_EQ(old.Name, "Old records");
  std::vector<std::pair<TBasicProcessInstance*, double>> found;
  for (int32_t i = 0; i < old.GetSettingCount(); ++i)
    found.emplace_back(TargetOf(*old.GetSetting(i)), old.GetSetting(i)->GetValue());
  TBasicProcessInstance* inner = Plan(20)->GetProcessInstance(0);
  const std::vector<std::pair<TBasicProcessInstance*, double>> expected = {
      {inner, 130.0}, {root->GetProcessInstance(0), 140.0}, {root->GetProcessInstance(1), 140.0}, {inner, 140.0}};
  EXPECT_EQ(found, expected);
  EXPECT_NE(log.Text().find("record 3 of the older layout names nothing of the model and was dropped"),
            std::string::npos)
      << log.Text();
}

TEST_F(ScenarioFileTest, ApplyingAScenarioOfTheFileWritesTheSubPlansValueIntoAPrivateCopy) {
  reader_.Load(cache_, kCurrentFile);
  TPlan2* root = Plan(21);
  TPlan2* sub = Plan(20);
  ASSERT_NE(root, nullptr);
  TScenarioEnvironment* environment = GetScenarioEnvironment(root);
  ASSERT_NE(environment, nullptr);
  TTempObjCache temp(&cache_, false);
  SetTempObjCache(&temp);
  temp.SetActive(true);
  const auto load = [](TBasicProcessInstance* instance) { return instance->FindParameterByName("load")->GetValue(); };
  TScenarioGroup& group = *environment->GetGroup(0);
  EXPECT_TRUE(environment->NeedsApply(0, nullptr));

  // "High" (current): Root's second pump 250, Sub's pump 120, and through
  // Motors' "Large" Root's first pump 90.
  EXPECT_TRUE(environment->ApplyScenarios(false, true, nullptr));
  EXPECT_DOUBLE_EQ(load(root->GetProcessInstance(0)), 90.0);
  EXPECT_DOUBLE_EQ(load(root->GetProcessInstance(1)), 250.0);
  TPlan2* copy = root->GetProcessInstance(2)->GetSubPlan();
  ASSERT_NE(copy, sub);
  EXPECT_TRUE(copy->PrivateCopy);
  EXPECT_DOUBLE_EQ(load(copy->GetProcessInstance(0)), 120.0);
  EXPECT_DOUBLE_EQ(load(sub->GetProcessInstance(0)), 200.0);  // the shared plan keeps its value
  EXPECT_FALSE(environment->NeedsApply(0, nullptr));

  group.Scenarios()[0]->Activate();  // "Low": 150
  EXPECT_TRUE(environment->NeedsApply(0, nullptr));
  EXPECT_TRUE(environment->ApplyScenarios(false, true, nullptr));
  EXPECT_DOUBLE_EQ(load(root->GetProcessInstance(1)), 150.0);
  EXPECT_DOUBLE_EQ(load(root->GetProcessInstance(2)->GetSubPlan()->GetProcessInstance(0)), 120.0);
  EXPECT_FALSE(environment->NeedsApply(0, nullptr));

  temp.RestoreCachedSubPlans(root);
  temp.FreeUnusedPlans();
  EXPECT_EQ(temp.GetTypeList(200000)->Count(), 0);
  temp.SetActive(false);
  SetTempObjCache(nullptr);
}

}  // namespace
}  // namespace kuvo
