// Plans of 1k, 10k and 100k process instances: one full Calculate plus the
// flow total of every indicator of a 20-indicator weighting set, next to the
// equation solver alone on the rows the same plan produces, in the same run.
//
// Shapes (arg 1): 0 chains of 1000 instances, each headed by a fixed final
// instance; 1 a binary tree under one fixed root; 2 DAGs of 1000 in which
// every supplier feeds the two instances below it (shared suppliers); 3 chains of
// 1000 whose last instance takes part of the second instance's product
// back (one loop per chain). Five process types share the work: type t
// gives product P_t and takes P_(t+1) and P_(t+2), a resource and emissions;
// twenty emissions convert into twenty indicators.
//
// BM_Calculate times Calculate alone, BM_Totals the twenty totals alone,
// BM_CalculateAndTotals both, BM_Solver the solver on the plan's rows (terms
// read from the instances' amounts, as the plan builds them). The counter
// calc_over_solve of BM_CalculateAndTotals is its CPU time over the
// solver's on the same rows, the two timed by turns in every iteration.
#include <benchmark/benchmark.h>

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/service_slot.h"
#include "model/cache/object_cache.h"
#include "model/core/folder.h"
#include "model/core/model_factory.h"
#include "model/core/register_core_classes.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/register_flow_classes.h"
#include "model/flows/unit_group.h"
#include "model/flows/weighting_set.h"
#include "model/params/register_params_classes.h"
#include "model/plans/equation_system.h"
#include "model/plans/plan.h"
#include "model/plans/register_plan_classes.h"
#include "model/processes/process.h"
#include "model/processes/register_process_classes.h"
#include "plan_model_setup.h"

namespace kuvo {
namespace {

constexpr int kTypes = 5;
constexpr int kIndicators = 20;
constexpr int kSegment = 1000;

// The process-wide model every plan of the run uses.
struct TModel {
  TObjectCache cache;
  std::unique_ptr<TScopedService<IObjectCache>> registered;
  std::vector<TFlow*> products;
  std::vector<TQuantity*> indicators;
  std::vector<TProcess*> processes;
  IFolder* flows = nullptr;

  TModel() {
    bench::RegisterPlanLayers();
    registered = std::make_unique<TScopedService<IObjectCache>>(ObjectCacheSlot(), &cache);
    bench::InsertFolders(cache, {{400000, "Flows"}, {500000, "Quantities"}, {600000, "Units"},
                            {300000, "Processes"}, {200000, "Plans"}, {1000000, "Methods"}});
    flows = cache.GetTypeById(400000);
    TQuantity* mass_quantity = bench::InsertMassQuantity(cache);
    TUnit* kg = mass_quantity->GetReferenceUnit();
    int32_t id = 1;
    auto flow = [&](const std::string& name) {
      auto f = std::make_unique<TFlow>();
      f->SetId(id++);
      f->SetTypeId(400000);
      f->SetName(name);
      f->SetReferenceQuantity(mass_quantity);
      TFlow* raw = f.get();
      cache.InsertObject(std::move(f));
      return raw;
    };
    for (int q = 0; q < kIndicators; ++q) {
      auto quantity = std::make_unique<TQuantity>();
      quantity->SetId(q + 2);
      quantity->SetTypeId(500000);
      quantity->SetReferenceUnit(kg);
      indicators.push_back(quantity.get());
      cache.InsertObject(std::move(quantity));
    }
    std::vector<TFlow*> emissions;
    for (int e = 0; e < kIndicators; ++e) {
      TFlow* emission = flow("E" + std::to_string(e));
      for (int k : {e, (e + 1) % kIndicators}) {
        auto conversion =
            std::make_unique<TFlowQuantityConversion>(emission, indicators[static_cast<size_t>(k)], k == e ? 1.0 : 0.5);
        indicators[static_cast<size_t>(k)]->AddConversion(conversion.get());
        emission->AddConversion(std::move(conversion));
      }
      emissions.push_back(emission);
    }
    TFlow* ore = flow("Ore");
    for (int t = 0; t < kTypes; ++t) products.push_back(flow("P" + std::to_string(t)));
    for (int t = 0; t < kTypes; ++t) {
      auto process = std::make_unique<TProcess>();
      process->SetId(t + 1);
      process->SetTypeId(300000);
      process->SetName("Type " + std::to_string(t));
      auto add = [&](bool input, TFlow* f, double amount, int io_type) {
        process->GetIOs().GetList(input).Add(new TInOutput(f, amount, io_type));
      };
      add(false, products[static_cast<size_t>(t)], 1.0, 9);
      add(true, products[static_cast<size_t>((t + 1) % kTypes)], 0.6, 1);
      add(true, products[static_cast<size_t>((t + 2) % kTypes)], 0.3, 1);
      add(true, ore, 0.3, 0);
      for (int e = 0; e < 4; ++e) add(false, emissions[static_cast<size_t>((4 * t + e) % kIndicators)], 0.1 * (e + 1), 0);
      processes.push_back(process.get());
      cache.InsertObject(std::move(process));
    }
  }
};

TModel& Model() {
  static TModel model;
  return model;
}

// Links source → sinks with one flow instance (points only; routes are not
// what is measured).
void Link(TPlan2& plan, TBasicProcessInstance* source, const std::vector<TBasicProcessInstance*>& sinks, TFlow* flow) {
  TFlowInstance* link = plan.AddFlowInstance(std::make_unique<TFlowInstance>(&plan));
  link->SetFlow(flow);
  link->AddPoint(0, 0, TFIPointType::FISource, source);
  for (TBasicProcessInstance* sink : sinks) link->AddPoint(0, 0, TFIPointType::FISink, sink);
}

std::unique_ptr<TPlan2> MakePlan(int shape, int n) {
  TModel& model = Model();
  auto plan = std::make_unique<TPlan2>();
  plan->SetId(1);
  plan->SetTypeId(200000);
  std::vector<int> type(static_cast<size_t>(n), 0);
  if (shape == 1) {
    for (int i = 1; i < n; ++i) type[static_cast<size_t>(i)] = (type[static_cast<size_t>((i - 1) / 2)] + (i % 2 == 1 ? 1 : 2)) % kTypes;
  } else {
    for (int i = 0; i < n; ++i) type[static_cast<size_t>(i)] = (i % kSegment) % kTypes;
  }
  std::vector<TBasicProcessInstance*> instances;
  for (int i = 0; i < n; ++i) {
    TBasicProcessInstance* instance = plan->NewProcessInstance(model.processes[static_cast<size_t>(type[static_cast<size_t>(i)])]);
    const bool head = shape == 1 ? i == 0 : i % kSegment == 0;
    instance->SetFixed(head);
    instances.push_back(instance);
  }
  auto product = [&](int i) { return model.products[static_cast<size_t>(type[static_cast<size_t>(i)])]; };
  for (int i = 0; i < n; ++i) {
    TBasicProcessInstance* self = instances[static_cast<size_t>(i)];
    switch (shape) {
      case 1:  // tree: the parent takes the child's product
        if (i > 0) Link(*plan, self, {instances[static_cast<size_t>((i - 1) / 2)]}, product(i));
        break;
      case 2: {  // DAG: a supplier feeds the two instances below it in its segment
        std::vector<TBasicProcessInstance*> sinks;
        for (int d : {1, 2})
          if (i % kSegment - d >= 0) sinks.push_back(instances[static_cast<size_t>(i - d)]);
        if (!sinks.empty()) Link(*plan, self, sinks, product(i));
        break;
      }
      default: {  // chains; with shape 3 the segment's end takes part of its second instance's product
        const int position = i % kSegment;
        std::vector<TBasicProcessInstance*> sinks;
        if (position > 0) sinks.push_back(instances[static_cast<size_t>(i - 1)]);
        const int last = std::min(kSegment, n - (i - position)) - 1;
        if (shape == 3 && position == 1 && last > 1 && (type[static_cast<size_t>(i - 1 + last)] + 2) % kTypes == type[static_cast<size_t>(i)])
          sinks.push_back(instances[static_cast<size_t>(i - 1 + last)]);
        if (!sinks.empty()) Link(*plan, self, sinks, product(i));
        break;
      }
    }
  }
  return plan;
}

TPlan2& PlanOf(int shape, int n) {
  static std::map<std::pair<int, int>, std::unique_ptr<TPlan2>> plans;
  auto& plan = plans[{shape, n}];
  if (plan == nullptr) plan = MakePlan(shape, n);
  return *plan;
}

// The thread's CPU time in nanoseconds.
double ThreadNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

double Totals(TPlan2& plan) {
  TModel& model = Model();
  double sum = 0;
  for (TQuantity* indicator : model.indicators) {
    bool failure = false;
    sum += plan.GetFlowTotal(model.flows, indicator, nullptr, kTotalBoth, true, failure);
  }
  return sum;
}

// The rows as the plan builds them: one per flow instance, a term per point
// (amounts read from the instances), with the instances' start values.
struct TPlanRows {
  struct TTerm {
    int32_t index;
    double coefficient;
  };
  std::vector<double> start;
  std::vector<bool> fixed;
  std::vector<std::vector<TTerm>> rows;
};

TPlanRows RowsOf(TPlan2& plan) {
  TPlanRows result;
  std::unordered_map<const TBasicProcessInstance*, int32_t> position;
  for (int i = 0; i < plan.GetProcessInstanceCount(); ++i) {
    TBasicProcessInstance* instance = plan.GetProcessInstance(i);
    position.emplace(instance, i);
    result.start.push_back(instance->GetScale());
    result.fixed.push_back(instance->IsFixed());
  }
  for (int f = 0; f < plan.GetFlowInstanceCount(); ++f) {
    TFlowInstance* link = plan.GetFlowInstance(f);
    std::vector<TPlanRows::TTerm> terms;
    for (int p = 0; p < link->GetPointCount(); ++p) {
      TFIPoint* point = link->GetPoint(p);
      const bool sink = point->PointType == TFIPointType::FISink;
      terms.push_back({position[point->ProcessInstance],
                       sink ? -point->ProcessInstance->RawAmount(link->GetFlow(), true)
                            : point->ProcessInstance->RawAmount(link->GetFlow(), false)});
    }
    result.rows.push_back(std::move(terms));
  }
  return result;
}

// The equation solver alone: the system built from the rows, eliminated,
// substituted back and its solution applied.
void Solve(const TPlanRows& rows) {
  TEquationSystem system;
  for (size_t i = 0; i < rows.start.size(); ++i) {
    auto unknown = std::make_unique<TEquationObject>();
    unknown->Init(rows.fixed[i] ? rows.start[i] : 1.0);
    unknown->SetKnown(rows.fixed[i]);
    system.AddUnknown(std::move(unknown));
  }
  for (const auto& terms : rows.rows) {
    TEquation* row = TEquation::Create(nullptr, system);
    for (const TPlanRows::TTerm& term : terms) row->AddCoefficient(term.index, term.coefficient);
    system.AddEquation(row);
  }
  system.Eliminate();
  system.BackSubstitute();
  benchmark::DoNotOptimize(system.ApplySolution());
}

void BM_Solver(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TPlan2& plan = PlanOf(static_cast<int>(state.range(1)), n);
  plan.Calculate();
  const TPlanRows rows = RowsOf(plan);
  for (auto _ : state) Solve(rows);
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Calculate(benchmark::State& state) {
  TPlan2& plan = PlanOf(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)));
  for (auto _ : state) plan.Calculate();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Totals(benchmark::State& state) {
  TPlan2& plan = PlanOf(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)));
  plan.Calculate();
  for (auto _ : state) benchmark::DoNotOptimize(Totals(plan));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Calculate and the totals; the counter calc_over_solve is their CPU time
// over that of the solver alone on the same plan's rows, the two timed by
// turns in every iteration so that a shared machine weighs on both alike.
void BM_CalculateAndTotals(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TPlan2& plan = PlanOf(static_cast<int>(state.range(1)), n);
  plan.Calculate();
  const TPlanRows rows = RowsOf(plan);
  double calculating = 0.0;
  double solving = 0.0;
  for (auto _ : state) {
    const double began = ThreadNanoseconds();
    plan.Calculate();
    benchmark::DoNotOptimize(Totals(plan));
    const double calculated = ThreadNanoseconds();
    state.PauseTiming();
    Solve(rows);
    solving += ThreadNanoseconds() - calculated;
    state.ResumeTiming();
    calculating += calculated - began;
  }
  if (solving > 0) state.counters["calc_over_solve"] = calculating / solving;
  int broken = 0;
  for (int f = 0; f < plan.GetFlowInstanceCount(); ++f) broken += plan.GetFlowInstance(f)->IsBroken() ? 1 : 0;
  state.counters["broken"] = broken;
  state.SetItemsProcessed(state.iterations() * n);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int shape : {0, 1, 2, 3})
    for (int n : {1000, 10000, 100000}) b->Args({n, shape});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Solver)->Apply(Sizes);
BENCHMARK(BM_Calculate)->Apply(Sizes);
BENCHMARK(BM_Totals)->Apply(Sizes);
BENCHMARK(BM_CalculateAndTotals)->Apply(Sizes);

}  // namespace
}  // namespace kuvo
