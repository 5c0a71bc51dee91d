// TProcess: the LCA process data set (object type 3). A unit or aggregated
// process with its exchanges per reference amount (TKuvoIOs), its life-cycle
// working environment (LCWT entries, a quality indicator, an alias parameter
// and a factor), machine- and personnel-cost rows, dynamic flow
// specifications, utilisation quotes and a geographic position; the
// documentation properties live in TBasicProcess (process_base.h).
//
// Dynamic flow type (integer property 3, its low byte): 1, 2 and 3 make the
// process follow conversion changes of its IO-type-1 flows and apply the
// utilisation quotes (1, 3); 4 and 5 keep the process out of the flow-usage
// test of formulas when asked. Evaluating a process whose type does not use
// its quotes (not 1 or 3) sets their values to 1, and with type 4 computes
// its specifications from the exchanges; the formulas users entered stay in
// place for a later change of the type.
//
// Formulas of specifications and quotes are evaluated, written and compared
// with the process pushed as evaluation context (popped on every exit).
//
// The process is a conversion context for its flows (IFlowConversionContext):
// a dynamic conversion of an output flow is the specification's value, or
// the amount computed from the inputs, divided by the output's amount.
//
// Forms: the xProzesse row, JSON and model-stream lines of the process and
// the child rows are written and read in process_persistence.cpp.
//
// Ownership: the process owns its exchange pair (and the exchanges in it),
// its LCWT entries, cost rows, specifications and quotes. Flows, quantities
// and quality indicators belong to the object cache; the alias is one of the
// process's own parameters. The specification and quote lists exist (non-nil)
// only while entries were added to them.
//
// Threads: the model's one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/flows/flow.h"
#include "model/params/dynamic_flow_spec.h"
#include "model/params/lcwt_entry.h"
#include "model/params/utilisation_quote.h"
#include "model/processes/exchange_list.h"
#include "model/processes/process_base.h"

namespace kuvo {

class TDQI;
class TObjectParameter;
class TProcMachCost;
class TProcPersCost;
class TQuantity;

extern const TResStringRec SProcessCaption;  // "Process"

// The captions of the process types 0-4 in display names ("u-so" ...); empty
// for other values.
std::string ProcessTypeCaption(int32_t process_type);

using TProcMachCostList = std::vector<std::unique_ptr<TProcMachCost>>;
using TProcPersCostList = std::vector<std::unique_ptr<TProcPersCost>>;

// Search keys of a process: the key of a sub-record field is the parent
// list's property id times the field's.
inline constexpr int32_t kProcessSearchParameterName = 1033 * 2003;
inline constexpr int32_t kProcessSearchParameterFormula = 1033 * 2011;
inline constexpr int32_t kProcessSearchParameterComment = 1033 * 2053;
inline constexpr int32_t kProcessSearchInputParameter = 1049 * 2063;
inline constexpr int32_t kProcessSearchOutputParameter = 1051 * 2063;
inline constexpr int32_t kProcessSearchInputComment = 1049 * 2099;
inline constexpr int32_t kProcessSearchOutputComment = 1051 * 2099;
inline constexpr int32_t kProcessSearchInputFlow = 1049 * 2069;
inline constexpr int32_t kProcessSearchOutputFlow = 1051 * 2069;
inline constexpr int32_t kProcessSearchLCWTFlow = 1061 * 1063;
inline constexpr int32_t kProcessSearchDFSpecFlow = 1201 * 1117;
inline constexpr int32_t kProcessSearchUtilQuoteFlow = 1213 * 1153;
inline constexpr int32_t kProcessSearchMachineCostFlow = 1217 * 1181;
inline constexpr int32_t kProcessSearchPersonnelCostFlow = 1223 * 1181;
// Common search properties of processes.
inline constexpr int32_t kSearchPropertyFormulaUses = 3319;
inline constexpr int32_t kSearchPropertyMarkedInput = 3323;
inline constexpr int32_t kSearchPropertyMarkedOutput = 3329;
inline constexpr int32_t kSearchPropertyMarkedExchange = 3463;

class TProcess : public TBasicProcess, public IProcess, public IFormulaProcess, public IFlowConversionContext {
 public:
  // Year and LCWE year the current year, object class 3, empty lists, LCWE
  // factor 1, dynamic flow type 0.
  TProcess();
  ~TProcess() override;

  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TProcess>(); }

  // ---- Class-level values ----

  int32_t GetStorageRank() const override { return kStorageRankProcess; }
  int32_t GetSTypeId() const override { return Ord(TObjectType::Process); }
  // 3 while the stored class is unknown.
  TObjectType GetObjectClass() const override;
  std::string GetKindCaption() const override;
  std::string GetClassCaption() const override;
  bool SupportsScenarios() const override { return true; }
  // The nation (text 3).
  std::string GetLocationText() const { return GetStringProperty(kProcNation); }

  // ---- Virtual operations introduced here ----

  virtual TKuvoIOs& GetIOs() const { return *FIOs; }
  virtual TIOList& GetInputs() const { return FIOs->GetInputs(); }
  virtual TIOList& GetOutputs() const { return FIOs->GetOutputs(); }
  // Nil outside the list.
  virtual TLCWT* GetLCWT(int index) const { return FLCWT.Get(index); }
  virtual TDQI* GetDQI() const { return FDQI; }
  virtual void SetDQI(TDQI* indicator) { FDQI = indicator; }
  virtual TDQI* GetLCWEDQI() const { return FLCWEDQI; }
  virtual void SetLCWEDQI(TDQI* indicator) { FLCWEDQI = indicator; }
  // The indicator of the current row's id column (process_persistence.cpp).
  virtual void LoadDQI(IDataSet& dataset);
  virtual void LoadLCWEDQI(IDataSet& dataset);
  // Called in this order at the end of ReadFromJSON; empty.
  virtual void ReadJSONHook1(TJSONObjectSOAdapter& adapter) {}
  virtual void ReadJSONHook2(TJSONObjectSOAdapter& adapter) {}
  virtual void ReadJSONHook3(TJSONObjectSOAdapter& adapter) {}
  virtual void ReadJSONHook4(TJSONObjectSOAdapter& adapter) {}

  // ---- Exchanges ----

  // The list of the direction (true: inputs) has the flow with at least
  // that IO type.
  bool HasExchange(const TKuvoObject* flow, bool is_input, TIOType min_type) const;
  // A new list (the caller owns it and its exchanges) with clones, bound to
  // this process's parameters, of the exchanges of at least that IO type.
  std::unique_ptr<TQuantityIOList> CopyIOList(bool is_input, TIOType min_type) const;
  int CountMarkedExchanges(bool is_input, bool only_type1, bool non_zero) const;
  bool HasNegativeAmount() const;

  // ---- Dynamic flow type ----

  // The low byte of integer property 3; 0 when it cannot be read.
  int32_t GetDynamicFlowType() const override;
  void SetDynamicFlowType(uint8_t type);

  // ---- Life-cycle working environment ----

  int GetLCWTCount() const { return FLCWT.Count(); }
  // Appends; the process owns the entry.
  void AddLCWT(std::unique_ptr<TLCWT> entry);
  // Frees the entry; nothing outside the list.
  void DeleteLCWT(int index);
  TLCWTList& GetLCWTList() { return FLCWT; }
  const TLCWTList& GetLCWTList() const { return FLCWT; }
  TObjectParameter* GetLCWEAlias() const { return FLCWEAlias; }
  // Binds the alias (nil unbinds); a parameter brings its stored value as
  // the factor.
  void SetLCWEAlias(TObjectParameter* parameter);
  double GetLCWEFactor() const { return FLCWEFactor; }
  void SetLCWEFactor(double factor) { FLCWEFactor = factor; }

  // ---- Position ----

  double GetLatitude() const { return FLatitude; }
  void SetLatitude(double value) { FLatitude = value; }
  double GetLongitude() const { return FLongitude; }
  void SetLongitude(double value) { FLongitude = value; }

  // ---- Cost rows (process_cost_rows.h) ----

  TProcMachCostList& GetMachCosts() { return FMachCosts; }
  const TProcMachCostList& GetMachCosts() const { return FMachCosts; }
  TProcPersCostList& GetPersCosts() { return FPersCosts; }
  const TProcPersCostList& GetPersCosts() const { return FPersCosts; }

  // ---- Dynamic flow specifications and utilisation quotes ----

  // 0 while the list does not exist.
  int GetDFSpecCount() const { return FDFSpecs != nullptr ? FDFSpecs->Count() : 0; }
  // Nil outside the list.
  TDFSpec* GetDFSpec(int index) const { return FDFSpecs != nullptr ? FDFSpecs->Get(index) : nullptr; }
  // Creates the list on first use; the process owns the entry.
  void AddDFSpec(std::unique_ptr<TDFSpec> spec);
  // The list variable itself (nil while there is none), for the helpers
  // that replace, free or re-create it (dfs_helpers.h).
  std::unique_ptr<TDFSpecList>& GetDFSpecList() { return FDFSpecs; }
  const TDFSpecList* GetDFSpecList() const { return FDFSpecs.get(); }
  int GetUtilQuoteCount() const { return FUtilQuotes != nullptr ? FUtilQuotes->Count() : 0; }
  TUtilquote* GetUtilQuote(int index) const { return FUtilQuotes != nullptr ? FUtilQuotes->Get(index) : nullptr; }
  void AddUtilQuote(std::unique_ptr<TUtilquote> quote);
  std::unique_ptr<TUtilsQuoteList>& GetUtilQuoteList() { return FUtilQuotes; }
  const TUtilsQuoteList* GetUtilQuoteList() const { return FUtilQuotes.get(); }

  // ---- Conversions and formulas ----

  // The factor of the flow into the quantity where this process produces it:
  // 0 for nil arguments; the flow's plain factor when the conversion is not
  // dynamic; otherwise the specification's value (or the amount computed
  // from the inputs) divided by the flow's effective output amount, 0 when
  // the flow is no output or its amount is 0.
  double GetDynamicConversionFactor(TKuvoObject* flow, TKuvoObject* quantity);
  // An input of IO type 1 has a flow whose conversion into the quantity is
  // dynamic.
  bool HasDynamicMarkedInput(IDataObject* quantity);
  // Σ over the inputs of IO type 1 of effective amount x the flow's factor
  // into the quantity, with this process as context.
  double SumMarkedInputsInQuantity(IDataObject* quantity);
  // Whether a propagated change of a flow or quantity reaches this process
  // (the object cache then propagates the process as changed).
  bool IsAffectedByConversionChange(const TKuvoChangeReport& report) const;
  // Without the flag as the two-argument form; with it, a process of
  // dynamic flow type 4 or 5 answers false.
  bool FormulaUsesFlow(const TKuvoRootObject* flow, const TKuvoRootObject* quantity, bool exclude_variable) const;

  // ---- IFormulaProcess ----

  double GetInputTotalInQuantity(IDataObject* quantity) override { return SumMarkedInputsInQuantity(quantity); }
  bool HasDynamicInputConversion(IDataObject* quantity) override { return HasDynamicMarkedInput(quantity); }
  // An input or output of the flow, of any IO type.
  bool HasExchange(const TKuvoObject* flow) override;

  // ---- IFlowConversionContext ----

  double GetContextConversionFactor(TFlow& flow, TQuantity& quantity) override;

  // ---- Display ----

  // The alias when the object-alias list has one; else [nation ": "] name
  // [" " data source] [" <" type caption ">" unless type 2].
  std::string GetDisplayName() const override;
  // GetHint(false).
  std::string GetHint() const override { return GetHint(false); }
  // Treatment standards, separator, mix types and additions (shortened when
  // not plain).
  std::string GetHint(bool plain) const;

  // ---- Search (process_search.cpp) ----

  // 300000: the processes' property table.
  int32_t Get_I_TYPE() const override { return Ord(TObjectType::Process) * kTypeIdFactor; }
  // The inherited tree, then the common properties 3319, 3323, 3329, 3463.
  void FillSearchPropertyNodes(TUVSPTree& tree) const override;
  // The inherited list, plus the flows of the flow keys (exchanges, LCWT
  // entries, specifications, quotes, cost rows) in list order.
  std::unique_ptr<TKuvoObjectList> GetReferencedObjects(
      const TSearchablePropertyDescription& description) const override;
  // The inherited test; then the texts of the selected sub-record keys
  // (parameter names, formulas and comments, bound parameters and comments of
  // the exchanges), the first match answering true.
  bool MatchesPropertyText(const TSearchCriteria& criteria) const override;
  // The common properties 3319 (formulas using a searched global parameter,
  // flow or quantity), 3323 / 3329 (a searched flow among the inputs /
  // outputs of IO type 1), 3463 (among the marked exchanges, outputs first).
  bool MatchesReferencesEx(TSearchCriteria& criteria) const override;
  // The inherited answer; with the negative-amount switch also HasNegativeAmount.
  bool MatchesClassFilter(const TSearchCriteria& criteria) const override;

  // ---- Overrides of the model object chain ----

  void Accept(IDataModelVisitor* visitor) override;
  void Assign(const TKuvoObject* source) override;
  void Clear() override;
  void ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) override;
  bool AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                           bool skip_process_links) override;
  void ResolveReferencesFromCache(const TReferenceResolver& resolver) override;
  void CollectRequiredReferences(TRequiredReferenceList& list) override;
  bool UsesObject(const TKuvoObject* other, int32_t mode) const override;
  bool UsesParameter(const TKuvoRootObject* owner, std::string_view name) const override;
  bool FormulaUsesFlow(const TKuvoRootObject* flow, const TKuvoRootObject* quantity) const override;
  bool RescaleUnit(TKuvoObject* unit, double factor) override;
  bool RescaleFlow(TKuvoObject* flow, double factor) override;
  void EvaluateParameters() override;
  void SortLists() override;
  void CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const override;
  bool IsAffectedBy(const TKuvoChangeReport& report) const override;
  void UpdateFromChanges() override;

  // ---- Persistent forms (process_persistence.cpp) ----

  std::span<const int32_t> GetFieldIds() const override;
  void ReadFromDataSet(IDataSet& dataset) override;
  void WriteToDataSet(IDataSet& dataset) override;
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToStream(TKuvoFileStream& stream) override;
  void ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) override;
  void SaveDetailsToDB(TDatabaseInfoBase& store) override;
  bool DeleteFromDB(TDatabaseInfoBase& store) override;
  void DeleteDetailsFromDB() override;

 private:
  // Frees the cost rows, the LCWT entries, specifications and quotes.
  void FreeDetails();

  TDQI* FDQI = nullptr;
  double FLongitude = 0;
  double FLatitude = 0;
  std::unique_ptr<TKuvoIOs> FIOs;
  TLCWTList FLCWT;
  TProcMachCostList FMachCosts;
  TProcPersCostList FPersCosts;
  TDQI* FLCWEDQI = nullptr;
  TObjectParameter* FLCWEAlias = nullptr;
  double FLCWEFactor = 1.0;
  std::unique_ptr<TDFSpecList> FDFSpecs;
  std::unique_ptr<TUtilsQuoteList> FUtilQuotes;
};

}  // namespace kuvo
