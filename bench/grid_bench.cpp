// The grid of the forms, offscreen: what painting the visible part and
// scrolling one page cost with a long and a short grid.
//
//   BM_GridScrollPage/R   a grid of R rows (R = 100 and 100000) in a 600 × 400
//                         widget: the vertical scroll bar moves one page
//                         (back to the top at the end) and the viewport is
//                         painted into an image. Both row counts must cost
//                         the same within 1.5×: the grid only asks for the
//                         cells it shows ("cells" per iteration). On a busy
//                         machine compare medians of interleaved runs:
//                         --benchmark_repetitions=5
//                         --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include <cstdlib>
#include <string>

#include "ui/common/kuvo_grid.h"
#include "ui/qt/kuvo_grid_widget.h"

namespace {

using namespace kuvo;

void BM_GridScrollPage(benchmark::State& state) {
  TKuvoGrid grid("grBench");
  grid.SetColCount(6);
  grid.RowCount = static_cast<int32_t>(state.range(0)) + 1;
  int64_t asked = 0;
  // Texts of the same length for both row counts, so that only the grid's
  // own work differs.
  auto text = [](int32_t col, int32_t row) { return std::to_string(1000 + (row * 10 + col) % 1000); };
  grid.OnGetEditText = text;
  grid.OnDrawCell = [&asked, &text](TCanvas& canvas, int32_t col, int32_t row, const TRect& rect, TGridDrawState) {
    ++asked;
    canvas.TextRect(rect, rect.Left + 2, rect.Top + 1, text(col, row));
  };
  TKuvoGridWidget widget(grid);
  widget.resize(600, 400);
  widget.Sync();
  QImage image(widget.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  QScrollBar* bar = widget.verticalScrollBar();
  for (auto _ : state) {
    const int next = bar->value() + bar->pageStep();
    bar->setValue(next > bar->maximum() ? bar->minimum() : next);
    widget.viewport()->render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["cells"] = benchmark::Counter(static_cast<double>(asked), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GridScrollPage)->Arg(100)->Arg(100000);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
