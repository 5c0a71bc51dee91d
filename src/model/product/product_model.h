// The product model (TProductModel, object kind 12, folders 1200000): the
// bill of parts of one product with what its use and its end of life need —
// the part tree with its connections and precedences, the lubricant
// mappings, a use-phase plan and a disassembly plan, the disassembling
// scenarios, the hourly disassembly cost rate (7.5 by default), a preference
// list of alternative names, a catalogue of dismantling-group names and a
// block of ISO information that is stored, copied and compared only.
//
// A new model has one root part named after the database language ("New"
// for EN, "Neu" otherwise). Part and relation ids come from the model's own
// sequence (TPMSequence).
//
// Forms (the inherited ones first):
//   row     xProdmod: use-phase plan, disassembly plan, ISO text (id form),
//           rate, scenario ids, preferences, next part id; the parts,
//           relations and lubricant mappings are rows of the detail tables
//           (pm_savers.h: saved by SaveDetailsToDB, read back by
//           LoadProductModelDetails);
//   JSON    "isoInfos", "preference", "usePhasePlan-ref",
//           "disassemblingCosts", "disassemblingScenarios",
//           "disassembling-ref", "lubricantMappings", then "parts",
//           "connections", "precedences"; read back: the rate and the
//           relations only;
//   stream  part count, the parts, the relation records (parent links,
//           connections, precedences), the plan line, the ISO line, the
//           preference line, the lubricant mappings; older versions read
//           with their defaults.
//
// Which parts survive a read: the stream and the database give the model
// exactly the parts they hold (the default root part of a new model is
// dropped first), so ids and parts read back as written; JSON does not carry
// parts, so a model read from JSON keeps its parts.
//
// Plans are referenced as TBasicPlan (the class every plan derives from)
// and looked up with a checked class test.
//
// Ownership: the model owns its tree, mappings, lists and ISO lists; plans,
// flows, quantities and folders are references into the object cache.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/cache/plan_services.h"
#include "model/core/scenario_object.h"
#include "model/core/sequence.h"
#include "model/plans/plan_base.h"
#include "model/product/pm_sequence.h"
#include "model/product/pm_tree.h"
#include "model/scenarios/scenario_structure.h"

namespace kuvo {

class TBasicProcessInstance;
class TDatabaseInfoBase;
class TPlan2;

inline constexpr double kDefaultDisassemblyCostRate = 7.5;
inline constexpr int32_t kProductModelTypeId = 1200000;
// Stream versions of the model's own lines.
inline constexpr int32_t kModelPlanLineVersion = 4105;
inline constexpr int32_t kModelIsoLineVersion = 4108;
inline constexpr int32_t kModelScenarioIdsVersion = 4110;
inline constexpr int32_t kModelPreferenceVersion = 4115;
// Search properties of the plan references and of "uses any object".
inline constexpr int32_t kSearchUsePhasePlan = 3001;
inline constexpr int32_t kSearchDisassemblyPlan = 3019;
inline constexpr int32_t kSearchUsesObject = 3469;

// An entry of an ISO list: a model object or a folder (never both).
struct TIsoListItem {
  TKuvoObject* Object = nullptr;
  IFolder* Folder = nullptr;
};
using TIsoList = std::unique_ptr<std::vector<TIsoListItem>>;

// The ISO information block.
struct TIsoInfo {
  static constexpr std::array<double, 4> kDefaultCoefficients = {0, 0.1819, 1.1407, -13.869};
  std::string Text1, Text2;
  std::array<TIsoList, 7> QuantityLists;
  std::string LinesA, LinesB;
  std::array<TIsoList, 7> FlowListsA;
  std::vector<std::string> GroupNames;
  std::vector<TIsoList> GroupLists;
  std::vector<std::string> GroupValues;
  std::string Text3;
  std::array<double, 4> Coefficients = kDefaultCoefficients;
  std::string LinesC;
  std::array<TIsoList, 6> FlowListsB;
  std::string LinesD;
  int32_t Number = 0;

  // The lists and groups freed and emptied (texts and numbers stay).
  void ClearLists();
};

class TProductModel : public TScenarioKuvoObject, public IScenarioProductModel, public ICacheProductModel,
                      public IDisassemblyModel {
 public:
  TProductModel();
  ~TProductModel() override;

  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TProductModel>(); }

  // ---- Class constants ----
  TObjectType GetObjectClass() const override { return TObjectType::ProductModel; }
  std::span<const int32_t> GetFieldIds() const override;
  int32_t GetStorageRank() const override { return kStorageRankProductModel; }
  int32_t GetSTypeId() const override { return Ord(TObjectType::ProductModel); }
  int32_t Get_I_TYPE() const override { return kProductModelTypeId; }
  std::string GetKindCaption() const override;
  std::string GetClassCaption() const override { return "Productmodel"; }
  bool SupportsScenarios() const override { return true; }

  // ---- Parts ----
  TPMTree& GetPartTree() { return *FPartTree; }
  const TPMTree& GetPartTree() const { return *FPartTree; }
  int32_t NextPartId();
  const ISequence& GetPartIdSequence() const { return *FPartIdSequence; }
  void SetPartIdSequence(int32_t next_id);
  TPMPart* CreateRootPart(const std::string& name);
  // What the scenarios see: the root parts' nodes, the two plans.
  int32_t GetRootPartCount() const override { return FPartTree->GetRootPartCount(); }
  IScenarioPMNode* GetRootPart(int32_t index) const override;
  std::string GetDefaultRootPartName() const;
  TPMLubricantMappings& GetLubricantMappings() { return *FLubricantMappings; }
  const TPMLubricantMappings& GetLubricantMappings() const { return *FLubricantMappings; }
  TPMModuleLink* FindLubricantModuleLink(const TFlowBase* flow, std::string_view site, std::string_view nation) const;
  // Some input of the process module other than `input_flow` has a mapping.
  bool HasLubricantSupply(const TKuvoObject* module, const TFlowBase* input_flow, std::string_view site,
                          std::string_view nation) const;

  // ---- Plans and disassembly ----
  TBasicPlan* GetUsePhasePlan() const override { return FUsePhasePlan; }
  void SetUsePhasePlan(TBasicPlan* plan) { FUsePhasePlan = plan; }
  TBasicPlan* GetDisassemblyPlan() const override { return FDisassemblyPlan; }
  void SetDisassemblingPlan(TBasicPlan* plan);
  const std::vector<TBasicPlan*>& GetDisassemblingScenarios() const { return FDisassemblingScenarios; }
  std::string GetDisassemblingScenarioIds() const;
  void SetDisassemblingScenarioIds(std::string_view text);
  static TBasicPlan* FindPlanById(int32_t id);
  double GetDisassemblyCostRate() const { return FDisassemblyCostRate; }
  void SetDisassemblyCostRate(double rate) { FDisassemblyCostRate = rate; }
  uint8_t GetDisassemblyState() const { return FDisassemblyState; }
  void SetDisassemblyState(uint8_t state);
  TPMPart* GetDisassemblyRoot() const;
  void SetDisassemblyRoot(TPMPart* part);
  bool GetIgnorePrecedences() const { return FIgnorePrecedences; }
  void SetIgnorePrecedences(bool value) { FIgnorePrecedences = value; }
  bool IsRefreshingFromPlans() const { return FRefreshingFromPlans; }
  // Rebuilds the parts that stand for plans (the tree's
  // SyncWithRelatedPlans), with the flows of temporary copies detached
  // first while the temporary-object cache keeps copies.
  void RefreshFromPlans();

  // ---- Derived disassembly (pm_disassembly.cpp) ----
  // Every part, index and connection step is recomputed from the
  // disassembly plan's end-of-life walk (all 0 without plan or parts); a
  // call from inside returns at once. On failure the state stays outdated
  // and the updating flag and the current assistant are reset.
  void UpdateDisassembly() override;
  bool IsDisassemblyCurrent() const override { return FDisassemblyState == 2; }
  bool IsUpdatingDisassembly() const { return FUpdatingDisassembly; }
  int32_t GetLastDisassemblyStep() const override { return FLastDisassemblyStep; }
  void SetLastDisassemblyStep(int32_t step) { FLastDisassemblyStep = step; }
  IDisassemblyPart* GetDisassemblyRootPart() const override { return GetDisassemblyRoot(); }
  // Numbers from `part` (the first root part when nil) only the parts of
  // the groups named in `groups` (one a line); the last number given (kept
  // as the last step), -1 when none.
  int32_t NumberPartsFrom(TPMPart* part, const std::string& groups, int32_t start);
  int32_t NumberDisassemblyFrom(IDisassemblyPart* part, const std::string& groups, int32_t start) override {
    return NumberPartsFrom(dynamic_cast<TPMPart*>(part), groups, start);
  }
  void AssignReleaseSteps(TFlowBase* flow, int32_t step, int32_t& last) override;
  // Parts (tree order) whose related flow is the same object as `flow` and
  // whose step lies in [from, to]; the disassembly root for the product flow.
  std::vector<TPMPart*> FindPartsByStep(TFlowBase* flow, int32_t from, int32_t to);
  // Parts whose related flow is this very flow and whose index lies in
  // [from, to]; the disassembly root for the product flow.
  std::vector<TPMPart*> FindPartsByFlow(TFlowBase* flow, int32_t from, int32_t to);
  std::vector<IDisassemblyPart*> FindDisassemblyPartsByFlow(TFlowBase* flow, int32_t from, int32_t to) override;
  // Empty when from or to is 0 or less.
  std::vector<TFlowBase*> GetFlowsInIndexRange(int32_t from, int32_t to) override;
  // 0 when to < from (without updating).
  double GetDisassemblyCosts(int32_t from, int32_t to) override;

  // ---- Parts derived from plans (pm_derived_parts.cpp) ----
  // The part that the instance stands for under `parent` (nil: the tree),
  // reused among the parent's hidden children or created; what ordinary
  // processes supply becomes materials and lubricants of the part that
  // consumes it. Nil when nothing (or a material only) was built, and when
  // the network leads back to a process an ancestor already stands for.
  TPMPart* BuildFromInstance(TBasicProcessInstance* instance, TFlowBase* flow, TFlowBase* context_flow,
                             TKuvoTreeObject* parent, double factor);
  void ExpandProcess(TBasicProcessInstance* instance, TPMPart* part, double factor);
  TPMPart* BuildFromTreatment(TBasicProcessInstance* instance, TKuvoTreeObject* parent, double factor);
  void AddMaterialFromInstance(TBasicProcessInstance* instance, TFlowBase* flow, TFlowBase* item_flow, TPMPart* part,
                               double amount, bool append);
  void LinkLubricantModule(TBasicProcessInstance* instance, TFlowBase* flow, TPMLubricant* lubricant);
  // Sets link `index` (-1: a new first link) from the instance and goes on
  // upstream; the chain lists producers from the most upstream one on.
  void LinkModuleChain(TBasicProcessInstance* instance, TFlowBase* flow, TPMModuleChain& chain, int32_t index);
  // A cut-out plan when the network around the instance is no simple
  // chain, else nil.
  TPlan2* FindOrExtractModule(TBasicProcessInstance* instance, TFlowBase*& flow, bool strict);
  // A copy of the instance's plan that keeps only what is connected to the
  // instance, stored in the cache (or an equal stored plan).
  TPlan2* ExtractSubPlan(TBasicProcessInstance* instance, TFlowBase* flow, TFlowBase*& flow2);
  TPlan2* FindEqualStoredPlan(TPlan2& plan);
  bool PlanSuppliesFlowDirectly(TPlan2* plan, TFlowBase* flow);
  static bool HasZSBConversion(TFlowBase* flow);
  double GetSuppliedAmount(TPMPart* parent, TBasicProcessInstance* instance, TFlowBase* flow, double factor);

  // ---- Catalogue and preferences ----
  const std::vector<std::string>& GetCategories() const { return FCategories; }
  void AddCategory(const std::string& text);
  void AddCategories(const std::string& text);
  void RebuildCatalogues();
  const std::vector<std::string>& GetPreferences() const { return FPreferences; }
  void SetPreferences(std::vector<std::string> names) { FPreferences = std::move(names); }
  void RenamePreference(const std::string& old_name, const std::string& new_name);
  int32_t GetPreferredAlternative(const std::vector<std::string>& names) const;
  // Each name followed by CR LF.
  std::string GetPreferencesText() const;
  void SetPreferencesText(std::string_view text);

  // ---- ISO information ----
  TIsoInfo& GetIsoInfo() { return FIso; }
  const TIsoInfo& GetIsoInfo() const { return FIso; }
  // With ids (rows, stream) or GUIDs (JSON, required references).
  std::string GetIsoText(bool guid_form) const;
  // Id form; an absent text (nullptr) resets the block's first part.
  void SetIsoText(const std::string* text);

  // ---- Overrides of the model-object chain ----
  // Root parts first (nil here: parts are no model objects, the part tree
  // gives them), then the use-phase plan and the disassembly plan when set.
  TKuvoRootObject* GetInstance(int32_t index) const override;
  int32_t GetInstanceCount() const override;
  bool IsEmpty() const;
  void Clear() override;
  void Assign(const TKuvoObject* source) override;
  void SortLists() override;
  bool UsesObject(const TKuvoObject* other, int32_t mode) const override;
  void ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) override;
  bool MatchesText(std::string_view text, int32_t mode) const override;
  bool MatchesPropertyText(const TSearchCriteria& criteria) const override;
  bool MatchesReferences(TSearchCriteria& criteria) const override;
  bool MatchesReferencesEx(TSearchCriteria& criteria) const override;
  bool AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                           bool skip_process_links) override;
  void ResolveReferencesFromCache(const TReferenceResolver& resolver) override;
  // Folders of the ISO quantity and group lists become the cache's current
  // folders of their type ids (a folder the cache no longer has stays).
  void RelinkTypeReferences() override;
  void CollectRequiredReferences(TRequiredReferenceList& list) override;
  void CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const override;
  bool IsAffectedBy(const TKuvoChangeReport& report) const override;

  // ---- Forms ----
  void ReadFromDataSet(IDataSet& dataset) override;
  void WriteToDataSet(IDataSet& dataset) override;
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToStream(TKuvoFileStream& stream) override;
  void ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) override;
  void SaveDetailsToDB(TDatabaseInfoBase& store) override;
  bool DeleteFromDB(TDatabaseInfoBase& store) override;
  void DeleteDetailsFromDB() override;

  // ---- On the calculation road (product_calculation.cpp) ----
  // A calculation switches the parts' related flows, the ISO flows and (for
  // a model that is itself a temporary copy) the disassembly plan to
  // temporary copies and resolves every module chain; the end of the batch
  // switches back to cached objects and drops every resolved module.

  // The first root part's subtree brings its modules' parameters up to
  // date; then the use-phase and disassembly plans update their parameter
  // states. Only the chains noted as changed since the last call are
  // visited (TPMModuleChain::NoteChanged); after MarkAllChainsChanged, a
  // load or an edit of the whole model, or a change of a link outside a
  // chain, every chain of the first root part's subtree is.
  void RecalculateParameters() override;
  // Also makes the next outdating and attaching of this model walk every
  // part.
  void MarkAllChainsChanged() override {
    FAllChainsChanged = true;
    FOutdateAllChains = true;
    FChainsAttached = false;
  }
  // Parts keep no cached data: passed down the tree.
  void ClearPartCaches() override;
  // Every plan a chain resolved, the use-phase plan and the disassembly
  // plan mark their instances outdated; with `mark_disassembly` the derived
  // disassembly is outdated too.
  void InvalidateResults(bool mark_disassembly) override;
  // The same for a renewal that changed nothing but the model's own parts
  // and links: only the plans of the chains that RecalculateParameters
  // brought up to date since are outdated (with the use-phase and
  // disassembly plans). After a walk over every chain, or when nothing was
  // brought up to date by this model yet, it is InvalidateResults.
  void InvalidateChangedResults(bool mark_disassembly) override;
  // With `flows_only` only the flows are switched. Attaching again while
  // the chains are attached and no tree changed its shape since (a part,
  // item, site, flow or mapping; TreeShapeChangeCount) resolves only the
  // chains brought up to date or noted since; anything else walks every
  // part.
  void AttachTempCopies(bool flows_only);
  void DetachTempCopies(bool flows_only);
  // The temporary-object cache's entry points: the whole switch.
  void AttachTempCopies() override { AttachTempCopies(false); }
  void DetachTempCopies() override { DetachTempCopies(false); }
  // The use-phase plan, then the disassembly plan.
  int32_t GetStructureChildCount() const override;
  TKuvoRootObject* GetStructureChild(int32_t index) const override;
  bool IsFreeOfPlans(bool (*is_free)(void* context, TKuvoObject* plan), void* context) override;
  // The use-phase plan, the disassembly plan, or the resolved module of a
  // chain of a part of the tree or of such a part's material or lubricant;
  // found through the chains that resolved to the plan, not by a walk.
  bool CanTellDirectPlans() const override { return true; }
  bool DirectlyUsesPlan(const TKuvoObject* plan) const override;

 private:
  void InitFields();
  // The use-phase and disassembly plans outdate their instances; with
  // `mark_disassembly` the derived disassembly is outdated too.
  void OutdatePhasePlans(bool mark_disassembly);
  void ReadPartsFromStream(TKuvoFileStream& stream);
  void CompareIsoInfo(const TProductModel& other, TKuvoChangeReport& report) const;
  TPMPart* FindHiddenChild(TKuvoTreeObject* parent, TFlowBase* flow, TFlowBase* context_flow,
                           const TBasicProcessInstance* instance) const;
  TPMPart* NewDerivedPart(TKuvoTreeObject* parent);
  void StoreDerivedNumber(TPMPart& part, double number);

  bool FRefreshingFromPlans = false;
  bool FUpdatingDisassembly = false;
  // Every chain is visited by the next RecalculateParameters (a new model
  // has brought nothing up to date yet).
  bool FAllChainsChanged = true;
  uint64_t FSeenUnownedLinkChanges = 0;
  // The next InvalidateChangedResults outdates every chain's plan (the last
  // RecalculateParameters walked every chain).
  bool FOutdateAllChains = true;
  // Every chain was resolved by an attach and the copies were not detached
  // since; FAttachedShape is TreeShapeChangeCount after that attach.
  bool FChainsAttached = false;
  uint64_t FAttachedShape = 0;
  std::vector<std::string> FCategories;
  double FDisassemblyCostRate = kDefaultDisassemblyCostRate;
  TBasicPlan* FUsePhasePlan = nullptr;
  TBasicPlan* FDisassemblyPlan = nullptr;
  std::vector<TBasicPlan*> FDisassemblingScenarios;
  int32_t FLastDisassemblyStep = 0;
  uint8_t FDisassemblyState = 1;
  bool FIgnorePrecedences = false;
  TPMPart* FDisassemblyRoot = nullptr;
  std::unique_ptr<TPMLubricantMappings> FLubricantMappings;
  std::vector<std::string> FPreferences;
  ISequencePtr FPartIdSequence;
  std::unique_ptr<TPMTree> FPartTree;
  TIsoInfo FIso;
};

// Reads the parts, relations and lubricant mappings of `model` from the
// detail tables of `store` (what the object cache's product-model loading
// step does for each model), then rebuilds the catalogues. The model's tree
// is emptied first.
void LoadProductModelDetails(TProductModel& model, TDatabaseInfoBase& store);

}  // namespace kuvo
