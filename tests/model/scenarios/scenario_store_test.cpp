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
namespace scenario_store_test {
namespace {

// A stored path whose process no longer exists.
constexpr const char* kLostPath = "2,2,21,2,1,5,{0A0B0C0D-0000-4000-8000-000000000001},3,1";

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
  static std::string Text(const std::string& sql) {
    return VarToDisplayStr(store_->GetConnection().ExecuteScalar(sql), "");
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

TEST_F(ScenarioStoreTest, WhatTheRowsCarryComesBackAsItWasSaved) {
  TScenarioGroup& group = *environment_->GetGroup(0);
  group.GlobalSettings().AddSetting(Setting("speed", 4.0, first_pump_), true, false);
  // A sub-setting choosing the second scenario of its group; a grouping row;
  // a setting whose path names an object the model does not have.
  TScenarioGroup* motors = environment_->GetSubSettingsGroup(0);
  motors->AddScenario("Large", kKindCopy)->GetSetting(0)->SetValue(12.0);
  auto choice = std::make_unique<TSubSetting>();
  choice->SelectGroup(motors);
  choice->SetValue(2.0);
  low_->AddSetting(std::move(choice), true, false);
  auto heading = std::make_unique<TScenarioSetting>();
  heading->Alias = "Heading";
  heading->Comment = "rows below";
  heading->Unfolded = false;
  low_->AddSetting(std::move(heading), true, false);
  auto lost = Setting("load", 1.0, first_pump_);
  lost->Path().Parse(kLostPath, TPathNode(static_cast<TKuvoRootObject*>(root_)));
  low_->AddSetting(std::move(lost), true, false);
  environment_->EnsureSpecialScenario(kMinSlot)->AddSetting(Setting("load", 100.0, second_pump_), true, false);
  environment_->EnsureSpecialScenario(kStepSlot)->AddSetting(Setting("load", 5.0, second_pump_), true, false);

  scenarios_.SaveScenarioEnvironment(*environment_, *store_);
  TScenarioEnvironment* read = Reloaded();
  ASSERT_NE(read, nullptr);
  const auto lines = [](TScenarioEnvironment& environment) {
    return WrittenLines([&](TKuvoFileStream& stream) { environment.WriteToStream(stream); });
  };
  EXPECT_EQ(lines(*read), lines(*environment_));
  EXPECT_EQ(read->GetGroup(0)->Scenarios()[0]->Kind, kKindCopy);
  EXPECT_EQ(read->GetGroup(0)->GlobalSettings().Kind, kKindModelValue);
  EXPECT_EQ(read->GetSpecialScenario(kMinSlot)->Kind, kKindMinusDeviation);
  const auto* read_choice = dynamic_cast<const TSubSetting*>(read->GetGroup(0)->Scenarios()[0]->GetSetting(2));
  ASSERT_NE(read_choice, nullptr);
  EXPECT_EQ(read_choice->Scenario, read->GetSubSettingsGroup(0)->Scenarios()[1].get());

  // Saved again unchanged, the rows stay the same.
  const int32_t settings = Scalar("SELECT COUNT(*) FROM xScSettings");
  const std::string paths = Text("SELECT group_concat(xInternalPath, '|') FROM xScSettings ORDER BY xScenario_ID, xID");
  reloaded_->SaveScenarioEnvironment(*read, *store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xScSettings"), settings);
  EXPECT_EQ(Text("SELECT group_concat(xInternalPath, '|') FROM xScSettings ORDER BY xScenario_ID, xID"), paths);
  EXPECT_NE(paths.find(kLostPath), std::string::npos) << paths;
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
  const int32_t high_id = high_->Id;
  TScenarioGroup& edited_group = *edited->GetGroup(0);
  edited_group.RemoveScenario(edited_group.Scenarios()[1].get()).reset();
  low.CreateModelCopy(root_);
  ASSERT_TRUE(low.OwnsModelCopy());
  scenarios_.SaveScenarioEnvironment(*edited, *store_);
  EXPECT_EQ(environment_->GetGroup(0)->Scenarios()[0]->GetModelCopy(), nullptr);
  EXPECT_TRUE(low.OwnsModelCopy());
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xScenario WHERE xID = " + std::to_string(high_id)), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xScSettings WHERE xScenario_ID = " + std::to_string(high_id)), 0);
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

TEST_F(ScenarioStoreTest, ACloneGetsItsOwnStoredCopyAndDeletingItTakesTheCopyAlong) {
  scenarios_.SaveScenarioEnvironment(*environment_, *store_);
  const int32_t low_id = low_->Id;
  TPlan2* copy = AddPlan(22, "Root copy");
  AddInstance(*copy, pump_);
  TBasicProcessInstance* copy_second = AddInstance(*copy, pump_);

  scenarios_.ObjectCloned(root_, copy, *store_);
  TScenarioEnvironment* cloned = scenarios_.FindScenarioEnvironment(copy, false);
  ASSERT_NE(cloned, nullptr);
  ASSERT_NE(cloned, environment_);
  const TScenario& cloned_low = *cloned->GetGroup(0)->Scenarios()[0];
  EXPECT_EQ(cloned_low.GetSetting(0)->Path().GetTarget().Root, copy_second);
  EXPECT_EQ(cloned->GetSpecialScenario(kMaxSlot)->GetSetting(0)->Path().GetTarget().Root, copy_second);
  EXPECT_NE(cloned_low.Id, low_id);
  EXPECT_EQ(low_->Id, low_id);
  EXPECT_EQ(low_->GetSetting(0)->Path().GetTarget().Root, second_pump_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xScenarioGroups"), 6);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xScenarioGroups WHERE xParentID = 22"), 3);

  scenarios_.ObjectDeleted(copy, *store_);
  EXPECT_EQ(scenarios_.FindScenarioEnvironment(copy, false), nullptr);
  EXPECT_EQ(scenarios_.FindScenarioEnvironment(root_, false), environment_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xScenarioGroups"), 3);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xScenario WHERE xID = " + std::to_string(low_id)), 1);
}

TEST_F(ScenarioStoreTest, RowsOfUnknownGroupsOrGroupTypesAreSkippedAndTheRestLoads) {
  scenarios_.SaveScenarioEnvironment(*environment_, *store_);
  Exec("INSERT INTO xScenarioGroups (xID, xParentTyp, xParentID, xName, xGroupType) VALUES (900, 2, 21, 'Odd', 7);");
  Exec("INSERT INTO xScenario (xID, xName, xScenarioGroupID, xScenarioType, xSortOrder, xEnabled) "
       "VALUES (901, 'Lost', 999, '#scenario#', 0, 1);");
  // A flow factor setting of a flow the model does not have.
  Exec("INSERT INTO xScSettings (xScenario_ID, xID, xLfdNr, xTyp, xInternalPath, xCaption, xValue, xLvl, "
       "xKommentar, xIstOffen, xGUItyp, xName, xAlias) VALUES (" +
       std::to_string(low_->Id) + ", 77, 9, 3, '0', 'Gone flow', 1.5, 0, '', 1, 2, '5', 'gone');");
  const TScopedMessageLog log;
  TScenarioEnvironment* read = Reloaded();
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->GetGroupCount(), 1);
  EXPECT_EQ(read->GetGroup(0)->GetScenarioCount(), 2);
  EXPECT_NE(log.Text().find("unknown group type 7"), std::string::npos) << log.Text();
  EXPECT_NE(log.Text().find("Scenario 901 belongs to no scenario group 999"), std::string::npos) << log.Text();
  EXPECT_EQ(read->GetGroup(0)->Scenarios()[0]->GetTotalSettingCount(), 2);
  EXPECT_NE(log.Text().find("the stored setting \"gone\" names no flow or weighting set"), std::string::npos)
      << log.Text();
}

}  // namespace
}  // namespace scenario_store_test
}  // namespace kuvo::test
