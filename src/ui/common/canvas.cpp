#include "ui/common/canvas.h"

#include <algorithm>
#include <cstdlib>

namespace kuvo {

namespace {

int32_t CodePointCount(const std::string& text) {
  int32_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace

TImageList& SmallImages() {
  static TImageList images;
  return images;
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

void DrawWrappedText(TCanvas& canvas, const TRect& clip, int32_t left, int32_t right, int32_t& y,
                     int32_t line_height, const std::string& text) {
  const int32_t tab = std::max<int32_t>(1, 6 * FontPixelHeight(canvas.Font));
  const int32_t width = std::max<int32_t>(1, right - left);
  std::string rest = text;
  int32_t x = left;
  while (!rest.empty()) {
    // The next word with the blanks before it; a tab jumps to its stop.
    if (rest.front() == '\t') {
      x = left + ((x - left) / tab + 1) * tab;
      rest.erase(0, 1);
      continue;
    }
    size_t end = 0;
    while (end < rest.size() && rest[end] == ' ') ++end;
    while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t') ++end;
    std::string word = rest.substr(0, end);
    const int32_t w = canvas.TextWidth(word);
    if (x + w <= right || x == left) {
      if (x + w > right) {
        // Alone on its line and still too wide: cut it.
        size_t fit = std::max<size_t>(1, FittingPrefix(canvas, word, width));
        while (fit < word.size() && (static_cast<unsigned char>(word[fit]) & 0xC0) == 0x80) ++fit;
        word.resize(fit);
        end = fit;
      }
      canvas.TextRect(clip, x, y, word);
      x += canvas.TextWidth(word);
      rest.erase(0, end);
      if (!rest.empty() && x >= right) {
        y += line_height;
        x = left;
        while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
      }
      continue;
    }
    y += line_height;
    x = left;
    while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
  }
}

}  // namespace kuvo
