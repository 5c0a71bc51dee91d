// Groupings and group filters: level access, the comma-text forms (round
// trips, quoting, malformed counts), the level switches, the filter match as
// a table of cases, and the search-criteria test of the "Grouping" column.
#include "model/core/grouping.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/core/property_types.h"
#include "model/core/search_criteria.h"

namespace kuvo {
namespace grouping_test {
namespace {

std::unique_ptr<TKuvoGrouping> Grouping(const std::string& l1, const std::string& l2 = "",
                                        const std::string& l3 = "", const std::string& l4 = "") {
  auto g = std::make_unique<TKuvoGrouping>();
  g->SetGroup(1, l1);
  g->SetGroup(2, l2);
  g->SetGroup(3, l3);
  g->SetGroup(4, l4);
  return g;
}

TEST(GroupingTest, LevelsOutsideOneToFourAreEmptyAndIgnored) {
  TKuvoGrouping g;
  g.SetGroup(1, "Nation");
  g.SetGroup(4, "User");
  g.SetGroup(0, "zero");
  g.SetGroup(5, "five");
  EXPECT_EQ(g.GetGroup(0), "");
  EXPECT_EQ(g.GetGroup(5), "");
  EXPECT_EQ(g.GetGroup(1), "Nation");
  EXPECT_EQ(g.GetGroup(4), "User");
  TKuvoGrouping copy;
  copy.Assign(g);
  EXPECT_EQ(copy, g);
  copy.Clear();
  EXPECT_EQ(copy, TKuvoGrouping());
}

TEST(GroupingTest, CommaTextQuotesAndReadsBack) {
  auto g = Grouping("a,b", "plain", "", " padded");
  const std::string text = GroupingToCommaText(*g);
  EXPECT_EQ(text, "\"a,b\",plain,,\" padded\"");
  TKuvoGrouping read;
  read.ReadFromCommaText(text);
  EXPECT_EQ(read, *g);
  read.ReadFromCommaText("only");  // missing fields give empty levels
  EXPECT_EQ(read, *Grouping("only"));
}

TEST(GroupingTest, ContainsTextIgnoresCase) {
  auto g = Grouping("Europe", "Production", "", "Ä-Werk");
  EXPECT_TRUE(GroupingContainsText(*g, "ROD"));
  EXPECT_TRUE(GroupingContainsText(*g, "ä-w"));
  EXPECT_FALSE(GroupingContainsText(*g, "asia"));
  EXPECT_FALSE(GroupingContainsText(*g, ""));
}

TEST(GroupFilterTest, SaveAndLoadCommaText) {
  TGroupFilter filter;
  filter.Add(Grouping("A,1"));
  filter.Add(Grouping("x", "y", "z", "w"));
  const std::string text = filter.SaveToCommaText();
  EXPECT_EQ(text, "2,\"A,1\",,,,x,y,z,w");
  TGroupFilter read;
  read.LoadFromCommaText(text);
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(*read.GetGrouping(0), *Grouping("A,1"));
  EXPECT_EQ(*read.GetGrouping(1), *Grouping("x", "y", "z", "w"));
  EXPECT_EQ(read.SaveToCommaText(), text);
  EXPECT_EQ(read.GetGrouping(2), nullptr);
  EXPECT_EQ(read.GetGrouping(-1), nullptr);

  TGroupFilter empty;
  EXPECT_EQ(empty.SaveToCommaText(), "0");
  TGroupFilter one_empty;
  one_empty.Add(Grouping(""));
  EXPECT_EQ(one_empty.SaveToCommaText(), "1,,,,");
  TGroupFilter read_empty;
  read_empty.LoadFromCommaText("1,,,,");
  EXPECT_EQ(read_empty.Count(), 1);
}

TEST(GroupFilterTest, LoadMakesOnlyTheGroupingsPresent) {
  struct Case {
    const char* text;
    int count;
  };
  const Case cases[] = {
      {"", 0}, {"0", 0}, {"-3,a,b,c,d", 0}, {"x,a,b,c,d", 0}, {"2,a,b,c,d", 1}, {"2000000000", 0}, {"1,a", 1},
  };
  for (const Case& c : cases) {
    TGroupFilter filter;
    filter.Add(Grouping("left over"));
    filter.SetActiveLevels(0);
    filter.LoadFromCommaText(c.text);
    EXPECT_EQ(filter.Count(), c.count) << c.text;
    EXPECT_FALSE(filter.HasInactiveLevels()) << c.text;  // Clear switched all on
  }
}

TEST(GroupFilterTest, LevelSwitchesTravelAsBytes) {
  TGroupFilter filter;
  EXPECT_FALSE(filter.HasInactiveLevels());
  filter.SetActiveLevels(0x00FF0001);  // levels 1 and 3 on
  EXPECT_TRUE(filter.IsLevelActive(1));
  EXPECT_FALSE(filter.IsLevelActive(2));
  EXPECT_TRUE(filter.IsLevelActive(3));
  EXPECT_FALSE(filter.IsLevelActive(4));
  EXPECT_TRUE(filter.HasInactiveLevels());
  EXPECT_EQ(filter.SaveAndActivateAllLevels(), 0x00010001);
  EXPECT_FALSE(filter.HasInactiveLevels());

  auto g = Grouping("", "filled", "", "filled too");
  EXPECT_EQ(filter.SaveAndDisableFilledLevels(g.get()), 0x01010101);
  EXPECT_TRUE(filter.IsLevelActive(1));
  EXPECT_FALSE(filter.IsLevelActive(2));
  EXPECT_TRUE(filter.IsLevelActive(3));
  EXPECT_FALSE(filter.IsLevelActive(4));
  EXPECT_EQ(filter.SaveAndDisableFilledLevels(nullptr), 0x00010001);
  filter.SetActiveLevels(0x01010101);
  EXPECT_FALSE(filter.HasInactiveLevels());
}

TEST(GroupFilterTest, MatchTable) {
  TGroupFilter filter;
  filter.Add(Grouping("A"));
  struct Case {
    const char* name;
    std::unique_ptr<TKuvoGrouping> element;
    bool empty_matches_any;
    bool expected;
  };
  Case cases[] = {
      {"case ignored, empty filter levels pass", Grouping("a", "x"), false, true},
      {"other level-1 text", Grouping("B"), false, false},
      {"empty element level", Grouping(""), false, false},
      {"empty element level, empty matches any", Grouping(""), true, true},
      {"#EMPTY# against a filled filter level", Grouping("#EMPTY#"), true, false},
      {"#EMPTY# against empty filter levels", Grouping("A", "#EMPTY#"), false, true},
      {"#empty# is an ordinary text", Grouping("#empty#"), false, false},
  };
  for (Case& c : cases) EXPECT_EQ(GroupingMatchesFilter(c.element.get(), &filter, c.empty_matches_any), c.expected) << c.name;

  TGroupFilter no_statement;
  no_statement.Add(Grouping("no STATEMENT", "B"));
  EXPECT_TRUE(GroupingMatchesFilter(Grouping("#EMPTY#", "b").get(), &no_statement, false));
  EXPECT_TRUE(GroupingMatchesFilter(Grouping("", "b").get(), &no_statement, false));
  EXPECT_FALSE(GroupingMatchesFilter(Grouping("A", "b").get(), &no_statement, true));
}

TEST(GroupFilterTest, FilterEdgesAndSwitchedOffLevels) {
  auto b = Grouping("B");
  EXPECT_TRUE(GroupingMatchesFilter(b.get(), nullptr, false));
  TGroupFilter empty;
  EXPECT_FALSE(GroupingMatchesFilter(b.get(), &empty, true));

  TGroupFilter filter;
  filter.Add(Grouping("A"));
  filter.Add(Grouping("C", "D"));
  EXPECT_FALSE(GroupingMatchesFilter(b.get(), &filter, false));
  EXPECT_TRUE(GroupingMatchesFilter(Grouping("c", "d").get(), &filter, false));  // the second alternative
  filter.SetActiveLevels(0x01010100);  // level 1 off
  EXPECT_TRUE(GroupingMatchesFilter(b.get(), &filter, false));
  EXPECT_TRUE(GroupingMatchesFilter(nullptr, &filter, false));  // no grouping: four empty levels
  filter.SetActiveLevels(0x01010101);
  EXPECT_FALSE(GroupingMatchesFilter(nullptr, &filter, false));
}

TEST(GroupingTest, MatchesSearchCriteriaThroughTheGroupingColumn) {
  // The "Grouping" column (3109) of the part-list row (3187).
  const TPropertyDescriptor list_row{"component production", TKuvoPropertyType::zptList, -1, 4000, 0, 21, 3187};
  const TPropertyDescriptor column{"Grouping", TKuvoPropertyType::zptString, -1, 4000, 0, 0, 3109};
  const TPropertyDescriptor other_column{"Grouping", TKuvoPropertyType::zptString, -1, 4000, 0, 0, 3089};
  auto g = Grouping("Europe", "Assembly");

  TSearchCriteria criteria;
  criteria.PropertyWords = {"assembly"};
  EXPECT_FALSE(g->MatchesSearchCriteria(criteria));  // no description
  criteria.TextProperties.Add(TSearchablePropertyDescription(12, &other_column, &list_row));
  EXPECT_FALSE(g->MatchesSearchCriteria(criteria));  // another search number
  criteria.TextProperties.Add(TSearchablePropertyDescription(12, &column, &list_row));
  ASSERT_EQ(criteria.TextProperties[1].SearchNumber(), kGroupingSearchNumber);
  EXPECT_TRUE(g->MatchesSearchCriteria(criteria));
  criteria.PropertyWords = {"asia"};
  EXPECT_FALSE(g->MatchesSearchCriteria(criteria));
}

}  // namespace
}  // namespace grouping_test
}  // namespace kuvo
