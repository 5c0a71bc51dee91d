// The model-file export to a ZRMX container against its floor: the object
// cache writing the same model stream alone plus deflating the same bytes
// with libzip directly (one entry, the container's level and encryption). Models of
// 10k, 100k and 1M stream lines: the bicycle model whose power plant makes
// as many extra flows as it takes (each flow brings its own lines and an
// exchange line). Both sides run in the same process on the same model;
// lines per second staying level across the sizes shows a linear export.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/model_cache_access.h"
#include "engine/model_session.h"
#include "exchange/zrm_export.h"
#include "foundation/byte_stream.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/messages.h"
#include "foundation/model_file_password.h"
#include "foundation/number_text.h"
#include "foundation/zip_container.h"
#include "model/cache/obj_cache.h"
#include "model/core/application_controller.h"
#include "model/core/kuvo_object_list.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/flows/flow.h"
#include "model/processes/exchange.h"
#include "model/processes/exchange_list.h"
#include "model/processes/process.h"
#include "platform/zip/zip.h"

namespace kuvo {
namespace {

constexpr int32_t kFlowCode = Ord(TObjectType::Flow) * kTypeIdFactor;
constexpr int32_t kProcessCode = Ord(TObjectType::Process) * kTypeIdFactor;

std::string TempFolder() {
  static const std::string folder = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kuvo-zrm-export-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
  }();
  return folder;
}

int64_t CountLines(const std::string& file) {
  TKuvoFileStreamOptions options;
  options.Password = SkipPasswordCheckMarker;
  auto stream = TKuvoFileStream::Create(file, fmOpenRead, options);
  int64_t lines = 0;
  std::string line;
  while (!stream->Eof()) {
    stream->ReadLn(line);
    ++lines;
  }
  return lines;
}

// The bicycle model in the process-wide cache, grown to about `lines`
// stream lines, and its prepared export.
class TModelOfSize {
 public:
  explicit TModelOfSize(int64_t lines) {
    SetSilentMode(true);
    RegisterEngineModelRoad();
    TKuvoController::Instance().Initialize(nullptr);
    auto stream = TKuvoFileStream::Create(std::string(KUVO_SOURCE_DIR) + "/tests/data/engine/bicycle.zrm",
                                          fmOpenRead, {});
    root_ = LoadModelIntoObjCache(*stream);
    stream.reset();
    IObjectCache& cache = *GetObjectCache();
    template_ = dynamic_cast<TFlow*>(cache.GetObjectById(4, kFlowCode));
    plant_ = dynamic_cast<TProcess*>(cache.GetObjectById(1, kProcessCode));
    if (template_ == nullptr || plant_ == nullptr) throw std::runtime_error("bicycle.zrm changed");
    const int64_t base = Lines();
    AddFlows(100);
    const double per_flow = static_cast<double>(Lines() - base) / 100.0;
    AddFlows(std::max<int64_t>(0, static_cast<int64_t>(static_cast<double>(lines - base) / per_flow) - 100));
    export_ = std::make_unique<TZRMExport>();
    export_->Prepare(*root_);
    export_->SetTargetFileName(TempFolder() + "/model.zrmx");
    stream_lines = Lines();
  }

  TZRMExport& Export() { return *export_; }
  int64_t stream_lines = 0;

 private:
  void AddFlows(int64_t count) {
    IObjectCache& cache = *GetObjectCache();
    for (int64_t i = 0; i < count; ++i) {
      std::unique_ptr<TKuvoObject> copy = template_->CreateDuplicate();
      copy->SetId(cache.NextObjectId(kFlowCode));
      copy->SetName("Emission " + IntToText(copy->GetId()));
      auto* flow = dynamic_cast<TFlow*>(copy.get());
      cache.InsertObject(std::move(copy));
      plant_->GetOutputs().Add(new TInOutput(flow, 0.001));
    }
  }

  int64_t Lines() {
    TZRMExport counter;
    counter.Prepare(*root_);
    const std::string file = TempFolder() + "/count.zrm";
    counter.WriteModelFile(file);
    return CountLines(file);
  }

  TKuvoObject* root_ = nullptr;
  TFlow* template_ = nullptr;
  TProcess* plant_ = nullptr;
  std::unique_ptr<TZRMExport> export_;
};

TModelOfSize& Model(int64_t lines) {
  static std::map<int64_t, std::unique_ptr<TModelOfSize>> models;
  static int64_t current = -1;
  // One model lives in the cache at a time: a new size rebuilds it.
  if (current != lines) {
    models.clear();
    models[lines] = std::make_unique<TModelOfSize>(lines);
    current = lines;
  }
  return *models[lines];
}

void BM_ExportToZRMX(benchmark::State& state) {
  TModelOfSize& model = Model(state.range(0));
  for (auto _ : state) {
    if (!model.Export().Export()) state.SkipWithError("export failed");
  }
  state.counters["stream_lines"] = static_cast<double>(model.stream_lines);
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(model.stream_lines), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_StreamAndLibzipDeflate(benchmark::State& state) {
  TModelOfSize& model = Model(state.range(0));
  const std::string stream_file = TempFolder() + "/alone.zrm";
  const std::string zip_file = TempFolder() + "/alone.zip";
  for (auto _ : state) {
    {
      // The stream as the object cache writes it, without the export's options.
      TKuvoFileStreamOptions stream_options;
      stream_options.Password = GetModelFilePassword();
      stream_options.Compressed = true;
      auto stream = TKuvoFileStream::Create(stream_file, fmCreate, stream_options);
      TKuvoObjectList objects;
      objects.Add(model.Export().Model());
      const std::array<int32_t, 2> types = {900000, 1000000};
      dynamic_cast<TObjCache&>(*GetObjectCache())
          .WriteObjectsToStream(*stream, objects, types, nullptr, model.Export().Model());
      stream->Close();
    }
    TMemoryStream bytes;
    bytes.LoadFromFile(stream_file);
    std::filesystem::remove(zip_file);
    auto archive = zip::Archive::Open(zip_file, true);
    zip::AddOptions options;
    options.compression_level = 6;
    options.encryption = zip::Encryption::TraditionalPkware;
    options.password = GetContainerPassword();
    archive->AddBytes("ZRM/model.zrm", bytes.Bytes(), options);
    archive->Commit();
  }
  state.counters["stream_lines"] = static_cast<double>(model.stream_lines);
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(model.stream_lines), benchmark::Counter::kIsIterationInvariantRate);
}

// The same sizes for both, one after the other, so that each model is built once.
BENCHMARK(BM_ExportToZRMX)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamAndLibzipDeflate)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportToZRMX)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamAndLibzipDeflate)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportToZRMX)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamAndLibzipDeflate)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kuvo
