// Variable flow specifications of process instances: an instance is the
// context of a dynamic conversion of the flows it makes (its process's
// dynamic flow type decides the factor), a flow instance hands the factor
// on to the instances it ends at, and the factor goes again when the flow
// instance does; a sub-plan hands the factors of its balance to the
// instance over it.
#include <gtest/gtest.h>

#include "model/cache/temp_obj_cache.h"
#include "model/core/grouping.h"
#include "model/params/dynamic_flow_spec.h"
#include "model/params/formula_token.h"
#include "model/params/utilisation_quote.h"
#include "model/plans/plan_services.h"
#include "model/processes/dfs_helpers.h"
#include "plan_fixture.h"

namespace kuvo {
namespace instance_flow_specs_test {
namespace {

// Services that hold a group filter the test sets.
class TFilterServices : public IPlanCalculationServices {
 public:
  TGroupFilter* GetGroupFilter() override { return filter; }
  void SetGroupFilter(TGroupFilter* value) override { filter = value; }
  bool IsTempCacheCalculating() override { return false; }
  void NotifyPlanOutdated(TKuvoObject&) override {}

  TGroupFilter* filter = nullptr;
};

class InstanceFlowSpecsTest : public test::PlanCacheTest {
 protected:
  InstanceFlowSpecsTest() {
    energy_ = AddQuantity(2, "Energy", AddUnit(2, "Energy", "MJ"));
    energy_->SetContinuous(true);
    ore_ = AddFlow(1, "Ore", mass_);
    mix_ = AddFlow(2, "Mix", mass_);
    part_ = AddFlow(3, "Part", mass_);
    Convert(ore_, energy_, 10.0);
    Convert(mix_, energy_, 1.0, true);
    Convert(part_, energy_, 1.0, true);
    // Energy of what they make = energy of their valuable inputs.
    blender_ = AddProcess(1, "Blender");
    blender_->SetDynamicFlowType(2);
    AddExchange(*blender_, true, *ore_, 2.0);
    AddExchange(*blender_, false, *mix_, 4.0);
    shaper_ = AddProcess(2, "Shaper");
    shaper_->SetDynamicFlowType(2);
    AddExchange(*shaper_, true, *mix_, 1.0);
    AddExchange(*shaper_, false, *part_, 1.0);
    user_ = AddProcess(3, "User");
    AddExchange(*user_, true, *part_, 1.0);
    plan_ = AddPlan(1, "Plan");
    blend_ = plan_->NewProcessInstance(blender_);
    shape_ = plan_->NewProcessInstance(shaper_);
    use_ = AddInstance(*plan_, user_, 1.0, true);
    mix_link_ = plan_->NewFlowInstance(mix_, blend_, shape_);
    plan_->NewFlowInstance(part_, shape_, use_);
  }

  double Factor(TFlow* flow, TKuvoRootObject* context, int32_t mode) {
    bool mixed = false;
    return flow->GetConversionFactor(energy_, nullptr, mixed, context, mode, nullptr);
  }

  TQuantity* energy_ = nullptr;
  TFlow *ore_ = nullptr, *mix_ = nullptr, *part_ = nullptr;
  TProcess *blender_ = nullptr, *shaper_ = nullptr, *user_ = nullptr;
  TPlan2* plan_ = nullptr;
  TBasicProcessInstance *blend_ = nullptr, *shape_ = nullptr, *use_ = nullptr;
  TFlowInstance* mix_link_ = nullptr;
};

TEST_F(InstanceFlowSpecsTest, TheMakingInstanceGivesTheFactorAndFlowInstancesHandItOn) {
  // 2 kg ore of 10 MJ make 4 kg mix: 5 MJ/kg; the process alone in mode 0
  // keeps the stored factor.
  EXPECT_DOUBLE_EQ(Factor(mix_, blend_, 1), 5.0);
  EXPECT_DOUBLE_EQ(Factor(mix_, blender_, 0), 1.0);
  EXPECT_DOUBLE_EQ(Factor(ore_, blend_, 1), 10.0);
  // The shaper takes the mix's factor in (mode 0 asks what flows in) and
  // makes its part from 1 kg of it.
  EXPECT_DOUBLE_EQ(Factor(mix_, shape_, 0), 5.0);
  ASSERT_NE(shape_->GetIncomingFlowSpecs(), nullptr);
  EXPECT_GE(IndexOfDFSpec(shape_->GetIncomingFlowSpecs(), mix_, energy_), 0);
  EXPECT_DOUBLE_EQ(Factor(part_, shape_, 1), 5.0);
  EXPECT_DOUBLE_EQ(Factor(part_, use_, 0), 5.0);
  EXPECT_DOUBLE_EQ(Factor(mix_, mix_link_, 1), 5.0);

  // Totals count the instance's factor: the user needs 1 kg part, the
  // shaper makes it from 1 kg mix, the blender makes that at scale 0.25.
  plan_->Calculate();
  EXPECT_DOUBLE_EQ(blend_->GetScale(), 0.25);
  bool failure = false;
  EXPECT_DOUBLE_EQ(blend_->GetFlowTotal(mix_, energy_, nullptr, kTotalOutputs, false, failure), 5.0);
  EXPECT_DOUBLE_EQ(plan_->GetAverageQuantityFactor(part_, energy_), 5.0);
  EXPECT_FALSE(failure);

  // Without the mix's flow instance the shaper's mix counts at its stored
  // factor again.
  plan_->DeleteFlowInstance(mix_link_);
  EXPECT_EQ(IndexOfDFSpec(shape_->GetIncomingFlowSpecs(), mix_, energy_), -1);
  EXPECT_DOUBLE_EQ(Factor(mix_, shape_, 0), 1.0);
  EXPECT_DOUBLE_EQ(Factor(part_, shape_, 1), 1.0);
}

TEST_F(InstanceFlowSpecsTest, ANewValueOutdatesTheTakerAndACopyKeepsTheLists) {
  EXPECT_DOUBLE_EQ(Factor(part_, shape_, 1), 5.0);
  EXPECT_EQ(shape_->GetFlowState(), kInstanceStateCurrent);
  // More ore per kg of mix: the flow instance's factor changes, and the
  // shaper takes it when its incoming flows are applied again.
  TDFSpecList candidates;
  candidates.Add(std::make_unique<TDFSpec>(mix_, energy_, 7.0));
  EXPECT_TRUE(shape_->MergeIncomingFlowSpecs(candidates));
  EXPECT_EQ(shape_->GetFlowState(), kInstanceStateOutdated);
  EXPECT_FALSE(shape_->MergeIncomingFlowSpecs(candidates));  // the same value changes nothing
  EXPECT_DOUBLE_EQ(Factor(part_, shape_, 1), 7.0);

  TBasicProcessInstance* copy = plan_->NewProcessInstance(shaper_);
  copy->Assign(shape_);
  ASSERT_NE(copy->GetIncomingFlowSpecs(), nullptr);
  const int index = IndexOfDFSpec(copy->GetIncomingFlowSpecs(), mix_, energy_);
  ASSERT_GE(index, 0);
  EXPECT_DOUBLE_EQ(copy->GetIncomingFlowSpecs()->Get(index)->GetValue(), 7.0);
}

TEST_F(InstanceFlowSpecsTest, ASubPlanHandsTheEnergyOfItsOutputsToTheInstanceOverIt) {
  TPlan2* sub = AddPlan(2, "Blending");
  AddInstance(*sub, blender_, 1.0, true);
  std::unique_ptr<TDFSpecList> specs = sub->BuildBalanceFlowSpecs(nullptr, false, false, nullptr);
  ASSERT_NE(specs, nullptr);
  const int index = IndexOfDFSpec(specs.get(), mix_, energy_);
  ASSERT_GE(index, 0);
  EXPECT_DOUBLE_EQ(specs->Get(index)->GetValue(), 20.0);  // 4 kg mix of 5 MJ/kg
  EXPECT_EQ(sub->BuildBalanceFlowSpecs(nullptr, true, false, nullptr), nullptr);  // inputs: only under a filter

  // An instance over the sub-plan makes mix of the same energy per kg.
  TPlan2* outer = AddPlan(3, "Outer");
  TBasicProcessInstance* blending = AddInstance(*outer, sub, 1.0, true);
  EXPECT_DOUBLE_EQ(Factor(mix_, blending, 1), 5.0);
  ASSERT_NE(blending->GetVariableFlowSpecs(), nullptr);
}

TEST_F(InstanceFlowSpecsTest, AnInstanceWithItsOwnParameterValuesGetsTheSpecificationsOfItsCopy) {
  TPlan2* sub = AddPlan(2, "Blending");
  AddParameter(*sub, "k", 1.0);
  AddInstance(*sub, blender_, 1.0, true);
  TPlan2* outer = AddPlan(3, "Outer");
  TBasicProcessInstance* blending = AddInstance(*outer, sub, 1.0, true);
  blending->SetInstanceParameterValue("k", 2.0);
  ASSERT_TRUE(blending->HasDeviatingParameters());
  // Read from a copy evaluated with k = 2: still 4 kg mix of 20 MJ.
  EXPECT_DOUBLE_EQ(Factor(mix_, blending, 1), 5.0);
  ASSERT_NE(blending->GetVariableFlowSpecs(), nullptr);
  const int index = IndexOfDFSpec(blending->GetVariableFlowSpecs(), mix_, energy_);
  ASSERT_GE(index, 0);
  EXPECT_DOUBLE_EQ(blending->GetVariableFlowSpecs()->Get(index)->GetValue(), 20.0);
  EXPECT_EQ(blending->GetSubPlan(), sub);

  // While the temporary-object cache is active the instance reads a kept copy.
  TTempObjCache temp(&cache_, false);
  SetTempObjCache(&temp);
  temp.SetActive(true);
  TBasicProcessInstance* other = AddInstance(*outer, sub, 1.0, true);
  other->SetInstanceParameterValue("k", 3.0);
  other->BuildVariableFlowSpecs();
  EXPECT_NE(other->GetSubPlan(), sub);
  EXPECT_DOUBLE_EQ(Factor(mix_, other, 1), 5.0);
  temp.RestoreCachedSubPlans(outer);
  EXPECT_EQ(other->GetSubPlan(), sub);
  temp.FreeUnusedPlans();
  temp.SetActive(false);
  SetTempObjCache(nullptr);
}

TEST_F(InstanceFlowSpecsTest, ASubPlansOpenInputTakesTheFactorHandedInToTheInstanceOverIt) {
  // The shaper alone in a sub-plan, its mix input open; outside, the
  // blender's mix of 5 MJ/kg reaches the instance over the sub-plan.
  TPlan2* sub = AddPlan(2, "Shaping");
  TBasicProcessInstance* inner = AddInstance(*sub, shaper_, 1.0, true);
  TPlan2* outer = AddPlan(3, "Outer");
  TBasicProcessInstance* blend = outer->NewProcessInstance(blender_);
  TBasicProcessInstance* shaping = AddInstance(*outer, sub, 1.0, true);
  outer->NewFlowInstance(mix_, blend, shaping);
  EXPECT_DOUBLE_EQ(Factor(part_, inner, 1), 1.0);  // mix at its stored 1 MJ/kg
  EXPECT_FALSE(sub->OpenInputFlowSpecsDiffer(nullptr));
  EXPECT_TRUE(shaping->SubPlanFlowSpecsChanged());

  // 1 kg part made of 1 kg mix of 5 MJ.
  EXPECT_DOUBLE_EQ(Factor(part_, shaping, 1), 5.0);
  EXPECT_DOUBLE_EQ(Factor(part_, inner, 1), 5.0);
  EXPECT_DOUBLE_EQ(Factor(mix_, inner, 0), 5.0);
  EXPECT_FALSE(shaping->SubPlanFlowSpecsChanged());
  TDFSpecList same;
  same.Add(std::make_unique<TDFSpec>(mix_, energy_, 5.0));
  TDFSpecList other;
  other.Add(std::make_unique<TDFSpec>(mix_, energy_, 7.0));
  EXPECT_FALSE(sub->OpenInputFlowSpecsDiffer(&same));
  EXPECT_TRUE(sub->OpenInputFlowSpecsDiffer(&other));
  EXPECT_TRUE(sub->OpenInputFlowSpecsDiffer(nullptr));

  // One flow asked for under no filter gives nothing for inputs; outputs
  // give only that flow.
  std::unique_ptr<TDFSpecList> parts = sub->BuildBalanceFlowSpecs(shaping, false, true, part_);
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(parts->Count(), 1);
  EXPECT_DOUBLE_EQ(parts->Get(0)->GetValue(), 5.0);
  EXPECT_EQ(sub->BuildBalanceFlowSpecs(shaping, false, true, mix_), nullptr);

  // Under a group filter the instance asks its sub-plan's balance for the
  // one flow that flows in: 1 kg mix of 5 MJ.
  {
    TFilterServices services;
    TGroupFilter filter;
    filter.Add(std::make_unique<TKuvoGrouping>())->SetGroup(1, "Own");
    inner->GetCategories().SetGroup(1, "Own");
    services.filter = &filter;
    TScopedService<IPlanCalculationServices> registered(PlanCalculationServicesSlot(), &services);
    EXPECT_DOUBLE_EQ(Factor(mix_, shaping, 0), 5.0);
    std::unique_ptr<TDFSpecList> mixes = sub->BuildBalanceFlowSpecs(shaping, true, true, mix_);
    ASSERT_NE(mixes, nullptr);
    EXPECT_EQ(mixes->Count(), 1);
    EXPECT_EQ(sub->BuildBalanceFlowSpecs(shaping, true, true, part_), nullptr);
    EXPECT_EQ(services.filter, &filter);
  }

  // Without a calling instance the open input lets go of it again.
  sub->UpdateVariableFlowSpecs(nullptr);
  EXPECT_EQ(IndexOfDFSpec(inner->GetIncomingFlowSpecs(), mix_, energy_), -1);
  EXPECT_DOUBLE_EQ(Factor(part_, inner, 1), 1.0);
}

// A quote and an own specification whose formulas read the plan's
// parameter: the instance of a copied plan reads the copy's value.
TEST_F(InstanceFlowSpecsTest, ACopiedPlansQuotesAndSpecificationsReadTheCopy) {
  TPlan2* sub = AddPlan(2, "Blending");
  AddParameter(*sub, "share", 0.5);
  blender_->SetDynamicFlowType(1);  // the type that applies quotes
  blender_->AddUtilQuote(std::make_unique<TUtilquote>(ore_, 0.5, std::make_unique<TKuvoTokenVar>("share", sub)));
  blender_->AddDFSpec(std::make_unique<TDFSpec>(mix_, energy_, 0.5, std::make_unique<TKuvoTokenVar>("share", sub)));
  AddInstance(*sub, blender_, 1.0, true);

  std::unique_ptr<TKuvoObject> owned = sub->Clone();
  auto* copy = dynamic_cast<TPlan2*>(owned.get());
  ASSERT_NE(copy, nullptr);
  copy->SetParameterValue("share", 0.25);
  TBasicProcessInstance* blend = copy->GetProcessInstance(0);
  blend->BuildVariableFlowSpecs();
  ASSERT_NE(blend->GetUtilQuotes(), nullptr);
  ASSERT_NE(blend->GetVariableFlowSpecs(), nullptr);
  EXPECT_DOUBLE_EQ(blend->GetUtilQuotes()->Get(0)->GetValue(), 0.25);
  const int index = IndexOfDFSpec(blend->GetVariableFlowSpecs(), mix_, energy_);
  ASSERT_GE(index, 0);
  EXPECT_DOUBLE_EQ(blend->GetVariableFlowSpecs()->Get(index)->GetValue(), 0.25);
  // 0.25 MJ over the 4 kg of mix the blender makes (0.5 / 4 with the source's value).
  EXPECT_DOUBLE_EQ(Factor(mix_, blend, 1), 0.0625);
  // The source plan's instance keeps its own value.
  TBasicProcessInstance* original = sub->GetProcessInstance(0);
  original->BuildVariableFlowSpecs();
  EXPECT_DOUBLE_EQ(original->GetUtilQuotes()->Get(0)->GetValue(), 0.5);
  copy->Clear();
}

// A sub-plan's lists under a phase filter: a grouping above that switched
// the phase level off sees the whole balance, any other reader only what
// passes the filter, in whatever order they ask and without anything
// cleared in between.
TEST_F(InstanceFlowSpecsTest, ASubPlansListsFollowTheFilterAsItStandsWhenAsked) {
  TPlan2* sub = AddPlan(2, "Line");
  AddInstance(*sub, blender_, 1.0, true)->GetCategories().SetGroup(2, "Manufacturing");
  AddInstance(*sub, blender_, 2.0, true)->GetCategories().SetGroup(2, "Use");
  TPlan2* outer = AddPlan(3, "Outer");
  TBasicProcessInstance* line = AddInstance(*outer, sub, 1.0, true);

  TFilterServices services;
  TGroupFilter filter;
  filter.Add(std::make_unique<TKuvoGrouping>())->SetGroup(2, "Manufacturing");
  services.filter = &filter;
  TScopedService<IPlanCalculationServices> registered(PlanCalculationServicesSlot(), &services);
  TKuvoGrouping phase_above, none;
  phase_above.SetGroup(2, "Use");
  auto mix_out = [&](bool narrowed) {
    const int32_t levels = filter.SaveAndDisableFilledLevels(narrowed ? &phase_above : &none);
    std::unique_ptr<TIOList> outputs = line->GetIOList(false, TIOType(0), true);
    filter.SetActiveLevels(levels);
    const int index = outputs->IndexOf(mix_);
    const double amount = index >= 0 ? (*outputs)[index]->GetAmount() : 0.0;
    outputs->ClearList(true);
    return amount;
  };
  // 4 kg mix per blender: 4 under the filter, 4 + 2·4 = 12 in all.
  struct TCase {
    bool narrowed;
    double mix;
  };
  for (const TCase& ask : {TCase{false, 4.0}, TCase{true, 12.0}, TCase{false, 4.0}, TCase{true, 12.0}})
    EXPECT_DOUBLE_EQ(mix_out(ask.narrowed), ask.mix) << (ask.narrowed ? "narrowed" : "whole filter");
}

}  // namespace
}  // namespace instance_flow_specs_test
}  // namespace kuvo
