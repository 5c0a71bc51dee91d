// The full schema upgrade of an old database (version 4131) with about 100k
// rows across the object tables: folders, flows, processes with inputs and
// outputs, plans, parameters with formulas that name object types, scenario
// settings with paths, users with passwords, documentation rows. Each
// iteration upgrades a fresh copy of the fixture through every step.
//
// With the switch -debuglog the step marks of the upgrade (cumulative
// durations per step) go to standard error; the step whose mark follows the
// largest gap is the slowest.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "foundation/command_line.h"
#include "foundation/debug_log.h"
#include "model/upgrade/schema_upgrade.h"
#include "model/upgrade/old_database.h"
#include "storage/connection.h"
#include "storage/sqlite_store.h"

namespace kuvo {
namespace {

// Rows per kind; the total is about 100k.
constexpr int kRows = 10000;

std::string FixtureScript() {
  std::string s;
  auto add = [&](const std::string& line) { s += line + "\r\n"; };
  add("INSERT INTO xKuvoRpst (xID, xVorfahr, xName, xGUID) VALUES (3000, 0, 'P', '{61D01AF3-23CC-49CC-849F-63A9801953FF}')");
  add("INSERT INTO xKuvoRpst (xID, xVorfahr, xName, xGUID) VALUES (4000, 0, 'F', '{233A9428-49AD-45E5-83C2-F38A9B38D72A}')");
  const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                        std::to_string(kRows) + ") ";
  add(n + "INSERT INTO xKuvoRpst (xID, xVorfahr, xName, xGUID) SELECT 3000 + (i % 900) + 1, 3000, 'f' || i, "
          "'{F' || substr('0000000' || i, -7) || '-0000-0000-0000-000000000000}' FROM n WHERE i <= 900");
  add(n + "INSERT INTO xFluesse (xID, xTyp, xName, xGUID, xDatum_Zeit) SELECT i, 4000, 'flow' || i, "
          "'{A' || substr('0000000' || i, -7) || '-0000-0000-0000-000000000000}', '2010-01-01 10:00:00' FROM n");
  add(n + "INSERT INTO xProzesse (xID, xTyp, xName, xGUID, xDatum_Zeit) SELECT i, 3001 + (i % 900), 'p' || i, "
          "'{B' || substr('0000000' || i, -7) || '-0000-0000-0000-000000000000}', '2010-01-01 10:00:00' FROM n");
  add(n + "INSERT INTO xInputs (xP_ID, xF_ID, xMenge) SELECT i, i, 1 FROM n");
  add(n + "INSERT INTO xOutputs (xP_ID, xF_ID, xMenge) SELECT i, i, 1 FROM n");
  add(n + "INSERT INTO xParam (xP_ID, xName, xGleichung) SELECT i, 'a', '#4.4000.flow' || i || '*2' FROM n");
  add(n + "INSERT INTO xParam (xP_ID, xName, xGleichung) SELECT i, 'b', 'a+1' FROM n");
  add(n + "INSERT INTO xScSettings (xInternalPath, xScenario_ID, xName) SELECT '{G},3012,x' || i, 1, 's' || i FROM n");
  add(n + "INSERT INTO xDoku (xID, xTyp, xDateiname) SELECT i, 4000, 'd' || i || '.pdf' FROM n");
  add(n + "INSERT INTO xBenutzer (xID, xTyp, xName, xPasswort, xGUID) SELECT i, 7000, 'u' || i, 'pw' || i, "
          "'{C' || substr('0000000' || i, -7) || '-0000-0000-0000-000000000000}' FROM n WHERE i <= 1000");
  add(n + "INSERT INTO xPlaene (xID, xTyp, xName, xVisibleQnt, xGUID) SELECT i, 2000, 'pl' || i, 7, "
          "'{D' || substr('0000000' || i, -7) || '-0000-0000-0000-000000000000}' FROM n WHERE i <= 2000");
  return s;
}

class UpgradeFixture {
 public:
  UpgradeFixture() {
    folder_ = std::filesystem::temp_directory_path() / ("kuvo_upgrade_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    template_ = (folder_ / "template.KuvoDB").string();
    test::MakeOldDatabase(template_, FixtureScript());
  }
  ~UpgradeFixture() { std::filesystem::remove_all(folder_); }
  std::string FreshCopy() {
    const std::string copy = (folder_ / "copy.KuvoDB").string();
    std::filesystem::copy_file(template_, copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
  }

 private:
  std::filesystem::path folder_;
  std::string template_;
};

void BM_FullUpgradeOf100kRows(benchmark::State& state) {
  RegisterSchemaUpgrade();
  UpgradeFixture fixture;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = fixture.FreshCopy();
    {
      TSqLiteDatabaseInfo store(test::OldDatabaseUrl(path));
      store.Connect();
      state.ResumeTiming();
      store.UpdateStructure();
      state.PauseTiming();
      if (store.GetVersion() != kCurrentDatabaseVersion) state.SkipWithError("upgrade did not finish");
      store.Disconnect();
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FullUpgradeOf100kRows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kuvo

int main(int argc, char** argv) {
  kuvo::SetCommandLine(argc, argv);
  kuvo::ReloadDebugLogSettings();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
