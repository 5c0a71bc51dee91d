// Exchanges: IO types and their ranks, the classification byte, copies that
// re-bind the parameter by name in the new owner (parametrised objects and
// process instances), flow re-linking and references, visiting, and the
// three forms: the stream line (read back, unknown flows dropped and
// logged), JSON, and rows of a real encrypted SQLite database (xInputs,
// xOutputs, xIOComment).
#include "model/processes/exchange.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/json_adapter.h"
#include "model/core/kuvo_object.h"
#include "model/flows/flow.h"
#include "model/params/formula_objects.h"
#include "model/params/object_parameter.h"
#include "model/params/parametrized_object.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/sqlite_store.h"
#include "support/fake_object_cache.h"
#include "support/message_capture.h"
#include "support/param_owner.h"
#include "support/temp_store.h"

namespace kuvo {
namespace exchange_test {
namespace {

using test::TFakeObjectCache;

// A parametrised object of the process kind.
using TTestOwner = test::TTestParamOwner;

// A process instance with parameters of its own.
class TTestInstance : public TKuvoRootObject, public IFormulaProcessInstance {
 public:
  TKuvoRootObject* FindObjectByName(std::string_view, std::span<const TObjectType>) override { return nullptr; }
  TKuvoObject* GetPlan() const override { return nullptr; }
  int32_t GetInstanceId() const override { return 1; }
  TKuvoObject* MapObject(TKuvoObject* object) override { return object; }
  TKuvoObject* GetReferencedObject() const override { return nullptr; }
  uint8_t GetEndOfLifeKind() const override { return 0; }
  std::string GetReferenceName() const override { return "instance"; }
  std::string GetKindCaption() const override { return "Process instance"; }
  double EvaluateParameter(std::string_view name) override {
    IFormulaParameter* parameter = FindInstanceParameter(name);
    return parameter != nullptr ? parameter->GetValue() : 0;
  }
  IFormulaParameter* FindInstanceParameter(std::string_view name) override {
    for (const auto& parameter : params)
      if (parameter->GetName() == name) return parameter.get();
    return nullptr;
  }
  size_t GetInstanceParameterCount() const override { return params.size(); }
  IFormulaParameter* GetInstanceParameter(size_t index) override {
    return index < params.size() ? params[index].get() : nullptr;
  }
  void UpdateParameterStates() override {}
  bool HasFlow(const TKuvoObject*) override { return false; }
  double GetScale() const override { return 1; }
  double GetTrackedOutputTotal(IDataObject*) override { return 0; }
  bool HasDynamicInputConversion(IDataObject*) override { return false; }

  TObjectParameter& Add(const std::string& name, double value) {
    params.push_back(std::make_unique<TObjectParameter>(name));
    params.back()->SetValue(value);
    return *params.back();
  }
  std::vector<std::unique_ptr<TObjectParameter>> params;
};

// Remembers the exchanges it is handed.
class TExchangeVisitor : public IDataModelVisitor, public IInOutputVisitor {
 public:
  void Process(IChangeTrackedObj*) override {}
  std::string GetResultAsString() const override { return {}; }
  void VisitInOutput(TInOutput& exchange) override { seen.push_back(&exchange); }
  std::vector<TInOutput*> seen;
};

class TPlainVisitor : public IDataModelVisitor {
 public:
  void Process(IChangeTrackedObj*) override {}
  std::string GetResultAsString() const override { return {}; }
};

// Flows with fixed ids and GUIDs, known to a fake object cache.
class ExchangeTest : public ::testing::Test {
 protected:
  ExchangeTest() {
    for (TFlow* flow : {&steel, &water}) cache.AddObject(flow);
    Name(steel, 17, "{00000000-0000-0000-0000-000000000011}", "Steel");
    Name(water, 4711, "{00000000-0000-0000-0000-000000000012}", "Water");
  }
  static void Name(TFlow& flow, int32_t id, const std::string& guid, const std::string& name) {
    flow.SetId(id);
    flow.SetGuid(StrToGuid(guid));
    flow.SetName(name);
  }

  TFakeObjectCache cache;
  TFlow steel;
  TFlow water;
};

// ---------------------------------------------------------------- IO types

TEST(IOTypeTest, RanksOrderPlainBelowSecondaryBelowValuable) {
  EXPECT_EQ(IOTypeRank(TIOType::iotPlain), 0);
  EXPECT_EQ(IOTypeRank(TIOType::iotSecondary), 1);
  EXPECT_EQ(IOTypeRank(TIOType::iotValuable), 2);
  for (uint8_t t = 3; t <= 7; ++t) EXPECT_EQ(IOTypeRank(TIOType{t}), -1) << int(t);
}

TEST_F(ExchangeTest, AtLeastTakesTheTypesOfEqualOrHigherRank) {
  struct TCase {
    uint8_t own;
    uint8_t asked;
    bool expected;
  };
  const TCase cases[] = {
      {0, 0, true},  {1, 0, true},  {2, 0, true},   //
      {0, 2, false}, {1, 2, true},  {2, 2, true},   //
      {0, 1, false}, {1, 1, true},  {2, 1, false},  //
      {5, 0, false}, {5, 2, false}, {0, 5, true},   // stored junk ranks -1
  };
  for (const TCase& c : cases) {
    TInOutput exchange(&steel, 1, c.own);
    EXPECT_EQ(exchange.HasIOTypeAtLeast(TIOType{c.asked}), c.expected) << int(c.own) << " >= " << int(c.asked);
  }
}

TEST_F(ExchangeTest, OnlyTheKnownTypesCanBeAskedWhetherTheyAreMarked) {
  EXPECT_FALSE(TInOutput(&steel, 1, 0).IsMarked());
  EXPECT_TRUE(TInOutput(&steel, 1, 1).IsMarked());
  EXPECT_TRUE(TInOutput(&steel, 1, 2 | kReferenceFlowBit).IsMarked());
  for (int32_t t = 3; t <= 7; ++t) {
    TInOutput exchange(&steel, 1, t);
    try {
      exchange.IsMarked();
      ADD_FAILURE() << "type " << t << " raised nothing";
    } catch (const EInvalidArgumentException& e) {
      EXPECT_STREQ(e.what(), "Argument aIOType has unknown TIOType");
    }
  }
  EXPECT_EQ(IOTypeMark(TIOType::iotValuable), "X");
  EXPECT_EQ(IOTypeMark(TIOType::iotSecondary), "*");
  EXPECT_EQ(IOTypeMark(TIOType::iotPlain), "");
}

// ---------------------------------------------------------------- classification

TEST_F(ExchangeTest, TheReferenceMarkCountsOnlyOnAMarkedExchange) {
  TInOutput bit_alone(&steel, 1, 8);
  EXPECT_EQ(bit_alone.GetIOType(), TIOType::iotPlain);
  EXPECT_FALSE(bit_alone.IsReferenceFlow());
  TInOutput nine(&steel, 1, 9);
  EXPECT_EQ(nine.GetIOType(), TIOType::iotValuable);
  EXPECT_TRUE(nine.IsReferenceFlow());
  EXPECT_FALSE(TInOutput(&steel, 1, 1).IsReferenceFlow());
}

TEST_F(ExchangeTest, SettingTheIOTypeKeepsTheReferenceMarkAndTheHighBits) {
  TInOutput exchange(&steel, 1, 0x19);
  exchange.SetIOType(TIOType::iotSecondary);
  EXPECT_EQ(exchange.GetClassification(), 0x1A);
  // The byte is taken whole, but only its low eight bits.
  EXPECT_EQ(TInOutput(&steel, 1, 0x1F3).GetClassification(), 0xF3);
}

// Whichever way an exchange comes to have IO type 1 or 2 and a flow, the
// flow is marked as used by a marked exchange; plain exchanges and the IO
// types 3 to 7 of stored bytes leave it alone.
TEST_F(ExchangeTest, MarkedExchangesMarkTheirFlowAsUsed) {
  struct TCase {
    const char* how;
    std::function<void(TFlow&)> make;
    bool marked;
  };
  const std::vector<TCase> cases = {
      {"plain", [](TFlow& f) { TInOutput(&f, 1, 8); }, false},
      {"type 3 of a stored byte", [](TFlow& f) { TInOutput(&f, 1, 3); }, false},
      {"created valuable", [](TFlow& f) { TInOutput(&f, 1, 1); }, true},
      {"created secondary", [](TFlow& f) { TInOutput(&f, 1, 0x1A); }, true},
      {"IO type set later", [](TFlow& f) { TInOutput(&f, 1).SetIOType(TIOType::iotSecondary); }, true},
      {"classification set later", [](TFlow& f) { TInOutput(&f, 1).SetClassification(9); }, true},
      {"flow set later", [](TFlow& f) { TInOutput(nullptr, 1, 1).SetFlow(&f); }, true},
  };
  for (const TCase& c : cases) {
    const auto flow = std::make_unique<TFlow>();
    c.make(*flow);
    EXPECT_EQ(flow->GetExchangeUseFlag(), c.marked) << c.how;
  }
}

TEST_F(ExchangeTest, WithoutFlowTheIdIsZeroAndTheGuidAllZero) {
  TInOutput exchange(nullptr, 1);
  EXPECT_EQ(exchange.GetFlowID(), 0);
  EXPECT_TRUE(IsNullGuid(exchange.GetFlowGUID()));
  EXPECT_EQ(TInOutput(&water, 1).GetFlowID(), 4711);
}

// ---------------------------------------------------------------- copies

TEST_F(ExchangeTest, ClonesBindTheParameterOfTheSameNameInTheNewOwner) {
  TTestOwner process;
  TObjectParameter& p = process.Add("p", 5);
  TInOutput exchange(&steel, 2, 9, &p, 10, 0x01020304, "note");

  TTestOwner other;
  TObjectParameter& other_p = other.Add("P", 7);
  std::unique_ptr<TInOutput> copy = exchange.Clone(&other);
  EXPECT_EQ(copy->GetParameter(), &other_p);
  EXPECT_EQ(copy->GetFlow(), &steel);
  EXPECT_EQ(copy->GetAmount(), 2);
  EXPECT_EQ(copy->GetClassification(), 9);
  EXPECT_EQ(copy->GetVariation(), 10);
  EXPECT_EQ(copy->GetDataQuality(), 0x01020304);
  EXPECT_EQ(copy->GetComment(), "note");

  // An owner without that parameter leaves the copy unbound, amount as stored.
  TTestOwner bare;
  copy = exchange.Clone(&bare);
  EXPECT_EQ(copy->GetParameter(), nullptr);
  EXPECT_EQ(copy->GetAmount(), 2);

  // An owner that keeps no parameters, or none, leaves the binding as it was.
  TFlow not_an_owner;
  EXPECT_EQ(exchange.Clone(&not_an_owner)->GetParameter(), &p);
  EXPECT_EQ(exchange.Clone(nullptr)->GetParameter(), &p);

  // A process instance binds its own parameter.
  TTestInstance instance;
  TObjectParameter& instance_p = instance.Add("p", 3);
  EXPECT_EQ(exchange.Clone(&instance)->GetParameter(), &instance_p);
}

TEST_F(ExchangeTest, AssignReplacesEverythingAndRebinds) {
  TTestOwner process;
  TObjectParameter& p = process.Add("p", 5);
  TInOutput source(&steel, 2, 1, &p, 10, 3, "from");
  TInOutput target(&water, 8, 2, nullptr, 1, 1, "to");
  TTestOwner other;
  TObjectParameter& other_p = other.Add("p", 1);
  target.Assign(source, &other);
  EXPECT_EQ(target.GetFlow(), &steel);
  EXPECT_EQ(target.GetAmount(), 2);
  EXPECT_EQ(target.GetClassification(), 1);
  EXPECT_EQ(target.GetParameter(), &other_p);
  EXPECT_EQ(target.GetVariation(), 10);
  EXPECT_EQ(target.GetDataQuality(), 3);
  EXPECT_EQ(target.GetComment(), "from");

  // Assigning an exchange to itself keeps its values.
  source.Assign(source, &process);
  EXPECT_EQ(source.GetFlow(), &steel);
  EXPECT_EQ(source.GetAmount(), 2);
  EXPECT_EQ(source.GetParameter(), &p);
  EXPECT_EQ(source.GetComment(), "from");
}

// ---------------------------------------------------------------- references

TEST_F(ExchangeTest, RelinkingTakesWhatTheResolverGivesUnlessItIsDeleted) {
  TFlow copy;
  Name(copy, 17, "{00000000-0000-0000-0000-000000000011}", "Steel copy");
  std::map<TGUID, IChangeTrackedObj*, TGUIDLess> known{{steel.GetGuid(), &copy}};
  IChangeTrackedObj* asked_for = nullptr;
  TReferenceResolver resolver = [&](IChangeTrackedObj* requester, const TGUID& guid) -> IChangeTrackedObj* {
    asked_for = requester;
    auto it = known.find(guid);
    return it == known.end() ? nullptr : it->second;
  };
  TTestOwner process;
  TInOutput exchange(&steel, 1);
  exchange.RelinkFlow(resolver, &process);
  EXPECT_EQ(exchange.GetFlow(), &copy);
  EXPECT_EQ(asked_for, &process);

  copy.SetState(TObjectState::os_Deleted);
  exchange.RelinkFlow(resolver, &process);
  EXPECT_EQ(exchange.GetFlow(), nullptr);

  TInOutput unknown(&water, 1);
  unknown.RelinkFlow(resolver, &process);
  EXPECT_EQ(unknown.GetFlow(), nullptr);
}

TEST_F(ExchangeTest, TheUsedObjectIsTheFlowWithItsObjectClass) {
  TRequiredReferenceList list;
  TInOutput(&water, 1).AddUsedObject(list);
  TInOutput(nullptr, 1).AddUsedObject(list);
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list[0].Guid, water.GetGuid());
  EXPECT_EQ(list[0].RequiredState, 2);
  EXPECT_EQ(list[0].ObjectType, water.GetObjectClass());
}

TEST_F(ExchangeTest, OnlyExchangeVisitorsSeeTheExchange) {
  TInOutput exchange(&steel, 1);
  TExchangeVisitor visitor;
  exchange.Accept(&visitor);
  ASSERT_EQ(visitor.seen.size(), 1u);
  EXPECT_EQ(visitor.seen[0], &exchange);
  TPlainVisitor plain;
  EXPECT_NO_THROW(exchange.Accept(&plain));
  try {
    exchange.Accept(nullptr);
    ADD_FAILURE() << "a nil visitor was accepted";
  } catch (const EArgumentException& e) {
    EXPECT_NE(std::string(e.what()).find("aVisitor"), std::string::npos) << e.what();
  }
}

// ---------------------------------------------------------------- stream line

TEST_F(ExchangeTest, TheStreamLineHoldsTheSevenFieldsAndReadsBack) {
  TTestOwner process;
  TObjectParameter& p = process.Add("p", 5);
  TInOutput exchange(&water, 1.5, 9, &p, 10, 0, "a, b");
  EXPECT_EQ(exchange.ToStreamLine(), "4711,p,1.5,9,10,0,\"a, b\"");
  EXPECT_EQ(TInOutput(&steel, -2, 0, nullptr, 0, 7).ToStreamLine(), "17,,-2,0,0,7,");

  TInOutput multi_line(&steel, 0.25, 0x1A, nullptr, -3, 0x7F000001, "first\r\nsecond\\path\rthird\nend");
  const std::string line = multi_line.ToStreamLine();
  EXPECT_EQ(line.find('\r'), std::string::npos);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  std::unique_ptr<TInOutput> back = TInOutput::FromStreamLine(line, &process);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetFlow(), &steel);
  EXPECT_EQ(back->GetAmount(), 0.25);
  EXPECT_EQ(back->GetClassification(), 0x1A);
  EXPECT_EQ(back->GetParameter(), nullptr);
  EXPECT_EQ(back->GetVariation(), -3);
  EXPECT_EQ(back->GetDataQuality(), 0x7F000001);
  EXPECT_EQ(back->GetComment(), "first\r\nsecond\\path\rthird\nend");
  EXPECT_EQ(back->ToStreamLine(), line);

  back = TInOutput::FromStreamLine(exchange.ToStreamLine(), &process);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetParameter(), &p);
  EXPECT_EQ(back->GetComment(), "a, b");
  EXPECT_EQ(back->ToStreamLine(), exchange.ToStreamLine());
}

TEST_F(ExchangeTest, AStreamLineOfAnUnknownFlowGivesNoExchangeAndIsLogged) {
  test::TScopedMessageLog log;
  TTestOwner process;
  process.SetName("Smelting");
  process.SetId(3);
  EXPECT_EQ(TInOutput::FromStreamLine("999,,1,0,0,0,", &process), nullptr);
  EXPECT_NE(log.Text().find("flow id 999 names no flow; the exchange was dropped"), std::string::npos) << log.Text();
  EXPECT_NE(log.Text().find("Smelting"), std::string::npos);
  // A parameter name the owner does not know reads as unbound.
  std::unique_ptr<TInOutput> unbound = TInOutput::FromStreamLine("17,q,2,0,0,0,", &process);
  ASSERT_NE(unbound, nullptr);
  EXPECT_EQ(unbound->GetParameter(), nullptr);
  EXPECT_EQ(unbound->GetAmount(), 2);
}

// ---------------------------------------------------------------- JSON

TEST_F(ExchangeTest, JsonCarriesTheFlowGuidTheClassificationAndItsParts) {
  TTestOwner process;
  TObjectParameter& p = process.Add("p", 5);
  auto bound = TJSONObjectSOAdapter::Create();
  TInOutput(&water, 1.5, 0x19, &p, 10, 3, "c").WriteToJSON(*bound);
  EXPECT_EQ(bound->AsJSON(),
            "{\"flow-ref\":\"{00000000-0000-0000-0000-000000000012}\",\"parameterName\":\"p\",\"amount\":1.5,"
            "\"classification\":25,\"ioType\":1,\"isReferenceFlow\":true,\"variation\":10,"
            "\"dataQualityIndicator\":3,\"comment\":\"c\"}");
  auto unbound = TJSONObjectSOAdapter::Create();
  TInOutput(&steel, -2, 8).WriteToJSON(*unbound);
  EXPECT_EQ(unbound->AsJSON(),
            "{\"flow-ref\":\"{00000000-0000-0000-0000-000000000011}\",\"parameterName\":null,\"amount\":-2.0,"
            "\"classification\":8,\"ioType\":0,\"isReferenceFlow\":false,\"variation\":0,"
            "\"dataQualityIndicator\":0,\"comment\":\"\"}");
}

// ---------------------------------------------------------------- rows

// One encrypted database for the suite; each test starts with empty tables.
class ExchangeStoreTest : public test::TempStoreSuite<> {
 protected:
  void SetUp() override {
    Exec("DELETE FROM xInputs; DELETE FROM xOutputs; DELETE FROM xIOComment;");
    cache_ = std::make_unique<TFakeObjectCache>();  // hands out the test's store
    cache_->database = store_;
    for (TFlow* flow : {&steel, &water}) cache_->AddObject(flow);
    steel.SetId(17);
    water.SetId(18);
  }
  void TearDown() override { cache_.reset(); }

  // Appends rows to a table through the dataset interface.
  template <class F>
  static void Append(TKuvoDBTables table, int32_t owner_field, F&& write) {
    IDataSetPtr rows = store_->OpenTable(table, CreateEqualsConstraint(owner_field, 1));
    rows->Open();
    rows->BeforeWrite();
    write(*rows);
    rows->Close();
    store_->ReleaseDataSet(rows);
  }
  template <class F>
  static void ForEachRow(TKuvoDBTables table, int32_t owner_field, F&& read) {
    IDataSetPtr rows = store_->OpenTable(table, CreateEqualsConstraint(owner_field, 1));
    rows->Open();
    for (rows->First(); !rows->Eof(); rows->Next()) read(*rows);
    rows->Close();
    store_->ReleaseDataSet(rows);
  }

  std::unique_ptr<TFakeObjectCache> cache_;
  TFlow steel;
  TFlow water;
};

TEST_F(ExchangeStoreTest, InputAndOutputRowsHoldTheVariationTimesAHundred) {
  TTestOwner process;
  TObjectParameter& p = process.Add("p", 5);
  TInOutput input(&steel, 1.5, 9, &p, 5, 0x01020304, "ignored here");
  TInOutput output(&water, -2, 2, nullptr, -7, 0);
  Append(TKuvoDBTables::zdbtInputs, fid::xInputs_xP_ID, [&](IDataSet& rows) {
    rows.Append();
    input.WriteToRow(rows, 1, true);
    rows.Post();
  });
  Append(TKuvoDBTables::zdbtOutputs, fid::xOutputs_xP_ID, [&](IDataSet& rows) {
    rows.Append();
    output.WriteToRow(rows, 1, false);
    rows.Post();
  });
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xInputs WHERE xP_ID = 1 AND xF_ID = 17 AND xMenge = 1.5 AND "
                   "xAlias = 'p' AND xStreubreite = 500 AND xDQI = 16909060 AND xWertstoff = 9"),
            1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xOutputs WHERE xP_ID = 1 AND xF_ID = 18 AND xMenge = -2 AND "
                   "(xAlias IS NULL OR xAlias = '') AND xStreubreite = -700 AND xWertstoff = 2"),
            1);

  std::vector<std::unique_ptr<TInOutput>> back;
  ForEachRow(TKuvoDBTables::zdbtInputs, fid::xInputs_xP_ID,
             [&](IDataSet& rows) { back.push_back(TInOutput::FromRow(rows, true, &process)); });
  ForEachRow(TKuvoDBTables::zdbtOutputs, fid::xOutputs_xP_ID,
             [&](IDataSet& rows) { back.push_back(TInOutput::FromRow(rows, false, &process)); });
  ASSERT_EQ(back.size(), 2u);
  ASSERT_NE(back[0], nullptr);
  EXPECT_EQ(back[0]->GetFlow(), &steel);
  EXPECT_EQ(back[0]->GetAmount(), 1.5);
  EXPECT_EQ(back[0]->GetParameter(), &p);
  EXPECT_EQ(back[0]->GetVariation(), 5);
  EXPECT_EQ(back[0]->GetDataQuality(), 0x01020304);
  EXPECT_EQ(back[0]->GetClassification(), 9);
  ASSERT_NE(back[1], nullptr);
  EXPECT_EQ(back[1]->GetFlow(), &water);
  EXPECT_EQ(back[1]->GetParameter(), nullptr);
  EXPECT_EQ(back[1]->GetVariation(), -7);
}

TEST_F(ExchangeStoreTest, ARowOfAnUnknownFlowGivesNoExchange) {
  test::TScopedMessageLog log;
  Exec(
      "INSERT INTO xInputs (xP_ID, xF_ID, xMenge, xAlias, xStreubreite, xDQI, xWertstoff) "
      "VALUES (1, 77, 9, '', 1050, 0, 0)");
  std::vector<std::unique_ptr<TInOutput>> back;
  ForEachRow(TKuvoDBTables::zdbtInputs, fid::xInputs_xP_ID,
             [&](IDataSet& rows) { back.push_back(TInOutput::FromRow(rows, true, nullptr)); });
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0], nullptr);
  EXPECT_NE(log.Text().find("flow id 77 names no flow"), std::string::npos);
}

TEST_F(ExchangeStoreTest, CommentRowsMarkInputsWithZeroAndBlankCommentsAreNotStorable) {
  TInOutput input(&steel, 1, 0, nullptr, 0, 0, "  kept as it is ");
  TInOutput output(&steel, 1, 0, nullptr, 0, 0, "out");
  EXPECT_TRUE(input.HasStorableComment());
  EXPECT_FALSE(TInOutput(&steel, 1, 0, nullptr, 0, 0, " \t\r\n ").HasStorableComment());
  EXPECT_FALSE(TInOutput(&steel, 1).HasStorableComment());
  Append(TKuvoDBTables::zdbtIOComments, fid::xIOComment_xP_ID, [&](IDataSet& rows) {
    rows.Append();
    input.WriteCommentToRow(rows, 1, true);
    rows.Append();
    output.WriteCommentToRow(rows, 1, false);
    rows.Post();
  });
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xIOComment WHERE xP_ID = 1 AND xF_ID = 17 AND xIstInput = 0 AND "
                   "xKommentar = '  kept as it is '"),
            1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xIOComment WHERE xP_ID = 1 AND xF_ID = 17 AND xIstInput = 1 AND "
                   "xKommentar = 'out'"),
            1);
}

}  // namespace
}  // namespace exchange_test
}  // namespace kuvo
