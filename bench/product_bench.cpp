// A product model of N parts (1k, 10k, 100k) in an object cache with its
// flows and processes: ten parts under each assembly, every part with one
// material made through a one-link chain, one lubricant, and a connection to
// its previous sibling; a lubricant mapping for the oil.
//
//   BM_LoadModel   the model's own lines read back (ReadFromStream after the
//                  header line), references looked up in the cache; the
//                  counter "vs_bare_read" is the load time divided by the
//                  time of reading the same lines alone (ReadLine). Both are
//                  processor time (on a shared machine the wall clock also
//                  counts the waits for a processor), taken in turns in every
//                  iteration of the same run, and compared by their medians
//                  so that a burst of load on the machine skews neither side
//                  (two seconds of loads, so the largest size too has a
//                  dozen or more); it must stay at or below 3 (one untimed
//                  load first);
//   BM_WriteModel  the model written as model-stream lines;
//   BM_SaveModel   the detail rows saved into an empty encrypted store (one
//                  iteration: parts, relations, relation parts, mappings).
//
// Every step must grow linearly: the "per part" rate stays flat from 1k to
// 100k parts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/service_slot.h"
#include "model/flows/flow.h"
#include "model/processes/process.h"
#include "model/product/pm_savers.h"
#include "model/product/product_model.h"
#include "product_model_setup.h"
#include "storage/sqlite_store.h"

namespace {

using namespace kuvo;

// Processor seconds of this process (the benchmark runs one thread).
double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

constexpr int32_t kPartsPerAssembly = 10;

// Flows Steel (1) and Oil (2), the processes Steel making (10) and
// Refinery (12).
class TBenchCache : public bench::TProductBenchCache {
 public:
  TBenchCache() {
    steel = AddFlow(1, "Steel");
    oil = AddFlow(2, "Oil");
    smelter = AddProcess(10, "Steel making", {{steel, 1.0}});
    refinery = AddProcess(12, "Refinery", {{oil, 1.0}});
  }

  TFlow* steel = nullptr;
  TFlow* oil = nullptr;
  TProcess* smelter = nullptr;
  TProcess* refinery = nullptr;
};

TBenchCache& Cache() {
  static TBenchCache cache;
  return cache;
}

std::unique_ptr<TProductModel> MakeModel(int32_t parts) {
  TBenchCache& c = Cache();
  auto model = std::make_unique<TProductModel>();
  model->SetId(1);
  model->SetTypeId(1200000);
  model->SetName("Bench");
  TPMTree& tree = model->GetPartTree();
  std::vector<TPMPart*> all{tree.GetRootPart(0)};
  all.front()->SetName("Product");
  TPMPart* previous = nullptr;
  for (int32_t i = 1; i < parts; ++i) {
    TPMPart* parent = all[static_cast<size_t>((i - 1) / kPartsPerAssembly)];
    auto* part = static_cast<TPMPart*>(parent->AddChildByName("Part " + std::to_string(i)));
    TPMMaterial* material = part->NewMaterial(c.steel, 0.5 + i % 7);
    material->GetModuleChain().AddLink(std::make_unique<TPMModuleLink>(c.smelter))->SetFlow(kLinkOutput, c.steel);
    part->NewLubricant(c.oil, 0.01);
    if (previous != nullptr && previous->GetParent() == part->GetParent()) {
      TPMConnection* connection = tree.NewConnection(model->NextPartId());
      connection->SetName("Joint " + std::to_string(i));
      connection->SetWorkingTime(2);
      connection->AddPart(previous);
      connection->AddPart(part);
    }
    previous = part;
    all.push_back(part);
  }
  model->GetLubricantMappings().SetMapping(c.oil, "", std::make_unique<TPMModuleLink>(c.refinery));
  return model;
}

std::string WriteBytes(TProductModel& model) {
  TMemoryStream bytes;
  std::unique_ptr<TKuvoFileStream> out = TKuvoFileStream::CreateOnStream(bytes, fmCreate, "bench.zrm");
  model.WriteToStream(*out);
  out->Close();
  return bytes.Bytes();
}

double ReadLinesSeconds(const std::string& bytes) {
  const double start = CpuSeconds();
  TMemoryStream memory(bytes);
  std::unique_ptr<TKuvoFileStream> in = TKuvoFileStream::CreateOnStream(memory, fmOpenRead, "bench.zrm");
  int64_t size = 0;
  while (!in->Eof()) size += static_cast<int64_t>(in->ReadLine().size());
  benchmark::DoNotOptimize(size);
  return CpuSeconds() - start;
}

void SetPartCounters(benchmark::State& state, int64_t parts) {
  state.counters["parts"] = static_cast<double>(parts);
  state.counters["per part"] =
      benchmark::Counter(static_cast<double>(parts), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

double Median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
  std::nth_element(samples.begin(), middle, samples.end());
  return *middle;
}

void BM_LoadModel(benchmark::State& state) {
  auto model = MakeModel(static_cast<int32_t>(state.range(0)));
  const std::string bytes = WriteBytes(*model);
  // One load before timing, so that a single timed run of the largest size
  // measures the load and not the first touch of the memory the process
  // grows by (which later loads of a running program reuse).
  {
    TMemoryStream memory(bytes);
    std::unique_ptr<TKuvoFileStream> in = TKuvoFileStream::CreateOnStream(memory, fmOpenRead, "bench.zrm");
    TProductModel warm_up;
    warm_up.ReadFromStream(in->ReadLine(), *in);
  }
  std::vector<double> loads;
  std::vector<double> bare_reads;
  for (auto _ : state) {
    const double start = CpuSeconds();
    TMemoryStream memory(bytes);
    std::unique_ptr<TKuvoFileStream> in = TKuvoFileStream::CreateOnStream(memory, fmOpenRead, "bench.zrm");
    auto read = std::make_unique<TProductModel>();
    const std::string first = in->ReadLine();
    read->ReadFromStream(first, *in);
    benchmark::DoNotOptimize(read.get());
    loads.push_back(CpuSeconds() - start);
    state.PauseTiming();
    read.reset();
    bare_reads.push_back(ReadLinesSeconds(bytes));
    state.ResumeTiming();
  }
  // At least three bare reads, also when the largest size runs once.
  while (bare_reads.size() < 3) bare_reads.push_back(ReadLinesSeconds(bytes));
  state.counters["vs_bare_read"] = Median(loads) / Median(bare_reads);
  SetPartCounters(state, state.range(0));
}

void BM_WriteModel(benchmark::State& state) {
  auto model = MakeModel(static_cast<int32_t>(state.range(0)));
  // One stream for every round, written once before timing: the rounds then
  // measure the writing and not the first touch of the output's memory (tens
  // of megabytes at the largest size), which a file on disk never needs.
  TMemoryStream bytes;
  const auto write = [&] {
    bytes.Clear();
    std::unique_ptr<TKuvoFileStream> out = TKuvoFileStream::CreateOnStream(bytes, fmCreate, "bench.zrm");
    model->WriteToStream(*out);
    out->Close();
  };
  write();
  for (auto _ : state) {
    write();
    benchmark::DoNotOptimize(bytes.Bytes().data());
  }
  SetPartCounters(state, state.range(0));
}

void BM_SaveModel(benchmark::State& state) {
  auto model = MakeModel(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    TSqLiteDatabaseInfo store(kTempStoreUrl);
    store.CreateDatabase();
    store.Connect();
    state.ResumeTiming();
    RunInStoreTransaction(store, "bench", [&] { SaveProductModelDetails(*model, store); });
    state.PauseTiming();
    store.Disconnect();
    store.DeleteDatabase();
    state.ResumeTiming();
  }
  SetPartCounters(state, state.range(0));
}

BENCHMARK(BM_LoadModel)->Arg(1000)->Arg(10000)->Arg(100000)->MinTime(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteModel)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveModel)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
