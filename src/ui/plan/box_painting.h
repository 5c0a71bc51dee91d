// How the boxes of a plan paint themselves on a canvas: a process box (its
// fill, markers and wrapped name) and a comment box (its frame and wrapped
// paragraphs). A box paints at (0, 0) on its own canvas and at its model
// rectangle on any other (printing, export).
//
// Threads: the plan control's.
#pragma once

#include <string>

#include "ui/common/canvas.h"

namespace kuvo {

class TKommentar;
class TProzessInstanz;

void DrawProcessBox(TProzessInstanz& box, TCanvas& canvas, bool own_canvas);
void DrawCommentBox(TKommentar& box, TCanvas& canvas, bool own_canvas);

// The face of a process box inside its outline: the drawing area shrunk by
// the pen width on every side, its right edge one pixel further in.
TRect ProcessBoxGradientArea(const TRect& area, int32_t pen_width);

// The fill colour of a process box: the category colour of the box's colour
// selection level when one is stored, else the instance colour.
TColor ProcessBoxFillColor(const TProzessInstanz& box, TColor instance_color);

}  // namespace kuvo
