#include "ui/plan/box_painting.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "foundation/program_settings.h"
#include "model/flows/categories.h"
#include "model/params/parametrized_object.h"
#include "model/flows/io_type.h"
#include "model/plans/flow_instance.h"
#include "model/plans/plan.h"
#include "model/plans/plan_comment.h"
#include "model/processes/exchange_list.h"
#include "ui/common/graphics.h"
#include "ui/plan/comment_box.h"
#include "ui/plan/plan_control.h"
#include "ui/plan/process_box.h"

namespace kuvo {

namespace {

// Where a box is painted: at (0, 0) on its own canvas, at its place in the
// plan's view on any other (a picture of the whole plan, printing), so that
// boxes and arrows meet at every zoom.
TRect ViewArea(const TKuvoPlanControl& box, bool own_canvas) {
  if (own_canvas) return {0, 0, box.Width, box.Height};
  return {box.Left, box.Top, box.Left + box.Width, box.Top + box.Height};
}

void ScaleFont(TFont& font, int32_t scale) { font.SetSize(ToView(font.Size(), scale)); }

void SetBold(TFont& font, bool bold) {
  const uint64_t bit = uint64_t{1} << fsBold;
  font.Style = bold ? (font.Style | bit) : (font.Style & ~bit);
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

namespace {

// The number of flow instances connected to the instance on the side
// (inputs on the left) that carry a flow the instance has, and the number of
// its marked exchanges on that side.
int32_t ConnectedOwnFlows(TBasicProcessInstance& instance, bool is_input) {
  TPlan2* plan = instance.GetOwningPlan();
  if (plan == nullptr) return 0;
  int32_t count = 0;
  for (TFlowInstance* flow_instance : plan->GetConnectedFlowInstances(&instance))
    if (flow_instance->IsConnected(&instance, is_input) &&
        instance.HasFlow(flow_instance->GetFlow(), is_input, TIOType::iotPlain))
      ++count;
  return count;
}

int32_t MarkedExchanges(TBasicProcessInstance& instance, bool is_input) {
  std::unique_ptr<TIOList> list = instance.GetIOList(is_input, TIOType::iotPlain, false);
  if (list == nullptr) return 0;
  const int32_t count = list->CountMarkedExchanges(false, false);
  instance.FreeIOList(std::move(list));
  return count;
}

// The tick marks of one side: black for each connected flow, red for each
// marked exchange still open (none on the output side of an allocated
// instance). Bars 2 pixels wide, one every 4 units, down to the box bottom.
void DrawConnectionMarks(TCanvas& canvas, TBasicProcessInstance& instance, const TRect& area, int32_t s,
                         bool is_input) {
  const int32_t connected = ConnectedOwnFlows(instance, is_input);
  int32_t open = MarkedExchanges(instance, is_input) - connected;
  const bool allocated = instance.GetAllocationKey() != nullptr || instance.GetExtendedAllocation() != nullptr;
  if (open < 0 || (!is_input && allocated)) open = 0;
  const int32_t x = is_input ? area.Left + ToView(2, s) : area.Right - ToView(4, s);
  canvas.Brush.Style = TBrushStyle::Solid;
  for (int32_t i = 1; i <= connected + open; ++i) {
    const int32_t top = area.Top + ToView(4 * i, s);
    if (top >= area.Bottom) break;
    canvas.Brush.Color = i <= connected ? clBlack : clRed;
    canvas.FillRect({x, top, x + 2, area.Top + ToView(4 * i + 3, s)});
  }
}

// The box's face over `area` at zoom s (100 or more): its picture alone, or
// the fill with its gradient, icon, markers, contribution label, wrapped
// text and connection marks.
void DrawProcessFace(TProzessInstanz& box, TCanvas& canvas, const TRect& area, int32_t s) {
  TBasicProcessInstance& instance = *box.BasicPI();
  const TPlan& plan = box.Plan();
  const int32_t x0 = area.Left, y0 = area.Top, x1 = area.Right, y1 = area.Bottom;
  const TFont& face = TKuvoSettings::Instance().DefPlanPrcFont;

  // A box with a picture shows the picture alone.
  if (plan.ShowGraphics() && box.Graphic() != nullptr) {
    canvas.StretchDraw(area, *box.Graphic());
    return;
  }

  const TColor fill = ProcessBoxFillColor(box, instance.GetColor());
  canvas.Brush.Style = TBrushStyle::Solid;
  canvas.Brush.Color = fill;
  canvas.Font.Assign(face);
  ScaleFont(canvas.Font, s);
  canvas.FillRect(area);
  const TRect inner = ProcessBoxGradientArea(area, canvas.Pen.Width);
  canvas.GradientFillRect(inner, clWhite, fill, 1);
  canvas.Brush.Style = TBrushStyle::Clear;

  // The icon at the top right, clear of the connection marks when they show.
  const TImageList* images = box.Images();
  int32_t margin = 9;
  if (images != nullptr && images->HasImage(box.ImageIndex())) {
    const int32_t k = plan.ShowConnectionMarks ? 6 : 3;
    const TRect icon = s == 100 ? TRect{x1 - k - images->Width, y0 + 3, x1 - k, y0 + 3 + images->Height}
                                : TRect{x1 - ToView(k + images->Width, s), y0 + ToView(3, s), x1 - ToView(k, s),
                                        y0 + ToView(3 + images->Height, s)};
    canvas.DrawImage(icon, *images, box.ImageIndex());
    margin = k + images->Width + 4;
  }
  int32_t w = x1 - x0 - ToView(margin, s);
  SetBold(canvas.Font, true);

  auto marker = [&](const std::string& text) {
    w -= canvas.TextWidth(text) + ToView(2, s);
    canvas.TextOut(x0 + w + ToView(5, s), y0 + ToView(5, s), text);
  };
  if (instance.IsFixed()) {
    canvas.Font.Color = clMaroon;
    marker("X");
  } else if (instance.GetAllocationKey() != nullptr || instance.GetExtendedAllocation() != nullptr) {
    canvas.Font.Color = clPurple;
    marker("A");
  }
  canvas.Font.Color = clBlue;
  if (auto* owner = dynamic_cast<TParametrizedKuvoObject*>(instance.GetReferencedObject());
      owner != nullptr && owner->GetParameterCount() > 0)
    marker("p");

  if (plan.LCIAPreviewActive) {
    const std::string label = plan.GetContributionText(box);
    if (!label.empty()) {
      SetBold(canvas.Font, false);
      canvas.TextOut(x1 - canvas.TextWidth(label) - ToView(5, s), y1 - canvas.TextHeight(label) - ToView(5, s),
                     label);
    }
  }

  canvas.Font.Style = face.Style;
  canvas.Font.Color = face.Color;
  const int32_t x = x0 + ToView(5, s);
  int32_t y = y0 + ToView(5, s);
  std::string text = box.BoxText();
  if (canvas.TextWidth(text) <= w) {
    canvas.TextRect({x, y, x + w - 1, inner.Bottom}, x, y, text);
  } else {
    // Wrapped at blanks; a word wider than the line is cut where it stops
    // fitting. Lines below the icon use the full width.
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
      if (images != nullptr && y - y0 >= ToView(3, s) + images->Width) w = x1 - x0 - ToView(8, s);
    }
  }

  if (plan.ShowConnectionMarks) {
    DrawConnectionMarks(canvas, instance, area, s, true);
    DrawConnectionMarks(canvas, instance, area, s, false);
  }
}

}  // namespace

void DrawProcessBox(TProzessInstanz& box, TCanvas& canvas, bool own_canvas) {
  TBasicProcessInstance* instance = box.BasicPI();
  if (instance == nullptr) return;
  const int32_t scale = box.Plan().ViewScale();
  const TPoint tl = box.GetTopLeft();
  const TPoint br = box.GetBottomRight();
  if (scale >= 100) {
    DrawProcessFace(box, canvas, ViewArea(box, own_canvas), scale);
    return;
  }
  // Zoomed out, the box is drawn at model size off-screen and scaled down in
  // one halftone copy, so that its text keeps its proportions.
  const TRect model{0, 0, br.X - tl.X, br.Y - tl.Y};
  std::unique_ptr<TCanvas> bitmap = canvas.CreateBitmap(model.Width(), model.Height());
  DrawProcessFace(box, *bitmap, model, 100);
  const TRect target = ViewArea(box, own_canvas);
  canvas.Brush.Style = TBrushStyle::Solid;
  canvas.Brush.Color = ProcessBoxFillColor(box, instance->GetColor());
  canvas.FillRect(target);
  canvas.StretchDrawHalftone(target, *bitmap, model);
  canvas.Frame3D(target, clBtnHighlight, clBtnShadow, 1);
}

namespace {

// The comment's face over `area` at zoom s (100 or more): frame (when asked
// for), fill and paragraphs, drawing until the text is used up or passes
// `bottom`.
void DrawCommentFace(TComment& comment, TCanvas& canvas, const TRect& area, int32_t s, bool framed, int32_t bottom) {
  canvas.Pen.Color = comment.GetFontColor();
  canvas.Brush.Color = comment.GetFontColor();
  canvas.Brush.Style = TBrushStyle::Solid;
  canvas.Font.Assign(TKuvoSettings::Instance().DefPlanCmntFont);
  canvas.Font.Color = comment.GetFontColor();
  ScaleFont(canvas.Font, s);
  TRect r = area;
  if (framed) {
    canvas.FrameRect(area);
    r = {area.Left + 1, area.Top + 1, area.Right - 1, area.Bottom - 1};
  }
  canvas.Brush.Color = comment.GetColor();
  canvas.FillRect(r);
  canvas.Brush.Style = TBrushStyle::Clear;

  const int32_t left = area.Left + ToView(5, s);
  const int32_t right = area.Right + ToView(5, s) - ToView(8, s);
  int32_t y = area.Top + ToView(5, s);
  const std::string& text = comment.GetText();
  size_t pos = 0;
  while (pos <= text.size() && y <= bottom) {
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

}  // namespace

void DrawCommentBox(TKommentar& box, TCanvas& canvas, bool own_canvas) {
  TComment* comment = box.BasicC();
  if (comment == nullptr) return;
  const int32_t scale = box.Plan().ViewScale();
  const TPoint tl = box.GetTopLeft();
  const TPoint br = box.GetBottomRight();
  if (scale >= 100) {
    const TRect area = ViewArea(box, own_canvas);
    DrawCommentFace(*comment, canvas, area, scale, comment->IsFramed(), area.Top + box.Height);
    return;
  }
  // Zoomed out, the comment is drawn at model size off-screen and scaled
  // down in one halftone copy, then framed whatever its frame flag.
  const TRect model{0, 0, br.X - tl.X, br.Y - tl.Y};
  std::unique_ptr<TCanvas> bitmap = canvas.CreateBitmap(model.Width(), model.Height());
  DrawCommentFace(*comment, *bitmap, model, 100, false, model.Bottom);
  const TRect target = ViewArea(box, own_canvas);
  canvas.StretchDrawHalftone(target, *bitmap, model);
  canvas.Brush.Style = TBrushStyle::Solid;
  canvas.Brush.Color = comment->GetFontColor();
  canvas.FrameRect({target.Left + 1, target.Top, target.Right, target.Bottom});
}

}  // namespace kuvo
