// Engine sessions on generated models of 1k and 10k process instances: the
// objects of examples/garden-bench.zrm, then S segment plans of ten
// instances (five power plants each feeding a steel mill fixed at 1) and a
// root plan of S segment instances whose phases cycle through
// Manufacturing, Transport and Use.
//
// BM_Load times initKuvoSFEngine; BM_Results times getResults of both
// indicators of "Eco points" for all six phases at a level of detail
// (arg 2), in process (arg 3 = 0) or through the real server and client
// library (arg 3 = 1), in the same run. BM_ResultsMemory runs 1000 results
// cycles in process and reports the resident size before and after.
//
// The parameter steps (section, set values) wait for scenario
// environments: the generated models have none.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "engine/calculation.h"
#include "engine/calculation_server.h"
#include "engine/client/calculation_proxy.h"
#include "engine/model_session.h"

namespace {

using namespace kuvo;

const std::string kExample = std::string(KUVO_SOURCE_DIR) + "/examples/garden-bench.zrm";
constexpr const char* kOwner = "{3467D371-E529-4317-96EE-29BBD652F69F}";
constexpr const char* kIndicators = "Global warming\r\nAcidification";

std::string GuidOf(int id) {
  char text[64];
  std::snprintf(text, sizeof text, "{C2000000-0000-4000-8000-%012d}", id);
  return text;
}

std::string Instance(int id, int ref, bool is_plan, bool fixed, const char* phase) {
  std::ostringstream out;
  out << id << "\r\n,"
      << ref << ",13354176,1,100,100,150,42," << (fixed ? 1 : 0) << "," << (is_plan ? 1 : 0) << ",0,0,0,0,0,,"
      << phase << ",,,,0\r\n0\r\n0\r\n";
  return out.str();
}

std::string PlanHead(int id, const std::string& name, int instances) {
  return "200000," + std::to_string(id) + "," + name + "," + GuidOf(id) + ",0,0,2,0," + kOwner +
         "\r\n01.03.2024 10:00:00,0,0\r\n\r\n\r\n0\r\n16777215,40,-1,0,,\r\n" + std::to_string(instances) + "\r\n";
}

// The model file of `instances` process instances (segments of ten) in the
// temporary folder.
// The benchmark's files, removed at exit.
struct TBenchFiles {
  std::map<int, std::string> models;
  std::string config;
  ~TBenchFiles() {
    std::error_code ec;
    for (const auto& [size, path] : models) std::filesystem::remove(path, ec);
    if (!config.empty()) std::filesystem::remove_all(config, ec);
  }
};
TBenchFiles& Files() {
  static TBenchFiles files;
  return files;
}

std::string GeneratedModel(int instances) {
  std::map<int, std::string>& made = Files().models;
  if (auto found = made.find(instances); found != made.end()) return found->second;
  std::ifstream in(kExample, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string example = text.str();
  // Header and folders up to the object count; the objects before the plans.
  const size_t count_at = example.find("\r\n21,2,2\r\n") + 2;
  const size_t objects_at = example.find("\r\n", count_at) + 2;
  const size_t plans_at = example.find("200000,1,");
  const int segments = instances / 10;
  std::string model = example.substr(0, count_at) + std::to_string(19 + segments + 1) + ",2,2\r\n" +
                      example.substr(objects_at, plans_at - objects_at);
  for (int s = 0; s < segments; ++s) {
    model += PlanHead(10 + s, "Segment " + std::to_string(s), 10);
    for (int k = 0; k < 5; ++k)
      model += Instance(2 * k + 1, 1, false, false, "") + Instance(2 * k + 2, 2, false, true, "");
    model += "5\r\n";
    for (int k = 0; k < 5; ++k)
      model += std::to_string(k + 1) + "\r\n16711680,0,1\r\n2\r\n175,142," + std::to_string(2 * k + 1) +
               ",0\r\n175,300," + std::to_string(2 * k + 2) + ",1\r\n1\r\n0,1\r\n";
    model += "0\r\n0\r\n";
  }
  static const char* const kPhases[] = {"Manufacturing", "Transport", "Use"};
  model += PlanHead(2, "Generated product", segments);
  for (int s = 0; s < segments; ++s) model += Instance(s + 1, 10 + s, true, true, kPhases[s % 3]);
  model += "0\r\n0\r\n0\r\n";
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kuvo_engine_bench_" + std::to_string(getpid()) + "_" +
                                                 std::to_string(instances) + ".zrm"))
          .string();
  std::ofstream(path, std::ios::binary) << model;
  made[instances] = path;
  return path;
}

void RegisterRoadOnce() {
  static bool done = [] {
    RegisterEngineModelRoad();
    // The server of this build, registered in a configuration folder of the
    // benchmark's own.
    const std::string config =
        (std::filesystem::temp_directory_path() / ("kuvo_engine_bench_config_" + std::to_string(getpid()))).string();
    Files().config = config;
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    RegisterKuvoSFengineServer(KuvoComRegistry(), com::TComScope::User, KUVO_ENGINE_SERVER);
    return true;
  }();
  (void)done;
}

std::unique_ptr<IKuvoSFCalculation2017> Calculation(bool out_of_process) {
  if (out_of_process) return CreateKuvoSFCalculation2017();
  return std::make_unique<TKuvoSFCalculation>();
}

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_Load(benchmark::State& state) {
  RegisterRoadOnce();
  const std::string model = GeneratedModel(static_cast<int>(state.range(0)));
  auto calc = Calculation(state.range(1) != 0);
  for (auto _ : state) {
    calc->initKuvoSFEngine(model);
    std::string error;
    if (calc->getLastError(error) != 0) state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_Load)->ArgsProduct({{1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Results(benchmark::State& state) {
  RegisterRoadOnce();
  const std::string model = GeneratedModel(static_cast<int>(state.range(0)));
  auto calc = Calculation(state.range(2) != 0);
  calc->initKuvoSFEngine(model);
  std::string document;
  for (auto _ : state) {
    if (calc->getResults("Eco points", kIndicators, KuvoSFPhaseAll, static_cast<int32_t>(state.range(1)),
                         document) != 0)
      state.SkipWithError("getResults failed");
    benchmark::DoNotOptimize(document);
  }
}
BENCHMARK(BM_Results)
    ->ArgsProduct({{1000, 10000}, {0, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

void BM_ResultsMemory(benchmark::State& state) {
  RegisterRoadOnce();
  const std::string model = GeneratedModel(static_cast<int>(state.range(0)));
  TKuvoSFCalculation calc;
  calc.initKuvoSFEngine(model);
  std::string document;
  // Warm up once, so that caches built on first use are not counted.
  calc.getResults("Eco points", kIndicators, KuvoSFPhaseAll, 3, document);
  const long before = ResidentKiB();
  for (auto _ : state)
    for (int i = 0; i < 1000; ++i) calc.getResults("Eco points", kIndicators, KuvoSFPhaseAll, 3, document);
  const long after = ResidentKiB();
  state.counters["rss_before_kib"] = static_cast<double>(before);
  state.counters["rss_after_kib"] = static_cast<double>(after);
  state.counters["growth_pct"] = before > 0 ? 100.0 * static_cast<double>(after - before) / static_cast<double>(before) : 0;
}
BENCHMARK(BM_ResultsMemory)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
