// Engine sessions on generated models of 1k, 10k and 100k process
// instances: examples/garden-bench.zrm with S segment plans of ten instances
// (five power plants each feeding a steel mill fixed at 1) put into its root
// plan, whose segment instances cycle through the phases Manufacturing,
// Transport and Use, and 99 more trucks beside its transportation: the
// bench's scenario group then holds 100 parameters, the load factor of each
// truck ("Load factor 1" to "Load factor 100"). Beside them a material
// branch: 10 material-group plans of 5 material plans each, used by the root
// plan, with a share per material below "Material specific settings"; the
// values set touch one material of every group, so each cycle puts the
// reduced model in place and results of levels 1 to 3 list the groups.
//
// Each step of a session is timed in process (last arg 0) and through the
// real server and client library (last arg 1), in the same run:
// BM_Load (initKuvoSFEngine), BM_ParameterSection (getParameterSection),
// BM_SetValues (setParameterValues of the 100 load factors and 10 shares,
// changed every iteration so that each one is applied), BM_Results (getResults of both
// indicators of "Eco points" for all six phases at a level of detail).
// BM_Cycle times set-values + results cycles (level 3) in process and reports
// each half apart: "set ms" and "results ms" per cycle, and "results x set"
// (getResults is to cost no more than the setParameterValues before it).
// BM_CyclesMemory runs 1000 set/results cycles in process and reports the
// resident size before and after.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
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

constexpr int kParameters = 100;
// The material branch: groups of materials, each material a plan of its own.
constexpr int kMaterialGroups = 10;
constexpr int kMaterialsPerGroup = 5;

std::string MaterialName(int g, int m) { return "Material " + std::to_string(g) + "-" + std::to_string(m); }

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("the example has no \"" + from + "\"");
  return text.replace(at, from.size(), to);
}

std::string GeneratedModel(int instances) {
  std::map<int, std::string>& made = Files().models;
  if (auto found = made.find(instances); found != made.end()) return found->second;
  std::ifstream in(kExample, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string model = text.str();
  const int segments = instances / 10;

  // The segment plans go before the root plan.
  std::string plans;
  for (int s = 0; s < segments; ++s) {
    plans += PlanHead(10 + s, "Segment " + std::to_string(s), 10);
    for (int k = 0; k < 5; ++k)
      plans += Instance(2 * k + 1, 1, false, false, "") + Instance(2 * k + 2, 2, false, true, "");
    plans += "5\r\n";
    for (int k = 0; k < 5; ++k)
      plans += std::to_string(k + 1) + "\r\n16711680,0,1\r\n2\r\n175,142," + std::to_string(2 * k + 1) +
               ",0\r\n175,300," + std::to_string(2 * k + 2) + ",1\r\n1\r\n0,1\r\n";
    plans += "0\r\n0\r\n";
  }
  // The material plans (a steel mill fixed at 1, "Material") and the group
  // plans (their materials and a scrap transport fixed at 1, "Disposal").
  const int first_group = 10 + segments, first_material = first_group + kMaterialGroups;
  std::string materials;
  for (int g = 0; g < kMaterialGroups; ++g)
    for (int m = 0; m < kMaterialsPerGroup; ++m)
      materials += PlanHead(first_material + g * kMaterialsPerGroup + m, MaterialName(g, m), 1) +
                   Instance(1, 2, false, true, "Material") + "0\r\n0\r\n0\r\n";
  for (int g = 0; g < kMaterialGroups; ++g) {
    materials += PlanHead(first_group + g, "Group " + std::to_string(g), kMaterialsPerGroup + 1);
    for (int m = 0; m < kMaterialsPerGroup; ++m)
      materials += Instance(m + 1, first_material + g * kMaterialsPerGroup + m, true, false, "Material");
    materials += Instance(kMaterialsPerGroup + 1, 7, false, true, "Disposal") + "0\r\n0\r\n0\r\n";
  }
  const int objects = 21 + segments + kMaterialGroups * (1 + kMaterialsPerGroup);
  model = Replaced(model, "\r\n21,2,2\r\n", "\r\n" + std::to_string(objects) + ",2,2\r\n");
  model = Replaced(model, "200000,2,Garden bench,", materials + plans + "200000,2,Garden bench,");

  // The root plan: its three instances, the further trucks, the segments.
  static const char* const kPhases[] = {"Manufacturing", "Transport", "Use"};
  std::string added;
  int index = 4;
  for (int t = 1; t < kParameters; ++t)
    added += std::to_string(index++) +
             "\r\n,7,13354176,1,300,100,150,42,1,0,0,0,0,0,0,,Transport,,,,0\r\n1\r\nload,,1,0,\r\n0\r\n";
  for (int s = 0; s < segments; ++s) added += Instance(index++, 10 + s, true, true, kPhases[s % 3]);
  for (int g = 0; g < kMaterialGroups; ++g) added += Instance(index++, first_group + g, true, true, "");
  const std::string last = "Cleaning power,1,13354176,2,500,100,150,42,1,0,0,0,0,0,0,,Use,,,,0\r\n0\r\n0\r\n";
  model = Replaced(model, "16777215,40,-1,0,,\r\n3\r\n1\r\n,1,15590880",
                   "16777215,40,-1,0,,\r\n" + std::to_string(3 + kParameters - 1 + segments + kMaterialGroups) + "\r\n1\r\n,1,15590880");
  model = Replaced(model, last, last + added);

  // The settings: the global scenario's and the bench scenario's, one per truck.
  const std::string path = "\"2,5,{C2000000-0000-4000-8000-000000000002},2,1,5,{C3000000-0000-4000-8000-000000000007},3,";
  std::string global, standard;
  for (int t = 1; t <= kParameters; ++t) {
    global += "1\r\n" + path + std::to_string(t) + "\",Garden bench.'Truck <u-so>',0,load,1,,0,#EMPTY#,1,0\r\n";
    standard += "1\r\n" + path + std::to_string(t) + "\",Garden bench.'Truck <u-so>',0,load,1,Load factor " +
                std::to_string(t) + ",1,#EMPTY#,1,1\r\n";
  }
  const size_t global_at = model.find("DB object settings,1,-1,0,6,2,2,1\r\n");
  const size_t global_end = model.find("\r\n0\r\n", model.find(path, global_at)) + 2;
  model.replace(global_at, global_end - global_at,
                "DB object settings," + std::to_string(kParameters) + ",-1,0,6,2,2,1\r\n" + global);
  const size_t standard_at = model.find("Standard,2,-1,0,5,2,2,1\r\n");
  const size_t first_setting = model.find("\r\n1\r\n" + path, standard_at) + 2;
  const size_t standard_end = model.find("\r\n0\r\n", first_setting + 4) + 2;
  // Below the transport settings, the material branch: a share per material.
  standard += "0\r\n0,,0,,0,Material specific settings,0,#EMPTY#,1,0\r\n";
  for (int g = 0; g < kMaterialGroups; ++g) {
    standard += "0\r\n0,,0,,0,Group " + std::to_string(g) + ",1,#EMPTY#,1,0\r\n";
    for (int m = 0; m < kMaterialsPerGroup; ++m)
      standard += "0\r\n0,,0,,0," + MaterialName(g, m) + ",2,#EMPTY#,1,0\r\n1\r\n,,0,share,0.5,Share,3,#EMPTY#,1,1\r\n";
  }
  model.replace(first_setting, standard_end - first_setting, standard);
  const int settings = kParameters + 1 + 1 + kMaterialGroups * (1 + 2 * kMaterialsPerGroup);
  model = Replaced(model, "Standard,2,-1,0,5,2,2,1", "Standard," + std::to_string(settings) + ",-1,0,5,2,2,1");

  const std::string file =
      (std::filesystem::temp_directory_path() / ("kuvo_engine_bench_" + std::to_string(getpid()) + "_" +
                                                 std::to_string(instances) + ".zrm"))
          .string();
  std::ofstream(file, std::ios::binary) << model;
  made[instances] = file;
  return file;
}

// The parameter document of the generated model with every load factor set
// to `value`, and the share of the first material of every group too (a
// share differs from the model's, so every group is touched).
std::string ValuesDocument(const std::string& value) {
  std::string document =
      "<KuvoInputSection FormatVersion=\"3\"><ScenarioGroup Name=\"Bench options\"><ScenarioSettings>"
      "<Grouping Alias=\"Transport\">";
  for (int t = 1; t <= kParameters; ++t)
    document += "<Parameter Alias=\"Load factor " + std::to_string(t) + "\"><Value Amount=\"" + value +
                "\" ScenarioID=\"0\"/></Parameter>";
  document += "</Grouping><Grouping Alias=\"Material specific settings\">";
  for (int g = 0; g < kMaterialGroups; ++g)
    document += "<Grouping Alias=\"Group " + std::to_string(g) + "\"><Grouping Alias=\"" + MaterialName(g, 0) +
                "\"><Parameter Alias=\"Share\"><Value Amount=\"" + value +
                "\" ScenarioID=\"0\"/></Parameter></Grouping></Grouping>";
  return document + "</Grouping></ScenarioSettings></ScenarioGroup></KuvoInputSection>";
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

// A calculation object with the generated model loaded; skips the state on
// a failed load.
std::unique_ptr<IKuvoSFCalculation2017> Loaded(benchmark::State& state, int instances, bool out_of_process) {
  RegisterRoadOnce();
  auto calc = Calculation(out_of_process);
  calc->initKuvoSFEngine(GeneratedModel(instances));
  std::string error;
  if (calc->getLastError(error) != 0) state.SkipWithError(error.c_str());
  return calc;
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
BENCHMARK(BM_Load)->ArgsProduct({{1000, 10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ParameterSection(benchmark::State& state) {
  auto calc = Loaded(state, static_cast<int>(state.range(0)), state.range(1) != 0);
  std::string document;
  for (auto _ : state) {
    if (calc->getParameterSection(document) != 0) state.SkipWithError("getParameterSection failed");
    benchmark::DoNotOptimize(document);
  }
  int parameters = 0;
  for (size_t at = document.find("<Parameter "); at != std::string::npos; at = document.find("<Parameter ", at + 1))
    ++parameters;
  state.counters["parameters"] = parameters;
}
BENCHMARK(BM_ParameterSection)->ArgsProduct({{1000, 10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_SetValues(benchmark::State& state) {
  auto calc = Loaded(state, static_cast<int>(state.range(0)), state.range(1) != 0);
  const std::string documents[] = {ValuesDocument("1.5"), ValuesDocument("1.25")};
  int turn = 0;
  for (auto _ : state)
    if (calc->setParameterValues(documents[turn++ % 2]) != 0) {
      std::string error;
      calc->getLastError(error);
      state.SkipWithError(error.c_str());
      break;
    }
}
BENCHMARK(BM_SetValues)->ArgsProduct({{1000, 10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_Results(benchmark::State& state) {
  auto calc = Loaded(state, static_cast<int>(state.range(0)), state.range(2) != 0);
  if (calc->setParameterValues(ValuesDocument("1.5")) != 0) state.SkipWithError("setParameterValues failed");
  std::string document;
  for (auto _ : state) {
    if (calc->getResults("Eco points", kIndicators, KuvoSFPhaseAll, static_cast<int32_t>(state.range(1)),
                         document) != 0)
      state.SkipWithError("getResults failed");
    benchmark::DoNotOptimize(document);
  }
  int materials = 0;
  for (size_t at = document.find("<mat "); at != std::string::npos; at = document.find("<mat ", at + 1)) ++materials;
  state.counters["mat_elements"] = materials;
}
BENCHMARK(BM_Results)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_Cycle(benchmark::State& state) {
  auto calc = Loaded(state, static_cast<int>(state.range(0)), false);
  const std::string documents[] = {ValuesDocument("1.5"), ValuesDocument("1.25")};
  std::string document;
  using TClock = std::chrono::steady_clock;
  double set_seconds = 0, results_seconds = 0;
  int turn = 0;
  for (auto _ : state) {
    const TClock::time_point start = TClock::now();
    if (calc->setParameterValues(documents[turn++ % 2]) != 0) state.SkipWithError("setParameterValues failed");
    const TClock::time_point set = TClock::now();
    if (calc->getResults("Eco points", kIndicators, KuvoSFPhaseAll, 3, document) != 0)
      state.SkipWithError("getResults failed");
    const TClock::time_point done = TClock::now();
    set_seconds += std::chrono::duration<double>(set - start).count();
    results_seconds += std::chrono::duration<double>(done - set).count();
  }
  const double cycles = static_cast<double>(state.iterations());
  state.counters["set ms"] = 1000 * set_seconds / cycles;
  state.counters["results ms"] = 1000 * results_seconds / cycles;
  if (set_seconds > 0) state.counters["results x set"] = results_seconds / set_seconds;
}
BENCHMARK(BM_Cycle)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CyclesMemory(benchmark::State& state) {
  auto calc = Loaded(state, static_cast<int>(state.range(0)), false);
  const std::string documents[] = {ValuesDocument("1.5"), ValuesDocument("1.25")};
  std::string document;
  // One cycle first, so that what is built on first use is not counted.
  calc->setParameterValues(documents[1]);
  calc->getResults("Eco points", kIndicators, KuvoSFPhaseAll, 3, document);
  const long before = ResidentKiB();
  for (auto _ : state)
    for (int i = 0; i < 1000; ++i) {
      if (calc->setParameterValues(documents[i % 2]) != 0 ||
          calc->getResults("Eco points", kIndicators, KuvoSFPhaseAll, 3, document) != 0) {
        state.SkipWithError("a cycle failed");
        break;
      }
    }
  const long after = ResidentKiB();
  state.counters["rss_before_kib"] = static_cast<double>(before);
  state.counters["rss_after_kib"] = static_cast<double>(after);
  state.counters["growth_pct"] =
      before > 0 ? 100.0 * static_cast<double>(after - before) / static_cast<double>(before) : 0;
}
BENCHMARK(BM_CyclesMemory)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
