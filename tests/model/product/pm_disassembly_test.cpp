// Derived disassembly: numbering parts and connections, disassembly
// indexes, costs, the end-of-life walk of a disassembly plan and the costs
// it hands to the plan's balance.

#include <stdexcept>

#include "foundation/guid.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_parser.h"
#include "model/params/object_parameter.h"
#include "model/plans/disassembly_link.h"
#include "model/plans/flow_instance.h"
#include "model/plans/plan.h"
#include "model/cache/object_cache.h"
#include "model/plans/register_plan_classes.h"
#include "model/processes/exchange.h"
#include "model/processes/dfs_helpers.h"
#include "model/processes/exchange_list.h"
#include "model/product/pm_items.h"
#include "model/product/pm_module_chain.h"
#include "model/product/product_fixture.h"

namespace kuvo::test {
namespace pm_disassembly_test {
namespace {

class DisassemblyTest : public ProductCacheTest {
 protected:
  void SetUp() override {
    ProductCacheTest::SetUp();
    RegisterPlanClasses();
    model_ = NewModel();
    tree_ = &model_->GetPartTree();
    root_ = tree_->GetRootPart(0);
    root_->SetName("Bike");
  }

  TPMPart* AddPart(TPMPart* parent, const std::string& name, const std::string& groups = {}) {
    TPMPart* part = TPMPart::CreateNamed(model_->NextPartId(), parent, name);
    if (!groups.empty()) part->SetDismantlingGroups(groups);
    return part;
  }
  TPMConnection* Connect(TPMPart* a, TPMPart* b, double minutes) {
    TPMConnection* connection = tree_->NewConnection(model_->NextPartId());
    connection->SetWorkingTime(minutes);
    connection->AddPart(a);
    connection->AddPart(b);
    return connection;
  }
  TPlan2* AddRealPlan(int32_t id, const std::string& name) {
    auto plan = std::make_unique<TPlan2>();
    plan->SetId(id);
    plan->SetTypeId(200000);
    plan->SetName(name);
    return Insert(std::move(plan));
  }
  TBasicProcessInstance* AddPlaceholder(TPlan2& plan, uint8_t type) {
    TBasicProcessInstance* instance = plan.NewProcessInstance(nullptr);
    instance->SetEndOfLifeType(type);
    return instance;
  }

  std::unique_ptr<TProductModel> model_;
  TPMTree* tree_ = nullptr;
  TPMPart* root_ = nullptr;
};

TEST_F(DisassemblyTest, NumbersSelectedGroupsConnectionBeforePartSubPartsUnnumbered) {
  TPMPart* frame = AddPart(root_, "Frame", "g");
  TPMPart* tube = AddPart(frame, "Tube");
  TPMPart* fork = AddPart(frame, "Fork");
  TPMPart* gears = AddPart(root_, "Gears");
  TPMPart* chain = AddPart(gears, "Chain", "g");
  TPMConnection* screws = Connect(frame, gears, 10);
  model_->UpdateDisassembly();

  EXPECT_EQ(model_->NumberPartsFrom(root_, "g", 1), 3);
  EXPECT_EQ(screws->GetDisassemblingStep(), 1);
  EXPECT_EQ(frame->GetDisassemblingStep(), 2);
  EXPECT_EQ(tube->GetDisassemblingStep(), 0);
  EXPECT_EQ(fork->GetDisassemblingStep(), 0);
  // Not selected, but its own children are.
  EXPECT_EQ(gears->GetDisassemblingStep(), 0);
  EXPECT_EQ(chain->GetDisassemblingStep(), 3);
  EXPECT_EQ(model_->GetLastDisassemblyStep(), 3);

  // Indexes: each released part leaves at its own step; its sub-parts go
  // with it.
  int32_t counter = 3;
  root_->AssignDisassemblyIndex(true, 1, counter);
  EXPECT_EQ(counter, 3);
  EXPECT_EQ(frame->GetDisassemblyIndex(), 2);
  EXPECT_EQ(chain->GetDisassemblyIndex(), 3);
  EXPECT_EQ(tube->GetDisassemblyIndex(), 0);
  EXPECT_EQ(gears->GetDisassemblyIndex(), 0);
}

TEST_F(DisassemblyTest, PartWaitsForItsPrecedenceUnlessIgnored) {
  TPMPart* cover = AddPart(root_, "Cover");
  TPMPart* frame = AddPart(root_, "Frame", "g");
  TPMprecedence* order = tree_->NewPrecedence(model_->NextPartId());
  order->AddPart(cover);
  order->AddPart(frame);
  model_->UpdateDisassembly();
  EXPECT_EQ(model_->NumberPartsFrom(nullptr, "g", 1), 2);
  EXPECT_EQ(cover->GetDisassemblingStep(), 1);
  EXPECT_TRUE(cover->GetPrecedenceIncluded());
  EXPECT_EQ(frame->GetDisassemblingStep(), 2);
  EXPECT_FALSE(frame->GetPrecedenceIncluded());

  model_->SetIgnorePrecedences(true);
  model_->UpdateDisassembly();
  EXPECT_EQ(model_->NumberPartsFrom(nullptr, "g", 1), 1);
  EXPECT_EQ(cover->GetDisassemblingStep(), 0);
  EXPECT_EQ(frame->GetDisassemblingStep(), 1);
}

TEST_F(DisassemblyTest, NumberingNothingReturnsMinusOneAndKeepsLastStep) {
  AddPart(root_, "Frame", "g");
  model_->UpdateDisassembly();
  model_->SetLastDisassemblyStep(4);
  EXPECT_EQ(model_->NumberPartsFrom(root_, "", 5), -1);
  EXPECT_EQ(model_->NumberPartsFrom(root_, "other", 5), -1);
  EXPECT_EQ(model_->GetLastDisassemblyStep(), 4);
}

TEST_F(DisassemblyTest, CostsOfStepRanges) {
  TPMPart* frame = AddPart(root_, "Frame");
  TPMPart* gears = AddPart(root_, "Gears");
  TPMPart* seat = AddPart(root_, "Seat");
  model_->UpdateDisassembly();
  Connect(frame, gears, 10)->SetDisassemblingStep(1);
  Connect(gears, seat, 6)->SetDisassemblingStep(2);
  model_->SetDisassemblyState(2);
  EXPECT_NEAR(model_->GetDisassemblyCosts(1, 2), 2.0, 1e-12);
  EXPECT_NEAR(model_->GetDisassemblyCosts(1, 1), 1.25, 1e-12);

  // An empty range neither costs nor updates.
  model_->SetDisassemblyState(1);
  EXPECT_EQ(model_->GetDisassemblyCosts(3, 2), 0.0);
  EXPECT_FALSE(model_->IsDisassemblyCurrent());
  // Without disassembly plan an update clears every number.
  EXPECT_EQ(model_->GetDisassemblyCosts(1, 2), 0.0);
  EXPECT_TRUE(model_->IsDisassemblyCurrent());
}

TEST_F(DisassemblyTest, PartsBehindFlows) {
  TPMPart* frame = AddPart(root_, "Frame");
  frame->SetRelatedFlow(steel_);
  TPMPart* fork = AddPart(root_, "Fork");
  fork->SetRelatedFlow(steel_);
  model_->UpdateDisassembly();
  frame->SetDisassemblyIndex(2);
  fork->SetDisassemblyIndex(4);
  auto* product = dynamic_cast<TFlowBase*>(cache_.GetObjectById(kProductFlowId, 4));
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(model_->FindPartsByFlow(product, 5, 1), std::vector<TPMPart*>{root_});
  EXPECT_EQ(model_->FindPartsByFlow(steel_, 1, 3), std::vector<TPMPart*>{frame});
  EXPECT_EQ(model_->FindPartsByFlow(steel_, 1, 4), (std::vector<TPMPart*>{frame, fork}));
  EXPECT_EQ(model_->GetFlowsInIndexRange(1, 4), std::vector<TFlowBase*>{steel_});
  EXPECT_TRUE(model_->GetFlowsInIndexRange(0, 4).empty());
}

TEST_F(DisassemblyTest, AssistantScansEverySubPlanOnce) {
  TPlan2* top = AddRealPlan(30, "Top");
  TPlan2* left = AddRealPlan(31, "Left");
  TPlan2* right = AddRealPlan(32, "Right");
  TPlan2* shared = AddRealPlan(33, "Shared");
  AddPlaceholder(*shared, kEndOfLifeRest);
  top->NewProcessInstance(left);
  top->NewProcessInstance(right);
  left->NewProcessInstance(shared);
  right->NewProcessInstance(shared);
  TDisassemblingAssistant assistant(top);
  for (TPlan2* plan : {top, left, right, shared}) EXPECT_TRUE(assistant.ContainsEndOfLife(plan)) << plan->GetName();
  EXPECT_EQ(assistant.GetScannedPlanCount(), 4);

  // Plans that hold each other end their scan.
  TPlan2* c = AddRealPlan(34, "C");
  TPlan2* d = AddRealPlan(35, "D");
  c->NewProcessInstance(d);
  d->NewProcessInstance(c);
  TDisassemblingAssistant cycle(c);
  EXPECT_FALSE(cycle.ContainsEndOfLife(c));
  EXPECT_FALSE(cycle.ContainsEndOfLife(d));
  EXPECT_EQ(cycle.GetScannedPlanCount(), 2);
}

// Product placeholder -> disassembling placeholder (group "g"): the frame
// and the connection that holds it are released at steps 2 and 1, and the
// connection's cost enters the disassembling placeholder's inputs.
TEST_F(DisassemblyTest, WalkNumbersFromThePlanAndCostsReachTheBalance) {
  TFlow* bike = AddFlow(60, "Bike", mass_);
  TFlow* cost = AddFlow(61, "Disassembly costs", mass_, StrToGuid(kDisassemblyCostFlowGuid));
  ASSERT_EQ(GetDisassemblyCostFlow(), cost);
  root_->SetRelatedFlow(bike);
  TPMPart* frame = AddPart(root_, "Frame", "g");
  frame->SetRelatedFlow(steel_);
  frame->NewMaterial(steel_, 2.5);
  TPMPart* gears = AddPart(root_, "Gears");
  gears->NewMaterial(aluminium_, 1.0);
  Connect(frame, gears, 10);

  TPlan2* plan = AddRealPlan(40, "Dismantling");
  auto* product = dynamic_cast<TFlowBase*>(cache_.GetObjectById(kProductFlowId, 4));
  TBasicProcessInstance* start = AddPlaceholder(*plan, kEndOfLifeProduct);
  TBasicProcessInstance* dismantle = AddPlaceholder(*plan, kEndOfLifeDisassembling);
  dismantle->SetDisassemblingGroups("g");
  dismantle->SetAllDisassembledAsOutputs(true);
  TFlowInstance* carried = plan->NewFlowInstance(product, start, dismantle);
  model_->SetDisassemblingPlan(plan);

  model_->UpdateDisassembly();
  EXPECT_TRUE(model_->IsDisassemblyCurrent());
  EXPECT_EQ(CurrentDisassemblingAssistant(), nullptr);
  EXPECT_EQ(start->GetLinkedPart(), root_);
  EXPECT_EQ(carried->GetFlow(), bike);
  EXPECT_EQ(dismantle->GetLinkedPart(), root_);
  EXPECT_EQ(dismantle->GetDisassemblyStart(), 1);
  EXPECT_EQ(dismantle->GetDisassemblyIndex(), 2);
  EXPECT_EQ(frame->GetDisassemblingStep(), 2);
  EXPECT_EQ(frame->GetDisassemblyIndex(), 2);
  EXPECT_EQ(gears->GetDisassemblingStep(), 0);
  EXPECT_NEAR(model_->GetDisassemblyCosts(1, 2), 1.25, 1e-12);

  TKuvoIOs* ios = dismantle->GetIOCache();
  ASSERT_NE(ios, nullptr);
  const int at = ios->GetInputs().IndexOfFlowID(cost->GetId(), TIOType(0));
  ASSERT_GE(at, 0);
  EXPECT_NEAR(ios->GetInputs().GetItem(at)->GetAmount(), 1.25, 1e-12);
  // The released frame leaves as its own flow with its steel.
  const int out = ios->GetOutputs().IndexOfFlowID(steel_->GetId(), TIOType(0));
  ASSERT_GE(out, 0);
  EXPECT_NEAR(ios->GetOutputs().GetItem(out)->GetAmount(), 2.5, 1e-12);

  std::unique_ptr<TIOList> balance = plan->BuildBalanceIOList(true, TIOType(0));
  const int in_balance = balance->IndexOfFlowID(cost->GetId(), TIOType(0));
  ASSERT_GE(in_balance, 0);
  EXPECT_NEAR(balance->GetItem(in_balance)->GetAmount(), 1.25 * dismantle->GetScale(), 1e-12);
  EXPECT_NE(dismantle->GetScale(), 0.0);
  balance->ClearList(true);

  // A part that goes away leaves no instance linked to it.
  model_->SetDisassemblyRoot(frame);
  model_->UpdateDisassembly();
  EXPECT_EQ(start->GetLinkedPart(), frame);
  delete frame;
  EXPECT_EQ(start->GetLinkedPart(), nullptr);
  EXPECT_EQ(model_->GetDisassemblyRoot(), root_);
}

// The released frame travels on along the steel flow to a rest
// placeholder; when the dismantler takes nothing apart any more, the next
// update unlinks it again and the dismantler lists no part outputs.
TEST_F(DisassemblyTest, PartsPassDownstreamAndAreTakenBackOnTheNextUpdate) {
  TFlow* bike = AddFlow(60, "Bike", mass_);
  root_->SetRelatedFlow(bike);
  TPMPart* frame = AddPart(root_, "Frame", "g");
  frame->SetRelatedFlow(steel_);
  frame->NewMaterial(steel_, 2.5);

  TPlan2* plan = AddRealPlan(40, "Dismantling");
  auto* product = dynamic_cast<TFlowBase*>(cache_.GetObjectById(kProductFlowId, 4));
  TBasicProcessInstance* start = AddPlaceholder(*plan, kEndOfLifeProduct);
  TBasicProcessInstance* dismantle = AddPlaceholder(*plan, kEndOfLifeDisassembling);
  dismantle->SetDisassemblingGroups("g");
  TBasicProcessInstance* rest = AddPlaceholder(*plan, kEndOfLifeRest);
  TBasicProcessInstance* ordinary = plan->NewProcessInstance(smelter_);
  plan->NewFlowInstance(product, start, dismantle);
  TFlowInstance* released = plan->NewFlowInstance(steel_, dismantle, rest);
  model_->SetDisassemblingPlan(plan);

  model_->UpdateDisassembly();
  EXPECT_EQ(frame->GetDisassemblingStep(), 1);
  EXPECT_EQ(rest->GetLinkedPart(), frame);
  EXPECT_EQ(rest->GetDisassemblyStart(), 2);
  EXPECT_EQ(released->GetFlow(), steel_);
  EXPECT_EQ(ordinary->GetLinkedPart(), nullptr);
  EXPECT_EQ(ordinary->GetDisassemblyStart(), 0);

  dismantle->SetDisassemblingGroups("");
  model_->SetDisassemblyState(1);
  model_->UpdateDisassembly();
  EXPECT_EQ(frame->GetDisassemblingStep(), 0);
  EXPECT_EQ(rest->GetLinkedPart(), nullptr);
  EXPECT_LT(dismantle->GetDisassemblyIndex(), 0);
  TKuvoIOs* ios = dismantle->GetIOCache();
  ASSERT_NE(ios, nullptr);
  // The arrow's flow stays listed, with no part behind it.
  const int out = ios->GetOutputs().IndexOfFlowID(steel_->GetId(), TIOType(0));
  ASSERT_GE(out, 0);
  EXPECT_EQ(ios->GetOutputs().GetItem(out)->GetAmount(), 0.0);

  // An edit outdates the model: recalculating from a linked instance
  // brings the disassembly up to date again.
  frame->SetNumber(2);
  model_->SetDisassemblyState(1);
  start->RecalculateOwner();
  EXPECT_TRUE(model_->IsDisassemblyCurrent());

  // Outside an update nothing takes a step.
  ordinary->SetDisassemblyStart(5);
  dismantle->SetDisassemblyStart(5);
  EXPECT_EQ(ordinary->GetDisassemblyStart(), 0);
  EXPECT_EQ(dismantle->GetDisassemblyStart(), 1);
}

// What the parts hold travels with them: the carbon of the frame's steel is
// what its module, a furnace, puts into a kg of steel (a parameter the
// material's link overrides). The product placeholder states it for the
// whole bike, the dismantler for the frame it releases, and the recycler
// (dynamic flow type 2) passes what comes in on to its scrap. A new link
// value reaches the scrap once the model is recalculated.
TEST_F(DisassemblyTest, LinkedPlaceholdersHandOnWhatTheirPartsHold) {
  TQuantity* carbon = AddQuantity(7, "Carbon", kg_);
  carbon->SetContinuous(true);
  TFlow* bike = AddFlow(60, "Bike", mass_);
  TFlow* scrap = AddFlow(62, "Scrap", mass_);
  Convert(bike, carbon, 0.0, true);
  Convert(steel_, carbon, 0.01, true);
  Convert(scrap, carbon, 0.0, true);
  TProcess* furnace = AddProcess(30, "Furnace", {{steel_, 1.0}});
  AddParameter(*furnace, "carbon", 0.04);
  {
    TEvaluationContextGuard guard(furnace);
    auto spec = std::make_unique<TDFSpec>(steel_, carbon, 0.0);
    TKuvoTokenPtr formula;
    ASSERT_EQ(ParseInfixFormula("carbon", formula), 0);
    spec->SetFormula(std::move(formula));
    furnace->AddDFSpec(std::move(spec));
  }
  furnace->EvaluateParameters();
  TProcess* recycler = AddProcess(31, "Recycler", {{scrap, 1.0}}, {{steel_, 1.0}});
  recycler->SetDynamicFlowType(2);

  root_->SetRelatedFlow(bike);
  TPMPart* frame = AddPart(root_, "Frame", "g");
  frame->SetRelatedFlow(steel_);
  TPMModuleLink* link =
      frame->NewMaterial(steel_, 2.5)->GetModuleChain().AddLink(std::make_unique<TPMModuleLink>(furnace));
  link->SetFlow(kLinkOutput, steel_);

  TPlan2* plan = AddRealPlan(40, "Dismantling");
  auto* product = dynamic_cast<TFlowBase*>(cache_.GetObjectById(kProductFlowId, 4));
  TBasicProcessInstance* start = AddPlaceholder(*plan, kEndOfLifeProduct);
  TBasicProcessInstance* dismantle = AddPlaceholder(*plan, kEndOfLifeDisassembling);
  dismantle->SetDisassemblingGroups("g");
  TBasicProcessInstance* recycle = plan->NewProcessInstance(recycler);
  recycle->SetScale(2.5);
  recycle->SetFixed(true);
  plan->NewFlowInstance(product, start, dismantle);
  plan->NewFlowInstance(steel_, dismantle, recycle);
  model_->SetDisassemblingPlan(plan);

  auto factor = [&](TFlow* flow, TKuvoRootObject* context, int32_t mode) {
    bool mixed = false;
    return flow->GetConversionFactor(carbon, nullptr, mixed, context, mode, nullptr);
  };
  auto scrap_carbon = [&] {
    bool failure = false;
    const double total = recycle->GetFlowTotal(scrap, carbon, nullptr, kTotalOutputs, false, failure);
    EXPECT_FALSE(failure);
    return total;
  };
  model_->UpdateDisassembly();
  ASSERT_EQ(dismantle->GetLinkedPart(), root_);
  ASSERT_EQ(recycle->GetLinkedPart(), frame);
  // Per kg of bike, going out and coming in (2.5 kg enter): 2.5 kg steel
  // at 0.04 kg carbon per kg, not the steel's stored 0.01.
  EXPECT_NEAR(factor(bike, start, 0), 0.04, 1e-12);
  EXPECT_NEAR(factor(bike, start, 1), 0.04, 1e-12);
  const TDFSpecList* specs = start->GetVariableFlowSpecs();
  ASSERT_NE(specs, nullptr);
  const int at = IndexOfDFSpec(specs, bike, carbon);
  ASSERT_GE(at, 0);
  EXPECT_NEAR(specs->Get(at)->GetValue(), 0.1, 1e-12);
  ASSERT_NE(specs->Get(at)->GetFormula(), nullptr);
  EXPECT_NEAR(specs->Get(at)->GetFormula()->Evaluate(), 0.1, 1e-12);
  // The released frame's steel, and the recycler's scrap made of it.
  EXPECT_NEAR(factor(steel_, dismantle, 1), 0.04, 1e-12);
  EXPECT_NEAR(factor(steel_, recycle, 0), 0.04, 1e-12);
  EXPECT_NEAR(scrap_carbon(), 0.1, 1e-12);

  // A scenario doubles the link's carbon: the chain takes a copy of the
  // furnace with it, and the next update hands it on.
  TObjectParameter* value = link->GetParameter("carbon");
  ASSERT_NE(value, nullptr);
  value->SetValue(0.08);
  value->SetEvaluationState(1);
  model_->RecalculateParameters();
  model_->ClearPartCaches();
  model_->InvalidateResults(true);
  model_->UpdateDisassembly();
  EXPECT_NEAR(factor(bike, start, 1), 0.08, 1e-12);
  EXPECT_NEAR(factor(steel_, recycle, 0), 0.08, 1e-12);
  EXPECT_NEAR(scrap_carbon(), 0.2, 1e-12);
}

// End of life in a sub-plan: the dismantler inside releases the frame and
// the gears; the gears leave the sub-plan straight from the dismantler, the
// frame's steel first passes a sorting process. Out of the sub-plan
// instance only the gears travel on; the steel the sorting gives off
// carries no part, although it is the frame's flow.
TEST_F(DisassemblyTest, SubPlanPassesOnOnlyWhatItsPlaceholdersHandOut) {
  TFlow* bike = AddFlow(60, "Bike", mass_);
  root_->SetRelatedFlow(bike);
  TPMPart* frame = AddPart(root_, "Frame", "g");
  frame->SetRelatedFlow(steel_);
  frame->NewMaterial(steel_, 2.5);
  TPMPart* gears = AddPart(root_, "Gears", "g");
  gears->SetRelatedFlow(aluminium_);
  gears->NewMaterial(aluminium_, 1.0);
  TProcess* sorting = AddProcess(32, "Sorting", {{steel_, 1.0}}, {{steel_, 1.0}});
  auto* product = dynamic_cast<TFlowBase*>(cache_.GetObjectById(kProductFlowId, 4));

  TPlan2* inner = AddRealPlan(41, "Dismantling");
  TBasicProcessInstance* enter = AddPlaceholder(*inner, kEndOfLifeProduct);
  TBasicProcessInstance* dismantle = AddPlaceholder(*inner, kEndOfLifeDisassembling);
  dismantle->SetDisassemblingGroups("g");
  dismantle->SetAllDisassembledAsOutputs(true);
  TBasicProcessInstance* sort = inner->NewProcessInstance(sorting);
  inner->NewFlowInstance(product, enter, dismantle);
  inner->NewFlowInstance(steel_, dismantle, sort);

  TPlan2* outer = AddRealPlan(40, "End of life");
  TBasicProcessInstance* start = AddPlaceholder(*outer, kEndOfLifeProduct);
  TBasicProcessInstance* sub = outer->NewProcessInstance(inner);
  TBasicProcessInstance* gears_rest = AddPlaceholder(*outer, kEndOfLifeRest);
  TBasicProcessInstance* steel_rest = AddPlaceholder(*outer, kEndOfLifeRest);
  outer->NewFlowInstance(product, start, sub);
  TFlowInstance* gears_out = outer->NewFlowInstance(aluminium_, sub, gears_rest);
  TFlowInstance* steel_out = outer->NewFlowInstance(steel_, sub, steel_rest);
  model_->SetDisassemblingPlan(outer);

  model_->UpdateDisassembly();
  ASSERT_EQ(sub->GetLinkedPart(), root_);
  ASSERT_EQ(dismantle->GetLinkedPart(), root_);
  EXPECT_TRUE(inner->IsOpenOutputAtPlaceholder(aluminium_));
  EXPECT_FALSE(inner->IsOpenOutputAtPlaceholder(steel_));
  EXPECT_EQ(gears_rest->GetLinkedPart(), gears);
  EXPECT_GT(gears_rest->GetDisassemblyStart(), 0);
  EXPECT_EQ(gears_out->GetFlow(), aluminium_);
  EXPECT_EQ(steel_rest->GetLinkedPart(), nullptr);
  EXPECT_EQ(steel_rest->GetDisassemblyStart(), 0);
  EXPECT_EQ(steel_out->GetFlow(), steel_);
}

class ThrowingPlan : public TPlan2 {
 public:
  void EvaluateParameters() override { throw std::runtime_error("walk failed"); }
};

TEST_F(DisassemblyTest, FailedWalkResetsFlagAndAssistant) {
  auto owned = std::make_unique<ThrowingPlan>();
  owned->SetId(41);
  owned->SetTypeId(200000);
  TPlan2* plan = Insert(std::move(owned));
  AddPlaceholder(*plan, kEndOfLifeProduct);
  model_->SetDisassemblingPlan(plan);
  EXPECT_THROW(model_->UpdateDisassembly(), std::runtime_error);
  EXPECT_FALSE(model_->IsUpdatingDisassembly());
  EXPECT_EQ(CurrentDisassemblingAssistant(), nullptr);
  EXPECT_FALSE(model_->IsDisassemblyCurrent());
  // A later update runs again rather than returning at once.
  EXPECT_THROW(model_->UpdateDisassembly(), std::runtime_error);
  model_->SetDisassemblingPlan(nullptr);
  model_->UpdateDisassembly();
  EXPECT_TRUE(model_->IsDisassemblyCurrent());
}

}  // namespace
}  // namespace pm_disassembly_test
}  // namespace kuvo::test
