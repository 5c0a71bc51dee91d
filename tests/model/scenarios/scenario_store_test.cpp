// Environments in a real encrypted SQLite store: written in one transaction,
// read back into a fresh scenario cache, stale rows and orphan groups
// cleaned, bad rows skipped with a message-log line.
#include "model/scenarios/scenario_store.h"

#include <gtest/gtest.h>

#include "model/scenarios/scenario_cache.h"
#include "model/scenarios/sub_settings.h"
#include "scenario_fixture.h"
#include "support/message_capture.h"
#include "support/temp_store.h"

namespace kuvo::test {
namespace {

class ScenarioStoreTest : public TempStoreSuite<ScenarioTest> {
 protected:
  ScenarioStoreTest() {
    Exec("DELETE FROM xScSettings; DELETE FROM xScenario; DELETE FROM xScenarioGroups;");
    environment_ = scenarios_.FindScenarioEnvironment(root_, true);
    TScenarioGroup* group = environment_->AddNewGroup("Variants");
    low_ = group->AddScenario("Low", kKindCopy);
    high_ = group->AddScenario("High O'Brien; \"x\"", kKindCopy);
    low_->AddSetting(Setting("load", 150.0, second_pump_), true, false);
    low_->AddSetting(Setting("heat", 5.0, first_pump_), true, false);
    high_->GetSetting(0)->SetValue(250.0);
    TScenarioGroup* motors = environment_->AddNewSubSettingsGroup("Motors");
    motors->AddScenario("Small", kKindCopy)->AddSetting(Setting("noise", 9.0, first_pump_), true, false);
    environment_->EnsureSpecialScenario(kMaxSlot)->AddSetting(Setting("load", 400.0, second_pump_), true, false);
  }
  std::unique_ptr<TParameterSetting> Setting(const std::string& name, double value, TBasicProcessInstance* instance) {
    auto setting = std::make_unique<TParameterSetting>();
    setting->Path().AppendEntry({}, TPathNode(static_cast<TKuvoRootObject*>(root_)));
    setting->Path().AppendEntry(TPathNode(static_cast<TKuvoRootObject*>(root_)), TPathNode(instance));
    setting->ParameterName = name;
    setting->Value = value;
    return setting;
  }
  TScenarioEnvironment* Reloaded() {
    reloaded_ = std::make_unique<TScenarioCache>();
    reloaded_->FillFromDatabase(*store_);
    return reloaded_->FindScenarioEnvironment(root_, false);
  }

  TScenarioCache scenarios_;
  std::unique_ptr<TScenarioCache> reloaded_;
  TScenarioEnvironment* environment_ = nullptr;
  TScenario* low_ = nullptr;
  TScenario* high_ = nullptr;
};

TEST_F(ScenarioStoreTest, AnEnvironmentIsStoredAndReadBack) {
  scenarios_.SaveScenarioEnvironment(*environment_, *store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xScenarioGroups"), 3);  // Variants, Motors, the min/max group
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xScenario WHERE xName <> ''"), 3);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xScenario WHERE xScenarioType = '#global#' AND xName = ''"), 1);

  TScenarioEnvironment* read = Reloaded();
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->GetGroupCount(), 1);
  const TScenarioGroup& group = *read->GetGroup(0);
  EXPECT_EQ(group.Name, "Variants");
  EXPECT_EQ(group.GlobalSettings().Name, "Basic settings (valid for all Scenarios)");
  ASSERT_EQ(group.GetScenarioCount(), 2);
  EXPECT_EQ(group.Scenarios()[1]->Name, "High O'Brien; \"x\"");
  const TScenario& low = *group.Scenarios()[0];
  ASSERT_EQ(low.GetSettingCount(), 2);
  EXPECT_EQ(low.GetSetting(0)->Path().GetTarget().Root, second_pump_);
  EXPECT_EQ(low.GetSetting(0)->GetValue(), 150.0);
  EXPECT_EQ(low.GetSetting(1)->GetValue(), 5.0);
  EXPECT_EQ(group.Scenarios()[1]->GetSetting(0)->GetValue(), 250.0);
  ASSERT_EQ(read->GetSubSettingsGroupCount(), 1);
  EXPECT_EQ(read->GetSubSettingsGroup(0)->Scenarios()[0]->GetSetting(0)->GetValue(), 9.0);
  ASSERT_NE(read->GetSpecialScenario(kMaxSlot), nullptr);
  EXPECT_EQ(read->GetSpecialScenario(kMaxSlot)->GetSetting(0)->GetValue(), 400.0);
}

TEST_F(ScenarioStoreTest, StaleSettingRowsAndOrphanGroupsAreCleanedOnTheNextSave) {
  scenarios_.SaveScenarioEnvironment(*environment_, *store_);
  const int32_t low_id = low_->Id;
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xScSettings WHERE xScenario_ID = " + std::to_string(low_id)), 2);

  // Edited on a copy, as an editor does: a setting goes from every scenario
  // of the group; the sub-settings group goes.
  std::unique_ptr<TScenarioEnvironment> edited = environment_->Clone();
  TScenario& low = *edited->GetGroup(0)->Scenarios()[0];
  low.RemoveSetting(low.GetSetting(1));
  edited->RemoveGroup(edited->GetSubSettingsGroup(0)).reset();
  scenarios_.SaveScenarioEnvironment(*edited, *store_);
  ASSERT_EQ(scenarios_.FindScenarioEnvironment(root_, false), environment_);
  EXPECT_EQ(environment_->GetSubSettingsGroupCount(), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xScSettings WHERE xScenario_ID = " + std::to_string(low_id)), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xScenario WHERE xScenarioType = '#sub#'"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xScenarioGroups"), 2);

  scenarios_.DeleteScenarioEnvironment(environment_, *store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xScenario"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xScSettings"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xScenarioGroups"), 0);
}

TEST_F(ScenarioStoreTest, RowsOfUnknownGroupsOrGroupTypesAreSkippedAndTheRestLoads) {
  scenarios_.SaveScenarioEnvironment(*environment_, *store_);
  Exec("INSERT INTO xScenarioGroups (xID, xParentTyp, xParentID, xName, xGroupType) VALUES (900, 2, 21, 'Odd', 7);");
  Exec("INSERT INTO xScenario (xID, xName, xScenarioGroupID, xScenarioType, xSortOrder, xEnabled) "
       "VALUES (901, 'Lost', 999, '#scenario#', 0, 1);");
  const TScopedMessageLog log;
  TScenarioEnvironment* read = Reloaded();
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->GetGroupCount(), 1);
  EXPECT_EQ(read->GetGroup(0)->GetScenarioCount(), 2);
  EXPECT_NE(log.Text().find("unknown group type 7"), std::string::npos) << log.Text();
  EXPECT_NE(log.Text().find("Scenario 901 belongs to no scenario group 999"), std::string::npos) << log.Text();
}

}  // namespace
}  // namespace kuvo::test
