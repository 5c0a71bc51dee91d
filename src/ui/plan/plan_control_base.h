// What every control of the plan editor shares: the selection entries, the
// mapping between model units and view pixels, grid snapping, and the small
// widget base that stands in for a toolkit control (bounds, visibility, hint).
//
// The controls are plain objects: they keep their geometry and state and
// paint through a TCanvas (ui/common/canvas.h) when asked, so plans can be
// built, laid out and edited by code without a window.
//
// Threads: the thread that owns the plan control.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/common/input_events.h"

namespace kuvo {

class TInstanceObject;
class TKuvoPlanControl;
class TPlan;

// One selected model object and the control that shows it (nil for an arrow).
// Whoever is selected allocates its entry once and keeps it until it goes;
// the selection list never frees entries.
struct RPlanSelection {
  TInstanceObject* Object = nullptr;
  TKuvoPlanControl* Control = nullptr;
};
using TPlanSelection = RPlanSelection*;
using TSelectionList = std::vector<TPlanSelection>;

// v × scale / 100 and v × 100 / scale, computed in double and rounded to the
// nearest integer with halves to even; scale is the plan's zoom in percent.
int32_t ToView(int32_t v, int32_t scale);
int32_t ToModel(int32_t v, int32_t scale);

// The grid step of moves, resizes and point drags in view pixels (the
// program setting PlanGridSize); a setting below 1 counts as 1.
int32_t PlanGridSize();
// v down to a multiple of the grid (division towards zero); v itself while
// snapping is suspended.
int32_t SnapToGrid(int32_t v, bool suspended);

// The scroll box a plan control may lie in (the window that hosts the plan
// editor provides it): its horizontal and vertical scroll positions.
class IPlanScrollBox {
 public:
  virtual int32_t GetScrollX() const = 0;
  virtual int32_t GetScrollY() const = 0;
  virtual void SetScrollPosition(int32_t x, int32_t y) = 0;

 protected:
  virtual ~IPlanScrollBox() = default;
};

// Set after a double-click has been handled, so that the mouse-down the
// platform sends with it does nothing; the next mouse-down on a box clears it.
extern bool IgnoreNextMouseDown;

// The geometry and visibility a toolkit control would carry (view pixels,
// relative to the plan control).
class TPlanWidget {
 public:
  virtual ~TPlanWidget() = default;

  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool Visible = true;
  bool ShowHint = false;
  std::string Hint;

  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
    if (left == Left && top == Top && width == Width && height == Height) return;
    Left = left;
    Top = top;
    Width = width;
    Height = height;
    BoundsChanged();
  }

 protected:
  // After SetBounds changed the geometry (a plan element tells its plan, whose
  // hit grid follows it).
  virtual void BoundsChanged() {}
};

}  // namespace kuvo
