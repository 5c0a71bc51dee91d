#include "model/scenarios/scenario_setting.h"

#include <gtest/gtest.h>

#include "foundation/json_adapter.h"
#include "model/params/object_parameter.h"
#include "model/scenarios/scenario_environment.h"
#include "model/scenarios/sub_settings.h"
#include "scenario_fixture.h"

namespace kuvo::test {
namespace scenario_setting_test {
namespace {

class ScenarioSettingTest : public ScenarioTest {
 protected:
  // A parameter setting of the root's first pump instance... of the process itself.
  std::unique_ptr<TParameterSetting> PumpSetting(const std::string& name, double value) {
    auto setting = std::make_unique<TParameterSetting>();
    setting->Path().AppendEntry({}, TPathNode(static_cast<TKuvoRootObject*>(pump_)));
    setting->ParameterName = name;
    setting->Value = value;
    return setting;
  }
};

TEST_F(ScenarioSettingTest, CopiesDeriveTheirValueFromTheScenarioKind) {
  const auto source = PumpSetting("load", 5.0);
  const struct {
    uint8_t kind;
    double expected;
  } cases[] = {{kKindMinusDeviation, -0.1}, {kKindPlusDeviation, 0.1}, {kKindLowerBound, 180.0},
               {kKindUpperBound, 220.0},    {kKindModelValue, 200.0},  {kKindMarker, 9999.125},
               {kKindCopy, 5.0}};
  for (const auto& c : cases) {
    const std::unique_ptr<TScenarioSetting> copy = TScenarioSetting::CloneForKind(*source, c.kind);
    EXPECT_NEAR(copy->GetValue(), c.expected, 1e-12) << "kind " << int(c.kind);
    EXPECT_EQ(dynamic_cast<TParameterSetting&>(*copy).ParameterName, "load");
  }
  // Without a parameter every kind but 0 keeps the source's value.
  const auto orphan = PumpSetting("missing", 7.0);
  EXPECT_EQ(TScenarioSetting::CloneForKind(*orphan, kKindUpperBound)->GetValue(), 7.0);
}

TEST_F(ScenarioSettingTest, SettingLimitsFromParametersSpecialScenariosAndTheValue) {
  TScenarioEnvironment environment(root_);
  const struct {
    double value;
    double maximum;
  } cases[] = {{7.0, 11.0}, {-3.0, -5.0}, {2.5, 3.0}, {3e9, 4.5e9}};
  for (const auto& c : cases) {
    const auto setting = PumpSetting("missing", c.value);
    bool unset = false;
    EXPECT_EQ(environment.GetSettingLimit(*setting, kMaxSlot, unset), c.maximum) << c.value;
    EXPECT_TRUE(unset);
  }
  bool unset = false;
  EXPECT_EQ(environment.GetSettingLimit(*PumpSetting("load", 1.0), kStepSlot, unset), 0.0);
  EXPECT_TRUE(unset);

  pump_->FindParameter("load")->SetMin(2.0);
  TScenario* minimum = environment.EnsureSpecialScenario(kMinSlot);
  TScenarioSetting* special = minimum->AddSetting(PumpSetting("load", 5.0), true, false).Filed;
  EXPECT_EQ(environment.GetSettingLimit(*PumpSetting("load", 0.0), kMinSlot, unset), 5.0);
  EXPECT_FALSE(unset);
  special->SetValue(1.0);
  EXPECT_EQ(environment.GetSettingLimit(*PumpSetting("load", 0.0), kMinSlot, unset), 2.0);
  EXPECT_FALSE(unset);
}

TEST_F(ScenarioSettingTest, StreamLinesOfTheCurrentAndTheShortLayout) {
  TScenarioEnvironment environment(root_);
  auto setting = std::make_unique<TParameterSetting>();
  setting->Path().AppendEntry({}, TPathNode(static_cast<TKuvoRootObject*>(root_)));
  setting->Path().AppendEntry(TPathNode(static_cast<TKuvoRootObject*>(root_)), TPathNode(second_pump_));
  setting->ParameterName = "speed";
  setting->Value = 12.5;
  setting->Alias = "Pump load";
  setting->Level = 2;
  setting->Comment = "a, quoted \"comment\"";
  setting->Unfolded = false;
  setting->StreamNumber = 4;
  const std::vector<std::string> lines = WrittenLines([&](TKuvoFileStream& stream) { setting->WriteToStream(stream); });
  ASSERT_EQ(lines.size(), 1u);

  TParameterSetting read;
  ReadLines(lines, [&](TKuvoFileStream& stream) { read.ReadFromStream(stream, &environment); });
  EXPECT_EQ(read.Path().GetTarget().Root, second_pump_);
  EXPECT_EQ(read.ParameterName, "speed");
  EXPECT_TRUE(read.IsResolvable());
  EXPECT_EQ(read.Value, 12.5);
  EXPECT_EQ(read.Alias, "Pump load");
  EXPECT_EQ(read.Level, 2);
  EXPECT_EQ(read.Comment, setting->Comment);
  EXPECT_FALSE(read.Unfolded);
  EXPECT_EQ(read.StreamNumber, 4);
  EXPECT_EQ(WrittenLines([&](TKuvoFileStream& stream) { read.WriteToStream(stream); }), lines);

  // Version 4119: the line ends after the value; the rest keeps its defaults.
  TParameterSetting old;
  ReadLines({"\"2,2,21,2,1,2,10,3,2\",Root.Pump,0,speed,\"3,5\""}, [&](TKuvoFileStream& stream) { old.ReadFromStream(stream, &environment); },
            4119);
  EXPECT_EQ(old.Path().GetTarget().Root, second_pump_);
  EXPECT_EQ(old.Value, 3.5);
  EXPECT_EQ(old.Alias, "");
  EXPECT_EQ(old.Comment, std::string(kEmptyComment));
  EXPECT_TRUE(old.Unfolded);
  EXPECT_EQ(old.GuiType, 2);
}

TEST_F(ScenarioSettingTest, GroupingRowJsonAndComments) {
  TScenarioSetting row;
  row.Alias = "Materials";
  const std::unique_ptr<TJSONObjectSOAdapter> json = row.CreateJSON();
  EXPECT_EQ(json->GetInteger("settingsType", -1), 0);
  EXPECT_EQ(json->GetString("internalParameterName", "x"), "");
  EXPECT_EQ(json->GetDouble("value", -1), 0.0);
  EXPECT_EQ(json->GetString("comment", ""), "#EMPTY#");
  EXPECT_THROW(row.SetValueText("1"), EKuvoException);

  auto setting = PumpSetting("load", 1.0);
  pump_->FindParameter("load")->SetComment("own comment");
  EXPECT_EQ(setting->GetComment(), "own comment");
  setting->Comment = "#empty#";
  EXPECT_EQ(setting->GetComment(), "#empty#");
}

TEST_F(ScenarioSettingTest, SubSettingChoosesByPositionAndName) {
  TScenarioEnvironment environment(root_);
  TScenarioGroup* group = environment.AddNewSubSettingsGroup("Motors");
  for (const char* name : {"Small", "Medium", "Large"}) group->AddScenario(name, kKindCopy);
  TSubSetting sub;
  sub.SetParameterName("motors", &environment);  // one rule: names in any letter case
  ASSERT_EQ(sub.Group, group);
  sub.SetValue(2.0);
  EXPECT_EQ(sub.Scenario, group->Scenarios()[1].get());
  EXPECT_EQ(sub.GetValue(), 2.0);
  sub.SetValue(3.9);
  EXPECT_EQ(sub.Scenario, group->Scenarios()[2].get());
  sub.SetValue(4.0);
  EXPECT_EQ(sub.Scenario, nullptr);
  sub.SetValueText("mEDIUM");
  EXPECT_EQ(sub.Scenario, group->Scenarios()[1].get());
  sub.SetValueText("Huge");
  EXPECT_EQ(sub.Scenario, group->Scenarios()[1].get());

  // A missing group is made only while the environment loads.
  TSubSetting other;
  other.SetParameterName("Gears", &environment);
  EXPECT_EQ(other.Group, nullptr);
  environment.Loading = true;
  other.SetParameterName("Gears", &environment);
  environment.Loading = false;
  ASSERT_NE(other.Group, nullptr);
  EXPECT_EQ(environment.GetSubSettingsGroupCount(), 2);
}

TEST_F(ScenarioSettingTest, PartSettingsReadTheirTargetAndAmountThroughTheProductModelFace) {
  TFlow* steel = AddFlow(70, "Steel", mass_);
  FakeProductModel model;
  model.SetId(90);
  FakePMNode& part = *model.AddPart("Frame");
  part.AddMaterial(steel, 2.5);
  part.AddPart("Bolt", 4.0);

  TPMPartSetting setting;
  setting.Path().AppendEntry({}, TPathNode(static_cast<TKuvoRootObject*>(&model)));
  setting.Path().AppendEntry(TPathNode(static_cast<TKuvoRootObject*>(&model)), TPathNode(&part));
  ASSERT_EQ(setting.GetPart(), &part);
  setting.SetInternalParameterName(GuidToStr(steel->GetGuid()), nullptr);
  EXPECT_EQ(setting.Flow, steel);
  EXPECT_EQ(setting.Comment, "[kg]");
  EXPECT_EQ(setting.GetInternalParameterName(), GuidToStr(steel->GetGuid()));
  setting.Value = 3.0;
  EXPECT_TRUE(setting.DiffersFromModel(nullptr));
  setting.TakeFromModel();
  EXPECT_EQ(setting.Value, 2.5);

  setting.SetInternalParameterName("{not a guid", nullptr);
  EXPECT_EQ(setting.Flow, nullptr);
  EXPECT_EQ(setting.ChildName, "{not a guid");
  setting.SetInternalParameterName("bolt", nullptr);
  EXPECT_TRUE(setting.IsResolvable());
  const auto copy = TScenarioSetting::CloneForKind(setting, kKindModelValue);
  EXPECT_EQ(copy->GetValue(), 4.0);
}

}  // namespace
}  // namespace scenario_setting_test
}  // namespace kuvo::test
