#include "engine/calculation.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "engine/engine_fixture.h"
#include "engine/engine_settings.h"
#include "engine/fake_model_session.h"
#include "platform/xml/xml.h"
#include "support/message_capture.h"

namespace kuvo {
namespace calculation_test {
namespace {

using test::TFakeSessionLog;
using test::TRecordingSink;

class CalculationTest : public ::testing::Test {
 protected:
  TKuvoSFCalculation& Calc() {
    if (!calc_) calc_ = std::make_unique<TKuvoSFCalculation>(std::make_unique<test::TFakeModelSession>(&log_));
    return *calc_;
  }
  // Loads the fixture model (after `edit`) and expects a clean load.
  void Load(const std::function<void(TJsonValue&)>& edit = {}) {
    ASSERT_EQ(Calc().initKuvoSFEngine(models_.Write("model.json", edit)), 0);
  }
  std::pair<int32_t, std::string> LastError() {
    std::string text;
    int32_t code = Calc().getLastError(text);
    return {code, text};
  }
  int32_t SetScale2() { return Calc().setParameterValues(test::FixtureText("engine/scale2.xml")); }
  std::string Results(int32_t phases, int32_t level, const std::string& indicators = "GWP 100a",
                      int32_t* status = nullptr) {
    std::string xml;
    int32_t s = Calc().getResults("CML 2001", indicators, phases, level, xml);
    if (status) *status = s;
    else
      EXPECT_EQ(s, 0);
    return xml;
  }

  test::TEngineModels models_;
  TFakeSessionLog log_;
  std::unique_ptr<TKuvoSFCalculation> calc_;
};

// Every data call before a model is loaded: -8 and the predefined text.
TEST_F(CalculationTest, CallsBeforeLoadingAnswerNotInitialised) {
  std::string a, b;
  const std::vector<std::pair<const char*, std::function<int32_t()>>> calls{
      {"getParameterSection", [&] { return Calc().getParameterSection(a); }},
      {"setParameterValues", [&] { return Calc().setParameterValues("<KuvoInputSection/>"); }},
      {"getResults", [&] { return Calc().getResults("CML 2001", "GWP 100a", 63, 3, a); }},
      {"getAssessmentMethods", [&] { return Calc().getAssessmentMethods(a); }},
      {"getIndicators", [&] { return Calc().getIndicators("CML 2001", a); }},
      {"setEventHandler", [&] { return Calc().setEventHandler(std::make_shared<TRecordingSink>()); }},
      {"getZRMVersion", [&] { return Calc().getZRMVersion(a, b); }},
  };
  for (const auto& [name, call] : calls) {
    a = b = "stale";
    EXPECT_EQ(call(), KuvoSF_Err_KuvoSFengineNotInitialized) << name;
    EXPECT_TRUE(a.empty() || std::string(name) == "setParameterValues" || std::string(name) == "setEventHandler")
        << name;
    EXPECT_EQ(LastError(), std::make_pair(-8, std::string("KuvoSFengine not initialized!"))) << name;
  }
  EXPECT_EQ(log_.loads, 0);
}

TEST_F(CalculationTest, EmptyMissingOrFolderFileNameAnswersFileNotFound) {
  for (const std::string& name : {std::string(), models_.Folder() + "/missing.zrm", models_.Folder()}) {
    EXPECT_EQ(Calc().initKuvoSFEngine(name), KuvoSF_Err_ZRMFileNotFound) << name;
    EXPECT_EQ(LastError(), std::make_pair(-7, std::string("ZRM File not found."))) << name;
  }
  EXPECT_FALSE(Calc().KuvoSFengineInitialized());
  EXPECT_EQ(log_.loads, 0);
}

TEST_F(CalculationTest, FailedLoadAnswersZeroThenLocksDataCallsUntilAGoodLoad) {
  std::string path = models_.Write("broken.json", [](TJsonValue& m) {
    m.Put("loadError", TJsonValue::NewString("Wrong password"));
  });
  EXPECT_EQ(Calc().initKuvoSFEngine(path), 0);
  EXPECT_EQ(LastError(), std::make_pair(-1, std::string("Exception occurred: Wrong password")));
  std::string text;
  EXPECT_EQ(Calc().getParameterSection(text), -1);
  EXPECT_EQ(Calc().setParameterValues(test::FixtureText("engine/scale2.xml")), -1);
  EXPECT_EQ(Calc().getResults("CML 2001", "GWP 100a", 1, 0, text), -1);
  EXPECT_EQ(Calc().getAssessmentMethods(text), -1);
  EXPECT_EQ(Calc().getIndicators("CML 2001", text), -1);
  EXPECT_EQ(LastError().first, -1);  // the lock stays
  Load();
  EXPECT_EQ(LastError(), std::make_pair(0, std::string()));
  EXPECT_EQ(Calc().getAssessmentMethods(text), 0);
  EXPECT_EQ(text, "CML 2001\r\nReCiPe");
}

TEST_F(CalculationTest, LoadHandsOnTheModelPasswordSetting) {
  Load();
  EXPECT_EQ(log_.password, "Tremox!");
  SetEngineModelPassword("other secret");
  Load();
  EXPECT_EQ(log_.password, "other secret");
  SetEngineModelPassword("");
  EXPECT_EQ(GetEngineModelPassword(), "Tremox!");
}

TEST_F(CalculationTest, ModelWithoutEnvironmentRefusesTheParameterCalls) {
  Load([](TJsonValue& m) { m.Put("environment", TJsonValue::NewBoolean(false)); });
  EXPECT_EQ(LastError().first, 0);
  std::string xml;
  EXPECT_EQ(Calc().getParameterSection(xml), KuvoSF_Err_NoScenarioEnvFound);
  EXPECT_EQ(LastError().second, "ZRM ERROR: No scenario environment found.");
  EXPECT_EQ(Calc().setParameterValues(test::FixtureText("engine/scale2.xml")), KuvoSF_Err_NoScenarioEnvFound);
}

TEST_F(CalculationTest, ModelWithoutScenarioRecordsMinus10AndNoVersion) {
  Load([](TJsonValue& m) { m.Put("currentScenario", TJsonValue::NewBoolean(false)); });
  EXPECT_EQ(LastError(), std::make_pair(-10, std::string("ZRM ERROR: No scenario found.")));
  std::string v = "x", d = "y";
  EXPECT_EQ(Calc().getZRMVersion(v, d), KuvoSF_Err_NoZRMVersionFound);
  EXPECT_EQ(v + d, "");
}

TEST_F(CalculationTest, VersionTextsAndTheFallbackForAModelWithoutDescription) {
  Load();
  std::string v, d;
  EXPECT_EQ(Calc().getZRMVersion(v, d), 0);
  EXPECT_EQ(v, "2.1");
  EXPECT_EQ(d, "2020-05-01");

  Load([](TJsonValue& m) { m.Put("version", TJsonValue::NewString("")); });
  EXPECT_EQ(Calc().getZRMVersion(v, d), KuvoSF_Err_NoZRMVersionFound);
  EXPECT_EQ(v + d, "");
  std::string xml = Results(KuvoSFPhaseTotal, 0);
  EXPECT_NE(xml.find("<Version />"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<ReleaseDate>1999-01-01</ReleaseDate>"), std::string::npos) << xml;
}

TEST_F(CalculationTest, ParameterSectionEndsWithTheModelDescription) {
  Load();
  const int resets = log_.resets;
  std::string xml;
  ASSERT_EQ(Calc().getParameterSection(xml), 0);
  EXPECT_EQ(log_.resets, resets + 1);
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << xml;
  xml::Document doc = xml::Document::Parse(xml);
  xml::Element root = doc.Root();
  EXPECT_EQ(root.Name(), "KuvoInputSection");
  auto children = root.Children();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[1].Name(), "ZRMDescription");
  EXPECT_EQ(children[1].FindAttribute("GUID").value_or(""), "{8D7D459B-7736-4583-A541-6AE633BDA315}");
  EXPECT_EQ(children[1].Children()[0].FirstText(), "2.1");
  EXPECT_EQ(children[1].Children()[1].FirstText(), "2020-05-01");
}

// The client gets the fixed text, the message log the cause; the engine then
// behaves as after a failed load.
TEST_F(CalculationTest, FailedExportTellsTheFixedTextAndLogsTheCause) {
  test::TScopedMessageLog message_log;
  Load([](TJsonValue& m) { m.Put("exportError", TJsonValue::NewString("setting 3 has no value")); });
  std::string xml = "stale";
  EXPECT_EQ(Calc().getParameterSection(xml), KuvoSF_Err_FileUnknown);
  EXPECT_EQ(xml, "");
  EXPECT_EQ(LastError(), std::make_pair(-1, std::string("Creation of the XML file failed")));
  EXPECT_NE(message_log.Text().find("Creation of the XML file failed: setting 3 has no value"), std::string::npos);
  std::string text;
  EXPECT_EQ(Calc().getAssessmentMethods(text), -1);
}

TEST_F(CalculationTest, ImportWarningsGiveMinus3WithTheImportLogAndNoResults) {
  Load();
  EXPECT_EQ(SetScale2(), 0);
  const std::string doc =
      "<KuvoInputSection FormatVersion=\"3\"><ScenarioGroup Name=\"Base\"><ScenarioSettings>"
      "<Parameter Alias=\"Width\"><Value Amount=\"1\" ScenarioID=\"0\"/></Parameter>"
      "</ScenarioSettings></ScenarioGroup></KuvoInputSection>";
  EXPECT_EQ(Calc().setParameterValues(doc), KuvoSF_Err_SeriousImportError);
  EXPECT_EQ(LastError(), std::make_pair(-3, std::string("KUVO_PARAMETER_UNKNOWN\t\tWidth")));
  std::string xml = "stale";
  EXPECT_EQ(Calc().getResults("CML 2001", "GWP 100a", 63, 3, xml), 0);
  EXPECT_EQ(xml, "");

  EXPECT_EQ(Calc().setParameterValues("<KuvoInputSection"), KuvoSF_Err_SeriousImportError);
  EXPECT_EQ(LastError().second.rfind("Exception occurred: ", 0), 0u);

  // A document nested deeper than the readers walk (a megabyte of it once
  // overflowed the stack) is refused the same way.
  std::string deep;
  for (int i = 0; i < 150000; ++i) deep += "<Grouping>";
  for (int i = 0; i < 150000; ++i) deep += "</Grouping>";
  EXPECT_EQ(Calc().setParameterValues("<KuvoInputSection FormatVersion=\"3\">" + deep + "</KuvoInputSection>"),
            KuvoSF_Err_SeriousImportError);
  EXPECT_EQ(LastError().second, "Exception occurred: XML text cannot be read: elements nested deeper than 256 levels");
}

TEST_F(CalculationTest, FailedApplicationGivesInvalidModelStructure) {
  Load([](TJsonValue& m) { m.Put("applyFails", TJsonValue::NewBoolean(true)); });
  EXPECT_EQ(SetScale2(), KuvoSF_Err_InvalidModelStructure);
  EXPECT_EQ(LastError(), std::make_pair(-5, std::string("Invalid model structure")));
  std::string xml = "stale";
  EXPECT_EQ(Calc().getResults("CML 2001", "GWP 100a", 1, 0, xml), 0);
  EXPECT_EQ(xml, "");
}

TEST_F(CalculationTest, ProgressReachesTheSinkFromItsThreshold) {
  Load();
  auto sink = std::make_shared<TRecordingSink>();
  ASSERT_EQ(Calc().setEventHandler(sink), 0);
  EXPECT_EQ(SetScale2(), 0);
  EXPECT_EQ(sink->heard, (std::vector<int32_t>{0, 250, 500, 750, 1000}));

  // A sink that asks for 1000 hears the first step and the end; every cycle
  // starts from 0 again.
  sink->heard.clear();
  sink->next_event = 1000;
  EXPECT_EQ(SetScale2(), 0);
  EXPECT_EQ(SetScale2(), 0);
  EXPECT_EQ(sink->heard, (std::vector<int32_t>{0, 1000, 0, 1000}));

  ASSERT_EQ(Calc().setEventHandler(nullptr), 0);
  sink->heard.clear();
  EXPECT_EQ(SetScale2(), 0);
  EXPECT_TRUE(sink->heard.empty());
}

TEST_F(CalculationTest, SinkAbortStopsTheApplication) {
  Load();
  auto sink = std::make_shared<TRecordingSink>();
  sink->abort_at = 500;
  ASSERT_EQ(Calc().setEventHandler(sink), 0);
  EXPECT_EQ(SetScale2(), 0);
  EXPECT_TRUE(log_.aborted);
  EXPECT_EQ(log_.progress_heard, (std::vector<int32_t>{0, 250, 500}));
  // The scale was not applied.
  EXPECT_NE(Results(KuvoSFPhaseTotal, 0).find("value=\"12.5\""), std::string::npos);
}

TEST_F(CalculationTest, FailingSinkEndsTheCallWithMinus99) {
  Load();
  auto sink = std::make_shared<TRecordingSink>();
  sink->answer = E_FAIL;
  ASSERT_EQ(Calc().setEventHandler(sink), 0);
  EXPECT_EQ(SetScale2(), KuvoSF_Err_UnspecifiedSeriousError);
  EXPECT_EQ(LastError(), std::make_pair(-99, std::string("Exception occurred: The event handler failed with 0x80004005")));
}

TEST_F(CalculationTest, MethodListsAndUnknownMethods) {
  Load();
  std::string text;
  EXPECT_EQ(Calc().getAssessmentMethods(text), 0);
  EXPECT_EQ(text, "CML 2001\r\nReCiPe");  // the black box is invisible
  EXPECT_EQ(Calc().getIndicators("  cml 2001 ", text), 0);
  EXPECT_EQ(text, "GWP 100a\r\nAP\r\nGWP 100a");
  EXPECT_EQ(Calc().getIndicators("Hidden method", text), KuvoSF_Err_AssessmentMethodUnknown);
  EXPECT_EQ(text, "");
  EXPECT_EQ(LastError().second, "Assessment method \"Hidden method\" does not exist.");
  std::string xml = "stale";
  EXPECT_EQ(Calc().getResults("Nope", "GWP 100a", 1, 0, xml), KuvoSF_Err_AssessmentMethodUnknown);
  EXPECT_EQ(xml, "");
  EXPECT_EQ(LastError(), std::make_pair(-4, std::string("Assessment method \"Nope\" does not exist.")));
}

// Phase results of GWP 100a with Scale 2 (model.json): Total 25, Material
// (1.25 + 0.75 + 0.5) * 2 = 5, Manufacturing 8, Transport 3, Use 10,
// Disposal (0.5 + 0.25) * 2 = 1.5.
TEST_F(CalculationTest, ResultsDocumentByPhaseAndLevelOfDetail) {
  Load();
  ASSERT_EQ(SetScale2(), 0);
  struct Case {
    int32_t level;
    const char* expected_tail;
  };
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<KuvoSFResults formatVersion=\"1.0.0\">\n"
      "  <assessmentMethod name=\"CML 2001\" GUID=\"{0A000000-0000-4000-8000-000000000002}\">\n"
      "    <indicator name=\"GWP 100a\" GUID=\"{0B000000-0000-4000-8000-000000000003}\" accuracyIntervall=\"20\">\n"
      "      <result value=\"25\" />\n";
  const std::string tail =
      "    </indicator>\n"
      "  </assessmentMethod>\n"
      "  <ZRMDescription GUID=\"{8D7D459B-7736-4583-A541-6AE633BDA315}\">\n"
      "    <Version>2.1</Version>\n"
      "    <ReleaseDate>2020-05-01</ReleaseDate>\n"
      "  </ZRMDescription>\n"
      "</KuvoSFResults>\n";
  const std::string middle_plain =
      "      <result phase=\"Manufacturing\" value=\"8\" />\n"
      "      <result phase=\"Transport\" value=\"3\" />\n"
      "      <result phase=\"Use\" value=\"10\" />\n";
  const std::string material0 = "      <result phase=\"Material\" value=\"5\" />\n";
  const std::string material2 =
      "      <result phase=\"Material\" value=\"5\">\n"
      "        <matGroup name=\"Steel parts\" value=\"4\">\n"
      "          <mat name=\"Steel\" value=\"2.5\" />\n"
      "          <mat name=\"Stainless\" value=\"1.5\" />\n"
      "        </matGroup>\n"
      "        <matGroup name=\"Plastics\" value=\"1\">\n"
      "          <mat name=\"PP\" value=\"1\" />\n"
      "        </matGroup>\n"
      "      </result>\n";
  const std::string disposal0 = "      <result phase=\"Disposal\" value=\"1.5\" />\n";
  const std::string disposal1 =
      "      <result phase=\"Disposal\" value=\"1.5\">\n"
      "        <matGroup name=\"Steel parts\" value=\"1\" />\n"
      "        <matGroup name=\"Plastics\" value=\"0.5\" />\n"
      "      </result>\n";
  EXPECT_EQ(Results(KuvoSFPhaseAll, 0), head + material0 + middle_plain + disposal0 + tail);
  EXPECT_EQ(Results(KuvoSFPhaseAll, 1), head + material0 + middle_plain + disposal1 + tail);
  EXPECT_EQ(Results(KuvoSFPhaseAll, 2), head + material2 + middle_plain + disposal1 + tail);
  EXPECT_EQ(Results(KuvoSFPhaseAll, 3), head + material2 + middle_plain + disposal1 + tail);
  EXPECT_EQ(Results(KuvoSFPhaseTotal, 0), head + tail);
  // Each of the five phases' filters was installed once per document (the
  // next one replaces it) and the last one removed at the document's end.
  EXPECT_EQ(log_.filters_set, 4 * 5);
  EXPECT_EQ(log_.filters_cleared, 4);
  EXPECT_EQ(log_.active_filter, "");
}

TEST_F(CalculationTest, RightAfterLoadingMaterialAndDisposalAreZero) {
  Load();
  std::string xml = Results(KuvoSFPhaseMaterial + KuvoSFPhaseDisposal, 3);
  EXPECT_NE(xml.find("<result phase=\"Material\" value=\"0\" />"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<result phase=\"Disposal\" value=\"0\" />"), std::string::npos) << xml;
}

TEST_F(CalculationTest, IndicatorLinesAreTrimmedAndUnknownLinesAddNothing) {
  Load();
  std::string xml = Results(KuvoSFPhaseTotal, 0, "  gwp 100a \r\nUnknown\nAP\r");
  xml::Document doc = xml::Document::Parse(xml);
  auto indicators = doc.Root().Children()[0].Children();
  ASSERT_EQ(indicators.size(), 2u);
  EXPECT_EQ(indicators[0].FindAttribute("accuracyIntervall").value_or(""), "20");  // the last of equal names
  EXPECT_EQ(indicators[1].FindAttribute("name").value_or(""), "AP");
  EXPECT_EQ(indicators[1].Children()[0].FindAttribute("value").value_or(""), "0.125");
}

// Missing plans are collected under one -5 head line; the document comes
// without the description and with 0 for what is missing.
TEST_F(CalculationTest, MissingMaterialPlansAreCollectedAsOneStructureError) {
  Load([](TJsonValue& m) {
    TJsonValue groups = m.Get("materialGroups");
    groups.Item(0).Put("planFound", TJsonValue::NewBoolean(false));
    groups.Item(1).Get("materials").Item(0).Put("planFound", TJsonValue::NewBoolean(false));
  });
  ASSERT_EQ(SetScale2(), 0);
  int32_t status = 0;
  std::string xml = Results(KuvoSFPhaseMaterial, 2, "GWP 100a", &status);
  EXPECT_EQ(status, KuvoSF_Err_InvalidModelStructure);
  EXPECT_EQ(LastError().second,
            "Invalid model structure\r\n"
            "Material group plan \"Steel parts\" does not exist in plan \"Root plan\".\r\n"
            "Material plan \"PP\" does not exist in material group plan \"Plastics\".");
  EXPECT_EQ(xml.find("ZRMDescription"), std::string::npos);
  EXPECT_NE(xml.find("<mat name=\"PP\" value=\"0\" />"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("Steel parts"), std::string::npos) << xml;
}

TEST_F(CalculationTest, ExceptionWhileTotallingGivesMinus99AndRemovesTheFilter) {
  Load([](TJsonValue& m) { m.Put("throwInTotal", TJsonValue::NewString("solver failed")); });
  std::string xml = "stale";
  EXPECT_EQ(Calc().getResults("CML 2001", "GWP 100a", KuvoSFPhaseManufacturing, 0, xml),
            KuvoSF_Err_UnspecifiedSeriousError);
  EXPECT_EQ(xml, "");
  EXPECT_EQ(LastError(), std::make_pair(-99, std::string("Exception occurred: solver failed")));
  EXPECT_EQ(log_.filters_set, 1);
  EXPECT_EQ(log_.filters_cleared, 1);
  EXPECT_EQ(log_.active_filter, "");
}

TEST_F(CalculationTest, ResultNumbersIgnoreTheProcessLocale) {
  test::ScopedLocale german("de_DE.UTF-8");
  Load();
  ASSERT_EQ(SetScale2(), 0);
  std::string xml = Results(KuvoSFPhaseAll, 3, "AP\nGWP 100a");
  EXPECT_NE(xml.find("value=\"0.25\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("value=\"2.5\""), std::string::npos) << xml;
  EXPECT_EQ(xml.find(','), std::string::npos) << xml;
}

TEST(SetErrorText, CollectsStructureProblemsAndReplacesOtherCodes) {
  TKuvoSFCalculation calc(std::make_unique<test::TFakeModelSession>());
  EXPECT_EQ(calc.SetErrorText("problem 1", -5), -5);
  EXPECT_EQ(calc.SetErrorText("problem 2", -5), -5);
  EXPECT_EQ(calc.LastError().message, "Invalid model structure\r\nproblem 1\r\nproblem 2");
  EXPECT_EQ(calc.SetErrorText("other", -3), -3);
  EXPECT_EQ(calc.LastError().message, "other");
  EXPECT_EQ(calc.SetErrorText("again", -5), -5);
  EXPECT_EQ(calc.LastError().message, "Invalid model structure\r\nagain");
}

}  // namespace
}  // namespace calculation_test
}  // namespace kuvo
