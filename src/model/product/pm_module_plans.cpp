#include "model/product/pm_module_plans.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/number_text.h"
#include "model/cache/temp_obj_cache.h"
#include "model/core/application_controller.h"
#include "model/core/kuvo_object_list.h"
#include "model/flows/flow.h"
#include "model/params/object_parameter.h"
#include "model/params/param_list.h"
#include "model/params/parametrized_object.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/flow_instance.h"
#include "model/plans/plan.h"
#include "model/processes/exchange.h"
#include "model/processes/exchange_list.h"
#include "model/processes/process.h"
#include "model/product/pm_items.h"
#include "model/product/pm_lookup.h"
#include "model/product/pm_lubricant_supply.h"
#include "model/product/pm_part.h"
#include "model/product/product_model.h"
#include "ui/plan/flow_arrow.h"
#include "ui/plan/plan_control.h"
#include "ui/plan/process_box.h"

namespace kuvo {

namespace {

// The link's parameter copies as a list that owns nothing.
void LinkParameters(const TPMModuleLink& link, TParamList& list) {
  for (int32_t i = 0; i < link.GetParameterCount(); ++i) list.Add(link.GetParameterAt(i));
}

// Fixes the instance at the scale that delivers `amount` of its output
// `flow`; an instance without that output keeps its scale.
void FixToDeliver(TBasicProcessInstance& instance, TFlowBase* flow, double amount) {
  const double delivered = flow != nullptr ? instance.RawAmount(flow, false) : 0.0;
  if (delivered == 0.0) return;
  instance.SetScale(amount / delivered);
  instance.SetFixed(true);
}

// The instance stands in for the link: its deviating parameter values, its
// categories and (when it has one) its local name.
void TakeOverLink(TBasicProcessInstance& instance, const TPMModuleLink& link, bool display_name) {
  TParamList values;
  LinkParameters(link, values);
  instance.GetParameters().TakeDeviatingValues(&values);
  instance.UpdateParameterStates();
  instance.GetCategories() = link.GetCategories();
  const std::string name = display_name ? link.GetDisplayName() : link.GetLocalName();
  if (!name.empty()) instance.SetInstanceName(name);
}

// The instance stands in for the link (TakeOverLink). The link's values
// may change what the box gives: a box fixed to deliver 1.0 of the link's
// output is fixed again once it has them, so that it delivers 1.0 as it
// now counts.
void StandForLink(TBasicProcessInstance& instance, const TPMModuleLink& link, bool display_name) {
  TakeOverLink(instance, link, display_name);
  if (instance.IsFixed()) FixToDeliver(instance, instance.ForwardMapFlow(link.GetFlow(kLinkOutput)), 1.0);
}

// The last link's output flow, or the mapping link's without links.
void SettleOutputFlow(TPMModuleChain& chain, const TPMModuleLink* mapping_link) {
  const TPMModuleLink* last = chain.GetLastLink();
  chain.SetOutputFlow(last != nullptr           ? last->GetFlow(kLinkOutput)
                      : mapping_link != nullptr ? mapping_link->GetFlow(kLinkOutput)
                                                : nullptr);
}

// What a chain's plan is built from, as text: the plan's name, where the
// part stands, the chain, the mapping link and the lubricant mappings (they
// decide which supplying boxes the plan gets).
std::string ChainPlanKey(const std::string& name, const TPMPart& part, const TPMModuleChain& chain,
                         const TPMModuleLink* mapping_link) {
  std::string key = name + '\n' + part.GetSite() + '\n' + part.GetNation() + '\n' + chain.WriteToText() + '\n' +
                    (mapping_link != nullptr ? mapping_link->WriteToText() : std::string());
  if (const TProductModel* model = part.GetProductModel()) {
    const TPMLubricantMappings& mappings = model->GetLubricantMappings();
    for (int32_t i = 0; i < mappings.GetCount(); ++i) {
      const TPMLubricantMapping* mapping = mappings.GetMapping(i);
      const TPMModuleLink* link = mapping->GetModuleLink();
      key += '\n' + IntToText(mapping->GetFlow() != nullptr ? mapping->GetFlow()->GetId() : 0) + ',' +
             mapping->GetLocation() + ',' + (link != nullptr ? link->WriteToText() : std::string());
    }
  }
  return key;
}

// Whether a shelved plan can stand for the chain again: it is not private,
// uses no other plan, and each box stands for a module that the chain, the
// mapping link or a lubricant mapping still names (so no box refers to an
// object that may have gone meanwhile).
bool FitsChain(const TPlan2& plan, const TPMModuleChain& chain, const TPMPart& part,
               const TPMModuleLink* mapping_link) {
  if (plan.PrivateCopy) return false;
  std::vector<const TKuvoObject*> modules;
  for (int32_t i = 0; i < chain.GetLinkCount(); ++i) modules.push_back(chain.GetLink(i)->GetModule());
  if (mapping_link != nullptr) modules.push_back(mapping_link->GetModule());
  if (const TProductModel* model = part.GetProductModel()) {
    const TPMLubricantMappings& mappings = model->GetLubricantMappings();
    for (int32_t i = 0; i < mappings.GetCount(); ++i)
      if (const TPMModuleLink* link = mappings.GetMapping(i)->GetModuleLink()) modules.push_back(link->GetModule());
  }
  for (int32_t i = 0; i < plan.GetProcessInstanceCount(); ++i) {
    const TBasicProcessInstance* instance = plan.GetProcessInstance(i);
    if (instance->GetSubPlan() != nullptr) return false;
    if (std::find(modules.begin(), modules.end(), instance->GetReferencedObject()) == modules.end()) return false;
  }
  return true;
}

// What a plan's wiring and scales were made from: per box the module it
// stands for, that module's parameter values (which the box copied) and its
// exchanges (direction, flow, IO type), and for a box fixed to deliver an
// amount its outputs as the box evaluates them (stored amount and the
// amount after its bound parameter), since the fixed scale was taken from
// those. A plan taken back in a later batch fits only while this is
// unchanged: an exchange added, removed or re-typed meanwhile would need
// other arrows, and another evaluated output another scale.
std::string PlanLayout(TPlan2& plan) {
  std::string layout;
  for (int32_t i = 0; i < plan.GetProcessInstanceCount(); ++i) {
    TBasicProcessInstance* instance = plan.GetProcessInstance(i);
    TKuvoObject* module = instance->GetReferencedObject();
    layout += IntToText(module != nullptr ? module->GetId() : 0) + ':';
    if (auto* owner = dynamic_cast<TParametrizedKuvoObject*>(module)) {
      layout += 'p';
      for (TObjectParameter* parameter : owner->GetParameters())
        layout += parameter->GetName() + '=' + FloatToText(owner->GetParameterValue(parameter->GetName())) + ',';
    }
    const auto* process = dynamic_cast<const TProcess*>(module);
    if (process == nullptr) continue;
    for (const bool is_input : {true, false}) {
      const TIOList& list = process->GetIOs().GetList(is_input);
      layout += is_input ? 'i' : 'o';
      for (int j = 0; j < list.Count(); ++j) {
        const TInOutput* exchange = list.GetItem(j);
        if (exchange == nullptr) continue;
        layout += IntToText(exchange->GetFlowID()) + '/' + IntToText(static_cast<int32_t>(exchange->GetIOType()));
        if (!is_input && instance->IsFixed())
          layout += '=' + FloatToText(exchange->GetAmount()) + '*' + FloatToText(instance->ExchangeAmount(*exchange));
        layout += ',';
      }
    }
    layout += ';';
  }
  return layout;
}

bool UsesOtherPlans(const TPlan2& plan) {
  for (int32_t i = 0; i < plan.GetProcessInstanceCount(); ++i)
    if (plan.GetProcessInstance(i)->GetSubPlan() != nullptr) return true;
  return false;
}

}  // namespace

TProzessInstanz* AddChainInstance(int32_t x, int32_t y, TPlan& control, TKuvoObject* process,
                                  TProzessInstanz* next_box, TFlowBase* own_flow, TFlowBase* link_flow,
                                  double amount) {
  if (process == nullptr) return next_box;
  TProzessInstanz* box = TProzessInstanz::Create(control, nullptr);
  box->SetProcess(process);
  box->MoveTo(x, y);
  TBasicProcessInstance* instance = box->BasicPI();
  instance->GetCategories().Clear();
  const bool replaced = own_flow != nullptr && link_flow != nullptr && own_flow != link_flow;
  if (next_box == nullptr) {
    FixToDeliver(*instance, own_flow, amount);
    if (replaced) {
      instance->ReplaceFlow(own_flow, link_flow);
      instance->SetFlowState(kInstanceStateOutdated);
    }
    return box;
  }
  if (replaced) instance->ReplaceFlow(own_flow, link_flow);
  if (link_flow == nullptr) return box;
  TFlussInstanz* arrow = nullptr;
  if (next_box->BasicPI() != nullptr && next_box->BasicPI()->IsFlowConnected(link_flow, true)) {
    for (const auto& candidate : control.Arrows) {
      const TFlowInstance* flow_instance = candidate->FlowInstance();
      if (flow_instance != nullptr && flow_instance->GetFlow() == link_flow &&
          flow_instance->IsConnected(next_box->BasicPI(), true)) {
        arrow = candidate.get();
        break;
      }
    }
    if (arrow != nullptr) FixToDeliver(*instance, own_flow, amount);
  }
  if (arrow == nullptr) {
    arrow = control.AddArrow(link_flow);
    arrow->ConnectTo(box, 0);
    arrow->ConnectTo(next_box, 1);
  } else {
    arrow->ConnectTo(box, 0);
  }
  return box;
}

// ---------------------------------------------------------------- TModuleChainPlans

TParametrizedKuvoObject* TModuleChainPlans::GetParametrizedCopy(TParametrizedKuvoObject* module,
                                                                const TPMModuleLink& link) {
  if (module == nullptr) return nullptr;
  TParamList values;
  LinkParameters(link, values);
  TKuvoObject* object = module;
  GetTempObjCache().GetParametrizedCopy(object, values);
  if (object == module) return nullptr;
  return dynamic_cast<TParametrizedKuvoObject*>(object);
}

TParametrizedKuvoObject* TModuleChainPlans::BuildChainPlan(TPMModuleChain& chain, TPMPart* part,
                                                           const TPMMatLub* item,
                                                           const TPMModuleLink* mapping_link) {
  if (part == nullptr) return nullptr;
  TTempObjCache& temp = GetTempObjCache();
  const std::string name = item != nullptr ? item->GetFlowName() : std::string(kPartChainPlanName);
  const std::string key = ChainPlanKey(name, *part, chain, mapping_link);
  if (auto found = FBuilt.find(key); found != FBuilt.end()) {
    // The plan may have been freed since: it is looked for by its id among
    // the kept plans and only then touched.
    const TKeptPlan& kept = found->second;
    TKuvoObjectList* plans = kept.Cache == &temp ? temp.GetTypeList(kPlanTypeCode) : nullptr;
    TPlan2* plan = nullptr;
    for (int i = TTempObjCache::FindIdPosition(kept.Id, plans); plans != nullptr && i >= 0 && i < plans->Count(); ++i) {
      TKuvoObject* entry = plans->GetItem(i);
      if (entry->GetId() != kept.Id) break;
      if (entry == kept.Plan) plan = dynamic_cast<TPlan2*>(entry);
    }
    if (plan != nullptr && plan->GetName() == name && !plan->PrivateCopy) {
      // The output flow as building would have settled it.
      TPMModuleLink* last = chain.GetLastLink();
      if (last != nullptr && last->GetFlow(kLinkOutput) == nullptr) last->SetFlow(kLinkOutput, nullptr);
      SettleOutputFlow(chain, mapping_link);
      return plan;
    }
    FBuilt.erase(found);
  }
  if (std::unique_ptr<TKuvoObject> shelved = temp.TakeShelvedPlan(key)) {
    auto* plan = dynamic_cast<TPlan2*>(shelved.get());
    const auto layout = FShelvedLayout.find(key);
    bool fits = plan != nullptr && layout != FShelvedLayout.end() && FitsChain(*plan, chain, *part, mapping_link);
    if (fits) {
      // Built from the same text in an earlier batch: only its values may
      // have changed since. Its formulas are evaluated again before it is
      // compared with what it was built from, so that an output whose
      // amount follows a formula counts with its value of this batch.
      for (int32_t i = 0; i < plan->GetProcessInstanceCount(); ++i) {
        TBasicProcessInstance* instance = plan->GetProcessInstance(i);
        instance->ClearIOCache();
        for (TObjectParameter* parameter : instance->GetParameters())
          if (parameter->GetFormula() != nullptr) parameter->SetEvaluationState(kParamStateChanged);
      }
      plan->MarkInstancesOutdated();
      plan->EvaluateParameters();
      fits = layout->second == PlanLayout(*plan);
    }
    if (fits) {
      SettleOutputFlow(chain, mapping_link);
      plan->Calculate();
      temp.Add(shelved.release());
      FBuilt[key] = TKeptPlan{&temp, plan, plan->GetId(), std::move(layout->second)};
      FShelvedLayout.erase(layout);
      FKeyOf[plan] = key;
      return plan;
    }
    // A plan that does not fit any more is freed here, and what it was
    // built from is forgotten.
    if (layout != FShelvedLayout.end()) FShelvedLayout.erase(layout);
  }
  auto plan = std::make_unique<TPlan2>();
  if (TKuvoObject* user = GetController().GetCurrentUser()) plan->SetOwner(user);
  plan->SetTypeId(kPlanTypeCode);
  plan->NewGuid();
  plan->SetName(name);

  TPlan control;  // never shown
  control.LoadPlan(std::move(plan), true);
  chain.SetOutputFlow(nullptr);

  // From the last link to the first: each box feeds the one placed before.
  TProzessInstanz* carried_box = nullptr;
  TFlowBase* carried_input = nullptr;
  for (int32_t b = chain.GetLinkCount() - 1; b >= 0; --b) {
    TPMModuleLink& link = *chain.GetLink(b);
    if (link.GetFlow(kLinkOutput) == nullptr) link.SetFlow(kLinkOutput, carried_input);
    TProzessInstanz* box = AddChainInstance(b * kChainBoxStepX + kChainBoxFirstX, kChainBoxY, control,
                                            link.GetModule(), carried_box, link.GetFlow(kLinkOutput),
                                            carried_input, 1.0);
    if (box != carried_box && box->BasicPI() != nullptr) StandForLink(*box->BasicPI(), link, false);
    const bool passes_through = link.GetFlow(kLinkInput) == link.GetFlow(kLinkOutput);
    if (carried_input == nullptr || !passes_through) {
      if (b > 0 && link.GetFlow(kLinkInput) == nullptr) {
        TFlowBase* before = chain.GetLink(b - 1)->GetFlow(kLinkOutput);
        link.ChooseDefaultFlow(kLinkInput, before != nullptr ? ReferenceQuantityOf(before) : nullptr);
      }
      carried_input = link.GetFlow(kLinkInput);
    }
    carried_box = box;
  }
  if (mapping_link != nullptr) {
    TProzessInstanz* box = AddChainInstance(kChainBoxFirstX, kChainBoxY, control, mapping_link->GetModule(),
                                            nullptr, mapping_link->GetFlow(kLinkOutput), carried_input, 1.0);
    if (box != nullptr && box->BasicPI() != nullptr) StandForLink(*box->BasicPI(), *mapping_link, true);
  }
  if (chain.GetOutputFlow() == nullptr) SettleOutputFlow(chain, mapping_link);
  // Open inputs with lubricant mappings get their suppliers below the chain;
  // what the furthest upstream box takes in stays open.
  if (const TProductModel* model = part->GetProductModel())
    AddLubricantSupply(*model, control, *part, carried_box, carried_input);
  // A single link's categories stand for every box of its plan.
  if (chain.GetLinkCount() == 1 && carried_box != nullptr && carried_box->BasicPI() != nullptr) {
    const TBasicProcessInstance* own = carried_box->BasicPI();
    TPlan2* shown = control.BasicP();
    for (int i = 0; i < shown->GetProcessInstanceCount(); ++i)
      if (TBasicProcessInstance* other = shown->GetProcessInstance(i); other != own)
        other->GetCategories() = own->GetCategories();
  }

  control.KeepInstances = true;
  std::unique_ptr<TPlan2> built = control.ReleasePlan();
  if (built == nullptr) return nullptr;
  built->EvaluateParameters();
  built->Calculate();

  built->SetId(temp.NextTempId());
  TPlan2* raw = built.get();
  temp.Add(built.release());
  const TKeptPlan kept{&temp, raw, raw->GetId(), PlanLayout(*raw)};
  FBuilt[key] = kept;
  // Building may have chosen flows the chain left open: the chain's text
  // from now on names the plan too.
  std::string built_key = ChainPlanKey(name, *part, chain, mapping_link);
  if (built_key != key) FBuilt[built_key] = kept;
  FKeyOf[raw] = std::move(built_key);
  return raw;
}

bool TModuleChainPlans::TakeBackPlan(const TPMModuleChain& chain, TParametrizedKuvoObject* module) {
  auto* plan = dynamic_cast<TPlan2*>(module);
  if (plan == nullptr) return false;
  auto found = FKeyOf.find(plan);
  if (found == FKeyOf.end()) return false;
  const std::string key = std::move(found->second);
  FKeyOf.erase(found);
  TTempObjCache& temp = GetTempObjCache();
  auto built = FBuilt.find(key);
  // Only the plan this builder built for the text, in this cache (an
  // address may be taken again by another object once a plan is freed).
  if (built == FBuilt.end() || built->second.Plan != plan || built->second.Cache != &temp ||
      built->second.Id != plan->GetId())
    return false;
  std::string layout = std::move(built->second.Layout);
  FBuilt.erase(built);
  if (plan->PrivateCopy || UsesOtherPlans(*plan)) return false;
  FShelvedLayout[key] = std::move(layout);
  temp.ShelvePlan(key, &chain, std::unique_ptr<TKuvoObject>(plan));
  return true;
}

void RegisterModuleChainPlans() {
  static TModuleChainPlans plans;
  if (ModuleChainServicesSlot().Get() == nullptr) ModuleChainServicesSlot().Register(&plans);
}

}  // namespace kuvo
