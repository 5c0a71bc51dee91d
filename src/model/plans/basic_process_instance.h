// TBasicProcessInstance: one node of a plan. It stands for a process, a
// sub-plan, or an end-of-life placeholder that refers to nothing and makes
// up its own exchanges (1 product, 2 rest, 3 disassembling). It carries the
// scale by which the plan's equation system multiplies the exchanges of
// what it stands for, its box in the plan drawing, an optional local name,
// its own parameter values, per-flow entries (flow replacements and
// allocation scales), an optional allocation key, three quality indicators,
// four category texts and a graphic address.
//
// Parameters: copies of the referenced object's parameters made when the
// object is set; a free one holds the instance's value, a formula one is
// evaluated with the instance on the evaluation-context stack. An exchange
// bound to a parameter reads the instance parameter of the same name; an
// instance that lacks it reads the plain amount (the exchange counts as
// unbound), in the equation rows and in the balances alike.
//
// Flow entries (TPIFlow): a pure replacement (second flow set, scale -1.0)
// makes the instance use the second flow wherever its object has the first;
// an allocation entry holds the scale of one allocated output flow (its
// effective flow). With an allocation key every allocated output gets its own
// scale from the plan's solution and FScale is the key's weighted mean.
//
// Exchanges: an instance over a process reads the process's lists; an
// instance over a sub-plan or a placeholder keeps an IO cache: the sub-plan's
// balance, evaluated with the instance's parameter values (on a copy of the
// sub-plan when they deviate), or the placeholder's pseudo-flow exchanges.
//
// Variable flow specifications: where a flow converts dynamically into a
// quantity, the factor depends on the instance that makes the flow. The
// instance keeps its own specifications (from its process's formulas, the
// dynamic conversions its replacements bring, and the amounts its process's
// dynamic flow type computes), those handed in along incoming flow
// instances, and its utilisation quotes. As a conversion context it answers
// mode 0 from the incoming specifications, the other modes from its own.
//
// States: the calculation state (incoming specifications taken over) and
// the flow state (own specifications current), each 1 (outdated) or 2 (up to
// date); while the object cache has a group filter they can be set to 2 but
// not to 1.
//
// Directions: flags with true (1) for inputs and false (0) for outputs,
// except GetFlowTotal, which takes 0 inputs, 1 outputs, 2 both (outputs net
// of inputs).
//
// Ownership: the plan owns its instances; an instance owns its parameters,
// entries, IO cache and extended-allocation copy. Processes, plans, flows,
// quantities and quality indicators belong to the object cache. A plan
// counts the instances that refer to it.
//
// Threads: the model's one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/cache/plan_services.h"
#include "model/core/grouping.h"
#include "model/flows/flow.h"
#include "model/flows/pi_flow.h"
#include "model/params/param_list.h"
#include "model/plans/instance_object.h"
#include "model/processes/exchange_list.h"

namespace kuvo {

class TAllocationKey;
class TDFSpecList;
class TUtilsQuoteList;
class TDQI;
class TExtendedAllocation;
class TFlow;
class TFlowBase;
class TFlowInstance;
class IDisassemblyPart;
class TInterpretation;
class TPlan2;
class TProcess;
class TQuantity;

// End-of-life placeholder kinds.
inline constexpr uint8_t kEndOfLifeNone = 0;
inline constexpr uint8_t kEndOfLifeProduct = 1;
inline constexpr uint8_t kEndOfLifeRest = 2;
inline constexpr uint8_t kEndOfLifeDisassembling = 3;

// Calculation and flow states.
inline constexpr uint8_t kInstanceStateOutdated = 1;
inline constexpr uint8_t kInstanceStateCurrent = 2;

// The allocation scale that marks a pure flow replacement.
inline constexpr double kPureReplacementScale = -1.0;

// Flow-total directions.
inline constexpr int32_t kTotalInputs = 0;
inline constexpr int32_t kTotalOutputs = 1;
inline constexpr int32_t kTotalBoth = 2;

// The mode of TFlow::GetConversionFactor a flow total converts in: the
// direction itself. Inputs take the plain factor (what flows in), outputs
// the factor of what the instance makes, and totals of both directions the
// sign rule as well, so that what a quantity of the input type counts (a
// resource taken) comes out positive in a net total.
constexpr int32_t FlowTotalConversionMode(int32_t direction) { return direction; }

// A parameter of a process instance.
class TObjectInstanceParameter : public TObjectParameter {
 public:
  using TObjectParameter::TObjectParameter;
};

// Scaled amounts of some instance may have changed (a calculation, a scale,
// parameters, replacements, allocation, IO caches, states): what a plan
// gathered from the instances' amounts is gathered anew. Plans compare the
// generation they gathered at with the current one.
void NoteInstanceAmountsChanged();
uint64_t InstanceAmountsGeneration();

// What a plan's total over many instances looks up only once: a flow as a
// TFlow when it lies in the folder totalled, the factor of a flow whose
// conversion does not depend on the instance (with its mixed-units flag),
// and per process the flows of the folder that a plain instance over it
// totals (no replacements, no allocation), in the order it totals them,
// each with the first exchange of its id on either side. One cache serves
// one folder, quantity, weighting and direction, while no exchange list of
// a process changes.
struct TFlowTotalCache {
  struct TProcessFlow {
    TFlow* flow;
    const TInOutput* exchange[2];  // outputs, inputs; nil: none of the flow's id
  };
  struct TProcessFlows {
    int32_t direction = -1;  // -1: not gathered yet
    std::vector<TProcessFlow> flows;
  };
  std::unordered_map<const TFlowBase*, TFlow*> in_folder;  // nil: not in the folder
  std::unordered_map<const TFlowBase*, std::pair<double, bool>> factor;
  std::unordered_map<const TProcess*, TProcessFlows> process_flows;
};

class TBasicProcessInstance : public TInstanceObject,
                              public IProcessInstance,
                              public IFormulaProcessInstance,
                              public ICacheProcessInstance,
                              public IFlowConversionContext {
 public:
  explicit TBasicProcessInstance(TBasicPlan* plan);
  ~TBasicProcessInstance() override;

  // The number of live process instances of the program.
  static int64_t LiveInstanceCount();

  // ---- Referenced object and kind ----

  TKuvoObject* GetReferencedObject() const override { return FReferencedObject; }
  // A process, a plan or nil: the parameters become copies of the object's
  // (values of same-named previous ones kept), the IO cache goes, a plan's
  // instance counters follow, a first object clears the categories, the
  // colour follows the kind; an object makes the end-of-life type 0.
  virtual void SetReferencedObject(TKuvoObject* object);
  TProcess* GetProcess() const { return FProcess; }
  TPlan2* GetSubPlan() const { return FSubPlan; }
  TKuvoObject* GetReferencedPlan() const override;
  TKuvoObject* GetOwnerPlan() const override;
  // Points an instance over a plan to another version of it (same id and
  // folder; any plan with force): formula parameters take the new plan's
  // formulas, the use counters follow, the IO cache goes. Nothing for an
  // instance over anything else, or when the plan is the current one.
  void SwitchToPlan(TKuvoObject* plan, bool force);
  void SwitchToPlan(TKuvoObject* plan) override { SwitchToPlan(plan, false); }
  // Lets go of the sub-plan (its use counter falls) without any other
  // change: the owning plan is about to be freed.
  void ReleaseSubPlan();
  uint8_t GetEndOfLifeType() const { return FEndOfLifeType; }
  uint8_t GetEndOfLifeKind() const override { return FEndOfLifeType; }
  // A non-zero type clears the referenced object; a type other than 3 clears
  // the all-disassembled flag.
  void SetEndOfLifeType(uint8_t type);
  bool GetAllDisassembledAsOutputs() const { return FAllDisassembledAsOutputs; }
  void SetAllDisassembledAsOutputs(bool value) {
    FAllDisassembledAsOutputs = value;
    MarkRowsChanged();
  }

  // ---- Names ----

  // The local name, else the referenced object's display name, else the
  // end-of-life caption ("Product", "Rest", "Disassembling").
  std::string GetDisplayName() const;
  // The referenced object's image, else 115, 116 or 117 for a product, rest
  // or disassembling end of life, else 11.
  int32_t GetImageIndex() const;
  // Empty or equal (without regard to case) to the default name clears the
  // local name; anything else is stored.
  void SetInstanceName(const std::string& text);
  const std::string& GetInstanceName() const { return FName; }
  // 1 + the instances ahead of this one in the plan that stand for the same
  // object (same id and folder); for a placeholder, those of the same
  // end-of-life type.
  int32_t GetOccurrenceNumber() const;
  // The name by which formulas refer to the instance.
  std::string GetFormulaName() const;
  std::string GetReferenceName() const override { return GetFormulaName(); }
  std::string GetKindCaption() const override { return "Process instance"; }

  // ---- Simple fields ----

  double GetScale() const override { return FScale; }
  void SetScale(double scale) {
    if (!(scale == FScale)) MarkRowsChanged();
    FScale = scale;
    NoteInstanceAmountsChanged();
  }
  bool IsFixed() const { return FFixed; }
  void SetFixed(bool fixed) {
    FFixed = fixed;
    MarkRowsChanged();
  }
  int32_t GetColor() const { return FColor; }
  void SetColor(int32_t color) {
    FColor = color;
    MarkRowsChanged();
  }
  int32_t GetLeft() const { return FLeft; }
  int32_t GetTop() const { return FTop; }
  int32_t GetRight() const { return FRight; }
  int32_t GetBottom() const { return FBottom; }
  void SetBox(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // Marks the rows changed: the caller may edit the categories.
  TKuvoGrouping& GetCategories() {
    MarkRowsChanged();
    return FCategories;
  }
  const TKuvoGrouping& GetCategories() const { return FCategories; }
  const std::string& GetGraphicUri() const { return FGraphicUri; }
  void SetGraphicUri(std::string uri) {
    FGraphicUri = std::move(uri);
    MarkRowsChanged();
  }
  const std::string& GetDisassemblingGroups() const { return FDisassemblingGroups; }
  void SetDisassemblingGroups(std::string groups) {
    FDisassemblingGroups = std::move(groups);
    MarkRowsChanged();
  }
  TDQI* GetTimeRepresentativeness() const { return FTimeRepr; }
  void SetTimeRepresentativeness(TDQI* indicator) {
    FTimeRepr = indicator;
    MarkRowsChanged();
  }
  TDQI* GetTechnicalRepresentativeness() const { return FTechnicalRepr; }
  void SetTechnicalRepresentativeness(TDQI* indicator) {
    FTechnicalRepr = indicator;
    MarkRowsChanged();
  }
  TDQI* GetLocalRepresentativeness() const { return FLocalRepr; }
  void SetLocalRepresentativeness(TDQI* indicator) {
    FLocalRepr = indicator;
    MarkRowsChanged();
  }
  TPlan2* GetOwningPlan() const;

  // ---- Rows since the last save ----

  // Every change of a stored field marks the instance and tells its plan
  // (TPlan2::NoteInstanceRowsChanged), so that the plan's next save compares
  // only the marked instances. Some rows change without a mark, through
  // other objects: they are compared at every save while they do
  // (RowsDependOnOtherObjects, worked out by MarkRowsSaved):
  //   - an own extended allocation: saved as its own object with the
  //     instance, and edited without the instance knowing;
  //   - parameters and flow entries: handed out and edited in place, their
  //     values set by evaluation and scenarios;
  //   - a referenced object, sub-plan, allocation key or indicator without
  //     a stored id yet: the row names its id, which its first save sets.
  // An object with a stored id keeps it, so the row that names it changes
  // only when the instance takes another object, which marks it.
  bool RowsDependOnOtherObjects() const { return FRowsChanged.Dependent; }
  // The plan's save wrote the rows as they stand.
  void MarkRowsSaved();

  // ---- States ----

  uint8_t GetCalculationState() const { return FCalcState; }
  uint8_t GetFlowState() const { return FFlowState; }
  // Nothing when unchanged, or when outdating under a group filter.
  void SetCalculationState(uint8_t state);
  void SetCalculationState(int32_t state) override { SetCalculationState(static_cast<uint8_t>(state)); }
  // As SetCalculationState; outdating marks the instances downstream.
  void SetFlowState(uint8_t state);

  // ---- Parameters ----

  // Marks the rows changed: the caller may edit the parameters.
  TParamList& GetParameters() {
    MarkRowsChanged();
    return FParameters;
  }
  const TParamList& GetParameters() const { return FParameters; }
  // Without regard to case; nil when none.
  TObjectParameter* FindParameterByName(std::string_view name) const;
  // Adds it (state 1) when absent; a changed value gives state 1.
  void SetInstanceParameterValue(std::string_view name, double value);
  // The value of a name in the instance's context: the instance parameter
  // (evaluated when not up to date), else the referenced object's value, 0
  // without one.
  double EvaluateParameter(std::string_view name) override;
  // Evaluates every instance parameter that is not up to date.
  virtual void EvaluateParameters();
  // Points the formulas of the instance's free parameters, utilisation
  // quotes and own flow specifications from old_plan (and its instances) to
  // new_plan (and its instances of the same ids): the plan was copied or
  // replaced.
  void ReplaceObjectInFormulas(const TKuvoObject* old_plan, TKuvoObject* new_plan);
  void UpdateParameterStates() override;
  // A free parameter of the referenced object differs in value from the
  // same-named instance parameter.
  bool HasDeviatingParameters() const override;
  // Over a sub-plan: the specifications handed in along incoming flow
  // instances (known by the sub-plan's flows) differ from those its open
  // inputs hold. Incoming flows are applied first when outdated.
  bool SubPlanFlowSpecsChanged() const override;
  TParamList& GetInstanceParameters() override {
    MarkRowsChanged();
    return FParameters;
  }
  void EvaluateInstanceParameters() override { EvaluateParameters(); }
  // Re-sorts the parameters; over a plan, every parameter that the plan
  // computes by formula takes a copy of that formula (aimed at the
  // instance).
  void TakeFormulasFromSubPlan();
  // Every instance parameter that the referenced process or plan computes
  // by formula takes a copy of that formula again (aimed at the instance).
  void TakeFormulasFromReferencedObject();
  size_t GetInstanceParameterCount() const override { return static_cast<size_t>(FParameters.Count()); }
  IFormulaParameter* GetInstanceParameter(size_t index) override;
  IFormulaParameter* FindInstanceParameter(std::string_view name) override;

  // ---- Flow entries and allocation ----

  int GetFlowReplacementCount() const { return static_cast<int>(FFlowEntries.size()); }
  TPIFlow* GetFlowReplacement(int index) const;
  const TPIFlowList& GetFlowReplacementList() const { return FFlowEntries; }
  void DeleteFlowReplacement(int index);
  void ClearFlowReplacements();
  // Entries with the same first flow go (a second flow they had passes to
  // the new entry when it has none); the entry is appended.
  virtual void AddFlowReplacement(std::unique_ptr<TPIFlow> entry);
  // The flow as the instance uses it (its replacement).
  TFlowBase* ForwardMapFlow(TFlowBase* flow) const;
  // Undoes the replacement that produced `flow` (direction: outputs when
  // is_output), when it may go: not connected there, or no longer taking
  // effect. Without one a placeholder only drops its IO cache.
  void DropFlowReplacement(TFlowBase* flow, bool is_output);
  // Undoes (with a warning each) the replacements involving the flow whose
  // two flows differ in reference quantity, and frees the flow instances
  // of this instance that carry the replacing flow; true when it warned.
  bool RemoveMismatchedReplacements(TFlowBase* flow);
  // A flow instance at this instance changed its flow: the instance takes
  // the new flow where it had the old one, records a replacement where its
  // object has the old flow on that side (outputs at a source point), and
  // the flow instance on its other side carries the change on.
  void PropagateFlowChange(TFlowBase* old_flow, TFlowBase* new_flow, bool at_source);
  // The flow of the referenced object (or placeholder) that an outside flow
  // stands for; nil when it was replaced away.
  TFlowBase* MapFlow(TFlowBase* flow, bool is_input, const TIOList* list) const;
  // Whether `other` may replace `flow`; ReplaceFlow records it.
  bool CanReplaceFlow(TFlowBase* flow, TFlowBase* other);
  bool ReplaceFlow(TFlowBase* flow, TFlowBase* other);
  // A flow instance's flow changed from old to new (direction of the
  // instance's side).
  void ReplaceConnectedFlow(TFlowBase* old_flow, TFlowBase* new_flow, bool is_input);
  TAllocationKey* GetAllocationKey() const { return FAllocationKey; }
  // Sets (entries of scale 1 for the allocated outputs, FScale the key's
  // factor) or clears the allocation key.
  void SetAllocationQuantity(TAllocationKey* key);
  TExtendedAllocation* GetExtendedAllocation() const { return FExtendedAllocation.get(); }
  // Takes the instance's own copy of an extended allocation and makes it
  // the key.
  void SetExtendedAllocation(std::unique_ptr<TExtendedAllocation> allocation);
  // After a load: a quantity key is looked up again by GUID (gone or marked
  // deleted: no key), an extended allocation re-links its own references;
  // any other key raises "unknown allocation kind: <class>".
  void RelinkAllocation(const TReferenceResolver& resolver);
  // With an allocation key: the scale becomes the key's factor over the
  // entries (after the entries were read).
  void RecomputeAllocationScale();
  // The scale of the first allocation entry whose effective flow is the
  // flow; 0 and not_found without one.
  double GetFlowAllocScale(const TKuvoObject* flow, bool& not_found) const;
  // Sets one allocated output's scale and FScale from the key; true when it
  // changed.
  bool SetFlowScale(const TKuvoObject* flow, double value);
  // The factor by which an exchange of exchange_flow in the direction is
  // allocated to the allocated output `flow`.
  double GetFlowAllocationFactor(const TKuvoObject* flow, const TKuvoObject* exchange_flow, bool is_input);

  // ---- Exchanges and amounts ----

  // The IO cache, built when missing or invalid; nil for an instance over a
  // process.
  TKuvoIOs* GetIOCache();
  // Over a sub-plan, before the plan itself is totalled or balanced under a
  // group filter: puts a kept copy with the instance's parameter values or
  // incoming flow specifications in the plan's place, which building the IO
  // cache does. An instance that needs no copy reads its plan as it is, and
  // its cache is not built for nothing.
  void PlaceEvaluatedSubPlan();
  void BuildIOCache() override;
  void ClearIOCache() override;
  // Clears the IO cache when there is one (built anew on the next access);
  // true when there was one.
  bool RefreshIOCache() override;
  bool HasIOCache() const { return FIOCache != nullptr; }
  // The flow (not replaced by another) among the exchanges of the direction
  // with an IO type of at least min_type.
  bool HasFlow(TFlowBase* flow, bool is_input, TIOType min_type);
  bool HasFlow(const TKuvoObject* flow) override;
  // The unscaled amount of the flow (after replacements); 0 when absent.
  double RawAmount(TFlowBase* flow, bool is_input);
  // An exchange of the instance's object as the instance counts it: bound
  // to a parameter, times the instance's parameter of that name (the plain
  // amount when the instance lacks it).
  double ExchangeAmount(const TInOutput& exchange);
  // RawAmount times the scale, an allocated output's own scale, or the
  // extended allocation's factor.
  double GetScaledAmount(TFlowBase* flow, bool is_input);
  // The total of a flow (or of the flows in a flow folder) converted into
  // the quantity (optionally weighted); direction 0 inputs, 1 outputs, 2
  // outputs net of inputs. `failure` is only ever set. Flows whose ids
  // `excluded` holds (a sorted list) are left out.
  double GetFlowTotal(IDataObject* flow_or_folder, IDataObject* quantity, const TInterpretation* weighting,
                      int32_t direction, bool net, bool& failure, const std::vector<int32_t>* excluded = nullptr,
                      TFlowTotalCache* cache = nullptr);
  // The instance's exchanges of one side (is_input) converted into the
  // quantity and scaled: each exchange's flow (forward-mapped) totalled by
  // GetFlowTotal and added with cancellation. With `deep`, a placeholder and
  // an instance over a process of dynamic flow type 5 give 0, and a sub-plan
  // gives the scale times the plan's GetQuantityTotal. `skip_connected`
  // leaves out flows connected on that side, `excluded` the flows it holds;
  // `sign_filter` 1 leaves out positive totals, 2 negative ones. `abort` is
  // only ever set, and then the result is 0.
  double GetQuantityTotal(IDataObject* quantity, bool is_input, bool& abort, bool deep = false,
                          bool skip_connected = false, const std::vector<TFlowBase*>* excluded = nullptr,
                          int sign_filter = 0);
  // The number of the plan's flow instances connecting the instance in the
  // direction.
  int CountConnectedFlowInstances(bool is_input) const;

  // The instance's position in its plan's list while the plan builds its
  // equation system; scratch of the plan, meaningless otherwise.
  int32_t GetCalculationIndex() const { return FCalculationIndex; }
  void SetCalculationIndex(int32_t index) { FCalculationIndex = index; }

  // ---- Variable flow specifications ----

  const TDFSpecList* GetVariableFlowSpecs() const { return FFlowSpecs.get(); }
  const TDFSpecList* GetIncomingFlowSpecs() const { return FIncomingSpecs.get(); }
  // An open input of a sub-plan: the incoming specifications of `flow`
  // become those of `handed` (gone when it has none). Whether they changed.
  bool TakeOpenInputFlowSpecs(TFlowBase* flow, const TDFSpecList* handed);
  // Over a process of dynamic flow type 4 or 5: parameters whose formula
  // uses a flow function are evaluated again.
  void RefreshFlowDependentParameters();
  const TUtilsQuoteList* GetUtilQuotes() const { return FUtilQuotes.get(); }
  // Frees the three lists; unless the plan is clearing, both states become
  // outdated.
  void ClearVariableFlowSpecs();
  // Starts the lists anew from the referenced process: its quotes and
  // specifications with formulas (flows as the instance uses them, formulas
  // aimed at the instance), then the dynamic conversions of replacements.
  void CopyProcessFlowSpecs();
  // Brings the own specifications up to date with the incoming ones (over
  // a process: the dynamic flow type's rule over the unscaled exchanges);
  // flow state 2. Does nothing while it runs already.
  void BuildVariableFlowSpecs();
  // The replacements' second flows take the place of their first flows in
  // the three lists.
  void ReapplyFlowReplacementsToSpecs();
  // Drops the incoming specifications of the flow (a flow instance let go
  // of the instance); the own ones are built anew when any went.
  void RemoveVariableFlowSpecs(const TKuvoObject* flow);
  // Merges specifications into the incoming ones (added when new, the value
  // taken when it differs, NaN differing from everything); true when the
  // list changed. The instance then follows as its referenced object says.
  bool MergeIncomingFlowSpecs(TDFSpecList& candidates);
  // The factor of the flow into the quantity at this instance: the static
  // factor unless the conversion is dynamic; 1 into the reference
  // quantity; incoming: the handed-in specification (the static factor
  // without one); own: the own specification, or the dynamic flow type's
  // amount, over the unscaled output of the flow (0 without output).
  double GetFlowQuantityFactor(TFlow* flow, TQuantity* quantity, bool incoming);
  double GetContextConversionFactor(TFlow& flow, TQuantity& quantity) override {
    return GetFlowQuantityFactor(&flow, &quantity, false);
  }
  double GetModeConversionFactor(TFlow& flow, TQuantity& quantity, int32_t mode) override {
    return GetFlowQuantityFactor(&flow, &quantity, mode == 0);
  }

  // ---- Abstract: the concrete instance answers ----

  virtual bool IsFlowConnected(TFlowBase* flow, bool is_input) const = 0;
  // A new list of the direction, owner the instance; the caller frees it
  // with its exchanges.
  virtual std::unique_ptr<TIOList> GetIOList(bool is_input, TIOType min_type, bool scaled) = 0;
  // GetIOList's twin under the object cache's group filter: an instance
  // over a plan lists the plan's filtered balance.
  virtual std::unique_ptr<TIOList> GetFilteredIOList(bool is_input, TIOType min_type, bool scaled) = 0;
  virtual void ApplyIncomingFlows() = 0;

  // ---- IFormulaProcessInstance ----

  double GetTrackedOutputTotal(IDataObject* quantity) override;
  bool HasDynamicInputConversion(IDataObject* quantity) override { return false; }
  TKuvoObject* MapObject(TKuvoObject* object) override;

  // ---- Overrides of TInstanceObject ----

  TKuvoRootObject* FindObjectByName(std::string_view name, std::span<const TObjectType> kinds) override;
  TInstanceKeyFieldIds GetKeyFieldIds() const override { return kProcessInstanceKeyFieldIds; }
  void Assign(const TInstanceObject* source) override;
  bool UsesObject(const TKuvoObject* object, int32_t mode) const override;
  // The referenced object's parameters or data changed, a formula of an
  // instance parameter depends on what changed, or the allocation key is
  // touched by a change of a valuable output or of the key quantity.
  bool IsAffectedBy(const TKuvoChangeReport& report) const override;
  // The instance visit; a used-objects metrics calculator then visits the
  // referenced object one level deeper and counts the instance parameters;
  // another parameter visitor visits the instance parameters
  // (plan_visitors.cpp).
  void Accept(IDataModelVisitor* visitor) override;
  // Frees a list of GetIOList together with its exchanges.
  void FreeIOList(std::unique_ptr<TIOList> list) const;
  void ReplaceObject(TKuvoObject* old_object, TKuvoObject* new_object, bool keep_states) override;
  bool CollectReferencedObjects(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                bool skip_process_links) override;
  void AfterLoad(const TReferenceResolver& resolver) override;
  void WriteToStream(TKuvoFileStream& stream) const override;
  void ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) override;
  void WriteJSON(TJSONObjectSOAdapter& adapter) const override;
  void LoadFromDataSet(IDataSet& dataset) override;
  void SaveToDataSet(IDataSet& dataset) override;
  // The row's columns other than the key (the row is being edited or appended).
  void WriteColumns(IDataSet& dataset) const;
  void CompareTo(const TInstanceObject& other, TKuvoChangeReport& report) const override;

  // ---- Disassembly link (disassembly_link.cpp) ----

  // The part of a product model the instance stands for in an end-of-life
  // plan (nil: none). Linking clears the disassembly numbers and the IO
  // cache and outdates everything downstream; the plan's main product
  // placeholder also makes the flow instance leaving it carry the part's
  // flow, and an instance over a plan links that plan's placeholder.
  IDisassemblyPart* GetLinkedPart() const { return FLinkedPart; }
  void LinkPart(IDisassemblyPart* part);
  int32_t GetDisassemblyStart() const { return FDisassemblyStart; }
  // Only during a product model's disassembly update, once per update, for
  // a placeholder, an instance over a plan that holds placeholders, or an
  // instance over a process of dynamic-flow type 4 or 5.
  void SetDisassemblyStart(int32_t step);
  // The last step the instance reached (-1 none), computed when still 0.
  int32_t GetDisassemblyIndex();
  // The same as it stands (0: not computed yet).
  int32_t GetStoredDisassemblyIndex() const { return FDisassemblyIndex; }
  // Numbers its steps and passes parts on to the instances downstream.
  void UpdateDisassembly();
  // The first flow instance leaving the instance with `flow`; for a product
  // placeholder without one, the first leaving it at all.
  TFlowInstance* FindPartFlowInstance(TFlowBase* flow);
  // After an edit: a linked part whose model's disassembly is outdated
  // brings it up to date; otherwise the owning plan is calculated.
  void RecalculateOwner();

 protected:
  // Tells the owning plan which instance id to compare at its next save.
  void RowsChanged() const override;
  // The output list of the allocation key's IO type, unscaled.
  std::unique_ptr<TIOList> AllocationOutputs();

  // What a calculation reads of every instance lies together at the front.
  TKuvoObject* FReferencedObject = nullptr;
  // The referenced object by kind (nil when it is of the other kind);
  // follows FReferencedObject (SetReferencedObjectField).
  TProcess* FProcess = nullptr;
  TPlan2* FSubPlan = nullptr;
  double FScale = 1.0;
  TAllocationKey* FAllocationKey = nullptr;
  int32_t FCalculationIndex = -1;
  uint8_t FCalcState = kInstanceStateOutdated;
  uint8_t FFlowState = kInstanceStateOutdated;
  bool FFixed = false;
  TPIFlowList FFlowEntries;
  TParamList FParameters;
  std::unique_ptr<TKuvoIOs> FIOCache;
  int32_t FLeft = 100;
  int32_t FTop = 100;
  int32_t FRight = 250;
  int32_t FBottom = 142;
  int32_t FColor = 0;
  TDQI* FTechnicalRepr = nullptr;
  TDQI* FLocalRepr = nullptr;
  TDQI* FTimeRepr = nullptr;
  std::string FName;
  TKuvoGrouping FCategories;
  std::unique_ptr<TExtendedAllocation> FExtendedAllocation;
  std::string FGraphicUri;
  bool FUpdatingStates = false;
  uint8_t FEndOfLifeType = kEndOfLifeNone;
  std::string FDisassemblingGroups;
  bool FAllDisassembledAsOutputs = true;
  bool FIOCacheValid = true;
  std::unique_ptr<TDFSpecList> FFlowSpecs;
  std::unique_ptr<TDFSpecList> FIncomingSpecs;
  std::unique_ptr<TUtilsQuoteList> FUtilQuotes;
  bool FBuildingSpecs = false;
  // Set while ApplyIncomingFlows runs: a loop of variable flows ends there.
  bool FApplyingIncoming = false;
  IDisassemblyPart* FLinkedPart = nullptr;
  int32_t FDisassemblyStart = 0;
  int32_t FDisassemblyIndex = 0;

  // A linked placeholder's exchanges from its part.
  void AddPartExchanges();
  // A linked placeholder's variable flow specifications from its part.
  void BuildPartFlowSpecs();

  void SetReferencedObjectField(TKuvoObject* object);
  // The dynamic conversions of replacing flows that the replaced flow
  // converts statically take that static factor as own specification.
  void AddDynamicConversionSpecs();
  // Copies of another instance's lists (formulas aimed at this instance;
  // specifications only where the flow converts dynamically).
  void CopyFlowSpecsOf(const TBasicProcessInstance& other);

 private:
  void ChangePlanCounter(TKuvoObject* object, int delta) const;
  // The message-log line of a stream line whose process or sub-plan (id
  // `referenced`) is not in the cache.
  void ReportMissingReference(int32_t referenced, bool is_plan, const std::string& name) const;
  // `target` takes a copy of `source`'s formula, aimed from `source_owner`
  // at this instance.
  void TakeFormulaOf(const TObjectParameter& source, const TKuvoRootObject* source_owner, TObjectParameter& target);
  void EvaluateInstanceParameter(TObjectParameter& parameter);
  // A parameter that the sub-plan computes is asked for: the instance's
  // own formulas, then the sub-plan evaluated with the instance's values
  // (the IO cache, or a kept copy while the temporary-object cache
  // calculates), then the formulas that take the sub-plan's values.
  void EvaluateSubPlanParameters();
  void BuildPlaceholderCache();
  // The categories of an instance that gets its first process (when the
  // setting InitPInstGroups is on): nation, top folder, "external".
  void InitCategoriesFromProcess(TProcess& process);
  bool MayUndoReplacement(const TPIFlow& entry, bool is_input) const;
  // Formula parameters that depend on the object become state 1; the plan
  // updates and evaluates its parameters.
  void MarkParametersDependingOn(const TKuvoObject* object);
  void BuildSubPlanCache();
  // A copy of the sub-plan with the instance's parameter values, evaluated,
  // calculated and holding the instance's incoming specifications.
  std::unique_ptr<TPlan2> EvaluatedSubPlanCopy();
  double GetAllocationFactorOf(TAllocationKey& key, bool only_valuable);
  // With `exchanges` (outputs, inputs: the first exchange of the flow's id
  // in the process's lists, nil for none) the amounts are read from them,
  // as GetScaledAmount reads them for an instance without replacements and
  // allocation.
  double FlowTotalOf(TFlow& flow, IDataObject* quantity, const TInterpretation* weighting, int32_t direction, bool net,
                     bool& failure, TFlowTotalCache* cache, const TInOutput* const* exchanges = nullptr);
};

// The colour of the button faces, the box colour before an object is set.
inline constexpr int32_t kButtonFaceColor = static_cast<int32_t>(0xFF00000F);

}  // namespace kuvo
