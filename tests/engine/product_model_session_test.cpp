// A model file that holds a product model next to its plans loads through
// the real model session: the product model and its part tree come into
// the process-wide cache, the results by phase stay those of the plans (in
// process and through the real server),
// and a calculation batch resolves the material's module chain against the
// loaded processes and drops it again at the batch's end.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/bicycle_results.h"
#include "engine/calculation.h"
#include "engine/client/calculation_proxy.h"
#include "engine/engine_fixture.h"
#include "engine/model_cache_access.h"
#include "engine/model_session.h"
#include "foundation/number_text.h"
#include "model/cache/temp_obj_cache.h"
#include "model/core/object_cache_interface.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/plan.h"
#include "model/product/pm_items.h"
#include "model/product/pm_module_chain.h"
#include "model/product/pm_part.h"
#include "model/product/product_model.h"
#include "platform/xml/xml.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace product_model_session_test {
namespace {

using test::ExpectTheBicyclesGlobalWarming;

class ProductModelSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterEngineModelRoad(); }

  static std::string Model() { return test::DataPath("engine/product_bicycle.zrm"); }
  static TProductModel* LoadedProductModel() {
    IObjectCache* cache = GetObjectCache();
    return cache != nullptr ? dynamic_cast<TProductModel*>(cache->GetObjectById(1, kProductModelTypeId)) : nullptr;
  }

  test::ScopedTimeZone utc_{"UTC"};
};



TEST_F(ProductModelSessionTest, TheProductModelLoadsWithItsPartsAndLeavesThePlanResults) {
  TKuvoSFCalculation calc;
  ASSERT_EQ(calc.initKuvoSFEngine(Model()), 0);
  std::string text;
  ASSERT_EQ(calc.getLastError(text), 0) << text;

  TProductModel* model = LoadedProductModel();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetName(), "Bicycle");
  ASSERT_EQ(model->GetPartTree().GetRootPartCount(), 1);
  TPMPart* frame = model->GetPartTree().FindPartById(2);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetName(), "Frame");
  ASSERT_EQ(frame->GetMaterialCount(), 1);
  EXPECT_DOUBLE_EQ(frame->GetMaterial(0)->GetAmount(), 2.5);
  EXPECT_EQ(frame->GetMaterial(0)->GetModuleChain().GetLinkCount(), 1);

  ExpectTheBicyclesGlobalWarming(calc);
  EXPECT_EQ(CacheGroupFilter(), nullptr);
}

TEST_F(ProductModelSessionTest, TheRealServerLoadsItToo) {
  test::ScopedConfigDirs dirs;
  auto calc = test::StartEngineServer(KUVO_ENGINE_SERVER, "C");
  std::string error;
  ASSERT_EQ(InitKuvoSFEngineChecked(*calc, Model(), error), 0) << error;
  ExpectTheBicyclesGlobalWarming(*calc);
  EXPECT_EQ(calc->Close(), 0);
}

TEST_F(ProductModelSessionTest, ABatchResolvesTheMaterialsChainAgainstTheLoadedProcesses) {
  TKuvoSFModelSession session;
  session.LoadModel(Model(), "");
  TProductModel* model = LoadedProductModel();
  ASSERT_NE(model, nullptr);
  TPMModuleChain& chain = model->GetPartTree().FindPartById(2)->GetMaterial(0)->GetModuleChain();
  TKuvoObject* steel_mill = GetObjectCache()->GetObjectById(2, kProcessTypeCode);
  ASSERT_NE(steel_mill, nullptr);

  TTempObjCache& temp = GetTempObjCache();
  temp.SetActive(true);
  model->RecalculateParameters();
  model->ClearPartCaches();
  temp.Recalculate(model);
  // A one-link chain without deviating parameters is the module itself.
  EXPECT_EQ(chain.GetResolvedModule(), steel_mill);
  temp.RestoreCachedSubPlans(model);
  EXPECT_FALSE(chain.HasModule());
  temp.SetActive(false);
  temp.Clear();
}

// The product model's disassembly plan holds the product placeholder, linked
// to the root part, whose Steel goes to the landfill; the bicycle uses that
// plan in its disposal (tests/data/engine/README.md).
class ProductDisassemblySessionTest : public ProductModelSessionTest {
 protected:
  static std::string Model() { return test::DataPath("engine/product_disassembly.zrm"); }
};

TEST_F(ProductDisassemblySessionTest, ThePartsAmountReachesTheDisposal) {
  TKuvoSFCalculation calc;
  ASSERT_EQ(calc.initKuvoSFEngine(Model()), 0);
  std::string text;
  ASSERT_EQ(calc.getLastError(text), 0) << text;

  TProductModel* model = LoadedProductModel();
  ASSERT_NE(model, nullptr);
  auto* end_of_life = dynamic_cast<TPlan2*>(GetObjectCache()->GetObjectById(3, kPlanTypeCode));
  ASSERT_NE(end_of_life, nullptr);
  EXPECT_EQ(model->GetDisassemblyPlan(), end_of_life);
  TBasicProcessInstance* placeholder = end_of_life->FindInstanceByEndOfLifeType(kEndOfLifeProduct);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->GetLinkedPart(), model->GetPartTree().FindPartById(1));
  // 2.5 kg of steel at 0.1 CO2 per kg of landfill.
  ExpectTheBicyclesGlobalWarming(calc, 0.25);
}

// The scenario group sets the frame's number of pieces; a second frame
// doubles the steel the end of life takes.
TEST_F(ProductDisassemblySessionTest, TheNumberOfPiecesReachesTheDisposal) {
  TKuvoSFCalculation calc;
  ASSERT_EQ(calc.initKuvoSFEngine(test::DataPath("engine/product_disassembly_scenarios.zrm")), 0);
  std::string text;
  ASSERT_EQ(calc.getLastError(text), 0) << text;
  ExpectTheBicyclesGlobalWarming(calc, 0.25);
  ASSERT_EQ(calc.getParameterSection(text), 0);
  SCOPED_TRACE(text);
  const std::string section =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KuvoInputSection FormatVersion=\"3\"><ScenarioGroup "
      "Name=\"Frame options\"><ScenarioSettings><Parameter Alias=\"Frames\" id=\"1\"><Value Amount=\"2\" "
      "ScenarioID=\"0\"/></Parameter></ScenarioSettings></ScenarioGroup></KuvoInputSection>";
  ASSERT_EQ(calc.setParameterValues(section), 0);
  ASSERT_EQ(calc.getLastError(text), 0) << text;
  EXPECT_DOUBLE_EQ(LoadedProductModel()->GetPartTree().FindPartById(2)->GetNumber(), 2.0);
  ExpectTheBicyclesGlobalWarming(calc, 0.5);
}

}  // namespace
}  // namespace product_model_session_test
}  // namespace kuvo
