// Hand-made models, one calculation feature each (allocation, loops,
// negative amounts, sub-plans with their own parameter values and
// formulas, assessment methods and unit groups, scenario factor settings,
// costs), loaded by the calculation object as a CAD add-in loads them;
// every result is checked against the arithmetic written next to the
// fixtures in tests/data/engine/README.md.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/calculation.h"
#include "engine/engine_fixture.h"
#include "engine/model_cache_access.h"
#include "engine/model_session.h"
#include "foundation/number_text.h"
#include "model/core/grouping.h"
#include "model/core/object_cache_interface.h"
#include "model/core/scenario_object.h"
#include "model/flows/flow.h"
#include "model/flows/weighting_set.h"
#include "model/plans/plan.h"
#include "model/scenarios/scenario_cache.h"
#include "model/scenarios/scenario.h"
#include "model/scenarios/scenario_environment.h"
#include "model/scenarios/scenario_setting.h"
#include "platform/xml/xml.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace audit_test {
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
  // Every flow counts in mass with 1, with the sign of a neutral quantity:
  // emissions as they leave, every other flow as it enters.
  ExpectValues(Results("audit_loop.zrm", "Mass balance", "Mass"),
               {{"|Mass", 57.0 / 9 + 0.002}, {"Manufacturing|Mass", 48.0 / 9}, {"Use|Mass", 1.002}});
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
               {{"|Mass", 8.4888}, {"Manufacturing|Mass", 2.0088}, {"Transport|Mass", 0.48}, {"Use|Mass", 6}});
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
// gives the same: Global warming 1.501, Acidification 0.005, Mass -3.495.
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
               {{"|Mass", -13.98}, {"Transport|Mass", -6.99}, {"Use|Mass", -6.99}, {"Manufacturing|Mass", 0}});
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
               {{"|Mass", -7.96}, {"Transport|Mass", -3.98}, {"Use|Mass", -3.98}});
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

// The indicator "accuracyIntervall" of every indicator of a results document,
// by indicator name.
std::map<std::string, int> Accuracies(const std::string& document) {
  std::map<std::string, int> accuracies;
  const xml::Document parsed = xml::Document::Parse(document);
  for (const xml::Element& method : parsed.Root().Children())
    if (method.Name() == "assessmentMethod")
      for (const xml::Element& indicator : method.Children())
        accuracies[indicator.FindAttribute("name").value_or("")] =
            static_cast<int>(TextToFloat(indicator.FindAttribute("accuracyIntervall").value_or("-1")));
  return accuracies;
}

// Rescales the unit group of the id by the factor in every process, flow,
// quantity and method of the loaded model; answers how many changed.
int RescaleEverywhere(int32_t unit_group_id, double factor) {
  IObjectCache& cache = *GetObjectCache();
  TKuvoObject* unit = cache.GetObjectById(unit_group_id, 600000);
  EXPECT_NE(unit, nullptr);
  int changed = 0;
  for (int32_t type_code : {300000, 400000, 500000, 1000000})
    for (TKuvoObject* object = cache.FindObjectByName("", type_code); object != nullptr;
         object = cache.FindNextObjectByName("", object))
      if (auto* scaleable = dynamic_cast<TScaleableKuvoObject*>(object))
        if (scaleable->RescaleUnit(unit, factor)) ++changed;
  return changed;
}

// The totals of audit_weighting.zrm: the power plant (5) is "Use", the boiler
// (20) "Transport", the steel mill (fixed at 10) "Manufacturing".
const std::vector<TExpected> kWeightingTotals = {
    {"|global warming", 8.35},           {"Use|global warming", 2.45},
    {"Transport|global warming", 4.9},   {"Manufacturing|global warming", 1},
    {"|Primary energy", 44.2},           {"Use|Primary energy", 1.4},
    {"Transport|Primary energy", 30.3},  {"Manufacturing|Primary energy", 12.5},
    {"|Mass", 2.25},                     {"Use|Mass", 3.75},
    {"Transport|Mass", 7.5},             {"Manufacturing|Mass", -9},
    {"|Final energy", 1},                {"Use|Final energy", -5},
    {"Transport|Final energy", -19},     {"Manufacturing|Final energy", 25}};

// An assessment method names its indicators; the results are the indicator
// quantities' own totals, whatever factor the method gives them, and of two
// weights whose quantities share a name the last one counts.
TEST_F(EngineAuditTest, AnIndicatorIsTheTotalOfTheLastWeightOfItsNameWithoutTheFactor) {
  TKuvoSFCalculation calc;
  ASSERT_EQ(calc.initKuvoSFEngine(test::DataPath("engine/audit_weighting.zrm")), 0);
  std::string text;
  EXPECT_EQ(calc.getIndicators("Energy and climate", text), 0);
  // The weight of quantity 99, which the model does not hold, is dropped.
  EXPECT_EQ(text, "Global warming\r\nPrimary energy\r\nglobal warming\r\nMass\r\nFinal energy");
  ASSERT_EQ(calc.getResults("Energy and climate", " Global warming \nPrimary energy\nMass\nFinal energy\nNone",
                            KuvoSFPhaseAll, 0, text),
            0);
  const std::map<std::string, double> values = ResultValues(text);
  ExpectValues(values, kWeightingTotals);
  EXPECT_EQ(values.count("|Global warming"), 0u);  // the first "Global warming" is shadowed
  EXPECT_EQ(Accuracies(text), (std::map<std::string, int>{
                                  {"global warming", 20}, {"Primary energy", 5}, {"Mass", 0}, {"Final energy", 0}}));
  // The shadowed quantity alone, through a method of its own: CO2 only.
  ExpectValues(Results("audit_weighting.zrm", "Climate", "Global warming"),
               {{"|Global warming", 9.25}, {"Use|Global warming", 2.75}, {"Transport|Global warming", 5.5},
                {"Manufacturing|Global warming", 1}});
}

// A method passed along with a quantity normalises the plan's total by the
// quantity's weight (1 / factor); a method as the measure sums a flow's
// quantities, each divided by its weight's factor, across unit groups.
TEST_F(EngineAuditTest, AMethodNormalisesTheTotalsByItsFactors) {
  TKuvoSFCalculation calc;
  ASSERT_EQ(calc.initKuvoSFEngine(test::DataPath("engine/audit_weighting.zrm")), 0);
  IObjectCache& cache = *GetObjectCache();
  auto* plan = dynamic_cast<TPlan2*>(cache.GetObjectById(1, 200000));
  auto* method = dynamic_cast<TInterpretation*>(cache.GetObjectById(1, 1000000));
  ASSERT_NE(plan, nullptr);
  ASSERT_NE(method, nullptr);
  IFolder* flows = cache.GetTypeById(400000);
  const struct {
    int32_t quantity;
    double total;
  } cases[] = {{2, 9.25 / 4}, {3, 44.2 / 10}, {5, 8.35 / 2}, {1, 2.25 / 1000}, {4, 1 / 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quantity);
    bool failure = false;
    EXPECT_NEAR(plan->GetFlowTotal(flows, cache.GetObjectById(c.quantity, 500000), method, 2, true, failure), c.total,
                1e-9);
    EXPECT_FALSE(failure);
  }
  // The same under a phase's group filter, where each instance is asked.
  {
    TGroupFilter filter;
    auto grouping = std::make_unique<TKuvoGrouping>();
    grouping->SetGroup(2, "Transport");
    filter.Add(std::move(grouping));
    ApplyCacheGroupFilter(&filter);
    const struct {
      int32_t quantity;
      double total;
    } transport[] = {{2, 5.5 / 4}, {3, 30.3 / 10}, {5, 4.9 / 2}, {1, 7.5 / 1000}, {4, -19 / 0.5}};
    for (const auto& c : transport) {
      SCOPED_TRACE(c.quantity);
      bool failure = false;
      EXPECT_NEAR(plan->GetFlowTotal(flows, cache.GetObjectById(c.quantity, 500000), method, 2, true, failure),
                  c.total, 1e-9);
    }
    ApplyCacheGroupFilter(nullptr);
  }
  // One flow in the method: Mass 1/1000 for the kg flows, Final energy
  // 1/0.5 for the kWh flows, then each conversion over its weight.
  const struct {
    int32_t flow;
    double factor;
  } flows_in_method[] = {{3, 0.001 + 1.0 / 4 + 1.0 / 2}, {2, 0.001 + 13.9 / 10 + 0.3 / 2}, {1, 2 + 2.5 / 10}, {4, 2}};
  for (const auto& c : flows_in_method) {
    SCOPED_TRACE(c.flow);
    auto* flow = dynamic_cast<TFlow*>(cache.GetObjectById(c.flow, 400000));
    ASSERT_NE(flow, nullptr);
    bool mixed = false;
    EXPECT_NEAR(flow->GetConversionFactor(method, nullptr, mixed, nullptr, 0, nullptr), c.factor, 1e-12);
    EXPECT_FALSE(mixed);
  }
}

// Rescaling the mass unit group by 1000 (kg to g) multiplies the stored
// amounts of mass flows and adapts the conversions between unit groups, so
// the indicators counted in mass grow by 1000 and the energy ones stay.
TEST_F(EngineAuditTest, RescalingAUnitGroupScalesOnlyTheIndicatorsCountedInIt) {
  TKuvoSFCalculation calc;
  ASSERT_EQ(calc.initKuvoSFEngine(test::DataPath("engine/audit_weighting.zrm")), 0);
  // Three processes, the primary energy's gas conversion, the method whose
  // weights count in mass (the method "Climate" too).
  EXPECT_EQ(RescaleEverywhere(1, 1000), 3 + 1 + 2);
  std::string text;
  ASSERT_EQ(calc.getResults("Energy and climate", "Global warming\nPrimary energy\nMass\nFinal energy",
                            KuvoSFPhaseAll, 0, text),
            0);
  std::vector<TExpected> expected = kWeightingTotals;
  for (TExpected& want : expected)
    if (std::string(want.key).find("nergy") == std::string::npos) want.value *= 1000;
  ExpectValues(ResultValues(text), expected);
}

// Quantity and weighting settings of a scenario change a flow's conversion
// factor and a method's weight; the engine applies parameters only, so its
// results keep the model's factors, at loading and after a parameter cycle.
TEST_F(EngineAuditTest, ScenarioQuantityAndWeightingSettingsStayOutOfTheEngine) {
  TKuvoSFCalculation calc;
  ASSERT_EQ(calc.initKuvoSFEngine(test::DataPath("engine/audit_scenario_factors.zrm")), 0);
  std::string text;
  ASSERT_EQ(calc.getLastError(text), 0) << text;
  const auto climate = [&] {
    std::string document;
    EXPECT_EQ(calc.getResults("Climate", "Global warming", KuvoSFPhaseAll, 0, document), 0) << document;
    return ResultValues(document);
  };
  ExpectValues(climate(), {{"|Global warming", 9.25}, {"Transport|Global warming", 5.5}});
  std::string section;
  ASSERT_EQ(calc.getParameterSection(section), 0);
  EXPECT_EQ(calc.setParameterValues(section), 0);
  ExpectValues(climate(), {{"|Global warming", 9.25}, {"Transport|Global warming", 5.5}});
  ASSERT_EQ(calc.getResults("Energy and climate", "Global warming\nPrimary energy\nMass\nFinal energy",
                            KuvoSFPhaseAll, 0, text),
            0);
  ExpectValues(ResultValues(text), kWeightingTotals);

  // Applied in full (loaded afresh), the settings reach the model: CO2
  // counts 2 in global warming, and the method's global warming weight
  // becomes 1 / 0.5.
  ASSERT_EQ(calc.initKuvoSFEngine(test::DataPath("engine/audit_scenario_factors.zrm")), 0);
  TKuvoObject* root = GetObjectCache()->GetObjectById(1, 200000);
  TScenarioEnvironment* environment = GetScenarioCache()->FindScenarioEnvironment(root, false);
  ASSERT_NE(environment, nullptr);
  environment->ApplyScenarios(false, false, nullptr);
  ExpectValues(climate(), {{"|Global warming", 18.5}, {"Use|Global warming", 5.5}, {"Transport|Global warming", 11}});
  auto* method = dynamic_cast<TInterpretation*>(GetObjectCache()->GetObjectById(1, 1000000));
  ASSERT_NE(method, nullptr);
  EXPECT_DOUBLE_EQ(method->GetWeight(0)->FFactor, 2.0);
  // The engine's totals still ignore the weight's factor.
  ASSERT_EQ(calc.getResults("Energy and climate", "Primary energy", KuvoSFPhaseTotal, 0, text), 0);
  ExpectValues(ResultValues(text), {{"|Primary energy", 44.2}});
}

// The quantity setting (CO2 in Global warming, factor 1, deviation 0) and
// the weighting setting (Global warming in method 1: factor 4, so 1/4 in
// the model, deviation 10) as the scenario kinds copy them.
TEST_F(EngineAuditTest, QuantityAndWeightingSettingsDeriveTheirValuesFromTheModel) {
  TKuvoSFCalculation calc;
  ASSERT_EQ(calc.initKuvoSFEngine(test::DataPath("engine/audit_scenario_factors.zrm")), 0);
  TKuvoObject* root = GetObjectCache()->GetObjectById(1, 200000);
  TScenarioEnvironment* environment = GetScenarioCache()->FindScenarioEnvironment(root, false);
  ASSERT_NE(environment, nullptr);
  TScenario* scenario = environment->GetCurrentScenario();
  ASSERT_NE(scenario, nullptr);
  ASSERT_EQ(scenario->GetQuantitySettingCount(), 1);
  ASSERT_EQ(scenario->GetWeightingSettingCount(), 1);
  TScenarioSetting& quantity = *scenario->GetQuantitySetting(0);
  TScenarioSetting& weighting = *scenario->GetWeightingSetting(0);
  EXPECT_EQ(quantity.GetSettingsType(), 3);
  EXPECT_EQ(weighting.GetSettingsType(), 4);
  EXPECT_EQ(quantity.GetInternalParameterName(), "2");
  EXPECT_EQ(quantity.GetDefaultAlias(), "CO2.Global warming");
  // The path's display text quotes a name with blanks.
  EXPECT_EQ(weighting.GetDefaultAlias(), "'Energy and climate'.Global warming");
  EXPECT_TRUE(quantity.DiffersFromModel(scenario));   // 2 against 1
  EXPECT_TRUE(weighting.DiffersFromModel(scenario));  // 0.5 against 0.25
  const struct {
    uint8_t kind;
    double quantity_value, weighting_value;
  } kinds[] = {{0, 9999.125, 9999.125}, {1, 0, -0.1},      {2, 0, 0.1}, {3, 1, 0.25 * 0.9},
               {4, 1, 0.25 * 1.1},      {5, 2, 0.5},       {6, 1, 0.25}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(static_cast<int>(k.kind));
    EXPECT_NEAR(TScenarioSetting::CloneForKind(quantity, k.kind)->GetValue(), k.quantity_value, 1e-12);
    EXPECT_NEAR(TScenarioSetting::CloneForKind(weighting, k.kind)->GetValue(), k.weighting_value, 1e-12);
  }
  quantity.TakeFromModel();
  weighting.TakeFromModel();
  EXPECT_DOUBLE_EQ(quantity.GetValue(), 1.0);
  EXPECT_DOUBLE_EQ(weighting.GetValue(), 0.25);
  EXPECT_FALSE(quantity.DiffersFromModel(scenario));
  EXPECT_FALSE(weighting.DiffersFromModel(scenario));
}

// Flow costs reach the results through each flow's conversion into the cost
// quantity; the process's machine and personnel cost rows are no exchanges
// and stay out, and a flow cost without a conversion counts nothing.
TEST_F(EngineAuditTest, CostsCountThroughTheCostConversionsOfTheFlows) {
  ExpectValues(Results("audit_costs.zrm", "Life-cycle costs", "Costs\nGlobal warming\nWorking time"),
               {{"|Costs", 420},
                {"Use|Costs", -40},
                {"Manufacturing|Costs", 460},
                {"Transport|Costs", 0},
                {"|Global warming", 105},
                {"Use|Global warming", 100},
                {"Manufacturing|Global warming", 5},
                {"|Working time", 10},
                {"Manufacturing|Working time", 10}});
}

// A smelter takes 2 kg of ore worth 10 MJ/kg of primary energy (a quantity
// of the input type) and gives out 1 kg of steel and 0.5 kg of CO2: the
// resource it takes counts +20, the CO2 it emits +0.5 in global warming (a
// quantity of the output type), and in the neutral mass the emission
// counts as it leaves, the ore as it enters and the steel against them.
TEST_F(EngineAuditTest, ResourcesTakenInCountPositiveInAnIndicatorOfTheInputType) {
  ExpectValues(Results("audit_resource.zrm", "Resources and climate", "Primary energy\nGlobal warming\nMass"),
               {{"|Primary energy", 20},
                {"Manufacturing|Primary energy", 20},
                {"Use|Primary energy", 0},
                {"|Global warming", 0.5},
                {"Manufacturing|Global warming", 0.5},
                {"|Mass", 1.5},
                {"Manufacturing|Mass", 1.5}});
}

// Rescaling the currency by 100 (EUR to cent) scales the flows' cost objects
// and their conversions into the cost quantity alike: the costs grow by 100,
// nothing else moves, and each conversion still equals its cost's total.
TEST_F(EngineAuditTest, RescalingTheCurrencyKeepsCostsAndCostConversionsInStep) {
  TKuvoSFCalculation calc;
  ASSERT_EQ(calc.initKuvoSFEngine(test::DataPath("engine/audit_costs.zrm")), 0);
  // Five flows with costs, the cost quantity, the method.
  EXPECT_EQ(RescaleEverywhere(3, 100), 5 + 1 + 1);
  std::string text;
  ASSERT_EQ(calc.getResults("Life-cycle costs", "Costs\nGlobal warming\nWorking time", KuvoSFPhaseAll, 0, text), 0);
  ExpectValues(ResultValues(text), {{"|Costs", 42000},
                                    {"Use|Costs", -4000},
                                    {"Manufacturing|Costs", 46000},
                                    {"|Global warming", 105},
                                    {"|Working time", 10}});
  IObjectCache& cache = *GetObjectCache();
  TKuvoObject* costs = cache.GetObjectById(6, 500000);
  for (const auto& [id, total] : std::vector<std::pair<int32_t, double>>{{1, 20}, {2, 100}, {7, 3000}, {8, 4000}}) {
    SCOPED_TRACE(id);
    auto* flow = dynamic_cast<TFlow*>(cache.GetObjectById(id, 400000));
    ASSERT_NE(flow, nullptr);
    ASSERT_NE(flow->GetCost(), nullptr);
    EXPECT_NEAR(flow->GetCost()->GetTotal(), total, 1e-9);
    EXPECT_NEAR(flow->GetConversionFactor(costs, nullptr), total, 1e-9);
  }
}

}  // namespace
}  // namespace audit_test
}  // namespace kuvo
