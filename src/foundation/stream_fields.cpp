#include "foundation/stream_fields.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>

#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "foundation/time_zone.h"

namespace kuvo {

namespace {

constexpr char kSeparator = ',';
constexpr char kQuote = '"';
constexpr char kBlank = ' ';

// Two-digit years are read within the fifty years before now and the fifty
// after, as the system's date parser does.
constexpr int kTwoDigitYearCenturyWindow = 50;

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  for (;;) {
    size_t hit = text.find(from, start);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(start, hit - start));
    out.append(to);
    start = hit + from.size();
  }
  out.append(text.substr(start));
  return out;
}

// A run of decimal digits at `i`; false when there is none or it overflows.
bool ScanNumber(std::string_view text, size_t& i, int& value, size_t* digits = nullptr) {
  size_t start = i;
  int64_t v = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    v = v * 10 + (text[i] - '0');
    if (v > 99999) return false;
    ++i;
  }
  if (i == start) return false;
  value = static_cast<int>(v);
  if (digits) *digits = i - start;
  return true;
}

bool ScanChar(std::string_view text, size_t& i, char c) {
  if (i < text.size() && text[i] == c) {
    ++i;
    return true;
  }
  return false;
}

// "hh:mm", "hh:mm:ss" or "hh:mm:ss.zzz" at `i`.
bool ScanTime(std::string_view text, size_t& i, TDateTimeParts& parts) {
  if (!ScanNumber(text, i, parts.Hour) || !ScanChar(text, i, ':') || !ScanNumber(text, i, parts.Minute))
    return false;
  if (ScanChar(text, i, ':')) {
    if (!ScanNumber(text, i, parts.Second)) return false;
    if (ScanChar(text, i, '.') && !ScanNumber(text, i, parts.Millisecond)) return false;
  }
  return true;
}

// "dd.MM.yyyy" with an optional time after blanks, or a time alone.
std::optional<TDateTime> ParseFieldDateTime(std::string_view text) {
  TDateTimeParts parts;
  size_t i = 0;
  size_t year_digits = 0;
  bool has_date = ScanNumber(text, i, parts.Day) && ScanChar(text, i, '.') &&
                  ScanNumber(text, i, parts.Month) && ScanChar(text, i, '.') &&
                  ScanNumber(text, i, parts.Year, &year_digits);
  if (has_date) {
    if (year_digits <= 2) {
      int current = DecodeDateTime(Now()).Year;
      parts.Year += current / 100 * 100;
      if (parts.Year < current - kTwoDigitYearCenturyWindow) parts.Year += 100;
    }
    size_t blanks = i;
    while (i < text.size() && text[i] == kBlank) ++i;
    if (i < text.size()) {
      if (i == blanks || !ScanTime(text, i, parts)) return std::nullopt;
    }
  } else {
    parts = TDateTimeParts{};
    i = 0;
    if (!ScanTime(text, i, parts)) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  TDateTime value;
  if (!TryEncodeDateTime(parts, value)) return std::nullopt;
  return value;
}

void AppendTwoDigits(std::string& out, int value) {
  out.push_back(static_cast<char>('0' + value / 10 % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

// A field in double quotes, its quote at the 1-based position `pos`: the
// text with doubled quotes made single, in `scratch`.
std::string_view QuotedFieldView(std::string_view line, size_t& pos, std::string& scratch) {
  const size_t len = line.size();
  // `at(p)` is the character at 1-based position p.
  const auto at = [&](size_t p) { return line[p - 1]; };
  std::string& value = scratch;
  value.clear();
  size_t p = pos + 1;
  for (;;) {
    size_t q = p <= len ? line.find(kQuote, p - 1) : std::string_view::npos;
    if (q == std::string_view::npos) {
      // Unclosed: the rest of the line.
      if (p <= len) value.append(line.substr(p - 1));
      pos = len + 1;
      value.resize(TrimWhiteView(value, false, true).size());
      return value;
    }
    size_t qpos = q + 1;  // 1-based position of the quote
    value.append(line.substr(p - 1, qpos - p));
    if (qpos < len && at(qpos + 1) == kQuote) {
      value.push_back(kQuote);
      p = qpos + 2;
      continue;
    }
    pos = qpos + 1;
    while (pos <= len && at(pos) == kBlank) ++pos;
    return value;
  }
}

// The next field as GetNextField reads it: a part of the line where the line
// holds it as it is, else (a quoted field) its text in `scratch`. The typed
// readers take it from here without a copy. Every object line of a model
// file passes through here field by field, so the plain field is scanned in
// place.
inline std::string_view NextFieldView(std::string_view line, size_t& pos, std::string& scratch) {
  const size_t len = line.size();
  const char* text = line.data();
  // The 0-based index at which the field starts.
  size_t i = 0;
  if (pos == 0) {
    if (len > 0 && text[0] == kSeparator) {
      pos = 1;
      return {};
    }
  } else {
    i = pos - 1;
    if (i < len && text[i] == kSeparator) ++i;
  }
  while (i < len && text[i] == kBlank) ++i;
  if (i >= len) {
    pos = len + 1;
    return {};
  }
  if (text[i] == kQuote) {
    pos = i + 1;
    return QuotedFieldView(line, pos, scratch);
  }
  size_t end = i;
  while (end < len && text[end] != kSeparator) ++end;
  pos = end + 1;  // the separator's 1-based position, or one past the end
  return line.substr(i, end - i);
}

}  // namespace

std::string GetNextField(std::string_view line, size_t& pos) {
  std::string scratch;
  return std::string(NextFieldView(line, pos, scratch));
}

std::string_view GetNextFieldView(std::string_view line, size_t& pos, std::string& scratch) {
  return NextFieldView(line, pos, scratch);
}

namespace {

// Where the field after `pos` starts, as the 1-based position of its first
// character; nothing when the line starts with an empty first field or the
// line ends before the field, which the in-place readers leave to the
// general way.
std::optional<size_t> PlainFieldStart(std::string_view line, size_t pos) {
  size_t start = pos;
  if (start == 0) {
    if (!line.empty() && line[0] == kSeparator) return std::nullopt;
    start = 1;
  }
  if (start <= line.size() && line[start - 1] == kSeparator) ++start;
  if (start > line.size()) return std::nullopt;
  return start;
}

// A field that is a plain decimal integer of up to nine digits ("12", "-1")
// right after a separator (or at the line's start) is read in place, with
// the value and position the general way below gives it; anything else
// (quotes, blanks, signs, longer or odd texts, a field after a quoted one)
// leaves `pos` alone and answers false. Every id and count of a model file
// passes through here, so it keeps to a few comparisons per character.
inline bool NextPlainIntField(std::string_view line, size_t& pos, int32_t& value) {
  const char* const text = line.data();
  const size_t len = line.size();
  // The 0-based index of the field's first character.
  size_t i = pos;
  if (i == 0) {
    if (len == 0 || text[0] == kSeparator) return false;
  } else if (i > len || text[i - 1] != kSeparator) {
    return false;
  }
  if (i >= len) return false;
  // One digit, the most common field of all (flags, counts, kinds).
  const auto first = static_cast<uint32_t>(static_cast<unsigned char>(text[i])) - '0';
  if (first <= 9 && (i + 1 == len || text[i + 1] == kSeparator)) {
    pos = i + 2;
    value = static_cast<int32_t>(first);
    return true;
  }
  // And -1, the id of no object.
  if (text[i] == '-' && i + 1 < len && text[i + 1] == '1' && (i + 2 == len || text[i + 2] == kSeparator)) {
    pos = i + 3;
    value = -1;
    return true;
  }
  const bool negative = text[i] == '-';
  const size_t first_digit = i + (negative ? 1 : 0);
  const size_t limit = std::min(len, first_digit + 9);
  uint32_t digits_value = 0;
  size_t k = first_digit;
  for (; k < limit; ++k) {
    const auto digit = static_cast<uint32_t>(static_cast<unsigned char>(text[k])) - '0';
    if (digit > 9) break;
    digits_value = digits_value * 10 + digit;
  }
  if (k == first_digit || (k < len && text[k] != kSeparator)) return false;
  pos = k + 1;  // the separator's 1-based position, or one past the end
  value = negative ? -static_cast<int32_t>(digits_value) : static_cast<int32_t>(digits_value);
  return true;
}

// The braced 38-character GUID text standing alone in its field (no blanks,
// no quotes) is read in place, with the value and position the general way
// gives it; anything else leaves `pos` alone and answers nothing.
std::optional<TGUID> NextPlainGuidField(std::string_view line, size_t& pos) {
  constexpr size_t kGuidTextLength = 38;
  const size_t len = line.size();
  const std::optional<size_t> start = PlainFieldStart(line, pos);
  if (!start) return std::nullopt;
  const size_t first = *start - 1;
  if (len - first < kGuidTextLength || line[first] != '{') return std::nullopt;
  const size_t end = first + kGuidTextLength;
  if (end < len && line[end] != kSeparator) return std::nullopt;
  TGUID guid;
  if (!TryStrToGuid(line.substr(first, kGuidTextLength), guid)) return std::nullopt;
  pos = end + 1;
  return guid;
}

}  // namespace

namespace {

// Kept out of line so that the in-place read needs no frame of its own.
[[gnu::noinline]] int32_t GeneralIntField(std::string_view line, size_t& pos) {
  std::string scratch;
  const std::string_view field = TrimWhiteView(NextFieldView(line, pos, scratch));
  if (field.empty()) return 0;
  return TryTextToInt(field).value_or(-1);
}

}  // namespace

int32_t GetNextIntField(std::string_view line, size_t& pos) {
  int32_t value;
  if (NextPlainIntField(line, pos, value)) return value;
  return GeneralIntField(line, pos);
}

std::optional<int32_t> GetNextCountField(std::string_view line, size_t& pos) {
  std::string scratch;
  const std::string_view field = TrimWhiteView(NextFieldView(line, pos, scratch));
  if (field.empty()) return 0;
  const std::optional<int32_t> count = TryTextToInt(field);
  if (!count || *count < 0) return std::nullopt;
  return count;
}

size_t MaxFieldsLeft(std::string_view line, size_t pos) { return (pos < line.size() ? line.size() - pos : 0) + 1; }

int32_t GetNextBoundedCountField(std::string_view line, size_t& pos) {
  const int64_t count = GetNextIntField(line, pos);
  return static_cast<int32_t>(std::clamp<int64_t>(count, 0, static_cast<int64_t>(MaxFieldsLeft(line, pos))));
}

namespace {

// A field without quotes or leading blanks right after its separator (or at
// the line's start): the view and position NextFieldView gives it, without
// the frame that a quoted field needs. Nothing for any other field.
inline std::optional<std::string_view> NextPlainFieldView(std::string_view line, size_t& pos) {
  const char* const text = line.data();
  const size_t len = line.size();
  const size_t start = pos;  // 0-based index of the field's first character
  if (start >= len || (start > 0 && text[start - 1] != kSeparator) || text[start] == kQuote ||
      text[start] == kBlank || (start == 0 && text[0] == kSeparator))
    return std::nullopt;
  size_t end = start;
  while (end < len && text[end] != kSeparator) ++end;
  pos = end + 1;  // the separator's 1-based position, or one past the end
  return line.substr(start, end - start);
}

[[gnu::noinline]] double GeneralFloatField(std::string_view line, size_t& pos) {
  std::string scratch;
  const std::string_view field = NextFieldView(line, pos, scratch);
  if (field.empty()) return 0;
  // Only a quoted field (the one left in `scratch`) can hold a comma.
  if (scratch.empty() || field.find(',') == std::string_view::npos) return TryTextToFloat(field, '.').value_or(0.0);
  std::string dotted(field);
  for (char& c : dotted) {
    if (c == ',') c = '.';
  }
  return TryTextToFloat(dotted, '.').value_or(0.0);
}

}  // namespace

double GetNextFloatField(std::string_view line, size_t& pos) {
  if (const std::optional<std::string_view> field = NextPlainFieldView(line, pos))
    return field->empty() ? 0 : TryTextToFloat(*field, '.').value_or(0.0);
  return GeneralFloatField(line, pos);
}

TGUID GetNextGuidField(std::string_view line, size_t& pos) {
  return TryGetNextGuidField(line, pos).value_or(NullGuid());
}

std::optional<TGUID> TryGetNextGuidField(std::string_view line, size_t& pos) {
  if (std::optional<TGUID> plain = NextPlainGuidField(line, pos)) return plain;
  std::string scratch;
  const std::string_view field = TrimWhiteView(NextFieldView(line, pos, scratch));
  TGUID guid;
  if (!TryStrToGuid(field, guid)) return std::nullopt;
  return guid;
}

bool GetNextBoolField(std::string_view line, size_t& pos) {
  // "0" and "1", the flags written out, right after a separator: in place.
  const size_t len = line.size();
  if ((pos == 0 || (pos < len && line[pos - 1] == kSeparator)) && pos < len &&
      (line[pos] == '0' || line[pos] == '1') && (pos + 1 == len || line[pos + 1] == kSeparator)) {
    const bool value = line[pos] == '1';
    pos += 2;  // the separator's 1-based position, or one past the end
    return value;
  }
  std::string scratch;
  const std::string_view field = NextFieldView(line, pos, scratch);
  return !(field.empty() || field == "0");
}

namespace {

// The last date read on this thread, with the time-zone generation it was
// converted under: the objects of a model file often share their change
// time, and converting to local time asks the C library each time.
struct TLastDateField {
  std::string text;
  uint32_t zone_generation = 0;
  TDateTime local = 0;
  bool valid = false;
};

// A date with a four-digit year reads the same whatever the current date
// (a two-digit year depends on it).
bool HasFullYear(std::string_view field) {
  return field.size() >= 10 && field[2] == '.' && field[5] == '.' && (field.size() == 10 || field[10] == ' ') &&
         field.substr(6, 4).find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

TDateTime GetNextDateTimeField(std::string_view line, size_t& pos) {
  std::string scratch;
  const std::string_view field = TrimWhiteView(NextFieldView(line, pos, scratch));
  if (field.empty()) return 0;
  thread_local TLastDateField last;
  const uint32_t zone_generation = TimeZoneGeneration();
  if (last.valid && last.zone_generation == zone_generation && last.text == field) return last.local;
  std::optional<TDateTime> utc = ParseFieldDateTime(field);
  if (!utc) return 0;
  last.local = TVxDateTime::UtcToLocal(*utc);
  last.valid = HasFullYear(field);
  last.text.assign(field);
  last.zone_generation = zone_generation;
  return last.local;
}

bool FieldNeedsQuotes(std::string_view text) {
  return text.find(kQuote) != std::string_view::npos || text.find(kSeparator) != std::string_view::npos ||
         (!text.empty() && (text.front() == kBlank || text.back() == kBlank));
}

std::string QuoteField(std::string_view text) {
  if (!FieldNeedsQuotes(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back(kQuote);
  for (char c : text) {
    if (c == kQuote) out.push_back(kQuote);
    out.push_back(c);
  }
  out.push_back(kQuote);
  return out;
}

std::string BoolToField(bool value) { return value ? "1" : "0"; }

std::string DateTimeToField(TDateTime local) { return std::string(DateTimeFieldView(local)); }

std::string_view DateTimeFieldView(TDateTime local) {
  // The last date written on this thread, as the reader keeps the last one
  // read: the objects of a model often share their change time, and the
  // conversion to UTC asks the C library three times.
  thread_local struct {
    TDateTime local = 0;
    uint32_t zone_generation = 0;
    std::string text;
    bool valid = false;
  } last;
  const uint32_t zone_generation = TimeZoneGeneration();
  if (last.valid && last.zone_generation == zone_generation &&
      std::bit_cast<uint64_t>(last.local) == std::bit_cast<uint64_t>(local))
    return last.text;
  TDateTimeParts p = DecodeDateTime(TVxDateTime::LocalToUtc(local));
  std::string& out = last.text;
  out.clear();
  AppendTwoDigits(out, p.Day);
  out.push_back('.');
  AppendTwoDigits(out, p.Month);
  out.push_back('.');
  AppendTwoDigits(out, p.Year / 100);
  AppendTwoDigits(out, p.Year);
  if (p.Hour != 0 || p.Minute != 0 || p.Second != 0 || p.Millisecond != 0) {
    out.push_back(kBlank);
    AppendTwoDigits(out, p.Hour);
    out.push_back(':');
    AppendTwoDigits(out, p.Minute);
    out.push_back(':');
    AppendTwoDigits(out, p.Second);
  }
  last.local = local;
  last.zone_generation = zone_generation;
  last.valid = true;
  return out;
}

std::string EscapeLineBreaks(std::string_view text) {
  std::string out = ReplaceAll(text, "\\", "\\0");
  out = ReplaceAll(out, "\r\n", "\\n");
  out = ReplaceAll(out, "\r", "\\d");
  return ReplaceAll(out, "\n", "\\a");
}

std::string UnescapeLineBreaks(std::string_view text) {
  std::string out = ReplaceAll(text, "\\a", "\n");
  out = ReplaceAll(out, "\\d", "\r");
  out = ReplaceAll(out, "\\n", "\r\n");
  return ReplaceAll(out, "\\0", "\\");
}

}  // namespace kuvo
