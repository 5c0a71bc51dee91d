// Manual allocations: factors by index, the allocation factors on the
// hand-checkable example (0.3 x 2 + 0.7 x 1 = 1.3), copy, re-linking,
// references and comparison, and the stream, JSON and row forms (rows against
// a real encrypted SQLite store) read back to the same form.
#include "model/flows/manual_allocation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/json_adapter.h"
#include "model/cache/object_cache.h"
#include "model/core/application_controller.h"
#include "model/core/change_report.h"
#include "model/core/folder.h"
#include "model/core/model_factory.h"
#include "model/flows/flow.h"
#include "model/flows/register_flow_classes.h"
#include "model/params/formula_objects.h"
#include "storage/connection.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/sqlite_store.h"
#include "support/error_text.h"
#include "support/flow_cache_fixture.h"
#include "support/message_capture.h"
#include "support/model_stream.h"
#include "support/temp_store.h"

namespace kuvo {
namespace manual_allocation_test {
namespace {

constexpr double kTol = 1e-12;

// Created through the model factory, as the object cache reads a stream.
std::unique_ptr<TManualAllocation> ReadStream(const std::string& bytes) {
  return test::ReadObject<TManualAllocation>(bytes, kManualAllocationTypeId);
}

// The factors as "flow name value".
std::vector<std::string> FactorTexts(const TManualAllocation& allocation) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < allocation.GetFactorCount(); ++i) {
    const TFlowWeight* factor = allocation.GetFactor(i);
    texts.push_back((factor->GetFlow() != nullptr ? factor->GetFlow()->GetName() : "?") + " " +
                    FloatToText(factor->GetValue()));
  }
  return texts;
}

class ManualAllocationTest : public test::FlowCacheTest {
 protected:
  void SetUp() override {
    RegisterFlowClasses();
    AddFolder(400000, "Flows");
    a_ = AddFlow(101, "Steel");
    b_ = AddFlow(102, "Slag");
    c_ = AddFlow(103, "Heat");
  }

  static std::unique_ptr<TManualAllocation> MakeAllocation(int32_t id, const std::string& name) {
    auto allocation = std::make_unique<TManualAllocation>();
    allocation->SetId(id);
    allocation->SetName(name);
    return allocation;
  }
  static void AddFactor(TManualAllocation& allocation, TFlowBase* flow, double value) {
    allocation.AddFactor(std::make_unique<TFlowWeight>(flow, value));
  }

  TFlow* a_ = nullptr;
  TFlow* b_ = nullptr;
  TFlow* c_ = nullptr;
};

// ---------------------------------------------------------------- factors

TEST_F(ManualAllocationTest, ANewAllocationAndItsFactorsByIndex) {
  TManualAllocation allocation;
  EXPECT_EQ(allocation.GetExtAllocID(), -1);
  EXPECT_EQ(allocation.GetTypeId(), kManualAllocationTypeId);
  EXPECT_EQ(allocation.GetStorageRank(), 8);
  EXPECT_FALSE(IsNullGuid(allocation.GetGuid()));
  auto created = TModelFactory::CreateObject(kManualAllocationTypeId);
  EXPECT_NE(dynamic_cast<TManualAllocation*>(created.get()), nullptr);

  AddFactor(allocation, a_, 0.3);
  AddFactor(allocation, b_, 0.7);
  EXPECT_EQ(allocation.GetFactor(-1), nullptr);
  EXPECT_EQ(allocation.GetFactor(allocation.GetFactorCount()), nullptr);
  allocation.DeleteFactor(-1);
  allocation.DeleteFactor(2);
  EXPECT_EQ(FactorTexts(allocation), (std::vector<std::string>{"Steel 0.3", "Slag 0.7"}));
  allocation.DeleteFactor(0);
  EXPECT_EQ(FactorTexts(allocation), (std::vector<std::string>{"Slag 0.7"}));
}

TEST_F(ManualAllocationTest, AllocationFactorsSumScaleTimesFactorOverTheCountedExchanges) {
  auto allocation = MakeAllocation(1, "By hand");
  AddFactor(*allocation, a_, 0.3);
  AddFactor(*allocation, b_, 0.7);
  TPIFlowList entries;
  entries.push_back(std::make_unique<TPIFlow>(a_, nullptr, 2.0));
  entries.push_back(std::make_unique<TPIFlow>(b_, nullptr, 1.0));
  test::TTestExchanges exchanges;
  exchanges.exchanges = {{1, 5.0, a_}, {1, 9.0, b_}};

  EXPECT_NEAR(allocation->GetAllocationFactor(entries, exchanges, true), 1.3, kTol);
  EXPECT_NEAR(allocation->GetCostAllocationFactor(entries, exchanges, true), 1.3, kTol);
  EXPECT_NEAR(allocation->GetLCWEAllocationFactor(entries, exchanges, true), 1.3, kTol);
  // The flow's factor, without the allocation scale.
  EXPECT_NEAR(allocation->GetFlowAllocationFactor(a_, nullptr, entries, exchanges, 0, true), 0.3, kTol);
  EXPECT_NEAR(allocation->GetFlowAllocationFactor(b_, nullptr, entries, exchanges, 0, true), 0.7, kTol);
  EXPECT_EQ(allocation->GetFlowAllocationFactor(c_, nullptr, entries, exchanges, 0, true), 0);

  // An exchange of IO type 2 counts only when not only valuable flows do.
  exchanges.exchanges[1].io_type = 2;
  EXPECT_NEAR(allocation->GetAllocationFactor(entries, exchanges, true), 0.6, kTol);
  EXPECT_NEAR(allocation->GetAllocationFactor(entries, exchanges, false), 1.3, kTol);
  EXPECT_EQ(allocation->GetFlowAllocationFactor(b_, nullptr, entries, exchanges, 0, true), 0);
  // A plain exchange never takes part; an exchange without entry or factor adds nothing.
  exchanges.exchanges = {{0, 1.0, a_}, {1, 1.0, c_}};
  EXPECT_EQ(allocation->GetAllocationFactor(entries, exchanges, false), 0);
  exchanges.exchanges.clear();
  EXPECT_EQ(allocation->GetAllocationFactor(entries, exchanges, true), 0);

  // An entry that replaces its flow by another counts for the other one.
  TPIFlowList replaced;
  replaced.push_back(std::make_unique<TPIFlow>(c_, a_, 4.0));
  exchanges.exchanges = {{1, 1.0, a_}};
  EXPECT_NEAR(allocation->GetAllocationFactor(replaced, exchanges, true), 1.2, kTol);
}

// ---------------------------------------------------------------- copy, references

TEST_F(ManualAllocationTest, AssignClonesTheFactorsAndKeepsTheExtendedAllocationId) {
  auto source = MakeAllocation(5, "Source");
  source->SetExtAllocID(12);
  AddFactor(*source, a_, 0.25);
  AddFactor(*source, b_, 0.75);
  auto target = MakeAllocation(6, "Target");
  AddFactor(*target, c_, 1);
  target->Assign(source.get());
  EXPECT_EQ(target->GetExtAllocID(), 12);
  EXPECT_EQ(target->GetId(), 5);
  EXPECT_EQ(FactorTexts(*target), FactorTexts(*source));
  EXPECT_NE(target->GetFactor(0), source->GetFactor(0));
  EXPECT_TRUE(target->SameContent(*source));
  target->Assign(target.get());
  EXPECT_EQ(target->GetFactorCount(), 2);

  auto clone = source->Clone();
  auto* cloned = dynamic_cast<TManualAllocation*>(clone.get());
  ASSERT_NE(cloned, nullptr);
  EXPECT_TRUE(cloned->SameContent(*source));

  // While a plan duplicates itself, copies take the id -1.
  SetPlanCopyInProgress(true);
  TManualAllocation copy;
  copy.Assign(source.get());
  SetPlanCopyInProgress(false);
  EXPECT_EQ(copy.GetId(), -1);
  EXPECT_EQ(copy.GetExtAllocID(), 12);
}

TEST_F(ManualAllocationTest, UsesReplacesRelinksAndCollectsTheFlows) {
  auto allocation = MakeAllocation(7, "Refs");
  AddFactor(*allocation, a_, 1);
  AddFactor(*allocation, b_, 2);
  EXPECT_TRUE(allocation->UsesObject(a_, 0));
  EXPECT_FALSE(allocation->UsesObject(c_, 0));

  TRequiredReferenceList required;
  allocation->CollectRequiredReferences(required);
  ASSERT_EQ(required.Count(), 2u);
  EXPECT_EQ(required[0].Guid, b_->GetGuid());  // last factor first
  EXPECT_EQ(required[0].ObjectType, TObjectType::Flow);
  EXPECT_EQ(required[0].RequiredState, 2);

  // A flow the allocation does not use yet takes the factor over.
  allocation->ReplaceReference(a_, c_, 0);
  EXPECT_EQ(FactorTexts(*allocation), (std::vector<std::string>{"Heat 1", "Slag 2"}));
  // A flow it already uses: the old flow's factor goes.
  allocation->ReplaceReference(c_, b_, 0);
  EXPECT_EQ(FactorTexts(*allocation), (std::vector<std::string>{"Slag 2"}));

  // Re-linking: a flow that is deleted or unknown takes its factor away; the
  // others keep their order.
  AddFactor(*allocation, a_, 3);
  AddFactor(*allocation, c_, 4);
  a_->SetState(TObjectState::os_Deleted);
  allocation->RelinkFlows(
      [&](IChangeTrackedObj*, const TGUID& guid) -> IChangeTrackedObj* { return cache_.GetObjectByGuid(guid, 0); },
      allocation.get());
  a_->SetState(TObjectState::os_Normal);
  EXPECT_EQ(FactorTexts(*allocation), (std::vector<std::string>{"Slag 2", "Heat 4"}));
  // An answer that is no flow is a programming error.
  const auto not_a_flow = [&](IChangeTrackedObj*, const TGUID&) -> IChangeTrackedObj* { return allocation.get(); };
  EXPECT_THROW(allocation->RelinkFlows(not_a_flow, allocation.get()), EInvalidCast);
}

// ---------------------------------------------------------------- comparison

TEST_F(ManualAllocationTest, ComparisonAndSameContent) {
  auto stored = MakeAllocation(8, "Key");
  AddFactor(*stored, a_, 0.3);
  AddFactor(*stored, b_, 0.7);
  const auto edited_with = [&](const std::string& name, double b_value, bool with_c) {
    auto edited = MakeAllocation(8, name);
    AddFactor(*edited, a_, 0.3);
    AddFactor(*edited, b_, b_value);
    if (with_c) AddFactor(*edited, c_, 1);
    return edited;
  };

  struct TCase {
    const char* what;
    std::string name;
    double b_value;
    bool with_c;
    bool completely;
    bool data;
  };
  const TCase cases[] = {
      {"equal", "Key", 0.7, false, false, false},
      {"case of the name only", "KEY", 0.7, false, false, false},
      {"name", "Other key", 0.7, false, false, true},
      {"value", "Key", 0.8, false, true, false},
      {"value within tolerance", "Key", 0.7 * (1 + 1e-12), false, false, false},
      {"added flow", "Key", 0.7, true, true, false},
      {"value and name", "Other", 0.8, false, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto edited = edited_with(c.name, c.b_value, c.with_c);
    TKuvoChangeReport report;
    stored->CompareTo(*edited, report);
    EXPECT_EQ(report.FCompletelyChanged, c.completely);
    EXPECT_EQ(report.FDataChanged, c.data);
    EXPECT_FALSE(report.FNameChanged);
    const bool changed = c.completely || c.data;
    EXPECT_EQ(report.FChangedObject, changed ? stored.get() : nullptr);
    ASSERT_EQ(report.GetDetails().Count(), changed ? 1 : 0);
    if (changed) {
      EXPECT_EQ(report.GetDetails()[0].GetItemName(), "Manual allocation");
    }
  }
  // A factor only the stored side has is a change too.
  auto fewer = MakeAllocation(8, "Key");
  AddFactor(*fewer, a_, 0.3);
  TKuvoChangeReport report;
  stored->CompareTo(*fewer, report);
  EXPECT_TRUE(report.FCompletelyChanged);

  EXPECT_TRUE(stored->SameContent(*edited_with("Key", 0.7, false)));
  EXPECT_FALSE(stored->SameContent(*edited_with("KEY", 0.7, false)));
  EXPECT_FALSE(stored->SameContent(*edited_with("Key", 0.7 * (1 + 1e-12), false)));
  auto with_nan = edited_with("Key", std::numeric_limits<double>::quiet_NaN(), false);
  EXPECT_FALSE(with_nan->SameContent(*with_nan));
}

// ---------------------------------------------------------------- stream, JSON

TEST_F(ManualAllocationTest, StreamLinesReadBackLineForLine) {
  auto allocation = MakeAllocation(21, "Streamed");
  allocation->SetExtAllocID(4);
  AddFactor(*allocation, a_, 0.3);
  AddFactor(*allocation, b_, 1.5);
  const std::string bytes = test::WriteStream(*allocation);
  std::vector<std::string> lines = test::LinesOf(bytes);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(0, 4), "-110");
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"4,2", "101,0.3", "102,1.5"}));

  std::unique_ptr<TManualAllocation> read = ReadStream(bytes);
  EXPECT_EQ(read->GetId(), 21);
  EXPECT_EQ(read->GetName(), "Streamed");
  EXPECT_EQ(read->GetExtAllocID(), 4);
  EXPECT_EQ(FactorTexts(*read), FactorTexts(*allocation));
  EXPECT_EQ(test::WriteStream(*read), bytes);

  // A flow id the model does not hold drops that factor, with a line in the
  // message log naming the allocation and the id.
  lines.resize(lines.size() - 3);
  std::vector<std::string> edited = lines;
  for (const char* own : {"4,3", "999,5", "103,\"2,5\"", "101,1"}) edited.push_back(own);
  test::TScopedMessageLog log;
  std::unique_ptr<TManualAllocation> partial = ReadStream(test::StreamOf(edited));
  EXPECT_EQ(FactorTexts(*partial), (std::vector<std::string>{"Heat 2.5", "Steel 1"}));
  const std::string logged = log.Text();
  EXPECT_NE(logged.find("\"Streamed\""), std::string::npos) << logged;
  EXPECT_NE(logged.find("999"), std::string::npos) << logged;

  // Count 0 reads no factor line.
  lines.push_back("-1,0");
  lines.push_back("102,7");
  std::unique_ptr<TManualAllocation> empty = ReadStream(test::StreamOf(lines));
  EXPECT_EQ(empty->GetFactorCount(), 0);
  EXPECT_EQ(empty->GetExtAllocID(), -1);
}

TEST_F(ManualAllocationTest, JsonHoldsOnlyNameUuidAndValues) {
  auto allocation = MakeAllocation(22, "Json key");
  AddFactor(*allocation, a_, 0.5);
  auto adapter = allocation->ToJSONObject();
  EXPECT_EQ(adapter->AsJSON(), "{\"name\":\"Json key\",\"uuid\":\"" + GuidToStr(allocation->GetGuid()) +
                                   "\",\"values\":[{\"flow-ref\":\"" + GuidToStr(a_->GetGuid()) +
                                   "\",\"value\":0.5}]}");
  auto empty = MakeAllocation(23, "Empty");
  EXPECT_NE(empty->ToJSONObject()->AsJSON().find("\"values\":[]"), std::string::npos);
}

// ---------------------------------------------------------------- rows

// One encrypted database for the suite (a keyed open is slow).
class ManualAllocationStoreTest : public test::TempStoreSuite<ManualAllocationTest> {
 protected:
  void SetUp() override {
    ManualAllocationTest::SetUp();
    Exec("DELETE FROM xA_Key; DELETE FROM xA_KeyVal; DELETE FROM xObjRefs;");
  }
  void TearDown() override { EXPECT_FALSE(store_->InTransaction()); }

  // The row of xA_Key and the factors of xA_KeyVal, as the object cache loads them.
  std::unique_ptr<TManualAllocation> Load(int32_t id) {
    auto allocation = std::make_unique<TManualAllocation>();
    IDataSetPtr row = store_->OpenTable(TKuvoDBTables::zdbtManAlloc, CreateEqualsConstraint(fid::xA_Key_xID, id));
    row->Open();
    EXPECT_FALSE(row->Eof());
    allocation->ReadFromDataSet(*row);
    row->Close();
    store_->ReleaseDataSet(row);
    IDataSetPtr values =
        store_->OpenTable(TKuvoDBTables::zdbtMAValues, CreateEqualsConstraint(fid::xA_KeyVal_xID, id));
    values->Open();
    for (values->First(); !values->Eof(); values->Next()) {
      auto* flow = dynamic_cast<TFlowBase*>(cache_.GetObjectById(values->GetAsInteger(fid::xA_KeyVal_xF_ID), 400000));
      allocation->AddFactor(std::make_unique<TFlowWeight>(flow, values->GetAsFloat(fid::xA_KeyVal_xBFaktor)));
    }
    values->Close();
    store_->ReleaseDataSet(values);
    return allocation;
  }
};

TEST_F(ManualAllocationStoreTest, RowsFollowTheFactorsAndReadBack) {
  auto allocation = MakeAllocation(31, "Stored key");
  allocation->SetExtAllocID(77);
  AddFactor(*allocation, a_, 0.3);
  AddFactor(*allocation, b_, 0.7);
  allocation->SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT xAEXT_ID FROM xA_Key WHERE xID = 31"), 77);
  EXPECT_EQ(Scalar("SELECT xTyp FROM xA_Key WHERE xID = 31"), -110);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_KeyVal WHERE xID = 31"), 2);
  std::unique_ptr<TManualAllocation> loaded = Load(31);
  EXPECT_EQ(loaded->GetName(), "Stored key");
  EXPECT_EQ(loaded->GetGuid(), allocation->GetGuid());
  EXPECT_EQ(loaded->GetExtAllocID(), 77);
  EXPECT_EQ(loaded->GetTypeId(), kManualAllocationTypeId);
  EXPECT_EQ(FactorTexts(*loaded), FactorTexts(*allocation));
  EXPECT_EQ(test::WriteStream(*loaded), test::WriteStream(*allocation));

  // Values changed only: the rows are rewritten, none deleted or appended
  // (SQLite row ids stay).
  const int32_t rowid_b = Scalar("SELECT rowid FROM xA_KeyVal WHERE xID = 31 AND xF_ID = 102");
  allocation->GetFactor(1)->SetValue(0.9);
  allocation->SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT rowid FROM xA_KeyVal WHERE xID = 31 AND xF_ID = 102"), rowid_b);
  EXPECT_EQ(FactorTexts(*Load(31)), (std::vector<std::string>{"Steel 0.3", "Slag 0.9"}));

  // One removed and one added: exactly that row goes and one comes.
  auto other = MakeAllocation(32, "Other key");
  AddFactor(*other, a_, 1);
  other->SaveToDB(*store_);
  allocation->DeleteFactor(0);
  AddFactor(*allocation, c_, 2);
  allocation->SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_KeyVal WHERE xID = 31 AND xF_ID = 101"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_KeyVal WHERE xID = 32 AND xF_ID = 101"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_KeyVal WHERE xID = 31"), 2);

  // Deleting removes the allocation's rows only.
  EXPECT_TRUE(allocation->DeleteFromDB(*store_));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_KeyVal WHERE xID = 31"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_Key WHERE xID = 31"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_KeyVal WHERE xID = 32"), 1);
}

TEST_F(ManualAllocationStoreTest, ANegativeIdIsRefusedAndNothingIsStored) {
  auto allocation = MakeAllocation(-5, "Bad");
  AddFactor(*allocation, a_, 1);
  IDataSetPtr rows = store_->OpenTable(TKuvoDBTables::zdbtManAlloc, CreateEqualsConstraint(fid::xA_Key_xID, -5));
  EXPECT_THROW(allocation->WriteToDataSet(*rows), EInvalidID);
  store_->ReleaseDataSet(rows);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_Key"), 0);
}

// Factor rows of one flow vanish when the factor table is opened the second
// time in a save: after the stored keys were read, before the rewrite.
class TVanishingFactorsStore : public TSqLiteDatabaseInfo {
 public:
  using TSqLiteDatabaseInfo::TSqLiteDatabaseInfo;
  IDataSetPtr OpenOrderedTable(TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                               IDataFieldOrderPtr order) override {
    if (vanish && table == TKuvoDBTables::zdbtMAValues && ++opened == 2)
      GetConnection().ExecScript("DELETE FROM xA_KeyVal WHERE xF_ID = 102");
    return TSqLiteDatabaseInfo::OpenOrderedTable(table, std::move(constraint), std::move(order));
  }
  bool vanish = false;
  int opened = 0;
};

class ManualAllocationVanishTest : public test::TempStoreSuite<ManualAllocationTest, TVanishingFactorsStore> {
 protected:
  void SetUp() override {
    ManualAllocationTest::SetUp();
    Exec("DELETE FROM xA_Key; DELETE FROM xA_KeyVal; DELETE FROM xObjRefs;");
  }
};

TEST_F(ManualAllocationVanishTest, AFactorRowGoneBeforeItsRewriteFailsTheSaveAndKeepsTheRows) {
  auto allocation = MakeAllocation(31, "Stored key");
  AddFactor(*allocation, a_, 0.3);
  AddFactor(*allocation, b_, 0.7);
  allocation->SaveToDB(*store_);
  allocation->GetFactor(0)->SetValue(0.4);
  store_->vanish = true;
  EXPECT_EQ(test::ErrorText([&] { allocation->SaveToDB(*store_); }), "There should be more table rows to be updated");
  store_->vanish = false;
  EXPECT_FALSE(store_->InTransaction());
  // The save's transaction took the vanished row back with it; nothing was rewritten.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_KeyVal WHERE xID = 31"), 2);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_KeyVal WHERE xID = 31 AND xBFaktor = 0.3"), 1);
}

}  // namespace
}  // namespace manual_allocation_test
}  // namespace kuvo
