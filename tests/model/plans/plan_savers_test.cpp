// The plan's child-row savers against the real encrypted store: a second
// save of an unchanged plan keeps every row in place, removed entries take
// their dependent rows, a flow instance with another flow is written anew, a
// case-only rename replaces the row, a vanished row names its saver, and a
// failure in the middle leaves the database as it was (and is not taken for
// stored by the next save).
#include <gtest/gtest.h>

#include <functional>
#include <span>

#include "model/plans/p2p_history.h"
#include "model/plans/plan_comment.h"
#include "model/flows/pi_flow.h"
#include "model/flows/quantity.h"
#include "model/params/quality_indicator.h"
#include "model/plans/plan_savers.h"
#include "model/processes/extended_allocation.h"
#include "plan_fixture.h"
#include "support/error_text.h"
#include "support/temp_store.h"

namespace kuvo {
namespace plan_savers_test {
namespace {

// Deletes and fails on demand: rows of `vanish` disappear just before the
// table is opened for the `vanish_at`-th time; deletes from `fail_deletes_of`
// fail after they ran.
class TTrickyStore : public test::TFailingDeleteStore {
 public:
  using TFailingDeleteStore::TFailingDeleteStore;
  IDataSetPtr OpenOrderedTable(TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                               IDataFieldOrderPtr order) override {
    if (table == vanish && ++opened == vanish_at) GetConnection().ExecScript(vanish_sql);
    return TFailingDeleteStore::OpenOrderedTable(table, std::move(constraint), std::move(order));
  }
  TKuvoDBTables vanish = TKuvoDBTables::zdbtUnknown;
  int opened = 0;
  int vanish_at = 0;
  std::string vanish_sql;
};

class PlanSaversTest : public test::TempStoreSuite<test::PlanCacheTest, TTrickyStore> {
 protected:
  void SetUp() override {
    store_->fail_deletes_of = TKuvoDBTables::zdbtUnknown;
    store_->vanish = TKuvoDBTables::zdbtUnknown;
    std::string sql;
    for (const char* table : kTables) sql += std::string("DELETE FROM ") + table + ";";
    Exec(sql);
    // Every write to the plan's child tables leaves a line "table op" in
    // ops. The plan's own row is left out: between saves of an unchanged
    // plan only its last-change time differs, kept to the millisecond, so
    // whether a save rewrites it depends on the clock, not on the savers.
    std::string log = "CREATE TEMP TABLE IF NOT EXISTS ops(line TEXT);\nDELETE FROM temp.ops;\n";
    for (const char* table : kChildTables)
      for (const char* op : {"INSERT", "UPDATE", "DELETE"})
        log += std::string("CREATE TEMP TRIGGER IF NOT EXISTS log_") + table + "_" + op + " AFTER " + op + " ON main." +
               table + " BEGIN INSERT INTO ops VALUES ('" + table + " " + op + "'); END;\n";
    Exec(log);
    steel_ = AddFlow(1, "Steel", mass_);
    iron_ = AddFlow(2, "Iron", mass_);
    mill_ = AddProcess(1, "Mill");
    AddParameter(*mill_, "rate", 2.0);
    AddExchange(*mill_, false, *steel_, 2.0);
    AddExchange(*mill_, false, *iron_, 1.0);
    user_ = AddProcess(2, "User");
    AddExchange(*user_, true, *steel_, 1.0);
    AddExchange(*user_, true, *iron_, 1.0);
    plan_ = AddPlan(7, "Works");
    AddParameter(*plan_, "grid", 3.0);
    mill_instance_ = AddInstance(*plan_, mill_);
    mill_instance_->SetInstanceParameterValue("rate", 5.0);
    mill_instance_->SetAllocationQuantity(mass_);
    user_instance_ = AddInstance(*plan_, user_, 2.0, true);
    flow_instance_ = plan_->NewFlowInstance(steel_, mill_instance_, user_instance_);
    plan_->AddComment(std::make_unique<TComment>(plan_))->SetText("note");
    plan_->GetHistory().Add(NewGuid(), "As process");
    plan_->Calculate();
  }
  void TearDown() override { EXPECT_FALSE(store_->InTransaction()); }

  // Every row of the plan's tables as "table:rowid", to see rows that stayed in place.
  static std::vector<std::string> Dump() {
    std::vector<std::string> rows;
    for (const char* table : kTables) {
      const Variant ids = store_->GetConnection().ExecuteScalar(
          std::string("SELECT group_concat(rowid) FROM (SELECT rowid FROM ") + table + " ORDER BY rowid)");
      if (ids.IsNull()) continue;
      size_t start = 0;
      const std::string& text = ids.AsString();
      while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        rows.push_back(table + (":" + text.substr(start, end - start)));
        start = end + 1;
      }
    }
    return rows;
  }
  // The writes since the last call, as "table op" lines in order.
  static std::string Ops() {
    const Variant ops = store_->GetConnection().ExecuteScalar("SELECT group_concat(line, ', ') FROM temp.ops");
    Exec("DELETE FROM temp.ops");
    return ops.IsNull() ? std::string() : ops.AsString();
  }
  static int32_t Rows(const std::string& table, const std::string& where = "1") {
    return Scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where);
  }

  static constexpr const char* kTables[] = {"xPlaene",  "xPlanParm", "xProzInst", "xInstParm", "xPsInstFl",
                                            "xFlusInst", "xFlInstSt", "xFlInstPt", "xPlCmnt",  "xP2PHistory"};
  static constexpr std::span<const char* const> kChildTables = std::span(kTables).subspan<1>();
  TFlow* steel_ = nullptr;
  TFlow* iron_ = nullptr;
  TProcess* mill_ = nullptr;
  TProcess* user_ = nullptr;
  TPlan2* plan_ = nullptr;
  TBasicProcessInstance* mill_instance_ = nullptr;
  TBasicProcessInstance* user_instance_ = nullptr;
  TFlowInstance* flow_instance_ = nullptr;
};

TEST_F(PlanSaversTest, AnUnchangedPlanWritesNoChildRow) {
  plan_->SaveToDB(*store_);
  const std::vector<std::string> before = Dump();
  ASSERT_EQ(before.size(), 13u);
  Ops();
  plan_->SaveToDB(*store_);
  EXPECT_EQ(Ops(), "");
  EXPECT_EQ(Dump(), before);
  // A changed value is rewritten in its row, nothing else.
  user_instance_->SetBox(10, 20, 110, 62);
  plan_->SaveToDB(*store_);
  EXPECT_EQ(Ops(), "xProzInst UPDATE");
  EXPECT_EQ(Rows("xProzInst", "xLeft = 10 AND xTop = 20"), 1);
}

// After a save that wrote nothing, each kind of change reaches the store:
// only instances marked as changed are compared, so a change that did not
// mark its instance would be lost here.
TEST_F(PlanSaversTest, EveryKindOfChangeIsWrittenAfterAnUnchangedSave) {
  struct TCase {
    const char* name;
    std::function<void()> change;
    const char* write;
  };
  // In order on the one plan: the changes that give the instance rows on
  // other objects (parameters, flow entries) come late.
  const TCase cases[] = {
      {"name", [this] { user_instance_->SetInstanceName("Consumer"); }, "xProzInst UPDATE"},
      {"box", [this] { user_instance_->SetBox(5, 6, 105, 48); }, "xProzInst UPDATE"},
      {"colour", [this] { user_instance_->SetColor(77); }, "xProzInst UPDATE"},
      {"scale after calculation",
       [this] {
         user_instance_->SetScale(4.0);
         plan_->Calculate();
       },
       "xProzInst UPDATE, xProzInst UPDATE"},
      {"fixed", [this] { user_instance_->SetFixed(false); }, "xProzInst UPDATE"},
      {"graphic", [this] { user_instance_->SetGraphicUri("box.png"); }, "xProzInst UPDATE"},
      {"groups", [this] { user_instance_->SetDisassemblingGroups("a"); }, "xProzInst UPDATE"},
      {"category", [this] { user_instance_->GetCategories().SetGroup(2, "Works"); }, "xProzInst UPDATE"},
      {"new parameter", [this] { user_instance_->SetInstanceParameterValue("extra", 1.5); }, "xInstParm INSERT"},
      {"parameter value", [this] { mill_instance_->FindParameterByName("rate")->SetValue(9.0); }, "xInstParm UPDATE"},
      {"flow entry",
       [this] { user_instance_->AddFlowReplacement(std::make_unique<TPIFlow>(steel_, iron_, kPureReplacementScale)); },
       "xPsInstFl INSERT"},
      {"flow entry edited in place", [this] { user_instance_->GetFlowReplacementList()[0]->SetValue(0.25); },
       "xPsInstFl UPDATE"},
      {"added instance", [this] { plan_->NewProcessInstance(mill_); }, "xProzInst INSERT"},
      {"deleted instance", [this] { plan_->DeleteProcessInstance(plan_->GetProcessInstance(2)); },
       "xProzInst DELETE"},
      {"end of life", [this] { user_instance_->SetEndOfLifeType(kEndOfLifeRest); }, "xProzInst UPDATE"},
      {"instance id", [this] { user_instance_->SetInstanceId(40); }, "xProzInst INSERT"},
  };
  plan_->SaveToDB(*store_);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Ops();
    plan_->SaveToDB(*store_);
    ASSERT_EQ(Ops(), "");
    c.change();
    plan_->SaveToDB(*store_);
    const std::string written = Ops();
    EXPECT_NE(written.find(c.write), std::string::npos) << written;
    // What was written is what a full comparison finds.
    plan_->ForgetStoredRows();
    plan_->SaveToDB(*store_);
    EXPECT_EQ(Ops(), "");
    plan_->SaveToDB(*store_);
    EXPECT_EQ(Ops(), "");
  }
}

// Rows that name an object without a stored id change when that object is
// first saved, with no mark on the instance: they are compared until then.
TEST_F(PlanSaversTest, ARowNamingAnObjectWithoutIdFollowsItsFirstSave) {
  TProcess process;
  TQuantity quantity;
  TDQI indicator;
  struct TCase {
    const char* column;
    TKuvoObject* object;
    std::function<void(TBasicProcessInstance&, bool)> refer;  // false: let go
  };
  const TCase cases[] = {
      {"xP_ID", &process, [&](TBasicProcessInstance& i, bool on) { i.SetReferencedObject(on ? &process : user_); }},
      {"xAlloc", &quantity, [&](TBasicProcessInstance& i, bool on) { i.SetAllocationQuantity(on ? &quantity : nullptr); }},
      {"xZeitRepr", &indicator,
       [&](TBasicProcessInstance& i, bool on) { i.SetTimeRepresentativeness(on ? &indicator : nullptr); }},
  };
  int32_t id = 60;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.column);
    c.object->SetId(-1);
    TBasicProcessInstance* instance = AddInstance(*plan_, user_);
    c.refer(*instance, true);
    plan_->SaveToDB(*store_);
    Ops();
    c.object->SetId(++id);
    plan_->SaveToDB(*store_);
    EXPECT_EQ(Ops(), "xProzInst UPDATE");
    EXPECT_EQ(Scalar(std::string("SELECT ") + c.column + " FROM xProzInst WHERE xInstanz_ID = " +
                     std::to_string(instance->GetInstanceId())),
              id);
    plan_->ForgetStoredRows();
    plan_->SaveToDB(*store_);
    EXPECT_EQ(Ops(), "");
    c.refer(*instance, false);
    plan_->DeleteProcessInstance(instance);
    plan_->SaveToDB(*store_);
  }
}

TEST_F(PlanSaversTest, ARemovedInstanceTakesItsRowsAndTheOthersStay) {
  plan_->SaveToDB(*store_);
  const int32_t user_row = Scalar("SELECT rowid FROM xProzInst WHERE xInstanz_ID = " +
                                  std::to_string(user_instance_->GetInstanceId()));
  plan_->DeleteProcessInstance(mill_instance_);
  plan_->SaveToDB(*store_);
  EXPECT_EQ(Rows("xProzInst"), 1);
  EXPECT_EQ(Scalar("SELECT rowid FROM xProzInst"), user_row);
  EXPECT_EQ(Rows("xInstParm"), 0);
  EXPECT_EQ(Rows("xPsInstFl"), 0);
  EXPECT_EQ(Rows("xFlusInst") + Rows("xFlInstPt") + Rows("xFlInstSt"), 0);
}

TEST_F(PlanSaversTest, AFlowInstanceWithAnotherFlowIsWrittenAnew) {
  plan_->SaveToDB(*store_);
  const int32_t id = flow_instance_->GetInstanceId();
  flow_instance_->SetFlow(iron_);
  Ops();
  plan_->SaveToDB(*store_);
  EXPECT_EQ(Ops(),
            "xFlusInst DELETE, xFlInstPt DELETE, xFlInstPt DELETE, xFlInstSt DELETE, "
            "xFlusInst INSERT, xFlInstPt INSERT, xFlInstPt INSERT, xFlInstSt INSERT");
  EXPECT_EQ(Rows("xFlusInst", "xF_ID = 1"), 0);
  EXPECT_EQ(Rows("xFlusInst", "xF_ID = 2 AND xInstanz_ID = " + std::to_string(id)), 1);
}

TEST_F(PlanSaversTest, ACaseOnlyRenameIsADeleteAndAnInsert) {
  plan_->SaveToDB(*store_);
  plan_->GetParameters().GetItem(0)->SetName("Grid");
  Ops();
  plan_->SaveToDB(*store_);
  EXPECT_EQ(Ops(), "xPlanParm DELETE, xPlanParm INSERT");
  EXPECT_EQ(Rows("xPlanParm", "xName = 'Grid' AND xNameHistory = 'grid'"), 1);
}

TEST_F(PlanSaversTest, ARowThatVanishesBeforeItsRewriteNamesTheSaver) {
  struct TCase {
    TKuvoDBTables table;
    const char* sql;
    const char* message;
  };
  const TCase cases[] = {
      {TKuvoDBTables::zdbtPInstances, "DELETE FROM xProzInst WHERE xFixed = 1", "TSaveProcessInstance"},
      {TKuvoDBTables::zdbtPlanComments, "DELETE FROM xPlCmnt", "TSavePlanCommentEntry"},
      {TKuvoDBTables::zdbtPlanParameters, "DELETE FROM xPlanParm", "TSavePlanParameterEntry"},
      {TKuvoDBTables::zdbtP2PHistory, "DELETE FROM xP2PHistory", "TSaveP2PHistoryEntry"},
      {TKuvoDBTables::zdbtFIPoints, "DELETE FROM xFlInstPt WHERE xNr = 1", kExpectedTableRowsWereNotFoundText},
      {TKuvoDBTables::zdbtFIStretches, "DELETE FROM xFlInstSt", kExpectedTableRowsWereNotFoundText},
  };
  plan_->SaveToDB(*store_);
  for (const TCase& c : cases) {
    const std::vector<std::string> before = Dump();
    // The save reads the stored keys instead of trusting its memory of them.
    plan_->ForgetStoredRows();
    store_->vanish = c.table;
    store_->opened = 0;
    store_->vanish_at = 2;  // the rewrite's open, after the stored keys were read
    store_->vanish_sql = c.sql;
    EXPECT_EQ(test::ErrorText([&] { plan_->SaveToDB(*store_); }), c.message);
    store_->vanish = TKuvoDBTables::zdbtUnknown;
    // The row vanished inside the save's transaction: it is back, and
    // nothing else changed.
    EXPECT_EQ(Dump(), before) << c.message;
  }
  // From memory: a changed instance whose row went behind the plan's back.
  plan_->SaveToDB(*store_);
  const std::vector<std::string> before = Dump();
  user_instance_->SetBox(10, 20, 110, 62);
  store_->vanish = TKuvoDBTables::zdbtPInstances;
  store_->opened = 0;
  store_->vanish_at = 1;
  store_->vanish_sql = "DELETE FROM xProzInst WHERE xFixed = 1";
  EXPECT_EQ(test::ErrorText([&] { plan_->SaveToDB(*store_); }), "TSaveProcessInstance");
  store_->vanish = TKuvoDBTables::zdbtUnknown;
  EXPECT_EQ(Dump(), before);
}

TEST_F(PlanSaversTest, AFailureInTheMiddleLeavesTheDatabaseAsItWas) {
  plan_->SaveToDB(*store_);
  const std::vector<std::string> before = Dump();
  flow_instance_->SetFlow(iron_);
  plan_->DeleteComment(plan_->GetComment(0));
  store_->fail_deletes_of = TKuvoDBTables::zdbtFIStretches;
  EXPECT_THROW(plan_->SaveToDB(*store_), EDatabaseException);
  EXPECT_FALSE(store_->InTransaction());
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(Rows("xFlusInst", "xF_ID = 1"), 1);
  // The rolled-back save is not taken for stored: the next one writes it all.
  store_->fail_deletes_of = TKuvoDBTables::zdbtUnknown;
  plan_->SaveToDB(*store_);
  EXPECT_EQ(Rows("xFlusInst", "xF_ID = 1"), 0);
  EXPECT_EQ(Rows("xFlusInst", "xF_ID = 2"), 1);
  EXPECT_EQ(Rows("xFlInstPt"), 2);
  EXPECT_EQ(Rows("xFlInstSt"), 1);
  EXPECT_EQ(Rows("xPlCmnt"), 0);
  Ops();
  plan_->SaveToDB(*store_);
  EXPECT_EQ(Ops(), "");
}

TEST_F(PlanSaversTest, AnInstancesOwnExtendedAllocationIsSavedBeforeItsRow) {
  Exec("DELETE FROM xA_Ext; DELETE FROM xA_ExtVal;");
  auto allocation = std::make_unique<TExtendedAllocation>();
  allocation->SetStandardAllocation(mass_);
  TExtendedAllocation* own = allocation.get();
  mill_instance_->SetExtendedAllocation(std::move(allocation));
  plan_->SaveToDB(*store_);
  ASSERT_GT(own->GetId(), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xA_Ext WHERE xID = " + std::to_string(own->GetId())), 1);
  const std::string row = " FROM xProzInst WHERE xInstanz_ID = " + std::to_string(mill_instance_->GetInstanceId());
  EXPECT_EQ(Scalar("SELECT xExtAlloc" + row), own->GetId());
  EXPECT_EQ(Scalar("SELECT xAlloc" + row), -own->GetId());
}

TEST_F(PlanSaversTest, PointsAreStoredByPositionWithTheirTypeAndInstance) {
  flow_instance_->AddPoint(50, 60, TFIPointType::FIInner, nullptr);
  plan_->SaveToDB(*store_);
  EXPECT_EQ(Rows("xFlInstPt", "xPInst_ID = -1 AND xPtTyp = 2 AND xNr = 2 AND xX = 50"), 1);
  EXPECT_EQ(Rows("xFlInstPt", "xPtTyp = 0 AND xNr = 0 AND xPInst_ID = " + std::to_string(mill_instance_->GetInstanceId())),
            1);
  EXPECT_EQ(Rows("xFlInstPt", "xPtTyp = 1 AND xNr = 1 AND xPInst_ID = " + std::to_string(user_instance_->GetInstanceId())),
            1);
}

}  // namespace
}  // namespace plan_savers_test
}  // namespace kuvo
