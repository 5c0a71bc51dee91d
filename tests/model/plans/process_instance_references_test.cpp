// What process instances answer about what they refer to: occurrence
// numbers, the categories of a first process, the parameters kept when the
// process changes, change reports, undoing flow
// replacements (also those whose flows differ in reference quantity),
// re-linking the allocation key after a load, and a flow change handed
// along the flow instances.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/program_settings.h"
#include "model/core/change_report.h"
#include "model/params/formula_token.h"
#include "plan_fixture.h"
#include "support/message_capture.h"

namespace kuvo {
namespace process_instance_references_test {
namespace {

class ProcessInstanceReferencesTest : public test::PlanCacheTest {
 protected:
  ProcessInstanceReferencesTest() {
    a_ = AddFlow(1, "A", mass_);
    y_ = AddFlow(2, "Y", mass_);
    x_ = AddFlow(3, "X", mass_);
    TUnit* litre = AddUnit(2, "Volume", "l");
    volume_ = AddQuantity(2, "Volume", litre);
    z_ = AddFlow(4, "Z", volume_);
    source_ = AddProcess(1, "Source");
    AddExchange(*source_, false, *a_, 2.0);
    AddExchange(*source_, true, *x_, 1.0);
    sink_ = AddProcess(2, "Sink");
    AddExchange(*sink_, true, *a_, 1.0);
    plan_ = AddPlan(1, "Plan");
  }

  TFlow *a_ = nullptr, *y_ = nullptr, *x_ = nullptr, *z_ = nullptr;
  TQuantity* volume_ = nullptr;
  TProcess *source_ = nullptr, *sink_ = nullptr;
  TPlan2* plan_ = nullptr;
};

// Plans that use each other (a model file cannot make them: an instance
// finds only the plans read before its own) still end the contains-test.
TEST_F(ProcessInstanceReferencesTest, TheContainsTestEndsOnPlansThatUseEachOther) {
  TPlan2* other = AddPlan(2, "Other");
  TPlan2* third = AddPlan(3, "Third");
  plan_->NewProcessInstance(other);
  other->NewProcessInstance(plan_);
  EXPECT_TRUE(plan_->ContainsPlan(other));
  EXPECT_TRUE(other->ContainsPlan(plan_));
  EXPECT_TRUE(plan_->ContainsPlan(plan_));
  EXPECT_FALSE(plan_->ContainsPlan(third));
  EXPECT_FALSE(plan_->ContainsPlan(nullptr));
}

TEST_F(ProcessInstanceReferencesTest, OccurrenceNumbersCountTheSameObjectAhead) {
  TBasicProcessInstance* first = plan_->NewProcessInstance(source_);
  TBasicProcessInstance* other = plan_->NewProcessInstance(sink_);
  TBasicProcessInstance* second = plan_->NewProcessInstance(source_);
  TBasicProcessInstance* product = plan_->NewProcessInstance(nullptr);
  product->SetEndOfLifeType(kEndOfLifeProduct);
  TBasicProcessInstance* rest = plan_->NewProcessInstance(nullptr);
  rest->SetEndOfLifeType(kEndOfLifeRest);
  TBasicProcessInstance* product2 = plan_->NewProcessInstance(nullptr);
  product2->SetEndOfLifeType(kEndOfLifeProduct);
  EXPECT_EQ(first->GetOccurrenceNumber(), 1);
  EXPECT_EQ(other->GetOccurrenceNumber(), 1);
  EXPECT_EQ(second->GetOccurrenceNumber(), 2);
  EXPECT_EQ(product->GetOccurrenceNumber(), 1);
  EXPECT_EQ(rest->GetOccurrenceNumber(), 1);
  EXPECT_EQ(product2->GetOccurrenceNumber(), 2);
}

TEST_F(ProcessInstanceReferencesTest, AFirstProcessFillsTheCategoriesOnce) {
  TKuvoType* metals = AddFolder(300001, "Metals", dynamic_cast<TKuvoType*>(cache_.GetTypeById(300000)));
  AddFolder(300002, "Steel", metals);
  source_->SetTypeId(300002);
  source_->SetStringProperty(3, "DE");
  TBasicProcessInstance* instance = plan_->NewProcessInstance(source_);
  EXPECT_EQ(instance->GetCategories().GetGroup(1), "DE");
  EXPECT_EQ(instance->GetCategories().GetGroup(2), "Metals");
  EXPECT_EQ(instance->GetCategories().GetGroup(3), "external");
  instance->GetCategories().SetGroup(3, "own");
  instance->SetReferencedObject(sink_);  // a second process keeps them
  EXPECT_EQ(instance->GetCategories().GetGroup(3), "own");

  TKuvoSettings::Instance().InitPInstGroups = false;
  TBasicProcessInstance* plain = plan_->NewProcessInstance(source_);
  TKuvoSettings::Instance().InitPInstGroups = true;
  EXPECT_EQ(plain->GetCategories().GetGroup(2), "");
}

// Pointing the instance at another process keeps what the instance gave its
// parameters: a free parameter keeps its own formula (now reading the new
// process), value, deviation and comment; one the new process computes keeps
// that formula and takes value and deviation.
TEST_F(ProcessInstanceReferencesTest, AnotherProcessKeepsTheInstancesOwnParameterFormulas) {
  AddParameter(*source_, "k", 1.0);
  AddParameter(*source_, "rate", 5.0);
  AddParameter(*source_, "f", 1.0);
  AddParameter(*sink_, "k", 3.0);
  AddParameter(*sink_, "rate", 6.0);
  AddParameter(*sink_, "f", 2.0).SetFormula(std::make_unique<TKuvoTokenConst>("7"));
  TBasicProcessInstance* instance = plan_->NewProcessInstance(source_);
  TObjectParameter* k = instance->FindParameterByName("k");
  ASSERT_NE(k, nullptr);
  k->SetFormula(std::make_unique<TKuvoTokenVar>("rate", source_));
  k->SetValue(10.0);
  k->SetStandardDeviation(4);
  k->SetComment("own");
  instance->FindParameterByName("rate")->SetValue(9.0);
  TObjectParameter* f = instance->FindParameterByName("f");
  f->SetValue(8.0);
  f->SetStandardDeviation(2);

  instance->SetReferencedObject(sink_);
  k = instance->FindParameterByName("k");
  ASSERT_NE(k, nullptr);
  auto* variable = dynamic_cast<const TKuvoTokenVar*>(k->GetFormula());
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(variable->GetName(), "rate");
  EXPECT_EQ(variable->GetOwner(), sink_);
  EXPECT_DOUBLE_EQ(k->GetValue(), 10.0);
  EXPECT_EQ(k->GetStandardDeviation(), 4);
  EXPECT_EQ(k->GetComment(), "own");
  EXPECT_TRUE(instance->FindParameterByName("rate")->IsFree());
  EXPECT_DOUBLE_EQ(instance->FindParameterByName("rate")->GetValue(), 9.0);
  f = instance->FindParameterByName("f");
  auto* constant = dynamic_cast<const TKuvoTokenConst*>(f->GetFormula());
  ASSERT_NE(constant, nullptr);
  EXPECT_DOUBLE_EQ(constant->GetValue(), 7.0);
  EXPECT_DOUBLE_EQ(f->GetValue(), 8.0);
  EXPECT_EQ(f->GetStandardDeviation(), 2);
}

TEST_F(ProcessInstanceReferencesTest, ChangeReportsThatConcernTheInstance) {
  TBasicProcessInstance* instance = plan_->NewProcessInstance(source_);
  TKuvoChangeReport data;
  data.FChangedObject = source_;
  data.FDataChanged = true;
  EXPECT_TRUE(instance->IsAffectedBy(data));
  TKuvoChangeReport names_only;
  names_only.FChangedObject = source_;
  names_only.FNameChanged = true;
  EXPECT_FALSE(instance->IsAffectedBy(names_only));
  TKuvoChangeReport elsewhere;
  elsewhere.FChangedObject = sink_;
  elsewhere.FDataChanged = true;
  EXPECT_FALSE(instance->IsAffectedBy(elsewhere));
  // An allocation by mass is touched when a valuable output's conversions change.
  instance->SetAllocationQuantity(mass_);
  TKuvoChangeReport flow_change;
  flow_change.FChangedObject = a_;
  flow_change.GetChangedReferences().Add(mass_);
  EXPECT_TRUE(instance->IsAffectedBy(flow_change));
}

TEST_F(ProcessInstanceReferencesTest, AReplacementIsUndoneUnlessAConnectionStillNeedsIt) {
  TBasicProcessInstance* instance = plan_->NewProcessInstance(source_);
  ASSERT_TRUE(instance->ReplaceFlow(a_, y_));
  EXPECT_EQ(instance->ForwardMapFlow(a_), y_);
  TBasicProcessInstance* consumer = plan_->NewProcessInstance(nullptr);
  consumer->SetEndOfLifeType(kEndOfLifeRest);
  TFlowInstance* link = plan_->NewFlowInstance(y_, instance, consumer);
  // The output Y is connected and the replacement takes effect: it stays.
  instance->DropFlowReplacement(y_, true);
  EXPECT_EQ(instance->ForwardMapFlow(a_), y_);
  plan_->DeleteFlowInstance(link);
  instance->DropFlowReplacement(y_, true);
  EXPECT_EQ(instance->ForwardMapFlow(a_), a_);
  EXPECT_EQ(instance->GetFlowReplacementCount(), 0);

  // An allocation entry only loses its second flow.
  instance->SetAllocationQuantity(mass_);
  ASSERT_TRUE(instance->ReplaceFlow(a_, y_));
  instance->DropFlowReplacement(y_, true);
  ASSERT_EQ(instance->GetFlowReplacementCount(), 1);
  EXPECT_EQ(instance->GetFlowReplacement(0)->GetSecondFlow(), nullptr);
  EXPECT_EQ(instance->GetFlowReplacement(0)->GetFlow(), a_);
}

TEST_F(ProcessInstanceReferencesTest, ReplacementsAcrossReferenceQuantitiesAreRemovedWithAWarning) {
  test::TScopedMessageLog log;
  TBasicProcessInstance* instance = plan_->NewProcessInstance(source_);
  instance->AddFlowReplacement(std::make_unique<TPIFlow>(a_, z_, kPureReplacementScale));
  instance->AddFlowReplacement(std::make_unique<TPIFlow>(x_, y_, kPureReplacementScale));
  EXPECT_FALSE(instance->RemoveMismatchedReplacements(y_));
  EXPECT_EQ(instance->GetFlowReplacementCount(), 2);
  EXPECT_TRUE(instance->RemoveMismatchedReplacements(a_));
  ASSERT_EQ(instance->GetFlowReplacementCount(), 1);
  EXPECT_EQ(instance->GetFlowReplacement(0)->GetFlow(), x_);
  EXPECT_NE(log.Text().find("Mapped flows have different reference quantities!"), std::string::npos);
  EXPECT_NE(log.Text().find("Flow \"Z\" is removed."), std::string::npos);
}

TEST_F(ProcessInstanceReferencesTest, TheAllocationKeyIsLinkedAgainAfterALoad) {
  TBasicProcessInstance* instance = plan_->NewProcessInstance(source_);
  instance->SetAllocationQuantity(mass_);
  const TReferenceResolver same = [&](IChangeTrackedObj*, const TGUID& guid) -> IChangeTrackedObj* {
    return guid == mass_->GetGuid() ? mass_ : nullptr;
  };
  instance->RelinkAllocation(same);
  EXPECT_EQ(instance->GetAllocationKey(), static_cast<TAllocationKey*>(mass_));
  const TReferenceResolver gone = [](IChangeTrackedObj*, const TGUID&) -> IChangeTrackedObj* { return nullptr; };
  instance->RelinkAllocation(gone);
  EXPECT_EQ(instance->GetAllocationKey(), nullptr);
  EXPECT_EQ(instance->GetFlowReplacementCount(), 0);
}

TEST_F(ProcessInstanceReferencesTest, AFlowChangeTravelsAlongTheFlowInstance) {
  TBasicProcessInstance* producer = plan_->NewProcessInstance(source_);
  TBasicProcessInstance* consumer = plan_->NewProcessInstance(sink_);
  TFlowInstance* link = plan_->NewFlowInstance(a_, producer, consumer);
  link->PropagateFlowChange(a_, y_, nullptr);
  EXPECT_EQ(link->GetFlow(), y_);
  EXPECT_EQ(producer->ForwardMapFlow(a_), y_);
  EXPECT_EQ(consumer->ForwardMapFlow(a_), y_);
  // The plan still balances: the producer's 2 of Y feed the consumer's 1.
  producer->SetFixed(true);
  plan_->Calculate();
  EXPECT_DOUBLE_EQ(consumer->GetScale(), 2.0);
  // Another flow than the carried one changes nothing.
  link->PropagateFlowChange(x_, a_, nullptr);
  EXPECT_EQ(link->GetFlow(), y_);
}

}  // namespace
}  // namespace process_instance_references_test
}  // namespace kuvo

namespace kuvo {
namespace process_instance_references_test {
namespace {

TEST_F(ProcessInstanceReferencesTest, PlansAndFlowInstancesAreConversionContexts) {
  Convert(a_, volume_, 0.5, true);
  Convert(x_, volume_, 4.0);
  TBasicProcessInstance* first = plan_->NewProcessInstance(source_);
  TBasicProcessInstance* second = plan_->NewProcessInstance(source_);
  second->SetScale(3.0);
  // The instances produce 2 and 6 of A, each at the stored factor 0.5.
  EXPECT_DOUBLE_EQ(plan_->GetAverageQuantityFactor(a_, volume_), 0.5);
  EXPECT_DOUBLE_EQ(plan_->GetAverageQuantityFactor(x_, volume_), 4.0);  // not dynamic
  EXPECT_DOUBLE_EQ(plan_->GetAverageQuantityFactor(y_, volume_), 0.0);
  EXPECT_DOUBLE_EQ(plan_->GetAverageQuantityFactor(nullptr, volume_), 0.0);
  first->SetScale(0.0);
  second->SetScale(0.0);
  EXPECT_DOUBLE_EQ(plan_->GetAverageQuantityFactor(a_, volume_), 0.0);  // nothing produced

  TBasicProcessInstance* consumer = plan_->NewProcessInstance(sink_);
  first->SetScale(1.0);
  TFlowInstance* link = plan_->NewFlowInstance(a_, first, consumer);
  bool mixed = false;
  EXPECT_DOUBLE_EQ(a_->GetConversionFactor(volume_, nullptr, mixed, link, 1, nullptr), 0.5);
  EXPECT_DOUBLE_EQ(x_->GetConversionFactor(volume_, nullptr, mixed, link, 1, nullptr), 4.0);
  EXPECT_DOUBLE_EQ(a_->GetConversionFactor(volume_, nullptr, mixed, plan_, 1, nullptr), 0.5);
  EXPECT_FALSE(mixed);
}

}  // namespace
}  // namespace process_instance_references_test
}  // namespace kuvo
