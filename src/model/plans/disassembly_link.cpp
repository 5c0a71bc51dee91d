#include "model/plans/disassembly_link.h"

#include <algorithm>
#include <unordered_set>

#include "foundation/guid.h"
#include "foundation/number_text.h"
#include "model/cache/object_cache.h"
#include "model/core/object_cache_interface.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/params/formula_token.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/flow_instance.h"
#include "model/plans/plan.h"
#include "model/processes/dfs_helpers.h"
#include "model/processes/exchange.h"
#include "model/processes/process.h"

namespace kuvo {

namespace {

TDisassemblingAssistant* g_current_assistant = nullptr;

// Instances that hold a part link, so that a part going away can unlink them.
// Never destroyed: parts and instances of the process-wide caches may go
// during exit, after function-local statics.
std::unordered_set<TBasicProcessInstance*>& LinkedInstances() {
  static auto* instances = new std::unordered_set<TBasicProcessInstance*>();
  return *instances;
}

TFlowBase* ProductFlow() {
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr ? dynamic_cast<TFlowBase*>(cache->GetObjectById(kProductFlowId, 4)) : nullptr;
}

// The part's flow; the product pseudo-flow for a part without one.
TFlowBase* PartFlowOrProduct(const IDisassemblyPart* part) {
  TFlowBase* flow = part != nullptr ? part->GetPartFlow() : nullptr;
  return flow != nullptr ? flow : ProductFlow();
}

bool IsDisassemblyProcess(const TBasicProcessInstance& instance) {
  const TProcess* process = instance.GetProcess();
  const int32_t type = process != nullptr ? process->GetDynamicFlowType() : 0;
  return type == 4 || type == 5;
}

}  // namespace

TFlowBase* GetDisassemblyCostFlow() {
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return nullptr;
  return dynamic_cast<TFlowBase*>(cache->GetObjectByGuid(StrToGuid(kDisassemblyCostFlowGuid), 400000));
}

// ---------------------------------------------------------------- assistant

TDisassemblingAssistant::TDisassemblingAssistant(const TPlan2* plan) { Scan(plan); }

bool TDisassemblingAssistant::Scan(const TPlan2* plan) {
  if (plan == nullptr) return false;
  const int32_t id = plan->GetId();
  auto listed = [id](const std::vector<int32_t>& list) {
    return std::find(list.begin(), list.end(), id) != list.end();
  };
  if (listed(FWithEndOfLife)) return true;
  // Visited before, or under way further up (a plan that holds itself).
  if (listed(FWithoutEndOfLife)) return false;
  FWithoutEndOfLife.push_back(id);
  bool found = false;
  for (int i = 0; i < plan->GetProcessInstanceCount(); ++i) {
    const TBasicProcessInstance* instance = plan->GetProcessInstance(i);
    if (instance->GetEndOfLifeType() != kEndOfLifeNone)
      found = true;
    else if (Scan(instance->GetSubPlan()))
      found = true;
  }
  if (found) {
    FWithoutEndOfLife.erase(std::find(FWithoutEndOfLife.begin(), FWithoutEndOfLife.end(), id));
    FWithEndOfLife.push_back(id);
  }
  return found;
}

bool TDisassemblingAssistant::ContainsEndOfLife(const TKuvoObject* plan) const {
  return plan != nullptr &&
         std::find(FWithEndOfLife.begin(), FWithEndOfLife.end(), plan->GetId()) != FWithEndOfLife.end();
}

bool TDisassemblingAssistant::IsHandled(const TBasicProcessInstance* instance) const {
  return std::find(FHandled.begin(), FHandled.end(), instance) != FHandled.end();
}

TDisassemblingAssistant* CurrentDisassemblingAssistant() { return g_current_assistant; }

TCurrentAssistantScope::TCurrentAssistantScope(TDisassemblingAssistant* assistant) : FPrevious(g_current_assistant) {
  g_current_assistant = assistant;
}

TCurrentAssistantScope::~TCurrentAssistantScope() { g_current_assistant = FPrevious; }

// ---------------------------------------------------------------- plan operations

void LinkProductModel(TPlan2& plan, IDisassemblyPart* part) {
  TBasicProcessInstance* main = plan.FindInstanceByEndOfLifeType(kEndOfLifeProduct);
  for (int i = 0; i < plan.GetProcessInstanceCount(); ++i) {
    TBasicProcessInstance* instance = plan.GetProcessInstance(i);
    if (instance != main) instance->LinkPart(nullptr);
  }
  if (main != nullptr) main->LinkPart(part);
}

void RunEndOfLifeWalk(TPlan2& plan, int32_t step) {
  if (TBasicProcessInstance* main = plan.FindInstanceByEndOfLifeType(kEndOfLifeProduct)) {
    main->SetDisassemblyStart(step);
  } else {
    for (int i = 0; i < plan.GetProcessInstanceCount(); ++i) {
      TBasicProcessInstance* instance = plan.GetProcessInstance(i);
      if (instance->GetSubPlan() != nullptr || IsDisassemblyProcess(*instance)) instance->SetDisassemblyStart(step);
    }
  }
  plan.UpdateParameterStates();
  plan.EvaluateParameters();
  plan.Calculate();
  for (int i = 0; i < plan.GetProcessInstanceCount(); ++i) {
    TBasicProcessInstance* instance = plan.GetProcessInstance(i);
    if ((instance->GetProcess() == nullptr || IsDisassemblyProcess(*instance)) &&
        instance->GetFlowState() != kInstanceStateCurrent)
      instance->BuildVariableFlowSpecs();
  }
}

int32_t GetMaxDisassemblyLevel(const TPlan2& plan) {
  // Plans that hold each other: a plan met again while it is being measured
  // answers with the indexes as they stand, so the measuring ends.
  static std::vector<const TPlan2*> measuring;
  const bool again = std::find(measuring.begin(), measuring.end(), &plan) != measuring.end();
  int32_t level = std::max(0, GetDisassemblyIndex(plan));
  if (again) {
    for (int i = 0; i < plan.GetProcessInstanceCount(); ++i)
      level = std::max(level, plan.GetProcessInstance(i)->GetStoredDisassemblyIndex());
    return level;
  }
  measuring.push_back(&plan);
  try {
    // Linked placeholders and sub-plans are computed when still 0; any
    // other instance counts as it stands (the walk numbered it or not).
    for (int i = 0; i < plan.GetProcessInstanceCount(); ++i) {
      TBasicProcessInstance* instance = plan.GetProcessInstance(i);
      const bool computed = instance->GetLinkedPart() != nullptr || instance->GetSubPlan() != nullptr;
      level = std::max(level, computed ? instance->GetDisassemblyIndex() : instance->GetStoredDisassemblyIndex());
    }
  } catch (...) {
    measuring.pop_back();
    throw;
  }
  measuring.pop_back();
  return level;
}

IDisassemblyPart* GetProductModelPart(const TPlan2& plan) {
  const TBasicProcessInstance* main = plan.FindInstanceByEndOfLifeType(kEndOfLifeProduct);
  return main != nullptr ? main->GetLinkedPart() : nullptr;
}

int32_t GetDisassemblyIndex(const TPlan2& plan) {
  const TBasicProcessInstance* main = plan.FindInstanceByEndOfLifeType(kEndOfLifeProduct);
  return main != nullptr ? main->GetStoredDisassemblyIndex() : -1;
}

void ForgetDisassemblyPart(const IDisassemblyPart* part) {
  std::vector<TBasicProcessInstance*> linked;
  for (TBasicProcessInstance* instance : LinkedInstances())
    if (instance->GetLinkedPart() == part) linked.push_back(instance);
  for (TBasicProcessInstance* instance : linked) instance->LinkPart(nullptr);
}

void ForgetLinkedInstance(const TBasicProcessInstance* instance) {
  LinkedInstances().erase(const_cast<TBasicProcessInstance*>(instance));
}

// ---------------------------------------------------------------- the instance's link

TFlowInstance* TBasicProcessInstance::FindPartFlowInstance(TFlowBase* flow) {
  TPlan2* plan = GetOwningPlan();
  if (plan == nullptr) return nullptr;
  TFlowInstance* first_leaving = nullptr;
  for (TFlowInstance* flow_instance : plan->GetConnectedFlowInstances(this)) {
    if (!flow_instance->IsConnected(this, false)) continue;
    if (first_leaving == nullptr) first_leaving = flow_instance;
    TFlowBase* carried = flow_instance->GetFlow();
    if (carried != nullptr && flow != nullptr && (carried == flow || MapObject(carried) == flow)) return flow_instance;
  }
  return FEndOfLifeType == kEndOfLifeProduct ? first_leaving : nullptr;
}

void TBasicProcessInstance::LinkPart(IDisassemblyPart* part) {
  if (part == FLinkedPart) return;
  TPlan2* plan = GetOwningPlan();
  if (FEndOfLifeType == kEndOfLifeProduct && plan != nullptr &&
      plan->FindInstanceByEndOfLifeType(kEndOfLifeProduct) == this) {
    TFlowBase* old_flow = PartFlowOrProduct(FLinkedPart);
    TFlowBase* new_flow = PartFlowOrProduct(part);
    if (TFlowInstance* leaving = FindPartFlowInstance(old_flow))
      if (new_flow != nullptr && leaving->GetFlow() != new_flow) leaving->SetFlow(new_flow);
    // Entries that replaced the old part's flow by the new one are void now.
    for (int i = GetFlowReplacementCount() - 1; i >= 0; --i) {
      const TPIFlow* entry = GetFlowReplacement(i);
      if (entry->GetFlow() == old_flow && entry->GetSecondFlow() == new_flow) DeleteFlowReplacement(i);
    }
  }
  // The link is set before a sub-plan follows, so that plans that hold
  // each other end their linking.
  FLinkedPart = part;
  if (part != nullptr)
    LinkedInstances().insert(this);
  else
    LinkedInstances().erase(this);
  FDisassemblyStart = 0;
  FDisassemblyIndex = 0;
  if (TPlan2* sub_plan = GetSubPlan()) LinkProductModel(*sub_plan, part);
  if (part != nullptr && FScale == 0.0) SetScale(1.0);
  ClearIOCache();
  if (plan != nullptr) plan->MarkDownstreamOutdated(this);
}

void TBasicProcessInstance::SetDisassemblyStart(int32_t step) {
  TDisassemblingAssistant* assistant = CurrentDisassemblingAssistant();
  if (assistant == nullptr) return;
  const bool takes_part = FEndOfLifeType != kEndOfLifeNone || assistant->ContainsEndOfLife(GetSubPlan()) ||
                          IsDisassemblyProcess(*this);
  if (!takes_part || assistant->IsHandled(this)) return;
  assistant->MarkHandled(this);
  FDisassemblyStart = step;
  UpdateDisassembly();
}

int32_t TBasicProcessInstance::GetDisassemblyIndex() {
  if (FDisassemblyIndex == 0) UpdateDisassembly();
  return FDisassemblyIndex;
}

void TBasicProcessInstance::UpdateDisassembly() {
  IDisassemblyModel* model = FLinkedPart != nullptr ? FLinkedPart->GetDisassemblyModel() : nullptr;
  TPlan2* sub_plan = GetSubPlan();
  // The part's amounts may have changed since the exchanges were built (a
  // new number of pieces): a linked placeholder reads them again.
  if (FLinkedPart != nullptr && sub_plan == nullptr && GetProcess() == nullptr) {
    ClearIOCache();
    if (TPlan2* owner = GetOwningPlan()) owner->MarkDownstreamOutdated(this);
  }
  if (FEndOfLifeType == kEndOfLifeDisassembling && model != nullptr && FDisassemblyStart > 0) {
    FDisassemblyIndex = model->NumberDisassemblyFrom(FLinkedPart, FDisassemblingGroups, FDisassemblyStart);
    ClearIOCache();
  } else if (sub_plan != nullptr) {
    ClearIOCache();
    // The sub-plan's own placeholder carries the step on.
    if (TBasicProcessInstance* main = sub_plan->FindInstanceByEndOfLifeType(kEndOfLifeProduct))
      main->SetDisassemblyStart(FDisassemblyStart);
    FDisassemblyIndex = GetMaxDisassemblyLevel(*sub_plan);
    SetFlowState(kInstanceStateCurrent);
  } else if (IsDisassemblyProcess(*this)) {
    if (FScale == 0.0) SetScale(1.0);
    SetCalculationState(kInstanceStateOutdated);
    if (TPlan2* owner = GetOwningPlan()) owner->UpdateParameterStates();
    EvaluateParameters();
    FDisassemblyIndex = -1;
  } else {
    FDisassemblyIndex = -1;
  }
  if (FDisassemblyIndex < 1) FDisassemblyIndex = FDisassemblyStart - 1;

  const bool sub_plan_with_product =
      sub_plan != nullptr && sub_plan->FindInstanceByEndOfLifeType(kEndOfLifeProduct) != nullptr;
  const bool passes_parts =
      FEndOfLifeType == kEndOfLifeProduct || FEndOfLifeType == kEndOfLifeDisassembling || sub_plan_with_product;
  TPlan2* plan = GetOwningPlan();
  if (model == nullptr || !passes_parts || plan == nullptr) return;

  TFlowBase* product = ProductFlow();
  TFlowBase* own_flow = PartFlowOrProduct(FLinkedPart);
  IDisassemblyPart* root = model->GetDisassemblyRootPart();
  // The product pseudo-flow stands for the root part's flow.
  auto effective = [&](TFlowBase* flow) { return flow == product && root != nullptr ? PartFlowOrProduct(root) : flow; };
  auto is_own = [&](TFlowBase* flow) { return flow == own_flow || effective(flow) == own_flow; };
  // Out of a sub-plan only what one of its placeholders hands out carries
  // parts; what its processes give off (even of a part's flow) does not.
  auto handed_out = [&](TFlowBase* flow) {
    if (sub_plan == nullptr) return true;
    TFlowBase* inner = MapFlow(flow, false, nullptr);
    if (inner != nullptr && sub_plan->IsOpenOutputAtPlaceholder(inner)) return true;
    return effective(flow) != flow && sub_plan->IsOpenOutputAtPlaceholder(effective(flow));
  };
  std::vector<TFlowInstance*> leaving;
  for (TFlowInstance* flow_instance : plan->GetConnectedFlowInstances(this)) {
    TFlowBase* flow = flow_instance->GetFlow();
    if (flow == nullptr || !flow_instance->IsConnected(this, false)) continue;
    if (FDisassemblyIndex < 1 && !is_own(flow)) continue;
    if (!handed_out(flow)) continue;
    leaving.push_back(flow_instance);
  }
  for (TFlowInstance* flow_instance : leaving) {
    TFlowBase* flow = effective(flow_instance->GetFlow());
    if (!is_own(flow)) model->AssignReleaseSteps(flow, FDisassemblyStart, FDisassemblyIndex);
  }
  if (FEndOfLifeType == kEndOfLifeDisassembling && FAllDisassembledAsOutputs)
    FLinkedPart->AssignAllDisassemblyIndexes(FDisassemblyStart, FDisassemblyIndex);
  if (FDisassemblyIndex < FDisassemblyStart) FDisassemblyIndex = -1;

  for (TFlowInstance* flow_instance : leaving) {
    TFlowBase* flow = effective(flow_instance->GetFlow());
    std::vector<IDisassemblyPart*> parts;
    if (is_own(flow))
      parts.push_back(FLinkedPart);
    else
      parts = model->FindDisassemblyPartsByFlow(flow, FDisassemblyStart, FDisassemblyIndex);
    for (int p = 0; p < flow_instance->GetPointCount(); ++p) {
      TFIPoint* point = flow_instance->GetPoint(p);
      TBasicProcessInstance* sink = point->ProcessInstance;
      if (point->PointType != TFIPointType::FISink || sink == nullptr || sink == this) continue;
      if (parts.empty()) {
        sink->LinkPart(nullptr);
        continue;
      }
      TFlowBase* part_flow = PartFlowOrProduct(parts.front());
      if (part_flow != nullptr && flow_instance->GetFlow() != part_flow && parts.front() != FLinkedPart)
        flow_instance->SetFlow(part_flow);
      sink->LinkPart(parts.front());
      sink->SetDisassemblyStart(model->GetLastDisassemblyStep() + 1);
    }
  }
}

void TBasicProcessInstance::RecalculateOwner() {
  IDisassemblyModel* model = FLinkedPart != nullptr ? FLinkedPart->GetDisassemblyModel() : nullptr;
  if (model != nullptr && !model->IsDisassemblyCurrent()) {
    model->UpdateDisassembly();
    return;
  }
  if (TPlan2* plan = GetOwningPlan()) plan->Calculate();
}

void TBasicProcessInstance::AddPartExchanges() {
  IDisassemblyModel* model = FLinkedPart->GetDisassemblyModel();
  if (model == nullptr) return;
  if (!model->IsDisassemblyCurrent()) model->UpdateDisassembly();
  // The update may have unlinked the instance.
  if (FLinkedPart == nullptr) return;
  TFlowBase* product = ProductFlow();
  TFlowBase* part_flow = FLinkedPart->GetPartFlow();
  TIOList& inputs = FIOCache->GetInputs();
  TIOList& outputs = FIOCache->GetOutputs();
  const int32_t index = GetDisassemblyIndex();
  bool mismatch = false;
  auto retarget = [&](TIOList& list) -> TInOutput* {
    for (int i = 0; i < list.Count(); ++i) {
      TInOutput* exchange = list.GetItem(i);
      if (exchange->GetFlow() == product || exchange->GetFlow() == part_flow) {
        if (part_flow != nullptr) exchange->SetFlow(part_flow);
        return exchange;
      }
    }
    return nullptr;
  };
  double input_amount = 0.0;
  if (TInOutput* input = retarget(inputs)) {
    if (part_flow != nullptr) input_amount = FLinkedPart->GetPartAmount(FDisassemblyStart - 1, part_flow, mismatch);
    input->SetAmount(mismatch ? 0.0 : input_amount);
  }
  const double costs = model->GetDisassemblyCosts(FDisassemblyStart, index);
  if (costs != 0.0)
    if (TFlowBase* cost_flow = GetDisassemblyCostFlow())
      inputs.Add(new TInOutput(cost_flow, costs, 0, nullptr, 0, 65536));
  if (TInOutput* output = retarget(outputs)) {
    double amount = 0.0;
    if ((FEndOfLifeType == kEndOfLifeProduct || FEndOfLifeType == kEndOfLifeRest) && input_amount != 0.0) {
      amount = input_amount;
    } else if (part_flow != nullptr) {
      mismatch = false;
      amount = FLinkedPart->GetPartAmount(index < 0 ? FDisassemblyStart - 1 : index, part_flow, mismatch);
      if (mismatch) amount = 0.0;
    }
    output->SetAmount(amount);
  }
  for (TFlowBase* flow : model->GetFlowsInIndexRange(FDisassemblyStart, index)) {
    if (flow == part_flow) continue;
    TInOutput* exchange = nullptr;
    const int at = outputs.IndexOfFlowID(flow->GetId(), TIOType(0));
    if (at >= 0) {
      exchange = outputs.GetItem(at);
    } else {
      exchange = new TInOutput(flow, 0.0, 1, nullptr, 0, 65536);
      outputs.Add(exchange);
    }
    double sum = 0.0;
    bool flow_mismatch = false;
    for (IDisassemblyPart* part : model->FindDisassemblyPartsByFlow(flow, FDisassemblyStart, index))
      sum += part->GetPartAmount(part->GetPartDisassemblyIndex() - 1, flow, flow_mismatch);
    exchange->SetAmount(flow_mismatch ? 0.0 : sum);
  }
  FIOCache->Sort();
}

void TBasicProcessInstance::BuildPartFlowSpecs() {
  IDisassemblyModel* model = FLinkedPart->GetDisassemblyModel();
  if (model != nullptr && !model->IsDisassemblyCurrent()) model->UpdateDisassembly();
  FreeDFSpecList(FFlowSpecs);
  // The update may have unlinked the instance.
  if (FLinkedPart == nullptr) return;
  TKuvoIOs* ios = GetIOCache();
  if (ios == nullptr) return;
  auto specs = std::make_unique<TDFSpecList>();
  TIOList& outputs = ios->GetOutputs();
  for (int i = 0; i < outputs.Count(); ++i) {
    const TInOutput* exchange = outputs.GetItem(i);
    auto* flow = dynamic_cast<TFlow*>(exchange->GetFlow());
    if (flow == nullptr || exchange->GetIOType() != TIOType::iotValuable) continue;
    for (int32_t c = 0; c < flow->GetConversionCount(); ++c) {
      TFlowQuantityConversion* conversion = flow->GetConversion(c);
      TQuantity* quantity = conversion->GetQuantity();
      if (!conversion->GetDynamic() || quantity == nullptr || IndexOfDFSpec(specs.get(), flow, quantity) >= 0) continue;
      specs->Add(std::make_unique<TDFSpec>(flow, quantity, 0.0));
    }
  }
  TFlowBase* part_flow = FLinkedPart->GetPartFlow();
  const int32_t index = GetDisassemblyIndex();
  for (int i = 0; i < specs->Count(); ++i) {
    TDFSpec* spec = specs->Get(i);
    auto* flow = dynamic_cast<TFlowBase*>(spec->GetFlow());
    auto* quantity = dynamic_cast<TQuantity*>(spec->GetQuantity());
    bool mismatch = false;
    double value = 0.0;
    if (flow == part_flow) {
      // The part itself: what it holds when it reaches this instance, or
      // what is left of it after the steps taken here.
      value = FLinkedPart->GetPartAmount(index < 0 ? FDisassemblyStart - 1 : index, quantity, mismatch);
    } else if (model != nullptr) {
      // Released parts: each as it was when it left.
      for (IDisassemblyPart* part : model->FindDisassemblyPartsByFlow(flow, FDisassemblyStart, index))
        value += part->GetPartAmount(part->GetPartDisassemblyIndex() - 1, quantity, mismatch);
    }
    if (mismatch) value = 0.0;
    spec->SetValue(value);
    spec->SetFormula(std::make_unique<TKuvoTokenConst>(FloatToTextPrec(value, 17)));
  }
  if (!specs->IsEmpty()) FFlowSpecs = std::move(specs);
  if (FEndOfLifeType == kEndOfLifeProduct) {
    // What enters per unit of the product: the same contents.
    FreeDFSpecList(FIncomingSpecs);
    if (FFlowSpecs != nullptr) {
      auto incoming = std::make_unique<TDFSpecList>();
      for (const auto& spec : FFlowSpecs->Items()) {
        double value = spec->GetValue();
        const double entering = GetScaledAmount(dynamic_cast<TFlowBase*>(spec->GetFlow()), true);
        if (entering != 0.0) value /= entering;
        TDFSpec* copy = incoming->Add(std::make_unique<TDFSpec>(spec->GetFlow(), spec->GetQuantity(), value));
        copy->SetFormula(std::make_unique<TKuvoTokenConst>(FloatToTextPrec(value, 17)));
      }
      FIncomingSpecs = std::move(incoming);
    }
    SetCalculationState(kInstanceStateCurrent);
  }
  ReapplyFlowReplacementsToSpecs();
}

}  // namespace kuvo
