// Small scanners over texts: the end of a number or an integer, a dotted
// identifier ("Process1.param", "'Steel sheet'.density"), a quoted text, the
// bracket that closes an opening one, and the trailing "[...]" group of a
// display name. The formula parser and the name resolution of model objects
// are built on them.
//
// Positions are 1-based byte indexes into the UTF-8 text (separators, quotes
// and blanks are ASCII, so the positions the callers see match the fields they
// split). A scanner takes the index in and out. A blank is the space
// character. No routine here throws for a malformed text: the scanners give an
// empty result or leave the index where it was (after skipping blanks), and an
// index outside the text gives an empty result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kuvo {

// The index after a number that starts at `index`: an optional sign, digits,
// optionally `decimal_separator` with digits, and an exponent ('e' or 'E',
// an optional sign, digits) when something came before it. Blanks at `index`
// are skipped first, up to the last character; `index` moves with them.
size_t ScanNumberEnd(std::string_view text, size_t& index, char decimal_separator = '.');

// The index after an integer: blanks skipped as in ScanNumberEnd, an optional
// sign, digits. A sign without digits is taken.
size_t ScanIntegerEnd(std::string_view text, size_t& index);

// The identifier or dotted path at `index`; empty when there is none. A
// segment is either a plain run of letters, digits, '_' and apostrophes ('{'
// and '}' read as '_'), whose first character is no digit unless
// `digit_may_lead`, or a quoted text that must be followed by '.' and another
// segment. Each segment after a dot reverses `digit_may_lead`, so with the usual
// start `false` the second segment may begin with a digit, the third may not.
// `index` moves behind what was read; a path ends before a dot with nothing
// readable after it.
std::string ScanDottedIdentifier(std::string_view text, size_t& index, bool digit_may_lead = false);

// The text in double quotes or apostrophes at `index`, quotes included and a
// doubled quote inside kept as it stands; empty when there is no quote or no
// closing quote. `index` moves behind the closing quote.
std::string ScanQuotedText(std::string_view text, size_t& index);

// The position (1-based) of the first character from `start` on that is one
// of the ASCII `delimiters`; -1 when the text ends first or `start` < 1.
int64_t FindNextDelimiter(std::string_view delimiters, std::string_view text, int64_t start);

// True when a character of `text` is one of `chars` (compared as code points).
bool ContainsAnyChar(std::string_view chars, std::string_view text);

// The position of the bracket closing the one at `position` (pairs "[]",
// "()", "{}", "<>", nested groups of the same pair skipped); 0 when
// `position` holds no opening bracket or the group is not closed.
size_t FindClosingBracket(std::string_view text, size_t position);

// A display name "Steel sheet [Europe]": the text before its last top-level
// "[...]" group and that group's content, both trimmed. When the last group is
// not closed, RemoveBracketSuffix returns the text unchanged and
// ExtractBracketSuffix the empty text.
std::string RemoveBracketSuffix(std::string_view text);
std::string ExtractBracketSuffix(std::string_view text);

bool IsIntInArray(int value, std::span<const int> values);

// "report.xml" and 2 give "report_2.xml"; a name without extension gets "_2"
// appended.
std::string AppendNumberToFileName(std::string_view file_name, int64_t n);

// A window area with its own client coordinates, as the user-interface layer
// provides it.
class IClientArea {
 public:
  virtual ~IClientArea() = default;
  virtual void ClientToScreen(int& x, int& y) const = 0;
  virtual void ScreenToClient(int& x, int& y) const = 0;
};

// Converts a point given in `source`'s client coordinates through screen
// coordinates into `target`'s.
void ConvertClientPoint(const IClientArea& target, const IClientArea& source, int& x, int& y);

}  // namespace kuvo
