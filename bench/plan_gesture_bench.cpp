// Moving one box in the plan editor: a chain of N boxes (100 and 10,000),
// each feeding the next with one arrow, shown in a plan control without a
// window; one selected box in the middle is dragged 20 pixels and back
// (mouse-down, two moves, mouse-up), as a user would drag it.
//
//   BM_MoveOneBox/N        one drag with the box's own mouse events;
//   BM_RoutedMoveOneBox/N  the same through the plan's input router, which
//                          first finds the box under the pointer (through the
//                          plan's hit grid, not a test of every box);
//   BM_MoveRatio      both plans in the same run: "vs_100" is the drag in
//                     the plan of 10,000 boxes divided by the drag in the
//                     plan of 100; only the arrows touching the moved box are
//                     laid out again, so it must stay at 2 or below.
//                     "routed_vs_100" is the same for the routed drag: the
//                     router finds the box through the plan's hit grid, so
//                     it must stay at 2 or below too.
//
// Figures are processor time of this process (std::clock).
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>

#include "foundation/service_slot.h"
#include "model/cache/object_cache.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"
#include "model/plans/flow_instance.h"
#include "model/plans/plan.h"
#include "model/processes/process.h"
#include "plan_model_setup.h"
#include "ui/plan/flow_arrow.h"
#include "ui/plan/plan_control.h"
#include "ui/plan/plan_gestures.h"
#include "ui/plan/process_box.h"

namespace kuvo {
namespace {

constexpr int kColumns = 100;
constexpr TShiftState kNoKeys{};
constexpr TShiftState kLeftDown{false, false, false, true, false};

struct TModel {
  TObjectCache cache;
  std::unique_ptr<TScopedService<IObjectCache>> registered;
  TFlow* steel = nullptr;
  TProcess* link = nullptr;

  TModel() {
    bench::RegisterPlanLayers();
    registered = std::make_unique<TScopedService<IObjectCache>>(ObjectCacheSlot(), &cache);
    bench::InsertFolders(cache, {{400000, "Flows"}, {500000, "Quantities"}, {600000, "Units"},
                                 {300000, "Processes"}, {200000, "Plans"}});
    TQuantity* mass_quantity = bench::InsertMassQuantity(cache);
    steel = bench::InsertFlow(cache, 1, "Steel", mass_quantity);
    link = bench::InsertPassingProcess(cache, 1, "Link", steel, 1);
  }
};

TModel& Model() {
  static TModel model;
  return model;
}

// A chain of n boxes in rows of 100, each feeding the next; the box in the
// middle is selected.
struct TChain {
  explicit TChain(int n) {
    TModel& model = Model();
    // The network is built on the plan itself (connecting box by box through
    // the control would mark every downstream box outdated each time).
    auto plan = std::make_unique<TPlan2>();
    TBasicProcessInstance* previous = nullptr;
    for (int i = 0; i < n; ++i) {
      TBasicProcessInstance* instance = plan->NewProcessInstance(model.link);
      const int32_t x = 100 + (i % kColumns) * 200;
      const int32_t y = 100 + (i / kColumns) * 100;
      instance->SetBox(x, y, x + 150, y + 42);
      if (previous != nullptr) {
        TFlowInstance* link = plan->AddFlowInstance(std::make_unique<TFlowInstance>(plan.get()));
        link->SetFlow(model.steel);
        link->Connect(previous, TFIPointType::FISource, false, false);
        link->Connect(instance, TFIPointType::FISink, false, false);
      }
      previous = instance;
    }
    control.LoadPlan(std::move(plan), false);
    moved = control.FindBox(control.BasicP()->GetProcessInstance(n / 2));
    moved->Select();
  }
  // Drags the box by (dx, 0) with its own mouse events (the box's pixels),
  // as the window system hands them to the box under the pointer.
  void Drag(int32_t dx) {
    moved->MouseDown(TMouseButton::Left, kNoKeys, 20, 20);
    moved->MouseMove(kLeftDown, 20 + dx / 2, 20);
    moved->MouseMove(kLeftDown, 20 + dx, 20);
    moved->MouseUp(TMouseButton::Left, kNoKeys, 20 + dx, 20);
  }
  // The same drag handed to the plan's input router in the plan's pixels:
  // the router finds the box under the pointer first.
  void RoutedDrag(int32_t dx) {
    const int32_t x = moved->Left + 20;
    const int32_t y = moved->Top + 20;
    router.MouseDown(TMouseButton::Left, kNoKeys, x, y);
    router.MouseMove(kLeftDown, x + dx / 2, y);
    router.MouseMove(kLeftDown, x + dx, y);
    router.MouseUp(TMouseButton::Left, kNoKeys, x + dx, y);
  }
  // Processor seconds of `count` drags there and back (routed: through the
  // input router).
  double Time(int count, bool routed = false) {
    const std::clock_t start = std::clock();
    for (int i = 0; i < count; ++i) {
      if (routed) {
        RoutedDrag(20);
        RoutedDrag(-20);
      } else {
        Drag(20);
        Drag(-20);
      }
    }
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  }

  TPlan control;
  TPlanGestures router{control};
  TProzessInstanz* moved = nullptr;
};

// One drag there and back per iteration, by the box's own events or routed.
template <void (TChain::*Drag)(int32_t)>
void MoveOneBox(benchmark::State& state) {
  TChain chain(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    (chain.*Drag)(20);
    (chain.*Drag)(-20);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
void BM_MoveOneBox(benchmark::State& state) { MoveOneBox<&TChain::Drag>(state); }
void BM_RoutedMoveOneBox(benchmark::State& state) { MoveOneBox<&TChain::RoutedDrag>(state); }
BENCHMARK(BM_MoveOneBox)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoutedMoveOneBox)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_MoveRatio(benchmark::State& state) {
  TChain small(100);
  TChain large(10000);
  constexpr int kDrags = 200;
  small.Time(kDrags / 10);  // warm both up
  large.Time(kDrags / 10);
  double small_time = 0.0;
  double large_time = 0.0;
  double small_routed = 0.0;
  double large_routed = 0.0;
  for (auto _ : state) {
    small_time += small.Time(kDrags);
    large_time += large.Time(kDrags);
    small_routed += small.Time(kDrags, true);
    large_routed += large.Time(kDrags, true);
  }
  state.counters["vs_100"] = small_time > 0.0 ? large_time / small_time : 0.0;
  state.counters["routed_vs_100"] = small_routed > 0.0 ? large_routed / small_routed : 0.0;
  state.counters["us_per_drag_10000"] = large_time * 1e6 / (2.0 * kDrags * static_cast<double>(state.iterations()));
  state.counters["us_per_drag_100"] = small_time * 1e6 / (2.0 * kDrags * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MoveRatio)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kuvo

BENCHMARK_MAIN();
