// The product model file (tests/data/model/product/README.md: parts with
// alternatives, materials with two-link chains, lubricants, a connection, a
// precedence and a lubricant mapping) saved through the object cache into a
// real store and filled back into an empty process-wide cache writes the
// saved model again (support/fill_round_trip.h).
#include <gtest/gtest.h>

#include "foundation/service_slot.h"
#include "model/cache/obj_cache.h"
#include "model/core/register_core_classes.h"
#include "model/flows/register_flow_classes.h"
#include "model/params/register_params_classes.h"
#include "model/processes/register_process_classes.h"
#include "model/product/product_model.h"
#include "model/product/register_product_classes.h"
#include "support/fill_round_trip.h"
#include "support/message_capture.h"

namespace kuvo {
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

  test::TScopedMessageLog log_;
};

TEST_F(ProductFillTest, AFilledCacheWritesBackTheSavedProductModel) {
  TObjCache filled;
  const TScopedService<IObjectCache> registered(ObjectCacheSlot(), &filled);
  filled.AttachDatabase(store_.get());
  filled.Fill(nullptr, false);
  auto* bike = dynamic_cast<TProductModel*>(filled.GetObjectById(5, Ord(TObjectType::ProductModel)));
  ASSERT_NE(bike, nullptr);
  EXPECT_EQ(bike->GetPartTree().GetNodeCount(), 5);
  ExpectSavedModel(filled);
}

}  // namespace
}  // namespace kuvo
