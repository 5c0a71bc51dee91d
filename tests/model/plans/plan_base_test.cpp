// The plan base object: defaults from the program settings, the indexed
// properties, copying (stub plans keep their own values), the JSON keys with
// the picture as a URI, and the xPlaene row in a real encrypted SQLite store
// (a stub writes only the common columns).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/errors.h"
#include "foundation/json_adapter.h"
#include "foundation/program_settings.h"
#include "model/core/object_type.h"
#include "model/plans/plan_base.h"
#include "storage/connection.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/sqlite_store.h"
#include "support/config_home.h"
#include "support/error_text.h"
#include "support/fake_object_cache.h"
#include "support/temp_store.h"

namespace kuvo {
namespace plan_base_test {
namespace {

using test::ErrorText;
using test::TFakeObjectCache;

// Plans read the program settings when they are made: the options store of
// this test binary lives in a temporary folder, so nothing reaches the
// user's settings.
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new test::TTempConfigEnvironment);

constexpr int32_t kPlanTypeId = Ord(TObjectType::Plan) * kTypeIdFactor;

// Sets the two settings for its lifetime.
class TScopedPlanDefaults {
 public:
  TScopedPlanDefaults(TColor color, int32_t max_pixel)
      : color_(TKuvoSettings::Instance().DefPlanBkgColor), max_pixel_(TKuvoSettings::Instance().DefPlanMaxFW) {
    TKuvoSettings::Instance().DefPlanBkgColor = color;
    TKuvoSettings::Instance().DefPlanMaxFW = max_pixel;
  }
  ~TScopedPlanDefaults() {
    TKuvoSettings::Instance().DefPlanBkgColor = color_;
    TKuvoSettings::Instance().DefPlanMaxFW = max_pixel_;
  }

 private:
  TColor color_;
  int32_t max_pixel_;
};

std::unique_ptr<TBasicPlan> MakePlan(const std::string& name) {
  auto plan = std::make_unique<TBasicPlan>();
  plan->SetTypeId(kPlanTypeId);
  plan->SetName(name);
  return plan;
}

// ---------------------------------------------------------------- fields

TEST(BasicPlanTest, DefaultsComeFromTheSettingsAtConstruction) {
  std::unique_ptr<TBasicPlan> first;
  {
    TScopedPlanDefaults defaults(clYellow, 60);
    first = MakePlan("A");
  }
  TScopedPlanDefaults defaults(clAqua, 25);
  auto second = MakePlan("B");
  EXPECT_EQ(first->GetColor(), clYellow);
  EXPECT_EQ(first->GetMaxPixel(), 60);
  EXPECT_EQ(second->GetColor(), clAqua);
  EXPECT_EQ(second->GetMaxPixel(), 25);
  EXPECT_EQ(second->GetGraphicUri(), "");
  EXPECT_EQ(second->GetVisibleQuantityId(), -1);
  EXPECT_EQ(second->GetVisibleQuantityUnitSymbol(), "");
  EXPECT_EQ(second->GetDQIId(), 0);
}

TEST(BasicPlanTest, IndexedPropertiesAreColourMaximumPixelSizeAndPicture) {
  auto plan = MakePlan("A");
  EXPECT_EQ(plan->GetIntPropertyCount(), 2);
  EXPECT_EQ(plan->GetStringPropertyCount(), 1);
  plan->SetIntProperty(0, 0x123456);
  plan->SetIntProperty(1, 80);
  EXPECT_EQ(plan->GetColor(), 0x123456);
  EXPECT_EQ(plan->GetIntProperty(0), 0x123456);
  EXPECT_EQ(plan->GetIntProperty(1), 80);

  // Trailing blanks go, leading ones stay.
  plan->SetStringProperty(0, "  <DB-directory>\\pics\\site.png   ");
  EXPECT_EQ(plan->GetStringProperty(0), "  <DB-directory>\\pics\\site.png");

  // Index 2 is not the maximum pixel size: the inherited accessors raise.
  EXPECT_EQ(ErrorText([&] { plan->GetIntProperty(2); }), "No such property 2 in class TBasicPlan");
  EXPECT_EQ(ErrorText([&] { plan->SetIntProperty(2, 1); }), "No Such property 2 in class TBasicPlan");
  EXPECT_EQ(ErrorText([&] { plan->GetStringProperty(1); }), "No such property 1 in class TBasicPlan");
  EXPECT_EQ(plan->GetMaxPixel(), 80);
}

TEST(BasicPlanTest, AssignCopiesTheDrawingButNotThePlanColumnsAndNotIntoAStub) {
  auto source = MakePlan("Source");
  source->SetColor(11);
  source->SetMaxPixel(22);
  source->SetGraphicUri("<DB-directory>\\a.png");
  source->SetVisibleQuantityId(5);
  source->SetVisibleQuantityUnitSymbol("kg");
  source->SetDQIId(6);
  source->SetParameterValue("p", 2.5);

  auto target = MakePlan("Target");
  target->SetVisibleQuantityId(7);
  target->Assign(source.get());
  EXPECT_EQ(target->GetColor(), 11);
  EXPECT_EQ(target->GetMaxPixel(), 22);
  EXPECT_EQ(target->GetGraphicUri(), "<DB-directory>\\a.png");
  EXPECT_EQ(target->GetVisibleQuantityId(), 7);
  EXPECT_EQ(target->GetVisibleQuantityUnitSymbol(), "");
  EXPECT_EQ(target->GetDQIId(), 0);
  EXPECT_DOUBLE_EQ(target->GetParameterValue("p"), 2.5);

  std::unique_ptr<TKuvoObject> clone = source->Clone();
  auto* cloned = dynamic_cast<TBasicPlan*>(clone.get());
  ASSERT_NE(cloned, nullptr);
  EXPECT_EQ(cloned->GetColor(), 11);
  EXPECT_EQ(cloned->GetGraphicUri(), "<DB-directory>\\a.png");

  auto stub = MakePlan("Stub");
  stub->SetStub(true);
  stub->SetColor(1);
  stub->SetMaxPixel(2);
  stub->Assign(source.get());
  EXPECT_EQ(stub->GetColor(), 1);
  EXPECT_EQ(stub->GetMaxPixel(), 2);
  EXPECT_EQ(stub->GetGraphicUri(), "");
}

// ---------------------------------------------------------------- JSON

TEST(BasicPlanJsonTest, TheDrawingKeysFollowTheParametersAndThePictureIsAUri) {
  TFakeObjectCache cache;
  auto plan = MakePlan("Assembly");
  plan->SetColor(0x00FF00);
  plan->SetMaxPixel(48);
  plan->SetGraphicUri("<DB-directory>\\pics\\site.png");
  plan->SetVisibleQuantityId(5);
  plan->SetParameterValue("p", 2.0);
  std::unique_ptr<TJSONObjectSOAdapter> json = plan->ToJSONObject();
  EXPECT_EQ(json->GetInteger("color", -1), 0x00FF00);
  EXPECT_EQ(json->GetInteger("maxPixel", -1), 48);
  EXPECT_EQ(json->GetString("graphicUri", "?"), "dbfile:pics/site.png");
  EXPECT_EQ(json->GetString("visibleQuantity", "none"), "none");  // the network plan's key
  const std::string text = json->AsJSON();
  EXPECT_LT(text.find("\"parameters\""), text.find("\"color\""));
  EXPECT_LT(text.find("\"color\""), text.find("\"maxPixel\""));
  EXPECT_LT(text.find("\"maxPixel\""), text.find("\"graphicUri\""));

  auto read = MakePlan("");
  read->ReadFromJSON(*json);
  EXPECT_EQ(read->GetName(), "Assembly");
  EXPECT_EQ(read->GetColor(), 0x00FF00);
  EXPECT_EQ(read->GetMaxPixel(), 48);
  EXPECT_EQ(read->GetGraphicUri(), "<DB-directory>\\pics\\site.png");
  EXPECT_EQ(read->GetVisibleQuantityId(), -1);
  EXPECT_DOUBLE_EQ(read->GetParameterValue("p"), 2.0);
  EXPECT_EQ(read->ToJSONObject()->AsJSON(), text);
}

TEST(BasicPlanJsonTest, MissingDrawingKeysReadZeroNotTheSettings) {
  TFakeObjectCache cache;
  TScopedPlanDefaults defaults(clYellow, 60);
  auto plan = MakePlan("A");
  std::unique_ptr<TJSONObjectSOAdapter> json = TJSONObjectSOAdapter::Create();
  json->SetString("name", "Bare");
  json->SetString("graphicUri", "kuvofile:help/x.png");
  plan->ReadFromJSON(*json);
  EXPECT_EQ(plan->GetColor(), 0);
  EXPECT_EQ(plan->GetMaxPixel(), 0);
  EXPECT_EQ(plan->GetGraphicUri(), "<Kuvo-directory>\\help\\x.png");
}

// ---------------------------------------------------------------- the store

// One encrypted database for the suite (a keyed open is slow); each test
// starts with an empty plan table.
class BasicPlanStoreTest : public test::TempStoreSuite<> {
 protected:
  void SetUp() override {
    Exec("DELETE FROM xPlaene; DELETE FROM xObjRefs;");
    cache_ = std::make_unique<TFakeObjectCache>();
    cache_->next_id = 31;
  }
  void TearDown() override {
    EXPECT_FALSE(store_->InTransaction());
    cache_.reset();
  }

  static std::string Text(const std::string& sql) { return store_->GetConnection().ExecuteScalar(sql).AsString(); }

  static std::unique_ptr<TBasicPlan> Load(int32_t id) {
    auto plan = std::make_unique<TBasicPlan>();
    IDataSetPtr rows = store_->OpenTable(TKuvoDBTables::zdbtPlan, CreateEqualsConstraint(fid::xPlaene_xID, id));
    rows->Open();
    plan->ReadFromDataSet(*rows);
    rows->Close();
    store_->ReleaseDataSet(rows);
    return plan;
  }

  std::unique_ptr<TFakeObjectCache> cache_;
};

TEST_F(BasicPlanStoreTest, ThePlanColumnsAreWrittenAndReadBack) {
  auto plan = MakePlan("Assembly");
  plan->SetColor(0x102030);
  plan->SetMaxPixel(48);
  plan->SetGraphicUri("<DB-directory>\\pics\\site.png");
  plan->SetVisibleQuantityId(5);
  plan->SetVisibleQuantityUnitSymbol("kg");
  plan->SetDQIId(9);
  plan->SaveToDB(*store_);
  ASSERT_EQ(plan->GetId(), 31);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xPlaene"), 1);
  EXPECT_EQ(Scalar("SELECT xColor FROM xPlaene WHERE xID = 31"), 0x102030);
  EXPECT_EQ(Scalar("SELECT xMaxPixel FROM xPlaene WHERE xID = 31"), 48);
  EXPECT_EQ(Scalar("SELECT xVisibleQnt FROM xPlaene WHERE xID = 31"), 5);
  EXPECT_EQ(Scalar("SELECT xDQI_ID FROM xPlaene WHERE xID = 31"), 9);
  EXPECT_EQ(Text("SELECT xVisibleQntUnitSymbol FROM xPlaene WHERE xID = 31"), "kg");
  EXPECT_EQ(Text("SELECT xGrafik FROM xPlaene WHERE xID = 31"), "<DB-directory>\\pics\\site.png");

  std::unique_ptr<TBasicPlan> loaded = Load(31);
  EXPECT_EQ(loaded->GetName(), "Assembly");
  EXPECT_EQ(loaded->GetGuid(), plan->GetGuid());
  EXPECT_EQ(loaded->GetColor(), 0x102030);
  EXPECT_EQ(loaded->GetMaxPixel(), 48);
  EXPECT_EQ(loaded->GetGraphicUri(), "<DB-directory>\\pics\\site.png");
  EXPECT_EQ(loaded->GetVisibleQuantityId(), 5);
  EXPECT_EQ(loaded->GetVisibleQuantityUnitSymbol(), "kg");
  EXPECT_EQ(loaded->GetDQIId(), 9);

  // Saving again edits the same row.
  plan->SetMaxPixel(50);
  plan->SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xPlaene"), 1);
  EXPECT_EQ(Scalar("SELECT xMaxPixel FROM xPlaene WHERE xID = 31"), 50);
}

TEST_F(BasicPlanStoreTest, AStubWritesOnlyTheCommonColumns) {
  auto plan = MakePlan("Assembly");
  plan->SetColor(0x102030);
  plan->SetMaxPixel(48);
  plan->SetGraphicUri("a.png");
  plan->SetVisibleQuantityId(5);
  plan->SaveToDB(*store_);

  auto stub = MakePlan("Renamed");
  stub->SetId(plan->GetId());
  stub->SetGuid(plan->GetGuid());
  stub->SetStub(true);
  stub->SetColor(1);
  stub->SetMaxPixel(2);
  stub->SetVisibleQuantityId(3);
  stub->SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xPlaene"), 1);
  EXPECT_EQ(Text("SELECT xName FROM xPlaene WHERE xID = 31"), "Renamed");
  EXPECT_EQ(Scalar("SELECT xColor FROM xPlaene WHERE xID = 31"), 0x102030);
  EXPECT_EQ(Scalar("SELECT xMaxPixel FROM xPlaene WHERE xID = 31"), 48);
  EXPECT_EQ(Text("SELECT xGrafik FROM xPlaene WHERE xID = 31"), "a.png");
  EXPECT_EQ(Scalar("SELECT xVisibleQnt FROM xPlaene WHERE xID = 31"), 5);
}

}  // namespace
}  // namespace plan_base_test
}  // namespace kuvo
