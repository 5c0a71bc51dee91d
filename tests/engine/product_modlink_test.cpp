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
#include <utility>
#include <vector>

#include "engine/bicycle_results.h"
#include "engine/calculation.h"
#include "engine/engine_fixture.h"
#include "engine/model_session.h"
#include "foundation/number_text.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/params/object_parameter.h"
#include "model/params/parametrized_object.h"
#include "model/product/pm_part.h"
#include "model/product/product_model.h"
#include "platform/xml/xml.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace product_modlink_test {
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

// The carbon setting aimed at the "Steel supply" itself, below the link (the
// link's step, then the module's), instead of at the link.
class ModuleBelowLinkTest : public ProductModuleLinkTest {
 protected:
  // The fixture (or another one) with every `from` replaced by its `to`.
  std::string Edited(const std::string& fixture, const std::vector<std::pair<std::string, std::string>>& edits,
                     const std::string& name) {
    std::string text = test::ReadFileBytes(test::DataPath("engine/" + fixture));
    for (const auto& [from, to] : edits) {
      size_t replaced = 0;
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        ++replaced;
      }
      EXPECT_GT(replaced, 0u) << from;
    }
    const std::string path = dir_.File(name);
    test::WriteFileBytes(path, text);
    return path;
  }
  std::string ModuleSettingModel() {
    const std::string link_path =
        "\"5,5,{CC000000-0000-4000-8000-000000000001},12,1,3,Bicycle,1,3,Frame,1,5,{C4000000-0000-4000-8000-"
        "000000000002},4,1,5,{C3000000-0000-4000-8000-000000000009},3,1\"";
    const std::string module_path =
        "\"6,5,{CC000000-0000-4000-8000-000000000001},12,1,3,Bicycle,1,3,Frame,1,5,{C4000000-0000-4000-8000-"
        "000000000002},4,1,5,{C3000000-0000-4000-8000-000000000009},3,1,5,{C3000000-0000-4000-8000-"
        "000000000009},3,1\"";
    return Edited("product_modlink_scenarios.zrm", {{link_path, module_path}}, "module.zrm");
  }
  static double Carbon() {
    TKuvoObject* object = GetObjectCache()->GetObjectById(9, Ord(TObjectType::Process));
    auto* supply = dynamic_cast<TParametrizedKuvoObject*>(object);
    const TObjectParameter* carbon = supply != nullptr ? supply->FindParameter("carbon") : nullptr;
    return carbon != nullptr ? carbon->GetValue() : -1.0;
  }

  test::TempDir dir_;
};

// A section whose only change is that value reaches the process (one frame,
// as the model has it); before, it was not seen as a change and skipped.
TEST_F(ModuleBelowLinkTest, ASectionChangingOnlyThatValueIsApplied) {
  TKuvoSFCalculation calc;
  ASSERT_EQ(calc.initKuvoSFEngine(ModuleSettingModel()), 0);
  std::string text;
  ASSERT_EQ(calc.getLastError(text), 0) << text;
  ASSERT_EQ(calc.getParameterSection(text), 0);
  EXPECT_DOUBLE_EQ(Carbon(), 0.02);
  ASSERT_EQ(calc.setParameterValues(Section("1", "0.04")), 0) << (calc.getLastError(text), text);
  EXPECT_DOUBLE_EQ(Carbon(), 0.04);
  ASSERT_EQ(calc.setParameterValues(Section("1", "0.02")), 0) << (calc.getLastError(text), text);
  EXPECT_DOUBLE_EQ(Carbon(), 0.02);
}

// The results after that section equal those of the model whose process
// holds the value from the start.
TEST_F(ModuleBelowLinkTest, TheResultsEqualThoseOfTheValueSetByHand) {
  std::string applied;
  {
    TKuvoSFCalculation calc;
    ASSERT_EQ(calc.initKuvoSFEngine(ModuleSettingModel()), 0);
    std::string text;
    ASSERT_EQ(calc.getParameterSection(text), 0);
    ASSERT_EQ(calc.setParameterValues(Section("1", "0.04")), 0) << (calc.getLastError(text), text);
    ExpectTheBicyclesGlobalWarming(calc, 0.25 + 0.1);
    ASSERT_EQ(calc.getResults("Climate", "Global warming", KuvoSFPhaseAll, 0, applied), 0) << applied;
  }
  TKuvoSFCalculation scratch;
  ASSERT_EQ(scratch.initKuvoSFEngine(Edited("product_modlink.zrm",
                                            {{"#p#,carbon,,0.02,", "#p#,carbon,,0.04,"},
                                             {"2,2,!carbon|,0.02", "2,2,!carbon|,0.04"}},
                                            "by_hand.zrm")),
            0);
  std::string by_hand;
  ASSERT_EQ(scratch.getResults("Climate", "Global warming", KuvoSFPhaseAll, 0, by_hand), 0) << by_hand;
  const auto want = test::ResultValues(by_hand);
  const auto got = test::ResultValues(applied);
  ASSERT_EQ(got.size(), want.size()) << applied;
  for (const auto& [key, value] : want) {
    ASSERT_EQ(got.count(key), 1u) << key;
    EXPECT_NEAR(got.at(key), value, 1e-12) << key;
  }
}

}  // namespace
}  // namespace product_modlink_test
}  // namespace kuvo
