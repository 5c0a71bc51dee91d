// Parts derived from the plan that makes the product: an assembly (makes a
// part from parts) fed by a frame maker (makes a part from materials), which
// takes steel (a mass flow: a material) and electricity (no mass: a
// lubricant) from ordinary processes.

#include "model/cache/cache_base.h"
#include "model/cache/object_iterator.h"
#include "model/cache/temp_obj_cache.h"
#include "model/core/sequence.h"
#include "model/flows/quantity.h"
#include "model/params/formula_token.h"
#include "model/params/object_parameter.h"
#include "model/params/param_list.h"
#include "model/plans/flow_instance.h"
#include "model/plans/plan.h"
#include "model/plans/register_plan_classes.h"
#include "model/product/product_fixture.h"

namespace kuvo::test {
namespace pm_derived_parts_test {
namespace {

class DerivedPartsTest : public ProductCacheTest {
 protected:
  // New plans take ids from the plans' sequence, from 100 on, while it stands.
  struct TPlanSequenceFrom100 {
    const TModelClass* plan_class = TModelFactory::GetModelClass(Ord(TObjectType::Plan));
    TPlanSequenceFrom100() { RegisterSequence(plan_class, NewSequenceFrom(100)); }
    ~TPlanSequenceFrom100() { RegisterSequence(plan_class, nullptr); }
    TPlanSequenceFrom100(const TPlanSequenceFrom100&) = delete;
    TPlanSequenceFrom100& operator=(const TPlanSequenceFrom100&) = delete;
  };

  void SetUp() override {
    ProductCacheTest::SetUp();
    RegisterPlanClasses();
    TUnit* mj = AddUnit(20, "Energy", "MJ");
    TQuantity* energy = AddQuantity(20, "Energy", mj);
    electricity_ = AddFlow(20, "Electricity", energy);
    bike_flow_ = AddFlow(21, "Bike", mass_);
    frame_flow_ = AddFlow(22, "Frame", mass_);
    TProcess* power = AddProcess(30, "Power", {{electricity_, 1.0}});
    TProcess* frame_maker = AddProcess(31, "Frame making", {{frame_flow_, 1.0}}, {{steel_, 2.5}, {electricity_, 3.0}});
    frame_maker->SetDynamicFlowType(1);
    TProcess* assembly = AddProcess(32, "Assembly", {{bike_flow_, 1.0}}, {{frame_flow_, 1.0}});
    assembly->SetDynamicFlowType(2);

    auto owned = std::make_unique<TPlan2>();
    owned->SetId(50);
    owned->SetTypeId(200000);
    owned->SetName("Bike production");
    plan_ = Insert(std::move(owned));
    steel_maker_ = plan_->NewProcessInstance(smelter_);
    TBasicProcessInstance* power_instance = plan_->NewProcessInstance(power);
    TBasicProcessInstance* frame_instance = plan_->NewProcessInstance(frame_maker);
    TBasicProcessInstance* assembly_instance = plan_->NewProcessInstance(assembly);
    assembly_instance->SetFixed(true);
    plan_->NewFlowInstance(steel_, steel_maker_, frame_instance);
    plan_->NewFlowInstance(electricity_, power_instance, frame_instance);
    plan_->NewFlowInstance(frame_flow_, frame_instance, assembly_instance);
    plan_->Calculate();

    model_ = NewModel();
    root_ = model_->GetPartTree().GetRootPart(0);
    root_->SetName("Bike");
    root_->SetRelatedPlan(plan_);
    root_->SetRelatedProcess(assembly);
    root_->SetRelatedFlow(bike_flow_);
  }

  TFlow* electricity_ = nullptr;
  TFlow* bike_flow_ = nullptr;
  TFlow* frame_flow_ = nullptr;
  TPlan2* plan_ = nullptr;
  TBasicProcessInstance* steel_maker_ = nullptr;
  std::unique_ptr<TProductModel> model_;
  TPMPart* root_ = nullptr;
};

TEST_F(DerivedPartsTest, RefreshTwiceReusesEverythingWithoutDuplicates) {
  model_->GetPartTree().SyncWithRelatedPlans();
  ASSERT_EQ(model_->GetPartTree().GetRootPartCount(), 1);
  ASSERT_EQ(root_->GetChildCount(), 1);
  auto* frame = dynamic_cast<TPMPart*>(root_->GetChild(0));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetRelatedFlow(), frame_flow_);
  EXPECT_DOUBLE_EQ(frame->GetNumber(), 1.0);
  ASSERT_EQ(frame->GetMaterialCount(), 1);
  TPMMaterial* steel = frame->GetMaterial(0);
  EXPECT_EQ(steel->GetFlow(), steel_);
  // The steel maker feeds only the frame maker: its output amount.
  EXPECT_NEAR(steel->GetAmount(), 2.5, 1e-12);
  ASSERT_EQ(steel->GetModuleChain().GetLinkCount(), 1);
  EXPECT_EQ(steel->GetModuleChain().GetLink(0)->GetModule(), smelter_);
  ASSERT_EQ(frame->GetLubricantCount(), 1);
  TPMLubricant* power = frame->GetLubricant(0);
  EXPECT_EQ(power->GetFlow(), electricity_);
  EXPECT_NEAR(power->GetAmount(), 3.0, 1e-12);

  model_->GetPartTree().SyncWithRelatedPlans();
  ASSERT_EQ(model_->GetPartTree().GetRootPartCount(), 1);
  ASSERT_EQ(root_->GetChildCount(), 1);
  EXPECT_EQ(root_->GetChild(0), frame);
  ASSERT_EQ(frame->GetMaterialCount(), 1);
  EXPECT_EQ(frame->GetMaterial(0), steel);
  ASSERT_EQ(frame->GetLubricantCount(), 1);
  EXPECT_EQ(frame->GetLubricant(0), power);
  EXPECT_EQ(steel->GetModuleChain().GetLinkCount(), 1);
  for (TPMPart* part : model_->GetPartTree().AllParts()) {
    EXPECT_FALSE(part->IsHidden()) << part->GetCaption();
    for (int32_t i = 0; i < part->GetMaterialCount(); ++i) EXPECT_FALSE(part->GetMaterial(i)->IsMarked());
  }
}

// A flow instance shared with another consumer: the part's material is
// what the part's process takes, not all the supplier makes.
TEST_F(DerivedPartsTest, SharedSupplyCountsTheConsumersInput) {
  TProcess* bolts = AddProcess(35, "Bolt making", {{aluminium_, 1.0}}, {{steel_, 1.0}});
  TBasicProcessInstance* bolt_maker = plan_->NewProcessInstance(bolts);
  bolt_maker->SetFixed(true);
  TFlowInstance* steel = plan_->GetFlowInstance(0);
  ASSERT_EQ(steel->GetFlow(), steel_);
  ASSERT_TRUE(steel->Connect(bolt_maker, TFIPointType::FISink, false, false));
  plan_->Calculate();
  ASSERT_NEAR(steel_maker_->GetScaledAmount(steel_, false), 3.5, 1e-9);

  model_->GetPartTree().SyncWithRelatedPlans();
  auto* frame = dynamic_cast<TPMPart*>(root_->GetChild(0));
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->GetMaterialCount(), 1);
  EXPECT_NEAR(frame->GetMaterial(0)->GetAmount(), 2.5, 1e-9);
}

// What an ordinary supplier gives: a material when its flow is counted in
// kilograms or in pieces, else a lubricant; appended items are lubricants.
TEST_F(DerivedPartsTest, SuppliedFlowsBecomeMaterialsOrLubricants) {
  TUnit* pcs = AddUnit(21, "Pieces", "pcs");
  TQuantity* pieces = AddQuantity(21, "Piece count", pcs, kBuiltInObjects[5].Guid);
  cache_.ResolveTimeUnits();
  ASSERT_EQ(PieceQuantity(), pieces);
  TFlow* screws = AddFlow(25, "Screws", pieces);
  struct TCase {
    TFlow* flow;
    bool append;
    bool material;
  } cases[] = {{steel_, false, true}, {screws, false, true}, {electricity_, false, false}, {oil_, true, false}};
  for (const TCase& c : cases) {
    TPMPart* part = TPMPart::CreateNamed(model_->NextPartId(), root_, c.flow->GetName());
    model_->AddMaterialFromInstance(nullptr, c.flow, c.flow, part, 2.0, c.append);
    EXPECT_EQ(part->GetMaterialCount(), c.material ? 1 : 0) << c.flow->GetName();
    EXPECT_EQ(part->GetLubricantCount(), c.material ? 0 : 1) << c.flow->GetName();
  }
}

TEST_F(DerivedPartsTest, WhatThePlanNoLongerMakesIsFreed) {
  model_->GetPartTree().SyncWithRelatedPlans();
  ASSERT_EQ(root_->GetChildCount(), 1);
  // The frame maker is taken out of the network: nothing feeds the assembly.
  for (int i = plan_->GetFlowInstanceCount() - 1; i >= 0; --i) {
    TFlowInstance* flow_instance = plan_->GetFlowInstance(i);
    if (flow_instance->GetFlow() == frame_flow_) plan_->DeleteFlowInstance(flow_instance);
  }
  model_->GetPartTree().SyncWithRelatedPlans();
  EXPECT_EQ(root_->GetChildCount(), 0);
}

// A supplier fed from a network that leads back to itself is cut out as a
// plan of its own; the cut-out ends although the network has a cycle, and
// a second refresh finds the stored plan instead of storing another.
TEST_F(DerivedPartsTest, BranchingNetworkWithCycleIsCutOutOnce) {
  TFlow* scrap = AddFlow(23, "Scrap", mass_);
  TFlow* water = AddFlow(24, "Water", mass_);
  smelter_->GetIOs().GetInputs().Add(new TInOutput(scrap, 0.5, 1));
  smelter_->GetIOs().GetOutputs().Add(new TInOutput(water, 0.1, 1));
  TProcess* recycler = AddProcess(33, "Recycling", {{scrap, 1.0}}, {{water, 0.2}});
  TProcess* ore = AddProcess(34, "Ore", {{scrap, 1.0}});
  TBasicProcessInstance* recycling = plan_->NewProcessInstance(recycler);
  TBasicProcessInstance* mine = plan_->NewProcessInstance(ore);
  plan_->NewFlowInstance(scrap, recycling, steel_maker_);
  plan_->NewFlowInstance(scrap, mine, steel_maker_);
  plan_->NewFlowInstance(water, steel_maker_, recycling);

  const TPlanSequenceFrom100 plan_ids;
  model_->GetPartTree().SyncWithRelatedPlans();
  auto* frame = dynamic_cast<TPMPart*>(root_->GetChild(0));
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->GetMaterialCount(), 1);
  TPMModuleChain& chain = frame->GetMaterial(0)->GetModuleChain();
  ASSERT_EQ(chain.GetLinkCount(), 1);
  auto* cut = dynamic_cast<TPlan2*>(chain.GetLink(0)->GetModule());
  ASSERT_NE(cut, nullptr);
  // Named after the flow it delivers.
  EXPECT_EQ(cut->GetName(), "Steel (" + LookupTextByKey(611, cache_.GetDatabaseLanguageCode()) + ")");
  EXPECT_EQ(cut->GetProcessInstanceCount(), 3);

  // The plan's reference (the assembly) lies outside the cut-out: the
  // smelter it was cut around becomes the cut-out's reference.
  for (int i = 0; i < cut->GetProcessInstanceCount(); ++i) {
    TBasicProcessInstance* kept = cut->GetProcessInstance(i);
    EXPECT_EQ(kept->IsFixed(), kept->GetReferencedObject() == smelter_) << kept->GetDisplayName();
  }

  // Inside a running batch the refresh leaves the batch on, and the copy it
  // frees for the stored plan is not among the plans the batch propagates.
  TTempObjCache& temp = GetTempObjCache();
  temp.SetActive(true);
  temp.SetKeepPlans(true);
  model_->GetPartTree().SyncWithRelatedPlans();
  EXPECT_TRUE(temp.GetKeepPlans());
  if (const TKuvoObjectList* kept = temp.GetKeptPlans()) {
    for (int i = 0; i < kept->Count(); ++i) {
      TKuvoObject* plan = kept->GetItem(i);
      EXPECT_EQ(cache_.GetObjectById(plan->GetId(), 200000), plan);
    }
  }
  temp.ReleaseKeptPlans();
  temp.SetKeepPlans(false);
  temp.SetActive(false);
  EXPECT_EQ(chain.GetLink(0)->GetModule(), cut);
  int32_t stored = 0;
  for (TKuvoObject* found = cache_.FindObjectByExactName(cut->GetName(), 200000); found != nullptr;
       found = cache_.FindNextObjectByExactName(cut->GetName(), found))
    ++stored;
  EXPECT_EQ(stored, 1);
}

// A cut-out that holds the plan's reference instance keeps it as its only
// reference.
TEST_F(DerivedPartsTest, CutOutKeepsTheReferenceItHolds) {
  TFlow* scrap = AddFlow(23, "Scrap", mass_);
  TFlow* water = AddFlow(24, "Water", mass_);
  smelter_->GetIOs().GetInputs().Add(new TInOutput(scrap, 0.5, 1));
  smelter_->GetIOs().GetOutputs().Add(new TInOutput(water, 0.1, 1));
  TProcess* recycler = AddProcess(33, "Recycling", {{scrap, 1.0}}, {{water, 0.2}});
  TProcess* ore = AddProcess(34, "Ore", {{scrap, 1.0}});
  TBasicProcessInstance* recycling = plan_->NewProcessInstance(recycler);
  TBasicProcessInstance* mine = plan_->NewProcessInstance(ore);
  mine->SetFixed(true);
  plan_->NewFlowInstance(scrap, recycling, steel_maker_);
  plan_->NewFlowInstance(scrap, mine, steel_maker_);
  plan_->NewFlowInstance(water, steel_maker_, recycling);
  const TPlanSequenceFrom100 plan_ids;
  model_->GetPartTree().SyncWithRelatedPlans();
  auto* frame = dynamic_cast<TPMPart*>(root_->GetChild(0));
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->GetMaterialCount(), 1);
  auto* cut = dynamic_cast<TPlan2*>(frame->GetMaterial(0)->GetModuleChain().GetLink(0)->GetModule());
  ASSERT_NE(cut, nullptr);
  ASSERT_EQ(cut->GetProcessInstanceCount(), 3);
  for (int i = 0; i < cut->GetProcessInstanceCount(); ++i) {
    TBasicProcessInstance* kept = cut->GetProcessInstance(i);
    EXPECT_EQ(kept->IsFixed(), kept->GetReferencedObject() == ore) << kept->GetDisplayName();
  }
  EXPECT_FALSE(GetTempObjCache().GetKeepPlans());
}

// Formulas of the cut-out read only what it keeps: those of the plan and of
// the kept instances that read an instance left outside lose their formula;
// the others read the cut-out's own instances, never the source plan's.
TEST_F(DerivedPartsTest, CutOutDropsFormulasOfInstancesLeftOutside) {
  TFlow* scrap = AddFlow(23, "Scrap", mass_);
  TFlow* water = AddFlow(24, "Water", mass_);
  smelter_->GetIOs().GetInputs().Add(new TInOutput(scrap, 0.5, 1));
  smelter_->GetIOs().GetOutputs().Add(new TInOutput(water, 0.1, 1));
  TProcess* recycler = AddProcess(33, "Recycling", {{scrap, 1.0}}, {{water, 0.2}});
  AddParameter(*recycler, "r", 1.0);
  AddParameter(*recycler, "k", 1.0);
  TProcess* ore = AddProcess(34, "Ore", {{scrap, 1.0}});
  TBasicProcessInstance* recycling = plan_->NewProcessInstance(recycler);
  TBasicProcessInstance* mine = plan_->NewProcessInstance(ore);
  plan_->NewFlowInstance(scrap, recycling, steel_maker_);
  plan_->NewFlowInstance(scrap, mine, steel_maker_);
  plan_->NewFlowInstance(water, steel_maker_, recycling);
  TBasicProcessInstance* power = plan_->GetProcessInstance(1);
  TBasicProcessInstance* assembly = plan_->GetProcessInstance(3);
  ASSERT_EQ(power->GetReferencedObject()->GetName(), "Power");
  ASSERT_EQ(assembly->GetReferencedObject()->GetName(), "Assembly");

  auto formula_of = [](TParamList& parameters, const std::string& name) -> TKuvoToken* {
    TObjectParameter* parameter = parameters.FindByName(name);
    return parameter != nullptr ? parameter->GetFormula() : nullptr;
  };
  AddParameter(*plan_, "outside", 1.0).SetFormula(std::make_unique<TKuvoTokenVar>("x", assembly));
  AddParameter(*plan_, "inside", 1.0).SetFormula(std::make_unique<TKuvoTokenVar>("y", mine));
  TObjectParameter* r = recycling->GetParameters().FindByName("r");
  TObjectParameter* k = recycling->GetParameters().FindByName("k");
  ASSERT_NE(r, nullptr);
  ASSERT_NE(k, nullptr);
  r->SetFormula(std::make_unique<TKuvoTokenVar>("q", power));
  k->SetFormula(std::make_unique<TKuvoTokenVar>("z", mine));

  TFlowBase* flow2 = steel_;
  const TPlanSequenceFrom100 plan_ids;
  TPlan2* cut = model_->ExtractSubPlan(steel_maker_, nullptr, flow2);
  ASSERT_NE(cut, nullptr);
  ASSERT_EQ(cut->GetProcessInstanceCount(), 3);
  TBasicProcessInstance* cut_recycling = nullptr;
  TBasicProcessInstance* cut_mine = nullptr;
  for (int i = 0; i < cut->GetProcessInstanceCount(); ++i) {
    TBasicProcessInstance* kept = cut->GetProcessInstance(i);
    if (kept->GetReferencedObject() == recycler) cut_recycling = kept;
    if (kept->GetReferencedObject() == ore) cut_mine = kept;
  }
  ASSERT_NE(cut_recycling, nullptr);
  ASSERT_NE(cut_mine, nullptr);

  EXPECT_EQ(formula_of(cut->GetParameters(), "outside"), nullptr);
  EXPECT_EQ(formula_of(cut_recycling->GetParameters(), "r"), nullptr);
  TKuvoToken* inside = formula_of(cut->GetParameters(), "inside");
  TKuvoToken* k_in_cut = formula_of(cut_recycling->GetParameters(), "k");
  ASSERT_NE(inside, nullptr);
  ASSERT_NE(k_in_cut, nullptr);
  EXPECT_TRUE(inside->DependsOnObject(cut_mine));
  EXPECT_TRUE(k_in_cut->DependsOnObject(cut_mine));
  for (int i = 0; i < plan_->GetProcessInstanceCount(); ++i) {
    EXPECT_FALSE(inside->DependsOnObject(plan_->GetProcessInstance(i))) << i;
    EXPECT_FALSE(k_in_cut->DependsOnObject(plan_->GetProcessInstance(i))) << i;
  }
  // The source plan keeps all of its formulas.
  EXPECT_NE(formula_of(plan_->GetParameters(), "outside"), nullptr);
  EXPECT_NE(r->GetFormula(), nullptr);
}

}  // namespace
}  // namespace pm_derived_parts_test
}  // namespace kuvo::test
