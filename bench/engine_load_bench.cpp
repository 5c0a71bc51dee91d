// The engine's load (initKuvoSFEngine, in process) of a model with many
// scenario settings beside many plans, against the same model without the
// settings, at three sizes: N = 2000, 8000 and 32000 plans and as many
// settings.
//
// Model: examples/garden-bench.zrm with N empty plans ("Plan k") filed before
// its root plan. With settings, its "Standard" scenario also holds N settings
// of the truck's load factor ("Load factor k"), each through the path the
// example's own setting uses: the root plan and the truck, both by GUID.
// Every setting's path is resolved when the scenario is read, one GUID
// lookup in the plans' list (the root plan, N + 3 plans) and one in the
// processes' list.
//
// BM_Load/N/0 loads the model without the settings, BM_Load/N/1 with them.
// The counter "us per setting" of the run with settings is its load time
// minus that of the same size without, per setting (the model without is
// loaded beside each load with, in the same run). It stays flat from the
// smallest to the largest size when a setting costs the same however many
// plans there are; it grows with N when every lookup walks the plans' list.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/calculation.h"
#include "engine/model_session.h"

namespace {

using namespace kuvo;

const std::string kExample = std::string(KUVO_SOURCE_DIR) + "/examples/garden-bench.zrm";
constexpr const char* kOwner = "{3467D371-E529-4317-96EE-29BBD652F69F}";
constexpr int kFirstPlanId = 10;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("the example has no \"" + from + "\"");
  return text.replace(at, from.size(), to);
}

std::string PlanGuid(int id) {
  char text[64];
  std::snprintf(text, sizeof text, "{C2000000-0000-4000-8000-%012d}", id);
  return text;
}

// The models' files, removed at exit.
struct TBenchFiles {
  std::map<std::pair<int, bool>, std::string> models;
  ~TBenchFiles() {
    std::error_code ec;
    for (const auto& [key, path] : models) std::filesystem::remove(path, ec);
  }
};
TBenchFiles& Files() {
  static TBenchFiles files;
  return files;
}

// The model of `plans` extra plans, with as many settings or without, in the
// temporary folder.
std::string GeneratedModel(int plans, bool with_settings) {
  std::string& file = Files().models[{plans, with_settings}];
  if (!file.empty()) return file;
  std::ifstream in(kExample, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string model = text.str();

  std::string added;
  for (int k = 0; k < plans; ++k) {
    const int id = kFirstPlanId + k;
    added += "200000," + std::to_string(id) + ",Plan " + std::to_string(k) + "," + PlanGuid(id) + ",0,0,2,0," +
             kOwner + "\r\n01.03.2024 10:00:00,0,0\r\n\r\n\r\n0\r\n16777215,40,-1,0,,\r\n0\r\n0\r\n0\r\n0\r\n";
  }
  model = Replaced(model, "\r\n21,2,2\r\n", "\r\n" + std::to_string(21 + plans) + ",2,2\r\n");
  model = Replaced(model, "200000,2,Garden bench,", added + "200000,2,Garden bench,");

  if (with_settings) {
    const std::string path =
        "\"2,5,{C2000000-0000-4000-8000-000000000002},2,1,5,{C3000000-0000-4000-8000-000000000007},3,1\"";
    const std::string last_setting = path + ",Garden bench.'Truck <u-so>',0,load,1,Load factor,1,#EMPTY#,1,1\r\n";
    std::string settings;
    for (int k = 1; k <= plans; ++k)
      settings += "1\r\n" + path + ",Garden bench.'Truck <u-so>',0,load,1,Load factor " + std::to_string(k) +
                  ",1,#EMPTY#,1,1\r\n";
    model = Replaced(model, last_setting, last_setting + settings);
    model = Replaced(model, "Standard,2,-1,0,5,2,2,1", "Standard," + std::to_string(2 + plans) + ",-1,0,5,2,2,1");
  }

  file = (std::filesystem::temp_directory_path() /
          ("kuvo_engine_load_bench_" + std::to_string(getpid()) + "_" + std::to_string(plans) +
           (with_settings ? "_settings" : "") + ".zrm"))
             .string();
  std::ofstream(file, std::ios::binary) << model;
  return file;
}

void RegisterRoadOnce() {
  static const bool done = [] {
    RegisterEngineModelRoad();
    return true;
  }();
  (void)done;
}

// Seconds of one load; skips the state on a failed load.
double TimedLoad(benchmark::State& state, TKuvoSFCalculation& calc, const std::string& model) {
  const auto start = std::chrono::steady_clock::now();
  calc.initKuvoSFEngine(model);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::string error;
  if (calc.getLastError(error) != 0) state.SkipWithError(error.c_str());
  return seconds;
}

void BM_Load(benchmark::State& state) {
  RegisterRoadOnce();
  const int plans = static_cast<int>(state.range(0));
  const bool with_settings = state.range(1) != 0;
  const std::string model = GeneratedModel(plans, with_settings);
  const std::string plain = GeneratedModel(plans, false);
  TKuvoSFCalculation calc;
  double loaded = 0, plain_loaded = 0;
  for (auto _ : state) {
    loaded += TimedLoad(state, calc, model);
    if (with_settings) {
      state.PauseTiming();
      plain_loaded += TimedLoad(state, calc, plain);
      state.ResumeTiming();
    }
  }
  if (with_settings && state.iterations() > 0)
    state.counters["us per setting"] =
        1e6 * (loaded - plain_loaded) / static_cast<double>(state.iterations()) / plans;
}
BENCHMARK(BM_Load)->ArgsProduct({{2000, 8000, 32000}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
