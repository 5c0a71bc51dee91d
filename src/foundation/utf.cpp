#include "foundation/utf.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kuvo {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

size_t EncodedLength(char32_t cp) {
  if (cp < 0x80) return 1;
  if (cp < 0x800) return 2;
  if (cp < 0x10000) return 3;
  return 4;
}

}  // namespace

void AppendCodePoint(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

char32_t NextCodePoint(std::string_view text, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  size_t need;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  if (pos + need >= text.size()) {  // too few bytes left
    ++pos;
    return kReplacement;
  }
  for (size_t i = 1; i <= need; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF) {
    ++pos;
    return kReplacement;
  }
  pos += need + 1;
  return cp;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = NextCodePoint(text, pos);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

namespace {

// Writes the UTF-8 form of `cp` (at most U+10FFFF) at `dst`; the end of it.
char* EncodeCodePoint(char* dst, char32_t cp) {
  if (cp < 0x80) {
    *dst++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *dst++ = static_cast<char>(0xC0 | (cp >> 6));
    *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *dst++ = static_cast<char>(0xE0 | (cp >> 12));
    *dst++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *dst++ = static_cast<char>(0xF0 | (cp >> 18));
    *dst++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *dst++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *dst++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return dst;
}

}  // namespace

namespace {

// The conversion of AppendUtf16AsUtf8, which the model stream makes of every
// line it reads: up to the first unit equal to `stop` when kStop (left out),
// answering the units converted. Converted block by block into a buffer on
// the stack and appended once per block, so `out` is neither grown nor
// zero-filled per run of ASCII; runs of ASCII, by far the most common, go
// eight units at a time where SSE2 is there.
template <bool kStop>
size_t ConvertUtf16(std::string& out, const char16_t* units, size_t count, char16_t stop) {
  constexpr size_t kBlockUnits = 1024;
  char buffer[kBlockUnits * 3 + 8];  // three bytes a unit at most, eight bytes stored at once
  size_t i = 0;
  while (i < count) {
    const size_t end = std::min(count, i + kBlockUnits);
    char* dst = buffer;
    while (i < end) {
#if defined(__SSE2__)
      const __m128i non_ascii = _mm_set1_epi16(static_cast<short>(0xFF80));
      const __m128i stop_unit = _mm_set1_epi16(static_cast<short>(stop));
      while (end - i >= 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        unsigned other =
            ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(block, non_ascii), _mm_setzero_si128()))) &
            0xFFFFu;
        if (kStop) other |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(block, stop_unit)));
        // All eight bytes are stored; only the ASCII units before the first
        // other one count.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(block, block));
        if (other == 0) {
          dst += 8;
          i += 8;
          continue;
        }
        const size_t ascii = static_cast<size_t>(std::countr_zero(other)) / 2;
        dst += ascii;
        i += ascii;
        break;
      }
      if (i >= end) break;
#endif
      char32_t cp = units[i];
      if (kStop && cp == stop) {
        out.append(buffer, static_cast<size_t>(dst - buffer));
        return i;
      }
      if (cp < 0x80) {
        *dst++ = static_cast<char>(cp);
        ++i;
        continue;
      }
      if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
        i += 2;
      } else {
        ++i;  // a lone surrogate is written as it stands, as AppendCodePoint does
      }
      dst = EncodeCodePoint(dst, cp);
    }
    out.append(buffer, static_cast<size_t>(dst - buffer));
  }
  return count;
}

}  // namespace

void AppendUtf16AsUtf8(std::string& out, const char16_t* units, size_t count) {
  ConvertUtf16<false>(out, units, count, 0);
}

size_t AppendUtf16AsUtf8Until(std::string& out, const char16_t* units, size_t count, char16_t stop) {
  return ConvertUtf16<true>(out, units, count, stop);
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendUtf16AsUtf8(out, text.data(), text.size());
  return out;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) AppendCodePoint(out, static_cast<unsigned char>(c));
  return out;
}

size_t Utf16Length(std::string_view text) {
  size_t units = 0;
  size_t pos = 0;
  while (pos < text.size()) units += NextCodePoint(text, pos) >= 0x10000 ? 2 : 1;
  return units;
}

size_t CodePointCount(std::string_view text) {
  size_t n = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    NextCodePoint(text, pos);
    ++n;
  }
  return n;
}

bool IsValidUtf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t before = pos;
    char32_t cp = NextCodePoint(text, pos);
    if (cp == kReplacement && EncodedLength(cp) != pos - before) return false;
  }
  return true;
}

}  // namespace kuvo
