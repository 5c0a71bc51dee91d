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
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/busy_cursor.h"
#include "foundation/form_placement.h"
#include "foundation/mul_div.h"
#include "foundation/program_settings.h"

namespace kuvo {

// System colours the controls use beside those of the settings.
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;

// The colour as plain red + green × 256 + blue × 65536: a system colour
// (negative) becomes its value in the program's one system-colour table (the
// usual light desktop theme; Linux has no system palette); any other value is
// returned as it is.
TColor ColorToRGB(TColor color);

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

// TRect: the rectangle of foundation/form_placement.h, one type for windows
// and drawing.

// The no-rectangle value: all four co-ordinates -1.
inline constexpr TRect kNoRect{-1, -1, -1, -1};

enum class TPenStyle : uint8_t { Solid, Dot };

struct TPen {
  TColor Color = clBlack;
  int32_t Width = 1;
  TPenStyle Style = TPenStyle::Solid;
};

enum class TBrushStyle : uint8_t { Solid, Clear, DiagCross };

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::Solid;
};

// A list of equally sized small images, addressed by index. The controls
// need the size and the count to lay out and draw icons
// (TCanvas::DrawImage); the pixels, where a window toolkit filled them, are
// kept here too so that every canvas can draw them.
struct TImageList {
  int32_t Width = 16;
  int32_t Height = 16;
  int32_t Count = 0;
  // Premultiplied 0xAARRGGBB words, Width × Height per image, row by row,
  // image after image; may be shorter than Count images (no pixels known).
  std::vector<uint32_t> Pixels;

  // Whether index names an image of the list.
  bool HasImage(int32_t index) const { return index >= 0 && index < Count; }
  // The first pixel of image `index`; nullptr when the index names no image
  // or the list holds no pixels for it.
  const uint32_t* ImagePixels(int32_t index) const;
};

// The program's shared list of small (16 × 16) images, from which boxes draw
// their icons and menus take theirs: the small images of KuvoImages()
// (image_lists.h). Empty until a window toolkit registers its image source.
TImageList& SmallImages();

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
  // The closed polygon through the points, filled with the brush unless it is
  // clear and outlined with the pen.
  virtual void Polygon(std::span<const TPoint> points) = 0;
  // Lines with the pen from point to point (the last point left out, as a
  // line leaves out its end pixel).
  virtual void Polyline(std::span<const TPoint> points) = 0;
  // The segment of the ellipse inside `bounds` from `start_degrees` (0 at
  // three o'clock, counter-clockwise) over `span_degrees`, filled with the
  // brush and outlined with the pen.
  virtual void Pie(const TRect& bounds, int32_t start_degrees, int32_t span_degrees) = 0;
  // The text with its top-left corner at (x, y) in the current font.
  virtual void TextOut(int32_t x, int32_t y, const std::string& text) = 0;
  // The text at (x, y), clipped to the rectangle.
  virtual void TextRect(const TRect& clip, int32_t x, int32_t y, const std::string& text) = 0;
  // Fills the rectangle with a vertical gradient from `top` at its top edge
  // to `bottom` at its bottom edge, the corners rounded by `radius` pixels.
  virtual void GradientFillRect(const TRect& rect, TColor top, TColor bottom, int32_t radius) = 0;
  // One pixel in the colour; pen and brush stay as they are.
  virtual void SetPixel(int32_t x, int32_t y, TColor color) = 0;
  // Every pixel of the horizontal or vertical run from `from` to `to`, both
  // ends included, in the pen's colour. The base draws it with the pen
  // (there and back, so that both end pixels are painted); a painting canvas
  // may fill it in one step.
  virtual void FillSpan(TPoint from, TPoint to);
  // The lines of a gradient over `rect` (corners included): line i (a row
  // from the top, or a column from the left with left_to_right) in colors[i],
  // shortened by insets[i] at both ends. The base sets the pen and brush to
  // each colour and fills the line with FillSpan (a single pixel with
  // SetPixel); a painting canvas may paint runs of lines at once.
  virtual void DrawGradientLines(const TRect& rect, bool left_to_right, std::span<const TColor> colors,
                                 std::span<const int32_t> insets);
  // The picture stretched over the rectangle (the picture stays the caller's).
  virtual void StretchDraw(const TRect& rect, const TGraphic& picture) = 0;
  // Image `index` of the list stretched over the rectangle (its natural
  // size when the rectangle is as large as the list's images).
  virtual void DrawImage(const TRect& rect, const TImageList& images, int32_t index) = 0;
  // A new off-screen surface of the size that measures text like this
  // canvas; the caller owns it and copies it back with StretchDrawHalftone.
  virtual std::unique_ptr<TCanvas> CreateBitmap(int32_t width, int32_t height) = 0;
  // The source area of `source` (an off-screen surface of CreateBitmap)
  // stretched over `target` with halftone smoothing.
  virtual void StretchDrawHalftone(const TRect& target, TCanvas& source, const TRect& source_rect) = 0;
  // The source area of `source` (this canvas's surface or an off-screen
  // surface of CreateBitmap) copied unscaled to `target`'s top-left corner.
  virtual void CopyRect(const TRect& target, TCanvas& source, const TRect& source_rect) = 0;
  // `overlay` (an off-screen surface of CreateBitmap) laid over `target`:
  // its pixels of the colour `transparent` leave what lies beneath, the
  // others cover it with the opacity alpha / 255.
  virtual void BlendOverlay(const TRect& target, TCanvas& overlay, TColor transparent, uint8_t alpha) = 0;
  // A raised frame of `width` pixels just inside the rectangle: `top_left`
  // on its top and left edges, `bottom_right` on its bottom and right edges.
  virtual void Frame3D(const TRect& rect, TColor top_left, TColor bottom_right, int32_t width) = 0;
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
  void Polygon(std::span<const TPoint>) override {}
  void Polyline(std::span<const TPoint>) override {}
  void Pie(const TRect&, int32_t, int32_t) override {}
  void TextOut(int32_t, int32_t, const std::string&) override {}
  void TextRect(const TRect&, int32_t, int32_t, const std::string&) override {}
  void GradientFillRect(const TRect&, TColor, TColor, int32_t) override {}
  void SetPixel(int32_t, int32_t, TColor) override {}
  void StretchDraw(const TRect&, const TGraphic&) override {}
  void DrawImage(const TRect&, const TImageList&, int32_t) override {}
  // Another text-metrics canvas with this canvas's font.
  std::unique_ptr<TCanvas> CreateBitmap(int32_t width, int32_t height) override;
  void StretchDrawHalftone(const TRect&, TCanvas&, const TRect&) override {}
  void CopyRect(const TRect&, TCanvas&, const TRect&) override {}
  void BlendOverlay(const TRect&, TCanvas&, TColor, uint8_t) override {}
  void Frame3D(const TRect&, TColor, TColor, int32_t) override {}
};

// The font's character height in pixels (the absolute value of a negative
// height; a positive height includes the leading, taken as a fifth).
int32_t FontPixelHeight(const TFont& font);


// The longest head of `text` (whole UTF-8 characters) no wider than `width`.
size_t FittingPrefix(TCanvas& canvas, const std::string& text, int32_t width);

}  // namespace kuvo
