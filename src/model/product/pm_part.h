// A part of a product model (TPMPart): a node of the model's part tree with
// a number of pieces, its materials and lubricants, an optional module chain,
// references to a related plan, process and flow (the node's data holds the
// related flow), naming and grouping texts and the numbers the disassembly
// gives it. A part whose Alternative flag is set is an alternative group:
// each child is an alternative named prefix + ": " + name.
//
// Related plan, process and flow are looked up by id in the object cache
// with a checked class test: an object of another class raises EInvalidCast.
//
// Forms: JSON (written only), the model-stream lines of the part (reference
// line, dismantling groups, name line, materials, lubricants, chain; older
// stream versions read with their defaults) and a row of xPMPart (read here,
// written by the savers).
//
// Ownership: a part owns its child parts (through the tree), its items and
// its chain; references are not owned. Threads: the model's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "model/core/grouping.h"
#include "model/plans/disassembly_link.h"
#include "model/product/pm_items.h"
#include "model/product/tree_structures.h"

namespace kuvo {

class IDataSet;
class TBasicPlan;
class TKuvoFileStream;
class TPMTree;
class TProcess;
class TQuantity;
class TUnit;
class IDataObject;
class IQuantityWeighting;

// Stream versions at which the part's lines changed.
inline constexpr int32_t kPartContextFlowVersion = 4104;
inline constexpr int32_t kPartDismantlingGroupsVersion = 4103;
inline constexpr int32_t kPartStepVersion = 4105;
inline constexpr int32_t kPartIndexVersion = 4109;
inline constexpr int32_t kPartNameLineVersion = 4115;
inline constexpr int32_t kPartCodeNumberVersion = 4130;
// Ids above this belong to temporary copies of a calculation.
inline constexpr int32_t kHighestStoredId = 999999;
// While a model-file export writes a product model, parts write their
// related plan, process and context flow as -1 and leave them out of the
// dependencies. Set for the time of the export only.
bool ExportingProductModel();
void SetExportingProductModel(bool value);

// The object cache's built-in part-count quantity, in which every piece of a
// part counts as 1: the built-in quantity the process-wide cache resolved
// when it last read a model or filled from a database. Nil while the cache
// holds none (or none is registered).
TQuantity* PieceQuantity();

// xPl_ID of an alternative group.
inline constexpr int32_t kAlternativeGroupMarker = -99;

class TPMPart : public TKuvoTreeNode, public IDisassemblyPart {
 public:
  TPMPart();
  // Appended to the parent's children (when given).
  TPMPart(int32_t part_id, TKuvoTreeObject* parent, TKuvoRootObject* data);
  // SetParent (the renaming rules of alternatives apply).
  static TPMPart* CreateNamed(int32_t part_id, TKuvoTreeObject* parent, const std::string& name);
  // A new part under `parent` (nil: detached, the caller owns it) read from
  // the current row of xPMPart.
  static TPMPart* CreateFromDataSet(TKuvoTreeObject* parent, IDataSet& row);
  // Leaves the model's relations, frees children and items, marks the
  // disassembly outdated.
  ~TPMPart() override;

  // ---- Node overrides ----
  TKuvoTreeNode* NewChildNode(TKuvoRootObject* data) override;
  TKuvoTreeObject* NewInstance() const override { return new TPMPart(); }
  void Clear() override;
  void Assign(const TKuvoTreeObject& source) override;
  void SetParent(TKuvoTreeObject* new_parent) override;
  std::string GetCaption() const override;
  void SetName(const std::string& name) override;
  // The node caption without removing the alternative prefix.
  std::string GetSortKey() const override { return TKuvoTreeNode::GetCaption(); }
  int32_t GetImageIndex() const override;
  // Only the part's own lines (the part tree writes the structure).
  void WriteToStream(IKuvoFileStream& stream) const override;
  void ReadFromStream(IKuvoFileStream& stream) override;
  // The same with `line` as the buffer of every line read, so that a read
  // of many parts that passes one buffer makes no string per line.
  void ReadFromStream(IKuvoFileStream& stream, std::string& line);

  // ---- Identity ----
  int32_t GetPartID() const { return FPartID; }
  void SetPartID(int32_t id) { FPartID = id; }
  int32_t GetParentNumber() const { return FParentNumber; }
  TProductModel* GetProductModel() const;
  TPMTree* GetTree() const;
  TPMPart* GetParentPart() const;

  // ---- Fields ----
  double GetNumber() const { return FNumber; }
  void SetNumber(double value) { FNumber = value; }
  const std::string& GetDismantlingGroups() const { return FDismantlingGroups; }
  // Stores the trimmed text and adds its lines to the model's catalogue.
  void SetDismantlingGroups(const std::string& text);
  bool MatchesDismantlingGroups(const std::vector<std::string>* groups) const;
  bool IsAlternative() const { return FAlternative; }
  void SetAlternative(bool value) { FAlternative = value; }
  bool IsUnderAlternativeGroup() const;
  int32_t GetActiveAlternativeIndexField() const { return FActiveAlternativeIndex; }
  void SetActiveAlternativeIndex(int32_t index) { FActiveAlternativeIndex = index; }
  int32_t GetActiveAlternativeIndex() const;
  TPMPart* GetActiveAlternative() const;
  std::string GetAlternativePrefix() const;
  void SetAlternativePrefix(const std::string& prefix);
  // Lets the model rename a preference (when the texts differ in any case).
  void RenameAlternative(const std::string& old_prefix, const std::string& new_prefix);
  const std::string& GetOwnNation() const { return FNation; }
  const std::string& GetOwnSite() const { return FSite; }
  std::string GetNation() const;
  std::string GetSite() const;
  void SetNation(const std::string& text);
  void SetSite(const std::string& text);
  const std::string& GetCodeNumber() const { return FCodeNumber; }
  void SetCodeNumber(std::string text) { FCodeNumber = std::move(text); }
  TKuvoGrouping& GetCategories() { return FCategories; }
  const TKuvoGrouping& GetCategories() const { return FCategories; }
  // The stored numbers as they are (the getters below bring the model's
  // disassembly up to date first).
  int32_t GetDisassemblingStepField() const { return FDisassemblingStep; }
  void SetDisassemblingStep(int32_t step) { FDisassemblingStep = step; }
  int32_t GetDisassemblyIndexField() const { return FDisassemblyIndex; }
  void SetDisassemblyIndex(int32_t index) { FDisassemblyIndex = index; }
  bool GetPrecedenceIncluded() const { return FPrecedenceIncluded; }
  void SetPrecedenceIncluded(bool value) { FPrecedenceIncluded = value; }
  // Pieces of this part in the whole product: the own number times the
  // parent's cumulated number; 0 for an alternative that is not active.
  double GetCumulatedNumber() const;
  // The amount of `target` (a flow, a quantity or a folder) in the part at
  // disassembly `step` (0 or less: none) for the whole product, or per
  // piece of this part with `per_piece`. A part whose disassembly index
  // lies in 1..step is gone (unless `keep_self`). The part-count quantity
  // counts pieces; a quantity that is no ZSB quantity converts the related
  // flow; anything else sums the child parts and the materials (lubricants
  // take no part). `ref_unit` and `mismatch` work as for the materials'
  // amounts; a mismatch gives 0.
  double GetObjectAmount(int32_t step, IDataObject* target, TUnit*& ref_unit, bool& mismatch, bool keep_self,
                         const IQuantityWeighting* weighting, bool sign_free, bool per_piece);
  // Part is this part or lies below it.
  bool Contains(const TPMPart* part) const;

  // ---- Disassembly numbering (pm_disassembly.cpp) ----
  // The model brings its derived disassembly up to date when it is not.
  void EnsureDisassembly() const;
  int32_t GetDisassemblingStep() const;
  int32_t GetDisassemblyIndex() const;
  // Numbers this part, the parts it waits for and its connections in
  // dismantling order from `next`; returns the next free number. Only parts
  // of the `groups` are released (nil: every part reached); a part inside
  // `within` releases its connections to the outside but takes no number.
  int32_t NumberDisassembly(const TPMPart* start, const std::vector<std::string>* groups, int32_t next,
                            const TPMPart* within, bool via_precedence);
  // Gives numbered sub-parts released up to `counter` their disassembly
  // index (see the model's end-of-life walk); `counter` below 0 starts at
  // limit - 1 and ends as -1 when it stays below `limit`.
  void AssignDisassemblyIndex(bool force, int32_t limit, int32_t& counter);
  // ---- What an end-of-life plan sees of the part ----
  TFlowBase* GetPartFlow() const override { return GetRelatedFlow(); }
  IDisassemblyModel* GetDisassemblyModel() const override;
  double GetPartAmount(int32_t step, IDataObject* target, bool& mismatch) override;
  int32_t GetPartDisassemblyIndex() override { return GetDisassemblyIndex(); }
  void AssignAllDisassemblyIndexes(int32_t limit, int32_t& counter) override {
    AssignDisassemblyIndex(true, limit, counter);
  }
  // A part keeps no cached data of its own.
  void ClearCaches(bool recursive);

  // ---- Related objects ----
  TBasicPlan* GetRelatedPlan() const { return FRelatedPlan; }
  void SetRelatedPlan(TBasicPlan* plan) { FRelatedPlan = plan; }
  TProcess* GetRelatedProcess() const { return FRelatedProcess; }
  void SetRelatedProcess(TProcess* process) { FRelatedProcess = process; }
  bool HasRelatedFlow() const;
  TFlowBase* GetRelatedFlow() const;
  void SetRelatedFlow(TFlowBase* flow);
  TFlowBase* GetContextFlow() const;
  void SetContextFlow(TFlowBase* flow);
  // The cache's objects of that id (plans 200000, processes 300000, flows
  // 400000); nil when none; EInvalidCast for an object of another class.
  static TBasicPlan* FindPlan(int32_t id);
  static TProcess* FindProcess(int32_t id);
  static TFlowBase* FindFlow(int32_t id);

  // ---- Items ----
  int32_t GetMaterialCount() const { return static_cast<int32_t>(FMaterials.size()); }
  TPMMaterial* GetMaterial(int32_t index) const;
  int32_t GetLubricantCount() const { return static_cast<int32_t>(FLubricants.size()); }
  TPMLubricant* GetLubricant(int32_t index) const;
  // Take the item over (unless present).
  void AddMaterial(std::unique_ptr<TPMMaterial> material);
  void AddLubricant(std::unique_ptr<TPMLubricant> lubricant);
  // Frees the item.
  void RemoveItem(TPMMatLub* item);
  TPMMaterial* NewMaterial(TFlowBase* flow, double amount);
  TPMLubricant* NewLubricant(TFlowBase* flow, double amount);
  std::string GetMaterialsText() const;
  std::string GetLubricantsText() const;
  void SetMaterialsText(std::string_view text);
  void SetLubricantsText(std::string_view text);

  // ---- Module chain ----
  TPMModuleChain* GetModuleChain() const { return FModuleChain.get(); }
  TPMModuleChain& EnsureModuleChain();
  void FreeModuleChain() {
    NoteTreeShapeChanged();
    FModuleChain.reset();
  }
  std::string GetModuleChainText() const;
  // Child parts first, then every material and lubricant, then the part's
  // own chain when it has links: modules take changed link parameters.
  void UpdateModuleParameters();
  void SetModuleChainText(std::string_view text);

  // ---- Forms ----
  void ReadFromDataSet(IDataSet& row);
  void WriteToJSON(TJSONObjectSOAdapter& adapter) const;

  // ---- References ----
  void ResolveReferences(const TReferenceResolver& resolver);
  void CollectRequiredReferences(TRequiredReferenceList& list) const;
  bool UsesObject(const TKuvoObject* object) const;
  void ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object);
  void AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                           bool skip_process_links) const;
  // The modules a part's chain stands for, this part's and then its child
  // parts': the related plan and then the related process, each unless
  // `list` holds it already, when both are set and the process's
  // dynamic-flow type is not among `excluded_kinds` (bit k for type k, 0..7).
  void CollectRelatedModules(uint8_t excluded_kinds, std::vector<TKuvoObject*>& list) const;

  // ---- Comparison and search (pm_part_compare.cpp) ----
  virtual std::string GetNumberCaption(const std::string& caption) const { return caption; }
  void CompareTo(const TPMPart* other, TKuvoChangeReport& report) const;
  bool MatchesPropertyText(const TSearchCriteria& criteria) const;
  bool MatchesReferences(TSearchCriteria& criteria) const;

  // What the scenarios see of the part.
  IScenarioPMNode* GetScenarioNode() const { return &FScenarioNode; }

 private:
  void CopyPartFields(const TPMPart& source);

  double FNumber = 1.0;
  std::string FDismantlingGroups;
  TFlowBase* FContextFlow = nullptr;
  int32_t FDisassemblingStep = 0;
  int32_t FDisassemblyIndex = 0;
  bool FPrecedenceIncluded = false;
  bool FAlternative = false;
  TBasicPlan* FRelatedPlan = nullptr;
  TProcess* FRelatedProcess = nullptr;
  std::string FNation;
  std::string FSite;
  std::string FCodeNumber;
  std::vector<std::unique_ptr<TPMLubricant>> FLubricants;
  std::vector<std::unique_ptr<TPMMaterial>> FMaterials;
  std::unique_ptr<TPMModuleChain> FModuleChain;
  TKuvoGrouping FCategories;
  int32_t FPartID = 0;
  int32_t FParentNumber = 0;
  int32_t FActiveAlternativeIndex = -1;
  mutable TPMPartNode FScenarioNode{this};
};

// The part that a tree object is; nil for any other tree object (the part
// tree itself). A part of exactly this class is told by its type alone,
// which walks of large trees rely on.
inline TPMPart* AsPart(TKuvoTreeObject* object) {
  if (object == nullptr) return nullptr;
  if (typeid(*object) == typeid(TPMPart)) return static_cast<TPMPart*>(object);
  return dynamic_cast<TPMPart*>(object);
}

}  // namespace kuvo
