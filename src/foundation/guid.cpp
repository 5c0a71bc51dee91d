#include "foundation/guid.h"

#include <pthread.h>
#include <sys/random.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "foundation/errors.h"

namespace kuvo {

namespace {

uint64_t LoadLE64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The value of each character as a hex digit, -1 for any other: GUIDs are
// parsed for every object of a model load.
constexpr std::array<int8_t, 256> kHexValues = [] {
  std::array<int8_t, 256> values{};
  values.fill(-1);
  for (int c = '0'; c <= '9'; ++c) values[static_cast<size_t>(c)] = static_cast<int8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) values[static_cast<size_t>(c)] = static_cast<int8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) values[static_cast<size_t>(c)] = static_cast<int8_t>(c - 'A' + 10);
  return values;
}();

int HexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

// A failed conversion of eight hex digits: above every 32-bit value.
constexpr uint64_t kNoHex = uint64_t{1} << 32;

// Eight hex digits, in text order, packed into 8 bytes of `x` with the
// first digit in the lowest byte: their value, the first digit most
// significant; kNoHex when any of them is no hex digit. All eight are
// checked and converted at once, byte lane by byte lane (no carry crosses a
// lane: every lane holds less than 0x80 before each addition).
inline uint64_t HexLanes(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  // The high bit of a lane: set for '0'..'9' (0x30..0x39), for 'a'..'f' and
  // 'A'..'F' (0x61..0x66 once the case bit is set).
  const uint64_t digit = (x + 0x50 * kOnes) & ~(x + 0x46 * kOnes) & kHigh;
  const uint64_t lower = x | 0x20 * kOnes;
  const uint64_t letter = (lower + 0x1F * kOnes) & ~(lower + 0x19 * kOnes) & kHigh;
  if ((x & kHigh) != 0 || (digit | letter) != kHigh) return kNoHex;
  // A letter's low four bits are 1..6: nine more gives 10..15.
  const uint64_t nibbles = (x & 0x0F * kOnes) + (letter >> 7) * 9;
  // Pairs of digits to bytes, then the four bytes side by side.
  const uint64_t pairs = ((nibbles << 4) | (nibbles >> 8)) & 0x00FF00FF00FF00FFull;
  const uint64_t quads = (pairs | (pairs >> 8)) & 0x0000FFFF0000FFFFull;
  return __builtin_bswap32(static_cast<uint32_t>(quads | (quads >> 16)));
}

inline uint64_t Load(const char* p, size_t size) {
  uint64_t v = 0;
  std::memcpy(&v, p, size);
  return v;
}

// Four hex digits at `p` followed by four at `q` (the first most
// significant), or kNoHex.
inline uint64_t HexWord(const char* p, const char* q) {
  if constexpr (std::endian::native == std::endian::little) {
    return HexLanes(Load(p, 4) | Load(q, 4) << 32);
  } else {
    uint64_t v = 0;
    int bad = 0;
    for (int i = 0; i < 8; ++i) {
      const int digit = HexValue(i < 4 ? p[i] : q[i - 4]);
      bad |= digit;
      v = v << 4 | (static_cast<unsigned>(digit) & 0xFu);
    }
    return bad < 0 ? kNoHex : v;
  }
}

// Parses the braced 38-character form; any case of hex digits. Every
// object line of a model file holds one or two.
bool ParseBraced(std::string_view t, TGUID& g) {
  if (t.size() != 38 || t[0] != '{' || t[37] != '}' || t[9] != '-' || t[14] != '-' || t[19] != '-' ||
      t[24] != '-')
    return false;
  const char* p = t.data();
  const uint64_t d1 = HexWord(p + 1, p + 5);
  const uint64_t d2d3 = HexWord(p + 10, p + 15);
  const uint64_t d4_high = HexWord(p + 20, p + 25);
  const uint64_t d4_low = HexWord(p + 29, p + 33);
  if (((d1 | d2d3 | d4_high | d4_low) & kNoHex) != 0) return false;
  if constexpr (std::endian::native == std::endian::little) {
    // The 16 bytes in one store: the GUID is copied on at once, and a copy
    // read back from many small stores waits for all of them.
    using TWords = uint64_t __attribute__((vector_size(16)));
    const TWords words = {d1 | (d2d3 >> 16) << 32 | (d2d3 & 0xFFFF) << 48,
                          __builtin_bswap64(d4_high << 32 | d4_low)};
    g = std::bit_cast<TGUID>(words);
  } else {
    g.D1 = static_cast<uint32_t>(d1);
    g.D2 = static_cast<uint16_t>(d2d3 >> 16);
    g.D3 = static_cast<uint16_t>(d2d3);
    for (int i = 0; i < 4; ++i) {
      g.D4[static_cast<size_t>(i)] = static_cast<uint8_t>(d4_high >> (24 - 8 * i));
      g.D4[static_cast<size_t>(i) + 4] = static_cast<uint8_t>(d4_low >> (24 - 8 * i));
    }
  }
  return true;
}

}  // namespace

std::array<uint8_t, 16> TGUID::ToBytes() const {
  std::array<uint8_t, 16> b{};
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(D1 >> (8 * i));
  b[4] = static_cast<uint8_t>(D2);
  b[5] = static_cast<uint8_t>(D2 >> 8);
  b[6] = static_cast<uint8_t>(D3);
  b[7] = static_cast<uint8_t>(D3 >> 8);
  std::memcpy(&b[8], D4.data(), 8);
  return b;
}

TGUID TGUID::FromBytes(const uint8_t* p) {
  TGUID g;
  g.D1 = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  g.D2 = static_cast<uint16_t>(p[4] | p[5] << 8);
  g.D3 = static_cast<uint16_t>(p[6] | p[7] << 8);
  std::memcpy(g.D4.data(), p + 8, 8);
  return g;
}

TGUID NullGuid() { return TGUID{}; }

bool IsNullGuid(const TGUID& g) { return g == TGUID{}; }
bool SameGuid(const TGUID& a, const TGUID& b) { return a == b; }
bool EqualGuids(const TGUID& a, const TGUID& b) { return a == b; }

int CompareGuidValues(const TGUID& a, const TGUID& b) {
  auto ba = a.ToBytes();
  auto bb = b.ToBytes();
  for (size_t half = 0; half < 2; ++half) {
    uint64_t va = LoadLE64(ba.data() + 8 * half);
    uint64_t vb = LoadLE64(bb.data() + 8 * half);
    if (va != vb) return va > vb ? 1 : -1;
  }
  return 0;
}

namespace {

// Bytes from the system's random source, fetched a few hundred at a time:
// one system call per GUID made loading large models slow. Each thread has
// its own buffer; a forked child starts a fresh one, so parent and child
// never hand out the same bytes.
std::atomic<uint32_t> g_fork_generation{0};

void FillRandom(uint8_t* bytes, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = getrandom(bytes + got, size - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseLastOSError();
    }
    got += static_cast<size_t>(n);
  }
}

void TakeRandomBytes(uint8_t* out, size_t size) {
  static const int registered = pthread_atfork(nullptr, nullptr, [] { g_fork_generation.fetch_add(1); });
  (void)registered;
  struct TBuffer {
    std::array<uint8_t, 512> bytes{};
    size_t used = 512;
    uint32_t generation = 0;
  };
  thread_local TBuffer buffer;
  const uint32_t generation = g_fork_generation.load();
  if (buffer.generation != generation || buffer.used + size > buffer.bytes.size()) {
    FillRandom(buffer.bytes.data(), buffer.bytes.size());
    buffer.used = 0;
    buffer.generation = generation;
  }
  std::memcpy(out, buffer.bytes.data() + buffer.used, size);
  // Handed-out bytes do not stay in memory.
  std::memset(buffer.bytes.data() + buffer.used, 0, size);
  buffer.used += size;
}

}  // namespace

TGUID NewGuid() {
  uint8_t bytes[16];
  TakeRandomBytes(bytes, sizeof bytes);
  TGUID g = TGUID::FromBytes(bytes);
  g.D3 = static_cast<uint16_t>((g.D3 & 0x0FFF) | 0x4000);  // version 4
  g.D4[0] = static_cast<uint8_t>((g.D4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return g;
}

namespace {

// Two hex digits per byte value.
constexpr auto kHexPairs = [] {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<char, 512> pairs{};
  for (size_t b = 0; b < 256; ++b) {
    pairs[2 * b] = kDigits[b >> 4];
    pairs[2 * b + 1] = kDigits[b & 0xF];
  }
  return pairs;
}();

template <class C>
void PutGuidChars(C* out, const TGUID& g) {
  // "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}" two digits a step:
  // every object a model file holds writes at least one (printf's parsing
  // of the format took a third of writing a model).
  const auto put = [out](size_t at, uint64_t value, int digits) {
    for (int i = digits - 2; i >= 0; i -= 2, value >>= 8) {
      const size_t pair = 2 * static_cast<size_t>(value & 0xFF);
      out[at + static_cast<size_t>(i)] = static_cast<C>(kHexPairs[pair]);
      out[at + static_cast<size_t>(i) + 1] = static_cast<C>(kHexPairs[pair + 1]);
    }
  };
  out[0] = static_cast<C>('{');
  put(1, g.D1, 8);
  out[9] = static_cast<C>('-');
  put(10, g.D2, 4);
  out[14] = static_cast<C>('-');
  put(15, g.D3, 4);
  out[19] = static_cast<C>('-');
  put(20, g.D4[0], 2);
  put(22, g.D4[1], 2);
  out[24] = static_cast<C>('-');
  for (size_t k = 2; k < 8; ++k) put(25 + 2 * (k - 2), g.D4[k], 2);
  out[37] = static_cast<C>('}');
}

}  // namespace

void GuidToChars(char* out, const TGUID& g) { PutGuidChars(out, g); }

void GuidToChars(char16_t* out, const TGUID& g) {
#if defined(__SSE2__)
  // The model stream writes two per object: all 32 digits at once. The
  // sixteen bytes in the order of the text (D1..D3 most significant first),
  // split into nibbles, made digits and widened.
  // (Made in registers: two narrower stores read back as one would stall.)
  const uint64_t first_half = static_cast<uint64_t>(__builtin_bswap32(g.D1)) |
                              static_cast<uint64_t>(__builtin_bswap16(g.D2)) << 32 |
                              static_cast<uint64_t>(__builtin_bswap16(g.D3)) << 48;
  uint64_t second_half = 0;
  std::memcpy(&second_half, g.D4.data(), 8);
  const __m128i value =
      _mm_set_epi64x(static_cast<long long>(second_half), static_cast<long long>(first_half));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i low = _mm_and_si128(value, nibble);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(value, 4), nibble);
  const auto digits = [](__m128i n) {
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(n, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '0' - 10));
    return _mm_add_epi8(_mm_add_epi8(n, _mm_set1_epi8('0')), letters);
  };
  const __m128i first = digits(_mm_unpacklo_epi8(high, low));   // digits 0..15
  const __m128i second = digits(_mm_unpackhi_epi8(high, low));  // digits 16..31
  const __m128i zero = _mm_setzero_si128();
  const __m128i d0_7 = _mm_unpacklo_epi8(first, zero);
  const __m128i d8_15 = _mm_unpackhi_epi8(first, zero);
  const __m128i d16_23 = _mm_unpacklo_epi8(second, zero);
  const __m128i d24_31 = _mm_unpackhi_epi8(second, zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 1), d0_7);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 10), d8_15);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 15), _mm_srli_si128(d8_15, 8));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 20), d16_23);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 25), _mm_srli_si128(d16_23, 8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 29), d24_31);
  out[0] = u'{';
  out[9] = out[14] = out[19] = out[24] = u'-';
  out[37] = u'}';
#else
  PutGuidChars(out, g);
#endif
}

std::string GuidToStr(const TGUID& g) {
  std::string text(kGuidTextLength, '\0');
  GuidToChars(text.data(), g);
  return text;
}

TGUID StrToGuid(std::string_view text) {
  TGUID g;
  if (!ParseBraced(text, g)) throw EConvertError("'" + std::string(text) + "' is not a valid GUID value");
  return g;
}

bool TryStrToGuid(std::string_view text, TGUID& out) {
  // ParseBraced writes only what it parsed.
  if (ParseBraced(text, out)) return true;
  out = TGUID{};
  return false;
}

TGUID StrToGuidDef(std::string_view text, const TGUID& def) {
  TGUID g;
  return TryStrToGuid(text, g) ? g : def;
}

std::string NormalizeGuidText(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (s.find('{') == std::string::npos) s.insert(s.begin(), '{');
  if (s.find('}') == std::string::npos) s.push_back('}');
  return s;
}

size_t TGUIDHash::operator()(const TGUID& g) const {
  auto b = g.ToBytes();
  return static_cast<size_t>(LoadLE64(b.data()) * 31u ^ LoadLE64(b.data() + 8));
}

}  // namespace kuvo
