// The system's date-time: a double counting days since 1899-12-30 00:00, the
// fraction being the time of day (so 0 is "no date", 1.5 is 1899-12-31 12:00).
// Stored values are UTC; shown values are local. Conversion between the two
// goes through this one helper, which asks the C library's time-zone rules
// (TZ); <chrono> of GCC 12 has no time-zone database.
#pragma once

#include <cstdint>

namespace kuvo {

using TDateTime = double;

struct TDateTimeParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  int DayOfWeek = 0;  // 0 Sunday .. 6 Saturday (filled by DecodeDateTime)
};

constexpr double kMillisecondsPerDay = 86400000.0;
constexpr double kSecondsPerDay = 86400.0;
// Days between 1899-12-30 and 1970-01-01.
constexpr double kUnixDateDelta = 25569.0;

// The date-times the date helpers work on: 0001-01-01 00:00 up to
// 9999-12-31 23:59:59.999. NaN and infinities lie outside.
constexpr TDateTime kMinDateTime = -693593.0;
constexpr TDateTime kMaxDateTime = 2958465.99999999;
bool IsDateTimeInRange(TDateTime value);

bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int ms);
// Throws EConvertError for an invalid date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int ms);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms);
bool TryEncodeDateTime(const TDateTimeParts& parts, TDateTime& out);
// Rounds to the nearest millisecond first.
TDateTimeParts DecodeDateTime(TDateTime value);

TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

// Seconds since the Unix epoch (with milliseconds) <-> date-time.
TDateTime UnixMsToDateTime(int64_t unix_ms);
int64_t DateTimeToUnixMs(TDateTime value);

// Now, in local time and in UTC.
TDateTime Now();
TDateTime NowUtc();

// The UTC offset (local minus UTC) in minutes that applies at a UTC moment.
// Any double is accepted: a moment outside the range takes the offset at the
// range's nearer end, NaN gives 0.
int UtcOffsetMinutesAtUtc(TDateTime utc);

// UTC <-> local by the system's time-zone rules. An ambiguous local time
// (the repeated hour when daylight saving ends) is read as daylight-saving
// time; a local time that does not exist (skipped hour) is moved forward.
struct TVxDateTime {
  static TDateTime UtcToLocal(TDateTime utc);
  static TDateTime LocalToUtc(TDateTime local);
};

}  // namespace kuvo
