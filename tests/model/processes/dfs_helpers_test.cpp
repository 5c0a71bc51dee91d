// Dynamic flow specification helpers: the dynamic amount of an output for
// every dynamic flow type on a small process whose numbers can be checked by
// hand, value updates, lists built from exchanges, lookups, copies,
// synchronisation, replacement and the usage questions.
//
// The process (per reference amount):
//   outputs  Out       4    IO type 1; into Q factor 2 (dynamic),
//                           into Discrete factor 2 (dynamic, Discrete is no
//                           continuous quantity), into Energy 9 (static)
//            Side      1    IO type 2; into Q factor 2 (dynamic)
//   inputs   Static   10    IO type 1; into Q factor 3 (static)
//            Dynamic   1    IO type 1; into Q factor 5 (dynamic)
//            Plain   100    IO type 0; into Q factor 7 (never counted)
// So the marked inputs give 10 x 3 + 1 x 5 = 35 in Q, and the stored factor
// times the output amount is 2 x 4 = 8.
#include "model/processes/dfs_helpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "model/cache/object_cache.h"
#include "model/core/folder.h"
#include "model/core/model_factory.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/register_flow_classes.h"
#include "model/flows/unit_group.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_parser.h"
#include "model/params/global_param.h"
#include "model/params/object_parameter.h"
#include "model/processes/process.h"
#include "support/flow_cache_fixture.h"

namespace kuvo {
namespace dfs_helpers_test {
namespace {

class DfsHelpersTest : public test::FlowCacheTest {
 protected:
  void SetUp() override {
    RegisterFlowClasses();
    AddFlowFolders();
    mass_unit_ = AddUnit(1, "Mass", "kg", kDefaultUnitGroupGuid);
    mass_ = AddQuantity(1, "Mass", mass_unit_, kDefaultReferenceQuantityGuid);
    q_ = AddQuantity(2, "Q", mass_unit_);
    discrete_ = AddQuantity(3, "Discrete", mass_unit_);
    discrete_->SetContinuous(false);
    energy_ = AddQuantity(4, "Energy", mass_unit_);

    out_ = AddFlow(10, "Out", mass_);
    side_ = AddFlow(11, "Side", mass_);
    static_ = AddFlow(12, "Static", mass_);
    dynamic_ = AddFlow(13, "Dynamic", mass_);
    plain_ = AddFlow(14, "Plain", mass_);
    Convert(out_, q_, 2, true);
    Convert(out_, discrete_, 2, true);
    Convert(out_, energy_, 9, false);
    Convert(side_, q_, 2, true);
    Convert(static_, q_, 3, false);
    Convert(dynamic_, q_, 5, true);
    Convert(plain_, q_, 7, false);

    process_.GetOutputs().Add(new TInOutput(out_, 4, 1));
    process_.GetOutputs().Add(new TInOutput(side_, 1, 2));
    process_.GetInputs().Add(new TInOutput(static_, 10, 1));
    process_.GetInputs().Add(new TInOutput(dynamic_, 1, 1));
    process_.GetInputs().Add(new TInOutput(plain_, 100, 0));
  }

  // A formula of the process, parsed with the process as context.
  TKuvoTokenPtr Formula(std::string_view text) {
    TEvaluationContextGuard context(&process_);
    TKuvoTokenPtr token;
    EXPECT_EQ(ParseInfixFormula(text, token), 0) << text;
    return token;
  }
  TObjectParameter& Parameter(const std::string& name, double value) {
    process_.SetParameterValue(name, value);
    return *process_.FindParameter(name);
  }
  double Amount(TKuvoObject* flow, TKuvoObject* quantity, const TDFSpecList* specs, const TUtilsQuoteList* quotes,
                uint8_t type) {
    TEvaluationContextGuard context(&process_);
    return CalcDynamicFlowAmount(flow, quantity, process_.GetIOs(), specs, quotes, type);
  }

  TUnit* mass_unit_ = nullptr;
  TQuantity* mass_ = nullptr;
  TQuantity* q_ = nullptr;
  TQuantity* discrete_ = nullptr;
  TQuantity* energy_ = nullptr;
  TFlow* out_ = nullptr;
  TFlow* side_ = nullptr;
  TFlow* static_ = nullptr;
  TFlow* dynamic_ = nullptr;
  TFlow* plain_ = nullptr;
  TProcess process_;
};

// ---------------------------------------------------------------- dynamic amounts

TEST_F(DfsHelpersTest, EachDynamicFlowTypeHasItsRule) {
  // The lookup list gives the dynamic input 40 instead of its factor 5; the
  // quote halves the static input.
  TDFSpecList specs;
  specs.Add(std::make_unique<TDFSpec>(dynamic_, q_, 40));
  TUtilsQuoteList quotes;
  quotes.Add(std::make_unique<TUtilquote>(static_, 0.5));
  struct TCase {
    uint8_t type;
    double plain;      // no lookup list, no quotes
    double with_both;  // both lists
  };
  const TCase cases[] = {
      {1, 35, 10 * 3 * 0.5 + 40},  // inputs, specifications, quotes
      {3, 35, 10 * 3 * 0.5 + 40},
      {2, 35, 10 * 3 + 40},  // quotes are ignored
      {0, 8, 8},             // stored factor x output amount
      {4, 8, 8},
      {5, 8, 8},  // without a compound formula bound to the output
      {7, 8, 8},
  };
  for (const TCase& c : cases) {
    EXPECT_DOUBLE_EQ(Amount(out_, q_, nullptr, nullptr, c.type), c.plain) << "type " << int(c.type);
    EXPECT_DOUBLE_EQ(Amount(out_, q_, &specs, &quotes, c.type), c.with_both) << "type " << int(c.type);
  }
}

TEST_F(DfsHelpersTest, AStaticConversionGivesNothingAndAnUncontinuousQuantityTheStoredFactor) {
  for (uint8_t type = 0; type <= 5; ++type) {
    EXPECT_EQ(Amount(out_, energy_, nullptr, nullptr, type), 0) << int(type);
    EXPECT_DOUBLE_EQ(Amount(out_, discrete_, nullptr, nullptr, type), 8) << int(type);
    // An output of IO type 2 only is not found, dynamic or not.
    EXPECT_EQ(Amount(side_, q_, nullptr, nullptr, type), 0) << int(type);
    // A dynamic flow that is no output.
    EXPECT_EQ(Amount(dynamic_, q_, nullptr, nullptr, type), 0) << int(type);
  }
  EXPECT_EQ(Amount(nullptr, q_, nullptr, nullptr, 1), 0);
  EXPECT_EQ(Amount(out_, nullptr, nullptr, nullptr, 1), 0);
}

TEST_F(DfsHelpersTest, TypeFiveScalesTheMarkedInputsByTheOutputsCompoundFormula) {
  Parameter("a", 1);
  Parameter("b", 2);
  TObjectParameter& p = Parameter("p", 0);
  p.SetFormula(Formula("a*b"));
  process_.GetOutputs()[process_.GetOutputs().IndexOfFlow(out_, TIOType::iotPlain)]->SetParameter(&p);
  EXPECT_DOUBLE_EQ(Amount(out_, q_, nullptr, nullptr, 5), 2 * 35.0);

  // A free parameter is no compound formula: the stored factor times the
  // output's effective amount (4 x 3).
  TObjectParameter& free = Parameter("f", 3);
  process_.GetOutputs()[process_.GetOutputs().IndexOfFlow(out_, TIOType::iotPlain)]->SetParameter(&free);
  EXPECT_DOUBLE_EQ(Amount(out_, q_, nullptr, nullptr, 5), 2 * 12.0);
  // A compound formula of value 0 gives 0.
  Parameter("b", 0);
  p.SetFormula(Formula("a*b"));
  process_.GetOutputs()[process_.GetOutputs().IndexOfFlow(out_, TIOType::iotPlain)]->SetParameter(&p);
  EXPECT_EQ(Amount(out_, q_, nullptr, nullptr, 5), 0);
}

TEST_F(DfsHelpersTest, UpdatingSpecificationsEvaluatesFormulasAndDropsVanishedOnes) {
  Parameter("a", 3);
  Parameter("b", 2);
  TDFSpecList list;
  list.Add(std::make_unique<TDFSpec>(out_, q_, 0, Formula("a*b")));
  list.Add(std::make_unique<TDFSpec>(dynamic_, q_, 9));  // no output any more: computes 0
  list.Add(std::make_unique<TDFSpec>(out_, discrete_, 0));
  {
    TEvaluationContextGuard context(&process_);
    UpdateDFSpecValues(&list, nullptr, nullptr, process_.GetIOs(), 1);
  }
  ASSERT_EQ(list.Count(), 2);
  EXPECT_DOUBLE_EQ(list[0]->GetValue(), 6);
  EXPECT_TRUE(list[0]->HasFormula());
  EXPECT_DOUBLE_EQ(list[1]->GetValue(), 8);

  // Type 4 drops the formulas first and computes every value from the exchanges.
  {
    TEvaluationContextGuard context(&process_);
    UpdateDFSpecValues(&list, nullptr, nullptr, process_.GetIOs(), 4);
  }
  EXPECT_FALSE(list[0]->HasFormula());
  EXPECT_DOUBLE_EQ(list[0]->GetValue(), 8);
  UpdateDFSpecValues(nullptr, nullptr, nullptr, process_.GetIOs(), 1);  // nil: nothing

  // A dynamic output of IO type 1 keeps its specification at 0.
  TKuvoIOs bare(nullptr);
  bare.GetOutputs().Add(new TInOutput(out_, 4, 1));
  TDFSpecList kept;
  kept.Add(std::make_unique<TDFSpec>(out_, q_, 5));
  UpdateDFSpecValues(&kept, nullptr, nullptr, bare, 1);
  ASSERT_EQ(kept.Count(), 1);
  EXPECT_EQ(kept[0]->GetValue(), 0);
}

TEST_F(DfsHelpersTest, QuotesFollowTheirFormulasOnlyForTypesOneAndThree) {
  Parameter("a", 0.25);
  TUtilsQuoteList quotes;
  quotes.Add(std::make_unique<TUtilquote>(static_, 0.7, Formula("a")));
  quotes.Add(std::make_unique<TUtilquote>(dynamic_, 0.3));
  {
    TEvaluationContextGuard context(&process_);
    UpdateUtilQuoteValues(&quotes, 3);
  }
  EXPECT_DOUBLE_EQ(quotes[0]->GetValue(), 0.25);
  EXPECT_EQ(quotes[1]->GetValue(), 1);
  UpdateUtilQuoteValues(&quotes, 2);
  EXPECT_EQ(quotes[0]->GetValue(), 1);
  EXPECT_FALSE(quotes[0]->HasFormula());
  UpdateUtilQuoteValues(nullptr, 1);
}

TEST_F(DfsHelpersTest, SpecificationsFromExchangesTakeEveryDynamicConversionOfMarkedFlows) {
  std::unique_ptr<TDFSpecList> outputs = CreateDFSpecsFromIOs(process_.GetIOs(), nullptr, false);
  ASSERT_EQ(outputs->Count(), 2);  // Side is of IO type 2, Energy static
  EXPECT_EQ(outputs->Get(0)->GetFlow(), out_);
  EXPECT_EQ(outputs->Get(0)->GetQuantity(), q_);
  EXPECT_EQ(outputs->Get(0)->GetValue(), 2);
  EXPECT_EQ(outputs->Get(1)->GetQuantity(), discrete_);
  EXPECT_FALSE(outputs->Get(0)->HasFormula());
  std::unique_ptr<TDFSpecList> inputs = CreateDFSpecsFromIOs(process_.GetIOs(), nullptr, true);
  ASSERT_EQ(inputs->Count(), 1);
  EXPECT_EQ(inputs->Get(0)->GetFlow(), dynamic_);
  EXPECT_EQ(inputs->Get(0)->GetValue(), 5);
}

// ---------------------------------------------------------------- lookups and lists

TEST_F(DfsHelpersTest, LookupsTakeTheLastMatchAndCompareByGuid) {
  TDFSpecList specs;
  specs.Add(std::make_unique<TDFSpec>(out_, q_, 1));
  specs.Add(std::make_unique<TDFSpec>(out_, discrete_, 2));
  specs.Add(std::make_unique<TDFSpec>(out_, q_, 3));
  EXPECT_EQ(IndexOfDFSpec(&specs, out_, q_), 2);
  TQuantity twin;  // another object with Q's GUID
  twin.SetGuid(q_->GetGuid());
  EXPECT_EQ(IndexOfDFSpec(&specs, out_, &twin), 2);
  EXPECT_EQ(IndexOfDFSpec(&specs, static_, q_), -1);
  EXPECT_EQ(IndexOfDFSpec(nullptr, out_, q_), -1);

  TUtilsQuoteList quotes;
  quotes.Add(std::make_unique<TUtilquote>(static_, 1));
  quotes.Add(std::make_unique<TUtilquote>(static_, 2));
  TFlow static_twin;
  static_twin.SetGuid(static_->GetGuid());
  EXPECT_EQ(IndexOfUtilQuote(&quotes, &static_twin), 1);
  EXPECT_EQ(IndexOfUtilQuote(&quotes, dynamic_), -1);
  EXPECT_EQ(IndexOfUtilQuote(nullptr, static_), -1);
}

TEST_F(DfsHelpersTest, CopiesKeepTheOrderAndTheFormulasUnlessAsked) {
  Parameter("a", 2);
  TDFSpecList specs;
  specs.Add(std::make_unique<TDFSpec>(out_, q_, 1, Formula("a")));
  specs.Add(std::make_unique<TDFSpec>(dynamic_, q_, 2));
  std::unique_ptr<TDFSpecList> copy = CopyDFSpecList(&specs, false);
  ASSERT_EQ(copy->Count(), 2);
  EXPECT_TRUE(copy->Get(0)->HasFormula());
  EXPECT_NE(copy->Get(0)->GetFormula(), specs[0]->GetFormula());
  EXPECT_EQ(copy->Get(1)->GetValue(), 2);
  EXPECT_FALSE(CopyDFSpecList(&specs, true)->Get(0)->HasFormula());
  EXPECT_EQ(CopyDFSpecList(nullptr, false), nullptr);

  FreeDFSpecList(copy);
  EXPECT_EQ(copy, nullptr);
}

TEST_F(DfsHelpersTest, RemovingAndSynchronisingAFlowsSpecificationsFreesAnEmptiedList) {
  auto list = std::make_unique<TDFSpecList>();
  list->Add(std::make_unique<TDFSpec>(out_, q_, 1));
  list->Add(std::make_unique<TDFSpec>(dynamic_, q_, 2));
  EXPECT_TRUE(RemoveDFSpecsOfFlow(list, out_));
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(RemoveDFSpecsOfFlow(list, out_));
  // A nil source removes the flow's specifications; the emptied list goes.
  EXPECT_TRUE(SyncDFSpecsOfFlow(list, nullptr, dynamic_));
  EXPECT_EQ(list, nullptr);
  EXPECT_FALSE(RemoveDFSpecsOfFlow(list, out_));

  Parameter("a", 1);
  TDFSpecList source;
  source.Add(std::make_unique<TDFSpec>(out_, q_, 5, Formula("a")));
  source.Add(std::make_unique<TDFSpec>(out_, discrete_, 6));
  source.Add(std::make_unique<TDFSpec>(dynamic_, q_, 7));  // another flow: not taken
  EXPECT_TRUE(SyncDFSpecsOfFlow(list, &source, out_));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Count(), 2);
  EXPECT_TRUE(list->Get(0)->HasFormula());
  EXPECT_FALSE(DFSpecsDifferForFlow(list.get(), &source, out_));
  EXPECT_FALSE(SyncDFSpecsOfFlow(list, &source, out_));  // nothing left to change

  // A changed value and a specification the source no longer has.
  source.Get(1)->SetValue(60);
  EXPECT_TRUE(DFSpecsDifferForFlow(list.get(), &source, out_));
  source.Delete(0);
  EXPECT_TRUE(SyncDFSpecsOfFlow(list, &source, out_));
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->Get(0)->GetQuantity(), discrete_);
  EXPECT_EQ(list->Get(0)->GetValue(), 60);
}

TEST_F(DfsHelpersTest, SpecificationsDifferByValueOrByNumber) {
  TDFSpecList a;
  TDFSpecList b;
  a.Add(std::make_unique<TDFSpec>(out_, q_, 1));
  b.Add(std::make_unique<TDFSpec>(out_, q_, 2));
  EXPECT_TRUE(DFSpecsDifferForFlow(&a, &b, out_));
  b.Get(0)->SetValue(1);
  EXPECT_FALSE(DFSpecsDifferForFlow(&a, &b, out_));
  b.Add(std::make_unique<TDFSpec>(out_, discrete_, 1));
  EXPECT_TRUE(DFSpecsDifferForFlow(&a, &b, out_));
  EXPECT_FALSE(DFSpecsDifferForFlow(&a, &b, dynamic_));
  EXPECT_TRUE(DFSpecsDifferForFlow(nullptr, &b, out_));
  EXPECT_FALSE(DFSpecsDifferForFlow(nullptr, nullptr, out_));
}

// ---------------------------------------------------------------- replacement

TEST_F(DfsHelpersTest, ReplacingAFlowMovesSpecificationsWhereTheNewFlowIsDynamic) {
  // Dynamic has a dynamic conversion into Q only; Out into Q and Discrete.
  TDFSpecList list;
  list.Add(std::make_unique<TDFSpec>(out_, q_, 1));
  list.Add(std::make_unique<TDFSpec>(out_, discrete_, 2));
  ReplaceObjectInDFSpecs(&list, out_, dynamic_, false);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0]->GetFlow(), dynamic_);
  EXPECT_EQ(list[1]->GetFlow(), out_);  // kept: Dynamic is not dynamic into Discrete
  ReplaceObjectInDFSpecs(&list, out_, dynamic_, true);
  ASSERT_EQ(list.Count(), 1);

  // A specification that would duplicate one of the new flow.
  TDFSpecList dup;
  dup.Add(std::make_unique<TDFSpec>(out_, q_, 1));
  dup.Add(std::make_unique<TDFSpec>(dynamic_, q_, 2));
  ReplaceObjectInDFSpecs(&dup, out_, dynamic_, false);
  EXPECT_EQ(dup.Count(), 2);
  EXPECT_EQ(dup[0]->GetFlow(), out_);
  ReplaceObjectInDFSpecs(&dup, out_, dynamic_, true);
  ASSERT_EQ(dup.Count(), 1);
  EXPECT_EQ(dup[0]->GetValue(), 2);

  // Quantities: Out is dynamic into Discrete, Dynamic is not.
  TDFSpecList by_quantity;
  by_quantity.Add(std::make_unique<TDFSpec>(out_, q_, 1));
  by_quantity.Add(std::make_unique<TDFSpec>(dynamic_, q_, 2));
  ReplaceObjectInDFSpecs(&by_quantity, q_, discrete_, true);
  ASSERT_EQ(by_quantity.Count(), 1);
  EXPECT_EQ(by_quantity[0]->GetQuantity(), discrete_);
  ReplaceObjectInDFSpecs(nullptr, q_, discrete_, true);
}

TEST_F(DfsHelpersTest, ReplacingAFlowInQuotesMergesIntoAnExistingQuote) {
  TUtilsQuoteList quotes;
  quotes.Add(std::make_unique<TUtilquote>(static_, 0.5));
  ReplaceFlowInUtilQuotes(&quotes, static_, dynamic_);
  ASSERT_EQ(quotes.Count(), 1);
  EXPECT_EQ(quotes[0]->GetFlow(), dynamic_);
  quotes.Add(std::make_unique<TUtilquote>(static_, 0.25));
  ReplaceFlowInUtilQuotes(&quotes, static_, dynamic_);
  ASSERT_EQ(quotes.Count(), 1);
  EXPECT_EQ(quotes[0]->GetValue(), 0.5);
  ReplaceFlowInUtilQuotes(nullptr, static_, dynamic_);
}

// ---------------------------------------------------------------- questions

TEST_F(DfsHelpersTest, ListsUseTheirFlowsQuantitiesAndWhatTheirFormulasName) {
  Parameter("a", 1);
  TDFSpecList specs;
  specs.Add(std::make_unique<TDFSpec>(out_, q_, 1, Formula("a")));
  EXPECT_TRUE(DFSpecsUseObject(&specs, out_));
  EXPECT_TRUE(DFSpecsUseObject(&specs, q_));
  EXPECT_TRUE(DFSpecsUseObject(&specs, &process_));  // the formula's variable belongs to it
  EXPECT_FALSE(DFSpecsUseObject(&specs, static_));
  EXPECT_FALSE(DFSpecsUseObject(nullptr, out_));

  TUtilsQuoteList quotes;
  quotes.Add(std::make_unique<TUtilquote>(static_, 1));
  EXPECT_TRUE(UtilQuotesUseObject(&quotes, static_));
  EXPECT_FALSE(UtilQuotesUseObject(&quotes, q_));

  // Parameters are asked only of flows, quantities and global parameter sets.
  EXPECT_FALSE(DFSpecsUseParameter(&specs, &process_, "a"));
  EXPECT_FALSE(UtilQuotesUseParameter(&quotes, &process_, "a"));
  TGlobalParam globals;
  EXPECT_FALSE(DFSpecsUseParameter(&specs, &globals, "a"));
  EXPECT_FALSE(DFSpecsFormulaUsesFlow(&specs, out_, q_));
  EXPECT_FALSE(UtilQuotesFormulaUsesFlow(nullptr, out_, q_));
}

}  // namespace
}  // namespace dfs_helpers_test
}  // namespace kuvo
