// Text is UTF-8 in std::string everywhere. These helpers convert at the
// boundaries where the stored form is UTF-16 (the model text stream, per-unit
// escapes, hashes over text) or ISO 8859-1, and count in UTF-16 code units
// where an observable limit is defined in those units.
//
// Invalid UTF-8 never throws: each bad byte becomes U+FFFD. Unpaired UTF-16
// surrogates are encoded as their three-byte form (so a round trip keeps them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kuvo {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// Appends the UTF-8 form of `units` to `out` (the hot path of the stream reader).
void AppendUtf16AsUtf8(std::string& out, const char16_t* units, size_t count);
// The same up to the first unit equal to `stop`, which is left out; the
// number of units converted (`count` when none is `stop`). The stream reader
// finds a line's end and converts it in one pass.
size_t AppendUtf16AsUtf8Until(std::string& out, const char16_t* units, size_t count, char16_t stop);
// The two conversions above go sixteen units a step with AVX2 where the
// processor has it, eight with SSE2 elsewhere; tests switch the wide path
// off to check the other one. Answers the previous setting; on where the
// processor cannot is off.
bool SetWideUtf16Conversion(bool on);

// Each byte is the character of the same code (ISO 8859-1).
std::string Latin1ToUtf8(std::string_view bytes);

// Number of UTF-16 code units the text takes.
size_t Utf16Length(std::string_view text);
// The longest head of the text that takes at most `units` UTF-16 code units
// (a length limit such as an edit's): a character is never split, so one
// that needs a surrogate pair stays out when only one unit is left.
std::string_view Utf16Head(std::string_view text, size_t units);

// Decodes the code point at `pos` and advances `pos`; bad bytes give U+FFFD.
char32_t NextCodePoint(std::string_view text, size_t& pos);
void AppendCodePoint(std::string& out, char32_t cp);

// Number of code points (what a user would call characters).
size_t CodePointCount(std::string_view text);

// True when the text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace kuvo
