// Manual allocations (TManualAllocation, object list -110): allocation keys
// whose factors the user types in per flow instead of taking them from a
// quantity. A manual allocation is a named list of (flow, factor) pairs
// (TFlowWeight) and belongs to one extended allocation, whose id it records
// (ExtAllocID, -1 when none).
//
// As an allocation key it answers for a process instance's flow entries
// (TPIFlow) and a process's exchanges:
//   GetAllocationFactor      the sum over the counted exchanges of
//                            entry value (allocation scale) x factor, both
//                            found by the exchange flow's id;
//   GetFlowAllocationFactor  the sum of the factors of the counted exchanges
//                            of that flow (no allocation scale);
//   cost and LCWE factors    the allocation factor.
// An exchange counts when TAllocationKey::IsAllocationExchange says so.
//
// Forms (the common fields of the owned object first where they are written):
//   row     xA_Key: 117 xID, 118 xTyp, 119 xBenutzer_ID, 120 xDatum_Zeit,
//           121 xName, 693 xGUID and 122 xAEXT_ID; the factors are rows of
//           xA_KeyVal (123 xID, 124 xF_ID, 125 xBFaktor), synchronised by
//           SaveDetailsToDB and loaded by the object cache;
//   JSON    only "name", "uuid", "values": [{"flow-ref", "value"} ...] (the
//           extended allocation embeds this object); reading takes the
//           common keys only;
//   stream  after the base lines: "ExtAllocID,count", then per factor
//           "flow id,value". A factor line whose flow id names no flow of the
//           object cache is dropped, with a line in the message log naming
//           the allocation and the id.
//
// Ownership: the allocation owns its factors; factors refer to flows, which
// the object cache owns. TManualAllocationList owns the allocations put into
// it. Threads: as every model object.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/debug_log.h"
#include "foundation/number_text.h"
#include "foundation/translation.h"
#include "model/flows/quantity.h"
#include "storage/row_saver.h"

namespace kuvo {

class TFlowBase;
class TKuvoFileStream;

extern const TResStringRec SManualAllocationCaption;  // "Manual allocation"

// One factor: a flow with a value.
class TFlowWeight {
 public:
  TFlowWeight(TFlowBase* flow, double value) : FFlow(flow), FValue(value) {}
  virtual ~TFlowWeight() = default;
  TFlowWeight(const TFlowWeight&) = delete;
  TFlowWeight& operator=(const TFlowWeight&) = delete;

  // The flow; nil after a failed relink. Not owned.
  virtual TFlowBase* GetFlow() const { return FFlow; }
  // A new factor with the same flow and value; the caller owns it.
  virtual std::unique_ptr<TFlowWeight> Clone() const;
  virtual void Assign(const TFlowWeight& other);
  // Asks the resolver for the flow's GUID on behalf of `requester`: an answer
  // that is no object or one in state os_Deleted leaves the factor without
  // flow; another answer becomes the flow (one that is no flow raises
  // EInvalidCast). Nothing without a flow.
  virtual void RelinkFlow(const TReferenceResolver& resolver, TKuvoObject* requester);
  // The flow's GUID as required reference (state 2, kind Flow); nothing
  // without a flow.
  virtual void CollectRequiredReferences(TRequiredReferenceList& list) const;
  virtual bool HasNoFlow() const { return FFlow == nullptr; }

  // Both flows have the same GUID and the values are exactly equal (NaN never is).
  bool SameAs(const TFlowWeight& other) const;

  void SetFlow(TFlowBase* flow) { FFlow = flow; }
  double GetValue() const { return FValue; }
  void SetValue(double value) { FValue = value; }

 private:
  TFlowBase* FFlow = nullptr;
  double FValue = 0;
};

class TManualAllocation : public TAllocationKey, public ITakenOverAllocation {
 public:
  // ExtAllocID -1, type id -110, a new GUID.
  TManualAllocation();
  ~TManualAllocation() override;

  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TManualAllocation>(); }

  // ---- Class constants ----
  std::span<const int32_t> GetFieldIds() const override;
  int32_t GetStorageRank() const override { return kStorageRankManualAllocation; }
  int32_t GetSTypeId() const override { return kManualAllocationTypeId; }
  int32_t Get_I_TYPE() const override { return kManualAllocationTypeId; }
  std::string GetKindCaption() const override;
  std::string GetClassCaption() const override { return "Manual allocation"; }

  // ---- Factors ----
  int32_t GetFactorCount() const { return static_cast<int32_t>(FFactors.size()); }
  // Nil below 0 or at or above the count.
  TFlowWeight* GetFactor(int32_t index) const;
  // Appends and takes ownership; returns the index.
  int32_t AddFactor(std::unique_ptr<TFlowWeight> factor);
  // Frees and removes the factor; nothing outside the list.
  void DeleteFactor(int32_t index);
  int32_t GetExtAllocID() const { return FExtAllocID; }
  void SetExtAllocID(int32_t id) { FExtAllocID = id; }
  // Names equal (case-sensitive), the same number of factors, and factor i
  // SameAs the other's factor i for every i.
  bool SameContent(const TManualAllocation& other) const;

  // ---- New virtual operation ----
  // RelinkFlow of every factor from the last to the first; a factor then
  // left without flow is deleted (the others keep their order).
  virtual void RelinkFlows(const TReferenceResolver& resolver, TKuvoObject* requester);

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

  // ---- Persistent forms ----
  // The common columns, then ExtAllocID from 122; the type id becomes -110.
  void ReadFromDataSet(IDataSet& dataset) override;
  // The allocation key's row (EInvalidID for a negative id), then 122.
  void WriteToDataSet(IDataSet& dataset) override;
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToStream(TKuvoFileStream& stream) override;
  void ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) override;

  // ---- Base-chain overrides ----
  // Nothing from itself; else the inherited copy (which clears this one)
  // and, unless a stub: id -1 while a plan duplicates itself; from another
  // manual allocation its ExtAllocID and clones of its factors.
  void Assign(const TKuvoObject* source) override;
  void Clear() override;
  // The inherited answer; else, for a flow, whether a factor's flow has its GUID.
  bool UsesObject(const TKuvoObject* other, int32_t mode) const override;
  // The inherited replacement; then, for two flows and a new one that is no
  // stub, the first factor of the old flow's GUID: deleted when the GUIDs
  // differ and the new flow is already used, else moved to the new flow.
  void ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) override;
  bool AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                           bool skip_process_links) override;
  // The factors' flows only, from the last to the first.
  void CollectRequiredReferences(TRequiredReferenceList& list) override;
  // The inherited re-linking, then RelinkFlows.
  void ResolveReferencesFromCache(const TReferenceResolver& resolver) override;
  // The inherited details, then the factor rows of xA_KeyVal.
  void SaveDetailsToDB(TDatabaseInfoBase& store) override;
  // In one store transaction: the xA_KeyVal rows, then the inherited deletion.
  bool DeleteFromDB(TDatabaseInfoBase& store) override;
  // Without the inherited comparison (the extended allocation runs it on its
  // own report): factors that differ (by flow, or a value by CompareValues)
  // set FCompletelyChanged; else names that differ without regard to case
  // set FDataChanged; either adds the detail "Manual allocation" and makes
  // this object the changed one.
  void CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const override;

  // Whether a TManualAllocationList owns this allocation.
  bool IsHeldByList() const { return FHeldByList; }
  // Taken over from the object cache's allocation list: held by a list
  // (of an extended allocation).
  bool IsTakenOver() const override { return FHeldByList; }

 private:
  friend class TManualAllocationList;

  // The first factor whose flow has that id / that GUID; nil when none.
  const TFlowWeight* FactorByFlowId(int32_t flow_id) const;
  const TFlowWeight* FactorByFlowGuid(const TGUID& guid) const;

  std::vector<std::unique_ptr<TFlowWeight>> FFactors;
  int32_t FExtAllocID = -1;
  bool FHeldByList = false;
};

// The manual allocations of an extended allocation, in order. The list owns
// them: removing, clearing and destroying the list free them.
class TManualAllocationList {
 public:
  TManualAllocationList() = default;
  ~TManualAllocationList() { Clear(); }
  TManualAllocationList(const TManualAllocationList&) = delete;
  TManualAllocationList& operator=(const TManualAllocationList&) = delete;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Nil outside the list.
  TManualAllocation* Get(int32_t index) const;
  // Appends and takes ownership; returns the index.
  int32_t Add(std::unique_ptr<TManualAllocation> allocation);
  // The position of that very allocation; -1 when absent.
  int32_t IndexOf(const TKuvoObject* allocation) const;
  // Frees and removes; nothing outside the list.
  void Delete(int32_t index);
  // Frees every allocation, the last first.
  void Clear();

  // Each allocation's required references, in order.
  void CollectRequiredReferences(TRequiredReferenceList& list) const;
  // The same count and SameContent at every position.
  bool SameContent(const TManualAllocationList& other) const;
  void RelinkFlows(const TReferenceResolver& resolver, TKuvoObject* requester) const;

 private:
  std::vector<std::unique_ptr<TManualAllocation>> FItems;
};

// ---- The savers of allocation rows ----

// The row-synchronising saver for the rows of an allocation object: every
// failure while rows are rewritten or appended writes a description of the
// entry at hand to the debug log ("<class>.ID: <id>" and the entry's own
// lines) before it passes on.
template <class TEntry, class TOwner>
class TBaseSaveAllocationKey : public TSaveSomething<TEntry, TOwner> {
  using TBase = TSaveSomething<TEntry, TOwner>;

 public:
  using TBase::TBase;

 protected:
  // The lines of the entry after the owner's line, each ending with LF CR.
  virtual std::string DescribeEntryLines(const TEntry& entry) const = 0;
  // The owner's class name, ".ID: ", its id, LF CR, then the entry's lines.
  std::string DescribeEntry(const TEntry& entry) const {
    return this->FWhoSaves.ClassName() + ".ID: " + IntToText(this->FWhoSaves.GetId()) + "\n\r" +
           DescribeEntryLines(entry);
  }
  // Remembers the entry at hand for the failure description.
  void WriteRow(IDataSet& data_set, const TEntry& entry) final {
    FCurrent = entry;
    FHasCurrent = true;
    WriteEntry(data_set, entry);
  }
  virtual void WriteEntry(IDataSet& data_set, const TEntry& entry) = 0;

  void UpdateExistingRows() override {
    FHasCurrent = false;
    try {
      TBase::UpdateExistingRows();
    } catch (...) {
      LogFailure(this->FModified);
      throw;
    }
  }
  void InsertNewRows() override {
    FHasCurrent = false;
    try {
      TBase::InsertNewRows();
    } catch (...) {
      LogFailure(this->FNew);
      throw;
    }
  }

 private:
  // The entry written last, else the first one still waiting.
  void LogFailure(const std::vector<TEntry>& waiting) const {
    if (FHasCurrent)
      DebugLog(DescribeEntry(FCurrent));
    else if (!waiting.empty())
      DebugLog(DescribeEntry(waiting.front()));
  }

  TEntry FCurrent{};
  bool FHasCurrent = false;
};

}  // namespace kuvo
