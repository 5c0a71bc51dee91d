#include "model/product/pm_lubricant_supply.h"

#include <utility>
#include <vector>

#include "model/flows/flow_base.h"
#include "model/params/param_list.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/flow_instance.h"
#include "model/plans/plan.h"
#include "model/processes/exchange.h"
#include "model/processes/exchange_list.h"
#include "model/processes/process.h"
#include "model/product/pm_module_plans.h"
#include "model/product/product_model.h"
#include "ui/plan/flow_arrow.h"
#include "ui/plan/plan_control.h"
#include "ui/plan/process_box.h"

namespace kuvo {

namespace {

// The inputs of rank 1 and more of the instance's process or sub-plan.
std::vector<TFlowBase*> RankedInputs(TBasicProcessInstance& instance) {
  std::vector<TFlowBase*> flows;
  if (TProcess* process = instance.GetProcess()) {
    std::unique_ptr<TQuantityIOList> inputs = process->CopyIOList(true, TIOType::iotValuable);
    for (int i = 0; i < inputs->Count(); ++i)
      if (TInOutput* exchange = inputs->GetItem(i)) flows.push_back(exchange->GetFlow());
    inputs->ClearList(true);
  } else if (instance.GetSubPlan() != nullptr) {
    if (TKuvoIOs* cache = instance.GetIOCache())
      for (int i = 0; i < cache->GetInputs().Count(); ++i) {
        TInOutput* exchange = cache->GetInputs().GetItem(i);
        if (exchange != nullptr && static_cast<int>(exchange->GetIOType()) >= 1) flows.push_back(exchange->GetFlow());
      }
  }
  return flows;
}

bool ReceivesThroughFlowInstance(TBasicProcessInstance& instance, const TFlowBase* flow) {
  TPlan2* plan = instance.GetOwningPlan();
  if (plan == nullptr) return false;
  for (TFlowInstance* flow_instance : plan->GetConnectedFlowInstances(&instance))
    if (flow_instance->IsConnected(&instance, true) && flow_instance->GetFlow() == flow) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------- model operations

TPMModuleLink* TProductModel::FindLubricantModuleLink(const TFlowBase* flow, std::string_view site,
                                                      std::string_view nation) const {
  int32_t index = -1;
  if (!site.empty()) index = FLubricantMappings->IndexOf(flow, site);
  if (index < 0 && !nation.empty()) index = FLubricantMappings->IndexOf(flow, nation);
  if (index < 0) index = FLubricantMappings->IndexOf(flow, "");
  // Unlike FindLink a mapping without link is not passed over.
  return index >= 0 ? FLubricantMappings->GetMapping(index)->GetModuleLink() : nullptr;
}

bool TProductModel::HasLubricantSupply(const TKuvoObject* module, const TFlowBase* input_flow, std::string_view site,
                                       std::string_view nation) const {
  std::vector<TFlowBase*> flows;
  if (auto* plan = dynamic_cast<TPlan2*>(const_cast<TKuvoObject*>(module))) {
    std::unique_ptr<TIOList> inputs = plan->BuildBalanceIOList(true, TIOType::iotPlain);
    for (int i = 0; i < inputs->Count(); ++i)
      if (TInOutput* exchange = inputs->GetItem(i)) flows.push_back(exchange->GetFlow());
    inputs->ClearList(true);
  } else if (const auto* process = dynamic_cast<const TProcess*>(module)) {
    std::unique_ptr<TQuantityIOList> inputs = process->CopyIOList(true, TIOType::iotValuable);
    for (int i = 0; i < inputs->Count(); ++i)
      if (TInOutput* exchange = inputs->GetItem(i)) flows.push_back(exchange->GetFlow());
    inputs->ClearList(true);
  } else {
    return false;
  }
  for (TFlowBase* flow : flows)
    if (flow != input_flow && FindLubricantModuleLink(flow, site, nation) != nullptr) return true;
  return false;
}

// ---------------------------------------------------------------- building on a plan control

TFlussInstanz* FindFlowInstanceBox(TPlan& plan_control, const TProzessInstanz* box, const TFlowBase* flow,
                                   bool as_sink) {
  if (box == nullptr) return nullptr;
  for (auto it = plan_control.Arrows.rbegin(); it != plan_control.Arrows.rend(); ++it) {
    TFlowInstance* flow_instance = (*it)->FlowInstance();
    if (flow_instance != nullptr && flow_instance->GetFlow() == flow &&
        flow_instance->IsConnected(box->BasicPI(), as_sink))
      return it->get();
  }
  return nullptr;
}

void AddLubricantSupply(const TProductModel& model, TPlan& plan_control, const TPMPart& part,
                        const TProzessInstanz* box, const TFlowBase* excluded_flow) {
  int32_t x = kSupplyBoxStartX;
  int32_t y = kSupplyBoxStartY;
  const std::string site = part.GetSite();
  const std::string nation = part.GetNation();
  std::vector<std::pair<TFlowBase*, TProzessInstanz*>> suppliers;
  // The boxes this pass adds are not looked at again.
  const int count = plan_control.ElementCount();
  for (int i = 0; i < count; ++i) {
    auto* current = dynamic_cast<TProzessInstanz*>(plan_control.GetElement(i));
    if (current == nullptr || current->BasicPI() == nullptr) continue;
    TBasicProcessInstance& instance = *current->BasicPI();
    for (TFlowBase* flow : RankedInputs(instance)) {
      if (flow == nullptr || (current == box && flow == excluded_flow)) continue;
      if (ReceivesThroughFlowInstance(instance, flow)) continue;
      bool shared = false;
      for (const auto& [supplied, supplier] : suppliers) {
        if (supplied != flow) continue;
        if (TFlussInstanz* arrow = FindFlowInstanceBox(plan_control, supplier, flow, false)) {
          arrow->ConnectTo(current, 1);
          shared = true;
        }
        break;
      }
      if (shared) continue;
      TPMModuleLink* link = model.FindLubricantModuleLink(flow, site, nation);
      if (link == nullptr || link->GetModule() == nullptr) continue;
      TProzessInstanz* supplier =
          AddChainInstance(x, y, plan_control, link->GetModule(), current, link->GetFlow(kLinkOutput), flow, 1.0);
      TBasicProcessInstance& supplying = *supplier->BasicPI();
      supplying.GetCategories().Assign(link->GetCategories());
      for (int32_t p = 0; p < link->GetParameterCount(); ++p) {
        const TObjectParameter* value = link->GetParameterAt(p);
        if (TObjectParameter* own = supplying.GetInstanceParameters().FindByName(value->GetName()))
          own->SetValue(value->GetValue());
      }
      supplying.UpdateParameterStates();
      suppliers.emplace_back(flow, supplier);
      if (TFlussInstanz* arrow = FindFlowInstanceBox(plan_control, current, flow, true))
        if (arrow->FlowInstance() != nullptr) arrow->FlowInstance()->SetColor(kLubricantSupplyColor);
      x += kSupplyBoxStepX;
      if (x > kSupplyRowEndX) {
        x = kSupplyBoxStartX;
        y += kSupplyBoxStepY;
      }
    }
  }
}

}  // namespace kuvo
