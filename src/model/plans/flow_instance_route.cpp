// Orthogonal routing of flow instances: connecting and disconnecting process
// instances, bends, junctions and the clean-up pass.
#include <cstdlib>
#include <limits>
#include <vector>

#include "model/plans/flow_instance.h"
#include "model/plans/plan.h"
#include "model/plans/process_instance.h"

namespace kuvo {

namespace {

// A bend that turns around a point lies this far beyond it.
constexpr int32_t kBendOffset = 25;
// A junction is placed kBendOffset from its reference only with this much room.
constexpr int32_t kJunctionRoom = 50;
// The clean-up passes end long before this on any real route; the cap only
// keeps a damaged route from holding the program.
constexpr int kMaxCleanUpSteps = 100000;

constexpr int kSideFree = 0;
constexpr int kSideUp = 1;
constexpr int kSideLeft = 2;
constexpr int kSideRight = 3;
constexpr int kSideDown = 4;

// The directions in which q lies from p, as a bit set over the side codes.
unsigned Relation(const TFIPoint& p, const TFIPoint& q) {
  unsigned r = 0;
  if (q.x < p.x) r |= 1u << kSideLeft;
  if (q.x > p.x) r |= 1u << kSideRight;
  if (q.y < p.y) r |= 1u << kSideUp;
  if (q.y > p.y) r |= 1u << kSideDown;
  return r;
}

bool IsSingle(unsigned r, int side) { return side != kSideFree && r == (1u << side); }
bool Holds(unsigned r, int side) { return side != kSideFree && (r & (1u << side)) != 0; }
bool IsVerticalSide(int side) { return side == kSideUp || side == kSideDown; }

int Manhattan(const TFIPoint& a, const TFIPoint& b) { return std::abs(a.x - b.x) + std::abs(a.y - b.y); }

bool StretchIsVertical(const TFIStretch& s) {
  return s.StartPoint != nullptr && s.EndPoint != nullptr && s.StartPoint->x == s.EndPoint->x;
}

}  // namespace

// The routing steps over one flow instance's points and stretches.
class TFlowInstanceRouter {
 public:
  explicit TFlowInstanceRouter(TFlowInstance& owner) : fi_(owner) {}

  std::vector<TFIStretch*> FindStretches(const TFIPoint* point) const {
    std::vector<TFIStretch*> found;
    for (const auto& s : fi_.FStretches)
      if (s->StartPoint == point || s->EndPoint == point) found.push_back(s.get());
    return found;
  }

  TFIPoint* NewInner(int32_t x, int32_t y) { return fi_.AddPoint(x, y, TFIPointType::FIInner, nullptr); }

  void RouteBetween(TFIPoint* l, TFIPoint* rt, int e, int n) {
    const int bends = TFlowInstance::CountBends(*l, e, *rt, n);
    if (bends == 0) {
      fi_.AddStretch(l, rt);
    } else if (bends == 1) {
      TFIPoint* bend = (e == kSideLeft || e == kSideRight || n == kSideUp || n == kSideDown) ? NewInner(rt->x, l->y)
                                                                                              : NewInner(l->x, rt->y);
      fi_.AddStretch(l, bend);
      fi_.AddStretch(bend, rt);
    } else if (bends == 2) {
      if (e == kSideFree)
        e = TFlowInstance::CountBends(*l, n, *rt, n) == 2 ? n : TFlowInstance::OppositeSide(n);
      int32_t sx = 0, sy = 0, tx = 0, ty = 0;
      if (e == n) {
        switch (e) {
          case kSideUp:
            sx = l->x, sy = std::min(l->y, rt->y) - kBendOffset, tx = rt->x, ty = sy;
            break;
          case kSideLeft:
            sx = std::min(l->x, rt->x) - kBendOffset, sy = l->y, tx = sx, ty = rt->y;
            break;
          case kSideRight:
            sx = std::max(l->x, rt->x) + kBendOffset, sy = l->y, tx = sx, ty = rt->y;
            break;
          default:
            sx = l->x, sy = std::max(l->y, rt->y) + kBendOffset, tx = rt->x, ty = sy;
            break;
        }
      } else if (IsVerticalSide(e)) {
        sx = l->x, sy = (l->y + rt->y) / 2, tx = rt->x, ty = sy;
      } else {
        sx = (l->x + rt->x) / 2, sy = l->y, tx = sx, ty = rt->y;
      }
      TFIPoint* s = NewInner(sx, sy);
      TFIPoint* t = NewInner(tx, ty);
      fi_.AddStretch(l, s);
      fi_.AddStretch(s, t);
      fi_.AddStretch(t, rt);
    } else if (bends == 3) {
      int32_t ax = l->x, ay = l->y;
      switch (e) {
        case kSideUp:
          ay = rt->y < l->y ? (l->y + rt->y) / 2 : l->y - kBendOffset;
          break;
        case kSideLeft:
          ax = rt->x < l->x ? (l->x + rt->x) / 2 : l->x - kBendOffset;
          break;
        case kSideRight:
          ax = l->x < rt->x ? (l->x + rt->x) / 2 : l->x + kBendOffset;
          break;
        case kSideDown:
          ay = l->y < rt->y ? (l->y + rt->y) / 2 : l->y + kBendOffset;
          break;
        default:
          if (n != kSideUp && n != kSideDown)
            ay = l->y + kBendOffset;
          else
            ax = l->x + kBendOffset;
          break;
      }
      int32_t tx = rt->x, ty = rt->y, sx = 0, sy = 0;
      switch (n) {
        case kSideUp:
          ty = l->y < rt->y ? (l->y + rt->y) / 2 : rt->y - kBendOffset;
          sx = ax, sy = ty;
          break;
        case kSideLeft:
          tx = l->x < rt->x ? (l->x + rt->x) / 2 : rt->x - kBendOffset;
          sx = tx, sy = ay;
          break;
        case kSideRight:
          tx = rt->x < l->x ? (l->x + rt->x) / 2 : rt->x + kBendOffset;
          sx = tx, sy = ay;
          break;
        case kSideDown:
          ty = rt->y < l->y ? (l->y + rt->y) / 2 : rt->y + kBendOffset;
          sx = ax, sy = ty;
          break;
        default:
          if (e == kSideUp || e == kSideDown) {
            tx = rt->x + kBendOffset;
            sx = tx, sy = ay;
          } else {
            ty = rt->y + kBendOffset;
            sx = ax, sy = ty;
          }
          break;
      }
      TFIPoint* a = NewInner(ax, ay);
      TFIPoint* s = NewInner(sx, sy);
      TFIPoint* t = NewInner(tx, ty);
      fi_.AddStretch(l, a);
      fi_.AddStretch(a, s);
      fi_.AddStretch(s, t);
      fi_.AddStretch(t, rt);
    } else {
      auto moved = [](const TFIPoint& p, int side, int32_t& x, int32_t& y) {
        x = p.x, y = p.y;
        if (side == kSideUp) y -= kBendOffset;
        if (side == kSideLeft) x -= kBendOffset;
        if (side == kSideRight) x += kBendOffset;
        if (side == kSideDown) y += kBendOffset;
      };
      int32_t ax, ay, tx, ty;
      moved(*l, e, ax, ay);
      moved(*rt, n, tx, ty);
      int32_t bx, by, sx, sy;
      if (IsVerticalSide(e)) {
        bx = l->x == rt->x ? ax + kBendOffset : (ax + tx) / 2, by = ay;
        sx = bx, sy = ty;
      } else {
        bx = ax, by = l->y == rt->y ? ay + kBendOffset : (ay + ty) / 2;
        sx = tx, sy = by;
      }
      TFIPoint* a = NewInner(ax, ay);
      TFIPoint* b = NewInner(bx, by);
      TFIPoint* s = NewInner(sx, sy);
      TFIPoint* t = NewInner(tx, ty);
      fi_.AddStretch(l, a);
      fi_.AddStretch(a, b);
      fi_.AddStretch(b, s);
      fi_.AddStretch(s, t);
      fi_.AddStretch(t, rt);
    }
  }

  TFIPoint* SplitNearestStretch(TFIPoint* p, int a, int& c) {
    c = kSideFree;
    TFIStretch* nearest = nullptr;
    int best = std::numeric_limits<int>::max();
    for (const auto& s : fi_.FStretches) {
      const int d = TFlowInstance::DistanceToStretch(*p, *s);
      if (d < best) {
        best = d;
        nearest = s.get();
      }
    }
    if (nearest == nullptr) return nullptr;
    TFIPoint* s0 = nearest->StartPoint;
    TFIPoint* n = Manhattan(*s0, *p) <= Manhattan(*nearest->EndPoint, *p) ? s0 : nearest->EndPoint;
    TFIPoint* f = n == s0 ? nearest->EndPoint : s0;
    int o = kSideDown;
    if (n->x < f->x)
      o = kSideRight;
    else if (n->x > f->x)
      o = kSideLeft;
    else if (n->y < f->y)
      o = kSideUp;
    auto split = [&](int32_t x, int32_t y) {
      TFIPoint* j = NewInner(x, y);
      TFIPoint* e0 = nearest->EndPoint;
      fi_.AddStretch(j, e0);
      nearest->EndPoint = j;
      return j;
    };
    if (TFlowInstance::CountBends(*p, a, *n, 0) > TFlowInstance::CountBends(*p, a, *f, 0) ||
        n->PointType != TFIPointType::FIInner) {
      if (o == kSideUp || o == kSideDown)
        c = n->x > p->x ? kSideLeft : kSideRight;
      else
        c = n->y > p->y ? kSideUp : kSideDown;
      const TFIPoint& g = n->PointType != TFIPointType::FIInner ? *n : *p;
      switch (o) {
        case kSideUp:
          return split(n->x, f->y - g.y >= kJunctionRoom ? g.y + kBendOffset : (f->y + g.y) / 2);
        case kSideDown:
          return split(n->x, g.y - f->y >= kJunctionRoom ? g.y - kBendOffset : (f->y + g.y) / 2);
        case kSideRight:
          return split(f->x - g.x >= kJunctionRoom ? g.x + kBendOffset : (f->x + g.x) / 2, n->y);
        default:
          return split(g.x - f->x >= kJunctionRoom ? g.x - kBendOffset : (f->x + g.x) / 2, n->y);
      }
    }
    if (TFlowInstance::CountBends(*p, a, *n, 0) != 1 || a == o || a == TFlowInstance::OppositeSide(o)) return n;
    if (n->x == f->x && std::abs(n->y - p->y) < std::abs(n->y - f->y)) return split(n->x, p->y);
    if (n->y == f->y && std::abs(n->x - p->x) < std::abs(n->x - f->x)) return split(p->x, n->y);
    return n;
  }

  void AdjustEndPoint(TFIPoint* p) {
    for (int guard = 0; guard < kMaxCleanUpSteps && p != nullptr; ++guard) {
      if (p->ProcessInstance == nullptr) return;
      const bool sink = p->PointType == TFIPointType::FISink;
      TFIStretch* own = nullptr;
      for (const auto& s : fi_.FStretches)
        if ((sink && s->EndPoint == p) || (!sink && s->StartPoint == p)) {
          own = s.get();
          break;
        }
      if (own == nullptr) return;
      TFIPoint* m = sink ? own->StartPoint : own->EndPoint;
      if (m == nullptr) return;
      const TBasicProcessInstance& box = *p->ProcessInstance;
      const bool inside = m->x >= box.GetLeft() - 1 && m->x < box.GetRight() + 1 && m->y >= box.GetTop() - 1 &&
                          m->y < box.GetBottom() + 1;
      const bool alone = FindStretches(p).size() == 1;
      if (inside) {
        if (!alone || m->PointType != TFIPointType::FIInner || FindStretches(m).size() != 2) return;
        m->ProcessInstance = p->ProcessInstance;
        fi_.NetworkChanged();
        m->PointType = p->PointType;
        fi_.RemoveStretch(own);
        fi_.RemovePoint(p);
        p = m;
        continue;
      }
      if (!alone) return;
      if (p->x == m->x)
        p->y = box.GetTop() < m->y ? box.GetBottom() : box.GetTop();
      else
        p->x = box.GetLeft() < m->x ? box.GetRight() : box.GetLeft();
      return;
    }
  }

  // Folds `drop` (an inner point) into `keep`.
  void MergePoints(TFIPoint* keep, TFIPoint* drop) {
    if (drop->PointType != TFIPointType::FIInner) return;
    for (const auto& s : fi_.FStretches) {
      if (s->StartPoint == drop) s->StartPoint = keep;
      if (s->EndPoint == drop) s->EndPoint = keep;
    }
    fi_.RemovePoint(drop);
  }

  bool FindOverlap(TFIPoint* p, TFIStretch*& first, TFIStretch*& second) {
    TFIStretch* by_side[5] = {};
    for (TFIStretch* s : FindStretches(p)) {
      TFIPoint* other = s->StartPoint == p ? s->EndPoint : s->StartPoint;
      if (other == nullptr) continue;
      int side = kSideFree;
      if (other->x < p->x)
        side = kSideLeft;
      else if (other->x > p->x)
        side = kSideRight;
      else if (other->y < p->y)
        side = kSideUp;
      else if (other->y > p->y)
        side = kSideDown;
      if (side == kSideFree) continue;
      if (by_side[side] != nullptr) {
        first = by_side[side];
        second = s;
        return true;
      }
      by_side[side] = s;
    }
    return false;
  }

  bool MergeOverlaps() {
    bool any = false;
    for (int guard = 0; guard < kMaxCleanUpSteps; ++guard) {
      bool changed = false;
      for (const auto& point : fi_.FPoints) {
        TFIPoint* p = point.get();
        TFIStretch* first = nullptr;
        TFIStretch* second = nullptr;
        if (!FindOverlap(p, first, second)) continue;
        TFIPoint* a = first->StartPoint == p ? first->EndPoint : first->StartPoint;
        TFIPoint* c = second->StartPoint == p ? second->EndPoint : second->StartPoint;
        if (a->PointType != TFIPointType::FIInner && c->PointType != TFIPointType::FIInner) continue;
        if (Manhattan(*p, *a) < Manhattan(*p, *c)) {
          (second->StartPoint == p ? second->StartPoint : second->EndPoint) = a;
        } else {
          (first->StartPoint == p ? first->StartPoint : first->EndPoint) = c;
        }
        changed = any = true;
        break;
      }
      if (!changed) break;
    }
    return any;
  }

  void CleanUpRoute() {
    if (fi_.FStretches.empty()) return;
    const TFIStretch& head = *fi_.FStretches.front();
    if (head.StartPoint == nullptr || head.EndPoint == nullptr) return;
    for (size_t i = 0; i < fi_.FStretches.size();) {
      TFIStretch* s = fi_.FStretches[i].get();
      if (s->StartPoint != nullptr && s->EndPoint != nullptr && s->StartPoint != s->EndPoint &&
          s->StartPoint->PointType == TFIPointType::FIInner && s->EndPoint->PointType == TFIPointType::FIInner &&
          s->StartPoint->x == s->EndPoint->x && s->StartPoint->y == s->EndPoint->y) {
        TFIPoint* keep = s->StartPoint;
        TFIPoint* drop = s->EndPoint;
        fi_.RemoveStretch(s);
        MergePoints(keep, drop);
        i = 0;
        continue;
      }
      ++i;
    }
    int steps = 0;
    do {
      size_t i = 0;
      while (i < fi_.FPoints.size() && ++steps < kMaxCleanUpSteps) {
        TFIPoint* p = fi_.FPoints[i].get();
        const std::vector<TFIStretch*> touching = FindStretches(p);
        const bool inner = p->PointType == TFIPointType::FIInner;
        if (inner && touching.size() == 2 &&
            StretchIsVertical(*touching[0]) == StretchIsVertical(*touching[1])) {
          TFIStretch* first = touching[0];
          TFIStretch* second = touching[1];
          TFIPoint* far = second->StartPoint == p ? second->EndPoint : second->StartPoint;
          (first->StartPoint == p ? first->StartPoint : first->EndPoint) = far;
          fi_.RemoveStretch(second);
          fi_.RemovePoint(p);
          i = 0;
          continue;
        }
        if (inner && touching.size() == 1) {
          fi_.RemoveStretch(touching[0]);
          fi_.RemovePoint(p);
          i = 0;
          continue;
        }
        const size_t before = fi_.FPoints.size();
        if (!inner) AdjustEndPoint(p);
        if (fi_.FPoints.size() == before) ++i;
      }
    } while (MergeOverlaps() && steps < kMaxCleanUpSteps);
  }

 private:
  TFlowInstance& fi_;
};

int TFlowInstance::OppositeSide(int side) {
  switch (side) {
    case kSideUp:
      return kSideDown;
    case kSideDown:
      return kSideUp;
    case kSideLeft:
      return kSideRight;
    case kSideRight:
      return kSideLeft;
    default:
      return kSideFree;
  }
}

int TFlowInstance::CountBends(const TFIPoint& p, int e, const TFIPoint& q, int n) {
  const unsigned r = Relation(p, q);
  if (e == kSideFree && n == kSideFree) return (p.x == q.x || p.y == q.y) ? 0 : 1;
  if (n == kSideFree) {
    if (IsSingle(r, e)) return 0;
    if (Holds(r, e)) return 1;
    if (IsSingle(r, OppositeSide(e))) return 3;
    return 2;
  }
  if (e == kSideFree) {
    if (IsSingle(r, OppositeSide(n))) return 0;
    if (Holds(r, OppositeSide(n))) return 1;
    if (IsSingle(r, n)) return 3;
    return 2;
  }
  if (IsSingle(r, e) && e == OppositeSide(n)) return 0;
  if (e != n && e != OppositeSide(n) && Holds(r, e) && Holds(r, OppositeSide(n))) return 1;
  if (e == OppositeSide(n) && Holds(r, e)) return 2;
  if (e == n && !IsSingle(r, OppositeSide(e))) return 2;
  if (e == OppositeSide(n) || e == n) return 4;
  return 3;
}

int TFlowInstance::DistanceToStretch(const TFIPoint& point, const TFIStretch& stretch) {
  if (stretch.StartPoint == nullptr || stretch.EndPoint == nullptr) return std::numeric_limits<int>::max();
  const TFIPoint& a = *stretch.StartPoint;
  const TFIPoint& b = *stretch.EndPoint;
  if (point.x > std::min(a.x, b.x) && point.x < std::max(a.x, b.x)) return std::abs(b.y - point.y);
  if (point.y > std::min(a.y, b.y) && point.y < std::max(a.y, b.y)) return std::abs(b.x - point.x);
  return std::min(Manhattan(point, a), Manhattan(point, b));
}

bool TFlowInstance::Connect(TBasicProcessInstance* instance, TFIPointType type, bool check_cycles, bool notify) {
  if (instance == nullptr) return false;
  if (FPoints.empty() && type == TFIPointType::FIInner) return false;
  TPlan2* plan = Plan();
  if (check_cycles && plan != nullptr) {
    if (type == TFIPointType::FISource && plan->IsReachable(instance, this)) return false;
    if (type == TFIPointType::FISink && plan->IsReachable(this, instance)) return false;
  }
  const bool empty = FPoints.empty();
  const TFIStretch* head = FStretches.empty() ? nullptr : FStretches.front().get();
  const bool complete = head != nullptr && head->StartPoint != nullptr && head->EndPoint != nullptr;
  const bool only_sinks = head != nullptr && head->StartPoint == nullptr;
  TFIPoint* p = AddPoint((instance->GetLeft() + instance->GetRight()) / 2,
                         (instance->GetTop() + instance->GetBottom()) / 2, type, instance);
  TFlowInstanceRouter router(*this);
  const bool sink = type == TFIPointType::FISink;
  if (empty || head == nullptr) {
    if (sink)
      AddStretch(nullptr, p);
    else
      AddStretch(p, nullptr);
  } else if (complete) {
    int c = kSideFree;
    TFIPoint* j = router.SplitNearestStretch(p, kSideFree, c);
    if (sink)
      router.RouteBetween(j, p, c, kSideFree);
    else
      router.RouteBetween(p, j, kSideFree, c);
    router.AdjustEndPoint(p);
  } else if (only_sinks) {
    if (sink) {
      AddStretch(nullptr, p);
    } else {
      TFIPoint* first = FPoints.front().get();
      router.RouteBetween(p, first, kSideFree, kSideFree);
      RemoveStretch(FStretches.front().get());
      router.AdjustEndPoint(p);
      router.AdjustEndPoint(first);
      while (!FStretches.empty() && FStretches.front()->StartPoint == nullptr) {
        TFIStretch* half = FStretches.front().get();
        TFIPoint* q = half->EndPoint;
        int c = kSideFree;
        TFIPoint* j = router.SplitNearestStretch(q, kSideFree, c);
        if (j != nullptr) router.RouteBetween(j, q, c, kSideFree);
        RemoveStretch(half);
        router.AdjustEndPoint(q);
      }
    }
  } else {
    if (!sink) {
      AddStretch(p, nullptr);
    } else {
      TFIPoint* first = FPoints.front().get();
      if (const TBasicProcessInstance* source = first->ProcessInstance) {
        const int32_t left = std::max(source->GetLeft(), instance->GetLeft());
        const int32_t right = std::min(source->GetRight(), instance->GetRight());
        const int32_t top = std::max(source->GetTop(), instance->GetTop());
        const int32_t bottom = std::min(source->GetBottom(), instance->GetBottom());
        if (left <= right)
          first->x = p->x = (left + right) / 2;
        else if (top <= bottom)
          first->y = p->y = (top + bottom) / 2;
      }
      router.RouteBetween(first, p, kSideFree, kSideFree);
      RemoveStretch(FStretches.front().get());
      router.AdjustEndPoint(p);
      router.AdjustEndPoint(first);
      while (!FStretches.empty() && FStretches.front()->EndPoint == nullptr) {
        TFIStretch* half = FStretches.front().get();
        TFIPoint* q = half->StartPoint;
        int c = kSideFree;
        TFIPoint* j = router.SplitNearestStretch(q, kSideFree, c);
        if (j != nullptr) router.RouteBetween(q, j, kSideFree, c);
        RemoveStretch(half);
        router.AdjustEndPoint(q);
      }
    }
  }
  router.CleanUpRoute();
  if (notify && plan != nullptr) {
    // A sink takes what the flow carries into it.
    auto take = [this, plan](TBasicProcessInstance* sink_instance) {
      if (auto* concrete = dynamic_cast<TProcessInstance*>(sink_instance)) concrete->TakeFlowInstanceSpecs(*this);
      plan->MarkDownstreamOutdated(sink_instance);
    };
    if (sink) {
      take(instance);
    } else {
      for (const auto& point : FPoints)
        if (point->PointType == TFIPointType::FISink && point->ProcessInstance != nullptr)
          take(point->ProcessInstance);
    }
  }
  return true;
}

bool TFlowInstance::Disconnect(TBasicProcessInstance* instance) {
  TFlowInstanceRouter router(*this);
  bool was_sink = false;
  for (int i = GetPointCount() - 1; i >= 0; --i) {
    if (i >= GetPointCount()) i = GetPointCount() - 1;
    if (i < 0) break;
    TFIPoint* x = FPoints[static_cast<size_t>(i)].get();
    if (x->ProcessInstance != instance) continue;
    if (CountPoints(x->PointType == TFIPointType::FISink) <= 1) return false;
    was_sink = was_sink || x->PointType == TFIPointType::FISink;
    TFIPoint* current = x;
    while (current != nullptr) {
      const std::vector<TFIStretch*> touching = router.FindStretches(current);
      if (touching.size() == 1) {
        TFIStretch* s = touching[0];
        TFIPoint* other = s->StartPoint == current ? s->EndPoint : s->StartPoint;
        RemoveStretch(s);
        RemovePoint(current);
        current = other != nullptr && other->ProcessInstance == nullptr ? other : nullptr;
        continue;
      }
      if (touching.empty() && current->ProcessInstance == instance) {
        RemovePoint(current);
      } else if (current->ProcessInstance == instance) {
        current->ProcessInstance = nullptr;
        NetworkChanged();
        current->PointType = TFIPointType::FIInner;
      }
      current = nullptr;
    }
  }
  router.CleanUpRoute();
  // What the flow carried into the instance goes with it.
  if (was_sink && instance != nullptr && FFlow != nullptr) instance->RemoveVariableFlowSpecs(FFlow);
  if (TPlan2* plan = Plan()) plan->MarkDownstreamOutdated(this);
  return true;
}

void TFlowInstance::CleanUpRoute() { TFlowInstanceRouter(*this).CleanUpRoute(); }

}  // namespace kuvo
