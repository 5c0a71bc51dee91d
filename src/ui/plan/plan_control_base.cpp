#include "ui/plan/plan_control_base.h"

#include <algorithm>
#include <cmath>

#include "foundation/program_settings.h"

namespace kuvo {

namespace {

int32_t RoundHalfEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

// std::nearbyint rounds halves to even under the default rounding mode,
// which nothing in the program changes.
bool IgnoreNextMouseDown = false;

int32_t ToView(int32_t v, int32_t scale) {
  return RoundHalfEven(static_cast<double>(static_cast<int64_t>(v) * scale) / 100.0);
}

int32_t ToModel(int32_t v, int32_t scale) {
  if (scale == 0) return v;
  return RoundHalfEven(static_cast<double>(static_cast<int64_t>(v) * 100) / scale);
}

int32_t PlanGridSize() { return std::max<int32_t>(1, TKuvoSettings::Instance().PlanGridSize); }

int32_t SnapToGrid(int32_t v, bool suspended) {
  if (suspended) return v;
  const int32_t grid = PlanGridSize();
  return (v / grid) * grid;
}

}  // namespace kuvo
