// Exchange lists: order by flow id, the lookups (IndexOfFlow with its IO-type
// rule, IndexOfFlowID, IndexOf), effective amounts through bound parameters
// evaluated in the owner's context (pushed and popped, also when the
// evaluation raises), copies, scaling, counting, replacing a flow, merging
// scaled lists (cancellation, IO-type ranks, weighted variations, freeing),
// visiting, the stream and JSON forms, and the pair of lists (TKuvoIOs).
// Leaks of exchanges show under the sanitizer build.
#include "model/processes/exchange_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/errors.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "model/core/kuvo_object.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_parser.h"
#include "model/params/object_parameter.h"
#include "model/params/parametrized_object.h"
#include "support/fake_object_cache.h"
#include "support/message_capture.h"
#include "support/model_stream.h"
#include "support/param_owner.h"

namespace kuvo {
namespace exchange_list_test {
namespace {

using test::TFakeObjectCache;

// A parametrised object of the process kind. GetParameterValue records the
// evaluation context it runs in and can be told to raise.
class TTestOwner : public test::TTestParamOwner {
 public:
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TTestOwner>(); }

  double GetParameterValue(std::string_view name) override {
    contexts.push_back(GetEvaluationContext());
    if (raise) throw std::runtime_error("evaluation failed");
    return TParametrizedKuvoObject::GetParameterValue(name);
  }

  // A formula parameter parsed from display text in this object's context.
  TObjectParameter& AddFormula(const std::string& name, const std::string& text) {
    TObjectParameter& parameter = Add(name, 0, kParamStateChanged);
    TKuvoTokenPtr token;
    {
      TEvaluationContextGuard guard(this);
      EXPECT_EQ(ParseInfixFormula(text, token), 0) << text;
    }
    parameter.SetFormula(std::move(token));
    return parameter;
  }

  std::vector<TKuvoRootObject*> contexts;
  bool raise = false;
};

// A flow whose reference quantity is set by the test.
class TTestFlow : public TFlow {
 public:
  TQuantity* GetReferenceQuantity() override { return reference; }
  TQuantity* reference = nullptr;
};

class TExchangeVisitor : public IDataModelVisitor, public IInOutputVisitor {
 public:
  void Process(IChangeTrackedObj*) override {}
  std::string GetResultAsString() const override { return {}; }
  void VisitInOutput(TInOutput& exchange) override { seen.push_back(exchange.GetFlowID()); }
  std::vector<int32_t> seen;
};

class TPlainVisitor : public IDataModelVisitor {
 public:
  void Process(IChangeTrackedObj*) override {}
  std::string GetResultAsString() const override { return {}; }
};

// Flows 3, 5 and 7 known to a fake cache; lists whose exchanges the fixture
// frees (lists do not own their exchanges).
class ExchangeListTest : public ::testing::Test {
 protected:
  ExchangeListTest() {
    int32_t n = 0;
    for (TTestFlow* flow : {&f3, &f5, &f7}) {
      const int32_t id = 3 + 2 * n++;
      flow->SetId(id);
      // GUIDs run against the ids, so JSON order differs from list order.
      flow->SetGuid(StrToGuid("{00000000-0000-0000-0000-0000000000" + std::to_string(20 - id) + "}"));
      flow->SetName("Flow " + std::to_string(id));
      cache.AddObject(flow);
    }
  }
  ~ExchangeListTest() override {
    for (TIOList* target : {&list, &other_list}) target->ClearList(true);
  }

  TInOutput* Add(TIOList& target, TTestFlow& flow, double amount, int32_t classification = 0,
                 TObjectParameter* parameter = nullptr, int32_t variation = 0, int32_t quality = 0) {
    auto exchange = std::make_unique<TInOutput>(&flow, amount, classification, parameter, variation, quality);
    target.Add(exchange.get());
    return exchange.release();
  }
  static std::vector<int32_t> Ids(const TIOList& target) {
    std::vector<int32_t> ids;
    for (const TInOutput* exchange : target) ids.push_back(exchange->GetFlowID());
    return ids;
  }
  // A list owned by the test, for MergeScaledList.
  std::unique_ptr<TIOList> NewList(TKuvoRootObject* owner = nullptr) { return std::make_unique<TIOList>(owner); }

  TFakeObjectCache cache;
  TTestFlow f3, f5, f7;
  TTestOwner owner;
  TIOList list{&owner};
  TIOList other_list{&owner};
};

// ---------------------------------------------------------------- order and lookups

TEST_F(ExchangeListTest, ExchangesStandInFlowIdOrder) {
  Add(list, f7, 1);
  Add(list, f3, 1);
  Add(list, f5, 1);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{3, 5, 7}));
  EXPECT_TRUE(list.Sorted());
  EXPECT_EQ(list.GetItemKey(nullptr), -1);
}

TEST_F(ExchangeListTest, IndexOfFlowCountsOnlyTheExchangeItFinds) {
  Add(list, f3, 1);
  Add(list, f5, 1, 2);
  EXPECT_EQ(list.IndexOfFlow(&f5, TIOType::iotValuable), -1);
  EXPECT_EQ(list.IndexOfFlow(&f5, TIOType::iotSecondary), 1);
  EXPECT_EQ(list.IndexOfFlow(&f5, TIOType::iotPlain), 1);
  EXPECT_EQ(list.IndexOfFlow(&f7, TIOType::iotPlain), -1);
  EXPECT_EQ(list.IndexOfFlow(nullptr, TIOType::iotPlain), -1);

  // Two exchanges of flow 7: the halving search meets the plain one first
  // (a second equal key is inserted in front), so asking for type 1 finds
  // nothing although a type-1 exchange stands beside it; the scan from the
  // front by id finds it.
  Add(list, f7, 1, 1);
  Add(list, f7, 2, 0);
  ASSERT_EQ(list[2]->GetIOType(), TIOType::iotPlain);
  EXPECT_EQ(list.IndexOfFlow(&f7, TIOType::iotValuable), -1);
  EXPECT_EQ(list.IndexOfFlowID(7, TIOType::iotValuable), 3);
  EXPECT_EQ(list.IndexOfFlowID(7, TIOType::iotPlain), 2);
  EXPECT_EQ(list.IndexOfFlowID(9, TIOType::iotPlain), -1);
}

TEST_F(ExchangeListTest, IndexOfTakesAFlowOrThatVeryExchange) {
  Add(list, f3, 1);
  TInOutput* first7 = Add(list, f7, 1);
  TInOutput* second7 = Add(list, f7, 2);
  EXPECT_EQ(list.IndexOf(static_cast<const TFlowBase*>(&f3)), 0);
  EXPECT_EQ(list.IndexOf(static_cast<const TFlowBase*>(&f5)), -1);
  EXPECT_EQ(list.IndexOf(static_cast<const TFlowBase*>(nullptr)), -1);
  // Both exchanges of flow 7 are found, whichever the key search meets.
  EXPECT_EQ(list[list.IndexOf(first7)], first7);
  EXPECT_EQ(list[list.IndexOf(second7)], second7);
  TInOutput stranger(&f7, 1);
  EXPECT_EQ(list.IndexOf(&stranger), -1);
  EXPECT_EQ(list.IndexOf(static_cast<const TInOutput*>(nullptr)), -1);
}

// ---------------------------------------------------------------- effective amounts

TEST_F(ExchangeListTest, ABoundParameterScalesTheStoredAmount) {
  TObjectParameter& p = owner.Add("p", 5);
  Add(list, f3, 2, 0, &p);
  Add(list, f5, 2);
  EXPECT_EQ(list.GetEffectiveAmount(0), 10);
  EXPECT_EQ(list.GetEffectiveAmount(1), 2);
  EXPECT_EQ(list.GetEffectiveAmount(-1), 0);
  EXPECT_EQ(list.GetEffectiveAmount(2), 0);
  EXPECT_EQ(list.GetEffectiveAmount(size_t{7}), 0);
  // Without owner a bound parameter counts with its stored value.
  TIOList ownerless;
  TInOutput exchange(&f3, 2, 0, &p);
  ownerless.Add(&exchange);
  p.SetEvaluationState(kParamStateChanged);
  EXPECT_EQ(ownerless.GetEffectiveAmount(0), 10);
  ownerless.ClearList(false);
}

TEST_F(ExchangeListTest, AFormulaIsEvaluatedWithTheOwnerAsContext) {
  owner.Add("x", 3);
  TObjectParameter& y = owner.AddFormula("y", "2 * x");
  Add(list, f3, 1.5, 0, &y);
  const size_t depth = EvaluationContextDepth();
  EXPECT_DOUBLE_EQ(list.GetEffectiveAmount(0), 9);
  EXPECT_EQ(EvaluationContextDepth(), depth);
  ASSERT_FALSE(owner.contexts.empty());
  for (TKuvoRootObject* context : owner.contexts) EXPECT_EQ(context, &owner);
  EXPECT_EQ(y.GetEvaluationState(), kParamStateUpToDate);
}

TEST_F(ExchangeListTest, TheContextIsPoppedWhenTheEvaluationRaises) {
  TObjectParameter& p = owner.Add("p", 5, kParamStateChanged);
  Add(list, f3, 2, 0, &p);
  owner.raise = true;
  const size_t depth = EvaluationContextDepth();
  EXPECT_THROW(list.GetEffectiveAmount(0), std::runtime_error);
  EXPECT_EQ(EvaluationContextDepth(), depth);
  EXPECT_THROW(list.HasNegativeAmount(), std::runtime_error);
  EXPECT_EQ(EvaluationContextDepth(), depth);
}

TEST_F(ExchangeListTest, NegativeAmountsAreEffectiveAmounts) {
  TObjectParameter& p = owner.Add("p", -1);
  EXPECT_FALSE(list.HasNegativeAmount());
  Add(list, f3, 2, 0, &p);
  EXPECT_TRUE(list.HasNegativeAmount());
  list.ClearList(true);
  Add(list, f5, -0.5);
  EXPECT_TRUE(list.HasNegativeAmount());
  list.ClearList(true);
  Add(list, f5, 0);
  Add(list, f7, 3);
  EXPECT_FALSE(list.HasNegativeAmount());
}

// ---------------------------------------------------------------- queries and scaling

TEST_F(ExchangeListTest, MarkedExchangesAreCountedByTypeAndAmount) {
  Add(list, f3, 1, 1);
  Add(list, f5, 0, 1 | kReferenceFlowBit);
  Add(list, f7, 2, 2);
  Add(list, f7, 4, 0);
  EXPECT_EQ(list.CountMarkedExchanges(true, false), 2);
  EXPECT_EQ(list.CountMarkedExchanges(true, true), 1);
  EXPECT_EQ(list.CountMarkedExchanges(false, false), 3);
  EXPECT_EQ(list.CountMarkedExchanges(false, true), 2);
}

TEST_F(ExchangeListTest, ParametersAreFoundByNameWithoutRegardToCase) {
  TObjectParameter& rate = owner.Add("Rate", 2);
  EXPECT_FALSE(list.UsesParameter("rate"));
  Add(list, f3, 1, 0, &rate);
  EXPECT_TRUE(list.UsesParameter("rate"));
  EXPECT_TRUE(list.UsesParameter("RATE"));
  EXPECT_FALSE(list.UsesParameter("rates"));
}

TEST_F(ExchangeListTest, ScaleFlowMultipliesTheStoredAmountOfThatFlow) {
  TObjectParameter& p = owner.Add("p", 5);
  Add(list, f3, 2, 0, &p);
  Add(list, f5, 3);
  EXPECT_TRUE(list.ScaleFlow(&f3, 0.5));
  EXPECT_FALSE(list.ScaleFlow(&f7, 2));
  EXPECT_EQ(list[0]->GetAmount(), 1);
  EXPECT_EQ(list.GetEffectiveAmount(0), 5);
  EXPECT_EQ(list[1]->GetAmount(), 3);
}

TEST_F(ExchangeListTest, RescaleUnitScalesFlowsWhoseReferenceQuantityHasTheUnitGroup) {
  TUnit mass, energy;
  mass.SetId(1);
  energy.SetId(2);
  TQuantity kilograms, megajoules;
  kilograms.SetReferenceUnit(&mass);
  megajoules.SetReferenceUnit(&energy);
  f3.reference = &kilograms;
  f5.reference = &megajoules;
  f7.reference = &kilograms;
  Add(list, f3, 2);
  Add(list, f5, 3);
  Add(list, f7, 4);
  EXPECT_TRUE(list.RescaleUnit(&mass, 1000));
  EXPECT_EQ(list[0]->GetAmount(), 2000);
  EXPECT_EQ(list[1]->GetAmount(), 3);
  EXPECT_EQ(list[2]->GetAmount(), 4000);
  TUnit volume;
  volume.SetId(3);
  EXPECT_FALSE(list.RescaleUnit(&volume, 2));
}

// ---------------------------------------------------------------- copies

TEST_F(ExchangeListTest, CopyFromTakesTheTypesOfAtLeastTheMinimumRebound) {
  TObjectParameter& p = owner.Add("p", 5);
  Add(list, f3, 1, 0);
  Add(list, f5, 2, 1, &p);
  Add(list, f7, 3, 2);
  TTestOwner copy_owner;
  TObjectParameter& copy_p = copy_owner.Add("p", 7);

  TIOList copy(&copy_owner);
  copy.CopyFrom(list, TIOType::iotSecondary, &copy_owner);
  EXPECT_EQ(Ids(copy), (std::vector<int32_t>{5, 7}));
  EXPECT_EQ(copy[0]->GetParameter(), &copy_p);
  EXPECT_EQ(copy.GetEffectiveAmount(0), 14);
  EXPECT_NE(copy[0], list[1]);
  copy.ClearList(true);

  copy.CopyFrom(list, TIOType::iotValuable, &copy_owner);
  EXPECT_EQ(Ids(copy), (std::vector<int32_t>{5}));
  // Not emptied first: type 0 adds every exchange behind what is there.
  copy.CopyFrom(list, TIOType::iotPlain, &copy_owner);
  EXPECT_EQ(Ids(copy), (std::vector<int32_t>{3, 5, 5, 7}));
  copy.ClearList(true);
  EXPECT_EQ(copy.Count(), 0);
}

// ---------------------------------------------------------------- replacing a flow

TEST_F(ExchangeListTest, AReplacedFlowWithoutCounterpartTakesTheNewFlowInOrder) {
  Add(list, f3, 1);
  Add(list, f5, 2);
  list.ReplaceFlow(&f3, &f7);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{5, 7}));
  EXPECT_EQ(list[1]->GetAmount(), 1);
}

TEST_F(ExchangeListTest, AReplacedFlowMergesIntoTheExchangeOfTheNewFlow) {
  TObjectParameter& p = owner.Add("p", 10);
  Add(list, f3, 1.5, 1 | kReferenceFlowBit, nullptr, 4, 0x02000000);
  TInOutput* survivor = Add(list, f5, 2, 0, &p, 9, 0x04000001);
  survivor->SetComment("kept");
  list.ReplaceFlow(&f3, &f5);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], survivor);
  EXPECT_EQ(survivor->GetAmount(), 3.5);
  EXPECT_EQ(survivor->GetIOType(), TIOType::iotValuable);
  EXPECT_FALSE(survivor->IsReferenceFlow());  // only the IO type moves over
  EXPECT_EQ(survivor->GetDataQuality(), 0x06000001);
  EXPECT_EQ(survivor->GetParameter(), &p);
  EXPECT_EQ(survivor->GetVariation(), 9);
  EXPECT_EQ(survivor->GetComment(), "kept");
}

TEST_F(ExchangeListTest, ReplaceFlowIgnoresStubsNonFlowsAndTheSameFlow) {
  Add(list, f3, 1);
  Add(list, f5, 2);
  TTestFlow stub;
  stub.SetId(9);
  stub.SetStub(true);
  list.ReplaceFlow(&f3, &stub);
  list.ReplaceFlow(&f3, nullptr);
  list.ReplaceFlow(&f3, &owner);
  list.ReplaceFlow(&owner, &f7);
  list.ReplaceFlow(&f3, &f3);
  list.ReplaceFlow(&f7, &f3);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{3, 5}));
  EXPECT_EQ(list[0]->GetAmount(), 1);
}

// ---------------------------------------------------------------- merging

TEST_F(ExchangeListTest, MergingWithFactorZeroOnlyFreesTheOtherList) {
  Add(list, f3, 1);
  auto other = NewList();
  Add(*other, f3, 5);
  Add(*other, f5, 6);
  list.MergeScaledList(std::move(other), 0);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{3}));
  EXPECT_EQ(list[0]->GetAmount(), 1);
}

TEST_F(ExchangeListTest, PlainExchangesThatCancelVanishMarkedOnesStayWithZero) {
  Add(list, f3, -5);
  auto other = NewList();
  Add(*other, f3, 5);
  list.MergeScaledList(std::move(other), 1);
  EXPECT_EQ(list.Count(), 0);

  for (const auto& [kept_type, merged_type] : {std::pair{1, 0}, std::pair{0, 1}}) {
    list.ClearList(true);
    Add(list, f3, -5, kept_type);
    other = NewList();
    Add(*other, f3, 5, merged_type);
    list.MergeScaledList(std::move(other), 1);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->GetAmount(), 0);
    EXPECT_EQ(list[0]->GetIOType(), TIOType::iotValuable);
  }
}

TEST_F(ExchangeListTest, AmountsThatCancelWithinTheToleranceLeaveExactlyZero) {
  Add(list, f3, 0.1 + 0.2, 2, nullptr, 10);
  auto other = NewList();
  Add(*other, f3, -0.3, 0, nullptr, 20);
  list.MergeScaledList(std::move(other), 1);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0]->GetAmount(), 0);
  EXPECT_EQ(list[0]->GetVariation(), 10);  // no mean over a zero sum
}

TEST_F(ExchangeListTest, MergedVariationsAreAmountWeightedWithHalvesToEven) {
  struct TCase {
    double kept, merged;
    int32_t kept_variation, merged_variation;
    double sum;
    int32_t variation;
  };
  const TCase cases[] = {
      {2, 6, 10, 20, 8, 18},  // 17.5
      {6, 2, 20, 10, 8, 18},  // the same, the other way round
      {1, 1, 2, 3, 2, 2},     // 2.5
      {1, 1, 3, 4, 2, 4},     // 3.5
      {3, 1, 0, 8, 4, 2},
  };
  for (const TCase& c : cases) {
    list.ClearList(true);
    Add(list, f5, c.kept, 0, nullptr, c.kept_variation, 0x01010101);
    auto other = NewList();
    Add(*other, f5, c.merged, 0, nullptr, c.merged_variation, 0x02030405);
    list.MergeScaledList(std::move(other), 1);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0]->GetAmount(), c.sum);
    EXPECT_EQ(list[0]->GetVariation(), c.variation) << c.kept << " " << c.merged;
    EXPECT_EQ(list[0]->GetDataQuality(), 0x03040506);
  }
}

TEST_F(ExchangeListTest, BoundExchangesMoveOverUnboundWithTheirScaledEffectiveAmount) {
  TTestOwner source;
  TObjectParameter& p = source.Add("p", 4);
  Add(list, f3, 1);
  auto other = NewList(&source);
  TInOutput* moved = Add(*other, f7, 2, 1, &p, 6, 7);
  Add(*other, f5, 3);
  list.MergeScaledList(std::move(other), 3);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{3, 5, 7}));
  EXPECT_EQ(list[2], moved);  // the very object, not a copy
  EXPECT_EQ(moved->GetAmount(), 24);
  EXPECT_EQ(moved->GetParameter(), nullptr);
  EXPECT_EQ(moved->GetIOType(), TIOType::iotValuable);
  EXPECT_EQ(moved->GetVariation(), 6);
  EXPECT_EQ(list[1]->GetAmount(), 9);
}

TEST_F(ExchangeListTest, AMatchUnbindsTakesTheHigherRankAndAddsEffectiveAmounts) {
  TObjectParameter& here = owner.Add("here", 2);
  TTestOwner source;
  TObjectParameter& there = source.Add("there", 10);
  TInOutput* kept = Add(list, f5, 3, 2 | kReferenceFlowBit, &here);
  kept->SetComment("stays");
  auto other = NewList(&source);
  Add(*other, f5, 1, 1, &there);
  Add(*other, f5, 4, 0);  // the same flow twice: both merge into one
  list.MergeScaledList(std::move(other), 0.5);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], kept);
  EXPECT_EQ(kept->GetParameter(), nullptr);
  EXPECT_DOUBLE_EQ(kept->GetAmount(), 6 + 5 + 2);
  EXPECT_EQ(kept->GetIOType(), TIOType::iotValuable);
  EXPECT_TRUE(kept->IsReferenceFlow());
  EXPECT_EQ(kept->GetComment(), "stays");
}

TEST_F(ExchangeListTest, AMergeLeftByAnExceptionFreesWhatTheOtherListStillHolds) {
  TTestOwner source;
  TObjectParameter& p = source.Add("p", 4, kParamStateChanged);
  source.raise = true;
  Add(list, f3, 1);
  auto other = NewList(&source);
  Add(*other, f3, 1);
  Add(*other, f5, 1, 0, &p);
  Add(*other, f7, 1);
  const size_t depth = EvaluationContextDepth();
  EXPECT_THROW(list.MergeScaledList(std::move(other), 2), std::runtime_error);
  EXPECT_EQ(EvaluationContextDepth(), depth);
  // What merged before the failure stays merged; the rest is freed (the
  // sanitizer reports any exchange left behind).
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{3}));
  EXPECT_EQ(list[0]->GetAmount(), 3);
}

// ---------------------------------------------------------------- references and visiting

TEST_F(ExchangeListTest, UsedObjectsAndVisitsFollowListOrder) {
  Add(list, f7, 1);
  Add(list, f3, 1);
  TRequiredReferenceList references;
  list.AddUsedObjects(references);
  ASSERT_EQ(references.Count(), 2u);
  EXPECT_EQ(references[0].Guid, f3.GetGuid());
  EXPECT_EQ(references[1].Guid, f7.GetGuid());

  TExchangeVisitor visitor;
  list.Accept(&visitor);
  EXPECT_EQ(visitor.seen, (std::vector<int32_t>{3, 7}));
  TPlainVisitor plain;
  EXPECT_NO_THROW(list.Accept(&plain));
  EXPECT_THROW(list.Accept(nullptr), EArgumentException);
}

// ---------------------------------------------------------------- forms

TEST_F(ExchangeListTest, TheStreamHoldsACountAndOneLinePerExchange) {
  test::TScopedMessageLog log;
  TObjectParameter& p = owner.Add("p", 5);
  Add(list, f7, 1.5, 9, &p, 10, 0)->SetComment("a, b");
  Add(list, f3, -2);
  TTestFlow gone;
  gone.SetId(99);
  Add(list, gone, 4);  // not in the cache: dropped on reading

  TMemoryStream bytes;
  {
    std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::CreateOnStream(bytes, fmCreate, "test.zrm");
    list.WriteToStream(*stream);
    stream->WriteLine("next");
    stream->Close();
  }
  EXPECT_EQ(test::LinesOf(bytes.Bytes()),
            (std::vector<std::string>{"3", "3,,-2,0,0,0,", "7,p,1.5,9,10,0,\"a, b\"", "99,,4,0,0,0,", "next"}));

  TMemoryStream again(bytes.Bytes());
  std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::CreateOnStream(again, fmOpenRead, "test.zrm");
  list.ClearList(true);
  TIOList back(&owner);
  back.ReadFromStream(*stream, &owner);
  EXPECT_EQ(stream->ReadLine(), "next");
  EXPECT_EQ(Ids(back), (std::vector<int32_t>{3, 7}));
  EXPECT_EQ(back[1]->GetParameter(), &p);
  EXPECT_EQ(back[1]->GetComment(), "a, b");
  EXPECT_NE(log.Text().find("flow id 99 names no flow"), std::string::npos);
  back.ClearList(true);
}

TEST_F(ExchangeListTest, JsonListsExchangesByFlowGuid) {
  Add(list, f3, 1);
  Add(list, f5, 2);
  Add(list, f7, 3);
  auto array = std::make_unique<TJSONArraySOAdapter>();
  list.AddToJSONArray(*array);
  ASSERT_EQ(array->Count(), 3);
  // Flow 7 has the lowest GUID, flow 3 the highest.
  EXPECT_EQ(array->GetItem(0)->GetDouble("amount", 0), 3);
  EXPECT_EQ(array->GetItem(1)->GetDouble("amount", 0), 2);
  EXPECT_EQ(array->GetItem(2)->GetDouble("amount", 0), 1);
  EXPECT_EQ(array->GetItem(0)->GetGuid("flow-ref", NullGuid()), f7.GetGuid());
}

// ---------------------------------------------------------------- the pair of lists

TEST_F(ExchangeListTest, ThePairHandsOutItsListsAndWorksOnBoth) {
  auto ios = std::make_unique<TKuvoIOs>(&owner);
  EXPECT_EQ(&ios->GetList(true), &ios->GetInputs());
  EXPECT_EQ(&ios->GetList(false), &ios->GetOutputs());
  EXPECT_NE(dynamic_cast<TQuantityIOList*>(&ios->GetInputs()), nullptr);
  EXPECT_EQ(ios->GetInputs().GetOwner(), &owner);
  Add(ios->GetInputs(), f5, 1, 1);
  Add(ios->GetInputs(), f3, 2);
  Add(ios->GetOutputs(), f3, 3, 2);

  TExchangeVisitor visitor;
  ios->Accept(&visitor);
  EXPECT_EQ(visitor.seen, (std::vector<int32_t>{3, 5, 3}));
  EXPECT_THROW(ios->Accept(nullptr), EArgumentException);

  TTestOwner copy_owner;
  TKuvoIOs copy(&copy_owner);
  copy.CopyFrom(*ios, TIOType::iotSecondary, &copy_owner);
  EXPECT_EQ(Ids(copy.GetInputs()), (std::vector<int32_t>{5}));
  EXPECT_EQ(Ids(copy.GetOutputs()), (std::vector<int32_t>{3}));

  ios->ReplaceFlow(&f3, &f7);
  EXPECT_EQ(Ids(ios->GetInputs()), (std::vector<int32_t>{5, 7}));
  EXPECT_EQ(Ids(ios->GetOutputs()), (std::vector<int32_t>{7}));
  ios->Clear(true);
  EXPECT_EQ(ios->GetInputs().Count() + ios->GetOutputs().Count(), 0);
  // `copy` still holds its exchanges: freeing the pair frees them.
}

TEST_F(ExchangeListTest, APairMadeFromListsTakesThemOver) {
  auto inputs = std::make_unique<TIOList>(&owner);
  auto outputs = std::make_unique<TIOList>(&owner);
  TIOList* inputs_seen = inputs.get();
  Add(*outputs, f3, 1);
  std::unique_ptr<TKuvoIOs> ios = TKuvoIOs::CreateFromLists(std::move(inputs), std::move(outputs));
  EXPECT_EQ(&ios->GetInputs(), inputs_seen);
  EXPECT_EQ(ios->GetOutputs().Count(), 1);
  EXPECT_THROW(TKuvoIOs(nullptr, std::make_unique<TIOList>()), EArgumentException);
}

}  // namespace
}  // namespace exchange_list_test
}  // namespace kuvo
