// Exchange lists of processes, process instances and plan balances.
#include "model/processes/exchange_list.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/collation.h"
#include "foundation/errors.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/utils.h"
#include "model/core/kuvo_object.h"
#include "model/core/model_utils.h"
#include "model/flows/flow.h"
#include "model/flows/flow_base.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"
#include "model/params/evaluation_context.h"
#include "model/params/object_parameter.h"
#include "model/params/utilisation_quote.h"

namespace kuvo {

namespace {

// Halves go to the even neighbour. A mean beyond the 32-bit range is kept at
// its limit; NaN gives `fallback`.
int32_t RoundHalfEven(double x, int32_t fallback) {
  if (std::isnan(x)) return fallback;
  const double floor = std::floor(x);
  const double rest = x - floor;
  double rounded = floor;
  if (rest > 0.5)
    rounded = floor + 1;
  else if (rest == 0.5)
    rounded = std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
  if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(rounded);
}

bool InRange(int index, int count) { return index >= 0 && index < count; }

// Frees the exchanges a list still holds when a merge is left by an
// exception, so that the list's destruction loses none of them unfreed.
class TFreeRemainingExchanges {
 public:
  explicit TFreeRemainingExchanges(TIOList& list) : list_(list) {}
  ~TFreeRemainingExchanges() { list_.ClearList(true); }
  TFreeRemainingExchanges(const TFreeRemainingExchanges&) = delete;
  TFreeRemainingExchanges& operator=(const TFreeRemainingExchanges&) = delete;

 private:
  TIOList& list_;
};

}  // namespace

// ---- TIOList ----

int TIOList::CompareItems(TInOutput* left, TInOutput* right) const {
  const int32_t a = GetItemKey(left);
  const int32_t b = GetItemKey(right);
  return a < b ? -1 : (a > b ? 1 : 0);
}

void TIOList::ClearList(bool free_items) {
  if (free_items) {
    // Taken out first, so the list never holds a freed exchange.
    std::vector<TInOutput*> items(begin(), end());
    Clear();
    std::unordered_set<TInOutput*> freed;
    for (TInOutput* item : items)
      if (freed.insert(item).second) delete item;
    return;
  }
  Clear();
}

void TIOList::CopyFrom(const TIOList& source, TIOType min_type, TKuvoRootObject* owner) {
  if (source.Sorted())
    Sort();
  else
    SetSorted(false);
  for (TInOutput* exchange : source) {
    if (exchange == nullptr) continue;
    if (min_type != TIOType::iotPlain && !exchange->HasIOTypeAtLeast(min_type)) continue;
    std::unique_ptr<TInOutput> copy = exchange->Clone(owner);
    Add(copy.get());
    copy.release();
  }
}

int TIOList::IndexOfFlow(const TKuvoObject* flow, TIOType min_type) const {
  if (flow == nullptr) return -1;
  const int32_t id = flow->GetId();
  int n = IndexOfKey(id);
  if (n < 0) return -1;
  auto same_flow = [&](int index) {
    const TInOutput* exchange = At(index);
    return exchange != nullptr && IsSameObject(exchange->GetFlow(), flow);
  };
  if (!same_flow(n)) {
    int found = -1;
    for (int i = n + 1; i < Count() && GetItemKey(At(i)) == id; ++i)
      if (same_flow(i)) {
        found = i;
        break;
      }
    if (found < 0)
      for (int i = n - 1; i >= 0 && GetItemKey(At(i)) == id; --i)
        if (same_flow(i)) {
          found = i;
          break;
        }
    if (found < 0) return -1;
    n = found;
  }
  return At(n)->HasIOTypeAtLeast(min_type) ? n : -1;
}

int TIOList::IndexOfFlowID(int32_t flow_id, TIOType min_type) const {
  for (int i = 0; i < Count(); ++i) {
    const TInOutput* exchange = At(i);
    if (exchange != nullptr && exchange->GetFlowID() == flow_id && exchange->HasIOTypeAtLeast(min_type)) return i;
  }
  return -1;
}

int TIOList::IndexOf(const TFlowBase* flow) const {
  if (flow == nullptr) return -1;
  return IndexOfKey(flow->GetId());
}

double TIOList::GetEffectiveAmount(int index) const {
  if (!InRange(index, Count())) return 0;
  const TInOutput* exchange = At(index);
  if (exchange == nullptr) return 0;
  const TObjectParameter* parameter = exchange->GetParameter();
  if (parameter == nullptr) return exchange->GetAmount();
  if (FOwner == nullptr) return exchange->GetAmount() * TObjectParameter::GetValue(parameter, nullptr);
  TEvaluationContextGuard context(FOwner);
  return exchange->GetAmount() * TObjectParameter::GetValue(parameter, FOwner);
}

bool TIOList::ScaleFlow(const TKuvoObject* flow, double factor) {
  const int index = IndexOfFlow(flow, TIOType::iotPlain);
  if (index < 0) return false;
  TInOutput* exchange = At(index);
  exchange->SetAmount(exchange->GetAmount() * factor);
  return true;
}

bool TIOList::RescaleUnit(const TKuvoObject* unit_group, double factor) {
  if (unit_group == nullptr) return false;
  bool changed = false;
  for (TInOutput* exchange : *this) {
    if (exchange == nullptr) continue;
    auto* flow = dynamic_cast<TFlow*>(exchange->GetFlow());
    if (flow == nullptr) continue;
    const TQuantity* quantity = flow->GetReferenceQuantity();
    if (quantity == nullptr || !IsSameObject(quantity->GetReferenceUnit(), unit_group)) continue;
    exchange->SetAmount(exchange->GetAmount() * factor);
    changed = true;
  }
  return changed;
}

bool TIOList::UsesParameter(std::string_view name) const {
  for (const TInOutput* exchange : *this)
    if (exchange != nullptr && exchange->GetParameter() != nullptr &&
        SameText(exchange->GetParameter()->GetName(), name))
      return true;
  return false;
}

int TIOList::CountMarkedExchanges(bool only_type1, bool non_zero) const {
  int count = 0;
  for (const TInOutput* exchange : *this) {
    if (exchange == nullptr) continue;
    const TIOType type = exchange->GetIOType();
    const bool marked = only_type1 ? type == TIOType::iotValuable : type != TIOType::iotPlain;
    if (!marked) continue;
    if (non_zero && SameValues(exchange->GetAmount(), 0)) continue;
    ++count;
  }
  return count;
}

bool TIOList::HasNegativeAmount() const {
  for (int i = 0; i < Count(); ++i)
    if (GetEffectiveAmount(i) < 0) return true;
  return false;
}

void TIOList::ReplaceFlow(TKuvoObject* old_flow, TKuvoObject* new_flow) {
  auto* old_as_flow = dynamic_cast<TFlowBase*>(old_flow);
  auto* new_as_flow = dynamic_cast<TFlowBase*>(new_flow);
  if (old_as_flow == nullptr || new_as_flow == nullptr || new_as_flow->IsStub()) return;
  const int a = IndexOfFlow(old_as_flow, TIOType::iotPlain);
  if (a < 0) return;
  const int b = IndexOfFlow(new_as_flow, TIOType::iotPlain);
  if (b == a) return;  // the same exchange: nothing to merge into itself
  TInOutput* replaced = At(a);
  if (b < 0) {
    replaced->SetFlow(new_as_flow);
    Sort();
    return;
  }
  TInOutput* survivor = At(b);
  survivor->SetAmount(survivor->GetAmount() + replaced->GetAmount());
  if (IOTypeRank(replaced->GetIOType()) > IOTypeRank(survivor->GetIOType())) survivor->SetIOType(replaced->GetIOType());
  survivor->SetDataQuality(static_cast<int32_t>(CombinePackedBytes(static_cast<uint32_t>(replaced->GetDataQuality()),
                                                                   static_cast<uint32_t>(survivor->GetDataQuality()))));
  Delete(a, true);
}

void TIOList::MergeScaledList(std::unique_ptr<TIOList> other, double factor) {
  if (other == nullptr) return;
  if (factor == 0) {
    other->ClearList(true);
    return;
  }
  TFreeRemainingExchanges leftovers(*other);
  while (other->Count() > 0) {
    TInOutput* merged = other->At(0);
    if (merged == nullptr) {
      other->Delete(0);
      continue;
    }
    const int c = IndexOfKey(merged->GetFlowID());
    if (c < 0) {
      if (merged->GetParameter() != nullptr) {
        merged->SetAmount(other->GetEffectiveAmount(0) * factor);
        merged->SetParameter(nullptr);
      } else if (factor != 1) {
        merged->SetAmount(merged->GetAmount() * factor);
      }
      other->Delete(0);
      std::unique_ptr<TInOutput> moving(merged);
      Add(merged);
      moving.release();
      continue;
    }
    MergeIntoExchange(c, *merged, other->GetEffectiveAmount(0) * factor);
    other->Delete(0, true);
  }
}

void TIOList::MergeIntoExchange(int c, const TInOutput& merged, double f) {
  TInOutput* kept = At(c);
  const double g = GetEffectiveAmount(c);
  if (CompareValues(g, -f) == 0 && g != 0 && kept->GetIOType() == TIOType::iotPlain &&
      merged.GetIOType() == TIOType::iotPlain) {
    Delete(c, true);
    return;
  }
  if (IOTypeRank(kept->GetIOType()) < IOTypeRank(merged.GetIOType())) kept->SetIOType(merged.GetIOType());
  kept->SetParameter(nullptr);
  // Amounts that cancel within the comparison tolerance leave exactly 0,
  // not a rounding residue that would blow the weighted variation up.
  const double sum = AddWithCancellation(g, f);
  kept->SetAmount(sum);
  if (sum != 0)
    kept->SetVariation(
        RoundHalfEven((kept->GetVariation() * g + merged.GetVariation() * f) / sum, kept->GetVariation()));
  kept->SetDataQuality(static_cast<int32_t>(CombinePackedBytes(static_cast<uint32_t>(merged.GetDataQuality()),
                                                               static_cast<uint32_t>(kept->GetDataQuality()))));
}

void TIOList::MergeExchangeCopy(const TInOutput& exchange, double amount, TKuvoRootObject* owner) {
  assert(exchange.GetParameter() == nullptr && "a bound exchange merges at its effective amount");
  const int c = IndexOfKey(exchange.GetFlowID());
  if (c >= 0) {
    MergeIntoExchange(c, exchange, amount);
    return;
  }
  std::unique_ptr<TInOutput> copy = exchange.Clone(owner);
  copy->SetAmount(amount);
  Add(copy.get());
  copy.release();
}

void TIOList::AddUsedObjects(TRequiredReferenceList& list) const {
  for (const TInOutput* exchange : *this)
    if (exchange != nullptr) exchange->AddUsedObject(list);
}

void TIOList::Accept(IDataModelVisitor* visitor) {
  CheckIntfArgNotNil(visitor, "aVisitor");
  if (dynamic_cast<IInOutputVisitor*>(visitor) == nullptr) return;
  for (int i = 0; i < Count(); ++i)
    if (TInOutput* exchange = At(i)) exchange->Accept(visitor);
}

void TIOList::WriteToStream(TKuvoFileStream& stream) const {
  stream.WriteLine(IntToText(Count()));
  for (const TInOutput* exchange : *this)
    if (exchange != nullptr) stream.WriteLine(exchange->ToStreamLine());
}

void TIOList::ReadFromStream(TKuvoFileStream& stream, TKuvoRootObject* owner) {
  const int32_t count = ReadRecordCount(stream, "exchange");
  std::string line;
  for (int32_t i = 0; i < count && !stream.Eof(); ++i) {
    stream.ReadLn(line);
    std::unique_ptr<TInOutput> exchange = TInOutput::FromStreamLine(line, owner);
    if (exchange == nullptr) continue;
    Add(exchange.get());
    exchange.release();
  }
}

void TIOList::AddToJSONArray(TJSONArraySOAdapter& array) const {
  std::vector<const TInOutput*> sorted;
  sorted.reserve(static_cast<size_t>(Count()));
  for (const TInOutput* exchange : *this)
    if (exchange != nullptr) sorted.push_back(exchange);
  std::stable_sort(sorted.begin(), sorted.end(), [](const TInOutput* a, const TInOutput* b) {
    return CompareGuidValues(a->GetFlowGUID(), b->GetFlowGUID()) < 0;
  });
  for (const TInOutput* exchange : sorted) exchange->WriteToJSON(*array.AddObject());
}

int32_t TIOList::GetExchangeIOType(size_t index) const {
  if (index >= static_cast<size_t>(Count()) || At(static_cast<int>(index)) == nullptr) return 0;
  return static_cast<int32_t>(At(static_cast<int>(index))->GetIOType());
}

double TIOList::GetEffectiveAmount(size_t index) {
  if (index >= static_cast<size_t>(Count())) return 0;
  return std::as_const(*this).GetEffectiveAmount(static_cast<int>(index));
}

TKuvoObject* TIOList::GetExchangeFlow(size_t index) {
  if (index >= static_cast<size_t>(Count()) || At(static_cast<int>(index)) == nullptr) return nullptr;
  return At(static_cast<int>(index))->GetFlow();
}

// ---- TKuvoIOs ----

TKuvoIOs::TKuvoIOs(TKuvoRootObject* owner)
    : FInputs(std::make_unique<TQuantityIOList>(owner)), FOutputs(std::make_unique<TQuantityIOList>(owner)) {}

TKuvoIOs::TKuvoIOs(std::unique_ptr<TIOList> inputs, std::unique_ptr<TIOList> outputs)
    : FInputs(std::move(inputs)), FOutputs(std::move(outputs)) {
  CheckObjArgNotNil(FInputs.get(), "aInputs");
  CheckObjArgNotNil(FOutputs.get(), "aOutputs");
}

TKuvoIOs::~TKuvoIOs() {
  // The process frees its exchanges in its Clear; whatever is left goes with
  // the lists so that nothing leaks.
  if (FInputs != nullptr) FInputs->ClearList(true);
  if (FOutputs != nullptr) FOutputs->ClearList(true);
}

void TKuvoIOs::Clear(bool free_items) {
  FInputs->ClearList(free_items);
  FOutputs->ClearList(free_items);
}

void TKuvoIOs::CopyFrom(const TKuvoIOs& other, TIOType min_type, TKuvoRootObject* owner) {
  FInputs->CopyFrom(*other.FInputs, min_type, owner);
  FOutputs->CopyFrom(*other.FOutputs, min_type, owner);
}

void TKuvoIOs::ReplaceFlow(TKuvoObject* old_flow, TKuvoObject* new_flow) {
  FInputs->ReplaceFlow(old_flow, new_flow);
  FOutputs->ReplaceFlow(old_flow, new_flow);
}

void TKuvoIOs::Sort() {
  FInputs->Sort();
  FOutputs->Sort();
}

void TKuvoIOs::Accept(IDataModelVisitor* visitor) {
  CheckIntfArgNotNil(visitor, "aVisitor");
  if (dynamic_cast<IInOutputVisitor*>(visitor) == nullptr) return;
  FInputs->Accept(visitor);
  FOutputs->Accept(visitor);
}

}  // namespace kuvo
