#include "ui/plan/arrow_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <span>

#include "foundation/number_text.h"
#include "foundation/program_settings.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/flow_instance.h"
#include "model/plans/plan.h"
#include "ui/common/graphics.h"
#include "ui/plan/flow_arrow.h"
#include "ui/plan/plan_control.h"

namespace kuvo {

namespace {

// The text of an arrow whose flow instance carries no flow.
constexpr const char* kNoFlowLabel = "Product";
// Label lines hold fewer characters than this.
constexpr size_t kLabelLineLength = 20;
// A head is this many model units unless the flow is broken, the plan shows
// no quantity or the band is negative.
constexpr double kHeadSize = 7.0;
constexpr int32_t kSmallestWideHead = 11;
// The far end of the route shows this share of white (of 1500 + 1000).
constexpr int16_t kShadeFullColour = 1500;
constexpr int32_t kShadeSteps = 1000;
// The route drawn while a point is dragged (red 207, green 108, blue 95).
constexpr TColor kDragFeedbackColour = 6253775;

enum class THeadDirection : uint8_t { Up, Left, Right, Down };
enum class TPass : uint8_t { Halo, Fill };

bool IsInner(const TFIPoint* p) { return p == nullptr || p->PointType == TFIPointType::FIInner; }
bool SamePosition(const TFIPoint* a, const TFIPoint* b) {
  return a != nullptr && b != nullptr && a->x == b->x && a->y == b->y;
}
// h(T): half a band, without the middle line.
int32_t HalfBand(double width) { return static_cast<int32_t>(std::trunc(std::fabs(width) / 2 + 0.5)) - 1; }
int32_t StretchLength(const TFIPoint* a, const TFIPoint* b) {
  if (a == nullptr || b == nullptr) return 0;
  return static_cast<int32_t>(std::nearbyint(std::hypot(double(a->x) - b->x, double(a->y) - b->y)));
}
TColor Inverted(TColor color) { return ColorToRGB(color) ^ 0xFFFFFF; }

// What one drawing of an arrow needs at hand.
class TArrowPainter {
 public:
  TArrowPainter(const TFlussInstanz& arrow, TCanvas& canvas)
      : FArrow(arrow),
        FCanvas(canvas),
        FScale(arrow.Plan().ViewScale()),
        FBackground(arrow.Plan().Color),
        FFlowColour(arrow.FlowInstance() != nullptr ? arrow.FlowInstance()->GetColor() : kFlowInstanceDefaultColor) {}

  void DrawCorner(const TArrowCorner& corner);
  void DrawBands();

 private:
  int32_t V(int32_t v) const { return ToView(v, FScale); }
  TColor ShadeColour(const TFIPoint* p) const;
  void DrawCornerPie(int32_t cx, int32_t cy, double r, int type, TPass pass);
  void DrawBand(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double w, TPass pass, TColor c1, TColor c2,
                bool vertical);
  void DrawDottedLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool negative);
  void DrawHead(int32_t x, int32_t y, THeadDirection direction, double w, TPass pass);
  void Polygon(std::initializer_list<TPoint> points) {
    FCanvas.Polygon(std::span<const TPoint>(points.begin(), points.size()));
  }

  const TFlussInstanz& FArrow;
  TCanvas& FCanvas;
  int32_t FScale;
  TColor FBackground;
  TColor FFlowColour;
};

TColor TArrowPainter::ShadeColour(const TFIPoint* p) const {
  const int index = FArrow.IndexOfPoint(p);
  if (index < 0) return FFlowColour;
  return BlendColors(FFlowColour, clWhite, kShadeFullColour, static_cast<int16_t>(FArrow.GetPoint(index)->Shade));
}

void TArrowPainter::DrawCornerPie(int32_t cx, int32_t cy, double r, int type, TPass pass) {
  if (r < 0) {
    r = -r;
    if (pass == TPass::Fill) FCanvas.Brush.Style = TBrushStyle::DiagCross;
  }
  if (!FArrow.NoAmount() && r > 0 && r * FScale / 100 > 1) {
    TColor pen = FCanvas.Pen.Color;
    if (pass == TPass::Halo) {
      FCanvas.Pen.Color = FBackground;
      FCanvas.Brush.Color = FBackground;
    }
    int32_t radius = 2 * static_cast<int32_t>(std::trunc(r / 2 + 0.5)) - 2;
    if (radius == 0) radius = 1;
    TRect square{V(cx - radius), V(cy - radius), V(cx + radius) + 1, V(cy + radius) + 1};
    if (pass == TPass::Halo) square = {square.Left - 1, square.Top - 1, square.Right + 1, square.Bottom + 1};
    // The quadrant that faces the outer corner.
    static constexpr std::array<int32_t, 4> kStart = {90, 180, 0, 270};
    FCanvas.Pie(square, kStart[static_cast<size_t>(type)], 90);
    if (pass == TPass::Halo) {
      FCanvas.Pen.Color = pen;
      FCanvas.Brush.Color = pen;
    }
    if (FCanvas.Brush.Style == TBrushStyle::DiagCross) FCanvas.Pen.Color = FCanvas.Brush.Color;
  }
  FCanvas.Brush.Style = TBrushStyle::Solid;
}

void TArrowPainter::DrawCorner(const TArrowCorner& corner) {
  DrawCornerPie(corner.X, corner.Y, corner.Radius, corner.Type, TPass::Halo);
  const TzrStretch& a = *corner.A;
  const TzrStretch& b = *corner.B;
  FCanvas.Brush.Color = ShadeColour(a.End == b.Start ? a.End : a.Start);
  FCanvas.Pen.Color = FCanvas.Brush.Color;
  DrawCornerPie(corner.X, corner.Y, corner.Radius, corner.Type, TPass::Fill);
}

void TArrowPainter::DrawDottedLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool negative) {
  const TColor colour = FCanvas.Pen.Color;
  if (x1 == x2) {
    for (int32_t y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
      if (y % 2 == 0)
        FCanvas.SetPixel(x1, y, colour);
      else if (negative)
        FCanvas.SetPixel(x1, y, Inverted(colour));
  } else {
    for (int32_t x = std::min(x1, x2); x <= std::max(x1, x2); ++x)
      if (x % 2 == 0)
        FCanvas.SetPixel(x, y1, colour);
      else if (negative)
        FCanvas.SetPixel(x, y1, Inverted(colour));
  }
}

void TArrowPainter::DrawBand(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double w, TPass pass, TColor c1,
                             TColor c2, bool vertical) {
  bool negative = false;
  if (w < 0) {
    w = -w;
    negative = true;
    if (pass == TPass::Fill) FCanvas.Brush.Style = TBrushStyle::DiagCross;
  }
  const int32_t h = std::max(0, HalfBand(w));
  // The band runs from its upper (left) end down (right) in view pixels.
  if (vertical ? y1 > y2 : x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  if (w == 0 || (negative && w <= 1)) {
    DrawDottedLine(V(x1), V(y1), V(x2), V(y2), negative);
  } else if (FArrow.NoAmount()) {
    FCanvas.Brush.Color = FBackground;
    FCanvas.Pen.Style = TPenStyle::Dot;
    FCanvas.MoveTo(V(x1), V(y1));
    FCanvas.LineTo(V(x2), V(y2));
    FCanvas.Pen.Style = TPenStyle::Solid;
    FCanvas.Brush.Color = FCanvas.Pen.Color;
  } else if (pass == TPass::Halo) {
    const TColor brush = FCanvas.Brush.Color;
    FCanvas.Pen.Color = FBackground;
    FCanvas.Brush.Color = FBackground;
    const TRect r = vertical ? TRect{V(x1 - h) - 1, V(y1), V(x2 + h) + 1, V(y2)}
                             : TRect{V(x1), V(y1 - h) - 1, V(x2), V(y2 + h) + 1};
    Polygon({{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}});
    FCanvas.Pen.Color = brush;
    FCanvas.Brush.Color = brush;
  } else {
    const TRect r = std::abs(y1 - y2) < std::abs(x1 - x2) ? TRect{V(x1), V(y1 - h), V(x2), V(y2 + h)}
                                                          : TRect{V(x1 - h), V(y1), V(x2 + h), V(y2)};
    if (negative) {
      FCanvas.Pen.Color = FCanvas.Brush.Color;
      Polygon({{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}});
    } else {
      const TPen pen = FCanvas.Pen;
      const TBrush brush = FCanvas.Brush;
      GradientFillRect(FCanvas, c1, c2, r, !vertical, 0);
      FCanvas.Pen = pen;
      FCanvas.Brush = brush;
    }
    if (FCanvas.Brush.Style == TBrushStyle::DiagCross) FCanvas.Pen.Color = FCanvas.Brush.Color;
  }
  FCanvas.Brush.Style = TBrushStyle::Solid;
}

void TArrowPainter::DrawHead(int32_t x, int32_t y, THeadDirection direction, double w, TPass pass) {
  if (FArrow.FlowInstance() == nullptr) return;
  if (w < 0) {
    w = -w;
    if (pass == TPass::Fill) FCanvas.Brush.Style = TBrushStyle::DiagCross;
  }
  const int32_t k = static_cast<int32_t>(std::trunc(ArrowHeadSize(FArrow, w) / 2 + 0.5)) - 1;
  if (pass == TPass::Halo) {
    const TColor pen = FCanvas.Pen.Color;
    FCanvas.Pen.Color = FBackground;
    FCanvas.Brush.Color = FBackground;
    std::array<TPoint, 3> sides;
    switch (direction) {
      case THeadDirection::Up:
        sides = {TPoint{V(x + k) + 1, V(y + k)}, TPoint{V(x), V(y) - 1}, TPoint{V(x - k) - 1, V(y + k)}};
        break;
      case THeadDirection::Left:
        sides = {TPoint{V(x + k), V(y + k) + 1}, TPoint{V(x) - 1, V(y)}, TPoint{V(x + k), V(y - k) - 1}};
        break;
      case THeadDirection::Right:
        sides = {TPoint{V(x - k), V(y + k) + 1}, TPoint{V(x) + 1, V(y)}, TPoint{V(x - k), V(y - k) - 1}};
        break;
      case THeadDirection::Down:
        sides = {TPoint{V(x + k) + 1, V(y - k)}, TPoint{V(x), V(y) + 1}, TPoint{V(x - k) - 1, V(y - k)}};
        break;
    }
    FCanvas.Polyline(sides);
    FCanvas.Pen.Color = pen;
    FCanvas.Brush.Color = pen;
  } else {
    // A broken flow instance shows its heads in the inverse colour.
    const bool broken = FArrow.FlowInstance()->IsBroken();
    const TColor brush = FCanvas.Brush.Color;
    if (broken) FCanvas.Brush.Color = Inverted(brush);
    switch (direction) {
      case THeadDirection::Up:
        Polygon({{V(x - k), V(y + k)}, {V(x + k), V(y + k)}, {V(x), V(y)}});
        break;
      case THeadDirection::Left:
        Polygon({{V(x + k), V(y - k)}, {V(x + k), V(y + k)}, {V(x), V(y)}});
        break;
      case THeadDirection::Right:
        Polygon({{V(x - k), V(y - k)}, {V(x - k), V(y + k)}, {V(x), V(y)}});
        break;
      case THeadDirection::Down:
        Polygon({{V(x - k), V(y - k)}, {V(x + k), V(y - k)}, {V(x), V(y)}});
        break;
    }
    if (broken) FCanvas.Brush.Color = brush;
  }
  FCanvas.Brush.Style = TBrushStyle::Solid;
  FCanvas.Pen.Color = FCanvas.Brush.Color;
}

void TArrowPainter::DrawBands() {
  FCanvas.Brush = {FFlowColour, TBrushStyle::Solid};
  FCanvas.Pen = {FFlowColour, 1, TPenStyle::Solid};
  for (int i = 0; i < FArrow.StretchCount(); ++i) {
    const TzrStretch& s = *FArrow.GetStretch(i);
    const TFIPoint* start = s.Start;
    const TFIPoint* end = s.End;
    if (start == nullptr || end == nullptr) continue;
    const bool into_sink = end->PointType == TFIPointType::FISink;
    // Along y for a vertical stretch, along x otherwise.
    const bool vertical = start->x == end->x;
    const int32_t from = vertical ? start->y : start->x;
    const int32_t to = vertical ? end->y : end->x;
    const bool forward = from < to;
    const bool range_runs = (forward && s.RangeStart < s.RangeEnd) || (to < from && s.RangeEnd < s.RangeStart);
    const TFIPoint* low = forward ? start : end;
    const TFIPoint* high = forward ? end : start;
    for (TPass pass : {TPass::Halo, TPass::Fill}) {
      if (range_runs) {
        if (vertical)
          DrawBand(s.Lane, s.RangeStart, s.Lane, s.RangeEnd, s.Width, pass, ShadeColour(low), ShadeColour(high), true);
        else
          DrawBand(s.RangeStart, s.Lane, s.RangeEnd, s.Lane, s.Width, pass, ShadeColour(low), ShadeColour(high),
                   false);
      }
      if (pass == TPass::Fill) {
        FCanvas.Brush.Color = ShadeColour(end);
        FCanvas.Pen.Color = FCanvas.Brush.Color;
      }
      if (!into_sink || from == to) continue;
      // The tip one unit before the sink point.
      const int32_t tip = forward ? to - 1 : to + 1;
      if (vertical)
        DrawHead(s.Lane, tip, forward ? THeadDirection::Down : THeadDirection::Up, s.Width, pass);
      else
        DrawHead(tip, s.Lane, forward ? THeadDirection::Right : THeadDirection::Left, s.Width, pass);
    }
  }
  FCanvas.Brush.Color = clWhite;
}

// ---------------------------------------------------------------- layout

// The arrow's stretches and points with the arithmetic of one layout.
class TArrowLayout {
 public:
  explicit TArrowLayout(TFlussInstanz& arrow) : FArrow(arrow), FScale(arrow.Plan().ViewScale()) {}

  void SetRanges();
  void SetShades();
  void MakeHeadRoom();
  std::vector<TArrowCorner> LayOutCorners();

 private:
  void AddCornerAt(TzrStretch& s, const TFIPoint* k, const TFIPoint* o, std::vector<TArrowCorner>& corners);
  void TrimAtCorner(int type, TzrStretch& x, const TzrStretch& y, const TFIPoint* k);
  void ShiftCollinearEnds(const TzrStretch& x, const TFIPoint* k, int32_t d);

  TFlussInstanz& FArrow;
  int32_t FScale;
};

void TArrowLayout::SetRanges() {
  for (int i = 0; i < FArrow.StretchCount(); ++i) {
    TzrStretch& s = *FArrow.GetStretch(i);
    if (s.Start == nullptr || s.End == nullptr) continue;
    if (std::abs(s.Start->y - s.End->y) < std::abs(s.Start->x - s.End->x)) {
      s.RangeStart = s.Start->x;
      s.RangeEnd = s.End->x;
    } else {
      s.RangeStart = s.Start->y;
      s.RangeEnd = s.End->y;
    }
  }
}

void TArrowLayout::SetShades() {
  const int n = FArrow.PointCount();
  if (n == 0) return;
  std::vector<int32_t> position(static_cast<size_t>(n), 0);
  std::vector<bool> reached(static_cast<size_t>(n), false);
  std::vector<int> walk{0};
  reached[0] = true;
  for (size_t next = 0; next < walk.size(); ++next) {
    const int at = walk[next];
    const TFIPoint* p = FArrow.GetPoint(at)->RoutePoint;
    for (int j = 0; j < FArrow.StretchCount(); ++j) {
      const TzrStretch& s = *FArrow.GetStretch(j);
      const TFIPoint* to = s.Start == p ? s.End : s.End == p ? s.Start : nullptr;
      if (to == nullptr) continue;
      const int index = FArrow.IndexOfPoint(to);
      if (index < 0 || reached[static_cast<size_t>(index)]) continue;
      const int32_t length = StretchLength(s.Start, s.End);
      position[static_cast<size_t>(index)] = position[static_cast<size_t>(at)] + (s.Start == p ? length : -length);
      reached[static_cast<size_t>(index)] = true;
      walk.push_back(index);
    }
  }
  int32_t lo = 0;
  int32_t hi = 0;
  for (int i = 0; i < n; ++i)
    if (reached[static_cast<size_t>(i)]) {
      lo = std::min(lo, position[static_cast<size_t>(i)]);
      hi = std::max(hi, position[static_cast<size_t>(i)]);
    }
  if (lo == 0 && hi == 0) return;
  for (int i = 0; i < n; ++i)
    if (reached[static_cast<size_t>(i)])
      FArrow.GetPoint(i)->Shade = static_cast<int32_t>(
          std::nearbyint(double(position[static_cast<size_t>(i)] - lo) * kShadeSteps / double(hi - lo)));
}

void TArrowLayout::MakeHeadRoom() {
  for (int i = 0; i < FArrow.StretchCount(); ++i) {
    TzrStretch& s = *FArrow.GetStretch(i);
    s.StartCornerDone = false;
    s.EndCornerDone = false;
    if (s.Start == nullptr || IsInner(s.End)) continue;
    const int32_t t = static_cast<int32_t>(std::trunc(ArrowHeadSize(FArrow, std::fabs(s.Width)) / 2 + 0.5));
    const bool along_y = s.Start->x == s.End->x;
    const int32_t from = along_y ? s.Start->y : s.Start->x;
    const int32_t to = along_y ? s.End->y : s.End->x;
    s.RangeEnd += from < to ? -t : t;
  }
}

void TArrowLayout::ShiftCollinearEnds(const TzrStretch& x, const TFIPoint* k, int32_t d) {
  for (int i = 0; i < FArrow.StretchCount(); ++i) {
    TzrStretch& t = *FArrow.GetStretch(i);
    if (&t == &x || t.Vertical != x.Vertical) continue;
    const bool at_end = SamePosition(t.End, k) && !t.EndCornerDone;
    const bool at_start = !at_end && SamePosition(t.Start, k) && !t.StartCornerDone;
    if (!at_end && !at_start) continue;
    const int32_t along = t.Vertical ? k->y : k->x;
    if (t.RangeStart == along)
      t.RangeStart += d;
    else if (t.RangeEnd == along)
      t.RangeEnd += d;
  }
}

void TArrowLayout::TrimAtCorner(int type, TzrStretch& x, const TzrStretch& y, const TFIPoint* k) {
  const int32_t c = std::max(0, HalfBand(y.Width) + 1 - FScale / 200);
  int32_t& e = SamePosition(x.Start, k) ? x.RangeStart : x.RangeEnd;
  const bool x_vertical = x.Start != nullptr && x.End != nullptr && x.Start->x == x.End->x;
  int32_t d = c;
  switch (type) {
    case 0:
      break;
    case 1:
      if (x_vertical) d = -c;
      break;
    case 2:
      if (!x_vertical) d = -c;
      break;
    default:
      d = -c;
      break;
  }
  e = y.Lane + d;
  ShiftCollinearEnds(x, k, d);
}

void TArrowLayout::AddCornerAt(TzrStretch& s, const TFIPoint* k, const TFIPoint* o,
                               std::vector<TArrowCorner>& corners) {
  // A bend is rounded once, from the first of its two bands.
  if (SamePosition(s.Start, k) ? s.StartCornerDone : s.EndCornerDone) return;
  // The partner: the widest band across s at the bend.
  TzrStretch* r = nullptr;
  double widest = 0.0;
  for (int i = 0; i < FArrow.StretchCount(); ++i) {
    TzrStretch& t = *FArrow.GetStretch(i);
    if (&t == &s || !(SamePosition(t.Start, k) || SamePosition(t.End, k))) continue;
    if (std::fabs(t.Width) >= widest) {
      widest = std::fabs(t.Width);
      if (t.Vertical != s.Vertical) r = &t;
    }
  }
  if (r == nullptr || widest > std::fabs(r->Width)) return;
  const TFIPoint* w = SamePosition(r->Start, k) ? r->End : r->Start;
  if (w == nullptr || o == nullptr || o->x == w->x || o->y == w->y) return;
  auto leg = [k](const TFIPoint* far) {
    if (far->y == k->y) return far->x < k->x ? 'l' : 'r';
    return far->y < k->y ? 'u' : 'd';
  };
  const char l1 = leg(o);
  const char l2 = leg(w);
  auto legs = [&](char a, char b) { return (l1 == a && l2 == b) || (l1 == b && l2 == a); };
  int type = -1;
  if (legs('l', 'u')) type = 3;
  if (legs('u', 'r')) type = 1;
  if (legs('d', 'r')) type = 0;
  if (legs('l', 'd')) type = 2;
  if (type < 0) return;
  TzrStretch& vertical = s.Vertical ? s : *r;
  TzrStretch& horizontal = s.Vertical ? *r : s;
  TzrStretch& a = type <= 1 ? vertical : horizontal;
  TzrStretch& b = type <= 1 ? horizontal : vertical;
  const int32_t ha = HalfBand(a.Width);
  const int32_t hb = HalfBand(b.Width);
  TArrowCorner corner;
  corner.Type = type;
  corner.A = &a;
  corner.B = &b;
  switch (type) {
    case 0:
      corner.X = a.Lane + ha;
      corner.Y = b.Lane + hb;
      break;
    case 1:
      corner.X = a.Lane + ha;
      corner.Y = b.Lane - hb;
      break;
    case 2:
      corner.X = b.Lane - hb;
      corner.Y = a.Lane + ha;
      break;
    default:
      corner.X = b.Lane - hb;
      corner.Y = a.Lane - ha;
      break;
  }
  corner.Radius = std::fabs(a.Width) < std::fabs(b.Width) ? a.Width : b.Width;
  TrimAtCorner(type, a, b, k);
  TrimAtCorner(type, b, a, k);
  for (TzrStretch* t : {&a, &b}) {
    if (SamePosition(t->Start, k))
      t->StartCornerDone = true;
    else
      t->EndCornerDone = true;
  }
  corners.push_back(corner);
}

std::vector<TArrowCorner> TArrowLayout::LayOutCorners() {
  std::vector<TArrowCorner> corners;
  for (int i = 0; i < FArrow.StretchCount(); ++i) {
    TzrStretch& s = *FArrow.GetStretch(i);
    if (s.Start != nullptr && IsInner(s.Start)) AddCornerAt(s, s.Start, s.End, corners);
    if (s.End != nullptr && IsInner(s.End)) AddCornerAt(s, s.End, s.Start, corners);
  }
  return corners;
}

// Code points of a UTF-8 text, each as its bytes.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> characters;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80 && !characters.empty())
      characters.back() += static_cast<char>(c);
    else
      characters.emplace_back(1, static_cast<char>(c));
  }
  return characters;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

double ArrowHeadSize(const TFlussInstanz& arrow, double w) {
  const TFlowInstance* flow_instance = arrow.FlowInstance();
  const TPlan2* plan = arrow.Plan().BasicP();
  double b = kHeadSize;
  if ((flow_instance != nullptr && flow_instance->IsBroken()) || plan == nullptr ||
      plan->GetVisibleQuantity() == nullptr || w < 0) {
    int32_t q = plan != nullptr ? plan->GetIntProperty(1) / 4 : 0;
    if (q % 2 == 0) ++q;
    b = std::max(q, kSmallestWideHead);
  }
  const double c = std::trunc(b * arrow.Plan().ViewScale() / 100);
  return c > std::fabs(w) || arrow.NoAmount() ? c : std::fabs(w);
}

std::vector<TArrowCorner> LayoutArrow(TFlussInstanz& arrow) {
  TArrowLayout layout(arrow);
  layout.SetRanges();
  layout.SetShades();
  layout.MakeHeadRoom();
  return layout.LayOutCorners();
}

std::vector<std::string> WrapLabelText(const std::string& text) {
  std::vector<std::string> lines;
  std::vector<std::string> rest = Characters(text);
  while (!rest.empty()) {
    if (rest.size() < kLabelLineLength) {
      std::string line;
      for (const std::string& c : rest) line += c;
      lines.push_back(Trimmed(line));
      break;
    }
    // The last blank at a position (from 1) below 20, else a cut after 19.
    size_t cut = kLabelLineLength - 1;
    for (size_t i = 0; i + 1 < kLabelLineLength; ++i)
      if (rest[i] == " ") cut = i + 1;
    std::string line;
    for (size_t i = 0; i < cut; ++i) line += rest[i];
    lines.push_back(Trimmed(line));
    rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(cut));
  }
  return lines;
}

int LabelStretchIndex(const TFlussInstanz& arrow) {
  int chosen = -1;
  double primary = 0.0;
  double secondary = 0.0;
  for (int i = 0; i < arrow.StretchCount(); ++i) {
    const TzrStretch& s = *arrow.GetStretch(i);
    const double length = std::abs(s.RangeStart - s.RangeEnd);
    const double width = std::fabs(s.Width);
    const double p = s.Vertical ? width : length;
    const double q = s.Vertical ? length : width;
    if (chosen < 0 || p > primary || (p == primary && q > secondary)) {
      chosen = i;
      primary = p;
      secondary = q;
    }
  }
  return chosen;
}

void DrawArrow(TFlussInstanz& arrow, TCanvas& canvas) {
  const std::vector<TArrowCorner> corners = LayoutArrow(arrow);
  TArrowPainter painter(arrow, canvas);
  const TColor colour = arrow.FlowInstance() != nullptr ? arrow.FlowInstance()->GetColor() : kFlowInstanceDefaultColor;
  canvas.Brush = {colour, TBrushStyle::Solid};
  canvas.Pen = {colour, 1, TPenStyle::Solid};
  for (const TArrowCorner& corner : corners) painter.DrawCorner(corner);
  painter.DrawBands();
}

void DrawArrowNameLabel(const TFlussInstanz& arrow, TCanvas& canvas) {
  const TFlowInstance* flow_instance = arrow.FlowInstance();
  const int index = LabelStretchIndex(arrow);
  if (flow_instance == nullptr || index < 0) return;
  const TzrStretch& s = *arrow.GetStretch(index);
  const int32_t scale = arrow.Plan().ViewScale();
  const TColor colour = flow_instance->GetColor();
  const std::string text =
      flow_instance->HasNoFlow() ? std::string(kNoFlowLabel) : flow_instance->GetFlow()->GetName();
  const std::vector<std::string> lines = WrapLabelText(text);
  int32_t w = 0;
  int32_t h = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    w = std::max(w, canvas.TextWidth(lines[i]));
    h += canvas.TextHeight(lines[i]) + (i > 0 ? 1 : 0);
  }
  w = std::max(2, w + 1);
  int32_t left = 0;
  int32_t top = 0;
  if (s.Vertical) {
    left = ToView(s.Lane, scale) - w / 2;
    top = (ToView(s.RangeStart + s.RangeEnd, scale) - h) / 2;
  } else {
    left = (ToView(s.RangeStart + s.RangeEnd, scale) - w) / 2;
    top = ToView(s.Lane, scale) - h / 2;
  }
  const int32_t right = left + w;
  const int32_t bottom = top + h;
  canvas.Pen.Color = colour;
  GradientFillRect(canvas, clWhite, BlendColors(colour, clWhite, 1, 10), {left - 2, top - 2, right + 2, bottom + 2},
                   false, 6);
  canvas.Brush.Style = TBrushStyle::Clear;
  canvas.Font.Color = colour;
  int32_t y = 0;
  for (const std::string& line : lines) {
    canvas.TextRect({left, top + y - 1, right, bottom}, left + 1, top + y, line);
    y += canvas.TextHeight(line) + 1;
  }
  canvas.Brush.Style = TBrushStyle::Solid;
}

void DrawArrowAmountLabels(const TFlussInstanz& arrow, TCanvas& canvas) {
  TFlowInstance* flow_instance = arrow.FlowInstance();
  if (flow_instance == nullptr) return;
  auto* plan = dynamic_cast<TPlan2*>(flow_instance->GetPlan());
  if (plan == nullptr) return;
  const int32_t scale = arrow.Plan().ViewScale();
  auto v = [scale](int32_t value) { return ToView(value, scale); };
  canvas.Brush.Color = arrow.Plan().Color;
  canvas.Brush.Style = TBrushStyle::Solid;
  TFlowBase* flow = flow_instance->GetFlow();
  auto* as_flow = dynamic_cast<TFlow*>(flow);
  TQuantity* shown = plan->GetVisibleQuantity();
  std::string unit;
  if (shown != nullptr) {
    unit = plan->GetVisibleUnitSymbol();
  } else {
    if (as_flow != nullptr) shown = as_flow->GetReferenceQuantity();
    if (shown != nullptr && shown->GetReferenceUnit() != nullptr) unit = shown->GetReferenceUnit()->GetReferenceSymbol();
  }
  int n = 0;
  if (!flow_instance->IsBroken())
    for (int i = 0; i < arrow.PointCount(); ++i)
      if (!IsInner(arrow.GetPoint(i)->RoutePoint)) ++n;
  canvas.Font.Color = flow_instance->GetColor();
  const std::string pattern = TKuvoSettings::Instance().PrecisionFmt;
  const double unit_factor = plan->GetVisibleUnitFactor();
  auto amount_text = [&](TBasicProcessInstance* instance, bool into_sink, int mode) {
    double factor = 1.0;
    if (as_flow != nullptr && shown != nullptr) {
      bool mixed = false;
      factor = as_flow->GetConversionFactor(shown, shown->GetReferenceUnit(), mixed, instance, mode, nullptr);
    }
    const double amount = instance->GetScaledAmount(flow, into_sink) * unit_factor * factor;
    return FormatPrecision(amount, pattern) + " " + unit;
  };
  for (int i = 0; i < arrow.StretchCount(); ++i) {
    const TzrStretch& s = *arrow.GetStretch(i);
    const TFIPoint* start = s.Start;
    const TFIPoint* end = s.End;
    if (start == nullptr || end == nullptr) continue;
    const bool vertical = start->x == end->x;
    const int32_t across = v(static_cast<int32_t>(std::trunc(s.Lane + std::fabs(s.Width) / 2 + 2.5)));
    if (start->ProcessInstance != nullptr) {
      const std::string text =
          amount_text(start->ProcessInstance, start->PointType == TFIPointType::FISink, 1);
      if (vertical)
        canvas.TextOut(across, start->y < end->y ? v(start->y + 2) : v(start->y - 2) - canvas.TextHeight(text), text);
      else
        canvas.TextOut(start->x < end->x ? v(start->x + 2) : v(start->x - 2) - canvas.TextWidth(text), across, text);
    }
    if (end->ProcessInstance != nullptr && n != 2) {
      const std::string text = amount_text(end->ProcessInstance, end->PointType == TFIPointType::FISink, 0);
      if (vertical)
        canvas.TextOut(across, end->y < start->y ? v(end->y + 2) : v(end->y - 2) - canvas.TextHeight(text), text);
      else
        canvas.TextOut(end->x < start->x ? v(end->x + 2) : v(end->x - 2) - canvas.TextWidth(text), across, text);
    }
  }
}

// ---------------------------------------------------------------- the arrow's own calls

void TFlussInstanz::Draw(TCanvas& canvas) { DrawArrow(*this, canvas); }
void TFlussInstanz::DrawNameLabel(TCanvas& canvas) const { DrawArrowNameLabel(*this, canvas); }
void TFlussInstanz::DrawAmountLabels(TCanvas& canvas) const { DrawArrowAmountLabels(*this, canvas); }
double TFlussInstanz::GetHeadSize(double w) const { return ArrowHeadSize(*this, w); }
void TFlussInstanz::LayoutDrawing() { LayoutArrow(*this); }

void TFlussInstanz::DrawDragFeedback() const {
  TCanvas* layer = FPlan.DragCanvas();
  if (layer == nullptr) return;
  FPlan.ClearOverlay();
  const int32_t scale = FPlan.ViewScale();
  for (const auto& stretch : FStretches) {
    const TFIPoint* start = stretch->RouteStretch->StartPoint;
    const TFIPoint* end = stretch->RouteStretch->EndPoint;
    if (start == nullptr || end == nullptr) continue;
    for (const TPen& pen : {TPen{clWhite, 9, TPenStyle::Solid}, TPen{kDragFeedbackColour, 7, TPenStyle::Solid}}) {
      layer->Pen = pen;
      layer->MoveTo(ToView(start->x, scale), ToView(start->y, scale));
      layer->LineTo(ToView(end->x, scale), ToView(end->y, scale));
    }
  }
  FPlan.ShowOverlay(kOverlayAlpha);
}

}  // namespace kuvo
