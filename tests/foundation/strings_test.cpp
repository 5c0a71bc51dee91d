// Text helpers: positions, quoting, splitting, identifier cleaning, stream
// text decoding and the case-insensitive comparer with its lookup3 hash.
#include "foundation/strings.h"

#include <gtest/gtest.h>

#include <unordered_map>

#include "foundation/byte_stream.h"
#include "foundation/module_info.h"

namespace kuvo {
namespace strings_test {
namespace {

using Items = std::vector<std::string>;

TEST(Strings, FindPosFromStartWithAndWithoutCase) {
  struct Case {
    const char* sub;
    const char* text;
    int32_t start;
    bool ignore_case;
    int32_t expected;
  };
  const Case cases[] = {
      {"b", "abcabc", 1, false, 2},
      {"b", "abcabc", 3, false, 5},
      {"b", "abcabc", 6, false, 0},
      {"B", "abcabc", 1, false, 0},
      {"B", "abcabc", 1, true, 2},
      {"BC", "aBcabc", 3, true, 5},
      {"", "abc", 1, false, 0},
      {"x", "", 1, true, 0},
      {"a", "abc", 0, false, 1},  // a start below 1 counts as 1
      {"c", "abc", 99, false, 0},
      {"\xC3\x84", "x\xC3\xA4y", 1, true, 2},  // Ä finds ä, position in bytes
      {"Y", "x\xC3\xA4y", 1, true, 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindPos(c.sub, c.text, c.start, c.ignore_case), c.expected) << c.sub << " in " << c.text;
}

TEST(Strings, StartsAndEndsWith) {
  EXPECT_TRUE(StartsWithStr("ab", "abc", false));
  EXPECT_FALSE(StartsWithStr("AB", "abc", false));
  EXPECT_TRUE(StartsWithStr("AB", "abc", true));
  EXPECT_FALSE(StartsWithStr("", "abc", true));  // an empty prefix never starts a text
  EXPECT_FALSE(StartsWithStr("bc", "abc", true));
  EXPECT_TRUE(StartsWithStr("\xC3\x84R", "\xC3\xA4rger", true));

  EXPECT_TRUE(EndsWithStr("", "abc", false));  // an empty suffix always ends a text
  EXPECT_TRUE(EndsWithStr("BC", "abc", true));
  EXPECT_FALSE(EndsWithStr("BC", "abc", false));
  EXPECT_FALSE(EndsWithStr("xabc", "abc", true));
  EXPECT_FALSE(EndsWithStr("\xC3\x84", "\xC3\xA4", true));  // ASCII letters only fold here
  EXPECT_TRUE(NotSameStr("a", "A", false));
  EXPECT_FALSE(NotSameStr("a", "A", true));
}

TEST(Strings, ConcatWithSeparatorInsertsOneSeparator) {
  EXPECT_EQ(ConcatWithSeparator("C:\\dir", "file", "\\"), "C:\\dir\\file");
  EXPECT_EQ(ConcatWithSeparator("C:\\dir\\", "file", "\\"), "C:\\dir\\file");
  EXPECT_EQ(ConcatWithSeparator("C:\\dir", "\\file", "\\"), "C:\\dir\\file");
  EXPECT_EQ(ConcatWithSeparator("", "file", "\\"), "file");
  EXPECT_EQ(ConcatWithSeparator("base", "", "\\"), "base");
  EXPECT_EQ(ConcatWithSeparator("a", "b", ""), "ab");
  EXPECT_EQ(ConcatWithSeparator("a AND", "b", " and "), "a AND and b");
  EXPECT_EQ(ConcatWithSeparator("a and ", "b", " AND "), "a and b");  // the test ignores case
}

TEST(Strings, RangesAndCounts) {
  EXPECT_EQ(LeftPart("abcdef", 3), "abc");
  EXPECT_EQ(LeftPart("ab", 5), "ab");
  EXPECT_EQ(LeftPart("ab", -1), "");
  EXPECT_EQ(CopyRange("abcdef", 2, 4), "bcd");
  EXPECT_EQ(CopyRange("abcdef", 0, 2), "ab");
  EXPECT_EQ(CopyRange("abcdef", 3, -1), "cdef");
  EXPECT_EQ(CopyRange("abcdef", 4, 99), "def");
  EXPECT_EQ(CopyRange("abcdef", 4, 3), "");
  EXPECT_EQ(InsertAfterPos("abcd", "X", 2), "abXcd");
  EXPECT_EQ(InsertAfterPos("abcd", "X", 4), "abcdX");
  EXPECT_EQ(InsertAfterPos("abcd", "X", 5), "abcd");
  EXPECT_EQ(InsertAfterPos("abcd", "X", 0), "Xabcd");
  EXPECT_EQ(CountChar("a,b,,c", ','), 3);
  EXPECT_EQ(TrimTrailingChar("path\\\\\\", '\\'), "path");
  EXPECT_EQ(TrimTrailingChar("\\\\", '\\'), "");
}

TEST(Strings, TrimWhiteOfOnlyWhiteGivesEmpty) {
  EXPECT_EQ(TrimWhite(" \t \t"), "");
  EXPECT_EQ(TrimWhite(" \t \t", true, false), "");
  EXPECT_EQ(TrimWhite(" \t \t", false, true), "");
  EXPECT_EQ(TrimWhite(" a b\t", true, false), "a b\t");
  EXPECT_TRUE(IsBlank("\r\n\t "));
}

TEST(Strings, ReplaceIgnoringCase) {
  EXPECT_EQ(ReplaceAllText("a-B-b-c", "b", "x"), "a-x-x-c");
  EXPECT_EQ(ReplaceAllText("", "b", "x"), "");
  EXPECT_EQ(ReplaceAllText("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceAllText("aaa", "aa", "a"), "aa");  // no rescanning of replaced text
  EXPECT_EQ(ReplaceAllText("\xC3\x84rger \xC3\xA4rger", "\xC3\xA4R", "A"), "Ager Ager");
  EXPECT_EQ(ReplaceEachText("one two THREE", {"one", "three"}, "#"), "# two #");
}

TEST(Strings, QuotingAndDequoting) {
  EXPECT_EQ(QuoteStr("a\"b", '"'), "\"a\"\"b\"");
  EXPECT_EQ(QuoteStr("", '\''), "''");

  struct Case {
    const char* text;
    const char* expected;
  };
  const Case ensure[] = {
      {"", "\"\""},
      {"\"abc\"", "\"abc\""},      // already quoted
      {"\"abc", "\"abc\""},        // opening quote only: closed
      {"\"ab\"c", "\"ab\"\"c\""},  // leading quote dropped, then quoted
      {"abc", "\"abc\""},
      {"a\"b", "\"a\"\"b\""},
      {"\"", "\"\""},  // a lone quote is no quoted text
  };
  for (const auto& c : ensure) EXPECT_EQ(EnsureQuoted(c.text, '"'), c.expected) << c.text;

  const Case dequote[] = {
      {"\"abc\"", "abc"},
      {"\"a\"\"b\"", "a\"b"},
      {"\"abc\" tail", "abc"},  // what follows the closing quote is dropped
      {"\"abc", "abc"},         // unclosed: to the end
      {"'x'", "x"},
      {"\"\"", ""},
      {"\"\" tail", "\"\" tail"},  // empty part with text after it: unchanged
      {"abc", "abc"},
      {"", ""},
  };
  for (const auto& c : dequote) EXPECT_EQ(DequoteIfQuoted(c.text, "\"'"), c.expected) << c.text;
  EXPECT_EQ(DequoteIfQuoted("'x'", "\""), "'x'");
}

TEST(Strings, ExtractBetweenIgnoresCase) {
  EXPECT_EQ(ExtractBetween("key=<Value> rest", "<", ">"), "Value");
  EXPECT_EQ(ExtractBetween("a BEGIN x END b", "begin ", " end"), "x");
  EXPECT_EQ(ExtractBetween("no open>", "<", ">"), "no open");
  EXPECT_EQ(ExtractBetween("<no close", "<", ">"), "no close");
  EXPECT_EQ(ExtractBetween("x>y<z>", "<", ">"), "z");  // Close is searched after Open
  EXPECT_EQ(ExtractBetween("", "<", ">"), "");
}

TEST(Strings, SplitQuoted) {
  struct Case {
    const char* text;
    bool keep_quotes;
    Items expected;
  };
  const Case cases[] = {
      {"", false, {}},
      {"a,b,c", false, {"a", "b", "c"}},
      {"a,b,", false, {"a", "b", ""}},
      {",a", false, {"", "a"}},
      {",", false, {"", ""}},
      {"\"a,b\",c", false, {"a,b", "c"}},
      {"\"a,b\",c", true, {"\"a,b\"", "c"}},
      {"\"a\"\"b\",c", false, {"a\"b", "c"}},
      {"\"a\"\"b\",c", true, {"\"a\"\"b\"", "c"}},  // quoted again as written
      {"x\"a,b\"y,z", false, {"x\"a,b\"y", "z"}},   // quoted part inside an item stays
      {"\"a\"b,c", false, {"a", "b", "c"}},         // text after the closing quote: own item
      {"\"open,end", false, {"open,end"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitQuoted(c.text, ',', '"', c.keep_quotes), c.expected) << c.text;
}

TEST(Strings, SplitToRecordAlwaysGivesOneItem) {
  TSplitRecord r = SplitToRecord("a;;b", ";");
  EXPECT_EQ(r.Count, 3);
  EXPECT_EQ(r.Items, (Items{"a", "", "b"}));
  r = SplitToRecord("", ";");
  EXPECT_EQ(r.Count, 1);
  EXPECT_EQ(r.Items, (Items{""}));
  EXPECT_EQ(SplitToRecord("a AND b and c", " and ").Items, (Items{"a", "b", "c"}));
  EXPECT_EQ(SplitToRecord("a;", ";").Items, (Items{"a", ""}));
  EXPECT_EQ(SplitToRecord("abc", "").Items, (Items{"abc"}));
}

TEST(Strings, SanitizeIdentifier) {
  TCharSet letters;
  letters.AddRange('a', 'z').AddRange('A', 'Z');
  TCharSet allowed = letters;
  allowed.AddRange('0', '9').Add('_');
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"Program Settings\\BVEexport1", "Program_Settings_BVEexport1"},
      {"1st", "st"},
      {" x y ", "x_y"},
      {"123", ""},
      {"", ""},
      {"   ", ""},
      {"a\u00E4b", "a_b"},  // one replacement for a two-byte character
  };
  for (const auto& c : cases)
    EXPECT_EQ(SanitizeIdentifier(c.text, '_', allowed, letters), c.expected) << c.text;

  // A replacement that may begin a name is put in front instead of dropping.
  TCharSet first = letters;
  first.Add('_');
  EXPECT_EQ(SanitizeIdentifier("1st", '_', allowed, first), "_1st");
  // Characters above 255 are never members of a set.
  EXPECT_FALSE(TCharSet().AddRange(0, 0x10FFFF).Contains(0x20AC));
}

TEST(Strings, ExpandAppPlaceholdersUsesTheProductName) {
  TVersionResource r;
  r.Strings = {{"ProductName", "Test Product"}};
  TScopedProgramVersion version(r);
  EXPECT_EQ(ExpandAppPlaceholders("{app.productname} and {APP.Title}: {app.other}"),
            "Test Product and Test Product: {app.other}");
  EXPECT_EQ(ExpandAppPlaceholders("plain"), "plain");
  EXPECT_EQ(LineBreakStr(), "\r\n");
}

TEST(Strings, ReadStreamTextDecodesByByteOrderMark) {
  struct Case {
    std::string bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF" + std::string("a\xC3\xA4"), "a\xC3\xA4"},
      {std::string("\377\376a\0\344\0", 6), "a\xC3\xA4"},
      {std::string("\xFE\xFF\0a\0\xE4", 6), "a\xC3\xA4"},
      {std::string("\377\376a\0b", 5), "a\xEF\xBF\xBD"},  // dangling byte
      {"a\xC3\xA4", "a\xC3\xA4"},                         // valid UTF-8 without mark
      {"a\xE4", "a\xC3\xA4"},                             // else ISO 8859-1
      {"", ""},
  };
  for (const auto& c : cases) {
    TMemoryStream s(c.bytes);
    EXPECT_EQ(ReadStreamText(s), c.expected);
  }
  TMemoryStream s(std::string("skip\xEF\xBB\xBFrest"));
  s.SetPosition(4);
  EXPECT_EQ(ReadStreamText(s), "rest");  // from the stream's position
}

TEST(Strings, StrToBoolDefault) {
  EXPECT_TRUE(StrToBoolDefault("True", false));
  EXPECT_TRUE(StrToBoolDefault("true", false));
  EXPECT_TRUE(StrToBoolDefault("1", false));
  EXPECT_TRUE(StrToBoolDefault("-1", false));
  EXPECT_FALSE(StrToBoolDefault("FALSE", true));
  EXPECT_FALSE(StrToBoolDefault("0", true));
  EXPECT_TRUE(StrToBoolDefault("yes", true));
  EXPECT_FALSE(StrToBoolDefault("", false));
}

TEST(Strings, HashLittleMatchesPublishedValues) {
  EXPECT_EQ(HashLittle("", 0, 0), 0xdeadbeefu);
  EXPECT_EQ(HashLittle("Four score and seven years ago", 30, 0), 0x17770551u);
  EXPECT_EQ(HashLittle("Four score and seven years ago", 30, 1), 0xcd628161u);
}

TEST(Strings, CaseInsensitiveComparerHashesUtf16OfLowerCase) {
  TStringCaseInsensitveEqualityComparer cmp;
  EXPECT_EQ(cmp.GetHashCode("ABC"), HashLittle("a\0b\0c\0", 6, 0));
  EXPECT_EQ(cmp.GetHashCode("\xC3\x84"), HashLittle("\xE4\0", 2, 0));  // Ä hashes as ä, one unit
  EXPECT_EQ(cmp.GetHashCode(""), 0xdeadbeefu);
  EXPECT_TRUE(cmp.Equals("Name", "NAME"));
  // Texts equal without regard to case must hash alike, or a dictionary
  // loses them: "Straße" and "STRASSE" compare equal.
  EXPECT_TRUE(cmp.Equals("Stra\u00DFe", "STRASSE"));
  EXPECT_EQ(cmp.GetHashCode("Stra\u00DFe"), cmp.GetHashCode("STRASSE"));

  std::unordered_map<std::string, int, TStringCaseInsensitveEqualityComparer::Hasher,
                     TStringCaseInsensitveEqualityComparer::KeyEqual>
      map;
  map["Query"] = 1;
  map["QUERY"] = 2;
  map["Stra\u00DFe"] = 3;
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("query"), 2);
  EXPECT_EQ(map.at("strasse"), 3);
}

}  // namespace
}  // namespace strings_test
}  // namespace kuvo
