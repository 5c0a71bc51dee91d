// The flow base (TFlowBase): the stored part of every flow (material,
// energy, elementary, cost or product flow): its flow type, ten descriptive
// texts, the reference quantity (GUID and id) and an optional cost object.
// Every flow object is a TFlow (flow.h); TFlowBase is never created alone.
//
// Forms (the inherited ones first; nothing of the flow's own for a stub):
//   row     xFluesse: the twelve common columns, then 209 xG_ID (reference
//           quantity id), 215 xFTyp, and the ten texts 210, 208, 211, 216 ..
//           222; the reference-quantity GUID is not stored (found by id);
//   JSON    "flowType", "casCode", "chemFormula", "comment", "synonyms",
//           "treatment", "mixType", "addition", "statisticalClass",
//           "geography", "techPurpose", "cost" (only with a cost object);
//   stream  see TFlow::WriteToStream (flow.h).
//
// Cost objects (flow, machine and personnel costs) belong to the processes
// layer above. That layer registers a TFlowCostFactory (FlowCostFactorySlot)
// that makes them by kind (1 flow cost, 2 machine cost, 3 personnel cost).
// Without a registration a cost line read from a stream is kept as it stands
// and written back unchanged, so nothing is lost.
//
// Threads: as every model object.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "foundation/service_slot.h"
#include "foundation/translation.h"
#include "model/core/scenario_object.h"

namespace kuvo {

class TFlow;
class TKuvoFileStream;
class TQuantity;
class TUnit;

extern const TResStringRec SFlowKindCaption;   // "Flow"
extern const TResStringRec SFlowBasisCaption;  // "Basis"

// The built-in default reference quantity of flows.
inline constexpr TGUID kDefaultReferenceQuantityGuid{0x7E18D0AD, 0xE78E, 0x47A0,
                                                     {0x8E, 0x96, 0x1C, 0x0A, 0x58, 0x19, 0x02, 0xE2}};

// Flow types.
inline constexpr uint8_t kFlowTypeNotElementary = 0;
inline constexpr uint8_t kFlowTypeResource = 1;
inline constexpr uint8_t kFlowTypeEmission = 2;

// The cost object of a flow, as the flow sees it. Implementations live with
// the process costs.
class TFlowCostBase {
 public:
  virtual ~TFlowCostBase() = default;
  // 1 flow cost, 2 machine cost, 3 personnel cost.
  virtual int32_t GetKind() const = 0;
  // A copy; the caller owns it.
  virtual std::unique_ptr<TFlowCostBase> Clone() const = 0;
  // The cost total (the factor of the flow's conversion into the cost quantity).
  virtual double GetTotal() const = 0;
  // Whether the cost carries nothing (a flow drops an empty cost read from a stream).
  virtual bool IsEmpty() const = 0;
  // Scales the stored amounts; whether anything changed.
  virtual bool Scale(double factor) = 0;
  virtual void WriteToJSON(TJSONObjectSOAdapter& adapter) const = 0;
  virtual void ReadFromJSON(TJSONObjectSOAdapter& adapter) = 0;
  // The whole stream line, starting with the kind.
  virtual std::string WriteToText() const = 0;
  // The rest of the line after the kind; `pos` is the position after it.
  virtual void ReadFromText(const std::string& line, size_t pos) = 0;
  // Stores the cost rows under the flow's id.
  virtual void SaveToDatabase(TDatabaseInfoBase& store, int32_t flow_id) = 0;
  // Compares with the other flow's cost (nil when it has none).
  virtual void CompareTo(const TFlowCostBase* other, TKuvoChangeReport& report) const = 0;
};

// Makes cost objects by kind (1, 2, 3); nil for an unknown kind.
class TFlowCostFactory {
 public:
  virtual std::unique_ptr<TFlowCostBase> CreateCost(int32_t kind) = 0;

 protected:
  virtual ~TFlowCostFactory() = default;
};

// The registration point (service_slot.h: the slot does not own the factory).
TServiceSlot<TFlowCostFactory>& FlowCostFactorySlot();

// The number pattern of the change-report texts of flows, quantities and unit
// groups: the program setting PrecisionFmt, read when a text is made, unless
// a pattern was set here (hosts and tests that hold it; empty: the setting
// again). Main thread only.
std::string FlowDetailPrecisionFmt();
void SetFlowDetailPrecisionFmt(const std::string& pattern);

class TFlowBase : public TScaleableKuvoObject {
 public:
  // Object class 4, flow type 0, empty texts, no cost, reference quantity id
  // -1 and the null GUID.
  TFlowBase();
  ~TFlowBase() override;

  // ---- Virtual operations introduced here ----
  virtual void SetRefQuantityGUID(const TGUID& guid) { FRefQuantityGuid = guid; }
  // Deletes the flow's rows in xFlowCost, xMachCost and xPersCost in one
  // store transaction.
  virtual void DeleteCostRows(TDatabaseInfoBase& store);
  virtual TFlowCostBase* GetCost() const { return FCost.get(); }
  // Takes ownership; the previous cost object is freed.
  virtual void SetCost(std::unique_ptr<TFlowCostBase> cost);

  // ---- Class constants ----
  TObjectType GetObjectClass() const override;
  std::span<const int32_t> GetFieldIds() const override;
  int32_t GetStorageRank() const override { return kStorageRankFlow; }
  int32_t GetSTypeId() const override { return Ord(TObjectType::Flow); }
  int32_t Get_I_TYPE() const override { return Ord(TObjectType::Flow) * kTypeIdFactor; }
  std::string GetKindCaption() const override;

  // ---- Reference quantity (stored part) ----
  // The stored GUID; the null GUID is first replaced (and stored) by the
  // default reference quantity's GUID.
  TGUID GetRefQuantityGUID();
  TGUID GetStoredRefQuantityGUID() const { return FRefQuantityGuid; }
  int32_t GetRefQuantityId() const { return FRefQuantityId; }
  void SetRefQuantityId(int32_t id) { FRefQuantityId = id; }

  // ---- Costs ----
  // The cost object; made by object class when there is none (14 machine,
  // 15 personnel, else flow cost; nil without a cost factory) and the cost
  // conversion updated.
  TFlowCostBase* EnsureCost();
  // The flow's conversion into the cost quantity gets the cost total as
  // factor (made with factor 0 when missing and the cache has a cost
  // quantity), not dynamic, variation 0.
  void UpdateCostConversion();
  // Frees the cost object; a "cost" child makes and reads a new one.
  void ReadCostFromJSON(TJSONObjectSOAdapter& adapter);

  // ---- Fields ----
  uint8_t GetFlowType() const { return FFlowType; }
  void SetFlowType(uint8_t type) { FFlowType = type; }
  // Texts 0 .. 9: CAS code, chemical formula, comment, synonyms, treatment,
  // mix type, addition, statistical class, geography, technical purpose.
  static constexpr int32_t kTextCount = 10;
  static constexpr int32_t kCommentText = 2;
  const std::string& GetText(int32_t index) const { return FTexts.at(index); }

  // Properties: int 0 the flow type; text 0 .. 9 (set right-trimmed).
  int32_t GetIntProperty(int32_t index) const override;
  void SetIntProperty(int32_t index, int32_t value) override;
  std::string GetStringProperty(int32_t index) const override;
  void SetStringProperty(int32_t index, const std::string& text) override;
  int32_t GetStringPropertyCount() const override { return kTextCount; }
  int32_t GetIntPropertyCount() const override { return 1; }
  int32_t GetObjectPropertyCount() const override { return 3; }

  // ---- Base-chain overrides ----
  void SetTypeId(int32_t type_id) override;
  void Assign(const TKuvoObject* source) override;
  void Clear() override;
  void UpdateFromChanges() override;
  bool UsesObject(const TKuvoObject* other, int32_t mode) const override;
  void ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) override;
  bool AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                           bool skip_process_links) override;
  void DeleteDetailsFromDB() override;
  void SaveDetailsToDB(TDatabaseInfoBase& store) override;
  bool DeleteFromDB(TDatabaseInfoBase& store) override;
  // The IDIS blocks of the comments are compared apart from the rest of the
  // comments (a "changed" detail captioned "IDIS" when they differ); then
  // the cost objects.
  void CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const override;
  bool IsAffectedBy(const TKuvoChangeReport& report) const override;
  bool RescaleUnit(TKuvoObject* unit, double factor) override;
  std::string GetHint() const override { return GetHintText(false); }
  // Mix type | addition | treatment; the formatted form (plain false) cuts
  // long texts and uses a coloured separator.
  std::string GetHintText(bool plain) const;
  void ReadFromDataSet(IDataSet& dataset) override;
  void WriteToDataSet(IDataSet& dataset) override;
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;

  // Set by an exchange of IO type 1 or 2 that uses the flow; never cleared
  // (in memory only, not copied by Assign).
  void MarkUsedByMarkedExchange() { FExchangeUseFlag = true; }

 protected:
  // The TFlow part the base needs.
  TFlow& AsFlow();

  bool FExchangeUseFlag = false;

  TGUID FRefQuantityGuid;
  uint8_t FFlowType = 0;
  std::array<std::string, kTextCount> FTexts;
  std::unique_ptr<TFlowCostBase> FCost;
  int32_t FRefQuantityId = -1;
};

}  // namespace kuvo
