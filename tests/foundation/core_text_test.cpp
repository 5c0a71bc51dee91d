// UTF conversion, the locale-free number text, collation, GUIDs, date-times
// and byte streams: the pieces every other part of the foundation relies on.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/collation.h"
#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/guid.h"
#include "foundation/number_text.h"
#include "foundation/utf.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace core_text_test {
namespace {

TEST(Utf, RoundTripsThroughUtf16AndCountsUnits) {
  const std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";  // a ä € 😀
  std::u16string u16 = Utf8ToUtf16(text);
  EXPECT_EQ(u16.size(), 5u);  // the emoji takes a surrogate pair
  EXPECT_EQ(Utf16Length(text), 5u);
  EXPECT_EQ(CodePointCount(text), 4u);
  EXPECT_EQ(Utf16ToUtf8(u16), text);
}

TEST(Utf, AHeadOfSoManyUnitsNeverSplitsACharacter) {
  const std::string text = "a\xC3\xA4\xF0\x9F\x98\x80z";  // a ä 😀 z: 5 units
  struct Case {
    size_t units;
    std::string_view head;
  };
  for (const Case& c : {Case{0, ""}, Case{1, "a"}, Case{2, "a\xC3\xA4"},
                        Case{3, "a\xC3\xA4"},  // the emoji needs two units
                        Case{4, "a\xC3\xA4\xF0\x9F\x98\x80"}, Case{5, text}, Case{99, text}}) {
    EXPECT_EQ(Utf16Head(text, c.units), c.head) << c.units;
  }
}

// Both conversions (sixteen units a step where the processor has AVX2, eight
// elsewhere) against a code point by code point reference.
class UtfConversion : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { was_wide_ = SetWideUtf16Conversion(GetParam()); }
  void TearDown() override { SetWideUtf16Conversion(was_wide_); }

 private:
  bool was_wide_ = false;
};

TEST_P(UtfConversion, LongTextsConvertAlikeWhereverTheirPairsAndRunsFall) {
  // Code point by code point, a lone surrogate written as it stands.
  const auto reference = [](const std::u16string& units) {
    std::string out = "head";
    for (size_t i = 0; i < units.size(); ++i) {
      char32_t cp = units[i];
      if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
        cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
      AppendCodePoint(out, cp);
    }
    return out;
  };
  // ASCII runs of every length around the steps and the blocks of the
  // conversion, with a pair, a lone high and a lone low surrogate, a two- and
  // a three-byte character, and runs of two-byte letters (the first and last
  // of them, and U+0800, the first of three bytes) between them; a pair ends
  // the text.
  const std::u16string pieces[] = {u"\xE4",
                                   u"\x20AC",
                                   u"\xD83D\xDE00",
                                   std::u16string(1, char16_t(0xD800)),
                                   std::u16string(1, char16_t(0xDC00)),
                                   u"\x80\xE4\xF6\xFC\x7FF\x100\x3A9",
                                   u"\xE4\x800\xF6\x7FF",
                                   std::u16string(21, char16_t(0x416))};
  std::u16string units;
  for (size_t run = 0; units.size() < 5000; ++run) {
    units += std::u16string(run % 35, u'a' + static_cast<char16_t>(run % 26));
    units += pieces[run % std::size(pieces)];
  }
  units += u"\xD83D\xDE00";
  for (size_t size : {size_t{0}, size_t{7}, size_t{8}, size_t{15}, size_t{16}, size_t{17}, size_t{1023}, size_t{1024},
                      size_t{1025}, units.size()}) {
    const std::u16string part = units.substr(0, size);
    std::string out = "head";
    AppendUtf16AsUtf8(out, part.data(), part.size());
    EXPECT_EQ(out, reference(part)) << size;
  }
  // Up to a stop unit: what comes before the first one, wherever it falls
  // among the letters, the steps and the blocks of the conversion.
  std::vector<size_t> stops = {1023, 1024, 4000};
  for (size_t at = 0; at < 200; ++at) stops.push_back(at);
  for (size_t at : stops) {
    std::u16string line = units.substr(0, at) + u"\r" + units.substr(at, 40) + u"\r";
    std::string out = "head";
    EXPECT_EQ(AppendUtf16AsUtf8Until(out, line.data(), line.size(), u'\r'), at);
    EXPECT_EQ(out, reference(units.substr(0, at))) << at;
  }
  const std::u16string no_stop = units.substr(0, 77);
  std::string all = "head";
  EXPECT_EQ(AppendUtf16AsUtf8Until(all, no_stop.data(), no_stop.size(), u'\r'), no_stop.size());
  EXPECT_EQ(all, reference(no_stop));
  // A pair split across the first block's end.
  std::u16string split(1023, u'x');
  split += u"\xD83D\xDE00z";
  std::string out = "head";
  AppendUtf16AsUtf8(out, split.data(), split.size());
  EXPECT_EQ(out, "head" + std::string(1023, 'x') + "\xF0\x9F\x98\x80z");
}

INSTANTIATE_TEST_SUITE_P(EightAndSixteenUnitsAStep, UtfConversion, ::testing::Bool());

TEST(Utf, BadBytesBecomeReplacementCharacters) {
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), (std::u16string{u'a', 0xFFFD, u'b'}));
  EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), (std::u16string{0xFFFD, 0xFFFD}));  // truncated sequence
  EXPECT_FALSE(IsValidUtf8("\xC3"));
  EXPECT_TRUE(IsValidUtf8("\xC3\xA4"));
}

TEST(Utf, Latin1WidensEachByte) { EXPECT_EQ(Latin1ToUtf8("\xE4x"), "\xC3\xA4x"); }

struct FloatCase {
  double value;
  const char* text;
};

TEST(NumberText, GeneralFormWithFifteenDigits) {
  const FloatCase cases[] = {
      {0, "0"},
      {1, "1"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {100, "100"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346E15"},
      {1e15, "1E15"},
      {1e20, "1E20"},
      {0.00001, "0.00001"},
      {0.0000099, "9.9E-6"},
      {1.5e-7, "1.5E-7"},
      {-1.234e-8, "-1.234E-8"},
      {0.30000000000000004, "0.3"},
      {9.9999999999999999e14, "1E15"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToText(c.value), c.text) << c.value;
}

TEST(NumberText, ParsesTheGeneralFormBack) {
  const FloatCase cases[] = {
      {1.5, "1.5"}, {-1.5, "-1.5"}, {1.5, " 1.5 "}, {1.5, "+1.5"}, {1.5e-7, "1.5E-7"},
      {1e20, "1e20"}, {0.5, ".5"}, {5, "5."}, {0, "0"},
  };
  for (const auto& c : cases) {
    auto v = TryTextToFloat(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_DOUBLE_EQ(*v, c.value) << c.text;
  }
  EXPECT_DOUBLE_EQ(*TryTextToFloat("1e-400"), 0.0);  // underflow reads as 0
  EXPECT_DOUBLE_EQ(*TryTextToFloat("0.00001e-400"), 0.0);
  for (const char* bad : {"", " ", "abc", "1,5", "1.2.3", "1e", "inf", "nan", "--1", "1 2", "1,234.5", "1e400",
                          "-1e400", "123.4e307", "0.001e312"})
    EXPECT_FALSE(TryTextToFloat(bad).has_value()) << bad;
  EXPECT_DOUBLE_EQ(*TryTextToFloat("1,5", ','), 1.5);
  EXPECT_THROW(TextToFloat("x"), EConvertError);
}

TEST(NumberText, DoesNotDependOnTheCLocale) {
  test::ScopedLocale german("de_DE.UTF-8");
  if (!german.Active()) GTEST_SKIP() << "de_DE.UTF-8 not installed";
  EXPECT_EQ(FloatToText(1234.5), "1234.5");
  EXPECT_EQ(FloatToText(1.5e-7), "1.5E-7");
  EXPECT_DOUBLE_EQ(*TryTextToFloat("1234.5"), 1234.5);
  EXPECT_EQ(FloatToFixed(2.25, 3), "2.250");
}

// The bits of the double strtod reads from `text` (with a '.' decimal mark).
uint64_t StrtodBits(const std::string& text) {
  const double value = std::strtod(text.c_str(), nullptr);
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

uint64_t Bits(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST(NumberText, PlainDecimalsReadBitForBitAsStrtod) {
  // Around the limits of the short way (15 significant digits, 22 decimals)
  // and past them, where the general way takes over.
  const char* cases[] = {"0", "-0", "+0", "0.0", "-0.000", "1", "-1", "0.1", "0.2", "0.3", "2.2", "1.15", "-12.75",
                         ".5", "5.", "007.50", "0.000000000000000000001", "0.0000000000000000000001",
                         "0.00000000000000000000001", "123456789012345", "1234567890123456", "12345678901234567890",
                         "99999999999999.9", "9999999999999999", "0.1234567890123456", "1.7976931348623157",
                         "9007199254740993", "4.35", "1234567.891", "0.000001234", "100000000000000000000000",
                         "0.30000000000000004", "3.14159265358979", "1e10", "2.5E-3"};
  for (const char* text : cases) {
    const std::optional<double> value = TryTextToFloat(text);
    ASSERT_TRUE(value.has_value()) << text;
    EXPECT_EQ(Bits(*value), StrtodBits(text)) << text;
  }
  // Random plain decimals of up to 17 digits with the mark anywhere.
  std::mt19937_64 random(20261216);
  for (int round = 0; round < 20000; ++round) {
    const int length = 1 + static_cast<int>(random() % 17);
    std::string text = random() % 4 == 0 ? "-" : "";
    for (int i = 0; i < length; ++i) text.push_back(static_cast<char>('0' + random() % 10));
    const size_t mark = text.size() - random() % (static_cast<uint64_t>(length) + 1);
    if (random() % 5 != 0) text.insert(mark, ".");
    const std::optional<double> value = TryTextToFloat(text);
    ASSERT_TRUE(value.has_value()) << text;
    ASSERT_EQ(Bits(*value), StrtodBits(text)) << text;
    std::string comma = text;
    for (char& c : comma)
      if (c == '.') c = ',';
    ASSERT_EQ(Bits(*TryTextToFloat(comma, ',')), StrtodBits(text)) << comma;
  }
}

TEST(NumberText, IntegersAreTheirDecimalDigitsAroundEveryPowerOfTen) {
  std::vector<int64_t> values = {0, INT64_MIN, INT64_MAX, INT64_MIN + 1};
  for (uint64_t power = 1; power <= uint64_t{1000000000000000000}; power *= 10)
    for (const uint64_t near : {power - 1, power, power + 1}) {
      values.push_back(static_cast<int64_t>(near));
      values.push_back(-static_cast<int64_t>(near));
    }
  for (const int64_t value : values) {
    const std::string expected = std::to_string(value);
    EXPECT_EQ(IntToText(value), expected);
    char16_t units[kIntCharsMax];
    const size_t count = IntToChars(units, value);
    EXPECT_EQ(Utf16ToUtf8(std::u16string_view(units, count)), expected);
  }
}

TEST(NumberText, RoundTripsFifteenDigitValues) {
  for (double v : {3.14159265358979, -2.71828182845905e-12, 6.02214076e23, 1e-300, 123.456}) {
    EXPECT_DOUBLE_EQ(*TryTextToFloat(FloatToText(v)), v) << v;
  }
}

TEST(NumberText, Integers) {
  EXPECT_EQ(TryTextToInt(" 42 "), 42);
  EXPECT_EQ(TryTextToInt("-7"), -7);
  EXPECT_FALSE(TryTextToInt("12a").has_value());
  EXPECT_FALSE(TryTextToInt("4294967296").has_value());
  EXPECT_FALSE(TryTextToInt("").has_value());
  EXPECT_EQ(TextToIntDef("x", 5), 5);
  EXPECT_EQ(IntToText(-12), "-12");
}

TEST(NumberText, PrecisionPatternsDoNotDependOnTheLocale) {
  test::ScopedLocale locale("de_DE.UTF-8");
  struct Case {
    const char* pattern;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {"%.3g", 3.14159, "3.14"},
      {"%.3g", 2.5, "2.5"},
      {"%.3g", 1234.5678, "1.23E3"},
      {"%.3g", 0.000123456, "0.000123"},
      {"%.3g", 0, "0"},
      {"%.3g", -0.5, "-0.5"},
      {"%g", 1.0 / 3.0, "0.333333333333333"},
      {"%.2f", 3.14159, "3.14"},
      {"%f", 2, "2.00"},
      {"%8.2f", 3.14159, "    3.14"},
      {"%-6.1f|", 3.14159, "3.1   |"},
      {"%.3e", 1234.5, "1.23E+003"},
      {"%.3e", 0.00012, "1.20E-004"},
      {"%.3g %%", 3.14159, "3.14 %"},
      {"value: %.4g", 2.0 / 3.0, "value: 0.6667"},
      {"no conversion", 2.5, "2.5"},
      {"%d", 2.5, "2.5"},
      {"", 2.5, "2.5"},
      {"%.0g", 1.0 / 3.0, "0.3"},
      {"%.-1g", 0.5, "0.5"},
      {"%. 2g", 0.5, "0.5"},
      {"%.2f", 3.14159, "3.14"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatPrecision(c.value, c.pattern), c.text) << c.pattern;
}

TEST(Collation, IgnoresCaseForEqualityAndOrder) {
  EXPECT_TRUE(SameText("Stra\xC3\x9F" "e", "STRASSE"));  // full case folding
  EXPECT_TRUE(SameText("\xC3\x84pfel", "\xC3\xA4PFEL"));
  EXPECT_FALSE(SameText("a", "b"));
  // Plain ASCII against plain ASCII, and the mixed texts that must still fold.
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"Load Factor 1", "load factor 1", true}, {"abc", "abd", false}, {"ab", "abc", false}, {"", "", true},
      {"[x]", "{x}", false},  // '[' and '{' differ by the case bit but are no letters
      {"@", "`", false},      {"STRASSE", "stra\xC3\x9F" "e", true}, {"xSS", "x\xC3\x9F", true},
      {"ya\xC3\x84", "YB\xC3\xA4", false}, {"Ya\xC3\x84", "yA\xC3\xA4", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameText(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(SameText(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
  EXPECT_EQ(CompareText("abc", "ABD"), -1);
  EXPECT_EQ(CompareText("ABC", "abc"), 0);
  EXPECT_NE(CompareStr("ABC", "abc"), 0);
  // Locale order, not byte order: an umlaut sorts with its base letter.
  EXPECT_LT(CompareText("\xC3\xA4" "b", "ac"), 0);
  EXPECT_EQ(UpperCaseStr("stra\xC3\x9F" "e"), "STRASSE");
  EXPECT_EQ(LowerCaseStr("\xC3\x84" "B"), "\xC3\xA4" "b");
  TextIgnoreCaseHash h;
  EXPECT_EQ(h("Key"), h("KEY"));
}

TEST(Guid, TextFormAndParsing) {
  TGUID g = StrToGuid("{A9859CD2-718F-4D19-9F44-0D5F10E3E47A}");
  EXPECT_EQ(g.D1, 0xA9859CD2u);
  EXPECT_EQ(g.D4[7], 0x7A);
  EXPECT_EQ(GuidToStr(g), "{A9859CD2-718F-4D19-9F44-0D5F10E3E47A}");
  // Leading zeros in every group, and every digit.
  EXPECT_EQ(GuidToStr(StrToGuid("{0000000F-00E0-0D00-0C0B-0A0908070605}")), "{0000000F-00E0-0D00-0C0B-0A0908070605}");
  EXPECT_EQ(GuidToStr(TGUID{}), "{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(GuidToStr(StrToGuid("{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}")), "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}");
  EXPECT_EQ(GuidToStr(StrToGuid("{01234567-89AB-CDEF-0123-456789ABCDEF}")), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
  EXPECT_EQ(g.ToBytes()[0], 0xD2);  // Data1 little-endian in memory
  TGUID out;
  EXPECT_TRUE(TryStrToGuid("{a9859cd2-718f-4d19-9f44-0d5f10e3e47a}", out));
  EXPECT_EQ(out, g);
  EXPECT_FALSE(TryStrToGuid("A9859CD2-718F-4D19-9F44-0D5F10E3E47A", out));
  EXPECT_TRUE(IsNullGuid(out));
  EXPECT_EQ(NormalizeGuidText("a9859cd2-718f-4d19-9f44-0d5f10e3e47a"),
            "{A9859CD2-718F-4D19-9F44-0D5F10E3E47A}");
  EXPECT_THROW(StrToGuid("{nope}"), EConvertError);
}

TEST(Guid, ParsesEveryDigitInPlace) {
  const std::string text = "{0123ABCD-4567-89EF-A0B1-C2D3E4F5A6B7}";
  const TGUID g = StrToGuid(text);
  EXPECT_EQ(g.D1, 0x0123ABCDu);
  EXPECT_EQ(g.D2, 0x4567);
  EXPECT_EQ(g.D3, 0x89EF);
  const std::array<uint8_t, 8> tail = {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5, 0xA6, 0xB7};
  EXPECT_EQ(g.D4, tail);
  // A non-hex character in any digit position, or a dash out of place, is no GUID.
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    for (const char bad : {'G', 'g', ' ', '-', '/', ':', '@', '`'}) {
      if (text[i] == '-' && bad == '-') continue;
      std::string broken = text;
      broken[i] = text[i] == '-' ? '0' : bad;
      TGUID out;
      EXPECT_FALSE(TryStrToGuid(broken, out)) << broken;
    }
  }
}

TEST(Guid, EveryByteValueInEveryDigitPlace) {
  const std::string text = "{00000000-0000-0000-0000-000000000000}";
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '-') continue;
    // The digit's place in the 16 bytes of the text order (D1, D2, D3 big-endian).
    const size_t digit = i - 1 - (i > 9) - (i > 14) - (i > 19) - (i > 24);
    for (int byte = 0; byte < 256; ++byte) {
      const char c = static_cast<char>(byte);
      std::string changed = text;
      changed[i] = c;
      const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      TGUID out;
      ASSERT_EQ(TryStrToGuid(changed, out), hex) << "place " << i << " byte " << byte;
      if (!hex) continue;
      const int value = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
      std::array<uint8_t, 16> expected{};
      expected[digit / 2] = static_cast<uint8_t>(digit % 2 == 0 ? value << 4 : value);
      const std::array<uint8_t, 16> bytes = out.ToBytes();
      // ToBytes puts D1, D2 and D3 little-endian; back to text order.
      const std::array<uint8_t, 16> text_order = {bytes[3], bytes[2], bytes[1], bytes[0], bytes[5], bytes[4],
                                                  bytes[7], bytes[6], bytes[8], bytes[9], bytes[10], bytes[11],
                                                  bytes[12], bytes[13], bytes[14], bytes[15]};
      ASSERT_EQ(text_order, expected) << "place " << i << " byte " << byte;
    }
  }
}

TEST(Guid, ComparesLittleEndianHalves) {
  TGUID a = StrToGuid("{00000001-0000-0000-0000-000000000000}");
  TGUID b = StrToGuid("{00000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(CompareGuidValues(a, b), 1);  // first half decides
  TGUID c = StrToGuid("{00000000-0000-0000-0000-000000000002}");
  EXPECT_EQ(CompareGuidValues(b, c), -1);  // then the last byte
  EXPECT_EQ(CompareGuidValues(c, c), 0);
  TGUID n1 = NewGuid(), n2 = NewGuid();
  EXPECT_NE(n1, n2);
  EXPECT_EQ(GuidToStr(n1).size(), 38u);
}

TEST(DateTime, EncodesDaysSince1899) {
  EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_DOUBLE_EQ(EncodeDate(1970, 1, 1), 25569);
  TDateTime d = EncodeDateTime(2016, 3, 9, 14, 5, 7, 250);
  TDateTimeParts p = DecodeDateTime(d);
  EXPECT_EQ(p.Year, 2016);
  EXPECT_EQ(p.Month, 3);
  EXPECT_EQ(p.Day, 9);
  EXPECT_EQ(p.Hour, 14);
  EXPECT_EQ(p.Minute, 5);
  EXPECT_EQ(p.Second, 7);
  EXPECT_EQ(p.Millisecond, 250);
  EXPECT_EQ(p.DayOfWeek, 3);  // a Wednesday
  EXPECT_THROW(EncodeDate(2015, 2, 29), EConvertError);
}

TEST(DateTime, ConvertsBetweenUtcAndLocal) {
  test::ScopedTimeZone cet("CET-1CEST,M3.5.0,M10.5.0/3");
  TDateTime winter = EncodeDateTime(2016, 3, 9, 12, 0, 0, 0);
  EXPECT_NEAR(TVxDateTime::UtcToLocal(winter) - winter, 1.0 / 24, 1e-9);
  TDateTime summer = EncodeDateTime(2016, 7, 1, 12, 0, 0, 0);
  EXPECT_NEAR(TVxDateTime::UtcToLocal(summer) - summer, 2.0 / 24, 1e-9);
  EXPECT_NEAR(TVxDateTime::LocalToUtc(TVxDateTime::UtcToLocal(summer)), summer, 1e-9);
  // 2016-10-30 02:30 local happens twice; it reads as daylight-saving time.
  TDateTime ambiguous = EncodeDateTime(2016, 10, 30, 2, 30, 0, 0);
  EXPECT_NEAR(TVxDateTime::LocalToUtc(ambiguous), EncodeDateTime(2016, 10, 30, 0, 30, 0, 0), 1e-9);
  // Local midnight maps back to itself.
  TDateTime midnight = EncodeDate(2016, 3, 9);
  EXPECT_NEAR(TVxDateTime::UtcToLocal(TVxDateTime::LocalToUtc(midnight)), midnight, 1e-9);
}

// Any double is a moment the offset can be asked for: beyond the range the
// offset at its nearer end (both ends lie in winter), NaN none.
TEST(DateTime, TheUtcOffsetTakesAnyDouble) {
  test::ScopedTimeZone cet("CET-1CEST,M3.5.0,M10.5.0/3");
  const double inf = std::numeric_limits<double>::infinity();
  for (const double utc : {kMaxDateTime, kMaxDateTime + 1, 1e308, std::numeric_limits<double>::max(), inf,
                           kMinDateTime, kMinDateTime - 1, -1e308, std::numeric_limits<double>::lowest(), -inf}) {
    SCOPED_TRACE(utc);
    EXPECT_EQ(UtcOffsetMinutesAtUtc(utc), 60);
  }
  EXPECT_EQ(UtcOffsetMinutesAtUtc(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(UtcOffsetMinutesAtUtc(EncodeDate(2016, 7, 1)), 120);
}

TEST(ByteStream, MemoryAndFileStreams) {
  test::TempDir dir;
  TMemoryStream mem;
  mem.Write("hello", 5);
  mem.SetPosition(0);
  char buf[8] = {};
  EXPECT_EQ(mem.Read(buf, 8), 5u);
  EXPECT_EQ(std::string(buf, 5), "hello");
  mem.SaveToFile(dir.File("a.bin"));
  TMemoryStream again;
  again.LoadFromFile(dir.File("a.bin"));
  EXPECT_EQ(again.Bytes(), "hello");
  EXPECT_THROW(TFileStream(dir.File("missing"), fmOpenRead), EFOpenError);
  EXPECT_THROW(TFileStream(dir.File("no/such/dir/x"), fmCreate), EFCreateError);
  try {
    TFileStream f(dir.File("missing"), fmOpenRead);
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message().rfind("Cannot open file \"" + dir.File("missing") + "\". ", 0), 0u);
  }
}

}  // namespace
}  // namespace core_text_test
}  // namespace kuvo
