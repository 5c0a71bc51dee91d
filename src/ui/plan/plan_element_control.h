// TKuvoPlanControl: the common base of the boxes on a plan (process
// instances, comments). A box mirrors the rectangle of its model object
// (model units) at the plan control's zoom (view pixels); every change of
// geometry goes into the model object first and the box's bounds follow
// (UpdateBounds). The base does selection with eight grab handles, moving
// and resizing with grid snapping.
//
// TAnfasser: a 5 × 5 grab handle, numbered 1 to 8 around a box, or carrying a
// point index on an arrow. TSelectionControl: what the drag image of a box
// records of its last drawing (the plan draws it while boxes are moved).
//
// Ownership: the plan control owns its boxes; a box owns its handles, its
// selection entry and its drag image. A handle that is being dragged when
// its box lets go of it passes to the plan control, which frees it once
// another handle becomes the active one. The model object belongs to the
// plan; the box frees it (which takes it out of the plan) only when the plan
// control's KeepInstances is not set.
//
// Threads: the thread that owns the plan control.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "ui/common/canvas.h"
#include "ui/plan/plan_control_base.h"

namespace kuvo {

class TInstanceObject;
class TPlan;

// The smallest side of a box in model units.
inline constexpr int32_t kMinBoxSide = 15;

class TAnfasser : public TPlanWidget {
 public:
  // Hidden, 5 × 5; black while the plan is editable, else gray.
  TAnfasser(TPlan* plan, int32_t number, bool on_box);

  int32_t Number() const { return FNumber; }
  bool OnBox() const { return FOnBox; }
  TColor Color() const { return FColor; }
  // The centre: Left + Width div 2, Top + Height div 2.
  int32_t X() const { return Left + Width / 2; }
  int32_t Y() const { return Top + Height / 2; }
  void SetX(int32_t x) { Left = x - Width / 2; }
  void SetY(int32_t y) { Top = y - Height / 2; }
  // The handle lost its box or arrow while it was dragged: it hides itself
  // at the next mouse-up and the plan control frees it later.
  bool HideOnMouseUp = false;

  // Mouse events in the handle's own pixels; they drive the plan's resize
  // (or, for an arrow's handle, its point drag) while the plan is editable.
  void MouseDown(TShiftState shift, int32_t x, int32_t y);
  void MouseMove(TShiftState shift, int32_t x, int32_t y);
  void MouseUp(TShiftState shift, int32_t x, int32_t y);

 private:
  TPlan* FPlan;
  TPoint FGrab;
  int32_t FNumber;
  bool FOnBox;
  TColor FColor;
};

class TSelectionControl {
 public:
  // Step 0 restores, 1 saves the background, 2 draws; every step records the
  // rectangle's left and top as the last drawn position.
  void DrawAt(TCanvas& canvas, const TRect& rect, int step);
  // Records the box's size; the pixels of the snapshot come with painting.
  void TakeSnapshot(const TPlanWidget& box) { Size = {box.Width, box.Height}; }
  TPoint Size;
  int32_t LastLeft = 0;
  int32_t LastTop = 0;
  TRect LastRect = kNoRect;
};

class TKuvoPlanControl : public TPlanWidget {
 public:
  TKuvoPlanControl(TPlan& plan, TInstanceObject* object);
  // Deselects; frees the model object unless the plan keeps instances.
  ~TKuvoPlanControl() override;
  TKuvoPlanControl(const TKuvoPlanControl&) = delete;
  TKuvoPlanControl& operator=(const TKuvoPlanControl&) = delete;

  TPlan& Plan() const { return FPlan; }
  TInstanceObject* ModelObject() const { return FObject; }
  bool Selected() const { return FSelected; }
  bool Moving() const { return FMoving; }
  // During a move: the snapped new left and top minus Left and Top.
  TPoint MoveOffset;

  // ---- Virtual operations ----

  virtual void DrawTo(TCanvas& canvas) = 0;
  virtual void PlaceHandles();
  virtual TPoint GetTopLeft() const = 0;
  virtual void SetTopLeft(TPoint p) = 0;
  virtual TPoint GetBottomRight() const = 0;
  virtual void SetBottomRight(TPoint p) = 0;
  virtual int32_t GetMinWidth() const { return kMinBoxSide; }
  virtual int32_t GetMinHeight() const { return kMinBoxSide; }
  virtual void Select();
  virtual void Deselect();
  // The base switches the hint off.
  virtual void UpdateHint() { ShowHint = false; }

  // Paints the box on its own canvas (at (0, 0) rather than at its model
  // rectangle).
  void Paint(TCanvas& own_canvas);
  bool PaintingOwnCanvas() const { return FPaintingOwn; }

  // ---- Mouse, in the box's own pixels ----

  // Selects (Shift toggles) and arms a press on an editable plan.
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  // A move of more than 4 pixels from the press starts moving the selection.
  void MouseMove(TShiftState shift, int32_t x, int32_t y);
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  // Ends a move in progress.
  virtual void DblClick();
  TShiftState LastMouseUpShift;
  // A key released on the box: the Delete key (46) deletes the selection of
  // an editable plan, this box among it when it is selected (the box may be
  // gone when the call returns).
  void KeyUp(uint16_t key);

  // ---- Geometry ----

  // Bounds from the model rectangle at the plan's zoom.
  void UpdateBounds();
  // Puts the top-left corner at (x, y) in model units, keeping the size; the
  // plan is not marked changed.
  void MoveTo(int32_t x, int32_t y);
  void GetBottomRightXY(int32_t& right, int32_t& bottom) const;
  // True unless the model rectangle reaches outside the given one.
  bool IsInside(int32_t left, int32_t top, int32_t right, int32_t bottom) const;
  // Handle 1..8, nil otherwise or while not selected.
  TAnfasser* GetHandle(int number) const;

  // ---- Moving and resizing, driven by the plan control ----

  // The drag image, made on first use; with take_snapshot it records the
  // box as it is now.
  TSelectionControl& GetSelectionImage(bool take_snapshot = false);
  void BeginMove();
  void EndMove();
  void BeginResize(int handle);
  void ResizeBy(int32_t dx, int32_t dy);
  void FinishResize();
  void ApplyMoveOrResize();
  int ResizeHandle() const { return FResizeHandle; }
  TRect Pending() const { return {FPendingLeft, FPendingTop, FPendingWidth, FPendingHeight}; }

 protected:
  void BoundsChanged() override;
  // The entry that Select hands to the plan, allocated on first use.
  TPlanSelection SelectionEntry();

 private:
  TPlan& FPlan;
  TInstanceObject* FObject;
  bool FSelected = false;
  bool FPaintingOwn = false;
  bool FPressArmed = false;
  TPoint FPress{-1, -1};
  bool FMoving = false;
  int FResizeHandle = 0;
  int32_t FPendingLeft = 0;
  int32_t FPendingTop = 0;
  int32_t FPendingWidth = 0;
  int32_t FPendingHeight = 0;
  std::array<std::unique_ptr<TAnfasser>, 8> FHandles;
  std::unique_ptr<TSelectionControl> FDragImage;
  std::unique_ptr<RPlanSelection> FEntry;
};

}  // namespace kuvo
