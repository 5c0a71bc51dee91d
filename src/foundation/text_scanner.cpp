#include "foundation/text_scanner.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

#include "foundation/ascii.h"
#include "foundation/file_utils.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "foundation/utf.h"

namespace kuvo {

namespace {

// 1-based access; callers check the bounds.
char At(std::string_view text, size_t index) { return text[index - 1]; }

bool IsQuote(char c) { return c == '"' || c == '\''; }

size_t SkipDigits(std::string_view text, size_t i) {
  while (i <= text.size() && IsAsciiDigit(At(text, i))) ++i;
  return i;
}

bool IsLetter(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  return u_isalpha(static_cast<UChar32>(cp));
}

bool IsDigit(char32_t cp) {
  if (cp < 0x80) return cp >= '0' && cp <= '9';
  return u_isdigit(static_cast<UChar32>(cp));
}

// Reads one plain identifier segment at `index`; returns the index after it
// (== index when nothing was read) and appends its characters to `out`.
size_t ReadPlainSegment(std::string_view text, size_t index, bool digit_may_lead, std::string& out) {
  size_t i = index;
  while (i <= text.size()) {
    size_t next = i - 1;
    char32_t cp = NextCodePoint(text, next);
    bool first = i == index;
    if (cp == '{' || cp == '}' || cp == '_') {
      out.push_back('_');
    } else if (cp == '\'' || IsLetter(cp) || (IsDigit(cp) && (!first || digit_may_lead))) {
      out.append(text.substr(i - 1, next - (i - 1)));
    } else {
      break;
    }
    i = next + 1;
  }
  return i;
}

// The last top-level "[...]" group: its '[' and ']' positions (1-based);
// false when there is none or the last one is not closed.
bool FindLastBracketGroup(std::string_view text, size_t& open, size_t& close) {
  size_t p = text.find('[');
  while (p != std::string_view::npos) {
    size_t c = FindClosingBracket(text, p + 1);
    if (c == 0) return false;
    size_t next = text.find('[', c);  // c is 1-based: searching from the byte after ']'
    if (next == std::string_view::npos) {
      open = p + 1;
      close = c;
      return true;
    }
    p = next;
  }
  return false;
}

}  // namespace

size_t ScanNumberEnd(std::string_view text, size_t& index, char decimal_separator) {
  if (index < 1) return index;
  const size_t n = text.size();
  while (index < n && At(text, index) == ' ') ++index;
  size_t i = index;
  if (i <= n && (At(text, i) == '-' || At(text, i) == '+')) ++i;
  i = SkipDigits(text, i);
  if (i <= n && At(text, i) == decimal_separator) i = SkipDigits(text, i + 1);
  if (i > index && i <= n && (At(text, i) == 'e' || At(text, i) == 'E')) {
    ++i;
    if (i <= n && (At(text, i) == '-' || At(text, i) == '+')) ++i;
    i = SkipDigits(text, i);
  }
  return i;
}

size_t ScanIntegerEnd(std::string_view text, size_t& index) {
  if (index < 1) return index;
  const size_t n = text.size();
  while (index < n && At(text, index) == ' ') ++index;
  size_t i = index;
  if (i <= n && (At(text, i) == '-' || At(text, i) == '+')) ++i;
  return SkipDigits(text, i);
}

std::string ScanDottedIdentifier(std::string_view text, size_t& index, bool digit_may_lead) {
  // Segments are read one after the other rather than recursively, so that a
  // long dotted text from a file cannot exhaust the stack. A quoted segment is
  // valid only with a readable segment after its dot; when reading fails, the
  // path ends with the last plain segment read, and the index stays on the dot
  // behind it.
  if (index < 1) return {};
  const size_t n = text.size();
  std::string result;
  size_t last_plain_length = 0;  // result length up to the last plain segment
  size_t last_plain_end = 0;     // index after that segment (0: none yet)
  size_t i = index;
  bool dml = digit_may_lead;
  for (bool first = true;; first = false) {
    while (i <= n && At(text, i) == ' ') ++i;
    if (first) index = i;
    if (i > n) break;
    if (IsQuote(At(text, i))) {
      size_t j = i;
      std::string quoted = ScanQuotedText(text, j);
      if (quoted.empty() || j > n || At(text, j) != '.') break;
      result += quoted;
      result += '.';
      i = j + 1;
      dml = true;
      continue;
    }
    size_t end = ReadPlainSegment(text, i, dml, result);
    if (end == i) break;
    last_plain_length = result.size();
    last_plain_end = end;
    if (end > n || At(text, end) != '.') {
      index = end;
      return result;
    }
    result += '.';
    i = end + 1;
    dml = !dml;
  }
  if (last_plain_end == 0) return {};
  result.resize(last_plain_length);
  index = last_plain_end;
  return result;
}

std::string ScanQuotedText(std::string_view text, size_t& index) {
  if (index < 1) return {};
  const size_t n = text.size();
  while (index <= n && At(text, index) == ' ') ++index;
  if (index >= n || !IsQuote(At(text, index))) return {};
  const char quote = At(text, index);
  size_t i = index + 1;
  while (i <= n) {
    size_t p = text.find(quote, i - 1);
    if (p == std::string_view::npos) return {};
    size_t pos = p + 1;  // 1-based
    if (pos < n && At(text, pos + 1) == quote) {
      i = pos + 2;  // a doubled quote belongs to the text
      continue;
    }
    std::string result(text.substr(index - 1, pos - index + 1));
    index = pos + 1;
    return result;
  }
  return {};
}

bool ContainsAnyChar(std::string_view chars, std::string_view text) {
  // Characters are compared by their bytes, so a multi-byte character matches
  // only itself, never a byte inside another character.
  std::vector<std::string_view> wanted;
  for (size_t pos = 0; pos < chars.size();) {
    size_t start = pos;
    NextCodePoint(chars, pos);
    wanted.push_back(chars.substr(start, pos - start));
  }
  for (size_t pos = 0; pos < text.size();) {
    size_t start = pos;
    NextCodePoint(text, pos);
    std::string_view ch = text.substr(start, pos - start);
    if (std::find(wanted.begin(), wanted.end(), ch) != wanted.end()) return true;
  }
  return false;
}

size_t FindClosingBracket(std::string_view text, size_t position) {
  if (position < 1 || position > text.size()) return 0;
  char open = At(text, position);
  char close;
  switch (open) {
    case '[': close = ']'; break;
    case '(': close = ')'; break;
    case '{': close = '}'; break;
    case '<': close = '>'; break;
    default: return 0;
  }
  // Counting the depth finds the same bracket as skipping each inner group by
  // its own closing bracket, without recursion.
  size_t depth = 1;
  for (size_t i = position + 1; i <= text.size(); ++i) {
    char c = At(text, i);
    if (c == open) {
      ++depth;
    } else if (c == close && --depth == 0) {
      return i;
    }
  }
  return 0;
}

std::string RemoveBracketSuffix(std::string_view text) {
  size_t open = 0;
  size_t close = 0;
  if (!FindLastBracketGroup(text, open, close)) return std::string(text);
  return TrimWhite(text.substr(0, open - 1));
}

std::string ExtractBracketSuffix(std::string_view text) {
  size_t open = 0;
  size_t close = 0;
  if (!FindLastBracketGroup(text, open, close)) return {};
  return TrimWhite(text.substr(open, close - open - 1));
}

bool IsIntInArray(int value, std::span<const int> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

std::string AppendNumberToFileName(std::string_view file_name, int64_t n) {
  const std::string ext = GetFileExt(file_name);
  std::string result(file_name.substr(0, file_name.size() - ext.size()));
  result += '_';
  result += IntToText(n);
  result += ext;
  return result;
}

void ConvertClientPoint(const IClientArea& target, const IClientArea& source, int& x, int& y) {
  source.ClientToScreen(x, y);
  target.ScreenToClient(x, y);
}

int64_t FindNextDelimiter(std::string_view delimiters, std::string_view text, int64_t start) {
  if (start < 1) return -1;
  for (size_t i = static_cast<size_t>(start) - 1; i < text.size(); ++i)
    if (delimiters.find(text[i]) != std::string_view::npos) return static_cast<int64_t>(i) + 1;
  return -1;
}

}  // namespace kuvo
