// Preparing the loaded bicycle model (prepare.zrm, tests/data/engine/README.md) for the
// engine, on the real model road: indicator flows, moved exchanges and the
// indicator amounts they give (computed by hand below), the deletion of
// unused flows, the missing master plan, the global scenario, and the test
// window's button with and without an export hook.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/calculation.h"
#include "engine/model_preparation.h"
#include "engine/model_session.h"
#include "engine/test_window.h"
#include "engine/test_window_view.h"
#include "model/cache/object_cache.h"
#include "model/core/kuvo_object_list.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/processes/exchange_list.h"
#include "model/processes/process.h"
#include "model/scenarios/scenario.h"
#include "model/scenarios/scenario_cache.h"
#include "model/scenarios/scenario_environment.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace model_preparation_test {
namespace {

constexpr int32_t kProcessCode = GetLongTypeID(Ord(TObjectType::Process));
constexpr int32_t kFlowCode = GetLongTypeID(Ord(TObjectType::Flow));
constexpr int32_t kQuantityCode = GetLongTypeID(Ord(TObjectType::Quantity));
constexpr int32_t kPlanCode = GetLongTypeID(Ord(TObjectType::Plan));

TObjectCache& Cache() { return dynamic_cast<TObjectCache&>(*GetObjectCache()); }

TKuvoObject* FindByName(int32_t type_code, const std::string& name) {
  const TKuvoObjectList* list = Cache().GetObjectList(type_code);
  for (int i = 0; list != nullptr && i < list->Count(); ++i)
    if ((*list)[i]->GetName() == name) return (*list)[i];
  return nullptr;
}

// Flow name to amount; an exchange of the same flow twice fails.
std::map<std::string, double> Exchanges(const TIOList& list) {
  std::map<std::string, double> amounts;
  for (int i = 0; i < list.Count(); ++i) {
    const std::string name = list[i]->GetFlow()->GetName();
    EXPECT_EQ(amounts.count(name), 0u) << name;
    amounts[name] = list[i]->GetAmount();
  }
  return amounts;
}

void ExpectAmounts(const std::map<std::string, double>& got, const std::map<std::string, double>& want,
                   const std::string& where) {
  ASSERT_EQ(got.size(), want.size()) << where;
  for (const auto& [flow, amount] : want) {
    ASSERT_EQ(got.count(flow), 1u) << where << ": " << flow;
    EXPECT_NEAR(got.at(flow), amount, 1e-12) << where << ": " << flow;
  }
}

class ModelPreparationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterEngineModelRoad(); }

  void Load(const std::string& path) {
    ASSERT_EQ(calc_.initKuvoSFEngine(path), 0);
    std::string text;
    ASSERT_EQ(calc_.getLastError(text), 0) << text;
  }

  test::TempDir dir_;
  TKuvoSFCalculation calc_;
};

TEST_F(ModelPreparationTest, ProcessesReportTheirIndicatorOutputs) {
  Load(test::DataPath("engine/prepare.zrm"));
  ASSERT_NE(FindByName(1000000, "Internal method"), nullptr);

  TKuvoObject& prepared = PrepareModelForEngine();
  EXPECT_EQ(prepared.GetName(), "Bicycle");  // the root plan uses the master plan

  // One flow per quantity of the visible methods, in the folder for new flows; the
  // black-box method is gone, its quantity (Mass) got no flow.
  EXPECT_EQ(FindByName(1000000, "Internal method"), nullptr);
  ASSERT_NE(FindByName(1000000, "Eco points"), nullptr);
  EXPECT_EQ(FindByName(kFlowCode, "Mass"), nullptr);
  for (const std::string name : {"Global warming", "Acidification"}) {
    auto* flow = dynamic_cast<TFlow*>(FindByName(kFlowCode, name));
    ASSERT_NE(flow, nullptr) << name;
    auto* quantity = dynamic_cast<TQuantity*>(FindByName(kQuantityCode, name));
    ASSERT_NE(quantity, nullptr) << name;
    EXPECT_EQ(flow->GetReferenceQuantity(), quantity);
    EXPECT_EQ(flow->GetTypeId(), kFlowCode + 1);  // "Indicator flows"
    EXPECT_EQ(flow->GetOwnerId(), quantity->GetOwnerId());
    EXPECT_EQ(flow->GetFlowType(), quantity->GetInputOutputType() <= 2 ? quantity->GetInputOutputType() : 0);
  }

  // Marked exchanges carried by a flow instance stay (in the plan of the
  // process, or as the steel of the master plan one level up); the rest
  // moves out. Global warming: CO2 1, SO2 0.2, Ore 0.05; Acidification: SO2.
  struct TCase {
    std::string process;
    std::map<std::string, double> outputs;
    std::map<std::string, double> inputs;
  };
  const TCase cases[] = {
      // inputs count negatively: 0.8 + 0.01·0.2 − 0.5·0.05
      {"Power plant", {{"Electricity", 1}, {"Global warming", 0.777}, {"Acidification", 0.01}}, {}},
      {"Steel mill", {{"Steel", 1}, {"Global warming", 1.5 - 1.6 * 0.05}}, {{"Electricity", 2}}},
      {"Assembly", {{"Global warming", 0.002 * 0.2}, {"Acidification", 0.002}}, {{"Steel", 1}}},
      // the freight is marked but nothing carries it; it counts for no indicator
      {"Truck", {{"Global warming", 0.2 + 0.001 * 0.2}, {"Acidification", 0.001}}, {}},
  };
  for (const TCase& c : cases) {
    auto* process = dynamic_cast<TProcess*>(FindByName(kProcessCode, c.process));
    ASSERT_NE(process, nullptr) << c.process;
    ExpectAmounts(Exchanges(process->GetOutputs()), c.outputs, c.process + " outputs");
    ExpectAmounts(Exchanges(process->GetInputs()), c.inputs, c.process + " inputs");
  }

  // The flows no process exchanges any more are deleted.
  for (const std::string name : {"CO2", "SO2", "Ore", "Freight"})
    EXPECT_EQ(FindByName(kFlowCode, name), nullptr) << name;
  for (const std::string name : {"Electricity", "Steel"}) EXPECT_NE(FindByName(kFlowCode, name), nullptr) << name;
  for (const std::string name : {"Mass", "Global warming", "Acidification"})
    EXPECT_NE(FindByName(kQuantityCode, name), nullptr) << name;
}

TEST_F(ModelPreparationTest, MissingMasterPlanIsReported) {
  std::string text = test::ReadFileBytes(test::DataPath("engine/prepare.zrm"));
  const std::string master = "Stoneframe Add-In (grouped mfg)";
  text.replace(text.find(master), master.size(), "Frame plan");
  const std::string path = dir_.File("no_master.zrm");
  test::WriteFileBytes(path, text);
  Load(path);
  ASSERT_NE(FindByName(kPlanCode, "Frame plan"), nullptr);
  try {
    PrepareModelForEngine();
    FAIL() << "no exception";
  } catch (const EModelPreparation& e) {
    EXPECT_STREQ(e.what(), "Masterplan \"Stoneframe Add-In (grouped mfg)\" is missing.");
  }
}

TEST_F(ModelPreparationTest, GlobalScenarioLosesItsSettings) {
  Load(test::DataPath("engine/bicycle_scenarios.zrm"));
  TScenarioEnvironment* environment =
      GetScenarioCache()->FindScenarioEnvironment(FindByName(kPlanCode, "Bicycle"), false);
  ASSERT_NE(environment, nullptr);
  ASSERT_GT(environment->GetGlobalScenario()->GetSettingCount(), 0);
  EXPECT_EQ(PrepareModelForEngine().GetName(), "Bicycle");
  EXPECT_EQ(environment->GetGlobalScenario()->GetSettingCount(), 0);
  // The truck's bound exchanges stay where they are.
  auto* truck = dynamic_cast<TProcess*>(FindByName(kProcessCode, "Truck"));
  ASSERT_NE(truck, nullptr);
  const auto outputs = Exchanges(truck->GetOutputs());
  EXPECT_EQ(outputs.count("CO2"), 1u);
  EXPECT_EQ(outputs.count("SO2"), 1u);
  EXPECT_EQ(outputs.count("Freight"), 0u);
}

// ---------------------------------------------------------------- the window's button

TEST_F(ModelPreparationTest, WindowHandsThePreparedModelToTheExportHook) {
  test::TRecordingView view;
  TTestWindowController window(view, "kuvo-engine");
  view.file = test::DataPath("engine/prepare.zrm");
  window.OnInitKuvoSFEngine();
  ASSERT_EQ(view.memo, "OK");

  // Without an export the user is told.
  window.OnOptimizeModel();
  EXPECT_FALSE(view.busy);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_NE(view.messages[0].find("Bicycle"), std::string::npos) << view.messages[0];
  EXPECT_NE(view.messages[0].find("export"), std::string::npos) << view.messages[0];

  std::string exported;
  const TModelExportHook previous = RegisterModelExportHook([&](TKuvoObject& object) { exported = object.GetName(); });
  view.messages.clear();
  window.OnOptimizeModel();
  EXPECT_EQ(exported, "Bicycle");
  EXPECT_TRUE(view.messages.empty());

  // A model without master plan: the error shows in the memo, the cursor returns.
  std::string text = test::ReadFileBytes(test::DataPath("engine/prepare.zrm"));
  const std::string master = "Stoneframe Add-In (grouped mfg)";
  text.replace(text.find(master), master.size(), "Frame plan");
  view.file = dir_.File("no_master.zrm");
  test::WriteFileBytes(view.file, text);
  window.OnInitKuvoSFEngine();
  exported.clear();
  window.OnOptimizeModel();
  EXPECT_EQ(view.memo, "Masterplan \"Stoneframe Add-In (grouped mfg)\" is missing.");
  EXPECT_FALSE(view.busy);
  EXPECT_EQ(exported, "");
  RegisterModelExportHook(previous);
}

}  // namespace
}  // namespace model_preparation_test
}  // namespace kuvo
