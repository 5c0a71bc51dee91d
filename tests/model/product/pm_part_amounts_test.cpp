// How much of a flow or quantity a part holds for the whole product: pieces
// through the parents, the part-count quantity, a related flow converted
// into a quantity, materials summed below, unit mismatches, parts gone by
// a disassembly step.

#include "model/cache/cache_base.h"
#include "model/flows/quantity.h"
#include "model/product/product_fixture.h"

namespace kuvo::test {
namespace pm_part_amounts_test {
namespace {

class PartAmountsTest : public ProductCacheTest {
 protected:
  void SetUp() override {
    ProductCacheTest::SetUp();
    model_ = NewModel();
    root_ = model_->GetPartTree().GetRootPart(0);
    model_->UpdateDisassembly();
  }

  double Amount(TPMPart* part, IDataObject* target, bool& mismatch, int32_t step = 0, bool keep_self = false,
                bool per_piece = false) {
    TUnit* unit = nullptr;
    return part->GetObjectAmount(step, target, unit, mismatch, keep_self, nullptr, true, per_piece);
  }

  std::unique_ptr<TProductModel> model_;
  TPMPart* root_ = nullptr;
};

TEST_F(PartAmountsTest, CumulatedNumberFollowsParentsAndActiveAlternative) {
  TPMPart* frame = TPMPart::CreateNamed(model_->NextPartId(), root_, "Frame");
  frame->SetNumber(3);
  TPMPart* tube = TPMPart::CreateNamed(model_->NextPartId(), frame, "Tube");
  tube->SetNumber(2);
  EXPECT_DOUBLE_EQ(tube->GetCumulatedNumber(), 6.0);

  TPMPart* gears = TPMPart::CreateNamed(model_->NextPartId(), root_, "Gears");
  gears->SetAlternative(true);
  TPMPart* chain = TPMPart::CreateNamed(model_->NextPartId(), gears, "Chain gear");
  TPMPart* hub = TPMPart::CreateNamed(model_->NextPartId(), gears, "Hub gear");
  TPMPart* hub_bolt = TPMPart::CreateNamed(model_->NextPartId(), hub, "Bolt");
  gears->SetActiveAlternativeIndex(0);
  ASSERT_EQ(gears->GetActiveAlternative(), chain);
  EXPECT_DOUBLE_EQ(chain->GetCumulatedNumber(), 1.0);
  EXPECT_DOUBLE_EQ(hub->GetCumulatedNumber(), 0.0);
  EXPECT_DOUBLE_EQ(hub_bolt->GetCumulatedNumber(), 0.0);
}

TEST_F(PartAmountsTest, PiecesRelatedFlowAndMaterials) {
  TUnit* piece_unit = AddUnit(7, "Pieces", "pcs");
  TQuantity* pieces = AddQuantity(7, "Piece count", piece_unit, kBuiltInObjects[5].Guid);
  cache_.ResolveTimeUnits();
  ASSERT_EQ(PieceQuantity(), pieces);
  TKuvoType* physical = AddFolder(510000, "Physical", dynamic_cast<TKuvoType*>(cache_.GetTypeById(500000)));
  TUnit* m3 = AddUnit(8, "Volume", "m3");
  TQuantity* volume = AddQuantity(8, "Volume", m3, NewGuid(), 510000);
  // Not a ZSB quantity: measured through the related flow.
  volume->SetContinuous(false);
  Convert(steel_, volume, 0.5);

  TPMPart* wheel = TPMPart::CreateNamed(model_->NextPartId(), root_, "Wheel");
  wheel->SetNumber(4);
  bool mismatch = false;
  EXPECT_DOUBLE_EQ(Amount(wheel, pieces, mismatch), 4.0);
  EXPECT_DOUBLE_EQ(Amount(wheel, pieces, mismatch, 0, false, true), 1.0);

  // Number 2 enters both the related flow's amount and the cumulated number.
  TPMPart* rim = TPMPart::CreateNamed(model_->NextPartId(), root_, "Rim");
  rim->SetNumber(2);
  rim->SetRelatedFlow(steel_);
  EXPECT_DOUBLE_EQ(Amount(rim, volume, mismatch), 2.0);
  EXPECT_FALSE(mismatch);

  // Materials below count for the whole product.
  wheel->NewMaterial(steel_, 1.5);
  EXPECT_DOUBLE_EQ(Amount(root_, mass_, mismatch), 6.0);
  EXPECT_FALSE(mismatch);

  // A ZSB quantity (the default) sums the materials; a folder whose
  // quantities have different unit groups gives a mismatch.
  TFlow* gas = AddFlow(9, "Gas", volume);
  TUnit* mj = AddUnit(9, "Energy", "MJ");
  TQuantity* heat = AddQuantity(9, "Heat", mj, NewGuid(), 510000);
  Convert(steel_, heat, 20);
  Convert(gas, heat, 40);
  TPMPart* burner = TPMPart::CreateNamed(model_->NextPartId(), root_, "Burner");
  burner->NewMaterial(steel_, 1.0);
  burner->NewMaterial(gas, 1.0);
  EXPECT_DOUBLE_EQ(Amount(burner, heat, mismatch), 60.0);
  EXPECT_FALSE(mismatch);
  EXPECT_DOUBLE_EQ(Amount(burner, physical, mismatch), 0.0);
  EXPECT_TRUE(mismatch);
}

TEST_F(PartAmountsTest, PartGoneByTheStepCountsOnlyWhenKept) {
  TPMPart* frame = TPMPart::CreateNamed(model_->NextPartId(), root_, "Frame");
  frame->NewMaterial(steel_, 2.0);
  frame->SetDisassemblyIndex(2);
  struct TCase {
    int32_t step;
    bool keep_self;
    double amount;
  } cases[] = {{3, false, 0.0}, {3, true, 2.0}, {2, false, 0.0}, {1, false, 2.0}, {0, false, 2.0}};
  for (const TCase& c : cases) {
    bool mismatch = false;
    EXPECT_DOUBLE_EQ(Amount(frame, mass_, mismatch, c.step, c.keep_self), c.amount)
        << "step " << c.step << " keep " << c.keep_self;
  }
}

}  // namespace
}  // namespace pm_part_amounts_test
}  // namespace kuvo::test
