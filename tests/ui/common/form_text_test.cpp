// The readers of the forms' clipboard texts: matching constants without
// regard to case, finding field and line ends, GUID fields, texts up to a
// constant that begins a later line, and the cell escapes that keep line
// breaks and tabs inside one table cell.
#include <gtest/gtest.h>

#include <string>

#include "ui/common/form_text.h"

namespace kuvo {
namespace form_text_test {
namespace {

TEST(FormTextTest, MatchTokenAtSkipsBlanksIgnoresCaseAndStopsAtTheFirstDifference) {
  struct Case {
    const char* text;
    const char* token;
    size_t start;
    bool matches;
    size_t pos_after;
  };
  const Case cases[] = {
      {"  Name:", "name", 1, true, 7},        // Pos at the colon
      {"Name", "", 1, true, 1},               // an empty token always matches
      {"Nam", "Name", 1, false, 4},           // the text ends first
      {"Nose", "Name", 1, false, 2},          // stops behind the matched part
      {"\tName", "Name", 1, false, 1},        // a tab is no blank
      {"x  ÄRGER", "ärger", 2, true, 10},     // letters beyond ASCII
      {"Comment", "COMMENT", 0, true, 8},     // Pos below 1 starts at 1
  };
  for (const Case& c : cases) {
    size_t pos = c.start;
    EXPECT_EQ(MatchTokenAt(c.text, c.token, pos), c.matches) << c.text << " / " << c.token;
    EXPECT_EQ(pos, c.pos_after) << c.text << " / " << c.token;
  }
}

TEST(FormTextTest, SkipToNextLineAndFieldEnds) {
  const std::string text = "ab\tcd\r\nef";
  size_t pos = 1;
  EXPECT_TRUE(SkipToNextLine(text, pos));
  EXPECT_EQ(pos, 8u);
  // At the last line without a final CR LF: beyond the end.
  EXPECT_TRUE(SkipToNextLine(text, pos));
  EXPECT_GE(pos, text.size() + 3);

  size_t field = 1;
  size_t end = 0;
  FindFieldEnd(text, field, end);
  EXPECT_EQ(end, 3u);  // the tab
  field = 4;
  FindFieldEnd(text, field, end);
  EXPECT_EQ(end, 6u);  // the CR
  field = 8;
  FindFieldEnd(text, field, end);
  EXPECT_EQ(end, text.size() + 1);

  const std::string numbers = "  -12.5e3x\t7";
  size_t number = 1;
  FindNumberFieldEnd(numbers, number, end);
  EXPECT_EQ(number, 3u);
  EXPECT_EQ(end, 10u);
  size_t integer = 1;
  FindIntegerFieldEnd(numbers, integer, end);
  EXPECT_EQ(end, 6u);
}

TEST(FormTextTest, ReadGuidFieldTakesTheFourthFieldOnlyWhenItIsABracedGuid) {
  const std::string line = "Steel\tkg\t1\t{C4000000-0000-4000-8000-000000000001}\tx";
  size_t pos = 1;
  std::string guid;
  EXPECT_TRUE(ReadGuidField(line, pos, guid));
  EXPECT_EQ(guid, "{C4000000-0000-4000-8000-000000000001}");
  EXPECT_EQ(pos, line.find("\tx") + 1);

  for (const char* other : {"Steel\tkg\t1\tnot a guid", "Steel\tkg", "a\tb\tc\tC4000000-0000-4000-8000-000000000001"}) {
    size_t at = 1;
    EXPECT_FALSE(ReadGuidField(other, at, guid)) << other;
    EXPECT_EQ(at, 1u) << other;
  }
}

TEST(FormTextTest, ReadTextUntilTokenIncludesTheRestOfTheLineAndStopsAtALaterLine) {
  const std::string text = "first\r\nsecond\r\n  Unit\tkg";
  size_t pos = 1;
  bool more = false;
  EXPECT_EQ(ReadTextUntilToken(text, "unit", pos, more), "first\r\nsecond");
  EXPECT_TRUE(more);
  EXPECT_EQ(pos, text.find("\tkg") + 1);

  // The token on the current line does not count.
  size_t here = 1;
  EXPECT_EQ(ReadTextUntilToken("Unit\r\nnothing", "Unit", here, more), "");
  EXPECT_FALSE(more);
  EXPECT_EQ(here, 1u);

  size_t rest = 8;
  EXPECT_EQ(ReadTextUntilToken(text, "", rest, more), "second\r\n  Unit\tkg");
  EXPECT_TRUE(more);
  EXPECT_GT(rest, text.size());
}

TEST(FormTextTest, CellEscapesKeepLineBreaksAndTabsInOneCell) {
  EXPECT_EQ(EscapeCellText("a\r\nb\nc\td"), "a#KuvoNewline#b#KuvoNewline#c#KuvoTab#d");
  EXPECT_EQ(UnescapeCellText("a#kuvonewline#b#KUVOTAB#c"), "a\r\nb\tc");
  EXPECT_EQ(UnescapeCellText(EscapeCellText("x\r\n\ty")), "x\r\n\ty");
}

}  // namespace
}  // namespace form_text_test
}  // namespace kuvo
