// A bicycle with material groups whose frame steel comes from a chain of two
// modules (an ore mine and the "Steel supply", whose carbon the second link
// overrides): the frame's number of pieces and the link's carbon are
// material-specific settings of the steel sheet, so the end of life that the
// Metals group holds shows them under Disposal. Results by material group and
// material after each parameter cycle (hand computation:
// tests/data/engine/README.md, product_matgroups_scenarios.zrm).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "engine/calculation.h"
#include "engine/client/type_library.h"
#include "engine/engine_fixture.h"
#include "engine/model_session.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace product_material_groups_test {
namespace {

class ProductMaterialGroupsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterEngineModelRoad(); }

  test::ScopedTimeZone utc_{"UTC"};
};

struct TSection {
  std::string frames, carbon, alloy, recycled, scrap;
};

std::string Document(const TSection& s) {
  auto value = [](const char* alias, const std::string& amount) {
    return std::string("<Parameter Alias=\"") + alias + "\"><Value Amount=\"" + amount +
           "\" ScenarioID=\"0\"/></Parameter>";
  };
  return "<KuvoInputSection FormatVersion=\"3\"><ScenarioGroup Name=\"Frame options\"><ScenarioSettings>"
         "<Grouping Alias=\"Material specific settings\"><Grouping Alias=\"Metals\">"
         "<Grouping Alias=\"Steel sheet\">" +
         value("Frames", s.frames) + value("Carbon", s.carbon) +
         "</Grouping><Grouping Alias=\"Aluminium\">" + value("Alloy share", s.alloy) +
         "</Grouping></Grouping><Grouping Alias=\"Plastics\"><Grouping Alias=\"Polymer\">" +
         value("Recycled share", s.recycled) + "</Grouping><Grouping Alias=\"Aluminium\">" +
         value("Recycled aluminium", s.scrap) +
         "</Grouping></Grouping></Grouping></ScenarioSettings></ScenarioGroup></KuvoInputSection>";
}

// Global warming per unit of each process: the steel mill 1.5 - 1.6·0.05
// (its steel states nothing), the power plant 0.8 + 0.01·0.2 - 0.5·0.05, the
// truck 0.2 + 0.001·0.2; the polymer plan runs an ore mine (0.3 + 1·0.05) at
// 2. The bicycle's own plans give 8.9232 Manufacturing, 0.8008 Transport and
// 7.77 Use.
constexpr double kSheet = 1.5 - 1.6 * 0.05, kAluminium = 0.8 + 0.01 * 0.2 - 0.5 * 0.05;
constexpr double kPolymer = 2 * (0.3 + 0.05), kTruck = 0.2 + 0.001 * 0.2;
constexpr double kManufacturing = 8.9232, kTransport = 0.8008, kUse = 7.77;

// The end of life in Metals: a landfill for 2.5 kg steel per frame emits 0.1
// CO2 per kg, and its gas carries the carbon the steel's module chain states
// per kg.
double EndOfLife(double frames, double carbon) { return 2.5 * frames * (0.1 + carbon); }

// Every level of detail: 0 phase totals only, 1 adds the material groups
// under Disposal, 2 and more also the groups and materials under Material.
void ExpectResults(TKuvoSFCalculation& calc, const std::map<std::string, double>& expected) {
  for (int32_t level : {0, 1, 2}) {
    SCOPED_TRACE("level of detail " + std::to_string(level));
    std::string text;
    ASSERT_EQ(calc.getResults("Climate", "Global warming", KuvoSFPhaseAll, level, text), 0)
        << (calc.getLastError(text), text);
    SCOPED_TRACE(text);
    std::map<std::string, double> values = test::MaterialValues(text);
    values.erase("Version");
    values.erase("ReleaseDate");
    std::string keys, wanted;
    for (const auto& entry : values) keys += entry.first + ";";
    for (const auto& [key, want] : expected) {
      const bool shown = key.find('/') == std::string::npos || (level >= 1 && key.rfind("Disposal/", 0) == 0) ||
                         level >= 2;
      if (!shown) continue;
      wanted += key + ";";
      EXPECT_NEAR(values[key], want, 1e-9) << key;
    }
    EXPECT_EQ(keys, wanted);
  }
}

TEST_F(ProductMaterialGroupsTest, ResultsByMaterialGroupAndMaterialFollowThePartAndTheLink) {
  TKuvoSFCalculation calc;
  ASSERT_EQ(calc.initKuvoSFEngine(test::DataPath("engine/product_matgroups_scenarios.zrm")), 0);
  std::string text;
  ASSERT_EQ(calc.getLastError(text), 0) << text;
  const double plans = kManufacturing + kTransport + kUse;

  // As loaded (one frame, the link's carbon 0.03): the whole root plan, and
  // nothing by material group before a parameter cycle.
  ExpectResults(calc, {{"Total", plans + 1 * (2 * kSheet + kAluminium + EndOfLife(1, 0.03)) +
                                     2 * (kPolymer + 0.5 * kAluminium + kTruck)},
                       {"Material", 0},
                       {"Manufacturing", kManufacturing},
                       {"Transport", kTransport},
                       {"Use", kUse},
                       {"Disposal", 0}});

  // The client reads the section first: the frame's settings below the steel
  // sheet, with the part's number and the link's own carbon.
  ASSERT_EQ(calc.getParameterSection(text), 0);
  for (auto [alias, amount] : {std::pair{"Frames", "1"}, std::pair{"Carbon", "0.03"}}) {
    const size_t at = text.find(std::string("<Parameter Alias=\"") + alias + "\"");
    ASSERT_NE(at, std::string::npos) << alias << "\n" << text;
    EXPECT_LT(text.find("<Grouping Alias=\"Steel sheet\""), at) << text;
    const std::string value = "<Value Amount=\"";
    const size_t from = text.find(value, at) + value.size();
    EXPECT_EQ(text.substr(from, text.find('"', from) - from), amount) << alias << "\n" << text;
  }

  struct TCase {
    TSection section;
    std::map<std::string, double> expected;
  };
  const TCase cases[] = {
      // Only the steel sheet touched: Metals without its aluminium, no Plastics.
      {{"2", "0.05", "0.5", "0.2", "0.3"},
       {{"Total", plans + 2 * kSheet + EndOfLife(2, 0.05)},
        {"Material", 2 * kSheet},
        {"Material/Metals", 2 * kSheet},
        {"Material/Metals/Steel sheet", 2 * kSheet},
        {"Manufacturing", kManufacturing},
        {"Transport", kTransport},
        {"Use", kUse},
        {"Disposal", EndOfLife(2, 0.05)},
        {"Disposal/Metals", EndOfLife(2, 0.05)}}},
      // Both aluminiums and the steel sheet; the polymer stays out.
      {{"3", "0.04", "0.6", "0.2", "0.4"},
       {{"Total", plans + 2 * kSheet + kAluminium + EndOfLife(3, 0.04) + 2 * (0.5 * kAluminium + kTruck)},
        {"Material", 2 * kSheet + kAluminium + 2 * 0.5 * kAluminium},
        {"Material/Metals", 2 * kSheet + kAluminium},
        {"Material/Metals/Steel sheet", 2 * kSheet},
        {"Material/Metals/Aluminium", kAluminium},
        {"Material/Plastics", 2 * 0.5 * kAluminium},
        {"Material/Plastics/Aluminium", 2 * 0.5 * kAluminium},
        {"Manufacturing", kManufacturing},
        {"Transport", kTransport},
        {"Use", kUse},
        {"Disposal", EndOfLife(3, 0.04) + 2 * kTruck},
        {"Disposal/Metals", EndOfLife(3, 0.04)},
        {"Disposal/Plastics", 2 * kTruck}}},
      // Only the Metals aluminium: the frame's settings are back at the
      // master's values, so the scenario leaves them out and the global
      // scenario's (one frame, carbon 0.03) hold.
      {{"1", "0.03", "0.7", "0.2", "0.3"},
       {{"Total", plans + kAluminium + EndOfLife(1, 0.03)},
        {"Material", kAluminium},
        {"Material/Metals", kAluminium},
        {"Material/Metals/Aluminium", kAluminium},
        {"Manufacturing", kManufacturing},
        {"Transport", kTransport},
        {"Use", kUse},
        {"Disposal", EndOfLife(1, 0.03)},
        {"Disposal/Metals", EndOfLife(1, 0.03)}}},
      // Only the polymer: the end of life is left out with Metals.
      {{"1", "0.03", "0.5", "0.5", "0.3"},
       {{"Total", plans + 2 * (kPolymer + kTruck)},
        {"Material", 2 * kPolymer},
        {"Material/Plastics", 2 * kPolymer},
        {"Material/Plastics/Polymer", 2 * kPolymer},
        {"Manufacturing", kManufacturing},
        {"Transport", kTransport},
        {"Use", kUse},
        {"Disposal", 2 * kTruck},
        {"Disposal/Plastics", 2 * kTruck}}},
      // The link's carbon back to the module's own value.
      {{"2", "0.02", "0.5", "0.2", "0.3"},
       {{"Total", plans + 2 * kSheet + EndOfLife(2, 0.02)},
        {"Material", 2 * kSheet},
        {"Material/Metals", 2 * kSheet},
        {"Material/Metals/Steel sheet", 2 * kSheet},
        {"Manufacturing", kManufacturing},
        {"Transport", kTransport},
        {"Use", kUse},
        {"Disposal", EndOfLife(2, 0.02)},
        {"Disposal/Metals", EndOfLife(2, 0.02)}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Document(c.section));
    ASSERT_EQ(calc.setParameterValues(Document(c.section)), 0) << (calc.getLastError(text), text);
    ExpectResults(calc, c.expected);
  }
}

}  // namespace
}  // namespace product_material_groups_test
}  // namespace kuvo
