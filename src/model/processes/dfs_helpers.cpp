// Dynamic flow specification helpers: dynamic amounts, value updates,
// lookups, copies, replacement and usage questions over the lists of
// dynamic flow specifications and utilisation quotes.
#include "model/processes/dfs_helpers.h"

#include <algorithm>
#include <vector>

#include "model/core/kuvo_object.h"
#include "model/core/model_utils.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/params/formula_token.h"
#include "model/params/global_param.h"
#include "model/params/object_parameter.h"
#include "model/processes/exchange_list.h"

namespace kuvo {

namespace {

bool HasGuidOf(const TKuvoObject* object, const TKuvoObject* other) {
  return object != nullptr && other != nullptr && object->GetGuid() == other->GetGuid();
}

bool IsConversionDynamic(TKuvoObject* flow, TKuvoObject* quantity) {
  auto* as_flow = dynamic_cast<TFlow*>(flow);
  return as_flow != nullptr && quantity != nullptr && as_flow->IsConversionDynamic(quantity);
}

// The factor held by the flow's conversion into the quantity (no context).
double StoredFactor(TFlow& flow, TQuantity& quantity) { return flow.GetConversionFactor(&quantity, nullptr); }

// Σ over the inputs of IO type exactly 1 of (effective amount x g): g the
// stored factor of the input's flow, replaced by its specification's value
// when the input's conversion is dynamic and `specs` has one, times its
// utilisation quote when `quotes` has one.
double SumMarkedInputs(TIOList& inputs, TQuantity& quantity, const TDFSpecList* specs,
                       const TUtilsQuoteList* quotes) {
  double sum = 0;
  for (int i = 0; i < inputs.Count(); ++i) {
    TInOutput* input = inputs[i];
    if (input == nullptr || input->GetIOType() != TIOType::iotValuable) continue;
    auto* flow = dynamic_cast<TFlow*>(input->GetFlow());
    if (flow == nullptr) continue;
    double g = StoredFactor(*flow, quantity);
    if (specs != nullptr && flow->IsConversionDynamic(&quantity)) {
      const int index = IndexOfDFSpec(specs, flow, &quantity);
      if (index >= 0) g = specs->Get(index)->GetValue();
    }
    if (quotes != nullptr) {
      const int index = IndexOfUtilQuote(quotes, flow);
      if (index >= 0) g *= quotes->Get(index)->GetValue();
    }
    sum += inputs.GetEffectiveAmount(i) * g;
  }
  return sum;
}

// Type 5: the compound formula of the parameter bound to the output, if any.
const TKuvoToken* CompoundOutputFormula(TIOList& outputs, int index) {
  TInOutput* output = outputs[index];
  TObjectParameter* parameter = output != nullptr ? output->GetParameter() : nullptr;
  if (parameter == nullptr) return nullptr;
  return dynamic_cast<const TKuvoTokenComplex*>(parameter->GetFormula());
}

bool IsDynamicTypeOneOutput(TKuvoIOs& ios, TKuvoObject* flow, TKuvoObject* quantity) {
  return ios.GetOutputs().IndexOfFlow(flow, TIOType::iotValuable) >= 0 && IsConversionDynamic(flow, quantity);
}

bool FormulaDiffers(const TKuvoToken* mine, const TKuvoToken* theirs) {
  if ((mine == nullptr) != (theirs == nullptr)) return true;
  return mine != nullptr && !mine->IsEqual(theirs, nullptr, nullptr);
}

bool IsParameterHolder(const TKuvoRootObject* object) {
  return dynamic_cast<const TFlow*>(object) != nullptr || dynamic_cast<const TQuantity*>(object) != nullptr ||
         dynamic_cast<const TGlobalParam*>(object) != nullptr;
}

template <class List>
bool AnyFormula(const List* list, auto&& test) {
  if (list == nullptr) return false;
  for (const auto& entry : list->Items())
    if (entry->GetFormula() != nullptr && test(*entry->GetFormula())) return true;
  return false;
}

}  // namespace

// ---- Dynamic amounts ----

double CalcDynamicFlowAmount(TKuvoObject* flow, TKuvoObject* quantity, TKuvoIOs& ios, const TDFSpecList* specs,
                             const TUtilsQuoteList* quotes, uint8_t dynamic_flow_type) {
  auto* the_flow = dynamic_cast<TFlow*>(flow);
  auto* the_quantity = dynamic_cast<TQuantity*>(quantity);
  if (the_flow == nullptr || the_quantity == nullptr) return 0;
  TIOList& outputs = ios.GetOutputs();
  const int b = outputs.IndexOfFlow(the_flow, TIOType::iotValuable);
  const double f = b >= 0 ? StoredFactor(*the_flow, *the_quantity) : 0;
  const bool dynamic = the_flow->IsConversionDynamic(the_quantity);
  if (b >= 0 && dynamic && the_quantity->GetContinuous()) {
    switch (dynamic_flow_type) {
      case 1:
      case 3:
        return SumMarkedInputs(ios.GetInputs(), *the_quantity, specs, quotes);
      case 2:
        return SumMarkedInputs(ios.GetInputs(), *the_quantity, specs, nullptr);
      case 5:
        if (const TKuvoToken* formula = CompoundOutputFormula(outputs, b))
          return formula->ScaledInputTotal(ios.GetInputs(), the_quantity);
        return f * outputs.GetEffectiveAmount(b);
      default:
        return f * outputs.GetEffectiveAmount(b);
    }
  }
  if (dynamic) return f * outputs.GetEffectiveAmount(b);  // 0 when b is not found
  return 0;
}

void UpdateDFSpecValues(TDFSpecList* list, const TDFSpecList* lookup, const TUtilsQuoteList* quotes, TKuvoIOs& ios,
                        uint8_t dynamic_flow_type) {
  if (list == nullptr) return;
  for (int i = list->Count() - 1; i >= 0; --i) {
    TDFSpec& dfs = *list->Get(i);
    if (dynamic_flow_type == 4 && dfs.HasFormula()) dfs.SetFormula(nullptr);
    if (dfs.HasFormula()) {
      dfs.SetValue(dfs.GetFormula()->Evaluate());
      continue;
    }
    const double value =
        CalcDynamicFlowAmount(dfs.GetFlow(), dfs.GetQuantity(), ios, lookup, quotes, dynamic_flow_type);
    dfs.SetValue(value);
    if (value == 0 && !IsDynamicTypeOneOutput(ios, dfs.GetFlow(), dfs.GetQuantity())) list->Delete(i);
  }
}

void UpdateUtilQuoteValues(TUtilsQuoteList* list, uint8_t dynamic_flow_type) {
  if (list == nullptr) return;
  const bool with_formulas = dynamic_flow_type == 1 || dynamic_flow_type == 3;
  for (int i = list->Count() - 1; i >= 0; --i) {
    TUtilquote& quote = *list->Get(i);
    if (with_formulas) {
      quote.SetValue(quote.HasFormula() ? quote.GetFormula()->Evaluate() : 1.0);
    } else {
      quote.SetFormula(nullptr);
      quote.SetValue(1.0);
    }
  }
}

std::unique_ptr<TDFSpecList> CreateDFSpecsFromIOs(TKuvoIOs& ios, TKuvoRootObject* instance, bool is_input) {
  auto specs = std::make_unique<TDFSpecList>();
  TIOList& list = ios.GetList(is_input);
  const int32_t mode = is_input ? 0 : 1;
  for (int i = 0; i < list.Count(); ++i) {
    TInOutput* exchange = list[i];
    if (exchange == nullptr || exchange->GetIOType() != TIOType::iotValuable) continue;
    auto* flow = dynamic_cast<TFlow*>(exchange->GetFlow());
    if (flow == nullptr || !HasDynamicConversion(*flow)) continue;
    for (int32_t c = 0; c < flow->GetConversionCount(); ++c) {
      TFlowQuantityConversion* conversion = flow->GetConversion(c);
      if (!conversion->GetDynamic()) continue;
      bool mixed_units = false;
      const double value =
          flow->GetConversionFactor(conversion->GetQuantity(), nullptr, mixed_units, instance, mode, nullptr);
      specs->Add(std::make_unique<TDFSpec>(flow, conversion->GetQuantity(), value));
    }
  }
  return specs;
}

// ---- Lookups and list maintenance ----

int IndexOfDFSpec(const TDFSpecList* list, const TKuvoObject* flow, const TKuvoObject* quantity) {
  if (list == nullptr) return -1;
  for (int i = list->Count() - 1; i >= 0; --i) {
    const TDFSpec& dfs = *list->Get(i);
    if (IsSameObject(dfs.GetFlow(), flow) && HasGuidOf(dfs.GetQuantity(), quantity)) return i;
  }
  return -1;
}

int IndexOfUtilQuote(const TUtilsQuoteList* list, const TKuvoObject* flow) {
  if (list == nullptr) return -1;
  for (int i = list->Count() - 1; i >= 0; --i)
    if (HasGuidOf(list->Get(i)->GetFlow(), flow)) return i;
  return -1;
}

void FreeDFSpecList(std::unique_ptr<TDFSpecList>& list) { list.reset(); }

void FreeUtilQuoteList(std::unique_ptr<TUtilsQuoteList>& list) { list.reset(); }

std::unique_ptr<TDFSpecList> CopyDFSpecList(const TDFSpecList* list, bool without_formulas,
                                            const TKuvoRootObject* old_owner, TKuvoRootObject* new_owner) {
  if (list == nullptr) return nullptr;
  auto copy = std::make_unique<TDFSpecList>();
  for (const auto& dfs : list->Items()) copy->Add(dfs->Clone(old_owner, new_owner, !without_formulas));
  return copy;
}

bool RemoveDFSpecsOfFlow(std::unique_ptr<TDFSpecList>& list, const TKuvoObject* flow) {
  if (list == nullptr) return false;
  bool removed = false;
  for (int i = list->Count() - 1; i >= 0; --i)
    if (list->Get(i)->GetFlow() == flow) {
      list->Delete(i);
      removed = true;
    }
  if (list->IsEmpty()) list.reset();
  return removed;
}

bool SyncDFSpecsOfFlow(std::unique_ptr<TDFSpecList>& list, const TDFSpecList* source, TKuvoObject* flow) {
  if (source == nullptr) return RemoveDFSpecsOfFlow(list, flow);
  std::vector<TDFSpec*> own;
  if (list != nullptr)
    for (const auto& dfs : list->Items())
      if (dfs->GetFlow() == flow) own.push_back(dfs.get());
  bool changed = false;
  for (const auto& theirs : source->Items()) {
    if (theirs->GetFlow() != flow) continue;
    auto match = std::find_if(own.begin(), own.end(),
                              [&](const TDFSpec* mine) { return mine->GetQuantity() == theirs->GetQuantity(); });
    if (match == own.end()) {
      if (list == nullptr) list = std::make_unique<TDFSpecList>();
      list->Add(theirs->Clone(nullptr, nullptr, true));
      changed = true;
      continue;
    }
    TDFSpec& mine = **match;
    if (FormulaDiffers(mine.GetFormula(), theirs->GetFormula())) {
      mine.SetFormula(theirs->HasFormula() ? theirs->GetFormula()->Clone(nullptr, nullptr) : nullptr);
      changed = true;
    }
    if (CompareValues(mine.GetValue(), theirs->GetValue()) != 0) {
      mine.SetValue(theirs->GetValue());
      changed = true;
    }
    own.erase(match);
  }
  for (TDFSpec* left_over : own) {
    list->Delete(list->IndexOf(left_over));
    changed = true;
  }
  if (list != nullptr && list->IsEmpty()) list.reset();
  return changed;
}

bool DFSpecsDifferForFlow(const TDFSpecList* a, const TDFSpecList* b, const TKuvoObject* flow) {
  int counted_in_a = 0;
  if (a != nullptr)
    for (const auto& mine : a->Items()) {
      if (!IsSameObject(mine->GetFlow(), flow)) continue;
      ++counted_in_a;
      const TDFSpec* partner = nullptr;
      if (b != nullptr)
        for (const auto& theirs : b->Items())
          if (IsSameObject(theirs->GetFlow(), mine->GetFlow()) && theirs->GetQuantity() == mine->GetQuantity()) {
            partner = theirs.get();
            break;
          }
      if (partner == nullptr || CompareValues(mine->GetValue(), partner->GetValue()) != 0) return true;
    }
  int counted_in_b = 0;
  if (b != nullptr)
    for (const auto& theirs : b->Items())
      if (IsSameObject(theirs->GetFlow(), flow)) ++counted_in_b;
  return counted_in_a != counted_in_b;
}

// ---- Replacement ----

void ReplaceObjectInDFSpecs(TDFSpecList* list, TKuvoObject* old_object, TKuvoObject* new_object,
                            bool drop_duplicates) {
  if (list == nullptr) return;
  auto has_spec = [&](auto&& same) {
    for (const auto& dfs : list->Items())
      if (same(*dfs)) return true;
    return false;
  };
  if (dynamic_cast<TFlow*>(old_object) != nullptr) {
    for (int i = 0; i < list->Count();) {
      TDFSpec& dfs = *list->Get(i);
      if (!IsSameObject(dfs.GetFlow(), old_object)) {
        ++i;
        continue;
      }
      const bool duplicate = has_spec([&](const TDFSpec& other) {
        return IsSameObject(other.GetFlow(), new_object) && other.GetQuantity() == dfs.GetQuantity();
      });
      if (IsConversionDynamic(new_object, dfs.GetQuantity()) && !duplicate) {
        dfs.SetFlow(new_object);
        ++i;
      } else if (drop_duplicates) {
        list->Delete(i);
      } else {
        ++i;
      }
    }
  } else if (dynamic_cast<TQuantity*>(old_object) != nullptr) {
    for (int i = 0; i < list->Count();) {
      TDFSpec& dfs = *list->Get(i);
      if (dfs.GetQuantity() != old_object) {
        ++i;
        continue;
      }
      const bool duplicate = has_spec([&](const TDFSpec& other) {
        return other.GetFlow() == dfs.GetFlow() && other.GetQuantity() == new_object;
      });
      if (IsConversionDynamic(dfs.GetFlow(), new_object) && !duplicate) {
        dfs.SetQuantity(new_object);
        ++i;
      } else if (drop_duplicates) {
        list->Delete(i);
      } else {
        ++i;
      }
    }
  }
  for (const auto& dfs : list->Items())
    if (dfs->GetFormula() != nullptr) dfs->GetFormula()->ReplaceObject(old_object, new_object);
}

void ReplaceFlowInUtilQuotes(TUtilsQuoteList* list, TKuvoObject* old_object, TKuvoObject* new_object) {
  if (list == nullptr) return;
  if (dynamic_cast<TFlow*>(old_object) != nullptr) {
    int old_index = -1;
    bool new_has_quote = false;
    for (int i = 0; i < list->Count(); ++i) {
      TKuvoObject* quote_flow = list->Get(i)->GetFlow();
      if (old_index < 0 && quote_flow == old_object) old_index = i;
      if (quote_flow == new_object) new_has_quote = true;
    }
    if (old_index >= 0) {
      if (new_has_quote)
        list->Delete(old_index);
      else
        list->Get(old_index)->SetFlow(new_object);
    }
  }
  for (const auto& quote : list->Items())
    if (quote->GetFormula() != nullptr) quote->GetFormula()->ReplaceObject(old_object, new_object);
}

// ---- Questions ----

bool DFSpecsUseObject(const TDFSpecList* list, const TKuvoObject* object) {
  if (list == nullptr) return false;
  for (const auto& dfs : list->Items())
    if (dfs->GetFlow() == object || dfs->GetQuantity() == object ||
        (dfs->GetFormula() != nullptr && dfs->GetFormula()->DependsOnObject(object)))
      return true;
  return false;
}

bool UtilQuotesUseObject(const TUtilsQuoteList* list, const TKuvoObject* object) {
  if (list == nullptr) return false;
  for (const auto& quote : list->Items())
    if (quote->GetFlow() == object || (quote->GetFormula() != nullptr && quote->GetFormula()->DependsOnObject(object)))
      return true;
  return false;
}

bool DFSpecsUseParameter(const TDFSpecList* list, const TKuvoRootObject* object, std::string_view name) {
  if (!IsParameterHolder(object)) return false;
  return AnyFormula(list, [&](const TKuvoToken& formula) { return formula.ReferencesParameter(object, name); });
}

bool UtilQuotesUseParameter(const TUtilsQuoteList* list, const TKuvoRootObject* object, std::string_view name) {
  if (!IsParameterHolder(object)) return false;
  return AnyFormula(list, [&](const TKuvoToken& formula) { return formula.ReferencesParameter(object, name); });
}

bool DFSpecsFormulaUsesFlow(const TDFSpecList* list, const TKuvoRootObject* flow, const TKuvoRootObject* quantity) {
  return AnyFormula(list,
                    [&](const TKuvoToken& formula) { return formula.FlowFunctionUsesFlow(flow, quantity); });
}

bool UtilQuotesFormulaUsesFlow(const TUtilsQuoteList* list, const TKuvoRootObject* flow,
                               const TKuvoRootObject* quantity) {
  return AnyFormula(list,
                    [&](const TKuvoToken& formula) { return formula.FlowFunctionUsesFlow(flow, quantity); });
}

}  // namespace kuvo
