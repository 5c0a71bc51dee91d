// The parameter-section document on an environment built here (settings
// that name no model object: the document needs only their aliases, levels,
// values and limits): how the export nests and lists, and how the import
// matches, checks and reports.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine_settings.h"
#include "engine/parameter_section.h"
#include "engine/search_tree.h"
#include "foundation/number_text.h"
#include "model/scenarios/scenario_environment.h"
#include "platform/xml/xml.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace parameter_section_test {
namespace {

std::unique_ptr<TScenarioSetting> Parameter(const std::string& name, double value, int32_t level) {
  auto setting = std::make_unique<TParameterSetting>();
  setting->ParameterName = name;
  setting->Alias = name;
  setting->Value = value;
  setting->Level = level;
  setting->GuiType = 0;
  return setting;
}

std::unique_ptr<TScenarioSetting> Grouping(const std::string& alias, int32_t level) {
  auto setting = std::make_unique<TScenarioSetting>();
  setting->Alias = alias;
  setting->Level = level;
  return setting;
}

// Group "G" with scenarios A, B, C: a grouping "Frame" (level 0) holding
// "a" and "b" (level 1), then "c" (level 0, GUI type 5). Scenario k has the
// values 0.1 + k, 2 + k, 3 + k. Limits of "a": minimum 0, maximum 10,
// step 2.
class ParameterSectionTest : public ::testing::Test {
 protected:
  ParameterSectionTest() : environment_(nullptr) {
    group_ = environment_.AddNewGroup("G");
    for (const char* name : {"A", "B", "C"}) group_->AddScenario(name, kKindCopy);
    TScenario& first = *group_->Scenarios()[0];
    first.AddSetting(Grouping("Frame", 0), false, false);
    first.AddSetting(Parameter("a", 0.1, 1), false, false);
    first.AddSetting(Parameter("b", 2, 1), false, false);
    first.AddSetting(Parameter("c", 3, 0), false, false).Filed->GuiType = 5;
    for (int k = 0; k < 3; ++k)
      for (int i = 1; i < 4; ++i) {
        TScenarioSetting* setting = group_->Scenarios()[k]->GetSetting(i);
        setting->SetValue(first.GetSetting(i)->GetValue() + k);
        setting->GuiType = first.GetSetting(i)->GuiType;
      }
    SetLimit(kMinSlot, 0);
    SetLimit(kMaxSlot, 10);
    SetLimit(kStepSlot, 2);
    group_->GlobalSettings().AddSetting(Parameter("g", 5, 0), false, false);
    environment_.SetActiveGroup(group_);
  }

  void SetLimit(int32_t slot, double value) {
    environment_.EnsureSpecialScenario(slot)->AddSetting(Parameter("a", value, 0), false, false);
  }

  std::string Export() {
    xml::Document document;
    std::string log;
    EXPECT_EQ(ExportParameterSectionText(environment_, document, log, true), 0) << log;
    xml::SaveOptions options;
    options.indent = "";
    options.declaration = false;
    return document.ToText(options);
  }

  // Imports `document`, writing values into the first scenario's own
  // settings; `committed` lists "alias=value" of what was committed.
  int32_t Import(const std::string& document, std::string& log) {
    committed_.clear();
    TParameterImportEvents events;
    events.OnResolveSetting = [this](TSearchTreeNode& node, bool global, bool for_value) {
      TResolvedSetting resolved;
      if (for_value)
        resolved.Setting = (global ? &group_->GlobalSettings() : group_->Scenarios()[0].get())->GetSetting(node.SettingIndex());
      return resolved;
    };
    events.OnCommitSetting = [this](TResolvedSetting& resolved, bool) {
      committed_.push_back(resolved.Setting->GetAlias() + "=" + FloatToText(resolved.Setting->GetValue()));
    };
    return ImportParameterSectionText(document, environment_, log, events);
  }

  static std::string Section(const std::string& body, const std::string& version = "3") {
    return "<KuvoInputSection FormatVersion=\"" + version + "\"><ScenarioGroup Name=\"g\">" + body +
           "</ScenarioGroup></KuvoInputSection>";
  }

  TScenarioEnvironment environment_;
  TScenarioGroup* group_ = nullptr;
  std::vector<std::string> committed_;
};

TEST_F(ParameterSectionTest, ExportNestsByLevelAndListsTheEnabledScenarios) {
  test::ScopedLocale locale("de_DE.UTF-8");
  group_->Scenarios()[1]->Enabled = false;
  EXPECT_EQ(Export(),
            "<KuvoInputSection FormatVersion=\"3\"><ScenarioGroup Name=\"G\">"
            "<GlobalSettings><Parameter Alias=\"g\" Name=\"g\" id=\"1\" Comment=\"\" GUIType=\"None\">"
            "<Value Amount=\"5\"/></Parameter></GlobalSettings>"
            "<ScenarioSettings><Scenarios><Scenario Name=\"A\" ScenarioID=\"0\"/><Scenario Name=\"C\" "
            "ScenarioID=\"2\"/></Scenarios>"
            "<Grouping Alias=\"Frame\" Comment=\"\" id=\"1\">"
            "<Parameter Alias=\"a\" Name=\"a\" id=\"2\" MaxValue=\"10\" MinValue=\"0\" Step=\"2\" Comment=\"\" "
            "GUIType=\"None\"><Value Amount=\"0.1\" ScenarioID=\"0\"/><Value Amount=\"2.1\" ScenarioID=\"2\"/>"
            "</Parameter>"
            "<Parameter Alias=\"b\" Name=\"b\" id=\"3\" Comment=\"\" GUIType=\"None\"><Value Amount=\"2\" "
            "ScenarioID=\"0\"/><Value Amount=\"4\" ScenarioID=\"2\"/></Parameter></Grouping>"
            "<Parameter Alias=\"c\" Name=\"c\" id=\"4\" Comment=\"\"><Value Amount=\"3\" ScenarioID=\"0\"/>"
            "<Value Amount=\"5\" ScenarioID=\"2\"/></Parameter>"
            "</ScenarioSettings></ScenarioGroup></KuvoInputSection>");
}

TEST_F(ParameterSectionTest, ExportEdgeCases) {
  // Every scenario disabled: an empty "Scenarios" and no values.
  for (const auto& scenario : group_->Scenarios()) scenario->Enabled = false;
  std::string text = Export();
  EXPECT_NE(text.find("<Scenarios/><Grouping"), std::string::npos) << text;
  EXPECT_EQ(text.find("ScenarioID"), std::string::npos) << text;

  // A group without scenarios: the basic settings only.
  group_->FreeScenarios();
  text = Export();
  EXPECT_EQ(text.find("ScenarioSettings"), std::string::npos) << text;
  EXPECT_NE(text.find("<GlobalSettings>"), std::string::npos) << text;

  // No active group: the root alone.
  environment_.ActiveGroupIndex = 5;
  EXPECT_EQ(Export(), "<KuvoInputSection FormatVersion=\"3\"/>");
}

TEST_F(ParameterSectionTest, AScenarioLackingASettingFailsTheExport) {
  group_->Scenarios()[2]->TakeSetting(3);
  xml::Document document;
  std::string log = "earlier";
  EXPECT_EQ(ExportParameterSectionText(environment_, document, log, false), -1);
  EXPECT_EQ(log, "Creation of the XML file failed");
}

TEST_F(ParameterSectionTest, ImportChecksLimitsAndStepAndReportsWhatItCannotPlace) {
  struct TCase {
    std::string document;
    int32_t result;
    std::string log;
    std::vector<std::string> committed;
  };
  const std::string frame = "<ScenarioSettings><Grouping Alias=\"FRAME\">";
  const std::string end = "</Grouping></ScenarioSettings>";
  auto a = [](const std::string& amount, const std::string& id = "0") {
    return "<Parameter Alias=\"a\"><Value Amount=\"" + amount + "\" ScenarioID=\"" + id + "\"/></Parameter>";
  };
  const TCase cases[] = {
      {Section(frame + a("4") + end), 0, "", {"a=4"}},
      {Section(frame + a("5") + end), 4, "KUVO_PARAMETER_VALUE_OUTOFRANGE\tFrame.a\t\"5\"\t[0...10] step (2)", {}},
      {Section(frame + a("12") + end), 4, "KUVO_PARAMETER_VALUE_OUTOFRANGE\tFrame.a\t\"12\"\t[0...10] step (2)", {}},
      // Equal (within the tolerance) to the 4 just written: neither written nor checked.
      {Section(frame + a("4.0000000000001") + end), 0, "", {}},
      {Section(frame + a("x") + end), 8, "KUVO_PARAMETER_INVALID_NUMBER_FORMAT\tFrame.a\t\"x\"", {}},
      // By id, whatever the alias says.
      {Section("<ScenarioSettings><Grouping id=\"1\"><Parameter id=\"3\" Alias=\"zz\"><Value Amount=\"7\" "
               "ScenarioID=\"1\"/></Parameter></Grouping></ScenarioSettings>"),
       0, "", {"b=7"}},
      {Section("<GlobalSettings><Parameter Alias=\"g\"><Value Amount=\"6\"/></Parameter></GlobalSettings>"), 0, "",
       {"g=6"}},
      {Section("<ScenarioSettings><Parameter Alias=\"x\"/><Parameter Alias=\"y\"/></ScenarioSettings>"), 2,
       "KUVO_PARAMETER_UNKNOWN\t\tx\r\nKUVO_PARAMETER_UNKNOWN\t\ty", {}},
      {Section(frame + "<Grouping Alias=\"Wheels\"/>" + a("9", "7") + a("9", "7") + end), 1 | 32,
       "KUVO_PARAMETERGROUP_UNKNOWN\tFrame\tWheels\r\nKUVO_SCENARIO_UNKNOWN\t7 (G)", {}},
      // Older versions name the scenario; "abc" reads as version 1.
      {Section(frame + "<Parameter Alias=\"b\"><Value Amount=\"8\" ScenarioName=\"c\"/><Value Amount=\"8\" "
                       "ScenarioName=\"D\"/></Parameter>" + end,
               "abc"),
       8 | 32, "KUVO_PARAMETER_INVALID_NUMBER_FORMAT\t\"abc\" (FormatVersion)\r\nKUVO_SCENARIO_UNKNOWN\tD (G)",
       {"b=8"}},
      {"<ParameterExport><ScenarioGroup Name=\"H\"/></ParameterExport>", 16, "KUVO_SCENARIOGROUP_UNKNOWN\tH", {}},
      {"<Other/>", -1, "Invalid XML structure", {}},
  };
  for (const TCase& c : cases) {
    std::string log;
    EXPECT_EQ(Import(c.document, log), c.result) << c.document;
    EXPECT_EQ(log, c.log) << c.document;
    EXPECT_EQ(committed_, c.committed) << c.document;
  }
}

TEST_F(ParameterSectionTest, ImportRenamesAndEnablesScenariosByPosition) {
  std::string log;
  EXPECT_EQ(Import(Section("<ScenarioSettings><Scenarios><Scenario Name=\"X\"/><Scenario Name=\"Y\" "
                           "Enabled=\"false\"/></Scenarios></ScenarioSettings>"),
                   log),
            0);
  const auto& scenarios = group_->Scenarios();
  EXPECT_EQ(scenarios[0]->Name + scenarios[1]->Name + scenarios[2]->Name, "XYC");
  EXPECT_TRUE(scenarios[0]->Enabled);
  EXPECT_FALSE(scenarios[1]->Enabled);
  EXPECT_FALSE(scenarios[2]->Enabled);
  // Texts the reader cannot take raise.
  EXPECT_THROW(Import(Section("<ScenarioSettings><Scenarios><Scenario Enabled=\"maybe\"/></Scenarios>"
                              "</ScenarioSettings>"),
                      log),
               EConvertError);
  EXPECT_THROW(Import(Section("<ScenarioSettings><Parameter id=\"x\"/></ScenarioSettings>"), log), EConvertError);
  EXPECT_THROW(Import(Section("<GlobalSettings><Parameter Alias=\"g\"/></GlobalSettings>"), log), EConvertError);
  EXPECT_THROW(Import("<KuvoInputSection>", log), xml::Error);
}

// A file in the setting's encoding (UTF-16 by default, with its mark) reads
// back: every value equal, nothing to report.
TEST_F(ParameterSectionTest, ASectionFileInUtf16ReadsBack) {
  SetParameterSectionEncoding("");
  test::TempDir dir;
  const std::string path = dir.File("section.xml");
  xml::Document document;
  std::string text, log;
  ASSERT_EQ(ExportParameterSection(environment_, path, text, document, log, false), 0) << log;
  const std::string bytes = test::ReadFileBytes(path);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xFF\xFE<\0", 4));
  EXPECT_NE(bytes.find(std::string("U\0T\0F\0-\0" "1\0" "6\0", 12)), std::string::npos);
  TParameterImportEvents events;
  EXPECT_EQ(ImportParameterSection(environment_, path, {}, log, events), 0) << log;
  EXPECT_EQ(ImportParameterSection(environment_, dir.File("none.xml"), {}, log, events), -1);
  EXPECT_EQ(log, "File not found: " + dir.File("none.xml"));
}

TEST_F(ParameterSectionTest, SearchTreePathsQuoteNamesWithADot) {
  TSearchTreeNode root;
  TSearchTreeNode* node = root.AddGrouping("Frame")->AddGrouping("it's 1.5")->AddParameter("x");
  EXPECT_EQ(node->GetPathText(), "Frame.'it''s 1.5'.x");
  const std::unique_ptr<TSearchTreeNode> tree = BuildSearchTree(*group_, false);
  ASSERT_EQ(tree->Groupings().size(), 1u);
  EXPECT_EQ(tree->Groupings()[0]->Parameters().size(), 2u);
  ASSERT_EQ(tree->Parameters().size(), 1u);
  EXPECT_EQ(tree->Parameters()[0]->SettingIndex(), 3);
}

}  // namespace
}  // namespace parameter_section_test
}  // namespace kuvo
