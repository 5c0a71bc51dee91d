// Process cost rows: the effective cycle time and the total, rates, copies
// that re-bind the parameter by name, references, the text line, and the
// dataset row of a real encrypted SQLite database (the stored cycle time is
// the effective one). Also the deletion of a flow's cost rows, which must
// roll its transaction back when a delete fails.
#include "model/processes/process_cost_rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "model/cache/object_cache.h"
#include "model/core/folder.h"
#include "model/core/model_factory.h"
#include "model/flows/flow.h"
#include "model/flows/register_flow_classes.h"
#include "model/params/object_parameter.h"
#include "model/processes/flow_lcc.h"
#include "model/processes/process.h"
#include "model/processes/register_process_classes.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/sqlite_store.h"
#include "storage/storage_errors.h"
#include "support/flow_cache_fixture.h"
#include "support/message_capture.h"
#include "support/temp_store.h"

namespace kuvo {
namespace process_cost_rows_test {
namespace {

// A machine flow (id 20) with a machine cost of rate 60, a personnel flow
// (id 21) with a personnel cost, a flow without cost (id 22), and a process
// with the parameter p = 2.
class CostRowTest : public test::FlowCacheTest {
 protected:
  void SetUp() override {
    RegisterFlowClasses();
    RegisterProcessClasses();
    AddFolder(400000, "Flows");
    machine_ = AddFlow(20, "Press");
    auto machine_cost = std::make_unique<TMachCost>();
    machine_cost->SetMachRate(60);
    machine_->SetCost(std::move(machine_cost));
    worker_ = AddFlow(21, "Worker");
    worker_->SetCost(std::make_unique<TPersCost>());
    bare_ = AddFlow(22, "Bare");
    process_.SetParameterValue("p", 2);
    p_ = process_.FindParameter("p");
  }

  TFlow* machine_ = nullptr;
  TFlow* worker_ = nullptr;
  TFlow* bare_ = nullptr;
  TProcess process_;
  TObjectParameter* p_ = nullptr;
};

// ---------------------------------------------------------------- calculation

TEST_F(CostRowTest, TheCycleTimeIsKeptPerParameterUnitAndTheTotalFollowsTheRate) {
  TProcMachCost row;
  row.SetFlow(machine_);
  row.SetParameter(p_);
  row.SetCycleTime(10);  // effective
  EXPECT_DOUBLE_EQ(row.GetCycleTime(), 5);
  EXPECT_DOUBLE_EQ(row.GetEffectiveCycleTime(), 10);
  EXPECT_DOUBLE_EQ(row.GetTotal(), 600);

  // The parameter changes: the effective time follows at once, the total
  // with CalcTotal.
  p_->SetValue(4);
  EXPECT_DOUBLE_EQ(row.GetEffectiveCycleTime(), 20);
  EXPECT_DOUBLE_EQ(row.GetTotal(), 600);
  EXPECT_DOUBLE_EQ(row.CalcTotal(), 1200);

  // A parameter of value 0 stores the time as given; the effective time is 0.
  p_->SetValue(0);
  row.SetCycleTime(7);
  EXPECT_DOUBLE_EQ(row.GetCycleTime(), 7);
  EXPECT_EQ(row.GetEffectiveCycleTime(), 0);
  EXPECT_EQ(row.CalcTotal(), 0);
}

TEST_F(CostRowTest, AFlowCostOfSixtyForHalfAnHourGivesThirty) {
  TProcMachCost row;
  row.SetFlow(machine_);
  row.SetCycleTime(0.5);
  EXPECT_DOUBLE_EQ(row.GetTotal(), 30);
  EXPECT_DOUBLE_EQ(row.GetRate(), 60);
  // Without flow (or cost object) the total stays on SetCycleTime and is 0
  // for CalcTotal.
  TProcMachCost loose;
  loose.SetCycleTime(3);
  EXPECT_EQ(loose.GetTotal(), 0);
  EXPECT_EQ(loose.CalcTotal(), 0);
  EXPECT_EQ(loose.GetRate(), 0);
  EXPECT_EQ(loose.GetFlowId(), -1);
  EXPECT_TRUE(loose.HasNoFlow());
}

TEST_F(CostRowTest, AFlowWithoutCostGetsAnEmptyCostOfTheRowsKind) {
  TProcPersCost row;
  row.SetCycleTime(2);
  row.SetFlow(bare_);
  ASSERT_NE(dynamic_cast<TPersCost*>(bare_->GetCost()), nullptr);
  EXPECT_EQ(row.GetTotal(), 0);

  TFlow* other = AddFlow(23, "Lathe");
  TProcMachCost machine_row;
  machine_row.SetFlow(other);
  EXPECT_NE(dynamic_cast<TMachCost*>(other->GetCost()), nullptr);
}

TEST_F(CostRowTest, RatesAreTheMachineRateAndTheDirectPersonnelCost) {
  TProcMachCost machine_row;
  machine_row.SetFlow(machine_);
  machine_row.SetCycleTime(2);
  machine_row.SetRate(30);
  EXPECT_DOUBLE_EQ(dynamic_cast<TMachCost*>(machine_->GetCost())->GetMachRate(), 30);
  EXPECT_DOUBLE_EQ(machine_row.GetTotal(), 60);

  auto* cost = dynamic_cast<TPersCost*>(worker_->GetCost());
  cost->SetGrosSalary(2080 * 8);  // 8 hours on 5 x 52 days: wage 8
  cost->SetOverheadCost(50);
  TProcPersCost personnel_row;
  personnel_row.SetFlow(worker_);
  personnel_row.SetCycleTime(1);
  personnel_row.SetRate(100);  // the direct cost: overhead ratio 50 %
  EXPECT_DOUBLE_EQ(personnel_row.GetRate(), 100);
  EXPECT_DOUBLE_EQ(personnel_row.GetTotal(), 12);
  // A row whose flow holds a cost of another kind has no rate to set.
  TProcPersCost mismatched;
  mismatched.SetFlow(machine_);
  mismatched.SetRate(5);
  EXPECT_EQ(mismatched.GetRate(), 0);
  EXPECT_DOUBLE_EQ(dynamic_cast<TMachCost*>(machine_->GetCost())->GetMachRate(), 30);
}

// ---------------------------------------------------------------- copies, references

TEST_F(CostRowTest, CopiesBindTheParameterOfTheSameNameInTheNewOwner) {
  TProcMachCost row;
  row.SetFlow(machine_);
  row.SetParameter(p_);
  row.SetCycleTime(8);

  TProcess other;
  other.SetParameterValue("P", 1);
  std::unique_ptr<TProcCostBase> copy = row.Clone(&other);
  ASSERT_NE(dynamic_cast<TProcMachCost*>(copy.get()), nullptr);
  EXPECT_EQ(copy->GetParameter(), other.FindParameter("p"));
  EXPECT_EQ(copy->GetFlow(), machine_);
  EXPECT_DOUBLE_EQ(copy->GetCycleTime(), 4);
  EXPECT_DOUBLE_EQ(copy->GetTotal(), row.GetTotal());

  EXPECT_EQ(row.Clone(nullptr)->GetParameter(), p_);  // no owner: the same parameter
  TProcess bare;
  EXPECT_EQ(row.Clone(&bare)->GetParameter(), nullptr);
  // An owner that keeps no parameters leaves the row's own parameter.
  TProcMachCost target;
  target.SetParameter(p_);
  TProcMachCost source;
  TObjectParameter loose("x");
  source.SetParameter(&loose);
  target.Assign(source, bare_);
  EXPECT_EQ(target.GetParameter(), p_);
  target.Assign(target, nullptr);  // itself: nothing
  EXPECT_EQ(target.GetParameter(), p_);
}

TEST_F(CostRowTest, ReferencesFollowTheResolverAndNameTheFlow) {
  TProcMachCost row;
  row.SetFlow(machine_);
  TRequiredReferenceList list;
  row.CollectRequiredReferences(list);
  EXPECT_EQ(list.Count(), 1u);

  TFlow* replacement = AddFlow(24, "Press 2");
  replacement->SetGuid(machine_->GetGuid());
  row.ResolveReferences([&](IChangeTrackedObj*, const TGUID&) -> IChangeTrackedObj* { return replacement; },
                        &process_);
  EXPECT_EQ(row.GetFlow(), replacement);
  row.ResolveReferences([](IChangeTrackedObj*, const TGUID&) -> IChangeTrackedObj* { return nullptr; }, &process_);
  EXPECT_TRUE(row.HasNoFlow());
  TRequiredReferenceList none;
  row.CollectRequiredReferences(none);
  EXPECT_EQ(none.Count(), 0u);
}

// ---------------------------------------------------------------- text line

TEST_F(CostRowTest, TheTextLineHoldsNameTotalStoredCycleTimeAndFlowId) {
  TProcMachCost row;
  row.SetFlow(machine_);
  row.SetParameter(p_);
  row.SetCycleTime(3);  // stored 1.5
  EXPECT_EQ(row.ToTextLine(), "p,180,1.5,20");
  TProcMachCost unbound;
  unbound.SetFlow(machine_);
  unbound.SetCycleTime(0.5);
  EXPECT_EQ(unbound.ToTextLine(), ",30,0.5,20");

  // Read back as stored, without recalculation and without making a cost.
  TProcPersCost read;
  read.ReadFromText("p,99,1.5,22", &process_);
  EXPECT_EQ(read.GetParameter(), p_);
  EXPECT_EQ(read.GetTotal(), 99);
  EXPECT_EQ(read.GetCycleTime(), 1.5);
  EXPECT_EQ(read.GetFlow(), bare_);
  EXPECT_EQ(bare_->GetCost(), nullptr);
  read.ReadFromText("\"unknown\",2.5,1,0", &process_);
  EXPECT_EQ(read.GetParameter(), nullptr);
  EXPECT_DOUBLE_EQ(read.GetTotal(), 2.5);
  EXPECT_TRUE(read.HasNoFlow());
}

// ---------------------------------------------------------------- the store

// A store whose deletes can be told to fail, shared by the suite.
class CostRowStoreTest : public test::TempStoreSuite<CostRowTest, test::TFailingDeleteStore> {
 protected:
  void SetUp() override {
    CostRowTest::SetUp();
    store_->fail_deletes_of = TKuvoDBTables::zdbtUnknown;
    Exec("DELETE FROM xProcMC; DELETE FROM xProcPC; DELETE FROM xFlowCost; DELETE FROM xMachCost; "
         "DELETE FROM xPersCost;");
  }
  void TearDown() override { EXPECT_FALSE(store_->InTransaction()); }

  template <class TRow>
  std::unique_ptr<TRow> ReadRow(TKuvoDBTables table, int32_t key_field, int32_t flow_id) {
    IDataSetPtr rows = store_->OpenTable(table, CreateEqualsConstraint(key_field, flow_id));
    rows->Open();
    rows->First();
    std::unique_ptr<TRow> row = TRow::CreateFromDataSet(*rows, &process_);
    rows->Close();
    store_->ReleaseDataSet(rows);
    return row;
  }
};

TEST_F(CostRowStoreTest, ARowHoldsTheEffectiveCycleTimeWhichReadingDividesByTheParameter) {
  Exec("INSERT INTO xProcMC (xP_ID, xF_ID, xGesamt, xZyklus, xAlias) VALUES (1, 20, 999, 6, 'p');"
       "INSERT INTO xProcPC (xP_ID, xF_ID, xGesamt, xZyklus, xAlias) VALUES (1, 22, 0, 4, '');");
  std::unique_ptr<TProcMachCost> machine = ReadRow<TProcMachCost>(TKuvoDBTables::zdbtProcessMC, fid::xProcMC_xF_ID, 20);
  EXPECT_EQ(machine->GetFlow(), machine_);
  EXPECT_EQ(machine->GetParameter(), p_);
  EXPECT_DOUBLE_EQ(machine->GetCycleTime(), 3);
  EXPECT_DOUBLE_EQ(machine->GetEffectiveCycleTime(), 6);
  EXPECT_DOUBLE_EQ(machine->GetTotal(), 360);  // from the flow's cost, not the stored column

  std::unique_ptr<TProcPersCost> personnel =
      ReadRow<TProcPersCost>(TKuvoDBTables::zdbtProcessPC, fid::xProcPC_xF_ID, 22);
  EXPECT_EQ(personnel->GetParameter(), nullptr);
  EXPECT_DOUBLE_EQ(personnel->GetCycleTime(), 4);
  EXPECT_NE(dynamic_cast<TPersCost*>(bare_->GetCost()), nullptr);  // SetFlow made one
}

TEST_F(CostRowStoreTest, ARowOfAnUnknownFlowIsReadWithoutFlowAndLogged) {
  test::TScopedMessageLog log;
  Exec("INSERT INTO xProcMC (xP_ID, xF_ID, xGesamt, xZyklus, xAlias) VALUES (1, 4711, 0, 1, '');");
  std::unique_ptr<TProcMachCost> row =
      ReadRow<TProcMachCost>(TKuvoDBTables::zdbtProcessMC, fid::xProcMC_xF_ID, 4711);
  EXPECT_TRUE(row->HasNoFlow());
  EXPECT_NE(log.Text().find("4711"), std::string::npos) << log.Text();
}

TEST_F(CostRowStoreTest, DeletingAFlowsCostRowsRollsBackWhenADeleteFails) {
  Exec("INSERT INTO xFlowCost (xF_ID) VALUES (20); INSERT INTO xMachCost (xF_ID) VALUES (20);"
       "INSERT INTO xPersCost (xF_ID) VALUES (20);");
  store_->fail_deletes_of = TKuvoDBTables::zdbtMachCost;
  EXPECT_THROW(machine_->DeleteCostRows(*store_), EDatabaseException);
  EXPECT_FALSE(store_->InTransaction());
  // The first delete ran and was rolled back with the failing one.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xFlowCost WHERE xF_ID = 20"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xMachCost WHERE xF_ID = 20"), 1);

  store_->fail_deletes_of = TKuvoDBTables::zdbtUnknown;
  machine_->DeleteCostRows(*store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xFlowCost") + Scalar("SELECT COUNT(*) FROM xMachCost") +
                Scalar("SELECT COUNT(*) FROM xPersCost"),
            0);
}

}  // namespace
}  // namespace process_cost_rows_test
}  // namespace kuvo
