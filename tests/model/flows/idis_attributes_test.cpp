// IDIS attributes: tag names and tags, the tag search, and the block found,
// read and removed from a flow comment (only a line break behind the closing
// tag belongs to the block; a closing tag before the opening one closes
// nothing); a language change resets the holder.
#include "model/flows/idis_attributes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kuvo {
namespace idis_attributes_test {
namespace {

TEST(IdisAttributesTest, TagNamesAndTags) {
  struct TCase {
    int32_t kind;
    int32_t number;
    const char* name;
  };
  const TCase cases[] = {
      {0, 0, "IDIS"},          {1, 0, "IDIS-Area"},      {1, 2, "IDIS-Area2"},      {2, 0, "IDIS-Fixing"},
      {3, 0, "IDIS-Fixingamount"}, {4, 0, "IDIS-Material"}, {5, 0, "IDIS-PageNo"}, {6, 0, "IDIS-SerialNo"},
      {7, 0, "IDIS-Partname"}, {8, 0, "IDIS-Position"}, {9, 0, "IDIS-Tool"},      {10, 12, "IDIS-Count12"},
      {11, 0, ""},             {11, 3, ""},              {-1, 0, ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(GetIDISTagName(c.kind, c.number), c.name) << c.kind << "/" << c.number;
  EXPECT_EQ(GetIDISOpenTag(kIDISArea), "<IDIS-Area>");
  EXPECT_EQ(GetIDISCloseTag(kIDISArea, 2), "</IDIS-Area2>");
  EXPECT_EQ(GetIDISOpenTag(11), "<>");
  EXPECT_EQ(GetIDISCloseTag(11), "</>");

  const TIDISTagPositions at = FindIDISTag("ab<IDIS>x</IDIS>", kIDISBlock);
  EXPECT_EQ(at.OpenStart, 3);
  EXPECT_EQ(at.OpenEnd, 9);
  EXPECT_EQ(at.CloseStart, 10);
  EXPECT_EQ(at.CloseEnd, 17);
  EXPECT_EQ(FindIDISTag("no tags", kIDISBlock).OpenStart, 0);
  EXPECT_EQ(FindIDISTag("no tags", kIDISBlock).CloseStart, 0);
}

TEST(IdisAttributesTest, TheBlockIsFoundReadAndRemoved) {
  const TIDIS_Admin& admin = TIDIS_Admin::Instance();
  const std::string block = "<IDIS><IDIS-Area>Front</IDIS-Area></IDIS>";
  struct TCase {
    const char* what;
    std::string text;
    std::string block;
    std::string removed;
  };
  const TCase cases[] = {
      {"block between two lines", "Note " + block + "\r\nEnd", block, "Note\r\nEnd"},
      {"block alone", "  " + block + "\r\n", block, ""},
      {"block first", block + "\r\nEnd", block, "End"},
      {"block last", "Note\r\n" + block, block, "Note"},
      {"a lone LF behind the block", "Note" + block + "\nEnd", block, "Note\r\nEnd"},
      {"text directly behind the closing tag stays whole", "Note" + block + "End", block, "Note\r\nEnd"},
      {"no closing tag", "Note <IDIS> open", "", "Note <IDIS> open"},
      {"no opening tag", "Note </IDIS> closed", "", "Note </IDIS> closed"},
      {"closing tag before the opening tag", "</IDIS> x <IDIS> y", "", "</IDIS> x <IDIS> y"},
      {"a stray closing tag before a block", "</IDIS> x " + block + " y", block, "</IDIS> x\r\ny"},
      {"no block", "plain comment", "", "plain comment"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(admin.GetIDISBlock(c.text), c.block) << c.what;
    EXPECT_EQ(admin.RemoveIDISBlock(c.text), c.removed) << c.what;
  }
}

TEST(IdisAttributesTest, ALanguageChangeResetsTheHolder) {
  struct TEntry final : TIDISCatalogueEntry {};
  TIDIS_Admin& admin = TIDIS_Admin::Instance();
  EXPECT_EQ(&admin, &TIDIS_Admin::Instance());
  SetIDISLanguage("ENGLISH");
  admin.Catalogue(3).push_back(std::make_unique<TEntry>());
  SetIDISLanguage("ENGLISH");  // the same language: nothing happens
  EXPECT_EQ(admin.Catalogue(3).size(), 1u);
  SetIDISLanguage("GERMAN");
  EXPECT_EQ(GetIDISLanguage(), "GERMAN");
  EXPECT_TRUE(admin.Catalogue(3).empty());
  EXPECT_TRUE(admin.IsFresh());
}

}  // namespace
}  // namespace idis_attributes_test
}  // namespace kuvo
