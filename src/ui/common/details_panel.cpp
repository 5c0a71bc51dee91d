#include "ui/common/details_panel.h"

#include <algorithm>
#include <cmath>

#include "ui/common/form_text.h"
#include "ui/common/graphics.h"

namespace kuvo {
namespace {

constexpr int32_t kButtonSize = 17;
constexpr int32_t kChevronSize = 3;


// A disc inscribed in the square at (left, top) of `size` pixels, row by row.
void FillDisc(TCanvas& canvas, int32_t left, int32_t top, int32_t size, TColor color) {
  if (size <= 0) return;
  const double radius = size / 2.0;
  const double center_x = left + radius;
  const double center_y = top + radius;
  canvas.Brush.Color = color;
  canvas.Brush.Style = TBrushStyle::Solid;
  for (int32_t y = top; y < top + size; ++y) {
    const double dy = y + 0.5 - center_y;
    const double half = std::sqrt(std::max(0.0, radius * radius - dy * dy));
    const int32_t from = static_cast<int32_t>(std::lround(center_x - half));
    const int32_t to = static_cast<int32_t>(std::lround(center_x + half));
    if (to > from) canvas.FillRect({from, y, to, y + 1});
  }
}

// A V of two passes; pointing up mirrors it and starts two pixels lower.
void DrawChevron(TCanvas& canvas, int32_t x, int32_t y, int32_t s, bool up) {
  const int32_t sign = up ? -1 : 1;
  if (up) y += MulDiv(s, 2, 3);
  const int32_t passes = s / 3 + 1;
  for (int32_t i = 0; i < passes; ++i) {
    canvas.MoveTo(x, y);
    canvas.LineTo(x + s + 1, y + sign * (s + 1));
    canvas.MoveTo(x + 2 * s, y);
    canvas.LineTo(x + s, y + sign * s);
    ++x;
    --s;
  }
}

}  // namespace

void DrawGradientBands(TCanvas& canvas, TColor from, TColor to, int32_t n, const TRect& rect, bool horizontal) {
  if (to == clNone) {
    canvas.Pen.Color = from;
    canvas.Brush.Color = from;
    canvas.Brush.Style = TBrushStyle::Solid;
    canvas.FillRect(rect);
    return;
  }
  const TColor a = ColorToRGB(from);
  const TColor b = ColorToRGB(to);
  if (n == 0) n = 1;
  const double step_r = ((b & 0xFF) - (a & 0xFF)) / static_cast<double>(n);
  const double step_g = (((b >> 8) & 0xFF) - ((a >> 8) & 0xFF)) / static_cast<double>(n);
  const double step_b = (((b >> 16) & 0xFF) - ((a >> 16) & 0xFF)) / static_cast<double>(n);
  const double band = (horizontal ? rect.Width() : rect.Height()) / static_cast<double>(n);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t r = (a & 0xFF) + static_cast<int32_t>(std::lround(step_r * i));
    const int32_t g = ((a >> 8) & 0xFF) + static_cast<int32_t>(std::lround(step_g * i));
    const int32_t bl = ((a >> 16) & 0xFF) + static_cast<int32_t>(std::lround(step_b * i));
    const TColor color = r | (g << 8) | (bl << 16);
    canvas.Pen.Color = color;
    canvas.Brush.Color = color;
    canvas.Brush.Style = TBrushStyle::Solid;
    // Each band reaches one pixel into the next, so that rounding leaves no
    // gap; the last one reaches one pixel past the rectangle.
    const int32_t start = static_cast<int32_t>(std::lround(i * band));
    const int32_t end = start + static_cast<int32_t>(std::lround(band)) + 1;
    if (horizontal)
      canvas.FillRect({rect.Left + start, rect.Top, rect.Left + end, rect.Bottom});
    else
      canvas.FillRect({rect.Left, rect.Top + start, rect.Right, rect.Top + end});
  }
}

TDetailsPanel::TDetailsPanel(std::string name) : TFormControl(TControlKind::DetailsPanel, std::move(name)) {
  expanded_height_ = Height();
  CaptionFont.Style |= 1u << fsBold;
}

void TDetailsPanel::Repaint() {
  if (OnRepaint) OnRepaint(*this);
}

void TDetailsPanel::UpdateCaptionColors() {
  use_caption_colors_ = (caption_background_ != clNone && caption_background_ != color_) ||
                        (caption_background_to_ != clNone && caption_background_to_ != color_);
}

void TDetailsPanel::SetCaptionBackground(TColor value) {
  caption_background_ = value;
  UpdateCaptionColors();
  Repaint();
}

void TDetailsPanel::SetCaptionBackgroundTo(TColor value) {
  caption_background_to_ = value;
  UpdateCaptionColors();
  Repaint();
}

void TDetailsPanel::SetColor(TColor value) {
  color_ = value;
  if (use_caption_colors_) {
    UpdateCaptionColors();
  } else {
    caption_background_ = value;
    caption_background_to_ = value;
  }
  Repaint();
}

void TDetailsPanel::SetCaptionHeight(int32_t value) {
  caption_height_ = value;
  Repaint();
}

void TDetailsPanel::SetExpandedHeight(int32_t value) {
  expanded_height_ = value;
  if (expanded_) SetHeight(value);
}

void TDetailsPanel::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  TFormControl::SetBounds(left, top, width, height);
  if (expanded_) expanded_height_ = height;
}

void TDetailsPanel::Placed(TCanvas& canvas) {
  if (caption_height_ > 0) return;
  canvas.Font.Assign(CaptionFont);
  caption_height_ = MulDiv(canvas.TextHeight("Xy"), 5, 3);
}

void TDetailsPanel::ResizeParentBy(int32_t d) {
  auto* parent = dynamic_cast<TDetailsPanel*>(Parent());
  if (parent == nullptr || d == 0) return;
  const int32_t below = Top() + caption_height_;
  for (const auto& sibling : parent->Children())
    if (sibling.get() != this && sibling->Top() >= below) sibling->SetTop(sibling->Top() + d);
  parent->SetHeight(parent->Height() + d);
  parent->ResizeParentBy(d);
}

void TDetailsPanel::SetExpanded(bool value) {
  if (value == expanded_) return;
  expanded_ = value;
  if (value) {
    const int32_t old_height = Height();
    SetHeight(expanded_height_);
    ResizeParentBy(expanded_height_ - old_height);
    if (OnExpand) OnExpand(*this);
  } else {
    expanded_height_ = Height();
    SetHeight(Height() + caption_height_ - ClientHeight());
    ResizeParentBy(Height() - expanded_height_);
    if (OnCompress) OnCompress(*this);
  }
  Repaint();
}

void TDetailsPanel::MouseMove(int32_t x, int32_t y) {
  const bool hot = y >= BorderWidth && y < BorderWidth + caption_height_;
  if (hot == hot_ || !Enabled) return;
  hot_ = hot;
  Repaint();
}

void TDetailsPanel::MouseLeave() {
  if (!hot_ || !Enabled) return;
  hot_ = false;
  Repaint();
}

void TDetailsPanel::Click() {
  if (OnClick) OnClick(*this);
  if (hot_) SetExpanded(!expanded_);
}

void TDetailsPanel::Paint(TCanvas& canvas) {
  TRect rect{0, 0, Width(), Height()};
  if (TopLineColor != clNone) {
    canvas.Pen.Color = TopLineColor;
    canvas.Pen.Width = 1;
    canvas.MoveTo(0, 0);
    canvas.LineTo(Width(), 0);
    rect.Top += 1;
  }
  TColor upper = color_;
  TColor lower = color_;
  if (use_caption_colors_) {
    upper = caption_background_ != clNone ? caption_background_ : color_;
    lower = caption_background_to_ != clNone ? caption_background_to_ : upper;
  }
  const TRect bar{rect.Left, rect.Top, rect.Right, rect.Top + caption_height_};
  if (!ParentBackground) {
    if (upper == lower) {
      canvas.Brush.Color = upper;
      canvas.Brush.Style = TBrushStyle::Solid;
      canvas.FillRect(bar);
    } else {
      DrawGradientBands(canvas, upper, lower, 16, bar, false);
    }
  }
  if (TopLineColor != clNone && expanded_) {
    canvas.Pen.Color = TopLineColor;
    canvas.MoveTo(0, bar.Bottom);
    canvas.LineTo(Width(), bar.Bottom);
  }
  rect.Left += 5;
  rect.Right -= 5;
  canvas.Font.Assign(CaptionFont);
  const int32_t button_top = rect.Top + (caption_height_ - kButtonSize) / 2;
  if (HasButtonShape) {
    const int16_t k = hot_ ? 3 : 1;
    const int32_t x = rect.Right - kButtonSize;
    FillDisc(canvas, x, button_top, kButtonSize, BlendColors(upper, clBlack, 8, k));
    FillDisc(canvas, x + 1, button_top + 1, kButtonSize - 2, BlendColors(upper, clBlack, 4, k));
    FillDisc(canvas, x + 2, button_top + 2, kButtonSize - 4, BlendColors(upper, clWhite, 1, 1));
  }
  canvas.Pen.Width = 1;
  canvas.Pen.Color = hot_ ? kHotArrowColor
                          : BlendColors(caption_background_ == clNone ? clWhite : caption_background_, clBlack, 1, 1);
  const int32_t arrow_x = rect.Right - 12;
  const int32_t arrow_y = button_top + 5;
  DrawChevron(canvas, arrow_x, arrow_y, kChevronSize, expanded_);
  DrawChevron(canvas, arrow_x, arrow_y + 4, kChevronSize, expanded_);
  rect.Right -= kButtonSize;
  canvas.Brush.Style = TBrushStyle::Clear;
  const std::string text = StripHotkey(Caption);
  const int32_t text_y = bar.Top + (caption_height_ - canvas.TextHeight(text.empty() ? "Xy" : text)) / 2;
  canvas.TextRect({rect.Left, bar.Top, rect.Right, bar.Bottom}, rect.Left, text_y, text);
}

}  // namespace kuvo
