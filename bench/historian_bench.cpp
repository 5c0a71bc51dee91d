// Rebuilding one citation from a history of 1k, 10k and 100k rows (an
// insert followed by one update per transaction) in an encrypted database,
// asked for the state before its last change, so that the scanner walks
// every row and the copy is read from the last one; against reading the
// same rows through the store alone (the object's rows by GUID, the action
// and transaction of each).
//
// The same for a unit group, a kind with rows in another table: its own
// history as above, and as many unit conversions, conversion i added in
// transaction i (a row in the table and an insert row in its history). The
// copy before the last change reads every own history row, the conversions'
// history rows after that transaction and every conversion row; the store
// alone reads the own history rows and the conversion rows.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "foundation/guid.h"
#include "groupware/historian.h"
#include "groupware/model_historians.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/sqlite_store.h"

namespace kuvo {
namespace {

const TGUID kGuid{0xE0000001u, 0x1, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};
const TGUID kUnitGuid{0xE0000002u, 0x1, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 2}};

// One temporary store per history length, deleted at exit.
class Fixture {
 public:
  static TSqLiteDatabaseInfo& Store(int32_t rows) {
    static std::map<int32_t, std::unique_ptr<Fixture>> fixtures;
    std::unique_ptr<Fixture>& fixture = fixtures[rows];
    if (fixture == nullptr) fixture.reset(new Fixture(rows));
    return *fixture->store_;
  }
  ~Fixture() {
    store_->Disconnect();
    store_->DeleteDatabase();
  }

 private:
  explicit Fixture(int32_t rows) : store_(std::make_unique<TSqLiteDatabaseInfo>(kTempStoreUrl)) {
    store_->CreateDatabase();
    store_->Connect();
    store_->CreateHistoryTriggers();
    const std::string count = std::to_string(rows);
    store_->GetConnection().ExecScript(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + count +
        ") INSERT INTO xLiteratur_history (xID, xGUID, xName, xTyp, xFlags, xObjectClass, xCitation, "
        "history_transaction, history_action) SELECT 7, '" +
        GuidToStr(kGuid) +
        "', 'citation ' || i, 1300000, 0, 13, 'source ' || i, i, CASE WHEN i = 1 THEN 'I' ELSE 'U' END FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + count +
        ") INSERT INTO xStandardEinheiten_history (xID, xGUID, xName, xBezeichnung, xTyp, xFlags, xObjectClass, "
        "history_transaction, history_action) SELECT 8, '" +
        GuidToStr(kUnitGuid) +
        "', 'units ' || i, 'kg', 600000, 0, 6, i, CASE WHEN i = 1 THEN 'I' ELSE 'U' END FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + count +
        ") INSERT INTO xEinheiten (xStandardEinheit_ID, xBezeichnung, xUmrechnungsFaktor) "
        "SELECT 8, 'u' || i, i FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + count +
        ") INSERT INTO xEinheiten_history (xStandardEinheit_ID, xBezeichnung, xUmrechnungsFaktor, "
        "history_transaction, history_action) SELECT 8, 'u' || i, i, i, 'I' FROM n;");
  }

  std::unique_ptr<TSqLiteDatabaseInfo> store_;
};

void BM_RebuildCitationFromHistory(benchmark::State& state) {
  const auto rows = static_cast<int32_t>(state.range(0));
  TSqLiteDatabaseInfo& store = Fixture::Store(rows);
  TCitationHistorian historian(nullptr, nullptr, nullptr, &store);
  TCitation live;
  live.SetId(7);
  live.SetGuid(kGuid);
  for (auto _ : state) {
    std::unique_ptr<TKuvoObject> copy = historian.CreateInStateAfterTransactionNr(live, rows - 1, false);
    benchmark::DoNotOptimize(copy.get());
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_RebuildCitationFromHistory)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadHistoryRowsThroughStore(benchmark::State& state) {
  const auto rows = static_cast<int32_t>(state.range(0));
  TSqLiteDatabaseInfo& store = Fixture::Store(rows);
  for (auto _ : state) {
    IDataSetPtr history =
        store.OpenHistoryTable(TKuvoDBTables::zdbtCitation, CreateGuidEqualsConstraint(fid::xLiteratur_xGUID, kGuid));
    history->Open();
    int64_t sum = 0;
    for (history->First(); !history->Eof(); history->Next())
      sum += history->GetAsInteger(fid::history_transaction) + history->GetAsString(fid::history_action).size();
    history->Close();
    store.ReleaseDataSet(history);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ReadHistoryRowsThroughStore)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RebuildUnitGroupFromHistory(benchmark::State& state) {
  const auto rows = static_cast<int32_t>(state.range(0));
  TSqLiteDatabaseInfo& store = Fixture::Store(rows);
  TUnitHistorian historian(nullptr, nullptr, nullptr, &store);
  TUnit live;
  live.SetId(8);
  live.SetGuid(kUnitGuid);
  for (auto _ : state) {
    std::unique_ptr<TKuvoObject> copy = historian.CreateInStateAfterTransactionNr(live, rows - 1, false);
    benchmark::DoNotOptimize(copy.get());
    if (dynamic_cast<TUnit&>(*copy).GetSymbolCount() != rows - 1) state.SkipWithError("wrong conversions");
  }
  state.SetItemsProcessed(state.iterations() * rows * 2);
}
BENCHMARK(BM_RebuildUnitGroupFromHistory)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadUnitGroupRowsThroughStore(benchmark::State& state) {
  const auto rows = static_cast<int32_t>(state.range(0));
  TSqLiteDatabaseInfo& store = Fixture::Store(rows);
  for (auto _ : state) {
    int64_t sum = 0;
    IDataSetPtr history =
        store.OpenHistoryTable(TKuvoDBTables::zdbtUnit,
                               CreateGuidEqualsConstraint(fid::xStandardEinheiten_xGUID, kUnitGuid));
    history->Open();
    for (history->First(); !history->Eof(); history->Next())
      sum += history->GetAsInteger(fid::history_transaction) + history->GetAsString(fid::history_action).size();
    history->Close();
    store.ReleaseDataSet(history);
    IDataSetPtr conversions = store.OpenTable(TKuvoDBTables::zdbtUnitConversion,
                                              CreateEqualsConstraint(fid::xEinheiten_xStandardEinheit_ID, Variant(8)));
    conversions->Open();
    for (conversions->First(); !conversions->Eof(); conversions->Next())
      sum += conversions->GetAsString(fid::xEinheiten_xBezeichnung).size() +
             static_cast<int64_t>(conversions->GetAsFloat(fid::xEinheiten_xUmrechnungsFaktor));
    conversions->Close();
    store.ReleaseDataSet(conversions);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * rows * 2);
}
BENCHMARK(BM_ReadUnitGroupRowsThroughStore)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kuvo

BENCHMARK_MAIN();
