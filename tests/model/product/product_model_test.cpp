// The product model object: construction, preferences and alternatives,
// instances, copying, and its model-stream and JSON forms (older stream
// versions read with their defaults).
#include "model/product/product_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/json_adapter.h"
#include "model/core/change_report.h"
#include "model/product/product_fixture.h"
#include "support/cache_builders.h"
#include "support/message_capture.h"
#include "support/model_stream.h"

namespace kuvo {
namespace product_model_test {
namespace {

using test::ReadObject;
using test::WrittenLines;

using ProductModelTest = test::ProductCacheTest;

TEST_F(ProductModelTest, ANewModelHasOneRootPartNamedAfterTheDatabaseLanguageAndTheDefaultRate) {
  EXPECT_EQ(NewModel()->GetPartTree().GetRootPart(0)->GetName(), "Neu");  // no English database
  SetDatabaseLanguage(*cache_.GetDatabaseInfo(), "English");
  auto model = NewModel();
  ASSERT_EQ(model->GetPartTree().GetRootPartCount(), 1);
  EXPECT_EQ(model->GetPartTree().GetRootPart(0)->GetName(), "New");
  EXPECT_EQ(model->GetPartTree().GetRootPart(0)->GetPartID(), 1);
  EXPECT_DOUBLE_EQ(model->GetDisassemblyCostRate(), 7.5);
  EXPECT_EQ(model->GetDisassemblyState(), 1);
  EXPECT_TRUE(model->SupportsScenarios());
  EXPECT_EQ(model->GetIsoInfo().Coefficients, TIsoInfo::kDefaultCoefficients);
}

TEST_F(ProductModelTest, AlternativesTakePrefixesAndThePreferenceListFollowsRenames) {
  auto model = BuildBike();
  TPMPart* gears = model->GetPartTree().FindPartById(3);
  ASSERT_NE(gears, nullptr);
  auto* chain = static_cast<TPMPart*>(gears->GetChild(0));
  auto* hub = static_cast<TPMPart*>(gears->GetChild(1));
  EXPECT_EQ(chain->GetSortKey(), "A1: Chain gear");
  EXPECT_EQ(chain->GetCaption(), "Chain gear");
  EXPECT_EQ(hub->GetAlternativePrefix(), "A2");
  EXPECT_EQ(model->GetPreferences(), (std::vector<std::string>{"A1", "A2"}));

  // A third part moved in gets "A3"; the active one follows the preferences.
  auto* bike = model->GetPartTree().GetRootPart(0);
  auto* saddle = static_cast<TPMPart*>(bike->AddChildByName("Saddle"));
  saddle->SetParent(gears);
  EXPECT_EQ(saddle->GetSortKey(), "A3: Saddle");
  model->SetPreferences({"A2", "A1", "A3"});
  EXPECT_EQ(gears->GetActiveAlternative(), hub);

  // Renaming keeps the place in the list; moving out drops a prefix nobody uses.
  hub->SetAlternativePrefix("Hub:X");
  EXPECT_EQ(hub->GetSortKey(), "Hub_X: Hub gear");
  EXPECT_EQ(model->GetPreferences(), (std::vector<std::string>{"Hub_X", "A1", "A3"}));
  saddle->SetParent(bike);
  EXPECT_EQ(saddle->GetSortKey(), "Saddle");
  EXPECT_EQ(model->GetPreferences(), (std::vector<std::string>{"Hub_X", "A1"}));
}

TEST_F(ProductModelTest, InstancesAreTheRootPartsThenThePlans) {
  auto model = NewModel();
  model->CreateRootPart("Second");
  model->SetDisassemblingPlan(disassembly_);
  EXPECT_EQ(model->GetInstanceCount(), 3);
  EXPECT_EQ(model->GetInstance(2), disassembly_);
  EXPECT_EQ(model->GetInstance(3), nullptr);
  EXPECT_EQ(model->GetDisassemblingScenarioIds(), "21");
}

TEST_F(ProductModelTest, NationAndSiteAreInheritedTogether) {
  auto model = BuildBike();
  TPMPart* bike = model->GetPartTree().GetRootPart(0);
  bike->SetSite("Munich");
  TPMPart* frame = model->GetPartTree().FindPartById(2);
  EXPECT_EQ(frame->GetNation(), "DE");
  EXPECT_EQ(frame->GetSite(), "Munich");
  frame->SetNation("DE");  // the inherited value: stays empty
  EXPECT_EQ(frame->GetOwnNation(), "");
  frame->SetNation("AT");
  EXPECT_EQ(frame->GetSite(), "");  // an own nation stops the site
}

TEST_F(ProductModelTest, TheStreamFormReadsBackLineForLine) {
  auto model = BuildBike();
  const std::vector<std::string> lines = WrittenLines(*model);
  auto read = ReadObject<TProductModel>(test::WriteStream(*model), 12);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(WrittenLines(*read), lines);
  EXPECT_EQ(read->GetPartTree().GetNodeCount(), 5);
  EXPECT_EQ(read->GetPartTree().GetRelationCount(), 2);
  EXPECT_EQ(read->GetUsePhasePlan(), use_phase_);
  EXPECT_EQ(read->GetDisassemblyPlan(), disassembly_);
  EXPECT_EQ(read->GetDisassemblyState(), 1);
  EXPECT_EQ(read->GetIsoInfo().Text1, "ISO text");
  TPMPart* frame = read->GetPartTree().FindPartById(2);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->GetMaterialCount(), 1);
  EXPECT_EQ(frame->GetMaterial(0)->GetModuleChain().GetLinkCount(), 2);
  const auto* connection = dynamic_cast<TPMConnection*>(read->GetPartTree().GetRelation(0));
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->GetComment(), "M6\r\nfour of them");
  EXPECT_DOUBLE_EQ(connection->GetCost(), 3.75);

  // Written and read: no change.
  TKuvoChangeReport report;
  model->CompareTo(*read, report);
  EXPECT_FALSE(report.FDataChanged);
  EXPECT_FALSE(report.FCompletelyChanged);
  EXPECT_FALSE(report.HasChangedReferences());
}

TEST_F(ProductModelTest, OlderStreamsReadWithTheirDefaults) {
  auto model = BuildBike();
  model->SetDisassemblyCostRate(9);
  // 4104: no plan line, no ISO line, no preferences or mappings; parts
  // without name line keep their defaults.
  auto old = ReadObject<TProductModel>(test::WriteStream(*model, 4104), 12);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->GetUsePhasePlan(), nullptr);
  EXPECT_DOUBLE_EQ(old->GetDisassemblyCostRate(), 7.5);
  EXPECT_EQ(old->GetLubricantMappings().GetCount(), 0);
  EXPECT_EQ(old->GetPartTree().GetNodeCount(), 5);
  EXPECT_EQ(old->GetPartTree().FindPartById(2)->GetName(), "");
  EXPECT_DOUBLE_EQ(old->GetPartTree().FindPartById(2)->GetNumber(), 1.0);
  // 4109: plan line without scenario ids; 4107 had no ISO line.
  auto newer = ReadObject<TProductModel>(test::WriteStream(*model, 4109), 12);
  EXPECT_EQ(newer->GetUsePhasePlan(), use_phase_);
  EXPECT_DOUBLE_EQ(newer->GetDisassemblyCostRate(), 9);
  EXPECT_EQ(newer->GetIsoInfo().Text1, "ISO text");
}

TEST_F(ProductModelTest, APlanLineWithoutDisassemblyPlanLoadsTheUsePhasePlanAndTheRate) {
  auto model = NewModel();
  std::vector<std::string> lines = WrittenLines(*model);
  // The plan line follows the part and relation records.
  auto plan_line = std::find(lines.begin(), lines.end(), "-1,-1,,1,7.5");
  ASSERT_NE(plan_line, lines.end());
  *plan_line = "20,-1,\"\",2,7.5";
  auto read = ReadObject<TProductModel>(test::StreamOf(lines), 12);
  EXPECT_EQ(read->GetUsePhasePlan(), use_phase_);
  EXPECT_EQ(read->GetDisassemblyPlan(), nullptr);
  EXPECT_TRUE(read->GetDisassemblingScenarios().empty());
  EXPECT_EQ(read->GetDisassemblyState(), 1);
}

TEST_F(ProductModelTest, ReadingPreferencesKeepsNamesTheStreamDoesNotBring) {
  auto model = NewModel();
  model->SetPreferences({"A1", "B"});
  const std::string bytes = test::WriteStream(*model);
  auto read = NewModel();
  read->SetPreferences({"C", "A1"});
  test::ReadInto(*read, bytes);
  EXPECT_EQ(read->GetPreferences(), (std::vector<std::string>{"A1", "B", "C"}));
}

TEST_F(ProductModelTest, JsonKeysComeInTheirOrderAndOnlyRelationsReadBack) {
  auto model = BuildBike();
  auto json = model->ToJSONObject();
  const TJsonValue& value = json->Value();
  std::vector<std::string> keys;
  for (size_t i = 0; i < value.Count(); ++i) keys.push_back(value.MemberName(i));
  const std::vector<std::string> own(std::find(keys.begin(), keys.end(), "isoInfos"), keys.end());
  EXPECT_EQ(own, (std::vector<std::string>{"isoInfos", "preference", "usePhasePlan-ref", "disassemblingCosts",
                                           "disassemblingScenarios", "disassembling-ref", "lubricantMappings",
                                           "parts", "connections", "precedences"}));
  const TJsonValue part = value.Get("parts").Item(0);
  std::vector<std::string> part_keys;
  for (size_t i = 0; i < part.Count(); ++i) part_keys.push_back(part.MemberName(i));
  EXPECT_EQ(part_keys,
            (std::vector<std::string>{"partID", "name", "nation", "site", "codeNumber", "number", "visible",
                                      "alternative", "relatedFlow", "dismantlingGroups", "activeAlternativeIndex",
                                      "categoryNation", "categoryType", "categoryEnterprise", "categoryUserDefined",
                                      "relatedProcess-ref", "relatedPlan-ref", "relatedFlow-ref", "contextFlow-ref",
                                      "materials", "moduleChain", "lubricants", "parts"}));
  // A leaf part has its empty arrays and no "parts".
  const TJsonValue gear = value.Get("parts").Item(0).Get("parts").Item(1).Get("parts").Item(0);
  EXPECT_EQ(gear.Get("materials").Count(), 0u);
  EXPECT_FALSE(gear.Get("parts").IsAssigned());
  EXPECT_EQ(value.Get("precedences").Item(0).Get("source").AsString(), "3");

  auto empty = NewModel(6, "Empty");
  auto empty_json = empty->ToJSONObject();
  EXPECT_EQ(empty_json->GetString("usePhasePlan-ref", "x"), "");
  EXPECT_EQ(empty_json->GetString("disassembling-ref", "x"), "");

  // Reading: the rate and the relations; the parts stay the model's own.
  auto read = BuildBike();
  read->GetPartTree().FreeRelation(read->GetPartTree().GetRelation(1));
  read->GetPartTree().FreeRelation(read->GetPartTree().GetRelation(0));
  read->ReadFromJSON(*json);
  ASSERT_EQ(read->GetPartTree().GetRelationCount(), 2);
  EXPECT_EQ(read->GetPartTree().GetRelation(0)->GetPart(1), read->GetPartTree().FindPartById(3));
  EXPECT_EQ(read->GetPartTree().GetNodeCount(), 5);
}

TEST_F(ProductModelTest, ABrokenPrecedenceIsSkippedWithALogLineAndTheOthersAreRead) {
  auto model = BuildBike();
  auto json = TJSONObjectSOAdapter::CreateFrom(TJsonValue::Parse(
      R"({"connections":[{"name":"Glue","parts":["2","3"]}],)"
      R"("precedences":[{"source":"x","sink":"2"},{"source":"2","sink":"3"}]})"));
  TPMTree& tree = model->GetPartTree();
  tree.Clear();
  TPMPart* root = model->CreateRootPart("R");
  root->SetPartID(2);
  static_cast<TPMPart*>(root->AddChildByName("C"))->SetPartID(3);
  test::TScopedMessageLog log;
  tree.ReadRelationsFromJSON(*json);
  ASSERT_EQ(tree.GetRelationCount(), 2);
  EXPECT_EQ(tree.GetRelation(0)->GetRelationType(), kRelationTypeConnection);
  EXPECT_EQ(tree.GetRelation(1)->GetPart(0)->GetPartID(), 2);
  EXPECT_NE(log.Text().find("precedence 1 is skipped"), std::string::npos);
}

TEST_F(ProductModelTest, AssignCopiesTheTreeWithItsIdsAndContinuesTheSequence) {
  auto model = BuildBike();
  auto copy = NewModel(7, "Copy");
  copy->Assign(model.get());
  TPMTree& tree = copy->GetPartTree();
  EXPECT_EQ(tree.GetNodeCount(), 5);
  ASSERT_EQ(tree.GetRelationCount(), 2);
  EXPECT_EQ(tree.GetRelation(0)->GetRelationID(), model->GetPartTree().GetRelation(0)->GetRelationID());
  EXPECT_EQ(tree.GetRelation(0)->GetPart(0), tree.FindPartById(2));
  EXPECT_EQ(copy->NextPartId(), model->GetPartIdSequence().Current() + 1);
  EXPECT_EQ(copy->GetPreferences(), model->GetPreferences());
  TKuvoChangeReport report;
  model->CompareTo(*copy, report);
  EXPECT_FALSE(report.FCompletelyChanged);
}

TEST_F(ProductModelTest, RelinkingTypesPointsIsoFoldersToTheCachesCurrentFolders) {
  auto model = NewModel();
  // Folders of an earlier generation of the cache: one the cache still
  // knows by id, one it does not.
  std::unique_ptr<TKuvoType> old_quantities = test::NewFolder(500000, "Quantities");
  std::unique_ptr<TKuvoType> gone = test::NewFolder(560000, "Gone");
  TIsoInfo& iso = model->GetIsoInfo();
  iso.QuantityLists[0] = std::make_unique<std::vector<TIsoListItem>>();
  iso.QuantityLists[0]->push_back({nullptr, old_quantities.get()});
  iso.QuantityLists[0]->push_back({mass_, nullptr});
  iso.GroupNames.push_back("Group");
  iso.GroupLists.push_back(std::make_unique<std::vector<TIsoListItem>>());
  iso.GroupLists[0]->push_back({nullptr, gone.get()});

  model->RelinkTypeReferences();
  EXPECT_EQ((*iso.QuantityLists[0])[0].Folder, cache_.GetTypeById(500000));
  EXPECT_NE((*iso.QuantityLists[0])[0].Folder, static_cast<IFolder*>(old_quantities.get()));
  EXPECT_EQ((*iso.QuantityLists[0])[1].Object, mass_);
  EXPECT_EQ((*iso.GroupLists[0])[0].Folder, static_cast<IFolder*>(gone.get()));
  iso.ClearLists();
}

}  // namespace
}  // namespace product_model_test
}  // namespace kuvo
