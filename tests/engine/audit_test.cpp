// Hand-made models, one calculation feature each (allocation, loops,
// negative amounts, sub-plans with their own parameter values and
// formulas), loaded by the calculation object as a CAD add-in loads them;
// every result is checked against the arithmetic written next to the
// fixtures in tests/data/engine/README.md.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/calculation.h"
#include "engine/engine_fixture.h"
#include "engine/model_session.h"
#include "foundation/number_text.h"
#include "platform/xml/xml.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace {

using test::ResultValues;


struct TExpected {
  const char* key;  // "phase|indicator"
  double value;
};

class EngineAuditTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterEngineModelRoad(); }

  // Loads the model (or its text with one edit) and returns the results of
  // the method for every phase.
  std::map<std::string, double> Results(const std::string& fixture, const std::string& method,
                                        const std::string& indicators, const std::string& from = "",
                                        const std::string& to = "") {
    std::string path = test::DataPath("engine/" + fixture);
    if (!from.empty()) {
      std::string text = test::ReadFileBytes(path);
      const size_t at = text.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      if (at != std::string::npos) text.replace(at, from.size(), to);
      path = dir_.File("edited.zrm");
      test::WriteFileBytes(path, text);
    }
    TKuvoSFCalculation calc;
    EXPECT_EQ(calc.initKuvoSFEngine(path), 0);
    std::string text;
    EXPECT_EQ(calc.getLastError(text), 0) << text;
    EXPECT_EQ(calc.getResults(method, indicators, KuvoSFPhaseAll, 0, text), 0) << text;
    return ResultValues(text);
  }

  static void ExpectValues(const std::map<std::string, double>& values, const std::vector<TExpected>& expected) {
    for (const TExpected& want : expected) {
      const auto found = values.find(want.key);
      ASSERT_NE(found, values.end()) << want.key;
      EXPECT_NEAR(found->second, want.value, 1e-9 * std::max(1.0, std::fabs(want.value))) << want.key;
    }
  }

  test::ScopedTimeZone utc_{"UTC"};
  test::TempDir dir_;
};

// The smelter's steel (scale 2) and slag (scale 3) are allocated by mass,
// 2 : 1, so its inputs and unallocated outputs run at 7/3.
TEST_F(EngineAuditTest, AllocationByMassGivesEveryOtherExchangeTheWeightedScale) {
  ExpectValues(Results("audit_allocation.zrm", "Eco points", "Global warming\nAcidification"),
               {{"|Global warming", 11.0306},
                {"Manufacturing|Global warming", 10.1306},
                {"Use|Global warming", 0.9},
                {"Transport|Global warming", 0},
                {"Material|Global warming", 0},
                {"Disposal|Global warming", 0},
                {"|Acidification", 0.05 * 7 / 3 + 0.07 + 0.008},
                {"Manufacturing|Acidification", 0.05 * 7 / 3 + 0.07 + 0.008},
                {"Use|Acidification", 0}});
}

// By price (steel 5, slag 0.5 per kg) the weights are 10 : 0.5.
TEST_F(EngineAuditTest, AllocationByPriceWeighsTheFlowsByTheirPrice) {
  const double scale = (10 * 2 + 0.5 * 3) / 10.5;
  const double manufacturing = scale * 2.01 + 3 * scale * 0.777 + 0.0016;
  ExpectValues(Results("audit_allocation.zrm", "Eco points", "Global warming\nAcidification",
                       ",3,13354176,1,100,100,150,42,0,0,1,", ",3,13354176,1,100,100,150,42,0,0,4,"),
               {{"|Global warming", manufacturing + 0.9},
                {"Manufacturing|Global warming", manufacturing},
                {"Use|Global warming", 0.9},
                {"|Acidification", 0.05 * scale + 3 * scale * 0.01 + 0.008}});
}

// An extended allocation: Mass as the standard key, Price for the
// Electricity input alone.
TEST_F(EngineAuditTest, ASpecialAllocationGivesOneInputAKeyOfItsOwn) {
  const double electricity = 3 * (10 * 2 + 0.5 * 3) / 10.5;
  const double manufacturing = 7.0 / 3 * 2.01 + electricity * 0.777 + 0.0016;
  ExpectValues(Results("audit_special_allocation.zrm", "Eco points", "Global warming\nAcidification"),
               {{"|Global warming", manufacturing + 0.9},
                {"Manufacturing|Global warming", manufacturing},
                {"Use|Global warming", 0.9},
                {"|Acidification", 0.05 * 7 / 3 + electricity * 0.01 + 0.008}});
}

// Power plant B needs steel of the mill that needs its power: the mill runs
// at 10/9, the power plant at 20/9.
TEST_F(EngineAuditTest, ALoopIsSolvedAsAWhole) {
  ExpectValues(Results("audit_loop.zrm", "Eco points", "Global warming\nAcidification"),
               {{"|Global warming", 3.3004},
                {"Manufacturing|Global warming", 3.3},
                {"Use|Global warming", 0.0004},
                {"|Acidification", 0.002},
                {"Manufacturing|Acidification", 0},
                {"Use|Acidification", 0.002}});
  // Every flow counts in mass with 1: what leaves minus what enters.
  ExpectValues(Results("audit_loop.zrm", "Mass balance", "Mass"),
               {{"|Mass", 5.0 / 9 + 0.002}, {"Manufacturing|Mass", 5.0 / 9 + 1}, {"Use|Mass", -0.998}});
}

// The grid takes 1.08 kWh for every 1 it hands to the lamps (fixed at 3,
// 2 each): it runs at 6, the power plant at 6.48.
TEST_F(EngineAuditTest, TheLossOfAProcessThatTakesAndGivesOneFlow) {
  ExpectValues(Results("audit_losses.zrm", "Eco points", "Global warming\nAcidification"),
               {{"|Global warming", 6.48 * 0.777},
                {"Manufacturing|Global warming", 6.48 * 0.777},
                {"Transport|Global warming", 0},
                {"|Acidification", 0.0648}});
  ExpectValues(Results("audit_losses.zrm", "Mass balance", "Mass"),
               {{"|Mass", 2.0088}, {"Manufacturing|Mass", 8.4888}, {"Transport|Mass", -0.48}, {"Use|Mass", -6}});
}

// Carbon capture takes in more CO2 than it gives out; the recycling credit
// gives out negative CO2 and takes in negative ore.
TEST_F(EngineAuditTest, NegativeAmountsAndInputsOfEmittedFlowsCountAgainstTheTotal) {
  ExpectValues(Results("audit_negative.zrm", "Eco points", "Global warming\nAcidification"),
               {{"|Global warming", -5.473},
                {"Use|Global warming", -3.223},
                {"Disposal|Global warming", 0},  // only material groups feed Disposal
                {"Manufacturing|Global warming", 0},
                {"|Acidification", 0.01},
                {"Use|Acidification", 0.01}});
}

// The delivery plan's truck is grouped "Use". A sub-plan instance's phase
// holds for everything in it; one without a phase lets the phases inside
// decide. Here the truck's load is a plain value (1), so every delivery
// gives the same: Global warming 1.501, Acidification 0.005, Mass 6.505.
TEST_F(EngineAuditTest, TheGroupingsOfASubPlanInstanceHoldForItsContents) {
  const std::string formula = "load,\"B\"\"1.2|!payload| 0.1||\",1,0,";
  ExpectValues(Results("audit_subplan.zrm", "Eco points", "Global warming\nAcidification", formula, "load,,1,0,"),
               {{"|Global warming", 6.004},
                {"Transport|Global warming", 3.002},  // long haul, at 2
                {"Use|Global warming", 3.002},        // local and unassigned
                {"Manufacturing|Global warming", 0},
                {"|Acidification", 0.02},
                {"Transport|Acidification", 0.01},
                {"Use|Acidification", 0.01}});
  ExpectValues(Results("audit_subplan.zrm", "Mass balance", "Mass", formula, "load,,1,0,"),
               {{"|Mass", 26.02}, {"Transport|Mass", 13.01}, {"Use|Mass", 13.01}, {"Manufacturing|Mass", 0}});
}

// The truck's load follows the delivery plan's payload through a formula,
// and each sub-plan instance brings its own payload: the stored values of
// the instance's formula parameters (load 1, fuel 0.3) must not stand.
TEST_F(EngineAuditTest, SubPlanInstancesWithTheirOwnParameterValues) {
  ExpectValues(Results("audit_subplan.zrm", "Eco points", "Global warming\nAcidification"),
               {{"|Global warming", 12.008},
                {"Transport|Global warming", 6.004},
                {"Use|Global warming", 6.004},
                {"|Acidification", 0.04},
                {"Transport|Acidification", 0.02},
                {"Use|Acidification", 0.02}});
  ExpectValues(Results("audit_subplan.zrm", "Mass balance", "Mass"),
               {{"|Mass", 32.04}, {"Transport|Mass", 16.02}, {"Use|Mass", 16.02}});
}

// Sub-plans two levels deep, with and without phases of their own: the
// phases inside count where no instance above them names one, and a phase
// named on the way holds for everything below it. The phases are asked one
// after the other, so what one phase keeps must not reach the next.
TEST_F(EngineAuditTest, NestedSubPlansFollowEveryPhaseFilter) {
  // The second model gives the sub-plan instances parameter values of their
  // own (unused), so that they are calculated over kept copies.
  for (const char* fixture : {"audit_nested.zrm", "audit_nested_params.zrm"}) {
    SCOPED_TRACE(fixture);
    ExpectValues(Results(fixture, "Eco points", "Global warming\nAcidification"),
                 {{"|Global warming", 14.4816},
                  {"Manufacturing|Global warming", 3.108},
                  {"Transport|Global warming", 3.3558},
                  {"Use|Global warming", 8.0178},
                  {"Material|Global warming", 0},
                  {"Disposal|Global warming", 0},
                  {"|Acidification", 0.158},
                  {"Manufacturing|Acidification", 0.04},
                  {"Transport|Acidification", 0.029},
                  {"Use|Acidification", 0.089}});
  }
}

// The smelter's own factors, 0.6 for steel and 0.3 for slag, weigh the
// allocated scales 2 and 3 without being normalised: 0.6·2 + 0.3·3 = 2.1.
TEST_F(EngineAuditTest, AManualAllocationWeighsTheScalesByItsTypedFactors) {
  const double scale = 0.6 * 2 + 0.3 * 3;
  const double manufacturing = scale * 2.01 + 3 * scale * 0.777 + 0.0016;
  ExpectValues(Results("audit_manual_allocation.zrm", "Eco points", "Global warming\nAcidification"),
               {{"|Global warming", manufacturing + 0.9},
                {"Manufacturing|Global warming", manufacturing},
                {"Use|Global warming", 0.9},
                {"|Acidification", 0.05 * scale + 3 * scale * 0.01 + 0.008},
                {"Manufacturing|Acidification", 0.05 * scale + 3 * scale * 0.01 + 0.008}});
}

// Steel carries the global warming of the ore that went into it, times the
// mill's utilisation quote (its parameter share): 1.6·0.05·0.5 = 0.04 per
// kg, and 0.02 at the export mill whose share is 0.25. An instance counts a
// flow with one factor, that of what it makes itself: the assembly makes no
// steel, so its steel input counts 0.
TEST_F(EngineAuditTest, DynamicConversionsCarryWhatTheInputsBring) {
  ExpectValues(Results("audit_dynamic.zrm", "Eco points", "Global warming\nAcidification"),
               {{"|Global warming", 7.4688},
                {"Manufacturing|Global warming", 6.028},
                {"Transport|Global warming", 1.44},
                {"Use|Global warming", 0.0008},
                {"|Acidification", 0.044},
                {"Manufacturing|Acidification", 0.04},
                {"Use|Acidification", 0.004}});
}

}  // namespace
}  // namespace kuvo
