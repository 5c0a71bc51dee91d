// Mapped lubricants on a plan built by code: which mapping a part's site and
// nation find, and the supplying boxes added to a plan control that is never
// shown.

#include "model/params/object_parameter.h"
#include "model/plans/flow_instance.h"
#include "model/plans/plan.h"
#include "model/plans/register_plan_classes.h"
#include "model/product/pm_lubricant_supply.h"
#include "model/processes/exchange.h"
#include "model/processes/exchange_list.h"
#include "model/product/pm_module_plans.h"
#include "model/product/product_fixture.h"
#include "ui/plan/flow_arrow.h"
#include "ui/plan/plan_control.h"
#include "ui/plan/process_box.h"

namespace kuvo::test {
namespace pm_lubricant_supply_test {
namespace {

class LubricantSupplyTest : public ProductCacheTest {
 protected:
  void SetUp() override {
    ProductCacheTest::SetUp();
    RegisterPlanClasses();
    model_ = NewModel();
    part_ = model_->GetPartTree().GetRootPart(0);
    control_.LoadPlan(std::make_unique<TPlan2>(), false);
  }
  TPMModuleLink* Map(TFlow* flow, const std::string& location, TProcess* module) {
    auto link = std::make_unique<TPMModuleLink>(module);
    if (module != nullptr) link->SetFlow(kLinkOutput, flow);
    TPMModuleLink* raw = link.get();
    model_->GetLubricantMappings().SetMapping(flow, location, std::move(link));
    return raw;
  }

  std::unique_ptr<TProductModel> model_;
  TPMPart* part_ = nullptr;
  TPlan control_;
};

TEST_F(LubricantSupplyTest, SiteThenNationThenEmptyLocation) {
  TPMModuleLink* fallback = Map(oil_, "", refinery_);
  TPMModuleLink* german = Map(oil_, "DE", refinery_);
  TPMModuleLink* plant = Map(oil_, "Plant 7", refinery_);
  struct TCase {
    const char* site;
    const char* nation;
    TPMModuleLink* expected;
  } cases[] = {{"plant 7", "DE", plant}, {"Plant 9", "de", german}, {"", "FR", fallback}, {"", "", fallback}};
  for (const TCase& c : cases)
    EXPECT_EQ(model_->FindLubricantModuleLink(oil_, c.site, c.nation), c.expected) << c.site << "/" << c.nation;
  EXPECT_EQ(model_->FindLubricantModuleLink(steel_, "Plant 7", "DE"), nullptr);

  // A mapping without link is found, not passed over.
  model_->GetLubricantMappings().SetMapping(oil_, "FR", nullptr);
  EXPECT_EQ(model_->FindLubricantModuleLink(oil_, "", "FR"), nullptr);

  TProcess* machine = AddProcess(40, "Machine", {{steel_, 1.0}}, {{oil_, 0.2}, {steel_, 2.0}});
  EXPECT_TRUE(model_->HasLubricantSupply(machine, steel_, "", "DE"));
  EXPECT_FALSE(model_->HasLubricantSupply(machine, oil_, "", "DE"));
}

TEST_F(LubricantSupplyTest, BoxesThatNeedTheSameFlowShareOneSupplier) {
  Map(oil_, "", refinery_);
  part_->SetNation("FR");
  TProcess* lathe = AddProcess(40, "Lathe", {{steel_, 1.0}}, {{oil_, 0.2}});
  TProcess* drill = AddProcess(41, "Drill", {{steel_, 1.0}}, {{oil_, 0.5}, {steel_, 1.0}});
  TProzessInstanz* first = control_.AddProcessBox(lathe, 400, 100);
  TProzessInstanz* second = control_.AddProcessBox(drill, 600, 100);

  // Steel into the drill is the chain's own flow and is left open.
  AddLubricantSupply(*model_, control_, *part_, second, steel_);

  TPlan2* plan = control_.BasicP();
  ASSERT_EQ(plan->GetProcessInstanceCount(), 3);
  TBasicProcessInstance* supplier = plan->GetProcessInstance(2);
  EXPECT_EQ(supplier->GetReferencedObject(), refinery_);
  EXPECT_EQ(supplier->GetLeft(), 25);
  EXPECT_EQ(supplier->GetTop(), 220);
  ASSERT_EQ(control_.Arrows.size(), 1u);
  TFlowInstance* oil = control_.Arrows[0]->FlowInstance();
  EXPECT_EQ(oil->GetFlow(), oil_);
  EXPECT_EQ(oil->GetColor(), kLubricantSupplyColor);
  EXPECT_TRUE(oil->IsConnected(supplier, false));
  EXPECT_TRUE(oil->IsConnected(first->BasicPI(), true));
  EXPECT_TRUE(oil->IsConnected(second->BasicPI(), true));
  EXPECT_EQ(FindFlowInstanceBox(control_, first, oil_, true), control_.Arrows[0].get());
  EXPECT_EQ(FindFlowInstanceBox(control_, first, oil_, false), nullptr);
}

TEST_F(LubricantSupplyTest, FourteenthSupplierStartsASecondRow) {
  std::vector<TExchangeSpec> inputs;
  for (int32_t i = 0; i < 14; ++i) {
    TFlow* flow = AddFlow(100 + i, "Lubricant " + std::to_string(i), mass_);
    Map(flow, "", AddProcess(200 + i, "Supplier " + std::to_string(i), {{flow, 1.0}}));
    inputs.push_back({flow, 1.0});
  }
  TProcess* press = AddProcess(40, "Press", {{steel_, 1.0}}, inputs);
  TProzessInstanz* box = control_.AddProcessBox(press, 400, 100);
  AddLubricantSupply(*model_, control_, *part_, box, nullptr);

  TPlan2* plan = control_.BasicP();
  ASSERT_EQ(plan->GetProcessInstanceCount(), 15);
  for (int32_t i = 0; i < 13; ++i) {
    EXPECT_EQ(plan->GetProcessInstance(1 + i)->GetLeft(), 25 + 200 * i) << i;
    EXPECT_EQ(plan->GetProcessInstance(1 + i)->GetTop(), 220) << i;
  }
  EXPECT_EQ(plan->GetProcessInstance(14)->GetLeft(), 25);
  EXPECT_EQ(plan->GetProcessInstance(14)->GetTop(), 340);
}

// A supplier stands for its mapping's link, whose values may change what it
// gives: the refinery's oil follows its parameter "yield", which the link
// doubles. The supplier is never fixed (an input that already has an arrow
// gets none), so the plan's calculation scales it with the link's value.
TEST_F(LubricantSupplyTest, SupplierIsScaledWithItsLinksValues) {
  TProcess* refining = AddProcess(42, "Oil refining", {{oil_, 1.0}});
  TObjectParameter& yield = AddParameter(*refining, "yield", 1.0);
  refining->GetOutputs().GetItem(0)->SetParameter(&yield);
  TPMModuleLink* link = Map(oil_, "", refining);
  link->GetParameter("yield")->SetValue(2.0);
  TProcess* lathe = AddProcess(40, "Lathe", {{steel_, 1.0}}, {{oil_, 0.2}, {aluminium_, 1.0}});
  TProcess* press = AddProcess(41, "Press", {{aluminium_, 1.0}}, {{oil_, 0.4}});
  TProzessInstanz* box = AddChainInstance(425, 100, control_, lathe, nullptr, steel_, steel_, 1.0);
  AddChainInstance(225, 100, control_, press, box, aluminium_, aluminium_, 1.0);

  AddLubricantSupply(*model_, control_, *part_, box, nullptr);
  TPlan2* plan = control_.BasicP();
  ASSERT_EQ(plan->GetProcessInstanceCount(), 3);
  TBasicProcessInstance* supplier = plan->GetProcessInstance(2);
  ASSERT_EQ(supplier->GetReferencedObject(), refining);
  EXPECT_FALSE(supplier->IsFixed());
  plan->EvaluateParameters();
  plan->Calculate();
  // Lathe and press take 0.2 + 0.4 oil; the refinery gives 2 per run.
  EXPECT_NEAR(supplier->GetScale(), 0.3, 1e-12);
  EXPECT_NEAR(supplier->GetScaledAmount(oil_, false), 0.6, 1e-12);
}

// A chain built from its last link backwards: boxes in one row, joined by
// arrows of the consumed flows, the last one scaled to deliver the amount;
// a module that delivers another flow than the next one consumes records
// the replacement.
TEST_F(LubricantSupplyTest, ChainInstancesJoinedFromTheLastLinkBackwards) {
  TProcess* cutter = AddProcess(40, "Cutting", {{aluminium_, 2.0}}, {{aluminium_, 2.2}});
  TProzessInstanz* last = AddChainInstance(625, 100, control_, cutter, nullptr, aluminium_, aluminium_, 1.0);
  TProzessInstanz* middle = AddChainInstance(425, 100, control_, transport_, last, steel_, aluminium_, 1.0);
  TProzessInstanz* first = AddChainInstance(225, 100, control_, smelter_, middle, steel_, steel_, 1.0);
  EXPECT_EQ(AddChainInstance(25, 100, control_, nullptr, first, steel_, steel_, 1.0), first);

  TPlan2* plan = control_.BasicP();
  ASSERT_EQ(plan->GetProcessInstanceCount(), 3);
  const TProzessInstanz* boxes[] = {last, middle, first};
  const int32_t lefts[] = {625, 425, 225};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(boxes[i]->BasicPI()->GetLeft(), lefts[i]) << i;
    EXPECT_EQ(boxes[i]->BasicPI()->GetTop(), 100) << i;
  }
  EXPECT_TRUE(last->BasicPI()->IsFixed());
  EXPECT_NEAR(last->BasicPI()->GetScale(), 0.5, 1e-12);
  EXPECT_EQ(middle->BasicPI()->ForwardMapFlow(steel_), aluminium_);
  ASSERT_EQ(control_.Arrows.size(), 2u);
  EXPECT_EQ(FindFlowInstanceBox(control_, last, aluminium_, true), control_.Arrows[0].get());
  EXPECT_TRUE(control_.Arrows[0]->FlowInstance()->IsConnected(middle->BasicPI(), false));
  EXPECT_EQ(FindFlowInstanceBox(control_, middle, steel_, true), control_.Arrows[1].get());
  EXPECT_TRUE(control_.Arrows[1]->FlowInstance()->IsConnected(first->BasicPI(), false));
}

}  // namespace
}  // namespace pm_lubricant_supply_test
}  // namespace kuvo::test
