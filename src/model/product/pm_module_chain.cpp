#include "model/product/pm_module_chain.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <unordered_map>
#include <unordered_set>

#include "foundation/collation.h"
#include "foundation/json_adapter.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "model/core/model_utils.h"
#include "model/core/object_cache_interface.h"
#include "model/core/remembered_cast.h"
#include "model/flows/flow.h"
#include "model/flows/flow_base.h"
#include "model/params/evaluation_context.h"
#include "model/params/object_parameter.h"
#include "model/params/parametrized_object.h"
#include "model/cache/plan_services.h"
#include "model/cache/temp_obj_cache.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/plan.h"
#include "model/plans/plan_base.h"
#include "model/processes/exchange.h"
#include "model/processes/exchange_list.h"
#include "model/processes/process.h"
#include "model/product/pm_items.h"
#include "model/product/pm_lookup.h"
#include "model/product/pm_part.h"
#include "model/product/product_model.h"

namespace kuvo {

namespace {

// Fields of one "#p#" parameter text.
constexpr int kParameterTextFields = 10;

// The raw text of the next `count` fields after `pos` (pos moves past them),
// as a part of `text`.
std::string_view TakeFields(std::string_view text, size_t& pos, int count) {
  const size_t start = std::min(pos, text.size());
  std::string scratch;
  for (int i = 0; i < count; ++i) GetNextFieldView(text, pos, scratch);
  const size_t end = std::min(pos > 0 ? pos - 1 : 0, text.size());
  return end > start ? text.substr(start, end - start) : std::string_view();
}

TFlowBase* FlowById(int32_t id) { return LookUpCached<TFlowBase>(id, kFlowTypeCode); }

std::string IdText(const TKuvoObject* object) { return object != nullptr ? IntToText(object->GetId()) : "0"; }

}  // namespace

// ---------------------------------------------------------------- plan use counts

namespace {

// The module as a plan. Every link that is read asks, and so does every
// renewal of a chain.
TBasicPlan* AsPlanModule(const TKuvoObject* module) {
  return RememberedCast<TBasicPlan>(const_cast<TKuvoObject*>(module));
}

}  // namespace

bool IsPlanModule(const TKuvoObject* module) { return AsPlanModule(module) != nullptr; }

void PlanUseCountUp(TKuvoObject* module) {
  if (TBasicPlan* plan = AsPlanModule(module)) ++plan->UseCount;
}

void PlanUseCountDown(TKuvoObject* module) {
  if (TBasicPlan* plan = AsPlanModule(module)) --plan->UseCount;
}

int32_t PlanUseCount(const TKuvoObject* module) {
  const TBasicPlan* plan = AsPlanModule(module);
  return plan != nullptr ? plan->UseCount : 0;
}

TServiceSlot<IModuleChainServices>& ModuleChainServicesSlot() {
  static TServiceSlot<IModuleChainServices> slot;
  return slot;
}

// ---------------------------------------------------------------- TPMModuleLink

namespace {
// Links of lubricant mappings belong to no chain; any model may be filled or
// renewed on its own thread.
std::atomic<uint64_t> g_unowned_link_changes{0};
}  // namespace

uint64_t UnownedLinkChangeCount() { return g_unowned_link_changes.load(std::memory_order_relaxed); }

void TPMModuleLink::NoteChanged() {
  if (FChain != nullptr)
    FChain->NoteChanged();
  else
    g_unowned_link_changes.fetch_add(1, std::memory_order_relaxed);
}

TPMModuleLink::TPMModuleLink(TParametrizedKuvoObject* module) {
  if (module != nullptr) TakeModule(module);
}

TPMModuleLink::~TPMModuleLink() {
  PlanUseCountDown(FModule);
  FModule = nullptr;
}

void TPMModuleLink::Clear() {
  FParameters.clear();
  FCategories.Clear();
  FLocalName.clear();
}

TObjectParameter* TPMModuleLink::GetParameterAt(int32_t index) const {
  if (index < 0 || index >= GetParameterCount()) return nullptr;
  return FParameters[static_cast<size_t>(index)].get();
}

void TPMModuleLink::SetModule(TParametrizedKuvoObject* module) {
  if (TakeModule(module)) NoteChanged();
}

bool TPMModuleLink::TakeModule(TParametrizedKuvoObject* module) {
  const bool is_process = dynamic_cast<TProcess*>(module) != nullptr;
  const bool is_new_plan = IsPlanModule(module) && module != FModule;
  if (!is_process && !is_new_plan) return false;
  std::vector<std::unique_ptr<TObjectParameter>> detached = std::move(FParameters);
  FParameters.clear();
  TParametrizedKuvoObject* old_module = FModule;
  PlanUseCountDown(FModule);
  FModule = module;
  PlanUseCountUp(FModule);
  for (int32_t index : {kLinkOutput, kLinkInput}) {
    TFlowBase* flow = FFlows[index];
    if (flow == nullptr) continue;
    FFlows[index] = nullptr;
    SetFlow(index, flow);
  }
  for (const auto& old : detached) {
    TObjectParameter* parameter = GetParameter(old->GetName());
    if (parameter == nullptr) continue;
    parameter->SetValue(old->GetValue());
    parameter->SetStandardDeviation(old->GetStandardDeviation());
    if (old->GetFormula() != nullptr) {
      std::unique_ptr<TObjectParameter> copy = old->Clone(old_module, FModule, false);
      parameter->TakeFormulaFrom(*copy);
    }
    parameter->SetEvaluationState(old->GetEvaluationState());
    parameter->SetComment(old->GetComment());
  }
  return true;
}

void TPMModuleLink::SetFlow(int32_t index, TFlowBase* flow) {
  index &= 1;
  if (flow == nullptr) {
    FFlows[index] = nullptr;
    return;
  }
  if (auto* process = dynamic_cast<TProcess*>(FModule)) {
    if (process->HasExchange(flow, index == kLinkInput, TIOType::iotSecondary))
      FFlows[index] = flow;
    else
      ChooseDefaultFlow(index, nullptr);
    return;
  }
  // Open flows of a plan come with the plan's network; until then a plan
  // takes the flow it is given.
  if (IsPlanModule(FModule)) FFlows[index] = flow;
}

void TPMModuleLink::ChooseDefaultFlow(int32_t index, TQuantity* ref_quantity) {
  index &= 1;
  auto* process = dynamic_cast<TProcess*>(FModule);
  if (process == nullptr) return;
  std::unique_ptr<TQuantityIOList> list = process->CopyIOList(index == kLinkInput, TIOType::iotValuable);
  TFlowBase* chosen = nullptr;
  double largest = 0;
  for (int i = 0; i < list->Count(); ++i) {
    TInOutput* exchange = list->GetItem(i);
    if (exchange == nullptr) continue;
    const double amount = exchange->GetAmount();
    if (!(amount > largest)) continue;
    if (ref_quantity != nullptr && ReferenceQuantityOf(exchange->GetFlow()) != ref_quantity) continue;
    largest = amount;
    chosen = exchange->GetFlow();
  }
  list->ClearList(true);
  if (chosen != nullptr) FFlows[index] = chosen;
}

std::unique_ptr<TPMModuleLink> TPMModuleLink::Clone() const {
  auto copy = std::make_unique<TPMModuleLink>();
  copy->Assign(*this);
  return copy;
}

void TPMModuleLink::Assign(const TPMModuleLink& source) {
  if (&source == this) return;
  Clear();
  PlanUseCountDown(FModule);
  FModule = source.FModule;
  PlanUseCountUp(FModule);
  FFlows[0] = source.FFlows[0];
  FFlows[1] = source.FFlows[1];
  for (const auto& parameter : source.FParameters)
    FParameters.push_back(parameter->Clone(source.FModule, FModule, false));
  FLocalName = source.FLocalName;
  FCategories.Assign(source.FCategories);
}

bool TPMModuleLink::IsEqual(const TPMModuleLink* other) const {
  if (other == nullptr) return false;
  if (!IsSameRootObject(FModule, other->FModule)) return false;
  if (!IsSameRootObject(FFlows[kLinkInput], other->FFlows[kLinkInput])) return false;
  if (!IsSameRootObject(FFlows[kLinkOutput], other->FFlows[kLinkOutput])) return false;
  if (FLocalName != other->FLocalName) return false;
  if (GetParameterCount() != other->GetParameterCount()) return false;
  if (!(FCategories == other->FCategories)) return false;
  for (const auto& parameter : FParameters) {
    const auto match = std::find_if(other->FParameters.begin(), other->FParameters.end(), [&](const auto& p) {
      return SameText(p->GetName(), parameter->GetName());
    });
    if (match == other->FParameters.end() || CompareValues(parameter->GetValue(), (*match)->GetValue()) != 0)
      return false;
  }
  return true;
}

TObjectParameter* TPMModuleLink::GetParameter(std::string_view name) {
  for (const auto& parameter : FParameters) {
    if (!SameText(parameter->GetName(), name)) continue;
    NoteChanged();
    return parameter.get();
  }
  if (FModule == nullptr) return nullptr;
  const TObjectParameter* own = std::as_const(*FModule).FindParameter(name);
  if (own == nullptr || own->GetFormula() != nullptr) return nullptr;
  FParameters.push_back(own->Clone(FModule, FModule, false));
  NoteChanged();
  return FParameters.back().get();
}

bool TPMModuleLink::MarkParametersApplied() {
  bool changed = false;
  for (const auto& parameter : FParameters) {
    if (parameter->GetEvaluationState() == kParamStateUpToDate) continue;
    parameter->SetEvaluationState(kParamStateUpToDate);
    changed = true;
  }
  return changed;
}

bool TPMModuleLink::HasDeviatingParameters() const {
  if (FModule == nullptr) return false;
  for (const auto& parameter : FParameters) {
    const TObjectParameter* own = std::as_const(*FModule).FindParameter(parameter->GetName());
    if (own != nullptr && own->GetFormula() == nullptr && CompareValues(own->GetValue(), parameter->GetValue()) != 0)
      return true;
  }
  return false;
}

std::string TPMModuleLink::GetDisplayName() const {
  if (!FLocalName.empty()) return FLocalName;
  return FModule != nullptr ? FModule->GetDisplayName() : std::string();
}

std::string TPMModuleLink::WriteToText() const {
  std::string text = FModule != nullptr ? IntToText(FModule->GetId()) + "," + IntToText(FModule->GetSTypeId()) : "0,0";
  text += "," + IdText(FFlows[kLinkInput]) + "," + IdText(FFlows[kLinkOutput]);
  std::vector<std::string> entries;
  if (FModule != nullptr) {
    TEvaluationContextGuard context(FModule);
    for (const auto& parameter : FParameters) {
      const TObjectParameter* own = std::as_const(*FModule).FindParameter(parameter->GetName());
      if (own == nullptr || own->GetFormula() != nullptr) continue;
      if (CompareValues(own->GetValue(), parameter->GetValue()) == 0) continue;
      entries.push_back(parameter->ToStreamText());
    }
  }
  text += "," + IntToText(static_cast<int64_t>(entries.size()));
  for (const std::string& entry : entries) text += "," + entry;
  text += "," + QuoteField(FLocalName);
  for (int level = 1; level <= kGroupingLevels; ++level) text += "," + QuoteField(FCategories.GetGroup(level));
  return text;
}

void TPMModuleLink::ReadFromText(std::string_view text, size_t& pos) {
  const int32_t module_id = GetNextIntField(text, pos);
  const int32_t kind = GetSTypeID(GetNextIntField(text, pos));
  PlanUseCountDown(FModule);
  FModule = nullptr;
  if (kind > 0) FModule = LookUpCached<TParametrizedKuvoObject>(module_id, kind);
  PlanUseCountUp(FModule);
  FFlows[kLinkInput] = FlowById(GetNextIntField(text, pos));
  FFlows[kLinkOutput] = FlowById(GetNextIntField(text, pos));
  const int32_t count = GetNextIntField(text, pos);
  FParameters.clear();
  for (int32_t i = 0; i < count; ++i) {
    const std::string_view entry = TakeFields(text, pos, kParameterTextFields);
    if (FModule == nullptr) continue;
    TEvaluationContextGuard context(FModule);
    auto parameter = std::make_unique<TObjectParameter>();
    parameter->ReadFromStreamText(entry, false);
    if (!parameter->GetName().empty()) FParameters.push_back(std::move(parameter));
  }
  std::string scratch;
  AssignFieldText(FLocalName, GetNextFieldView(text, pos, scratch));
  ReadCategoryFields(text, pos, FCategories);
}

void TPMModuleLink::WriteToJSON(TJSONObjectSOAdapter& adapter) const {
  adapter.SetString("basicObject-ref", GuidOrEmpty(FModule));
  TJSONArraySOAdapter* flows = adapter.AddArray("moduleLinkInputsOutputs");
  for (int32_t index : {kLinkOutput, kLinkInput})
    flows->AddObject()->SetGuid("flow-ref", FFlows[index] != nullptr ? FFlows[index]->GetGuid() : NullGuid());
  TJSONArraySOAdapter* parameters = adapter.AddArray("parameters");
  for (const auto& parameter : FParameters) parameter->WriteJSON(*parameters->AddObject());
  static constexpr const char* kCategoryKeys[] = {"categoryNation", "categoryType", "categoryEnterprise",
                                                  "categoryUserDefined"};
  for (int level = 1; level <= kGroupingLevels; ++level)
    adapter.SetString(kCategoryKeys[level - 1], FCategories.GetGroup(level));
  adapter.SetString("localName", FLocalName);
}

void TPMModuleLink::ResolveReferences(IChangeTrackedObj* requester, const TReferenceResolver& resolver) {
  FModule = ResolveReference<TParametrizedKuvoObject>(requester, resolver, FModule);
  for (TFlowBase*& flow : FFlows) flow = ResolveReference<TFlowBase>(requester, resolver, flow);
}

void TPMModuleLink::CollectRequiredReferences(TRequiredReferenceList& list) const {
  if (FModule != nullptr)
    list.Add(FModule->GetGuid(), kRequiredStateFolder, static_cast<TObjectType>(FModule->GetSTypeId()));
  for (int32_t index : {kLinkOutput, kLinkInput})
    if (FFlows[index] != nullptr) list.Add(FFlows[index]->GetGuid(), kRequiredStateFolder, TObjectType::Flow);
  for (const auto& parameter : FParameters) parameter->CollectReferences(list);
}

bool TPMModuleLink::UsesObject(const TKuvoObject* object) const {
  if (object == nullptr) return false;
  if (object == FModule || object == FFlows[0] || object == FFlows[1]) return true;
  for (auto it = FParameters.rbegin(); it != FParameters.rend(); ++it) {
    TRequiredReferenceList references;
    (*it)->CollectReferences(references);
    for (const TRequiredReference& reference : references.Items())
      if (SameGuid(reference.Guid, object->GetGuid())) return true;
  }
  return false;
}

void TPMModuleLink::ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object) {
  if (old_object == nullptr) return;
  if (FModule == old_object) FModule = dynamic_cast<TParametrizedKuvoObject*>(new_object);
  for (TFlowBase*& flow : FFlows)
    if (flow == old_object) flow = dynamic_cast<TFlowBase*>(new_object);
}

void TPMModuleLink::AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                        bool skip_process_links) const {
  AddDependency(FModule, list, sorted_count, with_references, skip_process_links);
  AddDependency(FFlows[kLinkInput], list, sorted_count, with_references, skip_process_links);
  AddDependency(FFlows[kLinkOutput], list, sorted_count, with_references, skip_process_links);
}

// ---------------------------------------------------------------- TPMModuleChain

TPMModuleChain::~TPMModuleChain() {
  // A plan this chain alone used goes with it: no later batch asks for it.
  FClosing = true;
  Clear();
  std::lock_guard<std::mutex> lock(ChainListsMutex());
  for (int kind = 0; kind < kListKinds; ++kind)
    if (FListSlots[kind] >= 0) LeaveList(kind);
}

std::vector<TPMModuleChain*>& TPMModuleChain::ChainList(int kind) {
  // Never destroyed: chains of models that live until the program ends
  // leave them from their destructors.
  static auto* lists = new std::vector<TPMModuleChain*>[kListKinds];
  return lists[kind];
}

std::mutex& TPMModuleChain::ChainListsMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

void TPMModuleChain::EnterList(int kind) {
  if (FListSlots[kind] >= 0) return;
  std::vector<TPMModuleChain*>& list = ChainList(kind);
  FListSlots[kind] = static_cast<int32_t>(list.size());
  list.push_back(this);
}

void TPMModuleChain::LeaveList(int kind) {
  std::vector<TPMModuleChain*>& list = ChainList(kind);
  const auto slot = static_cast<size_t>(FListSlots[kind]);
  assert(slot < list.size() && list[slot] == this && "a listed chain knows its slot");
  list[slot] = list.back();
  list[slot]->FListSlots[kind] = static_cast<int32_t>(slot);
  list.pop_back();
  FListSlots[kind] = -1;
}

void TPMModuleChain::NoteChanged() {
  std::lock_guard<std::mutex> lock(ChainListsMutex());
  EnterList(kNotedList);
}

bool TPMModuleChain::IsChangeNoted() const {
  std::lock_guard<std::mutex> lock(ChainListsMutex());
  return FListSlots[kNotedList] >= 0;
}

void TPMModuleChain::NoteBroughtUpToDate() {
  std::lock_guard<std::mutex> lock(ChainListsMutex());
  EnterList(kOutdateList);
  EnterList(kAttachList);
}

bool TPMModuleChain::IsOwed(TOwed what) const {
  std::lock_guard<std::mutex> lock(ChainListsMutex());
  return FListSlots[what == TOwed::Outdate ? kOutdateList : kAttachList] >= 0;
}

void TPMModuleChain::SetOwner(TPMPart* part, TPMMatLub* item) {
  FOwnerPart = item != nullptr ? nullptr : part;
  FOwnerItem = item;
}

TPMPart* TPMModuleChain::GetOwnerPart() const { return FOwnerItem != nullptr ? FOwnerItem->GetPart() : FOwnerPart; }

TProductModel* TPMModuleChain::GetProductModel() const {
  const TPMPart* part = GetOwnerPart();
  return part != nullptr ? part->GetProductModel() : nullptr;
}

void TPMModuleChain::Clear() {
  SetModule(nullptr);
  FLinks.clear();
  // Its owner's renewal must resolve it again.
  if (!FClosing) NoteChanged();
}

TPMModuleLink* TPMModuleChain::GetLink(int32_t index) const {
  if (index < 0 || index >= GetLinkCount()) return nullptr;
  return FLinks[static_cast<size_t>(index)].get();
}

TPMModuleLink* TPMModuleChain::AddLink(std::unique_ptr<TPMModuleLink> link) {
  TPMModuleLink* raw = link.get();
  if (raw != nullptr) raw->FChain = this;
  FLinks.push_back(std::move(link));
  SetModule(nullptr);
  NoteChanged();
  return raw;
}

void TPMModuleChain::InsertLink(int32_t index, std::unique_ptr<TPMModuleLink> link) {
  index = std::max(index, 0);
  if (link != nullptr) link->FChain = this;
  if (index < GetLinkCount())
    FLinks.insert(FLinks.begin() + index, std::move(link));
  else
    FLinks.push_back(std::move(link));
  SetModule(nullptr);
  NoteChanged();
}

void TPMModuleChain::DeleteLink(int32_t index) {
  if (index < 0 || index >= GetLinkCount()) return;
  FLinks.erase(FLinks.begin() + index);
  SetModule(nullptr);
  NoteChanged();
}

void TPMModuleChain::DeleteLinksUpTo(int32_t index) {
  for (int32_t i = index; i >= 0; --i) DeleteLink(i);
  SetModule(nullptr);
}

namespace {

// The chains by the plan each has resolved to (processes are left out).
// Never destroyed: chains of models that live until the program ends leave
// it from their destructors.
std::unordered_map<const TKuvoObject*, std::unordered_set<const TPMModuleChain*>>& ChainsByPlan() {
  static auto* chains = new std::unordered_map<const TKuvoObject*, std::unordered_set<const TPMModuleChain*>>();
  return *chains;
}

}  // namespace

std::vector<const TPMModuleChain*> TPMModuleChain::ChainsResolvedTo(const TKuvoObject* plan) {
  const auto found = ChainsByPlan().find(plan);
  if (found == ChainsByPlan().end()) return {};
  return {found->second.begin(), found->second.end()};
}

void TPMModuleChain::SetModule(TParametrizedKuvoObject* module) {
  if (module == FModule) return;
  TParametrizedKuvoObject* old = FModule;
  if (IsPlanModule(old)) {
    const auto found = ChainsByPlan().find(old);
    if (found != ChainsByPlan().end() && found->second.erase(this) > 0 && found->second.empty())
      ChainsByPlan().erase(found);
  }
  if (IsPlanModule(module)) ChainsByPlan()[module].insert(this);
  PlanUseCountDown(old);
  if (IsPlanModule(old) && PlanUseCount(old) <= 0) {
    TTempObjCache& temp = GetTempObjCache();
    if (temp.Contains(old)) {
      temp.Remove(old);
      IModuleChainServices* services = ModuleChainServicesSlot().Get();
      if (services == nullptr || FClosing || !services->TakeBackPlan(*this, old)) {
        // The plans its instances stand for lose it as a user.
        if (auto* plan = dynamic_cast<ICachePlan*>(old)) plan->ReleaseSubPlans();
        delete old;
      }
    }
  }
  FModule = module;
  PlanUseCountUp(FModule);
  FAmount = kChainAmountUnset;
  if (FModule == nullptr) FOutputFlow = nullptr;
  FLinkCategories = nullptr;
}

TParametrizedKuvoObject* TPMModuleChain::GetModule(TPMPart* part, const TPMMatLub* item) {
  if (FModule != nullptr) return FModule;
  if (item != nullptr) part = item->GetPart();
  if (part == nullptr) return nullptr;
  TProductModel* model = part->GetProductModel();
  const std::string site = part->GetSite();
  const std::string nation = part->GetNation();
  const TPMModuleLink* mapping_link = nullptr;
  if (item != nullptr && FLinks.empty() && model != nullptr && item->GetFlow() != nullptr)
    mapping_link = model->FindLubricantModuleLink(item->GetFlow(), site, nation);
  auto without_supply = [&](const TPMModuleLink& link) {
    return model == nullptr ||
           !model->HasLubricantSupply(link.GetModule(), link.GetFlow(kLinkInput), site, nation);
  };
  const TPMModuleLink* single = nullptr;
  if (FLinks.size() == 1 && without_supply(*FLinks.front()))
    single = mapping_link != nullptr ? mapping_link : FLinks.front().get();
  else if (mapping_link != nullptr && without_supply(*mapping_link))
    single = mapping_link;
  IModuleChainServices* services = ModuleChainServicesSlot().Get();
  if (single != nullptr) {
    TParametrizedKuvoObject* module = single->GetModule();
    if (services != nullptr && module != nullptr && single->HasDeviatingParameters())
      if (TParametrizedKuvoObject* copy = services->GetParametrizedCopy(module, *single)) module = copy;
    SetModule(module);
    FOutputFlow = single->GetFlow(kLinkOutput);
    FLinkCategories = &single->GetCategories();
    return FModule;
  }
  if ((!FLinks.empty() || mapping_link != nullptr) && services != nullptr)
    SetModule(services->BuildChainPlan(*this, part, item, mapping_link));
  return FModule;
}

TBasicProcessInstance* TPMModuleChain::FindInstanceOfModule(const TKuvoObject* object, int32_t index_hint,
                                                            TFlowBase* flow) const {
  const auto* plan = RememberedCast<const TPlan2>(FModule);
  if (plan == nullptr || object == nullptr) return nullptr;
  const auto stands_for = [&](const TBasicProcessInstance* instance) {
    return instance != nullptr && IsSameObject(instance->GetReferencedObject(), object);
  };
  if (index_hint >= 0 && index_hint < plan->GetProcessInstanceCount())
    if (TBasicProcessInstance* hinted = plan->GetProcessInstance(index_hint); stands_for(hinted)) return hinted;
  for (int i = 0; i < plan->GetProcessInstanceCount(); ++i) {
    TBasicProcessInstance* instance = plan->GetProcessInstance(i);
    if (stands_for(instance) && (flow == nullptr || instance->IsFlowConnected(flow, false))) return instance;
  }
  return nullptr;
}

void TPMModuleChain::ApplyParameterChanges() {
  bool changed = false;
  if (FLinks.size() == 1 && IsSameObject(FModule, FLinks.front()->GetModule())) {
    TPMModuleLink& link = *FLinks.front();
    if (link.MarkParametersApplied()) {
      changed = true;
      TParametrizedKuvoObject* module = link.GetModule();
      if (IModuleChainServices* services = ModuleChainServicesSlot().Get())
        if (TParametrizedKuvoObject* copy = services->GetParametrizedCopy(module, link)) module = copy;
      const TKuvoGrouping* categories = FLinkCategories;
      SetModule(module);
      FLinkCategories = categories;
    }
  } else {
    for (size_t i = 0; i < FLinks.size(); ++i) {
      TPMModuleLink& link = *FLinks[i];
      if (!link.MarkParametersApplied()) continue;
      changed = true;
      if (!IsPlanModule(FModule) || link.GetModule() == nullptr) continue;
      TBasicProcessInstance* instance = FindInstanceOfModule(link.GetModule(), static_cast<int32_t>(i), nullptr);
      if (instance == nullptr) continue;
      // The box takes what differs from its own value, not from the
      // module's: a link set back to the module's value must reach a box
      // that still holds an earlier one.
      for (int32_t p = 0; p < link.GetParameterCount(); ++p) {
        const TObjectParameter* parameter = link.GetParameterAt(p);
        const TObjectParameter* own = std::as_const(*link.GetModule()).FindParameter(parameter->GetName());
        if (own == nullptr || own->GetFormula() != nullptr) continue;
        const TObjectParameter* current = instance->FindParameterByName(parameter->GetName());
        if (current == nullptr || CompareValues(current->GetValue(), parameter->GetValue()) != 0)
          instance->SetInstanceParameterValue(parameter->GetName(), parameter->GetValue());
      }
      instance->UpdateParameterStates();
    }
  }
  // A plan the chain built and shares takes values only through its links:
  // without a changed link nothing reached it, and updating it anyway would
  // make one change cost a pass over every chain's plan.
  const auto* built = RememberedCast<const TBasicPlan>(FModule);
  const bool untouched_built_plan =
      !changed && built != nullptr && built->GetId() > kHighestStoredId && !built->PrivateCopy;
  if (FModule != nullptr && !untouched_built_plan) FModule->UpdateParameterStates();
}

void TPMModuleChain::PrepareModuleCopy() {
  auto* plan = dynamic_cast<TBasicPlan*>(FModule);
  if (plan == nullptr) return;
  if (plan->UseCount <= 1) {
    plan->PrivateCopy = true;
    return;
  }
  std::unique_ptr<TKuvoObject> clone = plan->Clone();
  auto* copy = dynamic_cast<TBasicPlan*>(clone.get());
  if (copy == nullptr) return;
  TTempObjCache& temp = GetTempObjCache();
  copy->SetId(temp.NextTempId());
  copy->PrivateCopy = true;
  copy->UseCount = 0;
  temp.Add(copy);  // refused kinds stay ours and go with `clone`
  static_cast<void>(clone.release());
  const TKuvoGrouping* categories = FLinkCategories;
  SetModule(copy);
  FLinkCategories = categories;
}

void TPMModuleChain::RestoreLinkPlans() {
  for (const auto& link : FLinks)
    if (IsPlanModule(link->GetModule())) GetTempObjCache().RestoreCachedSubPlans(link->GetModule());
}

void TPMModuleChain::MarkPlanOutdated() const {
  if (auto* plan = dynamic_cast<TPlan2*>(FModule)) plan->MarkInstancesOutdated();
}

std::unique_ptr<TPMModuleChain> TPMModuleChain::Clone() const {
  auto copy = std::make_unique<TPMModuleChain>();
  copy->Assign(*this);
  return copy;
}

void TPMModuleChain::Assign(const TPMModuleChain& source) {
  if (&source == this) return;
  Clear();
  for (const auto& link : source.FLinks) AddLink(link->Clone());
}

bool TPMModuleChain::IsEqual(const TPMModuleChain* other) const {
  if (other == nullptr || other->GetLinkCount() != GetLinkCount()) return false;
  for (int32_t i = 0; i < GetLinkCount(); ++i)
    if (!GetLink(i)->IsEqual(other->GetLink(i))) return false;
  return true;
}

std::string TPMModuleChain::WriteToText() const {
  std::string text = IntToText(GetLinkCount()) + ",";
  for (const auto& link : FLinks) text += link->WriteToText() + ",";
  return text;
}

void TPMModuleChain::ReadFromText(std::string_view text) {
  Clear();
  size_t pos = 0;
  const int32_t count = GetNextIntField(text, pos);
  for (int32_t i = 0; i < count; ++i) {
    auto link = std::make_unique<TPMModuleLink>();
    link->ReadFromText(text, pos);
    if (link->GetModule() == nullptr) {
      AppendToMessageLog("Module chain: link " + IntToText(i + 1) + " of " + IntToText(count) +
                         " is dropped: its module is unknown");
      continue;
    }
    if (TPMModuleLink* previous = GetLastLink()) {
      TFlowBase* previous_output = previous->GetFlow(kLinkOutput);
      TFlowBase* input = link->GetFlow(kLinkInput);
      if (previous_output != nullptr && input == nullptr) {
        link->ChooseDefaultFlow(kLinkInput, ReferenceQuantityOf(previous_output));
      } else if (previous_output == nullptr && input != nullptr) {
        previous->ChooseDefaultFlow(kLinkOutput, ReferenceQuantityOf(input));
      } else if (previous_output == nullptr && input == nullptr) {
        previous->ChooseDefaultFlow(kLinkOutput, nullptr);
        if (TFlowBase* chosen = previous->GetFlow(kLinkOutput))
          link->ChooseDefaultFlow(kLinkOutput, ReferenceQuantityOf(chosen));
        else
          link->ChooseDefaultFlow(kLinkOutput, nullptr);
      }
    }
    link->FChain = this;  // it reports its changes to this chain
    FLinks.push_back(std::move(link));
  }
}

void TPMModuleChain::WriteLinksToJSON(TJSONArraySOAdapter& array) const {
  for (const auto& link : FLinks) link->WriteToJSON(*array.AddObject());
}

void TPMModuleChain::ResolveReferences(IChangeTrackedObj* requester, const TReferenceResolver& resolver) {
  for (const auto& link : FLinks) link->ResolveReferences(requester, resolver);
}

void TPMModuleChain::CollectRequiredReferences(TRequiredReferenceList& list) const {
  for (const auto& link : FLinks) link->CollectRequiredReferences(list);
}

bool TPMModuleChain::UsesObject(const TKuvoObject* object) const {
  for (auto it = FLinks.rbegin(); it != FLinks.rend(); ++it)
    if ((*it)->UsesObject(object)) return true;
  return false;
}

void TPMModuleChain::ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object) {
  for (const auto& link : FLinks) link->ReplaceReference(old_object, new_object);
}

void TPMModuleChain::AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count,
                                         bool with_references, bool skip_process_links) const {
  for (const auto& link : FLinks) link->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
}

}  // namespace kuvo
