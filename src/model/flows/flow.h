// Flows (TFlow, object kind 4) and their conversions into quantities.
//
// A flow is counted in its reference quantity (for example mass) and can be
// expressed in further quantities through conversions
// (TFlowQuantityConversion: one factor per quantity, optionally dynamic, in
// which case the factor depends on where the flow occurs). A conversion is
// owned by its flow and also listed, without ownership, by its quantity.
//
// TFlow::GetConversionFactor converts one unit of the flow into a quantity, a
// quantity folder, or a weighting set (any measure that implements
// IQuantityWeighting), optionally restricted to a reference unit group, with
// an optional calculation context for dynamic factors and three modes:
//   0  plain: dynamic conversions give their stored factor whenever the
//      context is a model object (process, plan);
//   1  dynamic factors come from every context (IFlowConversionContext);
//   2  mode 1 with the sign rule: a quantity of input/output type 1, or of
//      type 0 for a flow that is no emission, counts negatively.
// Quantities of a folder must share one reference unit group: otherwise the
// result is 0 and the mixed-units flag is set. Weighting sets may mix them.
//
// Stream lines of a flow, after the inherited lines (nothing more for a stub):
//   chemical formula, reference quantity id, CAS code, comment line count, flow type
//   one quoted line per comment line
//   number of conversions
//   per conversion: quantity id, dynamic ("1"/"0"), factor (quoted), variation
//   the cost line ("0" without cost object)
// A conversion whose quantity id names no quantity is dropped on reading,
// with a line in the message log naming the flow and the id.
//
// Rows: the flow's row in xFluesse (flow_base.h); one row per conversion in
// xUmrechF (589 quantity id, 590 flow id, 591 factor, 592 variation, 593
// dynamic), written by SaveDetailsToDB; LoadFlowConversions reads them.
//
// Threads: as every model object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/cache/plan_services.h"
#include "model/flows/flow_base.h"
#include "model/params/formula_objects.h"

namespace kuvo {

class TQuantity;
class TUnit;
class IFolder;

extern const TResStringRec SFlowQuantityCaption;   // "Quantity"
extern const TResStringRec SFlowNotPresent;        // "not present"
extern const TResStringRec SProductFlowName;       // "Product"
extern const TResStringRec SDisassembledFlowName;  // "Disassembled part"

// Search numbers of the flows' reference rows: the reference quantity, and
// the quantity column (1297) of the conversion list (1319).
inline constexpr int32_t kSearchNumberReferenceQuantity = 1447;
inline constexpr int32_t kSearchNumberConversionQuantity = 1297 * 1319;

// The group of the two pseudo flows.
inline constexpr TGUID kPseudoFlowGroupGuid{0x3467D371, 0xE529, 0x4317,
                                            {0x96, 0xEE, 0x29, 0xBB, 0xD6, 0x52, 0xF6, 0x9F}};

// A measure that weights quantities: weighting and normalisation sets.
class IQuantityWeighting {
 public:
  // 1 / the weight's factor of the quantity; 0 when the quantity has no
  // weight or its factor is 0.
  virtual double GetReciprocalFactor(const TQuantity* quantity) const = 0;

 protected:
  virtual ~IQuantityWeighting() = default;
};

// A calculation context that gives dynamic conversion factors: processes,
// plans, process instances and flow instances implement it.
class IFlowConversionContext {
 public:
  // The factor of `flow` into `quantity` where the flow occurs in this context.
  virtual double GetContextConversionFactor(TFlow& flow, TQuantity& quantity) = 0;
  // The same asked in a mode of GetConversionFactor: a process instance
  // answers mode 0 from what flows into it, the other modes from what it
  // makes.
  virtual double GetModeConversionFactor(TFlow& flow, TQuantity& quantity, int32_t mode) {
    return GetContextConversionFactor(flow, quantity);
  }
  // False when the context speaks for another flow only (a flow instance
  // that carries another flow); the stored factor is used then.
  virtual bool AppliesToFlow(const TFlow& flow) const { return true; }

 protected:
  virtual ~IFlowConversionContext() = default;
};

class TFlowQuantityConversion : public TKuvoTracedObj {
 public:
  // Variation 0, not dynamic.
  TFlowQuantityConversion(TFlow* flow, TQuantity* quantity, double factor)
      : FFlow(flow), FQuantity(quantity), FFactor(factor) {}

  virtual TFlow* GetFlow() const { return FFlow; }
  virtual void SetFlow(TFlow* flow) { FFlow = flow; }
  virtual TQuantity* GetQuantity() const { return FQuantity; }
  virtual void SetQuantity(TQuantity* quantity) { FQuantity = quantity; }
  // A new conversion equal to this one (same flow and quantity, listed by
  // neither); the caller owns it.
  virtual std::unique_ptr<TFlowQuantityConversion> Clone() const;
  virtual void Assign(const TFlowQuantityConversion& source);
  // Takes the conversion out of its quantity's list (not freed).
  virtual void DetachFromQuantity();
  // The quantity's id; -1 without one.
  virtual int32_t GetQuantityID() const;
  // Looks the quantity up again by GUID (the flow as requester); another
  // quantity takes the conversion into its list and the old one lets it go;
  // no answer keeps it.
  virtual void RelinkQuantity(const TReferenceResolver& resolver);
  // The flow (kind 4) and the quantity (kind 5), required state 2.
  virtual void CollectRequiredReferences(TRequiredReferenceList& list) const;

  double GetFactor() const { return FFactor; }
  void SetFactor(double factor) { FFactor = factor; }
  int32_t GetVariation() const { return FVariation; }
  void SetVariation(int32_t variation) { FVariation = variation; }
  bool GetDynamic() const { return FDynamic; }
  void SetDynamic(bool dynamic) { FDynamic = dynamic; }

 private:
  TFlow* FFlow = nullptr;
  TQuantity* FQuantity = nullptr;
  double FFactor = 0;
  int32_t FVariation = 0;
  bool FDynamic = false;
};

class TFlow : public TFlowBase, public IFormulaFlow, public ICacheFlowConversions {
 public:
  TFlow();
  // Leaves its reference quantity's reference-flow list; the conversions
  // leave their quantities and are freed.
  ~TFlow() override;

  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TFlow>(); }
  std::string GetClassCaption() const override { return "Flow"; }

  // ---- Reference quantity ----
  // The cached quantity; else the cache's quantity of the stored id; only
  // when the id is -1 the quantity of the stored GUID; else the default
  // reference quantity (nil when the cache has none).
  virtual TQuantity* GetReferenceQuantity();
  // A quantity: its GUID and id are stored. Nil: the default GUID is stored
  // and the id kept. The argument becomes the cached quantity either way.
  void SetReferenceQuantity(TQuantity* quantity);
  // Drops a cached quantity whose GUID differs.
  void SetRefQuantityGUID(const TGUID& guid) override;

  // ---- Conversions ----
  int32_t GetConversionCount() const { return static_cast<int32_t>(FConversions.size()); }
  TFlowQuantityConversion* GetConversion(int32_t index) const { return FConversions.at(index).get(); }
  // Searched from the end; -1 when absent.
  int32_t IndexOfConversion(const TFlowQuantityConversion* conversion) const;
  // Takes ownership and makes this flow the conversion's flow. The caller
  // lists it with the quantity where it should be listed there.
  void AddConversion(std::unique_ptr<TFlowQuantityConversion> conversion);
  // Takes the conversion out of the list. With `free` it leaves its quantity
  // and is freed (answer nil); without, the caller receives ownership.
  virtual std::unique_ptr<TFlowQuantityConversion> RemoveConversion(TFlowQuantityConversion* conversion, bool free);
  // Nothing outside 0 .. count-1. With `free` the conversion leaves its
  // quantity and is freed; without, it is only taken out (ownership to the
  // caller through the answer).
  std::unique_ptr<TFlowQuantityConversion> DeleteConversion(int32_t index, bool free);
  // The first conversion whose quantity has that GUID.
  virtual bool FindConversionByGUID(const TGUID& guid, TFlowQuantityConversion*& conversion) const;
  // The dynamic flag of the first conversion into a quantity of that GUID.
  bool IsConversionDynamicFor(const TQuantity* quantity) const;
  // The xUmrechF rows of this flow whose quantity has no conversion here
  // (the quantity ids bound as values).
  virtual void DeleteConversionRows(TDatabaseInfoBase& store);
  void CollectConversionReferences(TRequiredReferenceList& list) const;
  // Whether the resolver gives another object (or none) for this flow's GUID.
  bool IsReplacedByResolver(const TReferenceResolver& resolver);

  // ---- Conversion factor ----
  // `measure`: a TQuantity, an IFolder of quantities, or an
  // IQuantityWeighting model object. `unit`: counting quantities must have
  // this reference unit group (nil: any). `mixed_units` is only ever set.
  // `context`: nil or the object in which the flow occurs. `weighting`: an
  // optional normalisation set. Raises nothing; 0 for an unknown measure.
  double GetConversionFactor(IDataObject* measure, const TUnit* unit, bool& mixed_units,
                             TKuvoRootObject* context, int32_t mode, const IQuantityWeighting* weighting);

  // ---- IFormulaFlow ----
  // Mode 0, no unit group, no weighting set.
  double GetConversionFactor(IDataObject* quantity, TKuvoRootObject* context) override;
  bool IsConversionDynamic(IDataObject* quantity) override;

  // ---- ICacheFlowConversions ----
  TKuvoObject* GetReferenceQuantityObject() override;
  // The first conversion into a quantity of that GUID turns dynamic; without
  // one a dynamic conversion with factor 0 is added to this flow only (the
  // quantity does not list it). Nothing for anything but a quantity.
  void MarkConversionDynamic(TKuvoObject* quantity) override;
  int32_t GetConversionQuantityCount() const override { return GetConversionCount(); }
  TKuvoObject* GetConversionQuantityObject(int32_t index) const override;
  uint8_t GetElementaryFlowKindByte() const override { return GetFlowType(); }
  void SetElementaryFlowKindByte(uint8_t kind) override { SetFlowType(kind); }
  bool GetExchangeUseFlag() const override { return FExchangeUseFlag; }
  void SetExchangeUseFlag(bool used) override { FExchangeUseFlag = used; }

  // ---- Base-chain overrides ----
  void ReadFromDataSet(IDataSet& dataset) override;
  void WriteToDataSet(IDataSet& dataset) override;
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override;
  // The base keys, then "referenceQuantity-ref" and "conversions".
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToStream(TKuvoFileStream& stream) override;
  void ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) override;
  void Accept(IDataModelVisitor* visitor) override;
  void Assign(const TKuvoObject* source) override;
  void Clear() override;
  bool UsesObject(const TKuvoObject* other, int32_t mode) const override;
  bool AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                           bool skip_process_links) override;
  void DeleteDetailsFromDB() override;
  void ResolveReferencesFromCache(const TReferenceResolver& resolver) override;
  void CollectRequiredReferences(TRequiredReferenceList& list) override;
  void SaveDetailsToDB(TDatabaseInfoBase& store) override;
  bool DeleteFromDB(TDatabaseInfoBase& store) override;
  void CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const override;

  // ---- Search (flow_search.cpp) ----
  // The inherited objects; for the reference-quantity row (search number
  // 1447) also the reference quantity, for the quantity column of the
  // conversion list (1710743) the quantities of the conversions.
  std::unique_ptr<TKuvoObjectList> GetReferencedObjects(
      const TSearchablePropertyDescription& description) const override;
  // The inherited test; else a conversion quantity among the wanted
  // references, asked for by the conversion column (1710743), is reported
  // found; true when the criteria answer true.
  bool MatchesReferences(TSearchCriteria& criteria) const override;

 private:
  TQuantity* FReferenceQuantity = nullptr;
  std::vector<std::unique_ptr<TFlowQuantityConversion>> FConversions;
};

// The two pseudo flows: a fixed group, which SetGroupGuid does not change.
class TProductFlow : public TFlow {
 public:
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TProductFlow>(); }
  TGUID GetGroupGuid() const override { return kPseudoFlowGroupGuid; }
  void SetGroupGuid(const TGUID&) override {}
};

class TDisassembledFlow : public TFlow {
 public:
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TDisassembledFlow>(); }
  TGUID GetGroupGuid() const override { return kPseudoFlowGroupGuid; }
  void SetGroupGuid(const TGUID&) override {}
};

// The factor of the flow into a quantity or quantity folder from the stored
// factors, without context (see the top of the file); `dynamic` tells
// whether a counted conversion is dynamic, `mixed_units` is only ever set.
double GetStaticConversionFactor(TFlow& flow, IDataObject* measure, const TUnit* unit, bool& dynamic,
                                 bool& mixed_units);
// Whether any conversion of the flow is dynamic.
bool HasDynamicConversion(const TFlow& flow);
// The reference unit group the flow's quantities share inside the measure;
// nil when they differ or for anything but a quantity or folder.
TUnit* GetCommonReferenceUnit(TFlow& flow, IDataObject* measure);

// Change-report text of a conversion seen from the flow.
std::string FormatConversionForFlow(const TFlowQuantityConversion& conversion, std::string_view precision_fmt);

// Loads the conversions of the cache's flows from xUmrechF: each row becomes
// a conversion of its flow, listed with its quantity. A row whose flow or
// quantity id names no object is dropped with a message-log line.
void LoadFlowConversions(TDatabaseInfoBase& store, IObjectCache& cache);

}  // namespace kuvo
