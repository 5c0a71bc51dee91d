#include "ui/plan/box_painting.h"

#include <algorithm>
#include <cstdint>

#include "foundation/program_settings.h"
#include "model/flows/categories.h"
#include "model/params/parametrized_object.h"
#include "model/plans/plan.h"
#include "model/plans/plan_comment.h"
#include "ui/plan/comment_box.h"
#include "ui/plan/plan_control.h"
#include "ui/plan/process_box.h"

namespace kuvo {

namespace {

// The drawing area of a box: its client rectangle on its own canvas, its
// model rectangle elsewhere. Below 100 % a box is drawn at 100 % (the
// drawing is then at model size, framed).
TRect DrawingArea(const TKuvoPlanControl& box, bool own_canvas, int32_t scale) {
  const TPoint tl = box.GetTopLeft();
  const TPoint br = box.GetBottomRight();
  if (scale < 100) {
    const TRect at = own_canvas ? TRect{0, 0, 0, 0} : TRect{tl.X, tl.Y, 0, 0};
    return {at.Left, at.Top, at.Left + br.X - tl.X, at.Top + br.Y - tl.Y};
  }
  if (own_canvas) return {0, 0, box.Width, box.Height};
  return {tl.X, tl.Y, br.X, br.Y};
}

void ScaleFont(TFont& font, int32_t scale) { font.SetSize(ToView(font.Size(), scale)); }

void SetBold(TFont& font, bool bold) {
  const uint64_t bit = uint64_t{1} << fsBold;
  font.Style = bold ? (font.Style | bit) : (font.Style & ~bit);
}

// Three-dimensional frame of a box drawn below 100 %.
void DrawLowZoomFrame(TCanvas& canvas, const TRect& area) {
  canvas.Brush.Color = clGray;
  canvas.FrameRect(area);
}

}  // namespace

TRect ProcessBoxGradientArea(const TRect& area, int32_t pen_width) {
  return {area.Left + pen_width, area.Top + pen_width, area.Right - pen_width - 1, area.Bottom - pen_width};
}

TColor ProcessBoxFillColor(const TProzessInstanz& box, TColor instance_color) {
  const int32_t level = box.ColorSelection();
  if (level == 0 || box.BasicPI() == nullptr) return instance_color;
  const TCategorieColor color =
      TCategorieColors::GetCategoryColor(level, box.BasicPI()->GetCategories().GetGroup(level));
  return color == kNoCategoryColor ? instance_color : static_cast<TColor>(color);
}

void DrawProcessBox(TProzessInstanz& box, TCanvas& canvas, bool own_canvas) {
  TBasicProcessInstance* instance = box.BasicPI();
  if (instance == nullptr) return;
  const TPlan& plan = box.Plan();
  const int32_t s = std::max(100, plan.ViewScale());
  const TRect area = DrawingArea(box, own_canvas, plan.ViewScale());
  const int32_t x0 = area.Left, y0 = area.Top, x1 = area.Right;
  const TFont& face = TKuvoSettings::Instance().DefPlanPrcFont;

  // A box with a picture shows the picture alone.
  if (plan.ShowGraphics() && box.Graphic() != nullptr) {
    canvas.StretchDraw(area, *box.Graphic());
    if (plan.ViewScale() < 100) DrawLowZoomFrame(canvas, area);
    return;
  }

  const TColor fill = ProcessBoxFillColor(box, instance->GetColor());
  canvas.Brush.Style = TBrushStyle::Solid;
  canvas.Brush.Color = fill;
  canvas.Font.Assign(face);
  ScaleFont(canvas.Font, s);
  canvas.FillRect(area);
  canvas.GradientFillRect(ProcessBoxGradientArea(area, canvas.Pen.Width), clWhite, fill, 1);
  canvas.Brush.Style = TBrushStyle::Clear;

  // No image list yet: the right margin of a box without icon.
  const int32_t margin = 9;
  int32_t w = x1 - x0 - ToView(margin, s);
  SetBold(canvas.Font, true);

  auto marker = [&](const std::string& text, TColor color) {
    canvas.Font.Color = color;
    w -= canvas.TextWidth(text) + ToView(2, s);
    canvas.TextOut(x0 + w + ToView(5, s), y0 + ToView(5, s), text);
  };
  if (instance->IsFixed())
    marker("X", clMaroon);
  else if (instance->GetAllocationKey() != nullptr)
    marker("A", clPurple);
  if (auto* owner = dynamic_cast<TParametrizedKuvoObject*>(instance->GetReferencedObject());
      owner != nullptr && owner->GetParameterCount() > 0)
    marker("p", clBlue);

  canvas.Font.Style = face.Style;
  canvas.Font.Color = face.Color;
  const int32_t x = x0 + ToView(5, s);
  int32_t y = y0 + ToView(5, s);
  std::string text = box.BoxText();
  const TRect inner = ProcessBoxGradientArea(area, canvas.Pen.Width);
  if (canvas.TextWidth(text) <= w) {
    canvas.TextRect({x, y, x + w - 1, inner.Bottom}, x, y, text);
  } else {
    // Wrapped at blanks; a word wider than the line is cut where it stops fitting.
    while (!text.empty() && y <= y0 + box.Height) {
      if (canvas.TextWidth(text) <= w) {
        canvas.TextRect({x, y, x + w - 1, inner.Bottom}, x, y, text);
        break;
      }
      size_t head = 0;
      for (size_t i = text.find(' '); i != std::string::npos; i = text.find(' ', i + 1)) {
        if (canvas.TextWidth(text.substr(0, i)) > w) break;
        head = i;
      }
      size_t drop = head + 1;
      if (head == 0) {
        head = FittingPrefix(canvas, text, w);
        drop = head;
        if (head == 0) break;
      }
      canvas.TextRect({x, y, x + w - 1, inner.Bottom}, x, y, text.substr(0, head));
      y += ToView(3, s) + canvas.TextHeight(text);
      text.erase(0, std::min(drop, text.size()));
    }
  }
  if (plan.ViewScale() < 100) DrawLowZoomFrame(canvas, area);
}

void DrawCommentBox(TKommentar& box, TCanvas& canvas, bool own_canvas) {
  TComment* comment = box.BasicC();
  if (comment == nullptr) return;
  const TPlan& plan = box.Plan();
  const int32_t s = std::max(100, plan.ViewScale());
  const TRect area = DrawingArea(box, own_canvas, plan.ViewScale());
  const bool direct = plan.ViewScale() >= 100;

  canvas.Pen.Color = comment->GetFontColor();
  canvas.Brush.Color = comment->GetFontColor();
  canvas.Brush.Style = TBrushStyle::Solid;
  canvas.Font.Assign(TKuvoSettings::Instance().DefPlanCmntFont);
  canvas.Font.Color = comment->GetFontColor();
  ScaleFont(canvas.Font, s);
  TRect r = area;
  if (!direct || comment->IsFramed()) {
    canvas.FrameRect(area);
    r = {area.Left + 1, area.Top + 1, area.Right - 1, area.Bottom - 1};
  }
  canvas.Brush.Color = comment->GetColor();
  canvas.FillRect(r);
  canvas.Brush.Style = TBrushStyle::Clear;

  const int32_t left = area.Left + ToView(5, s);
  const int32_t right = area.Right + ToView(5, s) - ToView(8, s);
  int32_t y = area.Top + ToView(5, s);
  const std::string& text = comment->GetText();
  size_t pos = 0;
  while (pos <= text.size() && y <= area.Top + box.Height) {
    size_t cr = text.find('\r', pos);
    const std::string paragraph = text.substr(pos, cr == std::string::npos ? std::string::npos : cr - pos);
    const int32_t line_height = ToView(3, s) + canvas.TextHeight(paragraph);
    DrawWrappedText(canvas, r, left, right, y, line_height, paragraph);
    if (cr == std::string::npos) break;
    pos = cr + 1;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    y += line_height;
  }
}

}  // namespace kuvo
