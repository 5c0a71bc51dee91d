#include "foundation/guid.h"

#include <pthread.h>
#include <sys/random.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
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

// Where the two hex digits of each of the 16 bytes stand in the braced
// form, bytes in text order (D1 and D2/D3 big-endian there).
constexpr std::array<uint8_t, 32> kDigitPositions = {1,  2,  3,  4,  5,  6,  7,  8,  10, 11, 12,
                                                     13, 15, 16, 17, 18, 20, 21, 22, 23, 25, 26,
                                                     27, 28, 29, 30, 31, 32, 33, 34, 35, 36};

// Parses the braced 38-character form; any case of hex digits.
bool ParseBraced(std::string_view t, TGUID& g) {
  if (t.size() != 38 || t[0] != '{' || t[37] != '}' || t[9] != '-' || t[14] != '-' || t[19] != '-' ||
      t[24] != '-')
    return false;
  std::array<uint8_t, 16> bytes{};
  int bad = 0;  // negative once any digit is no hex digit
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexValue(t[kDigitPositions[2 * i]]);
    const int low = HexValue(t[kDigitPositions[2 * i + 1]]);
    bad |= high | low;
    bytes[i] = static_cast<uint8_t>((static_cast<unsigned>(high) << 4) | (static_cast<unsigned>(low) & 0xFu));
  }
  if (bad < 0) return false;
  g.D1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
  g.D2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  g.D3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  std::memcpy(g.D4.data(), bytes.data() + 8, 8);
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

std::string GuidToStr(const TGUID& g) {
  char buf[39];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.D1, g.D2, g.D3,
                g.D4[0], g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
  return std::string(buf, 38);
}

TGUID StrToGuid(std::string_view text) {
  TGUID g;
  if (!ParseBraced(text, g)) throw EConvertError("'" + std::string(text) + "' is not a valid GUID value");
  return g;
}

bool TryStrToGuid(std::string_view text, TGUID& out) {
  out = TGUID{};
  TGUID g;
  if (text.size() != 38 || text[0] != '{' || !ParseBraced(text, g)) return false;
  out = g;
  return true;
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
