// Exchange lists: the inputs or the outputs of a process (TIOList), kept
// sorted by flow id, and the pair of them (TKuvoIOs).
//
// A list answers what everything downstream asks of a process: is this flow
// exchanged here, with which IO type, at which effective amount; and it
// copies, scales, merges and persists exchanges. Process instances and plans
// build lists of the same classes (copies of a process's lists, cached
// balances, the balance of a sub-plan), and the plan balance merges scaled
// lists into one (MergeScaledList).
//
// Order: the key of an exchange is its flow's id (0 without flow, -1 for a
// nil item); the list is created sorted, so Add inserts at the key position
// found by halving. Exchanges of the same flow id stand next to each other in
// no defined order. No key dictionary.
//
// Effective amount: the stored amount times the bound parameter's value, 1.0
// when nothing is bound. The value is the parameter's stored one when it is
// up to date, otherwise it is evaluated by name in the list owner's context
// (a parametrised object or a process instance) with the owner pushed on the
// evaluation-context stack for the call (popped again on every exit path);
// with any other owner, or none, the stored value.
//
// Ownership: a TIOList does not own its exchanges. ClearList(true),
// Delete(index, true) and MergeScaledList free them; destroying a list frees
// none. The owner is borrowed and must outlive the list's evaluations.
// TKuvoIOs owns its two lists and frees, with them, the exchanges they still
// hold.
//
// Threads: the model's one thread (the evaluation-context stack is per
// thread, parameters keep their evaluation state in themselves).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "model/core/model_interfaces.h"
#include "model/core/typed_list.h"
#include "model/params/formula_objects.h"
#include "model/processes/exchange.h"

namespace kuvo {

class TFlowBase;
class TJSONArraySOAdapter;
class TKuvoFileStream;
class TKuvoObject;
class TKuvoRootObject;

class TIOList : public TTypedList<TInOutput>, public IVisitableDataModelElement, public IFormulaExchangeList {
 public:
  // An empty sorted list with the owner (nil allowed).
  explicit TIOList(TKuvoRootObject* owner = nullptr) : FOwner(owner) {}
  ~TIOList() override = default;

  TKuvoRootObject* GetOwner() const { return FOwner; }
  void SetOwner(TKuvoRootObject* owner) { FOwner = owner; }

  // ---- Typed-list settings ----

  int CompareItems(TInOutput* left, TInOutput* right) const override;
  int32_t GetItemKey(TInOutput* item) const override { return item != nullptr ? item->GetFlowID() : -1; }
  bool UsesKeyDictionary() const override { return false; }

  // ---- Contents ----

  // Frees every exchange when asked, then empties the list.
  void ClearList(bool free_items);
  // Takes the source's sorted flag (sorting at once when set), then adds a
  // clone (re-bound in `owner`) of every source exchange with an IO type of
  // at least `min_type`; with type 0 of every source exchange. The list is
  // not emptied first.
  void CopyFrom(const TIOList& source, TIOType min_type, TKuvoRootObject* owner);

  // ---- Lookups (-1 when absent) ----

  // An exchange of that very flow (IsSameObject) found through the halving
  // search and the run of equal flow ids around it; it counts only when its
  // IO type is at least `min_type`, even when another exchange of the flow
  // in the run has a higher-ranked type.
  int IndexOfFlow(const TKuvoObject* flow, TIOType min_type) const;
  // The first exchange from index 0 with that flow id and an IO type of at
  // least `min_type`.
  int IndexOfFlowID(int32_t flow_id, TIOType min_type) const;
  // The index of that very exchange; nil gives -1.
  int IndexOf(const TInOutput* exchange) const { return TTypedList<TInOutput>::IndexOf(exchange); }
  // An exchange with the flow's id; nil gives -1.
  int IndexOf(const TFlowBase* flow) const;

  // ---- Amounts ----

  // 0 outside the list; else the effective amount (see the top of the file).
  double GetEffectiveAmount(int index) const;
  double GetEffectiveAmount(int index) { return std::as_const(*this).GetEffectiveAmount(index); }
  // The exchange of the flow (IndexOfFlow, type 0) gets its stored amount
  // multiplied; false when there is none.
  bool ScaleFlow(const TKuvoObject* flow, double factor);
  // Every exchange whose flow's reference quantity has this reference unit
  // group gets its stored amount multiplied; whether any did.
  bool RescaleUnit(const TKuvoObject* unit_group, double factor);
  // Whether an exchange is bound to a parameter of that name (without regard
  // to case).
  bool UsesParameter(std::string_view name) const;
  // Exchanges of IO type 1 (only_type1) or of any IO type but 0; with
  // non_zero only those whose stored amount is not 0 (SameValues).
  int CountMarkedExchanges(bool only_type1, bool non_zero) const;
  // Whether an effective amount is below 0 (stops at the first).
  bool HasNegativeAmount() const;

  // ---- Changes ----

  // When `old_flow` has an exchange (IndexOfFlow, type 0): without an
  // exchange of `new_flow` it takes the new flow and the list is sorted
  // again; with one, that one survives: its stored amount grows by the old
  // one's, it takes the old one's IO type when that ranks higher, the data
  // qualities are combined, and the old exchange is removed and freed.
  // Nothing when either is no flow, the new flow is a stub, or both name the
  // same exchange.
  void ReplaceFlow(TKuvoObject* old_flow, TKuvoObject* new_flow);
  // Adds `other` scaled by `factor` and frees it with its exchanges. Each
  // exchange of `other` either moves over (its effective amount times the
  // factor becoming its unbound amount) or merges into the exchange of the
  // same flow id here: unbound, amounts added, the higher-ranked IO type,
  // the amount-weighted variation (halves rounded to even), the combined
  // data quality. Two plain exchanges that cancel vanish. A factor of 0 only
  // frees `other`. When an evaluation raises, the exchanges `other` still
  // holds are freed and the exception passes on.
  void MergeScaledList(std::unique_ptr<TIOList> other, double factor);
  // Merges `exchange` (bound to no parameter) as MergeScaledList merges an
  // exchange of another list whose amount times the factor is `amount`:
  // without an exchange of the same flow id here a clone made for `owner`
  // with that amount is added, otherwise it merges into that one. The
  // exchange itself is left as it is.
  void MergeExchangeCopy(const TInOutput& exchange, double amount, TKuvoRootObject* owner);

  // ---- References and visiting ----

  // AddUsedObject of every exchange in list order.
  void AddUsedObjects(TRequiredReferenceList& list) const;
  // EArgumentException ("aVisitor") for nil; an IInOutputVisitor gets every
  // exchange in list order.
  void Accept(IDataModelVisitor* visitor) override;

  // ---- Forms ----

  // A line with the number of exchanges, then one line per exchange.
  void WriteToStream(TKuvoFileStream& stream) const;
  // Reads what WriteToStream wrote and adds every exchange whose flow is
  // found (parameters looked up in `owner`). A count that is no number reads
  // as 0; reading stops at the end of the stream.
  void ReadFromStream(TKuvoFileStream& stream, TKuvoRootObject* owner);
  // One JSON object per exchange, in the order of the flows' GUIDs
  // (CompareGuidValues).
  void AddToJSONArray(TJSONArraySOAdapter& array) const;

  // ---- IFormulaExchangeList ----

  size_t GetExchangeCount() const override { return static_cast<size_t>(Count()); }
  int32_t GetExchangeIOType(size_t index) const override;
  double GetEffectiveAmount(size_t index) override;
  TKuvoObject* GetExchangeFlow(size_t index) override;

 private:
  // Merges an exchange of `merged`'s kind at the amount `f` into the one at
  // `c` (MergeScaledList's rule); two plain ones that cancel remove it.
  void MergeIntoExchange(int c, const TInOutput& merged, double f);

  TKuvoRootObject* FOwner;
};

// The class of a process's two lists and of the lists copied from a process.
class TQuantityIOList : public TIOList {
 public:
  using TIOList::TIOList;
};

// The inputs and outputs of a process. Owns both lists; freeing it frees the
// exchanges they still hold.
class TKuvoIOs : public IVisitableDataModelElement {
 public:
  // Two empty TQuantityIOLists with the owner.
  explicit TKuvoIOs(TKuvoRootObject* owner);
  // Takes the two lists over (neither may be nil).
  TKuvoIOs(std::unique_ptr<TIOList> inputs, std::unique_ptr<TIOList> outputs);
  ~TKuvoIOs() override;
  TKuvoIOs(const TKuvoIOs&) = delete;
  TKuvoIOs& operator=(const TKuvoIOs&) = delete;

  static std::unique_ptr<TKuvoIOs> CreateFromLists(std::unique_ptr<TIOList> inputs, std::unique_ptr<TIOList> outputs) {
    return std::make_unique<TKuvoIOs>(std::move(inputs), std::move(outputs));
  }

  // The inputs for true, the outputs for false.
  TIOList& GetList(bool is_input) const { return is_input ? *FInputs : *FOutputs; }
  TIOList& GetInputs() const { return *FInputs; }
  TIOList& GetOutputs() const { return *FOutputs; }

  // ClearList on the inputs, then the outputs.
  void Clear(bool free_items);
  // CopyFrom of the other's inputs into the inputs and outputs into outputs.
  void CopyFrom(const TKuvoIOs& other, TIOType min_type, TKuvoRootObject* owner);
  // ReplaceFlow on the inputs, then the outputs.
  void ReplaceFlow(TKuvoObject* old_flow, TKuvoObject* new_flow);
  // Sorts the inputs, then the outputs.
  void Sort();
  // EArgumentException ("aVisitor") for nil; an IInOutputVisitor gets the
  // inputs, then the outputs.
  void Accept(IDataModelVisitor* visitor) override;

 private:
  std::unique_ptr<TIOList> FInputs;
  std::unique_ptr<TIOList> FOutputs;
};

}  // namespace kuvo
