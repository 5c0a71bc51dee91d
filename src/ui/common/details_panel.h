// TDetailsPanel: a panel with a caption bar that a click folds up to the
// caption or opens again. A details panel inside another details panel makes
// its parent grow or shrink with it and moves the parent's controls below it,
// so nested groups fold like an outline.
//
// The panel keeps its open height in ExpandedHeight, both when it closes and
// whenever its bounds change while it is open. A window toolkit forwards the
// mouse in panel pixels (MouseMove, MouseLeave, Click) and paints through
// Paint; OnRepaint asks it to paint again.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/program_settings.h"
#include "ui/common/canvas.h"
#include "ui/common/form_controls.h"

namespace kuvo {

// The orange of the fold arrows under the mouse.
inline constexpr TColor kHotArrowColor = 1033471;

class TDetailsPanel : public TFormControl {
 public:
  // Open, not hot, a button shape, caption height 0 (computed when placed),
  // no caption colours, no top line, the caption font bold.
  explicit TDetailsPanel(std::string name);

  bool Expanded() const { return expanded_; }
  // Opens (true) or closes the panel; nothing when it already is so.
  void SetExpanded(bool value);
  int32_t ExpandedHeight() const { return expanded_height_; }
  // Stored; an open panel takes the height at once.
  void SetExpandedHeight(int32_t value);
  bool Hot() const { return hot_; }
  int32_t CaptionHeight() const { return caption_height_; }
  void SetCaptionHeight(int32_t value);
  TColor CaptionBackground() const { return caption_background_; }
  TColor CaptionBackgroundTo() const { return caption_background_to_; }
  void SetCaptionBackground(TColor value);
  void SetCaptionBackgroundTo(TColor value);
  bool UseCaptionColors() const { return use_caption_colors_; }
  TColor Color() const { return color_; }
  // Without caption colours of its own the caption follows the panel colour.
  void SetColor(TColor value);
  bool HasButtonShape = true;
  TColor TopLineColor = clNone;
  int32_t BorderWidth = 0;
  TFont CaptionFont;
  // Draws its parent's background instead of the caption bar's colours.
  bool ParentBackground = false;

  int32_t ClientHeight() const { return Height() - 2 * BorderWidth; }

  // The panel got its parent: without a caption height, five thirds of the
  // line height of "Xy" in the caption font on the canvas.
  void Placed(TCanvas& canvas);
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;

  // Mouse at y in panel pixels: hot while over the caption bar (an enabled panel only).
  void MouseMove(int32_t x, int32_t y);
  void MouseLeave();
  // A click (after MouseMove to its point) toggles a hot panel.
  void Click();

  void Paint(TCanvas& canvas);

  std::function<void(TDetailsPanel&)> OnExpand;
  std::function<void(TDetailsPanel&)> OnCompress;
  std::function<void(TDetailsPanel&)> OnClick;
  std::function<void(TDetailsPanel&)> OnRepaint;

 private:
  void UpdateCaptionColors();
  void Repaint();
  // This panel's parent, as a details panel grows or shrinks by d for it.
  void ResizeParentBy(int32_t d);

  bool hot_ = false;
  bool expanded_ = true;
  bool use_caption_colors_ = false;
  int32_t caption_height_ = 0;
  int32_t expanded_height_;
  TColor caption_background_ = clNone;
  TColor caption_background_to_ = clNone;
  TColor color_ = clBtnFace;
};

// Fills the rectangle with n bands from `from` to `to` (vertical bands of a
// horizontal gradient, or horizontal bands from top to bottom); `to` clNone
// draws the rectangle in `from`. Band i runs from round(i × size / n) over
// round(size / n) + 1 pixels, so the last band ends one pixel past the
// rectangle (the canvas clips at the window's edge).
void DrawGradientBands(TCanvas& canvas, TColor from, TColor to, int32_t n, const TRect& rect, bool horizontal);

}  // namespace kuvo
