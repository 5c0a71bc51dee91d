#include "ui/common/graphics.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/color_blend.h"

namespace kuvo {

namespace {

// Byte offsets of the characters (code points) of a UTF-8 text, with the
// text's length as a last entry.
std::vector<size_t> CharacterStarts(const std::string& text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(text.size());
  return starts;
}

// How far a line is cut back at a rounded corner, `d` lines from the run's end.
int32_t CornerCut(int32_t radius, int32_t d) {
  const double r = radius;
  const double k = radius - d;
  return radius - static_cast<int32_t>(std::lround(std::sqrt(std::max(0.0, r * r - k * k))));
}

}  // namespace

TColor BlendColors(TColor c1, TColor c2, int16_t w1, int16_t w2) {
  return BlendRGB(ColorToRGB(c1), ColorToRGB(c2), w1, w2);
}

void ApplyTransparentColor(std::span<uint8_t> bgra, TColor color, bool make_opaque) {
  const TColor rgb = ColorToRGB(color);
  const uint8_t red = rgb & 0xFF, green = (rgb >> 8) & 0xFF, blue = (rgb >> 16) & 0xFF;
  for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
    uint8_t* p = &bgra[i];
    if (p[0] == blue && p[1] == green && p[2] == red)
      p[3] = 0;
    else if (make_opaque)
      p[3] = 255;
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * p[3]) >> 8);
  }
}

void GradientFillRect(TCanvas& canvas, TColor from, TColor to, TRect rect, bool left_to_right, int32_t radius) {
  if (rect.Right < rect.Left) std::swap(rect.Left, rect.Right);
  if (rect.Bottom < rect.Top) std::swap(rect.Top, rect.Bottom);
  if (to == clNone && radius <= 0) {
    canvas.Pen.Color = ColorToRGB(from);
    canvas.Brush.Color = canvas.Pen.Color;
    canvas.Rectangle(rect);
    return;
  }
  if (to == clNone)
    to = from;
  else if (from == clNone)
    from = to;
  canvas.Pen.Width = 1;
  const int32_t start = left_to_right ? rect.Left : rect.Top;
  const int32_t end = left_to_right ? rect.Right : rect.Bottom;
  std::vector<TColor> colors;
  std::vector<int32_t> insets;
  colors.reserve(static_cast<size_t>(end - start + 1));
  insets.reserve(static_cast<size_t>(end - start + 1));
  for (int32_t i = start; i <= end; ++i) {
    colors.push_back(BlendColors(from, to, static_cast<int16_t>(end - i), static_cast<int16_t>(i - start)));
    int32_t o = 0;
    if (i - start < radius)
      o = CornerCut(radius, i - start);
    else if (end - i < radius)
      o = CornerCut(radius, end - i);
    insets.push_back(o);
  }
  canvas.DrawGradientLines(rect, left_to_right, colors, insets);
  canvas.Pen.Color = colors.back();
  canvas.Brush.Color = colors.back();
}

std::pair<std::string, std::string> SplitTextAtWidth(const std::string& text, int32_t width, TCanvas& canvas,
                                                     bool no_forced_break) {
  if (canvas.TextWidth(text) <= width) return {text, {}};
  const std::vector<size_t> starts = CharacterStarts(text);
  const size_t length = starts.size() - 1;
  auto head = [&](size_t n) { return text.substr(0, starts[n]); };
  auto is_blank = [&](size_t position) { return text[starts[position - 1]] == ' '; };
  // Positions count from 1: position p is the character text[starts[p - 1]].
  size_t i = 0, last = 0;
  while (i < length && canvas.TextWidth(head(i)) <= width) {
    last = i;
    ++i;
    while (i < length && !is_blank(i)) ++i;
  }
  if (last > 0) return {head(last - 1), text.substr(starts[last])};
  if (no_forced_break) return {{}, text};
  size_t k = 1;
  while (k < length && canvas.TextWidth(head(k)) <= width) ++k;
  return {head(k - 1), text.substr(starts[k - 1])};
}

void DrawWrappedText(TCanvas& canvas, const TRect& clip, int32_t left, int32_t right, int32_t& y,
                     int32_t line_height, const std::string& text) {
  const int32_t tab = std::max<int32_t>(1, 6 * canvas.Font.Size());
  int32_t x = left;
  std::string rest = text;
  while (!rest.empty()) {
    const size_t tab_at = rest.find('\t');
    std::string piece = rest.substr(0, tab_at);
    rest = tab_at == std::string::npos ? std::string() : rest.substr(tab_at + 1);
    do {
      auto [head, tail] = SplitTextAtWidth(piece, right - x, canvas, x > left);
      if (!head.empty()) canvas.TextRect({x, y, clip.Right, clip.Bottom}, x, y, head);
      if (head.empty() && x == left)
        piece.clear();
      else
        piece = std::move(tail);
      if (!piece.empty()) {
        x = left;
        y += line_height;
      } else {
        x += (canvas.TextWidth(head) + tab) / tab * tab;
      }
    } while (!piece.empty());
    if (x > right) {
      x = left;
      y += line_height;
    }
  }
}

}  // namespace kuvo
