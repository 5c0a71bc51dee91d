// Painting a plan of 2,000 boxes and 3,000 arrows (three stretches each,
// named) into an image at 100 %, next to a bare QPainter loop that draws as
// many rectangles, polylines and texts into an image of the same size.
//
//   BM_PaintPlan     the plan control's PaintPlan with boxes and arrows;
//   BM_BarePainter   per box a filled rectangle with its outline and its
//                    name, per arrow a 3-pixel polyline and its name;
//   BM_PaintOverBare both by turns in every iteration; the counter
//                    paint_over_bare is the plan's time over the bare loop's
//                    (wall time of each, summed), which must stay within 3.
//
// Runs on Qt's offscreen platform; text uses the fonts Qt finds.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/service_slot.h"
#include "model/cache/object_cache.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"
#include "model/plans/plan.h"
#include "model/processes/exchange.h"
#include "model/processes/process.h"
#include "plan_model_setup.h"
#include "ui/plan/plan_control.h"
#include "ui/qt/painter_canvas.h"

namespace kuvo {
namespace {

constexpr int kBoxes = 2000;
constexpr int kArrows = 3000;
constexpr int kColumns = 50;
constexpr int32_t kBoxWidth = 100;
constexpr int32_t kBoxHeight = 30;
constexpr int32_t kColumnStep = 120;
constexpr int32_t kRowStep = 45;

struct TBenchPlan {
  TObjectCache cache;
  std::unique_ptr<TScopedService<IObjectCache>> registered;
  std::unique_ptr<TPlan2> plan;
  TPlan control;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<QRect> boxes;
  std::vector<QPolygon> routes;

  TBenchPlan() {
    bench::RegisterPlanLayers();
    registered = std::make_unique<TScopedService<IObjectCache>>(ObjectCacheSlot(), &cache);
    bench::InsertFolders(cache, {{400000, "Flows"}, {500000, "Quantities"}, {600000, "Units"},
                                 {300000, "Processes"}, {200000, "Plans"}});
    TQuantity* mass_quantity = bench::InsertMassQuantity(cache);
    TFlow* steel = bench::InsertFlow(cache, 1, "Semi-finished steel part", mass_quantity);
    // Every box makes one unit of the flow and takes one.
    TProcess* forming = bench::InsertPassingProcess(cache, 1, "Forming", steel, 9);

    plan = std::make_unique<TPlan2>();
    plan->SetName("Plan of 2000 boxes");
    std::vector<TBasicProcessInstance*> instances;
    for (int i = 0; i < kBoxes; ++i) {
      TBasicProcessInstance* instance = plan->NewProcessInstance(forming);
      const int32_t left = 20 + (i % kColumns) * kColumnStep;
      const int32_t top = 80 + (i / kColumns) * kRowStep;
      instance->SetBox(left, top, left + kBoxWidth, top + kBoxHeight);
      instances.push_back(instance);
      boxes.emplace_back(left, top, kBoxWidth, kBoxHeight);
    }
    // Arrows from a box's right side to the left side of a box in the next
    // column, one or two rows down: right, down, right.
    for (int a = 0; a < kArrows; ++a) {
      const int source = a % kBoxes;
      int sink = source + 1 + kColumns * (1 + a / kBoxes);
      if (sink >= kBoxes || source % kColumns == kColumns - 1) sink = (source + 1) % kBoxes;
      if (sink == source) sink = (source + 2) % kBoxes;
      TBasicProcessInstance* from = instances[static_cast<size_t>(source)];
      TBasicProcessInstance* to = instances[static_cast<size_t>(sink)];
      TFlowInstance* fi = plan->AddFlowInstance(std::make_unique<TFlowInstance>(plan.get()));
      fi->SetFlow(steel);
      const int32_t x0 = from->GetRight();
      const int32_t y0 = (from->GetTop() + from->GetBottom()) / 2 + (a / kBoxes) * 6 - 3;
      const int32_t x1 = to->GetLeft();
      const int32_t y1 = (to->GetTop() + to->GetBottom()) / 2 + (a / kBoxes) * 6 - 3;
      const int32_t xm = x0 + 8 + (a / kBoxes) * 4;
      TFIPoint* p0 = fi->AddPoint(x0, y0, TFIPointType::FISource, from);
      TFIPoint* p1 = fi->AddPoint(xm, y0, TFIPointType::FIInner, nullptr);
      TFIPoint* p2 = fi->AddPoint(xm, y1, TFIPointType::FIInner, nullptr);
      TFIPoint* p3 = fi->AddPoint(x1, y1, TFIPointType::FISink, to);
      fi->AddStretch(p0, p1);
      fi->AddStretch(p1, p2);
      fi->AddStretch(p2, p3);
      routes.push_back(QPolygon({QPoint(x0, y0), QPoint(xm, y0), QPoint(xm, y1), QPoint(x1, y1)}));
    }
    control.ShowFlowNames = true;
    control.LoadPlan(plan.get(), false);
    control.GetExtent(width, height);
  }
};

TBenchPlan& Plan() {
  static TBenchPlan plan;
  return plan;
}

void PaintPlan(TBenchPlan& plan, QImage& image) {
  image.fill(Qt::white);
  TPainterCanvas canvas(image);
  plan.control.PaintPlan(canvas, kNoRect, true, true);
  canvas.End();
}

void PaintBare(TBenchPlan& plan, QImage& image) {
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(QFont("DejaVu Sans", 10));
  const QString box_name = QStringLiteral("Forming");
  const QString label = QStringLiteral("Semi-finished steel part");
  painter.setPen(Qt::black);
  for (const QRect& box : plan.boxes) {
    painter.fillRect(box, QColor(240, 240, 240));
    painter.drawRect(box);
    painter.drawText(box.topLeft() + QPoint(5, 15), box_name);
  }
  painter.setPen(QPen(Qt::blue, 3));
  for (const QPolygon& route : plan.routes) {
    painter.drawPolyline(route);
    painter.drawText(route.point(1) + QPoint(2, 12), label);
  }
}

QImage PlanImage() {
  TBenchPlan& plan = Plan();
  return QImage(plan.width + 10, plan.height + 10, QImage::Format_RGB32);
}

void BM_PaintPlan(benchmark::State& state) {
  QImage image = PlanImage();
  for (auto _ : state) PaintPlan(Plan(), image);
}
BENCHMARK(BM_PaintPlan)->Unit(benchmark::kMillisecond);

void BM_BarePainter(benchmark::State& state) {
  QImage image = PlanImage();
  for (auto _ : state) PaintBare(Plan(), image);
}
BENCHMARK(BM_BarePainter)->Unit(benchmark::kMillisecond);

void BM_PaintOverBare(benchmark::State& state) {
  QImage image = PlanImage();
  using TClock = std::chrono::steady_clock;
  TClock::duration paint{};
  TClock::duration bare{};
  for (auto _ : state) {
    const auto t0 = TClock::now();
    PaintPlan(Plan(), image);
    const auto t1 = TClock::now();
    PaintBare(Plan(), image);
    const auto t2 = TClock::now();
    paint += t1 - t0;
    bare += t2 - t1;
  }
  state.counters["paint_over_bare"] = std::chrono::duration<double>(paint).count() /
                                      std::max(1e-12, std::chrono::duration<double>(bare).count());
}
BENCHMARK(BM_PaintOverBare)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kuvo

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
