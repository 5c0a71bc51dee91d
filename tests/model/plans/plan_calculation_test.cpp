// The plan's calculation: unknowns, rows, the solution written back,
// broken and undetermined cases, the group filter, and the balance and the
// flow totals the calculation yields.
#include <gtest/gtest.h>

#include <cmath>

#include "model/core/grouping.h"
#include "model/flows/flow.h"
#include "model/params/evaluation_context.h"
#include "model/plans/equation_system.h"
#include "model/plans/plan_services.h"
#include "plan_fixture.h"
#include "support/message_capture.h"

namespace kuvo {
namespace plan_calculation_test {
namespace {

// Services with a group filter the test sets, and a temporary-object cache
// that calculates when asked to.
class TFakePlanServices : public IPlanCalculationServices {
 public:
  TGroupFilter* GetGroupFilter() override { return filter; }
  void SetGroupFilter(TGroupFilter* value) override { filter = value; }
  bool IsTempCacheCalculating() override { return calculating; }
  void NotifyPlanOutdated(TKuvoObject& plan) override { ++notified; }

  TGroupFilter* filter = nullptr;
  bool calculating = false;
  int notified = 0;
};

class PlanCalculationTest : public test::PlanCacheTest {
 protected:
  PlanCalculationTest() {
    product_ = AddFlow(1, "Steel", mass_);
    co2_ = AddFlow(2, "CO2", mass_);
    gw_ = AddQuantity(2, "Global warming", kg_);
    // An indicator of what is given out: totals of both directions keep
    // the sign of outputs less inputs.
    gw_->SetInputOutputType(2);
    Convert(co2_, gw_, 1.0);
    producer_ = AddProcess(1, "Mill");
    AddExchange(*producer_, false, *product_, 4.0);
    AddExchange(*producer_, false, *co2_, 0.5, 0);
    consumer_ = AddProcess(2, "Assembly");
    AddExchange(*consumer_, true, *product_, 1.0);
    plan_ = AddPlan(1, "Chain");
  }

  // The folder's totals of the plan's instances asked one by one, added as
  // the plan adds them.
  double OneByOneTotal(IFolder* flows, int32_t direction) {
    bool failure = false;
    double sum = 0.0;
    for (int i = 0; i < plan_->GetProcessInstanceCount(); ++i)
      sum = AddWithCancellation(
          sum, plan_->GetProcessInstance(i)->GetFlowTotal(flows, gw_, nullptr, direction, false, failure));
    EXPECT_FALSE(failure);
    return sum;
  }

  TFlow* product_ = nullptr;
  TFlow* co2_ = nullptr;
  TQuantity* gw_ = nullptr;
  TProcess* producer_ = nullptr;
  TProcess* consumer_ = nullptr;
  TPlan2* plan_ = nullptr;
  test::TScopedMessageLog log_;
};

TEST_F(PlanCalculationTest, AFixedProducerOfScale2Feeding4KgToA1KgConsumerGivesTheConsumerScale8) {
  TBasicProcessInstance* mill = AddInstance(*plan_, producer_, 2.0, true);
  TBasicProcessInstance* assembly = AddInstance(*plan_, consumer_, 5.0);
  TFlowInstance* link = plan_->NewFlowInstance(product_, mill, assembly);
  plan_->Calculate();
  EXPECT_DOUBLE_EQ(mill->GetScale(), 2.0);
  EXPECT_DOUBLE_EQ(assembly->GetScale(), 8.0);
  EXPECT_FALSE(link->IsBroken());
  EXPECT_DOUBLE_EQ(link->GetAmount(), 8.0);
  EXPECT_DOUBLE_EQ(link->GetStoredSurplus(), 0.0);
}

TEST_F(PlanCalculationTest, WithoutFlowInstancesEveryFreeInstanceKeepsItsScaleAndTheLogSaysSo) {
  TBasicProcessInstance* assembly = AddInstance(*plan_, consumer_, 7.0);
  plan_->Calculate();
  EXPECT_DOUBLE_EQ(assembly->GetScale(), 7.0);
  EXPECT_NE(log_.Text().find("\"Assembly <u-so>\" is not determined and stays 7"), std::string::npos) << log_.Text();
}

TEST_F(PlanCalculationTest, AnUndeterminedInstanceIsReportedWhenTheSwitchIsOn) {
  test::TMessageRecorder messages;
  SetReportUndeterminedUnknowns(true);
  AddInstance(*plan_, consumer_, 7.0);
  plan_->Calculate();
  SetReportUndeterminedUnknowns(false);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0],
            "Equation system not completely specified! - Please fix or connect process instances or remove "
            "allocation.\r\nPlan: Chain\r\nScale of process \"Assembly <u-so>\" is set to 7.");
}

TEST_F(PlanCalculationTest, AContradictingFlowInstanceIsBrokenLeftOutAndItsSurplusLeavesThePlan) {
  test::TMessageRecorder messages;
  SetReportBrokenFlows(true);
  TBasicProcessInstance* mill = AddInstance(*plan_, producer_, 2.5, true);
  AddInstance(*plan_, consumer_, 1.0, true);
  TBasicProcessInstance* assembly = plan_->GetProcessInstance(1);
  TFlowInstance* link = plan_->NewFlowInstance(product_, mill, assembly);
  plan_->Calculate();
  SetReportBrokenFlows(false);
  EXPECT_TRUE(link->IsBroken());
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Equation system not solvable!\r\nPlan: Chain\r\nFlow\"Steel\" is broken.");
  // Production 10, consumption 1: 9 leave the plan as an output, nothing enters.
  EXPECT_DOUBLE_EQ(link->GetStoredSurplus(), 9.0);
  std::unique_ptr<TIOList> outputs = plan_->BuildBalanceIOList(false, TIOType(0));
  const int index = outputs->IndexOf(product_);
  ASSERT_GE(index, 0);
  EXPECT_DOUBLE_EQ((*outputs)[index]->GetAmount(), 9.0);
  outputs->ClearList(true);
  std::unique_ptr<TIOList> inputs = plan_->BuildBalanceIOList(true, TIOType(0));
  EXPECT_LT(inputs->IndexOf(product_), 0);
  inputs->ClearList(true);
  // The next calculation leaves the broken flow instance out: no row, no conflict.
  std::unique_ptr<TEquationSystem> system = plan_->BuildEquationSystem();
  EXPECT_EQ(system->GetEquationCount(), 0);
}

TEST_F(PlanCalculationTest, WhileTheTemporaryCacheCalculatesAContradictionRaises) {
  TFakePlanServices services;
  services.calculating = true;
  TScopedService<IPlanCalculationServices> registered(PlanCalculationServicesSlot(), &services);
  TBasicProcessInstance* mill = AddInstance(*plan_, producer_, 2.5, true);
  TBasicProcessInstance* assembly = AddInstance(*plan_, consumer_, 1.0, true);
  TFlowInstance* link = plan_->NewFlowInstance(product_, mill, assembly);
  EXPECT_THROW(plan_->Calculate(), EBrokenFlowException);
  EXPECT_FALSE(link->IsBroken());
  EXPECT_TRUE(std::isnan(link->GetAmount()));
}

TEST_F(PlanCalculationTest, UnderAGroupFilterCalculateChangesNothing) {
  TFakePlanServices services;
  TGroupFilter filter;
  services.filter = &filter;
  TScopedService<IPlanCalculationServices> registered(PlanCalculationServicesSlot(), &services);
  TBasicProcessInstance* mill = AddInstance(*plan_, producer_, 2.0, true);
  TBasicProcessInstance* assembly = AddInstance(*plan_, consumer_, 5.0);
  plan_->NewFlowInstance(product_, mill, assembly);
  plan_->Calculate();
  EXPECT_DOUBLE_EQ(assembly->GetScale(), 5.0);
  EXPECT_THROW(plan_->StoreFlowInstanceAmounts(), EIllegalUsage);
}

TEST_F(PlanCalculationTest, ABrokenFlowPassedOverWhileABalanceIsPreparedLeavesALogLine) {
  TFakePlanServices services;
  services.calculating = true;
  TScopedService<IPlanCalculationServices> registered(PlanCalculationServicesSlot(), &services);
  TBasicProcessInstance* mill = AddInstance(*plan_, producer_, 2.5, true);
  TBasicProcessInstance* assembly = AddInstance(*plan_, consumer_, 1.0, true);
  plan_->NewFlowInstance(product_, mill, assembly);
  EXPECT_NO_THROW(plan_->PrepareBalanceFlowSpecs());
  EXPECT_NE(log_.Text().find("Plan \"Chain\": a broken flow was passed over"), std::string::npos) << log_.Text();
}

TEST_F(PlanCalculationTest, TheGroupFilterIsBackAfterASubPlanIsEvaluatedAlsoWhenItRaises) {
  // The sub-plan contradicts itself; with its parameter deviating it is
  // evaluated on a copy, without the filter, and the copy's calculation raises.
  AddParameter(*plan_, "k", 1.0);
  TBasicProcessInstance* mill = AddInstance(*plan_, producer_, 2.5, true);
  TBasicProcessInstance* assembly = AddInstance(*plan_, consumer_, 1.0, true);
  plan_->NewFlowInstance(product_, mill, assembly);
  TPlan2* user = AddPlan(2, "User");
  TBasicProcessInstance* sub = AddInstance(*user, plan_);
  sub->SetInstanceParameterValue("k", 2.0);

  TFakePlanServices services;
  TGroupFilter filter;
  services.filter = &filter;
  services.calculating = true;
  TScopedService<IPlanCalculationServices> registered(PlanCalculationServicesSlot(), &services);
  EXPECT_THROW(sub->BuildIOCache(), EBrokenFlowException);
  EXPECT_EQ(services.filter, &filter);
  services.calculating = false;
  sub->BuildIOCache();
  EXPECT_EQ(services.filter, &filter);
  ASSERT_TRUE(sub->HasIOCache());
}

// Under a filter whose groups the sub-plan instance fills, its total is its
// plan's, read through the plan itself: the instance's IO cache is built only
// where a copy evaluated with the instance's parameter values must take the
// plan's place first.
TEST_F(PlanCalculationTest, UnderAFilterASubPlanTotalBuildsTheIOCacheOnlyForAnEvaluatedCopy) {
  struct TCase {
    const char* name;
    bool deviating_parameter;
  };
  for (const TCase& c : {TCase{"plain", false}, TCase{"deviating parameter", true}}) {
    SCOPED_TRACE(c.name);
    TPlan2* chain = AddPlan(10, std::string("Chain ") + c.name);
    if (c.deviating_parameter) AddParameter(*chain, "k", 1.0);
    TBasicProcessInstance* mill = AddInstance(*chain, producer_, 2.0, true);
    TBasicProcessInstance* assembly = AddInstance(*chain, consumer_, 8.0);
    chain->NewFlowInstance(product_, mill, assembly);
    TPlan2* user = AddPlan(20, std::string("User ") + c.name);
    TBasicProcessInstance* sub = AddInstance(*user, chain);
    if (c.deviating_parameter) sub->SetInstanceParameterValue("k", 2.0);
    sub->GetCategories().SetGroup(1, "Own");

    TFakePlanServices services;
    TGroupFilter filter;
    filter.Add(std::make_unique<TKuvoGrouping>())->SetGroup(1, "Own");
    services.filter = &filter;
    TScopedService<IPlanCalculationServices> registered(PlanCalculationServicesSlot(), &services);
    bool failure = false;
    // The mill's 2 · 0.5 kg CO2, 1 kg CO2-equivalent each.
    EXPECT_NEAR(user->GetFlowTotal(co2_, gw_, nullptr, kTotalOutputs, false, failure), 1.0, 1e-12);
    EXPECT_FALSE(failure);
    EXPECT_EQ(sub->HasIOCache(), c.deviating_parameter);
    EXPECT_EQ(sub->GetSubPlan(), chain);
  }
}

TEST_F(PlanCalculationTest, TwoConsumersOfTwoAllocatedOutputsGetTheirOwnAllocationScales) {
  TFlow* slag = AddFlow(3, "Slag", mass_);
  TFlow* power = AddFlow(4, "Power", mass_);
  TProcess* smelter = AddProcess(3, "Smelter");
  AddExchange(*smelter, false, *product_, 2.0);
  AddExchange(*smelter, false, *slag, 1.0);
  AddExchange(*smelter, true, *power, 3.0);
  TProcess* slag_user = AddProcess(4, "Road");
  AddExchange(*slag_user, true, *slag, 1.0);
  TBasicProcessInstance* smelting = AddInstance(*plan_, smelter);
  smelting->SetAllocationQuantity(mass_);
  ASSERT_EQ(smelting->GetFlowReplacementCount(), 2);
  TBasicProcessInstance* assembly = AddInstance(*plan_, consumer_, 4.0, true);
  TBasicProcessInstance* road = AddInstance(*plan_, slag_user, 1.0, true);
  plan_->NewFlowInstance(product_, smelting, assembly);
  plan_->NewFlowInstance(slag, smelting, road);
  plan_->Calculate();
  bool not_found = true;
  // Steel: 4 needed of 2 per unit; slag: 1 needed of 1 per unit.
  EXPECT_DOUBLE_EQ(smelting->GetFlowAllocScale(product_, not_found), 2.0);
  EXPECT_DOUBLE_EQ(smelting->GetFlowAllocScale(slag, not_found), 1.0);
  // The scale is the mass-weighted mean (2·2 + 1·1) / 3.
  EXPECT_NEAR(smelting->GetScale(), 5.0 / 3.0, 1e-12);
  EXPECT_DOUBLE_EQ(smelting->GetScaledAmount(product_, false), 4.0);
  // Inputs are split by the allocation factors: 3 · (2/3 · 2 + 1/3 · 1).
  EXPECT_NEAR(smelting->GetScaledAmount(power, true), 5.0, 1e-12);
  std::unique_ptr<TIOList> inputs = plan_->BuildBalanceIOList(true, TIOType(0));
  ASSERT_EQ(inputs->Count(), 1);
  EXPECT_NEAR((*inputs)[0]->GetAmount(), 5.0, 1e-12);
  inputs->ClearList(true);
}

TEST_F(PlanCalculationTest, AJoinedFlowIsInNeitherDirectionOfTheBalance) {
  TBasicProcessInstance* mill = AddInstance(*plan_, producer_, 2.0, true);
  TBasicProcessInstance* assembly = AddInstance(*plan_, consumer_);
  plan_->NewFlowInstance(product_, mill, assembly);
  plan_->Calculate();
  for (bool is_input : {true, false}) {
    std::unique_ptr<TIOList> balance = plan_->BuildBalanceIOList(is_input, TIOType(0));
    EXPECT_LT(balance->IndexOf(product_), 0);
    if (!is_input) {
      ASSERT_EQ(balance->Count(), 1);
      EXPECT_DOUBLE_EQ((*balance)[0]->GetAmount(), 1.0);  // CO2 0.5 at scale 2
    }
    balance->ClearList(true);
  }
}

// Whether a flow leaves the plan as what a placeholder hands out: the first
// instance that gives it off unconnected decides.
TEST_F(PlanCalculationTest, AnOpenOutputAtAPlaceholderIsDecidedByTheFirstUnconnectedGiver) {
  TBasicProcessInstance* mill = AddInstance(*plan_, producer_);
  EXPECT_FALSE(plan_->IsOpenOutputAtPlaceholder(product_));
  TBasicProcessInstance* rest = plan_->NewProcessInstance(nullptr);
  rest->SetEndOfLifeType(kEndOfLifeRest);
  plan_->NewFlowInstance(product_, mill, rest);
  EXPECT_TRUE(plan_->IsOpenOutputAtPlaceholder(product_));
  EXPECT_FALSE(plan_->IsOpenOutputAtPlaceholder(co2_));  // a plain output of the mill
  AddInstance(*plan_, producer_);  // gives steel off unconnected, but after the placeholder
  EXPECT_TRUE(plan_->IsOpenOutputAtPlaceholder(product_));
  plan_->NewFlowInstance(product_, rest, AddInstance(*plan_, consumer_));
  rest->ClearIOCache();
  EXPECT_FALSE(plan_->IsOpenOutputAtPlaceholder(product_));
}

// Gross outputs t1 and inputs t2 of one flow; the net output total.
struct TNetCase {
  double outputs;
  double inputs;
  double expected;
};

class PlanNetTotalTest : public PlanCalculationTest, public ::testing::WithParamInterface<TNetCase> {};

TEST_P(PlanNetTotalTest, NetOutputTotals) {
  const TNetCase c = GetParam();
  TProcess* source = AddProcess(5, "Source");
  AddExchange(*source, false, *co2_, c.outputs, 0);
  TProcess* sink = AddProcess(6, "Sink");
  AddExchange(*sink, true, *co2_, c.inputs, 0);
  AddInstance(*plan_, source, 1.0, true);
  AddInstance(*plan_, sink, 1.0, true);
  bool failure = false;
  EXPECT_NEAR(plan_->GetFlowTotal(co2_, gw_, nullptr, kTotalOutputs, true, failure), c.expected, 1e-12);
  EXPECT_FALSE(failure);
  // Direction 2 ignores the net flag: outputs less inputs, instance by instance.
  EXPECT_NEAR(plan_->GetFlowTotal(co2_, gw_, nullptr, kTotalBoth, false, failure), c.outputs - c.inputs, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanNetTotalTest,
                         ::testing::Values(TNetCase{10, 4, 6}, TNetCase{4, 10, 0}, TNetCase{-2, 3, 0},
                                           TNetCase{2, -3, 5}));

TEST_F(PlanCalculationTest, AnInstanceTotalNetOfItsOtherDirection) {
  TProcess* both = AddProcess(5, "Both");
  AddExchange(*both, false, *co2_, 10.0, 0);
  AddExchange(*both, true, *co2_, 4.0, 0);
  TBasicProcessInstance* instance = AddInstance(*plan_, both, 1.0, true);
  bool failure = false;
  EXPECT_DOUBLE_EQ(instance->GetFlowTotal(co2_, gw_, nullptr, kTotalOutputs, true, failure), 6.0);
  EXPECT_DOUBLE_EQ(instance->GetFlowTotal(co2_, gw_, nullptr, kTotalInputs, true, failure), 0.0);
  EXPECT_DOUBLE_EQ(instance->GetFlowTotal(co2_, gw_, nullptr, kTotalBoth, false, failure), 6.0);
}

// Totals of both directions convert with the sign rule: a quantity of the
// input type counts what is taken in as positive, one of the output type
// what is given out; a neutral quantity counts like the input type except
// for emissions. One-direction totals, net or not, keep the plain amounts.
// Every road to a plan's total (one flow; a folder by amounts, before a
// calculation; a folder by process shapes, after one; a sub-plan) agrees.
TEST_F(PlanCalculationTest, TotalsOfBothDirectionsCountResourcesTakenInAsPositive) {
  struct TCase {
    const char* what;
    uint8_t io_type;    // of the quantity
    uint8_t flow_type;  // of the flow
    bool input;
    double both;  // 2 kg at 10 per kg, scale 1
  };
  const TCase cases[] = {
      {"a resource taken in, input-type quantity", 1, kFlowTypeResource, true, 20.0},
      {"a resource given out, input-type quantity", 1, kFlowTypeResource, false, -20.0},
      {"an emission given out, output-type quantity", 2, kFlowTypeEmission, false, 20.0},
      {"an emission taken in, output-type quantity", 2, kFlowTypeEmission, true, -20.0},
      {"a resource given out, output-type quantity", 2, kFlowTypeResource, false, 20.0},
      {"an emission given out, neutral quantity", 0, kFlowTypeEmission, false, 20.0},
      {"a product given out, neutral quantity", 0, kFlowTypeNotElementary, false, -20.0},
      {"a product taken in, neutral quantity", 0, kFlowTypeNotElementary, true, 20.0},
  };
  IFolder* flows = cache_.GetTypeById(400000);
  ASSERT_NE(flows, nullptr);
  int32_t id = 10;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    ++id;
    TFlow* flow = AddFlow(id, "Ore", mass_);
    flow->SetFlowType(c.flow_type);
    TQuantity* energy = AddQuantity(id, "Primary energy", kg_);
    energy->SetInputOutputType(c.io_type);
    Convert(flow, energy, 10.0);
    TProcess* process = AddProcess(id, "Smelter");
    AddExchange(*process, c.input, *flow, 2.0);
    TPlan2* plan = AddPlan(id, "Smelting");
    TBasicProcessInstance* instance = AddInstance(*plan, process, 1.0, true);
    bool failure = false;
    EXPECT_DOUBLE_EQ(instance->GetFlowTotal(flow, energy, nullptr, kTotalBoth, false, failure), c.both);
    EXPECT_DOUBLE_EQ(plan->GetFlowTotal(flow, energy, nullptr, kTotalBoth, true, failure), c.both);
    EXPECT_DOUBLE_EQ(plan->GetFlowTotal(flows, energy, nullptr, kTotalBoth, true, failure), c.both);
    plan->Calculate();
    EXPECT_DOUBLE_EQ(plan->GetFlowTotal(flows, energy, nullptr, kTotalBoth, true, failure), c.both);
    for (bool net : {false, true}) {
      EXPECT_DOUBLE_EQ(plan->GetFlowTotal(flow, energy, nullptr, kTotalInputs, net, failure), c.input ? 20.0 : 0.0);
      EXPECT_DOUBLE_EQ(plan->GetFlowTotal(flow, energy, nullptr, kTotalOutputs, net, failure), c.input ? 0.0 : 20.0);
    }
    // Inside a sub-plan the sign is given once, by the outer total.
    TPlan2* outer = AddPlan(100 + id, "Works");
    AddInstance(*outer, plan, 3.0, true);
    EXPECT_DOUBLE_EQ(outer->GetFlowTotal(flows, energy, nullptr, kTotalBoth, true, failure), 3 * c.both);
    EXPECT_FALSE(failure);
  }
}

// One side of an instance in a quantity: each exchange flow's total at the
// instance's scale, the sign filter leaving out positive (1) or negative (2)
// totals; a replaced flow counts as its replacement.
TEST_F(PlanCalculationTest, AnInstancesQuantityTotalOfOneSide) {
  TFlow* ash = AddFlow(3, "Ash", mass_);
  Convert(ash, gw_, 2.0);
  TFlow* slag = AddFlow(4, "Slag", mass_);
  Convert(slag, gw_, 10.0);
  TProcess* scrubber = AddProcess(5, "Scrubber");
  AddExchange(*scrubber, false, *co2_, 3.0, 0);
  AddExchange(*scrubber, false, *ash, -0.5);
  AddExchange(*scrubber, true, *co2_, 0.5, 0);
  AddExchange(*scrubber, true, *product_, 1.0, 0);  // no conversion into global warming
  TBasicProcessInstance* instance = AddInstance(*plan_, scrubber, 2.0, true);
  struct TCase {
    bool replaced;
    bool is_input;
    int sign_filter;
    double expected;
  };
  // Outputs at scale 2: CO2 6, ash -2 (slag -10 once ash is replaced); inputs: CO2 1.
  const TCase cases[] = {{false, false, 0, 4.0}, {false, false, 1, -2.0}, {false, false, 2, 6.0},
                         {false, true, 0, 1.0},  {false, true, 1, 0.0},   {true, false, 0, -4.0},
                         {true, false, 2, 6.0},  {true, false, 1, -10.0}};
  for (const TCase& c : cases) {
    if (c.replaced && instance->ForwardMapFlow(ash) == ash) instance->ReplaceFlow(ash, slag);
    bool abort = false;
    EXPECT_NEAR(instance->GetQuantityTotal(gw_, c.is_input, abort, false, false, nullptr, c.sign_filter), c.expected, 1e-12)
        << c.replaced << c.is_input << c.sign_filter;
    EXPECT_FALSE(abort);
  }
  // A total asked for after a failure stays 0.
  bool abort = true;
  EXPECT_EQ(instance->GetQuantityTotal(gw_, false, abort), 0.0);
}

TEST_F(PlanCalculationTest, AFolderTotalKeepsTheOpenInputsOfAnInstanceFedByAFlowInstance) {
  // The assembly is fed steel by a flow instance and takes CO2 from outside:
  // the input total over all flows still counts that CO2.
  AddExchange(*consumer_, true, *co2_, 3.0, 0);
  TBasicProcessInstance* mill = AddInstance(*plan_, producer_, 1.0, true);
  TBasicProcessInstance* assembly = AddInstance(*plan_, consumer_);
  plan_->NewFlowInstance(product_, mill, assembly);
  plan_->Calculate();
  bool failure = false;
  IFolder* flows = cache_.GetTypeById(400000);
  ASSERT_NE(flows, nullptr);
  // Scale 4: 12 kg CO2 taken in, 0.5 given out.
  EXPECT_DOUBLE_EQ(plan_->GetFlowTotal(flows, gw_, nullptr, kTotalInputs, false, failure), 12.0);
  EXPECT_DOUBLE_EQ(plan_->GetFlowTotal(flows, gw_, nullptr, kTotalOutputs, false, failure), 0.5);
  EXPECT_DOUBLE_EQ(plan_->GetFlowTotal(flows, gw_, nullptr, kTotalBoth, true, failure), -11.5);
}

// After a calculation a folder's total adds up each process's exchanges once
// times its instances' scales: it must be what the instances give one by
// one, also where their terms cancel and where an instance reads its own amounts.
TEST_F(PlanCalculationTest, FolderTotalsAfterACalculationAreThoseOfTheInstancesOneByOne) {
  TFlow* ash = AddFlow(3, "Ash", mass_);
  Convert(ash, gw_, 2.0);
  AddExchange(*producer_, false, *ash, 0.25, 0);
  TProcess* scrubber = AddProcess(5, "Scrubber");
  AddExchange(*scrubber, true, *co2_, 0.5, 0);
  AddExchange(*scrubber, false, *ash, -0.125, 0);
  TBasicProcessInstance* mill = AddInstance(*plan_, producer_, 2.0, true);
  TBasicProcessInstance* assembly = AddInstance(*plan_, consumer_);
  plan_->NewFlowInstance(product_, mill, assembly);
  AddInstance(*plan_, scrubber, 2.0, true);  // takes in all the mill's CO2
  AddInstance(*plan_, producer_, 0.0, true);
  IFolder* flows = cache_.GetTypeById(400000);
  ASSERT_NE(flows, nullptr);
  auto one_by_one = [&](int32_t direction) { return OneByOneTotal(flows, direction); };
  for (bool own : {false, true}) {
    SCOPED_TRACE(own ? "an instance with parameters" : "plain instances");
    // An instance with parameters reads its amounts itself.
    if (own) mill->SetInstanceParameterValue("p", 1.0);
    plan_->Calculate();
    for (int32_t direction : {kTotalInputs, kTotalOutputs, kTotalBoth}) {
      bool failure = false;
      EXPECT_NEAR(plan_->GetFlowTotal(flows, gw_, nullptr, direction, false, failure), one_by_one(direction),
                  1e-12)
          << direction;
      EXPECT_FALSE(failure);
    }
    bool failure = false;
    // Mill: CO2 1 and ash 1 out; scrubber: CO2 1 in, ash -0.5 out.
    EXPECT_DOUBLE_EQ(plan_->GetFlowTotal(flows, gw_, nullptr, kTotalBoth, false, failure), 0.5);
  }
}

// A plain instance's part of the balance is merged straight from its
// process's list; it must be what merging the instance's own scaled list
// (less its connected flows) gives, exchange for exchange, also where
// amounts cancel and beside instances that still go through their copies
// (two exchanges of one flow, a bound exchange, a replacement).
TEST_F(PlanCalculationTest, TheBalanceOfPlainInstancesIsTheMergeOfTheirOwnScaledLists) {
  TFlow* ash = AddFlow(3, "Ash", mass_);
  TFlow* water = AddFlow(4, "Water", mass_);
  AddExchange(*producer_, false, *ash, 0.25, 0)->SetVariation(10);
  AddExchange(*producer_, true, *water, 2.0, 0)->SetDataQuality(0x01020304);
  TProcess* washer = AddProcess(5, "Washer");
  AddExchange(*washer, true, *water, -1.0, 0);
  AddExchange(*washer, false, *ash, 0.5, 2)->SetVariation(30);
  TProcess* twice = AddProcess(6, "Twice");
  AddExchange(*twice, false, *co2_, 0.125, 0);
  AddExchange(*twice, false, *co2_, 0.25, 0);
  TProcess* bound = AddProcess(7, "Bound");
  AddParameter(*bound, "p", 3.0);
  AddExchange(*bound, false, *ash, 1.5, 0, "p");
  TBasicProcessInstance* mill = AddInstance(*plan_, producer_, 2.0, true);
  TBasicProcessInstance* assembly = AddInstance(*plan_, consumer_);
  plan_->NewFlowInstance(product_, mill, assembly);
  AddInstance(*plan_, producer_, 3.0, true);  // its steel leaves the plan
  AddInstance(*plan_, washer, 11.0, true);  // takes in -11 water: the mills' 2 · 2 + 3 · 2 + 0.5 · 2 cancel
  AddInstance(*plan_, twice, 1.0, true);
  AddInstance(*plan_, bound, 2.0, true);
  TBasicProcessInstance* replaced = AddInstance(*plan_, producer_, 0.5, true);
  replaced->AddFlowReplacement(std::make_unique<TPIFlow>(ash, co2_, 1.0));
  plan_->Calculate();
  for (bool is_input : {false, true})
    for (TIOType min_type : {TIOType(0), TIOType(1)}) {
      SCOPED_TRACE(std::string(is_input ? "inputs" : "outputs") + " of type " +
                   std::to_string(static_cast<int>(min_type)));
      auto expected = std::make_unique<TQuantityIOList>(plan_);
      for (int i = 0; i < plan_->GetProcessInstanceCount(); ++i) {
        TBasicProcessInstance* instance = plan_->GetProcessInstance(i);
        std::unique_ptr<TIOList> own = instance->GetIOList(is_input, min_type, true);
        for (TFlowInstance* flow_instance : plan_->GetConnectedFlowInstances(instance)) {
          if (!flow_instance->IsConnected(instance, is_input)) continue;
          const int index = own->IndexOf(flow_instance->GetFlow());
          if (index >= 0) own->Delete(index, true);
        }
        expected->MergeScaledList(std::move(own), 1.0);
      }
      std::unique_ptr<TIOList> balance = plan_->BuildBalanceIOList(is_input, min_type);
      ASSERT_EQ(balance->Count(), expected->Count());
      for (int k = 0; k < balance->Count(); ++k) {
        const TInOutput& got = *(*balance)[k];
        const TInOutput& want = *(*expected)[k];
        EXPECT_EQ(got.GetFlowID(), want.GetFlowID()) << k;
        EXPECT_EQ(got.GetAmount(), want.GetAmount()) << k;
        EXPECT_EQ(got.GetIOType(), want.GetIOType()) << k;
        EXPECT_EQ(got.GetVariation(), want.GetVariation()) << k;
        EXPECT_EQ(got.GetDataQuality(), want.GetDataQuality()) << k;
        EXPECT_EQ(got.GetParameter(), nullptr) << k;
      }
      if (is_input) {
        EXPECT_LT(balance->IndexOf(water), 0);
      }
      balance->ClearList(true);
      expected->ClearList(true);
    }
}

// Under a filter a folder's total asks each instance; instances over one
// process share what their process's lists give. The totals must be those
// of the instances asked one by one, in the plan and through an instance
// over it (which shares the outer plan's look-ups).
TEST_F(PlanCalculationTest, UnderAFilterFolderTotalsAreThoseOfTheInstancesOneByOne) {
  TFlow* ash = AddFlow(3, "Ash", mass_);
  Convert(ash, gw_, 2.0);
  AddParameter(*producer_, "p", 1.0);
  AddExchange(*producer_, false, *ash, 0.25, 0, "p");
  AddExchange(*producer_, true, *co2_, 0.125, 0);
  TBasicProcessInstance* mill = AddInstance(*plan_, producer_, 2.0, true);
  TBasicProcessInstance* assembly = AddInstance(*plan_, consumer_);
  plan_->NewFlowInstance(product_, mill, assembly);
  TBasicProcessInstance* own_p = AddInstance(*plan_, producer_, 3.0, true);
  own_p->SetInstanceParameterValue("p", 4.0);  // reads its ash at 4 · 0.25
  TBasicProcessInstance* other = AddInstance(*plan_, producer_, 5.0, true);
  TBasicProcessInstance* replaced = AddInstance(*plan_, producer_, 0.5, true);
  replaced->AddFlowReplacement(std::make_unique<TPIFlow>(ash, co2_, 1.0));
  AddInstance(*plan_, producer_, -1.0, true);
  plan_->Calculate();
  for (int i = 0; i < plan_->GetProcessInstanceCount(); ++i)
    plan_->GetProcessInstance(i)->GetCategories().SetGroup(1, "Own");
  other->GetCategories().SetGroup(1, "Other");
  TPlan2* outer = AddPlan(20, "User");
  TBasicProcessInstance* sub = AddInstance(*outer, plan_, 2.0, true);
  sub->GetCategories().SetGroup(1, "Own");
  IFolder* flows = cache_.GetTypeById(400000);
  ASSERT_NE(flows, nullptr);

  TFakePlanServices services;
  TGroupFilter filter;
  filter.Add(std::make_unique<TKuvoGrouping>())->SetGroup(1, "Own");
  TScopedService<IPlanCalculationServices> registered(PlanCalculationServicesSlot(), &services);
  auto one_by_one = [&](int32_t direction) { return OneByOneTotal(flows, direction); };
  for (int32_t direction : {kTotalInputs, kTotalOutputs, kTotalBoth}) {
    SCOPED_TRACE(direction);
    services.filter = &filter;
    const double filtered = one_by_one(direction);
    bool failure = false;
    EXPECT_EQ(plan_->GetFlowTotal(flows, gw_, nullptr, direction, false, failure), filtered);
    // Through the instance its grouping's level is off inside: every
    // instance counts, as without the filter.
    const double through = outer->GetFlowTotal(flows, gw_, nullptr, direction, false, failure);
    EXPECT_FALSE(failure);
    services.filter = nullptr;
    EXPECT_EQ(through, 2.0 * one_by_one(direction));
    // The other mill's CO2 and ash (5 · 1) are left out under the filter.
    if (direction == kTotalOutputs) {
      EXPECT_NEAR(one_by_one(direction) - filtered, 5.0, 1e-12);
    }
  }
}

}  // namespace
}  // namespace plan_calculation_test
}  // namespace kuvo

namespace kuvo {
namespace plan_calculation_test {
namespace {

TEST(FilteredBalanceShareTest, ABrokenFlowInstanceSharesItsSurplusAsTheTableSays) {
  // Exchange amount 10 at a flow instance carrying 6 (|m| + |s| = 8).
  struct TCase {
    double surplus;
    bool is_input;
    bool this_single;
    bool other_single;
    double expected;
  } cases[] = {
      {2, false, true, true, 2 * 10 / 8.0},   {2, true, true, true, 0},
      {2, false, false, true, 2 * 10 / 8.0},  {2, true, true, false, 0},
      {2, false, true, false, 0},             {2, true, false, true, 2 * 10 / 6.0},
      {2, true, false, false, 0},             {2, false, false, false, 2 * 10 / 8.0},
      {-2, true, true, true, 0},              {-2, false, true, true, -2 * 10 / 6.0},
      {-2, true, false, true, 2 * 10 / 8.0},  {-2, false, true, false, 0},
      {-2, true, true, false, 0},             {-2, false, false, true, -2 * 10 / 6.0},
      {-2, true, false, false, 2 * 10 / 8.0}, {-2, false, false, false, 0},
      {0, true, false, false, 10},            {0, false, true, true, 10},
  };
  for (const TCase& c : cases)
    EXPECT_NEAR(FilteredBalanceShare(10, c.surplus, 6, c.is_input, c.this_single, c.other_single), c.expected, 1e-12)
        << c.surplus << (c.is_input ? " in " : " out ") << c.this_single << c.other_single;
  // Nothing carried: no share instead of an infinite one.
  EXPECT_EQ(FilteredBalanceShare(10, 2, 0, true, false, true), 0.0);
  EXPECT_EQ(FilteredBalanceShare(10, -2, 0, false, true, true), 0.0);
}

TEST_F(PlanCalculationTest, TheFilteredBalanceNeedsAFilterAndSharesWhatBrokenFlowInstancesCarry) {
  EXPECT_THROW(
      {
        try {
          plan_->BuildFilteredBalanceIOList(false);
        } catch (const EIllegalUsage& error) {
          EXPECT_STREQ(error.what(), "A filter must be set when this function is called.");
          throw;
        }
      },
      EIllegalUsage);
  // A mill fixed at 2.5 makes 10 kg of steel, the assembly fixed at 1
  // takes 1 kg: the flow instance is broken with surplus 9 and carries 1;
  // a second assembly is fed by an unbroken flow instance.
  TBasicProcessInstance* mill = AddInstance(*plan_, producer_, 2.5, true);
  TBasicProcessInstance* assembly = AddInstance(*plan_, consumer_, 1.0, true);
  TFlowInstance* link = plan_->NewFlowInstance(product_, mill, assembly);
  TProcess* other_mill = AddProcess(3, "Other mill");
  AddExchange(*other_mill, false, *product_, 2.0);
  AddExchange(*other_mill, false, *co2_, 0.5, 0);
  TBasicProcessInstance* second_mill = AddInstance(*plan_, other_mill);
  TBasicProcessInstance* second_assembly = AddInstance(*plan_, consumer_, 3.0, true);
  plan_->NewFlowInstance(product_, second_mill, second_assembly);
  plan_->Calculate();
  ASSERT_TRUE(link->IsBroken());
  ASSERT_DOUBLE_EQ(link->GetStoredSurplus(), 9.0);
  ASSERT_DOUBLE_EQ(link->GetAmount(), 1.0);

  // The filter passes the instances of group "Own": not the second mill.
  for (TBasicProcessInstance* instance : {mill, assembly, second_assembly}) instance->GetCategories().SetGroup(1, "Own");
  second_mill->GetCategories().SetGroup(1, "Foreign");
  TFakePlanServices services;
  TGroupFilter filter;
  filter.Add(std::make_unique<TKuvoGrouping>())->SetGroup(1, "Own");
  services.filter = &filter;
  TScopedService<IPlanCalculationServices> registered(PlanCalculationServicesSlot(), &services);
  auto amount_of = [](TIOList& list, TFlowBase* flow) {
    double sum = 0;
    for (TInOutput* exchange : list)
      if (exchange->GetFlow() == flow) sum += exchange->GetAmount();
    return sum;
  };
  std::unique_ptr<TIOList> outputs = plan_->BuildFilteredBalanceIOList(false);
  // The broken mill's 10 kg leave with the share 9 · 10 / (1 + 9); its CO2
  // (not carried) leaves whole, the second mill's is filtered out.
  EXPECT_NEAR(amount_of(*outputs, product_), 9.0, 1e-12);
  EXPECT_NEAR(amount_of(*outputs, co2_), 1.25, 1e-12);
  std::unique_ptr<TIOList> inputs = plan_->BuildFilteredBalanceIOList(true);
  EXPECT_EQ(amount_of(*inputs, product_), 0.0);
  outputs->ClearList(true);
  inputs->ClearList(true);
}

}  // namespace
}  // namespace plan_calculation_test
}  // namespace kuvo
