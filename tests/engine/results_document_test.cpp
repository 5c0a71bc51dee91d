// The results documents of the engine's fixture models, byte for byte: every
// assessment method with all its indicators (one asked twice), all phases,
// levels of detail 0 to 3, after a parameter cycle where the model has one.
// The recorded documents in tests/data/engine/results/ were made by the
// engine before results were computed phase by phase; any change to how
// getResults walks the phases must leave them exactly as they are.
//
// KUVO_RECORD_RESULTS=1 writes the documents instead of comparing them (to
// record a deliberate change of the results, never to silence a difference).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/calculation.h"
#include "engine/engine_fixture.h"
#include "engine/model_session.h"
#include "foundation/strings.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace results_document_test {
namespace {

class ResultsDocumentTest : public ::testing::TestWithParam<const char*> {
 protected:
  static void SetUpTestSuite() { RegisterEngineModelRoad(); }
};

// The material branch of materials_scenarios.zrm with every material touched.
const char* const kMaterialValues =
    "<KuvoInputSection FormatVersion=\"3\"><ScenarioGroup Name=\"Frame options\"><ScenarioSettings>"
    "<Grouping Alias=\"Material specific settings\"><Grouping Alias=\"Metals\"><Grouping Alias=\"Steel sheet\">"
    "<Parameter Alias=\"Thickness\"><Value Amount=\"3\" ScenarioID=\"0\"/></Parameter></Grouping>"
    "<Grouping Alias=\"Aluminium\"><Parameter Alias=\"Alloy share\"><Value Amount=\"0.7\" ScenarioID=\"0\"/>"
    "</Parameter></Grouping></Grouping><Grouping Alias=\"Plastics\"><Grouping Alias=\"Aluminium\">"
    "<Parameter Alias=\"Recycled share\"><Value Amount=\"0.4\" ScenarioID=\"0\"/></Parameter></Grouping>"
    "</Grouping></Grouping></ScenarioSettings></ScenarioGroup></KuvoInputSection>";

// Every document of one state of the calculation, with the answer codes and
// last errors, in one text.
std::string AllResults(TKuvoSFCalculation& calc) {
  std::string out;
  std::string methods;
  calc.getAssessmentMethods(methods);
  for (const std::string& method : SplitTextLines(methods)) {
    std::string indicators;
    calc.getIndicators(method, indicators);
    const std::vector<std::string> names = SplitTextLines(indicators);
    // The last one asked again, and a name that is none.
    const std::string asked = indicators + (names.empty() ? "" : "\r\n" + names.back()) + "\r\nNo such indicator";
    for (int32_t level = 0; level <= 3; ++level)
      for (int32_t phases : {int32_t{KuvoSFPhaseAll}, int32_t{KuvoSFPhaseMaterial + KuvoSFPhaseDisposal + KuvoSFPhaseUse}}) {
        std::string document, error;
        const int32_t code = calc.getResults(method, asked, phases, level, document);
        calc.getLastError(error);
        out += "== " + method + " phases " + std::to_string(phases) + " level " + std::to_string(level) + ": " +
               std::to_string(code) + " " + error + "\n" + document + "\n";
      }
  }
  return out;
}

TEST_P(ResultsDocumentTest, EqualTheRecordedDocuments) {
  const std::string model = GetParam();
  TKuvoSFCalculation calc;
  ASSERT_EQ(calc.initKuvoSFEngine(test::DataPath("engine/" + model + ".zrm")), 0);
  std::string text = "== load\n" + AllResults(calc);
  std::string section;
  if (calc.getParameterSection(section) == 0) {
    text += "== the model's own values\n" + std::to_string(calc.setParameterValues(section)) + "\n";
    text += AllResults(calc);
  }
  if (model == "materials_scenarios") {
    text += "== every material touched\n" + std::to_string(calc.setParameterValues(kMaterialValues)) + "\n";
    text += AllResults(calc);
  }
  const std::string recorded = test::DataPath("engine/results/" + model + ".txt");
  if (std::getenv("KUVO_RECORD_RESULTS") != nullptr) {
    test::WriteFileBytes(recorded, text);
    GTEST_SKIP() << "recorded " << recorded;
  }
  EXPECT_EQ(text, test::ReadFileBytes(recorded));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ResultsDocumentTest,
                         ::testing::Values("bicycle", "bicycle_scenarios", "materials_scenarios", "materials_trips",
                                           "product_matgroups_scenarios", "product_disassembly_scenarios",
                                           "product_modlink_scenarios", "audit_subplan", "audit_nested",
                                           "audit_scenario_factors", "audit_dynamic"));

}  // namespace
}  // namespace results_document_test
}  // namespace kuvo
