// TProzessInstanz: the box of one process instance on a plan. Its model
// rectangle is the instance's rectangle. While selected it carries, beside
// the eight grab handles, two connection handles (TVerbindAnfasser): the left
// one for the input side, the right one for the output side.
//
// Boxes are made by the plan control when it shows a plan, or by code that
// builds a plan: TProzessInstanz::Create without an instance makes a new
// process instance in the shown plan, SetProcess gives it its process or
// sub-plan, MoveTo places it. None of this marks the plan changed.
//
// With the plan's ShowGraphics on, a box whose instance (or its process or
// sub-plan) names a picture shows that picture in place of its face. The
// picture path comes from model data: it is resolved by the object cache,
// which opens only files inside the documented folders (see
// documentation_files.h); a path it refuses, or a file that is no picture,
// leaves the box without picture and writes one message-log line.
//
// Ownership: the plan control owns the box (Create hands it over); the box
// owns its connection handles and its picture. Threads: the plan control's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/busy_cursor.h"
#include "ui/plan/plan_element_control.h"

namespace kuvo {

class TBasicProcessInstance;
class TKuvoObject;

// The picture a stored link names: resolved through the object cache, loaded
// only from a local picture file. Nil when the link is empty, refused, not
// found or no picture (a refusal or a damaged file is logged).
std::unique_ptr<TGraphic> LoadPlanPicture(const std::string& link);

// A connection handle: 8 × 25, gray, hidden at creation.
class TVerbindAnfasser : public TPlanWidget {
 public:
  explicit TVerbindAnfasser(bool input_side) : FInputSide(input_side) {
    Width = 8;
    Height = 25;
    Visible = false;
  }
  bool InputSide() const { return FInputSide; }
  TColor Color = clGray;

 private:
  bool FInputSide;
};

class TProzessInstanz : public TKuvoPlanControl {
 public:
  // A box for the instance, handed to the plan control. Without an instance
  // a new one (rectangle (100,100)-(250,142)) is added to the shown plan.
  static TProzessInstanz* Create(TPlan& plan, TBasicProcessInstance* instance);
  TProzessInstanz(TPlan& plan, TBasicProcessInstance* instance);

  TBasicProcessInstance* BasicPI() const { return FInstance; }
  // The plan control's image list; nil when it has none.
  const TImageList* Images() const;
  // The instance's image index, -1 without instance.
  int32_t ImageIndex() const;
  int32_t ColorSelection() const { return FColorSelection; }
  void SetColorSelection(int32_t value) { FColorSelection = value; }
  // Points the instance to the process or sub-plan when it refers to
  // something else; the plan is neither recalculated nor marked changed.
  void SetProcess(TKuvoObject* object);
  // (Re)loads the picture: the instance's own picture path, else that of its
  // process, else that of its sub-plan; only while the plan shows pictures.
  void LoadGraphic();
  // The loaded picture, nil when none (owned by the box).
  const TGraphic* Graphic() const { return FGraphic.get(); }
  // The text the box shows: with the plan's ShowProcessNames the referenced
  // object's name (the end-of-life caption without one), else the instance's
  // display name. Also the hint while the plan shows pictures.
  std::string BoxText() const;
  // The picture path the box shows: the instance's own, else its process's,
  // else its sub-plan's; empty when none names one.
  std::string GraphicPath() const;
  TVerbindAnfasser* InputHandle() const { return FInputHandle.get(); }
  TVerbindAnfasser* OutputHandle() const { return FOutputHandle.get(); }

  // ---- Overrides ----

  void DrawTo(TCanvas& canvas) override;
  void PlaceHandles() override;
  TPoint GetTopLeft() const override;
  void SetTopLeft(TPoint p) override;
  TPoint GetBottomRight() const override;
  void SetBottomRight(TPoint p) override;
  // The image's size + 15 with an image list, else 15.
  int32_t GetMinWidth() const override;
  int32_t GetMinHeight() const override;
  void Select() override;
  void Deselect() override;
  // Ends a move. With Ctrl held at the last mouse-up the plan opens the
  // instance (TPlan::OpenInstance); otherwise the window administrator's
  // editor opens it (editable when the plan and its form allow it), and
  // when the user changed it the box, the plan's calculation and the view
  // follow and the plan is marked changed. The mouse-down that comes with
  // the double-click is ignored either way.
  void DblClick() override;
  // The referenced object's display name (and its hint text, and the
  // allocation); the end-of-life caption without one.
  void UpdateHint() override;

 private:
  TBasicProcessInstance* FInstance;
  int32_t FColorSelection = 0;
  std::unique_ptr<TGraphic> FGraphic;
  std::unique_ptr<TVerbindAnfasser> FInputHandle;
  std::unique_ptr<TVerbindAnfasser> FOutputHandle;
};

}  // namespace kuvo
