#include "foundation/utf.h"

#include <algorithm>
#include <atomic>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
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

// One unit (or a surrogate pair) at units[i] written at dst, for the
// conversions below; a lone surrogate is written as it stands, as
// AppendCodePoint does.
inline void ConvertOneAt(const char16_t* units, size_t count, size_t& i, char*& dst) {
  char32_t cp = units[i];
  if (cp < 0x80) {
    *dst++ = static_cast<char>(cp);
    ++i;
    return;
  }
  if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
    cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
    i += 2;
  } else {
    ++i;
  }
  dst = EncodeCodePoint(dst, cp);
}

constexpr size_t kConvertBlockUnits = 1024;
// Three bytes a unit at most, and room for the last sixteen-byte stores.
constexpr size_t kConvertBufferBytes = kConvertBlockUnits * 3 + 32;

// The conversion of AppendUtf16AsUtf8, which the model stream makes of every
// line it reads: up to the first unit equal to `stop` when kStop (left out),
// answering the units converted. Converted block by block into a buffer on
// the stack and appended once per block, so `out` is neither grown nor
// zero-filled per run of ASCII; runs of ASCII, by far the most common, go
// eight units at a time where SSE2 is there.
template <bool kStop>
size_t ConvertUtf16(std::string& out, const char16_t* units, size_t count, char16_t stop) {
  char buffer[kConvertBufferBytes];
  size_t i = 0;
  while (i < count) {
    const size_t end = std::min(count, i + kConvertBlockUnits);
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
      if (kStop && units[i] == stop) {
        out.append(buffer, static_cast<size_t>(dst - buffer));
        return i;
      }
      ConvertOneAt(units, count, i, dst);
    }
    out.append(buffer, static_cast<size_t>(dst - buffer));
  }
  return count;
}

#if defined(__x86_64__) || defined(__i386__)
// The byte shuffle that packs eight 16-bit lanes into their UTF-8 bytes, for
// each set of lanes holding a two-byte letter (bit k for lane k): an ASCII
// lane gives its low byte, a two-byte lane both bytes; the bytes after the
// last are never counted.
struct TTwoByteShuffles {
  alignas(16) unsigned char order[256][16];
  constexpr TTwoByteShuffles() : order{} {
    for (unsigned mask = 0; mask < 256; ++mask) {
      unsigned n = 0;
      for (unsigned lane = 0; lane < 8; ++lane) {
        order[mask][n++] = static_cast<unsigned char>(2 * lane);
        if (mask & (1u << lane)) order[mask][n++] = static_cast<unsigned char>(2 * lane + 1);
      }
      while (n < 16) order[mask][n++] = 0x80;  // a zero byte
    }
  }
};
constexpr TTwoByteShuffles kTwoByteShuffles;

// Where the processor has AVX2 (chosen at run time) the conversion goes
// sixteen units a step as long as none takes three or four bytes and none is
// `stop`, two-byte letters included, so the letters of European text in
// names and descriptions do not leave the vector loop one by one. A step of
// two-byte letters packs each half by its own byte shuffle.
template <bool kStop>
__attribute__((target("avx2,popcnt"))) size_t ConvertUtf16Wide(std::string& out, const char16_t* units, size_t count,
                                                                char16_t stop) {
  char buffer[kConvertBufferBytes];
  const __m256i high_of_ascii = _mm256_set1_epi16(static_cast<short>(0xFF80));
  const __m256i high_of_two = _mm256_set1_epi16(static_cast<short>(0xF800));
  const __m256i stop_unit = _mm256_set1_epi16(static_cast<short>(stop));
  const __m256i lead_mark = _mm256_set1_epi16(0x00C0);
  const __m256i trail_bits = _mm256_set1_epi16(0x003F);
  const __m256i trail_mark = _mm256_set1_epi16(static_cast<short>(0x8000));
  const __m256i zero = _mm256_setzero_si256();
  size_t i = 0;
  while (i < count) {
    const size_t end = std::min(count, i + kConvertBlockUnits);
    char* dst = buffer;
    while (i < end) {
      while (end - i >= 16) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + i));
        const __m256i ascii = _mm256_cmpeq_epi16(_mm256_and_si256(block, high_of_ascii), zero);
        __m256i fit = _mm256_cmpeq_epi16(_mm256_and_si256(block, high_of_two), zero);  // one or two bytes
        if (kStop) fit = _mm256_andnot_si256(_mm256_cmpeq_epi16(block, stop_unit), fit);
        const unsigned fits = static_cast<unsigned>(_mm256_movemask_epi8(fit));
        if (static_cast<unsigned>(_mm256_movemask_epi8(ascii)) == 0xFFFFFFFFu) {
          // All ASCII, the most common step, packed without a table. All
          // sixteen bytes are stored; only those before the first other unit
          // count.
          const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(block, block), 0x08);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(bytes));
          if (fits == 0xFFFFFFFFu) {
            dst += 16;
            i += 16;
            continue;
          }
          const unsigned ascii_before = static_cast<unsigned>(std::countr_one(fits)) / 2;
          dst += ascii_before;
          i += ascii_before;
          break;
        }
        // Lane by lane: the unit itself (ASCII) or lead byte and trail byte.
        const __m256i lead = _mm256_or_si256(_mm256_srli_epi16(block, 6), lead_mark);
        const __m256i trail =
            _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(block, trail_bits), 8), trail_mark);
        const __m256i lanes = _mm256_blendv_epi8(_mm256_or_si256(lead, trail), block, ascii);
        // Bit k set for a two-byte lane k (the pack leaves each half's eight
        // bits in its own half).
        const unsigned packed = ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(ascii, zero)));
        const unsigned low_two = packed & 0xFFu;
        const unsigned high_two = (packed >> 16) & 0xFFu;
        const size_t low_bytes = 8 + static_cast<size_t>(std::popcount(low_two));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                         _mm_shuffle_epi8(_mm256_castsi256_si128(lanes),
                                          _mm_load_si128(reinterpret_cast<const __m128i*>(kTwoByteShuffles.order[low_two]))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + low_bytes),
                         _mm_shuffle_epi8(_mm256_extracti128_si256(lanes, 1),
                                          _mm_load_si128(reinterpret_cast<const __m128i*>(kTwoByteShuffles.order[high_two]))));
        if (fits == 0xFFFFFFFFu) {
          dst += low_bytes + 8 + static_cast<size_t>(std::popcount(high_two));
          i += 16;
          continue;
        }
        // Only the lanes before the first other one count.
        const unsigned lanes_before = static_cast<unsigned>(std::countr_one(fits)) / 2;
        const unsigned two = low_two | (high_two << 8);
        dst += lanes_before + static_cast<size_t>(std::popcount(two & ((1u << lanes_before) - 1)));
        i += lanes_before;
        break;
      }
      if (i >= end) break;
      if (kStop && units[i] == stop) {
        out.append(buffer, static_cast<size_t>(dst - buffer));
        return i;
      }
      ConvertOneAt(units, count, i, dst);
    }
    out.append(buffer, static_cast<size_t>(dst - buffer));
  }
  return count;
}

bool CanConvertWide() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}
// Set once at start-up; a conversion during static initialisation before it
// takes the plain path.
std::atomic<bool> g_wide_conversion{CanConvertWide()};
#else
std::atomic<bool> g_wide_conversion{false};
#endif

}  // namespace

bool SetWideUtf16Conversion(bool on) {
#if defined(__x86_64__) || defined(__i386__)
  return g_wide_conversion.exchange(on && CanConvertWide(), std::memory_order_relaxed);
#else
  (void)on;
  return false;
#endif
}

void AppendUtf16AsUtf8(std::string& out, const char16_t* units, size_t count) {
#if defined(__x86_64__) || defined(__i386__)
  if (g_wide_conversion.load(std::memory_order_relaxed)) {
    ConvertUtf16Wide<false>(out, units, count, 0);
    return;
  }
#endif
  ConvertUtf16<false>(out, units, count, 0);
}

size_t AppendUtf16AsUtf8Until(std::string& out, const char16_t* units, size_t count, char16_t stop) {
#if defined(__x86_64__) || defined(__i386__)
  if (g_wide_conversion.load(std::memory_order_relaxed)) return ConvertUtf16Wide<true>(out, units, count, stop);
#endif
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

std::string_view Utf16Head(std::string_view text, size_t units) {
  size_t taken = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = pos;
    const size_t width = NextCodePoint(text, next) >= 0x10000 ? 2 : 1;
    if (taken + width > units) break;
    taken += width;
    pos = next;
  }
  return text.substr(0, pos);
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
