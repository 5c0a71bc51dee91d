#include "ui/common/canvas.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace kuvo {

namespace {

int32_t CodePointCount(const std::string& text) {
  int32_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

constexpr TColor Rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// The system colours by their number (the low byte of the value).
constexpr TColor kSystemColors[] = {
    Rgb(200, 200, 200),  // 0 scroll bar
    Rgb(0, 0, 0),        // 1 desktop
    Rgb(153, 180, 209),  // 2 active caption
    Rgb(191, 205, 219),  // 3 inactive caption
    Rgb(240, 240, 240),  // 4 menu
    Rgb(255, 255, 255),  // 5 window
    Rgb(100, 100, 100),  // 6 window frame
    Rgb(0, 0, 0),        // 7 menu text
    Rgb(0, 0, 0),        // 8 window text
    Rgb(0, 0, 0),        // 9 caption text
    Rgb(180, 180, 180),  // 10 active border
    Rgb(244, 247, 252),  // 11 inactive border
    Rgb(171, 171, 171),  // 12 application workspace
    Rgb(0, 120, 215),    // 13 highlight
    Rgb(255, 255, 255),  // 14 highlight text
    Rgb(240, 240, 240),  // 15 button face
    Rgb(160, 160, 160),  // 16 button shadow
    Rgb(109, 109, 109),  // 17 grey text
    Rgb(0, 0, 0),        // 18 button text
    Rgb(0, 0, 0),        // 19 inactive caption text
    Rgb(255, 255, 255),  // 20 button highlight
    Rgb(105, 105, 105),  // 21 3-D dark shadow
    Rgb(227, 227, 227),  // 22 3-D light
    Rgb(0, 0, 0),        // 23 tool-tip text
    Rgb(255, 255, 225),  // 24 tool-tip background
    Rgb(0, 0, 0),        // 25 (not used)
    Rgb(0, 102, 204),    // 26 hot light
    Rgb(185, 209, 234),  // 27 gradient of the active caption
    Rgb(215, 228, 242),  // 28 gradient of the inactive caption
    Rgb(51, 153, 255),   // 29 menu highlight
    Rgb(240, 240, 240),  // 30 menu bar
};

}  // namespace

TColor ColorToRGB(TColor color) {
  if (color >= 0) return color;
  const size_t index = static_cast<size_t>(color & 0xFF);
  return index < std::size(kSystemColors) ? kSystemColors[index] : Rgb(0, 0, 0);
}

const uint32_t* TImageList::ImagePixels(int32_t index) const {
  if (!HasImage(index)) return nullptr;
  const size_t size = static_cast<size_t>(Width) * static_cast<size_t>(Height);
  if ((static_cast<size_t>(index) + 1) * size > Pixels.size()) return nullptr;
  return Pixels.data() + static_cast<size_t>(index) * size;
}

void TCanvas::FillSpan(TPoint from, TPoint to) {
  MoveTo(from.X, from.Y);
  LineTo(to.X, to.Y);
  LineTo(from.X, from.Y);
}

void TCanvas::DrawGradientLines(const TRect& rect, bool left_to_right, std::span<const TColor> colors,
                                std::span<const int32_t> insets) {
  const int32_t start = left_to_right ? rect.Left : rect.Top;
  const int32_t a = left_to_right ? rect.Top : rect.Left;
  const int32_t b = left_to_right ? rect.Bottom : rect.Right;
  for (size_t k = 0; k < colors.size(); ++k) {
    const int32_t i = start + static_cast<int32_t>(k);
    const int32_t o = k < insets.size() ? insets[k] : 0;
    Pen.Color = colors[k];
    Brush.Color = colors[k];
    auto point = [&](int32_t along) { return left_to_right ? TPoint{i, along} : TPoint{along, i}; };
    if (a + o != b - o)
      FillSpan(point(a + o), point(b - o));
    else
      SetPixel(point(a + o).X, point(a + o).Y, colors[k]);
  }
}

std::unique_ptr<TCanvas> TTextMetricsCanvas::CreateBitmap(int32_t /*width*/, int32_t /*height*/) {
  auto bitmap = std::make_unique<TTextMetricsCanvas>();
  bitmap->Font = Font;
  return bitmap;
}

int32_t FontPixelHeight(const TFont& font) {
  if (font.Height < 0) return -font.Height;
  return font.Height * 5 / 6;
}

int32_t TTextMetricsCanvas::TextWidth(const std::string& text) {
  return CodePointCount(text) * FontPixelHeight(Font) * 3 / 5;
}

int32_t TTextMetricsCanvas::TextHeight(const std::string& /*text*/) {
  const int32_t h = FontPixelHeight(Font);
  return h + h / 5;
}

size_t FittingPrefix(TCanvas& canvas, const std::string& text, int32_t width) {
  size_t best = 0;
  for (size_t i = 1; i <= text.size(); ++i) {
    if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (canvas.TextWidth(text.substr(0, i)) > width) break;
    best = i;
  }
  return best;
}

}  // namespace kuvo
