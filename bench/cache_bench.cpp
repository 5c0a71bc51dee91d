// The process-wide object cache (TObjCache) with a model file of N citations
// spread over folders below the citation root, owned by one user, for model
// files of about 10k, 100k and 1M lines (five lines per citation: 2000, 20000
// and 200000 citations, one sub-folder per 1000 citations):
//
// Every round reads the same file bytes in memory in place (no copy).
//
//   BM_ReadLines     the file's lines read through the model stream alone;
//   BM_LoadModel     LoadFromStream of the whole file into an empty cache;
//                    the counter "x line read" is the load's processor time
//                    over that of a bare line read of the same file, made
//                    beside each load in the same run (must stay at or below
//                    3; read its median over the repetitions);
//   BM_WriteModel    the database lines, the folders and every object written
//                    back as a model file; the counter "x plain write" is its
//                    processor time over that of writing the same lines, as
//                    the bytes the model file holds (UTF-16LE with CR LF,
//                    converted before timing), through a plain 64 KB buffer
//                    into the same kind of memory stream, made beside each
//                    write in the same run (must stay at or below 2); "x plain
//                    write UTF-8" is the same over the lines written as UTF-8;
//   BM_WriteLinesPlain that plain buffered write alone (UTF-16LE), and
//   BM_WriteLinesPlainUtf8 the same lines as UTF-8;
//   BM_ClearCache    a loaded cache emptied (every object freed);
//   BM_LookupById    GetObjectById of random cached ids (must not grow with N);
//   BM_ClearFlows    a cache of N flows of one quantity emptied (linear);
//   BM_TempCopies    N parametrised copies of a process made in the
//                    temporary-object cache and cleared again (linear).
//
// Loading and writing must grow linearly: the time per line (the "per line"
// rate counter) stays flat from 10k to 1M lines.
#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/service_slot.h"
#include "foundation/utf.h"
#include "model/cache/obj_cache.h"
#include "model/cache/temp_obj_cache.h"
#include "model/core/folder.h"
#include "model/core/register_core_classes.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/params/object_parameter.h"
#include "model/params/param_list.h"
#include "model/params/parametrized_object.h"

namespace {

using namespace kuvo;

constexpr int32_t kLinesPerCitation = 5;
constexpr int32_t kCitationsPerFolder = 1000;
constexpr int32_t kCitationRoot = 1300000;

// Hex digits of a GUID text made from a number.
std::string GuidText(uint32_t high, uint32_t number) {
  static const char* digits = "0123456789ABCDEF";
  std::string hex(8, '0');
  for (int i = 7; i >= 0; --i, number >>= 4) hex[static_cast<size_t>(i)] = digits[number & 0xF];
  std::string first(8, '0');
  for (int i = 7; i >= 0; --i, high >>= 4) first[static_cast<size_t>(i)] = digits[high & 0xF];
  return "{" + first + "-0000-4000-8000-0000" + hex + "}";
}

// The model file bytes: the database lines, the user and citation folders,
// user 1 and `citations` citations with ids 2 .. citations + 1.
std::string MakeModel(int32_t citations) {
  TMemoryStream bytes;
  TKuvoFileStreamOptions options;
  options.Language = "English";
  std::unique_ptr<TKuvoFileStream> out = TKuvoFileStream::CreateOnStream(bytes, fmCreate, "bench.zrm", options);
  out->WriteLine("0");
  out->WriteLine("English");
  const int32_t folders = (citations + kCitationsPerFolder - 1) / kCitationsPerFolder;
  out->WriteLine(IntToText(folders + 2));
  out->WriteLine("0,700000,Users," + GuidText(0xA7000000u, 7) + ",22,7");
  out->WriteLine("0,0,0,,0");
  out->WriteLine("0,1300000,Citations," + GuidText(0xAD000000u, 13) + ",22,13");
  out->WriteLine("0,0,0,,0");
  for (int32_t f = 1; f <= folders; ++f) {
    out->WriteLine("0," + IntToText(kCitationRoot + f) + ",Folder " + IntToText(f) + "," +
                   GuidText(0xAD000001u, static_cast<uint32_t>(f)) + ",22,13");
    out->WriteLine("1300000,0,0,,0");
  }
  out->WriteLine(IntToText(citations + 1));
  const std::string group = ",{3467D371-E529-4317-96EE-29BBD652F69F}";
  out->WriteLine("700000,1,Anna," + GuidText(0xB0000000u, 1) + ",0,7,0" + group);
  out->WriteLine("01.02.2024 10:20:30,0,0");
  for (int i = 0; i < 7; ++i) out->WriteLine("0");
  out->WriteLine("");
  out->WriteLine(",,3,");
  for (int32_t n = 0; n < citations; ++n) {
    const int32_t id = n + 2;
    const int32_t folder = kCitationRoot + 1 + n / kCitationsPerFolder;
    out->WriteLine(IntToText(folder) + "," + IntToText(id) + ",Citation " + IntToText(id) + "," +
                   GuidText(0xC0000000u, static_cast<uint32_t>(id)) + ",0,13,0" + group);
    out->WriteLine("01.02.2024 10:20:30,1,0");
    out->WriteLine("0");
    out->WriteLine("0,0");
    out->WriteLine("");
  }
  out->Close();
  return bytes.Bytes();
}

int32_t CitationsFor(int64_t lines) { return static_cast<int32_t>(lines / kLinesPerCitation); }

// A cache installed as the process-wide one while it lives, so that objects
// read find their folders and owner in it.
struct TBenchCache {
  TBenchCache() { RegisterCoreClasses(); }
  void Load(const std::string& model) {
    TMemoryStream bytes;
    bytes.Bytes() = model;
    Load(bytes);
  }
  // Reads the model held by `bytes` from its start (no copy of the file).
  void Load(TMemoryStream& bytes) {
    bytes.SetPosition(0);
    std::unique_ptr<TKuvoFileStream> in = TKuvoFileStream::CreateOnStream(bytes, fmOpenRead, "bench.zrm");
    TKuvoObject* main_object = nullptr;
    cache->LoadFromStream(0, *in, main_object);
  }
  std::unique_ptr<TObjCache> cache = std::make_unique<TObjCache>();
  TScopedService<IObjectCache> registered{ObjectCacheSlot(), cache.get()};
};

void SetLineCounters(benchmark::State& state, int64_t lines) {
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["per line"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// Every line of the model read through the model stream, nothing else.
int64_t ReadAllLines(TMemoryStream& bytes) {
  bytes.SetPosition(0);
  std::unique_ptr<TKuvoFileStream> in = TKuvoFileStream::CreateOnStream(bytes, fmOpenRead, "bench.zrm");
  int64_t size = 0;
  while (!in->Eof()) size += static_cast<int64_t>(in->ReadLine().size());
  return size;
}

// The processor time the action takes (the benchmark is single-threaded), so
// that a busy machine slows neither side of the comparison.
double CpuSecondsOf(const std::function<void()>& action) {
  const std::clock_t start = std::clock();
  action();
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// The model file's bytes in memory, read in place by every round.
std::unique_ptr<TMemoryStream> ModelBytes(int64_t lines) {
  auto bytes = std::make_unique<TMemoryStream>();
  bytes->Bytes() = MakeModel(CitationsFor(lines));
  return bytes;
}

void BM_ReadLines(benchmark::State& state) {
  const std::unique_ptr<TMemoryStream> model = ModelBytes(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ReadAllLines(*model));
  SetLineCounters(state, state.range(0));
}

void BM_LoadModel(benchmark::State& state) {
  const std::unique_ptr<TMemoryStream> model = ModelBytes(state.range(0));
  double read_seconds = 0;
  double load_seconds = 0;
  int64_t rounds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto cache = std::make_unique<TBenchCache>();
    // The line read of the same run, right beside the load it is compared with.
    read_seconds += CpuSecondsOf([&] { benchmark::DoNotOptimize(ReadAllLines(*model)); });
    state.ResumeTiming();
    load_seconds += CpuSecondsOf([&] { cache->Load(*model); });
    state.PauseTiming();
    cache.reset();
    ++rounds;
    state.ResumeTiming();
  }
  SetLineCounters(state, state.range(0));
  if (rounds > 0 && read_seconds > 0) state.counters["x line read"] = load_seconds / read_seconds;
}

// The loaded cache's database lines, folders and objects written as a model
// file into `bytes`.
void WriteModel(TObjectCache& cache, const TKuvoTypeRefList& folders, const std::vector<TKuvoObject*>& objects,
                TMemoryStream& bytes) {
  TKuvoFileStreamOptions options;
  options.Language = "English";
  std::unique_ptr<TKuvoFileStream> out = TKuvoFileStream::CreateOnStream(bytes, fmCreate, "out.zrm", options);
  cache.WriteStreamHeader(*out);
  cache.WriteTypes(*out, folders);
  cache.WriteObjects(*out, objects, nullptr);
  out->Close();
}

// A cache with the model of `lines` lines loaded, what writing it takes, and
// the lines it writes (UTF-8, and as the bytes of the file: UTF-16LE).
struct TWriteSetup {
  explicit TWriteSetup(int64_t lines) {
    loaded.Load(MakeModel(CitationsFor(lines)));
    for (int32_t rank = 1; rank <= kLastStorageRank; ++rank)
      if (TKuvoObjectList* list = loaded.cache->GetObjectList(ObjectListTypeId(rank)))
        for (TKuvoObject* object : *list) objects.push_back(object);
    for (TKuvoType* folder : *loaded.cache->GetFolderList()) folders.push_back(folder);
    TMemoryStream bytes;
    WriteModel(*loaded.cache, folders, objects, bytes);
    bytes.SetPosition(0);
    std::unique_ptr<TKuvoFileStream> in = TKuvoFileStream::CreateOnStream(bytes, fmOpenRead, "out.zrm");
    while (!in->Eof()) written.push_back(in->ReadLine());
    for (const std::string& line : written) {
      const std::u16string units = Utf8ToUtf16(line);
      written_utf16.emplace_back(reinterpret_cast<const char*>(units.data()), units.size() * 2);
    }
  }
  TBenchCache loaded;
  std::vector<TKuvoObject*> objects;
  TKuvoTypeRefList folders;
  std::vector<std::string> written;
  std::vector<std::string> written_utf16;  // each line's UTF-16LE bytes
};

constexpr std::string_view kCrLfUtf8 = "\r\n";
constexpr std::string_view kCrLfUtf16{"\r\0\n\0", 4};

// The lines' bytes, each followed by `line_end`, through a plain 64 KB buffer.
void WriteLinesPlain(const std::vector<std::string>& lines, std::string_view line_end, TMemoryStream& bytes) {
  constexpr size_t kBuffer = 64 * 1024;
  std::string buffer;
  buffer.reserve(kBuffer);
  for (const std::string& line : lines) {
    if (buffer.size() + line.size() + line_end.size() > kBuffer) {
      bytes.Write(buffer.data(), buffer.size());
      buffer.clear();
    }
    buffer += line;
    buffer += line_end;
  }
  bytes.Write(buffer.data(), buffer.size());
}

// The processor time of one plain write of the lines.
double PlainWriteSeconds(const std::vector<std::string>& lines, std::string_view line_end) {
  return CpuSecondsOf([&] {
    TMemoryStream plain;
    WriteLinesPlain(lines, line_end, plain);
    benchmark::DoNotOptimize(plain.Size());
  });
}

void BM_WriteModel(benchmark::State& state) {
  TWriteSetup setup(state.range(0));
  double write_seconds = 0;
  double plain_seconds = 0;
  double plain_utf8_seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The plain writes of the same run, right beside the write they are compared with.
    plain_seconds += PlainWriteSeconds(setup.written_utf16, kCrLfUtf16);
    plain_utf8_seconds += PlainWriteSeconds(setup.written, kCrLfUtf8);
    state.ResumeTiming();
    write_seconds += CpuSecondsOf([&] {
      TMemoryStream bytes;
      WriteModel(*setup.loaded.cache, setup.folders, setup.objects, bytes);
      benchmark::DoNotOptimize(bytes.Size());
    });
  }
  SetLineCounters(state, state.range(0));
  if (plain_seconds > 0) state.counters["x plain write"] = write_seconds / plain_seconds;
  if (plain_utf8_seconds > 0) state.counters["x plain write UTF-8"] = write_seconds / plain_utf8_seconds;
}

void WriteLinesPlain(benchmark::State& state, bool utf16) {
  TWriteSetup setup(state.range(0));
  for (auto _ : state) {
    TMemoryStream plain;
    WriteLinesPlain(utf16 ? setup.written_utf16 : setup.written, utf16 ? kCrLfUtf16 : kCrLfUtf8, plain);
    benchmark::DoNotOptimize(plain.Size());
  }
  SetLineCounters(state, state.range(0));
}

void BM_WriteLinesPlain(benchmark::State& state) { WriteLinesPlain(state, true); }
void BM_WriteLinesPlainUtf8(benchmark::State& state) { WriteLinesPlain(state, false); }

void BM_ClearCache(benchmark::State& state) {
  const std::unique_ptr<TMemoryStream> model = ModelBytes(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto cache = std::make_unique<TBenchCache>();
    cache->Load(*model);
    state.ResumeTiming();
    cache->cache->Clear();
    state.PauseTiming();
    cache.reset();
    state.ResumeTiming();
  }
  SetLineCounters(state, state.range(0));
}

void BM_LookupById(benchmark::State& state) {
  const int32_t citations = CitationsFor(state.range(0));
  TBenchCache loaded;
  loaded.Load(MakeModel(citations));
  TObjectCache& cache = *loaded.cache;
  if (cache.GetObjectCount(kCitationRoot) != citations || cache.GetFolderList()->Count() < 3) {
    state.SkipWithError("the model did not load completely");
    return;
  }
  std::mt19937 random(42);
  std::uniform_int_distribution<int32_t> ids(2, citations + 1);
  std::vector<int32_t> keys(4096);
  for (int32_t& key : keys) key = ids(random);
  size_t i = 0;
  for (auto _ : state) {
    TKuvoObject* found = cache.GetObjectById(keys[i++ & 4095], kCitationRoot);
    benchmark::DoNotOptimize(found);
  }
  state.counters["objects"] = citations;
}

void BM_ClearFlows(benchmark::State& state) {
  const int32_t count = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto cache = std::make_unique<TBenchCache>();
    auto quantity = std::make_unique<TQuantity>();
    quantity->SetTypeId(500000);
    quantity->SetId(1);
    TQuantity* mass = quantity.get();
    cache->cache->InsertObject(std::move(quantity));
    for (int32_t id = 1; id <= count; ++id) {
      auto flow = std::make_unique<TFlow>();
      flow->SetTypeId(400000);
      flow->SetId(id);
      flow->SetReferenceQuantity(mass);
      mass->AddReferenceFlow(flow.get());
      cache->cache->InsertObject(std::move(flow));
    }
    state.ResumeTiming();
    cache->cache->Clear();
    state.PauseTiming();
    cache.reset();
    state.ResumeTiming();
  }
  state.counters["per flow"] = benchmark::Counter(static_cast<double>(count),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

class TBenchProcess : public TParametrizedKuvoObject {
 public:
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TBenchProcess>(); }
};

// A plan of N process instances whose processes each get a private
// parametrised copy in a scenario, then the copies are freed again.
void BM_TempCopies(benchmark::State& state) {
  const int32_t copies = static_cast<int32_t>(state.range(0));
  TBenchCache loaded;
  std::vector<TKuvoObject*> processes;
  for (int32_t id = 1; id <= copies; ++id) {
    auto process = std::make_unique<TBenchProcess>();
    process->SetTypeId(300000);
    process->SetId(id);
    process->AddParameter(std::make_unique<TObjectParameter>("t"));
    processes.push_back(process.get());
    loaded.cache->InsertObject(std::move(process));
  }
  TTempObjCache temp(loaded.cache.get(), false);
  TObjectParameter value("t");
  value.SetValue(2);
  TParamList values;
  values.Add(&value);
  for (auto _ : state) {
    for (TKuvoObject* process : processes) {
      TKuvoObject* object = process;
      temp.GetParametrizedCopy(object, values);
      benchmark::DoNotOptimize(object);
    }
    temp.Clear();
  }
  values.Clear();
  state.counters["per copy"] = benchmark::Counter(static_cast<double>(copies),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

// The model sizes in lines, one series for every benchmark of a model file.
void ModelSizes(benchmark::internal::Benchmark* benchmark) {
  for (const int64_t lines : {10000, 100000, 1000000}) benchmark->Arg(lines);
  benchmark->Unit(benchmark::kMillisecond);
}

// Five repetitions each, reported as mean, median and spread.
void Repeated(benchmark::internal::Benchmark* benchmark) {
  benchmark->Repetitions(5)->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK(BM_ReadLines)->Apply(ModelSizes)->Apply(Repeated);
BENCHMARK(BM_LoadModel)->Apply(ModelSizes)->Apply(Repeated);
BENCHMARK(BM_WriteModel)->Apply(ModelSizes)->Apply(Repeated);
BENCHMARK(BM_WriteLinesPlain)->Apply(ModelSizes);
BENCHMARK(BM_WriteLinesPlainUtf8)->Apply(ModelSizes);
BENCHMARK(BM_ClearCache)->Apply(ModelSizes);
BENCHMARK(BM_LookupById)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_ClearFlows)->Arg(10000)->Arg(62500)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TempCopies)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
