#include "foundation/color_blend.h"

namespace kuvo {

TColor BlendRGB(TColor c1, TColor c2, int w1, int w2) {
  if (w1 + w2 == 0) w1 = w2 = 1;
  TColor out = 0;
  int factor = 1;
  for (int shift = 0; shift <= 16; shift += 8, factor *= 256) {
    const int a = (c1 >> shift) & 0xFF;
    const int b = (c2 >> shift) & 0xFF;
    out += (a * w1 + b * w2) / (w1 + w2) * factor;
  }
  return out;
}

}  // namespace kuvo
