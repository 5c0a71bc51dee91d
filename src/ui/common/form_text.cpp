#include "ui/common/form_text.h"

#include "foundation/collation.h"
#include "foundation/guid.h"
#include "foundation/strings.h"
#include "foundation/text_scanner.h"
#include "foundation/utf.h"

namespace kuvo {
namespace {

// The character (one code point) at the 0-based byte index; advances it.
std::string_view CharAt(std::string_view text, size_t& index) {
  const size_t start = index;
  NextCodePoint(text, index);
  if (index == start) ++index;
  return text.substr(start, index - start);
}

bool SameChar(std::string_view a, std::string_view b) {
  if (a.size() == 1 && b.size() == 1) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a[0]) == lower(b[0]);
  }
  return a == b || FoldCase(a) == FoldCase(b);
}

}  // namespace

std::string StripHotkey(std::string_view caption) {
  std::string out;
  out.reserve(caption.size());
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

std::string EscapeCellText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += kCellNewline;
      ++i;
    } else if (c == '\n') {
      out += kCellNewline;
    } else if (c == '\t') {
      out += kCellTab;
    } else {
      out += c;
    }
  }
  return out;
}

std::string UnescapeCellText(std::string_view text) {
  if (text.find('#') == std::string_view::npos) return std::string(text);
  return ReplaceAllText(ReplaceAllText(text, kCellNewline, "\r\n"), kCellTab, "\t");
}

void SkipBlanks(std::string_view text, size_t& pos) {
  if (pos < 1) pos = 1;
  while (pos <= text.size() && text[pos - 1] == ' ') ++pos;
}

bool MatchTokenAt(std::string_view text, std::string_view token, size_t& pos) {
  SkipBlanks(text, pos);
  size_t t = 0;
  while (t < token.size()) {
    if (pos > text.size()) return false;
    size_t next_t = t;
    size_t next_p = pos - 1;
    const std::string_view want = CharAt(token, next_t);
    const std::string_view have = CharAt(text, next_p);
    if (!SameChar(want, have)) return false;
    t = next_t;
    pos = next_p + 1;
  }
  return true;
}

bool SkipToNextLine(std::string_view text, size_t& pos) {
  const size_t from = pos < 1 ? 0 : pos - 1;
  const size_t found = from < text.size() ? text.find("\r\n", from) : std::string_view::npos;
  if (found == std::string_view::npos)
    pos = std::max(pos, text.size() + 3);
  else
    pos = found + 3;
  return true;
}

bool FindFieldEnd(std::string_view text, size_t& pos, size_t& end_pos) {
  SkipBlanks(text, pos);
  const int64_t found = FindNextDelimiter("\t\r", text, static_cast<int64_t>(pos));
  end_pos = found < 0 ? text.size() + 1 : static_cast<size_t>(found);
  return true;
}

bool FindNumberFieldEnd(std::string_view text, size_t& pos, size_t& end_pos) {
  SkipBlanks(text, pos);
  size_t index = pos;
  end_pos = pos <= text.size() ? ScanNumberEnd(text, index) : pos;
  return true;
}

bool FindIntegerFieldEnd(std::string_view text, size_t& pos, size_t& end_pos) {
  SkipBlanks(text, pos);
  size_t index = pos;
  end_pos = pos <= text.size() ? ScanIntegerEnd(text, index) : pos;
  return true;
}

bool ReadGuidField(std::string_view text, size_t& pos, std::string& guid_text) {
  size_t start = pos;
  size_t end = start;
  for (int field = 0; field < 3; ++field) {
    FindFieldEnd(text, start, end);
    start = end + 1;
  }
  FindFieldEnd(text, start, end);
  const size_t first = std::min(start, text.size() + 1);
  guid_text = TrimWhite(text.substr(first - 1, end > first ? end - first : 0));
  TGUID guid;
  if (guid_text.size() != 38 || guid_text.front() != '{' || !TryStrToGuid(guid_text, guid)) return false;
  pos = end;
  return true;
}

std::string ReadTextUntilToken(std::string_view text, std::string_view token, size_t& pos, bool& more) {
  more = true;
  const size_t from = std::max<size_t>(pos, 1);
  if (token.empty()) {
    std::string rest = from <= text.size() ? TrimWhite(text.substr(from - 1)) : std::string();
    pos = text.size() + 1;
    return rest;
  }
  size_t line = pos;
  SkipToNextLine(text, line);
  while (line <= text.size()) {
    size_t at = line;
    if (MatchTokenAt(text, token, at)) {
      std::string value = TrimWhite(text.substr(from - 1, line - from));
      pos = at;
      return value;
    }
    SkipToNextLine(text, line);
  }
  more = false;
  return {};
}

}  // namespace kuvo
