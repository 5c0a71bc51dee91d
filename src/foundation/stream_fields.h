// Splitting and building the comma-separated fields of model text stream
// lines. Every model class reads and writes its lines with these.
//
// Positions are 1-based byte positions in the UTF-8 line, 0 before the first
// field. After the last field the position is size() + 1, or size() when the
// line ends with a comma, so a reader that accepts optional trailing fields
// reads one only while the position is less than the line's size().
//
// Malformed fields never raise: the readers return their defaults (0, -1, the
// null GUID, date 0, false).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/date_time.h"
#include "foundation/guid.h"

namespace kuvo {

// The next field, moving `pos` onto the separator behind it. Leading blanks
// are skipped; a plain field keeps its trailing blanks. A field in double
// quotes has its doubled quotes made single; blanks after its closing quote
// are skipped, and text between the closing quote and the next comma becomes
// the next field. An unclosed quote takes the rest of the line without
// trailing white space.
std::string GetNextField(std::string_view line, size_t& pos);
// The same field as a view into the line, or, for a quoted field, into
// `scratch`; valid while both stay unchanged. For readers that copy the text
// straight into place.
std::string_view GetNextFieldView(std::string_view line, size_t& pos, std::string& scratch);

// The field trimmed of white space: empty gives 0, anything but a 32-bit
// decimal integer gives -1.
int32_t GetNextIntField(std::string_view line, size_t& pos);

// A count: the field trimmed of white space; empty gives 0, a 32-bit decimal
// integer of 0 or more gives itself, anything else (negative, too large,
// text) nullopt, so that the caller can refuse it rather than read nothing.
std::optional<int32_t> GetNextCountField(std::string_view line, size_t& pos);
// The most fields `line` can still hold from `pos` on: one per character
// left, plus one (an empty last field). A count of fields above it cannot be
// right; readers check their counts against it before they loop.
size_t MaxFieldsLeft(std::string_view line, size_t pos);
// A count of fields that follow, for readers that never raise for bad
// numbers: the integer field, 0 when it is negative or no integer, and at
// most MaxFieldsLeft after it, so that a damaged count can neither allocate
// nor loop beyond what the line holds.
int32_t GetNextBoundedCountField(std::string_view line, size_t& pos);

// Empty gives 0; ',' and '.' both count as the decimal mark; anything that
// does not parse (such as "1,234.5") gives 0.
double GetNextFloatField(std::string_view line, size_t& pos);

// The trimmed 38-character braced GUID text, or the null GUID.
TGUID GetNextGuidField(std::string_view line, size_t& pos);
// The same field, nullopt when it holds no GUID (so that the caller can
// tell an absent GUID from the null GUID written out).
std::optional<TGUID> TryGetNextGuidField(std::string_view line, size_t& pos);

// False for an empty field and for exactly "0"; true otherwise.
bool GetNextBoolField(std::string_view line, size_t& pos);

// "dd.MM.yyyy", optionally followed by a blank and "hh:mm" or "hh:mm:ss",
// read as UTC and returned in local time. Empty or unparsable gives 0.
TDateTime GetNextDateTimeField(std::string_view line, size_t& pos);

// The text in double quotes with its quotes doubled when it holds '"' or ','
// or begins or ends with a blank; otherwise unchanged (empty stays empty).
std::string QuoteField(std::string_view text);
// Whether QuoteField puts the text in quotes.
bool FieldNeedsQuotes(std::string_view text);

// "1" or "0".
std::string BoolToField(bool value);

// A local date-time written in UTC as "dd.MM.yyyy hh:mm:ss"; the blank and
// the time are left out when the UTC time of day is exactly midnight.
std::string DateTimeToField(TDateTime local);
// The same text without a copy: valid until the next call on this thread.
std::string_view DateTimeFieldView(TDateTime local);

// Makes a text safe for one line: '\' becomes "\0", CR LF "\n", CR "\d" and
// LF "\a". UnescapeLineBreaks reverses it exactly.
std::string EscapeLineBreaks(std::string_view text);
std::string UnescapeLineBreaks(std::string_view text);

}  // namespace kuvo
