// Mixing two colours by integer weights. Colours are TColor values as plain
// RGB (red in the low byte); system colours must be resolved by the caller
// (the user interface's ColorToRGB).
#pragma once

#include "foundation/program_settings.h"

namespace kuvo {

// Channel by channel (c1 × w1 + c2 × w2) div (w1 + w2), truncated toward
// zero; weights summing to 0 count as 1 and 1. The result is red + green ×
// 256 + blue × 65536, channels not clipped.
TColor BlendRGB(TColor c1, TColor c2, int w1, int w2);

}  // namespace kuvo
