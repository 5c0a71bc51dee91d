// How a flow-instance arrow (TFlussInstanz) is laid out for drawing and
// painted: every stretch a band as wide as its Width, shaded along the route
// from the flow colour towards white, set off from what lies beneath by a
// one-pixel halo in the plan's background colour, rounded at bends by a
// quarter disc, ending in a head at every sink box; the name label on the
// widest (vertical) or longest (horizontal) stretch and the amount labels at
// the box ends.
//
// The layout half (LayoutArrow) is pure arithmetic on the arrow's route after
// the width pass: the ranges along each stretch trimmed for heads and bends,
// the shades of the points and the corner discs. Hit testing and the extent
// read the ranges it leaves, so the plan control runs it after every width
// pass and a plan that was never painted is hit and measured like a painted
// one. Draw runs it again and paints what it gives.
//
// Co-ordinates of the route are model units; the canvas gets view pixels at
// the plan control's zoom. Colours are TColor values.
//
// Threads: the plan control's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/common/canvas.h"

namespace kuvo {

class TFlussInstanz;
struct TFIPoint;
struct TzrStretch;

// One rounded bend: the quarter disc centred on the inner corner (cx, cy) of
// the turn, facing the outer corner. Corner types by the legs leaving the
// bend point: 0 down and right, 1 up and right, 2 left and down, 3 left and
// up. A is the vertical band for types 0 and 1, the horizontal one for 2 and
// 3; Radius is the narrower band's Width, its sign kept (negative: hatched).
struct TArrowCorner {
  int Type = 0;
  const TzrStretch* A = nullptr;
  const TzrStretch* B = nullptr;
  int32_t X = 0;
  int32_t Y = 0;
  double Radius = 0.0;
};

// The size of a head and of the room it needs before a sink point, in view
// pixels, for a band of width w (model units).
double ArrowHeadSize(const TFlussInstanz& arrow, double w);

// Ranges, shades, room for the heads and bends; answers the corner discs in
// drawing order. Writes only drawing state (ranges, shades, corner marks).
std::vector<TArrowCorner> LayoutArrow(TFlussInstanz& arrow);

// The name label's lines: the text cut into lines of fewer than 20
// characters, at the last blank before the 20th character where there is
// one, else after the 19th; blanks at both ends of a line trimmed.
std::vector<std::string> WrapLabelText(const std::string& text);

// The stretch that carries the name label: the widest vertical or longest
// horizontal one (ties: the longer resp. wider, then the first); -1 when the
// arrow has no stretches.
int LabelStretchIndex(const TFlussInstanz& arrow);

// The painting (the canvas gets view pixels).
void DrawArrow(TFlussInstanz& arrow, TCanvas& canvas);
void DrawArrowNameLabel(const TFlussInstanz& arrow, TCanvas& canvas);
void DrawArrowAmountLabels(const TFlussInstanz& arrow, TCanvas& canvas);

}  // namespace kuvo
