// The scenarios against the real product model: paths through the part
// tree, written and read back, and part settings reading and writing the
// amounts of parts, materials and lubricants.
#include "model/product/pm_scenario_nodes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "model/cache/temp_obj_cache.h"
#include "model/core/model_utils.h"
#include "model/params/object_parameter.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/plan.h"
#include "model/product/product_fixture.h"
#include "model/scenarios/kuvo_path.h"
#include "model/scenarios/scenario_environment.h"
#include "model/scenarios/sub_settings.h"

namespace kuvo {
namespace pm_scenario_nodes_test {
namespace {

using ScenarioPartTest = test::ProductCacheTest;

TPathNode ModelNode(TProductModel& model) { return TPathNode(static_cast<TKuvoRootObject*>(&model)); }

// Writes the path from the first node down through each following one.
void AppendSteps(TKuvoPath& path, std::initializer_list<TPathNode> nodes) {
  TPathNode container;
  for (const TPathNode& node : nodes) {
    path.AppendEntry(container, node);
    container = node;
  }
}

TEST_F(ScenarioPartTest, PathsStepThroughTheRealPartTreeAndReadBack) {
  auto model = BuildBike();
  const TPathNode root = ModelNode(*model);
  ASSERT_EQ(root.ProductModel(), static_cast<IScenarioProductModel*>(model.get()));
  // One root part, then the use-phase and the disassembly plan.
  ASSERT_EQ(GetStructureChildCount(root), 3);
  EXPECT_EQ(GetStructureChild(root, 1).Object(), use_phase_);
  EXPECT_EQ(GetStructureChild(root, 2).Object(), disassembly_);

  // Bike: Frame, Gears; Frame: its steel; the steel: its chain; the chain: two links.
  const TPathNode bike = GetStructureChild(root, 0);
  ASSERT_TRUE(bike.IsNodeOf(TPMNodeKind::Part));
  EXPECT_EQ(bike.Node->GetPartName(), "Bike");
  ASSERT_EQ(GetStructureChildCount(bike), 2);
  const TPathNode frame = GetStructureChild(bike, 0);
  ASSERT_EQ(GetStructureChildCount(frame), 1);
  const TPathNode steel = GetStructureChild(frame, 0);
  ASSERT_TRUE(steel.IsNodeOf(TPMNodeKind::Material));
  EXPECT_EQ(steel.Node->GetFlow(), steel_);
  const TPathNode chain = GetStructureChild(steel, 0);
  ASSERT_EQ(GetStructureChildCount(chain), 2);
  const TPathNode transport = GetStructureChild(chain, 1);
  ASSERT_TRUE(transport.IsNodeOf(TPMNodeKind::ModuleLink));
  EXPECT_EQ(GetStructureChild(transport, 0).Object(), transport_);

  TPMPart* frame_part = TPMPartNode::OwnerOf(frame.Node);
  ASSERT_NE(frame_part, nullptr);
  EXPECT_EQ(frame_part->GetName(), "Frame");
  EXPECT_EQ(TPMItemNode::OwnerOf(steel.Node), frame_part->GetMaterial(0));
  EXPECT_EQ(TPMChainNode::OwnerOf(chain.Node), &frame_part->GetMaterial(0)->GetModuleChain());
  EXPECT_EQ(TPMLinkNode::OwnerOf(transport.Node), frame_part->GetMaterial(0)->GetModuleChain().GetLink(1));
  EXPECT_EQ(TPMPartNode::OwnerOf(steel.Node), nullptr);

  // The path to the transport link, written and read back, finds the same node.
  TKuvoPath path;
  AppendSteps(path, {root, bike, frame, steel, chain, transport});
  EXPECT_EQ(path.GetTarget(), transport);
  TKuvoPath read;
  read.Parse(path.ToText(), root);
  EXPECT_EQ(read.GetTarget(), transport);
  EXPECT_EQ(read.GetDisplayText(), path.GetDisplayText());

  // The smelter's free parameter reaches the first link as a local copy.
  const TPathNode making = GetStructureChild(chain, 0);
  TPMModuleLink* making_link = TPMLinkNode::OwnerOf(making.Node);
  ASSERT_EQ(making_link->GetParameterCount(), 0);
  TObjectParameter* yield = making.Node->GetOrAddParameter("YIELD");
  ASSERT_NE(yield, nullptr);
  EXPECT_EQ(making_link->GetParameterCount(), 1);
  EXPECT_DOUBLE_EQ(yield->GetValue(), 0.9);
  EXPECT_EQ(making.Node->GetOrAddParameter("nothing"), nullptr);
}

TEST_F(ScenarioPartTest, PartSettingsReadAndWriteTheAmountsOfTheModel) {
  auto model = BuildBike();
  const TPathNode root = ModelNode(*model);
  TPMTree& tree = model->GetPartTree();
  TPMPart* bike = tree.FindPartById(1);
  TPMPart* frame = tree.FindPartById(2);
  TPMPart* gears = tree.FindPartById(3);
  const auto setting_on = [&](TPMPart* part, const TPMPart* parent) {
    auto setting = std::make_unique<TPMPartSetting>();
    setting->Path().AppendEntry({}, root);
    if (parent != nullptr) setting->Path().AppendEntry(root, parent->GetScenarioNode());
    setting->Path().AppendEntry(parent != nullptr ? TPathNode(parent->GetScenarioNode()) : root,
                                part->GetScenarioNode());
    return setting;
  };

  // A material: the frame's steel.
  auto steel = setting_on(frame, bike);
  ASSERT_EQ(steel->GetPart(), frame->GetScenarioNode());
  steel->Flow = steel_;
  EXPECT_TRUE(steel->IsResolvable());
  steel->TakeFromModel();
  EXPECT_DOUBLE_EQ(steel->Value, 2.5);
  steel->Value = 3.0;
  EXPECT_TRUE(steel->DiffersFromModel(nullptr));
  steel->FindMaterial()->SetAmount(steel->Value);
  EXPECT_DOUBLE_EQ(frame->GetMaterial(0)->GetAmount(), 3.0);
  EXPECT_FALSE(steel->DiffersFromModel(nullptr));

  // A lubricant without own links finds its module through the mapping.
  auto oil = setting_on(gears, bike);
  oil->Flow = oil_;
  IScenarioPMNode* lubricant = oil->FindMaterial();
  ASSERT_NE(lubricant, nullptr);
  EXPECT_EQ(lubricant->GetNodeKind(), TPMNodeKind::Lubricant);
  EXPECT_DOUBLE_EQ(lubricant->GetAmount(), 0.1);
  ASSERT_NE(lubricant->GetModuleLink(), nullptr);
  EXPECT_EQ(lubricant->GetModuleLink()->GetModule(), refinery_);
  oil->Flow = aluminium_;
  EXPECT_FALSE(oil->IsResolvable());

  // A child part by name (any case): its number of pieces; a change marks
  // the disassembly outdated.
  auto pieces = setting_on(bike, nullptr);
  pieces->SetInternalParameterName("fRAME", nullptr);
  ASSERT_TRUE(pieces->IsResolvable());
  model->SetDisassemblyState(2);
  pieces->FindNamedChild()->SetAmount(4.0);
  EXPECT_DOUBLE_EQ(frame->GetNumber(), 4.0);
  EXPECT_EQ(model->GetDisassemblyState(), 1);
  const auto copy = TScenarioSetting::CloneForKind(*pieces, kKindModelValue);
  EXPECT_DOUBLE_EQ(copy->GetValue(), 4.0);
}

// Applying a setting inside a plan module of the real part tree: the link
// whose setting differs gets a private copy of the plan the other link
// shares, and only the copy takes the value.
TEST_F(ScenarioPartTest, ASettingBelowAModuleLinkGoesIntoAPrivateCopyOfItsSharedPlan) {
  auto model = BuildBike();
  auto owned = std::make_unique<TPlan2>();
  owned->SetId(30);
  owned->SetTypeId(200000);
  owned->SetName("Smelting");
  owned->SetGuid(NewGuid());
  TPlan2* smelting = Insert(std::move(owned));
  TBasicProcessInstance* smelter = smelting->NewProcessInstance(smelter_);
  ASSERT_NE(smelter->FindParameterByName("YIELD"), nullptr);
  TPMModuleChain& chain = model->GetPartTree().FindPartById(2)->GetMaterial(0)->GetModuleChain();
  chain.GetLink(0)->SetModule(smelting);
  chain.GetLink(1)->SetModule(smelting);
  ASSERT_GT(smelting->GetUseCount(), 1);

  const TPathNode root = ModelNode(*model);
  const TPathNode bike = GetStructureChild(root, 0);
  const TPathNode frame = GetStructureChild(bike, 0);
  const TPathNode steel = GetStructureChild(frame, 0);
  const TPathNode link = GetStructureChild(GetStructureChild(steel, 0), 0);
  const TPathNode module(static_cast<TKuvoRootObject*>(smelting));
  auto setting = std::make_unique<TParameterSetting>();
  AppendSteps(setting->Path(), {root, bike, frame, steel, link, module, TPathNode(smelter)});
  setting->ParameterName = "YIELD";
  setting->Value = 0.5;
  ASSERT_TRUE(setting->IsResolvable());

  TTempObjCache temp(&cache_, false);
  SetTempObjCache(&temp);
  temp.SetActive(true);
  {
    TScenarioEnvironment environment(model.get());
    TScenario* scenario = environment.AddNewGroup("G")->AddScenario("S", kKindCopy);
    scenario->AddSetting(std::move(setting), true, false);
    EXPECT_TRUE(scenario->ApplySettings(true, nullptr));
  }
  auto* copy = dynamic_cast<TPlan2*>(chain.GetLink(0)->GetModule());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, smelting);
  EXPECT_TRUE(copy->PrivateCopy);
  EXPECT_DOUBLE_EQ(copy->GetProcessInstance(0)->FindParameterByName("YIELD")->GetValue(), 0.5);
  EXPECT_EQ(chain.GetLink(1)->GetModule(), smelting);
  EXPECT_DOUBLE_EQ(smelter->FindParameterByName("YIELD")->GetValue(), 0.9);
  model.reset();
  temp.SetActive(false);
  temp.Clear();
  SetTempObjCache(nullptr);
}

// A setting on a module below a material's link (the link's step, then the
// module's) counts as pending exactly when the module holds another value,
// whatever the chain has resolved meanwhile: the module itself, a plan of
// its own over several links, or nothing. Before, a resolved chain lost
// the path, so a scenario whose only change it was did not apply.
TEST_F(ScenarioPartTest, ASettingOnAModuleBelowALinkIsPendingUntilApplied) {
  auto new_plan = [&](int32_t id, const char* name) {
    auto owned = std::make_unique<TPlan2>();
    owned->SetId(id);
    owned->SetTypeId(200000);
    owned->SetName(name);
    owned->SetGuid(NewGuid());
    return Insert(std::move(owned));
  };
  enum class TChain { Unresolved, OnTheModule, OnAPlanOfItsOwn };
  struct TCase {
    const char* name;
    bool plan_module;  // the link's module is a plan over the smelter
    TChain chain;
  };
  const TCase cases[] = {
      {"process, chain unresolved", false, TChain::Unresolved},
      {"process, chain on the module", false, TChain::OnTheModule},
      {"process, chain on a plan of its own", false, TChain::OnAPlanOfItsOwn},
      {"plan, chain on the module", true, TChain::OnTheModule},
      {"plan, chain on a plan of its own", true, TChain::OnAPlanOfItsOwn},
  };
  int32_t next_id = 40;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTempObjCache temp(&cache_, false);
    SetTempObjCache(&temp);
    temp.SetActive(true);
    {
      auto model = BuildBike();
      TPMPart* frame = model->GetPartTree().FindPartById(2);
      TPMMaterial* steel = frame->GetMaterial(0);
      TPMModuleChain& chain = steel->GetModuleChain();
      TPlan2* smelting = nullptr;
      TBasicProcessInstance* smelter = nullptr;
      if (c.plan_module) {
        smelting = new_plan(next_id++, "Smelting");
        smelter = smelting->NewProcessInstance(smelter_);
        chain.GetLink(0)->SetModule(smelting);
      }
      TObjectParameter* own =
          smelter != nullptr ? smelter->FindParameterByName("YIELD") : smelter_->FindParameter("yield");
      ASSERT_NE(own, nullptr);
      ASSERT_DOUBLE_EQ(own->GetValue(), 0.9);
      TKuvoObject* module = chain.GetLink(0)->GetModule();
      if (c.chain == TChain::OnTheModule) {
        chain.DeleteLink(1);
        ASSERT_EQ(chain.GetModule(frame, steel), module);
      } else if (c.chain == TChain::OnAPlanOfItsOwn) {
        // What a chain of two links builds: a plan with a box per link.
        TPlan2* built = new_plan(next_id++, "Processing / transport");
        built->NewProcessInstance(module);
        built->NewProcessInstance(transport_);
        chain.SetModule(built);
      }

      const TPathNode root = ModelNode(*model);
      const TPathNode bike(model->GetPartTree().FindPartById(1)->GetScenarioNode());
      const TPathNode frame_node(frame->GetScenarioNode());
      const TPathNode steel_node(steel->GetScenarioNode());
      const TPathNode link(chain.GetLink(0)->GetScenarioNode());
      const TPathNode module_node(static_cast<TKuvoRootObject*>(module));
      auto owned = std::make_unique<TParameterSetting>();
      AppendSteps(owned->Path(), {root, bike, frame_node, steel_node, link, module_node});
      if (smelter != nullptr) owned->Path().AppendEntry(module_node, TPathNode(smelter));
      owned->ParameterName = "YIELD";
      owned->Value = 0.9;

      TScenarioEnvironment environment(model.get());
      TScenario* scenario = environment.AddNewGroup("G")->AddScenario("S", kKindCopy);
      auto* setting = static_cast<TParameterSetting*>(scenario->AddSetting(std::move(owned), true, false).Filed);
      ASSERT_TRUE(setting->IsResolvable());
      EXPECT_FALSE(scenario->HasPendingChanges());
      setting->Value = 0.5;
      EXPECT_TRUE(scenario->HasPendingChanges());

      const bool shared = smelting != nullptr && smelting->GetUseCount() > 1;
      EXPECT_TRUE(scenario->Apply(true, nullptr));
      // As the environment's apply does: the targets are found anew.
      environment.InvalidatePathTargets();
      if (smelter != nullptr) {
        // The link's module takes the value; a plan others use too stays
        // as it was, the link having a private copy.
        auto* now = dynamic_cast<TPlan2*>(chain.GetLink(0)->GetModule());
        ASSERT_NE(now, nullptr);
        EXPECT_DOUBLE_EQ(now->GetProcessInstance(0)->FindParameterByName("YIELD")->GetValue(), 0.5);
        EXPECT_EQ(now != smelting, shared);
        EXPECT_DOUBLE_EQ(own->GetValue(), shared ? 0.9 : 0.5);
      } else {
        EXPECT_DOUBLE_EQ(own->GetValue(), 0.5);
      }
      EXPECT_FALSE(scenario->HasPendingChanges());
      if (smelter == nullptr) own->SetValue(0.9);
    }
    temp.SetActive(false);
    temp.Clear();
    SetTempObjCache(nullptr);
  }
}

// A link that holds its own value of one parameter makes the chain use a
// copy of the process; a setting on another parameter of that process,
// below the link, reaches the copy the chain calculates with.
TEST_F(ScenarioPartTest, ASettingBelowALinkReachesTheLinksCopyOfTheProcess) {
  TTempObjCache temp(&cache_, false);
  SetTempObjCache(&temp);
  temp.SetActive(true);
  {
    AddParameter(*smelter_, "heat", 2.0);
    auto model = BuildBike();
    TPMPart* frame = model->GetPartTree().FindPartById(2);
    TPMMaterial* steel = frame->GetMaterial(0);
    TPMModuleChain& chain = steel->GetModuleChain();
    chain.DeleteLink(1);
    TPMModuleLink* link = chain.GetLink(0);
    TObjectParameter* yield = link->GetScenarioNode()->GetOrAddParameter("yield");
    ASSERT_NE(yield, nullptr);
    yield->SetValue(0.8);
    yield->SetEvaluationState(kParamStateChanged);
    model->AttachTempCopies(false);
    const auto chain_value = [&](const char* name) {
      auto* module = dynamic_cast<TParametrizedKuvoObject*>(chain.GetModule(frame, steel));
      const TObjectParameter* parameter = module != nullptr ? module->FindParameter(name) : nullptr;
      return parameter != nullptr ? parameter->GetValue() : -1.0;
    };
    ASSERT_NE(chain.GetModule(frame, steel), smelter_);
    ASSERT_DOUBLE_EQ(chain_value("yield"), 0.8);
    ASSERT_DOUBLE_EQ(chain_value("heat"), 2.0);

    const TPathNode root = ModelNode(*model);
    const TPathNode bike(model->GetPartTree().FindPartById(1)->GetScenarioNode());
    const TPathNode frame_node(frame->GetScenarioNode());
    const TPathNode steel_node(steel->GetScenarioNode());
    const TPathNode link_node(link->GetScenarioNode());
    const TPathNode module_node(static_cast<TKuvoRootObject*>(smelter_));
    auto owned = std::make_unique<TParameterSetting>();
    AppendSteps(owned->Path(), {root, bike, frame_node, steel_node, link_node, module_node});
    owned->ParameterName = "heat";
    owned->Value = 2.0;
    TScenarioEnvironment environment(model.get());
    TScenario* scenario = environment.AddNewGroup("G")->AddScenario("S", kKindCopy);
    auto* setting = static_cast<TParameterSetting*>(scenario->AddSetting(std::move(owned), true, false).Filed);
    ASSERT_TRUE(setting->IsResolvable());
    setting->Value = 3.0;
    EXPECT_TRUE(scenario->HasPendingChanges());
    EXPECT_TRUE(scenario->Apply(true, nullptr));
    EXPECT_DOUBLE_EQ(chain_value("heat"), 3.0);
    EXPECT_DOUBLE_EQ(chain_value("yield"), 0.8);
    model->DetachTempCopies(false);
  }
  temp.SetActive(false);
  temp.Clear();
  SetTempObjCache(nullptr);
}

}  // namespace
}  // namespace pm_scenario_nodes_test
}  // namespace kuvo
