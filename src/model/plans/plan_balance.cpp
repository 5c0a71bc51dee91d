// The balance of a calculated plan (the flows crossing its border) and the
// totals of flows and flow folders over its instances.
#include <cmath>
#include <algorithm>
#include <map>
#include <typeinfo>
#include <unordered_map>
#include <vector>
#include <utility>

#include "foundation/messages.h"
#include "model/core/grouping.h"
#include "model/core/model_services.h"
#include "model/core/remembered_cast.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/weighting_set.h"
#include "model/params/dynamic_flow_spec.h"
#include "model/params/evaluation_context.h"
#include "model/plans/plan.h"
#include "model/plans/plan_services.h"
#include "model/plans/process_instance.h"
#include "model/processes/process.h"

namespace kuvo {

namespace {

// A relative change below this removes a balance exchange.
constexpr double kBalanceTolerance = 1e-5;

}  // namespace

template <typename ListOf, typename Shape, typename Direct>
std::unique_ptr<TIOList> TPlan2::MergeInstanceLists(bool is_input, ListOf list_of, Shape shape, Direct direct) {
  auto result = std::make_unique<TQuantityIOList>(this);
  TGroupFilter* filter = CurrentGroupFilter();
  try {
    for (const auto& instance : FProcessInstances) {
      if (!GroupingMatchesFilter(&instance->GetCategories(), filter, instance->GetSubPlan() != nullptr)) continue;
      if (direct(*instance, *result)) continue;
      const bool narrowed = filter != nullptr && instance->GetSubPlan() != nullptr;
      const TActiveLevelsRestore restore(narrowed ? filter : nullptr,
                                         narrowed ? filter->SaveAndDisableFilledLevels(&instance->GetCategories()) : 0);

      std::unique_ptr<TIOList> sub = list_of(*instance);
      if (!is_input && instance->GetAllocationKey() != nullptr)
        for (int i = sub->Count() - 1; i >= 0; --i) {
          TInOutput* exchange = (*sub)[i];
          if (exchange->GetAmount() == 0 && exchange->GetIOType() != TIOType(0)) sub->Delete(i, true);
        }
      try {
        shape(*instance, *sub);
      } catch (...) {
        sub->ClearList(true);
        throw;
      }
      result->MergeScaledList(std::move(sub), 1.0);
    }
  } catch (...) {
    result->ClearList(true);
    throw;
  }
  return result;
}

bool TPlan2::MergePlainInstanceExchanges(TBasicProcessInstance& instance, bool is_input, TIOType min_type,
                                         TIOList& result) {
  TProcess* process = instance.GetProcess();
  // Only the list of TProcessInstance::GetIOList itself is known here. Under
  // cross-id matching a connected flow may stand for an exchange of another
  // id; GetIOList's copy tells them apart.
  if (process == nullptr || instance.GetFlowReplacementCount() != 0 || instance.GetAllocationKey() != nullptr ||
      typeid(instance) != typeid(TProcessInstance) || instance.GetOwningPlan() != this || CrossIdMatching())
    return false;
  const TIOList& list = process->GetIOs().GetList(is_input);
  if (!list.Sorted()) return false;
  const TInOutput* previous = nullptr;
  for (const TInOutput* exchange : list) {
    if (exchange == nullptr) continue;
    if (exchange->GetParameter() != nullptr) return false;
    if (previous != nullptr && previous->GetFlowID() == exchange->GetFlowID()) return false;
    previous = exchange;
  }
  // The flows connected on that side stay inside the plan. An exchange that
  // GetIOList hands to a connected flow instance's own object of its flow
  // has that flow's id, so it is one of these.
  const std::vector<TFlowInstance*>& flow_instances = GetConnectedFlowInstances(&instance);
  auto connected = [&](int32_t flow_id) {
    for (TFlowInstance* flow_instance : flow_instances)
      if (flow_instance->GetFlow() != nullptr && flow_instance->GetFlow()->GetId() == flow_id &&
          flow_instance->IsConnected(&instance, is_input))
        return true;
    return false;
  };
  // Without allocation the instance scales every exchange by its scale.
  const double scale = instance.GetScale();
  for (const TInOutput* exchange : list) {
    if (exchange == nullptr) continue;
    if (min_type != TIOType::iotPlain && !exchange->HasIOTypeAtLeast(min_type)) continue;
    if (connected(exchange->GetFlowID())) continue;
    result.MergeExchangeCopy(*exchange, exchange->GetAmount() * scale, process);
  }
  return true;
}

std::unique_ptr<TIOList> TPlan2::BuildBalanceIOList(bool is_input, TIOType min_type) {
  TGroupFilter* filter = CurrentGroupFilter();
  std::unique_ptr<TIOList> result = MergeInstanceLists(
      is_input, [&](TBasicProcessInstance& instance) { return instance.GetIOList(is_input, min_type, true); },
      [&](TBasicProcessInstance& instance, TIOList& sub) {
        if (filter != nullptr) return;
        for (TFlowInstance* flow_instance : GetConnectedFlowInstances(&instance)) {
          if (!flow_instance->IsConnected(&instance, is_input)) continue;
          const int index = sub.IndexOf(flow_instance->GetFlow());
          if (index >= 0) sub.Delete(index, true);
        }
      },
      [&](TBasicProcessInstance& instance, TIOList& merged) {
        return filter == nullptr && MergePlainInstanceExchanges(instance, is_input, min_type, merged);
      });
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

double FilteredBalanceShare(double amount, double surplus, double carried, bool is_input, bool this_side_single,
                            bool other_side_single) {
  const double s = surplus;
  const double m = carried;
  const double b = amount;
  if (s == 0) return b;
  // Nothing carried leaves nothing to share (rather than an infinite share).
  auto ratio = [](double x, double d) { return d == 0 ? 0.0 : x / d; };
  const double whole = std::fabs(m) + std::fabs(s);
  if (s > 0) {
    if (is_input) return !this_side_single && other_side_single ? ratio(s * b, std::fabs(m)) : 0.0;
    if (this_side_single) return other_side_single ? ratio(s * b, whole) : 0.0;
    return other_side_single ? ratio(s * b, whole) : ratio(std::fabs(s) * b, whole);
  }
  if (is_input) return this_side_single ? 0.0 : ratio(std::fabs(s) * b, whole);
  if (this_side_single) return other_side_single ? ratio(s * b, m) : 0.0;
  return other_side_single ? ratio(s * b, std::fabs(m)) : 0.0;
}

std::unique_ptr<TIOList> TPlan2::BuildFilteredBalanceIOList(bool is_input) {
  if (!HasGroupFilter()) throw EIllegalUsage("A filter must be set when this function is called.");
  return MergeInstanceLists(
      is_input, [&](TBasicProcessInstance& instance) { return instance.GetFilteredIOList(is_input, TIOType(0), true); },
      [&](TBasicProcessInstance& instance, TIOList& sub) {
        for (int i = sub.Count() - 1; i >= 0; --i) {
          TInOutput* exchange = sub[i];
          if (exchange->GetIOType() != TIOType(1) && exchange->GetIOType() != TIOType(2)) continue;
          TFlowInstance* carrier = nullptr;
          for (TFlowInstance* flow_instance : GetConnectedFlowInstances(&instance))
            if (IsSameObject(flow_instance->GetFlow(), exchange->GetFlow()) &&
                flow_instance->IsConnected(&instance, is_input)) {
              carrier = flow_instance;
              break;
            }
          if (carrier == nullptr) continue;
          if (!carrier->IsBroken()) {
            sub.Delete(i, true);
            continue;
          }
          // Points of the instance's kind: sources for outputs, sinks for inputs.
          const int this_side = carrier->CountPoints(is_input);
          const int other_side = carrier->CountPoints(!is_input);
          exchange->SetAmount(FilteredBalanceShare(exchange->GetAmount(), carrier->GetStoredSurplus(), carrier->GetAmount(),
                                            is_input, this_side == 1, other_side == 1));
        }
      },
      [](TBasicProcessInstance&, TIOList&) { return false; });
}

double TPlan2::GetFlowTotal(IDataObject* flow_or_folder, IDataObject* quantity, const TInterpretation* weighting,
                            int32_t direction, bool net, bool& failure, TFlowTotalCache* cache) {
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
  auto* folder = RememberedCast<IFolder>(flow_or_folder);
  TKuvoObject* single_flow = folder == nullptr ? RememberedCast<TKuvoObject>(flow_or_folder) : nullptr;
  const bool filtered = HasGroupFilter();
  if (!filtered && direction != kTotalBoth)
    for (const auto& flow_instance : FFlowInstances) {
      TFlowBase* flow = flow_instance->GetFlow();
      if (flow_instance->IsBroken() || flow == nullptr) continue;
      const bool carries = folder != nullptr ? flow->IsOfType(folder->GetId()) : IsSameObject(flow, single_flow);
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
    return GetFlowTotalByInstance(flow_or_folder, quantity, weighting, direction, net, failure, skip, cache);
  if (double result = 0.0;
      skip.empty() && GetFlowTotalFromShapes(*folder, quantity, weighting, direction, failure, result))
    return result;
  return GetFlowTotalFromAmounts(*folder, quantity, weighting, direction, failure, skip);
}

double TPlan2::GetQuantityTotal(IDataObject* quantity, bool is_input, bool& failure, bool deep,
                                const std::vector<TFlowBase*>* excluded, int sign_filter) {
  double total = 0.0;
  for (const auto& instance : FProcessInstances) {
    total += instance->GetQuantityTotal(quantity, is_input, failure, deep, true, excluded, sign_filter);
    if (failure) return 0.0;
  }
  return total;
}

double TPlan2::GetFlowTotalByInstance(IDataObject* flow_or_folder, IDataObject* quantity,
                                      const TInterpretation* weighting, int32_t direction, bool net, bool& failure,
                                      const std::map<const TBasicProcessInstance*, std::vector<int32_t>>& skip,
                                      TFlowTotalCache* cache) {
  double result = 0.0;
  TFlowTotalCache own_cache;
  if (cache == nullptr) cache = &own_cache;
  for (const auto& instance : FProcessInstances) {
    if (failure) break;
    const auto found = skip.find(instance.get());
    const std::vector<int32_t>* excluded = found != skip.end() ? &found->second : nullptr;
    result = AddWithCancellation(result, instance->GetFlowTotal(flow_or_folder, quantity, weighting, direction, net,
                                                                failure, excluded, cache));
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

// AddWithCancellation: only terms of opposite signs can cancel.
inline double AddCancelling(double a, double b) {
  if (a == 0 || b == 0 || (a > 0) == (b > 0)) return a + b;
  return AddWithCancellation(a, b);
}

}  // namespace

TPlanProcessShapes* TPlan2::CurrentProcessShapes() {
  TPlanProcessShapes& shapes = FProcessShapes;
  const uint64_t generation = InstanceAmountsGeneration();
  if (shapes.valid && shapes.generation == generation) return shapes.usable ? &shapes : nullptr;
  shapes.valid = true;
  shapes.usable = false;
  shapes.generation = generation;
  shapes.shapes.clear();
  shapes.representative.clear();
  shapes.scale_sums.clear();
  shapes.positive_scales = true;
  const size_t count = FProcessInstances.size();
  const bool calculated = FRowAmounts.valid && FRowAmounts.generation == generation &&
                          FRowAmounts.scales.size() == count && FRowAmounts.plain_process.size() == count;
  if (!calculated) return nullptr;
  shapes.shape_of.assign(count, -1);
  std::unordered_map<const TProcess*, int32_t> known;
  for (size_t i = 0; i < count; ++i) {
    if (FRowAmounts.scales[i] == 0) continue;
    TProcess* process = FRowAmounts.plain_process[i];
    if (process == nullptr) return nullptr;
    const auto [found, added] = known.emplace(process, static_cast<int32_t>(shapes.shapes.size()));
    shapes.shape_of[i] = found->second;
    if (FRowAmounts.scales[i] < 0) shapes.positive_scales = false;
    if (!added) {
      shapes.scale_sums[static_cast<size_t>(found->second)] += FRowAmounts.scales[i];
      continue;
    }
    shapes.scale_sums.push_back(FRowAmounts.scales[i]);
    // As GetFlowAmounts gathers a plain instance's entries, at scale 1.
    TBasicProcessInstance& instance = *FProcessInstances[i];
    std::vector<TPlanProcessShapes::TEntry>& entries = shapes.shapes.emplace_back();
    shapes.representative.push_back(static_cast<int32_t>(i));
    const TIOList* lists[2] = {&process->GetIOs().GetList(false), &process->GetIOs().GetList(true)};
    auto amount_of = [&](const TFlow* flow, bool is_input) {
      const TInOutput* exchange = FirstExchangeOf(*lists[is_input], flow->GetId());
      return exchange != nullptr ? instance.ExchangeAmount(*exchange) : 0.0;
    };
    size_t inputs = 0;
    for (bool is_input : {false, true}) {
      const size_t first = entries.size();
      if (is_input) inputs = first;
      for (TInOutput* exchange : *lists[is_input]) {
        auto* flow = dynamic_cast<TFlow*>(exchange->GetFlow());
        if (flow == nullptr) continue;
        auto has = [&](size_t from, size_t to) {
          for (size_t e = from; e < to; ++e)
            if (entries[e].flow == flow) return true;
          return false;
        };
        if (has(first, entries.size())) continue;
        const double in = amount_of(flow, true);
        const double out = amount_of(flow, false);
        entries.push_back({flow, in, out, in != 0 && std::fabs(out - in) < std::fabs(out) * 1e-5, is_input,
                           is_input && has(0, inputs)});
      }
    }
  }
  shapes.usable = true;
  return &shapes;
}

bool TPlan2::GetFlowTotalFromShapes(IFolder& folder, IDataObject* quantity, const TInterpretation* weighting,
                                    int32_t direction, bool& failure, double& result) {
  TPlanProcessShapes* shapes = CurrentProcessShapes();
  if (shapes == nullptr) return false;
  if (failure) {
    result = 0.0;
    return true;
  }
  std::vector<double>& totals = shapes->totals;
  totals.assign(shapes->shapes.size(), 0.0);
  bool mixed_units = false;
  // Shapes share flows: each flow's factor is worked out once.
  struct TFactor {
    const TFlow* flow;
    double g;  // 0 also for a flow outside the folder
    bool mixed;
  };
  std::vector<TFactor> factors;
  const int32_t folder_id = folder.GetId();
  // Into a quantity, a flow without a conversion into it (and not counted
  // in it) has the factor 0 in every context.
  auto* into = dynamic_cast<TQuantity*>(quantity);
  auto converts = [into](TFlow& flow) {
    if (into == nullptr || flow.GetReferenceQuantity() == into) return true;
    for (int32_t c = 0; c < flow.GetConversionCount(); ++c)
      if (flow.GetConversion(c)->GetQuantity() == into) return true;
    return false;
  };
  for (size_t s = 0; s < shapes->shapes.size(); ++s) {
    TBasicProcessInstance& context = *FProcessInstances[static_cast<size_t>(shapes->representative[s])];
    double total = 0.0;
    for (const TPlanProcessShapes::TEntry& entry : shapes->shapes[s]) {
      if (direction == kTotalInputs ? !entry.input : direction == kTotalOutputs ? entry.input : entry.also_output)
        continue;
      auto known = std::find_if(factors.begin(), factors.end(),
                                [&entry](const TFactor& factor) { return factor.flow == entry.flow; });
      if (known == factors.end()) {
        TFactor factor{entry.flow, 0.0, false};
        if (converts(*entry.flow) && entry.flow->IsOfType(folder_id)) {
          // A factor that depends on the instance: each instance is asked.
          if (HasDynamicConversion(*entry.flow)) return false;
          factor.g = entry.flow->GetConversionFactor(quantity, nullptr, factor.mixed, &context,
                                                    FlowTotalConversionMode(direction), weighting);
        }
        known = factors.insert(factors.end(), factor);
      }
      if (known->mixed) {
        mixed_units = true;
        continue;
      }
      const double g = known->g;
      if (g == 0) continue;
      const double value = direction == kTotalBoth ? (entry.cancels ? 0.0 : g * (entry.out - entry.in))
                                                   : g * (direction == kTotalInputs ? entry.in : entry.out);
      total = AddCancelling(total, value);
    }
    totals[s] = total;
  }
  // Mixed units fail the total once the flow counts somewhere.
  if (mixed_units) {
    failure = true;
    result = 0.0;
    return true;
  }
  // Terms of one sign never cancel: each shape's total then counts once,
  // times the sum of its instances' scales.
  if (shapes->positive_scales) {
    bool positive = false;
    bool negative = false;
    for (double total : totals) {
      positive = positive || total > 0;
      negative = negative || total < 0;
    }
    if (!(positive && negative)) {
      double sum = 0.0;
      for (size_t s = 0; s < totals.size(); ++s) sum += totals[s] * shapes->scale_sums[s];
      result = sum;
      return true;
    }
  }
  double sum = 0.0;
  for (size_t i = 0; i < shapes->shape_of.size(); ++i) {
    const int32_t s = shapes->shape_of[i];
    if (s < 0) continue;
    const double total = totals[static_cast<size_t>(s)];
    if (total != 0) sum = AddCancelling(sum, FRowAmounts.scales[i] * total);
  }
  result = sum;
  return true;
}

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
  // Instances over a process without parameters, replacements or
  // allocation read the process's amounts times their scale: the unscaled
  // entries of each such process are gathered once (a shape) and scaled per
  // instance.
  struct TShape {
    int32_t first;
    int32_t outputs;  // the number of output entries
    int32_t count;
  };
  std::unordered_map<const TProcess*, TShape> shapes;
  std::vector<TPlanFlowAmounts::TEntry> shape_entries;
  // Appends the instance's entries, amounts times `scale` where the instance
  // is plain; returns the number of output entries.
  auto gather = [&](TBasicProcessInstance& instance, int32_t at, bool plain, double scale) {
    const size_t begin = amounts.entries.size();
    size_t inputs = begin;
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
    auto amount_of = [&](TFlow* flow, bool is_input) {
      if (!plain) return instance.GetScaledAmount(flow, is_input);
      const TIOList* list = lists[is_input];
      const TInOutput* exchange = list != nullptr ? FirstExchangeOf(*list, flow->GetId()) : nullptr;
      return exchange != nullptr ? instance.ExchangeAmount(*exchange) * scale : 0.0;
    };
    for (bool is_input : {false, true}) {
      if (is_input) inputs = amounts.entries.size();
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
        const bool also_output = is_input && has(begin, inputs);
        amounts.entries.push_back({k, at, amount_of(flow, true), amount_of(flow, false), false, is_input, also_output});
      }
    }
    return static_cast<int32_t>(inputs - begin);
  };
  auto scaled = [](TPlanFlowAmounts::TEntry entry, int32_t at, double scale) {
    entry.instance = at;
    entry.in *= scale;
    entry.out *= scale;
    return entry;
  };
  // Right after a calculation its look at the instances still holds.
  const bool calculated = FRowAmounts.valid && FRowAmounts.generation == InstanceAmountsGeneration() &&
                          FRowAmounts.scales.size() == FProcessInstances.size() &&
                          FRowAmounts.plain_process.size() == FProcessInstances.size();
  for (size_t i = 0; i < FProcessInstances.size(); ++i) {
    TBasicProcessInstance& instance = *FProcessInstances[i];
    TPlanFlowAmounts::TInstanceAmounts& own = amounts.instances[i];
    const int32_t at = static_cast<int32_t>(i);
    const int32_t begin = static_cast<int32_t>(amounts.entries.size());
    own.outputs = own.inputs = own.end = begin;
    const double scale = calculated ? FRowAmounts.scales[i] : instance.GetScale();
    if (scale == 0) {
      own.zero_scale = true;
      continue;
    }
    const bool plain =
        calculated || (instance.GetFlowReplacementCount() == 0 && instance.GetAllocationKey() == nullptr);
    TProcess* process = calculated ? FRowAmounts.plain_process[i] : instance.GetProcess();
    if (plain && process != nullptr && (calculated || instance.GetParameters().Count() == 0)) {
      auto found = shapes.find(process);
      if (found == shapes.end()) {
        const int32_t outputs = gather(instance, at, true, 1.0);
        TShape shape{static_cast<int32_t>(shape_entries.size()), outputs,
                     static_cast<int32_t>(amounts.entries.size()) - begin};
        shape_entries.insert(shape_entries.end(), amounts.entries.begin() + begin, amounts.entries.end());
        amounts.entries.resize(static_cast<size_t>(begin));
        found = shapes.emplace(process, shape).first;
      }
      const TShape& shape = found->second;
      for (int32_t e = 0; e < shape.count; ++e)
        amounts.entries.push_back(scaled(shape_entries[static_cast<size_t>(shape.first + e)], at, scale));
      own.inputs = begin + shape.outputs;
    } else {
      const bool own_amounts = instance.GetFlowReplacementCount() == 0 && instance.GetAllocationKey() == nullptr;
      own.inputs = begin + gather(instance, at, own_amounts, scale);
    }
    own.end = static_cast<int32_t>(amounts.entries.size());
    for (int32_t e = begin; e < own.end; ++e) {
      TPlanFlowAmounts::TEntry& entry = amounts.entries[static_cast<size_t>(e)];
      entry.cancels = entry.in != 0 && std::fabs(entry.out - entry.in) < std::fabs(entry.out) * 1e-5;
    }
  }
  // Each flow's entries, for totals that touch only the flows they convert.
  amounts.flow_entry_start.assign(amounts.flows.size() + 1, 0);
  for (const TPlanFlowAmounts::TEntry& entry : amounts.entries) ++amounts.flow_entry_start[entry.flow + 1];
  for (size_t k = 0; k < amounts.flows.size(); ++k) amounts.flow_entry_start[k + 1] += amounts.flow_entry_start[k];
  amounts.by_flow.resize(amounts.entries.size());
  {
    std::vector<int32_t> next(amounts.flow_entry_start.begin(), amounts.flow_entry_start.end() - 1);
    for (size_t e = 0; e < amounts.entries.size(); ++e)
      amounts.by_flow[static_cast<size_t>(next[amounts.entries[e].flow]++)] = {amounts.entries[e],
                                                                               static_cast<int32_t>(e)};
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
  GetFlowAmounts();
  TPlanFlowAmounts& amounts = *FFlowAmounts;
  if (failure) return 0.0;
  const size_t flow_count = amounts.flows.size();
  // Only the entries of flows in the folder with a factor other than 0
  // contribute; they are picked per flow and then summed in plan order,
  // each instance's entries first (as TBasicProcessInstance::GetFlowTotal
  // counts them), so the sums are those of a walk over every instance.
  std::vector<double> factors(flow_count, 0.0);
  std::vector<int8_t> dynamic(flow_count, 0);
  std::vector<int32_t>& picked = amounts.picked;
  picked.clear();
  auto counts = [&](const TPlanFlowAmounts::TEntry& entry) {
    if (direction == kTotalInputs ? !entry.input : direction == kTotalOutputs ? entry.input : entry.also_output)
      return false;
    if (skip.empty()) return true;
    const auto found = skip.find(FProcessInstances[static_cast<size_t>(entry.instance)].get());
    return found == skip.end() ||
           !std::binary_search(found->second.begin(), found->second.end(), amounts.flows[entry.flow]->GetId());
  };
  for (size_t k = 0; k < flow_count; ++k) {
    TFlow& flow = *amounts.flows[k];
    const int32_t from = amounts.flow_entry_start[k];
    const int32_t to = amounts.flow_entry_start[k + 1];
    if (from == to || !flow.IsOfType(folder.GetId())) continue;
    dynamic[k] = HasDynamicConversion(flow) ? 1 : 0;
    bool mixed = false;
    if (dynamic[k] == 0) {
      // The factor does not depend on the instance: the first one stands for all.
      TBasicProcessInstance& first = *FProcessInstances[static_cast<size_t>(amounts.by_flow[from].entry.instance)];
      factors[k] = flow.GetConversionFactor(quantity, nullptr, mixed, &first, FlowTotalConversionMode(direction), weighting);
      if (factors[k] == 0 && !mixed) continue;
    }
    const size_t before = picked.size();
    for (int32_t at = from; at < to; ++at)
      if (counts(amounts.by_flow[static_cast<size_t>(at)].entry)) picked.push_back(at);
    if (picked.size() == before) continue;
    // Mixed units fail the total once the flow counts somewhere.
    if (mixed) {
      failure = true;
      return 0.0;
    }
    if (before > 0)
      std::inplace_merge(picked.begin(), picked.begin() + static_cast<std::ptrdiff_t>(before), picked.end(),
                         [&](int32_t a, int32_t b) {
                           return amounts.by_flow[static_cast<size_t>(a)].order <
                                  amounts.by_flow[static_cast<size_t>(b)].order;
                         });
  }

  double result = 0.0;
  for (size_t p = 0; p < picked.size();) {
    const int32_t at = amounts.by_flow[static_cast<size_t>(picked[p])].entry.instance;
    TBasicProcessInstance& instance = *FProcessInstances[static_cast<size_t>(at)];
    double total = 0.0;
    for (; p < picked.size() && amounts.by_flow[static_cast<size_t>(picked[p])].entry.instance == at; ++p) {
      const TPlanFlowAmounts::TEntry& entry = amounts.by_flow[static_cast<size_t>(picked[p])].entry;
      double g = factors[static_cast<size_t>(entry.flow)];
      if (dynamic[static_cast<size_t>(entry.flow)] != 0) {
        bool mixed = false;
        g = amounts.flows[static_cast<size_t>(entry.flow)]->GetConversionFactor(quantity, nullptr, mixed, &instance,
                                                                                 FlowTotalConversionMode(direction), weighting);
        if (mixed || failure) {
          failure = true;
          return 0.0;
        }
        if (g == 0) continue;
      }
      double value = 0.0;
      if (direction == kTotalBoth)
        value = entry.cancels ? 0.0 : g * (entry.out - entry.in);
      else
        value = g * (direction == kTotalInputs ? entry.in : entry.out);
      total = AddCancelling(total, value);
    }
    result = AddCancelling(result, total);
  }
  return result;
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

bool TPlan2::IsOpenOutputAtPlaceholder(TFlowBase* flow) {
  for (const auto& instance : FProcessInstances) {
    if (!instance->HasFlow(flow, false, TIOType(2)) || instance->IsFlowConnected(flow, false)) continue;
    const uint8_t type = instance->GetEndOfLifeType();
    return type == kEndOfLifeProduct || type == kEndOfLifeRest || type == kEndOfLifeDisassembling;
  }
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

std::unique_ptr<TDFSpecList> TPlan2::BuildBalanceFlowSpecs(TBasicProcessInstance* calling, bool is_input,
                                                           bool skip_recalculation, TFlowBase* only_flow) {
  const bool filtered = HasGroupFilter();
  if (!filtered && is_input) return nullptr;
  if (!skip_recalculation) {
    UpdateVariableFlowSpecs(calling);
    for (const auto& instance : FProcessInstances) {
      TProcess* process = instance->GetProcess();
      const int32_t type = process != nullptr ? process->GetDynamicFlowType() : 0;
      if ((process == nullptr || type == 4 || type == 5) && instance->GetFlowState() != kInstanceStateCurrent)
        instance->BuildVariableFlowSpecs();
    }
    PrepareBalanceFlowSpecs();
  }
  std::unique_ptr<TDFSpecList> result;
  std::unique_ptr<TIOList> balance = BuildBalanceIOList(is_input, TIOType(1));
  try {
    for (int b = balance->Count() - 1; b >= 0; --b) {
      auto* flow = dynamic_cast<TFlow*>((*balance)[b]->GetFlow());
      if (flow == nullptr || (only_flow != nullptr && !IsSameObject(flow, only_flow)) || !HasDynamicConversion(*flow))
        continue;
      for (int32_t c = 0; c < flow->GetConversionCount(); ++c) {
        TFlowQuantityConversion* conversion = flow->GetConversion(c);
        TQuantity* quantity = conversion->GetQuantity();
        if (!conversion->GetDynamic() || quantity == nullptr) continue;
        double weighted = 0.0;
        double sum = 0.0;
        for (const auto& instance : FProcessInstances) {
          if (!instance->HasFlow(flow, is_input, TIOType(1))) continue;
          if (!filtered && instance->IsFlowConnected(flow, is_input)) continue;
          const double amount = instance->GetScaledAmount(flow, is_input);
          bool mixed = false;
          weighted += amount * flow->GetConversionFactor(quantity, nullptr, mixed, instance.get(), is_input ? 0 : 1,
                                                         nullptr);
          sum += amount;
        }
        if (!filtered)
          for (const auto& flow_instance : FFlowInstances) {
            if (!IsSameObject(flow_instance->GetFlow(), flow)) continue;
            const double surplus = flow_instance->GetSurplus();
            if (!(surplus > 0)) continue;
            weighted += surplus * flow_instance->GetQuantityFactor(quantity);
            sum += surplus;
          }
        if (sum == 0) continue;
        if (result == nullptr) result = std::make_unique<TDFSpecList>();
        result->Add(std::make_unique<TDFSpec>(flow, quantity, is_input ? weighted / sum : weighted));
      }
    }
  } catch (...) {
    balance->ClearList(true);
    throw;
  }
  balance->ClearList(true);
  return result;
}

}  // namespace kuvo
