// TPlan2: the plan (object type 2), a network of process instances (nodes
// that stand for a process, a sub-plan or an end-of-life placeholder), flow
// instances (edges carrying one flow from source to sink instances) and
// comments, with its own parameters.
//
// Calculation: every unbroken flow instance gives one row of a linear
// equation system (what the sources produce equals what the sinks consume),
// every instance one unknown for its scale (or, allocating, one per
// connected allocated output); the solver (equation_system.h) scales the
// instances. A contradicting flow instance becomes broken and is left out of
// the next calculation. Nothing is calculated while the object cache has a
// group filter.
//
// Balance (plan_balance.cpp): once calculated the plan behaves like one
// process whose exchanges are the flows crossing its border; totals of a
// flow or a flow folder in a quantity sum the instances' scaled exchanges.
// Directions: balances take true for inputs; flow totals take 0 inputs, 1
// outputs, 2 both (outputs net of inputs).
//
// Forms (plan_persistence.cpp), after the parametrised object's lines:
//   "colour,max pixel,visible quantity id,DQI id,graphic,unit symbol" (the
//   texts quoted as needed); the process instances, flow instances and
//   comments, each preceded by their count; the plan-to-process history.
//
// Ownership: the plan owns its instances, flow instances, comments and
// history; everything they refer to outside the plan belongs to the object
// cache. Instance ids come from three sequences of the plan.
//
// Threads: the model's one thread; plans are calculated one at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/cache/object_cache.h"
#include "model/cache/object_cache_save.h"
#include "model/cache/plan_services.h"
#include "model/core/sequence.h"
#include "model/flows/flow.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/flow_instance.h"
#include "model/plans/plan_base.h"

namespace kuvo {

class TStoredRowMemory;

class TComment;
class TEquationSystem;
class TFlow;
class TInterpretation;
class TP2PHistoryList;
class TQuantity;

// The scaled amounts of the flows of every process instance of a plan,
// gathered once for the flow totals of many quantities (plan_balance.cpp).
// Valid while InstanceAmountsGeneration() equals `generation`.
struct TPlanFlowAmounts {
  // One flow as an instance uses it (after its replacements), with its
  // scaled input and output amounts.
  struct TEntry {
    int32_t flow;      // index into `flows`
    int32_t instance;  // index into `instances`
    double in;
    double out;
    bool cancels;      // in ≠ 0 and out − in below the tolerance of out: both directions total 0
    bool input;        // listed with the instance's inputs
    bool also_output;  // an input entry whose flow the outputs list too
  };
  // An instance's entries: [outputs, inputs) its distinct output flows in
  // list order, [inputs, end) its distinct input flows.
  struct TInstanceAmounts {
    bool zero_scale = false;
    int32_t outputs = 0;
    int32_t inputs = 0;
    int32_t end = 0;
  };
  uint64_t generation = 0;
  bool valid = false;
  std::vector<TFlow*> flows;
  std::unordered_map<const TFlow*, int32_t> flow_index;
  std::vector<TEntry> entries;
  std::vector<TInstanceAmounts> instances;  // plan order
  // The entries again, grouped by flow: those of flow k, in entry order,
  // are by_flow[flow_entry_start[k] .. flow_entry_start[k + 1]), each with
  // its position in `entries` (`order`).
  struct TFlowEntry {
    TEntry entry;
    int32_t order;
  };
  std::vector<int32_t> flow_entry_start;
  std::vector<TFlowEntry> by_flow;
  // Scratch of the totals, kept for its room.
  std::vector<int32_t> picked;
};

// Right after a calculation in which every instance that counts read its
// process's amounts unchanged, an instance's entries are its process's
// unscaled ones (its shape) times its scale: folder totals then add up each
// shape once and every instance's scale, not the instances' entries.
// Valid while InstanceAmountsGeneration() equals `generation`.
struct TPlanProcessShapes {
  struct TEntry {
    TFlow* flow;
    double in;
    double out;
    bool cancels;
    bool input;
    bool also_output;
  };
  uint64_t generation = 0;
  bool valid = false;
  bool usable = false;  // every instance of a scale other than 0 has a shape
  std::vector<std::vector<TEntry>> shapes;
  std::vector<int32_t> representative;  // per shape: an instance of it
  std::vector<int32_t> shape_of;        // per instance: its shape, -1 at scale 0
  // Per shape the sum of its instances' scales; whether every scale other
  // than 0 is positive.
  std::vector<double> scale_sums;
  bool positive_scales = false;
  // Scratch of the totals: per shape its total.
  std::vector<double> totals;
};

// The share of an instance's exchange of amount `amount` at a broken flow
// instance (stored surplus and carried amount) in a filtered balance, for
// the direction, and whether the flow instance has a single point of the
// instance's kind (sources for outputs, sinks for inputs) and of the other
// kind. 0 where the share would divide by a carried amount of 0.
double FilteredBalanceShare(double amount, double surplus, double carried, bool is_input, bool this_side_single,
                            bool other_side_single);

// Names of plan items compared without regard to case; equal also when the
// smaller one followed by a blank and the copy suffix of the database
// language is the other.
int ComparePlanItemNames(const std::string& a, const std::string& b);

// Search keys of a plan: the key of a list column is the list's property id
// times the column's; the common properties are their own ids.
inline constexpr int32_t kPlanSearchFlowInstanceFlow = 1587071;
inline constexpr int32_t kPlanSearchInstanceName = 1571987;
inline constexpr int32_t kPlanSearchCommentText = 1609961;
inline constexpr int32_t kPlanSearchParameterName = 2461687;
inline constexpr int32_t kPlanSearchParameterFormula = 2471519;
inline constexpr int32_t kPlanSearchParameterComment = 2523137;
inline constexpr int32_t kPlanSearchVisibleQuantity = 1291;
inline constexpr int32_t kPlanSearchInstanceObject = 1549829;
inline constexpr int32_t kPlanSearchInstanceAllocation = 1574449;
inline constexpr int32_t kPlanSearchFormulaUses = 3299;
inline constexpr int32_t kPlanSearchInputs = 3259;
inline constexpr int32_t kPlanSearchOutputs = 3271;

// The largest instance id of a plan's sequences.
inline constexpr int32_t kMaxPlanInstanceId = 2147483647;

class TPlan2 : public TBasicPlan,
               public IPlanPropagation,
               public IPlanInstanceCaches,
               public IPlanExtendedAllocations,
               public ICachePlan,
               public IFlowConversionContext {
 public:
  TPlan2();
  ~TPlan2() override;

  // ---- Class-level values ----

  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TPlan2>(); }
  int32_t GetStorageRank() const override { return kStorageRankPlan; }
  int32_t GetSTypeId() const override { return Ord(TObjectType::Plan); }
  TObjectType GetObjectClass() const override;
  std::string GetKindCaption() const override { return "Plan"; }
  std::string GetClassCaption() const override { return "Plan"; }
  bool SupportsScenarios() const override { return true; }

  // ---- Network ----

  int GetProcessInstanceCount() const override { return static_cast<int>(FProcessInstances.size()); }
  TBasicProcessInstance* GetProcessInstance(int index) const override;
  TBasicProcessInstance* FindProcessInstanceById(int32_t id) const;
  int IndexOfProcessInstance(const TBasicProcessInstance* instance) const;
  int GetFlowInstanceCount() const { return static_cast<int>(FFlowInstances.size()); }
  TFlowInstance* GetFlowInstance(int index) const;
  TFlowInstance* FindFlowInstanceById(int32_t id) const;
  int GetCommentCount() const { return static_cast<int>(FComments.size()); }
  TComment* GetComment(int index) const;
  TBasicProcessInstance* FindInstanceByReferencedObject(const TKuvoObject* object) const;
  TBasicProcessInstance* FindInstanceByEndOfLifeType(uint8_t type) const;
  // This plan (same id) or a sub-plan at any depth.
  bool ContainsPlan(const TKuvoObject* plan) const;

  // The item gets this plan, is appended, and an id -1 gets the next id.
  TBasicProcessInstance* AddProcessInstance(std::unique_ptr<TBasicProcessInstance> instance);
  TFlowInstance* AddFlowInstance(std::unique_ptr<TFlowInstance> instance);
  TComment* AddComment(std::unique_ptr<TComment> comment);
  // A new process instance over the object (nil: a placeholder), added.
  TBasicProcessInstance* NewProcessInstance(TKuvoObject* object);
  // A new flow instance of the flow from source to sink (either may be nil),
  // added and connected.
  TFlowInstance* NewFlowInstance(TFlowBase* flow, TBasicProcessInstance* source, TBasicProcessInstance* sink);
  // Takes the instance out: flow instances it connects are disconnected
  // from it, those left without source or sink are freed; then it is freed.
  void DeleteProcessInstance(TBasicProcessInstance* instance);
  void DeleteFlowInstance(TFlowInstance* instance);
  void DeleteComment(TComment* comment);
  // Out of the list without being freed; the caller owns it.
  std::unique_ptr<TFlowInstance> ExtractFlowInstance(TFlowInstance* instance);

  // The flow instances with a point at the instance, in plan order; rebuilt
  // after the network changed. Valid until the network changes again.
  const std::vector<TFlowInstance*>& GetConnectedFlowInstances(const TBasicProcessInstance* instance);
  // Flow instances and points call this whenever their points change.
  void NetworkChanged() {
    FConnectionsValid = false;
    NoteInstanceAmountsChanged();
  }

  TP2PHistoryList& GetHistory() { return *FHistory; }
  const TP2PHistoryList& GetHistory() const { return *FHistory; }

  // The number of process instances that use this plan as a sub-plan.
  int32_t GetReferenceCount() const { return FReferenceCount; }
  // An instance comes to refer to the plan (+1) or lets go of it (-1): the
  // reference count and the use counter follow.
  void ChangeReferenceCount(int delta) {
    FReferenceCount += delta;
    UseCount += delta;
  }

  // ---- The caches' view (ICachePlan) ----

  // The use counter (TBasicPlan::UseCount): instances that refer to the
  // plan, module chains, and the object cache while it lists the plan.
  int32_t GetUseCount() const override { return UseCount; }
  void ChangeUseCount(int32_t delta) override { UseCount += delta; }
  bool IsPrivateCopy() const override { return PrivateCopy; }
  // Before the plan is freed while the plans it uses live on: its
  // instances stop counting as their users.
  void ReleaseSubPlans() override {
    for (const auto& instance : FProcessInstances) instance->ReleaseSubPlan();
  }
  // Before the balance is taken for the instance over this plan: the open
  // inputs of variable flows take the instance's incoming specifications
  // (its replacements applied), or lose theirs when it hands none (nil:
  // none at all); instances that changed are outdated downstream.
  void UpdateVariableFlowSpecs(TKuvoRootObject* instance) override;
  // Whether some instance other than a placeholder holds, for an open input
  // of a variable flow, other specifications than `specs` has for it.
  bool OpenInputFlowSpecsDiffer(const TDFSpecList* specs);
  // The instances over `plan` take its parameter formulas anew and build
  // their IO caches again on the next access.
  void RefreshInstancesOf(const TKuvoObject* plan) override;
  bool IsClearingInstances() const override { return (FFlags & 1) != 0; }

  // ---- Calculation ----

  // In calculation mode of the temporary-object cache, kept plans that this
  // plan reaches are released first, and a contradicting flow instance
  // raises EBrokenFlowException.
  void Calculate() override;
  // A new equation system of the plan's current network; the caller frees it.
  std::unique_ptr<TEquationSystem> BuildEquationSystem();
  bool IsUnderdetermined();
  // Every flow instance stores its carried amount and surplus.
  void StoreFlowInstanceAmounts();
  void MarkInstancesOutdated() override;
  bool HasCurrentInstances() const override;
  bool UsesPlan(const TKuvoObject* plan) const override { return ContainsPlan(plan); }
  // Breadth-first along flows with a dynamic conversion from a process or
  // flow instance: the instances reached get calculation state 1.
  void MarkDownstreamOutdated(TInstanceObject* start);
  // Whether the target (a process or flow instance) is met walking downstream
  // from the start along flows with a dynamic conversion; false at once for
  // a flow instance without such a flow.
  bool IsReachable(TInstanceObject* target, TInstanceObject* start);
  void ClearInstanceIOCaches(bool recurse) override;
  void CollectExtendedAllocations(std::vector<TKuvoObject*>& allocations) const override;
  void EvaluateParameters() override;
  void UpdateParameterStates() override;

  // ---- Balance and totals (plan_balance.cpp) ----

  // A new list (owner the plan) of the flows crossing the plan's border in
  // the direction (true: inputs); instances' lists from min_type on.
  std::unique_ptr<TIOList> BuildBalanceIOList(bool is_input, TIOType min_type);
  // The balance under the object cache's group filter (EIllegalUsage
  // without one): the filtered lists of the instances the filter passes;
  // an exchange whose flow a flow instance carries on leaves the list, or,
  // at a broken flow instance, keeps the share its surplus gives it
  // (FilteredBalanceShare).
  std::unique_ptr<TIOList> BuildFilteredBalanceIOList(bool is_input);
  // The total of a flow, or of the flows in a flow folder, converted into
  // the quantity; direction 0 inputs, 1 outputs, 2 outputs net of inputs;
  // `net` takes a one-direction total net of the other. `failure` turns the
  // result into 0. A total asked for by an instance of an outer plan may
  // share that plan's `cache` (same folder, quantity, weighting, direction).
  double GetFlowTotal(IDataObject* flow_or_folder, IDataObject* quantity, const TInterpretation* weighting,
                      int32_t direction, bool net, bool& failure, TFlowTotalCache* cache = nullptr);
  // The instances' quantity totals of one side (TBasicProcessInstance::
  // GetQuantityTotal, each leaving out its connected flows and `excluded`),
  // summed in instance order; 0 once `failure` is set.
  double GetQuantityTotal(IDataObject* quantity, bool is_input, bool& failure, bool deep = false,
                          const std::vector<TFlowBase*>* excluded = nullptr, int sign_filter = 0);
  // Some instance has the flow in the direction without having it
  // connected, or a flow instance carrying it is broken.
  bool HasOpenFlow(TFlowBase* flow, bool is_input, TIOType min_type);
  // The first instance that gives the flow off (IO type at least 2)
  // without having it connected is an end-of-life placeholder (type 1, 2
  // or 3): the flow leaves the plan as what a placeholder hands out.
  bool IsOpenOutputAtPlaceholder(TFlowBase* flow);
  // The recalculation before a sub-plan hands its balance on (a broken
  // flow of it is logged, not raised).
  void PrepareBalanceFlowSpecs();
  // The variable flow specifications the plan hands to an instance that
  // uses it: per dynamic conversion of each balance flow of the direction
  // (only `only_flow` when given), for outputs the flow's amount in the
  // quantity (what the instances that give it off make of it, and the
  // surplus of flow instances), for inputs the amount-weighted factor.
  // Nil for inputs without a group filter, and when there is none. Unless
  // `skip_recalculation`, the plan's instances bring their own
  // specifications up to date and the plan is calculated first.
  std::unique_ptr<TDFSpecList> BuildBalanceFlowSpecs(TBasicProcessInstance* calling, bool is_input,
                                                     bool skip_recalculation, TFlowBase* only_flow);
  // The factor of the flow into the quantity over the plan: with a dynamic
  // conversion the mean of the instances' factors (each instance the
  // context) weighted by their scaled output amounts (0 when they sum to 0
  // or a conversion mixes units); else the flow's own factor. 0 for nil.
  double GetAverageQuantityFactor(TFlow* flow, TQuantity* quantity);
  double GetContextConversionFactor(TFlow& flow, TQuantity& quantity) override {
    return GetAverageQuantityFactor(&flow, &quantity);
  }
  TQuantity* GetVisibleQuantity() const { return FVisibleQuantity; }
  // The instances' amounts, gathered anew when some amount changed since.
  const TPlanFlowAmounts& GetFlowAmounts();
  void SetVisibleQuantity(TQuantity* quantity);
  // Empty without a visible quantity; the stored symbol when the quantity's
  // unit group knows it, else the group's reference symbol.
  std::string GetVisibleUnitSymbol() const;
  // The factor of the stored symbol against its unit group's reference
  // symbol (0.001 for "t" in a kg group); 1 without a visible quantity or
  // stored symbol, or when the group does not know the symbol.
  double GetVisibleUnitFactor() const;

  // ---- Overrides of the model object chain (plan_persistence.cpp) ----

  TKuvoRootObject* FindInstance(int32_t instance_id, int32_t stype) override;
  void WriteToStream(TKuvoFileStream& stream) override;
  void ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) override;
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;
  void ReadFromDataSet(IDataSet& dataset) override;
  void Assign(const TKuvoObject* source) override;
  // The inherited duplicate, made while allocation objects copied with it
  // take the id -1 (PlanCopyInProgress); its history starts empty.
  std::unique_ptr<TKuvoObject> CreateDuplicate() const override;
  // Comparing with itself marks the structure changed. Otherwise the
  // parameters, then, unless the structure changed: quality indicator,
  // visible quantity and symbol, comments by id, flow instances by flow (or
  // flow name), process instances by referenced object (or display name),
  // matched pairs comparing themselves in sections of their own.
  void CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const override;
  void Clear() override;
  // 200000: the plans' type code (searches, the cache's lookups).
  int32_t Get_I_TYPE() const override { return Ord(TObjectType::Plan) * kTypeIdFactor; }
  // While the temporary-object cache is active the plan the cache holds
  // under this id answers (none: false). Otherwise the inherited step; then
  // the quality indicators of the folders 900004 and 900003, the plan's
  // indicator, the visible quantity, and what the flow instances and
  // process instances reference.
  bool AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                           bool skip_process_links) override;
  // The inherited references; the visible quantity (by its stored id where
  // a cache is), the instances', the plan parameters', the quality
  // indicator; quantity and indicator with the required state 2; the
  // objects the plan's scenario setting paths name.
  void CollectRequiredReferences(TRequiredReferenceList& list) override;
  // The plan's quality indicator from the object cache; nil without one.
  TKuvoObject* FindQualityIndicator() const;
  void ResolveReferencesFromCache(const TReferenceResolver& resolver) override;
  // Never itself; the plan's own formulas, a process or flow instance that
  // uses the object, the plan's quality indicator, and (mode 1 only) the
  // visible quantity.
  bool UsesObject(const TKuvoObject* other, int32_t mode) const override;
  // The plan's own formulas or an instance parameter's formula refers to
  // the named parameter of `owner` (plan_search.cpp).
  bool UsesParameter(const TKuvoRootObject* owner, std::string_view name) const override;
  // The plan's formulas, else the first process instance's parameters.
  bool FormulaUsesFlow(const TKuvoRootObject* flow, const TKuvoRootObject* quantity) const override;
  bool FormulaRefersToObject(const TKuvoRootObject* object) const override;
  // The inherited answer, else the first process instance the report affects.
  bool IsAffectedBy(const TKuvoChangeReport& report) const override;
  // Every process instance over `object` takes its formulas again (after
  // the object announced a change of them).
  void RefreshInstanceFormulasOf(const TKuvoObject* object);
  // ---- Following changes of the used objects (plan_maintenance.cpp) ----

  // Flow instances at the given instance (nil: at every instance whose
  // referenced object has a change report in the cache) whose flow the
  // instance no longer has are kept connected where they can be: a newer
  // object of the same flow (same GUID) takes the flow instance over; a flow
  // the flow mapping accepts keeps it, or is recorded as the instance's
  // replacement (also in place of a replacement whose replaced flow the
  // mapping finds); where the instance itself maps the flow onto another
  // one, a flow instance bringing that one in the same role takes the flow
  // over, or the instance drops its mapping. The others are removed with the warning "Input or output
  // missing!" (in silent mode a message-log line naming plan and flow).
  // Flow instances at an end-of-life placeholder are left alone.
  void RepairFlowInstances(TBasicProcessInstance* changed_instance);
  // While another flow instance carries the same flow from or to one of the
  // flow instance's instances in the same role, the flow instance goes (and
  // out of `pending`) and its other ends connect to that one.
  void MergeDuplicateFlowInstances(TFlowInstance* flow_instance, std::vector<TFlowInstance*>& pending);
  // The flows the editor offers for a new flow instance from `source` to
  // `sink`: a new list of the source's outputs (IO type at least 2, without
  // owner, so bound amounts show their stored values) that the sink takes
  // as inputs (each input once) and that no flow instance of the source
  // already carries to the sink. A sink whose one input is the product flow
  // takes the source's one output, whatever it is. The caller frees the
  // list with its exchanges (ClearList(true)).
  std::unique_ptr<TIOList> GetConnectableFlows(TBasicProcessInstance& source, TBasicProcessInstance& sink);
  // The formulas' step; then, for two objects of one kind, instances and
  // flow instances using the old one take the new one, flow instances that
  // now duplicate another merge, and the instances' flow instances are
  // repaired; the visible quantity follows. Unless `mode` asks only to
  // re-point (non-zero), the plan is recalculated.
  void ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) override;
  // Sub-plan instances with a change report forget their exchanges; flow
  // instances are repaired; the plan is evaluated and recalculated and,
  // when the cache holds this very plan, saved through the cache.
  void UpdateFromChanges() override;

  // ---- Names, formulas and search (plan_search.cpp) ----

  // A name may end in ".k": k 0 is the plan (by display name), k > 0 the
  // k-th process instance (by display name); a suffix that is no number is
  // cut off without a position. Otherwise the plan by unique name or name,
  // the first instance by display name, the first flow instance by its
  // flow's name (each where the kinds allow it), else the cache's lookup of
  // the qualified name. Names compare without regard to case.
  TKuvoRootObject* FindObjectByName(std::string_view name, std::span<const TObjectType> kinds) override;
  // One line "owner: parameter = formula" for each parameter formula (the
  // plan's, then those of instances not in `objects`, named by display
  // name) and each object of `objects` it depends on.
  void ListFormulasReferencing(const std::vector<TKuvoObject*>& objects, std::vector<std::string>& lines) const;
  // Plan and instance parameters whose formula depends on one of the
  // objects lose their formula.
  void ClearFormulasReferencing(const std::vector<TKuvoObject*>& objects);
  // The same for instances of this plan about to be deleted: the listing
  // leaves out the formulas of those instances themselves (they go with
  // them), the clearing takes every parameter formula that reads one.
  void ListFormulasReferencing(const std::vector<TBasicProcessInstance*>& instances,
                               std::vector<std::string>& lines) const;
  void ClearFormulasReferencing(const std::vector<TBasicProcessInstance*>& instances);
  // Some instance has a negative amount among its inputs or outputs.
  bool HasNegativeAmounts();
  void FillSearchPropertyNodes(TUVSPTree& tree) const override;
  std::unique_ptr<TKuvoObjectList> GetReferencedObjects(const TSearchablePropertyDescription& description) const override;
  bool MatchesPropertyText(const TSearchCriteria& criteria) const override;
  bool MatchesReferences(TSearchCriteria& criteria) const override;
  bool MatchesReferencesEx(TSearchCriteria& criteria) const override;
  // Narrowed by the negative-amount, under-determined (the plan's equation
  // system is built) and broken-flow switches.
  bool MatchesClassFilter(const TSearchCriteria& criteria) const override;

  // The plan and its parameters; a used-objects metrics calculator also
  // visits the instances, flow instances and comments; the DQI last
  // (plan_visitors.cpp).
  void Accept(IDataModelVisitor* visitor) override;
  // The child rows (plan_rows.cpp): saved after the plan's own row, inside
  // its save's transaction; deleted with the row in one transaction; read
  // back into an empty network (the object cache's fill does this per plan).
  void SaveDetailsToDB(TDatabaseInfoBase& store) override;
  bool DeleteFromDB(TDatabaseInfoBase& store) override;
  void LoadDetailsFromDB(TDatabaseInfoBase& store);
  // Drops what the plan remembers of its stored child rows (rows changed
  // in the store by anyone but the plan); the next save reads them again.
  void ForgetStoredRows();
  // A process instance of the plan under this id was changed, added or
  // removed (its rows are compared at the next save); nothing before the
  // first save.
  void NoteInstanceRowsChanged(int32_t instance_id);
  // Restarts the three id sequences after the largest ids in use.
  void ResetIdSequences();

 private:
  // What a row read of an instance without allocation at one point of a
  // flow instance: its position in the plan and its unscaled amount.
  struct TPointAmount {
    int32_t instance;
    double raw;
  };
  // The rows read for Calculate to store the flow instances' amounts from.
  struct TRowAmounts {
    std::vector<int32_t> first;  // per flow instance: its first point amount, -1 when it gave no row
    std::vector<TPointAmount> points;  // instance -1: an instance whose amount is asked anew
    // Per instance after the calculation: the process whose amounts it
    // reads unchanged (nil when the instance changes them) and its scale;
    // they hold while InstanceAmountsGeneration() equals `generation`.
    std::vector<TProcess*> plain_process;
    std::vector<double> scales;
    uint64_t generation = 0;
    bool valid = false;
  };
  // With `read` set, the amounts the rows were built from are recorded there.
  std::unique_ptr<TEquationSystem> BuildEquationSystem(TRowAmounts* read);
  // StoreFlowInstanceAmounts from the amounts the rows were built from, for
  // instances whose amounts did not change since but for their scale.
  void StoreFlowInstanceAmounts(const TRowAmounts& read);
  void ClearNetwork();
  // BuildBalanceIOList's walk over the instances the filter passes, each
  // sub-plan instance with the filter's levels narrowed while its list
  // (`list_of`) is taken and shaped (`shape`), unless `direct` merges the
  // instance's part straight into the result (and says so); the result is
  // freed with its exchanges when something raises.
  template <typename ListOf, typename Shape, typename Direct>
  std::unique_ptr<TIOList> MergeInstanceLists(bool is_input, ListOf list_of, Shape shape, Direct direct);
  // Without a filter: the part of a plain instance over a process (no
  // replacements, allocation or bound exchanges, one exchange per flow id)
  // in the unfiltered balance, merged into `result` straight from the
  // process's list: the exchanges GetIOList would copy and scale, less
  // those of flows connected on that side. False, with nothing merged, for
  // any other instance.
  bool MergePlainInstanceExchanges(TBasicProcessInstance& instance, bool is_input, TIOType min_type, TIOList& result);
  double GetFlowTotalByInstance(IDataObject* flow_or_folder, IDataObject* quantity, const TInterpretation* weighting,
                                int32_t direction, bool net, bool& failure,
                                const std::map<const TBasicProcessInstance*, std::vector<int32_t>>& skip,
                                TFlowTotalCache* cache);
  double GetFlowTotalFromAmounts(IFolder& folder, IDataObject* quantity, const TInterpretation* weighting,
                                 int32_t direction, bool& failure,
                                 const std::map<const TBasicProcessInstance*, std::vector<int32_t>>& skip);

  std::vector<std::unique_ptr<TBasicProcessInstance>> FProcessInstances;
  std::vector<std::unique_ptr<TFlowInstance>> FFlowInstances;
  std::vector<std::unique_ptr<TComment>> FComments;
  std::unique_ptr<TP2PHistoryList> FHistory;
  ISequencePtr FInstanceIds;
  ISequencePtr FCommentIds;
  ISequencePtr FFlowInstanceIds;
  TQuantity* FVisibleQuantity = nullptr;
  std::unordered_map<const TBasicProcessInstance*, std::vector<TFlowInstance*>> FConnections;
  mutable std::unordered_map<int32_t, TBasicProcessInstance*> FInstancesById;
  mutable bool FInstancesByIdValid = false;
  bool FConnectionsValid = false;
  // What the savers last wrote (plan_savers.h); made on the first save.
  std::shared_ptr<TStoredRowMemory> FStoredRows;
  std::unique_ptr<TPlanFlowAmounts> FFlowAmounts;
  TRowAmounts FRowAmounts;  // scratch of Calculate, kept for its room
  TPlanProcessShapes FProcessShapes;
  // The shapes of the last calculation, gathered when needed; nil when the
  // instances' amounts changed since or some instance has no shape.
  TPlanProcessShapes* CurrentProcessShapes();
  // A folder's total from the shapes; false (nothing set) when they do not
  // serve: no shapes, or a flow of the folder converts dynamically.
  bool GetFlowTotalFromShapes(IFolder& folder, IDataObject* quantity, const TInterpretation* weighting,
                              int32_t direction, bool& failure, double& result);
  // Per point of the last equation system built, the instance's position
  // in the plan then (checked before use).
  std::vector<int32_t> FPositionHints;
  uint32_t FFlags = 0;
  int32_t FReferenceCount = 0;
  bool FPinned = false;
};

}  // namespace kuvo
