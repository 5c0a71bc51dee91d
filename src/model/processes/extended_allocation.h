// Extended allocations (TExtendedAllocation, object list -100): the
// allocation settings of a process instance that splits a multi-output
// process. It names three allocation keys, each a quantity or a manual
// allocation: the standard key for the exchanges, one for the costs and one
// for the life-cycle working environment (LCWE); it says whether only
// valuable flows take part; it owns the manual allocations that belong to it
// (each records this object's id as its ExtAllocID) and the special
// allocations (TFlowAlloc) that give one flow, as input or as output, a key
// of its own.
//
// As an allocation key it passes the questions on:
//   GetAllocationFactor       the standard key; 1 without one;
//   GetFlowAllocationFactor   the key of the special allocation of the
//                             exchange flow in that direction (1 inputs,
//                             0 outputs), else the standard key; 1 without;
//   cost / LCWE factors       the cost / LCWE key; 1 without one;
//   GetAllocationIOType       1 with only valuable flows, else 2.
//
// Forms (nothing of its own for a stub):
//   row     xA_Ext: 100 xID, 101 xTyp, 102 xBenutzer_ID (the owner, so that
//           a loaded allocation keeps it), 105/106 standard key id and
//           is-quantity, 108/109 cost, 110/111 LCWE, 107 only valuable
//           flows. A nil key is written as id 0, not a quantity. Reading
//           falls back: a standard id naming no object gives the default
//           reference quantity, cost and LCWE ids naming none the standard
//           key. The special allocations are rows of xA_ExtVal (112 id, 113
//           flow id, 114 xIstInput = 0 for an input, 115 key id, 116 key is
//           a quantity); the manual allocations rows of xA_Key/xA_KeyVal;
//   JSON    written only (the common keys are not): "standardAllocationType"
//           ("quantity"/"manual") and "standardAllocation" (GUID), the same
//           for "cost..." and "lifeCycleWorkingEnvironment...", (a nil key
//           writes neither of its two keys), "onlyValuableFlows",
//           "manualAllocations" (their JSON objects), "specialAllocations"
//           [{"flow-ref", "input", "allocationType", "allocation"}];
//   stream  the count of manual allocations, one id per line; one line
//           "std id,std is quantity,cost id,...,LCWE is quantity,only
//           valuable"; the count of special allocations, one line each
//           "flow id,key id,key is quantity,input". Keys not found read as
//           nil; special allocations lacking flow or key are dropped.
//
// Ownership: the manual allocations of the list and the special
// allocations are owned; keys, flows and the owner are not (the object cache
// owns quantities and flows). Threads: as every model object.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/translation.h"
#include "model/flows/manual_allocation.h"
#include "model/flows/quantity.h"

namespace kuvo {

class TFlowBase;
class TKuvoFileStream;

extern const TResStringRec SExtendedAllocationCaption;  // "Extended allocation"

// A special allocation: a flow, as input or output, with a key of its own.
class TFlowAlloc {
 public:
  TFlowAlloc(TFlowBase* flow, bool input, TAllocationKey* allocation)
      : FFlow(flow), FInput(input), FAllocation(allocation) {}
  virtual ~TFlowAlloc() = default;
  TFlowAlloc(const TFlowAlloc&) = delete;
  TFlowAlloc& operator=(const TFlowAlloc&) = delete;

  // A new entry with the same flow, flag and key; the caller owns it.
  virtual std::unique_ptr<TFlowAlloc> Clone() const;
  virtual void Assign(const TFlowAlloc& other);
  virtual TFlowBase* GetFlow() const { return FFlow; }
  // The flow, and the key when it is a quantity, are asked of the resolver by
  // GUID on behalf of `context`; no answer, a deleted object or one of
  // another class makes them nil.
  virtual void Relink(const TReferenceResolver& resolver, TKuvoObject* context);
  // The key when it is a quantity (state 2, kind Quantity), then the flow
  // (state 2, kind Flow).
  virtual void CollectRequiredReferences(TRequiredReferenceList& list) const;

  void SetFlow(TFlowBase* flow) { FFlow = flow; }
  bool GetInput() const { return FInput; }
  void SetInput(bool input) { FInput = input; }
  // A quantity or a manual allocation; not owned.
  TAllocationKey* GetAllocation() const { return FAllocation; }
  void SetAllocation(TAllocationKey* allocation) { FAllocation = allocation; }

 private:
  TFlowBase* FFlow = nullptr;
  bool FInput = false;
  TAllocationKey* FAllocation = nullptr;
};

class TExtendedAllocation : public TAllocationKey, public ITakenOverAllocation, public IManualAllocationHolder {
 public:
  // Type id -100, no keys, empty lists, only valuable flows.
  TExtendedAllocation();
  ~TExtendedAllocation() override;

  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TExtendedAllocation>(); }

  // ---- Class constants ----
  std::span<const int32_t> GetFieldIds() const override;
  int32_t GetStorageRank() const override { return kStorageRankExtendedAllocation; }
  int32_t GetSTypeId() const override { return kExtendedAllocationTypeId; }
  int32_t Get_I_TYPE() const override { return kExtendedAllocationTypeId; }
  std::string GetKindCaption() const override;
  std::string GetClassCaption() const override { return "Extended allocation"; }

  // ---- Keys ----
  TAllocationKey* GetStandardAllocation() const { return FStandardAllocation; }
  void SetStandardAllocation(TAllocationKey* key) { FStandardAllocation = key; }
  TAllocationKey* GetCostAllocation() const { return FCostAllocation; }
  void SetCostAllocation(TAllocationKey* key) { FCostAllocation = key; }
  TAllocationKey* GetLCWEAllocation() const { return FLCWEAllocation; }
  void SetLCWEAllocation(TAllocationKey* key) { FLCWEAllocation = key; }
  bool GetOnlyValuableFlows() const { return FOnlyValuableFlows; }
  void SetOnlyValuableFlows(bool value) { FOnlyValuableFlows = value; }

  // ---- Special allocations ----
  int32_t GetFlowAllocCount() const { return static_cast<int32_t>(FSpecialAllocations.size()); }
  // Nil outside the list.
  TFlowAlloc* GetFlowAlloc(int32_t index) const;
  // Appends and takes ownership; returns the index.
  int32_t AddFlowAlloc(std::unique_ptr<TFlowAlloc> entry);
  // Frees and removes; nothing outside the list.
  void DeleteFlowAlloc(int32_t index);
  // The first entry whose flow has the GUID of `flow` and whose input flag is
  // `input`; nil when none (or for a nil flow).
  TFlowAlloc* FindFlowAlloc(const TKuvoObject* flow, bool input) const;

  // ---- Manual allocations ----
  TManualAllocationList& GetManualAllocations() { return FManualAllocations; }
  const TManualAllocationList& GetManualAllocations() const { return FManualAllocations; }
  // Appends and takes ownership; returns the index.
  int32_t AddManualAllocation(std::unique_ptr<TManualAllocation> allocation);
  // Gives every manual allocation with the null GUID a new one.
  void EnsureManualAllocationGuids();
  // Gives every manual allocation with an id of 0 or less a new id from its
  // class's sequence: the object cache's AddExtendedAllocation (which also
  // numbers this allocation when it has no id yet); other caches number
  // each one (AssignNewId).
  void EnsureManualAllocationIds();
  // IManualAllocationHolder: the manual allocations of the list.
  int32_t GetManualAllocationCount() const override { return FManualAllocations.Count(); }
  TKuvoObject* GetManualAllocationObject(int32_t index) const override { return FManualAllocations.Get(index); }

  // ---- Taken over from the object cache's allocation list ----
  // A process instance that takes this allocation over from the list the
  // cache read it into marks it, so that the cache does not free it when
  // the list ends. Not copied.
  bool IsTakenOver() const override { return FTakenOver; }
  void SetTakenOver(bool value) { FTakenOver = value; }

  // ---- New virtual operation ----
  // Re-links the keys that are quantities (nil when not found or deleted;
  // manual allocations stay), the flows of the manual allocations, and the
  // special allocations; a special allocation then left without flow or key
  // is removed.
  virtual void RelinkReferences(const TReferenceResolver& resolver, TKuvoObject* context);

  // ---- Allocation key ----
  double GetAllocationFactor(const TPIFlowList& entries, IFormulaExchangeList& exchanges,
                             bool only_valuable) override;
  double GetFlowAllocationFactor(const TKuvoObject* flow, const TKuvoObject* exchange_flow,
                                 const TPIFlowList& entries, IFormulaExchangeList& exchanges, int32_t direction,
                                 bool only_valuable) override;
  double GetCostAllocationFactor(const TPIFlowList& entries, IFormulaExchangeList& exchanges,
                                 bool only_valuable) override;
  double GetLCWEAllocationFactor(const TPIFlowList& entries, IFormulaExchangeList& exchanges,
                                 bool only_valuable) override;
  int32_t GetAllocationIOType() const override { return FOnlyValuableFlows ? 1 : 2; }

  // ---- Persistent forms ----
  // The common columns; the stored owner (the current user when the row
  // names none); type id -100; the keys with their fallbacks.
  void ReadFromDataSet(IDataSet& dataset) override;
  // Manual allocations take their ids first, so that the key columns name
  // them; then the allocation key's row and the own columns.
  void WriteToDataSet(IDataSet& dataset) override;
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToStream(TKuvoFileStream& stream) override;
  void ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) override;

  // ---- Base-chain overrides ----
  void Assign(const TKuvoObject* source) override;
  // The inherited clearing; the manual allocations and special allocations
  // are freed, and a key that was one of those manual allocations becomes nil.
  void Clear() override;
  bool UsesObject(const TKuvoObject* other, int32_t mode) const override;
  void ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) override;
  bool AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                           bool skip_process_links) override;
  void CollectRequiredReferences(TRequiredReferenceList& list) override;
  // The inherited re-linking, then RelinkReferences.
  void ResolveReferencesFromCache(const TReferenceResolver& resolver) override;
  // The inherited details; the rows of manual allocations it no longer owns
  // go; each manual allocation is saved with this object's id; then the rows
  // of the special allocations. Inside the caller's store transaction.
  void SaveDetailsToDB(TDatabaseInfoBase& store) override;
  // In one store transaction: the manual allocations (last first), the
  // xA_ExtVal and xA_Ext rows, then the inherited deletion.
  bool DeleteFromDB(TDatabaseInfoBase& store) override;
  // The inherited comparison; then, unless the report already holds a
  // complete change: a difference of the flag, the keys, the special or the
  // manual allocations sets FCompletelyChanged, else a different number of
  // manual allocations FDataChanged; either adds the detail "Extended
  // allocation" and makes this object the changed one.
  void CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const override;
  bool IsAffectedBy(const TKuvoChangeReport& report) const override;

 private:
  // The key of that id: a quantity of the object cache, or a manual
  // allocation (of the own list first, then of the cache); nil when none.
  TAllocationKey* FindKey(int32_t id, bool is_quantity) const;
  // The manual allocation at `other`'s position of `key` in `other`'s list,
  // quantities as they are, nil for nil (and for a manual key `other` does
  // not hold).
  TAllocationKey* MapKeyFrom(const TExtendedAllocation& other, TAllocationKey* key) const;
  bool IsOwnKey(const TKuvoObject* object) const;

  TAllocationKey* FStandardAllocation = nullptr;
  TAllocationKey* FCostAllocation = nullptr;
  TAllocationKey* FLCWEAllocation = nullptr;
  std::vector<std::unique_ptr<TFlowAlloc>> FSpecialAllocations;
  TManualAllocationList FManualAllocations;
  bool FOnlyValuableFlows = true;
  bool FTakenOver = false;
};

}  // namespace kuvo
