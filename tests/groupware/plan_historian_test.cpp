// A plan rebuilt from the history of the real encrypted store with its
// network: created with an instance, a parameter and a comment, changed
// twice (parameters, instances, a flow instance, comments) and deleted, each
// save a transaction of its own; the copy after each transaction writes the
// same plan lines as the live plan did then, directly and through the
// history cache by id and GUID. A process likewise, with its parameters and
// exchanges.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "groupware/model_historians.h"
#include "groupware/type_historian.h"
#include "model/plans/plan_comment.h"
#include "model/plans/plan_fixture.h"
#include "support/model_stream.h"
#include "support/temp_store.h"

namespace kuvo::test {
namespace plan_historian_test {
namespace {

class PlanHistorianTest : public TempStoreSuite<PlanCacheTest> {
 protected:
  static void SetUpTestSuite() {
    TempStoreSuite<PlanCacheTest>::SetUpTestSuite();
    store_->CreateHistoryTriggers();
  }
  void SetUp() override {
    std::string sql;
    for (const char* table : {"xPlaene", "xPlanParm", "xProzInst", "xInstParm", "xPsInstFl", "xFlusInst",
                              "xFlInstSt", "xFlInstPt", "xPlCmnt", "xP2PHistory", "xProzesse", "xParam", "xInputs",
                              "xOutputs", "xIOComment"})
      sql += std::string("DELETE FROM ") + table + "; DELETE FROM " + table + "_history;";
    Exec(sql);
    cache_.database = store_;
  }
  void TearDown() override { HistorianFactorySlot().Register(nullptr); }

  static int32_t LastTransaction() { return Scalar("SELECT MAX(transaction_id) FROM xTransaction"); }

  using TDescription = std::vector<std::string> (*)(const TKuvoObject&);
  struct TState {
    int32_t Transaction;
    std::vector<std::string> Described;
  };

  // Takes the deleted object out of the cache and asks the history cache
  // for it: by id after one transaction, by GUID after another.
  void ExpectFromHistoryCache(TKuvoObject& object, const TState& by_id_after, const TState& by_guid_after,
                              TDescription describe) {
    const int32_t id = object.GetId();
    const auto kind = static_cast<TObjectType>(object.GetSTypeId());
    const TGUID guid = object.GetGuid();
    cache_.RemoveAndFreeByGuid(guid);
    RegisterGroupwareHistorians();
    THistoryCache history(cache_);
    history.SetDatabaseInfo(store_);
    std::unique_ptr<TKuvoObject> by_id = history.CreateHistoricObject(id, Ord(kind), by_id_after.Transaction);
    ASSERT_NE(by_id, nullptr);
    EXPECT_EQ(describe(*by_id), by_id_after.Described);
    TKuvoObject* by_guid = history.GetHistoricObjectByGUID(guid, kind, by_guid_after.Transaction);
    ASSERT_NE(by_guid, nullptr);
    EXPECT_EQ(describe(*by_guid), by_guid_after.Described);
  }

  // The plan's lines in the model stream, from its own line on (the lines
  // before carry the change date).
  static std::vector<std::string> PlanLines(const TKuvoObject& object) {
    auto& plan = const_cast<TPlan2&>(dynamic_cast<const TPlan2&>(object));
    std::vector<std::string> lines = LinesOf(WriteStream(plan));
    const auto own = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& line) { return line.rfind("16777215,", 0) == 0; });
    return std::vector<std::string>(own, lines.end());
  }
};

TEST_F(PlanHistorianTest, APlanIsRebuiltWithItsNetworkAfterEachTransaction) {
  TFlow* steel = AddFlow(1, "Steel", mass_);
  TProcess* mill = AddProcess(1, "Mill");
  AddParameter(*mill, "yield", 2.0);
  AddExchange(*mill, false, *steel, 2.0);
  TProcess* user = AddProcess(2, "User");
  AddExchange(*user, true, *steel, 1.0);

  TPlan2* plan = AddPlan(7, "Works");
  AddParameter(*plan, "grid", 3.0);
  TBasicProcessInstance* milling = AddInstance(*plan, mill);
  milling->SetInstanceParameterValue("yield", 5.0);
  plan->AddComment(std::make_unique<TComment>(plan))->SetText("first note");
  plan->SaveToDB(*store_);
  const int32_t created = LastTransaction();
  const std::vector<std::string> as_created = PlanLines(*plan);

  plan->SetName("Works, changed");
  plan->SetParameterValue("grid", 4.0);
  TBasicProcessInstance* using_it = AddInstance(*plan, user, 2.0, true);
  using_it->SetBox(100, 300, 250, 342);
  plan->NewFlowInstance(steel, milling, using_it);
  plan->GetComment(0)->SetText("second note");
  plan->SaveToDB(*store_);
  const int32_t changed = LastTransaction();
  const std::vector<std::string> as_changed = PlanLines(*plan);

  milling->SetInstanceParameterValue("yield", 6.0);
  plan->AddComment(std::make_unique<TComment>(plan))->SetText("third note");
  plan->SaveToDB(*store_);
  const int32_t changed_again = LastTransaction();
  const std::vector<std::string> as_changed_again = PlanLines(*plan);
  ASSERT_NE(as_created, as_changed);
  ASSERT_NE(as_changed, as_changed_again);

  std::unique_ptr<TKuvoObject> live = plan->Clone();
  ASSERT_TRUE(plan->DeleteFromDB(*store_));
  const int32_t deleted = LastTransaction();
  ASSERT_LT(created, changed);
  ASSERT_LT(changed, changed_again);
  ASSERT_LT(changed_again, deleted);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xProzInst"), 0);

  struct TExpected {
    int32_t transaction;
    const std::vector<std::string>* lines;
    TObjectState state;
  };
  const std::vector<TExpected> cases = {
      {-1, &as_created, TObjectState::os_NotYetExistant},
      {created, &as_created, TObjectState::os_Added},
      {changed, &as_changed, TObjectState::os_Added},
      {changed_again, &as_changed_again, TObjectState::os_Added},
      {deleted, &as_changed_again, TObjectState::os_Deleted},
  };
  TPlanHistorian historian(nullptr, &cache_, &cache_, store_);
  const int32_t changes_before = Scalar("SELECT total_changes()");
  for (const TExpected& want : cases) {
    SCOPED_TRACE("after transaction " + std::to_string(want.transaction));
    std::unique_ptr<TKuvoObject> copy = historian.CreateInStateAfterTransactionNr(*live, want.transaction, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(PlanLines(*copy), *want.lines);
    EXPECT_EQ(copy->GetState(), want.state);
    EXPECT_EQ(dynamic_cast<THistoricObject&>(*copy).GetDesiredTransactionNr(), want.transaction);
  }

  // The deleted plan through the history cache, by id and by GUID.
  ExpectFromHistoryCache(*plan, {changed, as_changed}, {created, as_created}, PlanLines);
  EXPECT_EQ(Scalar("SELECT total_changes()"), changes_before) << "rebuilding writes nothing";
}

// The process as far as its rows go: name, parameters, exchanges with
// their flows, amounts, bound parameters and comments.
std::vector<std::string> ProcessRows(const TKuvoObject& object) {
  const auto& process = dynamic_cast<const TProcess&>(object);
  std::vector<std::string> rows = {"name " + process.GetName()};
  const TParamList& parameters = process.GetParameters();
  for (int i = 0; i < parameters.Count(); ++i)
    rows.push_back("parameter " + parameters.GetItem(i)->GetName() + " " +
                   std::to_string(parameters.GetItem(i)->GetValue()));
  for (const bool input : {true, false}) {
    const TIOList& list = input ? process.GetInputs() : process.GetOutputs();
    for (int i = 0; i < list.Count(); ++i)
      rows.push_back(std::string(input ? "input " : "output ") + std::to_string(list[i]->GetFlowID()) + " " +
                     std::to_string(list[i]->GetAmount()) + " " + list[i]->GetParameterName() + " " +
                     list[i]->GetComment());
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST_F(PlanHistorianTest, AProcessIsRebuiltWithItsParametersAndExchangesAfterEachTransaction) {
  TFlow* steel = AddFlow(1, "Steel", mass_);
  TFlow* slag = AddFlow(2, "Slag", mass_);
  TFlow* coal = AddFlow(3, "Coal", mass_);
  TProcess* mill = AddProcess(5, "Mill");
  AddParameter(*mill, "yield", 2.0);
  AddExchange(*mill, false, *steel, 2.0);
  AddExchange(*mill, false, *slag, 1.0, 1, "yield");
  mill->SaveToDB(*store_);
  const int32_t created = LastTransaction();
  const std::vector<std::string> as_created = ProcessRows(*mill);

  mill->SetName("Mill, changed");
  mill->FindParameter("yield")->SetValue(3.0);
  AddParameter(*mill, "heat", 4.0);
  AddExchange(*mill, true, *coal, 0.5, 1, "heat")->SetComment("bought in");
  mill->SaveToDB(*store_);
  const int32_t changed = LastTransaction();
  const std::vector<std::string> as_changed = ProcessRows(*mill);

  TIOList& outputs = mill->GetOutputs();
  outputs.Delete(outputs.IndexOfFlowID(slag->GetId(), TIOType::iotPlain), true);
  mill->FindParameter("heat")->SetValue(6.0);
  mill->SaveToDB(*store_);
  const int32_t changed_again = LastTransaction();
  const std::vector<std::string> as_changed_again = ProcessRows(*mill);
  ASSERT_NE(as_created, as_changed);
  ASSERT_NE(as_changed, as_changed_again);

  std::unique_ptr<TKuvoObject> live = mill->Clone();
  ASSERT_TRUE(mill->DeleteFromDB(*store_));
  const int32_t deleted = LastTransaction();
  ASSERT_LT(created, changed);
  ASSERT_LT(changed, changed_again);
  ASSERT_LT(changed_again, deleted);

  const std::vector<std::pair<int32_t, const std::vector<std::string>*>> cases = {
      {-1, &as_created},          {created, &as_created}, {changed, &as_changed},
      {changed_again, &as_changed_again}, {deleted, &as_changed_again},
  };
  TProcessHistorian historian(nullptr, &cache_, &cache_, store_);
  const int32_t changes_before = Scalar("SELECT total_changes()");
  for (const auto& [transaction, rows] : cases) {
    SCOPED_TRACE("after transaction " + std::to_string(transaction));
    std::unique_ptr<TKuvoObject> copy = historian.CreateInStateAfterTransactionNr(*live, transaction, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ProcessRows(*copy), *rows);
    // Exchanges are bound to the copy's own parameters.
    const auto& process = dynamic_cast<const TProcess&>(*copy);
    for (const bool input : {true, false}) {
      const TIOList& list = input ? process.GetInputs() : process.GetOutputs();
      for (int i = 0; i < list.Count(); ++i) {
        if (list[i]->GetParameter() != nullptr) {
          EXPECT_EQ(list[i]->GetParameter(), process.FindParameter(list[i]->GetParameterName()));
        }
      }
    }
    EXPECT_EQ(ProcessRows(*copy->Clone()), *rows);
  }

  ExpectFromHistoryCache(*mill, {changed, as_changed}, {created, as_created}, ProcessRows);
  EXPECT_EQ(Scalar("SELECT total_changes()"), changes_before) << "rebuilding writes nothing";
}

}  // namespace
}  // namespace plan_historian_test
}  // namespace kuvo::test
