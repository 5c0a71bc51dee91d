// Module chains on the calculation road: a product model of N parts (1k and
// 10k), each with one steel material made through a chain of three links
// (Mining -> Rolling -> Transport); the transport link's local name differs
// per part, so every chain builds a plan of its own.
//
//   BM_BuildChainPlans        AttachTempCopies with nothing kept: every chain
//                             builds, lays out, calculates and keeps its plan
//                             through the plan control without a window
//                             (detached and the temporary objects cleared
//                             untimed); "per chain" must stay flat from 1k to
//                             10k;
//   BM_NextBatch              AttachTempCopies of the next batch: every chain
//                             takes its plan back from the shelf and
//                             calculates it again (detached untimed); the
//                             counter "vs_build" divides it by the build
//                             above, measured in the same run;
//   BM_RecalculateAfterChange one scenario change (the rolling link's "loss"
//                             of one part, written through the link as a
//                             scenario writes it) on attached chains,
//                             followed by the product model's
//                             RecalculateParameters and the calculation of
//                             the plan it touched; the
//                             counter "vs_plan_calc" divides it by that
//                             plan's calculation alone (every box outdated)
//                             in the same run.
//   BM_RenewAfterChange       the same change followed by the whole renewal a
//                             scenario apply runs on the model
//                             (RecalculateParameters, ClearPartCaches,
//                             InvalidateChangedResults, the kept-plans walk
//                             and the temporary-object cache's Recalculate,
//                             in calculation mode) and the calculation of the
//                             touched plan; "vs_plan_calc" as above, and
//                             each step's share in microseconds per run;
//                             "batched_vs_plan_calc" is the same
//                             comparison with the clock read once per batch
//                             of 256 renewals or calculations (the per-step
//                             laps cost about as much as a narrowed step);
//                             "full_walk" 1 makes the kept-plans check and
//                             release walk the model and every plan instead
//                             of following the users of the kept plans, and
//                             "sub_plan" 1 adds one plan that uses another
//                             elsewhere in the process (which makes the walk
//                             visit every plan's instances).
//
// All figures are processor time of this process (std::clock): on a shared
// machine the wall clock also counts the waits for a processor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "model/cache/temp_obj_cache.h"
#include "model/params/object_parameter.h"
#include "model/plans/plan.h"
#include "model/plans/process_instance.h"
#include "model/product/product_model.h"
#include "product_model_setup.h"

namespace {

using namespace kuvo;

// Processor seconds of this process (the benchmark runs one thread).
double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Flows Steel (1) and Aluminium (3); Mining (30) makes aluminium, Rolling
// (31, parameter "loss") rolls it into steel, Transport (11) carries steel.
class TBenchCache : public bench::TProductBenchCache {
 public:
  TBenchCache() {
    steel = AddFlow(1, "Steel");
    aluminium = AddFlow(3, "Aluminium");
    mining = AddProcess(30, "Mining", {{aluminium, 2.0}});
    rolling = AddProcess(31, "Rolling", {{steel, 1.0}}, {{aluminium, 1.0}});
    auto loss = std::make_unique<TObjectParameter>("loss");
    loss->SetValue(0.1);
    loss->SetEvaluationState(kParamStateUpToDate);
    rolling->AddParameter(std::move(loss));
    transport = AddProcess(11, "Transport", {{steel, 1.0}}, {{steel, 1.0}});
  }

  TFlow* steel = nullptr;
  TFlow* aluminium = nullptr;
  TProcess* mining = nullptr;
  TProcess* rolling = nullptr;
  TProcess* transport = nullptr;
};

TBenchCache& Cache() {
  static TBenchCache cache;
  return cache;
}

std::unique_ptr<TProductModel> MakeModel(int32_t chains) {
  TBenchCache& c = Cache();
  auto model = std::make_unique<TProductModel>();
  model->SetId(1);
  model->SetTypeId(1200000);
  model->SetName("Bench");
  TPMPart* root = model->GetPartTree().GetRootPart(0);
  root->SetName("Product");
  for (int32_t i = 0; i < chains; ++i) {
    auto* part = static_cast<TPMPart*>(root->AddChildByName("Part " + std::to_string(i)));
    TPMModuleChain& chain = part->NewMaterial(c.steel, 1.0 + i % 5)->GetModuleChain();
    chain.AddLink(std::make_unique<TPMModuleLink>(c.mining))->SetFlowDirect(kLinkOutput, c.aluminium);
    TPMModuleLink* roll = chain.AddLink(std::make_unique<TPMModuleLink>(c.rolling));
    roll->SetFlowDirect(kLinkInput, c.aluminium);
    roll->SetFlowDirect(kLinkOutput, c.steel);
    TPMModuleLink* carry = chain.AddLink(std::make_unique<TPMModuleLink>(c.transport));
    carry->SetFlowDirect(kLinkInput, c.steel);
    carry->SetFlowDirect(kLinkOutput, c.steel);
    carry->SetLocalName("Truck " + std::to_string(i));
  }
  return model;
}

TPMModuleChain& ChainOf(TProductModel& model, int32_t index) {
  auto* part = static_cast<TPMPart*>(model.GetPartTree().GetRootPart(0)->GetChild(index));
  return part->GetMaterial(0)->GetModuleChain();
}

void SetChainCounters(benchmark::State& state, int32_t chains, double seconds) {
  state.counters["per chain"] = seconds / (static_cast<double>(chains) * static_cast<double>(state.iterations()));
}

// Seconds of processor time per build of every chain's plan from scratch.
double BuildOnce(TProductModel& model) {
  GetTempObjCache().Clear();
  const double start = CpuSeconds();
  model.AttachTempCopies(false);
  return CpuSeconds() - start;
}

void BM_BuildChainPlans(benchmark::State& state) {
  const auto chains = static_cast<int32_t>(state.range(0));
  std::unique_ptr<TProductModel> model = MakeModel(chains);
  // One build before timing: a single timed run of the largest size would
  // otherwise measure the first touch of the memory the process grows by.
  BuildOnce(*model);
  model->DetachTempCopies(false);
  double seconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    GetTempObjCache().Clear();
    state.ResumeTiming();
    const double start = CpuSeconds();
    model->AttachTempCopies(false);
    seconds += CpuSeconds() - start;
    state.PauseTiming();
    if (ChainOf(*model, chains - 1).GetResolvedModule() == nullptr) state.SkipWithError("no plan built");
    model->DetachTempCopies(false);
    state.ResumeTiming();
  }
  GetTempObjCache().Clear();
  SetChainCounters(state, chains, seconds);
}
BENCHMARK(BM_BuildChainPlans)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_NextBatch(benchmark::State& state) {
  const auto chains = static_cast<int32_t>(state.range(0));
  std::unique_ptr<TProductModel> model = MakeModel(chains);
  const double build = BuildOnce(*model);
  model->DetachTempCopies(false);
  double seconds = 0.0;
  for (auto _ : state) {
    const double start = CpuSeconds();
    model->AttachTempCopies(false);
    seconds += CpuSeconds() - start;
    state.PauseTiming();
    if (ChainOf(*model, chains - 1).GetResolvedModule() == nullptr) state.SkipWithError("no plan built");
    model->DetachTempCopies(false);
    state.ResumeTiming();
  }
  GetTempObjCache().Clear();
  SetChainCounters(state, chains, seconds);
  state.counters["vs_build"] = seconds / static_cast<double>(state.iterations()) / build;
}
BENCHMARK(BM_NextBatch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// What a scenario does to the touched chain: the rolling link hands out
// its parameter and a new value is written (one of seven in turn).
void WriteLoss(TPMModuleLink& rolling, int64_t& step) {
  TObjectParameter* loss = rolling.GetParameter("loss");
  loss->SetValue(0.1 + 0.01 * static_cast<double>(++step % 7 + 1));
  loss->SetEvaluationState(1);
}

void BM_RecalculateAfterChange(benchmark::State& state) {
  const auto chains = static_cast<int32_t>(state.range(0));
  std::unique_ptr<TProductModel> model = MakeModel(chains);
  model->AttachTempCopies(false);
  TPMModuleChain& touched = ChainOf(*model, chains / 2);
  auto* plan = dynamic_cast<TPlan2*>(touched.GetResolvedModule());
  TPMModuleLink* rolling = touched.GetLink(1);
  if (plan == nullptr || rolling->GetParameter("loss") == nullptr) {
    state.SkipWithError("no plan built");
    return;
  }
  // The model has brought every chain up to date once (as the first
  // scenario of a session does).
  model->RecalculateParameters();
  double recalculation = 0.0;
  double calculation = 0.0;
  int64_t step = 0;
  for (auto _ : state) {
    WriteLoss(*rolling, step);
    const double start = CpuSeconds();
    model->RecalculateParameters();
    plan->Calculate();
    recalculation += CpuSeconds() - start;
    // The plain calculation of the same plan, every box outdated.
    plan->MarkInstancesOutdated();
    const double middle = CpuSeconds();
    plan->Calculate();
    calculation += CpuSeconds() - middle;
  }
  state.counters["vs_plan_calc"] = calculation > 0 ? recalculation / calculation : 0.0;
  state.counters["plan_calc_us"] = calculation / static_cast<double>(state.iterations()) * 1e6;
  model->DetachTempCopies(false);
  GetTempObjCache().Clear();
}
BENCHMARK(BM_RecalculateAfterChange)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RenewAfterChange(benchmark::State& state) {
  const auto chains = static_cast<int32_t>(state.range(0));
  std::unique_ptr<TProductModel> model = MakeModel(chains);
  TTempObjCache& temp = GetTempObjCache();
  temp.SetUsersIndexed(state.range(1) == 0);
  TPlan2 inner;
  TPlan2 outer;
  if (state.range(2) != 0)
    outer.AddProcessInstance(std::make_unique<TProcessInstance>(&outer))->SetReferencedObject(&inner);
  temp.SetActive(true);
  temp.SetKeepPlans(true);  // as during a scenario apply
  model->AttachTempCopies(false);
  TPMModuleChain& touched = ChainOf(*model, chains / 2);
  auto* plan = dynamic_cast<TPlan2*>(touched.GetResolvedModule());
  TPMModuleLink* rolling = touched.GetLink(1);
  if (plan == nullptr || rolling->GetParameter("loss") == nullptr) {
    state.SkipWithError("no plan built");
    temp.SetActive(false);
    temp.SetUsersIndexed(true);
    return;
  }
  // The first apply of a session renews the whole model once.
  model->RecalculateParameters();
  model->InvalidateResults(true);
  temp.Recalculate(model.get());
  enum { kParameters, kPartCaches, kInvalidate, kKeptWalk, kRecalculate, kPlan, kSteps };
  double steps[kSteps] = {};
  double calculation = 0.0;
  int64_t step = 0;
  // The renewal after the change, step by step; `lap` closes each step.
  const auto renew = [&](auto lap) {
    model->RecalculateParameters();
    lap(kParameters);
    model->ClearPartCaches();
    lap(kPartCaches);
    // What the apply calls when it wrote only into the model's own links.
    model->InvalidateChangedResults(true);
    lap(kInvalidate);
    if (!temp.IsFreeOfTempPlans(model.get())) temp.ReleaseKeptPlans();
    lap(kKeptWalk);
    temp.Recalculate(model.get());
    lap(kRecalculate);
    plan->Calculate();
    lap(kPlan);
  };
  for (auto _ : state) {
    WriteLoss(*rolling, step);
    double mark = CpuSeconds();
    renew([&](int index) {
      const double now = CpuSeconds();
      steps[index] += now - mark;
      mark = now;
    });
    plan->MarkInstancesOutdated();
    const double middle = CpuSeconds();
    plan->Calculate();
    calculation += CpuSeconds() - middle;
  }
  double renewal = 0.0;
  for (double seconds : steps) renewal += seconds;
  const auto per_run_us = [&](double seconds) { return seconds / static_cast<double>(state.iterations()) * 1e6; };
  state.counters["vs_plan_calc"] = calculation > 0 ? renewal / calculation : 0.0;
  // Each lap above reads the process clock, which costs about as much as a
  // step of the narrowed renewal. The batched figure reads it once per batch:
  // batches of whole renewals (the change, every step and the touched plan's
  // calculation) take turns with batches of the plain calculation.
  constexpr int kBatch = 256;
  constexpr int kRounds = 8;
  double batched_renewal = 0.0;
  double batched_calculation = 0.0;
  for (int round = 0; round < kRounds; ++round) {
    double start = CpuSeconds();
    for (int i = 0; i < kBatch; ++i) {
      WriteLoss(*rolling, step);
      renew([](int) {});
    }
    batched_renewal += CpuSeconds() - start;
    start = CpuSeconds();
    for (int i = 0; i < kBatch; ++i) {
      plan->MarkInstancesOutdated();
      plan->Calculate();
    }
    batched_calculation += CpuSeconds() - start;
  }
  state.counters["batched_vs_plan_calc"] = batched_calculation > 0 ? batched_renewal / batched_calculation : 0.0;
  state.counters["batched_renewal_us"] = batched_renewal / (kRounds * kBatch) * 1e6;
  state.counters["batched_plan_calc_us"] = batched_calculation / (kRounds * kBatch) * 1e6;
  state.counters["plan_calc_us"] = per_run_us(calculation);
  state.counters["params_us"] = per_run_us(steps[kParameters]);
  state.counters["part_caches_us"] = per_run_us(steps[kPartCaches]);
  state.counters["invalidate_us"] = per_run_us(steps[kInvalidate]);
  state.counters["kept_walk_us"] = per_run_us(steps[kKeptWalk]);
  state.counters["recalculate_us"] = per_run_us(steps[kRecalculate]);
  model->DetachTempCopies(false);
  temp.SetActive(false);
  temp.Clear();
  temp.SetUsersIndexed(true);
}
BENCHMARK(BM_RenewAfterChange)
    ->ArgNames({"chains", "full_walk", "sub_plan"})
    ->ArgsProduct({{1000, 10000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
