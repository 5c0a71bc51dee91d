// Module links and chains: default flows, parameter overrides in the text
// form, reading chains with unknown modules, use counts of plan modules,
// resolution of single modules, and checked reference classes.
#include "model/product/pm_module_chain.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/service_slot.h"
#include "model/cache/temp_obj_cache.h"
#include "model/params/object_parameter.h"
#include "model/product/product_fixture.h"
#include "support/message_capture.h"

namespace kuvo {
namespace pm_module_chain_test {
namespace {

using ModuleChainTest = test::ProductCacheTest;

TEST_F(ModuleChainTest, ChooseDefaultFlowTakesTheFirstOfTheLargestPositiveAmounts) {
  TProcess* mill = AddProcess(30, "Mill", {{steel_, 2}, {oil_, 5}, {aluminium_, 5}});
  TPMModuleLink link(mill);
  link.ChooseDefaultFlow(kLinkOutput, nullptr);
  EXPECT_EQ(link.GetFlow(kLinkOutput), oil_);

  TProcess* idle = AddProcess(31, "Idle", {{steel_, 0}, {oil_, -1}});
  TPMModuleLink none(idle);
  none.SetFlowDirect(kLinkOutput, aluminium_);
  none.ChooseDefaultFlow(kLinkOutput, nullptr);
  EXPECT_EQ(none.GetFlow(kLinkOutput), aluminium_);
}

TEST_F(ModuleChainTest, SetFlowKeepsAFlowOfTheModuleAndOtherwiseChooses) {
  TPMModuleLink link(smelter_);
  link.SetFlow(kLinkOutput, oil_);  // not an output of the smelter
  EXPECT_EQ(link.GetFlow(kLinkOutput), steel_);
  TPMModuleLink without_module;
  without_module.SetFlow(kLinkOutput, steel_);
  EXPECT_EQ(without_module.GetFlow(kLinkOutput), nullptr);
}

TEST_F(ModuleChainTest, ALinkTextCarriesAParameterOnlyWhenItDiffersFromTheModule) {
  TPMModuleLink link(smelter_);
  link.SetFlow(kLinkOutput, steel_);
  TObjectParameter* yield = link.GetParameter("YIELD");
  ASSERT_NE(yield, nullptr);
  EXPECT_EQ(link.WriteToText(), "10,3,0,1,0,,,,,");
  yield->SetValue(0.8);
  link.SetLocalName("Blast furnace");
  link.GetCategories().SetGroup(2, "Metal, raw");
  const std::string text = link.WriteToText();
  EXPECT_EQ(text, "10,3,0,1,1,#p#,yield,,0.8,-9999.125,-9999.125,0,,#nh#,,Blast furnace,,\"Metal, raw\",,");

  TPMModuleLink read;
  size_t pos = 0;
  read.ReadFromText(text, pos);
  EXPECT_EQ(read.GetModule(), smelter_);
  ASSERT_EQ(read.GetParameterCount(), 1);
  EXPECT_DOUBLE_EQ(read.GetParameterAt(0)->GetValue(), 0.8);
  EXPECT_EQ(read.GetLocalName(), "Blast furnace");
  EXPECT_EQ(read.GetCategories().GetGroup(2), "Metal, raw");
  EXPECT_TRUE(read.IsEqual(&link));

  // Read again from a text without them, the link loses name, categories
  // and parameters.
  pos = 0;
  read.ReadFromText("10,3,0,1,0,,,,,", pos);
  EXPECT_EQ(read.GetParameterCount(), 0);
  EXPECT_EQ(read.GetLocalName(), "");
  EXPECT_EQ(read.GetCategories().GetGroup(2), "");
}

TEST_F(ModuleChainTest, ALinkWhoseModuleIsUnknownStillReadsItsNameAndCategories) {
  TPMModuleLink link;
  size_t pos = 0;
  link.ReadFromText("99,3,0,1,1,#p#,yield,,0.8,-9999.125,-9999.125,0,,#nh#,,Kiln,,Ceramics,,", pos);
  EXPECT_EQ(link.GetModule(), nullptr);
  EXPECT_EQ(link.GetParameterCount(), 0);
  EXPECT_EQ(link.GetLocalName(), "Kiln");
  EXPECT_EQ(link.GetCategories().GetGroup(2), "Ceramics");
}

TEST_F(ModuleChainTest, AChainDropsALinkWithAnUnknownModuleWithALogLine) {
  test::TScopedMessageLog log;
  TPMModuleChain chain;
  chain.ReadFromText("2,10,3,0,1,0,,,,,,99,3,1,1,0,,,,,,");
  EXPECT_EQ(chain.GetLinkCount(), 1);
  EXPECT_NE(log.Text().find("link 2 of 2 is dropped"), std::string::npos);
  EXPECT_EQ(chain.WriteToText(), "1,10,3,0,1,0,,,,,,");
}

TEST_F(ModuleChainTest, ReadingAChainChoosesTheFlowsBetweenNeighbours) {
  TPMModuleChain chain;
  chain.ReadFromText("2,10,3,0,0,0,,,,,,11,3,0,0,0,,,,,,");
  ASSERT_EQ(chain.GetLinkCount(), 2);
  EXPECT_EQ(chain.GetLink(0)->GetFlow(kLinkOutput), steel_);
  EXPECT_EQ(chain.GetLink(1)->GetFlow(kLinkOutput), steel_);
}

TEST_F(ModuleChainTest, PlanModulesCountTheirUsers) {
  TBasicPlan* plan = AddPlan(40, "Painting");
  {
    TPMModuleChain chain;
    chain.AddLink(std::make_unique<TPMModuleLink>(plan));
    chain.AddLink(chain.GetLink(0)->Clone());
    EXPECT_EQ(plan->UseCount, 2);
    chain.DeleteLink(0);
    EXPECT_EQ(plan->UseCount, 1);
  }
  EXPECT_EQ(plan->UseCount, 0);
}

TEST_F(ModuleChainTest, AChainOfOneLinkResolvesToItsModuleForAPart) {
  auto model = NewModel();
  TPMPart* part = model->GetPartTree().GetRootPart(0);
  TPMModuleChain& chain = part->EnsureModuleChain();
  TPMModuleLink* link = chain.AddLink(std::make_unique<TPMModuleLink>(smelter_));
  link->SetFlow(kLinkOutput, steel_);
  EXPECT_EQ(chain.GetModule(part, nullptr), smelter_);
  EXPECT_EQ(chain.GetOutputFlow(), steel_);
  EXPECT_EQ(chain.GetLinkCategories(), &link->GetCategories());
  // Without a part nothing is resolved.
  TPMModuleChain alone;
  alone.AddLink(std::make_unique<TPMModuleLink>(smelter_));
  EXPECT_EQ(alone.GetModule(nullptr, nullptr), nullptr);
}

TEST_F(ModuleChainTest, ALubricantWithoutLinksResolvesThroughTheMappingOfItsSiteOrNation) {
  auto model = NewModel();
  TPMPart* part = model->GetPartTree().GetRootPart(0);
  part->SetNation("DE");
  part->SetSite("Bremen");
  TProcess* local = AddProcess(32, "Local oil", {{oil_, 1}});
  model->GetLubricantMappings().SetMapping(oil_, "de", std::make_unique<TPMModuleLink>(refinery_));
  TPMLubricant* lubricant = part->NewLubricant(oil_, 0.2);
  EXPECT_EQ(lubricant->GetModule(), refinery_);
  model->GetLubricantMappings().SetMapping(oil_, "BREMEN", std::make_unique<TPMModuleLink>(local));
  lubricant->SetModule(nullptr);
  EXPECT_EQ(lubricant->GetModule(), local);
}

TEST_F(ModuleChainTest, AModuleOfAnotherClassIsACheckedError) {
  // A flow where a module is expected: refused, not cast blindly.
  TPMModuleLink link;
  size_t pos = 0;
  EXPECT_THROW(link.ReadFromText("1,4,0,0,0,,,,,", pos), EInvalidCast);
  // An object of another class filed under the processes.
  auto odd = std::make_unique<TBasicPlan>();
  odd->SetId(50);
  odd->SetTypeId(300000);
  Insert(std::move(odd));
  EXPECT_EQ(TPMPart::FindProcess(10), smelter_);
  EXPECT_THROW(TPMPart::FindProcess(50), EInvalidCast);
  EXPECT_EQ(TPMPart::FindProcess(77), nullptr);
}

TEST_F(ModuleChainTest, ASharedPlanModuleBecomesAPrivateCopyBeforeAScenarioWritesIntoIt) {
  TBasicPlan* plan = AddPlan(40, "Painting");
  TKuvoObjectList* kept = GetTempObjCache().GetTypeList(200000);
  ASSERT_NE(kept, nullptr);
  const int kept_before = kept->Count();
  auto model = NewModel();
  TPMPart* part = model->GetPartTree().GetRootPart(0);
  TPMModuleChain& chain = part->EnsureModuleChain();
  chain.AddLink(std::make_unique<TPMModuleLink>(plan));
  ASSERT_EQ(chain.GetModule(part, nullptr), plan);
  ASSERT_EQ(plan->UseCount, 2);  // the link and the chain

  chain.PrepareModuleCopy();
  auto* copy = dynamic_cast<TBasicPlan*>(chain.GetResolvedModule());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, plan);
  EXPECT_GT(copy->GetId(), kHighestStoredId);
  EXPECT_TRUE(copy->PrivateCopy);
  EXPECT_FALSE(plan->PrivateCopy);
  EXPECT_EQ(copy->UseCount, 1);
  EXPECT_EQ(plan->UseCount, 1);
  EXPECT_TRUE(GetTempObjCache().Contains(copy));
  // A private copy is not copied again.
  chain.PrepareModuleCopy();
  EXPECT_EQ(chain.GetResolvedModule(), copy);

  // Letting go of the copy frees it from the temporary objects.
  chain.SetModule(nullptr);
  EXPECT_EQ(kept->Count(), kept_before);

  // A plan nobody else uses is only marked private.
  TPMModuleChain own;
  own.SetModule(plan);
  plan->UseCount = 1;
  own.PrepareModuleCopy();
  EXPECT_EQ(own.GetResolvedModule(), plan);
  EXPECT_TRUE(plan->PrivateCopy);
}

// Hands out one stand-in process as the parametrized copy of any module.
class TCopyServices : public IModuleChainServices {
 public:
  explicit TCopyServices(TParametrizedKuvoObject* copy) : copy_(copy) {}
  TParametrizedKuvoObject* GetParametrizedCopy(TParametrizedKuvoObject*, const TPMModuleLink&) override {
    ++asked;
    return copy_;
  }
  TParametrizedKuvoObject* BuildChainPlan(TPMModuleChain&, TPMPart*, const TPMMatLub*,
                                          const TPMModuleLink*) override {
    return nullptr;
  }
  int asked = 0;

 private:
  TParametrizedKuvoObject* copy_;
};

TEST_F(ModuleChainTest, ChangedLinkParametersGiveAOneLinkChainAParametrizedCopy) {
  TProcess* copy = AddProcess(60, "Steel making", {{steel_, 1.0}});
  TCopyServices services(copy);
  auto model = NewModel();
  TPMPart* part = model->GetPartTree().GetRootPart(0);
  TPMMaterial* steel = part->NewMaterial(steel_, 2.0);
  TPMModuleLink* link = steel->GetModuleChain().AddLink(std::make_unique<TPMModuleLink>(smelter_));
  ASSERT_EQ(steel->GetModule(), smelter_);
  {
    TScopedService<IModuleChainServices> registered(ModuleChainServicesSlot(), &services);
    // Nothing changed: the module stays.
    part->UpdateModuleParameters();
    EXPECT_EQ(steel->GetModuleChain().GetResolvedModule(), smelter_);
    EXPECT_EQ(services.asked, 0);
    // A scenario sets the link's yield: the chain takes the copy, once.
    TObjectParameter* yield = link->GetParameter("yield");
    ASSERT_NE(yield, nullptr);
    yield->SetValue(0.5);
    yield->SetEvaluationState(1);
    part->UpdateModuleParameters();
    EXPECT_EQ(steel->GetModuleChain().GetResolvedModule(), copy);
    EXPECT_EQ(services.asked, 1);
    EXPECT_EQ(yield->GetEvaluationState(), kParamStateUpToDate);
    part->UpdateModuleParameters();
    EXPECT_EQ(services.asked, 1);
  }
}

}  // namespace
}  // namespace pm_module_chain_test
}  // namespace kuvo
