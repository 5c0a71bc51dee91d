// A hand-written model file holding a product model (tests/data/model/
// product/README.md) loads through the object cache with the registered
// model classes: parts, alternatives, materials with two-link chains,
// lubricants, a connection, a precedence and a lubricant mapping refer to
// the cached flows and processes; the file is written back line for line.
#include <gtest/gtest.h>

#include "foundation/service_slot.h"
#include "model/cache/object_cache.h"
#include "model/core/model_factory.h"
#include "model/core/register_core_classes.h"
#include "model/flows/flow.h"
#include "model/flows/register_flow_classes.h"
#include "model/params/register_params_classes.h"
#include "model/processes/process.h"
#include "model/processes/register_process_classes.h"
#include "model/product/product_model.h"
#include "model/product/register_product_classes.h"
#include "support/model_file.h"

namespace kuvo {
namespace product_model_file_test {
namespace {

constexpr const char* kModelFile = "model/product/bike.zrm";

class ProductModelFileTest : public test::ModelFileTest {
 protected:
  void SetUp() override {
    ModelFileTest::SetUp();
    RegisterCoreClasses();
    RegisterParamsClasses();
    RegisterFlowClasses();
    RegisterProcessClasses();
    RegisterProductClasses();
    reader_.Load(cache_, kModelFile);
    model_ = dynamic_cast<TProductModel*>(cache_.GetObjectById(5, Ord(TObjectType::ProductModel)));
  }

  TObjectCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
  TProductModel* model_ = nullptr;
};

TEST_F(ProductModelFileTest, TheModelLoadsWithItsPartsRelationsItemsAndMappings) {
  ASSERT_NE(model_, nullptr);
  const TPMTree& tree = model_->GetPartTree();
  ASSERT_EQ(tree.GetNodeCount(), 5);
  const TPMPart* bike = tree.GetRootPart(0);
  EXPECT_EQ(bike->GetCaption(), "Bike");
  EXPECT_EQ(bike->GetOwnNation(), "DE");
  const TPMPart* frame = tree.FindPartById(2);
  const TPMPart* gears = tree.FindPartById(3);
  ASSERT_TRUE(frame != nullptr && gears != nullptr);
  EXPECT_EQ(frame->GetParentPart(), bike);
  EXPECT_EQ(frame->GetNation(), "DE");
  EXPECT_EQ(frame->GetDismantlingGroups(), "Metals\r\nFrame parts");
  EXPECT_TRUE(gears->IsAlternative());
  EXPECT_EQ(gears->GetCategories().GetGroup(4), "Drive");
  EXPECT_EQ(static_cast<TPMPart*>(gears->GetChild(1))->GetCaption(), "Hub gear");
  // Preferences name A2 first: the hub gear is active.
  EXPECT_EQ(gears->GetActiveAlternative(), gears->GetChild(1));

  auto* steel = dynamic_cast<TFlow*>(cache_.GetObjectById(1, 400000));
  auto* oil = dynamic_cast<TFlow*>(cache_.GetObjectById(2, 400000));
  ASSERT_EQ(frame->GetMaterialCount(), 1);
  const TPMMaterial* material = frame->GetMaterial(0);
  EXPECT_EQ(material->GetFlow(), steel);
  EXPECT_DOUBLE_EQ(material->GetAmount(), 2.5);
  ASSERT_EQ(material->GetModuleChain().GetLinkCount(), 2);
  EXPECT_EQ(material->GetModuleChain().GetLink(0)->GetModule(), cache_.GetObjectById(10, 300000));
  EXPECT_EQ(material->GetModuleChain().GetLink(1)->GetFlow(kLinkInput), steel);
  ASSERT_EQ(gears->GetLubricantCount(), 1);
  EXPECT_EQ(gears->GetLubricant(0)->GetFlow(), oil);
  // The lubricant has no link of its own: the mapping for "DE" supplies it.
  const TPMModuleLink* supply = gears->GetLubricant(0)->GetEffectiveLink();
  ASSERT_NE(supply, nullptr);
  EXPECT_EQ(supply->GetModule(), cache_.GetObjectById(12, 300000));

  ASSERT_EQ(tree.GetRelationCount(), 2);
  const auto* screws = dynamic_cast<const TPMConnection*>(tree.GetRelation(0));
  ASSERT_NE(screws, nullptr);
  EXPECT_EQ(screws->GetName(), "Screws");
  EXPECT_EQ(screws->GetPart(0), frame);
  EXPECT_DOUBLE_EQ(screws->GetCost(), 3.75);
  const TPMRelation* precedence = tree.GetRelation(1);
  EXPECT_EQ(precedence->GetRelationType(), kRelationTypePrecedence);
  EXPECT_EQ(precedence->GetPart(0), gears);
  EXPECT_EQ(precedence->GetName(gears), "Frame");
  EXPECT_EQ(model_->GetIsoInfo().Text1, "ISO text");
  EXPECT_EQ(model_->GetPreferences(), (std::vector<std::string>{"A2", "A1"}));
  EXPECT_EQ(model_->GetCategories(), (std::vector<std::string>{"Frame parts", "Metals"}));
}

TEST_F(ProductModelFileTest, TheFileIsWrittenBackLineForLine) {
  ASSERT_NE(model_, nullptr);
  test::ExpectWrittenBackAs(cache_, kModelFile);
}

}  // namespace
}  // namespace product_model_file_test
}  // namespace kuvo
