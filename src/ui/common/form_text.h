// Readers for the clipboard texts of the forms (Copy all, Insert total and
// the table texts of grids and lists): skipping blanks, matching a constant
// without regard to case, finding the end of a field, of a number or of a
// line, reading a GUID field and a text up to a line that begins with a
// constant; and the escapes that keep a line break or a tab inside one table
// cell.
//
// Positions are 1-based byte indexes into the UTF-8 text, as in
// foundation/text_scanner.h: the separators (blank, tab, CR, LF) are ASCII,
// so fields split at the same places. No routine changes the text, and none
// throws for a malformed text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kuvo {

// Inside one table cell: CR LF and a lone LF, and a tab.
inline constexpr std::string_view kCellNewline = "#KuvoNewline#";
inline constexpr std::string_view kCellTab = "#KuvoTab#";

// The cell text with CR LF and lone LF written as kCellNewline and each tab
// as kCellTab (a lone CR stays).
std::string EscapeCellText(std::string_view text);
// The reverse: every kCellNewline (any case) becomes CR LF, every kCellTab a tab.
std::string UnescapeCellText(std::string_view text);

// A caption without its accelerator marks ("&Name" gives "Name", "&&" one "&").
std::string StripHotkey(std::string_view caption);

// Pos becomes at least 1, then moves over blanks (the space only, not tabs).
void SkipBlanks(std::string_view text, size_t& pos);

// SkipBlanks, then the token compared with the text at Pos character by
// character without regard to case; Pos moves over each matching character
// and stops at the first difference or the end of the text. True when the
// whole token matched (an empty token always matches).
bool MatchTokenAt(std::string_view text, std::string_view token, size_t& pos);

// Pos moves just behind the next CR LF at or after Pos; without one, beyond
// the end (at least the length + 3). Always true: callers compare Pos with the
// length to find the end.
bool SkipToNextLine(std::string_view text, size_t& pos);

// SkipBlanks; EndPos := Pos moved to the first tab or CR, or length + 1.
// Always true.
bool FindFieldEnd(std::string_view text, size_t& pos, size_t& end_pos);
// SkipBlanks; EndPos := the position just after the number (sign, digits,
// decimal separator with digits, exponent) or integer (sign, digits) at Pos.
// Always true.
bool FindNumberFieldEnd(std::string_view text, size_t& pos, size_t& end_pos);
bool FindIntegerFieldEnd(std::string_view text, size_t& pos, size_t& end_pos);

// Passes over three fields separated by tab or CR from Pos and takes the
// fourth, trimmed, as GuidText. True when it is a braced GUID: then Pos is
// the end of that field. Otherwise Pos is unchanged (GuidText set either way).
bool ReadGuidField(std::string_view text, size_t& pos, std::string& guid_text);

// The text from Pos up to the start of the first later line (after the one
// holding Pos) that begins, after blanks, with the token: trimmed; Pos moves
// behind that token. When no later line begins with it: empty, Pos unchanged,
// More false. An empty token takes the trimmed rest of the text and moves Pos
// beyond the end (More stays true).
std::string ReadTextUntilToken(std::string_view text, std::string_view token, size_t& pos, bool& more);

}  // namespace kuvo
