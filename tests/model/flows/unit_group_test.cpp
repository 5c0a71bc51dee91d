// Unit groups: symbol lookups and currency normalisation, stream lines read
// and written back line for line, the JSON key order, the change report, and
// the group's rows in a real encrypted SQLite database (symbols bound as
// values, stale symbol rows removed).
#include "model/flows/unit_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/json_adapter.h"
#include "model/core/change_report.h"
#include "model/core/model_factory.h"
#include "model/flows/flow_base.h"
#include "model/flows/register_flow_classes.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/sqlite_store.h"
#include "storage/store_url.h"
#include "support/model_stream.h"
#include "support/temp_store.h"

namespace kuvo {
namespace unit_group_test {
namespace {

std::unique_ptr<TUnit> ReadUnit(const std::string& bytes) {
  return test::ReadObject<TUnit>(bytes, Ord(TObjectType::StandardUnit));
}

// The inherited lines of a unit group with the given id and name.
std::vector<std::string> BaseLines(int32_t id, const std::string& name) {
  TUnit unit;
  unit.SetId(id);
  unit.SetTypeId(600000);
  unit.SetName(name);
  unit.SetGuid(TGUID{0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}});
  unit.SetLastChangeDateTime(45000.5);
  std::vector<std::string> lines = test::LinesOf(test::WriteStream(unit));
  lines.resize(lines.size() - 1);  // the group's own line
  return lines;
}

class UnitGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFlowClasses();
    SetFlowDetailPrecisionFmt("%.3g");
  }
  void TearDown() override { SetFlowDetailPrecisionFmt(""); }
  TModelFactoryRegistryGuard registry_;
};

TEST_F(UnitGroupTest, SymbolLookupsIgnoreCaseAndTheLastEqualSymbolWins) {
  TUnit unit;
  unit.SetReferenceSymbol("kg");
  unit.AddSymbol("g", 0.001);
  unit.AddSymbol("t", 1000);
  unit.AddSymbol("T", 999);
  struct TCase {
    const char* symbol;
    double factor;
  };
  for (const TCase& c : {TCase{"KG", 1}, TCase{"g", 0.001}, TCase{"t", 999}, TCase{"lb", 0}}) {
    EXPECT_DOUBLE_EQ(unit.GetSymbolFactor(c.symbol), c.factor) << c.symbol;
    EXPECT_EQ(unit.MatchesSymbol(c.symbol), c.factor != 0) << c.symbol;
  }
  EXPECT_EQ(unit.IndexOfSymbol("t"), 2);
  EXPECT_EQ(unit.IndexOfSymbol("lb"), -1);
  EXPECT_THROW(unit.GetSymbol(3), EListError);
  unit.AddSymbol("#", 1);
  EXPECT_EQ(unit.GetSymbol(3).GetSymbol(), "EUR");
  EXPECT_EQ(unit.GetHint(), "kg, g, t, T, EUR");
}

TEST_F(UnitGroupTest, StreamLinesReadBackLineForLine) {
  std::vector<std::string> lines = BaseLines(4, "Mass");
  lines.push_back("kg,3");
  lines.push_back("g,0.001");
  lines.push_back("t,1000");
  lines.push_back("\"metric ton, short\",907.18474");
  std::unique_ptr<TUnit> unit = ReadUnit(test::StreamOf(lines));
  EXPECT_EQ(unit->GetName(), "Mass");
  EXPECT_EQ(unit->GetReferenceSymbol(), "kg");
  ASSERT_EQ(unit->GetSymbolCount(), 3);
  EXPECT_EQ(unit->GetSymbol(2).GetSymbol(), "metric ton, short");
  EXPECT_DOUBLE_EQ(unit->GetSymbol(2).GetFactor(), 907.18474);
  EXPECT_EQ(test::LinesOf(test::WriteStream(*unit)), lines);
}

TEST_F(UnitGroupTest, CurrencySpellingsInAStreamBecomeEur) {
  for (const char* spelling : {"\xE2\x82\xAC", "?", "eur"}) {
    std::vector<std::string> lines = BaseLines(5, "Currency");
    lines.push_back(std::string(spelling) + ",1");
    lines.push_back(std::string(spelling) + ",1");
    std::unique_ptr<TUnit> unit = ReadUnit(test::StreamOf(lines));
    EXPECT_EQ(unit->GetReferenceSymbol(), "EUR") << spelling;
    EXPECT_EQ(unit->GetSymbol(0).GetSymbol(), "EUR") << spelling;
  }
}

TEST_F(UnitGroupTest, JsonHasTheDefinedKeysAndConversionsReadBack) {
  TUnit unit;
  unit.SetReferenceSymbol("kg");
  unit.AddSymbol("g", 0.001);
  auto json = unit.ToJSONObject();
  const std::string text = json->AsJSON();
  EXPECT_NE(text.find("\"symbol\":\"kg\",\"unitConversions\":[{\"conversionFactor\":0.001,\"symbol\":\"g\"}]"),
            std::string::npos)
      << text;
  TUnit copy;
  copy.AddSymbol("old", 2);
  copy.ReadFromJSON(*json);
  EXPECT_EQ(copy.GetReferenceSymbol(), "kg");
  ASSERT_EQ(copy.GetSymbolCount(), 1);
  EXPECT_EQ(copy.GetSymbol(0).GetSymbol(), "g");
}

TEST_F(UnitGroupTest, TheChangeReportListsChangedAndMissingSymbols) {
  TUnit stored;
  stored.SetReferenceSymbol("kg");
  stored.AddSymbol("g", 0.001);
  stored.AddSymbol("t", 1000);
  TUnit edited;
  edited.Assign(&stored);
  edited.GetSymbol(0).SetFactor(0.002);
  edited.AddSymbol("mg", 0);
  TKuvoChangeReport report;
  stored.CompareTo(edited, report);
  EXPECT_TRUE(report.FDataChanged);
  EXPECT_EQ(report.FChangedObject, &stored);
  const TKuvoChangeDetailList& details = report.GetDetails();
  std::vector<std::string> names;
  for (int32_t i = 0; i < details.Count(); ++i) names.push_back(details.GetItem(i).GetItemName());
  EXPECT_EQ(names, (std::vector<std::string>{"Conversion factor", "g", "mg"}));
  // 1 / 0.001 = 1000; a factor of 0 shows 0.
  EXPECT_EQ(details.GetItem(1).GetOldValue(), "g\t1E3\tkg");
  EXPECT_EQ(details.GetItem(2).GetNewValue(), "mg\t0\tkg");
}

// ---------------------------------------------------------------- the store

class UnitGroupStoreTest : public test::TempStoreSuite<> {
 protected:
  void SetUp() override { Exec("DELETE FROM xStandardEinheiten; DELETE FROM xEinheiten;"); }

  static std::vector<std::pair<std::string, double>> Rows(int32_t id) {
    std::vector<std::pair<std::string, double>> rows;
    IDataSetPtr data = store_->OpenTable(TKuvoDBTables::zdbtUnitConversion,
                                         CreateEqualsConstraint(fid::xEinheiten_xStandardEinheit_ID, id));
    data->Open();
    for (data->First(); !data->Eof(); data->Next())
      rows.emplace_back(data->GetAsString(fid::xEinheiten_xBezeichnung),
                        data->GetAsFloat(fid::xEinheiten_xUmrechnungsFaktor));
    data->Close();
    store_->ReleaseDataSet(data);
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  TModelFactoryRegistryGuard registry_;
};

TEST_F(UnitGroupStoreTest, SymbolRowsFollowTheGroupAndSymbolsAreBound) {
  TUnit unit;
  unit.SetId(7);
  unit.SetTypeId(600000);
  unit.SetName("Mass");
  unit.SetReferenceSymbol("kg");
  unit.AddSymbol("g", 0.001);
  unit.AddSymbol("x\"); DELETE FROM xEinheiten; --", 2);
  unit.SaveToDB(*store_);
  using TRows = std::vector<std::pair<std::string, double>>;
  EXPECT_EQ(Rows(7), (TRows{{"g", 0.001}, {"x\"); DELETE FROM xEinheiten; --", 2}}));

  store_->GetConnection().ExecScript("INSERT INTO xEinheiten (xStandardEinheit_ID, xBezeichnung, xUmrechnungsFaktor) "
                                     "VALUES (99, 'g', 5)");
  unit.GetSymbol(0).SetSymbol("mg");
  unit.GetSymbol(0).SetFactor(1e-6);
  unit.SaveToDB(*store_);
  EXPECT_EQ(Rows(7), (TRows{{"mg", 1e-6}, {"x\"); DELETE FROM xEinheiten; --", 2}}));
  EXPECT_EQ(Rows(99).size(), 1u);

  // The row reads back; a "#" reference symbol becomes the currency text.
  store_->GetConnection().ExecScript("UPDATE xStandardEinheiten SET xBezeichnung = '#' WHERE xID = 7");
  TUnit loaded;
  IDataSetPtr row =
      store_->OpenTable(TKuvoDBTables::zdbtUnit, CreateEqualsConstraint(fid::xStandardEinheiten_xID, 7));
  loaded.ReadFromDataSet(*row);
  store_->ReleaseDataSet(row);
  EXPECT_EQ(loaded.GetName(), "Mass");
  EXPECT_EQ(loaded.GetReferenceSymbol(), "EUR");

  EXPECT_TRUE(unit.DeleteFromDB(*store_));
  EXPECT_TRUE(Rows(7).empty());
  EXPECT_FALSE(store_->InTransaction());
}

}  // namespace
}  // namespace unit_group_test
}  // namespace kuvo
