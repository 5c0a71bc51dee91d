// Filling the process-wide cache from a database against the bare row reads
// of the same tables, in the same run. The database (a real encrypted store
// in a temporary file) holds about N rows across the object tables: per
// process one process row, three inputs, three outputs and a parameter, per
// five processes a flow with a conversion into a second quantity; N = 10k
// and 100k (1M rows only when KUVO_BENCH_1M is set: building it takes
// minutes).
//
//   BM_ReadRows   every row of the tables the fill reads, each column the
//                 loaders take read once (GetAsInteger/Float/String), nothing
//                 made of them;
//   BM_Fill       Fill (unthreaded) of an empty TObjCache from the store;
//                 the counter "x bare read" is its time over BM_ReadRows's
//                 for the same N (target at most 2), "per row" must stay
//                 flat from 10k to 100k (linear).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/service_slot.h"
#include "model/cache/obj_cache.h"
#include "model/core/folder.h"
#include "model/core/register_core_classes.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/register_flow_classes.h"
#include "model/flows/unit_group.h"
#include "model/params/register_params_classes.h"
#include "model/processes/exchange.h"
#include "model/processes/process.h"
#include "model/processes/register_process_classes.h"
#include "storage/database_info.h"
#include "storage/data_field.h"
#include "storage/dataset_structure.h"
#include "storage/sqlite_store.h"

namespace {

using namespace kuvo;

constexpr int32_t kRowsPerProcess = 8;  // process, 3 inputs, 3 outputs, a parameter
constexpr int32_t kProcessesPerFlow = 5;

struct TBenchDatabase {
  std::unique_ptr<TSqLiteDatabaseInfo> store;
  int64_t rows = 0;
};

void RegisterClasses() {
  static const bool done = [] {
    RegisterCoreClasses();
    RegisterParamsClasses();
    RegisterFlowClasses();
    RegisterProcessClasses();
    return true;
  }();
  (void)done;
}

std::unique_ptr<TKuvoType> Folder(int32_t id, const std::string& name) {
  auto folder = std::make_unique<TKuvoType>();
  folder->SetId(id);
  folder->SetName(name);
  folder->SetGuid(NewGuid());
  return folder;
}

// A new object of the class with its identity.
template <class T>
std::unique_ptr<T> NewObject(int32_t id, int32_t type_id, const std::string& name) {
  auto object = std::make_unique<T>();
  object->SetId(id);
  object->SetTypeId(type_id);
  object->SetName(name);
  object->NewGuid();
  return object;
}

// Builds the model in a cache and saves every folder and object into a new
// store, in one transaction.
TBenchDatabase BuildDatabase(int64_t rows) {
  RegisterClasses();
  TBenchDatabase result;
  result.store = std::make_unique<TSqLiteDatabaseInfo>(kTempStoreUrl);
  result.store->CreateDatabase();
  result.store->Connect();
  TObjCache cache;
  const TScopedService<IObjectCache> registered(ObjectCacheSlot(), &cache);
  cache.AttachDatabase(result.store.get());
  for (auto [id, name] : std::map<int32_t, std::string>{{300000, "Processes"}, {400000, "Flows"},
                                                      {500000, "Quantities"}, {600000, "Units"}})
    cache.InsertType(Folder(id, name));
  auto unit = NewObject<TUnit>(1, 600000, "Mass");
  unit->SetReferenceSymbol("kg");
  TUnit* mass_unit = unit.get();
  cache.InsertObject(std::move(unit));
  std::vector<TQuantity*> quantities;
  for (int32_t id : {1, 2}) {
    auto quantity = NewObject<TQuantity>(id, 500000, id == 1 ? "Mass" : "Impact");
    quantity->SetReferenceUnit(mass_unit);
    quantities.push_back(quantity.get());
    cache.InsertObject(std::move(quantity));
  }
  const int32_t processes = static_cast<int32_t>(rows / kRowsPerProcess);
  const int32_t flow_count = std::max(6, processes / kProcessesPerFlow);
  std::vector<TFlow*> flows;
  for (int32_t id = 1; id <= flow_count; ++id) {
    auto flow = NewObject<TFlow>(id, 400000, "Flow " + std::to_string(id));
    flow->SetReferenceQuantity(quantities[0]);
    quantities[0]->AddReferenceFlow(flow.get());
    auto conversion = std::make_unique<TFlowQuantityConversion>(flow.get(), quantities[1], 0.5 + id % 7);
    quantities[1]->AddConversion(conversion.get());
    flow->AddConversion(std::move(conversion));
    flows.push_back(flow.get());
    cache.InsertObject(std::move(flow));
  }
  for (int32_t id = 1; id <= processes; ++id) {
    auto process = NewObject<TProcess>(id, 300000, "Process " + std::to_string(id));
    process->SetParameterValue("p", id % 10 + 1);
    for (int32_t k = 0; k < 3; ++k) {
      process->GetInputs().Add(new TInOutput(flows[static_cast<size_t>((id + k) % flow_count)], 1.0 + k));
      process->GetOutputs().Add(new TInOutput(flows[static_cast<size_t>((id + k + 3) % flow_count)], 2.0 + k));
    }
    cache.InsertObject(std::move(process));
  }
  TDatabaseInfoBase& store = *cache.GetDatabaseInfo();
  TStoreTransaction transaction(store, "Bench model");
  TTypeList& folders = *cache.GetFolderList();
  for (int32_t i = 0; i < folders.Count(); ++i) cache.SaveType(folders[i]);
  const TIteratorInit init = cache.IteratorInit();
  for (const TKuvoObjectList* list : init.FLists)
    if (list != nullptr)
      for (int i = 0; i < list->Count(); ++i)
        if (auto* owned = dynamic_cast<TOwnedKuvoObject*>(list->GetItem(i))) owned->SaveToDB(store);
  transaction.Commit();
  result.rows = 3 + 2LL * flow_count + static_cast<int64_t>(processes) * kRowsPerProcess;
  return result;
}

TBenchDatabase& DatabaseFor(int64_t rows) {
  static std::map<int64_t, TBenchDatabase> databases;
  auto found = databases.find(rows);
  if (found == databases.end()) found = databases.emplace(rows, BuildDatabase(rows)).first;
  return found->second;
}

// Every row of the tables, every column the loaders read.
int64_t ReadAllRows(TDatabaseInfoBase& store) {
  int64_t values = 0;
  const std::vector<TKuvoDBTables> tables = {
      TKuvoDBTables::zdbtUnit,    TKuvoDBTables::zdbtUnitConversion, TKuvoDBTables::zdbtQuantity,
      TKuvoDBTables::zdbtFlow,    TKuvoDBTables::zdbtFQConversion,   TKuvoDBTables::zdbtProcess,
      TKuvoDBTables::zdbtProcessParameters, TKuvoDBTables::zdbtInputs, TKuvoDBTables::zdbtOutputs};
  for (TKuvoDBTables table : tables) {
    IDataSetPtr rows = store.OpenTable(table, nullptr);
    if (rows == nullptr) continue;
    std::vector<int32_t> fields;
    auto columns = store.GetStructure()->GetFieldList(store.GetTableName(table)).GetEnumerator();
    while (columns->MoveNext()) fields.push_back(columns->GetCurrent()->GetFieldId());
    rows->Open();
    for (rows->First(); !rows->Eof(); rows->Next())
      for (int32_t field : fields) values += static_cast<int64_t>(rows->GetAsString(field).size());
    rows->Close();
    store.ReleaseDataSet(rows);
  }
  return values;
}

double SecondsOf(const std::function<void()>& action) {
  const auto start = std::chrono::steady_clock::now();
  action();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void SetRowCounters(benchmark::State& state, int64_t rows) {
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["per row"] = benchmark::Counter(
      static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

bool Skipped(benchmark::State& state) {
  if (state.range(0) < 1000000 || std::getenv("KUVO_BENCH_1M") != nullptr) return false;
  state.SkipWithError("1M rows only with KUVO_BENCH_1M set");
  return true;
}

void BM_ReadRows(benchmark::State& state) {
  if (Skipped(state)) return;
  TBenchDatabase& database = DatabaseFor(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ReadAllRows(*database.store));
  SetRowCounters(state, database.rows);
}

void BM_Fill(benchmark::State& state) {
  if (Skipped(state)) return;
  TBenchDatabase& database = DatabaseFor(state.range(0));
  double fill = 0;
  double bare = 0;
  for (auto _ : state) {
    // Attaching (which opens the encrypted file) and freeing the objects
    // afterwards are not part of the fill.
    state.PauseTiming();
    auto cache = std::make_unique<TObjCache>();
    {
      const TScopedService<IObjectCache> registered(ObjectCacheSlot(), cache.get());
      cache->AttachDatabase(database.store.get());
      state.ResumeTiming();
      fill += SecondsOf([&] { cache->Fill(nullptr, false); });
      state.PauseTiming();
      benchmark::DoNotOptimize(cache->GetObjectCount(300000));
      cache.reset();
    }
    bare += SecondsOf([&] { benchmark::DoNotOptimize(ReadAllRows(*database.store)); });
    state.ResumeTiming();
  }
  state.counters["x bare read"] = bare > 0 ? fill / bare : 0;
  SetRowCounters(state, database.rows);
}

BENCHMARK(BM_ReadRows)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fill)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
