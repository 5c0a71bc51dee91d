// TCanvas: the drawing surface the plan editor's controls paint on and
// measure text with. It holds the pen, brush and font the way a toolkit's
// canvas does; the drawing and measuring calls are virtual, so a window
// toolkit supplies a painting canvas and tests supply one that records what
// was drawn.
//
// TTextMetricsCanvas measures text without any font machinery (a fixed
// share of the font's pixel height per character) and draws nothing: it is
// what a control uses while no window gives it a real canvas, so that laying
// out and building plans never needs a display. Its measures are estimates
// and deterministic.
//
// Co-ordinates are pixels of the surface, integers; rectangles exclude their
// right and bottom edge. Colours are TColor values.
//
// Ownership and threads: a canvas belongs to whoever made it; the thread
// that owns the control.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/busy_cursor.h"
#include "foundation/program_settings.h"

namespace kuvo {

// System colours the controls use beside those of the settings.
inline constexpr TColor clWindow = clSystemColor | 5;

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// The no-rectangle value: all four co-ordinates -1.
inline constexpr TRect kNoRect{-1, -1, -1, -1};

struct TPen {
  TColor Color = clBlack;
  int32_t Width = 1;
};

enum class TBrushStyle : uint8_t { Solid, Clear, DiagCross };

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::Solid;
};

class TCanvas {
 public:
  virtual ~TCanvas() = default;

  TPen Pen;
  TBrush Brush;
  TFont Font;

  // Measures of a text in the current font, in pixels.
  virtual int32_t TextWidth(const std::string& text) = 0;
  virtual int32_t TextHeight(const std::string& text) = 0;
  // The area drawing may touch; the whole surface when nothing clips.
  virtual TRect ClipRect() const = 0;

  // Fills the rectangle with the brush (no outline).
  virtual void FillRect(const TRect& rect) = 0;
  // Outline with the pen, inside filled with the brush unless it is clear.
  virtual void Rectangle(const TRect& rect) = 0;
  // A one-pixel frame in the brush colour.
  virtual void FrameRect(const TRect& rect) = 0;
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  virtual void LineTo(int32_t x, int32_t y) = 0;
  // The text with its top-left corner at (x, y) in the current font.
  virtual void TextOut(int32_t x, int32_t y, const std::string& text) = 0;
  // The text at (x, y), clipped to the rectangle.
  virtual void TextRect(const TRect& clip, int32_t x, int32_t y, const std::string& text) = 0;
  // Fills the rectangle with a vertical gradient from `top` at its top edge
  // to `bottom` at its bottom edge, the corners rounded by `radius` pixels.
  virtual void GradientFillRect(const TRect& rect, TColor top, TColor bottom, int32_t radius) = 0;
  // The picture stretched over the rectangle (the picture stays the caller's).
  virtual void StretchDraw(const TRect& rect, const TGraphic& picture) = 0;
};

// Measures without a font engine and draws nothing (see the top of the file).
class TTextMetricsCanvas : public TCanvas {
 public:
  // Every character (UTF-8 code point) is 3/5 of the font's pixel height wide.
  int32_t TextWidth(const std::string& text) override;
  // The font's pixel height plus a fifth for the leading, whatever the text.
  int32_t TextHeight(const std::string& text) override;
  TRect ClipRect() const override { return {0, 0, 0, 0}; }
  void FillRect(const TRect&) override {}
  void Rectangle(const TRect&) override {}
  void FrameRect(const TRect&) override {}
  void MoveTo(int32_t, int32_t) override {}
  void LineTo(int32_t, int32_t) override {}
  void TextOut(int32_t, int32_t, const std::string&) override {}
  void TextRect(const TRect&, int32_t, int32_t, const std::string&) override {}
  void GradientFillRect(const TRect&, TColor, TColor, int32_t) override {}
  void StretchDraw(const TRect&, const TGraphic&) override {}
};

// The font's character height in pixels (the absolute value of a negative
// height; a positive height includes the leading, taken as a fifth).
int32_t FontPixelHeight(const TFont& font);

// Draws the text word-wrapped between x = left and x = right, clipped to
// `clip`, the first line at y; y advances by line_height for every line break
// made (not after the last line). A word wider than the space is cut at the
// last character that fits (at least one per line). Tabs advance to the next
// multiple of six times the font's pixel height.
void DrawWrappedText(TCanvas& canvas, const TRect& clip, int32_t left, int32_t right, int32_t& y,
                     int32_t line_height, const std::string& text);

// The longest head of `text` (whole UTF-8 characters) no wider than `width`.
size_t FittingPrefix(TCanvas& canvas, const std::string& text, int32_t width);

}  // namespace kuvo
