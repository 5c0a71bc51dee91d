// Parts derived from plans: a root part that stands for a process instance
// of a plan is expanded, upstream through the plan's network, into child
// parts (instances of part-making processes), materials and lubricants
// (what ordinary processes supply), each with a module chain naming the
// processes (or a cut-out sub-plan) that produce it. A refresh reuses what
// it finds again and frees what it no longer finds.

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "model/core/model_utils.h"
#include "model/cache/object_iterator.h"
#include "model/cache/temp_obj_cache.h"
#include "model/core/change_report.h"
#include "model/core/object_cache_interface.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"
#include "model/params/object_parameter.h"
#include "model/params/param_list.h"
#include "model/plans/flow_instance.h"
#include "model/plans/plan.h"
#include "model/processes/exchange.h"
#include "model/processes/exchange_list.h"
#include "model/processes/process.h"
#include "model/product/product_model.h"

namespace kuvo {

namespace {

// The resource text that names a plan cut out for a product model.
constexpr int32_t kProductModelTextKey = 611;

int32_t DynamicType(const TBasicProcessInstance* instance) {
  const TProcess* process = instance != nullptr ? instance->GetProcess() : nullptr;
  return process != nullptr ? process->GetDynamicFlowType() : 0;
}

bool IsPartMaking(int32_t type) { return type == 1 || type == 2 || type == 3; }

// Flow instances of the instance's plan that consume from it (as_sink
// false: it is a source) or feed it (as_sink true).
std::vector<TFlowInstance*> FlowInstancesAt(TBasicProcessInstance* instance, bool as_sink) {
  std::vector<TFlowInstance*> found;
  TPlan2* plan = instance->GetOwningPlan();
  if (plan == nullptr) return found;
  for (TFlowInstance* flow_instance : plan->GetConnectedFlowInstances(instance))
    if (flow_instance->IsConnected(instance, as_sink)) found.push_back(flow_instance);
  return found;
}

// The plan as the object cache holds it (the cache's plan of that id).
TBasicPlan* CachedPlan(TPlan2* plan) {
  if (plan == nullptr) return nullptr;
  TBasicPlan* cached = TProductModel::FindPlanById(plan->GetId());
  return cached != nullptr ? cached : plan;
}

bool UsesPieceQuantity(TFlowBase* flow) {
  auto* counted = dynamic_cast<TFlow*>(flow);
  return counted != nullptr && PieceQuantity() != nullptr && counted->GetReferenceQuantity() == PieceQuantity();
}

// The instance's scaled output amount of `flow` in pieces.
double PiecesAt(TBasicProcessInstance& instance, TFlowBase* flow) {
  auto* counted = dynamic_cast<TFlow*>(flow);
  if (counted == nullptr) return 0.0;
  bool mixed = false;
  return instance.GetScaledAmount(flow, false) *
         counted->GetConversionFactor(PieceQuantity(), nullptr, mixed, &instance, 0, nullptr);
}

// Whether an ancestor already stands for the instance's plan and process:
// the walk would lead back into itself. Flows only keep apart ancestors
// that stand for other flows of the same process.
bool LeadsBack(const TPMPart* parent, const TBasicProcessInstance& instance, const TFlowBase* flow) {
  for (const TPMPart* ancestor = parent; ancestor != nullptr; ancestor = ancestor->GetParentPart()) {
    if (!SameObjectRef(ancestor->GetRelatedPlan(), instance.GetOwningPlan()) ||
        !SameObjectRef(ancestor->GetRelatedProcess(), instance.GetProcess()))
      continue;
    const TFlowBase* own = ancestor->GetRelatedFlow();
    if (own == nullptr || flow == nullptr || IsSameObject(own, flow)) return true;
  }
  return false;
}

std::vector<TPMPart*> ChildParts(TKuvoTreeObject* parent) {
  std::vector<TPMPart*> parts;
  for (int32_t i = 0; i < parent->GetChildCount(); ++i)
    if (auto* part = dynamic_cast<TPMPart*>(parent->GetChild(i))) parts.push_back(part);
  return parts;
}

}  // namespace

// ---------------------------------------------------------------- tests of flows and plans

bool TProductModel::HasZSBConversion(TFlowBase* flow) {
  auto* counted = dynamic_cast<TFlow*>(flow);
  IObjectCache* cache = GetObjectCache();
  if (counted == nullptr || cache == nullptr) return false;
  auto* standard = dynamic_cast<TQuantity*>(cache->GetObjectByGuid(kDefaultReferenceQuantityGuid, 500000));
  if (standard == nullptr) return false;
  for (int32_t i = 0; i < counted->GetConversionCount(); ++i) {
    const TFlowQuantityConversion* conversion = counted->GetConversion(i);
    const TQuantity* quantity = conversion->GetQuantity();
    if (!conversion->GetDynamic() && quantity != nullptr && quantity->GetContinuous() &&
        quantity->GetReferenceUnit() == standard->GetReferenceUnit())
      return true;
  }
  return false;
}

bool TProductModel::PlanSuppliesFlowDirectly(TPlan2* plan, TFlowBase* flow) {
  std::unordered_set<const TPlan2*> visited;
  std::function<bool(TPlan2*, TFlowBase*)> supplies = [&](TPlan2* current, TFlowBase* wanted) {
    if (current == nullptr || wanted == nullptr || !visited.insert(current).second) return false;
    for (int i = 0; i < current->GetProcessInstanceCount(); ++i) {
      TBasicProcessInstance* instance = current->GetProcessInstance(i);
      if (!instance->HasFlow(wanted, false, TIOType::iotPlain)) continue;
      bool passed_on = false;
      for (TFlowInstance* flow_instance : FlowInstancesAt(instance, false))
        passed_on = passed_on || flow_instance->GetFlow() == wanted;
      if (passed_on) continue;
      if (instance->GetProcess() != nullptr && !IsPartMaking(DynamicType(instance))) return true;
      if (TPlan2* sub_plan = instance->GetSubPlan())
        if (supplies(sub_plan, instance->MapFlow(wanted, false, nullptr))) return true;
    }
    return false;
  };
  return supplies(plan, flow);
}

double TProductModel::GetSuppliedAmount(TPMPart* parent, TBasicProcessInstance* instance, TFlowBase* flow,
                                        double factor) {
  TFlowInstance* carrier = nullptr;
  for (TFlowInstance* flow_instance : FlowInstancesAt(instance, false))
    if (flow_instance->GetFlow() == flow) carrier = flow_instance;
  TBasicProcessInstance* matching = nullptr;
  int32_t consumers = 0;
  if (carrier != nullptr)
    for (int p = carrier->GetPointCount() - 1; p >= 0; --p) {
      const TFIPoint* point = carrier->GetPoint(p);
      if (point->PointType != TFIPointType::FISink || point->ProcessInstance == nullptr) continue;
      ++consumers;
      if (matching == nullptr && parent != nullptr && parent->GetRelatedProcess() != nullptr &&
          point->ProcessInstance->GetReferencedObject() == parent->GetRelatedProcess())
        matching = point->ProcessInstance;
    }
  if (matching != nullptr && consumers > 1) return factor * matching->GetScaledAmount(flow, true);
  return factor * instance->GetScaledAmount(flow, false);
}

// ---------------------------------------------------------------- the derivation

TPMPart* TProductModel::BuildFromInstance(TBasicProcessInstance* instance, TFlowBase* flow, TFlowBase* context_flow,
                                          TKuvoTreeObject* parent, double factor) {
  if (instance == nullptr || instance->GetReferencedObject() == nullptr) return nullptr;
  if (parent == nullptr) parent = FPartTree.get();
  auto* parent_part = dynamic_cast<TPMPart*>(parent);
  auto add_to_parent = [&] {
    AddMaterialFromInstance(instance, flow, context_flow, parent_part,
                            GetSuppliedAmount(parent_part, instance, flow, factor), false);
  };
  if (parent_part != nullptr && parent_part->GetRelatedProcess() != nullptr &&
      parent_part->GetRelatedProcess()->GetDynamicFlowType() == 1) {
    add_to_parent();
    return nullptr;
  }
  if (TProcess* process = instance->GetProcess()) {
    const int32_t type = process->GetDynamicFlowType();
    if (!IsPartMaking(type)) {
      if (parent_part != nullptr) add_to_parent();
      return nullptr;
    }
    if (LeadsBack(parent_part, *instance, flow)) return nullptr;
    if (type == 3) return BuildFromTreatment(instance, parent, factor);
    TPMPart* part = FindHiddenChild(parent, flow, context_flow, instance);
    if (part != nullptr) {
      part->SetHiddenFlag(false);
      if (TPMModuleChain* chain = part->GetModuleChain(); chain != nullptr && chain->GetLinkCount() > 0) chain->Clear();
    } else {
      part = NewDerivedPart(parent);
    }
    part->SetRelatedPlan(CachedPlan(instance->GetOwningPlan()));
    part->SetRelatedProcess(process);
    part->SetRelatedFlow(flow);
    if (!part->GetCaption().empty() && flow != nullptr) part->SetName(flow->GetDisplayName());
    part->SetContextFlow(context_flow);
    part->GetCategories().Assign(instance->GetCategories());
    double number = 0.0;
    if (UsesPieceQuantity(context_flow))
      number = factor * PiecesAt(*instance, context_flow);
    else if (factor != 0.0 && instance->GetScale() != 0.0 && context_flow != nullptr &&
             instance->RawAmount(context_flow, false) != 0.0)
      number = 1.0;
    if (parent_part != nullptr && parent_part->GetCumulatedNumber() != 0.0) number /= parent_part->GetCumulatedNumber();
    StoreDerivedNumber(*part, number);
    if (type == 1 && process->GetUtilQuoteCount() > 0)
      AddMaterialFromInstance(instance, flow, context_flow, part,
                              GetSuppliedAmount(parent_part, instance, flow, factor), false);
    else if (type == 1 && FlowInstancesAt(instance, true).size() <= 1 && HasZSBConversion(flow))
      AddMaterialFromInstance(instance, flow, flow, part, GetSuppliedAmount(part, instance, flow, factor), false);
    else
      ExpandProcess(instance, part, factor);
    return part;
  }
  TPlan2* sub_plan = instance->GetSubPlan();
  if (sub_plan == nullptr) return nullptr;
  TFlowBase* inner = flow != nullptr ? instance->MapFlow(flow, false, nullptr) : nullptr;
  if (inner == nullptr) inner = flow;
  if (parent_part != nullptr && PlanSuppliesFlowDirectly(sub_plan, inner)) {
    add_to_parent();
    return nullptr;
  }
  if (context_flow == nullptr && inner != flow) context_flow = flow;
  std::vector<TBasicProcessInstance*> candidates;
  for (int i = 0; i < sub_plan->GetProcessInstanceCount(); ++i) {
    TBasicProcessInstance* candidate = sub_plan->GetProcessInstance(i);
    if (inner == nullptr || !candidate->HasFlow(inner, false, TIOType::iotPlain)) continue;
    bool passed_on = false;
    for (TFlowInstance* flow_instance : FlowInstancesAt(candidate, false))
      passed_on = passed_on || flow_instance->GetFlow() == inner;
    if (!passed_on) candidates.push_back(candidate);
  }
  for (TBasicProcessInstance* candidate : candidates) {
    const bool connected = !FlowInstancesAt(candidate, false).empty();
    TProcess* process = candidate->GetProcess();
    const bool qualifies =
        connected || (process != nullptr && process->GetDynamicFlowType() == 1 &&
                      (HasZSBConversion(flow) || process->GetIOs().GetOutputs().Count() >= 2));
    if (!qualifies) continue;
    TPMPart* part = FindHiddenChild(parent, inner, context_flow, nullptr);
    if (part != nullptr)
      part->SetHiddenFlag(false);
    else
      part = NewDerivedPart(parent);
    part->SetRelatedPlan(CachedPlan(instance->GetOwningPlan()));
    part->SetRelatedProcess(nullptr);
    part->SetRelatedFlow(inner);
    part->SetContextFlow(context_flow);
    part->GetCategories().Assign(instance->GetCategories());
    double number = 0.0;
    if (instance->GetScale() != 0.0) {
      if (UsesPieceQuantity(context_flow))
        number = factor * PiecesAt(*instance, context_flow);
      else if (flow != nullptr && instance->RawAmount(flow, false) != 0.0)
        number = 1.0;
    }
    StoreDerivedNumber(*part, number);
    TFlowBase* item_flow = instance->ForwardMapFlow(inner);
    TFlowBase* chain_flow = instance->ForwardMapFlow(item_flow);
    AddMaterialFromInstance(instance, chain_flow, item_flow, part, GetSuppliedAmount(part, instance, item_flow, factor),
                            false);
    return part;
  }
  const double inner_factor = factor * instance->GetScale();
  TPMPart* result = nullptr;
  for (TBasicProcessInstance* candidate : candidates)
    if (TPMPart* built = BuildFromInstance(candidate, inner, context_flow, parent, inner_factor)) result = built;
  return result;
}

TPMPart* TProductModel::FindHiddenChild(TKuvoTreeObject* parent, TFlowBase* flow, TFlowBase* context_flow,
                                        const TBasicProcessInstance* instance) const {
  TPMPart* found = nullptr;
  for (TPMPart* child : ChildParts(parent)) {
    if (!child->IsHidden()) continue;
    const bool fits = (!child->HasRelatedFlow() && flow == nullptr) ||
                      (flow != nullptr && IsSameObject(child->GetRelatedFlow(), flow)) ||
                      (context_flow != nullptr && child->GetContextFlow() == context_flow);
    if (!fits) continue;
    if (found == nullptr)
      found = child;
    else if (instance != nullptr && SameObjectRef(child->GetRelatedProcess(), instance->GetProcess()) &&
             SameObjectRef(child->GetRelatedPlan(), instance->GetOwningPlan()))
      found = child;
  }
  return found;
}

TPMPart* TProductModel::NewDerivedPart(TKuvoTreeObject* parent) {
  auto* part = new TPMPart(NextPartId(), parent, nullptr);
  if (part->GetLevel() < 2) part->SetExpanded(true);
  SetDisassemblyState(1);
  return part;
}

void TProductModel::StoreDerivedNumber(TPMPart& part, double number) {
  if (CompareValues(number, part.GetNumber()) == 0) return;
  part.SetNumber(number);
  SetDisassemblyState(1);
}

void TProductModel::ExpandProcess(TBasicProcessInstance* instance, TPMPart* part, double factor) {
  TProcess* process = instance != nullptr ? instance->GetProcess() : nullptr;
  if (process == nullptr) return;
  if (process->GetDynamicFlowType() == 3) {
    BuildFromTreatment(instance, part, factor);
    return;
  }
  if (factor == 0.0) factor = 1.0;
  TKuvoTreeObject* parent = part != nullptr ? static_cast<TKuvoTreeObject*>(part) : FPartTree.get();
  for (TFlowInstance* flow_instance : FlowInstancesAt(instance, true))
    for (int p = 0; p < flow_instance->GetPointCount(); ++p) {
      const TFIPoint* point = flow_instance->GetPoint(p);
      if (point->PointType == TFIPointType::FISource && point->ProcessInstance != nullptr)
        BuildFromInstance(point->ProcessInstance, flow_instance->GetFlow(), flow_instance->GetFlow(), parent, factor);
    }
  if (part == nullptr) return;
  auto connected_in = [&](TFlowBase* flow) {
    for (TFlowInstance* flow_instance : FlowInstancesAt(instance, true))
      if (flow_instance->GetFlow() == flow) return true;
    return false;
  };
  const TIOList& inputs = process->GetIOs().GetInputs();
  for (int i = 0; i < inputs.Count(); ++i) {
    TInOutput* exchange = inputs.GetItem(i);
    TFlowBase* flow = instance->ForwardMapFlow(exchange->GetFlow());
    if (static_cast<int>(exchange->GetIOType()) < 1 || connected_in(flow)) continue;
    AddMaterialFromInstance(nullptr, flow, flow, part, factor * instance->ExchangeAmount(*exchange), false);
  }
  TFlowBase* own = part->GetRelatedFlow();
  const double delivered = own != nullptr ? instance->RawAmount(own, false) : 0.0;
  TPMMaterial* same = nullptr;
  for (int32_t i = 0; i < part->GetMaterialCount() && same == nullptr; ++i) {
    TPMMaterial* material = part->GetMaterial(i);
    if (material->IsMarked() && IsSameObject(material->GetFlow(), own)) same = material;
  }
  if (part->GetChildCount() == 0 && (part->GetMaterialCount() == 0 || same != nullptr)) {
    if (same != nullptr) {
      same->SetMarked(false);
      same->SetAmount(delivered);
      same->GetModuleChain().Clear();
    } else {
      same = part->NewMaterial(own, delivered);
    }
    LinkModuleChain(instance, own, same->GetModuleChain(), -1);
    SetDisassemblyState(1);
    return;
  }
  auto* own_flow = dynamic_cast<TFlow*>(own);
  TUnit* unit = nullptr;
  bool mismatch = false;
  TQuantity* reference = own_flow != nullptr ? own_flow->GetReferenceQuantity() : nullptr;
  const double total =
      reference != nullptr ? part->GetObjectAmount(0, reference, unit, mismatch, false, nullptr, true, false) : 0.0;
  if (total >= delivered) return;
  for (int i = 0; i < inputs.Count(); ++i) {
    TInOutput* exchange = inputs.GetItem(i);
    TFlowBase* flow = instance->ForwardMapFlow(exchange->GetFlow());
    const int io_type = static_cast<int>(exchange->GetIOType());
    if (io_type == 1 || (io_type == 2 && connected_in(flow))) continue;
    AddMaterialFromInstance(nullptr, flow, flow, part, factor * instance->ExchangeAmount(*exchange), true);
  }
}

TPMPart* TProductModel::BuildFromTreatment(TBasicProcessInstance* instance, TKuvoTreeObject* parent, double factor) {
  TProcess* process = instance != nullptr ? instance->GetProcess() : nullptr;
  if (process == nullptr) return nullptr;
  if (process->GetDynamicFlowType() != 3) {
    ExpandProcess(instance, dynamic_cast<TPMPart*>(parent), factor);
    return nullptr;
  }
  if (parent == nullptr) parent = FPartTree.get();
  const TIOList& outputs = process->GetIOs().GetOutputs();
  TFlowBase* main_flow = nullptr;
  for (int i = 0; i < outputs.Count() && main_flow == nullptr; ++i)
    if (static_cast<int>(outputs.GetItem(i)->GetIOType()) >= 1) main_flow = outputs.GetItem(i)->GetFlow();
  if (main_flow == nullptr) return nullptr;
  TFlowInstance* carrier = nullptr;
  for (TFlowInstance* flow_instance : FlowInstancesAt(instance, true))
    if (carrier == nullptr && IsSameObject(flow_instance->GetFlow(), main_flow)) carrier = flow_instance;
  if (carrier == nullptr) return nullptr;
  TPMPart* part = nullptr;
  for (int p = 0; p < carrier->GetPointCount(); ++p) {
    const TFIPoint* point = carrier->GetPoint(p);
    if (point->PointType == TFIPointType::FISource && point->ProcessInstance != nullptr)
      part = BuildFromInstance(point->ProcessInstance, carrier->GetFlow(), carrier->GetFlow(), parent, factor);
  }
  if (part == nullptr) return nullptr;
  TParametrizedKuvoObject* module = process;
  if (FlowInstancesAt(instance, true).size() >= 2) {
    TFlowBase* flow2 = main_flow;
    if (TPlan2* extracted = ExtractSubPlan(instance, main_flow, flow2)) module = extracted;
  }
  // The treating process (or its cut-out plan) is the part's module.
  TPMModuleChain& chain = part->EnsureModuleChain();
  if (chain.GetLinkCount() == 0) chain.AddLink(std::make_unique<TPMModuleLink>());
  TPMModuleLink* first = chain.GetLink(0);
  first->SetModule(module);
  first->SetFlowDirect(kLinkInput, instance->MapFlow(main_flow, true, nullptr));
  first->SetFlowDirect(kLinkOutput, instance->MapFlow(main_flow, false, nullptr));
  return part;
}

void TProductModel::AddMaterialFromInstance(TBasicProcessInstance* instance, TFlowBase* flow, TFlowBase* item_flow,
                                            TPMPart* part, double amount, bool append) {
  if (part == nullptr || item_flow == nullptr) return;
  if (instance != nullptr && instance->GetReferencedObject() == nullptr) return;
  const double pieces = part->GetCumulatedNumber();
  if (pieces != 0.0) amount /= pieces;
  if (!append)
    for (int32_t i = 0; i < part->GetMaterialCount(); ++i) {
      TPMMaterial* material = part->GetMaterial(i);
      if (!material->IsMarked() || material->GetFlow() != item_flow) continue;
      material->SetMarked(false);
      material->SetAmount(amount);
      LinkModuleChain(instance, flow, material->GetModuleChain(), material->GetModuleChain().GetLinkCount() - 1);
      return;
    }
  for (int32_t i = 0; i < part->GetLubricantCount(); ++i) {
    TPMLubricant* lubricant = part->GetLubricant(i);
    if (!lubricant->IsMarked() || lubricant->GetFlow() != item_flow) continue;
    lubricant->SetMarked(false);
    lubricant->SetAmount(amount);
    LinkLubricantModule(instance, flow, lubricant);
    return;
  }
  bool material = false;
  if (!append) {
    auto* counted = dynamic_cast<TFlow*>(item_flow);
    TQuantity* reference = counted != nullptr ? counted->GetReferenceQuantity() : nullptr;
    TUnit* unit = reference != nullptr ? reference->GetReferenceUnit() : nullptr;
    material = (unit != nullptr && unit->MatchesSymbol("kg")) ||
               (reference != nullptr && reference == PieceQuantity());
  }
  if (material) {
    TPMMaterial* added = part->NewMaterial(item_flow, amount);
    LinkModuleChain(instance, flow, added->GetModuleChain(), -1);
  } else {
    LinkLubricantModule(instance, flow, part->NewLubricant(item_flow, amount));
  }
  SetDisassemblyState(1);
}

namespace {

// What a link or lubricant takes from the instance it stands for.
void TakeInstance(TPMModuleLink& link, TBasicProcessInstance& instance, TParametrizedKuvoObject* module, bool values) {
  if (link.GetModule() != module) link.SetModule(module);
  link.GetCategories().Assign(instance.GetCategories());
  if (!values) return;
  TParamList& own = instance.GetInstanceParameters();
  for (int i = 0; i < own.Count(); ++i)
    if (TObjectParameter* parameter = link.GetParameter(own.GetItem(i)->GetName()))
      parameter->SetValue(own.GetItem(i)->GetValue());
}

TParametrizedKuvoObject* ModuleOf(TBasicProcessInstance& instance) {
  if (TPlan2* sub_plan = instance.GetSubPlan()) {
    TBasicPlan* cached = TProductModel::FindPlanById(sub_plan->GetId());
    return cached != nullptr ? cached : sub_plan;
  }
  return instance.GetProcess();
}

}  // namespace

void TProductModel::LinkLubricantModule(TBasicProcessInstance* instance, TFlowBase* flow, TPMLubricant* lubricant) {
  if (lubricant == nullptr) return;
  TPMModuleChain& chain = lubricant->GetModuleChain();
  if (instance == nullptr) {
    chain.Clear();
    return;
  }
  TPlan2* extracted = FindOrExtractModule(instance, flow, false);
  if (chain.GetLinkCount() == 0) chain.AddLink(std::make_unique<TPMModuleLink>());
  TPMModuleLink& link = *chain.GetLink(0);
  TakeInstance(link, *instance, extracted != nullptr ? extracted : ModuleOf(*instance), extracted == nullptr);
  link.SetFlowDirect(kLinkOutput, flow != nullptr ? instance->MapFlow(flow, false, nullptr) : nullptr);
  link.SetFlowDirect(kLinkInput, nullptr);
}

void TProductModel::LinkModuleChain(TBasicProcessInstance* instance, TFlowBase* flow, TPMModuleChain& chain,
                                    int32_t index) {
  if (instance == nullptr) {
    chain.Clear();
    return;
  }
  // Each instance once: a network that leads back stops the chain.
  std::unordered_set<const TBasicProcessInstance*> visited;
  while (instance != nullptr && visited.insert(instance).second) {
    if (index >= chain.GetLinkCount()) index = chain.GetLinkCount() - 1;
    TPlan2* extracted = nullptr;
    if (chain.GetLinkCount() == index + 1) extracted = FindOrExtractModule(instance, flow, true);
    TFlowBase* output = extracted == nullptr && flow != nullptr ? instance->MapFlow(flow, false, nullptr) : flow;
    TParametrizedKuvoObject* module = extracted != nullptr ? extracted : ModuleOf(*instance);
    if (index >= 0 && index < chain.GetLinkCount() && !SameObjectRef(chain.GetLink(index)->GetModule(), module)) {
      while (chain.GetLinkCount() > index) chain.DeleteLink(chain.GetLinkCount() - 1);
      index = -1;
    }
    if (index < 0) {
      chain.InsertLink(0, std::make_unique<TPMModuleLink>());
      index = 0;
    }
    TPMModuleLink& link = *chain.GetLink(index);
    TakeInstance(link, *instance, module, extracted == nullptr);
    link.SetFlowDirect(kLinkOutput, output);
    link.SetFlowDirect(kLinkInput, nullptr);
    if (extracted != nullptr) return;
    TBasicProcessInstance* source = nullptr;
    TFlowBase* consumed = nullptr;
    for (TFlowInstance* flow_instance : FlowInstancesAt(instance, true)) {
      for (int p = 0; p < flow_instance->GetPointCount() && source == nullptr; ++p) {
        const TFIPoint* point = flow_instance->GetPoint(p);
        if (point->PointType == TFIPointType::FISource && point->ProcessInstance != nullptr) {
          source = point->ProcessInstance;
          consumed = flow_instance->GetFlow();
        }
      }
      if (source != nullptr) break;
    }
    if (source == nullptr) return;
    link.SetFlowDirect(kLinkInput, instance->MapFlow(consumed, true, nullptr));
    instance = source;
    flow = consumed;
    --index;
  }
}

TPlan2* TProductModel::FindOrExtractModule(TBasicProcessInstance* instance, TFlowBase*& flow, bool strict) {
  std::vector<TBasicProcessInstance*> walk{instance};
  bool extract = false;
  for (size_t i = 0; i < walk.size() && !extract; ++i) {
    TBasicProcessInstance* current = walk[i];
    const std::vector<TFlowInstance*> consumed = FlowInstancesAt(current, true);
    if (FlowInstancesAt(current, false).size() > 1 || (strict ? consumed.size() > 1 : !consumed.empty())) {
      extract = true;
      break;
    }
    if (consumed.empty()) continue;
    bool added = false;
    for (int p = 0; p < consumed[0]->GetPointCount() && !extract; ++p) {
      TBasicProcessInstance* other = consumed[0]->GetPoint(p)->ProcessInstance;
      if (other == nullptr || other == current) continue;
      if (!added && std::find(walk.begin(), walk.end(), other) == walk.end()) {
        walk.push_back(other);
        added = true;
      } else {
        extract = true;
      }
    }
  }
  return extract ? ExtractSubPlan(instance, nullptr, flow) : nullptr;
}

TPlan2* TProductModel::ExtractSubPlan(TBasicProcessInstance* instance, TFlowBase* flow, TFlowBase*& flow2) {
  TPlan2* plan = instance != nullptr ? instance->GetOwningPlan() : nullptr;
  if (plan == nullptr) return nullptr;
  // The cut-out runs as a batch of its own: what the copy's edits note for
  // propagation is let go at the end, and the batch state comes back on
  // every path (a batch already running stays as it was).
  TTempObjCache& temp = GetTempObjCache();
  struct TBatch {
    TTempObjCache& temp;
    bool was;
    ~TBatch() { temp.SetKeepPlans(was); }
  } batch{temp, temp.GetKeepPlans()};
  temp.SetKeepPlans(true);
  std::unique_ptr<TKuvoObject> duplicate = plan->CreateDuplicate();
  auto* copy = dynamic_cast<TPlan2*>(duplicate.get());
  if (copy == nullptr) return nullptr;
  // A copy that goes is never left among the plans the batch propagates.
  struct TForget {
    TTempObjCache& temp;
    std::unique_ptr<TKuvoObject>& duplicate;
    ~TForget() {
      if (duplicate != nullptr) temp.ForgetKeptPlan(duplicate.get());
    }
  } forget{temp, duplicate};
  // The plan's sub-plan instances may stand for calculation copies; the
  // cut-out is stored, so it refers to the cached plans.
  temp.RestoreCachedSubPlans(copy);
  const int index = plan->IndexOfProcessInstance(instance);
  TBasicProcessInstance* counterpart = copy->GetProcessInstance(index);
  if (counterpart == nullptr) return nullptr;
  for (TFlowInstance* flow_instance : std::vector<TFlowInstance*>(copy->GetConnectedFlowInstances(counterpart)))
    if ((flow2 != nullptr && flow_instance->GetFlow() == flow2 && flow_instance->IsConnected(counterpart, false)) ||
        (flow != nullptr && flow_instance->GetFlow() == flow && flow_instance->IsConnected(counterpart, true)))
      copy->DeleteFlowInstance(flow_instance);
  // Everything connected to the counterpart: upstream through sources,
  // downstream through sinks that make no part. Each instance is collected
  // once, so a network with cycles ends.
  std::vector<TBasicProcessInstance*> collected{counterpart};
  std::unordered_set<TBasicProcessInstance*> seen{counterpart};
  std::unordered_set<TFlowInstance*> kept_flows;
  for (size_t i = 0; i < collected.size(); ++i) {
    TBasicProcessInstance* current = collected[i];
    for (TFlowInstance* flow_instance : copy->GetConnectedFlowInstances(current)) {
      const bool current_is_sink = flow_instance->IsConnected(current, true);
      for (int p = 0; p < flow_instance->GetPointCount(); ++p) {
        const TFIPoint* point = flow_instance->GetPoint(p);
        TBasicProcessInstance* other = point->ProcessInstance;
        if (other == nullptr || other == current) continue;
        const bool upstream = current_is_sink && point->PointType == TFIPointType::FISource;
        const bool downstream = flow_instance->IsConnected(current, false) &&
                                point->PointType == TFIPointType::FISink && DynamicType(other) != 1 &&
                                DynamicType(other) != 2;
        if (!upstream && !downstream) continue;
        kept_flows.insert(flow_instance);
        if (seen.insert(other).second) collected.push_back(other);
      }
    }
  }
  // The cut-out keeps the plan's reference instance when it holds it; else
  // the instance it was cut around becomes its reference.
  const bool has_reference = std::any_of(collected.begin(), collected.end(),
                                         [](const TBasicProcessInstance* kept) { return kept->IsFixed(); });
  if (!has_reference && collected.size() > 1) counterpart->SetFixed(true);
  while (copy->GetCommentCount() > 0) copy->DeleteComment(copy->GetComment(0));
  // The stored cut-out never reads an instance it does not hold.
  std::vector<TBasicProcessInstance*> freed;
  for (int i = 0; i < copy->GetProcessInstanceCount(); ++i)
    if (seen.count(copy->GetProcessInstance(i)) == 0) freed.push_back(copy->GetProcessInstance(i));
  copy->ClearFormulasReferencing(freed);
  for (int i = copy->GetFlowInstanceCount() - 1; i >= 0; --i)
    if (kept_flows.count(copy->GetFlowInstance(i)) == 0) copy->DeleteFlowInstance(copy->GetFlowInstance(i));
  for (int i = copy->GetProcessInstanceCount() - 1; i >= 0; --i)
    if (seen.count(copy->GetProcessInstance(i)) == 0) copy->DeleteProcessInstance(copy->GetProcessInstance(i));
  const std::string base = flow != nullptr || flow2 == nullptr ? instance->GetDisplayName() : flow2->GetDisplayName();
  IObjectCache* cache = GetObjectCache();
  const std::string language = cache != nullptr ? cache->GetDatabaseLanguageCode() : "EN";
  copy->SetName(base + " (" + LookupTextByKey(kProductModelTextKey, language) + ")");
  copy->Calculate();
  TPlan2* result = FindEqualStoredPlan(*copy);
  if (result == nullptr) {
    if (cache == nullptr) return nullptr;
    copy->SetId(cache->NextObjectId(kPlanTypeCode));
    result = copy;
    duplicate.release();
    cache->InsertObject(std::unique_ptr<TKuvoObject>(result));
    // Without a database (a model file alone) the plan lives in the cache.
    if (cache->GetDatabaseInfo() != nullptr) cache->SaveObject(result, 1, 0);
  }
  if (flow2 != nullptr && !result->HasOpenFlow(flow2, false, TIOType::iotPlain))
    flow2 = instance->MapFlow(flow2, false, nullptr);
  return result;
}

TPlan2* TProductModel::FindEqualStoredPlan(TPlan2& plan) {
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return nullptr;
  TKuvoChangeReport report;
  for (TKuvoObject* found = cache->FindObjectByExactName(plan.GetName(), kPlanTypeCode); found != nullptr;
       found = cache->FindNextObjectByExactName(plan.GetName(), found)) {
    auto* stored = dynamic_cast<TPlan2*>(found);
    if (stored == nullptr || stored == &plan || stored->GetDisplayName() != plan.GetDisplayName()) continue;
    report.Clear();
    plan.CompareTo(*stored, report);
    if (!report.HasChanges()) return stored;
  }
  return nullptr;
}

// ---------------------------------------------------------------- the tree's refresh

void TPMTree::SyncWithRelatedPlans() {
  TProductModel* model = FOwner;
  if (model == nullptr) return;
  // Copies are kept for the time of the refresh; the keeping state comes
  // back on every path.
  TTempObjCache& temp = GetTempObjCache();
  struct TKeep {
    TTempObjCache& temp;
    bool was;
    ~TKeep() { temp.SetActive(was); }
  } keep{temp, temp.IsActive()};
  temp.SetActive(true);
  // Only the trees of root parts that stand for a plan's process are
  // derived; a root part without both was modelled by hand, and nothing
  // could find its parts again, so marking them would free the whole
  // model (an upgraded database refreshes every model).
  std::vector<TPMPart*> roots;
  for (TPMPart* root : ChildParts(this))
    if (root->GetRelatedPlan() != nullptr && root->GetRelatedProcess() != nullptr) roots.push_back(root);
  for (std::vector<TPMPart*> open = roots; !open.empty();) {
    TPMPart* part = open.back();
    open.pop_back();
    part->SetHiddenFlag(true);
    for (int32_t i = 0; i < part->GetMaterialCount(); ++i) part->GetMaterial(i)->SetMarked(true);
    for (int32_t i = 0; i < part->GetLubricantCount(); ++i) part->GetLubricant(i)->SetMarked(true);
    for (TPMPart* child : ChildParts(part)) open.push_back(child);
  }
  std::vector<TPlan2*> plans;
  for (int32_t i = 0; i < GetRootPartCount(); ++i) {
    auto* plan = dynamic_cast<TPlan2*>(GetRootPart(i)->GetRelatedPlan());
    if (plan != nullptr && std::find(plans.begin(), plans.end(), plan) == plans.end()) {
      plans.push_back(plan);
      temp.RedirectSubPlanInstances(plan);
    }
  }
  struct TRestore {
    TTempObjCache& temp;
    std::vector<TPlan2*>& plans;
    ~TRestore() {
      for (TPlan2* plan : plans) temp.RestoreCachedSubPlans(plan);
    }
  } restore{temp, plans};
  for (TPMPart* root : roots) {
    auto* plan = dynamic_cast<TPlan2*>(root->GetRelatedPlan());
    if (plan == nullptr) continue;
    if (TBasicProcessInstance* instance = plan->FindInstanceByReferencedObject(root->GetRelatedProcess()))
      model->BuildFromInstance(instance, root->GetRelatedFlow(), root->GetRelatedFlow(), this, 1.0);
  }
  // What was not found again goes.
  std::vector<TPMPart*> open = roots;
  std::reverse(open.begin(), open.end());
  while (!open.empty()) {
    TPMPart* part = open.back();
    open.pop_back();
    if (part->IsHidden()) {
      delete part;
      model->SetDisassemblyState(1);
      continue;
    }
    for (int32_t i = part->GetMaterialCount() - 1; i >= 0; --i)
      if (part->GetMaterial(i)->IsMarked()) {
        part->RemoveItem(part->GetMaterial(i));
        model->SetDisassemblyState(1);
      }
    for (int32_t i = part->GetLubricantCount() - 1; i >= 0; --i)
      if (part->GetLubricant(i)->IsMarked()) {
        part->RemoveItem(part->GetLubricant(i));
        model->SetDisassemblyState(1);
      }
    std::vector<TPMPart*> children = ChildParts(part);
    for (auto it = children.rbegin(); it != children.rend(); ++it) open.push_back(*it);
  }
}

}  // namespace kuvo
