// GUIDs in the Windows layout: Data1 and Data2/Data3 stored little-endian,
// Data4 as bytes. The text form is the 38-character braced upper-case form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kuvo {

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  std::array<uint8_t, 8> D4{};

  // The 16 bytes as they lie in memory on Windows (and here: little-endian).
  std::array<uint8_t, 16> ToBytes() const;
  static TGUID FromBytes(const uint8_t* bytes16);

  friend bool operator==(const TGUID&, const TGUID&) = default;
};

TGUID NullGuid();
bool IsNullGuid(const TGUID& g);
bool SameGuid(const TGUID& a, const TGUID& b);
bool EqualGuids(const TGUID& a, const TGUID& b);
// 0 equal; else the first eight bytes as an unsigned little-endian number
// decide, then the last eight: 1 when a is greater, -1 when smaller.
int CompareGuidValues(const TGUID& a, const TGUID& b);

// A new random (version 4) GUID from the system's random source.
TGUID NewGuid();

std::string GuidToStr(const TGUID& g);
// GuidToStr's 38 characters written at `out` (no terminating zero), as
// bytes or as UTF-16 units.
constexpr size_t kGuidTextLength = 38;
void GuidToChars(char* out, const TGUID& g);
void GuidToChars(char16_t* out, const TGUID& g);
// Throws EConvertError for a malformed text.
TGUID StrToGuid(std::string_view text);
// True only for exactly 38 characters beginning with '{' that convert.
bool TryStrToGuid(std::string_view text, TGUID& out);
TGUID StrToGuidDef(std::string_view text, const TGUID& def);
// Upper-cased; '{' put in front when missing, '}' appended when missing.
std::string NormalizeGuidText(std::string_view text);

struct TGUIDHash {
  size_t operator()(const TGUID& g) const;
};
struct TGUIDLess {
  bool operator()(const TGUID& a, const TGUID& b) const { return CompareGuidValues(a, b) < 0; }
};

}  // namespace kuvo
