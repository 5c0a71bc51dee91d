// Extended allocations: the keys and how the allocation questions pass to
// them (the manual example 0.3 x 2 + 0.7 x 1 = 1.3 through the standard key,
// special allocations by direction), flow replacement, copy and comparison,
// the JSON and stream forms, and the rows against a real encrypted SQLite
// store: key columns and their fallbacks, the stored owner, the inverted
// input flag, and the rows of manual allocations that were dropped. Then the
// object cache's allocation lists: what a stream read frees and what it
// keeps, numbering from the class sequences, and new ids above the stored ones.
#include "model/processes/extended_allocation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "model/cache/object_cache.h"
#include "model/core/application_controller.h"
#include "model/core/change_report.h"
#include "model/core/folder.h"
#include "model/core/model_factory.h"
#include "model/core/sequence.h"
#include "model/core/user.h"
#include "model/flows/flow.h"
#include "model/flows/register_flow_classes.h"
#include "model/params/formula_objects.h"
#include "model/processes/register_process_classes.h"
#include "storage/connection.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/sqlite_store.h"
#include "support/flow_cache_fixture.h"
#include "support/model_stream.h"
#include "support/temp_store.h"

namespace kuvo {
namespace extended_allocation_test {
namespace {

constexpr double kTol = 1e-12;

std::unique_ptr<TExtendedAllocation> ReadStream(const std::string& bytes) {
  return test::ReadObject<TExtendedAllocation>(bytes, kExtendedAllocationTypeId);
}

class ExtendedAllocationTest : public test::FlowCacheTest {
 protected:
  void SetUp() override {
    RegisterFlowClasses();
    RegisterProcessClasses();
    for (int32_t folder : {400000, 500000, 600000, 700000}) AddFolder(folder, "Folder " + IntToText(folder));
    mass_ = AddQuantity(11, "Mass", nullptr, kDefaultReferenceQuantityGuid);
    energy_ = AddQuantity(12, "Energy", nullptr);
    a_ = AddFlow(101, "Steel");
    b_ = AddFlow(102, "Slag");
    c_ = AddFlow(103, "Heat");
  }

  // A manual allocation of the extended allocation: 0.3 for Steel, 0.7 for Slag.
  static TManualAllocation* AddManual(TExtendedAllocation& owner, int32_t id, const std::string& name) {
    auto manual = std::make_unique<TManualAllocation>();
    manual->SetId(id);
    manual->SetName(name);
    manual->SetExtAllocID(owner.GetId());
    TManualAllocation* raw = manual.get();
    owner.AddManualAllocation(std::move(manual));
    return raw;
  }
  void AddFactors(TManualAllocation& manual, double steel, double slag) const {
    manual.AddFactor(std::make_unique<TFlowWeight>(a_, steel));
    manual.AddFactor(std::make_unique<TFlowWeight>(b_, slag));
  }

 public:
  TQuantity* mass_ = nullptr;
  TQuantity* energy_ = nullptr;
  TFlow* a_ = nullptr;
  TFlow* b_ = nullptr;
  TFlow* c_ = nullptr;
};

// ---------------------------------------------------------------- keys

TEST_F(ExtendedAllocationTest, ANewAllocationAllocatesNothing) {
  TExtendedAllocation allocation;
  EXPECT_EQ(allocation.GetTypeId(), kExtendedAllocationTypeId);
  EXPECT_EQ(allocation.GetStorageRank(), 9);
  EXPECT_TRUE(allocation.GetOnlyValuableFlows());
  EXPECT_EQ(allocation.GetAllocationIOType(), 1);
  allocation.SetOnlyValuableFlows(false);
  EXPECT_EQ(allocation.GetAllocationIOType(), 2);

  TPIFlowList entries;
  test::TTestExchanges exchanges;
  exchanges.exchanges = {{1, 1.0, a_}};
  EXPECT_EQ(allocation.GetAllocationFactor(entries, exchanges, true), 1);
  EXPECT_EQ(allocation.GetFlowAllocationFactor(a_, a_, entries, exchanges, 0, true), 1);
  EXPECT_EQ(allocation.GetCostAllocationFactor(entries, exchanges, true), 1);
  EXPECT_EQ(allocation.GetLCWEAllocationFactor(entries, exchanges, true), 1);
  EXPECT_EQ(allocation.GetFlowAlloc(0), nullptr);
  allocation.DeleteFlowAlloc(0);
  auto created = TModelFactory::CreateObject(kExtendedAllocationTypeId);
  EXPECT_NE(dynamic_cast<TExtendedAllocation*>(created.get()), nullptr);
}

TEST_F(ExtendedAllocationTest, QuestionsPassToTheKeysAndSpecialAllocationsByDirection) {
  TExtendedAllocation allocation;
  allocation.SetId(1);
  TManualAllocation* by_hand = AddManual(allocation, 1, "By hand");
  AddFactors(*by_hand, 0.3, 0.7);
  TManualAllocation* slag_only = AddManual(allocation, 2, "Slag only");
  AddFactors(*slag_only, 0, 0.25);
  allocation.SetStandardAllocation(by_hand);
  allocation.SetCostAllocation(slag_only);
  allocation.AddFlowAlloc(std::make_unique<TFlowAlloc>(b_, false, slag_only));

  TPIFlowList entries;
  entries.push_back(std::make_unique<TPIFlow>(a_, nullptr, 2.0));
  entries.push_back(std::make_unique<TPIFlow>(b_, nullptr, 1.0));
  test::TTestExchanges exchanges;
  exchanges.exchanges = {{1, 5.0, a_}, {1, 9.0, b_}};

  EXPECT_NEAR(allocation.GetAllocationFactor(entries, exchanges, true), 1.3, kTol);
  EXPECT_NEAR(allocation.GetCostAllocationFactor(entries, exchanges, true), 0.25, kTol);
  EXPECT_EQ(allocation.GetLCWEAllocationFactor(entries, exchanges, true), 1);  // no LCWE key
  // Slag as output has its own key; as input, and Steel, take the standard key.
  EXPECT_NEAR(allocation.GetFlowAllocationFactor(b_, b_, entries, exchanges, 0, true), 0.25, kTol);
  EXPECT_NEAR(allocation.GetFlowAllocationFactor(b_, b_, entries, exchanges, 1, true), 0.7, kTol);
  EXPECT_NEAR(allocation.GetFlowAllocationFactor(a_, a_, entries, exchanges, 0, true), 0.3, kTol);
  EXPECT_NEAR(allocation.GetFlowAllocationFactor(b_, nullptr, entries, exchanges, 0, true), 0.7, kTol);

  EXPECT_EQ(allocation.FindFlowAlloc(b_, false), allocation.GetFlowAlloc(0));
  EXPECT_EQ(allocation.FindFlowAlloc(b_, true), nullptr);
  EXPECT_EQ(allocation.FindFlowAlloc(nullptr, false), nullptr);

  EXPECT_TRUE(allocation.UsesObject(b_, 1));
  EXPECT_TRUE(allocation.UsesObject(a_, 1));  // through a manual allocation
  EXPECT_FALSE(allocation.UsesObject(c_, 1));
  EXPECT_TRUE(allocation.UsesObject(slag_only, 1));
  EXPECT_FALSE(allocation.UsesObject(energy_, 1));
  EXPECT_FALSE(allocation.UsesObject(&allocation, 1));
}

TEST_F(ExtendedAllocationTest, ReplacingAFlowMergesItsSpecialAllocations) {
  TExtendedAllocation allocation;
  allocation.AddFlowAlloc(std::make_unique<TFlowAlloc>(a_, false, mass_));
  allocation.AddFlowAlloc(std::make_unique<TFlowAlloc>(a_, true, mass_));
  allocation.AddFlowAlloc(std::make_unique<TFlowAlloc>(b_, false, energy_));
  TManualAllocation* manual = AddManual(allocation, 3, "Manual");
  AddFactors(*manual, 0.5, 0.5);

  allocation.ReplaceReference(a_, b_, 0);
  ASSERT_EQ(allocation.GetFlowAllocCount(), 2);
  EXPECT_EQ(allocation.FindFlowAlloc(b_, false)->GetAllocation(), energy_);  // B's own output entry stays
  EXPECT_EQ(allocation.FindFlowAlloc(b_, true)->GetAllocation(), mass_);     // A's input entry moved to B
  EXPECT_EQ(manual->GetFactorCount(), 1);  // the manual allocation used both: A's factor went

  // Keys follow a replaced key.
  allocation.SetStandardAllocation(mass_);
  allocation.ReplaceReference(mass_, energy_, 0);
  EXPECT_EQ(allocation.GetStandardAllocation(), energy_);
  EXPECT_EQ(allocation.FindFlowAlloc(b_, true)->GetAllocation(), energy_);
}

// ---------------------------------------------------------------- copy, comparison

TEST_F(ExtendedAllocationTest, AssignCopiesTheManualAllocationsAndPointsTheKeysAtTheCopies) {
  TExtendedAllocation source;
  source.SetId(4);
  source.SetOnlyValuableFlows(false);
  TManualAllocation* first = AddManual(source, 41, "First");
  AddFactors(*first, 0.3, 0.7);
  TManualAllocation* second = AddManual(source, 0, "Second");  // no id yet: found by name
  AddFactors(*second, 1, 0);
  source.SetStandardAllocation(second);
  source.SetCostAllocation(mass_);
  source.SetLCWEAllocation(first);
  source.AddFlowAlloc(std::make_unique<TFlowAlloc>(a_, false, first));
  source.AddFlowAlloc(std::make_unique<TFlowAlloc>(b_, true, second));
  source.AddFlowAlloc(std::make_unique<TFlowAlloc>(c_, true, energy_));

  TExtendedAllocation copy;
  copy.Assign(&source);
  ASSERT_EQ(copy.GetManualAllocations().Count(), 2);
  const TManualAllocation* own_first = copy.GetManualAllocations().Get(0);
  const TManualAllocation* own_second = copy.GetManualAllocations().Get(1);
  EXPECT_NE(own_first, first);
  EXPECT_TRUE(own_first->SameContent(*first));
  EXPECT_FALSE(copy.GetOnlyValuableFlows());
  EXPECT_EQ(copy.GetStandardAllocation(), own_second);
  EXPECT_EQ(copy.GetCostAllocation(), mass_);
  EXPECT_EQ(copy.GetLCWEAllocation(), own_first);
  ASSERT_EQ(copy.GetFlowAllocCount(), 3);
  EXPECT_EQ(copy.FindFlowAlloc(a_, false)->GetAllocation(), own_first);
  EXPECT_EQ(copy.FindFlowAlloc(b_, true)->GetAllocation(), own_second);
  EXPECT_EQ(copy.FindFlowAlloc(c_, true)->GetAllocation(), energy_);

  TKuvoChangeReport same;
  source.CompareTo(copy, same);
  EXPECT_FALSE(same.FCompletelyChanged);
  EXPECT_FALSE(same.FDataChanged);

  // Clearing frees the manual allocations and the keys that named them.
  copy.Clear();
  EXPECT_EQ(copy.GetManualAllocations().Count(), 0);
  EXPECT_EQ(copy.GetFlowAllocCount(), 0);
  EXPECT_EQ(copy.GetStandardAllocation(), nullptr);
  EXPECT_EQ(copy.GetCostAllocation(), mass_);
  EXPECT_EQ(copy.GetLCWEAllocation(), nullptr);
}

TEST_F(ExtendedAllocationTest, ComparisonNotesTheFlagTheKeysTheSpecialAndTheManualAllocations) {
  TExtendedAllocation stored;
  stored.SetId(5);
  TManualAllocation* manual = AddManual(stored, 51, "Key");
  AddFactors(*manual, 0.3, 0.7);
  stored.SetStandardAllocation(manual);
  stored.SetCostAllocation(mass_);
  stored.SetLCWEAllocation(mass_);
  stored.AddFlowAlloc(std::make_unique<TFlowAlloc>(a_, true, mass_));

  struct TCase {
    const char* what;
    void (*edit)(TExtendedAllocation&, ExtendedAllocationTest&);
    bool completely;
  };
  const TCase cases[] = {
      {"nothing", [](TExtendedAllocation&, ExtendedAllocationTest&) {}, false},
      {"flag", [](TExtendedAllocation& e, ExtendedAllocationTest&) { e.SetOnlyValuableFlows(false); }, true},
      {"cost key", [](TExtendedAllocation& e, ExtendedAllocationTest& t) { e.SetCostAllocation(t.energy_); }, true},
      {"manual factor",
       [](TExtendedAllocation& e, ExtendedAllocationTest&) {
         e.GetManualAllocations().Get(0)->GetFactor(1)->SetValue(0.8);
       },
       true},
      {"special direction",
       [](TExtendedAllocation& e, ExtendedAllocationTest&) { e.GetFlowAlloc(0)->SetInput(false); }, true},
      {"special key",
       [](TExtendedAllocation& e, ExtendedAllocationTest& t) { e.GetFlowAlloc(0)->SetAllocation(t.energy_); }, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TExtendedAllocation edited;
    edited.Assign(&stored);
    c.edit(edited, *this);
    TKuvoChangeReport report;
    stored.CompareTo(edited, report);
    EXPECT_EQ(report.FCompletelyChanged, c.completely);
    if (c.completely) {
      EXPECT_EQ(report.FChangedObject, &stored);
      bool found = false;
      for (const auto& detail : report.GetDetails()) found = found || detail.GetItemName() == "Extended allocation";
      EXPECT_TRUE(found);
    }
  }

  // A report about the standard quantity or a changed flow reference.
  TExtendedAllocation by_quantity;
  by_quantity.SetStandardAllocation(mass_);
  TKuvoChangeReport quantity_report;
  quantity_report.FChangedObject = mass_;
  quantity_report.GetChangedReferences().Add(a_);
  EXPECT_TRUE(by_quantity.IsAffectedBy(quantity_report));
  quantity_report.FChangedObject = energy_;
  EXPECT_FALSE(by_quantity.IsAffectedBy(quantity_report));
  TKuvoChangeReport flow_report;
  flow_report.FChangedObject = a_;
  flow_report.GetChangedReferences().Add(mass_);
  EXPECT_TRUE(by_quantity.IsAffectedBy(flow_report));
  TKuvoChangeReport whole;
  whole.FCompletelyChanged = true;
  whole.FChangedObject = energy_;
  EXPECT_FALSE(by_quantity.IsAffectedBy(whole));
  whole.FChangedObject = mass_;
  EXPECT_TRUE(by_quantity.IsAffectedBy(whole));
}

// ---------------------------------------------------------------- JSON, stream

TEST_F(ExtendedAllocationTest, JsonNamesTheKindsOfTheKeysAndEmbedsTheManualAllocations) {
  TExtendedAllocation allocation;
  TManualAllocation* manual = AddManual(allocation, 61, "Json key");
  manual->SetGuid(TGUID{});
  AddFactors(*manual, 0.5, 0.5);
  allocation.SetStandardAllocation(manual);
  allocation.SetCostAllocation(mass_);
  allocation.SetLCWEAllocation(mass_);
  allocation.AddFlowAlloc(std::make_unique<TFlowAlloc>(a_, true, mass_));

  auto adapter = allocation.ToJSONObject();
  EXPECT_FALSE(IsNullGuid(manual->GetGuid()));
  EXPECT_EQ(adapter->GetString("standardAllocationType", ""), "manual");
  EXPECT_EQ(adapter->GetGuid("standardAllocation", TGUID{}), manual->GetGuid());
  EXPECT_EQ(adapter->GetString("costAllocationType", ""), "quantity");
  EXPECT_EQ(adapter->GetGuid("lifeCycleWorkingEnvironmentAllocation", TGUID{}), mass_->GetGuid());
  EXPECT_TRUE(adapter->GetBoolean("onlyValuableFlows", false));
  TJSONArraySOAdapter* manuals = adapter->GetArray("manualAllocations");
  ASSERT_NE(manuals, nullptr);
  ASSERT_EQ(manuals->Count(), 1);
  EXPECT_EQ(manuals->GetItem(0)->AsJSON(), manual->ToJSONObject()->AsJSON());
  TJSONArraySOAdapter* special = adapter->GetArray("specialAllocations");
  ASSERT_NE(special, nullptr);
  EXPECT_EQ(special->GetItem(0)->AsJSON(), "{\"flow-ref\":\"" + GuidToStr(a_->GetGuid()) +
                                               "\",\"input\":true,\"allocationType\":\"quantity\",\"allocation\":\"" +
                                               GuidToStr(mass_->GetGuid()) + "\"}");
  EXPECT_EQ(adapter->GetString("uuid", "none"), "none");  // the common keys are not written
}

TEST_F(ExtendedAllocationTest, StreamLinesReadBackAndTakeOverTheListedManualAllocations) {
  TExtendedAllocation allocation;
  allocation.SetId(7);
  TManualAllocation* manual = AddManual(allocation, 71, "Streamed key");
  AddFactors(*manual, 0.3, 0.7);
  allocation.SetStandardAllocation(manual);
  allocation.SetCostAllocation(energy_);
  allocation.SetLCWEAllocation(mass_);
  allocation.SetOnlyValuableFlows(false);
  allocation.AddFlowAlloc(std::make_unique<TFlowAlloc>(a_, true, manual));
  allocation.AddFlowAlloc(std::make_unique<TFlowAlloc>(c_, false, mass_));
  const std::string bytes = test::WriteStream(allocation);
  const std::vector<std::string> lines = test::LinesOf(bytes);
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0].substr(0, 4), "-100");
  EXPECT_EQ(std::vector<std::string>(lines.end() - 6, lines.end()),
            (std::vector<std::string>{"1", "71", "71,0,12,1,11,1,0", "2", "101,71,0,1", "103,11,1,0"}));

  // As the object cache reads a model file: the manual allocation was read
  // first into the list of kind -110, which does not own it.
  cache_.CreateTempAllocationLists();
  auto streamed_manual = std::make_unique<TManualAllocation>();
  streamed_manual->Assign(manual);
  TManualAllocation* listed = streamed_manual.get();
  cache_.InsertObject(std::move(streamed_manual));
  std::unique_ptr<TExtendedAllocation> read = ReadStream(bytes);
  std::unique_ptr<TExtendedAllocation> second = ReadStream(bytes);  // one listed allocation, two readers
  cache_.FreeTempAllocationLists();

  ASSERT_EQ(read->GetManualAllocations().Count(), 1);
  EXPECT_EQ(read->GetManualAllocations().Get(0), listed);
  EXPECT_EQ(read->GetStandardAllocation(), listed);
  EXPECT_EQ(read->GetCostAllocation(), energy_);
  EXPECT_FALSE(read->GetOnlyValuableFlows());
  EXPECT_EQ(read->FindFlowAlloc(a_, true)->GetAllocation(), listed);
  EXPECT_EQ(test::WriteStream(*read), bytes);
  ASSERT_EQ(second->GetManualAllocations().Count(), 1);
  EXPECT_NE(second->GetManualAllocations().Get(0), listed);
  EXPECT_EQ(second->GetStandardAllocation(), second->GetManualAllocations().Get(0));
  EXPECT_EQ(test::WriteStream(*second), bytes);

  // Keys and special allocations that name nothing: nil keys, dropped entries.
  std::vector<std::string> edited(lines.begin(), lines.end() - 6);
  for (const char* own : {"0", "99,0,12,1,98,1,1", "2", "101,98,1,1", "103,11,1,0"}) edited.push_back(own);
  std::unique_ptr<TExtendedAllocation> partial = ReadStream(test::StreamOf(edited));
  EXPECT_EQ(partial->GetStandardAllocation(), nullptr);
  EXPECT_EQ(partial->GetCostAllocation(), energy_);
  EXPECT_EQ(partial->GetLCWEAllocation(), nullptr);
  ASSERT_EQ(partial->GetFlowAllocCount(), 1);
  EXPECT_EQ(partial->GetFlowAlloc(0)->GetFlow(), c_);
}

// ---------------------------------------------------------------- rows

class ExtendedAllocationStoreTest : public test::TempStoreSuite<ExtendedAllocationTest> {
 protected:
  void SetUp() override {
    ExtendedAllocationTest::SetUp();
    Exec("DELETE FROM xA_Ext; DELETE FROM xA_ExtVal; DELETE FROM xA_Key; DELETE FROM xA_KeyVal; DELETE FROM xObjRefs;");
    RegisterSequence(&ModelClassOf<TManualAllocation>(), NewSequenceFrom(200));
    RegisterSequence(&ModelClassOf<TExtendedAllocation>(), NewSequenceFrom(300));
    auto user = std::make_unique<TUser>();
    user->SetId(3);
    user->SetTypeId(kUserTypeCode);
    user->SetName("Owner");
    user_ = Insert(std::move(user));
  }
  void TearDown() override {
    RegisterSequence(&ModelClassOf<TManualAllocation>(), nullptr);
    RegisterSequence(&ModelClassOf<TExtendedAllocation>(), nullptr);
    EXPECT_FALSE(store_->InTransaction());
  }

  std::unique_ptr<TExtendedAllocation> LoadRow(int32_t id) {
    auto allocation = std::make_unique<TExtendedAllocation>();
    IDataSetPtr row = store_->OpenTable(TKuvoDBTables::zdbtExtAlloc, CreateEqualsConstraint(fid::xA_Ext_xID, id));
    row->Open();
    EXPECT_FALSE(row->Eof());
    allocation->ReadFromDataSet(*row);
    row->Close();
    store_->ReleaseDataSet(row);
    return allocation;
  }

  TUser* user_ = nullptr;
};

TEST_F(ExtendedAllocationStoreTest, TheRowNamesTheKeysAndKeepsTheOwner) {
  TExtendedAllocation allocation;
  allocation.SetOwner(user_);
  TManualAllocation* manual = AddManual(allocation, -1, "New key");  // takes its id on saving
  AddFactors(*manual, 0.3, 0.7);
  allocation.SetStandardAllocation(manual);
  allocation.SetCostAllocation(energy_);
  allocation.SetLCWEAllocation(mass_);
  allocation.SetOnlyValuableFlows(false);
  allocation.AddFlowAlloc(std::make_unique<TFlowAlloc>(a_, true, energy_));
  allocation.AddFlowAlloc(std::make_unique<TFlowAlloc>(b_, false, manual));
  allocation.SaveToDB(*store_);

  const int32_t id = allocation.GetId();
  EXPECT_EQ(id, 301);
  EXPECT_EQ(manual->GetId(), 201);
  EXPECT_EQ(manual->GetExtAllocID(), id);
  const std::string row = " FROM xA_Ext WHERE xID = " + IntToText(id);
  EXPECT_EQ(Scalar("SELECT xAlloc" + row), 201);  // the manual key's new id, not -1
  EXPECT_EQ(Scalar("SELECT xIstGroesse" + row), 0);
  EXPECT_EQ(Scalar("SELECT xCostAlloc" + row), 12);
  EXPECT_EQ(Scalar("SELECT xCAIstGroesse" + row), 1);
  EXPECT_EQ(Scalar("SELECT xLCWTAlloc" + row), 11);
  EXPECT_EQ(Scalar("SELECT xOnlyValuables" + row), 0);
  EXPECT_EQ(Scalar("SELECT xTyp" + row), -100);
  EXPECT_EQ(Scalar("SELECT xBenutzer_ID" + row), 3);
  EXPECT_EQ(Scalar("SELECT xAEXT_ID FROM xA_Key WHERE xID = 201"), id);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_KeyVal WHERE xID = 201"), 2);
  // The input flag is stored inverted: 0 for an input.
  EXPECT_EQ(Scalar("SELECT xIstInput FROM xA_ExtVal WHERE xF_ID = 101"), 0);
  EXPECT_EQ(Scalar("SELECT xIstInput FROM xA_ExtVal WHERE xF_ID = 102"), 1);
  EXPECT_EQ(Scalar("SELECT xIstGroesse FROM xA_ExtVal WHERE xF_ID = 101"), 1);
  EXPECT_EQ(Scalar("SELECT xAlloc FROM xA_ExtVal WHERE xF_ID = 102"), 201);

  // Read back: the stored owner, the quantity keys, the flag.
  std::unique_ptr<TExtendedAllocation> loaded = LoadRow(id);
  EXPECT_EQ(loaded->GetOwner(), user_);
  EXPECT_EQ(loaded->GetTypeId(), kExtendedAllocationTypeId);
  EXPECT_EQ(loaded->GetCostAllocation(), energy_);
  EXPECT_EQ(loaded->GetLCWEAllocation(), mass_);
  EXPECT_FALSE(loaded->GetOnlyValuableFlows());

  // Ids that name nothing: the default reference quantity, and the cost and
  // LCWE keys fall back to the standard key.
  store_->GetConnection().ExecScript("UPDATE xA_Ext SET xAlloc = 999, xCostAlloc = 998, xLCWTAlloc = 997;");
  std::unique_ptr<TExtendedAllocation> fallback = LoadRow(id);
  EXPECT_EQ(fallback->GetStandardAllocation(), mass_);
  EXPECT_EQ(fallback->GetCostAllocation(), mass_);
  EXPECT_EQ(fallback->GetLCWEAllocation(), mass_);
}

TEST_F(ExtendedAllocationStoreTest, SavingFollowsTheSpecialAndManualAllocationsAndDeletingRemovesAll) {
  TExtendedAllocation allocation;
  allocation.SetId(40);
  TManualAllocation* kept = AddManual(allocation, 41, "Kept");
  AddFactors(*kept, 0.3, 0.7);
  TManualAllocation* dropped = AddManual(allocation, 42, "Dropped");
  AddFactors(*dropped, 1, 0);
  allocation.SetStandardAllocation(kept);
  allocation.SetCostAllocation(mass_);
  allocation.SetLCWEAllocation(mass_);
  allocation.AddFlowAlloc(std::make_unique<TFlowAlloc>(a_, true, mass_));
  allocation.SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_Key WHERE xAEXT_ID = 40"), 2);

  // A manual allocation dropped: its xA_Key and xA_KeyVal rows go, the
  // other's stay. A special allocation whose direction flips is a new row.
  allocation.GetManualAllocations().Delete(1);
  allocation.GetFlowAlloc(0)->SetInput(false);
  allocation.SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_Key WHERE xID = 42"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_KeyVal WHERE xID = 42"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_KeyVal WHERE xID = 41"), 2);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_ExtVal WHERE xID = 40"), 1);
  EXPECT_EQ(Scalar("SELECT xIstInput FROM xA_ExtVal WHERE xID = 40"), 1);

  // Another key for the same entry rewrites its row.
  allocation.GetFlowAlloc(0)->SetAllocation(energy_);
  allocation.SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT xAlloc FROM xA_ExtVal WHERE xID = 40"), 12);

  EXPECT_TRUE(allocation.DeleteFromDB(*store_));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_Ext"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_ExtVal"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_Key"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_KeyVal"), 0);
}

// Regression: the delete of a special allocation row compared the
// is-quantity column with -1 while the store keeps true as 1, so the row of
// a quantity key that was given up stayed. Rows of quantity keys and of
// manual keys both go, by removal and by a flipped direction.
TEST_F(ExtendedAllocationStoreTest, StaleSpecialAllocationRowsOfQuantityKeysAreDeleted) {
  TExtendedAllocation allocation;
  allocation.SetId(50);
  TManualAllocation* manual = AddManual(allocation, 51, "Manual");
  AddFactors(*manual, 0.5, 0.5);
  allocation.SetStandardAllocation(mass_);
  allocation.SetCostAllocation(mass_);
  allocation.SetLCWEAllocation(mass_);
  allocation.AddFlowAlloc(std::make_unique<TFlowAlloc>(a_, true, energy_));   // quantity key
  allocation.AddFlowAlloc(std::make_unique<TFlowAlloc>(b_, false, manual));   // manual key
  allocation.AddFlowAlloc(std::make_unique<TFlowAlloc>(c_, false, mass_));    // quantity key
  allocation.SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_ExtVal WHERE xID = 50 AND xIstGroesse = 1"), 2);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_ExtVal WHERE xID = 50 AND xIstGroesse = 0"), 1);

  // Heat given up, Steel flips to an output, Slag (manual key) flips to an input.
  allocation.DeleteFlowAlloc(2);
  allocation.GetFlowAlloc(0)->SetInput(false);
  allocation.GetFlowAlloc(1)->SetInput(true);
  allocation.SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_ExtVal WHERE xID = 50"), 2);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_ExtVal WHERE xF_ID = 103"), 0);
  EXPECT_EQ(Scalar("SELECT xIstInput FROM xA_ExtVal WHERE xF_ID = 101"), 1);
  EXPECT_EQ(Scalar("SELECT xIstInput FROM xA_ExtVal WHERE xF_ID = 102"), 0);

  // Everything given up: no row stays.
  allocation.DeleteFlowAlloc(1);
  allocation.DeleteFlowAlloc(0);
  allocation.SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_ExtVal WHERE xID = 50"), 0);
}

// ---------------------------------------------------------------- the cache's allocation lists

// Allocations that count how many of them are alive, so that a test sees
// what the object cache freed.
int g_live_allocations = 0;

class TCountedManual final : public TManualAllocation {
 public:
  TCountedManual() { ++g_live_allocations; }
  ~TCountedManual() override { --g_live_allocations; }
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TCountedManual>(); }
};

class TCountedExtended final : public TExtendedAllocation {
 public:
  TCountedExtended() { ++g_live_allocations; }
  ~TCountedExtended() override { --g_live_allocations; }
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TCountedExtended>(); }
};

class AllocationListsTest : public ExtendedAllocationTest {
 protected:
  void SetUp() override {
    ExtendedAllocationTest::SetUp();
    // The counting classes stand for the two allocation kinds (the model
    // factory finds the first class registered for a negative kind).
    TModelFactory::ClearNegativeRegistrations();
    TModelFactory::RegisterModelClass(kManualAllocationTypeId, ModelClassOf<TCountedManual>());
    TModelFactory::RegisterModelClass(kExtendedAllocationTypeId, ModelClassOf<TCountedExtended>());
    g_live_allocations = 0;
  }

  // Reads the object section `lines` (count line first) into the cache.
  TKuvoObject* ReadObjectSection(const std::vector<std::string>& lines) {
    TMemoryStream memory(test::StreamOf(lines));
    auto stream = TKuvoFileStream::CreateOnStream(memory, fmOpenRead, "model.zrm");
    TKuvoObject* main_object = nullptr;
    cache_.ReadObjects(0, *stream, main_object);
    return main_object;
  }

  // The first two lines of an allocation's stream lines and the two empty
  // ones after them.
  static std::vector<std::string> Head(const std::string& kind_and_id, const std::string& name, const char* guid) {
    return {kind_and_id + "," + name + "," + guid + ",0,0,0,{3467D371-E529-4317-96EE-29BBD652F69F}",
            "01.03.2024 10:00:00,0,0", "", ""};
  }
  static void Append(std::vector<std::string>& lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
  }
};

TEST_F(AllocationListsTest, AStreamReadFreesWhatNobodyTookOver) {
  std::vector<std::string> lines{"5"};
  // 71 is listed by the extended allocation 7, 72 by none (only a special
  // allocation's key names it), 73 only by a second extended allocation 7,
  // which is dropped as the first one read wins.
  Append(lines, Head("-110,71", "Listed key", "{D0000000-0000-4000-8000-000000000071}"));
  Append(lines, {"7,2", "101,0.3", "102,0.7"});
  Append(lines, Head("-110,72", "Unclaimed key", "{D0000000-0000-4000-8000-000000000072}"));
  Append(lines, {"-1,1", "101,1"});
  Append(lines, Head("-110,73", "Key of the duplicate", "{D0000000-0000-4000-8000-000000000073}"));
  Append(lines, {"7,1", "103,1"});
  Append(lines, Head("-100,7", "Split", "{D0000000-0000-4000-8000-000000000007}"));
  Append(lines, {"1", "71", "71,0,12,1,11,1,1", "1", "102,72,0,0"});
  Append(lines, Head("-100,7", "Second split", "{D0000000-0000-4000-8000-000000000008}"));
  Append(lines, {"1", "73", "73,0,12,1,11,1,1", "0"});

  TKuvoObject* main_object = ReadObjectSection(lines);
  // Process instances would have taken the extended allocations over (and
  // with them the manual allocations they list); without them everything
  // read is freed, each once.
  EXPECT_EQ(g_live_allocations, 0);
  EXPECT_EQ(main_object, nullptr) << "an allocation that is gone cannot be the main object";
  EXPECT_EQ(cache_.GetObjectList(kExtendedAllocationTypeId), nullptr);
  EXPECT_EQ(cache_.GetObjectList(kManualAllocationTypeId), nullptr);
  EXPECT_EQ(cache_.GetObjectById(101, 400000), a_);  // the rest of the cache is untouched

  // A read that fails after allocations were read frees them as well.
  std::vector<std::string> failing{"3"};
  Append(failing, Head("-110,71", "Listed key", "{D0000000-0000-4000-8000-000000000071}"));
  Append(failing, {"7,1", "101,1"});
  Append(failing, Head("-100,7", "Split", "{D0000000-0000-4000-8000-000000000007}"));
  Append(failing, {"1", "71", "71,0,12,1,11,1,1", "0"});
  failing.push_back("-120,1,Unknown kind");
  EXPECT_THROW(ReadObjectSection(failing), EModelClassNotFound);
  EXPECT_EQ(g_live_allocations, 0);
  EXPECT_EQ(cache_.GetObjectList(kManualAllocationTypeId), nullptr);
}

TEST_F(AllocationListsTest, ReleasingKeepsWhatWasTakenOverAndWhatOthersHandedIn) {
  cache_.CreateTempAllocationLists();
  auto taken = std::make_unique<TCountedExtended>();
  taken->SetId(1);
  TCountedExtended* kept = taken.get();
  cache_.InsertObject(std::move(taken));
  auto left = std::make_unique<TCountedExtended>();
  left->SetId(2);
  cache_.InsertObject(std::move(left));
  auto unclaimed = std::make_unique<TCountedManual>();
  unclaimed->SetId(3);
  cache_.InsertObject(std::move(unclaimed));
  // Handed in by its owner, not read: never the cache's to free.
  TCountedExtended handed;
  handed.SetId(4);
  cache_.AddExtendedAllocation(&handed, true);
  EXPECT_EQ(cache_.GetObjectById(4, kExtendedAllocationTypeId), &handed);
  EXPECT_EQ(g_live_allocations, 4);

  kept->SetTakenOver(true);  // as a process instance does
  cache_.ReleaseFillAllocations();
  EXPECT_EQ(g_live_allocations, 2);  // the one taken over and the one handed in
  EXPECT_EQ(cache_.GetObjectList(kExtendedAllocationTypeId), nullptr);
  EXPECT_EQ(kept->GetId(), 1);
  delete kept;  // its taker's now
}

TEST_F(AllocationListsTest, AddingAnExtendedAllocationNumbersWhatHasNoIdFromTheClassSequences) {
  RegisterSequence(&ModelClassOf<TCountedManual>(), NewSequenceFrom(200));
  RegisterSequence(&ModelClassOf<TCountedExtended>(), NewSequenceFrom(100));
  const struct TCountedGuard {
    ~TCountedGuard() {
      RegisterSequence(&ModelClassOf<TCountedManual>(), nullptr);
      RegisterSequence(&ModelClassOf<TCountedExtended>(), nullptr);
    }
  } unregister_counted;

  TCountedExtended allocation;
  allocation.SetId(5);
  TManualAllocation* numbered = AddManual(allocation, 6, "Numbered");
  TManualAllocation* fresh = AddManual(allocation, -1, "Fresh");

  // Without the lists: numbered, and no list is left behind.
  cache_.AddExtendedAllocation(&allocation, true);
  EXPECT_EQ(allocation.GetId(), 5);
  EXPECT_EQ(numbered->GetId(), 6);
  EXPECT_EQ(fresh->GetId(), 201);
  EXPECT_EQ(cache_.GetObjectList(kExtendedAllocationTypeId), nullptr);

  // With the lists: listed, and found by the new ids when all are renumbered.
  cache_.CreateTempAllocationLists();
  cache_.AddExtendedAllocation(&allocation, true);
  EXPECT_EQ(cache_.GetObjectById(5, kExtendedAllocationTypeId), &allocation);
  EXPECT_EQ(cache_.GetObjectCount(kManualAllocationTypeId), 0) << "numbered ones are kept as they are";
  cache_.AddExtendedAllocation(&allocation, false);
  EXPECT_EQ(allocation.GetId(), 101);
  EXPECT_EQ(numbered->GetId(), 202);
  EXPECT_EQ(fresh->GetId(), 203);
  EXPECT_EQ(cache_.GetObjectById(5, kExtendedAllocationTypeId), nullptr);
  EXPECT_EQ(cache_.GetObjectById(101, kExtendedAllocationTypeId), &allocation);
  EXPECT_EQ(cache_.GetObjectById(202, kManualAllocationTypeId), numbered);
  EXPECT_EQ(cache_.GetObjectCount(kExtendedAllocationTypeId), 1);
  cache_.ReleaseFillAllocations();
  EXPECT_EQ(g_live_allocations, 1) << "handed in: the caller's";
}

TEST_F(ExtendedAllocationStoreTest, ANewAllocationAndItsNewManualAllocationTakeIdsAboveTheStoredOnes) {
  // Rows already stored: extended allocation 320 with manual allocation 250.
  TExtendedAllocation stored;
  stored.SetId(320);
  AddFactors(*AddManual(stored, 250, "Stored key"), 0.5, 0.5);
  stored.SetStandardAllocation(mass_);
  stored.SaveToDB(*store_);
  // No fill has registered sequences: the cache seeds them on first need,
  // above the ids its attached database holds.
  RegisterSequence(&ModelClassOf<TManualAllocation>(), nullptr);
  RegisterSequence(&ModelClassOf<TExtendedAllocation>(), nullptr);
  cache_.AttachDatabase(store_);

  TExtendedAllocation allocation;  // id -1: new
  TManualAllocation* manual = AddManual(allocation, -1, "New key");
  AddFactors(*manual, 0.3, 0.7);
  allocation.SetStandardAllocation(manual);
  allocation.SaveToDB(*store_);

  EXPECT_EQ(allocation.GetId(), 321);
  EXPECT_EQ(manual->GetId(), 251);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_Ext WHERE xID = 321"), 1);
  EXPECT_EQ(Scalar("SELECT xAlloc FROM xA_Ext WHERE xID = 321"), 251);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_Key WHERE xID = 251 AND xAEXT_ID = 321"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_KeyVal WHERE xID = 251"), 2);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_Key WHERE xID <= 0"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_Ext WHERE xID <= 0"), 0);
  EXPECT_EQ(cache_.GetObjectList(kManualAllocationTypeId), nullptr);
}

}  // namespace
}  // namespace extended_allocation_test
}  // namespace kuvo
