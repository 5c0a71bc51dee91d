// Module links and module chains: how a product-model part, material or
// lubricant is realised by modules (LCA processes or plans).
//
// A link (TPMModuleLink) names one module with the flow it delivers (index
// 0, output) and the flow it consumes (index 1, input), copies of free module
// parameters whose values it overrides, four category texts and a local
// name. A chain (TPMModuleChain) is an ordered list of links, the first the
// furthest upstream, the last delivering the owner's flow; it resolves itself
// on first use into one module (GetModule).
//
// Plans used as modules count their users (PlanUseCount): a link or a chain
// raises the count when it takes a plan and lowers it when it lets go.
//
// Resolving: a chain of one link (or a lubricant without links whose product
// model maps its flow) resolves to the link's module, or to a parametrised
// copy of it when the link's parameters deviate. Copies and plans built from
// several links come from the temporary objects of a calculation, which lie
// above this library: they are reached through IModuleChainServices
// (ModuleChainServicesSlot). Without a registration a deviating link
// resolves to the module itself and a chain that needs a plan resolves to nil.
//
// Text form of a link (comma-separated): module id, module kind ("0,0"
// without module); input flow id; output flow id ("0" without); the number
// of parameter entries and each entry's "#p#" text (only parameters whose
// value differs from the module's free parameter of that name); the local
// name and the four category texts, quoted. A chain: link count, ",", then
// each link's text followed by ",".
//
// Changes: a chain whose links may have taken new values (a parameter handed
// out for writing, a new module, links added or removed) notes itself among
// the noted chains (NoteChanged), so that its product model brings only
// those chains' modules up to date (TProductModel::RecalculateParameters)
// instead of walking every part. A link outside a chain (a lubricant
// mapping's) counts its changes in UnownedLinkChangeCount, which makes every
// model walk all its chains once. A chain the model brought up to date waits
// (NoteBroughtUpToDate) until the model's renewal has outdated its plan and
// resolved it again, so that those steps too visit only what changed.
//
// Ownership: a chain owns its links; a link owns its parameter copies and
// categories. Modules and flows are references into the object cache. The
// noted chains are borrowed: a chain leaves them when it is destroyed.
// Threads: a chain and its model belong to the thread that owns the model;
// the process-wide lists and counters are shared and guarded.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/service_slot.h"
#include "model/core/grouping.h"
#include "model/core/model_interfaces.h"
#include "model/product/pm_scenario_nodes.h"

namespace kuvo {

class TBasicProcessInstance;
class TFlowBase;
class TJSONArraySOAdapter;
class TJSONObjectSOAdapter;
class TKuvoObject;
class TKuvoRootObject;
class TObjectParameter;
class TParametrizedKuvoObject;
class TPMMatLub;
class TPMModuleChain;
class TPMModuleLink;
class TPMPart;
class TProductModel;
class TQuantity;
class TRequiredReferenceList;

// The chain's amount when it is unset.
inline constexpr double kChainAmountUnset = -9999.0;
// Flow indexes of a link.
inline constexpr int32_t kLinkOutput = 0;
inline constexpr int32_t kLinkInput = 1;

// The use count of a plan used as a module; nothing for other objects.
void PlanUseCountUp(TKuvoObject* module);
void PlanUseCountDown(TKuvoObject* module);
int32_t PlanUseCount(const TKuvoObject* module);
bool IsPlanModule(const TKuvoObject* module);

// How often a link outside a chain was handed out for a change.
uint64_t UnownedLinkChangeCount();

// What the temporary objects of a calculation give module chains.
class IModuleChainServices {
 public:
  // A kept copy of `module` whose free parameters have the link's values (an
  // equal copy is reused); nil keeps the module itself.
  virtual TParametrizedKuvoObject* GetParametrizedCopy(TParametrizedKuvoObject* module,
                                                       const TPMModuleLink& link) = 0;
  // The plan built from the chain's links (and the mapping link) for the
  // part or the item (of `part`), kept among the temporary objects; nil
  // when none can be built. The chain counts the plan's use itself.
  virtual TParametrizedKuvoObject* BuildChainPlan(TPMModuleChain& chain, TPMPart* part, const TPMMatLub* item,
                                                  const TPMModuleLink* mapping_link) = 0;
  // `chain` was the last user of `plan`, which the temporary objects hold
  // no more: true when the services keep it for a later build of an equal
  // chain (they own it from then on); false leaves freeing it to the chain.
  virtual bool TakeBackPlan(const TPMModuleChain& chain, TParametrizedKuvoObject* plan) {
    static_cast<void>(chain);
    static_cast<void>(plan);
    return false;
  }

 protected:
  virtual ~IModuleChainServices() = default;
};
TServiceSlot<IModuleChainServices>& ModuleChainServicesSlot();

// ---- Reference resolution shared by parts, items, links and the model ----

// Nil for nil; else the resolver's object for the current object's GUID on
// behalf of `requester`: nil when none or deleted; an object of another class
// than T raises EInvalidCast (never an unchecked cast).
template <class T>
T* ResolveReference(IChangeTrackedObj* requester, const TReferenceResolver& resolver, const TKuvoObject* current);
// The checked downcast behind it: nil for nil, EInvalidCast
// "Invalid class typecast" for an object of another class.
template <class T>
T* CheckedCast(TKuvoObject* object);

class TPMModuleLink {
 public:
  // Empty flows, no parameters; takes the module when given (SetModule).
  explicit TPMModuleLink(TParametrizedKuvoObject* module = nullptr);
  // Releases the module (a plan's use count goes down).
  virtual ~TPMModuleLink();
  TPMModuleLink(const TPMModuleLink&) = delete;
  TPMModuleLink& operator=(const TPMModuleLink&) = delete;

  TFlowBase* GetFlow(int32_t index) const { return FFlows[index & 1]; }
  TParametrizedKuvoObject* GetModule() const { return FModule; }
  // Takes a process, or a plan other than the current module; anything else
  // leaves the link as it is. Flows are re-checked against the new module,
  // parameters that the new module offers as free parameters are carried
  // over (formulas re-pointed), the others dropped.
  void SetModule(TParametrizedKuvoObject* module);
  // Stores nil, or a flow the module has in that direction (process: an
  // exchange of IO type 2 or more); otherwise the module chooses
  // (ChooseDefaultFlow (index, nil)). Without module a flow is ignored.
  void SetFlow(int32_t index, TFlowBase* flow);
  // Sets the flow without the module check (reading, copying).
  void SetFlowDirect(int32_t index, TFlowBase* flow) { FFlows[index & 1] = flow; }
  // Among the module's exchanges of the direction (0 outputs, 1 inputs) with
  // IO type 1 or more, the first of the largest positive amount whose flow's
  // reference quantity is `ref_quantity` (any when nil). Nothing is changed
  // when none qualifies, or without module.
  void ChooseDefaultFlow(int32_t index, TQuantity* ref_quantity);
  std::unique_ptr<TPMModuleLink> Clone() const;
  void Assign(const TPMModuleLink& source);
  bool IsEqual(const TPMModuleLink* other) const;
  // Frees the parameters, clears categories and local name; module and
  // flows stay.
  void Clear();

  // ---- Parameters ----
  int32_t GetParameterCount() const { return static_cast<int32_t>(FParameters.size()); }
  TObjectParameter* GetParameterAt(int32_t index) const;
  // The link's copy of that name (any case); else a copy of the module's
  // free parameter of that name, added; else nil. A parameter handed out
  // may be written: the link notes a change (NoteChanged).
  TObjectParameter* GetParameter(std::string_view name);
  // Sets every parameter's state to 2; true when one changed.
  bool MarkParametersApplied();
  // A parameter of the link whose value differs from the module's.
  bool HasDeviatingParameters() const;

  // ---- Texts ----
  std::string GetDisplayName() const;
  bool HasLocalName() const { return !FLocalName.empty(); }
  const std::string& GetLocalName() const { return FLocalName; }
  void SetLocalName(std::string name) { FLocalName = std::move(name); }
  TKuvoGrouping& GetCategories() { return FCategories; }
  const TKuvoGrouping& GetCategories() const { return FCategories; }

  // ---- Forms ----
  std::string WriteToText() const;
  // Reads from the field after `pos` (1-based separator position, 0 at the
  // start) and leaves `pos` after the link's last field. A module the cache
  // does not know gives a nil module; its parameter texts are skipped.
  void ReadFromText(std::string_view text, size_t& pos);
  void WriteToJSON(TJSONObjectSOAdapter& adapter) const;

  // ---- References ----
  void ResolveReferences(IChangeTrackedObj* requester, const TReferenceResolver& resolver);
  void CollectRequiredReferences(TRequiredReferenceList& list) const;
  bool UsesObject(const TKuvoObject* object) const;
  void ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object);
  void AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                           bool skip_process_links) const;

  // What the scenarios see of the link.
  IScenarioPMNode* GetScenarioNode() const { return &FScenarioNode; }

  // The chain that holds the link; nil for a link of its own (a lubricant
  // mapping's). The chain sets it when it takes the link.
  TPMModuleChain* GetChain() const { return FChain; }
  // The link's values may have changed: its chain is noted, a link outside
  // a chain counts UnownedLinkChangeCount up.
  void NoteChanged();

 private:
  friend class TPMModuleChain;
  // SetModule without noting a change (a link being made); true when the
  // module was taken.
  bool TakeModule(TParametrizedKuvoObject* module);

  TPMModuleChain* FChain = nullptr;
  TParametrizedKuvoObject* FModule = nullptr;
  TFlowBase* FFlows[2] = {nullptr, nullptr};
  std::vector<std::unique_ptr<TObjectParameter>> FParameters;
  TKuvoGrouping FCategories;
  std::string FLocalName;
  mutable TPMLinkNode FScenarioNode{this};
};

class TPMModuleChain {
 public:
  TPMModuleChain() = default;
  // Clear.
  virtual ~TPMModuleChain();
  TPMModuleChain(const TPMModuleChain&) = delete;
  TPMModuleChain& operator=(const TPMModuleChain&) = delete;

  // Drops the module, frees the links.
  void Clear();
  int32_t GetLinkCount() const { return static_cast<int32_t>(FLinks.size()); }
  // Nil outside 0 .. count-1.
  TPMModuleLink* GetLink(int32_t index) const;
  TPMModuleLink* GetLastLink() const { return GetLink(GetLinkCount() - 1); }
  // Each drops the resolved module.
  TPMModuleLink* AddLink(std::unique_ptr<TPMModuleLink> link);
  void InsertLink(int32_t index, std::unique_ptr<TPMModuleLink> link);
  void DeleteLink(int32_t index);
  void DeleteLinksUpTo(int32_t index);

  // ---- Resolving ----
  bool HasModule() const { return FModule != nullptr; }
  TParametrizedKuvoObject* GetResolvedModule() const { return FModule; }
  // The resolved module; resolves it first for its owner: the part (item
  // nil) or the material or lubricant `item`. Nil without a part.
  TParametrizedKuvoObject* GetModule(TPMPart* part, const TPMMatLub* item);
  // Drops or replaces the resolved module (use counts follow). A plan that
  // nothing uses any more and that the temporary-object cache keeps is
  // taken out of that cache and freed.
  void SetModule(TParametrizedKuvoObject* module);
  // The chains whose resolved module is the plan `plan` (no order).
  static std::vector<const TPMModuleChain*> ChainsResolvedTo(const TKuvoObject* plan);
  // Only with a resolved plan module and an object: the plan's process
  // instance at `index_hint` when it stands for the same object; else the
  // first that does and, when `flow` is given, delivers it; nil otherwise.
  TBasicProcessInstance* FindInstanceOfModule(const TKuvoObject* object, int32_t index_hint,
                                              TFlowBase* flow) const;
  // After link parameters changed: a single link whose module is the
  // resolved one swaps it for a parametrized copy; otherwise the plan
  // module's instance of each changed link takes the link's deviating
  // values. The resolved module then updates its parameter states.
  void ApplyParameterChanges();
  // Before a scenario writes into a resolved plan module: a plan shared
  // with other users is exchanged for a private clone kept by the
  // temporary-object cache; an unshared plan is marked private.
  void PrepareModuleCopy();
  // The temporary-object cache points every linked plan's sub-plan
  // instances back to the cached plans.
  void RestoreLinkPlans();
  // A resolved plan module marks its instances outdated.
  void MarkPlanOutdated() const;
  TFlowBase* GetOutputFlow() const { return FOutputFlow; }
  // The flow the resolved module delivers for the owner (the plan builder
  // sets it for the plan it builds).
  void SetOutputFlow(TFlowBase* flow) { FOutputFlow = flow; }
  double GetAmount() const { return FAmount; }
  void ResetAmount() { FAmount = kChainAmountUnset; }
  const TKuvoGrouping* GetLinkCategories() const { return FLinkCategories; }

  std::unique_ptr<TPMModuleChain> Clone() const;
  // Clear, then a clone of every link of `source`; the module is not copied.
  void Assign(const TPMModuleChain& source);
  // Same number of links, each IsEqual at its position.
  bool IsEqual(const TPMModuleChain* other) const;

  // ---- Forms ----
  std::string WriteToText() const;
  // Clear; the link count, then the links; links without module are
  // dropped (a message-log line each); missing flows between neighbours are
  // chosen.
  void ReadFromText(std::string_view text);
  void WriteLinksToJSON(TJSONArraySOAdapter& array) const;

  // ---- References ----
  void ResolveReferences(IChangeTrackedObj* requester, const TReferenceResolver& resolver);
  void CollectRequiredReferences(TRequiredReferenceList& list) const;
  bool UsesObject(const TKuvoObject* object) const;
  void ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object);
  void AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                           bool skip_process_links) const;

  // What the scenarios see of the chain.
  IScenarioPMNode* GetScenarioNode() const { return &FScenarioNode; }

  // ---- Owner and changes ----
  // The part (item nil) or the item that owns the chain; set once by the
  // owner when it creates or takes the chain.
  void SetOwner(TPMPart* part, TPMMatLub* item);
  // The owning part: the part itself, or the item's part; nil without one.
  TPMPart* GetOwnerPart() const;
  TPMMatLub* GetOwnerItem() const { return FOwnerItem; }
  // The product model of the owning part; nil when there is none.
  TProductModel* GetProductModel() const;
  // Notes the chain among the noted chains (once).
  void NoteChanged();
  bool IsChangeNoted() const;
  // Takes the noted chains for which `take` returns true off the list and
  // hands them back. `take` runs under the lists' lock: it may only look at
  // the chain (owner, tree), never call out.
  template <class TTake>
  static std::vector<TPMModuleChain*> TakeNotedChains(TTake take);
  // The noted chains for which `pick` returns true; they stay noted.
  template <class TTake>
  static std::vector<TPMModuleChain*> PeekNotedChains(TTake pick);

  // What the renewal of a product model still owes a chain whose
  // parameters it brought up to date: outdating its plan's results, and
  // resolving its module again when the model's temporary copies are
  // attached.
  enum class TOwed { Outdate, Attach };
  // The chain waits for both (once each).
  void NoteBroughtUpToDate();
  bool IsOwed(TOwed what) const;
  // Takes the chains waiting for `what` for which `take` returns true (the
  // same rules as TakeNotedChains).
  template <class TTake>
  static std::vector<TPMModuleChain*> TakeOwedChains(TOwed what, TTake take);

 private:
  // The process-wide lists a chain may stand in, each chain at most once;
  // one lock guards them all, since models may be filled on another thread.
  enum TListKind : int { kNotedList = 0, kOutdateList, kAttachList, kListKinds };
  static std::vector<TPMModuleChain*>& ChainList(int kind);
  static std::mutex& ChainListsMutex();
  // Both with the lock held.
  void EnterList(int kind);
  void LeaveList(int kind);
  template <class TTake>
  static std::vector<TPMModuleChain*> TakeFromList(int kind, TTake take, bool leave);

  std::vector<std::unique_ptr<TPMModuleLink>> FLinks;
  TPMPart* FOwnerPart = nullptr;
  TPMMatLub* FOwnerItem = nullptr;
  // Position in each list, -1 when not in it.
  int32_t FListSlots[kListKinds] = {-1, -1, -1};
  TParametrizedKuvoObject* FModule = nullptr;
  TFlowBase* FOutputFlow = nullptr;
  double FAmount = kChainAmountUnset;
  const TKuvoGrouping* FLinkCategories = nullptr;
  bool FClosing = false;  // being destroyed: a plan let go of is freed
  mutable TPMChainNode FScenarioNode{this};
};

// ---- Template definitions ----

template <class TTake>
std::vector<TPMModuleChain*> TPMModuleChain::TakeFromList(int kind, TTake take, bool leave) {
  std::vector<TPMModuleChain*> taken;
  std::lock_guard<std::mutex> lock(ChainListsMutex());
  std::vector<TPMModuleChain*>& list = ChainList(kind);
  size_t i = 0;
  while (i < list.size()) {
    TPMModuleChain* chain = list[i];
    if (!take(static_cast<const TPMModuleChain&>(*chain))) {
      ++i;
      continue;
    }
    taken.push_back(chain);
    if (leave)
      chain->LeaveList(kind);  // the last one moves into slot i
    else
      ++i;
  }
  return taken;
}

template <class TTake>
std::vector<TPMModuleChain*> TPMModuleChain::TakeNotedChains(TTake take) {
  return TakeFromList(kNotedList, take, true);
}

template <class TTake>
std::vector<TPMModuleChain*> TPMModuleChain::PeekNotedChains(TTake pick) {
  return TakeFromList(kNotedList, pick, false);
}

template <class TTake>
std::vector<TPMModuleChain*> TPMModuleChain::TakeOwedChains(TOwed what, TTake take) {
  return TakeFromList(what == TOwed::Outdate ? kOutdateList : kAttachList, take, true);
}

}  // namespace kuvo

#include "foundation/errors.h"
#include "model/core/kuvo_object.h"

namespace kuvo {

template <class T>
T* CheckedCast(TKuvoObject* object) {
  if (object == nullptr) return nullptr;
  T* typed = dynamic_cast<T*>(object);
  if (typed == nullptr) throw EInvalidCast("Invalid class typecast");
  return typed;
}

template <class T>
T* ResolveReference(IChangeTrackedObj* requester, const TReferenceResolver& resolver, const TKuvoObject* current) {
  if (current == nullptr) return nullptr;
  IChangeTrackedObj* found = resolver ? resolver(requester, current->GetGuid()) : nullptr;
  if (found == nullptr || found->GetState() == TObjectState::os_Deleted) return nullptr;
  auto* object = dynamic_cast<TKuvoObject*>(found);
  if (object == nullptr) throw EInvalidCast("Invalid class typecast");
  return CheckedCast<T>(object);
}

}  // namespace kuvo
