// a × b / c with a 64-bit intermediate, rounded to the nearest integer with
// halves away from zero: the platform's multiply-divide of font sizes,
// sizes and positions. -1 when c is 0.
//
// Threads: any.
#pragma once

#include <cstdint>

namespace kuvo {

inline int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t p = static_cast<int64_t>(a) * b;
  const int64_t q = c < 0 ? -static_cast<int64_t>(c) : c;
  const int64_t n = c < 0 ? -p : p;
  const int64_t half = q / 2;
  return static_cast<int32_t>(n >= 0 ? (n + half) / q : (n - half) / q);
}

}  // namespace kuvo
