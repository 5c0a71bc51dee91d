// The product model file (tests/data/model/product/README.md: parts with
// alternatives, materials with two-link chains, lubricants, a connection, a
// precedence and a lubricant mapping) saved through the object cache into a
// real store and filled back into an empty process-wide cache writes the
// saved model again (support/fill_round_trip.h). A database upgraded across
// the one-root-part version trims every tree to its first root part during
// the fill and saves it.
#include <gtest/gtest.h>

#include "foundation/service_slot.h"
#include "model/cache/cache_fill.h"
#include "model/cache/obj_cache.h"
#include "model/core/register_core_classes.h"
#include "model/flows/register_flow_classes.h"
#include "model/params/register_params_classes.h"
#include "model/processes/register_process_classes.h"
#include "model/product/product_fill_loaders.h"
#include "model/product/product_model.h"
#include "model/product/register_product_classes.h"
#include "support/fill_round_trip.h"
#include "support/message_capture.h"

namespace kuvo {
namespace product_fill_test {
namespace {

class ProductFillTest : public test::FillRoundTripTest {
 protected:
  void SetUp() override {
    test::FillRoundTripTest::SetUp();
    RegisterCoreClasses();
    RegisterParamsClasses();
    RegisterFlowClasses();
    RegisterProcessClasses();
    RegisterProductClasses();
    Save("model/product/bike.zrm");
  }

  // A second root part "Spare" joined to the frame (part 2) by a connection
  // of its own; saved with the bike.
  void BeforeSave(TObjCache& source) override {
    auto* bike = dynamic_cast<TProductModel*>(source.GetObjectById(5, Ord(TObjectType::ProductModel)));
    ASSERT_NE(bike, nullptr);
    TPMTree& tree = bike->GetPartTree();
    TPMPart* spare = tree.NewRootPart("Spare");
    TPMConnection* bolt = tree.NewConnection(bike->NextPartId());
    bolt->SetName("Bolt");
    bolt->AddPart(tree.FindPartById(2));
    bolt->AddPart(spare);
  }

  // A cache filled from the store.
  std::unique_ptr<TObjCache> Filled() {
    auto filled = std::make_unique<TObjCache>();
    const TScopedService<IObjectCache> registered(ObjectCacheSlot(), filled.get());
    filled->AttachDatabase(store_.get());
    filled->Fill(nullptr, false);
    return filled;
  }

  test::TScopedMessageLog log_;
};

TEST_F(ProductFillTest, AFilledCacheWritesBackTheSavedProductModel) {
  TObjCache filled;
  const TScopedService<IObjectCache> registered(ObjectCacheSlot(), &filled);
  filled.AttachDatabase(store_.get());
  filled.Fill(nullptr, false);
  auto* bike = dynamic_cast<TProductModel*>(filled.GetObjectById(5, Ord(TObjectType::ProductModel)));
  ASSERT_NE(bike, nullptr);
  EXPECT_EQ(bike->GetPartTree().GetNodeCount(), 6);
  ExpectSavedModel(filled);
}

TEST_F(ProductFillTest, AnUpgradeAcrossTheOneRootVersionKeepsTheFirstRootPartAndSaves) {
  std::unique_ptr<TObjCache> filled = Filled();
  const TScopedService<IObjectCache> registered(ObjectCacheSlot(), filled.get());
  auto* bike = dynamic_cast<TProductModel*>(filled->GetObjectById(5, Ord(TObjectType::ProductModel)));
  ASSERT_NE(bike, nullptr);
  ASSERT_GE(store_->GetVersion(), kProductTreeVersion);
  // Not crossed: the database was at the version already, or is still below it.
  UpgradeProductModelTrees(TFillContext{*filled, *store_, kProductTreeVersion});
  EXPECT_EQ(bike->GetPartTree().GetRootPartCount(), 2);
  const int32_t version = store_->GetVersion();
  store_->SetVersion(kProductTreeVersion - 1);
  UpgradeProductModelTrees(TFillContext{*filled, *store_, kProductTreeVersion - 2});
  store_->SetVersion(version);
  EXPECT_EQ(bike->GetPartTree().GetRootPartCount(), 2);

  const int32_t relations = bike->GetPartTree().GetRelationCount();
  UpgradeProductModelTrees(TFillContext{*filled, *store_, kProductTreeVersion - 1});
  // The spare part went with its connection; the bike's own parts and relations stay.
  EXPECT_EQ(bike->GetPartTree().GetNodeCount(), 5);
  EXPECT_EQ(bike->GetPartTree().GetRelationCount(), relations - 1);
  EXPECT_EQ(bike->GetPartTree().FindRelation(bike->GetPartTree().FindPartById(2), 2)->GetName(nullptr), "Screws");

  // Saved: a new fill reads the trimmed model.
  std::unique_ptr<TObjCache> again = Filled();
  auto* stored = dynamic_cast<TProductModel*>(again->GetObjectById(5, Ord(TObjectType::ProductModel)));
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->GetPartTree().GetRootPartCount(), 1);
  EXPECT_EQ(stored->GetPartTree().GetNodeCount(), 5);
  EXPECT_EQ(stored->GetPartTree().GetRelationCount(), relations - 1);
}

}  // namespace
}  // namespace product_fill_test
}  // namespace kuvo
