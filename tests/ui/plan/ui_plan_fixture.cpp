#include "ui_plan_fixture.h"

#include <gtest/gtest.h>

#include <string>

#include "support/config_home.h"

namespace kuvo::test {

namespace {

// The settings (grid size, plan fonts) come from a temporary options store.
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new TTempConfigEnvironment);

}  // namespace

UiPlanTest::UiPlanTest() {
  steel_ = AddFlow(1, "Steel", mass_);
  screws_ = AddFlow(2, "Screws", mass_);
  mill_ = AddProcess(1, "Mill");
  AddExchange(*mill_, false, *steel_, 10.0);
  press_ = AddProcess(2, "Press");
  AddExchange(*press_, true, *steel_, 4.0);
  AddExchange(*press_, false, *screws_, 2.0);
  shop_ = AddProcess(3, "Shop");
  AddExchange(*shop_, true, *screws_, 1.0);
}

TPlan2* UiPlanTest::AddTwoBoxPlan() {
  TPlan2* plan = AddPlan(1, "Two boxes");
  TBasicProcessInstance* mill = AddInstance(*plan, mill_, 1.0, true);
  mill->SetBox(100, 100, 250, 142);
  TBasicProcessInstance* press = AddInstance(*plan, press_);
  press->SetBox(400, 100, 550, 142);
  plan->NewFlowInstance(steel_, mill, press);
  return plan;
}

void UiPlanStoreTest::SetUp() {
  std::string sql;
  for (const char* table : {"xPlaene", "xPlanParm", "xProzInst", "xInstParm", "xPsInstFl", "xFlusInst", "xFlInstSt",
                            "xFlInstPt", "xPlCmnt", "xP2PHistory"})
    sql += std::string("DELETE FROM ") + table + ";";
  Exec(sql);
}

}  // namespace kuvo::test
