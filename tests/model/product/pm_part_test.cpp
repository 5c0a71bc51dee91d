// Product-model parts: copies drop temporary related flows, the export
// writes plan and process references as -1, alternatives read back their
// raw names, the image of a part follows its kind.
#include "model/product/pm_part.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/product/product_fixture.h"

namespace kuvo {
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

TEST_F(PartTest, ARelatedPlanOfAnotherClassIsRefused) {
  // A flow filed under the plans' kind must not pass for a plan.
  auto odd = std::make_unique<TFlow>();
  odd->SetId(60);
  odd->SetTypeId(200000);
  Insert(std::move(odd));
  EXPECT_THROW(TPMPart::FindPlan(60), EInvalidCast);
  EXPECT_EQ(TPMPart::FindPlan(20), use_phase_);
}

}  // namespace
}  // namespace kuvo
