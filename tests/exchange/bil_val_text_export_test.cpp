// Balance-value text export definitions: the attribute rules and messages of
// a definition file (tests/data/exchange/README.md) and the loading loop over
// the settings keys with its gaps, missing files and a corrupt file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/bil_val_text_export.h"
#include "foundation/guid.h"
#include "foundation/options_store.h"
#include "platform/xml/xml.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace bil_val_text_export_test {
namespace {

class BilValTextExportTest : public ::testing::Test {
 protected:
  TOptionsStoreFiles Files() const {
    return {dir_.File("program/settings.config"), dir_.File("all/settings.config"), dir_.File("user/settings.config")};
  }

  test::TempDir dir_;
};

TEST_F(BilValTextExportTest, AttributesAndMessagesOfAFile) {
  TKuvoBilValTextExport definition;
  std::vector<std::string> messages;
  const std::string file = test::DataPath("exchange/bve_full.xml");
  EXPECT_TRUE(definition.LoadFromFile(file, &messages));
  EXPECT_EQ(definition.FileName, file);
  EXPECT_EQ(definition.Name, "Climate report");
  ASSERT_EQ(definition.ColumnCount(), 8);

  const auto& process = definition.Column(0);
  EXPECT_EQ(process.Name, "Process");
  EXPECT_EQ(process.Kind, bvckPPI);
  EXPECT_EQ(process.PPIKind, 5);
  const auto& gwp = definition.Column(1);
  EXPECT_EQ(gwp.Kind, bvckQuantity);
  EXPECT_EQ(gwp.Unit, "kg CO2");
  EXPECT_TRUE(gwp.Invert);
  EXPECT_EQ(GuidToStr(gwp.QuantityGuid), "{C5000000-0000-4000-8000-000000000002}");
  const auto& score = definition.Column(2);
  EXPECT_EQ(score.Kind, bvckEvaluation);
  EXPECT_EQ(GuidToStr(score.EvalGuid), "{CA000000-0000-4000-8000-000000000001}");
  EXPECT_EQ(GuidToStr(score.NormGuid), "{CB000000-0000-4000-8000-000000000001}");
  EXPECT_EQ(definition.Column(3).Kind, bvckEmpty);
  EXPECT_EQ(definition.Column(3).Name, "");
  EXPECT_EQ(definition.Column(4).Kind, bvckPPI);
  EXPECT_EQ(definition.Column(5).Kind, bvckQuantity);
  EXPECT_EQ(definition.Column(6).QuantityGuid, TGUID{});
  EXPECT_FALSE(definition.Column(7).Invert);
  EXPECT_EQ(messages, (std::vector<std::string>{"Invalid value for attribute 'kind'",
                                                "Settings node 'QuantitySettings' not found"}));

  // Loading appends; no message list is fine.
  definition.LoadFromFile(test::DataPath("exchange/bve_lower.xml"));
  EXPECT_EQ(definition.ColumnCount(), 9);
  EXPECT_EQ(definition.Name, "Climate report");
}

TEST_F(BilValTextExportTest, AnotherRootGivesANewDefinitionWithoutColumns) {
  TKuvoBilValTextExport lower;
  lower.LoadFromFile(test::DataPath("exchange/bve_lower.xml"));
  EXPECT_EQ(lower.Name, "New");
  ASSERT_EQ(lower.ColumnCount(), 1);
  EXPECT_EQ(lower.Column(0).Kind, bvckEmpty);

  const std::string other = dir_.File("other.xml");
  test::WriteFileBytes(other, "<ExportDefs name=\"x\"><Column kind=\"empty\"/></ExportDefs>");
  TKuvoBilValTextExport definition;
  definition.LoadFromFile(other);
  EXPECT_EQ(definition.Name, "New");
  EXPECT_EQ(definition.ColumnCount(), 0);

  // No DTD: an entity the document defines for itself is refused.
  const std::string entity = dir_.File("entity.xml");
  test::WriteFileBytes(entity, "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e \"boom\">]>"
                               "<KuvoExportDefs name=\"&e;\"/>");
  TKuvoBilValTextExport refused;
  EXPECT_THROW(refused.LoadFromFile(entity), xml::Error);
}

TEST_F(BilValTextExportTest, TheSettingsKeysAreReadUpToTheFirstGap) {
  const std::string valid = test::DataPath("exchange/bve_full.xml");
  const std::string broken = dir_.File("broken.xml");
  test::WriteFileBytes(broken, "<KuvoExportDefs><Column");
  struct Case {
    std::vector<std::pair<int, std::string>> keys;
    int loaded;
    int errors;
  };
  for (const Case& c : std::vector<Case>{
           {{}, 0, 0},
           {{{1, valid}, {3, valid}}, 1, 0},                       // BVEexport2 missing: the loop ends
           {{{1, dir_.File("missing.xml")}, {2, valid}}, 1, 0},    // a missing file is skipped
           {{{1, valid}, {2, broken}, {3, valid}}, 2, 1},          // a corrupt one is reported and skipped
       }) {
    TOptionsStore store(Files());
    for (const auto& [n, file] : c.keys) store.SetValue("Program Settings\\BVEexport" + std::to_string(n), file);
    test::TMessageRecorder messages;
    TKuvoBilValTextExportList list;
    list.Add(std::make_unique<TKuvoBilValTextExport>());
    int changes = 0;
    list.OnChange = [&](TKuvoBilValTextExportList& sender) {
      EXPECT_EQ(&sender, &list);
      ++changes;
    };
    list.LoadFromSettings(store);
    EXPECT_EQ(list.Count(), c.loaded);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(static_cast<int>(messages.texts.size()), c.errors);
    if (c.errors > 0) {
      EXPECT_EQ(messages.texts[0].rfind("The balance-value export definition \"" + broken + "\" cannot be read: ", 0), 0u)
          << messages.texts[0];
      EXPECT_EQ(list.GetItem(1)->Name, "Climate report");
    }
    EXPECT_EQ(list.GetItem(c.loaded), nullptr);
    EXPECT_EQ(list.GetItem(-1), nullptr);
  }
}

}  // namespace
}  // namespace bil_val_text_export_test
}  // namespace kuvo
