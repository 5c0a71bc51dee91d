// The one number <-> text conversion of the system. Independent of setlocale:
// '.' is the decimal mark; parsers that the system lets accept ',' say so.
//
// The "general" form: at most 15 significant digits, trailing zeros and an
// unneeded decimal point removed; fixed notation when the value is 0, or its
// magnitude is at least 0.00001 and it has at most 15 digits before the point;
// otherwise scientific notation "mantissa E exponent" ("1.5E-7", "1E20").
// This is not C's %g.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace kuvo {

std::string FloatToText(double value);                 // the general form, 15 digits
std::string FloatToTextPrec(double value, int digits);  // general form, 1..17 digits

// Fixed notation with exactly `decimals` digits after '.' (C's %.*f, locale-free).
std::string FloatToFixed(double value, int decimals);

std::string IntToText(int64_t value);
// The same digits written at `out`, which has room for kIntCharsMax
// characters of its type (char for UTF-8, char16_t for a UTF-16 buffer);
// answers how many were written. For writers that format into a buffer of
// their own.
constexpr size_t kIntCharsMax = 20;
template <class C>
size_t IntToChars(C* out, int64_t value);

// Parses a decimal number: optional blanks around it, optional sign, digits with
// at most one decimal mark, optional exponent (E or e). No thousands separators,
// no "inf" or "nan". `decimal_mark` is the one accepted mark.
std::optional<double> TryTextToFloat(std::string_view text, char decimal_mark = '.');
// Throws EConvertError ("'%s' is not a valid floating point value").
double TextToFloat(std::string_view text);

// Optional blanks, optional sign, decimal digits, fitting into 32 or 64 bits.
std::optional<int32_t> TryTextToInt(std::string_view text);
std::optional<int64_t> TryTextToInt64(std::string_view text);
// Throws EConvertError ("'%s' is not a valid integer value").
int32_t TextToInt(std::string_view text);
int32_t TextToIntDef(std::string_view text, int32_t def);

// Applies a display format pattern of the program settings (such as "%.3g")
// to a number, independent of the locale: literal text around one
// conversion "%[-][width][.precision]type"; "%%" is a percent sign. Types:
// g (the general form with `precision` significant digits, 15 by default),
// f (fixed with `precision` decimals, 2 by default), e (scientific
// "d.dddE+ddd" with `precision` digits, 15 by default). A pattern without a
// conversion, or with another type, gives the general number text.
std::string FormatPrecision(double value, std::string_view pattern);

namespace number_text_detail {
inline constexpr uint64_t kPowersOfTen[] = {1,
                                            10,
                                            100,
                                            1000,
                                            10000,
                                            100000,
                                            1000000,
                                            10000000,
                                            100000000,
                                            1000000000,
                                            10000000000,
                                            100000000000,
                                            1000000000000,
                                            10000000000000,
                                            100000000000000,
                                            1000000000000000,
                                            10000000000000000,
                                            100000000000000000,
                                            1000000000000000000,
                                            10000000000000000000u};
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
// The same pairs as two UTF-16 units each, for one load and one store a pair.
struct TDigitPairs16 {
  char16_t units[200];
};
inline constexpr TDigitPairs16 kDigitPairs16 = [] {
  TDigitPairs16 pairs{};
  for (int i = 0; i < 200; ++i) pairs.units[i] = static_cast<char16_t>(kDigitPairs[i]);
  return pairs;
}();

// Puts digit pair `pair` (0..99) at `out`.
template <class C>
inline void PutDigitPair(C* out, size_t pair) {
  if constexpr (sizeof(C) == 2) {
    std::memcpy(out, kDigitPairs16.units + 2 * pair, 4);
  } else {
    std::memcpy(out, kDigitPairs + 2 * pair, 2);
  }
}
}  // namespace number_text_detail

template <class C>
size_t IntToChars(C* out, int64_t value) {
  // The length first, then two digits a step from the right.
  uint64_t rest = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // The number of digits from the number of bits (1233 / 4096 is just above
  // log10(2)), one less when the value lies below the power of ten guessed
  // (0 counted as 1, which has as many digits).
  const uint64_t probe = rest | 1;
  const auto guess = static_cast<size_t>((std::bit_width(probe) * 1233) >> 12);
  size_t count = guess + 1 - (probe < number_text_detail::kPowersOfTen[guess] ? 1 : 0);
  if (value < 0) {
    *out = static_cast<C>('-');
    ++count;
  }
  C* p = out + count;
  while (rest >= 100) {
    const auto pair = static_cast<size_t>(rest % 100);
    rest /= 100;
    p -= 2;
    number_text_detail::PutDigitPair(p, pair);
  }
  if (rest >= 10) {
    p -= 2;
    number_text_detail::PutDigitPair(p, static_cast<size_t>(rest));
  } else {
    *--p = static_cast<C>('0' + rest);
  }
  return count;
}

}  // namespace kuvo
