// Plans end to end: a hand-checked model file with four plans (a chain of
// two processes, an allocating multi-output instance with an instance
// parameter, a sub-plan used as an instance, a loop that feeds steel back
// upstream; tests/data/model/plans/README.md) loads through the object
// cache, calculates, and is written back line for line. The plans' balances
// and flow totals per indicator are checked against an independent
// computation: the technosphere and intervention matrices built here from
// the numbers of the file and solved densely.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "plan_fixture.h"
#include "foundation/service_slot.h"
#include "model/core/register_core_classes.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/register_flow_classes.h"
#include "model/flows/unit_group.h"
#include "model/flows/weighting_set.h"
#include "model/params/register_params_classes.h"
#include "model/plans/plan.h"
#include "model/plans/plan_comment.h"
#include "model/plans/register_plan_classes.h"
#include "model/processes/register_process_classes.h"
#include "support/message_capture.h"
#include "support/model_file.h"

namespace kuvo {
namespace plan_model_test {
namespace {

constexpr const char* kModelFile = "model/plans/plan_model.zrm";
constexpr double kRelative = 1e-9;

// ---------------------------------------------------------------- the independent model

// One column of the technosphere: what one unit of an activity takes in and
// gives out, by flow name.
struct TActivity {
  std::map<std::string, double> inputs;
  std::map<std::string, double> outputs;
};

// A flow instance: the flow, its source and sink activities (by position).
struct TLink {
  std::string flow;
  std::vector<int> sources;
  std::vector<int> sinks;
};

// The border of a network: what crosses it per flow.
struct TBorder {
  std::map<std::string, double> inputs;
  std::map<std::string, double> outputs;
};

// Solves the scales densely (one row per link, one per fixed activity) and
// sums what is not joined by a link into the border.
TBorder SolveDensely(const std::vector<TActivity>& activities, const std::vector<TLink>& links,
                     const std::map<int, double>& fixed) {
  const int n = static_cast<int>(activities.size());
  const int rows = static_cast<int>(links.size() + fixed.size());
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(rows, n);
  Eigen::VectorXd b = Eigen::VectorXd::Zero(rows);
  int row = 0;
  for (const TLink& link : links) {
    for (int j : link.sources) a(row, j) += activities[j].outputs.at(link.flow);
    for (int j : link.sinks) a(row, j) -= activities[j].inputs.at(link.flow);
    ++row;
  }
  for (const auto& [j, value] : fixed) {
    a(row, j) = 1.0;
    b(row) = value;
    ++row;
  }
  const Eigen::VectorXd s = a.fullPivLu().solve(b);
  EXPECT_LT((a * s - b).norm(), 1e-12);
  auto joined = [&](int j, const std::string& flow, bool as_sink) {
    for (const TLink& link : links) {
      if (link.flow != flow) continue;
      const std::vector<int>& ends = as_sink ? link.sinks : link.sources;
      if (std::find(ends.begin(), ends.end(), j) != ends.end()) return true;
    }
    return false;
  };
  TBorder border;
  for (int j = 0; j < n; ++j) {
    for (const auto& [flow, amount] : activities[j].inputs)
      if (!joined(j, flow, true)) border.inputs[flow] += s(j) * amount;
    for (const auto& [flow, amount] : activities[j].outputs)
      if (!joined(j, flow, false)) border.outputs[flow] += s(j) * amount;
  }
  return border;
}

// The characterisation of the file: flow name to factor per indicator.
const std::map<std::string, std::map<std::string, double>>& Characterisation() {
  static const std::map<std::string, std::map<std::string, double>> factors = {
      {"Mass", {{"Electricity", 1}, {"Steel", 1}, {"Slag", 1}, {"CO2", 1}, {"SO2", 1}, {"Ore", 1}}},
      {"Global warming", {{"CO2", 1}, {"SO2", 0.2}, {"Ore", 0.05}}},
      {"Acidification", {{"SO2", 1}}},
  };
  return factors;
}

double Indicator(const std::map<std::string, double>& flows, const std::string& indicator) {
  double total = 0;
  const auto& factors = Characterisation().at(indicator);
  for (const auto& [flow, amount] : flows)
    if (auto found = factors.find(flow); found != factors.end()) total += found->second * amount;
  return total;
}

// The activities of the file.
TActivity PowerPlant() { return {{{"Ore", 0.5}}, {{"Electricity", 1}, {"CO2", 0.8}, {"SO2", 0.01}}}; }
TActivity SteelMill() { return {{{"Electricity", 2}, {"Ore", 1.6}}, {{"Steel", 1}, {"CO2", 1.5}}}; }
TActivity Assembly() { return {{{"Steel", 1}}, {{"SO2", 0.002}}}; }

TBorder ChainBorder() { return SolveDensely({PowerPlant(), SteelMill()}, {{"Electricity", {0}, {1}}}, {{1, 2.0}}); }

// The independent border of each plan of the file, by plan name.
TBorder ExpectedBorder(const std::string& plan) {
  if (plan == "Chain") return ChainBorder();
  if (plan == "Allocation") {
    // The smelter split by mass (steel 2, slag 1): only the slag share is
    // connected, the steel share runs at scale 0 and drops out.
    const double slag_share = 1.0 / 3.0;
    TActivity smelter_slag{{{"Electricity", 3 * slag_share}},
                           {{"Slag", 1}, {"CO2", 2 * slag_share}, {"SO2", 0.05 * slag_share}}};
    TActivity road{{{"Slag", 1}}, {{"CO2", 0.1 * 3}}};  // the instance's yield 3 binds the CO2
    return SolveDensely({smelter_slag, road, PowerPlant()},
                        {{"Slag", {0}, {1}}, {"Electricity", {2}, {0}}}, {{1, 3.0}});
  }
  if (plan == "Sub-plan user") {
    // The sub-plan is one activity: its own border per solution.
    const TBorder chain = ChainBorder();
    TActivity sub_plan{chain.inputs, chain.outputs};
    return SolveDensely({sub_plan, Assembly()}, {{"Steel", {0}, {1}}}, {{1, 4.0}});
  }
  // The loop: the power plant takes back some of the mill's steel.
  TActivity power_plant_b{{{"Steel", 0.05}, {"Ore", 0.5}}, {{"Electricity", 1}, {"CO2", 0.8}}};
  return SolveDensely({power_plant_b, SteelMill(), Assembly()},
                      {{"Electricity", {0}, {1}}, {"Steel", {1}, {0, 2}}}, {{2, 1.0}});
}

// The net output total from gross outputs t1 and inputs t2, as plans net them.
double NetOutputs(double t1, double t2) {
  if (t1 == 0 || t2 == 0) return t1;
  const bool same_sign = (t1 > 0) == (t2 > 0);
  if ((same_sign && std::fabs(t2) >= std::fabs(t1)) || (!same_sign && t1 < 0)) return 0;
  return t1 - t2;
}

void ExpectRelative(double actual, double expected, const std::string& what) {
  EXPECT_NEAR(actual, expected, kRelative * std::max(1.0, std::fabs(expected))) << what;
}

// ---------------------------------------------------------------- the file

class PlanModelTest : public test::ModelFileTest {
 protected:
  void SetUp() override {
    test::ModelFileTest::SetUp();
    test::RegisterPlanModelClasses();
    reader_.Load(cache_, kModelFile);
  }

  TPlan2* Plan(int32_t id) { return dynamic_cast<TPlan2*>(cache_.GetObjectById(id, Ord(TObjectType::Plan))); }
  TKuvoObject* Flow(int32_t id) { return cache_.GetObjectById(id, Ord(TObjectType::Flow)); }

  test::TFileKeepingCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
  test::TScopedMessageLog log_;
};

// The plan shows its amounts in the visible quantity's unit: the stored
// symbol when the unit group knows it (any letter case), with the group's
// factor of that symbol; else the reference symbol with factor 1.
TEST_F(PlanModelTest, TheVisibleUnitOfAPlanComesFromItsQuantitysUnitGroup) {
  TPlan2* chain = Plan(1);
  ASSERT_NE(chain, nullptr);
  ASSERT_NE(chain->GetVisibleQuantity(), nullptr);
  TUnit* mass = chain->GetVisibleQuantity()->GetReferenceUnit();
  ASSERT_NE(mass, nullptr);
  mass->AddSymbol("t", 0.001);
  mass->AddSymbol("g", 1000);
  const struct {
    const char* stored;
    const char* symbol;
    double factor;
  } cases[] = {{"kg", "kg", 1}, {"t", "t", 0.001}, {"G", "G", 1000}, {"lb", "kg", 1}, {"", "kg", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    chain->SetVisibleQuantityUnitSymbol(c.stored);
    EXPECT_EQ(chain->GetVisibleUnitSymbol(), c.symbol);
    EXPECT_DOUBLE_EQ(chain->GetVisibleUnitFactor(), c.factor);
  }
  chain->SetVisibleQuantityUnitSymbol("t");
  chain->SetVisibleQuantity(nullptr);
  EXPECT_EQ(chain->GetVisibleUnitSymbol(), "");
  EXPECT_DOUBLE_EQ(chain->GetVisibleUnitFactor(), 1.0);
}

TEST_F(PlanModelTest, ThePlansLoadWithTheirNetworks) {
  TPlan2* chain = Plan(1);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->GetProcessInstanceCount(), 2);
  EXPECT_EQ(chain->GetFlowInstanceCount(), 1);
  ASSERT_EQ(chain->GetCommentCount(), 1);
  EXPECT_EQ(chain->GetComment(0)->GetText(), "Chain of two processes\r\nsteel, made with power\r\n");
  EXPECT_EQ(chain->GetParameters().Count(), 1);
  EXPECT_EQ(chain->GetVisibleUnitSymbol(), "kg");
  TFlowInstance* link = chain->GetFlowInstance(0);
  EXPECT_EQ(link->GetFlow(), Flow(1));
  EXPECT_TRUE(link->IsConnected(chain->GetProcessInstance(0), false));
  EXPECT_TRUE(link->IsConnected(chain->GetProcessInstance(1), true));

  TPlan2* user = Plan(3);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->GetProcessInstance(0)->GetSubPlan(), chain);
  EXPECT_EQ(chain->GetReferenceCount(), 1);
  EXPECT_DOUBLE_EQ(user->GetProcessInstance(0)->GetParameters().FindByName("GRID")->GetValue(), 2.0);

  TBasicProcessInstance* smelter = Plan(2)->GetProcessInstance(0);
  EXPECT_EQ(static_cast<TKuvoObject*>(smelter->GetAllocationKey()), cache_.GetObjectById(1, Ord(TObjectType::Quantity)));
  EXPECT_EQ(smelter->GetFlowReplacementCount(), 2);
  EXPECT_DOUBLE_EQ(smelter->GetScale(), 1.0);
}

TEST_F(PlanModelTest, CalculatingGivesTheScalesOfTheFile) {
  for (int32_t id = 1; id <= 4; ++id) Plan(id)->Calculate();
  EXPECT_DOUBLE_EQ(Plan(1)->GetProcessInstance(0)->GetScale(), 4.0);
  EXPECT_DOUBLE_EQ(Plan(2)->GetProcessInstance(2)->GetScale(), 3.0);
  bool not_found = true;
  EXPECT_DOUBLE_EQ(Plan(2)->GetProcessInstance(0)->GetFlowAllocScale(Flow(3), not_found), 3.0);
  EXPECT_DOUBLE_EQ(Plan(2)->GetProcessInstance(0)->GetFlowAllocScale(Flow(2), not_found), 0.0);
  EXPECT_DOUBLE_EQ(Plan(3)->GetProcessInstance(0)->GetScale(), 2.0);
  EXPECT_NEAR(Plan(4)->GetProcessInstance(0)->GetScale(), 20.0 / 9.0, 1e-12);
  EXPECT_NEAR(Plan(4)->GetProcessInstance(1)->GetScale(), 10.0 / 9.0, 1e-12);
  for (int32_t id = 1; id <= 4; ++id)
    for (int i = 0; i < Plan(id)->GetFlowInstanceCount(); ++i)
      EXPECT_FALSE(Plan(id)->GetFlowInstance(i)->IsBroken()) << Plan(id)->GetName();
}

// Quantity totals of one side, in mass: the chain's power plant (4) gives
// out Electricity 4, CO2 3.2 and SO2 0.04 and takes in Ore 2; the mill (2)
// gives out Steel 2 and CO2 3 and takes in Electricity 4 and Ore 3.2. The
// plan's total leaves out the connected Electricity, so it is the chain's
// border (out 8.24, in 5.2); the sub-plan user's instance of the chain (2)
// counts it deeply or through its balance alike, its Steel (connected to the
// assembly) left out.
TEST_F(PlanModelTest, QuantityTotalsOfOneSide) {
  for (int32_t id = 1; id <= 4; ++id) Plan(id)->Calculate();
  TKuvoObject* mass = cache_.GetObjectById(1, Ord(TObjectType::Quantity));
  TKuvoObject* warming = cache_.GetObjectById(2, Ord(TObjectType::Quantity));
  TBasicProcessInstance* power = Plan(1)->GetProcessInstance(0);
  const struct {
    const char* what;
    IDataObject* quantity;
    bool is_input, skip_connected;
    int sign_filter;
    double total;
  } cases[] = {{"outputs", mass, false, false, 0, 7.24},
               {"outputs not connected", mass, false, true, 0, 3.24},
               {"outputs, positive ones left out", mass, false, false, 1, 0},
               {"outputs, negative ones left out", mass, false, false, 2, 7.24},
               {"inputs", mass, true, false, 0, 2},
               {"outputs in global warming", warming, false, false, 0, 3.2 + 0.04 * 0.2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool abort = false;
    EXPECT_NEAR(power->GetQuantityTotal(c.quantity, c.is_input, abort, false, c.skip_connected, nullptr, c.sign_filter),
                c.total, 1e-12);
    EXPECT_FALSE(abort);
  }
  const std::vector<TFlowBase*> no_co2{dynamic_cast<TFlowBase*>(Flow(4))};
  bool abort = false;
  EXPECT_NEAR(power->GetQuantityTotal(mass, false, abort, false, false, &no_co2), 4.04, 1e-12);

  bool failure = false;
  EXPECT_NEAR(Plan(1)->GetQuantityTotal(mass, false, failure), 8.24, 1e-12);
  EXPECT_NEAR(Plan(1)->GetQuantityTotal(mass, true, failure), 5.2, 1e-12);
  for (bool deep : {false, true}) {
    SCOPED_TRACE(deep ? "deep" : "through the balance");
    EXPECT_NEAR(Plan(3)->GetQuantityTotal(mass, false, failure, deep), 2 * (3.24 + 3) + 4 * 0.002, 1e-12);
    EXPECT_NEAR(Plan(3)->GetQuantityTotal(mass, true, failure, deep), 2 * 5.2, 1e-12);
  }
  EXPECT_FALSE(failure);
}

TEST_F(PlanModelTest, TheModelIsWrittenBackLineForLineAlsoAfterCalculating) {
  test::ExpectWrittenBackAs(cache_, kModelFile);
  for (int32_t id = 1; id <= 4; ++id) Plan(id)->Calculate();
  test::ExpectWrittenBackAs(cache_, kModelFile);
}

TEST_F(PlanModelTest, BalancesAndFlowTotalsAgreeWithTheDenseComputation) {
  IFolder* flows = cache_.GetTypeById(400000);
  auto* eco = dynamic_cast<TInterpretation*>(cache_.GetObjectById(1, Ord(TObjectType::Interpretation)));
  ASSERT_TRUE(flows != nullptr && eco != nullptr);
  for (int32_t id = 1; id <= 4; ++id) {
    TPlan2* plan = Plan(id);
    plan->Calculate();
    const TBorder expected = ExpectedBorder(plan->GetName());

    // The balance lists, flow by flow.
    for (bool is_input : {true, false}) {
      const std::map<std::string, double>& side = is_input ? expected.inputs : expected.outputs;
      std::unique_ptr<TIOList> balance = plan->BuildBalanceIOList(is_input, TIOType(0));
      std::map<std::string, double> listed;
      for (int i = 0; i < balance->Count(); ++i)
        listed[(*balance)[i]->GetFlow()->GetName()] += balance->GetEffectiveAmount(i);
      balance->ClearList(true);
      for (const auto& [flow, amount] : side)
        if (amount != 0) ExpectRelative(listed[flow], amount, plan->GetName() + " balance " + flow);
      for (const auto& [flow, amount] : listed)
        EXPECT_TRUE(side.count(flow) > 0) << plan->GetName() << " lists " << flow;

      for (const auto& [indicator, factors] : Characterisation())
        ExpectRelative(Indicator(listed, indicator), Indicator(side, indicator),
                       plan->GetName() + " balance in " + indicator);
    }

    // The flow totals of all flows per indicator, gross and net.
    double eco_points = 0;
    for (int32_t w = 0; w < eco->GetWeightCount(); ++w) {
      const TWeight* weight = eco->GetWeight(w);
      TQuantity* quantity = weight->FQuantity;
      const std::string name = quantity->GetName();
      const double t_in = Indicator(expected.inputs, name);
      const double t_out = Indicator(expected.outputs, name);
      bool failure = false;
      const std::string what = plan->GetName() + " " + name;
      ExpectRelative(plan->GetFlowTotal(flows, quantity, nullptr, kTotalInputs, false, failure), t_in, what + " in");
      ExpectRelative(plan->GetFlowTotal(flows, quantity, nullptr, kTotalOutputs, false, failure), t_out,
                     what + " out");
      ExpectRelative(plan->GetFlowTotal(flows, quantity, nullptr, kTotalOutputs, true, failure),
                     NetOutputs(t_out, t_in), what + " net out");
      ExpectRelative(plan->GetFlowTotal(flows, quantity, nullptr, kTotalBoth, true, failure), t_out - t_in,
                     what + " both");
      EXPECT_FALSE(failure) << what;
      eco_points += (t_out - t_in) / weight->FFactor;
    }
    // The weighting set as the measure weights every indicator at once.
    bool failure = false;
    ExpectRelative(plan->GetFlowTotal(flows, eco, nullptr, kTotalBoth, true, failure), eco_points,
                   plan->GetName() + " in eco points");
  }
}

}  // namespace
}  // namespace plan_model_test
}  // namespace kuvo
