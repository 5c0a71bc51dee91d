// The product model in the real encrypted store: its row and the rows of
// its parts, relations, relation parts and lubricant maps; saved, loaded
// back and compared; a deleted connection takes only its own rows.
#include "model/product/pm_savers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/core/change_report.h"
#include "model/product/product_fixture.h"
#include "model/product/product_model.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "support/temp_store.h"

namespace kuvo {
namespace pm_savers_test {
namespace {

class ProductStoreTest : public test::TempStoreSuite<test::ProductCacheTest> {
 protected:
  void SetUp() override {
    ProductCacheTest::SetUp();
    for (const char* table : {"xProdmod", "xPMPart", "xPMRelation", "xPMRelPart", "xPMLubMap"})
      Exec(std::string("DELETE FROM ") + table);
  }

  int32_t Count(const std::string& table, const std::string& where = "") {
    return Scalar("SELECT COUNT(*) FROM " + table + " WHERE xPM_ID = 5" + (where.empty() ? "" : " AND " + where));
  }

  // The model of id 5 as a fresh object reads it from the store.
  std::unique_ptr<TProductModel> Load() {
    auto model = std::make_unique<TProductModel>();
    IDataSetPtr row = store_->OpenTable(TKuvoDBTables::zdbtProductModel, CreateEqualsConstraint(fid::xProdmod_xID, 5));
    WithStoreDataSet(*store_, row, [&](IDataSet& rows) { model->ReadFromDataSet(rows); });
    LoadProductModelDetails(*model, *store_);
    return model;
  }
};

TEST_F(ProductStoreTest, SavedAndLoadedBackTheModelComparesWithoutChange) {
  auto model = BuildBike();
  model->SaveToDB(*store_);
  EXPECT_EQ(Count("xPMPart"), 5);
  EXPECT_EQ(Scalar("SELECT xParentNo FROM xPMPart WHERE xLfdNr = 1"), -1);
  EXPECT_EQ(Count("xPMPart", "xParentNo = 1"), 2);
  EXPECT_EQ(Scalar("SELECT xPl_ID FROM xPMPart WHERE xLfdNr = 3"), -99);
  EXPECT_EQ(Count("xPMRelation"), 2);
  // The precedence stores its source part negated.
  EXPECT_EQ(Count("xPMRelPart", "xRelNr = 7 AND xPartNr = -3"), 1);
  EXPECT_EQ(Count("xPMRelPart", "xRelNr = 7 AND xPartNr = 2"), 1);
  EXPECT_EQ(Count("xPMLubMap"), 1);
  EXPECT_EQ(Scalar("SELECT xNextSubpartID FROM xProdmod WHERE xID = 5"), 8);

  auto loaded = Load();
  EXPECT_EQ(loaded->GetPartTree().GetNodeCount(), 5);
  ASSERT_EQ(loaded->GetPartTree().GetRelationCount(), 2);
  const TPMRelation* precedence = loaded->GetPartTree().GetRelation(1);
  EXPECT_EQ(precedence->GetPart(0)->GetPartID(), 3);
  EXPECT_EQ(loaded->GetUsePhasePlan(), use_phase_);
  EXPECT_EQ(loaded->GetLubricantMappings().GetCount(), 1);
  EXPECT_EQ(loaded->NextPartId(), 8);
  TKuvoChangeReport report;
  model->CompareTo(*loaded, report);
  EXPECT_FALSE(report.HasChanges()) << report.GetDetails().Count();
}

TEST_F(ProductStoreTest, DeletingOneConnectionChangesOnlyItsRows) {
  auto model = BuildBike();
  model->SaveToDB(*store_);
  const int32_t precedence_rows = Count("xPMRelPart", "xRelNr = 7");
  model->GetPartTree().FreeRelation(model->GetPartTree().GetRelation(0));
  model->SaveToDB(*store_);
  EXPECT_EQ(Count("xPMRelation"), 1);
  EXPECT_EQ(Count("xPMRelation", "xLfdNr = 6"), 0);
  EXPECT_EQ(Count("xPMRelPart", "xRelNr = 6"), 0);
  EXPECT_EQ(Count("xPMRelPart", "xRelNr = 7"), precedence_rows);
  EXPECT_EQ(Count("xPMPart"), 5);
  EXPECT_EQ(Count("xPMLubMap"), 1);
}

TEST_F(ProductStoreTest, MappingsWithoutLinkAreNotStoredAndLocationsDifferingInCaseAreTwoKeys) {
  auto model = BuildBike();
  model->GetLubricantMappings().SetMapping(aluminium_, "AT", nullptr);
  model->SaveToDB(*store_);
  EXPECT_EQ(Count("xPMLubMap"), 1);
  // A stored spelling of another case is a key of its own: the model's
  // mapping ("DE") is rewritten, the other row ("de") goes.
  Exec("INSERT INTO xPMLubMap (xPM_ID, xF_ID, xLocation, xModLink) VALUES (5, 2, 'de', '12,3,0,0,0,,,,,')");
  model->SaveToDB(*store_);
  EXPECT_EQ(Count("xPMLubMap"), 1);
  EXPECT_EQ(Count("xPMLubMap", "xLocation = 'DE'"), 1);
}

TEST_F(ProductStoreTest, ATemporaryRelatedFlowIsStoredAsNone) {
  auto model = BuildBike();
  auto temporary = std::make_unique<TFlow>();
  temporary->SetId(1000001);
  model->GetPartTree().FindPartById(2)->SetRelatedFlow(temporary.get());
  model->SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT xF_ID FROM xPMPart WHERE xPM_ID = 5 AND xLfdNr = 2"), -1);
  model->GetPartTree().FindPartById(2)->SetRelatedFlow(nullptr);
}

TEST_F(ProductStoreTest, DeleteFromDBRemovesTheModelWithItsDetails) {
  auto model = BuildBike();
  model->SaveToDB(*store_);
  EXPECT_TRUE(model->DeleteFromDB(*store_));
  for (const char* table : {"xPMPart", "xPMRelation", "xPMRelPart", "xPMLubMap"}) EXPECT_EQ(Count(table), 0) << table;
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xProdmod WHERE xID = 5"), 0);
}

}  // namespace
}  // namespace pm_savers_test
}  // namespace kuvo
