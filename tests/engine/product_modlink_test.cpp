// A product model whose frame steel comes from a module (the "Steel supply",
// whose global warming per kg of steel, the steel's carbon burnt, is a
// parameter the material's module link may override): the end of life takes
// the bicycle apart and its landfill passes the global warming of the steel
// that comes in on to its landfill gas. The link's value and the frame's
// number of pieces, set through the scenario group, change the results
// (hand computation: tests/data/engine/README.md).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/bicycle_results.h"
#include "engine/calculation.h"
#include "engine/engine_fixture.h"
#include "engine/model_session.h"
#include "foundation/number_text.h"
#include "model/core/object_cache_interface.h"
#include "model/product/pm_part.h"
#include "model/product/product_model.h"
#include "platform/xml/xml.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace {

using test::ExpectTheBicyclesGlobalWarming;

class ProductModuleLinkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterEngineModelRoad(); }

  test::ScopedTimeZone utc_{"UTC"};
};



// The values of the "Frame options" group: the frame's number of pieces
// ("Frames", id 1) and the carbon of its steel's module link ("Carbon", id
// 2), both given in every section.
std::string Section(const std::string& frames, const std::string& carbon) {
  auto parameter = [](const char* alias, const char* id, const std::string& amount) {
    return std::string("<Parameter Alias=\"") + alias + "\" id=\"" + id + "\"><Value Amount=\"" + amount +
           "\" ScenarioID=\"0\"/></Parameter>";
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KuvoInputSection FormatVersion=\"3\"><ScenarioGroup "
         "Name=\"Frame options\"><ScenarioSettings>" +
         parameter("Frames", "1", frames) + parameter("Carbon", "2", carbon) +
         "</ScenarioSettings></ScenarioGroup></KuvoInputSection>";
}

TEST_F(ProductModuleLinkTest, WhatTheModuleStatesReachesTheEndOfLife) {
  TKuvoSFCalculation calc;
  ASSERT_EQ(calc.initKuvoSFEngine(test::DataPath("engine/product_modlink.zrm")), 0);
  std::string text;
  ASSERT_EQ(calc.getLastError(text), 0) << text;
  // CO2 0.25; the gas of 2.5 kg steel at 0.02.
  ExpectTheBicyclesGlobalWarming(calc, 0.25 + 0.05);
}

// The third section sets the module's own value again: the copy made for
// 0.04 must no longer count, and no chain may keep pointing at it once the
// temporary objects are freed.
TEST_F(ProductModuleLinkTest, TheLinksParameterAndTheNumberOfPiecesChangeTheResults) {
  TKuvoSFCalculation calc;
  ASSERT_EQ(calc.initKuvoSFEngine(test::DataPath("engine/product_modlink_scenarios.zrm")), 0);
  std::string text;
  ASSERT_EQ(calc.getLastError(text), 0) << text;
  ExpectTheBicyclesGlobalWarming(calc, 0.25 + 0.05);
  ASSERT_EQ(calc.getParameterSection(text), 0);
  SCOPED_TRACE(text);

  // Twice as much per kg of steel: 2.5 · 0.04 = 0.1.
  ASSERT_EQ(calc.setParameterValues(Section("1", "0.04")), 0) << (calc.getLastError(text), text);
  ExpectTheBicyclesGlobalWarming(calc, 0.25 + 0.1);

  // Two frames: CO2 0.5, gas 2 · 2.5 · 0.04 = 0.2.
  ASSERT_EQ(calc.setParameterValues(Section("2", "0.04")), 0) << (calc.getLastError(text), text);
  auto* model = dynamic_cast<TProductModel*>(GetObjectCache()->GetObjectById(1, kProductModelTypeId));
  ASSERT_NE(model, nullptr);
  EXPECT_DOUBLE_EQ(model->GetPartTree().FindPartById(2)->GetNumber(), 2.0);
  ExpectTheBicyclesGlobalWarming(calc, 0.5 + 0.2);

  // Back to the module's own value: gas 2 · 2.5 · 0.02 = 0.1.
  ASSERT_EQ(calc.setParameterValues(Section("2", "0.02")), 0) << (calc.getLastError(text), text);
  ExpectTheBicyclesGlobalWarming(calc, 0.5 + 0.1);
}

// The part tree's chain still stands on the copy made for 0.04 when the
// next model load releases the temporary objects and then the model.
TEST_F(ProductModuleLinkTest, LoadingAgainWhileTheChainUsesTheLinksCopy) {
  TKuvoSFCalculation calc;
  ASSERT_EQ(calc.initKuvoSFEngine(test::DataPath("engine/product_modlink_scenarios.zrm")), 0);
  std::string text;
  ASSERT_EQ(calc.getParameterSection(text), 0);
  ASSERT_EQ(calc.setParameterValues(Section("1", "0.04")), 0) << (calc.getLastError(text), text);
  ExpectTheBicyclesGlobalWarming(calc, 0.25 + 0.1);

  TKuvoSFCalculation again;
  ASSERT_EQ(again.initKuvoSFEngine(test::DataPath("engine/product_modlink.zrm")), 0);
  ExpectTheBicyclesGlobalWarming(again, 0.25 + 0.05);
}

}  // namespace
}  // namespace kuvo
