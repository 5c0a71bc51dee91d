// The balance of a calculated plan (the flows crossing its border) and the
// totals of flows and flow folders over its instances.
#include <cmath>
#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>
#include <utility>

#include "foundation/messages.h"
#include "model/core/grouping.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/weighting_set.h"
#include "model/processes/process.h"
#include "model/params/evaluation_context.h"
#include "model/plans/plan.h"
#include "model/plans/plan_services.h"

namespace kuvo {

namespace {

// A relative change below this removes a balance exchange.
constexpr double kBalanceTolerance = 1e-5;

}  // namespace

std::unique_ptr<TIOList> TPlan2::BuildBalanceIOList(bool is_input, TIOType min_type) {
  auto result = std::make_unique<TQuantityIOList>(this);
  TGroupFilter* filter = CurrentGroupFilter();
  try {
    for (const auto& instance : FProcessInstances) {
      if (!GroupingMatchesFilter(&instance->GetCategories(), filter, instance->GetSubPlan() != nullptr)) continue;
      int32_t levels = 0;
      const bool narrowed = filter != nullptr && instance->GetSubPlan() != nullptr;
      if (narrowed) levels = filter->SaveAndDisableFilledLevels(&instance->GetCategories());
      struct TRestore {
        TGroupFilter* filter;
        bool active;
        int32_t levels;
        ~TRestore() {
          if (active) filter->SetActiveLevels(levels);
        }
      } restore{filter, narrowed, levels};

      std::unique_ptr<TIOList> sub = instance->GetIOList(is_input, min_type, true);
      if (!is_input && instance->GetAllocationKey() != nullptr)
        for (int i = sub->Count() - 1; i >= 0; --i) {
          TInOutput* exchange = (*sub)[i];
          if (exchange->GetAmount() == 0 && exchange->GetIOType() != TIOType(0)) sub->Delete(i, true);
        }
      if (filter == nullptr)
        for (TFlowInstance* flow_instance : GetConnectedFlowInstances(instance.get())) {
          if (!flow_instance->IsConnected(instance.get(), is_input)) continue;
          const int index = sub->IndexOf(flow_instance->GetFlow());
          if (index >= 0) sub->Delete(index, true);
        }
      result->MergeScaledList(std::move(sub), 1.0);
    }
  } catch (...) {
    result->ClearList(true);
    throw;
  }
  if (filter != nullptr) return result;
  for (const auto& flow_instance : FFlowInstances) {
    double surplus = flow_instance->IsBroken() ? flow_instance->GetSurplus() : 0.0;
    if (is_input) surplus = -surplus;
    if (!(surplus > 0)) continue;
    TFlowBase* flow = flow_instance->GetFlow();
    if (flow == nullptr) continue;
    const int index = result->IndexOf(flow);
    if (index < 0) {
      result->Add(new TInOutput(flow, surplus, 1));
      continue;
    }
    TInOutput* exchange = (*result)[index];
    const double old = exchange->GetAmount();
    const double updated = old + surplus;
    if (old != 0 && std::fabs(updated / old) <= kBalanceTolerance)
      result->Delete(index, true);
    else
      exchange->SetAmount(updated);
  }
  return result;
}

double TPlan2::GetFlowTotal(IDataObject* flow_or_folder, IDataObject* quantity, const TInterpretation* weighting,
                            int32_t direction, bool net, bool& failure) {
  if (net && (direction == kTotalInputs || direction == kTotalOutputs)) {
    const double t1 = GetFlowTotal(flow_or_folder, quantity, weighting, direction, false, failure);
    const double t2 = GetFlowTotal(flow_or_folder, quantity, weighting,
                                   direction == kTotalInputs ? kTotalOutputs : kTotalInputs, false, failure);
    if (t1 == 0 || t2 == 0) return t1;
    const bool same_sign = (t1 > 0) == (t2 > 0);
    if ((same_sign && std::fabs(t2) >= std::fabs(t1)) || (!same_sign && t1 < 0)) return 0.0;
    const double result = AddWithCancellation(t1, -t2);
    return std::fabs(result) < kBalanceTolerance * std::fabs(t2) ? 0.0 : result;
  }

  // Flows that a flow instance carries inside the plan do not cross its
  // border: an input total leaves out what flow instances feed into their
  // sinks, an output total what their sources feed into them. The pairs are
  // (instance, flow), so that other flows of such an instance still count
  // when a folder of flows is totalled.
  std::map<const TBasicProcessInstance*, std::vector<int32_t>> skip;
  auto* folder = dynamic_cast<IFolder*>(flow_or_folder);
  const bool filtered = HasGroupFilter();
  if (!filtered && direction != kTotalBoth)
    for (const auto& flow_instance : FFlowInstances) {
      TFlowBase* flow = flow_instance->GetFlow();
      if (flow_instance->IsBroken() || flow == nullptr) continue;
      const bool carries = folder != nullptr ? flow->IsOfType(folder->GetId()) : IsSameObject(flow, dynamic_cast<TKuvoObject*>(flow_or_folder));
      if (!carries) continue;
      const TFIPointType side = direction == kTotalInputs ? TFIPointType::FISink : TFIPointType::FISource;
      for (int p = 0; p < flow_instance->GetPointCount(); ++p) {
        TFIPoint* point = flow_instance->GetPoint(p);
        if (point->PointType == side && point->ProcessInstance != nullptr)
          skip[point->ProcessInstance].push_back(flow->GetId());
      }
    }
  for (auto& [instance, ids] : skip) std::sort(ids.begin(), ids.end());
  // A folder's total without a group filter sums the amounts gathered once
  // for every quantity; a single flow, and every total under a filter (the
  // instances' categories decide), asks each instance.
  if (filtered || folder == nullptr)
    return GetFlowTotalByInstance(flow_or_folder, quantity, weighting, direction, net, failure, skip);
  return GetFlowTotalFromAmounts(*folder, quantity, weighting, direction, failure, skip);
}

double TPlan2::GetFlowTotalByInstance(IDataObject* flow_or_folder, IDataObject* quantity,
                                      const TInterpretation* weighting, int32_t direction, bool net, bool& failure,
                                      const std::map<const TBasicProcessInstance*, std::vector<int32_t>>& skip) {
  double result = 0.0;
  TFlowTotalCache cache;
  for (const auto& instance : FProcessInstances) {
    if (failure) break;
    const auto found = skip.find(instance.get());
    const std::vector<int32_t>* excluded = found != skip.end() ? &found->second : nullptr;
    result = AddWithCancellation(result, instance->GetFlowTotal(flow_or_folder, quantity, weighting, direction, net,
                                                                failure, excluded, &cache));
  }
  return failure ? 0.0 : result;
}

namespace {

// The first exchange of the list with the flow's id: the one the instance's
// amounts are read from.
const TInOutput* FirstExchangeOf(const TIOList& list, int32_t flow_id) {
  for (TInOutput* exchange : list)
    if (exchange->GetFlow() != nullptr && exchange->GetFlow()->GetId() == flow_id) return exchange;
  return nullptr;
}

}  // namespace

const TPlanFlowAmounts& TPlan2::GetFlowAmounts() {
  if (FFlowAmounts == nullptr) FFlowAmounts = std::make_unique<TPlanFlowAmounts>();
  TPlanFlowAmounts& amounts = *FFlowAmounts;
  if (amounts.valid && amounts.generation == InstanceAmountsGeneration()) return amounts;
  // The lists keep their room from one gathering to the next.
  amounts.valid = false;
  amounts.flows.clear();
  amounts.flow_index.clear();
  amounts.entries.clear();
  amounts.instances.assign(FProcessInstances.size(), {});
  for (size_t i = 0; i < FProcessInstances.size(); ++i) {
    TBasicProcessInstance& instance = *FProcessInstances[i];
    TPlanFlowAmounts::TInstanceAmounts& own = amounts.instances[i];
    own.outputs = own.inputs = own.end = static_cast<int32_t>(amounts.entries.size());
    if (instance.GetScale() == 0) {
      own.zero_scale = true;
      continue;
    }
    // The object's own exchanges: the flows count by id, as the instance uses them.
    const TIOList* lists[2] = {nullptr, nullptr};  // outputs, inputs
    for (bool is_input : {false, true}) {
      if (TProcess* process = instance.GetProcess())
        lists[is_input] = &process->GetIOs().GetList(is_input);
      else if (TKuvoIOs* io_cache = instance.GetIOCache())
        lists[is_input] = &io_cache->GetList(is_input);
    }
    // Without replacements and allocation an amount is the first exchange
    // of its flow times the scale; otherwise the instance says.
    const bool plain = instance.GetFlowReplacementCount() == 0 && instance.GetAllocationKey() == nullptr;
    auto amount_of = [&](TFlow* flow, bool is_input) {
      if (!plain) return instance.GetScaledAmount(flow, is_input);
      const TIOList* list = lists[is_input];
      const TInOutput* exchange = list != nullptr ? FirstExchangeOf(*list, flow->GetId()) : nullptr;
      return exchange != nullptr ? instance.ExchangeAmount(*exchange) * instance.GetScale() : 0.0;
    };
    for (bool is_input : {false, true}) {
      if (is_input) own.inputs = static_cast<int32_t>(amounts.entries.size());
      const TIOList* list = lists[is_input];
      if (list == nullptr) continue;
      const size_t first = amounts.entries.size();
      for (TInOutput* exchange : *list) {
        auto* flow = dynamic_cast<TFlow*>(instance.ForwardMapFlow(exchange->GetFlow()));
        if (flow == nullptr) continue;
        auto [found, added] = amounts.flow_index.emplace(flow, static_cast<int32_t>(amounts.flows.size()));
        if (added) amounts.flows.push_back(flow);
        const int32_t k = found->second;
        auto has = [&](size_t from, size_t to) {
          for (size_t e = from; e < to; ++e)
            if (amounts.entries[e].flow == k) return true;
          return false;
        };
        if (has(first, amounts.entries.size())) continue;
        const bool also_output = is_input && has(static_cast<size_t>(own.outputs), static_cast<size_t>(own.inputs));
        amounts.entries.push_back({k, amount_of(flow, true), amount_of(flow, false), also_output});
      }
    }
    own.end = static_cast<int32_t>(amounts.entries.size());
  }
  // Gathering may build IO caches, which counts as a change: the amounts
  // are those of the generation reached at the end.
  amounts.generation = InstanceAmountsGeneration();
  amounts.valid = true;
  return amounts;
}

double TPlan2::GetFlowTotalFromAmounts(IFolder& folder, IDataObject* quantity, const TInterpretation* weighting,
                                       int32_t direction, bool& failure,
                                       const std::map<const TBasicProcessInstance*, std::vector<int32_t>>& skip) {
  const TPlanFlowAmounts& amounts = GetFlowAmounts();
  const size_t flow_count = amounts.flows.size();
  // Per flow of the plan, found when first met: whether it lies in the
  // folder, and its factor when no instance changes it.
  std::vector<int8_t> in_folder(flow_count, -1);
  std::vector<int8_t> dynamic(flow_count, -1);
  std::vector<int8_t> factor_known(flow_count, 0);
  std::vector<double> factors(flow_count, 0.0);
  auto factor_of = [&](int32_t k, TBasicProcessInstance& instance) {
    if (factor_known[k]) return factors[k];
    TFlow& flow = *amounts.flows[k];
    if (dynamic[k] < 0) dynamic[k] = HasDynamicConversion(flow) ? 1 : 0;
    bool mixed = false;
    const double g = flow.GetConversionFactor(quantity, nullptr, mixed, &instance, 1, weighting);
    if (mixed) failure = true;
    if (dynamic[k] == 0) {
      factors[k] = g;
      factor_known[k] = 1;
    }
    return g;
  };

  double result = 0.0;
  for (size_t i = 0; i < FProcessInstances.size() && !failure; ++i) {
    TBasicProcessInstance& instance = *FProcessInstances[i];
    const TPlanFlowAmounts::TInstanceAmounts& own = amounts.instances[i];
    if (own.zero_scale) continue;
    const auto found = skip.find(&instance);
    const std::vector<int32_t>* excluded = found != skip.end() ? &found->second : nullptr;
    double total = 0.0;
    // The total of each flow of the folder at the instance, as
    // TBasicProcessInstance::GetFlowTotal counts it.
    auto add = [&](int32_t from, int32_t to, bool skip_outputs) {
      for (int32_t e = from; e < to; ++e) {
        const TPlanFlowAmounts::TEntry& entry = amounts.entries[static_cast<size_t>(e)];
        if (failure) return;
        if (skip_outputs && entry.also_output) continue;
        const int32_t k = entry.flow;
        if (in_folder[k] < 0) in_folder[k] = amounts.flows[k]->IsOfType(folder.GetId()) ? 1 : 0;
        if (in_folder[k] == 0) continue;
        if (excluded != nullptr && std::binary_search(excluded->begin(), excluded->end(), amounts.flows[k]->GetId()))
          continue;
        const double g = factor_of(k, instance);
        if (g == 0) continue;
        const double h = direction == kTotalInputs ? entry.in : entry.out;
        double value = g * h;
        if (direction == kTotalBoth) {
          const double l = entry.in;
          value = l != 0 && std::fabs(h - l) < std::fabs(h) * 1e-5 ? 0.0 : g * (h - l);
        }
        total = AddWithCancellation(total, value);
      }
    };
    if (direction == kTotalInputs) {
      add(own.inputs, own.end, false);
    } else {
      add(own.outputs, own.inputs, false);
      if (direction == kTotalBoth) add(own.inputs, own.end, true);
    }
    if (failure) break;
    result = AddWithCancellation(result, total);
  }
  return failure ? 0.0 : result;
}

double TPlan2::GetAverageQuantityFactor(TFlow* flow, TQuantity* quantity) {
  if (flow == nullptr || quantity == nullptr) return 0.0;
  bool mixed = false;
  if (!flow->IsConversionDynamicFor(quantity))
    return flow->GetConversionFactor(quantity, quantity->GetReferenceUnit(), mixed, nullptr, 0, nullptr);
  double sum = 0.0;
  double weighted = 0.0;
  for (const auto& instance : FProcessInstances) {
    const double amount = instance->GetScaledAmount(flow, false);
    if (amount == 0) continue;
    sum += amount;
    weighted += amount * flow->GetConversionFactor(quantity, quantity->GetReferenceUnit(), mixed, instance.get(), 1,
                                                   nullptr);
    if (mixed) return 0.0;
  }
  return sum == 0 ? 0.0 : weighted / sum;
}

bool TPlan2::HasOpenFlow(TFlowBase* flow, bool is_input, TIOType min_type) {
  for (const auto& instance : FProcessInstances)
    if (instance->HasFlow(flow, is_input, min_type) && !instance->IsFlowConnected(flow, is_input)) return true;
  for (const auto& flow_instance : FFlowInstances)
    if (flow_instance->IsBroken() && IsSameObject(flow_instance->GetFlow(), flow)) return true;
  return false;
}

void TPlan2::PrepareBalanceFlowSpecs() {
  UpdateParameterStates();
  EvaluateParameters();
  try {
    Calculate();
  } catch (const EBrokenFlowException& error) {
    // The balance is taken as the calculation left it; the broken flow is
    // not lost from sight.
    AppendToMessageLog("Plan \"" + GetName() + "\": a broken flow was passed over while its balance was prepared: " +
                       error.what());
  }
}

}  // namespace kuvo
