// Field functions of model text stream lines: splitting, typed readers with
// their defaults, quoting, dates in UTC and the line-break escapes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/guid.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace stream_fields_test {
namespace {

std::vector<std::string> AllFields(const std::string& line, size_t* end_pos = nullptr) {
  std::vector<std::string> fields;
  size_t pos = 0;
  do {
    fields.push_back(GetNextField(line, pos));
  } while (pos < line.size());
  if (end_pos) *end_pos = pos;
  return fields;
}

// The same walk through the view reader, one scratch text for all fields.
std::vector<std::string> AllFieldViews(const std::string& line, size_t* end_pos) {
  std::vector<std::string> fields;
  std::string scratch;
  size_t pos = 0;
  do {
    fields.emplace_back(GetNextFieldView(line, pos, scratch));
  } while (pos < line.size());
  *end_pos = pos;
  return fields;
}

struct SplitCase {
  std::string line;
  std::vector<std::string> fields;
  size_t end_pos;
};

TEST(StreamFields, SplitsLinesIntoFields) {
  const SplitCase cases[] = {
      {"a, b ,c", {"a", "b ", "c"}, 8},
      {",x", {"", "x"}, 3},
      {"", {""}, 1},
      {"\"x,\"\"y\"\"\",z", {"x,\"y\"", "z"}, 12},
      {"a,", {"a"}, 2},  // a trailing comma leaves pos on it: no further field is read
      {"\"q\"  ,r", {"q", "r"}, 8},
      {"\"a\"b,c", {"a", "b", "c"}, 7},  // text after the closing quote is the next field
      {"\"open, ended  ", {"open, ended"}, 15},
      {"\"\"\"\"", {"\""}, 5},
      {"\xC3\xA4,\xE2\x82\xAC", {"\xC3\xA4", "\xE2\x82\xAC"}, 7},  // positions count UTF-8 bytes
      {" a ,  \"b\" ,c", {"a ", "b", "c"}, 13},  // leading blanks go, also before quotes
      {"  ", {""}, 3},
      {" ,", {""}, 2},
      {"a,,b", {"a", "", "b"}, 5},
      {"\" a\" , b", {" a", "b"}, 9},  // blanks inside quotes stay
  };
  for (const SplitCase& c : cases) {
    size_t end_pos = 0;
    EXPECT_EQ(AllFields(c.line, &end_pos), c.fields) << c.line;
    EXPECT_EQ(end_pos, c.end_pos) << c.line;
    EXPECT_EQ(AllFieldViews(c.line, &end_pos), c.fields) << c.line;
    EXPECT_EQ(end_pos, c.end_pos) << c.line;
  }
}

TEST(StreamFields, ReadsPastTheEndAsEmptyFields) {
  size_t pos = 0;
  EXPECT_EQ(GetNextField("a", pos), "a");
  EXPECT_EQ(GetNextField("a", pos), "");
  EXPECT_EQ(GetNextIntField("a", pos), 0);
  EXPECT_EQ(pos, 2u);
}

TEST(StreamFields, IntegerFieldsEndWhereTextFieldsEnd) {
  // Walking a line by integers or by texts passes the same positions, and
  // an integer is the value of its trimmed text (-1 when it is none).
  const char* lines[] = {"12,-7,0,,3",  ",5,6",       "007,-0,-,+4", " 8 ,\"9\",x1", "1234567890,12345678901",
                         "-123456789,", "1,2,3,4,5,6", "",            ",",            "42",
                         "-1,-1,0,-1",  "1 ,2, 3,4a", "-,--1,9,-12", "0\"1\",5"};
  for (const char* line : lines) {
    size_t int_pos = 0;
    size_t text_pos = 0;
    for (int field = 0; field < 8; ++field) {
      const int32_t value = GetNextIntField(line, int_pos);
      const std::string text = TrimWhite(GetNextField(line, text_pos));
      EXPECT_EQ(int_pos, text_pos) << line << " field " << field;
      EXPECT_EQ(value, text.empty() ? 0 : TryTextToInt(text).value_or(-1)) << line << " field " << field;
    }
  }
}

TEST(StreamFields, NumberAndFlagFieldsEndWhereTextFieldsEnd) {
  // The same for numbers and flags: the positions of a walk by texts, and
  // the value of each field's text (a quoted one may hold a decimal comma).
  const char* lines[] = {"1.5,0,-2.25,,7", ",0.01,1",    " 3 ,\"4,5\",x",  "1,1,0,00,2", "0",   "1,",
                         "\"1\",0 ,1e3",   "-0.5, 1,1 ", "1.2.3,.5,5.", ",",          "",    "0,\"0\",\"1"};
  for (const char* line : lines) {
    size_t float_pos = 0;
    size_t bool_pos = 0;
    size_t text_pos = 0;
    for (int field = 0; field < 8; ++field) {
      const double number = GetNextFloatField(line, float_pos);
      const bool flag = GetNextBoolField(line, bool_pos);
      std::string text = GetNextField(line, text_pos);
      EXPECT_EQ(float_pos, text_pos) << line << " field " << field;
      EXPECT_EQ(bool_pos, text_pos) << line << " field " << field;
      EXPECT_EQ(flag, !(text.empty() || text == "0")) << line << " field " << field;
      for (char& c : text)
        if (c == ',') c = '.';
      EXPECT_DOUBLE_EQ(number, text.empty() ? 0 : TryTextToFloat(text, '.').value_or(0.0))
          << line << " field " << field;
    }
  }
}

TEST(StreamFields, TypedFieldsFallBackToTheirDefaults) {
  struct IntCase {
    const char* field;
    int32_t value;
  };
  const IntCase ints[] = {{"12", 12}, {"", 0}, {"   ", 0}, {"12a", -1}, {" 7 ", 7}, {"-5", -5},
                          {"2147483647", 2147483647}, {"2147483648", -1}, {"1.5", -1},
                          {"\"7\"", 7}, {"\" 9  ", 9}};  // quoted; unclosed
  for (const IntCase& c : ints) {
    size_t pos = 0;
    EXPECT_EQ(GetNextIntField(c.field, pos), c.value) << c.field;
  }

  struct FloatCase {
    const char* field;
    double value;
  };
  const FloatCase floats[] = {{"1.5", 1.5}, {"\"1,5\"", 1.5},  {"\"1,234.5\"", 0}, {"", 0},
                              {"abc", 0},   {"-2.5E3", -2500}, {"7", 7},        {"1.2.3", 0}};
  for (const FloatCase& c : floats) {
    size_t pos = 0;
    EXPECT_DOUBLE_EQ(GetNextFloatField(c.field, pos), c.value) << c.field;
  }

  struct BoolCase {
    const char* field;
    bool value;
  };
  const BoolCase bools[] = {{"2", true}, {"true", true}, {"1", true}, {"0", false}, {"", false}, {"00", true},
                            {"\"0\"", false}};
  for (const BoolCase& c : bools) {
    size_t pos = 0;
    EXPECT_EQ(GetNextBoolField(c.field, pos), c.value) << c.field;
  }
}

TEST(StreamFields, BoundedCountsNeverExceedTheFieldsLeft) {
  struct Case {
    const char* line;
    int32_t count;
  };
  // "3,a,b,c": 5 characters after the count leave room for at most 6 fields.
  const Case cases[] = {{"3,a,b,c", 3},     {"2147483647,a,b,c", 6}, {"2147483647", 1}, {"-4,a", 0},
                        {"x,a,b", 0},       {"", 0},                 {"2147483648,a", 0}};
  for (const Case& c : cases) {
    size_t pos = 0;
    EXPECT_EQ(GetNextBoundedCountField(c.line, pos), c.count) << c.line;
  }
}

TEST(StreamFields, ReadsGuidsOrTheNullGuid) {
  const std::string text = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
  size_t pos = 0;
  TGUID g = GetNextGuidField(" " + text + " ,x", pos);
  EXPECT_EQ(GuidToStr(g), text);
  pos = 0;
  EXPECT_TRUE(IsNullGuid(GetNextGuidField("01234567-89AB-CDEF-0123-456789ABCDEF", pos)));
  pos = 0;
  EXPECT_TRUE(IsNullGuid(GetNextGuidField("", pos)));
}

TEST(StreamFields, GuidFieldsEndWhereTextFieldsEnd) {
  // Walking a line by GUIDs or by texts passes the same positions, and a
  // GUID is the value of its trimmed text (none when that is no GUID).
  const std::string g = "{01234567-89ab-CDEF-0123-456789ABCDEF}";
  const std::string lines[] = {g + "," + g,
                               "," + g + ",," + g,
                               g + "x," + g,
                               " " + g + " ,\"" + g + "\"",
                               g.substr(0, 37) + "," + g + "}",
                               "{01234567-89AB-CDEF-0123-456789ABCDEG}," + g,
                               g,
                               g + ",",
                               ""};
  for (const std::string& line : lines) {
    size_t guid_pos = 0;
    size_t text_pos = 0;
    for (int field = 0; field < 4; ++field) {
      const std::optional<TGUID> guid = TryGetNextGuidField(line, guid_pos);
      TGUID expected;
      const bool is_guid = TryStrToGuid(TrimWhite(GetNextField(line, text_pos)), expected);
      EXPECT_EQ(guid_pos, text_pos) << line << " field " << field;
      ASSERT_EQ(guid.has_value(), is_guid) << line << " field " << field;
      if (is_guid) {
        EXPECT_EQ(*guid, expected) << line << " field " << field;
      }
    }
  }
}

TEST(StreamFields, QuotesOnlyWhereNeeded) {
  EXPECT_EQ(QuoteField("abc"), "abc");
  EXPECT_EQ(QuoteField(""), "");
  EXPECT_EQ(QuoteField(" abc"), "\" abc\"");
  EXPECT_EQ(QuoteField("abc "), "\"abc \"");
  EXPECT_EQ(QuoteField("a,b"), "\"a,b\"");
  EXPECT_EQ(QuoteField("say \"hi\""), "\"say \"\"hi\"\"\"");
  // Whatever is quoted reads back as it was.
  for (const char* text : {" abc", "a,b", "say \"hi\"", "\"", ",", "x\"", " "}) {
    std::string line = QuoteField(text) + ",next";
    size_t pos = 0;
    EXPECT_EQ(GetNextField(line, pos), text);
    EXPECT_EQ(GetNextField(line, pos), "next");
  }
  EXPECT_EQ(BoolToField(true), "1");
  EXPECT_EQ(BoolToField(false), "0");
}

TEST(StreamFields, DatesAreWrittenInUtcAndReadBackAsLocal) {
  test::ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
  struct DateCase {
    TDateTime local;
    const char* field;
  };
  const DateCase cases[] = {
      {EncodeDateTime(2024, 3, 15, 0, 0, 0, 0), "14.03.2024 23:00:00"},   // local midnight, winter
      {EncodeDateTime(2024, 7, 1, 0, 0, 0, 0), "30.06.2024 22:00:00"},    // local midnight, summer
      {EncodeDateTime(2024, 1, 2, 1, 0, 0, 0), "02.01.2024"},             // UTC midnight: no time
      {EncodeDateTime(1999, 12, 31, 13, 5, 9, 0), "31.12.1999 12:05:09"},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(DateTimeToField(c.local), c.field);
    size_t pos = 0;
    EXPECT_NEAR(GetNextDateTimeField(c.field, pos), c.local, 1e-8) << c.field;
  }
  size_t pos = 0;
  EXPECT_NEAR(GetNextDateTimeField("01.02.2024 10:30", pos), EncodeDateTime(2024, 2, 1, 11, 30, 0, 0), 1e-8);
}

TEST(StreamFields, TheSameDateTextFollowsAChangedTimeZone) {
  // Read twice in a row, once per zone: the second read must not answer
  // what the first one converted under the other zone.
  const char* field = "01.02.2024 10:30";
  for (int round = 0; round < 2; ++round) {
    {
      test::ScopedTimeZone tz("UTC0");
      size_t pos = 0;
      EXPECT_NEAR(GetNextDateTimeField(field, pos), EncodeDateTime(2024, 2, 1, 10, 30, 0, 0), 1e-8);
    }
    {
      test::ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
      size_t pos = 0;
      EXPECT_NEAR(GetNextDateTimeField(field, pos), EncodeDateTime(2024, 2, 1, 11, 30, 0, 0), 1e-8);
      pos = 0;
      EXPECT_NEAR(GetNextDateTimeField(field, pos), EncodeDateTime(2024, 2, 1, 11, 30, 0, 0), 1e-8);
    }
  }
}

TEST(StreamFields, TheSameDateWrittenFollowsAChangedTimeZone) {
  // Written twice in a row, once per zone: the second write must not answer
  // what the first one converted under the other zone.
  const TDateTime local = EncodeDateTime(2024, 2, 1, 11, 30, 0, 0);
  for (int round = 0; round < 2; ++round) {
    {
      test::ScopedTimeZone tz("UTC0");
      EXPECT_EQ(DateTimeToField(local), "01.02.2024 11:30:00");
    }
    {
      test::ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
      EXPECT_EQ(DateTimeToField(local), "01.02.2024 10:30:00");
      EXPECT_EQ(DateTimeToField(local), "01.02.2024 10:30:00");
      EXPECT_EQ(DateTimeToField(local + 1.0 / 24), "01.02.2024 11:30:00");
    }
  }
}

TEST(StreamFields, UnreadableDatesGiveZero) {
  test::ScopedTimeZone tz("UTC0");
  for (const char* field : {"", "abc", "31.02.2024", "15.03.2024 25:00", "15.03.2024x", "15-03-2024", "15.03."}) {
    size_t pos = 0;
    EXPECT_EQ(GetNextDateTimeField(field, pos), 0.0) << field;
  }
}

TEST(StreamFields, EscapesLineBreaks) {
  EXPECT_EQ(EscapeLineBreaks("a\\b\r\nc\rd\ne"), "a\\0b\\nc\\dd\\ae");
  EXPECT_EQ(UnescapeLineBreaks("a\\0b\\nc\\dd\\ae"), "a\\b\r\nc\rd\ne");
  EXPECT_EQ(EscapeLineBreaks("\n\r"), "\\a\\d");
}

TEST(StreamFields, EscapeRoundTripsEveryShortText) {
  // Every text of up to five characters over the characters that matter,
  // texts holding "\n" or "\0" literally included.
  const std::string alphabet = "\\0nda\r\nx";
  std::vector<std::string> texts{""};
  for (int length = 1; length <= 5; ++length) {
    std::vector<std::string> longer;
    for (const std::string& t : texts) {
      if (t.size() + 1 != static_cast<size_t>(length)) continue;
      for (char c : alphabet) longer.push_back(t + c);
    }
    texts.insert(texts.end(), longer.begin(), longer.end());
  }
  ASSERT_EQ(texts.size(), 1u + 8 + 64 + 512 + 4096 + 32768);
  for (const std::string& t : texts) {
    std::string escaped = EscapeLineBreaks(t);
    ASSERT_EQ(escaped.find_first_of("\r\n"), std::string::npos);
    ASSERT_EQ(UnescapeLineBreaks(escaped), t) << escaped;
  }
}

}  // namespace
}  // namespace stream_fields_test
}  // namespace kuvo
