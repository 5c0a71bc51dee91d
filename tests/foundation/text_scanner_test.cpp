// The text scanners under the formula parser and the name resolution, the
// "[...]" suffix of display names and the small file-name helpers.
#include <gtest/gtest.h>

#include <string>

#include "foundation/text_scanner.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace text_scanner_test {
namespace {

struct EndCase {
  const char* text;
  size_t index;           // in
  size_t index_after;     // the index after blanks were skipped
  size_t end;             // the result
};

TEST(TextScanner, ScanNumberEndFindsTheEndOfANumber) {
  const EndCase cases[] = {
      {"  -12.5e+3x", 1, 3, 11},
      {"12", 1, 1, 3},
      {"+7", 1, 1, 3},
      {"1.5", 1, 1, 4},
      {"1e5", 1, 1, 4},
      {"1E-5;", 1, 1, 5},
      {"1e", 1, 1, 3},    // an 'e' at the very end is taken alone
      {"1ex", 1, 1, 3},
      {"-e5", 1, 1, 4},   // the sign counts as something before the exponent
      {"e5", 1, 1, 1},    // an exponent needs something before it
      {"abc", 1, 1, 1},
      {"x 42", 2, 3, 5},
      {"1.2.3", 1, 1, 4},
      {"1,5", 1, 1, 2},   // ',' is no decimal separator by default
      {"  ", 1, 2, 2},    // a blank in the last position is not skipped
      {"", 1, 1, 1},
      {"5", 3, 3, 3},     // beyond the text: nothing taken
  };
  for (const auto& c : cases) {
    size_t index = c.index;
    EXPECT_EQ(ScanNumberEnd(c.text, index), c.end) << '"' << c.text << '"';
    EXPECT_EQ(index, c.index_after) << '"' << c.text << '"';
  }
  size_t index = 1;
  EXPECT_EQ(ScanNumberEnd("1,5e2", index, ','), 6u);
}

TEST(TextScanner, ScanNumberEndIgnoresTheCLocale) {
  test::ScopedLocale german("de_DE.UTF-8");
  size_t index = 1;
  EXPECT_EQ(ScanNumberEnd("1.5", index), 4u);
  index = 1;
  EXPECT_EQ(ScanNumberEnd("1,5", index), 2u);
}

TEST(TextScanner, ScanIntegerEndTakesSignAndDigitsOnly) {
  const EndCase cases[] = {
      {" -12.5", 1, 2, 5}, {"42x", 1, 1, 3}, {"-", 1, 1, 2}, {"+x", 1, 1, 2},
      {"x", 1, 1, 1},      {"1e5", 1, 1, 2}, {"", 1, 1, 1},
  };
  for (const auto& c : cases) {
    size_t index = c.index;
    EXPECT_EQ(ScanIntegerEnd(c.text, index), c.end) << '"' << c.text << '"';
    EXPECT_EQ(index, c.index_after) << '"' << c.text << '"';
  }
}

struct IdentCase {
  const char* text;
  bool digit_may_lead;
  const char* result;
  size_t index_after;  // from index 1
};

TEST(TextScanner, ScanDottedIdentifierReadsPlainAndQuotedPaths) {
  const IdentCase cases[] = {
      {"Process1.param x", false, "Process1.param", 15},
      {"'Steel sheet'.density", false, "'Steel sheet'.density", 22},
      {"a.1b", false, "a.1b", 5},
      {"a.b.1c", false, "a.b", 4},          // the third segment may not begin with a digit
      {"a.1b.c2.3d", false, "a.1b.c2.3d", 11},
      {"  abc+1", false, "abc", 6},
      {"x_1 ", false, "x_1", 4},
      {"a{b}c", false, "a_b_c", 6},         // braces read as '_'
      {"it's", false, "it's", 5},
      {"a.", false, "a", 2},                // nothing readable after the dot
      {"a.+", false, "a", 2},
      {"\"Q\".x", false, "\"Q\".x", 6},
      {"'q'.'r'.s", false, "'q'.'r'.s", 10},
      {"a.'b'", false, "a", 2},             // a quoted segment needs a continuation
      {"a.'b'.c", false, "a.'b'.c", 8},
      {"'q'.1x", false, "'q'.1x", 7},       // after a quoted segment a digit may lead
      {"\xC3\xA4pfel.gr\xC3\xB6\xC3\x9F" "e", false, "\xC3\xA4pfel.gr\xC3\xB6\xC3\x9F" "e", 15},
      {"1a", true, "1a", 3},
  };
  for (const auto& c : cases) {
    size_t index = 1;
    EXPECT_EQ(ScanDottedIdentifier(c.text, index, c.digit_may_lead), c.result) << c.text;
    EXPECT_EQ(index, c.index_after) << c.text;
  }
}

TEST(TextScanner, ScanDottedIdentifierGivesNothingForWhatIsNoIdentifier) {
  const IdentCase cases[] = {
      {"'Steel sheet'", false, "", 1},      // quoted text without continuation
      {"'Steel sheet'.", false, "", 1},
      {"'unclosed.x", false, "", 1},
      {"1a", false, "", 1},
      {".a", false, "", 1},
      {"", false, "", 1},
      {"   ", false, "", 4},                // blanks are skipped up to the end
      {" +a", false, "", 2},
  };
  for (const auto& c : cases) {
    size_t index = 1;
    EXPECT_EQ(ScanDottedIdentifier(c.text, index, c.digit_may_lead), c.result) << c.text;
    EXPECT_EQ(index, c.index_after) << c.text;
  }
}

TEST(TextScanner, ScanDottedIdentifierCopesWithVeryLongPaths) {
  // Read segment by segment: a long path from a file must not exhaust the stack.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "a.";
  text += "b";
  size_t index = 1;
  EXPECT_EQ(ScanDottedIdentifier(text, index), text);
  EXPECT_EQ(index, text.size() + 1);
}

TEST(TextScanner, ScanQuotedText) {
  struct Case {
    const char* text;
    const char* result;
    size_t index_after;
  };
  const Case cases[] = {
      {"'it''s'", "'it''s'", 8},
      {"  \"a b\" c", "\"a b\"", 8},
      {"''", "''", 3},
      {"'a'b'", "'a'", 4},
      {"\"a'\"", "\"a'\"", 5},        // the other quote character is plain text
      {"'''", "", 1},                  // a doubled quote does not close
      {"'abc", "", 1},
      {"'", "", 1},                    // a quote in the last position
      {"abc", "", 1},
      {"", "", 1},
  };
  for (const auto& c : cases) {
    size_t index = 1;
    EXPECT_EQ(ScanQuotedText(c.text, index), c.result) << c.text;
    EXPECT_EQ(index, c.index_after) << c.text;
  }
}

TEST(TextScanner, ContainsAnyChar) {
  EXPECT_TRUE(ContainsAnyChar("\",", "a,b"));
  EXPECT_TRUE(ContainsAnyChar("\",", "say \"x\""));
  EXPECT_FALSE(ContainsAnyChar("\",", "plain text"));
  EXPECT_FALSE(ContainsAnyChar("", "abc"));
  EXPECT_FALSE(ContainsAnyChar("abc", ""));
  EXPECT_TRUE(ContainsAnyChar("\xE2\x82\xAC", "10 \xE2\x82\xAC"));  // €
  // "€" and "₂" share their first two bytes; neither matches the other.
  EXPECT_FALSE(ContainsAnyChar("\xE2\x82\xAC", "CO\xE2\x82\x82"));
}

TEST(TextScanner, FindClosingBracket) {
  struct Case {
    const char* text;
    size_t position;
    size_t result;
  };
  const Case cases[] = {
      {"[a]", 1, 3},
      {"f(a(b)c)d", 2, 8},
      {"{a{b}{c}}", 1, 9},
      {"<a<b>>", 1, 6},
      {"[a(]", 1, 4},        // other pairs do not count
      {"[a[b]", 1, 0},       // not closed
      {"[a[b", 1, 0},        // inner group not closed
      {"a[b]", 1, 0},        // no opening bracket at the position
      {"[a]", 0, 0},
      {"[a]", 9, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FindClosingBracket(c.text, c.position), c.result) << c.text;
}

TEST(TextScanner, BracketSuffixOfDisplayNames) {
  struct Case {
    const char* text;
    const char* without;
    const char* suffix;
  };
  const Case cases[] = {
      {"Steel sheet [Europe]", "Steel sheet", "Europe"},
      {"Steel [grade [A]]", "Steel", "grade [A]"},
      {"Steel [grade", "Steel [grade", ""},
      {"a [b] c [ d ]", "a [b] c", "d"},
      {"a [b] [c", "a [b] [c", ""},
      {"No suffix ", "No suffix ", ""},
      {" [x]", "", "x"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RemoveBracketSuffix(c.text), c.without) << c.text;
    EXPECT_EQ(ExtractBracketSuffix(c.text), c.suffix) << c.text;
  }
}

TEST(TextScanner, IsIntInArray) {
  const int values[] = {3, -1, 7};
  EXPECT_TRUE(IsIntInArray(-1, values));
  EXPECT_FALSE(IsIntInArray(4, values));
  EXPECT_FALSE(IsIntInArray(0, {}));
}

TEST(TextScanner, AppendNumberToFileName) {
  EXPECT_EQ(AppendNumberToFileName("report.xml", 2), "report_2.xml");
  EXPECT_EQ(AppendNumberToFileName("archive.tar.gz", 10), "archive.tar_10.gz");
  EXPECT_EQ(AppendNumberToFileName("README", 1), "README_1");
  EXPECT_EQ(AppendNumberToFileName("/data/v1.2/plan", 3), "/data/v1.2/plan_3");
  EXPECT_EQ(AppendNumberToFileName("C:\\my.dir\\balance.zrc", 4), "C:\\my.dir\\balance_4.zrc");
}

class FakeArea : public IClientArea {
 public:
  FakeArea(int left, int top) : left_(left), top_(top) {}
  void ClientToScreen(int& x, int& y) const override { x += left_, y += top_; }
  void ScreenToClient(int& x, int& y) const override { x -= left_, y -= top_; }

 private:
  int left_, top_;
};

TEST(TextScanner, ConvertClientPointGoesThroughTheScreen) {
  FakeArea source(100, 50), target(30, 20);
  int x = 5, y = 6;
  ConvertClientPoint(target, source, x, y);
  EXPECT_EQ(x, 75);
  EXPECT_EQ(y, 36);
}

TEST(TextScanner, FindNextDelimiterCountsFromOneAndAnswersMinusOneWhenNoneFollows) {
  struct TCase {
    const char* delimiters;
    const char* text;
    int64_t start;
    int64_t expected;
  } const cases[] = {
      {";", "ab;c", 1, 3}, {";", "ab;c", 3, 3}, {";", "ab;c", 4, -1}, {";", "ab;c", 0, -1},
      {";", "ab;c", -2, -1}, {"\t\r", "a\rb\tc", 1, 2}, {";", "", 1, -1}, {";", "ab;c", 9, -1},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FindNextDelimiter(c.delimiters, c.text, c.start), c.expected) << c.text << " from " << c.start;
}

}  // namespace
}  // namespace text_scanner_test
}  // namespace kuvo
