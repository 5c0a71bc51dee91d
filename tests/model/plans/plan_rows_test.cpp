// Plans in the rows of the real encrypted store: the plan's row and its nine
// child tables saved in one transaction, read back into a plan that writes
// the same stream lines, brought in line when saved again, and deleted all
// or nothing; and the JSON form of a plan.
#include <gtest/gtest.h>

#include "foundation/json_adapter.h"
#include "model/params/formula_token.h"
#include "model/plans/p2p_history.h"
#include "model/plans/plan_comment.h"
#include "plan_fixture.h"
#include "support/model_stream.h"
#include "support/temp_store.h"

namespace kuvo {
namespace plan_rows_test {
namespace {

class PlanRowsTest : public test::TempStoreSuite<test::PlanCacheTest, test::TFailingDeleteStore> {
 protected:
  void SetUp() override {
    store_->fail_deletes_of = TKuvoDBTables::zdbtUnknown;
    std::string sql;
    for (const char* table : kTables) sql += std::string("DELETE FROM ") + table + ";";
    Exec(sql);
    steel_ = AddFlow(1, "Steel", mass_);
    slag_ = AddFlow(2, "Slag", mass_);
    mill_ = AddProcess(1, "Mill");
    AddParameter(*mill_, "it's", 2.0);
    AddExchange(*mill_, false, *steel_, 2.0);
    AddExchange(*mill_, false, *slag_, 1.0, 1, "it's");
    user_ = AddProcess(2, "User");
    AddExchange(*user_, true, *steel_, 1.0);
    plan_ = AddPlan(7, "Works");
    AddParameter(*plan_, "grid", 3.0);
    TBasicProcessInstance* mill = AddInstance(*plan_, mill_);
    mill->SetInstanceParameterValue("it's", 5.0);
    mill->SetAllocationQuantity(mass_);
    TBasicProcessInstance* user = AddInstance(*plan_, user_, 2.0, true);
    user->SetBox(100, 300, 250, 342);
    plan_->NewFlowInstance(steel_, mill, user);
    plan_->AddComment(std::make_unique<TComment>(plan_))->SetText("A note, with a comma");
    plan_->GetHistory().Add(NewGuid(), "As process");
    plan_->Calculate();
  }
  void TearDown() override { EXPECT_FALSE(store_->InTransaction()); }

  static int32_t Rows(const char* table) {
    return Scalar(std::string("SELECT COUNT(*) FROM ") + table);
  }
  static int32_t ChildRows() {
    int32_t count = 0;
    for (const char* table : kTables) count += table == std::string("xPlaene") ? 0 : Rows(table);
    return count;
  }
  // The plan as the store holds it, read into a new plan.
  std::unique_ptr<TPlan2> ReadBack() { return test::ReadPlanFromStore(*store_, plan_->GetId()); }
  static std::vector<std::string> NetworkLines(TPlan2& plan) {
    std::vector<std::string> lines = test::LinesOf(test::WriteStream(plan));
    // From the plan's own line on: the common lines carry the change date.
    const auto own = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& line) { return line.rfind("16777215,", 0) == 0; });
    return std::vector<std::string>(own, lines.end());
  }

  static constexpr const char* kTables[] = {"xPlaene",  "xPlanParm", "xProzInst", "xInstParm",  "xPsInstFl",
                                            "xFlusInst", "xFlInstSt", "xFlInstPt", "xPlCmnt", "xP2PHistory"};
  TFlow* steel_ = nullptr;
  TFlow* slag_ = nullptr;
  TProcess* mill_ = nullptr;
  TProcess* user_ = nullptr;
  TPlan2* plan_ = nullptr;
};

TEST_F(PlanRowsTest, SavingWritesEveryChildTableAndTheRowsReadBackIntoTheSamePlan) {
  plan_->SaveToDB(*store_);
  ASSERT_GT(plan_->GetId(), 0);
  EXPECT_EQ(Rows("xPlaene"), 1);
  EXPECT_EQ(Rows("xPlanParm"), 1);
  EXPECT_EQ(Rows("xProzInst"), 2);
  EXPECT_EQ(Rows("xInstParm"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xInstParm WHERE xParam = 'it''s' AND xWert = 5"), 1);
  EXPECT_EQ(Rows("xPsInstFl"), 2);
  EXPECT_EQ(Rows("xFlusInst"), 1);
  EXPECT_EQ(Rows("xFlInstPt"), 2);
  EXPECT_EQ(Rows("xFlInstSt"), 1);
  EXPECT_EQ(Rows("xPlCmnt"), 1);
  EXPECT_EQ(Rows("xP2PHistory"), 1);

  std::unique_ptr<TPlan2> read = ReadBack();
  EXPECT_EQ(read->GetProcessInstanceCount(), 2);
  EXPECT_EQ(read->GetProcessInstance(0)->GetReferencedObject(), mill_);
  EXPECT_EQ(read->GetHistory().GetCount(), 1);
  EXPECT_EQ(NetworkLines(*read), NetworkLines(*plan_));
  read->Calculate();
  EXPECT_DOUBLE_EQ(read->GetProcessInstance(0)->GetScaledAmount(steel_, false), 2.0);
}

// A formula of the instance's own (the process has none for the name) is
// stored with the instance parameter and must come back from the row.
TEST_F(PlanRowsTest, AnInstanceParametersOwnFormulaIsReadBack) {
  TObjectParameter* own = plan_->GetProcessInstance(0)->FindParameterByName("it's");
  ASSERT_NE(own, nullptr);
  own->SetFormula(std::make_unique<TKuvoTokenObject>(nullptr, steel_));
  plan_->SaveToDB(*store_);
  std::unique_ptr<TPlan2> read = ReadBack();
  const TObjectParameter* back = read->GetProcessInstance(0)->FindParameterByName("it's");
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->GetFormula(), nullptr);
  EXPECT_EQ(NetworkLines(*read), NetworkLines(*plan_));
}

TEST_F(PlanRowsTest, SavingAgainBringsTheRowsInLine) {
  plan_->SaveToDB(*store_);
  plan_->DeleteProcessInstance(plan_->GetProcessInstance(0));  // the flow instance goes with it
  plan_->DeleteComment(plan_->GetComment(0));
  plan_->SaveToDB(*store_);
  EXPECT_EQ(Rows("xProzInst"), 1);
  EXPECT_EQ(Rows("xInstParm"), 0);
  EXPECT_EQ(Rows("xPsInstFl"), 0);
  EXPECT_EQ(Rows("xFlusInst"), 0);
  EXPECT_EQ(Rows("xFlInstPt"), 0);
  EXPECT_EQ(Rows("xFlInstSt"), 0);
  EXPECT_EQ(Rows("xPlCmnt"), 0);
  EXPECT_EQ(NetworkLines(*ReadBack()), NetworkLines(*plan_));
}

TEST_F(PlanRowsTest, DeletingRemovesEveryRowOrNothingWhenADeleteFails) {
  plan_->SaveToDB(*store_);
  const int32_t children = ChildRows();
  ASSERT_EQ(children, 12);
  store_->fail_deletes_of = TKuvoDBTables::zdbtPIParameters;
  EXPECT_THROW(plan_->DeleteFromDB(*store_), EDatabaseException);
  EXPECT_FALSE(store_->InTransaction());
  EXPECT_EQ(ChildRows(), children);
  EXPECT_EQ(Rows("xPlaene"), 1);
  store_->fail_deletes_of = TKuvoDBTables::zdbtUnknown;
  EXPECT_TRUE(plan_->DeleteFromDB(*store_));
  EXPECT_EQ(ChildRows(), 0);
  EXPECT_EQ(Rows("xPlaene"), 0);
}

TEST_F(PlanRowsTest, TheJsonFormCarriesTheNetwork) {
  std::unique_ptr<TJSONObjectSOAdapter> json = plan_->ToJSONObject();
  EXPECT_EQ(json->GetString("name", ""), "Works");
  EXPECT_EQ(json->GetString("visibleQuantityUnitSymbol", "?"), "");
  TJSONArraySOAdapter* instances = json->GetArray("processInstances");
  ASSERT_NE(instances, nullptr);
  ASSERT_EQ(instances->Count(), 2);
  TJSONObjectSOAdapter* mill = instances->GetItem(0);
  EXPECT_EQ(mill->GetGuid("process-ref", TGUID{}), mill_->GetGuid());
  EXPECT_EQ(mill->GetString("allocationType", ""), "quantity");
  EXPECT_EQ(mill->GetArray("processInstanceFlows")->Count(), 2);
  EXPECT_EQ(mill->GetArray("processInstanceParameters")->Count(), 1);
  EXPECT_EQ(json->GetArray("flowInstances")->Count(), 1);
  EXPECT_EQ(json->GetArray("commentInstances")->GetItem(0)->GetString("comment", ""), "A note, with a comma");
  EXPECT_EQ(json->GetArray("planToProcessHistory")->GetItem(0)->GetString("name", ""), "As process");
}

TEST_F(PlanRowsTest, TheUnitSymbolIsQuotedAndTheOlderFormsRead) {
  plan_->SetVisibleQuantity(mass_);
  kg_->AddSymbol("g", 0.001);
  kg_->AddSymbol("t", 1000);
  plan_->SetVisibleQuantityUnitSymbol("kg, dry");
  std::vector<std::string> lines = NetworkLines(*plan_);
  EXPECT_EQ(lines[0], "16777215,40,1,0,,\"kg, dry\"");
  struct TCase {
    const char* field;
    const char* symbol;
  };
  // The older forms: plain text, or the position among kg, g, t.
  const TCase cases[] = {{"\"kg, dry\"", "kg, dry"}, {"g", "g"}, {"2", "g"}, {"3", "kg"}, {"1", "kg"},
                         {"0", "kg"}, {"9", "kg"}, {"", ""}};
  std::vector<std::string> all = test::LinesOf(test::WriteStream(*plan_));
  const size_t own = static_cast<size_t>(
      std::find(all.begin(), all.end(), lines[0]) - all.begin());
  for (const TCase& c : cases) {
    all[own] = std::string("16777215,40,1,0,,") + c.field;
    TPlan2 read;
    ASSERT_TRUE(test::ReadInto(read, test::StreamOf(all))) << c.field;
    EXPECT_EQ(read.GetVisibleQuantityUnitSymbol(), c.symbol) << c.field;
  }
}

}  // namespace
}  // namespace plan_rows_test
}  // namespace kuvo
