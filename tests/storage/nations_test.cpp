#include "storage/nations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kuvo {
namespace nations_test {
namespace {

using Items = std::vector<std::string>;

TEST(SortedTextListTest, KeepsTextsSortedAndDistinct) {
  TSortedTextList list;
  for (const char* text : {"Germany", "austria", "Switzerland", "Austria", "germany", "France", "Germany"})
    list.Add(text);
  // Letter case does not count: the spelling added first stays.
  EXPECT_EQ(list.GetItems(), (Items{"austria", "France", "Germany", "Switzerland"}));
  EXPECT_EQ(list.Count(), 4);
}

TEST(SortedTextListTest, SortsByCollationNotByBytes) {
  TSortedTextList list;
  for (const char* text : {"Zypern", "\xC3\x96sterreich", "Oman", "\xC3\x84gypten", "Belgien"}) list.Add(text);
  // Ägypten, Belgien, Oman, Österreich, Zypern
  EXPECT_EQ(list.GetItems(),
            (Items{"\xC3\x84gypten", "Belgien", "Oman", "\xC3\x96sterreich", "Zypern"}));
  // Accents count: Österreich and Osterreich are two texts.
  list.Add("Osterreich");
  EXPECT_EQ(list.Count(), 6);
}

TEST(SortedTextListTest, IndexOfFindsTextsIgnoringCase) {
  TSortedTextList list;
  for (const char* text : {"DE", "AT", "CH", ""}) list.Add(text);
  const struct {
    const char* text;
    int index;
  } kCases[] = {{"", 0}, {"AT", 1}, {"at", 1}, {"CH", 2}, {"de", 3}, {"FR", -1}, {"D", -1}, {"DEU", -1}};
  for (const auto& c : kCases) EXPECT_EQ(list.IndexOf(c.text), c.index) << '"' << c.text << '"';
}

TEST(SortedTextListTest, ClearEmptiesTheList) {
  TSortedTextList list;
  list.Add("DE");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.IndexOf("DE"), -1);
  list.Add("AT");
  EXPECT_EQ(list.GetItems(), Items{"AT"});
}

TEST(NationsTest, InstancesAreProcessWideAndSeparate) {
  TNations& nations = TNations::Instance();
  TDataSources& sources = TDataSources::Instance();
  EXPECT_EQ(&nations, &TNations::Instance());
  EXPECT_EQ(&sources, &TDataSources::Instance());
  nations.Clear();
  sources.Clear();

  nations.Add("DE");
  nations.Add("DE");
  sources.Add("Field survey 2019");
  EXPECT_EQ(TNations::Instance().GetItems(), Items{"DE"});
  EXPECT_EQ(TDataSources::Instance().GetItems(), Items{"Field survey 2019"});

  nations.Clear();
  EXPECT_EQ(TNations::Instance().Count(), 0);
  EXPECT_EQ(TDataSources::Instance().Count(), 1);
  sources.Clear();
}

}  // namespace
}  // namespace nations_test
}  // namespace kuvo
