// Process instances: defaults, names, parameters bound to exchanges, flow
// replacements and allocation, the exchange lists they hand to the plan, and
// their stream form.
#include <gtest/gtest.h>

#include "foundation/collation.h"
#include "model/params/formula_token.h"
#include "plan_fixture.h"

namespace kuvo {
namespace process_instance_test {
namespace {

class ProcessInstanceTest : public test::PlanCacheTest {
 protected:
  ProcessInstanceTest() {
    a_ = AddFlow(1, "A", mass_);
    b_ = AddFlow(2, "B", mass_);
    c_ = AddFlow(3, "C", mass_);
    x_ = AddFlow(4, "X", mass_);
    process_ = AddProcess(1, "Works");
    AddParameter(*process_, "p", 2.0);
    AddExchange(*process_, false, *a_, 3.0);
    AddExchange(*process_, false, *b_, 1.0);
    AddExchange(*process_, false, *c_, 2.0, 2);
    AddExchange(*process_, true, *x_, 0.5, 1, "p");
    plan_ = AddPlan(1, "Plan");
  }

  static double AmountOf(TIOList& list, const TFlowBase* flow) {
    const int index = list.IndexOf(flow);
    return index < 0 ? -1.0 : list.GetEffectiveAmount(index);
  }

  TFlow *a_ = nullptr, *b_ = nullptr, *c_ = nullptr, *x_ = nullptr;
  TProcess* process_ = nullptr;
  TPlan2* plan_ = nullptr;
};

TEST_F(ProcessInstanceTest, ANewInstanceHasItsDefaults) {
  TBasicProcessInstance* instance = plan_->NewProcessInstance(nullptr);
  EXPECT_EQ(instance->GetLeft(), 100);
  EXPECT_EQ(instance->GetTop(), 100);
  EXPECT_EQ(instance->GetRight(), 250);
  EXPECT_EQ(instance->GetBottom(), 142);
  EXPECT_DOUBLE_EQ(instance->GetScale(), 1.0);
  EXPECT_EQ(instance->GetEndOfLifeType(), kEndOfLifeNone);
  EXPECT_EQ(instance->GetDisplayName(), "");
  EXPECT_EQ(instance->GetInstanceId(), 1);
  EXPECT_EQ(instance->GetCalculationState(), kInstanceStateOutdated);
}

TEST_F(ProcessInstanceTest, NamesAndFormulaNames) {
  TBasicProcessInstance* first = plan_->NewProcessInstance(process_);
  TBasicProcessInstance* second = plan_->NewProcessInstance(process_);
  const std::string name = process_->GetDisplayName();
  first->SetInstanceName(LowerCaseStr(name));
  EXPECT_EQ(first->GetInstanceName(), "");
  EXPECT_EQ(first->GetDisplayName(), name);
  // Both show the same name: quoted (it holds a blank) and numbered.
  EXPECT_EQ(first->GetFormulaName(), "'" + name + "'.1");
  EXPECT_EQ(second->GetFormulaName(), "'" + name + "'.2");
  second->SetInstanceName("Second_works");
  EXPECT_EQ(second->GetFormulaName(), "Second_works");
  // An end-of-life type drops the process.
  first->SetEndOfLifeType(kEndOfLifeDisassembling);
  EXPECT_EQ(first->GetReferencedObject(), nullptr);
  EXPECT_EQ(first->GetDisplayName(), "Disassembling");
}

TEST_F(ProcessInstanceTest, ABoundExchangeReadsTheInstanceParameterAndPlainWithoutOne) {
  TBasicProcessInstance* instance = plan_->NewProcessInstance(process_);
  EXPECT_DOUBLE_EQ(instance->RawAmount(x_, true), 1.0);  // 0.5 · p (2, copied from the process)
  instance->SetInstanceParameterValue("P", 3.0);
  EXPECT_DOUBLE_EQ(instance->RawAmount(x_, true), 1.5);
  std::unique_ptr<TIOList> inputs = instance->GetIOList(true, TIOType(0), false);
  EXPECT_DOUBLE_EQ(AmountOf(*inputs, x_), 1.5);
  inputs->ClearList(true);
  // Without an instance parameter of the bound name the rows and the lists
  // both read the plain amount.
  instance->GetParameters().ClearList(true);
  EXPECT_DOUBLE_EQ(instance->RawAmount(x_, true), 0.5);
  inputs = instance->GetIOList(true, TIOType(0), false);
  EXPECT_DOUBLE_EQ(AmountOf(*inputs, x_), 0.5);
  inputs->ClearList(true);
  // A name the instance lacks is the process's value.
  EXPECT_DOUBLE_EQ(instance->EvaluateParameter("p"), 2.0);
  EXPECT_DOUBLE_EQ(plan_->NewProcessInstance(nullptr)->EvaluateParameter("p"), 0.0);
}

TEST_F(ProcessInstanceTest, ScaledListsAndTheTrackedInputTotal) {
  TBasicProcessInstance* instance = plan_->NewProcessInstance(process_);
  instance->SetScale(2.0);
  std::unique_ptr<TIOList> outputs = instance->GetIOList(false, TIOType(0), true);
  EXPECT_DOUBLE_EQ(AmountOf(*outputs, a_), 6.0);
  outputs->ClearList(true);
  outputs = instance->GetIOList(false, TIOType(2), false);
  EXPECT_EQ(outputs->Count(), 3);  // types 1 and 2
  outputs->ClearList(true);
  instance->SetScale(0.0);
  auto& concrete = static_cast<TProcessInstance&>(*instance);
  EXPECT_DOUBLE_EQ(concrete.GetTrackedInputTotal(mass_), 1.0);
  EXPECT_DOUBLE_EQ(instance->GetScale(), 0.0);
}

TEST_F(ProcessInstanceTest, FlowReplacements) {
  TBasicProcessInstance* instance = plan_->NewProcessInstance(process_);
  TFlow* y = AddFlow(5, "Y", mass_);
  EXPECT_EQ(instance->ForwardMapFlow(a_), a_);
  EXPECT_TRUE(instance->ReplaceFlow(a_, a_));
  EXPECT_EQ(instance->GetFlowReplacementCount(), 0);
  ASSERT_TRUE(instance->ReplaceFlow(c_, y));
  EXPECT_EQ(instance->ForwardMapFlow(c_), y);
  EXPECT_EQ(instance->MapFlow(y, false, nullptr), c_);
  EXPECT_EQ(instance->MapFlow(c_, false, nullptr), nullptr);  // replaced away
  std::unique_ptr<TIOList> outputs = instance->GetIOList(false, TIOType(0), false);
  EXPECT_DOUBLE_EQ(AmountOf(*outputs, y), 2.0);
  EXPECT_LT(outputs->IndexOf(c_), 0);
  outputs->ClearList(true);
  // A connected input cannot be replaced.
  TBasicProcessInstance* supplier = plan_->NewProcessInstance(nullptr);
  plan_->NewFlowInstance(x_, supplier, instance);
  EXPECT_FALSE(instance->ReplaceFlow(x_, y));
  // A later entry of the same first flow keeps the recorded replacement.
  instance->AddFlowReplacement(std::make_unique<TPIFlow>(c_, nullptr, 1.0));
  ASSERT_EQ(instance->GetFlowReplacementCount(), 1);
  EXPECT_EQ(instance->GetFlowReplacement(0)->GetSecondFlow(), y);
}

TEST_F(ProcessInstanceTest, AllocationEntriesAndScales) {
  TBasicProcessInstance* instance = plan_->NewProcessInstance(process_);
  instance->SetAllocationQuantity(mass_);
  // Valuable outputs A (3) and B (1) get entries of scale 1; the mean is 1.
  ASSERT_EQ(instance->GetFlowReplacementCount(), 2);
  EXPECT_DOUBLE_EQ(instance->GetScale(), 1.0);
  EXPECT_FALSE(instance->SetFlowScale(a_, 1.0));
  EXPECT_TRUE(instance->SetFlowScale(a_, 2.0));
  EXPECT_DOUBLE_EQ(instance->GetScale(), (2.0 * 3 + 1.0 * 1) / 4);
  EXPECT_DOUBLE_EQ(instance->GetScaledAmount(a_, false), 6.0);
  EXPECT_DOUBLE_EQ(instance->GetScaledAmount(x_, true), 1.0 * instance->GetScale());
  EXPECT_DOUBLE_EQ(instance->GetFlowAllocationFactor(a_, x_, true), 0.75);
  // Clearing the key keeps pure replacements and drops allocation entries.
  TFlow* y = AddFlow(5, "Y", mass_);
  instance->SetAllocationQuantity(nullptr);
  ASSERT_TRUE(instance->ReplaceFlow(c_, y));
  instance->SetAllocationQuantity(mass_);
  instance->SetAllocationQuantity(nullptr);
  ASSERT_EQ(instance->GetFlowReplacementCount(), 1);
  EXPECT_DOUBLE_EQ(instance->GetFlowReplacement(0)->GetValue(), kPureReplacementScale);
}

TEST_F(ProcessInstanceTest, AProductPlaceholderShowsTheFlowThatFeedsIt) {
  TBasicProcessInstance* source = plan_->NewProcessInstance(process_);
  TBasicProcessInstance* placeholder = plan_->NewProcessInstance(nullptr);
  placeholder->SetEndOfLifeType(kEndOfLifeProduct);
  plan_->NewFlowInstance(a_, source, placeholder);
  TKuvoIOs* cache = placeholder->GetIOCache();
  ASSERT_NE(cache, nullptr);
  EXPECT_GE(cache->GetInputs().IndexOf(a_), 0);
  EXPECT_GE(cache->GetOutputs().IndexOf(a_), 0);
}

TEST_F(ProcessInstanceTest, TheStreamFormReadsBack) {
  TBasicProcessInstance* instance = plan_->NewProcessInstance(process_);
  instance->SetInstanceName("Mine");
  instance->SetInstanceParameterValue("p", 4.0);
  // The instance's own formula names a parameter of its plan.
  AddParameter(*plan_, "trips", 1.0);
  instance->FindParameterByName("p")->SetFormula(std::make_unique<TKuvoTokenVar>("trips", plan_));
  instance->SetAllocationQuantity(mass_);
  instance->SetFlowScale(b_, 0.5);
  instance->GetCategories().SetGroup(2, "Metal, raw");
  instance->SetDisassemblingGroups("one\r\ntwo");
  const std::vector<std::string> lines = test::InstanceStreamLines(*instance);
  TProcessInstance read(plan_);
  test::ReadInstance(read, lines);
  EXPECT_EQ(read.GetReferencedObject(), process_);
  EXPECT_EQ(read.GetInstanceName(), "Mine");
  EXPECT_DOUBLE_EQ(read.GetParameters().FindByName("p")->GetValue(), 4.0);
  auto* trips = dynamic_cast<const TKuvoTokenVar*>(read.GetParameters().FindByName("p")->GetFormula());
  ASSERT_NE(trips, nullptr);
  EXPECT_EQ(trips->GetName(), "trips");
  EXPECT_EQ(trips->GetOwner(), plan_);
  EXPECT_EQ(static_cast<TKuvoObject*>(read.GetAllocationKey()), static_cast<TKuvoObject*>(mass_));
  EXPECT_DOUBLE_EQ(read.GetScale(), instance->GetScale());
  EXPECT_EQ(read.GetCategories().GetGroup(2), "Metal, raw");
  EXPECT_EQ(read.GetDisassemblingGroups(), "one\r\ntwo");
  EXPECT_EQ(test::InstanceStreamLines(read), lines);
  // An entry line of a pure replacement without second flow is dropped.
  std::vector<std::string> bad = lines;
  bad[bad.size() - 2] = "3,0,-1";
  TProcessInstance dropped(plan_);
  test::ReadInstance(dropped, bad);
  EXPECT_EQ(dropped.GetFlowReplacementCount(), 1);
}

}  // namespace
}  // namespace process_instance_test
}  // namespace kuvo
