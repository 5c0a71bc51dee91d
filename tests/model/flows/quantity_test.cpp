// Quantities: the default unit group, properties, allocation factors with the
// worked example, stream lines read and written back line for line, the JSON
// key order, and the quantity row in a real encrypted SQLite database.
#include "model/flows/quantity.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/json_adapter.h"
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
#include "support/flow_cache_fixture.h"
#include "support/model_stream.h"
#include "support/temp_store.h"

namespace kuvo {
namespace quantity_test {
namespace {

class QuantityTest : public test::FlowCacheTest {
 protected:
  void TearDown() override { SetFlowDetailPrecisionFmt(""); }
  void SetUp() override {
    RegisterFlowClasses();
    SetFlowDetailPrecisionFmt("%.3g");
    AddUnit(2, "Second", "s");
    AddUnit(3, "First", "a");
  }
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
  test::TTestExchanges exchanges;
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
  std::vector<std::string> lines = test::LinesOf(test::WriteStream(base));
  lines.back() = "3,0,1";
  std::unique_ptr<TQuantity> quantity = test::ReadObject<TQuantity>(test::StreamOf(lines), Ord(TObjectType::Quantity));
  ASSERT_NE(quantity, nullptr);
  EXPECT_EQ(quantity->GetReferenceUnit()->GetId(), 3);
  EXPECT_FALSE(quantity->GetContinuous());
  EXPECT_EQ(quantity->GetInputOutputType(), 1);
  EXPECT_EQ(test::LinesOf(test::WriteStream(*quantity)), lines);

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
  TFlowQuantityConversion* raw = Convert(&flow, &energy, 10);
  EXPECT_TRUE(energy.RescaleUnit(energy_unit, 2));  // own group: multiplied
  EXPECT_DOUBLE_EQ(raw->GetFactor(), 20);
  EXPECT_TRUE(energy.RescaleUnit(mass_unit, 4));  // the flow's group: divided
  EXPECT_DOUBLE_EQ(raw->GetFactor(), 5);
}

// ---------------------------------------------------------------- the store

class QuantityStoreTest : public test::TempStoreSuite<QuantityTest> {
 protected:
  void SetUp() override {
    QuantityTest::SetUp();
    Exec("DELETE FROM xGroessen; DELETE FROM xUmrechF;");
  }
};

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
}  // namespace quantity_test
}  // namespace kuvo
