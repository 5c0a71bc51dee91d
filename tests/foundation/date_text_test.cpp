// Date-time texts: file stamps, ISO 8601 in a zone with daylight saving, log
// and duration texts.
#include "foundation/date_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/temp_dir.h"

namespace kuvo {
namespace date_text_test {
namespace {

constexpr const char* kCet = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr double kOneMs = 1.0 / kMillisecondsPerDay;

TEST(DateText, FileStamps) {
  EXPECT_EQ(DateToFileStamp(EncodeDate(2016, 3, 9)), "2016_03_09");
  EXPECT_EQ(DateTimeToFileStamp(EncodeDateTime(2016, 3, 9, 14, 5, 7, 0)), "2016_03_09_14_05_07_");
  EXPECT_EQ(DateToFileStamp(EncodeDate(999, 1, 2)), "0999_01_02");
  test::ScopedTimeZone zone(kCet);
  std::string before = DateToFileStamp(Now());
  std::string today = TodayFileStamp();
  EXPECT_TRUE(today == before || today == DateToFileStamp(Now())) << today;  // midnight may pass
}

TEST(DateText, LocalTimeToIso8601WithItsOffset) {
  test::ScopedTimeZone zone(kCet);
  EXPECT_EQ(DateTimeToIso8601(EncodeDateTime(2016, 3, 9, 13, 0, 0, 0)), "2016-03-09T13:00:00.000+01:00");
  EXPECT_EQ(DateTimeToIso8601(EncodeDateTime(2016, 7, 1, 12, 30, 15, 250)), "2016-07-01T12:30:15.250+02:00");
  EXPECT_EQ(UtcDateTimeToIso8601(EncodeDateTime(2016, 7, 1, 10, 30, 15, 250)), "2016-07-01T10:30:15.250Z");
  {
    test::ScopedTimeZone utc("UTC0");
    EXPECT_EQ(DateTimeToIso8601(EncodeDateTime(2016, 3, 9, 13, 0, 0, 7)), "2016-03-09T13:00:00.007Z");
  }
  {
    test::ScopedTimeZone newfoundland("NST3:30");
    EXPECT_EQ(DateTimeToIso8601(EncodeDateTime(2016, 1, 9, 8, 0, 0, 0)), "2016-01-09T08:00:00.000-03:30");
  }
}

TEST(DateText, Iso8601ToLocalTime) {
  test::ScopedTimeZone zone(kCet);
  struct Case {
    const char* text;
    TDateTime expected;
  };
  const Case cases[] = {
      {"2016-03-09T12:00:00.000Z", EncodeDateTime(2016, 3, 9, 13, 0, 0, 0)},
      {"2016-03-09T12:00:00Z", EncodeDateTime(2016, 3, 9, 13, 0, 0, 0)},
      {"2016-03-09T12:00Z", EncodeDateTime(2016, 3, 9, 13, 0, 0, 0)},
      {"2016-03-09T13:00:00.000+01:00", EncodeDateTime(2016, 3, 9, 13, 0, 0, 0)},
      {"2016-03-09T12:00:00-0500", EncodeDateTime(2016, 3, 9, 18, 0, 0, 0)},
      {"2016-03-09T12:00:00+05", EncodeDateTime(2016, 3, 9, 8, 0, 0, 0)},
      {"2016-07-01T10:00:00.5Z", EncodeDateTime(2016, 7, 1, 12, 0, 0, 500)},  // summer time
      {"2016-07-01T10:00:00,25Z", EncodeDateTime(2016, 7, 1, 12, 0, 0, 250)},
      {"2016-03-09T12:00:00", EncodeDateTime(2016, 3, 9, 12, 0, 0, 0)},  // no offset: local
      {"2016-03-09", EncodeDate(2016, 3, 9)},
  };
  for (const auto& c : cases) EXPECT_NEAR(Iso8601ToDateTime(c.text), c.expected, kOneMs) << c.text;
}

TEST(DateText, Iso8601RoundTrips) {
  test::ScopedTimeZone zone(kCet);
  for (TDateTime t : {EncodeDateTime(2016, 3, 9, 13, 0, 0, 123), EncodeDateTime(2020, 8, 31, 23, 59, 59, 999),
                      EncodeDateTime(2021, 10, 31, 1, 30, 0, 0)})
    EXPECT_NEAR(Iso8601ToDateTime(DateTimeToIso8601(t)), t, kOneMs) << DateTimeToIso8601(t);
}

TEST(DateText, InvalidIso8601GivesTheCurrentTime) {
  test::ScopedTimeZone zone(kCet);
  const char* bad[] = {"",
                       "garbage",
                       "2016-13-01",
                       "2016-02-30",
                       "2016-03-09T25:00:00Z",
                       "2016-03-09T12:00:00Zjunk",
                       "2016-03-09T12",
                       "16-03-09",
                       "2016-03-09T12:00:00+5"};
  for (const char* text : bad) {
    TDateTime before = Now();
    TDateTime got = Iso8601ToDateTime(text);
    EXPECT_GE(got, before - kOneMs) << text;
    EXPECT_LE(got, Now() + kOneMs) << text;
  }
}

TEST(DateText, TimeSpanShowsHoursToMilliseconds) {
  EXPECT_EQ(TimeSpanToText(25.0 / 24), "01:00:00:000");  // whole days are not shown
  EXPECT_EQ(TimeSpanToText(0), "00:00:00:000");
  EXPECT_EQ(TimeSpanToText(EncodeTime(1, 2, 3, 456)), "01:02:03:456");
  EXPECT_EQ(TimeSpanToText(1.5 / 86400), "00:00:01:500");
  EXPECT_EQ(TimeSpanToText(-1.5 / 86400), "00:00:01:500");
}

TEST(DateText, LogTextAndYear) {
  EXPECT_EQ(DateTimeToLogText(EncodeDateTime(2016, 3, 9, 14, 5, 7, 89)), "2016-03-09 14:05:07:089");
  EXPECT_EQ(DateTimeToLogText(EncodeDateTime(2016, 3, 9, 23, 0, 0, 0)), "2016-03-09 23:00:00:000");
  EXPECT_EQ(YearOfDate(EncodeDateTime(2016, 12, 31, 23, 59, 59, 0)), 2016);
  EXPECT_EQ(YearOfDate(EncodeDate(1899, 12, 30)), 1899);
}

}  // namespace
}  // namespace date_text_test
}  // namespace kuvo
