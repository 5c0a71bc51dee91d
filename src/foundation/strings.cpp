#include "foundation/strings.h"

#include <unicode/uchar.h>

#include <limits>

#include "foundation/ascii.h"
#include "foundation/byte_stream.h"
#include "foundation/module_info.h"
#include "foundation/number_text.h"
#include "foundation/utf.h"

namespace kuvo {

namespace {

constexpr uint32_t kNoStart = std::numeric_limits<uint32_t>::max();

// Upper-cases one code point at a time so that every byte of the result can
// be traced back to the code point it came from. A byte that is no valid
// UTF-8 is copied as it is.
void AppendUpperCodePoint(std::string& out, std::string_view text, size_t begin, size_t end) {
  std::string_view piece = text.substr(begin, end - begin);
  if (piece.size() == 1) {
    out += AsciiUpper(piece[0]);
    return;
  }
  if (!IsValidUtf8(piece)) {
    out += piece;
    return;
  }
  out += UpperCaseStr(piece);
}

std::string UpperPlain(std::string_view text) {
  if (IsAsciiText(text)) {
    std::string out(text);
    for (char& c : out) c = AsciiUpper(c);
    return out;
  }
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    NextCodePoint(text, pos);
    AppendUpperCodePoint(out, text, start, pos);
  }
  return out;
}

// The upper-cased form of a text with, for each byte of it, the byte offset
// in the original text of the code point whose upper-case form begins there
// (kNoStart for the inner bytes of such a form). origin[upper.size()] is the
// original length, so a match [p, p + n) is on code point boundaries when
// origin[p] and origin[p + n] are both set.
class TUpperMap {
 public:
  explicit TUpperMap(std::string_view text) {
    if (IsAsciiText(text)) {
      upper_.assign(text);
      origin_.resize(text.size() + 1);
      for (size_t i = 0; i < text.size(); ++i) {
        upper_[i] = AsciiUpper(upper_[i]);
        origin_[i] = static_cast<uint32_t>(i);
      }
    } else {
      size_t pos = 0;
      while (pos < text.size()) {
        size_t start = pos;
        NextCodePoint(text, pos);
        size_t before = upper_.size();
        AppendUpperCodePoint(upper_, text, start, pos);
        origin_.resize(upper_.size(), kNoStart);
        if (upper_.size() > before) origin_[before] = static_cast<uint32_t>(start);
      }
      origin_.push_back(0);
    }
    origin_[upper_.size()] = static_cast<uint32_t>(text.size());
  }

  // Finds `upper_sub` (already upper-cased, non-empty) at or after the
  // original byte offset `from`; gives the match as original byte offsets.
  bool Find(std::string_view upper_sub, size_t from, size_t& begin, size_t& end) const {
    size_t i = 0;
    while (i < upper_.size() && (origin_[i] == kNoStart || origin_[i] < from)) ++i;
    for (size_t p = upper_.find(upper_sub, i); p != std::string::npos; p = upper_.find(upper_sub, p + 1)) {
      size_t q = p + upper_sub.size();
      if (origin_[p] != kNoStart && origin_[q] != kNoStart) {
        begin = origin_[p];
        end = origin_[q];
        return true;
      }
    }
    return false;
  }

 private:
  std::string upper_;
  std::vector<uint32_t> origin_;
};

// Byte offsets [begin, end) of the first occurrence of `sub` at or after
// `from`; false when absent. `sub` must not be empty.
bool FindText(std::string_view text, std::string_view sub, size_t from, bool ignore_case, size_t& begin,
              size_t& end) {
  if (sub.empty() || from > text.size()) return false;
  if (!ignore_case) {
    size_t p = text.find(sub, from);
    if (p == std::string_view::npos) return false;
    begin = p;
    end = p + sub.size();
    return true;
  }
  return TUpperMap(text).Find(UpperPlain(sub), from, begin, end);
}

// Decodes UTF-16 bytes in the given byte order; a dangling odd byte reads as U+FFFD.
std::string DecodeUtf16(std::string_view bytes, bool big_endian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto b0 = static_cast<unsigned char>(bytes[i]);
    auto b1 = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(static_cast<char16_t>(big_endian ? (b0 << 8) | b1 : (b1 << 8) | b0));
  }
  if (bytes.size() % 2 != 0) units.push_back(u'\xFFFD');
  return Utf16ToUtf8(units);
}

}  // namespace

bool IsWhiteOrControl(char32_t ch) {
  if (ch < 0x80) return ch <= 0x20 || ch == 0x7F;
  return u_isUWhiteSpace(static_cast<UChar32>(ch)) || u_iscntrl(static_cast<UChar32>(ch));
}

std::string TrimWhite(std::string_view text, bool left, bool right) {
  return std::string(TrimWhiteView(text, left, right));
}

namespace {

// A printable ASCII character other than the blank: neither white space nor
// a control character, and the whole code point.
bool IsPlainAscii(char c) { return c > ' ' && c < '\x7F'; }

}  // namespace

std::string_view TrimWhiteView(std::string_view text, bool left, bool right) {
  // Most fields of model files start and end with a plain character: no
  // code point needs decoding then.
  if (text.empty() || ((!left || IsPlainAscii(text.front())) && (!right || IsPlainAscii(text.back())))) return text;
  size_t begin = 0;
  size_t end = text.size();
  if (left) {
    while (begin < end) {
      size_t next = begin;
      if (!IsWhiteOrControl(NextCodePoint(text, next))) break;
      begin = next;
    }
  }
  if (right) {
    while (end > begin) {
      // Step back to the start of the last code point.
      size_t start = end - 1;
      while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
      size_t probe = start;
      if (!IsWhiteOrControl(NextCodePoint(text, probe))) break;
      end = start;
    }
  }
  return text.substr(begin, end - begin);
}

bool IsBlank(std::string_view text) { return TrimWhite(text).empty(); }

TCharSet::TCharSet(std::string_view ascii_chars) {
  for (char c : ascii_chars) bits_.set(static_cast<unsigned char>(c));
}

TCharSet& TCharSet::Add(char32_t ch) {
  if (ch < 256) bits_.set(ch);
  return *this;
}

TCharSet& TCharSet::AddRange(char32_t first, char32_t last) {
  for (char32_t c = first; c <= last && c < 256; ++c) bits_.set(c);
  return *this;
}

bool NotSameStr(std::string_view s1, std::string_view s2, bool ignore_case) {
  return !SameStr(s1, s2, ignore_case);
}

bool StartsWithStr(std::string_view prefix, std::string_view text, bool ignore_case) {
  if (prefix.empty()) return false;
  size_t begin = 0;
  size_t end = 0;
  if (!ignore_case) return text.substr(0, prefix.size()) == prefix;
  return FindText(text, prefix, 0, true, begin, end) && begin == 0;
}

bool EndsWithStr(std::string_view suffix, std::string_view text, bool ignore_case) {
  if (suffix.size() > text.size()) return false;
  std::string_view tail = text.substr(text.size() - suffix.size());
  if (!ignore_case) return tail == suffix;
  for (size_t i = 0; i < tail.size(); ++i)
    if (AsciiLower(tail[i]) != AsciiLower(suffix[i])) return false;
  return true;
}

int32_t FindPos(std::string_view sub, std::string_view text, int32_t start, bool ignore_case) {
  if (start < 1) start = 1;
  size_t begin = 0;
  size_t end = 0;
  if (!FindText(text, sub, static_cast<size_t>(start - 1), ignore_case, begin, end)) return 0;
  return static_cast<int32_t>(begin + 1);
}

std::string ConcatWithSeparator(std::string_view base, std::string_view text, std::string_view separator) {
  if (text.empty()) return std::string(base);
  std::string out(base);
  if (!separator.empty() && !base.empty() && !StartsWithStr(separator, text, true) &&
      !EndsWithStr(separator, base, true))
    out += separator;
  out += text;
  return out;
}

int32_t CountChar(std::string_view text, char ch) {
  int32_t n = 0;
  for (char c : text)
    if (c == ch) ++n;
  return n;
}

std::string LeftPart(std::string_view text, int32_t n) {
  if (n <= 0) return {};
  return std::string(text.substr(0, static_cast<size_t>(n)));
}

std::string CopyRange(std::string_view text, int32_t first, int32_t last) {
  if (first < 1) first = 1;
  const auto len = static_cast<int64_t>(text.size());
  int64_t stop = (last == -1 || last > len) ? len : last;
  if (stop < first) return {};
  return std::string(text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(stop - first + 1)));
}

std::string InsertAfterPos(std::string_view text, std::string_view insert, int32_t pos) {
  if (pos > static_cast<int64_t>(text.size())) return std::string(text);
  size_t at = pos <= 0 ? 0 : static_cast<size_t>(pos);
  std::string out(text.substr(0, at));
  out += insert;
  out += text.substr(at);
  return out;
}

std::string ReplaceAllText(std::string_view text, std::string_view old_text, std::string_view new_text) {
  if (text.empty() || old_text.empty()) return std::string(text);
  TUpperMap map(text);
  const std::string upper_old = UpperPlain(old_text);
  std::string out;
  size_t copied = 0;
  size_t begin = 0;
  size_t end = 0;
  while (copied <= text.size() && map.Find(upper_old, copied, begin, end)) {
    out.append(text.substr(copied, begin - copied));
    out.append(new_text);
    copied = end;
  }
  out.append(text.substr(copied));
  return out;
}

std::string ReplaceEachText(std::string_view text, const std::vector<std::string>& patterns,
                            std::string_view new_text) {
  std::string out(text);
  for (const auto& p : patterns) out = ReplaceAllText(out, p, new_text);
  return out;
}

std::string TrimTrailingChar(std::string_view text, char ch) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ch) --end;
  return std::string(text.substr(0, end));
}

std::string QuoteStr(std::string_view text, char quote) {
  std::string out;
  out.reserve(text.size() + 2);
  out += quote;
  for (char c : text) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}

std::string EnsureQuoted(std::string_view text, char quote) {
  if (text.empty()) return std::string(2, quote);
  if (text.front() != quote) return QuoteStr(text, quote);
  if (text.size() >= 2 && text.back() == quote) return std::string(text);
  std::string_view rest = text.substr(1);
  if (rest.find(quote) == std::string_view::npos) return std::string(text) + quote;
  return QuoteStr(rest, quote);
}

std::string ExtractQuoted(std::string_view text, char quote, size_t& after) {
  std::string out;
  size_t i = 1;
  while (i < text.size()) {
    if (text[i] == quote) {
      if (i + 1 < text.size() && text[i + 1] == quote) {
        out += quote;
        i += 2;
        continue;
      }
      after = i + 1;
      return out;
    }
    out += text[i++];
  }
  after = text.size();
  return out;
}

std::string DequoteStr(std::string_view text, char quote) {
  if (text.empty() || text.front() != quote) return std::string(text);
  size_t after = 0;
  return ExtractQuoted(text, quote, after);
}

std::string DequoteIfQuoted(std::string_view text, std::string_view quote_set) {
  if (text.empty() || quote_set.find(text.front()) == std::string_view::npos) return std::string(text);
  size_t after = 0;
  std::string part = ExtractQuoted(text, text.front(), after);
  if (part.empty() && after < text.size()) return std::string(text);
  return part;
}

std::string ExtractBetween(std::string_view text, std::string_view open, std::string_view close) {
  if (text.empty()) return {};
  size_t begin = 0;
  size_t end = 0;
  size_t from = 0;
  if (FindText(text, open, 0, true, begin, end)) from = end;
  size_t to = text.size();
  if (FindText(text, close, from, true, begin, end)) to = begin;
  return std::string(text.substr(from, to - from));
}

std::vector<std::string> SplitQuoted(std::string_view text, char separator, char quote, bool keep_quotes) {
  std::vector<std::string> items;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    std::string item;
    if (text[i] == quote) {
      size_t after = 0;
      item = ExtractQuoted(text.substr(i), quote, after);
      if (keep_quotes) item = QuoteStr(item, quote);
      i += after;
    } else {
      size_t start = i;
      bool in_quotes = false;
      while (i < n && (in_quotes || text[i] != separator)) {
        if (text[i] == quote) in_quotes = !in_quotes;  // a doubled quote toggles twice
        ++i;
      }
      item.assign(text.substr(start, i - start));
    }
    items.push_back(std::move(item));
    if (i < n && text[i] == separator) {
      ++i;
      if (i == n) items.emplace_back();
    }
  }
  return items;
}

TSplitRecord SplitToRecord(std::string_view text, std::string_view separator) {
  TSplitRecord rec;
  if (separator.empty()) {
    rec.Items.emplace_back(text);
  } else {
    TUpperMap map(text);
    const std::string upper_sep = UpperPlain(separator);
    size_t from = 0;
    size_t begin = 0;
    size_t end = 0;
    while (map.Find(upper_sep, from, begin, end)) {
      rec.Items.emplace_back(text.substr(from, begin - from));
      from = end;
    }
    rec.Items.emplace_back(text.substr(from));
  }
  rec.Count = static_cast<int32_t>(rec.Items.size());
  return rec;
}

std::string SanitizeIdentifier(std::string_view text, char replacement, const TCharSet& allowed,
                               const TCharSet& allowed_first) {
  const auto rep = static_cast<char32_t>(static_cast<unsigned char>(replacement));
  std::string work(text);
  size_t skip = 0;  // leading bytes of `work` dropped so far
  for (;;) {
    std::string_view current = std::string_view(work).substr(skip);
    std::string trimmed = TrimWhite(current);
    if (trimmed.empty()) return {};
    size_t pos = 0;
    char32_t first = NextCodePoint(current, pos);
    if (allowed_first.Contains(first)) {
      std::string out;
      size_t p = 0;
      while (p < trimmed.size()) {
        size_t start = p;
        char32_t cp = NextCodePoint(trimmed, p);
        if (allowed.Contains(cp))
          out.append(trimmed, start, p - start);
        else
          AppendCodePoint(out, rep);
      }
      return out;
    }
    if (allowed_first.Contains(rep)) {
      std::string prefixed;
      AppendCodePoint(prefixed, rep);
      prefixed += current;
      work = std::move(prefixed);
      skip = 0;
    } else {
      skip += pos;
    }
  }
}

std::string ExpandAppPlaceholders(std::string_view text) {
  if (text.find('{') == std::string_view::npos) return std::string(text);
  const std::string product = GetProductName();
  return ReplaceEachText(text, {"{app.productname}", "{app.title}"}, product);
}

const std::string& LineBreakStr() {
  static const std::string kLineBreak = "\r\n";
  return kLineBreak;
}

std::string ReadStreamText(TStream& stream) {
  std::string bytes;
  char buf[65536];
  for (size_t n; (n = stream.Read(buf, sizeof buf)) > 0;) bytes.append(buf, n);
  std::string_view b(bytes);
  if (b.substr(0, 3) == "\xEF\xBB\xBF") return std::string(b.substr(3));
  if (b.substr(0, 2) == "\xFF\xFE") return DecodeUtf16(b.substr(2), false);
  if (b.substr(0, 2) == "\xFE\xFF") return DecodeUtf16(b.substr(2), true);
  // Linux has no ANSI code page: 8-bit text is taken as UTF-8 when it is
  // valid UTF-8 and otherwise as ISO 8859-1, which keeps every byte.
  if (IsValidUtf8(b)) return bytes;
  return Latin1ToUtf8(b);
}

bool StrToBoolDefault(std::string_view text, bool def) {
  if (SameText(text, "True")) return true;
  if (SameText(text, "False")) return false;
  if (auto v = TryTextToFloat(text)) return *v != 0.0;
  return def;
}

uint32_t TStringCaseInsensitveEqualityComparer::GetHashCode(std::string_view text) const {
  // Hash the folded form so that texts SameText calls equal ("Straße" and
  // "STRASSE") always hash alike; for almost every text it is the lower case.
  std::u16string units = Utf8ToUtf16(LowerCaseStr(FoldCase(text)));
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t u : units) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return HashLittle(bytes.data(), bytes.size(), 0);
}

namespace {

inline uint32_t Rot(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

// clang-format off

inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
  a -= c; a ^= Rot(c, 4);  c += b;
  b -= a; b ^= Rot(a, 6);  a += c;
  c -= b; c ^= Rot(b, 8);  b += a;
  a -= c; a ^= Rot(c, 16); c += b;
  b -= a; b ^= Rot(a, 19); a += c;
  c -= b; c ^= Rot(b, 4);  b += a;
}

inline void Final(uint32_t& a, uint32_t& b, uint32_t& c) {
  c ^= b; c -= Rot(b, 14);
  a ^= c; a -= Rot(c, 11);
  b ^= a; b -= Rot(a, 25);
  c ^= b; c -= Rot(b, 16);
  a ^= c; a -= Rot(c, 4);
  b ^= a; b -= Rot(a, 14);
  c ^= b; c -= Rot(b, 24);
}
// clang-format on

inline uint32_t Word(const uint8_t* k) {
  return k[0] | (static_cast<uint32_t>(k[1]) << 8) | (static_cast<uint32_t>(k[2]) << 16) |
         (static_cast<uint32_t>(k[3]) << 24);
}

}  // namespace

uint32_t HashLittle(const void* key, size_t length, uint32_t initval) {
  // Byte-wise form: the same result as the word-reading variants on a
  // little-endian machine, without alignment concerns.
  const auto* k = static_cast<const uint8_t*>(key);
  uint32_t a = 0xdeadbeef + static_cast<uint32_t>(length) + initval;
  uint32_t b = a;
  uint32_t c = a;
  while (length > 12) {
    a += Word(k);
    b += Word(k + 4);
    c += Word(k + 8);
    Mix(a, b, c);
    length -= 12;
    k += 12;
  }
  if (length == 0) return c;
  uint8_t tail[12] = {};
  for (size_t i = 0; i < length; ++i) tail[i] = k[i];
  a += Word(tail);
  if (length > 4) b += Word(tail + 4);
  if (length > 8) c += Word(tail + 8);
  Final(a, b, c);
  return c;
}

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  ForEachTextLine(text, [&lines](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

size_t TextLineCount(std::string_view text) {
  size_t count = 0;
  ForEachTextLine(text, [&count](std::string_view) { ++count; });
  return count;
}

}  // namespace kuvo
