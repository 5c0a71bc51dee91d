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

// The conversion the model stream makes of every line it reads. Converted
// block by block into a buffer on the stack and appended once per block, so
// `out` is neither grown nor zero-filled per run of ASCII; runs of ASCII, by
// far the most common, go sixteen units at a time where SSE2 is there (the
// sixteen bytes are stored whole; only those before the first other unit
// count).
void ConvertUtf16(std::string& out, const char16_t* units, size_t count) {
  constexpr size_t kBlockUnits = 1024;
  char buffer[kBlockUnits * 3 + 16];  // three bytes a unit at most, sixteen bytes stored at once
  size_t i = 0;
  while (i < count) {
    const size_t end = std::min(count, i + kBlockUnits);
    char* dst = buffer;
    while (i < end) {
      size_t scalar_end = end;
#if defined(__SSE2__)
      const __m128i non_ascii = _mm_set1_epi16(static_cast<short>(0xFF80));
      while (end - i >= 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 8));
        const __m128i wide = _mm_and_si128(_mm_or_si128(low, high), non_ascii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(wide, _mm_setzero_si128())) != 0xFFFF) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(low, high));
        dst += 16;
        i += 16;
      }
      // A block holding other units goes one unit at a time, whole: the
      // letters of a text come close together.
      scalar_end = std::min(end, i + 16);
#endif
      while (i < scalar_end) {
        char32_t cp = units[i];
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
    }
    out.append(buffer, static_cast<size_t>(dst - buffer));
  }
}

// The index of the first unit equal to `stop`, `count` when there is none:
// thirty-two units a step.
size_t FindUnit(const char16_t* units, size_t count, char16_t stop) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi16(static_cast<short>(stop));
  while (count - i >= 32) {
    const auto* block = reinterpret_cast<const __m128i*>(units + i);
    const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(block), wanted);
    const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(block + 1), wanted);
    const __m128i c = _mm_cmpeq_epi16(_mm_loadu_si128(block + 2), wanted);
    const __m128i d = _mm_cmpeq_epi16(_mm_loadu_si128(block + 3), wanted);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) {
      const uint64_t found = static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(a, b)))) |
                             static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(c, d))))
                                 << 16;
      return i + static_cast<size_t>(std::countr_zero(found));
    }
    i += 32;
  }
  while (count - i >= 8) {
    const __m128i hit =
        _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i)), wanted);
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return i + static_cast<size_t>(std::countr_zero(mask)) / 2;
    i += 8;
  }
#endif
  while (i < count && units[i] != stop) ++i;
  return i;
}

}  // namespace

void AppendUtf16AsUtf8(std::string& out, const char16_t* units, size_t count) { ConvertUtf16(out, units, count); }

size_t AppendUtf16AsUtf8Until(std::string& out, const char16_t* units, size_t count, char16_t stop) {
  // The end first, then the line in one pass without looking for it.
  const size_t length = FindUnit(units, count, stop);
  ConvertUtf16(out, units, length);
  return length;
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
