// Small text helpers (module Vx.Strings). They hold no state and never fail on
// any text.
//
// Positions are 1-based byte positions in the UTF-8 text and "characters" in
// lengths and ranges are bytes; separators, quotes and blanks are ASCII, so
// splitting and quoting give the same pieces as on characters. "White" means
// white space or a control character by its Unicode category.
//
// Where a routine takes `ignore_case`, true compares without regard to case
// (collation.h) and false compares exactly. `CompareStrings`, `SameStr`,
// `LowerCaseStr` and `UpperCaseStr` live in collation.h, `IntToText` in
// number_text.h; Base64 is in base64.h.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/collation.h"

namespace kuvo {

class TStream;

bool IsWhiteOrControl(char32_t ch);
// White characters removed at the left and/or right end; a text of white
// characters only gives an empty text.
std::string TrimWhite(std::string_view text, bool left = true, bool right = true);
// The same, as a part of the text (no copy).
std::string_view TrimWhiteView(std::string_view text, bool left = true, bool right = true);
// The text without trailing white space and control characters.
inline std::string TrimRight(std::string_view text) { return TrimWhite(text, false, true); }
bool IsBlank(std::string_view text);

// A set of 8-bit characters (Latin-1 code points 0..255), for identifier rules.
class TCharSet {
 public:
  TCharSet() = default;
  explicit TCharSet(std::string_view ascii_chars);
  TCharSet& Add(char32_t ch);
  TCharSet& AddRange(char32_t first, char32_t last);
  // Code points above 255 are never members.
  bool Contains(char32_t ch) const { return ch < 256 && bits_.test(ch); }

 private:
  std::bitset<256> bits_;
};

// The pieces of a split text, in order.
struct TSplitRecord {
  int32_t Count = 0;
  std::vector<std::string> Items;
};

bool NotSameStr(std::string_view s1, std::string_view s2, bool ignore_case);

// Prefix occurs at position 1 of Text; an empty Prefix gives false.
bool StartsWithStr(std::string_view prefix, std::string_view text, bool ignore_case);
// The last characters of Text equal Suffix; ignore_case folds ASCII letters
// only. An empty Suffix gives true.
bool EndsWithStr(std::string_view suffix, std::string_view text, bool ignore_case);
// Position of Sub in Text searching from Start (below 1 counts as 1); 0 when
// absent or when Sub is empty. With ignore_case both are upper-cased first; the
// position is still the one in Text.
int32_t FindPos(std::string_view sub, std::string_view text, int32_t start = 1, bool ignore_case = false);

// Base when Text is empty; otherwise Base + Text, with Separator between them
// only when Separator and Base are non-empty, Text does not start with
// Separator and Base does not end with it (both tests ignore case).
std::string ConcatWithSeparator(std::string_view base, std::string_view text, std::string_view separator);

int32_t CountChar(std::string_view text, char ch);
// The first N characters (all of them when N exceeds the length; empty for N <= 0).
std::string LeftPart(std::string_view text, int32_t n);
// Characters First to Last; First below 1 counts as 1, Last -1 (or past the
// end) means the end; empty when Last < First.
std::string CopyRange(std::string_view text, int32_t first, int32_t last);
// Insert placed after character Pos (Pos <= 0: in front) when Text has at
// least Pos characters; else Text unchanged.
std::string InsertAfterPos(std::string_view text, std::string_view insert, int32_t pos);
// Every occurrence of Old replaced by New, ignoring case. An empty Old changes nothing.
std::string ReplaceAllText(std::string_view text, std::string_view old_text, std::string_view new_text);
// ReplaceAllText with each pattern in turn.
std::string ReplaceEachText(std::string_view text, const std::vector<std::string>& patterns,
                            std::string_view new_text);
// Every trailing Ch removed.
std::string TrimTrailingChar(std::string_view text, char ch);

// Text enclosed in Quote, inner Quote characters doubled.
std::string QuoteStr(std::string_view text, char quote);
// An empty Text gives two Quote characters; a Text of two or more characters
// that starts and ends with Quote stays; one that starts with Quote and holds
// no other Quote gets a closing Quote; one that starts with Quote and holds more
// Quote characters loses the leading one and is then quoted by QuoteStr; any
// other Text is quoted by QuoteStr.
std::string EnsureQuoted(std::string_view text, char quote);
// The leading quoted part of Text (which starts with Quote), doubled Quote
// made single, and in `after` the offset just behind its closing Quote
// (Text's size when it is not closed).
std::string ExtractQuoted(std::string_view text, char quote, size_t& after);
// The leading Quote-quoted part of Text without its quotes, doubled Quote made
// single and whatever follows the closing Quote dropped (no closing Quote: up to
// the end). When Text does not start with Quote it is returned unchanged.
std::string DequoteStr(std::string_view text, char quote);
// When the first character Q of Text is one of `quote_set`: DequoteStr (Text,
// Q), except that Text stays unchanged when that part is empty while
// characters follow it. Otherwise Text unchanged.
std::string DequoteIfQuoted(std::string_view text, std::string_view quote_set = "\"'");
// The characters after the first Open and before the first Close after it
// (ignoring case); without Open from the start, without Close to the end.
std::string ExtractBetween(std::string_view text, std::string_view open, std::string_view close);

// Splits at Separator outside quoted parts. An item that starts with Quote is
// the quoted text (doubled Quote made single; with keep_quotes quoted again by
// QuoteStr, i.e. as written); other items run to the next Separator outside
// quotes and keep any quoted parts as written. A Separator as the last
// character adds an empty item; text between a closing Quote and the next
// Separator becomes an item of its own. An empty Text gives no items.
std::vector<std::string> SplitQuoted(std::string_view text, char separator, char quote = '"',
                                     bool keep_quotes = false);
// The lines of a text as a string list holds them: CR LF, CR and LF each
// end a line; a break at the very end starts no further line.
std::vector<std::string> SplitTextLines(std::string_view text);
// The same lines handed to `line` one by one, without making the list.
template <class F>
void ForEachTextLine(std::string_view text, F&& line) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    line(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) line(text.substr(start));
}
// How many lines SplitTextLines gives.
size_t TextLineCount(std::string_view text);
// Text cut at every occurrence of Separator (ignoring case); always at least
// one item, the last being the rest after the last separator (possibly empty).
TSplitRecord SplitToRecord(std::string_view text, std::string_view separator);

// Turns a text into a name that begins with a character of `allowed_first`
// and holds only characters of `allowed`: the text is trimmed; leading
// characters that may not begin a name are dropped one by one (or, when
// `replacement` may begin a name, it is put in front), and every character
// outside `allowed` becomes `replacement`. A text with nothing usable gives "".
std::string SanitizeIdentifier(std::string_view text, char replacement, const TCharSet& allowed,
                               const TCharSet& allowed_first);

// "{app.productname}" and "{app.title}" (ignoring case) replaced by the
// product name of the running program (module_info.h).
std::string ExpandAppPlaceholders(std::string_view text);

// CR LF, the line break of the system's texts and files.
const std::string& LineBreakStr();

// The bytes from the stream's position to its end as text, decoded by their
// byte-order mark (UTF-8, UTF-16LE, UTF-16BE; the mark dropped). Without a
// mark the bytes are read as UTF-8 when they are valid UTF-8, else as
// ISO 8859-1.
std::string ReadStreamText(TStream& stream);

// "0"/"1" (any number: 0 false, else true) and "False"/"True" (any case);
// Default for anything else.
bool StrToBoolDefault(std::string_view text, bool def);

// Equality without regard to case and a matching hash, for dictionaries keyed
// by text. The hash is Bob Jenkins' lookup3 `hashlittle` (initial value 0)
// over the UTF-16LE code units of the case-folded, lower-cased text, so texts
// that compare equal always hash alike.
class TStringCaseInsensitveEqualityComparer {
 public:
  bool Equals(std::string_view a, std::string_view b) const { return SameText(a, b); }
  uint32_t GetHashCode(std::string_view text) const;

  // For std::unordered_map<std::string, V, ...::Hasher, ...::KeyEqual>.
  struct Hasher {
    size_t operator()(std::string_view text) const {
      return TStringCaseInsensitveEqualityComparer().GetHashCode(text);
    }
  };
  struct KeyEqual {
    bool operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }
  };
};

// Bob Jenkins' lookup3 hashlittle over `length` bytes (public domain).
uint32_t HashLittle(const void* key, size_t length, uint32_t initval);

}  // namespace kuvo
