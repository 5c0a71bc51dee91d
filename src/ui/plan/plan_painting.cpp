// How the plan control paints the plan: background, header (caption,
// parameter marker, subtitle, note lines), arrows with their labels, and,
// for pictures and printing, the boxes. Below 100 % the header and the arrows
// are drawn once at 100 % off screen and scaled down in one halftone copy, so
// that text and lines keep their proportions; the boxes do the same for
// themselves (box_painting.cpp).
#include <algorithm>
#include <memory>
#include <string>

#include "foundation/program_settings.h"
#include "model/core/model_interfaces.h"
#include "model/core/object_cache_interface.h"
#include "model/plans/plan.h"
#include "ui/plan/flow_arrow.h"
#include "ui/plan/plan_control.h"
#include "ui/plan/plan_element_control.h"

namespace kuvo {

namespace {

constexpr const char* kPreviewLine = "LCIA preview: ";
constexpr const char* kPreviewNotDefined = "(not defined)";
// The overlay's see-through colour and the rubber band's fill.
constexpr TColor kOverlayTransparent = clGreen;
constexpr TColor kRubberBandFill = 0xAB5303;

void SetFontBold(TFont& font, bool bold) {
  const uint64_t bit = uint64_t{1} << fsBold;
  font.Style = bold ? (font.Style | bit) : (font.Style & ~bit);
}

}  // namespace

std::string TPlan::GetPreviewObjectName() const {
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return kPreviewNotDefined;
  if (TKuvoObject* object = cache->GetObjectByGuid(LCIAPreviewGUID, 0)) return object->GetName();
  if (IFolder* folder = cache->GetTypeByGuid(LCIAPreviewGUID)) return folder->GetName();
  return kPreviewNotDefined;
}

void TPlan::Paint(TCanvas& canvas) {
  canvas.Brush.Style = TBrushStyle::Solid;
  canvas.Brush.Color = FPlan != nullptr ? FPlan->GetIntProperty(0) : Color;
  canvas.Pen.Color = canvas.Brush.Color;
  canvas.Rectangle(canvas.ClipRect());
  if (FPlan != nullptr && !FDestroying) PaintPlan(canvas, kNoRect, false, true);
}

void TPlan::PaintPlan(TCanvas& canvas, const TRect& rect, bool draw_elements, bool draw_flows) {
  if (FPlan == nullptr || FDestroying) return;
  const int32_t scale = FViewScale;
  std::unique_ptr<TCanvas> bitmap;
  int32_t extent_x = 0;
  int32_t extent_y = 0;
  // The scale is set for the drawing alone (nothing is deselected or moved)
  // and put back on every way out.
  struct TScaleKeeper {
    TPlan& plan;
    int32_t scale;
    ~TScaleKeeper() {
      plan.FViewScale = scale;
      plan.FPaintingScaledDown = false;
    }
  } keep_scale{*this, scale};
  if (scale < 100) {
    FViewScale = 100;
    FPaintingScaledDown = true;
    GetExtent(extent_x, extent_y);
    bitmap = canvas.CreateBitmap(extent_x, extent_y);
    bitmap->Brush = {Color, TBrushStyle::Solid};
    bitmap->FillRect({0, 0, extent_x, extent_y});
  }
  TCanvas& surface = bitmap != nullptr ? *bitmap : canvas;
  const int32_t s = FViewScale;
  const TRect area = rect == kNoRect ? surface.ClipRect() : rect;
  const TFont& plan_font = TKuvoSettings::Instance().DefPlanFont;

  surface.Brush = {FPlan->GetIntProperty(0), TBrushStyle::Solid};
  surface.Pen.Color = surface.Brush.Color;
  surface.Pen.Style = TPenStyle::Solid;
  surface.Rectangle(area);
  surface.Pen.Width = 3;

  surface.Font.Assign(plan_font);
  surface.Font.SetSize(ToView(plan_font.Size(), s));
  const std::string caption = GetCaption();
  surface.TextOut(ToView(6, s), ToView(2, s), caption);
  if (FPlan->GetParameterCount() > 0) {
    const int32_t caption_width = surface.TextWidth(caption);
    surface.Font.Color = clBlue;
    SetFontBold(surface.Font, true);
    surface.TextOut(ToView(16, s) + caption_width, ToView(2, s), "p");
    // Back to the plan font, still at the zoom, so that the lines below have
    // the same size with or without parameters.
    surface.Font.Color = plan_font.Color;
    surface.Font.Style = plan_font.Style;
  }

  surface.Font.Style = 0;
  surface.Font.SetSize(surface.Font.Size() / 2);
  const std::string subtitle = GetSubtitle();
  const int32_t caption_height = surface.TextHeight(caption);
  const int32_t subtitle_height = surface.TextHeight(subtitle);
  const int32_t gap = surface.Font.Size() / 4;
  const int32_t below_caption = ToView(14, s) + caption_height;
  surface.TextOut(ToView(6, s), below_caption, subtitle);
  const int32_t k = LCIAPreviewActive ? 2 : 1;
  if (ShowProcessNames) surface.TextOut(ToView(6, s), below_caption + k * (subtitle_height + gap), kProcessNamesShownNote);
  if (LCIAPreviewActive)
    surface.TextOut(ToView(6, s), below_caption + subtitle_height + gap, kPreviewLine + GetPreviewObjectName());

  if (draw_flows) DrawFlows(surface);

  if (bitmap != nullptr) {
    FViewScale = scale;
    FPaintingScaledDown = false;
    canvas.StretchDrawHalftone({0, 0, ToView(extent_x, scale), ToView(extent_y, scale)}, *bitmap,
                               {0, 0, extent_x, extent_y});
    bitmap.reset();
  }

  if (draw_elements)
    for (const auto& element : FElements) element->DrawTo(canvas);
}

void TPlan::DrawFlows(TCanvas& canvas) {
  for (const auto& arrow : Arrows) arrow->Draw(canvas);
  if (!ShowFlowNames && !ShowFlowAmounts) return;
  const TFont font = canvas.Font;
  const TFont& flow_font = TKuvoSettings::Instance().DefPlanFlowFont;
  canvas.Font.Assign(flow_font);
  canvas.Font.SetSize(ToView(flow_font.Size(), FViewScale));
  // Labels would shrink past reading in the scaled-down copy.
  if (FViewScale >= 100 && !FPaintingScaledDown)
    for (const auto& arrow : Arrows) {
      if (ShowFlowNames) arrow->DrawNameLabel(canvas);
      if (ShowFlowAmounts) arrow->DrawAmountLabels(canvas);
    }
  canvas.Font = font;
}

// ---------------------------------------------------------------- drag overlay

void TPlan::StartDragOverlay() {
  if (FOverlay != nullptr || FCanvas == &FMetricsCanvas) return;
  TCanvas& screen = Canvas();
  FOverlayRect = screen.ClipRect();
  const int32_t width = FOverlayRect.Width();
  const int32_t height = FOverlayRect.Height();
  FOverlayBackground = screen.CreateBitmap(width, height);
  FOverlayBackground->CopyRect({0, 0, width, height}, screen, FOverlayRect);
  FOverlayComposite = screen.CreateBitmap(width, height);
  FOverlay = screen.CreateBitmap(width, height);
  FOverlay->Pen = {clRed, 6, TPenStyle::Solid};
  FOverlay->Brush.Style = TBrushStyle::Solid;
  ClearOverlay();
}

void TPlan::ClearOverlay() {
  if (FOverlay == nullptr) return;
  const TBrush brush = FOverlay->Brush;
  FOverlay->Brush = {kOverlayTransparent, TBrushStyle::Solid};
  FOverlay->FillRect({0, 0, FOverlayRect.Width(), FOverlayRect.Height()});
  FOverlay->Brush = brush;
}

void TPlan::ShowOverlay(uint8_t alpha) {
  if (FOverlay == nullptr) return;
  const TRect whole{0, 0, FOverlayRect.Width(), FOverlayRect.Height()};
  FOverlayComposite->CopyRect(whole, *FOverlayBackground, whole);
  FOverlayComposite->BlendOverlay(whole, *FOverlay, kOverlayTransparent, alpha);
  Canvas().CopyRect(FOverlayRect, *FOverlayComposite, whole);
}

void TPlan::EndDragOverlay(bool restore) {
  if (FOverlay == nullptr) return;
  if (restore)
    Canvas().CopyRect(FOverlayRect, *FOverlayBackground, {0, 0, FOverlayRect.Width(), FOverlayRect.Height()});
  FOverlay.reset();
  FOverlayBackground.reset();
  FOverlayComposite.reset();
  FOverlayRect = kNoRect;
}

void TPlan::DrawRubberBand(const TRect& rect) {
  if (FOverlay == nullptr || (rect.Left == rect.Right && rect.Top == rect.Bottom)) return;
  ClearOverlay();
  TCanvas& layer = *FOverlay;
  layer.Pen = {clBlack, 2, TPenStyle::Dot};
  layer.Brush = {kRubberBandFill, TBrushStyle::Solid};
  layer.Rectangle({std::min(rect.Left, rect.Right), std::min(rect.Top, rect.Bottom), std::max(rect.Left, rect.Right),
                   std::max(rect.Top, rect.Bottom)});
  ShowOverlay(kOverlayAlpha);
}

void TPlan::DrawConnectLine(TPoint from, TPoint to) {
  if (FOverlay == nullptr) return;
  ClearOverlay();
  TCanvas& layer = *FOverlay;
  layer.Pen = {clBlack, 4, TPenStyle::Solid};
  layer.MoveTo(from.X, from.Y);
  layer.LineTo(to.X, to.Y);
  ShowOverlay(kOverlayAlpha);
}

}  // namespace kuvo
