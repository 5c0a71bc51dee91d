// TFlussInstanz: the plan editor's arrow for one flow instance of the shown
// plan. It mirrors the flow instance's stored route (points and stretches,
// model/plans/flow_instance.h) as TzrPoint and TzrStretch objects — entry i
// shows stored point i, entry j stored stretch j — knows the amount each
// stretch carries and offers the operations by which flow instances are
// made, connected to process boxes and their routes edited.
//
// The stored route is the single source of truth. Edits (connecting,
// disconnecting, bends, point drags, re-attached ends) write into it and the
// arrow mirrors it again. Computing amounts and laying out lanes only shows
// the route: the direction in which a stretch carries its flow is kept in
// the arrow (TzrStretch::Start/End), so showing a plan never changes what it
// stores.
//
// An arrow is not a control: the plan control owns it in its Arrows list and
// paints it. Its flow instance belongs to the plan; the arrow frees it (which
// takes it out of the plan) only when the plan control's KeepInstances is
// not set.
//
// Co-ordinates: the route is in model units; drag steps arrive in view
// pixels and are converted at the plan control's zoom.
//
// Threads: the plan control's.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/plans/flow_instance.h"
#include "ui/common/canvas.h"
#include "ui/plan/plan_control_base.h"

namespace kuvo {

class TAnfasser;
class TFlowBase;
class TPlan;
class TProzessInstanz;

struct TzrPoint {
  TFIPoint* RoutePoint = nullptr;  // not owned
  // The flow's amount at the point in the shown quantity; 0 at inner points.
  double Amount = 0.0;
  TProzessInstanz* Box = nullptr;  // nil when no box shows the point's instance
  int32_t Shade = 0;
};

struct TzrStretch {
  TFIStretch* RouteStretch = nullptr;  // not owned
  // The stretch as the flow runs along it (the stored ends, possibly swapped
  // by ComputeAmounts).
  TFIPoint* Start = nullptr;
  TFIPoint* End = nullptr;
  // Both ends had the same x when the object was made.
  bool Vertical = false;
  // The carried amount after ComputeAmounts, the drawn width (model units)
  // after ScaleWidths; negative for a negative amount.
  double Width = 0.0;
  // The co-ordinate across the stretch on which its band is centred.
  int32_t Lane = 0;
  // The extent along the stretch (model units): from start to end when the
  // stretch is made, trimmed by each drawing; hit tests and the extent use
  // the last values.
  int32_t RangeStart = 0;
  int32_t RangeEnd = 0;
  bool StartCornerDone = false;
  bool EndCornerDone = false;
};

class TFlussInstanz {
 public:
  // With a flow: a new flow instance of it in the shown plan. The caller
  // appends the arrow to the plan control's Arrows.
  TFlussInstanz(TPlan& plan, TFlowBase* flow);
  // An arrow for a flow instance the shown plan holds, route loaded.
  static std::unique_ptr<TFlussInstanz> CreateFor(TPlan& plan, TFlowInstance* flow_instance);
  ~TFlussInstanz();
  TFlussInstanz(const TFlussInstanz&) = delete;
  TFlussInstanz& operator=(const TFlussInstanz&) = delete;

  TPlan& Plan() const { return FPlan; }
  TFlowInstance* FlowInstance() const { return FFlowInstance; }
  bool NoAmount() const { return FNoAmount; }
  bool Selected() const { return FSelected; }
  int32_t DragPoint() const { return FDragPoint; }

  // ---- Connecting ----

  // Makes the box a source (direction 0) or a sink (1) of the flow instance.
  // A connection that would close a loop of variable flow quantities is
  // refused with the warning "Variable flow quantities: Invalid cross
  // reference!" and false; nothing changes then.
  bool ConnectTo(TProzessInstanz* box, int direction);
  // Takes the box off the route when another point of its kind remains;
  // false (nothing changed) otherwise or for nil.
  bool Disconnect(TProzessInstanz* box);

  // ---- The mirrored route ----

  void LoadRoute(TFlowInstance* flow_instance);
  void ClearRoute();
  TzrPoint* AddRoutePoint(int32_t x, int32_t y, TFIPointType type, TProzessInstanz* box);
  int AddRouteStretch(TzrPoint* start, TzrPoint* end);
  int PointCount() const { return static_cast<int>(FPoints.size()); }
  TzrPoint* GetPoint(int index) const;
  int StretchCount() const { return static_cast<int>(FStretches.size()); }
  TzrStretch* GetStretch(int index) const;
  int IndexOfPoint(const TFIPoint* point) const;

  // ---- Amounts, widths, lanes ----

  // Amounts at the points and along the stretches in the shown quantity;
  // raises the plan control's MaxFlowAmount. In a plan without visible
  // quantity every stretch that carries something gets the plain width 3,
  // and a flow the shown quantity cannot express the width 1.
  void ComputeAmounts();
  // Amounts become drawn widths; the plain and the no-amount widths stay.
  void ScaleWidths(double factor);
  void LayoutLanes();
  bool HitTest(int32_t x, int32_t y) const;
  // The right and bottom edge of the bands; answers the stretch count.
  int GetExtent(int32_t& max_x, int32_t& max_y) const;

  // ---- Drawing (arrow_drawing.h) ----

  // Bends, bands and heads at the plan control's zoom.
  void Draw(TCanvas& canvas);
  // The flow's name in a rounded box on the label stretch.
  void DrawNameLabel(TCanvas& canvas) const;
  // The amount at each box end (one, at the source, for a plain two-ended
  // arrow that is not broken).
  void DrawAmountLabels(TCanvas& canvas) const;
  // While a point is dragged: the route as plain lines on the plan's drag
  // overlay, blended in; nothing without an overlay.
  void DrawDragFeedback() const;
  // The size of a head for a band of width w, in view pixels.
  double GetHeadSize(double w) const;
  // Ranges, shades and trims of a drawing without drawing (hit tests and
  // the extent read the ranges).
  void LayoutDrawing();

  // ---- Selection ----

  void Select();
  void Deselect();
  void SelectAlone();
  // The grab handle of point i while selected.
  TAnfasser* GetHandle(int index) const;
  int HandleCount() const { return static_cast<int>(FHandles.size()); }

  // ---- Route edits ----

  // Splits the stretch under (x, y) with a jog of two inner points; answers
  // the one nearer the stretch's start, nil when nothing is hit.
  TzrPoint* InsertBend(int32_t x, int32_t y);
  void BeginPointDrag(int index);
  // dx, dy in view pixels since the last step.
  void DragPointBy(int32_t dx, int32_t dy);
  void EndPointDrag();
  // Box points that left their box get a new end on the box's nearest side.
  void ReattachEnds();
  // When every box of the arrow moves, the whole route moves with them.
  void FollowBoxes();
  // After boxes moved: ends re-attached, the stored route cleaned up and
  // mirrored again (selection kept), amounts computed.
  void SettleRoute();

 private:
  void SnapPointMove(TFIPoint* p, const TFIPoint* excluded, int32_t& dx, int32_t& dy);
  void MovePoint(TFIPoint* p, const TFIPoint* excluded, int32_t dx, int32_t dy);
  void AddHandle(int index);
  // ClearRoute and LoadRoute, the selection kept; with clean_up the stored
  // route is cleaned up in between.
  void ReloadRoute(bool clean_up);

  TPlan& FPlan;
  TFlowInstance* FFlowInstance = nullptr;
  bool FNoAmount = false;
  bool FFixedWidths = false;
  bool FSelected = false;
  int32_t FDragPoint = -1;
  TPoint FDragRest;
  std::vector<std::unique_ptr<TAnfasser>> FHandles;
  std::vector<std::unique_ptr<TzrPoint>> FPoints;
  std::vector<std::unique_ptr<TzrStretch>> FStretches;
  std::unique_ptr<RPlanSelection> FEntry;
};

}  // namespace kuvo
