#include "model/processes/process.h"

#include <algorithm>
#include <utility>

#include "foundation/collation.h"
#include "foundation/date_time.h"
#include "foundation/number_text.h"
#include "foundation/translation.h"
#include "model/cache/object_cache.h"
#include "model/core/change_report.h"
#include "model/core/model_services.h"
#include "model/core/model_utils.h"
#include "model/core/object_cache_interface.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"
#include "model/params/evaluation_context.h"
#include "model/params/object_parameter.h"
#include "model/params/quality_indicator.h"
#include "model/processes/dfs_helpers.h"
#include "model/processes/process_cost_rows.h"

namespace kuvo {

const TResStringRec SProcessCaption = {"Process"};

namespace {

const TResStringRec SProcTypeUSo = {"u-so"};
const TResStringRec SProcTypeUBb = {"u-bb"};
const TResStringRec SProcTypeAgg = {"agg"};
const TResStringRec SProcTypePAgg = {"p-agg"};
const TResStringRec SProcTypeAps = {"aps"};
const TResStringRec SInputsCaption = {"Inputs"};
const TResStringRec SOutputsCaption = {"Outputs"};
const TResStringRec SCompletenessCaption = {"Completeness"};
const TResStringRec SLatitudeCaption = {"Latitude"};
const TResStringRec SMeridianCaption = {"Meridian"};
const TResStringRec SMachineCostsCaption = {"Machine costs"};
const TResStringRec SPersonnelCostsCaption = {"Personnel costs"};
const TResStringRec SUtilQuotesCaption = {"Utilization quotas (Inputs)"};
const TResStringRec SDFSpecsCaption = {"Variable flow quantities (output)"};
const TResStringRec SNotPresent = {"not present"};

constexpr int32_t kDQIFolderCompleteness = 900001;
constexpr int32_t kDQIFolderSecond = 900002;

TFlow* AsFlow(TKuvoObject* object) { return dynamic_cast<TFlow*>(object); }

// The flow's conversion into the quantity is flagged dynamic.
bool IsDynamic(TKuvoObject* flow, TKuvoObject* quantity) {
  TFlow* f = AsFlow(flow);
  return f != nullptr && quantity != nullptr && f->IsConversionDynamic(quantity);
}

// Both unbound, or bound to parameters of the same name (case-sensitive).
bool SameBinding(const TObjectParameter* a, const TObjectParameter* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->GetName() == b->GetName();
}

std::string ExchangeLineText(const TIOList& list, int index) {
  const TInOutput& exchange = *list[index];
  std::string text = exchange.GetParameterName();
  text += '\t';
  TFlowBase* flow_base = exchange.GetFlow();
  auto* flow = dynamic_cast<TFlow*>(flow_base);
  TQuantity* quantity = flow != nullptr ? flow->GetReferenceQuantity() : nullptr;
  if (flow_base != nullptr) text += flow_base->GetDisplayNameWithType();
  text += '\t';
  if (quantity != nullptr) text += quantity->GetName();
  text += '\t';
  text += FormatPrecision(list.GetEffectiveAmount(index), CurrentPrecisionFmt());
  text += '\t';
  if (quantity != nullptr && quantity->GetReferenceUnit() != nullptr) text += quantity->GetReferenceUnit()->GetName();
  text += '\t';
  text += IOTypeMark(exchange.GetIOType());
  text += '\t';
  text += std::to_string(exchange.GetVariation()) + " %";
  text += '\t';
  text += std::to_string(exchange.GetDataQuality());
  text += '\t';
  text += exchange.GetComment();
  return text;
}

// Merges two cost rows of one list when a flow replaces another: the row of
// the new flow survives with the cycle-time-weighted rate.
template <class Row>
void ReplaceFlowInCostRows(std::vector<std::unique_ptr<Row>>& rows, TKuvoObject* old_flow, TKuvoObject* new_flow) {
  auto find = [&](TKuvoObject* flow) {
    return std::find_if(rows.begin(), rows.end(),
                        [&](const std::unique_ptr<Row>& row) { return row->GetFlow() == flow; });
  };
  auto old_row = find(old_flow);
  if (old_row == rows.end()) return;
  auto new_row = find(new_flow);
  if (new_row != rows.end()) {
    Row& keep = **new_row;
    Row& drop = **old_row;
    const double a = keep.GetEffectiveCycleTime() + drop.GetEffectiveCycleTime();
    const double rate = a != 0 ? (keep.GetRate() * keep.GetEffectiveCycleTime() +
                                  drop.GetRate() * drop.GetEffectiveCycleTime()) / a
                               : (keep.GetRate() + drop.GetRate()) / 2;
    keep.SetRate(rate);
    keep.SetCycleTime(a);
    rows.erase(old_row);
  } else if (auto* flow = dynamic_cast<TFlowBase*>(new_flow)) {
    (*old_row)->SetFlow(flow);
  }
}

template <class Row>
void RefreshCostRows(std::vector<std::unique_ptr<Row>>& rows) {
  for (auto& row : rows) {
    const double effective = row->GetEffectiveCycleTime();
    row->SetCycleTime(0);
    row->SetCycleTime(effective);
  }
}

// Counts differ, or a row of this list has no partner by flow with the same
// effective cycle time, total and binding (names without regard to case).
template <class Row>
bool CostRowsDiffer(const std::vector<std::unique_ptr<Row>>& mine, const std::vector<std::unique_ptr<Row>>& theirs) {
  if (mine.size() != theirs.size()) return true;
  for (const auto& row : mine) {
    auto partner = std::find_if(theirs.begin(), theirs.end(), [&](const std::unique_ptr<Row>& other) {
      return IsSameRootObject(row->GetFlow(), other->GetFlow());
    });
    if (partner == theirs.end()) return true;
    Row& other = **partner;
    if (CompareValues(row->GetEffectiveCycleTime(), other.GetEffectiveCycleTime()) != 0) return true;
    if (CompareValues(row->CalcTotal(), other.CalcTotal()) != 0) return true;
    const TObjectParameter* a = row->GetParameter();
    const TObjectParameter* b = other.GetParameter();
    if ((a == nullptr) != (b == nullptr)) return true;
    if (a != nullptr && !SameText(a->GetName(), b->GetName())) return true;
  }
  return false;
}

template <class List, class Match>
bool RecordsDiffer(const List* mine, const List* theirs, const TKuvoRootObject* my_owner,
                   const TKuvoRootObject* their_owner, Match match) {
  const int mine_count = mine != nullptr ? mine->Count() : 0;
  const int their_count = theirs != nullptr ? theirs->Count() : 0;
  if (mine_count != their_count) return true;
  for (int i = 0; i < mine_count; ++i) {
    auto* record = mine->Get(i);
    decltype(record) partner = nullptr;
    for (int j = 0; j < their_count && partner == nullptr; ++j)
      if (match(*record, *theirs->Get(j))) partner = theirs->Get(j);
    if (partner == nullptr || CompareValues(record->GetValue(), partner->GetValue()) != 0) return true;
    if (record->HasFormula() != partner->HasFormula()) return true;
    if (record->HasFormula() && !record->GetFormula()->IsEqual(partner->GetFormula(), my_owner, their_owner))
      return true;
  }
  return false;
}

}  // namespace

std::string ProcessTypeCaption(int32_t process_type) {
  switch (process_type) {
    case 0: return LoadResText(SProcTypeUSo);
    case 1: return LoadResText(SProcTypeUBb);
    case 2: return LoadResText(SProcTypeAgg);
    case 3: return LoadResText(SProcTypePAgg);
    case 4: return LoadResText(SProcTypeAps);
    default: return {};
  }
}

TProcess::TProcess() : FIOs(std::make_unique<TKuvoIOs>(this)) {
  const int year = DecodeDateTime(Now()).Year;
  FInts[kProcYear] = year;
  FInts[kProcLCWEYear] = year;
  SetObjectClass(TObjectType::Process);
}

TProcess::~TProcess() {
  FreeDetails();
  FIOs->Clear(true);
}

void TProcess::FreeDetails() {
  for (int i = FLCWT.Count(); i-- > 0;) FLCWT.Delete(i);
  FMachCosts.clear();
  FPersCosts.clear();
  FDFSpecs.reset();
  FUtilQuotes.reset();
}

TObjectType TProcess::GetObjectClass() const {
  const TObjectType stored = TBasicProcess::GetObjectClass();
  return stored == TObjectType::Unknown ? TObjectType::Process : stored;
}

std::string TProcess::GetKindCaption() const { return LoadResText(SProcessCaption); }
std::string TProcess::GetClassCaption() const { return "Process"; }

// ---- Exchanges ----

bool TProcess::HasExchange(const TKuvoObject* flow, bool is_input, TIOType min_type) const {
  return FIOs->GetList(is_input).IndexOfFlow(flow, min_type) != -1;
}

bool TProcess::HasExchange(const TKuvoObject* flow) {
  return HasExchange(flow, true, TIOType::iotPlain) || HasExchange(flow, false, TIOType::iotPlain);
}

std::unique_ptr<TQuantityIOList> TProcess::CopyIOList(bool is_input, TIOType min_type) const {
  auto list = std::make_unique<TQuantityIOList>(const_cast<TProcess*>(this));
  list->CopyFrom(FIOs->GetList(is_input), min_type, const_cast<TProcess*>(this));
  return list;
}

int TProcess::CountMarkedExchanges(bool is_input, bool only_type1, bool non_zero) const {
  return FIOs->GetList(is_input).CountMarkedExchanges(only_type1, non_zero);
}

bool TProcess::HasNegativeAmount() const {
  return FIOs->GetInputs().HasNegativeAmount() || FIOs->GetOutputs().HasNegativeAmount();
}

// ---- Dynamic flow type ----

int32_t TProcess::GetDynamicFlowType() const {
  try {
    return GetIntProperty(kProcDynamicFlowType) & 0xFF;
  } catch (...) {
    return 0;
  }
}

void TProcess::SetDynamicFlowType(uint8_t type) { SetIntProperty(kProcDynamicFlowType, type); }

// ---- LCWE ----

void TProcess::AddLCWT(std::unique_ptr<TLCWT> entry) { FLCWT.Add(std::move(entry)); }

void TProcess::DeleteLCWT(int index) { FLCWT.Delete(index); }

void TProcess::SetLCWEAlias(TObjectParameter* parameter) {
  FLCWEAlias = parameter;
  if (parameter != nullptr) FLCWEFactor = parameter->GetValue();
}

void TProcess::AddDFSpec(std::unique_ptr<TDFSpec> dfs) {
  if (FDFSpecs == nullptr) FDFSpecs = std::make_unique<TDFSpecList>();
  FDFSpecs->Add(std::move(dfs));
}

void TProcess::AddUtilQuote(std::unique_ptr<TUtilquote> quote) {
  if (FUtilQuotes == nullptr) FUtilQuotes = std::make_unique<TUtilsQuoteList>();
  FUtilQuotes->Add(std::move(quote));
}

// ---- Conversions and formulas ----

double TProcess::GetDynamicConversionFactor(TKuvoObject* flow, TKuvoObject* quantity) {
  TFlow* f = AsFlow(flow);
  if (f == nullptr || quantity == nullptr) return 0;
  if (!f->IsConversionDynamic(quantity)) return f->GetConversionFactor(quantity, nullptr);
  TEvaluationContextGuard guard(this);
  TIOList& outputs = FIOs->GetOutputs();
  const int index = outputs.IndexOfFlow(flow, TIOType::iotPlain);
  const double x = index >= 0 ? outputs.GetEffectiveAmount(index) : 0.0;
  if (x == 0) return 0;
  const int dfs = IndexOfDFSpec(FDFSpecs.get(), flow, quantity);
  if (dfs >= 0) return FDFSpecs->Get(dfs)->GetValue() / x;
  return CalcDynamicFlowAmount(flow, quantity, *FIOs, nullptr, FUtilQuotes.get(),
                               static_cast<uint8_t>(GetDynamicFlowType())) /
         x;
}

double TProcess::GetContextConversionFactor(TFlow& flow, TQuantity& quantity) {
  return GetDynamicConversionFactor(&flow, &quantity);
}

bool TProcess::HasDynamicMarkedInput(IDataObject* quantity) {
  const TIOList& inputs = FIOs->GetInputs();
  for (int i = 0; i < inputs.Count(); ++i) {
    const TInOutput* exchange = inputs[i];
    if (exchange->GetIOType() != TIOType::iotValuable) continue;
    if (auto* flow = dynamic_cast<TFlow*>(exchange->GetFlow()); flow != nullptr && flow->IsConversionDynamic(quantity))
      return true;
  }
  return false;
}

double TProcess::SumMarkedInputsInQuantity(IDataObject* quantity) {
  TEvaluationContextGuard guard(this);
  TIOList& inputs = FIOs->GetInputs();
  double sum = 0;
  for (int i = 0; i < inputs.Count(); ++i) {
    const TInOutput* exchange = inputs[i];
    if (exchange->GetIOType() != TIOType::iotValuable) continue;
    auto* flow = dynamic_cast<TFlow*>(exchange->GetFlow());
    if (flow == nullptr) continue;
    sum += inputs.GetEffectiveAmount(i) * flow->GetConversionFactor(quantity, this);
  }
  return sum;
}

bool TProcess::FormulaUsesFlow(const TKuvoRootObject* flow, const TKuvoRootObject* quantity,
                               bool exclude_variable) const {
  const int32_t type = GetDynamicFlowType();
  if (exclude_variable && (type == 4 || type == 5)) return false;
  return TBasicProcess::FormulaUsesFlow(flow, quantity) ||
         UtilQuotesFormulaUsesFlow(FUtilQuotes.get(), flow, quantity) ||
         DFSpecsFormulaUsesFlow(FDFSpecs.get(), flow, quantity);
}

bool TProcess::FormulaUsesFlow(const TKuvoRootObject* flow, const TKuvoRootObject* quantity) const {
  return FormulaUsesFlow(flow, quantity, false);
}

// ---- Evaluation ----

void TProcess::EvaluateParameters() {
  TBasicProcess::EvaluateParameters();
  if (FLCWEAlias != nullptr) FLCWEFactor = FLCWEAlias->GetValue();
  TEvaluationContextGuard guard(this);
  const auto type = static_cast<uint8_t>(GetDynamicFlowType());
  // The helpers drop formulas that the type does not use (quotes of types
  // other than 1 and 3, specifications of type 4). The user's formulas are
  // kept aside for that call and given back, so that switching the type
  // back restores them.
  std::vector<std::pair<TUtilquote*, TKuvoTokenPtr>> kept_quotes;
  std::vector<std::pair<TDFSpec*, TKuvoTokenPtr>> kept_specs;
  auto keep_formulas = [](auto* list, auto& kept) {
    if (list == nullptr) return;
    for (int i = 0; i < list->Count(); ++i)
      if (list->Get(i)->HasFormula()) kept.emplace_back(list->Get(i), list->Get(i)->TakeFormula());
  };
  if (type != 1 && type != 3) keep_formulas(FUtilQuotes.get(), kept_quotes);
  if (type == 4) keep_formulas(FDFSpecs.get(), kept_specs);
  auto give_back = [](auto* list, auto& kept) {
    for (auto& [record, formula] : kept)
      if (list != nullptr && list->IndexOf(record) >= 0) record->SetFormula(std::move(formula));
    kept.clear();
  };
  auto restore = [&] {
    give_back(FUtilQuotes.get(), kept_quotes);
    give_back(FDFSpecs.get(), kept_specs);
  };
  try {
    UpdateUtilQuoteValues(FUtilQuotes.get(), type);
    UpdateDFSpecValues(FDFSpecs.get(), nullptr, FUtilQuotes.get(), *FIOs, type);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// ---- Display ----

std::string TProcess::GetDisplayName() const {
  if (IObjectAliasList* aliases = ObjectAliasListSlot().Get())
    if (std::optional<std::string> alias = aliases->FindObjectAlias(*this)) return *alias;
  std::string name = GetName();
  const std::string& nation = FTexts[kProcNation];
  if (!nation.empty()) name = nation + ": " + name;
  const std::string& source = FTexts[kProcDataSource];
  if (!source.empty()) name += " " + source;
  if (FInts[kProcType] != 2) name += " <" + ProcessTypeCaption(FInts[kProcType]) + ">";
  return name;
}

std::string TProcess::GetHint(bool plain) const {
  const std::string separator = plain ? "|" : "<font color=\"clblack\"> | </font>";
  std::string h = FTexts[kProcMixTypes];
  size_t counted = h.size();
  if (!plain && h.size() > 41) {
    h = h.substr(0, 40) + "...";
    counted = 40;
  }
  const std::string& additions = FTexts[kProcAdditions];
  if (!h.empty() && !additions.empty()) h += separator;
  if (!plain && counted + additions.size() > 71) {
    const size_t room = counted < 70 ? 70 - counted : 0;
    h += additions.substr(0, room) + "...";
  } else {
    h += additions;
  }
  const std::string& standards = FTexts[kProcTreatmentStandards];
  if (!h.empty() && !standards.empty()) h = separator + h;
  return standards + h;
}

// ---- Base chain ----

void TProcess::Accept(IDataModelVisitor* visitor) {
  TBasicProcess::Accept(visitor);
  FIOs->Accept(visitor);
  if (FDQI != nullptr) FDQI->Accept(visitor);
  if (FLCWEDQI != nullptr) FLCWEDQI->Accept(visitor);
}

void TProcess::Assign(const TKuvoObject* source) {
  if (source == this || source == nullptr) return;
  TBasicProcess::Assign(source);
  const auto* other = dynamic_cast<const TProcess*>(source);
  if (other == nullptr || IsStub()) return;
  FLatitude = other->FLatitude;
  FLongitude = other->FLongitude;
  FDQI = other->FDQI;
  FLCWEDQI = other->FLCWEDQI;
  SetLCWEAlias(other->FLCWEAlias != nullptr ? FindParameter(other->FLCWEAlias->GetName()) : nullptr);
  FLCWEFactor = other->FLCWEFactor;
  FIOs->CopyFrom(*other->FIOs, TIOType::iotPlain, this);
  for (const auto& entry : other->FLCWT.Items())
    if (!entry->IsEmpty()) FLCWT.Add(entry->Clone());
  for (const auto& row : other->FMachCosts)
    FMachCosts.emplace_back(static_cast<TProcMachCost*>(row->Clone(this).release()));
  for (const auto& row : other->FPersCosts)
    FPersCosts.emplace_back(static_cast<TProcPersCost*>(row->Clone(this).release()));
  FDFSpecs.reset();
  FUtilQuotes.reset();
  TEvaluationContextGuard guard(this);
  if (other->FDFSpecs != nullptr)
    for (const auto& dfs : other->FDFSpecs->Items())
      if (IsDynamic(dfs->GetFlow(), dfs->GetQuantity())) AddDFSpec(dfs->Clone(other, this, true));
  if (other->FUtilQuotes != nullptr)
    for (const auto& quote : other->FUtilQuotes->Items()) AddUtilQuote(quote->Clone(other, this, true));
}

void TProcess::Clear() {
  TBasicProcess::Clear();
  if (FIOs != nullptr) FIOs->Clear(true);
  FreeDetails();
  FLCWEAlias = nullptr;
}

void TProcess::ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) {
  TBasicProcess::ReplaceReference(old_object, new_object, mode);
  if (new_object != nullptr && !new_object->IsStub()) {
    if (dynamic_cast<TFlowBase*>(old_object) != nullptr && dynamic_cast<TFlowBase*>(new_object) != nullptr) {
      FIOs->ReplaceFlow(old_object, new_object);
      ReplaceFlowInCostRows(FMachCosts, old_object, new_object);
      ReplaceFlowInCostRows(FPersCosts, old_object, new_object);
      int old_index = -1;
      int new_index = -1;
      for (int i = 0; i < FLCWT.Count(); ++i) {
        if (old_index < 0 && FLCWT.Get(i)->GetFlow() == old_object) old_index = i;
        if (new_index < 0 && FLCWT.Get(i)->GetFlow() == new_object) new_index = i;
      }
      if (old_index >= 0 && new_index >= 0) {
        TLCWT& keep = *FLCWT.Get(new_index);
        const TLCWT& drop = *FLCWT.Get(old_index);
        keep.SetAmount(keep.GetAmount() + drop.GetAmount());
        keep.SetAmountExt(keep.GetAmountExt() + drop.GetAmountExt());
        FLCWT.Delete(old_index);
      } else if (old_index >= 0) {
        FLCWT.Get(old_index)->SetFlow(new_object);
        std::vector<std::unique_ptr<TLCWT>> entries;
        while (FLCWT.Count() > 0) entries.push_back(FLCWT.Extract(0));
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a->GetFlowId() < b->GetFlowId(); });
        for (auto& entry : entries) FLCWT.Add(std::move(entry));
      }
    } else if (dynamic_cast<TDQI*>(old_object) != nullptr) {
      if (auto* indicator = dynamic_cast<TDQI*>(new_object)) {
        if (FDQI == old_object) FDQI = indicator;
        if (FLCWEDQI == old_object) FLCWEDQI = indicator;
      }
    }
  }
  ReplaceFlowInUtilQuotes(FUtilQuotes.get(), old_object, new_object);
  ReplaceObjectInDFSpecs(FDFSpecs.get(), old_object, new_object, true);
}

bool TProcess::AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                   bool skip_process_links) {
  const bool added = TBasicProcess::AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  if (!added || IsStub()) return added;
  auto add = [&](TKuvoObject* object) {
    if (object != nullptr) object->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  };
  if (IObjectCache* cache = GetObjectCache()) {
    auto add_folder = [&](int32_t folder) {
      for (TKuvoObject* o = cache->GetFirstObjectInFolder(folder); o != nullptr; o = cache->GetNextObjectInFolder(o))
        add(o);
    };
    add_folder(kDQIFolderCompleteness);
    add_folder(kDQIFolderSecond);
    if (FLCWEDQI != nullptr) add_folder(FLCWEDQI->GetTypeId());
  }
  for (bool input : {true, false}) {
    const TIOList& exchanges = FIOs->GetList(input);
    for (int i = 0; i < exchanges.Count(); ++i) add(exchanges[i]->GetFlow());
  }
  for (const auto& entry : FLCWT.Items()) add(entry->GetFlow());
  for (const auto& row : FMachCosts) add(row->GetFlow());
  for (const auto& row : FPersCosts) add(row->GetFlow());
  if (FUtilQuotes != nullptr)
    for (const auto& quote : FUtilQuotes->Items()) {
      add(quote->GetFlow());
      if (quote->HasFormula())
        quote->GetFormula()->CollectReferencedObjects(list, sorted_count, with_references, skip_process_links);
    }
  if (FDFSpecs != nullptr)
    for (const auto& dfs : FDFSpecs->Items()) {
      add(dfs->GetFlow());
      add(dfs->GetQuantity());
      if (dfs->HasFormula())
        dfs->GetFormula()->CollectReferencedObjects(list, sorted_count, with_references, skip_process_links);
    }
  return added;
}

void TProcess::ResolveReferencesFromCache(const TReferenceResolver& resolver) {
  TBasicProcess::ResolveReferencesFromCache(resolver);
  auto relink_indicator = [&](TDQI*& indicator) {
    if (indicator == nullptr || !resolver) return;
    IChangeTrackedObj* found = resolver(this, indicator->GetGuid());
    auto* resolved = dynamic_cast<TDQI*>(found);
    indicator = resolved != nullptr && resolved->GetState() != TObjectState::os_Deleted ? resolved : nullptr;
  };
  relink_indicator(FDQI);
  relink_indicator(FLCWEDQI);
  for (bool input : {true, false}) {
    TIOList& exchanges = FIOs->GetList(input);
    for (int i = exchanges.Count(); i-- > 0;) {
      exchanges[i]->RelinkFlow(resolver, this);
      if (exchanges[i]->GetFlow() == nullptr) exchanges.Delete(i, true);
    }
    exchanges.Sort();
  }
  auto relink_rows = [&](auto& rows) {
    for (size_t i = rows.size(); i-- > 0;) {
      rows[i]->ResolveReferences(resolver, this);
      if (rows[i]->HasNoFlow()) rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
    }
  };
  relink_rows(FMachCosts);
  relink_rows(FPersCosts);
  if (FDFSpecs != nullptr) FDFSpecs->ResolveReferences(this, resolver);
  if (FUtilQuotes != nullptr) FUtilQuotes->ResolveReferences(this, resolver);
  RelinkHook();
  for (TObjectParameter* parameter : FParameters) parameter->RemapReferences(resolver);
}

void TProcess::CollectRequiredReferences(TRequiredReferenceList& list) {
  TBasicProcess::CollectRequiredReferences(list);
  FIOs->GetInputs().AddUsedObjects(list);
  FIOs->GetOutputs().AddUsedObjects(list);
  if (FDQI != nullptr) list.Add(FDQI->GetGuid(), 2, TObjectType::QualityIndicator);
  if (FLCWEDQI != nullptr) list.Add(FLCWEDQI->GetGuid(), 2, TObjectType::QualityIndicator);
  for (const auto& entry : FLCWT.Items()) entry->CollectReferences(list);
  for (size_t i = FMachCosts.size(); i-- > 0;) FMachCosts[i]->CollectRequiredReferences(list);
  for (size_t i = FPersCosts.size(); i-- > 0;) FPersCosts[i]->CollectRequiredReferences(list);
  if (FDFSpecs != nullptr) FDFSpecs->CollectReferences(list);
  if (FUtilQuotes != nullptr) FUtilQuotes->CollectReferences(list);
  for (const TObjectParameter* parameter : FParameters) parameter->CollectReferences(list);
}

bool TProcess::UsesObject(const TKuvoObject* other, int32_t mode) const {
  if (other == nullptr || other == this) return false;
  if (TBasicProcess::UsesObject(other, mode)) return true;
  if (dynamic_cast<const TDQI*>(other) != nullptr) {
    if (other == FDQI || other == FLCWEDQI) return true;
  } else if (dynamic_cast<const TFlowBase*>(other) != nullptr) {
    for (bool input : {true, false}) {
      const TIOList& exchanges = FIOs->GetList(input);
      const int index = exchanges.IndexOfFlow(other, TIOType::iotPlain);
      if (index >= 0 && exchanges[index]->GetFlow() == other) return true;
    }
    for (const auto& entry : FLCWT.Items())
      if (entry->GetFlow() == other) return true;
    for (const auto& row : FMachCosts)
      if (row->GetFlow() == other) return true;
    for (const auto& row : FPersCosts)
      if (row->GetFlow() == other) return true;
  }
  return UtilQuotesUseObject(FUtilQuotes.get(), other) || DFSpecsUseObject(FDFSpecs.get(), other);
}

bool TProcess::UsesParameter(const TKuvoRootObject* owner, std::string_view name) const {
  return TBasicProcess::UsesParameter(owner, name) || UtilQuotesUseParameter(FUtilQuotes.get(), owner, name) ||
         DFSpecsUseParameter(FDFSpecs.get(), owner, name);
}

bool TProcess::RescaleUnit(TKuvoObject* unit, double factor) {
  bool changed = FIOs->GetInputs().RescaleUnit(unit, factor);
  changed = FIOs->GetOutputs().RescaleUnit(unit, factor) || changed;
  for (const auto& entry : FLCWT.Items()) {
    auto* flow = dynamic_cast<TFlow*>(entry->GetFlow());
    TQuantity* quantity = flow != nullptr ? flow->GetReferenceQuantity() : nullptr;
    if (quantity == nullptr || unit == nullptr || quantity->GetReferenceUnit() != unit) continue;
    entry->SetAmount(entry->GetAmount() * factor);
    entry->SetAmountExt(entry->GetAmountExt() * factor);
    changed = true;
  }
  auto* cache = dynamic_cast<TObjectCache*>(GetObjectCache());
  if (cache != nullptr && unit != nullptr && cache->GetBuiltInUnitGroup() == unit) {
    RefreshCostRows(FMachCosts);
    RefreshCostRows(FPersCosts);
    changed = changed || !FMachCosts.empty() || !FPersCosts.empty();
  }
  return changed;
}

bool TProcess::RescaleFlow(TKuvoObject* flow, double factor) {
  bool changed = FIOs->GetInputs().ScaleFlow(flow, factor);
  changed = FIOs->GetOutputs().ScaleFlow(flow, factor) || changed;
  for (const auto& entry : FLCWT.Items()) {
    if (entry->GetFlow() != flow) continue;
    entry->SetAmount(entry->GetAmount() * factor);
    entry->SetAmountExt(entry->GetAmountExt() * factor);
    changed = true;
  }
  return changed;
}

void TProcess::SortLists() {
  TBasicProcess::SortLists();
  FIOs->Sort();
}

// ---- Comparison and propagation ----

void TProcess::CompareTo(const TKuvoObject& other_object, TKuvoChangeReport& report) const {
  TBasicProcess::CompareTo(other_object, report);
  const auto* other = dynamic_cast<const TProcess*>(&other_object);
  if (other == nullptr || report.FCompletelyChanged) return;
  TKuvoChangeDetailList& details = report.GetDetails();
  const bool dqi_differs = !IsSameRootObject(FDQI, other->FDQI);
  const bool lat_differs = CompareValues(FLatitude, other->FLatitude) != 0;
  const bool lon_differs = CompareValues(FLongitude, other->FLongitude) != 0;
  const bool lcwe_dqi_differs = !IsSameRootObject(FLCWEDQI, other->FLCWEDQI);
  if (dqi_differs || lat_differs || lon_differs || lcwe_dqi_differs) report.FDataChanged = true;
  const std::string fmt = CurrentPrecisionFmt();
  if (dqi_differs)
    details.AddDetail(LoadResText(SCompletenessCaption), TDQI::ObjectTextOrDefault(FDQI),
                      TDQI::ObjectTextOrDefault(other->FDQI));
  if (lat_differs)
    details.AddDetail(LoadResText(SLatitudeCaption), FormatPrecision(FLatitude, fmt),
                      FormatPrecision(other->FLatitude, fmt));
  if (lon_differs)
    details.AddDetail(LoadResText(SMeridianCaption), FormatPrecision(FLongitude, fmt),
                      FormatPrecision(other->FLongitude, fmt));
  if (lcwe_dqi_differs)
    details.AddDetail(LoadResText(SCompletenessCaption), TDQI::ObjectTextOrDefault(FLCWEDQI),
                      TDQI::ObjectTextOrDefault(other->FLCWEDQI));

  for (bool input : {true, false}) {
    details.BeginSection(LoadResText(input ? SInputsCaption : SOutputsCaption));
    const TIOList& mine = FIOs->GetList(input);
    const TIOList& theirs = other->FIOs->GetList(input);
    auto find = [](const TIOList& list, const TFlowBase* flow) {
      for (int j = 0; j < list.Count(); ++j)
        if (IsSameRootObject(list[j]->GetFlow(), flow)) return j;
      return -1;
    };
    for (int i = 0; i < mine.Count(); ++i) {
      const TInOutput& e = *mine[i];
      const std::string flow_name = e.GetFlow() != nullptr ? e.GetFlow()->GetName() : std::string();
      const int j = find(theirs, e.GetFlow());
      const TInOutput* f = j >= 0 ? theirs[j] : nullptr;
      bool amount_changed = f == nullptr || e.GetIOType() != f->GetIOType() ||
                            CompareValues(e.GetAmount(), f->GetAmount()) != 0 ||
                            !SameBinding(e.GetParameter(), f->GetParameter());
      if (!amount_changed && e.GetParameter() != nullptr &&
          CompareValues(e.GetParameter()->GetValue(), f->GetParameter()->GetValue()) != 0)
        amount_changed = true;
      if (amount_changed) {
        if (e.GetFlow() != nullptr) report.GetChangedReferences().Add(e.GetFlow());
        details.AddDetail(flow_name, ExchangeLineText(mine, i),
                          f != nullptr ? ExchangeLineText(theirs, j) : LoadResText(SNotPresent));
        continue;
      }
      const bool details_changed = CompareValues(e.GetVariation(), f->GetVariation()) != 0 ||
                                   e.GetDataQuality() != f->GetDataQuality() || e.GetComment() != f->GetComment() ||
                                   e.IsReferenceFlow() != f->IsReferenceFlow();
      if (details_changed) {
        report.FDataChanged = true;
        details.AddDetail(flow_name, ExchangeLineText(mine, i), ExchangeLineText(theirs, j));
      }
    }
    for (int j = 0; j < theirs.Count(); ++j) {
      const TInOutput& f = *theirs[j];
      if (find(mine, f.GetFlow()) >= 0) continue;
      if (f.GetFlow() != nullptr) report.GetChangedReferences().Add(f.GetFlow());
      details.AddDetail(f.GetFlow() != nullptr ? f.GetFlow()->GetName() : std::string(), LoadResText(SNotPresent),
                        ExchangeLineText(theirs, j));
    }
    details.EndSection();
  }

  FLCWT.CompareTo(other->FLCWT, report);
  auto compare_rows = [&](const auto& mine, const auto& theirs, const TResStringRec& caption) {
    if (mine.size() != theirs.size() || (!report.FDataChanged && CostRowsDiffer(mine, theirs))) {
      report.FDataChanged = true;
      details.AddChangedDetail(LoadResText(caption));
    }
  };
  compare_rows(FMachCosts, other->FMachCosts, SMachineCostsCaption);
  compare_rows(FPersCosts, other->FPersCosts, SPersonnelCostsCaption);

  {
    TEvaluationContextGuard guard(const_cast<TProcess*>(this));
    const int my_quotes = GetUtilQuoteCount();
    if (my_quotes != other->GetUtilQuoteCount()) {
      report.FVariableQuantitiesChanged = true;
    } else if (!report.FVariableQuantitiesChanged &&
               RecordsDiffer(FUtilQuotes.get(), other->FUtilQuotes.get(), this, other,
                             [](const TUtilquote& a, const TUtilquote& b) {
                               return IsSameRootObject(a.GetFlow(), b.GetFlow());
                             })) {
      report.FVariableQuantitiesChanged = true;
      details.AddChangedDetail(LoadResText(SUtilQuotesCaption));
    }
    if (GetDFSpecCount() != other->GetDFSpecCount()) {
      report.FVariableQuantitiesChanged = true;
    } else if (!report.FVariableQuantitiesChanged &&
               RecordsDiffer(FDFSpecs.get(), other->FDFSpecs.get(), this, other,
                             [](const TDFSpec& a, const TDFSpec& b) {
                               return IsSameRootObject(a.GetFlow(), b.GetFlow()) &&
                                      IsSameRootObject(a.GetQuantity(), b.GetQuantity());
                             })) {
      report.FVariableQuantitiesChanged = true;
      details.AddChangedDetail(LoadResText(SDFSpecsCaption));
    }
  }

  if (report.FDataChanged || report.FCompletelyChanged || report.FVariableQuantitiesChanged ||
      report.HasChangedReferences() || report.HasChangedParameters() || report.HasFormulaChanges())
    report.FChangedObject = const_cast<TProcess*>(this);
}

bool TProcess::IsAffectedBy(const TKuvoChangeReport& report) const {
  if (TBasicProcess::IsAffectedBy(report)) return true;
  if (!report.FVariableQuantitiesChanged || report.FChangedObject == nullptr) return false;
  return UtilQuotesUseObject(FUtilQuotes.get(), report.FChangedObject) ||
         DFSpecsUseObject(FDFSpecs.get(), report.FChangedObject);
}

void TProcess::UpdateFromChanges() {
  std::unique_ptr<TKuvoObject> copy = Clone();
  auto* clone = dynamic_cast<TProcess*>(copy.get());
  if (clone == nullptr) return;
  for (TObjectParameter* parameter : clone->FParameters)
    if (parameter->GetFormula() != nullptr) parameter->SetEvaluationState(1);
  clone->EvaluateParameters();
  RefreshCostRows(clone->FMachCosts);
  RefreshCostRows(clone->FPersCosts);
  IObjectCache* cache = GetObjectCache();
  if (cache != nullptr && cache->GetObjectById(GetId(), GetTypeId()) == this)
    cache->SaveObject(clone, 1, 0);
  else
    Assign(clone);
}

bool TProcess::IsAffectedByConversionChange(const TKuvoChangeReport& report) const {
  if (!report.FCompletelyChanged && !report.HasChangedReferences()) return false;
  TKuvoObject* changed = report.FChangedObject;
  const TIOList& outputs = FIOs->GetOutputs();
  const TIOList& inputs = FIOs->GetInputs();
  auto* changed_references = const_cast<TKuvoChangeReport&>(report).HasChangedReferences()
                                 ? &const_cast<TKuvoChangeReport&>(report).GetChangedReferences()
                                 : nullptr;
  auto referenced = [&](const TKuvoObject* object) {
    return changed_references != nullptr && changed_references->IndexOf(const_cast<TKuvoObject*>(object)) >= 0;
  };
  if (dynamic_cast<TFlowBase*>(changed) != nullptr) {
    if (HasExchange(changed, false, TIOType::iotValuable)) return true;
    const int32_t type = GetDynamicFlowType();
    if (!HasExchange(changed, true, TIOType::iotValuable) || (type != 1 && type != 2 && type != 3)) return false;
    for (int i = 0; i < outputs.Count(); ++i) {
      if (outputs[i]->GetIOType() != TIOType::iotValuable) continue;
      auto* flow = dynamic_cast<TFlow*>(outputs[i]->GetFlow());
      if (flow == nullptr) return false;
      for (int32_t c = 0; c < flow->GetConversionCount(); ++c) {
        TFlowQuantityConversion* conversion = flow->GetConversion(c);
        // Conversion objects are no model objects and never stand in the
        // changed references; without a structural change nothing follows.
        if (report.FCompletelyChanged && conversion->GetDynamic()) return true;
      }
      return false;
    }
    return false;
  }
  if (dynamic_cast<TQuantity*>(changed) != nullptr) {
    for (int i = 0; i < outputs.Count(); ++i) {
      if (outputs[i]->GetIOType() != TIOType::iotValuable || outputs[i]->GetFlow() == nullptr) continue;
      if (!outputs[i]->GetFlow()->UsesObject(changed, 0)) continue;
      if (report.FCompletelyChanged) return true;
      for (int j = 0; j < inputs.Count(); ++j)
        if (inputs[j]->GetIOType() == TIOType::iotValuable && referenced(inputs[j]->GetFlow())) return true;
      for (int j = 0; j < outputs.Count(); ++j)
        if (outputs[j]->GetIOType() != TIOType::iotPlain && referenced(outputs[j]->GetFlow())) return true;
    }
  }
  return false;
}

}  // namespace kuvo
