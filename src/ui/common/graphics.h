// Free drawing routines shared by the plan editor, the forms and the panels:
// colour blending, gradient filling with rounded corners, the transparent
// colour of 32-bit pixels, word wrapping with tab stops and the halftone copy.
// Their arithmetic is integer arithmetic that the pictures depend on pixel by
// pixel; they draw only through the canvas interface, so the same calls paint
// a window, an image or the recording canvas of the tests.
//
// Colours are TColor values (red in the low byte); system colours are
// resolved through ColorToRGB. Texts are UTF-8; "characters" are code points.
//
// Threads: whichever thread owns the canvas.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "ui/common/canvas.h"

namespace kuvo {

// Channel by channel (c1 × w1 + c2 × w2) div (w1 + w2) of the two colours as
// plain RGB; weights summing to 0 count as 1 and 1 (an even mix). The result
// is red + green × 256 + blue × 65536, channels not clipped (with
// non-negative weights each stays within 0..255).
TColor BlendColors(TColor c1, TColor c2, int16_t w1, int16_t w2);

// Pixels of a 32-bit bitmap, four bytes each in the order blue, green, red,
// alpha (as a little-endian 0xAARRGGBB word), width × height of them. Pixels
// whose red, green and blue equal `color` get alpha 0; the others alpha 255
// with `make_opaque`, else they keep theirs. Then every colour channel is
// premultiplied: (channel × alpha) >> 8.
void ApplyTransparentColor(std::span<uint8_t> bgra, TColor color, bool make_opaque);

// Fills `rect` line by line from `from` to `to`: along y with horizontal
// lines, or along x with vertical lines when `left_to_right`; the first and
// the last co-ordinate are both painted. Line i gets BlendColors(from, to,
// end - i, i - start); with a radius the lines near both ends are shortened
// to round the corners. `to` clNone without a radius draws the rectangle
// plainly in `from`; otherwise a clNone colour takes the other. Leaves pen
// and brush in the last colour, pen width 1.
void GradientFillRect(TCanvas& canvas, TColor from, TColor to, TRect rect, bool left_to_right, int32_t radius);

// The head of `text` that fits into `width` pixels on the canvas and the
// rest. Breaks after the last blank up to which the text fits (the blank is
// dropped); without such a blank, `no_forced_break` gives an empty head and
// the whole text, else the text is cut after the last character that fits
// (an empty head when not even one does).
std::pair<std::string, std::string> SplitTextAtWidth(const std::string& text, int32_t width, TCanvas& canvas,
                                                     bool no_forced_break);

// Draws the text word-wrapped between x = left and x = right, each piece
// clipped to the area from its start point to the clip rectangle's right and
// bottom edge; y advances by line_height for every line break made (not after
// the last line) and is handed back. A tab moves x to the next multiple of
// six times the font's size in points (taken as pixels) past the piece before
// it; a piece of which nothing fits on a whole line is dropped.
void DrawWrappedText(TCanvas& canvas, const TRect& clip, int32_t left, int32_t right, int32_t& y,
                     int32_t line_height, const std::string& text);

// The source area of `source` (an off-screen surface of
// destination.CreateBitmap) stretched over `target` with halftone smoothing.
inline void StretchDrawHalftone(TCanvas& destination, const TRect& target, TCanvas& source, const TRect& source_rect) {
  destination.StretchDrawHalftone(target, source, source_rect);
}

}  // namespace kuvo
