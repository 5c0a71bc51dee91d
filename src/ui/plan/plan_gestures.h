// TPlanGestures: the mouse and keyboard of one plan control. A window (or a
// test) hands it every input event of the plan's area in the control's view
// pixels; it finds what lies under the pointer — a grab handle, a box's
// connection handle, a box, an arrow or the background — and runs the
// gesture that starts there: selecting by click or rubber band, moving the
// selected boxes, resizing them or dragging an arrow's point through a
// handle, connecting two boxes, deleting, renaming the plan, and the
// double-click actions.
//
// The control or handle that took a mouse-down gets every move and the
// mouse-up until the button is released (the capture), as a toolkit would
// route them. A double-click arrives as DblClick followed by the mouse-down
// that comes with it, which the double-click makes ignored.
//
// Every editing gesture needs the plan control's Editable flag; without it
// clicks and the rubber band still select. Nothing here ever lets the
// program handle other pending events while a gesture runs: a gesture's
// state is changed only by its own events.
//
// Ownership: the router borrows the plan control, which must outlive it.
// Threads: the plan control's.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/common/canvas.h"
#include "ui/plan/plan_control_base.h"

namespace kuvo {

class TAnfasser;
class TFlowBase;
class TFlussInstanz;
class TKuvoPlanControl;
class TPlan;
class TProzessInstanz;
class TVerbindAnfasser;

class TPlanGestures {
 public:
  explicit TPlanGestures(TPlan& plan);
  TPlanGestures(const TPlanGestures&) = delete;
  TPlanGestures& operator=(const TPlanGestures&) = delete;

  TPlan& Plan() const { return FPlan; }

  // ---- Events of the plan's area (view pixels of the plan control) ----

  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void MouseMove(TShiftState shift, int32_t x, int32_t y);
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  // The double-click of the left button at (x, y); the window sends the
  // mouse-down of the second press after it.
  void DblClick(TShiftState shift, int32_t x, int32_t y);
  // A key released while the plan (or one of its boxes) has the focus.
  void KeyUp(uint16_t key);
  // Whether a dragged object may be dropped: only on an editable plan, and
  // then as OnDragOver decides when set.
  bool DragOver(int32_t x, int32_t y);
  // Drops it: OnDragDrop on an editable plan.
  void DragDrop(int32_t x, int32_t y);

  // ---- The plan background's gestures ----

  void BackgroundMouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void BackgroundMouseMove(TShiftState shift, int32_t x, int32_t y);
  void BackgroundMouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void BackgroundDblClick();

  // ---- Connecting two boxes (from a box's connection handle) ----

  // (x, y): the pointer in the plan's pixels.
  void BeginConnect(int32_t x, int32_t y);
  void DragConnect(int32_t x, int32_t y);
  // The connection line ends at its last point: the box under it, or an
  // arrow under it, is connected with the dragging box. `input_side`: the
  // box's left (input) handle was dragged, so the box is the sink.
  void EndConnect(bool input_side, TProzessInstanz* box);
  // Whether a connection may be made (nil for what is not given); a refusal
  // is told to the user as "Variable flow quantities: Invalid cross
  // reference!".
  bool CheckCrossReference(TProzessInstanz* source, TProzessInstanz* sink, TFlussInstanz* arrow, TFlowBase* flow);

  // ---- What the window draws over the plan while a gesture runs ----

  bool DragOverlay() const { return FOverlay; }
  bool RubberBandActive() const { return FBandActive; }
  // The band's corners as the pointer made them (origin and end).
  TPoint BandOrigin() const { return FOrigin; }
  TPoint BandEnd() const { return FEnd; }
  bool Connecting() const { return FConnecting; }
  TPoint ConnectOrigin() const { return FOrigin; }
  TPoint ConnectEnd() const { return FEnd; }
  TShiftState LastMouseUpShift;

  // ---- Hooks of the hosting window ----

  // The overlay (band or connection line) changed: the window repaints.
  std::function<void()> OnOverlayChanged;
  // The plan control takes the keyboard focus (the window must not scroll).
  std::function<void()> OnFocusPlan;
  // A short warning sound.
  std::function<void()> OnBeep;
  // After the control's own mouse-down handling, with the position in model
  // units.
  std::function<void(TMouseButton, TShiftState, int32_t, int32_t)> OnMouseDown;
  std::function<bool(int32_t, int32_t)> OnDragOver;
  std::function<void(int32_t, int32_t)> OnDragDrop;

 private:
  enum class TTarget : uint8_t { None, Background, Box, Handle, ConnectHandle };

  // What lies under (x, y), topmost first.
  TAnfasser* HandleAt(int32_t x, int32_t y) const;
  TProzessInstanz* ConnectHandleAt(int32_t x, int32_t y, bool& input_side) const;
  TKuvoPlanControl* BoxAt(int32_t x, int32_t y) const;
  void StartOverlay();
  void EndOverlay();
  // The band or the connection line onto the plan's overlay.
  void DrawOverlay();
  void Changed() const;
  bool ConnectToBox(bool input_side, TProzessInstanz* box, TProzessInstanz* target, bool& error);
  bool ConnectToArrow(bool input_side, TProzessInstanz* box, bool& error);

  TPlan& FPlan;
  // The capture: who gets moves and the mouse-up until the button is up.
  TTarget FTarget = TTarget::None;
  TKuvoPlanControl* FBox = nullptr;
  TAnfasser* FHandle = nullptr;
  TProzessInstanz* FConnectBox = nullptr;
  bool FConnectInput = false;
  bool FOverlay = false;
  bool FBandActive = false;
  bool FConnecting = false;
  TPoint FOrigin;
  TPoint FEnd;
};

}  // namespace kuvo
