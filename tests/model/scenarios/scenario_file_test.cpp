// A model file with a scenario environment loads through the process-wide
// object cache and is written back line for line
// (tests/data/model/scenarios/README.md describes the files).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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
#include "model/scenarios/scenario_setting.h"
#include "model/scenarios/sub_settings.h"
#include "support/message_capture.h"
#include "support/model_file.h"

namespace kuvo {
namespace scenario_file_test {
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

// ---------------------------------------------------------------- hostile scenario sections

// A model file of no folders and no objects whose scenario section holds one
// environment without a basic object: its global scenario has the quantity
// settings given (each a setting line), then the five special slots (none),
// the scenario-group count line and the sub-settings group count line.
std::string TinyScenarioFile(const std::vector<std::string>& quantity_settings, const std::string& groups,
                             const std::string& sub_groups = "0", const std::string& setting_count = "0") {
  std::string text = "#VNR#6115#SPNR#0#LANG#English\r\n0\r\nEnglish\r\n0\r\n0\r\n1\r\n0,0,0,0\r\n";
  text += "DB object settings," + setting_count + ",-1,0,6,0,0,1\r\n";
  text += std::to_string(quantity_settings.size()) + "\r\n";
  for (const std::string& line : quantity_settings) text += line + "\r\n";
  text += "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n";  // weighting settings, special slots
  return text + groups + "\r\n" + sub_groups + "\r\n";
}

class HostileScenarioFileTest : public ScenarioFileTest {
 protected:
  // Loads `bytes` as a model file; answers the read error's text, empty
  // when it loads.
  std::string Load(const std::string& bytes) {
    if (TScenarioCache* scenarios = GetScenarioCache()) scenarios->Clear();
    return bytes_reader_.Load(cache_, bytes, "tiny.zrm");
  }
  TScenarioEnvironment* OnlyEnvironment() {
    TScenarioCache* scenarios = GetScenarioCache();
    return scenarios != nullptr && scenarios->Environments().size() == 1 ? scenarios->Environments().front().get()
                                                                          : nullptr;
  }
};

// A quantity setting whose path names neither a flow nor a weighting set is
// not filed; the reader names it in the message log from the setting it gets
// back (it used to name it from the setting already freed).
TEST_F(HostileScenarioFileTest, AQuantitySettingWithoutFlowIsDroppedAndNamedFromTheSettingHandedBack) {
  const test::TScopedMessageLog log;
  const std::string lost = "0,Lost flow,0,,5,Lost flow,0,#EMPTY#,1,3";
  const std::string kept = "0,Kept,0,,7,Kept,0,#EMPTY#,1,3";
  ASSERT_EQ(Load(TinyScenarioFile({lost, lost}, "0")), "");
  TScenarioEnvironment* environment = OnlyEnvironment();
  ASSERT_NE(environment, nullptr);
  EXPECT_EQ(environment->GlobalScenario().GetQuantitySettingCount(), 0);
  const std::string text = log.Text();
  size_t lines = 0;
  for (size_t at = text.find("the setting \"Lost flow\""); at != std::string::npos;
       at = text.find("the setting \"Lost flow\"", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u) << text;
  EXPECT_NE(text.find("names no flow or weighting set of the model and was dropped"), std::string::npos) << text;

  // A grouping row of the same scenario, read before the dropped setting, is kept.
  std::string with_grouping = TinyScenarioFile({lost}, "0", "0", "1");
  const std::string global = "DB object settings,1,-1,0,6,0,0,1\r\n";
  with_grouping.insert(with_grouping.find(global) + global.size(), "0\r\n" + kept + "\r\n");
  ASSERT_EQ(Load(with_grouping), "");
  environment = OnlyEnvironment();
  ASSERT_NE(environment, nullptr);
  ASSERT_EQ(environment->GlobalScenario().GetSettingCount(), 1);
  EXPECT_EQ(environment->GlobalScenario().GetSetting(0)->GetAlias(), "Kept");
}

// A handed-back setting stays the caller's: AddSetting and InsertSetting
// answer it alive, and file nothing.
TEST_F(HostileScenarioFileTest, AddAndInsertHandBackWhatTheyDoNotFile) {
  TScenarioEnvironment environment(nullptr);
  TScenario& scenario = environment.GlobalScenario();
  for (const bool insert : {false, true}) {
    auto setting = std::make_unique<TQWSetting>();
    setting->Alias = "nowhere";
    TScenarioSetting* handed = setting.get();
    TSettingFiling filing =
        insert ? scenario.InsertSetting(0, std::move(setting)) : scenario.AddSetting(std::move(setting), false, false);
    EXPECT_FALSE(filing);
    EXPECT_EQ(filing.Filed, nullptr);
    ASSERT_EQ(filing.Refused.get(), handed);
    EXPECT_EQ(filing.Refused->Alias, "nowhere");
  }
  EXPECT_EQ(scenario.GetQuantitySettingCount() + scenario.GetWeightingSettingCount(), 0);
  TSettingFiling filed = scenario.AddSetting(std::make_unique<TScenarioSetting>(), false, false);
  EXPECT_TRUE(filed);
  EXPECT_EQ(filed.Refused, nullptr);
  EXPECT_EQ(scenario.GetSetting(0), filed.Filed);
}

// Counts of a scenario section that the file cannot hold are refused before
// anything is made for them (a group count of 2^31 - 1 used to add empty
// groups without end).
TEST_F(HostileScenarioFileTest, ACountTheFileCannotHoldIsRefusedNamingItsLine) {
  const std::string huge = "2147483647";
  struct Case {
    std::string bytes;
    const char* error;
  } cases[] = {
      {TinyScenarioFile({}, huge), "Invalid scenario group count in line 16 of \"tiny.zrm\""},
      {TinyScenarioFile({}, "0", huge), "Invalid sub-settings group count in line 17 of \"tiny.zrm\""},
      {TinyScenarioFile({}, "0", "0", huge), "Invalid scenario setting count in line 8 of \"tiny.zrm\""},
      {TinyScenarioFile({}, "0", "0", "-4"), "Invalid scenario setting count in line 8 of \"tiny.zrm\""},
      {TinyScenarioFile({}, "x"), "Invalid scenario group count in line 16 of \"tiny.zrm\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Load(c.bytes), c.error) << c.bytes;
  // Two groups announced, the file ending after the first.
  std::string cut = TinyScenarioFile({}, "2\r\nFirst,0\r\nBasic settings,0,-1,0,6,0,0,1\r\n0\r\n0\r\n0");
  cut.resize(cut.size() - 3);  // without the sub-settings group count
  EXPECT_EQ(Load(cut), "Model stream ends after 1 of 2 scenario groups");
  // The quantity count of the global scenario, and the environment count.
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  const std::string global = "DB object settings,0,-1,0,6,0,0,1\r\n";
  EXPECT_EQ(Load(replaced(TinyScenarioFile({}, "0"), global + "0\r\n", global + huge + "\r\n")),
            "Invalid quantity setting count in line 9 of \"tiny.zrm\"");
  EXPECT_EQ(Load(replaced(TinyScenarioFile({}, "0"), "\r\n1\r\n0,0,0,0\r\n", "\r\n" + huge + "\r\n0,0,0,0\r\n")),
            "Invalid scenario environment count in line 6 of \"tiny.zrm\"");
}

}  // namespace
}  // namespace scenario_file_test
}  // namespace kuvo
