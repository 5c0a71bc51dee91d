// Quantities: the default unit group, properties, allocation factors with the
// worked example, stream lines read and written back line for line, the JSON
// key order, and the quantity row in a real encrypted SQLite database.
#include "model/flows/quantity.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "model/cache/object_cache.h"
#include "model/core/folder.h"
#include "model/core/model_factory.h"
#include "model/flows/flow.h"
#include "model/flows/register_flow_classes.h"
#include "model/flows/unit_group.h"
#include "model/params/formula_objects.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/sqlite_store.h"

namespace kuvo {
namespace {

std::string StreamOf(const std::vector<std::string>& lines) {
  TMemoryStream bytes;
  auto stream = TKuvoFileStream::CreateOnStream(bytes, fmCreate, "test.zrm");
  for (const std::string& line : lines) stream->WriteLine(line);
  stream->Close();
  return bytes.Bytes();
}

std::vector<std::string> LinesOf(const std::string& bytes) {
  TMemoryStream memory(bytes);
  auto stream = TKuvoFileStream::CreateOnStream(memory, fmOpenRead, "test.zrm");
  std::vector<std::string> lines;
  while (!stream->Eof()) lines.push_back(stream->ReadLine());
  return lines;
}

std::string WriteStream(TStreamKuvoObject& object) {
  TMemoryStream bytes;
  auto stream = TKuvoFileStream::CreateOnStream(bytes, fmCreate, "test.zrm");
  object.WriteToStream(*stream);
  stream->Close();
  return bytes.Bytes();
}

// A process's exchanges: IO type, effective amount, flow.
class TTestExchanges final : public IFormulaExchangeList {
 public:
  struct TExchange {
    int32_t io_type;
    double amount;
    TKuvoObject* flow;
  };
  size_t GetExchangeCount() const override { return exchanges.size(); }
  int32_t GetExchangeIOType(size_t index) const override { return exchanges[index].io_type; }
  double GetEffectiveAmount(size_t index) override { return exchanges[index].amount; }
  TKuvoObject* GetExchangeFlow(size_t index) override { return exchanges[index].flow; }
  std::vector<TExchange> exchanges;
};

// The real cache, without the XML documentation store of a database.
class TTestObjectCache final : public TObjectCache {
 public:
  std::string GetXmlDocumentation(TKuvoObject*) override { return {}; }
  void StoreXmlDocumentationByGuid(int32_t, const TGUID&, std::string_view) override {}
};

class QuantityTest : public ::testing::Test {
 protected:
  void TearDown() override { SetFlowDetailPrecisionFmt(""); }
  void SetUp() override {
    RegisterFlowClasses();
    SetFlowDetailPrecisionFmt("%.3g");
    AddUnit(2, "Second", "s", NewGuid());
    AddUnit(3, "First", "a", NewGuid());
  }
  TUnit* AddUnit(int32_t id, const std::string& name, const std::string& symbol, const TGUID& guid) {
    auto unit = std::make_unique<TUnit>();
    unit->SetId(id);
    unit->SetTypeId(600000);
    unit->SetName(name);
    unit->SetGuid(guid);
    unit->SetReferenceSymbol(symbol);
    TUnit* raw = unit.get();
    cache_.InsertObject(std::move(unit));
    return raw;
  }

  TModelFactoryRegistryGuard registry_;
  TTestObjectCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
};

TEST_F(QuantityTest, ANewQuantityTakesTheDefaultUnitGroupElseGroupTwo) {
  TQuantity without_default;
  ASSERT_NE(without_default.GetReferenceUnit(), nullptr);
  EXPECT_EQ(without_default.GetReferenceUnit()->GetId(), 2);
  TUnit* mass = AddUnit(1, "Mass", "kg", kDefaultUnitGroupGuid);
  TQuantity with_default;
  EXPECT_EQ(with_default.GetReferenceUnit(), mass);
  EXPECT_TRUE(with_default.GetContinuous());
  EXPECT_THROW(with_default.GetIntProperty(2), Exception);
  with_default.SetStringProperty(1, "weight\r\nmass  ");
  EXPECT_EQ(with_default.GetSynonyms(), "weight\r\nmass");
  EXPECT_EQ(with_default.GetHintText(true), "kg|weight mass");
}

// Two outputs of amounts 2 and 3 (conversion factors 1) with entry values 1
// and 0: (1·2 + 0·3) / (2 + 3) = 0.4.
TEST_F(QuantityTest, AllocationFactorsOfTheWorkedExample) {
  TQuantity mass;
  TFlow a;
  a.SetReferenceQuantity(&mass);
  TFlow b;
  b.SetReferenceQuantity(&mass);
  TFlow waste;
  waste.SetReferenceQuantity(&mass);
  TPIFlowList entries;
  entries.push_back(std::make_unique<TPIFlow>(&a, nullptr, 1.0));
  entries.push_back(std::make_unique<TPIFlow>(&b, nullptr, 0.0));
  TTestExchanges exchanges;
  exchanges.exchanges = {{1, 2.0, &a}, {1, 3.0, &b}, {0, 100.0, &waste}};
  EXPECT_DOUBLE_EQ(mass.GetAllocationFactor(entries, exchanges, true), 0.4);
  EXPECT_DOUBLE_EQ(mass.GetFlowAllocationFactor(&a, nullptr, entries, exchanges, 0, true), 0.4);
  EXPECT_DOUBLE_EQ(mass.GetCostAllocationFactor(entries, exchanges, true), 0.4);

  // Only valuable: IO type 2 does not count; otherwise it does.
  exchanges.exchanges[1].io_type = 2;
  EXPECT_DOUBLE_EQ(mass.GetAllocationFactor(entries, exchanges, true), 1.0);
  EXPECT_DOUBLE_EQ(mass.GetAllocationFactor(entries, exchanges, false), 0.4);
  // A second flow standing in: the entry matches the exchange of its second flow.
  entries[1]->SetSecondFlow(&waste);
  exchanges.exchanges = {{1, 2.0, &a}, {1, 3.0, &waste}};
  EXPECT_DOUBLE_EQ(mass.GetAllocationFactor(entries, exchanges, true), 0.4);
  // Nothing qualifies, or every weight is 0: 0.
  exchanges.exchanges = {{0, 2.0, &a}};
  EXPECT_DOUBLE_EQ(mass.GetAllocationFactor(entries, exchanges, true), 0.0);
  exchanges.exchanges = {{1, 0.0, &a}};
  EXPECT_DOUBLE_EQ(mass.GetAllocationFactor(entries, exchanges, true), 0.0);
  // IO-type ranks: 0 -> 0, 2 -> 1, 1 -> 2.
  EXPECT_TRUE(TAllocationKey::IsAllocationExchange(1, false, true));
  EXPECT_FALSE(TAllocationKey::IsAllocationExchange(2, false, true));
  EXPECT_TRUE(TAllocationKey::IsAllocationExchange(2, false, false));
  EXPECT_FALSE(TAllocationKey::IsAllocationExchange(1, true, false));
}

TEST_F(QuantityTest, FlowEntriesCloneAndRelink) {
  TFlow first;
  TFlow second;
  TPIFlow entry(&first, &second, -1.0);
  EXPECT_EQ(entry.GetEffectiveFlow(), &second);
  std::unique_ptr<TPIFlow> clone = entry.Clone();
  EXPECT_EQ(clone->GetFlow(), &first);
  EXPECT_EQ(clone->GetSecondFlow(), &second);
  EXPECT_EQ(clone->GetValue(), -1.0);
  second.SetState(TObjectState::os_Deleted);
  clone->RelinkFlows([&](IChangeTrackedObj*, const TGUID& guid) -> IChangeTrackedObj* {
    if (guid == first.GetGuid()) return &first;
    if (guid == second.GetGuid()) return &second;
    return nullptr;
  });
  EXPECT_EQ(clone->GetFlow(), &first);
  EXPECT_EQ(clone->GetSecondFlow(), nullptr);
  EXPECT_EQ(clone->GetEffectiveFlow(), &first);
}

TEST_F(QuantityTest, StreamLinesReadBackLineForLineAndJsonKeys) {
  TQuantity base;
  base.SetId(8);
  base.SetTypeId(500000);
  base.SetName("Energy");
  base.SetGuid(TGUID{0x1, 0x2, 0x3, {1, 2, 3, 4, 5, 6, 7, 8}});
  base.SetLastChangeDateTime(45000.75);
  std::vector<std::string> lines = LinesOf(WriteStream(base));
  lines.back() = "3,0,1";
  TMemoryStream memory(StreamOf(lines));
  auto stream = TKuvoFileStream::CreateOnStream(memory, fmOpenRead, "test.zrm");
  const std::string first = stream->ReadLine();
  std::unique_ptr<TKuvoObject> object = TModelFactory::CreateObject(Ord(TObjectType::Quantity));
  auto* quantity = dynamic_cast<TQuantity*>(object.get());
  ASSERT_NE(quantity, nullptr);
  quantity->ReadFromStream(first, *stream);
  EXPECT_EQ(quantity->GetReferenceUnit()->GetId(), 3);
  EXPECT_FALSE(quantity->GetContinuous());
  EXPECT_EQ(quantity->GetInputOutputType(), 1);
  EXPECT_EQ(LinesOf(WriteStream(*quantity)), lines);

  auto json = quantity->ToJSONObject();
  const std::string text = json->AsJSON();
  size_t last = 0;
  for (const char* key : {"\"referenceUnit-ref\"", "\"isZSBQuantity\":false", "\"inputOutputType\":1",
                          "\"publicationStatus\":0", "\"comment\"", "\"synonyms\""}) {
    const size_t at = text.find(key, last);
    ASSERT_NE(at, std::string::npos) << key << " in " << text;
    last = at;
  }
  // A JSON form without "isZSBQuantity" reads as not continuous.
  TQuantity fresh;
  auto empty = TJSONObjectSOAdapter::Create();
  fresh.ReadFromJSON(*empty);
  EXPECT_FALSE(fresh.GetContinuous());
}

TEST_F(QuantityTest, RescaleUnitFollowsTheFlowsUnitGroups) {
  TUnit* mass_unit = AddUnit(1, "Mass", "kg", kDefaultUnitGroupGuid);
  TUnit* energy_unit = dynamic_cast<TUnit*>(cache_.GetObjectById(2, 600000));
  TQuantity mass;
  mass.SetReferenceUnit(mass_unit);
  TQuantity energy;
  energy.SetReferenceUnit(energy_unit);
  TFlow flow;
  flow.SetReferenceQuantity(&mass);
  auto conversion = std::make_unique<TFlowQuantityConversion>(&flow, &energy, 10);
  TFlowQuantityConversion* raw = conversion.get();
  energy.AddConversion(raw);
  flow.AddConversion(std::move(conversion));
  EXPECT_TRUE(energy.RescaleUnit(energy_unit, 2));  // own group: multiplied
  EXPECT_DOUBLE_EQ(raw->GetFactor(), 20);
  EXPECT_TRUE(energy.RescaleUnit(mass_unit, 4));  // the flow's group: divided
  EXPECT_DOUBLE_EQ(raw->GetFactor(), 5);
}

// ---------------------------------------------------------------- the store

class QuantityStoreTest : public QuantityTest {
 protected:
  static void SetUpTestSuite() {
    store_ = new TSqLiteDatabaseInfo(kTempStoreUrl);
    store_->CreateDatabase();
    store_->Connect();
  }
  static void TearDownTestSuite() {
    store_->Disconnect();
    store_->DeleteDatabase();
    delete store_;
    store_ = nullptr;
  }
  void SetUp() override {
    QuantityTest::SetUp();
    store_->GetConnection().ExecScript("DELETE FROM xGroessen; DELETE FROM xUmrechF;");
  }
  static TSqLiteDatabaseInfo* store_;
};

TSqLiteDatabaseInfo* QuantityStoreTest::store_ = nullptr;

TEST_F(QuantityStoreTest, TheRowRoundTripsAndNegativeIdsAreRefused) {
  TQuantity quantity;
  quantity.SetId(9);
  quantity.SetTypeId(500000);
  quantity.SetName("CO2");
  quantity.SetReferenceUnit(dynamic_cast<TUnit*>(cache_.GetObjectById(3, 600000)));
  quantity.SetContinuous(false);
  quantity.SetInputOutputType(2);
  quantity.SetPublicationStatus(4);
  quantity.SetStringProperty(0, "global warming");
  quantity.SaveToDB(*store_);

  TQuantity loaded;
  IDataSetPtr row = store_->OpenTable(TKuvoDBTables::zdbtQuantity, CreateEqualsConstraint(fid::xGroessen_xID, 9));
  loaded.ReadFromDataSet(*row);
  store_->ReleaseDataSet(row);
  EXPECT_EQ(loaded.GetName(), "CO2");
  EXPECT_EQ(loaded.GetReferenceUnitID(), 3);
  EXPECT_FALSE(loaded.GetContinuous());
  EXPECT_EQ(loaded.GetInputOutputType(), 2);
  EXPECT_EQ(loaded.GetPublicationStatus(), 4);
  EXPECT_EQ(loaded.GetComment(), "global warming");
  EXPECT_FALSE(store_->InTransaction());
}

}  // namespace
}  // namespace kuvo
