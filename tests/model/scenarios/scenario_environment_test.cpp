// Scenarios, groups and the environment: naming, setting ids, the mirroring
// of structural changes, the current scenario, the stream round trip and
// the ownership of model copies.
#include "model/scenarios/scenario_environment.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/json_adapter.h"
#include "model/params/object_parameter.h"
#include "model/scenarios/sub_settings.h"
#include "scenario_fixture.h"

namespace kuvo::test {
namespace scenario_environment_test {
namespace {

class ScenarioEnvironmentTest : public ScenarioTest {
 protected:
  std::unique_ptr<TParameterSetting> Setting(const std::string& name, double value,
                                             TBasicProcessInstance* instance = nullptr) {
    auto setting = std::make_unique<TParameterSetting>();
    setting->Path().AppendEntry({}, TPathNode(static_cast<TKuvoRootObject*>(root_)));
    setting->Path().AppendEntry(TPathNode(static_cast<TKuvoRootObject*>(root_)),
                                TPathNode(instance != nullptr ? instance : first_pump_));
    setting->ParameterName = name;
    setting->Value = value;
    return setting;
  }
  static std::vector<std::string> Names(const TScenario& scenario) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < scenario.GetSettingCount(); ++i)
      names.push_back(dynamic_cast<TParameterSetting&>(*scenario.GetSetting(i)).ParameterName);
    return names;
  }

  TScenarioEnvironment environment_{root_};
};

TEST_F(ScenarioEnvironmentTest, DefaultNamesAndSettingIds) {
  TScenarioGroup* group = environment_.AddNewGroup("Variants");
  EXPECT_EQ(environment_.GlobalScenario().Name, "DB object settings");
  EXPECT_EQ(group->GlobalSettings().Name, "Basic settings (valid for all Scenarios)");
  TScenario* scenario = group->AddScenario("A", kKindCopy);
  EXPECT_EQ(TScenario(nullptr, kKindCopy, false).Name, "New");

  std::vector<int32_t> ids;
  for (const char* name : {"load", "heat"})
    ids.push_back(scenario->AddSetting(Setting(name, 1), true, false).Filed->Id);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
  auto fifty = Setting("noise", 1);
  fifty->Id = 50;
  EXPECT_EQ(scenario->AddSetting(std::move(fifty), true, false).Filed->Id, 50);
  auto next = Setting("speed", 1);
  EXPECT_EQ(scenario->AddSetting(std::move(next), true, false).Filed->Id, 51);
  auto clash = Setting("speed", 1, second_pump_);
  clash->Id = 2;
  EXPECT_EQ(scenario->AddSetting(std::move(clash), true, false).Filed->Id, 52);
}

TEST_F(ScenarioEnvironmentTest, SettingsAddedToOneScenarioReachItsSiblingsAndTheGlobalScenarioOnce) {
  TScenarioGroup* group = environment_.AddNewGroup("Variants");
  TScenario* a = group->AddScenario("A", kKindCopy);
  TScenario* b = group->AddScenario("B", kKindCopy);
  a->AddSetting(Setting("load", 150.0), true, false);
  EXPECT_EQ(Names(*b), std::vector<std::string>{"load"});
  EXPECT_EQ(b->GetSetting(0)->GetValue(), 150.0);
  ASSERT_EQ(environment_.GlobalScenario().GetSettingCount(), 1);
  EXPECT_EQ(environment_.GlobalScenario().GetSetting(0)->GetValue(), 200.0);  // the model's value

  environment_.GlobalScenario().AddSetting(Setting("heat", 5.0), true, false);
  EXPECT_EQ(a->GetSettingCount(), 1);
  EXPECT_EQ(environment_.GlobalScenario().GetSettingCount(), 2);

  // Removing it from a scenario removes it from the siblings and, as nothing
  // uses it any more and it matches the model, from the global scenario.
  a->RemoveSetting(a->GetSetting(0));
  EXPECT_EQ(b->GetSettingCount(), 0);
  EXPECT_EQ(Names(environment_.GlobalScenario()), std::vector<std::string>{"heat"});
}

TEST_F(ScenarioEnvironmentTest, NormalisingAlignsEveryScenarioToTheLongestOne) {
  TScenarioGroup* group = environment_.AddNewGroup("Variants");
  TScenario* first = group->AddScenario("First", kKindCopy);
  TScenario* second = group->AddScenario("Second", kKindCopy);
  environment_.Propagating = true;  // filled independently, as a reader does
  first->AddSetting(Setting("load", 1.0), true, false);
  first->AddSetting(Setting("heat", 2.0), true, false);
  second->AddSetting(Setting("heat", 3.0), true, false);
  second->AddSetting(Setting("noise", 4.0), true, false);
  environment_.Propagating = false;

  group->NormaliseSettings();
  EXPECT_EQ(Names(*second), (std::vector<std::string>{"load", "heat"}));
  EXPECT_EQ(second->GetSetting(0)->GetValue(), 200.0);
  EXPECT_EQ(second->GetSetting(1)->GetValue(), 3.0);
}

TEST_F(ScenarioEnvironmentTest, CurrentScenarioFollowsGlobalModeActiveGroupAndRemovals) {
  TScenarioGroup* before = environment_.AddNewGroup("Before");
  TScenarioGroup* group = environment_.AddNewGroup("Variants");
  TScenario* a = group->AddScenario("A", kKindCopy);
  TScenario* b = group->AddScenario("B", kKindCopy);
  EXPECT_EQ(environment_.GetCurrentScenario(), &environment_.GlobalScenario());
  b->Activate();
  EXPECT_FALSE(environment_.GlobalMode);
  EXPECT_EQ(environment_.GetCurrentScenario(), b);

  // Freeing the current scenario activates the group's first one.
  group->RemoveScenario(b).reset();
  EXPECT_EQ(environment_.GetCurrentScenario(), a);

  // A group before the active one goes: the index follows.
  environment_.RemoveGroup(before).reset();
  EXPECT_EQ(environment_.ActiveGroupIndex, 0);
  EXPECT_EQ(environment_.GetActiveGroup(), group);
  // The active group goes: global mode.
  environment_.RemoveGroup(group).reset();
  EXPECT_TRUE(environment_.GlobalMode);
  EXPECT_EQ(environment_.GetCurrentScenario(), &environment_.GlobalScenario());
}

TEST_F(ScenarioEnvironmentTest, GroupLookupByNameIgnoresLetterCaseEverywhere) {
  TScenarioGroup* sub = environment_.AddNewSubSettingsGroup("Motors");
  EXPECT_EQ(environment_.FindGroupByName("#sub#MOTORS", false), sub);
  EXPECT_EQ(environment_.FindGroupByName("variants", false), nullptr);
  TScenarioGroup* made = environment_.FindGroupByName("Variants", true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(environment_.FindGroupByName("VARIANTS", false), made);
  EXPECT_EQ(environment_.GetGroupCount(), 1);
}

TEST_F(ScenarioEnvironmentTest, ActiveIndexAndPlaceholdersWhileLoading) {
  TScenarioGroup* group = environment_.AddNewGroup("Variants");
  group->AddScenario("A", kKindCopy);
  const struct {
    int32_t index, stored;
  } cases[] = {{1, 1}, {2, -1}, {-5, -1}, {0, 0}};
  for (const auto& c : cases) {
    group->SetActiveIndex(c.index);
    EXPECT_EQ(group->ActiveIndex, c.stored) << c.index;
  }
  group->SetActiveIndex(-1);
  EXPECT_EQ(group->GetActiveScenario(), &group->GlobalSettings());

  EXPECT_EQ(group->GetScenario(3), nullptr);
  environment_.Loading = true;
  TScenario* placeholder = group->GetScenario(3);
  environment_.Loading = false;
  ASSERT_EQ(group->GetScenarioCount(), 4);
  EXPECT_EQ(placeholder->Name, "#temp#");
  EXPECT_EQ(placeholder->Kind, kKindCopy);
}

TEST_F(ScenarioEnvironmentTest, StreamRoundTripKeepsGroupsScenariosActiveIndexAndGlobalMode) {
  TScenarioGroup* group = environment_.AddNewGroup("Variants");
  TScenario* a = group->AddScenario("A", kKindCopy);
  TScenario* b = group->AddScenario("B", kKindCopy);
  a->AddSetting(Setting("load", 150.0), true, false);
  b->GetSetting(0)->SetValue(250.0);
  b->Enabled = false;
  TScenarioGroup* sub = environment_.AddNewSubSettingsGroup("Motors");
  sub->AddScenario("Small", kKindCopy)->AddSetting(Setting("heat", 7.0, second_pump_), true, false);
  auto choice = std::make_unique<TSubSetting>();
  choice->SelectGroup(sub);
  a->AddSetting(std::move(choice), true, false);
  environment_.EnsureSpecialScenario(kMaxSlot)->AddSetting(Setting("load", 400.0), true, false);
  a->Activate();
  a->Id = 17;

  const std::vector<std::string> lines = WrittenLines([&](TKuvoFileStream& stream) { environment_.WriteToStream(stream); });
  TScenarioEnvironment read(nullptr);
  ReadLines(lines, [&](TKuvoFileStream& stream) { read.ReadFromStream(stream); });
  EXPECT_EQ(read.GetBasicObject(), root_);
  EXPECT_FALSE(read.GlobalMode);
  EXPECT_EQ(read.ActiveGroupIndex, 0);
  ASSERT_EQ(read.GetGroupCount(), 1);
  ASSERT_EQ(read.GetSubSettingsGroupCount(), 1);
  const TScenarioGroup& copy = *read.GetGroup(0);
  ASSERT_EQ(copy.GetScenarioCount(), 2);
  EXPECT_EQ(copy.Scenarios()[1]->GetSetting(0)->GetValue(), 250.0);
  EXPECT_FALSE(copy.Scenarios()[1]->Enabled);
  EXPECT_EQ(copy.Scenarios()[0]->Id, -1);
  auto* read_choice = dynamic_cast<TSubSetting*>(copy.Scenarios()[0]->GetSetting(1));
  ASSERT_NE(read_choice, nullptr);
  EXPECT_EQ(read_choice->Group, read.GetSubSettingsGroup(0));
  EXPECT_EQ(read_choice->Scenario, read.GetSubSettingsGroup(0)->Scenarios()[0].get());
  ASSERT_NE(read.GetSpecialScenario(kMaxSlot), nullptr);
  EXPECT_EQ(read.GetSpecialScenario(kMaxSlot)->GetSetting(0)->GetValue(), 400.0);
  EXPECT_EQ(WrittenLines([&](TKuvoFileStream& stream) { read.WriteToStream(stream); }).size(), lines.size());
}

TEST_F(ScenarioEnvironmentTest, OwnedModelCopiesAreFreedOnceAndBoundOnesNever) {
  TScenarioGroup* group = environment_.AddNewGroup("Variants");
  TScenario* owner = group->AddScenario("Owner", kKindCopy);
  TScenarioGroup* sub = environment_.AddNewSubSettingsGroup("Motors");
  TScenario* bound = sub->AddScenario("Small", kKindCopy);

  owner->CreateModelCopy(root_);
  TKuvoObject* copy = owner->GetModelCopy();
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, root_);
  EXPECT_TRUE(owner->OwnsModelCopy());
  bound->BindObject(copy);
  EXPECT_FALSE(bound->OwnsModelCopy());
  EXPECT_EQ(GetPlanUseCount(copy), 2);

  // The bound scenario lets go without freeing; the owner frees it once and
  // nothing is left bound to the freed copy.
  bound->BindObject(nullptr);
  bound->BindObject(copy);
  owner->Activate();
  EXPECT_EQ(owner->GetModelCopy(), nullptr);
  EXPECT_EQ(bound->GetModelCopy(), nullptr);

  // Binding to the model's own plan frees nothing when the scenario goes;
  // the plan's count (its cache and instances count too) returns to where
  // it was.
  const int32_t before = GetPlanUseCount(sub_);
  bound->BindObject(sub_);
  EXPECT_EQ(GetPlanUseCount(sub_), before + 1);
  sub->RemoveScenario(bound).reset();
  EXPECT_EQ(GetPlanUseCount(sub_), before);
  EXPECT_EQ(sub_->GetName(), "Sub");
}

}  // namespace
}  // namespace scenario_environment_test
}  // namespace kuvo::test

namespace kuvo::test {
namespace scenario_environment_test {
namespace {

TEST_F(ScenarioEnvironmentTest, LevelsFollowGroupingRows) {
  TScenario scenario(nullptr, kKindCopy, false);
  scenario.AddSetting(std::make_unique<TScenarioSetting>(), true, false);  // 0: grouping row
  scenario.AddSetting(Setting("load", 1.0), true, false);                 // 1: level 1 below it
  scenario.AddSetting(Setting("heat", 1.0), true, false);                 // 2: level 1
  EXPECT_EQ(scenario.GetSetting(1)->Level, 1);
  scenario.ChangeLevel(0, 1);  // the first row cannot go deeper
  EXPECT_EQ(scenario.GetSetting(0)->Level, 0);
  scenario.ChangeLevel(1, -5);  // stops at 0
  EXPECT_EQ(scenario.GetSetting(1)->Level, 0);
  EXPECT_EQ(scenario.GetSetting(2)->Level, 0);  // normalised: its row above is no grouping row
}

TEST_F(ScenarioEnvironmentTest, MergingDerivesValuesRelativeToTheModel) {
  TScenario source(nullptr, kKindCopy, false);
  source.AddSetting(Setting("load", 300.0), true, false);  // the model has 200
  TScenario minus(nullptr, kKindMinusDeviation, false);
  minus.AddSetting(Setting("load", 220.0), true, false);
  minus.MergeSettingsFrom(source, kKindMinusDeviation);
  // t × ((s − r) / r + 1) = 300 × (20 / 200 + 1)
  EXPECT_NEAR(minus.GetSetting(0)->GetValue(), 330.0, 1e-9);

  TScenario lower(nullptr, kKindLowerBound, false);
  lower.AddSetting(Setting("load", 330.0), true, false);
  lower.MergeSettingsFrom(source, kKindLowerBound);
  // r × ((s − t) / t + 1) = 200 × (30 / 300 + 1)
  EXPECT_NEAR(lower.GetSetting(0)->GetValue(), 220.0, 1e-9);
  source.GetSetting(0)->SetValue(0.0);
  lower.MergeSettingsFrom(source, kKindLowerBound);
  EXPECT_EQ(lower.GetSetting(0)->GetValue(), 200.0);
}

TEST_F(ScenarioEnvironmentTest, JsonOfGroupsAndTheMinMaxGroup) {
  TScenarioGroup* sub = environment_.AddNewSubSettingsGroup("Motors");
  sub->AddScenario("Small", kKindCopy);
  environment_.EnsureSpecialScenario(kStepSlot)->Name = "Steps";
  environment_.MinMaxGroup().GroupType = kMinMaxGroupType;
  const std::string json = environment_.ToJSON()->AsJSON();
  EXPECT_NE(json.find("\"scenarioSubSettings\""), std::string::npos);
  const std::unique_ptr<TJSONObjectSOAdapter> sub_json = sub->ToJSON();
  EXPECT_EQ(sub_json->GetInteger("groupType", -1), 1);
  EXPECT_EQ(sub_json->AsJSON().find("globalSettings"), std::string::npos);
  EXPECT_NE(environment_.MinMaxGroup().ToJSON()->AsJSON().find("\"Steps\""), std::string::npos);
}

}  // namespace
}  // namespace scenario_environment_test
}  // namespace kuvo::test

#include "model/scenarios/older_scenario_records.h"
#include "support/message_capture.h"

namespace kuvo::test {
namespace scenario_environment_test {
namespace {

TEST_F(ScenarioEnvironmentTest, OlderFactorRecordsFileByTheirFlowAndLogWhatIsMissing) {
  TFlow* steel = AddFlow(70, "Steel", mass_);
  TScenarioGroup* group = environment_.AddNewGroup("Old");
  TScenario* scenario = group->AddScenario("Old", kKindCopy);
  const TScopedMessageLog log;
  // No parameter and no allocation records; a quantity record for Steel in
  // Mass, one for a missing flow; a weighting record for a missing set.
  ReadLines({"0", "2", "1,70,2.5,3", "1,99,1,4", "1", "5,1,1,5"}, [&](TKuvoFileStream& stream) {
    scenario->SetReadingBasis(root_);
    ReadOlderScenarioRecords(stream, *scenario, 0);
    scenario->SetReadingBasis(nullptr);
  });
  ASSERT_EQ(scenario->GetQuantitySettingCount(), 1);
  const auto& setting = dynamic_cast<TQWSetting&>(*scenario->GetQuantitySetting(0));
  EXPECT_EQ(setting.Path().GetTarget().Root, steel);
  EXPECT_EQ(setting.Quantity, mass_);
  EXPECT_EQ(setting.Value, 2.5);
  EXPECT_EQ(setting.StreamNumber, 3);
  EXPECT_NE(log.Text().find("A quantity record 2 of the older layout"), std::string::npos) << log.Text();
  EXPECT_NE(log.Text().find("A weighting record 1 of the older layout"), std::string::npos) << log.Text();
}

}  // namespace
}  // namespace scenario_environment_test
}  // namespace kuvo::test

#include "model/core/change_detail.h"
#include "model/scenarios/scenario_cache.h"

namespace kuvo::test {
namespace scenario_environment_test {
namespace {

TEST_F(ScenarioEnvironmentTest, ComparisonListsChangedValuesAndMissingScenarios) {
  TScenarioGroup* group = environment_.AddNewGroup("Variants");
  group->AddScenario("A", kKindCopy)->AddSetting(Setting("load", 150.0), true, false);
  std::unique_ptr<TScenarioEnvironment> edited = environment_.Clone();
  TKuvoChangeDetailList unchanged;
  CompareEnvironments(environment_, *edited, unchanged);
  EXPECT_TRUE(unchanged.IsEmpty());

  edited->GetGroup(0)->Scenarios()[0]->GetSetting(0)->SetValue(175.0);
  edited->GetGroup(0)->AddScenario("B", kKindCopy);
  TKuvoChangeDetailList details;
  CompareEnvironments(environment_, *edited, details);
  std::vector<std::string> lines;
  for (const auto& detail : details) lines.push_back(detail.GetItemName() + "|" + detail.GetOldValue() + "|" + detail.GetNewValue());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Value|150|175"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Scenario: B|not present|B"), lines.end());
}

}  // namespace
}  // namespace scenario_environment_test
}  // namespace kuvo::test
