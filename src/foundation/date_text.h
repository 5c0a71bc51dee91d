// Date-time texts (module Vx.DateTime): file stamps, ISO 8601, log and
// duration texts. Date-times are TDateTime values (date_time.h, where NowUtc,
// TVxDateTime::UtcToLocal and LocalToUtc live). Local time follows the
// process's TZ rules. Nothing here raises.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/date_time.h"

namespace kuvo {

// "2016_03_09" of the local date today.
std::string TodayFileStamp();
// "yyyy_mm_dd" of the date.
std::string DateToFileStamp(TDateTime date);
// "yyyy_mm_dd_hh_nn_ss_", ending in an underscore.
std::string DateTimeToFileStamp(TDateTime date_time);

// The local time as "yyyy-mm-ddThh:nn:ss.zzz" followed by the UTC offset that
// applies to it ("+01:00", "-05:00"), or "Z" when that offset is 0.
std::string DateTimeToIso8601(TDateTime local);
// The UTC time in the same form, always followed by "Z".
std::string UtcDateTimeToIso8601(TDateTime utc);
// An ISO 8601 date-time converted to local time. Accepted: "yyyy-mm-dd",
// optionally "T" and "hh:nn", ":ss" and a fraction ('.' or ','), then "Z",
// "+hh:nn", "+hhnn" or "+hh" (or '-'). A text without offset is local time.
// Any other text gives the current local time.
TDateTime Iso8601ToDateTime(std::string_view text);
// The same, but false (and `local` unchanged) for a text that is no ISO 8601
// date-time, for callers to whom "now" would be a wrong answer.
bool TryIso8601ToDateTime(std::string_view text, TDateTime& local);

// "hh:nn:ss:zzz" of the span (in days): hours 0..23, whole days not shown.
// A negative span is shown by its magnitude.
std::string TimeSpanToText(double span_days);
// "yyyy-MM-dd hh:mm:ss:zzz" (24-hour clock).
std::string DateTimeToLogText(TDateTime date_time);
int32_t YearOfDate(TDateTime date);

}  // namespace kuvo
