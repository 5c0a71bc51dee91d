// A product model rebuilt from the history of the real encrypted store with
// its parts, relations and lubricant mappings: saved, changed twice and
// deleted, each a transaction of its own; the copy after each transaction
// writes the same model lines as the model did then, directly and through
// the history cache by id and GUID.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "groupware/model_historians.h"
#include "groupware/type_historian.h"
#include "model/product/product_fixture.h"
#include "support/temp_store.h"

namespace kuvo::test {
namespace product_historian_test {
namespace {

class ProductHistorianTest : public TempStoreSuite<ProductCacheTest> {
 protected:
  static void SetUpTestSuite() {
    TempStoreSuite<ProductCacheTest>::SetUpTestSuite();
    store_->CreateHistoryTriggers();
  }
  void SetUp() override {
    ProductCacheTest::SetUp();
    for (const char* table : {"xProdmod", "xPMPart", "xPMRelation", "xPMRelPart", "xPMLubMap"})
      Exec(std::string("DELETE FROM ") + table + "; DELETE FROM " + table + "_history;");
  }

  static int32_t LastTransaction() { return Scalar("SELECT MAX(transaction_id) FROM xTransaction"); }

  // The counts of the model's parts, relations and lubricant mappings.
  static std::vector<int32_t> Sizes(const TKuvoObject& object) {
    auto& model = const_cast<TProductModel&>(dynamic_cast<const TProductModel&>(object));
    return {model.GetPartTree().GetNodeCount(), model.GetPartTree().GetRelationCount(),
            model.GetLubricantMappings().GetCount()};
  }
};

TEST_F(ProductHistorianTest, AProductModelIsRebuiltWithItsPartsAfterEachTransaction) {
  std::unique_ptr<TProductModel> model = BuildBike();
  model->SaveToDB(*store_);
  const int32_t created = LastTransaction();
  std::unique_ptr<TKuvoObject> as_created = model->Clone();

  model->SetName("Bike, changed");
  model->GetPartTree().FreeRelation(model->GetPartTree().GetRelation(0));
  model->SaveToDB(*store_);
  const int32_t changed = LastTransaction();
  std::unique_ptr<TKuvoObject> as_changed = model->Clone();

  model->GetLubricantMappings().Clear();
  model->SaveToDB(*store_);
  const int32_t changed_again = LastTransaction();
  std::unique_ptr<TKuvoObject> as_changed_again = model->Clone();
  ASSERT_NE(Sizes(*as_created), Sizes(*as_changed));
  ASSERT_NE(Sizes(*as_changed), Sizes(*as_changed_again));

  ASSERT_TRUE(model->DeleteFromDB(*store_));
  const int32_t deleted = LastTransaction();
  ASSERT_LT(created, changed);
  ASSERT_LT(changed, changed_again);
  ASSERT_LT(changed_again, deleted);

  struct TExpected {
    int32_t transaction;
    const TKuvoObject* equal_to;
    TObjectState state;
  };
  const std::vector<TExpected> cases = {
      {-1, as_created.get(), TObjectState::os_NotYetExistant},
      {created, as_created.get(), TObjectState::os_Added},
      {changed, as_changed.get(), TObjectState::os_Added},
      {changed_again, as_changed_again.get(), TObjectState::os_Added},
      {deleted, as_changed_again.get(), TObjectState::os_Deleted},
  };
  TProductModelHistorian historian(nullptr, &cache_, &cache_, store_);
  const int32_t changes_before = Scalar("SELECT total_changes()");
  for (const TExpected& want : cases) {
    SCOPED_TRACE("after transaction " + std::to_string(want.transaction));
    std::unique_ptr<TKuvoObject> copy = historian.CreateInStateAfterTransactionNr(*model, want.transaction, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetState(), want.state);
    EXPECT_EQ(copy->GetName(), want.equal_to->GetName());
    EXPECT_EQ(Sizes(*copy), Sizes(*want.equal_to));
    auto& copied = dynamic_cast<TProductModel&>(*copy);
    auto& then = const_cast<TProductModel&>(dynamic_cast<const TProductModel&>(*want.equal_to));
    EXPECT_EQ(WrittenLines(copied), WrittenLines(then));
  }

  // The deleted model through the history cache, by id and by GUID.
  RegisterGroupwareHistorians();
  THistoryCache history(cache_);
  history.SetDatabaseInfo(store_);
  std::unique_ptr<TKuvoObject> by_id = history.CreateHistoricObject(5, Ord(TObjectType::ProductModel), changed);
  ASSERT_NE(by_id, nullptr);
  EXPECT_EQ(WrittenLines(dynamic_cast<TProductModel&>(*by_id)),
            WrittenLines(dynamic_cast<TProductModel&>(*as_changed)));
  TKuvoObject* by_guid = history.GetHistoricObjectByGUID(model->GetGuid(), TObjectType::ProductModel, created);
  ASSERT_NE(by_guid, nullptr);
  EXPECT_EQ(WrittenLines(dynamic_cast<TProductModel&>(*by_guid)),
            WrittenLines(dynamic_cast<TProductModel&>(*as_created)));
  HistorianFactorySlot().Register(nullptr);
  EXPECT_EQ(Scalar("SELECT total_changes()"), changes_before) << "rebuilding writes nothing";
}

}  // namespace
}  // namespace product_historian_test
}  // namespace kuvo::test
