// Product-model parts: copies drop temporary related flows, the export
// writes plan and process references as -1, alternatives read back their
// raw names, the image of a part follows its kind; lookups within a read
// answer as without one; a damaged item count reads what the stream holds.
#include "model/product/pm_part.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/cache/cache_base.h"
#include "model/plans/process_instance.h"
#include "model/product/pm_images.h"
#include "model/product/pm_lookup.h"
#include "model/product/product_fixture.h"

namespace kuvo {
namespace pm_part_test {
namespace {

using PartTest = test::ProductCacheTest;

TEST_F(PartTest, ACopyDropsARelatedFlowThatIsATemporaryCopy) {
  auto model = NewModel();
  TPMPart* part = model->GetPartTree().GetRootPart(0);
  TFlow temporary;
  temporary.SetId(1000000);
  part->SetRelatedFlow(&temporary);
  part->SetRelatedProcess(smelter_);
  part->NewMaterial(steel_, 2);
  TPMPart copy;
  copy.Assign(*part);
  EXPECT_EQ(copy.GetRelatedFlow(), nullptr);
  EXPECT_EQ(copy.GetRelatedProcess(), smelter_);
  ASSERT_EQ(copy.GetMaterialCount(), 1);
  EXPECT_EQ(copy.GetMaterial(0)->GetPart(), &copy);
  EXPECT_EQ(copy.GetPartID(), part->GetPartID());
  part->SetRelatedFlow(steel_);
  copy.Assign(*part);
  EXPECT_EQ(copy.GetRelatedFlow(), steel_);
  part->SetRelatedFlow(nullptr);
}

TEST_F(PartTest, TheExportWritesPlanProcessAndContextFlowAsNone) {
  auto model = NewModel();
  TPMPart* part = model->GetPartTree().GetRootPart(0);
  part->SetRelatedPlan(use_phase_);
  part->SetRelatedProcess(smelter_);
  part->SetRelatedFlow(steel_);
  part->SetContextFlow(oil_);
  auto first_line = [&] {
    return test::LinesOf(test::WriteWith([&](TKuvoFileStream& stream) { part->WriteToStream(stream); }))[0];
  };
  EXPECT_EQ(first_line(), "20,10,1,2,0,0,0");
  SetExportingProductModel(true);
  EXPECT_EQ(first_line(), "-1,-1,1,-1,0,0,0");
  SetExportingProductModel(false);
  part->SetRelatedFlow(nullptr);
}

// A part's chain stands for its related plan and process only when both are
// set; the process's dynamic-flow type may rule it out; each module once,
// the parts in tree order.
TEST_F(PartTest, RelatedModulesArePlanThenProcessOncePerModuleInTreeOrder) {
  auto model = BuildBike(5, false);
  TPMTree& tree = model->GetPartTree();
  smelter_->SetDynamicFlowType(3);
  transport_->SetDynamicFlowType(1);
  refinery_->SetDynamicFlowType(2);
  tree.FindPartById(1)->SetRelatedPlan(use_phase_);  // a plan without a process
  tree.FindPartById(2)->SetRelatedPlan(disassembly_);
  tree.FindPartById(2)->SetRelatedProcess(smelter_);
  tree.FindPartById(4)->SetRelatedPlan(use_phase_);
  tree.FindPartById(4)->SetRelatedProcess(transport_);
  tree.FindPartById(5)->SetRelatedPlan(disassembly_);
  tree.FindPartById(5)->SetRelatedProcess(refinery_);
  tree.FindPartById(3)->SetRelatedProcess(refinery_);  // a process without a plan

  struct TCase {
    uint8_t excluded;
    std::vector<TKuvoObject*> want;
  };
  const TCase cases[] = {
      {0b011, {disassembly_, smelter_, refinery_}},
      {0, {disassembly_, smelter_, use_phase_, transport_, refinery_}},
      {0xFF, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.excluded));
    std::vector<TKuvoObject*> list;
    tree.GetRootPart(0)->CollectRelatedModules(c.excluded, list);
    EXPECT_EQ(list, c.want);
  }
  // What the list holds already is not added again.
  std::vector<TKuvoObject*> list{refinery_};
  tree.GetRootPart(0)->CollectRelatedModules(0b011, list);
  EXPECT_EQ(list, (std::vector<TKuvoObject*>{refinery_, disassembly_, smelter_}));
}

TEST_F(PartTest, AnAlternativeReadsBackItsRawName) {
  auto model = NewModel();
  TPMPart* group = model->GetPartTree().GetRootPart(0);
  group->SetAlternative(true);
  TPMPart* alternative = TPMPart::CreateNamed(model->NextPartId(), group, "Hub gear");
  alternative->SetAlternativePrefix("Rohloff");
  EXPECT_EQ(alternative->GetSortKey(), "Rohloff: Hub gear");
  const std::string bytes = test::WriteWith([&](TKuvoFileStream& stream) { alternative->WriteToStream(stream); });
  TPMPart* read = TPMPart::CreateNamed(model->NextPartId(), group, "x");
  test::ReadWith(bytes, [&](TKuvoFileStream& stream) { read->ReadFromStream(stream); });
  EXPECT_EQ(read->GetSortKey(), "Rohloff: Hub gear");
  EXPECT_EQ(read->GetCaption(), "Hub gear");
  EXPECT_EQ(group->GetImageIndex(), 120);
  EXPECT_EQ(read->GetImageIndex(), 118);
  group->SetAlternative(false);
  EXPECT_EQ(group->GetImageIndex(), 119);
}

// One name answers the image of parts, materials and the data of tree nodes.
TEST_F(PartTest, ObjectImagesOfPartsMaterialsAndNodeData) {
  auto model = NewModel();
  TPMPart* part = model->GetPartTree().GetRootPart(0);
  EXPECT_EQ(GetObjectImageIndex(part), part->GetImageIndex());
  EXPECT_EQ(GetObjectImageIndex(static_cast<const TPMPart*>(nullptr)), -1);
  EXPECT_EQ(GetObjectImageIndex(static_cast<TPMMatLub*>(nullptr)), -1);

  dynamic_cast<TKuvoType*>(cache_.GetTypeById(300000))->SetSmallIcon(40);  // processes differ from flows
  ASSERT_NE(steel_->GetImageIndex(), smelter_->GetImageIndex());
  TPMMaterial* material = part->NewMaterial(steel_, 2);
  EXPECT_EQ(GetObjectImageIndex(material), steel_->GetImageIndex());  // no module: the flow's
  material->SetModule(smelter_);
  ASSERT_TRUE(material->HasModule());
  EXPECT_EQ(GetObjectImageIndex(material), smelter_->GetImageIndex());
  material->SetModule(nullptr);
  material->SetFlow(nullptr);
  EXPECT_EQ(GetObjectImageIndex(material), -1);

  // A tree node shows the image of its data, whatever kind that is.
  TKuvoTreeNode node;
  EXPECT_EQ(node.GetImageIndex(), -1);
  node.SetData(smelter_);
  EXPECT_EQ(node.GetImageIndex(), smelter_->GetImageIndex());
  TProcessInstance product(nullptr);
  product.SetEndOfLifeType(kEndOfLifeProduct);
  node.SetData(&product);
  EXPECT_EQ(node.GetImageIndex(), 115);
  node.SetData(nullptr);
}

TEST_F(PartTest, AnItemCountBeyondTheEndOfTheStreamReadsWhatIsThere) {
  // A damaged count must neither make empty items by the billion nor hang.
  const std::string bytes = test::WriteWith([](TKuvoFileStream& stream) {
    stream.WriteLine("-1,-1,-1,-1,0,0,0");
    stream.WriteLine("Wheel,,,,2,0,-1,,,,");
    stream.WriteLine("2000000000");
    stream.WriteLine("1,0,0.5,0,");
  });
  TPMPart part;
  test::ReadWith(bytes, [&](TKuvoFileStream& stream) { part.ReadFromStream(stream); });
  EXPECT_EQ(part.GetSortKey(), "Wheel");
  EXPECT_DOUBLE_EQ(part.GetNumber(), 2.0);
  ASSERT_EQ(part.GetMaterialCount(), 1);
  EXPECT_EQ(part.GetMaterial(0)->GetFlow(), steel_);
  EXPECT_DOUBLE_EQ(part.GetMaterial(0)->GetAmount(), 0.5);
  EXPECT_EQ(part.GetLubricantCount(), 0);
}

TEST_F(PartTest, ARelatedPlanOfAnotherClassIsRefused) {
  // A flow filed under the plans' kind must not pass for a plan.
  auto odd = std::make_unique<TFlow>();
  odd->SetId(60);
  odd->SetTypeId(200000);
  Insert(std::move(odd));
  EXPECT_THROW(TPMPart::FindPlan(60), EInvalidCast);
  EXPECT_EQ(TPMPart::FindPlan(20), use_phase_);
}

TEST_F(PartTest, LookupsWithinAReadAnswerAsWithoutAndForgetAfterIt) {
  auto odd = std::make_unique<TFlow>();
  odd->SetId(60);
  odd->SetTypeId(200000);
  Insert(std::move(odd));
  {
    const TPMLookupScope read;
    const TPMLookupScope nested;
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(TPMPart::FindPlan(20), use_phase_);
      EXPECT_EQ(TPMPart::FindFlow(steel_->GetId()), steel_);
      // The same id as another class is a lookup of its own.
      EXPECT_EQ(LookUpCached<TKuvoObject>(steel_->GetId(), 400000), steel_);
      EXPECT_EQ(TPMPart::FindProcess(smelter_->GetId()), smelter_);
      EXPECT_THROW(TPMPart::FindPlan(60), EInvalidCast);
      EXPECT_EQ(TPMPart::FindFlow(77), nullptr);
      EXPECT_EQ(TPMPart::FindFlow(0), nullptr);
    }
  }
  // What a read found missing is found once it exists.
  TFlow* late = AddFlow(77, "Late", nullptr);
  EXPECT_EQ(TPMPart::FindFlow(77), late);
}

TEST_F(PartTest, AmountsAddUpMaterialsOverPiecesActiveAlternativesAndDisassemblySteps) {
  auto model = BuildBike();
  TPMTree& tree = model->GetPartTree();
  TPMPart* bike = tree.FindPartById(1);
  TPMPart* frame = tree.FindPartById(2);
  TPMPart* chain_gear = tree.FindPartById(4);
  TPMPart* hub_gear = tree.FindPartById(5);
  frame->SetNumber(2);
  chain_gear->NewMaterial(aluminium_, 1.0);
  hub_gear->NewMaterial(aluminium_, 3.0);
  ASSERT_EQ(tree.FindPartById(3)->GetActiveAlternative(), chain_gear);
  EXPECT_DOUBLE_EQ(hub_gear->GetCumulatedNumber(), 0.0);

  const auto amount = [](TPMPart* part, IDataObject* target, int32_t step = 0, bool keep_self = false,
                         bool per_piece = false) {
    TUnit* unit = nullptr;
    bool mismatch = false;
    const double result = part->GetObjectAmount(step, target, unit, mismatch, keep_self, nullptr, true, per_piece);
    return mismatch ? -1.0 : result;
  };
  // Two frames of 2.5 kg steel and the active gear's 1 kg; the lubricant does not count.
  EXPECT_DOUBLE_EQ(amount(bike, mass_), 6.0);
  EXPECT_DOUBLE_EQ(amount(frame, mass_), 5.0);
  EXPECT_DOUBLE_EQ(amount(frame, mass_, 0, false, true), 2.5);
  EXPECT_DOUBLE_EQ(amount(hub_gear, mass_), 0.0);
  // The frame leaves the product at step 1 (numbers set by hand: the
  // derived disassembly counts as current, so reading does not renumber).
  model->SetDisassemblyState(2);
  frame->SetDisassemblyIndex(1);
  EXPECT_DOUBLE_EQ(amount(bike, mass_, 1), 1.0);
  EXPECT_DOUBLE_EQ(amount(frame, mass_, 1, true), 5.0);
  // Keeping a part keeps its children too, unless it left before the step itself.
  EXPECT_DOUBLE_EQ(amount(bike, mass_, 2, true), 6.0);
  bike->SetDisassemblyIndex(1);
  EXPECT_DOUBLE_EQ(amount(bike, mass_, 2, true), 1.0);
  bike->SetDisassemblyIndex(0);

  // Pieces: four chain gears in one bike; per piece one.
  TUnit* pcs = AddUnit(5, "Pieces", "pcs");
  // Not the cache's built-in quantity: no piece case.
  AddQuantity(6, "Count", pcs);
  cache_.ResolveTimeUnits();
  EXPECT_EQ(PieceQuantity(), nullptr);
  // The cache knows the part-count quantity by its built-in GUID.
  TQuantity* pieces = AddQuantity(5, "Pieces", pcs, kBuiltInObjects[5].Guid);
  cache_.ResolveTimeUnits();
  ASSERT_EQ(PieceQuantity(), pieces);
  chain_gear->SetNumber(4);
  EXPECT_DOUBLE_EQ(amount(chain_gear, pieces), 4.0);
  EXPECT_DOUBLE_EQ(amount(chain_gear, pieces, 0, false, true), 1.0);
  // A folder holding the mass and the pieces mixes unit groups.
  EXPECT_EQ(amount(bike, cache_.GetTypeById(500000)), -1.0);
}

}  // namespace
}  // namespace pm_part_test
}  // namespace kuvo
