// Flow life-cycle costs: the cost formulas with their documented results,
// the zero divisors (0 and a message-log line, never an infinity or NaN),
// scaling, comparison, the JSON, text-line and row forms (rows against a real
// encrypted SQLite store), and the cost factory the flows use.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/json_adapter.h"
#include "model/core/change_report.h"
#include "model/flows/flow_base.h"
#include "model/processes/flow_lcc.h"
#include "model/processes/register_process_classes.h"
#include "platform/json/json_value.h"
#include "storage/connection.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/sqlite_store.h"
#include "support/message_capture.h"
#include "support/temp_store.h"

namespace kuvo {
namespace flow_lcc_test {
namespace {

constexpr double kTol = 1e-9;

bool LogHas(const test::TScopedMessageLog& log, std::string_view text) {
  return log.Text().find(std::string(text)) != std::string::npos;
}

// ---------------------------------------------------------------- formulas

TEST(FlowLccTest, NewCostsHaveTheirDefaults) {
  TMachCost machine;
  EXPECT_EQ(machine.GetLifetime(), 1);
  EXPECT_EQ(machine.GetNominalTime(), 1500);
  EXPECT_EQ(machine.GetMachRate(), 0);
  EXPECT_EQ(machine.GetReplacement(), 0);
  EXPECT_EQ(machine.GetTotal(), 0);

  TPersCost personnel;
  EXPECT_EQ(personnel.GetDailyWorking(), 8);
  EXPECT_EQ(personnel.GetWorkingDays(), 5);
  personnel.CalcWages();
  EXPECT_EQ(personnel.GetWages(), 0);  // the salary sum is 0
  EXPECT_EQ(personnel.GetTotal(), 0);

  TFlowCost flow;
  EXPECT_TRUE(flow.IsEmpty());
  flow.SetDiscount(1);
  EXPECT_FALSE(flow.IsEmpty());
}

TEST(FlowLccTest, FlowCostFromComponentsAndOverhead) {
  TFlowCost cost;
  cost.SetPurchasePrice(100);
  cost.SetFreightCharges(10);
  cost.SetDiscount(5);
  EXPECT_NEAR(cost.GetPrice(), 105, kTol);
  EXPECT_NEAR(cost.GetTotal(), 105, kTol);
  cost.SetOverheadCost(20);
  EXPECT_EQ(cost.GetOverheadRatio(), 0);  // no direct cost yet
  cost.SetDirectFlowCost(80);
  EXPECT_NEAR(cost.GetOverheadRatio(), 25, kTol);
  EXPECT_NEAR(cost.GetTotal(), 131.25, kTol);

  // A direct cost of 0 takes the ratio back to 0 and the total to the price.
  cost.SetDirectFlowCost(0);
  EXPECT_EQ(cost.GetOverheadRatio(), 0);
  EXPECT_NEAR(cost.GetTotal(), 105, kTol);
}

TEST(FlowLccTest, SettingPriceOrTotalResetsTheComponents) {
  TFlowCost cost;
  cost.SetFreightCharges(7);
  cost.SetInsurance(3);
  cost.SetOverheadRatio(10);
  cost.SetTotal(110);
  EXPECT_NEAR(cost.GetPrice(), 100, kTol);
  EXPECT_NEAR(cost.GetPurchasePrice(), 100, kTol);
  EXPECT_EQ(cost.GetFreightCharges(), 0);
  EXPECT_EQ(cost.GetPackageCost(), 0);
  EXPECT_EQ(cost.GetInsurance(), 0);
  EXPECT_EQ(cost.GetDiscount(), 0);
  EXPECT_NEAR(cost.GetTotal(), 110, kTol);

  cost.SetPrice(50);
  EXPECT_NEAR(cost.GetPurchasePrice(), 50, kTol);
  EXPECT_NEAR(cost.GetTotal(), 55, kTol);
}

TEST(FlowLccTest, MachineRateFormulaAndSetMachRateRoundTrip) {
  TMachCost cost;
  // 30000 / 1500 * (1/5 + 10/100 + 8/200) = 20 * 0.34 = 6.8; rent 500 * 12 / 1500 = 4; tools 2.
  cost.SetLifetime(5);
  cost.SetMaintainance(10);
  cost.SetCalcInterest(8);
  cost.SetReplacement(30000);
  cost.SetRentCharge(500);
  cost.SetToolCost(2);
  EXPECT_NEAR(cost.GetMachRate(), 12.8, kTol);
  cost.SetOverheadRatio(50);
  cost.CalcMachRate();
  EXPECT_NEAR(cost.GetTotal(), 19.2, kTol);

  cost.SetMachRate(30);
  EXPECT_NEAR(cost.GetReplacement(), 45000, kTol);
  EXPECT_EQ(cost.GetNominalTime(), 1500);
  EXPECT_EQ(cost.GetLifetime(), 1);
  EXPECT_EQ(cost.GetCalcInterest(), 0);
  EXPECT_EQ(cost.GetMaintainance(), 0);
  EXPECT_EQ(cost.GetToolCost(), 0);
  EXPECT_EQ(cost.GetRentCharge(), 0);
  EXPECT_NEAR(cost.GetTotal(), 45, kTol);  // the overhead ratio stays
  cost.CalcMachRate();
  EXPECT_NEAR(cost.GetMachRate(), 30, kTol);
}

TEST(FlowLccTest, PersonnelWageFormula) {
  TPersCost cost;
  // 8 h * (5 * 52 - 10 - 25 - 5) = 8 * 220 = 1760 h; (40000 + 8000 + 2160) / 1760 = 28.5.
  cost.SetHoliday(10);
  cost.SetVacation(25);
  cost.SetAbsentDays(5);
  cost.SetGrosSalary(40000);
  cost.SetSocialSecurity(8000);
  cost.SetOtherSocials(2160);
  EXPECT_NEAR(cost.GetWages(), 28.5, kTol);
  cost.SetDirectPersCost(200);
  cost.SetOverheadCost(50);
  EXPECT_NEAR(cost.GetOverheadRatio(), 25, kTol);
  EXPECT_NEAR(cost.GetTotal(), 35.625, kTol);
}

TEST(FlowLccTest, SettersIgnoreAnEqualValueButNeverNaN) {
  TFlowCost cost;
  cost.SetPurchasePrice(10);
  cost.SetOverheadRatio(100);  // plain: takes effect at the next recalculation
  cost.SetPurchasePrice(10);   // equal: nothing is recalculated
  EXPECT_NEAR(cost.GetTotal(), 10, kTol);
  cost.SetPurchasePrice(NAN);
  cost.SetPurchasePrice(NAN);  // NaN never equals: recalculated again
  EXPECT_TRUE(std::isnan(cost.GetPrice()));
  cost.SetPurchasePrice(10);
  EXPECT_NEAR(cost.GetTotal(), 20, kTol);
}

// ---------------------------------------------------------------- zero divisors

struct TZeroDivisorCase {
  const char* Name;
  std::function<double()> Run;  // returns the derived value that must be 0
  std::string_view LogText;
};

TEST(FlowLccTest, AZeroDivisorGivesZeroAndAMessageLogLine) {
  const std::vector<TZeroDivisorCase> cases = {
      {"machine lifetime 0",
       [] {
         TMachCost cost;
         cost.SetLifetime(0);
         cost.SetReplacement(1000);
         return cost.GetMachRate() + cost.GetTotal();
       },
       kMachRateZeroDivisorText},
      {"machine nominal time 0",
       [] {
         TMachCost cost;
         cost.SetNominalTime(0);
         cost.SetRentCharge(100);
         return cost.GetMachRate() + cost.GetTotal();
       },
       kMachRateZeroDivisorText},
      {"no working hours a day",
       [] {
         TPersCost cost;
         cost.SetDailyWorking(0);
         cost.SetGrosSalary(1000);
         return cost.GetWages() + cost.GetTotal();
       },
       kWagesZeroDivisorText},
      {"no working days",
       [] {
         TPersCost cost;
         cost.SetWorkingDays(0);
         cost.SetGrosSalary(1000);
         return cost.GetWages() + cost.GetTotal();
       },
       kWagesZeroDivisorText},
      {"as many days off as working days",
       [] {
         TPersCost cost;
         cost.SetVacation(260);
         cost.SetGrosSalary(1000);
         return cost.GetWages() + cost.GetTotal();
       },
       kWagesZeroDivisorText},
      {"total with overhead ratio -100",
       [] {
         TFlowCost cost;
         cost.SetPurchasePrice(40);
         cost.SetOverheadRatio(-100);
         cost.SetTotal(110);
         return std::abs(cost.GetPrice()) + std::abs(cost.GetPurchasePrice()) + std::abs(cost.GetTotal());
       },
       kPriceZeroDivisorText},
  };
  for (const TZeroDivisorCase& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TScopedMessageLog log;
    const double result = c.Run();
    EXPECT_TRUE(std::isfinite(result));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(LogHas(log, c.LogText));
  }
}

TEST(FlowLccTest, AnOverheadRatioFromAZeroDirectCostIsZeroWithoutALogLine) {
  test::TScopedMessageLog log;
  TMachCost cost;
  cost.SetMachRate(10);
  cost.SetOverheadCost(5);
  EXPECT_EQ(cost.GetOverheadRatio(), 0);
  EXPECT_NEAR(cost.GetTotal(), 10, kTol);
  EXPECT_EQ(log.Text(), "");
}

// ---------------------------------------------------------------- scale, copy, compare

TEST(FlowLccTest, ScalingDoublesTheMoneyAndKeepsTheRates) {
  TFlowCost flow;
  flow.SetPurchasePrice(100);
  flow.SetFreightCharges(10);
  flow.SetDiscount(5);
  flow.SetDirectFlowCost(80);
  flow.SetOverheadCost(20);
  EXPECT_TRUE(flow.Scale(2));
  EXPECT_NEAR(flow.GetPrice(), 210, kTol);
  EXPECT_NEAR(flow.GetTotal(), 262.5, kTol);
  EXPECT_NEAR(flow.GetOverheadRatio(), 25, kTol);

  TMachCost machine;
  machine.SetMachRate(30);
  machine.SetToolCost(1);  // rate 31
  EXPECT_TRUE(machine.Scale(2));
  EXPECT_NEAR(machine.GetMachRate(), 62, kTol);
  EXPECT_EQ(machine.GetNominalTime(), 1500);

  TPersCost personnel;
  personnel.SetGrosSalary(20800);  // 8 * 260 = 2080 h -> 10
  EXPECT_TRUE(personnel.Scale(2));
  EXPECT_NEAR(personnel.GetWages(), 20, kTol);
  EXPECT_EQ(personnel.GetDailyWorking(), 8);
}

TEST(FlowLccTest, CloneCopiesEveryValue) {
  TPersCost cost;
  cost.SetHoliday(3);
  cost.SetGrosSalary(20000);
  cost.SetDirectPersCost(10);
  cost.SetOverheadCost(1);
  std::unique_ptr<TFlowCostBase> copy = cost.Clone();
  auto* same = dynamic_cast<TPersCost*>(copy.get());
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->WriteToText(), cost.WriteToText());

  TFlowCost other;
  other.Assign(cost);  // another kind: nothing
  EXPECT_TRUE(other.IsEmpty());
}

TEST(FlowLccTest, ComparisonReportsInputsButNotDerivedOrDirectCost) {
  TFlowCost stored;
  stored.SetPurchasePrice(10);
  TFlowCost edited;
  edited.Assign(stored);
  edited.SetDirectFlowCost(50);  // overhead cost 0: the ratio stays 0
  TKuvoChangeReport unchanged;
  stored.CompareTo(&edited, unchanged);
  EXPECT_FALSE(unchanged.HasChanges());

  edited.SetPurchasePrice(10 * (1 + 1e-12));  // within the relative tolerance
  stored.CompareTo(&edited, unchanged);
  EXPECT_FALSE(unchanged.HasChanges());

  edited.SetFreightCharges(1);
  TKuvoChangeReport changed;
  stored.CompareTo(&edited, changed);
  EXPECT_TRUE(changed.FDataChanged);
  ASSERT_EQ(changed.GetDetails().Count(), 1);
  EXPECT_EQ(changed.GetDetails()[0].GetItemName(), "Flow costs");
  EXPECT_EQ(changed.GetDetails()[0].GetOldValue(), "Changed");

  TMachCost machine;
  TKuvoChangeReport other_kind;
  machine.CompareTo(&stored, other_kind);
  EXPECT_TRUE(other_kind.FDataChanged);
  EXPECT_EQ(other_kind.GetDetails()[0].GetItemName(), "Machine costs");

  TKuvoChangeReport removed;
  TPersCost personnel;
  personnel.CompareTo(nullptr, removed);
  EXPECT_EQ(removed.GetDetails()[0].GetItemName(), "Personnel costs");
}

// ---------------------------------------------------------------- text line and JSON

TEST(FlowLccTest, TextLinesOfEachKind) {
  TMachCost machine;
  EXPECT_EQ(machine.WriteToText(), "2,0,0,0,0,0,0,0,1,0,1500,0,0");
  TPersCost personnel;
  EXPECT_EQ(personnel.WriteToText(), "3,0,0,0,0,0,0,0,0,8,5,0,0,0");
  TFlowCost flow;
  flow.SetPurchasePrice(100);
  flow.SetDiscount(0.5);
  flow.SetOverheadRatio(10);
  EXPECT_EQ(flow.WriteToText(), "1,99.5,99.5,100,0,0,0,0.5,10,0,0");
}

TEST(FlowLccTest, TextLinesReadBackAndAcceptCommaDecimalsAndShortLines) {
  TMachCost machine;
  machine.SetLifetime(4);
  machine.SetReplacement(12345.678);
  machine.SetOverheadRatio(7.5);
  machine.CalcMachRate();
  TMachCost read;
  read.ReadFromText(machine.WriteToText());
  EXPECT_EQ(read.WriteToText(), machine.WriteToText());

  TFlowCost flow;
  flow.ReadFromText(std::string_view("1,\"2,5\",x,3"));  // a comma decimal, a bad field, then the line ends
  EXPECT_EQ(flow.GetPrice(), 2.5);
  EXPECT_EQ(flow.GetTotal(), 0);
  EXPECT_EQ(flow.GetPurchasePrice(), 3);
  EXPECT_EQ(flow.GetDirectFlowCost(), 0);
  TPersCost personnel;
  personnel.ReadFromText(std::string_view("3"));
  EXPECT_EQ(personnel.GetDailyWorking(), 0);  // missing fields read as 0, not as the defaults
}

TEST(FlowLccTest, JsonFormInKeyOrderAndBack) {
  TFlowCost flow;
  flow.SetPurchasePrice(100);
  flow.SetDirectFlowCost(80);
  flow.SetOverheadCost(20);
  TJSONObjectSOAdapter adapter;
  flow.WriteToJSON(adapter);
  EXPECT_EQ(adapter.AsJSON(),
            "{\"@objectType\":\"FlowCost\",\"price\":100.0,\"overheadRatio\":25.0,\"total\":125.0,"
            "\"purchasePrice\":100.0,\"freightCharges\":0.0,\"packageCost\":0.0,\"insurance\":0.0,"
            "\"discount\":0.0,\"overheadCost\":20.0,\"directFlowCost\":80.0}");
  TFlowCost read;
  read.ReadFromJSON(adapter);
  EXPECT_EQ(read.WriteToText(), flow.WriteToText());

  // Integers are numbers too; a text or a missing key reads as 0; nothing is recalculated.
  auto parsed = ParseJSONValue(R"({"grosSalary": 2080, "wages": "12", "dailyWorking": 8.5})");
  auto* object = dynamic_cast<TJSONObjectSOAdapter*>(parsed.get());
  ASSERT_NE(object, nullptr);
  TPersCost personnel;
  personnel.ReadFromJSON(*object);
  EXPECT_EQ(personnel.GetGrosSalary(), 2080);
  EXPECT_EQ(personnel.GetWages(), 0);
  EXPECT_EQ(personnel.GetDailyWorking(), 8.5);
  EXPECT_EQ(personnel.GetWorkingDays(), 0);

  TMachCost machine;
  TJSONObjectSOAdapter machine_json;
  machine.WriteToJSON(machine_json);
  EXPECT_EQ(machine_json.GetString("@objectType", ""), "MachineCost");
  EXPECT_EQ(machine_json.GetDouble("nominalTime", 0), 1500);
}

// ---------------------------------------------------------------- factory

TEST(FlowLccTest, TheRegisteredFactoryMakesEachKind) {
  TScopedService<TFlowCostFactory> keep(FlowCostFactorySlot(), FlowCostFactorySlot().Get());
  RegisterProcessClasses();
  TFlowCostFactory* factory = FlowCostFactorySlot().Get();
  ASSERT_NE(factory, nullptr);
  EXPECT_NE(dynamic_cast<TFlowCost*>(factory->CreateCost(1).get()), nullptr);
  EXPECT_NE(dynamic_cast<TMachCost*>(factory->CreateCost(2).get()), nullptr);
  EXPECT_NE(dynamic_cast<TPersCost*>(factory->CreateCost(3).get()), nullptr);
  EXPECT_EQ(factory->CreateCost(0), nullptr);
  EXPECT_EQ(factory->CreateCost(4), nullptr);
}

// ---------------------------------------------------------------- rows

// One encrypted database for the suite (a keyed open is slow).
class FlowLccStoreTest : public test::TempStoreSuite<> {
 protected:
  void SetUp() override { Exec("DELETE FROM xFlowCost; DELETE FROM xMachCost; DELETE FROM xPersCost;"); }

  template <class T>
  static void ReadRow(T& cost, TKuvoDBTables table, int32_t key_field, int32_t flow_id) {
    IDataSetPtr rows = store_->OpenTable(table, CreateEqualsConstraint(key_field, flow_id));
    ASSERT_NE(rows, nullptr);
    rows->Open();
    ASSERT_FALSE(rows->Eof());
    cost.ReadFromDataSet(*rows);
    rows->Close();
    store_->ReleaseDataSet(rows);
  }
};

TEST_F(FlowLccStoreTest, EachKindStoresOneRowPerFlowAndReadsItBack) {
  TFlowCost flow;
  flow.SetPurchasePrice(100);
  flow.SetInsurance(2.25);
  flow.SaveToDatabase(*store_, 7);
  flow.SetInsurance(4);
  flow.SaveToDatabase(*store_, 7);  // rewritten, not appended
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xFlowCost WHERE xF_ID = 7"), 1);
  TFlowCost flow_read;
  ReadRow(flow_read, TKuvoDBTables::zdbtFlowCost, fid::xFlowCost_xF_ID, 7);
  EXPECT_EQ(flow_read.WriteToText(), flow.WriteToText());

  TMachCost machine;
  machine.SetLifetime(8);
  machine.SetReplacement(9000);
  machine.SaveToDatabase(*store_, 7);
  TMachCost machine_read;
  ReadRow(machine_read, TKuvoDBTables::zdbtMachCost, fid::xMachCost_xF_ID, 7);
  EXPECT_EQ(machine_read.WriteToText(), machine.WriteToText());

  TPersCost personnel;
  personnel.SetGrosSalary(31200);
  personnel.SetOverheadRatio(12.5);
  personnel.SaveToDatabase(*store_, 8);
  personnel.SaveToDatabase(*store_, 9);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xPersCost"), 2);
  TPersCost personnel_read;
  ReadRow(personnel_read, TKuvoDBTables::zdbtPersCost, fid::xPersCost_xF_ID, 9);
  EXPECT_EQ(personnel_read.WriteToText(), personnel.WriteToText());
  EXPECT_FALSE(store_->InTransaction());
}

}  // namespace
}  // namespace flow_lcc_test
}  // namespace kuvo
