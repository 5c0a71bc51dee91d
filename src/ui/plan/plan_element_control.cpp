#include "ui/plan/plan_element_control.h"

#include <algorithm>
#include <cstdlib>

#include "model/plans/instance_object.h"
#include "model/plans/plan.h"
#include "model/plans/plan_comment.h"
#include "ui/plan/plan_control.h"

namespace kuvo {

// ---------------------------------------------------------------- TAnfasser

TAnfasser::TAnfasser(TPlan* plan, int32_t number, bool on_box)
    : FPlan(plan), FNumber(number), FOnBox(on_box), FColor(plan == nullptr || plan->Editable ? clBlack : clGray) {
  Width = 5;
  Height = 5;
  Visible = false;
}

void TAnfasser::MouseDown(TShiftState shift, int32_t x, int32_t y) {
  if (FPlan == nullptr || !FPlan->Editable) return;
  FGrab = {x + Left, y + Top};
  FPlan->SetActiveAnfasser(this);
  FPlan->GridSnapSuspended = shift.Alt;
  FPlan->BeginResize(FNumber, x, y);
}

void TAnfasser::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (FPlan == nullptr || !FPlan->Editable || !shift.Left) return;
  int32_t dx = x + Left - FGrab.X;
  int32_t dy = y + Top - FGrab.Y;
  FPlan->GridSnapSuspended = shift.Alt;
  if (!FOnBox) {
    // An arrow's point stays at least 10 pixels inside the plan control.
    const int32_t cx = X();
    const int32_t cy = Y();
    dx = std::clamp(cx + dx, 10, std::max(10, FPlan->Width - 10)) - cx;
    dy = std::clamp(cy + dy, 10, std::max(10, FPlan->Height - 10)) - cy;
  }
  FPlan->ResizeSelection(dx, dy);
}

void TAnfasser::MouseUp(TShiftState shift, int32_t /*x*/, int32_t /*y*/) {
  if (FPlan == nullptr || !FPlan->Editable) return;
  FPlan->GridSnapSuspended = shift.Alt;
  FPlan->FinishResize();
  if (HideOnMouseUp) Visible = false;
}

// ---------------------------------------------------------------- TSelectionControl

void TSelectionControl::DrawAt(TCanvas& /*canvas*/, const TRect& rect, int step) {
  if (step == 2) LastRect = rect;
  LastLeft = rect.Left;
  LastTop = rect.Top;
}

// ---------------------------------------------------------------- TKuvoPlanControl

TKuvoPlanControl::TKuvoPlanControl(TPlan& plan, TInstanceObject* object) : FPlan(plan), FObject(object) {}

void TKuvoPlanControl::BoundsChanged() { FPlan.ElementBoundsChanged(*this); }

TKuvoPlanControl::~TKuvoPlanControl() {
  FPlan.ElementGoing(*this);
  Deselect();
  if (FPlan.KeepInstances || FObject == nullptr) return;
  auto* plan = dynamic_cast<TPlan2*>(FObject->GetPlan());
  if (plan == nullptr) return;
  if (auto* instance = dynamic_cast<TBasicProcessInstance*>(FObject))
    plan->DeleteProcessInstance(instance);
  else if (auto* comment = dynamic_cast<TComment*>(FObject))
    plan->DeleteComment(comment);
}

void TKuvoPlanControl::Paint(TCanvas& own_canvas) {
  FPaintingOwn = true;
  try {
    DrawTo(own_canvas);
  } catch (...) {
    FPaintingOwn = false;
    throw;
  }
  FPaintingOwn = false;
}

void TKuvoPlanControl::UpdateBounds() {
  const int32_t s = FPlan.ViewScale();
  const TPoint tl = GetTopLeft();
  const TPoint br = GetBottomRight();
  SetBounds(ToView(tl.X, s), ToView(tl.Y, s), ToView(br.X - tl.X, s), ToView(br.Y - tl.Y, s));
}

void TKuvoPlanControl::MoveTo(int32_t x, int32_t y) {
  const TPoint tl = GetTopLeft();
  const TPoint br = GetBottomRight();
  SetBottomRight({x + br.X - tl.X, y + br.Y - tl.Y});
  SetTopLeft({x, y});
  UpdateBounds();
}

void TKuvoPlanControl::GetBottomRightXY(int32_t& right, int32_t& bottom) const {
  const TPoint br = GetBottomRight();
  right = br.X;
  bottom = br.Y;
}

bool TKuvoPlanControl::IsInside(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
  const TPoint tl = GetTopLeft();
  const TPoint br = GetBottomRight();
  return !(tl.X < left || right < br.X || tl.Y < top || bottom < br.Y);
}

TAnfasser* TKuvoPlanControl::GetHandle(int number) const {
  if (number < 1 || number > 8) return nullptr;
  return FHandles[number - 1].get();
}

TPlanSelection TKuvoPlanControl::SelectionEntry() {
  if (!FEntry) FEntry = std::make_unique<RPlanSelection>();
  FEntry->Object = FObject;
  FEntry->Control = this;
  return FEntry.get();
}

void TKuvoPlanControl::PlaceHandles() {
  if (!FSelected) return;
  const int32_t l = Left, t = Top, w = Width, h = Height;
  const TPoint centres[8] = {{l, t},
                             {(2 * l + w) / 2, t},
                             {l + w, t},
                             {l, (2 * t + h) / 2},
                             {l + w, (2 * t + h) / 2},
                             {l, t + h},
                             {(2 * l + w) / 2, t + h},
                             {l + w, t + h}};
  for (int i = 0; i < 8; ++i) {
    TAnfasser* handle = FHandles[i].get();
    if (handle == nullptr) continue;
    handle->SetX(centres[i].X);
    handle->SetY(centres[i].Y);
    handle->Visible = true;
  }
}

void TKuvoPlanControl::Select() {
  if (!FSelected) {
    for (int i = 0; i < 8; ++i) FHandles[i] = std::make_unique<TAnfasser>(&FPlan, i + 1, true);
    FSelected = true;
    PlaceHandles();
    FPlan.FocusElement(*this);
  }
  FPlan.AddSelection(SelectionEntry());
}

void TKuvoPlanControl::Deselect() {
  if (FSelected) {
    FSelected = false;
    FMoving = false;
    FResizeHandle = -1;
    for (auto& handle : FHandles) {
      if (!handle) continue;
      if (handle.get() == FPlan.activeAnfasser()) {
        handle->Visible = false;
        handle->HideOnMouseUp = true;
        FPlan.AdoptDroppedHandle(std::move(handle));
      }
      handle.reset();
    }
  }
  if (FEntry) FPlan.RemoveSelection(FEntry.get());
}

void TKuvoPlanControl::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (IgnoreNextMouseDown) {
    IgnoreNextMouseDown = false;
    return;
  }
  FPlan.GridSnapSuspended = shift.Alt;
  if (button == TMouseButton::Left || button == TMouseButton::Right) {
    if (shift.Shift) {
      if (FSelected)
        Deselect();
      else
        Select();
    } else if (!FSelected) {
      FPlan.BeginSelectionUpdate();
      FPlan.DeselectAll();
      FPlan.EndSelectionUpdate();
      Select();
    }
  }
  if (FPlan.Editable && button == TMouseButton::Left) {
    FPressArmed = true;
    FPress = {x, y};
  }
}

void TKuvoPlanControl::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (FPressArmed && shift.Left) {
    // A small tremble of the hand is no move.
    constexpr int32_t kMoveThreshold = 4;
    if (std::abs(x - FPress.X) <= kMoveThreshold && std::abs(y - FPress.Y) <= kMoveThreshold) return;
    FPressArmed = false;
    if (!FSelected && shift.Shift) Select();
    FPlan.BeginMove(FPress.X, FPress.Y);
  }
  FPlan.GridSnapSuspended = shift.Alt;
  if (FMoving) FPlan.MoveSelection(x, y);
}

void TKuvoPlanControl::MouseUp(TMouseButton /*button*/, TShiftState shift, int32_t /*x*/, int32_t /*y*/) {
  FPressArmed = false;
  LastMouseUpShift = shift;
  FPlan.GridSnapSuspended = shift.Alt;
  if (FMoving) FPlan.EndMove();
  if (FPlan.Editable) FPlan.FocusElement(*this);
}

void TKuvoPlanControl::KeyUp(uint16_t key) { FPlan.KeyUp(key); }

void TKuvoPlanControl::DblClick() {
  if (FMoving) FPlan.EndMove();
  FMoving = false;
}

TSelectionControl& TKuvoPlanControl::GetSelectionImage(bool take_snapshot) {
  if (!FDragImage) FDragImage = std::make_unique<TSelectionControl>();
  if (take_snapshot) FDragImage->TakeSnapshot(*this);
  return *FDragImage;
}

void TKuvoPlanControl::BeginMove() {
  if (!FSelected) return;
  FPendingLeft = 0;
  FPendingTop = 0;
  FMoving = true;
  ShowHint = false;
  Visible = false;
  GetSelectionImage().DrawAt(FPlan.Canvas(), {Left, Top, Left + Width, Top + Height}, 2);
}

void TKuvoPlanControl::EndMove() {
  if (FMoving) {
    const int32_t s = FPlan.ViewScale();
    const TSelectionControl& image = GetSelectionImage();
    const int32_t left = image.LastLeft;
    const int32_t top = image.LastTop;
    SetTopLeft({ToModel(left, s), ToModel(top, s)});
    SetBottomRight({ToModel(left + Width, s), ToModel(top + Height, s)});
    UpdateBounds();
    Visible = true;
    PlaceHandles();
  }
  UpdateHint();
}

void TKuvoPlanControl::BeginResize(int handle) {
  if (!FSelected) return;
  FPendingLeft = 0;
  FPendingTop = 0;
  FResizeHandle = handle;
  ShowHint = false;
}

void TKuvoPlanControl::ResizeBy(int32_t dx, int32_t dy) {
  if (FResizeHandle <= 0) return;
  const int32_t s = FPlan.ViewScale();
  const int32_t m = ToView(kMinBoxSide, s);
  const bool suspended = FPlan.GridSnapSuspended;
  const int h = FResizeHandle;
  int32_t left = Left, top = Top, right = Left + Width, bottom = Top + Height;
  const int32_t dxp = dx + FPendingLeft;
  const int32_t dyp = dy + FPendingTop;
  // Each moved edge is snapped; what the grid swallowed waits for the next step.
  auto snap = [&](int32_t value, int32_t& pending) {
    pending = value;
    const int32_t snapped = SnapToGrid(value, suspended);
    pending -= snapped;
    return snapped;
  };
  if (h == 1 || h == 2 || h == 3) top = snap(Height - dyp < m ? bottom - m : Top + dyp, FPendingTop);
  if (h == 6 || h == 7 || h == 8) bottom = snap(Height + dyp < m ? Top + m : bottom + dyp, FPendingTop);
  if (h == 1 || h == 4 || h == 6) left = snap(Width - dxp < m ? right - m : Left + dxp, FPendingLeft);
  if (h == 3 || h == 5 || h == 8) right = snap(Width + dxp < m ? Left + m : right + dxp, FPendingLeft);
  FPendingWidth = right - left;
  FPendingHeight = bottom - top;
  SetTopLeft({ToModel(left, s), ToModel(top, s)});
  SetBottomRight({ToModel(left + FPendingWidth, s), ToModel(top + FPendingHeight, s)});
  UpdateBounds();
  PlaceHandles();
}

void TKuvoPlanControl::FinishResize() {
  if (FResizeHandle <= 0) return;
  const int32_t m = ToView(kMinBoxSide, FPlan.ViewScale());
  const int h = FResizeHandle;
  int32_t left = Left, top = Top, right = Left + Width, bottom = Top + Height;
  if (bottom - top < m) {
    if (h >= 1 && h <= 3) top = bottom - m;
    if (h >= 6 && h <= 8) bottom = top + m;
  }
  if (right - left < m) {
    if (h == 1 || h == 4 || h == 6) left = right - m;
    if (h == 3 || h == 5 || h == 8) right = left + m;
  }
  FPendingLeft = left;
  FPendingTop = top;
  FPendingWidth = right - left;
  FPendingHeight = bottom - top;
  UpdateHint();
}

void TKuvoPlanControl::ApplyMoveOrResize() {
  const int32_t s = FPlan.ViewScale();
  if (FMoving && (FPendingLeft != 0 || FPendingTop != 0)) {
    SetTopLeft({ToModel(Left + FPendingLeft, s), ToModel(Top + FPendingTop, s)});
    SetBottomRight({ToModel(Left + Width + FPendingLeft, s), ToModel(Top + Height + FPendingTop, s)});
    UpdateBounds();
    FPlan.SetChange(true);
  } else if (FResizeHandle > 0 &&
             (FPendingLeft != 0 || FPendingTop != 0 || FPendingWidth != 0 || FPendingHeight != 0)) {
    SetTopLeft({ToModel(FPendingLeft, s), ToModel(FPendingTop, s)});
    SetBottomRight({ToModel(FPendingLeft + FPendingWidth, s), ToModel(FPendingTop + FPendingHeight, s)});
    UpdateBounds();
    FPlan.SetChange(true);
  }
  FMoving = false;
  FResizeHandle = 0;
}

}  // namespace kuvo
