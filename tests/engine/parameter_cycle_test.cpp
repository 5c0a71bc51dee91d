// The parameter cycle on the real model road: the bicycle with a scenario
// environment (tests/data/engine/README.md) gives the parameter section of
// its active group, takes values back through a working scenario, and
// reports every import and structure problem with the engine's codes and
// texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <sys/wait.h>

#include "engine/calculation.h"
#include "engine/calculation_server.h"
#include "engine/client/calculation_proxy.h"
#include "engine/engine_fixture.h"
#include "engine/model_session.h"
#include "foundation/number_text.h"
#include "model/params/object_parameter.h"
#include "model/scenarios/scenario_environment.h"
#include "platform/xml/xml.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace parameter_cycle_test {
namespace {

// The section the engine writes for the fixture, as a client sends it back
// with `amount` as the distance.
std::string Section(const std::string& amount, const std::string& group = "Bicycle options",
                    const std::string& parameter = "<Parameter Alias=\"Distance\" id=\"2\">") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KuvoInputSection FormatVersion=\"3\"><ScenarioGroup Name=\"" +
         group +
         "\"><ScenarioSettings><Grouping Alias=\"Transport\" id=\"1\">" + parameter + "<Value Amount=\"" + amount +
         "\" ScenarioID=\"0\"/></Parameter></Grouping></ScenarioSettings></ScenarioGroup></KuvoInputSection>";
}

// Transport's global warming at a distance d: the truck (fixed 4) emits
// 0.2·d CO2 and 0.001·d SO2 (global warming 0.2) per unit.
double TransportWarming(double d) { return 4 * d * (0.2 + 0.001 * 0.2); }

// "phase|value" of a results document at level 0.
std::map<std::string, double> PhaseValues(const std::string& document) {
  std::map<std::string, double> values;
  const xml::Document parsed = xml::Document::Parse(document);
  for (const xml::Element& method : parsed.Root().Children())
    for (const xml::Element& indicator : method.Children())
      for (const xml::Element& result : indicator.Children())
        values[result.FindAttribute("phase").value_or("Total")] = TextToFloat(result.FindAttribute("value").value_or(""));
  return values;
}

class ParameterCycleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterEngineModelRoad(); }

  void SetUp() override {
    auto session = std::make_unique<TKuvoSFModelSession>();
    session_ = session.get();
    calc_ = std::make_unique<TKuvoSFCalculation>(std::move(session));
    ASSERT_EQ(calc_->initKuvoSFEngine(test::DataPath("engine/bicycle_scenarios.zrm")), 0);
    std::string text;
    ASSERT_EQ(calc_->getLastError(text), 0) << text;
  }

  // The distance the Transportation instance carries in the model.
  double ModelDistance() const {
    auto* setting = dynamic_cast<TParameterSetting*>(session_->MasterScenario()->GetSetting(1));
    return setting->GetParameter()->GetValue();
  }

  std::string LastError() {
    std::string text;
    calc_->getLastError(text);
    return text;
  }

  TKuvoSFModelSession* session_ = nullptr;
  std::unique_ptr<TKuvoSFCalculation> calc_;
};

TEST_F(ParameterCycleTest, TheSectionShowsTheActiveGroupsMasterScenarioWhateverTheLocale) {
  test::ScopedLocale locale("de_DE.UTF-8");
  std::string version, date;
  EXPECT_EQ(calc_->getZRMVersion(version, date), 0);
  EXPECT_EQ(version + "|" + date, "2.1|2024-03-01");
  std::string text;
  ASSERT_EQ(calc_->getParameterSection(text), 0) << LastError();
  // Loading left the active scenario of the active group alone.
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<KuvoInputSection FormatVersion=\"3\">\n"
            "  <ScenarioGroup Name=\"Bicycle options\">\n"
            "    <GlobalSettings />\n"
            "    <ScenarioSettings>\n"
            "      <Scenarios>\n"
            "        <Scenario Name=\"Standard\" ScenarioID=\"0\" />\n"
            "      </Scenarios>\n"
            "      <Grouping Alias=\"Transport\" Comment=\"Road transport of the parts\" id=\"1\">\n"
            "        <Parameter Alias=\"Distance\" Name=\"distance\" id=\"2\" MaxValue=\"10\" MinValue=\"0\" "
            "Step=\"0.5\" Comment=\"\" GUIType=\"Slider\">\n"
            "          <Value Amount=\"1\" ScenarioID=\"0\" />\n"
            "        </Parameter>\n"
            "      </Grouping>\n"
            "    </ScenarioSettings>\n"
            "  </ScenarioGroup>\n"
            "  <ZRMDescription GUID=\"{8D7D459B-7736-4583-A541-6AE633BDA315}\">\n"
            "    <Version>2.1</Version>\n"
            "    <ReleaseDate>2024-03-01</ReleaseDate>\n"
            "  </ZRMDescription>\n"
            "</KuvoInputSection>\n");
}

TEST_F(ParameterCycleTest, SettingValuesGoesThroughAFreshWorkingScenario) {
  TScenarioEnvironment& environment = *session_->ScenarioEnvironment();
  for (const char* amount : {"2.5", "3"}) {
    ASSERT_EQ(calc_->setParameterValues(Section(amount)), 0) << LastError();
    // One working group besides the master's, never more.
    ASSERT_EQ(environment.GetGroupCount(), 2);
    TScenario* working = session_->WorkingScenario();
    ASSERT_NE(working, nullptr);
    EXPECT_EQ(working->Name, "Standard [variante]");
    EXPECT_EQ(environment.GetGroup(1)->Name, "Bicycle options [variante]");
    EXPECT_EQ(environment.GetCurrentScenario(), working);
    // Outside the material branch every parameter of the document is
    // committed: the distance, as a copy carrying the new value.
    ASSERT_EQ(working->GetSettingCount(), 1);
    EXPECT_EQ(working->GetSetting(0)->GetAlias(), "Distance");
    EXPECT_EQ(working->GetSetting(0)->GetValue(), TextToFloat(amount));
    EXPECT_EQ(session_->MasterScenario()->GetSetting(1)->GetValue(), 1.0);
  }
  // The section shows the master state again.
  std::string text;
  ASSERT_EQ(calc_->getParameterSection(text), 0);
  EXPECT_NE(text.find("<Value Amount=\"1\" ScenarioID=\"0\" />"), std::string::npos) << text;
  EXPECT_EQ(environment.GetGroupCount(), 1);
  EXPECT_EQ(environment.GetGroup(0)->Name, "Bicycle options");
  EXPECT_EQ(environment.GetCurrentScenario(), session_->MasterScenario());
  EXPECT_EQ(session_->WorkingScenario(), nullptr);
}

TEST_F(ParameterCycleTest, ResultsFollowTheValuesSet) {
  test::ScopedLocale locale("de_DE.UTF-8");
  std::string text;
  ASSERT_EQ(calc_->setParameterValues(Section("2.5")), 0) << LastError();
  EXPECT_EQ(ModelDistance(), 2.5);
  ASSERT_EQ(calc_->getResults("Climate", "Global warming", KuvoSFPhaseTotal + KuvoSFPhaseTransport, 0, text), 0);
  std::map<std::string, double> values = PhaseValues(text);
  EXPECT_NEAR(values["Transport"], TransportWarming(2.5), 1e-9) << text;
  EXPECT_NEAR(values["Total"], 17.494 - TransportWarming(1) + TransportWarming(2.5), 1e-9) << text;

  // A failed import applies nothing: the model keeps the last values.
  EXPECT_EQ(calc_->setParameterValues(Section("11")), KuvoSF_Err_SeriousImportError);
  EXPECT_EQ(ModelDistance(), 2.5);
  ASSERT_EQ(calc_->getResults("Climate", "Global warming", KuvoSFPhaseTotal, 0, text), 0);
  EXPECT_EQ(text, "");
}

TEST_F(ParameterCycleTest, ProgressReachesTheSinkWithItsThresholdAndAbort) {
  auto sink = std::make_shared<test::TRecordingSink>();
  ASSERT_EQ(calc_->setEventHandler(sink), 0);
  ASSERT_EQ(calc_->setParameterValues(Section("4")), 0) << LastError();
  // One differing setting: one step, the whole way.
  ASSERT_EQ(sink->heard.size(), 1u);
  EXPECT_EQ(sink->heard.front(), 1000);

  // The threshold moved to the end: at most the first step and the end.
  sink->heard.clear();
  sink->next_event = 1000;
  ASSERT_EQ(calc_->setParameterValues(Section("5")), 0);
  EXPECT_LE(sink->heard.size(), 2u);

  // A sink that fails: -99 with the exception's text.
  sink->next_event = -1;
  sink->answer = E_FAIL;
  EXPECT_EQ(calc_->setParameterValues(Section("6")), KuvoSF_Err_UnspecifiedSeriousError);
  EXPECT_EQ(LastError().rfind("Exception occurred: The event handler failed", 0), 0u) << LastError();
}

TEST_F(ParameterCycleTest, ImportProblemsAnswerMinus3WithTheImportsLog) {
  struct TCase {
    std::string document;
    std::string log;
  };
  const TCase cases[] = {
      {Section("11"), "KUVO_PARAMETER_VALUE_OUTOFRANGE\tTransport.Distance\t\"11\"\t[0...10]"},
      {Section("-1"), "KUVO_PARAMETER_VALUE_OUTOFRANGE\tTransport.Distance\t\"-1\"\t[0...10]"},
      {Section("2,5"), "KUVO_PARAMETER_INVALID_NUMBER_FORMAT\tTransport.Distance\t\"2,5\""},
      {Section("2", "Bicycle options", "<Parameter Alias=\"Speed\">"),
       "KUVO_PARAMETER_UNKNOWN\tTransport\tSpeed"},
      {Section("2", "Other options"), "KUVO_SCENARIOGROUP_UNKNOWN\tOther options"},
      {"<KuvoInputSection FormatVersion=\"3\"><ScenarioGroup Name=\"bicycle OPTIONS\"><ScenarioSettings>"
       "<Grouping Alias=\"Road\"/><Parameter Alias=\"Distance\"/><Grouping Alias=\"transport\">"
       "<Parameter Alias=\"Distance\"><Value Amount=\"2\" ScenarioID=\"4\"/><Value Amount=\"2\" ScenarioID=\"4\"/>"
       "</Parameter></Grouping></ScenarioSettings></ScenarioGroup></KuvoInputSection>",
       "KUVO_PARAMETERGROUP_UNKNOWN\t\tRoad\r\nKUVO_PARAMETER_UNKNOWN\t\tDistance\r\n"
       "KUVO_SCENARIO_UNKNOWN\t4 (Bicycle options)"},
      {"<Other/>", "Invalid XML structure"},
      {"", "Invalid XML structure"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(calc_->setParameterValues(c.document), KuvoSF_Err_SeriousImportError) << c.document;
    std::string text;
    EXPECT_EQ(calc_->getLastError(text), KuvoSF_Err_SeriousImportError);
    EXPECT_EQ(text, c.log) << c.document;
    // Nothing was applied, so there is no result.
    EXPECT_EQ(calc_->getResults("Climate", "Global warming", KuvoSFPhaseTotal, 0, text), 0);
    EXPECT_EQ(text, "");
  }
  // A document that is no XML raises inside the import.
  EXPECT_EQ(calc_->setParameterValues("<KuvoInputSection>"), KuvoSF_Err_SeriousImportError);
  EXPECT_EQ(LastError().rfind("Exception occurred: ", 0), 0u) << LastError();
  // A step that is kept, and a value equal to the master's, go through.
  EXPECT_EQ(calc_->setParameterValues(Section("0.75")), 0) << LastError();
  EXPECT_EQ(calc_->setParameterValues(Section("1")), 0) << LastError();
}

// broken_flow.zrm: the bicycle whose steel sub-plan is fixed at 3.5, feeding
// 3 to the assembly and 1 per unit of distance to the truck (fixed at 4).
// Any other distance contradicts the fixed scales: the application fails,
// the model falls back to the global scenario (distance 1), and the engine
// answers -5 with no result; a consistent distance works again.
TEST_F(ParameterCycleTest, AFailedApplicationAnswersMinus5AndKeepsTheGlobalValues) {
  ASSERT_EQ(calc_->initKuvoSFEngine(test::DataPath("engine/broken_flow.zrm")), 0);
  std::string text;
  ASSERT_EQ(calc_->getLastError(text), 0) << text;
  EXPECT_EQ(calc_->setParameterValues(Section("2")), KuvoSF_Err_InvalidModelStructure);
  EXPECT_EQ(calc_->getLastError(text), KuvoSF_Err_InvalidModelStructure);
  EXPECT_EQ(text, "Invalid model structure");
  EXPECT_EQ(ModelDistance(), 1.0);
  EXPECT_EQ(calc_->getResults("Climate", "Global warming", KuvoSFPhaseTotal, 0, text), 0);
  EXPECT_EQ(text, "");
  // The structure error does not lock the engine: a consistent value goes through.
  EXPECT_EQ(calc_->setParameterValues(Section("1")), 0) << LastError();
  EXPECT_EQ(calc_->getResults("Climate", "Global warming", KuvoSFPhaseTransport, 0, text), 0);
  EXPECT_NEAR(PhaseValues(text)["Transport"], TransportWarming(1), 1e-9) << text;

  // The same through the real server and the client library.
  test::ScopedConfigDirs dirs;
  auto calc = test::StartEngineServer(KUVO_ENGINE_SERVER, "de_DE.UTF-8");
  ASSERT_EQ(InitKuvoSFEngineChecked(*calc, test::DataPath("engine/broken_flow.zrm"), text), 0) << text;
  EXPECT_EQ(calc->setParameterValues(Section("2")), KuvoSF_Err_InvalidModelStructure);
  EXPECT_EQ(calc->getLastError(text), KuvoSF_Err_InvalidModelStructure);
  EXPECT_EQ(text, "Invalid model structure");
  EXPECT_EQ(calc->Close(), 0);
}

// Many values for one parameter: each is committed in document order as a
// copy of the master setting (the import keeps every one, as for a group of
// several scenarios), the application writes the first one that names the
// parameter, and the next cycle takes the working scenario away in one go
// and starts afresh.
TEST_F(ParameterCycleTest, ManyValuesForOneParameterAreAllCommittedAndTheFirstOneIsApplied) {
  constexpr int kValues = 20000;
  // 2, then 0, 0.5, ... 4.5 over and over, then 9.
  std::string values = "<Value Amount=\"2\" ScenarioID=\"0\"/>";
  for (int i = 0; i < kValues; ++i)
    values += "<Value Amount=\"" + std::to_string(i % 10 / 2) + (i % 2 == 1 ? ".5" : "") + "\" ScenarioID=\"0\"/>";
  std::string document = Section("9");
  const std::string last = "<Value Amount=\"9\" ScenarioID=\"0\"/>";
  document.replace(document.find(last), last.size(), values + last);
  ASSERT_EQ(calc_->setParameterValues(document), 0) << LastError();
  TScenario* working = session_->WorkingScenario();
  ASSERT_NE(working, nullptr);
  ASSERT_EQ(working->GetSettingCount(), kValues + 2);
  EXPECT_EQ(working->GetSetting(0)->GetValue(), 2.0);
  for (const int i : {0, 1, 7, kValues - 1}) EXPECT_EQ(working->GetSetting(i + 1)->GetValue(), i % 10 * 0.5) << i;
  EXPECT_EQ(working->GetSetting(kValues + 1)->GetValue(), 9.0);
  EXPECT_EQ(ModelDistance(), 2.0);

  ASSERT_EQ(calc_->setParameterValues(Section("3")), 0) << LastError();
  ASSERT_EQ(session_->WorkingScenario()->GetSettingCount(), 1);
  EXPECT_EQ(ModelDistance(), 3.0);
}

// A "Scenarios" element renames, enables and disables the group's scenarios
// for its own cycle only: an empty one, or one that renames the master
// scenario, leaves the next section and the next cycle with the model's own
// scenario list.
TEST_F(ParameterCycleTest, AScenariosElementHoldsForItsOwnCycleOnly) {
  const std::string master_entry = "<Scenario Name=\"Standard\" ScenarioID=\"0\" />";
  const std::string master_value = "<Value Amount=\"1\" ScenarioID=\"0\" />";
  for (const std::string scenarios :
       {"<Scenarios/>", "<Scenarios><Scenario Name=\"Renamed\"/></Scenarios>",
        "<Scenarios><Scenario Name=\"Standard\" Enabled=\"false\"/></Scenarios>"}) {
    std::string document = Section("2");
    document.insert(document.find("<ScenarioSettings>") + 18, scenarios);
    ASSERT_EQ(calc_->setParameterValues(document), 0) << LastError();
    EXPECT_EQ(ModelDistance(), 2.0) << scenarios;
    TScenario* master = session_->MasterScenario();
    // Within the cycle the element holds.
    EXPECT_TRUE(master->Name != "Standard" || !master->Enabled) << scenarios;

    std::string text;
    ASSERT_EQ(calc_->getParameterSection(text), 0) << LastError();
    EXPECT_NE(text.find(master_entry), std::string::npos) << scenarios << "\n" << text;
    EXPECT_NE(text.find(master_value), std::string::npos) << scenarios << "\n" << text;
    EXPECT_EQ(master->Name, "Standard");
    EXPECT_TRUE(master->Enabled);

    // The next cycle names the scenario by its own name again.
    const std::string by_name =
        "<KuvoInputSection><ScenarioGroup Name=\"Bicycle options\"><ScenarioSettings><Grouping Alias=\"Transport\">"
        "<Parameter Alias=\"Distance\"><Value Amount=\"1\" ScenarioName=\"Standard\"/></Parameter></Grouping>"
        "</ScenarioSettings></ScenarioGroup></KuvoInputSection>";
    ASSERT_EQ(calc_->setParameterValues(by_name), 0) << scenarios << ": " << LastError();
    EXPECT_EQ(ModelDistance(), 1.0);
  }
}

// The same cycle through the real server and the client library, the server
// started under a comma-decimal locale.
TEST_F(ParameterCycleTest, OneCycleThroughTheRealServer) {
  test::ScopedConfigDirs dirs;
  auto calc = test::StartEngineServer(KUVO_ENGINE_SERVER, "de_DE.UTF-8");
  std::string text;
  EXPECT_EQ(calc->getParameterSection(text), KuvoSF_Err_KuvoSFengineNotInitialized);
  ASSERT_EQ(InitKuvoSFEngineChecked(*calc, test::DataPath("engine/bicycle_scenarios.zrm"), text), 0) << text;
  ASSERT_EQ(calc->getParameterSection(text), 0);
  EXPECT_NE(text.find("MaxValue=\"10\" MinValue=\"0\" Step=\"0.5\""), std::string::npos) << text;
  const std::string sent = text.replace(text.find("Amount=\"1\""), 10, "Amount=\"2.5\"");
  EXPECT_EQ(calc->setParameterValues(sent), 0) << (calc->getLastError(text), text);
  EXPECT_EQ(calc->getResults("Climate", "Global warming", KuvoSFPhaseTotal, 0, text), 0);
  EXPECT_NE(text.find("<result value="), std::string::npos) << text;

  EXPECT_EQ(calc->setParameterValues(Section("12.5")), KuvoSF_Err_SeriousImportError);
  EXPECT_EQ(calc->getLastError(text), KuvoSF_Err_SeriousImportError);
  EXPECT_EQ(text, "KUVO_PARAMETER_VALUE_OUTOFRANGE\tTransport.Distance\t\"12.5\"\t[0...10]");
  EXPECT_EQ(calc->Close(), 0);
}

// The session of `make demo`: kuvo-calc sets the bundled values file (load
// factor 1.5) on the garden bench and prints the results of
// examples/README.md.
TEST_F(ParameterCycleTest, TheDemoSessionSetsTheBundledValues) {
  test::ScopedConfigDirs dirs;
  RegisterKuvoSFengineServer(KuvoComRegistry(), com::TComScope::User, KUVO_ENGINE_SERVER);
  test::TempDir dir;
  const std::string out = dir.File("out.txt"), err = dir.File("err.txt");
  const std::string examples = std::string(KUVO_SOURCE_DIR) + "/examples/";
  const std::string command = std::string("LC_ALL=de_DE.UTF-8 '") + KUVO_CALC + "' session '" + examples +
                              "garden-bench.zrm' --method 'Eco points' --phases 63 --detail 3 --values '" + examples +
                              "garden-bench-values.xml' >'" + out + "' 2>'" + err + "' </dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << test::ReadFileBytes(err);
  const std::string text = test::ReadFileBytes(out);
  for (const char* result : {"<result value=\"37.8594\" />", "<result phase=\"Transport\" value=\"9.009\" />",
                             "<result phase=\"Manufacturing\" value=\"27.2964\" />", "<result value=\"0.272\" />",
                             "<result phase=\"Transport\" value=\"0.045\" />"})
    EXPECT_NE(text.find(result), std::string::npos) << result << "\n" << text;
}

// ---------------------------------------------------------------- the material branch

// The frame of materials.zrm with settings below "Material specific
// settings": Metals (Steel sheet: Thickness 2; Aluminium: Alloy share 0.5)
// and Plastics (Aluminium: Recycled share 0.2).
class MaterialBranchTest : public ParameterCycleTest {
 protected:
  void SetUp() override {
    auto session = std::make_unique<TKuvoSFModelSession>();
    session_ = session.get();
    calc_ = std::make_unique<TKuvoSFCalculation>(std::move(session));
    ASSERT_EQ(calc_->initKuvoSFEngine(test::DataPath("engine/materials_scenarios.zrm")), 0);
    root_ = session_->BasicObject();
  }

  static std::string Document(const std::string& thickness, const std::string& alloy, const std::string& recycled) {
    auto value = [](const std::string& alias, const std::string& amount) {
      return "<Parameter Alias=\"" + alias + "\"><Value Amount=\"" + amount + "\" ScenarioID=\"0\"/></Parameter>";
    };
    return "<KuvoInputSection FormatVersion=\"3\"><ScenarioGroup Name=\"Frame options\"><ScenarioSettings>"
           "<Grouping Alias=\"Material specific settings\"><Grouping Alias=\"Metals\">"
           "<Grouping Alias=\"Steel sheet\">" + value("Thickness", thickness) + "</Grouping>"
           "<Grouping Alias=\"Aluminium\">" + value("Alloy share", alloy) + "</Grouping></Grouping>"
           "<Grouping Alias=\"Plastics\"><Grouping Alias=\"Aluminium\">" + value("Recycled share", recycled) +
           "</Grouping></Grouping></Grouping></ScenarioSettings></ScenarioGroup></KuvoInputSection>";
  }

  // The working scenario's settings as "level alias=value" (headings without
  // a value).
  std::string WorkingSettings() const {
    std::string text;
    const TScenario& working = *session_->WorkingScenario();
    for (int32_t i = 0; i < working.GetSettingCount(); ++i) {
      const TScenarioSetting& setting = *working.GetSetting(i);
      text += (text.empty() ? "" : "|") + std::to_string(setting.Level) + " " + setting.GetAlias();
      if (!setting.IsGrouping()) text += "=" + FloatToText(setting.GetValue());
    }
    return text;
  }

  static std::string TreeText(const TSearchTreeNode& node) {
    std::string text;
    for (const auto& child : node.Groupings()) {
      text += child->Name() + "@" + std::to_string(child->SettingIndex());
      if (!child->Groupings().empty()) text += "(" + TreeText(*child) + ")";
      text += ";";
    }
    return text;
  }

  TKuvoObject* root_ = nullptr;
};

TEST_F(MaterialBranchTest, OnlyChangedMaterialSettingsGoBelowTheirHeadings) {
  struct TCase {
    std::string document;
    std::string settings;
    std::string used_tree;
  };
  const TCase cases[] = {
      // Nothing changed: a working scenario without headings.
      {Document("2", "0.5", "0.2"), "", ""},
      {Document("3", "0.5", "0.2"), "0 Material specific settings|1 Metals|2 Steel sheet|3 Thickness=3",
       "Metals@1(Steel sheet@2;);"},
      // Two materials of one group: one group heading, two material headings.
      {Document("3", "0.7", "0.2"),
       "0 Material specific settings|1 Metals|2 Steel sheet|3 Thickness=3|2 Aluminium|3 Alloy share=0.7",
       "Metals@1(Steel sheet@2;Aluminium@4;);"},
      {Document("2", "0.5", "0.4"), "0 Material specific settings|1 Plastics|2 Aluminium|3 Recycled share=0.4",
       "Plastics@1(Aluminium@2;);"},
      // A material of the same name in the next group gets its own heading.
      {Document("3", "0.7", "0.4"),
       "0 Material specific settings|1 Metals|2 Steel sheet|3 Thickness=3|2 Aluminium|3 Alloy share=0.7|1 Plastics|"
       "2 Aluminium|3 Recycled share=0.4",
       "Metals@1(Steel sheet@2;Aluminium@4;);Plastics@6(Aluminium@7;);"},
  };
  for (const TCase& c : cases) {
    ASSERT_EQ(calc_->setParameterValues(c.document), 0) << LastError();
    EXPECT_EQ(WorkingSettings(), c.settings);
    EXPECT_EQ(TreeText(session_->UsedTree()), c.used_tree);
    // The model has a material branch: the reduced copy of the frame, with
    // the touched material groups only, is in place.
    EXPECT_NE(session_->BasicObject(), root_);
  }
  // Without the steel sheet the reduced Metals has nothing that makes the
  // steel its assembly takes: the application fails.
  EXPECT_EQ(calc_->setParameterValues(Document("2", "0.7", "0.2")), KuvoSF_Err_InvalidModelStructure);
  EXPECT_EQ(LastError(), "Invalid model structure");
  // The next section shows the master state on the frame itself.
  std::string text;
  ASSERT_EQ(calc_->getParameterSection(text), 0);
  EXPECT_EQ(session_->BasicObject(), root_);
  EXPECT_NE(text.find("<Parameter Alias=\"Thickness\" Name=\"thickness\""), std::string::npos) << text;
}

// The frame's numbers (tests/data/engine/README.md): Metals fixed at 3 holds
// the steel sheet at 2 (its assembly, fixed at 2, takes the sheet's steel),
// the aluminium at 1 and a scrap transport fixed at 2 ("Disposal"); Plastics
// fixed at 0.5 holds the aluminium at 1 and a scrap transport fixed at 1.
// Global warming per unit: steel sheet (the steel mill) 1.5 - 1.6·0.05,
// aluminium (a power plant) 0.8 + 0.01·0.2 - 0.5·0.05, the truck 0.2 +
// 0.001·0.2.
TEST_F(MaterialBranchTest, ResultsPerTouchedMaterialGroupAndMaterial) {
  test::ScopedLocale locale("de_DE.UTF-8");
  const double sheet = 1.5 - 1.6 * 0.05, aluminium = 0.8 + 0.01 * 0.2 - 0.5 * 0.05, truck = 0.2 + 0.001 * 0.2;
  const double metals_sheet = 3 * 2 * sheet, metals_aluminium = 3 * 1 * aluminium;
  const double plastics_aluminium = 0.5 * 1 * aluminium;
  const double metals_disposal = 3 * 2 * truck, plastics_disposal = 0.5 * 1 * truck;
  const int32_t phases = KuvoSFPhaseMaterial + KuvoSFPhaseDisposal;
  std::string text;

  // Every material touched.
  ASSERT_EQ(calc_->setParameterValues(Document("3", "0.7", "0.4")), 0) << LastError();
  ASSERT_EQ(calc_->getResults("Climate", "Global warming", phases, 3, text), 0) << LastError();
  const std::map<std::string, double> expected = {
      {"Material", metals_sheet + metals_aluminium + plastics_aluminium},
      {"Material/Metals", metals_sheet + metals_aluminium},
      {"Material/Metals/Steel sheet", metals_sheet},
      {"Material/Metals/Aluminium", metals_aluminium},
      {"Material/Plastics", plastics_aluminium},
      {"Material/Plastics/Aluminium", plastics_aluminium},
      {"Disposal", metals_disposal + plastics_disposal},
      {"Disposal/Metals", metals_disposal},
      {"Disposal/Plastics", plastics_disposal},
  };
  std::map<std::string, double> values = test::MaterialValues(text);
  ASSERT_EQ(values.size(), expected.size()) << text;
  for (const auto& [key, want] : expected) EXPECT_NEAR(values[key], want, 1e-5 * want) << key << "\n" << text;
  EXPECT_NE(text.find("<ZRMDescription"), std::string::npos) << text;

  // The same document through the real server, under a comma-decimal locale.
  {
    test::ScopedConfigDirs dirs;
    auto calc = test::StartEngineServer(KUVO_ENGINE_SERVER, "de_DE.UTF-8");
    std::string served;
    ASSERT_EQ(InitKuvoSFEngineChecked(*calc, test::DataPath("engine/materials_scenarios.zrm"), served), 0) << served;
    ASSERT_EQ(calc->setParameterValues(Document("3", "0.7", "0.4")), 0);
    ASSERT_EQ(calc->getResults("Climate", "Global warming", phases, 3, served), 0);
    EXPECT_EQ(served, text);
    EXPECT_EQ(calc->Close(), 0);
  }

  // Level 1: groups under Disposal only; level 0: phase totals only.
  ASSERT_EQ(calc_->getResults("Climate", "Global warming", phases, 1, text), 0);
  values = test::MaterialValues(text);
  EXPECT_EQ(values.size(), 4u) << text;
  EXPECT_EQ(values.count("Disposal/Metals"), 1u) << text;
  ASSERT_EQ(calc_->getResults("Climate", "Global warming", phases, 0, text), 0);
  EXPECT_EQ(test::MaterialValues(text).size(), 2u) << text;

  // Only the steel sheet touched: the untouched group and material count nothing.
  ASSERT_EQ(calc_->setParameterValues(Document("3", "0.5", "0.2")), 0) << LastError();
  ASSERT_EQ(calc_->getResults("Climate", "Global warming", phases, 3, text), 0) << LastError();
  values = test::MaterialValues(text);
  EXPECT_EQ(values.size(), 5u) << text;
  EXPECT_NEAR(values["Material"], metals_sheet, 1e-12) << text;
  EXPECT_NEAR(values["Material/Metals/Steel sheet"], metals_sheet, 1e-5) << text;
  EXPECT_NEAR(values["Disposal"], metals_disposal, 1e-12) << text;
}

// A material heading and a material-group heading of the scenario that name
// no plan in the model: one -5 error listing both, a zero "mat" and no
// description in the document.
TEST_F(MaterialBranchTest, MissingMaterialPlansAreListedUnderOneStructureError) {
  std::string model = test::ReadFileBytes(test::DataPath("engine/materials_scenarios.zrm"));
  const auto rename = [&model](const std::string& from, const std::string& to) {
    const size_t at = model.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    model.replace(at, from.size(), to);
  };
  rename("0,,0,,0,Aluminium,2,", "0,,0,,0,Bronze,2,");
  rename("0,,0,,0,Plastics,1,", "0,,0,,0,Polymers,1,");
  test::TempDir dir;
  test::WriteFileBytes(dir.File("renamed.zrm"), model);
  ASSERT_EQ(calc_->initKuvoSFEngine(dir.File("renamed.zrm")), 0);
  std::string document = Document("3", "0.7", "0.4");
  for (auto [from, to] : {std::pair{"Aluminium\"><Parameter Alias=\"Alloy", "Bronze\"><Parameter Alias=\"Alloy"},
                          std::pair{"\"Plastics\"", "\"Polymers\""}})
    document.replace(document.find(from), std::string(from).size(), to);
  ASSERT_EQ(calc_->setParameterValues(document), 0) << LastError();

  std::string text;
  EXPECT_EQ(calc_->getResults("Climate", "Global warming", KuvoSFPhaseMaterial, 2, text),
            KuvoSF_Err_InvalidModelStructure);
  EXPECT_NE(text.find("<mat name=\"Bronze\" value=\"0\" />"), std::string::npos) << text;
  EXPECT_EQ(text.find("Polymers"), std::string::npos) << text;
  EXPECT_EQ(text.find("<ZRMDescription"), std::string::npos) << text;
  EXPECT_EQ(calc_->getLastError(text), KuvoSF_Err_InvalidModelStructure);
  EXPECT_EQ(text,
            "Invalid model structure\r\n"
            "Material plan \"Bronze\" does not exist in material group plan \"Metals\".\r\n"
            "Material group plan \"Polymers\" does not exist in plan \"Frame\".");
}

}  // namespace
}  // namespace parameter_cycle_test
}  // namespace kuvo
