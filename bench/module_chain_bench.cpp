// Module chains on the calculation road: a product model of N parts (1k by
// default, also 2k and 4k to show the growth), each with one steel material
// made through a chain of three links (Mining -> Rolling -> Transport); the
// transport link's local name differs per part, so every chain builds a plan
// of its own.
//
//   BM_BuildChainPlans        AttachTempCopies: every chain builds, lays out,
//                             calculates and keeps its plan through the plan
//                             control without a window (detached untimed);
//                             "per chain" must stay flat from 1k to 4k;
//   BM_RecalculateAfterChange one scenario change (the rolling link's
//                             "loss" of one part) on attached chains,
//                             followed by the product model's
//                             RecalculateParameters and the calculation of
//                             the plan it touched; the counter
//                             "vs_plan_calc" divides it by that plan's
//                             calculation alone in the same run.
//                             RecalculateParameters visits every part of the
//                             first root part, so the ratio grows with the
//                             model, not with the change.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "model/cache/temp_obj_cache.h"
#include "model/params/object_parameter.h"
#include "model/plans/plan.h"
#include "model/product/product_model.h"
#include "product_model_setup.h"

namespace {

using namespace kuvo;
using Clock = std::chrono::steady_clock;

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

void BM_BuildChainPlans(benchmark::State& state) {
  const auto chains = static_cast<int32_t>(state.range(0));
  std::unique_ptr<TProductModel> model = MakeModel(chains);
  for (auto _ : state) {
    model->AttachTempCopies(false);
    state.PauseTiming();
    if (ChainOf(*model, chains - 1).GetResolvedModule() == nullptr) state.SkipWithError("no plan built");
    model->DetachTempCopies(false);
    state.ResumeTiming();
  }
  state.counters["per chain"] =
      benchmark::Counter(static_cast<double>(chains) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildChainPlans)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_RecalculateAfterChange(benchmark::State& state) {
  const auto chains = static_cast<int32_t>(state.range(0));
  std::unique_ptr<TProductModel> model = MakeModel(chains);
  model->AttachTempCopies(false);
  TPMModuleChain& touched = ChainOf(*model, chains / 2);
  auto* plan = dynamic_cast<TPlan2*>(touched.GetResolvedModule());
  TObjectParameter* loss = touched.GetLink(1)->GetParameter("loss");
  if (plan == nullptr || loss == nullptr) {
    state.SkipWithError("no plan built");
    return;
  }
  double recalculation = 0.0;
  double calculation = 0.0;
  int64_t step = 0;
  for (auto _ : state) {
    loss->SetValue(0.1 + 0.01 * static_cast<double>(++step % 7 + 1));
    loss->SetEvaluationState(1);
    const auto start = Clock::now();
    model->RecalculateParameters();
    plan->Calculate();
    const auto middle = Clock::now();
    plan->Calculate();
    const auto end = Clock::now();
    recalculation += std::chrono::duration<double>(middle - start).count();
    calculation += std::chrono::duration<double>(end - middle).count();
  }
  state.counters["vs_plan_calc"] = calculation > 0 ? recalculation / calculation : 0.0;
  model->DetachTempCopies(false);
}
BENCHMARK(BM_RecalculateAfterChange)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace
