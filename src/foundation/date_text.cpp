#include "foundation/date_text.h"

#include <cmath>
#include <cstdlib>

#include "foundation/number_text.h"

namespace kuvo {

namespace {

// Zero-padded decimal ("%.*d").
std::string Pad(int64_t value, int width) {
  std::string digits = IntToText(value < 0 ? -value : value);
  std::string out = value < 0 ? "-" : "";
  if (static_cast<int>(digits.size()) < width) out.append(static_cast<size_t>(width) - digits.size(), '0');
  return out + digits;
}

std::string IsoWithoutZone(TDateTime value) {
  TDateTimeParts p = DecodeDateTime(value);
  return Pad(p.Year, 4) + "-" + Pad(p.Month, 2) + "-" + Pad(p.Day, 2) + "T" + Pad(p.Hour, 2) + ":" +
         Pad(p.Minute, 2) + ":" + Pad(p.Second, 2) + "." + Pad(p.Millisecond, 3);
}

// A small cursor over the ISO text; every reader returns false on mismatch.
class TIsoReader {
 public:
  explicit TIsoReader(std::string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ == text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  bool Skip(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }
  bool Digits(int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
      char c = Peek();
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
      ++pos_;
    }
    return true;
  }
  // One or more digits after a decimal mark, as a fraction of one.
  bool Fraction(double& value) {
    value = 0;
    double scale = 0.1;
    size_t start = pos_;
    while (Peek() >= '0' && Peek() <= '9') {
      value += (Peek() - '0') * scale;
      scale /= 10;
      ++pos_;
    }
    return pos_ > start;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

bool ParseIso8601(std::string_view text, TDateTime& local) {
  TIsoReader r(text);
  int year = 0, month = 0, day = 0;
  if (!r.Digits(4, year) || !r.Skip('-') || !r.Digits(2, month) || !r.Skip('-') || !r.Digits(2, day))
    return false;
  if (!IsValidDate(year, month, day)) return false;
  int hour = 0, minute = 0, second = 0;
  double fraction = 0;
  if (r.Skip('T') || r.Skip('t')) {
    if (!r.Digits(2, hour) || !r.Skip(':') || !r.Digits(2, minute)) return false;
    if (r.Skip(':')) {
      if (!r.Digits(2, second)) return false;
      if ((r.Skip('.') || r.Skip(',')) && !r.Fraction(fraction)) return false;
    }
    if (!IsValidTime(hour, minute, second, 0)) return false;
  }
  bool has_zone = false;
  int offset_minutes = 0;
  if (r.Skip('Z') || r.Skip('z')) {
    has_zone = true;
  } else if (r.Peek() == '+' || r.Peek() == '-') {
    int sign = r.Peek() == '-' ? -1 : 1;
    r.Skip(r.Peek());
    int oh = 0, om = 0;
    if (!r.Digits(2, oh)) return false;
    if (!r.AtEnd()) {
      r.Skip(':');
      if (!r.Digits(2, om)) return false;
    }
    if (oh > 23 || om > 59) return false;
    has_zone = true;
    offset_minutes = sign * (oh * 60 + om);
  }
  if (!r.AtEnd()) return false;
  TDateTime wall =
      EncodeDate(year, month, day) + (hour * 3600.0 + minute * 60.0 + second + fraction) / kSecondsPerDay;
  local = has_zone ? TVxDateTime::UtcToLocal(wall - offset_minutes / 1440.0) : wall;
  return true;
}

}  // namespace

std::string TodayFileStamp() { return DateToFileStamp(Now()); }

std::string DateToFileStamp(TDateTime date) {
  TDateTimeParts p = DecodeDateTime(date);
  return Pad(p.Year, 4) + "_" + Pad(p.Month, 2) + "_" + Pad(p.Day, 2);
}

std::string DateTimeToFileStamp(TDateTime date_time) {
  TDateTimeParts p = DecodeDateTime(date_time);
  return Pad(p.Year, 4) + "_" + Pad(p.Month, 2) + "_" + Pad(p.Day, 2) + "_" + Pad(p.Hour, 2) + "_" +
         Pad(p.Minute, 2) + "_" + Pad(p.Second, 2) + "_";
}

std::string DateTimeToIso8601(TDateTime local) {
  auto offset = static_cast<int64_t>(std::llround((local - TVxDateTime::LocalToUtc(local)) * 1440.0));
  std::string out = IsoWithoutZone(local);
  if (offset == 0) return out + "Z";
  out += offset < 0 ? "-" : "+";
  offset = std::llabs(offset);
  return out + Pad(offset / 60, 2) + ":" + Pad(offset % 60, 2);
}

std::string UtcDateTimeToIso8601(TDateTime utc) { return IsoWithoutZone(utc) + "Z"; }

TDateTime Iso8601ToDateTime(std::string_view text) {
  TDateTime local = 0;
  if (TryIso8601ToDateTime(text, local)) return local;
  return Now();
}

bool TryIso8601ToDateTime(std::string_view text, TDateTime& local) {
  TDateTime parsed = 0;
  if (!ParseIso8601(text, parsed)) return false;
  local = parsed;
  return true;
}

std::string TimeSpanToText(double span_days) {
  int64_t ms = std::llabs(std::llround(span_days * kMillisecondsPerDay));
  return Pad(ms / 3600000 % 24, 2) + ":" + Pad(ms / 60000 % 60, 2) + ":" + Pad(ms / 1000 % 60, 2) + ":" +
         Pad(ms % 1000, 3);
}

std::string DateTimeToLogText(TDateTime date_time) {
  TDateTimeParts p = DecodeDateTime(date_time);
  return Pad(p.Year, 4) + "-" + Pad(p.Month, 2) + "-" + Pad(p.Day, 2) + " " + Pad(p.Hour, 2) + ":" +
         Pad(p.Minute, 2) + ":" + Pad(p.Second, 2) + ":" + Pad(p.Millisecond, 3);
}

int32_t YearOfDate(TDateTime date) { return DecodeDateTime(date).Year; }

}  // namespace kuvo
