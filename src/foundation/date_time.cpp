#include "foundation/date_time.h"

#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "foundation/errors.h"

namespace kuvo {

namespace {

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

int64_t ToUnixSeconds(const TDateTimeParts& p) {
  return DaysFromCivil(p.Year, static_cast<unsigned>(p.Month), static_cast<unsigned>(p.Day)) * 86400 +
         p.Hour * 3600 + p.Minute * 60 + p.Second;
}

}  // namespace

bool IsDateTimeInRange(TDateTime value) { return value >= kMinDateTime && value <= kMaxDateTime; }

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int ms) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && ms >= 0 &&
         ms < 1000;
}

TDateTime EncodeDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) throw EConvertError("Invalid argument to date encode");
  return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) +
         kUnixDateDelta;
}

TDateTime EncodeTime(int hour, int minute, int second, int ms) {
  if (!IsValidTime(hour, minute, second, ms)) throw EConvertError("Invalid argument to time encode");
  return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + ms) / kMillisecondsPerDay;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms) {
  return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, ms);
}

bool TryEncodeDateTime(const TDateTimeParts& p, TDateTime& out) {
  if (!IsValidDate(p.Year, p.Month, p.Day) || !IsValidTime(p.Hour, p.Minute, p.Second, p.Millisecond))
    return false;
  out = EncodeDateTime(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.Millisecond);
  return true;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  int64_t ms = DateTimeToUnixMs(value);
  int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
  int64_t in_day = ms - days * 86400000;
  TDateTimeParts p;
  CivilFromDays(days, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(in_day / 3600000);
  p.Minute = static_cast<int>(in_day / 60000 % 60);
  p.Second = static_cast<int>(in_day / 1000 % 60);
  p.Millisecond = static_cast<int>(in_day % 1000);
  p.DayOfWeek = static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  return p;
}

TDateTime DateOf(TDateTime value) { return std::floor(value); }
TDateTime TimeOf(TDateTime value) { return value - std::floor(value); }

TDateTime UnixMsToDateTime(int64_t unix_ms) {
  return static_cast<double>(unix_ms) / kMillisecondsPerDay + kUnixDateDelta;
}

int64_t DateTimeToUnixMs(TDateTime value) {
  return static_cast<int64_t>(std::llround((value - kUnixDateDelta) * kMillisecondsPerDay));
}

TDateTime NowUtc() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return UnixMsToDateTime(static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000);
}

TDateTime Now() { return TVxDateTime::UtcToLocal(NowUtc()); }

int UtcOffsetMinutesAtUtc(TDateTime utc) {
  // Beyond the range the milliseconds below would overflow; the rules at the
  // range's nearer end stand for what lies beyond it.
  if (std::isnan(utc)) return 0;
  utc = std::clamp(utc, kMinDateTime, kMaxDateTime);
  int64_t ms = DateTimeToUnixMs(utc);
  time_t secs = static_cast<time_t>(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
  tm local{};
  localtime_r(&secs, &local);
  return static_cast<int>(local.tm_gmtoff / 60);
}

TDateTime TVxDateTime::UtcToLocal(TDateTime utc) {
  return utc + UtcOffsetMinutesAtUtc(utc) / 1440.0;
}

TDateTime TVxDateTime::LocalToUtc(TDateTime local) {
  TDateTimeParts p = DecodeDateTime(local);
  int64_t wall = ToUnixSeconds(p);  // the local wall clock read as if it were UTC
  // Candidate offsets are those in force a day before and after; a local time
  // maps to UTC through whichever offset reproduces it. Prefer daylight-saving
  // time (the larger offset east of UTC) when both do.
  auto offset_at = [](int64_t unix_secs) {
    time_t t = static_cast<time_t>(unix_secs);
    tm l{};
    localtime_r(&t, &l);
    return static_cast<int64_t>(l.tm_gmtoff);
  };
  int64_t o1 = offset_at(wall - 86400);
  int64_t o2 = offset_at(wall + 86400);
  int64_t best_offset = o1;
  bool found = false;
  for (int64_t o : {std::max(o1, o2), std::min(o1, o2)}) {
    if (offset_at(wall - o) == o) {
      best_offset = o;
      found = true;
      break;
    }
  }
  if (!found) best_offset = std::min(o1, o2);  // skipped hour: move forward
  return local - static_cast<double>(best_offset) / kSecondsPerDay;
}

}  // namespace kuvo
