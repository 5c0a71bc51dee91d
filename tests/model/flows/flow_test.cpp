// Flows: the reference quantity, conversion factors into quantities, folders
// and weighting sets in the three modes (sign rule, mixed units, dynamic
// contexts), the static factor, stream lines read and written back line for
// line (a conversion into an unknown quantity dropped with a message-log
// line), the JSON key order, the formula interface, and the flow with its
// conversion rows in a real encrypted SQLite database.
#include "model/flows/flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/json_adapter.h"
#include "model/cache/object_cache.h"
#include "model/core/change_report.h"
#include "model/core/folder.h"
#include "model/core/model_factory.h"
#include "model/flows/quantity.h"
#include "model/flows/register_flow_classes.h"
#include "model/flows/unit_group.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/sqlite_store.h"
#include "support/flow_cache_fixture.h"
#include "support/message_capture.h"
#include "support/model_stream.h"
#include "support/temp_store.h"

namespace kuvo {
namespace flow_test {
namespace {

// A weighting set as the flows see one.
class TTestWeighting final : public TOwnedKuvoObject, public IQuantityWeighting {
 public:
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TTestWeighting>(); }
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  double GetReciprocalFactor(const TQuantity* quantity) const override {
    for (const auto& [q, factor] : weights) if (q == quantity) return factor != 0 ? 1.0 / factor : 0.0;
    return 0.0;
  }
  std::vector<std::pair<const TQuantity*, double>> weights;
};

// A process as a dynamic context: a model object that gives its own factor.
class TTestProcess final : public TOwnedKuvoObject, public IFlowConversionContext {
 public:
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TTestProcess>(); }
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  double GetContextConversionFactor(TFlow&, TQuantity&) override { return 7.0; }
};

// A flow instance as a dynamic context: no model object, speaks for one flow.
class TTestFlowInstance final : public TKuvoRootObject, public IFlowConversionContext {
 public:
  TKuvoRootObject* FindObjectByName(std::string_view, std::span<const TObjectType>) override { return nullptr; }
  double GetContextConversionFactor(TFlow&, TQuantity&) override { return 9.0; }
  bool AppliesToFlow(const TFlow& flow) const override { return &flow == carried; }
  const TFlow* carried = nullptr;
};

}  // namespace
}  // namespace flow_test

// A registered object cache with unit groups, quantities and flows:
//   units:      mass (default group, id 1), energy (id 2)
//   quantities: Mass (default reference quantity, id 1, mass units),
//               Energy (id 2, energy units), in folder 500000;
//               CO2 (id 3, mass) and CH4 (id 4, mass) and Heat (id 5,
//               energy) in the impact folder 500001;
//               Resource (id 6, input type 1), Emission (id 7, output type 2).
class FlowFixture : public test::FlowCacheTest {
 protected:
  void TearDown() override { SetFlowDetailPrecisionFmt(""); }
  void SetUp() override {
    RegisterFlowClasses();
    SetFlowDetailPrecisionFmt("%.3g");
    AddFolder(400000, "Flows");
    TKuvoType* quantities = AddFolder(500000, "Quantities");
    impacts_ = AddFolder(500001, "Impacts", quantities);
    AddFolder(600000, "Units");
    mass_unit_ = AddUnit(1, "Mass", "kg", kDefaultUnitGroupGuid);
    energy_unit_ = AddUnit(2, "Energy", "MJ");
    mass_ = AddQuantity(1, "Mass", mass_unit_, kDefaultReferenceQuantityGuid);
    energy_ = AddQuantity(2, "Energy", energy_unit_);
    co2_ = AddQuantity(3, "CO2", mass_unit_, NewGuid(), 500001);
    ch4_ = AddQuantity(4, "CH4", mass_unit_, NewGuid(), 500001);
    heat_ = AddQuantity(5, "Heat", energy_unit_, NewGuid(), 500001);
    resource_ = AddQuantity(6, "Resource", mass_unit_);
    resource_->SetInputOutputType(1);
    emission_ = AddQuantity(7, "Emission", mass_unit_);
    emission_->SetInputOutputType(2);
  }

  TKuvoType* impacts_ = nullptr;
  TUnit* mass_unit_ = nullptr;
  TUnit* energy_unit_ = nullptr;
  TQuantity* mass_ = nullptr;
  TQuantity* energy_ = nullptr;
  TQuantity* co2_ = nullptr;
  TQuantity* ch4_ = nullptr;
  TQuantity* heat_ = nullptr;
  TQuantity* resource_ = nullptr;
  TQuantity* emission_ = nullptr;
};

namespace flow_test {
namespace {

using FlowTest = FlowFixture;

TEST_F(FlowTest, TheReferenceQuantityFallsBackToTheDefaultOne) {
  TFlow flow;
  EXPECT_EQ(flow.GetStoredRefQuantityGUID(), TGUID{});
  EXPECT_EQ(flow.GetRefQuantityGUID(), kDefaultReferenceQuantityGuid);
  EXPECT_EQ(flow.GetStoredRefQuantityGUID(), kDefaultReferenceQuantityGuid);
  EXPECT_EQ(flow.GetReferenceQuantity(), mass_);
  // An id that names no quantity leads to the default quantity.
  TFlow other;
  other.SetRefQuantityId(77);
  other.SetRefQuantityGUID(energy_->GetGuid());
  EXPECT_EQ(other.GetReferenceQuantity(), mass_);
  TFlow by_id;
  by_id.SetRefQuantityId(2);
  EXPECT_EQ(by_id.GetReferenceQuantity(), energy_);
  EXPECT_EQ(by_id.GetStoredRefQuantityGUID(), energy_->GetGuid());
}

// Flow "Steel": counted in Mass, converted into Energy 20, CO2 2, CH4 0.5,
// Heat 3 (dynamic), Resource 1. Each row checked by hand.
TEST_F(FlowTest, ConversionFactorsInTheThreeModes) {
  TFlow* steel = AddFlow(10, "Steel", mass_);
  Convert(steel, energy_, 20);
  Convert(steel, co2_, 2);
  Convert(steel, ch4_, 0.5);
  Convert(steel, heat_, 3, true);
  Convert(steel, resource_, 1);
  TTestProcess process;
  TTestFlowInstance instance;
  instance.carried = steel;
  TTestFlowInstance other_instance;
  TTestWeighting weighting;
  weighting.weights = {{co2_, 4}, {heat_, 0.5}};
  TTestWeighting normalisation;
  normalisation.weights = {{co2_, 2}, {heat_, 2}};

  struct TCase {
    const char* what;
    IDataObject* measure;
    const TUnit* unit;
    TKuvoRootObject* context;
    int32_t mode;
    const IQuantityWeighting* normalise;
    double expected;
    bool mixed;
  };
  const TCase cases[] = {
      {"reference quantity", mass_, nullptr, nullptr, 0, nullptr, 1, false},
      {"reference, mode 1", mass_, nullptr, nullptr, 1, nullptr, 1, false},
      {"reference, mode 2: neutral, no emission", mass_, nullptr, nullptr, 2, nullptr, -1, false},
      {"converted quantity", energy_, nullptr, nullptr, 0, nullptr, 20, false},
      {"quantity without conversion", emission_, nullptr, nullptr, 0, nullptr, 0, false},
      {"input type 1, mode 2", resource_, nullptr, nullptr, 2, nullptr, -1, false},
      {"unit filter excludes", energy_, mass_unit_, nullptr, 0, nullptr, 0, false},
      {"folder of mass units: 2 + 0.5", impacts_, mass_unit_, nullptr, 0, nullptr, 2.5, false},
      {"folder mixing units", impacts_, nullptr, nullptr, 0, nullptr, 0, true},
      {"dynamic, process, mode 0: stored", heat_, nullptr, &process, 0, nullptr, 3, false},
      {"dynamic, process, mode 1: context", heat_, nullptr, &process, 1, nullptr, 7, false},
      {"dynamic, flow instance of this flow, mode 0", heat_, nullptr, &instance, 0, nullptr, 9, false},
      {"dynamic, flow instance of another flow", heat_, nullptr, &other_instance, 1, nullptr, 3, false},
      {"weighting: 2/4 + 3/0.5, units mixed", &weighting, nullptr, nullptr, 0, nullptr, 6.5, false},
      {"weighting and normalisation: 2/4/2 + 3/0.5/2", &weighting, nullptr, nullptr, 0, &normalisation, 3.25, false},
  };
  for (const TCase& c : cases) {
    bool mixed = false;
    EXPECT_DOUBLE_EQ(steel->GetConversionFactor(c.measure, c.unit, mixed, c.context, c.mode, c.normalise), c.expected)
        << c.what;
    EXPECT_EQ(mixed, c.mixed) << c.what;
  }
  // The quantities folder and its sub-folder hold every quantity; mass
  // units only: Mass 1 + CO2 2 + CH4 0.5 + Resource 1.
  TKuvoType* quantities = dynamic_cast<TKuvoType*>(cache_.GetTypeById(500000));
  bool mixed = false;
  EXPECT_DOUBLE_EQ(steel->GetConversionFactor(quantities, mass_unit_, mixed, nullptr, 0, nullptr), 4.5);
  EXPECT_FALSE(mixed);
  // An emission counts positively in a neutral quantity under the sign rule.
  steel->SetFlowType(kFlowTypeEmission);
  EXPECT_DOUBLE_EQ(steel->GetConversionFactor(mass_, nullptr, mixed, nullptr, 2, nullptr), 1.0);
  EXPECT_DOUBLE_EQ(steel->GetConversionFactor(energy_, nullptr, mixed, nullptr, 2, nullptr), 20.0);
  // The formula view: mode 0, no unit group.
  IFormulaFlow& formula = *steel;
  EXPECT_DOUBLE_EQ(formula.GetConversionFactor(co2_, nullptr), 2.0);
  EXPECT_TRUE(formula.IsConversionDynamic(heat_));
  EXPECT_FALSE(formula.IsConversionDynamic(co2_));
}

TEST_F(FlowTest, StaticFactorsCommonUnitAndDynamicFlag) {
  TFlow* steel = AddFlow(10, "Steel", mass_);
  Convert(steel, co2_, 2);
  Convert(steel, ch4_, 0.5, true);
  Convert(steel, heat_, 3);
  struct TCase {
    const char* what;
    IDataObject* measure;
    const TUnit* unit;
    double expected;
    bool dynamic;
    bool mixed;
  };
  const TCase cases[] = {
      {"reference", mass_, nullptr, 1, false, false},
      {"plain conversion", co2_, nullptr, 2, false, false},
      {"dynamic conversion: stored factor", ch4_, nullptr, 0.5, true, false},
      {"no conversion", energy_, nullptr, 0, false, false},
      {"folder, mixed units", impacts_, nullptr, 0, false, true},
      {"folder, mass units", impacts_, mass_unit_, 2.5, true, false},
      {"folder, energy units", impacts_, energy_unit_, 3, false, false},
  };
  for (const TCase& c : cases) {
    bool dynamic = true;
    bool mixed = false;
    EXPECT_DOUBLE_EQ(GetStaticConversionFactor(*steel, c.measure, c.unit, dynamic, mixed), c.expected) << c.what;
    EXPECT_EQ(dynamic, c.dynamic) << c.what;
    EXPECT_EQ(mixed, c.mixed) << c.what;
  }
  EXPECT_TRUE(HasDynamicConversion(*steel));
  EXPECT_EQ(GetCommonReferenceUnit(*steel, co2_), mass_unit_);
  EXPECT_EQ(GetCommonReferenceUnit(*steel, impacts_), nullptr);
}

// Regression: a flow whose reference quantity is missing (and the default
// one too) gave the sum of its conversions into a folder or a weighting set;
// those walks start at the reference quantity, so the factor is 0. A quantity
// measure with a conversion still gives that conversion's factor.
using FlowWithoutDefaultsTest = test::FlowCacheTest;

TEST_F(FlowWithoutDefaultsTest, AFlowWithoutReferenceQuantityHasNoFactorIntoAFolderOrAWeightingSet) {
  RegisterFlowClasses();
  AddFolder(400000, "Flows");
  TKuvoType* quantities = AddFolder(500000, "Quantities");
  TKuvoType* impacts = AddFolder(500001, "Impacts", quantities);
  AddFolder(600000, "Units");
  TUnit* mass_unit = AddUnit(1, "Mass", "kg");
  TQuantity* co2 = AddQuantity(3, "CO2", mass_unit, NewGuid(), 500001);
  TQuantity* ch4 = AddQuantity(4, "CH4", mass_unit, NewGuid(), 500001);
  TFlow* loose = AddFlow(10, "Loose");
  Convert(loose, co2, 2);
  Convert(loose, ch4, 0.5);
  ASSERT_EQ(loose->GetReferenceQuantity(), nullptr);
  TTestWeighting weighting;
  weighting.weights = {{co2, 4}, {ch4, 1}};

  for (int32_t mode = 0; mode <= 2; ++mode) {
    bool mixed = false;
    EXPECT_EQ(loose->GetConversionFactor(impacts, nullptr, mixed, nullptr, mode, nullptr), 0.0) << mode;
    EXPECT_EQ(loose->GetConversionFactor(quantities, mass_unit, mixed, nullptr, mode, nullptr), 0.0) << mode;
    EXPECT_EQ(loose->GetConversionFactor(&weighting, nullptr, mixed, nullptr, mode, nullptr), 0.0) << mode;
    EXPECT_EQ(loose->GetConversionFactor(&weighting, nullptr, mixed, nullptr, mode, &weighting), 0.0) << mode;
    EXPECT_FALSE(mixed);
  }
  bool mixed = false;
  EXPECT_DOUBLE_EQ(loose->GetConversionFactor(co2, nullptr, mixed, nullptr, 0, nullptr), 2.0);
  bool dynamic = false;
  EXPECT_EQ(GetStaticConversionFactor(*loose, impacts, nullptr, dynamic, mixed), 0.0);
  EXPECT_DOUBLE_EQ(GetStaticConversionFactor(*loose, ch4, nullptr, dynamic, mixed), 0.5);
  EXPECT_FALSE(mixed);
}

TEST_F(FlowTest, StreamLinesReadBackLineForLineAndUnknownQuantitiesAreLogged) {
  test::TScopedMessageLog log;
  TFlow base;
  base.SetId(12);
  base.SetTypeId(400000);
  base.SetName("Steel, hot rolled");
  base.SetGuid(TGUID{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}});
  base.SetLastChangeDateTime(45000.25);
  base.SetCost(nullptr);
  // The inherited lines, then the flow's own lines written by hand.
  std::vector<std::string> lines = test::LinesOf(test::WriteStream(base));
  const std::vector<std::string> own = {
      "Fe,1,7439-89-6,2,0",
      "first line",
      "\"second, with comma\"",
      "3",
      "2,0,20.5,5",
      "3,1,0.001,0",
      "6,0,1,10",
      "0",
  };
  lines.resize(lines.size() - 3);  // the empty flow wrote three lines of its own
  const std::vector<std::string> base_lines = lines;
  lines.insert(lines.end(), own.begin(), own.end());
  std::unique_ptr<TFlow> flow = test::ReadObject<TFlow>(test::StreamOf(lines), Ord(TObjectType::Flow));
  EXPECT_EQ(flow->GetName(), "Steel, hot rolled");
  EXPECT_EQ(flow->GetReferenceQuantity(), mass_);
  EXPECT_TRUE(mass_->IsReferenceFlow(flow.get()));
  EXPECT_EQ(flow->GetText(2), "first line\r\nsecond, with comma");
  ASSERT_EQ(flow->GetConversionCount(), 3);
  EXPECT_DOUBLE_EQ(flow->GetConversion(0)->GetFactor(), 20.5);
  EXPECT_EQ(flow->GetConversion(0)->GetVariation(), 5);
  EXPECT_TRUE(flow->GetConversion(1)->GetDynamic());
  EXPECT_EQ(co2_->GetConversionCount(), 1);
  EXPECT_EQ(flow->GetCost(), nullptr);
  EXPECT_EQ(test::LinesOf(test::WriteStream(*flow)), lines);

  // A conversion into a quantity id the cache does not hold is dropped, and
  // the message log names the flow and the id.
  std::vector<std::string> broken = base_lines;
  broken.insert(broken.end(), {"Fe,1,,0,0", "2", "2,0,20.5,5", "99,0,3,0", "0"});
  std::unique_ptr<TFlow> read = test::ReadObject<TFlow>(test::StreamOf(broken), Ord(TObjectType::Flow));
  EXPECT_EQ(read->GetConversionCount(), 1);
  const std::string text = log.Text();
  EXPECT_NE(text.find("Steel, hot rolled"), std::string::npos) << text;
  EXPECT_NE(text.find("quantity id 99"), std::string::npos) << text;
  // The flows leave the quantities' lists as they die.
  flow.reset();
  read.reset();
  EXPECT_EQ(co2_->GetConversionCount(), 0);
  EXPECT_EQ(mass_->GetReferenceFlowCount(), 0);
}

TEST_F(FlowTest, JsonHasTheDefinedKeyOrderAndLeavesConversionsOnRead) {
  TFlow* steel = AddFlow(10, "Steel", mass_);
  steel->SetStringProperty(0, "7439-89-6  ");
  Convert(steel, co2_, 2);
  auto json = steel->ToJSONObject();
  const std::string text = json->AsJSON();
  std::vector<std::string> keys = {"\"flowType\"", "\"casCode\":\"7439-89-6\"", "\"chemFormula\"", "\"comment\"",
                                   "\"synonyms\"",  "\"treatment\"", "\"mixType\"", "\"addition\"",
                                   "\"statisticalClass\"", "\"geography\"", "\"techPurpose\"",
                                   "\"referenceQuantity-ref\"", "\"conversions\":[{\"quantity-ref\"",
                                   "\"factor\":2", "\"variation\":0", "\"dynamic\":false"};
  size_t last = 0;
  for (const std::string& key : keys) {
    const size_t at = text.find(key, last);
    ASSERT_NE(at, std::string::npos) << key << " in " << text;
    last = at;
  }
  EXPECT_EQ(text.find("\"cost\""), std::string::npos);
  steel->ReadFromJSON(*json);
  EXPECT_EQ(steel->GetConversionCount(), 1);
  EXPECT_EQ(steel->GetReferenceQuantity(), mass_);
}

TEST_F(FlowTest, AssignCompareAndPseudoFlows) {
  TFlow* steel = AddFlow(10, "Steel", mass_);
  Convert(steel, co2_, 2);
  steel->Assign(steel);
  EXPECT_EQ(steel->GetConversionCount(), 1);
  TFlow edited;
  edited.Assign(steel);
  ASSERT_EQ(edited.GetConversionCount(), 1);
  EXPECT_EQ(edited.GetConversion(0)->GetFlow(), &edited);
  EXPECT_EQ(co2_->GetConversionCount(), 1);  // the copy is not listed
  edited.GetConversion(0)->SetDynamic(true);
  TKuvoChangeReport report;
  steel->CompareTo(edited, report);
  EXPECT_TRUE(report.FVariableQuantitiesChanged);
  EXPECT_GE(report.GetChangedReferences().IndexOf(co2_), 0);
  EXPECT_EQ(report.FChangedObject, steel);

  TKuvoObject* product = cache_.GetObjectById(kProductFlowId, 400000);
  ASSERT_NE(dynamic_cast<TProductFlow*>(product), nullptr);
  EXPECT_EQ(product->GetName(), "Product");
  EXPECT_EQ(product->GetGroupGuid(), kPseudoFlowGroupGuid);
  std::vector<TKuvoObject*> list;
  int32_t sorted = 0;
  EXPECT_FALSE(product->AddToDependencyList(list, sorted, false, false));
  EXPECT_TRUE(list.empty());
}

// The IDIS block of a comment is compared apart from the rest of the
// comment: a change inside the block gives one "IDIS" line, the comment
// itself stays unchanged; both comments are as they were afterwards.
TEST_F(FlowTest, TheIdisBlockOfTheCommentIsComparedApart) {
  const std::string block_a = "<IDIS><IDIS-Area>Front</IDIS-Area></IDIS>";
  const std::string block_b = "<IDIS><IDIS-Area>Rear</IDIS-Area></IDIS>";
  TFlow* steel = AddFlow(10, "Steel", mass_);
  steel->SetStringProperty(2, "Note\r\n" + block_a);
  auto names = [](const TKuvoChangeReport& report) {
    std::vector<std::string> items;
    for (const auto& detail : report.GetDetails()) items.push_back(detail.GetItemName());
    return items;
  };

  TFlow edited;
  edited.Assign(steel);
  edited.SetStringProperty(2, "Note\r\n" + block_b);
  TKuvoChangeReport report;
  steel->CompareTo(edited, report);
  EXPECT_TRUE(report.FDataChanged);
  EXPECT_EQ(names(report), (std::vector<std::string>{"IDIS"}));
  EXPECT_EQ(steel->GetText(2), "Note\r\n" + block_a);
  EXPECT_EQ(edited.GetText(2), "Note\r\n" + block_b);

  // The rest of the comment changed, the block did not: no "IDIS" line.
  edited.SetStringProperty(2, "Other note\r\n" + block_a);
  TKuvoChangeReport other;
  steel->CompareTo(edited, other);
  const std::vector<std::string> items = names(other);
  EXPECT_FALSE(items.empty());
  EXPECT_EQ(std::count(items.begin(), items.end(), "IDIS"), 0);
}

// ---------------------------------------------------------------- the store

class FlowStoreTest : public test::TempStoreSuite<FlowFixture> {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    Exec("DELETE FROM xFluesse; DELETE FROM xUmrechF; DELETE FROM xGroessen; DELETE FROM xStandardEinheiten;");
  }
};

TEST_F(FlowStoreTest, FlowRowsAndConversionRowsRoundTrip) {
  test::TScopedMessageLog log;
  TFlow* steel = AddFlow(10, "Steel", mass_);
  steel->SetStringProperty(1, "Fe");
  steel->SetFlowType(kFlowTypeResource);
  Convert(steel, co2_, 2)->SetVariation(5);
  Convert(steel, heat_, 3, true);
  steel->SaveToDB(*store_);
  EXPECT_EQ(store_->GetConnection().ExecuteScalarInt("SELECT COUNT(*) FROM xUmrechF WHERE xF_ID = 10"), 2);

  // A conversion given up is deleted from the rows (ids bound as values); a
  // row of a quantity id that names nothing is dropped on load and logged.
  steel->DeleteConversion(1, true);
  steel->SaveToDB(*store_);
  store_->GetConnection().ExecScript(
      "INSERT INTO xUmrechF (xG_ID, xF_ID, xUmrechnungsFaktor, xStreubreite, xistDyna) VALUES (99, 10, 1, 0, 0)");

  TFlow loaded;
  IDataSetPtr row = store_->OpenTable(TKuvoDBTables::zdbtFlow, CreateEqualsConstraint(fid::xFluesse_xID, 10));
  loaded.ReadFromDataSet(*row);
  store_->ReleaseDataSet(row);
  EXPECT_EQ(loaded.GetName(), "Steel");
  EXPECT_EQ(loaded.GetText(1), "Fe");
  EXPECT_EQ(loaded.GetFlowType(), kFlowTypeResource);
  EXPECT_EQ(loaded.GetReferenceQuantity(), mass_);

  // The cache's flow gets its conversions from the rows.
  steel->Clear();
  LoadFlowConversions(*store_, cache_);
  ASSERT_EQ(steel->GetConversionCount(), 1);
  EXPECT_EQ(steel->GetConversion(0)->GetQuantity(), co2_);
  EXPECT_DOUBLE_EQ(steel->GetConversion(0)->GetFactor(), 2);
  EXPECT_EQ(steel->GetConversion(0)->GetVariation(), 5);
  EXPECT_NE(log.Text().find("quantity id 99"), std::string::npos) << log.Text();

  EXPECT_TRUE(steel->DeleteFromDB(*store_));
  EXPECT_EQ(store_->GetConnection().ExecuteScalarInt("SELECT COUNT(*) FROM xUmrechF WHERE xF_ID = 10"), 0);
  EXPECT_FALSE(store_->InTransaction());
}

}  // namespace
}  // namespace flow_test
}  // namespace kuvo
