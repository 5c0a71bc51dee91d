#include "ui/plan/flow_arrow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/messages.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/plans/plan.h"
#include "ui/plan/plan_control.h"
#include "ui/plan/plan_element_control.h"
#include "ui/plan/process_box.h"

namespace kuvo {

namespace {

// A bend dragged towards a box point along its stretch stops this far off.
constexpr int32_t kBoxPointDistance = 12;
// Relative difference of source and sink totals that still counts as balanced.
constexpr double kArrowBalanceTolerance = 1e-5;
// The width of an arrow whose flow has no amount in the shown quantity, and
// the width of every arrow of a plan without visible quantity.
constexpr double kNoAmountWidth = 1.0;
constexpr double kPlainWidth = 3.0;

TFIPointType TypeOf(const TFIPoint* p) { return p == nullptr ? TFIPointType::FIInner : p->PointType; }
bool IsInnerPoint(const TFIPoint* p) { return TypeOf(p) == TFIPointType::FIInner; }
bool SameArrowPosition(const TFIPoint* a, const TFIPoint* b) {
  return a != nullptr && b != nullptr && a->x == b->x && a->y == b->y;
}
bool Touches(const TzrStretch& s, const TFIPoint* p) {
  return p != nullptr && (SameArrowPosition(s.Start, p) || SameArrowPosition(s.End, p));
}
int32_t HalfWidth(const TzrStretch& s) { return static_cast<int32_t>(std::trunc(std::fabs(s.Width) / 2)); }
int32_t EdgeOffset(const TzrStretch& s) {
  return static_cast<int32_t>(std::trunc(std::fabs(s.Width) / 2 - 0.5));
}
int32_t Tolerance(const TzrStretch& s) { return std::max<int32_t>(3, HalfWidth(s)); }

bool OnBand(const TzrStretch& s, bool vertical, int32_t x, int32_t y) {
  const int32_t t = Tolerance(s);
  const int32_t lo = std::min(s.RangeStart, s.RangeEnd) - t;
  const int32_t hi = std::max(s.RangeStart, s.RangeEnd) + t;
  const int32_t along = vertical ? y : x;
  const int32_t across = vertical ? x : y;
  return lo < along && along < hi && std::abs(across - s.Lane) < t;
}

// Until a drawing trims it, a stretch extends from its start to its end.
void SetUndrawnRange(TzrStretch& s) {
  if (s.Start == nullptr || s.End == nullptr) return;
  s.RangeStart = s.Vertical ? s.Start->y : s.Start->x;
  s.RangeEnd = s.Vertical ? s.End->y : s.End->x;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

TFlussInstanz::TFlussInstanz(TPlan& plan, TFlowBase* flow) : FPlan(plan) {
  if (flow == nullptr || plan.BasicP() == nullptr) return;
  auto instance = std::make_unique<TFlowInstance>(plan.BasicP());
  instance->SetFlow(flow);
  FFlowInstance = plan.BasicP()->AddFlowInstance(std::move(instance));
}

std::unique_ptr<TFlussInstanz> TFlussInstanz::CreateFor(TPlan& plan, TFlowInstance* flow_instance) {
  auto arrow = std::make_unique<TFlussInstanz>(plan, nullptr);
  arrow->LoadRoute(flow_instance);
  return arrow;
}

TFlussInstanz::~TFlussInstanz() {
  ClearRoute();
  if (FPlan.KeepInstances || FFlowInstance == nullptr) return;
  if (auto* plan = dynamic_cast<TPlan2*>(FFlowInstance->GetPlan())) plan->DeleteFlowInstance(FFlowInstance);
}

// ---------------------------------------------------------------- the mirrored route

TzrPoint* TFlussInstanz::GetPoint(int index) const {
  return index >= 0 && index < PointCount() ? FPoints[index].get() : nullptr;
}

TzrStretch* TFlussInstanz::GetStretch(int index) const {
  return index >= 0 && index < StretchCount() ? FStretches[index].get() : nullptr;
}

int TFlussInstanz::IndexOfPoint(const TFIPoint* point) const {
  for (int i = 0; i < PointCount(); ++i)
    if (FPoints[i]->RoutePoint == point) return i;
  return -1;
}

void TFlussInstanz::LoadRoute(TFlowInstance* flow_instance) {
  FFlowInstance = flow_instance;
  if (flow_instance == nullptr) return;
  for (int i = 0; i < flow_instance->GetPointCount(); ++i) {
    TFIPoint* stored = flow_instance->GetPoint(i);
    auto point = std::make_unique<TzrPoint>();
    point->RoutePoint = stored;
    if (stored->ProcessInstance != nullptr) {
      point->Box = FPlan.FindBox(stored->ProcessInstance);
      if (point->Box != nullptr)
        point->Amount = stored->ProcessInstance->GetScaledAmount(flow_instance->GetFlow(),
                                                                 stored->PointType == TFIPointType::FISink);
    }
    FPoints.push_back(std::move(point));
  }
  for (int j = 0; j < flow_instance->GetStretchCount(); ++j) {
    TFIStretch* stored = flow_instance->GetStretch(j);
    auto stretch = std::make_unique<TzrStretch>();
    stretch->RouteStretch = stored;
    stretch->Start = stored->StartPoint;
    stretch->End = stored->EndPoint;
    const TFIPoint* s = stored->StartPoint;
    const TFIPoint* e = stored->EndPoint;
    stretch->Vertical = s != nullptr && e != nullptr && s->x == e->x;
    if (s != nullptr)
      stretch->Lane = stretch->Vertical ? s->x : s->y;
    else if (e != nullptr)
      stretch->Lane = e->x;
    SetUndrawnRange(*stretch);
    FStretches.push_back(std::move(stretch));
  }
}

void TFlussInstanz::ClearRoute() {
  Deselect();
  FPoints.clear();
  FStretches.clear();
}

void TFlussInstanz::ReloadRoute(bool clean_up) {
  const bool was_selected = FSelected;
  ClearRoute();
  if (clean_up && FFlowInstance != nullptr) FFlowInstance->CleanUpRoute();
  LoadRoute(FFlowInstance);
  if (was_selected) Select();
}

TzrPoint* TFlussInstanz::AddRoutePoint(int32_t x, int32_t y, TFIPointType type, TProzessInstanz* box) {
  auto point = std::make_unique<TzrPoint>();
  point->RoutePoint = FFlowInstance->AddPoint(x, y, type, box != nullptr ? box->BasicPI() : nullptr);
  point->Box = box;
  FPoints.push_back(std::move(point));
  return FPoints.back().get();
}

int TFlussInstanz::AddRouteStretch(TzrPoint* start, TzrPoint* end) {
  auto stretch = std::make_unique<TzrStretch>();
  stretch->RouteStretch = FFlowInstance->AddStretch(start->RoutePoint, end->RoutePoint);
  stretch->Start = start->RoutePoint;
  stretch->End = end->RoutePoint;
  stretch->Vertical = start->RoutePoint->x == end->RoutePoint->x;
  stretch->Lane = stretch->Vertical ? start->RoutePoint->x : start->RoutePoint->y;
  SetUndrawnRange(*stretch);
  FStretches.push_back(std::move(stretch));
  return StretchCount() - 1;
}

// ---------------------------------------------------------------- connecting

bool TFlussInstanz::ConnectTo(TProzessInstanz* box, int direction) {
  TPlan2* plan = FPlan.BasicP();
  if (plan == nullptr || box == nullptr || box->BasicPI() == nullptr || FFlowInstance == nullptr) return false;
  TBasicProcessInstance* instance = box->BasicPI();
  const bool refused = direction == 0 ? plan->IsReachable(instance, FFlowInstance)
                                      : plan->IsReachable(FFlowInstance, instance);
  if (refused) {
    ShowWarningMessage("Variable flow quantities: Invalid cross reference!");
    return false;
  }
  const bool was_selected = FSelected;
  ClearRoute();
  FFlowInstance->Connect(instance, direction == 0 ? TFIPointType::FISource : TFIPointType::FISink, false, true);
  LoadRoute(FFlowInstance);
  if (was_selected) Select();
  return true;
}

bool TFlussInstanz::Disconnect(TProzessInstanz* box) {
  if (box == nullptr || FFlowInstance == nullptr) return false;
  if (!FFlowInstance->Disconnect(box->BasicPI())) return false;
  ReloadRoute(false);
  return true;
}

// ---------------------------------------------------------------- amounts

void TFlussInstanz::ComputeAmounts() {
  if (FFlowInstance == nullptr) return;
  TPlan2* plan = dynamic_cast<TPlan2*>(FFlowInstance->GetPlan());
  TFlowBase* flow = FFlowInstance->GetFlow();
  auto* as_flow = dynamic_cast<TFlow*>(flow);
  TQuantity* shown = plan != nullptr ? plan->GetVisibleQuantity() : nullptr;
  if (shown == nullptr && as_flow != nullptr) shown = as_flow->GetReferenceQuantity();
  FNoAmount = FFlowInstance->GetQuantityFactor(shown) == 0.0;

  // Point amounts; inner points wait for the balance below.
  std::vector<int> open_points;
  for (int i = 0; i < PointCount(); ++i) {
    TzrPoint& point = *FPoints[i];
    const TFIPointType type = point.RoutePoint->PointType;
    if (type == TFIPointType::FIInner) {
      point.Amount = 0.0;
      open_points.push_back(i);
      continue;
    }
    point.Amount = 0.0;
    if (point.Box == nullptr || point.Box->BasicPI() == nullptr) continue;
    TBasicProcessInstance* instance = point.Box->BasicPI();
    const bool sink = type == TFIPointType::FISink;
    // A flow the shown quantity cannot express is shown by whether it flows.
    double factor = 1.0;
    if (as_flow != nullptr && !FNoAmount) {
      bool mixed = false;
      factor = as_flow->GetConversionFactor(shown, shown != nullptr ? shown->GetReferenceUnit() : nullptr, mixed,
                                            instance, sink ? 0 : 1, nullptr);
    }
    point.Amount = instance->GetScaledAmount(flow, sink) * factor;
  }

  // Sources and sinks that do not balance carry nothing, or (broken) the
  // smaller side.
  double sources = 0.0;
  double sinks = 0.0;
  for (const auto& point : FPoints) {
    if (point->RoutePoint->PointType == TFIPointType::FISource) sources += point->Amount;
    if (point->RoutePoint->PointType == TFIPointType::FISink) sinks += point->Amount;
  }
  if (sources >= 0 && sinks >= 0 && (sources == 0 || std::fabs(sources - sinks) / sources > kArrowBalanceTolerance)) {
    const bool broken = FFlowInstance->IsBroken();
    for (const auto& point : FPoints) {
      const TFIPointType type = point->RoutePoint->PointType;
      if (type == TFIPointType::FIInner) continue;
      if (broken && sources > sinks && sinks > 0) {
        if (type == TFIPointType::FISource) point->Amount *= sinks / sources;
      } else if (broken && sources < sinks && sources > 0) {
        if (type == TFIPointType::FISink) point->Amount *= sources / sinks;
      } else if (!broken) {
        if (sources != 0 || sinks != 0) point->Amount = 0.0;
      } else {
        point->Amount = 0.0;
      }
    }
  }

  auto amount_at = [this](const TFIPoint* p) {
    const int index = IndexOfPoint(p);
    return index < 0 ? 0.0 : FPoints[index]->Amount;
  };

  // Directions (kept in the arrow) and the widths known from the boxes.
  std::vector<TzrStretch*> open_stretches;
  for (const auto& stretch : FStretches) {
    TzrStretch& s = *stretch;
    if (!(IsInnerPoint(s.Start) && IsInnerPoint(s.End))) {
      if (TypeOf(s.Start) == TFIPointType::FISink) std::swap(s.Start, s.End);
      if (TypeOf(s.End) == TFIPointType::FISource) std::swap(s.Start, s.End);
    }
    if (TypeOf(s.Start) == TFIPointType::FISource) {
      s.Width = amount_at(s.Start);
    } else if (TypeOf(s.End) == TFIPointType::FISink) {
      s.Width = amount_at(s.End);
    } else {
      s.Width = 0.0;
      open_stretches.push_back(&s);
    }
  }

  // What enters an inner point leaves it: a point with one open stretch
  // settles that stretch.
  auto is_open = [&open_stretches](const TzrStretch* s) {
    return std::find(open_stretches.begin(), open_stretches.end(), s) != open_stretches.end();
  };
  bool settled = true;
  while (!open_stretches.empty() && settled) {
    settled = false;
    for (auto it = open_points.begin(); it != open_points.end();) {
      const TFIPoint* p = FPoints[*it]->RoutePoint;
      double sum = 0.0;
      TzrStretch* open = nullptr;
      int open_count = 0;
      for (const auto& stretch : FStretches) {
        TzrStretch* s = stretch.get();
        if (s->Start != p && s->End != p) continue;
        if (is_open(s)) {
          ++open_count;
          open = s;
        } else if (s->Start == p) {
          sum -= s->Width;
        } else {
          sum += s->Width;
        }
      }
      if (open_count != 1) {
        ++it;
        continue;
      }
      open->Width = open->Start == p ? sum : -sum;
      if (open->Width < 0) {
        std::swap(open->Start, open->End);
        open->Width = -open->Width;
      }
      std::erase(open_stretches, open);
      it = open_points.erase(it);
      settled = true;
    }
  }

  // A negative amount leaving a box runs on along the inner chain it starts.
  std::vector<const TzrStretch*> visited;
  auto branches_at = [this](const TzrStretch& s, const TFIPoint* p) {
    if (p == nullptr) return false;
    int count = 0;
    for (const auto& other : FStretches)
      if (other.get() != &s && Touches(*other, p)) ++count;
    return count > 1;
  };
  auto spread = [&](auto&& self, TzrStretch& s, double width) -> void {
    visited.push_back(&s);
    if (branches_at(s, s.Start) || branches_at(s, s.End)) return;
    for (const auto& other : FStretches) {
      TzrStretch& t = *other;
      if (std::find(visited.begin(), visited.end(), &t) != visited.end()) continue;
      if (!(Touches(t, s.Start) || Touches(t, s.End)) || !IsInnerPoint(t.Start) || !IsInnerPoint(t.End)) continue;
      t.Width = width;
      self(self, t, width);
    }
  };
  for (const auto& stretch : FStretches)
    if (stretch->Width < 0 && !(IsInnerPoint(stretch->Start) && IsInnerPoint(stretch->End)) &&
        std::find(visited.begin(), visited.end(), stretch.get()) == visited.end())
      spread(spread, *stretch, stretch->Width);

  const bool plain = plan == nullptr || plan->GetVisibleQuantity() == nullptr;
  FFixedWidths = plain || FNoAmount;
  for (const auto& stretch : FStretches) {
    if (stretch->Width == 0) continue;
    if (plain)
      stretch->Width = kPlainWidth;
    else if (FNoAmount)
      stretch->Width = kNoAmountWidth;
    else
      FPlan.MaxFlowAmount = std::max(FPlan.MaxFlowAmount, std::fabs(stretch->Width));
  }
}

void TFlussInstanz::ScaleWidths(double factor) {
  if (FFixedWidths) return;
  for (const auto& stretch : FStretches) stretch->Width *= factor;
}

void TFlussInstanz::LayoutLanes() {
  const int n = StretchCount();
  std::vector<bool> done(n, false);
  auto index_of = [this](const TzrStretch* s) {
    for (int i = 0; i < StretchCount(); ++i)
      if (FStretches[i].get() == s) return i;
    return -1;
  };
  // Lines up the collinear neighbour of s at one end with s, and so on along
  // the run; the branches met there decide which edges line up.
  auto align = [&](auto&& self, TzrStretch& s, bool start_side, int depth) -> void {
    if (depth > n) return;
    const TFIPoint* shared = start_side ? s.Start : s.End;
    const TFIPoint* far = start_side ? s.End : s.Start;
    if (shared == nullptr || far == nullptr) return;
    TzrStretch* r = nullptr;
    int32_t balance = 0;
    for (const auto& other : FStretches) {
      TzrStretch& t = *other;
      if (&t == &s || (t.Start != shared && t.End != shared)) continue;
      const TFIPoint* t_far = t.Start == shared ? t.End : t.Start;
      if (t_far == nullptr) continue;
      if (t_far->x == far->x || t_far->y == far->y) {
        r = &t;
      } else if (t_far->x < shared->x || t_far->y < shared->y) {
        balance -= HalfWidth(t);
      } else {
        balance += HalfWidth(t);
      }
    }
    if (r == nullptr || r->Vertical != s.Vertical) return;
    const bool opposed = (r->End == shared && s.End == shared) || (r->Start == shared && s.Start == shared);
    if (!opposed) balance = -balance;
    if (balance < 0)
      r->Lane = s.Lane + EdgeOffset(*r) - EdgeOffset(s);
    else
      r->Lane = s.Lane + EdgeOffset(s) - EdgeOffset(*r);
    const int ri = index_of(r);
    if (ri >= 0) done[ri] = true;
    const bool r_far_is_start = r->End == shared;
    self(self, *r, r_far_is_start, depth + 1);
  };
  for (;;) {
    int pick = -1;
    for (int i = 0; i < n; ++i)
      if (!done[i] && (pick < 0 || std::fabs(FStretches[i]->Width) < std::fabs(FStretches[pick]->Width))) pick = i;
    if (pick < 0) break;
    TzrStretch& s = *FStretches[pick];
    done[pick] = true;
    if (s.Start == nullptr || s.End == nullptr) continue;
    if (s.Start->x != s.End->x)
      s.Lane = s.Start->y;
    else if (s.Vertical)
      s.Lane = s.Start->x;
    else
      s.Lane = s.Start->y == s.End->y ? s.Start->y : s.Start->x;
    align(align, s, true, 0);
    align(align, s, false, 0);
  }
}

bool TFlussInstanz::HitTest(int32_t x, int32_t y) const {
  for (const auto& stretch : FStretches)
    if (OnBand(*stretch, stretch->Vertical, x, y)) return true;
  return false;
}

int TFlussInstanz::GetExtent(int32_t& max_x, int32_t& max_y) const {
  max_x = 0;
  max_y = 0;
  for (const auto& stretch : FStretches) {
    const int32_t h = Tolerance(*stretch);
    const int32_t far = std::max(stretch->RangeStart, stretch->RangeEnd);
    if (stretch->Vertical) {
      max_x = std::max(max_x, stretch->Lane + h);
      max_y = std::max(max_y, far);
    } else {
      max_x = std::max(max_x, far);
      max_y = std::max(max_y, stretch->Lane + h);
    }
  }
  return StretchCount();
}

// ---------------------------------------------------------------- selection

void TFlussInstanz::AddHandle(int index) {
  const TFIPoint* p = FPoints[index]->RoutePoint;
  auto handle = std::make_unique<TAnfasser>(&FPlan, index, false);
  handle->SetX(ToView(p->x, FPlan.ViewScale()));
  handle->SetY(ToView(p->y, FPlan.ViewScale()));
  handle->Visible = true;
  FHandles.push_back(std::move(handle));
}

TAnfasser* TFlussInstanz::GetHandle(int index) const {
  for (const auto& handle : FHandles)
    if (handle->Number() == index) return handle.get();
  return nullptr;
}

void TFlussInstanz::Select() {
  if (FSelected) return;
  for (int i = 0; i < PointCount(); ++i) AddHandle(i);
  FSelected = true;
  if (!FEntry) FEntry = std::make_unique<RPlanSelection>();
  FEntry->Object = FFlowInstance;
  FEntry->Control = nullptr;
  FPlan.AddSelection(FEntry.get());
}

void TFlussInstanz::Deselect() {
  if (!FSelected) return;
  FSelected = false;
  for (auto& handle : FHandles) {
    if (handle.get() == FPlan.activeAnfasser()) {
      handle->Visible = false;
      handle->HideOnMouseUp = true;
      FPlan.AdoptDroppedHandle(std::move(handle));
    }
  }
  FHandles.clear();
  if (FEntry) FPlan.RemoveSelection(FEntry.get());
}

void TFlussInstanz::SelectAlone() {
  if (!FSelected) {
    FPlan.DeselectAll();
    Select();
  }
}

// ---------------------------------------------------------------- route edits

TzrPoint* TFlussInstanz::InsertBend(int32_t x, int32_t y) {
  TzrStretch* hit = nullptr;
  for (const auto& stretch : FStretches) {
    if (stretch->Start == nullptr || stretch->End == nullptr) continue;
    if (OnBand(*stretch, stretch->Start->x == stretch->End->x, x, y)) {
      hit = stretch.get();
      break;
    }
  }
  if (hit == nullptr) return nullptr;
  TFIPoint* start = hit->Start;
  TFIPoint* old_end = hit->End;
  if (start->x == old_end->x)
    x = old_end->x;
  else
    y = old_end->y;
  TzrPoint* a = AddRoutePoint(x, y, TFIPointType::FIInner, nullptr);
  TzrPoint* b = AddRoutePoint(x, y, TFIPointType::FIInner, nullptr);
  const bool vertical = hit->Vertical;
  const double width = hit->Width;
  TzrStretch& jog = *FStretches[AddRouteStretch(a, b)];
  jog.Vertical = !vertical;
  jog.Width = width;
  TzrStretch& rest = *FStretches[AddRouteStretch(b, FPoints[IndexOfPoint(old_end)].get())];
  rest.Vertical = vertical;
  rest.Width = width;
  // The split stretch keeps its start and now ends at the jog, as it runs.
  hit->RouteStretch->StartPoint = start;
  hit->RouteStretch->EndPoint = a->RoutePoint;
  hit->End = a->RoutePoint;
  const int to_start = std::abs(x - start->x) + std::abs(y - start->y);
  const int to_end = std::abs(x - old_end->x) + std::abs(y - old_end->y);
  if (FSelected) {
    AddHandle(PointCount() - 2);
    AddHandle(PointCount() - 1);
  }
  return to_start < to_end ? a : b;
}

void TFlussInstanz::BeginPointDrag(int index) {
  if (!FSelected) return;
  Deselect();
  FDragPoint = index;
  FDragRest = {0, 0};
  DrawDragFeedback();
}

void TFlussInstanz::DragPointBy(int32_t dx, int32_t dy) {
  if (FDragPoint < 0 || FDragPoint >= PointCount()) return;
  FDragRest.X += dx;
  FDragRest.Y += dy;
  const int32_t vx = SnapToGrid(FDragRest.X, FPlan.GridSnapSuspended);
  const int32_t vy = SnapToGrid(FDragRest.Y, FPlan.GridSnapSuspended);
  const int32_t s = FPlan.ViewScale();
  int32_t mx = ToModel(vx, s);
  int32_t my = ToModel(vy, s);
  TFIPoint* p = FPoints[FDragPoint]->RoutePoint;
  SnapPointMove(p, nullptr, mx, my);
  MovePoint(p, nullptr, mx, my);
  FDragRest.X -= ToView(mx, s);
  FDragRest.Y -= ToView(my, s);
  ReattachEnds();
  DrawDragFeedback();
}

void TFlussInstanz::EndPointDrag() {
  if (FDragPoint < 0) return;
  DrawDragFeedback();
  ClearRoute();
  FFlowInstance->CleanUpRoute();
  LoadRoute(FFlowInstance);
  Select();
  FPlan.RecomputeFlowWidths();
  FDragPoint = -1;
  FPlan.SetChange(true);
}

void TFlussInstanz::SnapPointMove(TFIPoint* p, const TFIPoint* excluded, int32_t& dx, int32_t& dy) {
  for (const auto& stretch : FStretches) {
    const TzrStretch& t = *stretch;
    TFIPoint* other = nullptr;
    if (t.RouteStretch->StartPoint == p && t.RouteStretch->EndPoint != excluded)
      other = t.RouteStretch->EndPoint;
    else if (t.RouteStretch->EndPoint == p && t.RouteStretch->StartPoint != excluded)
      other = t.RouteStretch->StartPoint;
    if (other == nullptr) continue;
    int32_t scratch = 0;
    if (IsInnerPoint(other)) {
      if (t.Vertical) {
        if (dy != 0 && std::abs(p->y + dy - other->y) < kBoxPointDistance) dy = other->y - p->y;
        if (dx != 0) SnapPointMove(other, p, dx, scratch);
      } else {
        if (dx != 0 && std::abs(p->x + dx - other->x) < kBoxPointDistance) dx = other->x - p->x;
        if (dy != 0) SnapPointMove(other, p, scratch, dy);
      }
    } else if (t.Vertical) {
      const int32_t gap = other->y - p->y;
      if (dy != 0 && std::abs(p->y + dy - other->y) < kBoxPointDistance)
        dy = gap < 0 ? gap + kBoxPointDistance : gap - kBoxPointDistance;
    } else {
      const int32_t gap = other->x - p->x;
      if (dx != 0 && std::abs(p->x + dx - other->x) < kBoxPointDistance)
        dx = gap < 0 ? gap + kBoxPointDistance : gap - kBoxPointDistance;
    }
  }
}

void TFlussInstanz::MovePoint(TFIPoint* p, const TFIPoint* excluded, int32_t dx, int32_t dy) {
  for (const auto& stretch : FStretches) {
    const TzrStretch& t = *stretch;
    TFIPoint* other = nullptr;
    if (t.RouteStretch->StartPoint == p)
      other = t.RouteStretch->EndPoint;
    else if (t.RouteStretch->EndPoint == p)
      other = t.RouteStretch->StartPoint;
    if (other == nullptr || other == excluded) continue;
    if (t.Vertical && dx != 0)
      MovePoint(other, p, dx, 0);
    else if (!t.Vertical && dy != 0)
      MovePoint(other, p, 0, dy);
  }
  p->x += dx;
  p->y += dy;
}

void TFlussInstanz::ReattachEnds() {
  for (int i = 0; i < PointCount(); ++i) {
    TzrPoint& point = *FPoints[i];
    TFIPoint* p = point.RoutePoint;
    if (IsInnerPoint(p) || point.Box == nullptr || point.Box->BasicPI() == nullptr) continue;
    const TBasicProcessInstance& box = *point.Box->BasicPI();
    const int32_t left = box.GetLeft(), top = box.GetTop(), right = box.GetRight(), bottom = box.GetBottom();
    if (left - 1 <= p->x && p->x < right + 1 && top - 1 <= p->y && p->y < bottom + 1) continue;
    TPoint n;
    if (p->y < top)
      n = {p->x, top};
    else if (p->y > bottom)
      n = {p->x, bottom};
    else if (p->x < left)
      n = {left, p->y};
    else
      n = {right, p->y};
    // The old end becomes a bend; the new end takes over its role (made
    // first, so the box stays connected throughout and the plan's
    // connections need not be gathered again).
    const TFIPointType type = p->PointType;
    TProzessInstanz* owner = point.Box;
    TzrPoint* q = AddRoutePoint(n.X, n.Y, type, owner);
    TzrPoint* bend = FPoints[i].get();
    p->PointType = TFIPointType::FIInner;
    p->ProcessInstance = nullptr;
    bend->Box = nullptr;
    if (type == TFIPointType::FISource)
      AddRouteStretch(q, bend);
    else
      AddRouteStretch(bend, q);
    if (FSelected) AddHandle(PointCount() - 1);
  }
}

void TFlussInstanz::SettleRoute() {
  if (FFlowInstance == nullptr) return;
  ReattachEnds();
  ReloadRoute(true);
  ComputeAmounts();
}

void TFlussInstanz::FollowBoxes() {
  TPoint offset;
  bool any = false;
  for (const auto& point : FPoints) {
    if (IsInnerPoint(point->RoutePoint)) continue;
    if (point->Box == nullptr || !point->Box->Moving()) return;
    offset = point->Box->MoveOffset;
    any = true;
  }
  if (!any) return;
  const int32_t s = FPlan.ViewScale();
  const int32_t dx = ToModel(offset.X, s);
  const int32_t dy = ToModel(offset.Y, s);
  for (const auto& point : FPoints) {
    point->RoutePoint->x += dx;
    point->RoutePoint->y += dy;
  }
}

}  // namespace kuvo
