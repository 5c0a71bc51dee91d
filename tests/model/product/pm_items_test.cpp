// Materials, lubricants and lubricant mappings: the item text line, the
// most specific mapping, case-insensitive locations in memory, mappings
// whose flow is unknown, and the comparison of mapping lists.
#include "model/product/pm_items.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/core/change_report.h"
#include "model/product/product_fixture.h"
#include "support/message_capture.h"

namespace kuvo {
namespace pm_items_test {
namespace {

using ItemsTest = test::ProductCacheTest;

TEST_F(ItemsTest, AnItemLineHoldsFlowFlagsAmountAndTheChain) {
  auto model = NewModel();
  TPMPart* part = model->GetPartTree().GetRootPart(0);
  TPMMaterial* material = part->NewMaterial(steel_, 1.5);
  EXPECT_EQ(material->WriteToText(), "1,0,1.5,0,");
  TPMMaterial* read = part->NewMaterial(nullptr, 0);
  read->ReadFromText("1,0,1.5,0,");
  EXPECT_EQ(read->GetFlow(), steel_);
  EXPECT_DOUBLE_EQ(read->GetAmount(), 1.5);
  EXPECT_EQ(read->GetModuleChain().GetLinkCount(), 0);
  // A quoted amount with a decimal comma reads the same.
  read->ReadFromText("1,2,\"1,5\",0,");
  EXPECT_DOUBLE_EQ(read->GetAmount(), 1.5);
  EXPECT_TRUE(read->IsMarked());
  // The part's text: a count line, then one line per material.
  EXPECT_EQ(part->GetMaterialsText(), "2\r\n1,0,1.5,0,\r\n1,2,1.5,0,");
}

TEST_F(ItemsTest, FindLinkTakesTheSiteBeforeTheNationBeforeAnyLocation) {
  TPMLubricantMappings mappings(nullptr);
  TProcess* site = AddProcess(40, "Site oil", {{oil_, 1}});
  TProcess* nation = AddProcess(41, "Nation oil", {{oil_, 1}});
  mappings.SetMapping(oil_, "", std::make_unique<TPMModuleLink>(refinery_));
  mappings.SetMapping(oil_, "DE", std::make_unique<TPMModuleLink>(nation));
  mappings.SetMapping(oil_, "Bremen", std::make_unique<TPMModuleLink>(site));
  EXPECT_EQ(mappings.FindLink(oil_, "DE", "Bremen")->GetModule(), site);
  EXPECT_EQ(mappings.FindLink(oil_, "de", "Hamburg")->GetModule(), nation);
  EXPECT_EQ(mappings.FindLink(oil_, "AT", "")->GetModule(), refinery_);
  // A site mapping without link is passed over for the nation's.
  mappings.SetMapping(oil_, "bremen", nullptr);
  EXPECT_EQ(mappings.GetCount(), 3);
  EXPECT_EQ(mappings.FindLink(oil_, "DE", "Bremen")->GetModule(), nation);
  EXPECT_EQ(mappings.FindLink(steel_, "DE", "Bremen"), nullptr);
}

TEST_F(ItemsTest, AMappingWhoseFlowIsUnknownIsDroppedWithALogLine) {
  test::TScopedMessageLog log;
  const std::string bytes = test::WriteWith([](TKuvoFileStream& stream) {
    stream.WriteLine("2");
    stream.WriteLine("DE,2,12,3,0,0,0,,,,,");
    stream.WriteLine("AT,77,12,3,0,0,0,,,,,");
  });
  TPMLubricantMappings mappings(nullptr);
  test::ReadWith(bytes, [&](TKuvoFileStream& stream) { mappings.ReadFromStream(stream); });
  ASSERT_EQ(mappings.GetCount(), 1);
  EXPECT_EQ(mappings.GetMapping(0)->GetLocation(), "DE");
  EXPECT_EQ(mappings.GetMapping(0)->GetModuleLink()->GetModule(), refinery_);
  EXPECT_NE(log.Text().find("Lubricant mapping \"AT\" is dropped: flow 77 is unknown"), std::string::npos);
}

TEST_F(ItemsTest, MappingListsInAnotherOrderCompareAsDifferent) {
  TPMLubricantMappings a(nullptr);
  TPMLubricantMappings b(nullptr);
  a.SetMapping(oil_, "DE", std::make_unique<TPMModuleLink>(refinery_));
  a.SetMapping(oil_, "AT", std::make_unique<TPMModuleLink>(refinery_));
  b.Assign(a);
  TKuvoChangeReport same;
  a.CompareTo(b, same);
  EXPECT_FALSE(same.HasChanges());
  TPMLubricantMappings c(nullptr);
  c.SetMapping(oil_, "AT", std::make_unique<TPMModuleLink>(refinery_));
  c.SetMapping(oil_, "de", std::make_unique<TPMModuleLink>(refinery_));
  TKuvoChangeReport report;
  a.CompareTo(c, report);
  EXPECT_TRUE(report.FDataChanged);
  // Only the location's case differs: no change.
  TPMLubricantMappings d(nullptr);
  d.SetMapping(oil_, "de", std::make_unique<TPMModuleLink>(refinery_));
  d.SetMapping(oil_, "at", std::make_unique<TPMModuleLink>(refinery_));
  TKuvoChangeReport case_only;
  a.CompareTo(d, case_only);
  EXPECT_FALSE(case_only.FDataChanged);
}

TEST_F(ItemsTest, AnItemsAmountOfAMeasureFollowsItsConversionsAndUnitGroups) {
  // Volume (m3) and heat (MJ) in one folder below the quantities; steel
  // converts into both.
  TKuvoType* physical = AddFolder(510000, "Physical", dynamic_cast<TKuvoType*>(cache_.GetTypeById(500000)));
  TUnit* m3 = AddUnit(2, "Volume", "m3");
  TUnit* mj = AddUnit(3, "Energy", "MJ");
  TQuantity* volume = AddQuantity(2, "Volume", m3, NewGuid(), 510000);
  TQuantity* heat = AddQuantity(3, "Heat", mj, NewGuid(), 510000);
  Convert(steel_, volume, 0.000127);
  Convert(steel_, heat, 20);

  auto model = NewModel();
  TPMPart* part = model->GetPartTree().GetRootPart(0);
  TPMMaterial* plain = part->NewMaterial(steel_, 2.5);
  TPMMaterial* made = part->NewMaterial(steel_, 2.5);
  made->GetModuleChain().AddLink(std::make_unique<TPMModuleLink>(smelter_))->SetFlow(kLinkOutput, steel_);
  ASSERT_EQ(made->GetModule(), smelter_);

  struct Case {
    const char* what;
    TPMMaterial* item;
    IDataObject* measure;
    double amount;
    TUnit* unit;
    bool mismatch;
  };
  const Case cases[] = {
      {"mass, no module", plain, mass_, 2.5, kg_, false},
      {"volume, no module", plain, volume, 2.5 * 0.000127, m3, false},
      {"mixed folder, no module", plain, physical, 0.0, nullptr, true},
      {"mass, with module", made, mass_, 2.5, kg_, false},
      {"heat, with module", made, heat, 50.0, mj, false},
      {"mixed folder, with module", made, physical, 0.0, m3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TUnit* unit = nullptr;
    bool mismatch = false;
    EXPECT_NEAR(c.item->GetObjectAmount(c.measure, unit, mismatch, nullptr, true), c.amount, 1e-12);
    EXPECT_EQ(mismatch, c.mismatch);
    if (!c.mismatch) {
      EXPECT_EQ(unit, c.unit);
    }
  }

  // A unit group given before is kept and compared; an amount of 0 leaves it alone.
  TUnit* unit = mj;
  bool mismatch = false;
  EXPECT_DOUBLE_EQ(made->GetObjectAmount(mass_, unit, mismatch, nullptr, true), 0.0);
  EXPECT_TRUE(mismatch);
  plain->SetAmount(0);
  unit = nullptr;
  mismatch = false;
  EXPECT_DOUBLE_EQ(plain->GetObjectAmount(mass_, unit, mismatch, nullptr, true), 0.0);
  EXPECT_EQ(unit, nullptr);
  EXPECT_FALSE(mismatch);
}

}  // namespace
}  // namespace pm_items_test
}  // namespace kuvo
