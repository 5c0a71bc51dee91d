// Materials and lubricants of product-model parts, and the lubricant
// mappings of a product model.
//
// An item (TPMMatLub) is one flow with the amount that one piece of its part
// contains and a module chain that supplies it; materials and lubricants
// differ in where the part keeps them, their JSON form and how they find
// their module: a lubricant without links takes the link that the product
// model's lubricant mappings give for its flow at the part's location.
//
// A mapping (TPMLubricantMapping) maps a flow and a location text (a site,
// a nation, or empty for anywhere) to one module link. Locations compare
// without regard to case (IndexOf, FindLink, SetMapping, CompareTo); the
// database saver keeps them as distinct keys (pm_savers.h).
//
// Text line of an item: flow id ("0" without), flags, amount (quoted, '.'),
// then the chain's text. Model-stream lines of the mappings: a count line,
// then per mapping: location (quoted), flow id and, with a link, the link's
// text. A mapping whose flow the cache does not know is dropped with a
// message-log line.
//
// Ownership: a part owns its items (TPMPart); an item owns its chain; the
// mappings own their mappings and each mapping its link. Flows are
// references into the object cache. Threads: the model's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/product/pm_module_chain.h"
#include "model/product/tree_structures.h"

namespace kuvo {

class IDataObject;
class IKuvoFileStream;
class IQuantityWeighting;
class TKuvoChangeReport;
class TProductModel;
class TPMPart;
class TSearchCriteria;
class TUnit;

// Bit 1 of an item's flags: the mark of a rebuild from plans.
inline constexpr uint8_t kItemFlagMarked = 2;

class TPMMatLub {
 public:
  // Not added to the part (TPMMaterial / TPMLubricant add themselves).
  TPMMatLub(TPMPart* part, TFlowBase* flow, double amount);
  virtual ~TPMMatLub();
  TPMMatLub(const TPMMatLub&) = delete;
  TPMMatLub& operator=(const TPMMatLub&) = delete;

  TPMPart* GetPart() const { return FPart; }
  TProductModel* GetProductModel() const;
  TFlowBase* GetFlow() const { return FFlow; }
  void SetFlow(TFlowBase* flow) {
    if (flow != FFlow) NoteTreeShapeChanged();
    FFlow = flow;
  }
  // The cache's flow of that id; nil when none (or of another class: raises).
  void SetFlowById(int32_t id);
  double GetAmount() const { return FAmount; }
  // Returns the old amount; a different amount resets the chain's amount.
  double SetAmount(double value);
  uint8_t GetFlags() const { return FFlags; }
  void SetFlags(uint8_t flags) { FFlags = flags; }
  bool IsMarked() const { return (FFlags & kItemFlagMarked) != 0; }
  void SetMarked(bool value);
  TPMModuleChain& GetModuleChain() { return FModuleChain; }
  const TPMModuleChain& GetModuleChain() const { return FModuleChain; }
  std::string GetFlowName() const;
  // Flags 0, amount 0, no flow, no links.
  void Reset();
  virtual void Assign(const TPMMatLub& source);

  // ---- Modules ----
  TParametrizedKuvoObject* GetModule();
  bool HasModule() const { return FModuleChain.HasModule(); }
  // The image of the module when the chain has one, else of the flow; -1
  // without either.
  int32_t GetImageIndex();
  void SetModule(TParametrizedKuvoObject* module) { FModuleChain.SetModule(module); }
  // The chain brings its module's parameters up to date after link
  // parameters changed (TPMModuleChain::ApplyParameterChanges).
  void ApplyParameterChanges() { FModuleChain.ApplyParameterChanges(); }
  // The chain's plan module becomes private before a scenario writes into it.
  void PrepareModuleCopy() { FModuleChain.PrepareModuleCopy(); }
  TPMModuleLink* GetLastLink() const { return FModuleChain.GetLastLink(); }
  // The own last link; else the product model's mapping for the flow at
  // the part's site or nation; else nil.
  TPMModuleLink* GetEffectiveLink() const;
  void SetSingleLink(std::unique_ptr<TPMModuleLink> link);
  // With links, a flow and no output flow on the last link: the last link
  // chooses its output among those of the flow's reference quantity.
  void DefaultLastLinkOutput();
  // The amount of `measure` (a quantity or a folder of quantities) that the
  // item's flow carries for one piece of its part, optionally weighted.
  // `unit` is the unit group of the result: set by the first contribution
  // (or at the end from the measure) and compared with every later one;
  // `mismatch` is set when they differ (the result is then 0). With a
  // module, dynamic conversions take their factor from the module as
  // context, applied to the chain's output flow. `sign_free` false applies
  // the input/output sign of the quantities.
  double GetObjectAmount(IDataObject* measure, TUnit*& unit, bool& mismatch, const IQuantityWeighting* weighting,
                         bool sign_free);
  // The flow's reference quantity and its conversions' quantities that are
  // ZSB quantities, each once.
  void CollectMaterialQuantities(std::vector<TKuvoObject*>& list) const;

  // ---- Forms ----
  std::string WriteToText() const;
  void ReadFromText(std::string_view line);

  // ---- References ----
  virtual void ResolveReferences(IChangeTrackedObj* requester, const TReferenceResolver& resolver) {}
  virtual void CollectRequiredReferences(TRequiredReferenceList& list) const {}
  bool UsesObject(const TKuvoObject* object) const;
  void ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object);
  void AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                           bool skip_process_links) const;

  // Leaves the part's lists without being freed by them (the part calls it).
  void DetachFromPart() { FPart = nullptr; }

  // What the scenarios see of the item.
  IScenarioPMNode* GetScenarioNode() const { return &FScenarioNode; }

 protected:
  TPMPart* FPart;
  uint8_t FFlags = 0;
  double FAmount = 0;
  TPMModuleChain FModuleChain;
  TFlowBase* FFlow = nullptr;
  mutable TPMItemNode FScenarioNode{this};
};

class TPMMaterial : public TPMMatLub {
 public:
  // Not added to the part: TPMPart::NewMaterial and AddMaterial do that.
  TPMMaterial(TPMPart* part, TFlowBase* flow, double amount);
  // A new material of `part` with this one's content.
  TPMMaterial* CloneFor(TPMPart* part) const;
  void ResolveReferences(IChangeTrackedObj* requester, const TReferenceResolver& resolver) override;
  void CollectRequiredReferences(TRequiredReferenceList& list) const override;
  // "flow-ref", "amount", "moduleChain".
  void WriteToJSON(TJSONObjectSOAdapter& adapter) const;
};

class TPMLubricant : public TPMMatLub {
 public:
  TPMLubricant(TPMPart* part, TFlowBase* flow, double amount);
  TPMLubricant* CloneFor(TPMPart* part) const;
  void ResolveReferences(IChangeTrackedObj* requester, const TReferenceResolver& resolver) override;
  void CollectRequiredReferences(TRequiredReferenceList& list) const override;
  // "flow-ref", "amount", "moduleLinks" (the own last link only).
  void WriteToJSON(TJSONObjectSOAdapter& adapter) const;
};

class TPMLubricantMapping {
 public:
  TPMLubricantMapping(TFlowBase* flow, std::string location, std::unique_ptr<TPMModuleLink> link);
  TFlowBase* GetFlow() const { return FFlow; }
  void SetFlow(TFlowBase* flow) {
    NoteTreeShapeChanged();
    FFlow = flow;
  }
  const std::string& GetLocation() const { return FLocation; }
  TPMModuleLink* GetModuleLink() const { return FModuleLink.get(); }
  void SetModuleLink(std::unique_ptr<TPMModuleLink> link) {
    NoteTreeShapeChanged();
    FModuleLink = std::move(link);
  }
  std::unique_ptr<TPMLubricantMapping> Clone() const;
  // "location", "flow-ref", "moduleLinks".
  void WriteToJSON(TJSONObjectSOAdapter& adapter) const;
  void ResolveReferences(IChangeTrackedObj* requester, const TReferenceResolver& resolver);
  void CollectRequiredReferences(TRequiredReferenceList& list) const;
  bool UsesObject(const TKuvoObject* object) const;
  void ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object);

 private:
  TFlowBase* FFlow;
  std::string FLocation;
  std::unique_ptr<TPMModuleLink> FModuleLink;
};

class TPMLubricantMappings {
 public:
  explicit TPMLubricantMappings(TProductModel* owner) : FOwner(owner) {}
  TProductModel* GetOwner() const { return FOwner; }

  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  TPMLubricantMapping* GetMapping(int32_t index) const;
  // Nothing for a nil flow; replaces the link of the mapping of the flow and
  // location (any case) or appends a new mapping. Takes the link over.
  void SetMapping(TFlowBase* flow, const std::string& location, std::unique_ptr<TPMModuleLink> link);
  void Clear() {
    NoteTreeShapeChanged();
    FItems.clear();
  }
  // From the last mapping to the first: the flow has the same id and the
  // location is equal without regard to case; -1 when none.
  int32_t IndexOf(const TFlowBase* flow, std::string_view location) const;
  int32_t IndexOfFlowId(int32_t flow_id, std::string_view location) const;
  // The link for the site, else the nation (mappings without link passed
  // over), else the empty location; nil when none.
  TPMModuleLink* FindLink(const TFlowBase* flow, std::string_view nation, std::string_view site) const;
  void Assign(const TPMLubricantMappings& source);
  // Any difference (count, then per position: flow, location any case, link
  // presence, link content) sets the data flag and adds "lubricant".
  void CompareTo(const TPMLubricantMappings& other, TKuvoChangeReport& report) const;
  bool MatchesPropertyText(const TSearchCriteria& criteria) const;

  void WriteToJSON(TJSONArraySOAdapter& array) const;
  void WriteToStream(IKuvoFileStream& stream) const;
  void ReadFromStream(IKuvoFileStream& stream);
  // Mappings are written to JSON but not read back.
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) {}

  void ResolveReferences(IChangeTrackedObj* requester, const TReferenceResolver& resolver);
  void CollectRequiredReferences(TRequiredReferenceList& list) const;
  bool UsesObject(const TKuvoObject* object) const;
  void ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object);
  void AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                           bool skip_process_links) const;

 private:
  TProductModel* FOwner;
  std::vector<std::unique_ptr<TPMLubricantMapping>> FItems;
};

}  // namespace kuvo
