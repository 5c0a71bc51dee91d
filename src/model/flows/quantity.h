// Quantities (TQuantity, object kind 5) and the allocation-key base.
//
// A quantity is a measure in which flows are expressed (mass, energy, an
// impact indicator, a cost). It refers to its reference unit group and keeps,
// without owning them, the conversions of flows into it (the flows own them)
// and the flows whose reference quantity it is. A quantity is also an
// allocation key: an instance that splits a multi-output process can allocate
// by the amounts of its outputs in the quantity.
//
// TAllocationKey is the abstract base of every allocation key (quantities
// here, manual and extended allocations elsewhere). The allocation operations
// take the instance's flow entries (TPIFlow) and a process's exchanges
// through IFormulaExchangeList (IO type, effective amount = amount times the
// bound parameter's value, flow).
//
// Forms (the inherited ones first; nothing of the quantity's own for a stub):
//   row     xGroessen: the twelve common columns, 258 xSE_ID (unit group id),
//           260 xIstZSBGroesse, 263 xIOTyp, 266 xPubStatus, 264 xKommentar,
//           265 xSynonyme; the conversions are rows of xUmrechF;
//   JSON    "referenceUnit-ref", "isZSBQuantity", "inputOutputType",
//           "publicationStatus", "comment", "synonyms" (the unit group is not
//           read back; a missing "isZSBQuantity" reads as false);
//   stream  one line: unit group id, continuous flag ("1"/"0"), input/output
//           type (streams before 4107 have no flag, before 4119 no type).
//
// Threads: as every model object.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/errors.h"
#include "foundation/translation.h"
#include "model/cache/object_cache.h"
#include "model/cache/plan_services.h"
#include "model/core/scenario_object.h"
#include "model/flows/flow.h"
#include "model/flows/pi_flow.h"
#include "model/flows/io_type.h"

namespace kuvo {

class IFormulaExchangeList;
class TFlow;
class TFlowQuantityConversion;
class TKuvoFileStream;
class TUnit;

// Raised when an allocation key with a negative id is written.
KUVO_DECLARE_EXCEPTION(EInvalidID, Exception);

extern const TResStringRec SQuantityKindCaption;        // "Quantity"
extern const TResStringRec SQuantityContinuousCaption;  // "continuous quantity"
extern const TResStringRec SQuantityFlowCaption;        // "Flow"

// Search numbers: the unit row of quantities, and the common property under
// which a search finds quantities by the flows converted into them.
inline constexpr int32_t kSearchNumberQuantityUnit = 1427;
inline constexpr int32_t kSearchPropertyConvertedFlow = 3307;

// Built-in identities.
inline constexpr TGUID kCostQuantityGuid{0xE08BCEBD, 0xB02F, 0x49B6,
                                         {0xA4, 0x11, 0xCE, 0x38, 0x17, 0xD9, 0x75, 0xB0}};


class TAllocationKey : public TScaleableKuvoObject {
 public:
  // Whether the id is 0 or more.
  virtual bool HasValidID() const { return FId >= 0; }
  // The share of the instance's entries in the counted exchanges.
  virtual double GetAllocationFactor(const TPIFlowList& entries, IFormulaExchangeList& exchanges,
                                     bool only_valuable) = 0;
  // The share of `flow` in the counted exchanges. `exchange_flow` and
  // `direction` serve keys that allocate special flows differently.
  virtual double GetFlowAllocationFactor(const TKuvoObject* flow, const TKuvoObject* exchange_flow,
                                         const TPIFlowList& entries, IFormulaExchangeList& exchanges,
                                         int32_t direction, bool only_valuable) = 0;
  virtual double GetCostAllocationFactor(const TPIFlowList& entries, IFormulaExchangeList& exchanges,
                                         bool only_valuable) = 0;
  virtual double GetLCWEAllocationFactor(const TPIFlowList& entries, IFormulaExchangeList& exchanges,
                                         bool only_valuable) = 0;
  // The lowest IO type that takes part in allocation (1: valuable flows only).
  virtual int32_t GetAllocationIOType() const { return 1; }

  // The inherited row; then EInvalidID "Cannot save %s instance with ID=%d"
  // when the id is negative.
  void WriteToDataSet(IDataSet& dataset) override;
  std::string GetKindCaption() const override { return {}; }

  // False when excluded; else whether the IO type ranks at least as type 1
  // (only_valuable) or type 2.
  static bool IsAllocationExchange(int32_t io_type, bool excluded, bool only_valuable);
};

class TQuantity : public TAllocationKey, public IReferenceFlowHolder, public ICacheQuantity {
 public:
  // Object class 5, continuous, neutral; the reference unit group from the
  // cache (EnsureReferenceUnit).
  TQuantity();
  // Frees the lists, not the conversions (their flows own them).
  ~TQuantity() override;

  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TQuantity>(); }

  // ---- Class constants ----
  TObjectType GetObjectClass() const override { return TObjectType::Quantity; }
  std::span<const int32_t> GetFieldIds() const override;
  int32_t GetStorageRank() const override { return kStorageRankQuantity; }
  int32_t GetSTypeId() const override { return Ord(TObjectType::Quantity); }
  int32_t Get_I_TYPE() const override { return Ord(TObjectType::Quantity) * kTypeIdFactor; }
  std::string GetKindCaption() const override;
  std::string GetClassCaption() const override { return "Quantity"; }

  // ---- Reference unit group ----
  // The cache's default unit group, else the group with id 2, else the first
  // one; nothing without a cache.
  virtual void EnsureReferenceUnit();
  // Field 258 of the current row: the unit group with that id, nil when none.
  virtual void LoadReferenceUnit(IDataSet& dataset);
  // The stored group, else GetDefaultUnit.
  virtual TUnit* GetReferenceUnit() const;
  // The cache's unit group with the default GUID; nil when missing.
  virtual TUnit* GetDefaultUnit() const;
  virtual void SetReferenceUnit(TUnit* unit) { FReferenceUnit = unit; }
  // The xUmrechF rows of this quantity whose flow has no conversion here.
  virtual void DeleteConversionRows(TDatabaseInfoBase& store);
  // Lists the conversion (does not take ownership).
  virtual void AddConversion(TFlowQuantityConversion* conversion);
  // Unlists it; with `free` it also leaves its flow and is freed.
  virtual void RemoveConversion(TFlowQuantityConversion* conversion, bool free);
  // The id of the stored unit group; -1 without one.
  virtual int32_t GetReferenceUnitID() const;

  void AddReferenceFlow(TFlow* flow);
  // Removes the flow (its last occurrence: flows freed last first leave
  // from the end, so freeing many flows stays linear).
  void RemoveReferenceFlow(TFlow* flow);
  int32_t GetReferenceFlowCount() const { return static_cast<int32_t>(FReferenceFlows.size()); }
  TFlow* GetReferenceFlow(int32_t index) const { return FReferenceFlows.at(index); }
  bool IsReferenceFlow(const TKuvoObject* flow) const override;

  int32_t GetConversionCount() const { return static_cast<int32_t>(FConversions.size()); }
  TFlowQuantityConversion* GetConversion(int32_t index) const { return FConversions.at(index); }
  // Searched from the end; -1 when absent.
  int32_t IndexOfConversion(const TFlowQuantityConversion* conversion) const;
  // Nothing outside the list; with `free` the conversion leaves its flow and
  // is freed; in both cases it leaves this list.
  void DeleteConversion(int32_t index, bool free);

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

  // ---- Fields ----
  bool GetContinuous() const { return FContinuous; }
  void SetContinuous(bool value) { FContinuous = value; }
  uint8_t GetInputOutputType() const override { return FInputOutputType; }
  void SetInputOutputType(uint8_t value) { FInputOutputType = value; }
  int32_t GetPublicationStatus() const { return FPublicationStatus; }
  void SetPublicationStatus(int32_t value) { FPublicationStatus = value; }
  const std::string& GetComment() const { return FComment; }
  const std::string& GetSynonyms() const { return FSynonyms; }

  // Properties: int 0 input/output type, 1 publication status; text 0
  // comment, 1 synonyms (set right-trimmed); others raise.
  int32_t GetIntProperty(int32_t index) const override;
  void SetIntProperty(int32_t index, int32_t value) override;
  std::string GetStringProperty(int32_t index) const override;
  void SetStringProperty(int32_t index, const std::string& text) override;
  int32_t GetStringPropertyCount() const override { return 2; }
  int32_t GetIntPropertyCount() const override { return 2; }
  int32_t GetObjectPropertyCount() const override { return 2; }

  // ---- Persistent forms ----
  void ReadFromDataSet(IDataSet& dataset) override;
  void WriteToDataSet(IDataSet& dataset) override;
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToStream(TKuvoFileStream& stream) override;
  void ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) override;

  // ---- Base-chain overrides ----
  void Assign(const TKuvoObject* source) override;
  TKuvoObject* AssignWithoutReferences(TKuvoObject* source) override;
  void Clear() override;
  std::unique_ptr<TKuvoObject> CreateDuplicate() const override;
  bool UsesObject(const TKuvoObject* other, int32_t mode) const override;
  bool AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                           bool skip_process_links) override;
  bool AddWithDependents(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                         bool skip_process_links) override;
  void CollectRequiredReferences(TRequiredReferenceList& list) override;
  void CollectAffectedObjects(TAffectedObjList& list) override;
  void ResolveReferencesFromCache(const TReferenceResolver& resolver) override;
  void ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) override;
  bool RescaleUnit(TKuvoObject* unit, double factor) override;
  bool IsAffectedBy(const TKuvoChangeReport& report) const override;
  std::string GetHint() const override;
  std::string GetHintText(bool plain) const;
  void CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const override;
  void DeleteDetailsFromDB() override;
  void SaveDetailsToDB(TDatabaseInfoBase& store) override;
  bool DeleteFromDB(TDatabaseInfoBase& store) override;

  // ---- Search (flow_search.cpp) ----
  // The inherited nodes and the common property of converted flows (3307).
  void FillSearchPropertyNodes(TUVSPTree& tree) const override;
  // The inherited test; else, when the criteria ask for the unit row (1427)
  // and want the reference unit group, it is reported found (the answer is
  // the criteria's).
  bool MatchesReferences(TSearchCriteria& criteria) const override;
  // When the criteria ask for the converted flows (3307): each wanted flow
  // that this quantity uses (a reference flow or the flow of a conversion)
  // is reported found; true as soon as the criteria answer true.
  bool MatchesReferencesEx(TSearchCriteria& criteria) const override;

 private:
  // The allocation walk: the entry matched by each counted exchange; `flow`
  // nil sums entry values, else the share of `flow`.
  double AllocationWalk(const TKuvoObject* flow, const TPIFlowList& entries, IFormulaExchangeList& exchanges,
                        bool only_valuable) const;

  TUnit* FReferenceUnit = nullptr;
  std::vector<TFlowQuantityConversion*> FConversions;
  std::vector<TFlow*> FReferenceFlows;
  // Conversions copied by Assign from another quantity: listed here and
  // owned here, since no flow lists them.
  std::vector<std::unique_ptr<TFlowQuantityConversion>> FOwnedClones;
  bool FContinuous = true;
  uint8_t FInputOutputType = 0;
  int32_t FPublicationStatus = 0;
  std::string FComment;
  std::string FSynonyms;
};

// Change-report text of a conversion seen from the quantity: flow name with
// folder TAB "X"/"" TAB 1/factor TAB flow unit "/" quantity unit TAB "n %".
std::string FormatConversionForQuantity(const TFlowQuantityConversion& conversion, std::string_view precision_fmt);

}  // namespace kuvo
