// TPlan: the control that shows one plan (TPlan2) as boxes for its process
// instances and placed comments and arrows for its flow instances, and
// through which plans are edited — by a user in the plan editor, or by code
// that builds a plan without ever showing it (module chains).
//
// Ownership of the plan is explicit: LoadPlan with a plain pointer borrows
// the plan (the control never frees it: it belongs to the object cache or
// the caller), LoadPlan with a unique_ptr hands it over (the control frees
// it when it goes, unless ReleasePlan gives it back first). A plan is thus
// freed exactly once, whoever builds it. Loading another plan, ReleasePlan
// and the destructor leave the model objects of the plan alone: only the
// boxes and arrows go.
//
// A load that fails (the calculation or an element raises) leaves the
// control empty with no plan, and frees a plan that was handed over, so no
// half-shown or half-built plan stays behind; the exception passes on.
//
// Change: the modified flag. Loading, showing, laying out and computing the
// arrows' widths never set it and never change what the plan stores; the
// edits do.
//
// Building a plan by code (no window needed):
//   TPlan control;
//   control.LoadPlan(std::make_unique<TPlan2>(), true);
//   TProzessInstanz* a = control.AddProcessBox(process, 100, 100);
//   TFlussInstanz* arrow = control.AddArrow(flow);
//   arrow->ConnectTo(a, 0); arrow->ConnectTo(b, 1);
//   std::unique_ptr<TPlan2> plan = control.ReleasePlan();
//
// Threads: the thread that owns the control.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/common/canvas.h"
#include "ui/plan/contributions.h"
#include "ui/plan/hit_grid.h"
#include "ui/plan/plan_control_base.h"

namespace kuvo {

class TAnfasser;
class TBasicProcessInstance;
class TFlowBase;
class TFlowInstance;
class TFlussInstanz;
class TKommentar;
class TKuvoObject;
class TKuvoPlanControl;
class TPlan2;
class TProzessInstanz;
class TSelectionSupportFrame;

// How opaque the drag overlay is laid over the plan (of 255).
inline constexpr uint8_t kOverlayAlpha = 130;

// The header's note while the boxes show their processes' names.
inline constexpr const char* kProcessNamesShownNote = "The names of the basic processes are shown.";

// The borderless one-line edit in which the plan's name is edited in place.
class TCaptionEdit : public TPlanWidget {
 public:
  // Hidden at (5, 3), 550 × 32, 14 points bold; it takes at most 100
  // characters from the keyboard.
  TCaptionEdit();
  std::string Text;
  TFont Font;
  TColor Color = clWindow;
  size_t MaxLength = 100;
  bool Focused = false;
};

class TPlan : public TPlanWidget {
 public:
  // 1000 × 1000 at (0, 0), colour clWindow, zoom 100, editable, no plan.
  TPlan();
  ~TPlan() override;
  TPlan(const TPlan&) = delete;
  TPlan& operator=(const TPlan&) = delete;

  // ---- The plan ----

  // Shows a plan the control borrows (nil: shows nothing).
  void LoadPlan(TPlan2* plan, bool calculate);
  // Shows a plan the control takes over.
  void LoadPlan(std::unique_ptr<TPlan2> plan, bool calculate);
  // Shows nothing (the previous plan is let go as above).
  void LoadPlan(std::nullptr_t, bool calculate) { LoadPlan(static_cast<TPlan2*>(nullptr), calculate); }
  // Empties the view with KeepInstances set and hands the plan back: the
  // plan with its instances, flow instances and layout. Nil when the plan
  // was borrowed (it stays the lender's) or there is none.
  std::unique_ptr<TPlan2> ReleasePlan();
  TPlan2* BasicP() const { return FPlan; }
  bool OwnsPlan() const { return FOwnedPlan != nullptr; }
  // Frees every arrow and element control; the plan stays shown as BasicP.
  // Unless KeepInstances is set the model objects go with them.
  void ClearPlan();

  // ---- Properties ----

  // The plan's name (empty without plan); writing renames the plan.
  std::string GetCaption() const;
  // Renames the plan and shows the name in the caption edit.
  void SetCaption(const std::string& caption);

  // ---- Renaming in place ----

  TCaptionEdit& CaptionEdit() { return FCaptionEdit; }
  // Shows the caption edit (500 wide) with the plan's name and focuses it.
  void ShowCaptionEditor();
  // The edit got the focus: everything is deselected and its text
  // remembered; on a plan that cannot be edited the focus goes back.
  void CaptionEditEnter();
  // Esc (27) puts the remembered text back; Enter (13) leaves the edit.
  void CaptionEditKeyPress(char key);
  // The edit lost the focus: a changed text renames the plan and marks it
  // changed; the edit hides.
  void CaptionEditExit();
  bool GetChange() const { return FChange; }
  // Stores the flag and calls OnChanged, whatever the value was.
  void SetChange(bool value);
  int32_t ViewScale() const { return FViewScale; }
  // 0 or below becomes 25; a new value deselects everything, puts every
  // box at its model rectangle's new view bounds, scales the caption edit's
  // font, grows the control to the plan (never shrinks it) and repaints.
  void SetViewScale(int32_t value);
  TColor Color = clWindow;

  bool KeepInstances = false;
  bool Editable = true;
  bool ShowGraphics() const { return FShowGraphics; }
  // Every process box reloads its picture and updates its hint.
  void SetShowGraphics(bool value);
  int32_t InstanceColorSelection() const { return FInstanceColorSelection; }
  // Handed to every process box.
  void SetInstanceColorSelection(int32_t value);
  bool ShowProcessNames = false;
  bool ShowFlowNames = false;
  bool ShowFlowAmounts = false;
  bool ShowConnectionMarks = false;
  bool GridSnapSuspended = false;
  bool LCIAPreviewActive = false;
  TGUID LCIAPreviewGUID{};
  // The image list the boxes draw their icons from (borrowed): the shared
  // small images unless a caller sets another; nil for no icons.
  const TImageList* Images = &SmallImages();
  // The scroll box the control lies in (borrowed; nil when none). Deleting
  // and focusing a box never scroll it.
  IPlanScrollBox* ScrollBox = nullptr;
  double FlowWidthFactor = 1.0;
  double MaxFlowAmount = 0.0;
  TFlussInstanz* HitArrow = nullptr;

  std::function<void()> OnChanged;
  std::function<void()> OnSelectionChanged;
  // Ctrl+double-click on a box (see OpenInstance).
  std::function<void(TProzessInstanz*)> OnOpenInstance;
  // The window repaints the control and its boxes.
  std::function<void()> OnInvalidate;
  // A deleted box's instance or comment, or a deleted arrow's flow instance,
  // just before its box or arrow goes.
  std::function<void(TInstanceObject*)> OnDeletingInstance;
  // The hosting window hands a box the keyboard focus (a toolkit may scroll
  // the box into view meanwhile). Unset where no window hosts the control
  // (the building road): no box takes the focus there.
  std::function<void(TKuvoPlanControl&)> OnFocusElement;

  // ---- Focus ----

  // Gives the box the focus through OnFocusElement; the scroll box's
  // positions are put back afterwards, so focusing never scrolls the plan.
  // Nothing without OnFocusElement.
  void FocusElement(TKuvoPlanControl& element);
  // The box that has the focus; nil when the control itself (or nothing
  // of the plan) has it.
  TKuvoPlanControl* FocusedElement() const { return FFocused; }
  // A box that goes while it has the focus hands it to the control.
  void ElementGoing(const TKuvoPlanControl& element);

  // The canvas the control measures and paints with; a text-metrics canvas
  // until a window sets its own (borrowed; nil goes back to the built-in one).
  TCanvas& Canvas() { return *FCanvas; }
  void SetCanvas(TCanvas* canvas);

  // ---- Elements ----

  int ElementCount() const { return static_cast<int>(FElements.size()); }
  TKuvoPlanControl* GetElement(int index) const;
  // The topmost visible element whose rectangle holds the point (view
  // pixels); nil when none. Asks the hit grid, built on first use.
  TKuvoPlanControl* ElementAt(int32_t x, int32_t y) const;
  // An element's bounds changed: the hit grid follows it.
  void ElementBoundsChanged(TKuvoPlanControl& element);
  // The first box that shows the instance; nil when none.
  TProzessInstanz* FindBox(const TBasicProcessInstance* instance) const;
  // Takes over a new element control (the boxes' constructors' helpers call it).
  template <class TControl>
  TControl* AdoptElement(std::unique_ptr<TControl> control) {
    TControl* raw = control.get();
    FElements.push_back(std::move(control));
    FBoxIndexValid = false;
    FHitGrid.Add(raw);
    return raw;
  }
  // The arrows of the shown plan, owned by the control. Code that makes an
  // arrow outside LoadPlan appends it here.
  std::vector<std::unique_ptr<TFlussInstanz>> Arrows;

  // A new process box over the object (a process, a sub-plan, or nil for a
  // placeholder), with its top-left corner at (x, y) in model units.
  TProzessInstanz* AddProcessBox(TKuvoObject* object, int32_t x, int32_t y);
  // A new arrow with a new flow instance of the flow, appended to Arrows.
  TFlussInstanz* AddArrow(TFlowBase* flow);

  // ---- Opening and refreshing ----

  // A box asks to open its instance: OnOpenInstance when set, else the
  // window administrator's black-box notice for the instance.
  void OpenInstance(TProzessInstanz* box);
  // While LCIAPreviewActive the boxes' shares are computed again; then the
  // control and every box repaint.
  void RefreshView();

  // ---- Painting (plan_painting.cpp) ----

  // The control paints itself: its background in the plan's colour over the
  // canvas's clip rectangle, then the plan without its boxes (they are child
  // controls and paint themselves).
  void Paint(TCanvas& canvas);
  // The plan on a canvas: background over `rect` (kNoRect: the canvas's clip
  // rectangle), caption, parameter marker, subtitle and note lines, with
  // draw_flows the arrows and labels, with draw_elements every box (at its
  // view bounds). Below 100 % the header and arrows are drawn at 100 % off
  // screen and scaled down in one halftone copy.
  void PaintPlan(TCanvas& canvas, const TRect& rect, bool draw_elements, bool draw_flows);
  // Every arrow, then (at 100 % and above) the name and amount labels the
  // control shows, in the flow font.
  void DrawFlows(TCanvas& canvas);
  // The header's second line: "Process plan: <quantity> [<unit>]" with a
  // visible quantity, else "Process plan:Reference quantities".
  std::string GetSubtitle() const;
  // The name of the object with LCIAPreviewGUID (a model object or a
  // folder); "(not defined)" when there is none.
  std::string GetPreviewObjectName() const;

  // ---- Drag overlay (plan_painting.cpp) ----
  //
  // While a gesture draws (a rubber band, a connection line, a dragged
  // route) it draws on a layer of the size of the canvas's clip rectangle,
  // filled with clGreen where it shows nothing; ShowOverlay lays it over a
  // copy of what the control showed when the overlay started, 130 of 255
  // opaque. Only a control with a window canvas (SetCanvas) gets an
  // overlay; on the building road every overlay call does nothing.

  void StartDragOverlay();
  // The layer over the saved picture, opacity alpha / 255, onto the canvas.
  void ShowOverlay(uint8_t alpha);
  // Frees the layer; with restore the saved picture is put back first.
  void EndDragOverlay(bool restore);
  // A dotted black frame (width 2) over a blue-grey fill; nothing for a
  // rectangle of no width and no height.
  void DrawRubberBand(const TRect& rect);
  // A black line 4 pixels wide.
  void DrawConnectLine(TPoint from, TPoint to);
  // The layer's canvas while an overlay exists, nil otherwise (boxes show no
  // hints, the context menu is suppressed and connection handles start no
  // connection meanwhile).
  TCanvas* DragCanvas() const { return FOverlay.get(); }
  // Clears the layer to its transparent colour.
  void ClearOverlay();

  // ---- Contribution labels ----

  // Rebuilds the shares of the shown plan's boxes for the object with
  // LCIAPreviewGUID: per box what its inputs and outputs add to the total
  // (positive) and take from it (negative), the sides and signs chosen by
  // the input-output type of a quantity (any other object sums everything).
  // No such object: no shares, no labels.
  void ComputeContributions();
  // The shares the boxes show while LCIAPreviewActive (owned).
  TProcessInstanceContributions& Contributions() { return FContributions; }
  // The box's label; empty when it has none.
  std::string GetContributionText(const TProzessInstanz& box) const { return FContributions.GetText(&box); }

  // ---- Extent and arrow widths ----

  // The plan's extent in model units (caption, header lines, boxes, arrows).
  void GetExtent(int32_t& max_x, int32_t& max_y);
  // Recomputes every arrow's amounts and widths and lays out their lanes.
  void RecomputeFlowWidths();
  void RefreshFlowWidths() { RecomputeFlowWidths(); }

  // ---- Moving and resizing the selection ----

  // (x, y): the press point in the pressed box's pixels; the selected boxes
  // start moving.
  void BeginMove(int32_t x, int32_t y);
  // The pointer in the pressed box's pixels: every moving box's new place,
  // snapped to the grid and never left of or above the plan.
  void MoveSelection(int32_t x, int32_t y);
  // The boxes settle at their new places, the arrows follow them or get new
  // ends, the widths are recomputed and the plan is changed.
  void EndMove();
  // From a grab handle: the selected boxes resize by that handle, the
  // selected arrows drag their point of that number.
  void BeginResize(int handle, int32_t x, int32_t y);
  // (dx, dy): the handle's total movement since the press.
  void ResizeSelection(int32_t dx, int32_t dy);
  void FinishResize();

  // ---- Selection ----

  const TSelectionList& GetSelectionList() const { return FSelection; }
  void AddSelection(TPlanSelection entry);
  void RemoveSelection(TPlanSelection entry);
  void SelectionChanged();
  void BeginSelectionUpdate() { ++FSelectionLock; }
  void EndSelectionUpdate() {
    if (FSelectionLock > 0) --FSelectionLock;
  }
  void DeselectAll();
  // DeselectAll, then the selection panel expands.
  void ResetSelection();

  // ---- The selection panel ----

  // The panel that shows the selection's common values (owned; nil when
  // none is attached). Attaching fills it from the selection.
  TSelectionSupportFrame* SelectionPanel() const { return FSelectionPanel.get(); }
  void AttachSelectionPanel(std::unique_ptr<TSelectionSupportFrame> panel);
  // Each of these does nothing without a panel: commit text typed into a
  // focused category box, expand the panel, fill it from the selection,
  // lay it out again after the control was resized.
  void CommitSelectionPanelEdits();
  void ExpandSelectionPanel();
  void RefillSelectionPanel();
  void ResizeSelectionPanel();

  // ---- Deleting ----

  // The Delete key (virtual key 46) released on the control or one of its
  // boxes deletes the selection of an editable plan; other keys do nothing.
  void KeyUp(uint16_t key);
  // Deletes the selected boxes (and the arrows that cannot exist without
  // them), comment boxes and arrows. When parameter formulas refer to a
  // selected box's instance the user is asked first; only Yes goes on, and
  // those formulas are then dropped. A changed network is calculated again.
  // The scroll box keeps its scroll positions, whatever happens.
  void DeleteSelection();

  // ---- Grab handles ----

  TAnfasser* activeAnfasser() const { return FActiveHandle; }
  // A previous handle that was dropped by its box or arrow is freed.
  void SetActiveAnfasser(TAnfasser* handle);
  // Takes over a handle whose box or arrow let go of it while it was the
  // active one.
  void AdoptDroppedHandle(std::unique_ptr<TAnfasser> handle);

 private:
  void LoadPlanInto(TPlan2* plan, bool calculate);
  // Widens and heightens the control to the plan's extent at the zoom (plus
  // 10 units); it never shrinks.
  void GrowToPlan();
  void ShowPlan();
  // Every arrow settles its route after boxes moved; the widths follow.
  void SettleArrows();
  // The caption edit as wide as its text + 20 and as high as "Xg" + 4.
  void SizeCaptionEdit();
  // The width factor from MaxFlowAmount, applied to every arrow.
  void ApplyWidthFactor();

  TPlan2* FPlan = nullptr;
  std::unique_ptr<TPlan2> FOwnedPlan;
  std::unique_ptr<TSelectionSupportFrame> FSelectionPanel;
  // FindBox's index of the boxes by instance, rebuilt after boxes came or went.
  mutable std::unordered_map<const TBasicProcessInstance*, TProzessInstanz*> FBoxIndex;
  mutable bool FBoxIndexValid = false;
  // ElementAt's grid of the elements' rectangles; kept up to date while
  // valid, rebuilt on the first question after the elements were cleared.
  mutable TPlanHitGrid FHitGrid;
  // The arrow of each flow instance, rebuilt when Arrows changed its size or
  // the control removed arrows.
  TFlussInstanz* ArrowOf(const TFlowInstance* flow_instance);
  std::unordered_map<const TFlowInstance*, TFlussInstanz*> FArrowIndex;
  size_t FArrowIndexSize = 0;
  bool FArrowIndexValid = false;
  TKuvoPlanControl* FFocused = nullptr;
  std::vector<std::unique_ptr<TKuvoPlanControl>> FElements;
  TSelectionList FSelection;
  int FSelectionLock = 0;
  bool FChange = false;
  bool FDestroying = false;
  int32_t FViewScale = 100;
  // While the plan is drawn at 100 % for a zoom below 100 (no labels then).
  bool FPaintingScaledDown = false;
  // The drag overlay: the layer, the picture beneath it and where both lie.
  std::unique_ptr<TCanvas> FOverlay;
  std::unique_ptr<TCanvas> FOverlayBackground;
  std::unique_ptr<TCanvas> FOverlayComposite;
  TRect FOverlayRect = kNoRect;
  bool FShowGraphics = false;
  int32_t FInstanceColorSelection = 0;
  TPoint FDragPoint;
  TCaptionEdit FCaptionEdit;
  std::string FCaptionBeforeEdit;
  TAnfasser* FActiveHandle = nullptr;
  std::vector<std::unique_ptr<TAnfasser>> FDroppedHandles;
  TProcessInstanceContributions FContributions;
  TTextMetricsCanvas FMetricsCanvas;
  TCanvas* FCanvas = &FMetricsCanvas;
};

}  // namespace kuvo
