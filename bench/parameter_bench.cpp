// One full re-evaluation of N formula parameters after the root value
// changed, for N = 1k, 10k and 100k: SetParameterValue at the root, then
// UpdateParameterStates and EvaluateParameters of every object involved.
// The work per parameter must stay flat as N grows: searches_per_param
// counts the searches by name, and BM_WalkEveryParameter gives the memory
// floor the time per parameter is to be read against.
//
// Shapes (arg 0):
//   0 chains: chains of 100 parameters hanging off the root, each
//     p = previous*1.0001 + 1, in one object with a sorted list;
//   1 tree: each parameter p = parent*0.5 + 1 with a random earlier parent,
//     in one object with a sorted list;
//   2 DAG: each parameter the sum of two or three random earlier ones
//     (scaled), sorted list;
//   3 two objects: a global parameter set (unsorted list, as read from a
//     model file) holds the root and half of a tree; a process-like object
//     holds the other half, whose formulas name the set's parameters by
//     qualified reference.
// Names are numbered in a random order, so the list order never matches the
// dependency order and evaluation must follow the formulas on demand.
// Shape 4 is shape 0 with names in the order of the chains: list order,
// memory order and dependency order agree, the friendliest case for the
// caches. Even there a model of 100k parameters outgrows them: read each
// shape's growth against BM_WalkEveryParameter's.
// Dependency depth stays bounded (chains of 100, random trees of
// logarithmic depth), as evaluation recurses along it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "model/params/evaluation_context.h"
#include "model/params/formula_eval.h"
#include "model/params/formula_token.h"
#include "model/params/global_param.h"
#include "model/params/parametrized_object.h"

namespace {

using namespace kuvo;

constexpr uint8_t kCodePlus = 0;   // "+" in the stored form '@'
constexpr uint8_t kCodeTimes = 2;  // "*" in the stored form 'B'
constexpr int kChainLength = 100;

// Searches by name that formula variables start (FindParameter): once the
// variables know their parameters, a re-evaluation needs none.
int64_t g_searches = 0;

// A parametrised object of the process kind.
class TBenchObject : public TParametrizedKuvoObject {
 public:
  TBenchObject() { SetTypeId(Ord(TObjectType::Process) * kTypeIdFactor); }
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TBenchObject>(); }
  int32_t Get_I_TYPE() const override { return GetSTypeId(); }
  TObjectParameter* FindParameter(std::string_view name) override {
    ++g_searches;
    return TParametrizedKuvoObject::FindParameter(name);
  }
};

class TBenchSet : public TGlobalParam {
 public:
  TObjectParameter* FindParameter(std::string_view name) override {
    ++g_searches;
    return TParametrizedKuvoObject::FindParameter(name);
  }
};

TKuvoTokenPtr Const(const char* text) { return std::make_unique<TKuvoTokenConst>(text); }

TKuvoTokenPtr Var(const std::string& name, TKuvoRootObject* owner) {
  return std::make_unique<TKuvoTokenVar>(name, owner);
}

TKuvoTokenPtr Op(uint8_t code, TKuvoTokenPtr a, TKuvoTokenPtr b) {
  TKuvoOperands operands;
  operands.push_back(std::move(a));
  operands.push_back(std::move(b));
  return std::make_unique<TKuvoTokenComplex>(code, std::move(operands));
}

// x*factor + 1
TKuvoTokenPtr Affine(TKuvoTokenPtr x, const char* factor) {
  return Op(kCodePlus, Op(kCodeTimes, std::move(x), Const(factor)), Const("1"));
}

struct TModel {
  std::vector<std::unique_ptr<TParametrizedKuvoObject>> objects;  // in evaluation order
  TParametrizedKuvoObject* root_owner = nullptr;
  std::string root;
  std::string probe;  // a parameter at the far end, to check the result
  TParametrizedKuvoObject* probe_owner = nullptr;
};

// Parameter i is named by its place in a random permutation.
std::vector<std::string> ShuffledNames(int n, std::mt19937& rng) {
  std::vector<int> numbers(static_cast<size_t>(n));
  std::iota(numbers.begin(), numbers.end(), 0);
  std::shuffle(numbers.begin(), numbers.end(), rng);
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(n));
  char buffer[16];
  for (int k : numbers) {
    std::snprintf(buffer, sizeof buffer, "p%06d", k);
    names.emplace_back(buffer);
  }
  return names;
}

void AddParameter(TParametrizedKuvoObject& owner, const std::string& name, TKuvoTokenPtr formula) {
  auto parameter = std::make_unique<TObjectParameter>(name);
  parameter->SetFormula(std::move(formula));
  owner.AddParameter(std::move(parameter));
}

TModel MakeModel(int shape, int n) {
  std::mt19937 rng(4711u + static_cast<unsigned>(shape));
  std::vector<std::string> names = ShuffledNames(n, rng);
  if (shape == 4) {
    std::sort(names.begin(), names.end());
    shape = 0;
  }
  TModel model;
  model.root = names[0];

  auto first = std::make_unique<TBenchObject>();
  first->SetName("Bench");
  std::unique_ptr<TGlobalParam> set;
  if (shape == 3) {
    set = std::make_unique<TBenchSet>();
    set->SetName("Set");
  }
  // Built unsorted (appending is linear), sorted once at the end.
  first->GetParameters().SetSorted(false);

  // Which object holds parameter i: with two objects, the first half lives
  // in the set, the second half in the process-like object.
  auto owner_of = [&](int i) -> TParametrizedKuvoObject* {
    if (set != nullptr && i < n / 2) return set.get();
    return first.get();
  };
  // A variable naming parameter j from the object of parameter i.
  auto ref = [&](int i, int j) {
    TParametrizedKuvoObject* from = owner_of(i);
    TParametrizedKuvoObject* to = owner_of(j);
    return Var(names[static_cast<size_t>(j)], from == to ? nullptr : to);
  };

  owner_of(0)->SetParameterValue(names[0], 1);
  for (int i = 1; i < n; ++i) {
    TKuvoTokenPtr formula;
    if (shape == 0) {
      const int previous = (i - 1) % kChainLength == 0 ? 0 : i - 1;
      formula = Affine(ref(i, previous), "1.0001");
    } else if (shape == 2) {
      std::uniform_int_distribution<int> earlier(0, i - 1);
      TKuvoTokenPtr sum = ref(i, earlier(rng));
      const int terms = 1 + static_cast<int>(rng() % 2);
      for (int t = 0; t < terms && i > 1; ++t) sum = Op(kCodePlus, std::move(sum), ref(i, earlier(rng)));
      formula = Affine(std::move(sum), "0.25");
    } else {
      formula = Affine(ref(i, std::uniform_int_distribution<int>(0, i - 1)(rng)), "0.5");
    }
    AddParameter(*owner_of(i), names[static_cast<size_t>(i)], std::move(formula));
  }
  first->GetParameters().SetSorted(true);

  model.root_owner = owner_of(0);
  model.probe = names[static_cast<size_t>(n - 1)];
  model.probe_owner = owner_of(n - 1);
  if (set != nullptr) model.objects.push_back(std::move(set));
  model.objects.push_back(std::move(first));
  // Everything computed once, as after loading.
  for (auto& object : model.objects) {
    object->SetParameterStates(kParamStateChanged);
    object->EvaluateParameters();
  }
  return model;
}

void BM_ReevaluateAfterRootChange(benchmark::State& state) {
  SetWarnOnDivByZero(false);
  const int shape = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  TModel model = MakeModel(shape, n);
  double root_value = 1;
  const TObjectParameter* probe_parameter = model.probe_owner->FindParameter(model.probe);
  double probe_before = probe_parameter->GetValue();
  int changed_probes = 0;
  g_searches = 0;
  for (auto _ : state) {
    root_value = root_value == 1 ? 2 : 1;
    model.root_owner->SetParameterValue(model.root, root_value);
    // States first in every object (the set before the objects that read
    // it), then evaluation in the same order.
    for (auto& object : model.objects) object->UpdateParameterStates();
    for (auto& object : model.objects) object->EvaluateParameters();
    const double probe = probe_parameter->GetValue();
    if (probe != probe_before) ++changed_probes;
    probe_before = probe;
    benchmark::DoNotOptimize(probe);
  }
  state.counters["params"] = n;
  state.counters["time_per_param"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["probe_followed"] = static_cast<double>(changed_probes) / static_cast<double>(state.iterations());
  state.counters["searches_per_param"] =
      static_cast<double>(g_searches) / (static_cast<double>(n) * static_cast<double>(state.iterations()));
}

// The floor that memory sets: one walk over every parameter and every node
// of its formula in list order, without evaluating. Its time per parameter
// rises with the model's size as the evaluation's does once the model no
// longer fits the processor's caches; the ratio of the two stays put.
void BM_WalkEveryParameter(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  TModel model = MakeModel(shape, n);
  TBenchObject elsewhere;
  int64_t visited = 0;
  for (auto _ : state) {
    for (auto& object : model.objects)
      for (TObjectParameter* parameter : object->GetParameters()) {
        visited += parameter->GetEvaluationState();
        if (TKuvoToken* formula = parameter->GetFormula()) visited += formula->DependsOnObject(&elsewhere) ? 1 : 0;
      }
    benchmark::DoNotOptimize(visited);
  }
  state.counters["params"] = n;
  state.counters["time_per_param"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Shapes(benchmark::internal::Benchmark* b) {
  for (int shape = 0; shape <= 4; ++shape)
    for (int n : {1000, 10000, 100000}) b->Args({shape, n});
}

BENCHMARK(BM_ReevaluateAfterRootChange)->Apply(Shapes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkEveryParameter)->Apply(Shapes)->Unit(benchmark::kMillisecond);

}  // namespace
