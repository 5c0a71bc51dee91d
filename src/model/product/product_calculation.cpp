// The product model on the calculation road: parameter updates after a
// scenario wrote into parts and links, outdating results, and the switch to
// and back from the temporary copies of a calculation batch.
#include <memory>
#include <vector>

#include "model/cache/temp_obj_cache.h"
#include "model/core/kuvo_object_list.h"
#include "model/core/object_cache_interface.h"
#include "model/flows/flow_base.h"
#include "model/plans/plan.h"
#include "model/product/pm_items.h"
#include "model/product/pm_module_chain.h"
#include "model/product/pm_part.h"
#include "model/product/tree_structures.h"
#include "model/product/product_model.h"

namespace kuvo {

namespace {

// The cache's flow with the id of `flow`; nil for a temporary flow (its id
// lies above the stored ones) or when the cache has none.
TKuvoObject* CachedFlowOf(const TKuvoObject* flow) {
  if (flow == nullptr || flow->GetId() > kHighestStoredId) return nullptr;
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr ? cache->GetObjectById(flow->GetId(), kFlowTypeCode) : nullptr;
}

template <class TAction>
void ForEachIsoFlowList(TIsoInfo& iso, TAction action) {
  for (TIsoList& list : iso.FlowListsA) action(list);
  for (TIsoList& list : iso.FlowListsB) action(list);
}

// Picks the chains of `model` from the process-wide chain lists.
auto ChainsOf(const TProductModel* model) {
  return [model](const TPMModuleChain& chain) { return chain.GetProductModel() == model; };
}

void DropChainModule(TPMModuleChain& chain) {
  chain.SetModule(nullptr);
  if (chain.GetLinkCount() > 0) chain.RestoreLinkPlans();
}

}  // namespace

void TProductModel::RecalculateParameters() {
  TPMPart* root = FPartTree->GetRootPart(0);
  const bool all = FAllChainsChanged || FSeenUnownedLinkChanges != UnownedLinkChangeCount();
  FAllChainsChanged = false;
  FSeenUnownedLinkChanges = UnownedLinkChangeCount();
  if (all) {
    if (root != nullptr) root->UpdateModuleParameters();
    // Which chains changed is not known: the renewal's later steps walk
    // every part.
    FOutdateAllChains = true;
    FChainsAttached = false;
  }
  // Chains of other root parts stay noted: they are brought up to date
  // when their part comes under the first root part.
  const std::vector<TPMModuleChain*> taken = TPMModuleChain::TakeNotedChains([&](const TPMModuleChain& chain) {
    if (root == nullptr || chain.GetProductModel() != this) return false;
    const TPMPart* part = chain.GetOwnerPart();
    return part != nullptr && (part == root || part->IsDescendantOf(root));
  });
  if (!all) {
    for (TPMModuleChain* chain : taken) {
      if (chain->GetOwnerItem() != nullptr || chain->GetLinkCount() > 0) chain->ApplyParameterChanges();
      chain->NoteBroughtUpToDate();
    }
  }
  if (FUsePhasePlan != nullptr) FUsePhasePlan->UpdateParameterStates();
  if (FDisassemblyPlan != nullptr) FDisassemblyPlan->UpdateParameterStates();
}

void TProductModel::ClearPartCaches() { FPartTree->ClearPartCaches(); }

void TProductModel::InvalidateResults(bool mark_disassembly) {
  FPartTree->InvalidateModulePlans();
  FOutdateAllChains = false;
  // Every chain's plan is outdated: none waits for it any more.
  static_cast<void>(TPMModuleChain::TakeOwedChains(TPMModuleChain::TOwed::Outdate, ChainsOf(this)));
  OutdatePhasePlans(mark_disassembly);
}

void TProductModel::InvalidateChangedResults(bool mark_disassembly) {
  if (FOutdateAllChains) {
    InvalidateResults(mark_disassembly);
    return;
  }
  for (const TPMModuleChain* chain : TPMModuleChain::TakeOwedChains(TPMModuleChain::TOwed::Outdate, ChainsOf(this)))
    chain->MarkPlanOutdated();
  OutdatePhasePlans(mark_disassembly);
}

void TProductModel::OutdatePhasePlans(bool mark_disassembly) {
  for (TBasicPlan* plan : {FUsePhasePlan, FDisassemblyPlan})
    if (auto* typed = dynamic_cast<TPlan2*>(plan)) typed->MarkInstancesOutdated();
  if (mark_disassembly && FDisassemblyPlan != nullptr) SetDisassemblyState(1);
}

void TProductModel::AttachTempCopies(bool flows_only) {
  TTempObjCache& temp = GetTempObjCache();
  if (!flows_only && FChainsAttached && FAttachedShape == TreeShapeChangeCount()) {
    // The parts' flows are the copies already and every chain was resolved:
    // only a chain that changed since can have dropped its module.
    std::vector<TPMModuleChain*> chains = TPMModuleChain::TakeOwedChains(TPMModuleChain::TOwed::Attach, ChainsOf(this));
    for (TPMModuleChain* chain : TPMModuleChain::PeekNotedChains(ChainsOf(this))) chains.push_back(chain);
    for (TPMModuleChain* chain : chains) chain->GetModule(chain->GetOwnerPart(), chain->GetOwnerItem());
  } else {
    for (TPMPart* part : FPartTree->AllParts()) {
      if (TFlowBase* flow = part->GetRelatedFlow()) {
        std::vector<TKuvoObject*> needed;
        for (int32_t i = 0; i < part->GetMaterialCount(); ++i) part->GetMaterial(i)->CollectMaterialQuantities(needed);
        TKuvoObjectList quantities;
        for (TKuvoObject* quantity : needed)
          if (!quantities.Contains(quantity)) quantities.Add(quantity);
        if (auto* copy = dynamic_cast<TFlowBase*>(temp.GetTempFlowCopy(flow, &quantities))) part->SetRelatedFlow(copy);
      }
      if (flows_only) continue;
      if (TPMModuleChain* chain = part->GetModuleChain()) chain->GetModule(part, nullptr);
      for (int32_t i = 0; i < part->GetMaterialCount(); ++i) part->GetMaterial(i)->GetModule();
      for (int32_t i = 0; i < part->GetLubricantCount(); ++i) part->GetLubricant(i)->GetModule();
    }
    if (!flows_only) {
      static_cast<void>(TPMModuleChain::TakeOwedChains(TPMModuleChain::TOwed::Attach, ChainsOf(this)));
      FChainsAttached = true;
    }
  }
  if (!flows_only) FAttachedShape = TreeShapeChangeCount();
  if (!flows_only && FDisassemblyPlan != nullptr && temp.IsActive() && temp.Contains(this)) {
    std::unique_ptr<TKuvoObject> clone = FDisassemblyPlan->Clone();
    if (auto* copy = dynamic_cast<TBasicPlan*>(clone.get())) {
      ++copy->UseCount;
      temp.Add(clone.release());
      FDisassemblyPlan = copy;
      SetDisassemblyState(1);
    }
  }
  ForEachIsoFlowList(FIso, [&](TIsoList& list) {
    if (list == nullptr) return;
    for (TIsoListItem& item : *list)
      if (dynamic_cast<TFlowBase*>(item.Object) != nullptr)
        if (TKuvoObject* copy = temp.GetTempFlowCopy(item.Object, nullptr)) item.Object = copy;
  });
}

void TProductModel::DetachTempCopies(bool flows_only) {
  TTempObjCache& temp = GetTempObjCache();
  FChainsAttached = false;
  if (!flows_only && FUsePhasePlan != nullptr) temp.RestoreCachedSubPlans(FUsePhasePlan);
  if (FDisassemblyPlan != nullptr) {
    SetDisassemblyState(1);
    if (!flows_only) temp.RestoreCachedSubPlans(FDisassemblyPlan);
  }
  for (TPMPart* part : FPartTree->AllParts()) {
    if (TFlowBase* flow = part->GetRelatedFlow())
      part->SetRelatedFlow(dynamic_cast<TFlowBase*>(CachedFlowOf(flow)));
    if (flows_only) continue;
    if (TPMModuleChain* chain = part->GetModuleChain()) DropChainModule(*chain);
    for (int32_t i = 0; i < part->GetMaterialCount(); ++i) DropChainModule(part->GetMaterial(i)->GetModuleChain());
    for (int32_t i = 0; i < part->GetLubricantCount(); ++i) DropChainModule(part->GetLubricant(i)->GetModuleChain());
  }
  if (!flows_only && FDisassemblyPlan != nullptr && temp.IsActive() && temp.Contains(this)) {
    IObjectCache* cache = GetObjectCache();
    auto* cached = cache != nullptr
                       ? dynamic_cast<TBasicPlan*>(cache->GetObjectById(FDisassemblyPlan->GetId(), kPlanTypeCode))
                       : nullptr;
    if (cached != nullptr && cached != FDisassemblyPlan) {
      TBasicPlan* copy = FDisassemblyPlan;
      if (--copy->UseCount <= 0 && temp.Contains(copy)) {
        temp.Remove(copy);
        if (auto* plan = dynamic_cast<ICachePlan*>(copy)) plan->ReleaseSubPlans();
        delete copy;
      }
      FDisassemblyPlan = cached;
      SetDisassemblyState(1);
    }
  }
  ForEachIsoFlowList(FIso, [&](TIsoList& list) {
    if (list == nullptr) return;
    for (TIsoListItem& item : *list)
      if (dynamic_cast<TFlowBase*>(item.Object) != nullptr)
        if (TKuvoObject* cached = CachedFlowOf(item.Object)) item.Object = cached;
  });
}

int32_t TProductModel::GetStructureChildCount() const {
  return (FUsePhasePlan != nullptr ? 1 : 0) + (FDisassemblyPlan != nullptr ? 1 : 0);
}

TKuvoRootObject* TProductModel::GetStructureChild(int32_t index) const {
  if (FUsePhasePlan != nullptr) {
    if (index == 0) return FUsePhasePlan;
    --index;
  }
  return index == 0 ? FDisassemblyPlan : nullptr;
}

bool TProductModel::IsFreeOfPlans(bool (*is_free)(void* context, TKuvoObject* plan), void* context) {
  bool free = true;
  const auto ask = [&](TKuvoObject* plan) {
    if (plan != nullptr && IsPlanModule(plan) && !is_free(context, plan)) free = false;
  };
  ask(FUsePhasePlan);
  ask(FDisassemblyPlan);
  for (TPMPart* part : FPartTree->AllParts()) {
    if (const TPMModuleChain* chain = part->GetModuleChain()) ask(chain->GetResolvedModule());
    for (int32_t i = 0; i < part->GetMaterialCount(); ++i)
      ask(part->GetMaterial(i)->GetModuleChain().GetResolvedModule());
    for (int32_t i = 0; i < part->GetLubricantCount(); ++i)
      ask(part->GetLubricant(i)->GetModuleChain().GetResolvedModule());
  }
  return free;
}

bool TProductModel::DirectlyUsesPlan(const TKuvoObject* plan) const {
  if (plan == nullptr || !IsPlanModule(plan)) return false;
  if (plan == FUsePhasePlan || plan == FDisassemblyPlan) return true;
  // A chain counts when IsFreeOfPlans would pass it: its part stands in this
  // model's tree and it is that part's chain or the chain of one of that
  // part's materials or lubricants.
  const auto walked = [&](const TPMModuleChain& chain) {
    TPMPart* part = chain.GetOwnerPart();
    if (part == nullptr || part->GetTree() != FPartTree.get()) return false;
    const TPMMatLub* item = chain.GetOwnerItem();
    if (item == nullptr) return part->GetModuleChain() == &chain;
    for (int32_t i = 0; i < part->GetMaterialCount(); ++i)
      if (part->GetMaterial(i) == item) return true;
    for (int32_t i = 0; i < part->GetLubricantCount(); ++i)
      if (part->GetLubricant(i) == item) return true;
    return false;
  };
  for (const TPMModuleChain* chain : TPMModuleChain::ChainsResolvedTo(plan))
    if (walked(*chain)) return true;
  return false;
}

void TProductModel::RefreshFromPlans() {
  if (GetTempObjCache().IsActive()) DetachTempCopies(true);
  MarkAllChainsChanged();
  struct TRefreshing {
    bool& flag;
    explicit TRefreshing(bool& f) : flag(f) { flag = true; }
    ~TRefreshing() { flag = false; }
  } refreshing(FRefreshingFromPlans);
  FPartTree->SyncWithRelatedPlans();
}

}  // namespace kuvo
