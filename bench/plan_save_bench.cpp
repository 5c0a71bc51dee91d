// Saving plans of 1k, 10k and 100k process instances into an encrypted
// database: the save after one instance changed, and the first save of the
// whole plan next to a bare prepared-statement insert loop over the same
// rows on the same connection, in the same run.
//
// BM_SaveOneChanged: one instance moves, the plan is saved (its own row and
// the child-row savers: from what the plan remembers of its stored rows,
// only the instance the plan noted as changed is compared and its row
// rewritten; the others are not visited, so the time stays flat).
// BM_FirstSave: the plan's rows are deleted (not timed), then the plan is
// saved; the counter save_over_bare is its time over the bare loop's, both
// measured in each iteration.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/number_text.h"
#include "foundation/service_slot.h"
#include "model/cache/object_cache.h"
#include "model/core/folder.h"
#include "model/core/register_core_classes.h"
#include "model/flows/flow.h"
#include "model/flows/register_flow_classes.h"
#include "model/params/register_params_classes.h"
#include "model/plans/plan.h"
#include "model/plans/register_plan_classes.h"
#include "model/processes/process.h"
#include "model/processes/register_process_classes.h"
#include "platform/sql/sql.h"
#include "storage/connection.h"
#include "storage/sqlite_store.h"
#include "plan_model_setup.h"

namespace kuvo {
namespace {

struct TModel {
  TObjectCache cache;
  std::unique_ptr<TScopedService<IObjectCache>> registered;
  TProcess* process = nullptr;
  std::unique_ptr<TSqLiteDatabaseInfo> store;

  TModel() {
    bench::RegisterPlanLayers();
    registered = std::make_unique<TScopedService<IObjectCache>>(ObjectCacheSlot(), &cache);
    bench::InsertFolders(cache, {{400000, "Flows"}, {300000, "Processes"}, {200000, "Plans"}});
    auto flow = std::make_unique<TFlow>();
    flow->SetId(1);
    flow->SetTypeId(400000);
    flow->SetName("Part");
    TFlow* part = flow.get();
    cache.InsertObject(std::move(flow));
    auto p = std::make_unique<TProcess>();
    p->SetId(1);
    p->SetTypeId(300000);
    p->SetName("Assembly");
    p->GetIOs().GetList(false).Add(new TInOutput(part, 1.0, 9));
    process = p.get();
    cache.InsertObject(std::move(p));
    store = std::make_unique<TSqLiteDatabaseInfo>(kTempStoreUrl);
    store->CreateDatabase();
    store->Connect();
  }
  ~TModel() {
    store->Disconnect();
    store->DeleteDatabase();
  }
};

TModel& Model() {
  static TModel model;
  return model;
}

// A plan of n instances of the one process, laid out on a grid; plan id n.
TPlan2& PlanOf(int n) {
  static std::map<int, std::unique_ptr<TPlan2>> plans;
  std::unique_ptr<TPlan2>& plan = plans[n];
  if (plan == nullptr) {
    plan = std::make_unique<TPlan2>();
    plan->SetId(n);
    plan->SetTypeId(200000);
    plan->SetName("Plan " + std::to_string(n));
    for (int i = 0; i < n; ++i) {
      TBasicProcessInstance* instance = plan->NewProcessInstance(Model().process);
      instance->SetBox(i % 100 * 200, i / 100 * 80, i % 100 * 200 + 150, i / 100 * 80 + 42);
    }
  }
  return *plan;
}

// Deletes the plan's instance rows behind the plan's back, so the plan
// forgets what it stored.
void DeleteRows(TPlan2& plan) {
  Model().store->GetConnection().ExecuteSQL("DELETE FROM xProzInst WHERE xPl_ID = " + IntToText(plan.GetId()));
  plan.ForgetStoredRows();
}

// The rows the instances write, inserted through one prepared statement.
void BareInsert(TPlan2& plan) {
  sql::Database& db = Model().store->GetConnection().Engine();
  db.Execute("BEGIN");
  sql::Statement insert = db.Prepare(
      "INSERT INTO xProzInst (xPl_ID, xInstanz_ID, xName, xP_ID, xColor, xScale, xLeft, xTop, xWidth, xHeight, "
      "xFixed, xIsPlan, xAlloc, xOrtRepr, xZeitRepr, xTechRepr, xCategory1, xCategory2, xCategory3, xCategory4, "
      "xExtAlloc, xGrafik, xDGruppen) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,"
      "?20,?21,?22,?23)");
  for (int i = 0; i < plan.GetProcessInstanceCount(); ++i) {
    const TBasicProcessInstance& instance = *plan.GetProcessInstance(i);
    insert.BindInt64(1, plan.GetId());
    insert.BindInt64(2, instance.GetInstanceId());
    insert.BindText(3, instance.GetInstanceName());
    insert.BindInt64(4, 1);
    insert.BindText(5, IntToText(instance.GetColor()));
    insert.BindDouble(6, instance.GetScale());
    insert.BindInt64(7, instance.GetLeft());
    insert.BindInt64(8, instance.GetTop());
    insert.BindInt64(9, instance.GetRight() - instance.GetLeft());
    insert.BindInt64(10, instance.GetBottom() - instance.GetTop());
    for (int k = 11; k <= 16; ++k) insert.BindInt64(k, 0);
    for (int k = 17; k <= 20; ++k) insert.BindText(k, instance.GetCategories().GetGroup(k - 16));
    insert.BindInt64(21, 0);
    insert.BindText(22, "");
    insert.BindText(23, "");
    insert.Step();
    insert.Reset();
  }
  db.Execute("COMMIT");
}

void BM_SaveOneChanged(benchmark::State& state) {
  TPlan2& plan = PlanOf(static_cast<int>(state.range(0)));
  TSqLiteDatabaseInfo& store = *Model().store;
  DeleteRows(plan);
  plan.SaveToDB(store);
  int step = 0;
  for (auto _ : state) {
    TBasicProcessInstance* instance = plan.GetProcessInstance(plan.GetProcessInstanceCount() / 2);
    ++step;
    instance->SetBox(step, 10, step + 150, 52);
    plan.SaveToDB(store);
  }
}

void BM_FirstSave(benchmark::State& state) {
  TPlan2& plan = PlanOf(static_cast<int>(state.range(0)));
  TSqLiteDatabaseInfo& store = *Model().store;
  double save = 0.0;
  double bare = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    DeleteRows(plan);
    auto start = std::chrono::steady_clock::now();
    BareInsert(plan);
    bare += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    DeleteRows(plan);
    state.ResumeTiming();
    start = std::chrono::steady_clock::now();
    plan.SaveToDB(store);
    save += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["save_over_bare"] = bare > 0 ? save / bare : 0.0;
}

BENCHMARK(BM_SaveOneChanged)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSave)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kuvo
