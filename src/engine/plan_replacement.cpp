#include "engine/plan_replacement.h"

#include "engine/model_cache_access.h"
#include "engine/search_tree.h"
#include "foundation/collation.h"
#include "model/flows/pi_flow.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/flow_instance.h"
#include "model/plans/plan.h"

namespace kuvo {

namespace {

TBasicProcessInstance* AddCopyOf(TPlan2& copy, const TBasicProcessInstance& instance) {
  std::unique_ptr<TInstanceObject> made = instance.CreateCopy(&copy);
  return copy.AddProcessInstance(
      std::unique_ptr<TBasicProcessInstance>(static_cast<TBasicProcessInstance*>(made.release())));
}

// The formulas of a copy's instances read the copy (and its instances)
// where they read `plan`: a parameter set on the copy must reach them.
void RepointInstances(TPlan2& copy, TPlan2& plan) {
  for (int i = 0; i < copy.GetProcessInstanceCount(); ++i)
    copy.GetProcessInstance(i)->ReplaceObjectInFormulas(&plan, &copy);
}

std::unique_ptr<TPlan2> AsPlan(std::unique_ptr<TKuvoObject> object) {
  auto* plan = dynamic_cast<TPlan2*>(object.get());
  if (plan == nullptr) return nullptr;
  object.release();
  return std::unique_ptr<TPlan2>(plan);
}

}  // namespace

// ---------------------------------------------------------------- TPlan2Replacement

TPlan2Replacement::TPlan2Replacement(TPlan2ReplacementList* owner, TPlan2* original, TPlan2* replacement)
    : fOrig(original), fRepl(replacement), fOwner(owner) {
  if (original == nullptr || replacement == nullptr)
    throw EInvalidArgumentException("Original or replacement plan not specified.");
  fRepl->SetName(fOrig->GetName() + kPlanVariantMark);
}

TPlan2Replacement::~TPlan2Replacement() {
  try {
    Deactivate();
  } catch (...) {
  }
}

void TPlan2Replacement::AddProcessInstance(TBasicProcessInstance* instance, TPlan2* plan) {
  if (plan == nullptr || plan != fRepl)
    throw EInvalidArgumentException("ProcessInstance must be based on the replacement plan.");
  fPIs.push_back(instance);
}

void TPlan2Replacement::Activate() {
  if (fActive || fOrig == nullptr || fRepl == nullptr) return;
  const std::string name = fOrig->GetName();
  fOrig->SetName(name + kOriginalPlanMark);
  fRepl->SetName(name);
  for (TBasicProcessInstance* instance : fPIs) instance->SetReferencedObject(fRepl);
  if (fOwner != nullptr)
    if (IPlanReplacementEnvironment* environment = fOwner->Environment()) environment->ReplaceObject(fOrig, fRepl);
  fActive = true;
}

void TPlan2Replacement::Deactivate() {
  if (!fActive) return;
  if (fOwner != nullptr)
    if (IPlanReplacementEnvironment* environment = fOwner->Environment()) environment->ReplaceObject(fRepl, fOrig);
  for (TBasicProcessInstance* instance : fPIs) instance->SetReferencedObject(fOrig);
  const std::string name = fRepl->GetName();
  fOrig->SetName(name);
  fRepl->SetName(name + kPlanVariantMark);
  fActive = false;
}

void TPlan2Replacement::Clear(bool delete_replacement) {
  Deactivate();
  if (delete_replacement) RemoveTempObject(fRepl);  // freed here
  fRepl = nullptr;
  fOrig = nullptr;
  fPIs.clear();
}

// ---------------------------------------------------------------- TPlan2ReplacementList

TPlan2ReplacementList::TPlan2ReplacementList(IPlanReplacementEnvironment* environment)
    : fScenEnv(environment), fScenEnvOrigRoot(environment != nullptr ? environment->GetBasicObject() : nullptr) {}

TPlan2ReplacementList::~TPlan2ReplacementList() {
  try {
    Clear(true);
  } catch (...) {
  }
}

TPlan2Replacement* TPlan2ReplacementList::Add(TPlan2* original, std::unique_ptr<TPlan2> replacement) {
  for (const auto& existing : FList)
    if (existing->Original() == original && original != nullptr) return existing.get();
  auto made = std::make_unique<TPlan2Replacement>(this, original, replacement.get());
  FList.push_back(std::move(made));
  AddTempObject(std::move(replacement));
  if (fScenEnv != nullptr && static_cast<TKuvoObject*>(original) == fScenEnv->GetBasicObject())
    fScenEnvOrigRoot = original;
  return FList.back().get();
}

void TPlan2ReplacementList::Activate() {
  if (fActive) return;
  for (const auto& replacement : FList) replacement->Activate();
  fActive = true;
}

void TPlan2ReplacementList::Deactivate() {
  if (!fActive) return;
  for (const auto& replacement : FList) replacement->Deactivate();
  if (fScenEnv != nullptr && fScenEnvOrigRoot != nullptr) fScenEnv->SetBasicObject(fScenEnvOrigRoot);
  fActive = false;
}

void TPlan2ReplacementList::Clear(bool delete_replacements) {
  Deactivate();
  for (const auto& replacement : FList) replacement->Clear(delete_replacements);
  FList.clear();
}

// ---------------------------------------------------------------- the reduced model

std::unique_ptr<TPlan2> CreatePlanVariant(const TPlan2& plan) {
  auto variant = std::make_unique<TPlan2>();
  variant->TBasicPlan::Assign(&plan);
  variant->SetName(plan.GetName() + kPlanVariantMark);
  variant->SetTypeId(plan.GetTypeId());
  return variant;
}

TPlan2* ReduceRootPlan(TPlan2ReplacementList& list, TPlan2& root, const TSearchTreeNode& material_node,
                       const TSearchTreeNode& used_tree) {
  std::unique_ptr<TPlan2> owned = CreatePlanVariant(root);
  TPlan2& copy = *owned;
  std::vector<TBasicProcessInstance*> groups;
  TBasicProcessInstance* transport = nullptr;
  for (int i = 0; i < root.GetProcessInstanceCount(); ++i) {
    TBasicProcessInstance& instance = *root.GetProcessInstance(i);
    const std::string name = instance.GetDisplayName();
    if (const TSearchTreeNode* group_node = material_node.FindGroupingByName(name)) {
      const TSearchTreeNode* used_group = used_tree.FindGroupingByName(name);
      if (used_group == nullptr) continue;  // an untouched group stays out
      TBasicProcessInstance* copied = AddCopyOf(copy, instance);
      if (TPlan2* group_plan = instance.GetSubPlan()) {
        TPlan2Replacement* replacement =
            list.Add(group_plan, ReduceMaterialGroupPlan(list, *group_plan, *group_node, *used_group));
        replacement->AddProcessInstance(copied, replacement->Replacement());
      }
      groups.push_back(copied);
      continue;
    }
    TBasicProcessInstance* copied = AddCopyOf(copy, instance);
    if (transport == nullptr && SameText(name, kTransportationInstance)) transport = copied;
  }
  list.Add(&root, std::move(owned));

  if (transport != nullptr && !groups.empty()) {
    auto flow_instance = std::make_unique<TFlowInstance>(&copy);
    if (transport->GetFlowReplacementCount() == 1) {
      TPIFlow* entry = transport->GetFlowReplacement(0);
      TFlowBase* replaced = entry->GetFlow();
      TFlowBase* replacing = entry->GetSecondFlow();
      flow_instance->SetFlow(replacing);
      transport->ReplaceFlow(replaced, replacing);
    }
    TFlowInstance* added = copy.AddFlowInstance(std::move(flow_instance));
    added->Connect(transport, TFIPointType::FISink, true, true);
    for (TBasicProcessInstance* group : groups) added->Connect(group, TFIPointType::FISource, true, true);
  }
  RepointInstances(copy, root);
  return &copy;
}

std::unique_ptr<TPlan2> ReduceMaterialGroupPlan(TPlan2ReplacementList& list, TPlan2& group_plan,
                                                const TSearchTreeNode& group_node,
                                                const TSearchTreeNode& used_group_node) {
  std::unique_ptr<TPlan2> copy = CreatePlanVariant(group_plan);
  std::vector<TBasicProcessInstance*> materials;
  const TBasicProcessInstance* first_matched = nullptr;
  for (int i = 0; i < group_plan.GetProcessInstanceCount(); ++i) {
    TBasicProcessInstance& instance = *group_plan.GetProcessInstance(i);
    const std::string name = instance.GetDisplayName();
    const bool is_material = group_node.FindGroupingByName(name) != nullptr;
    if (is_material && used_group_node.FindGroupingByName(name) != nullptr) {
      TBasicProcessInstance* copied = AddCopyOf(*copy, instance);
      if (TPlan2* material_plan = instance.GetSubPlan()) {
        std::unique_ptr<TPlan2> clone = AsPlan(material_plan->Clone());
        RepointInstances(*clone, *material_plan);
        TPlan2Replacement* replacement = list.Add(material_plan, std::move(clone));
        replacement->AddProcessInstance(copied, replacement->Replacement());
      }
      materials.push_back(copied);
      if (first_matched == nullptr) first_matched = &instance;
    } else if (!is_material) {
      AddCopyOf(*copy, instance);
    }
  }
  for (int f = 0; f < group_plan.GetFlowInstanceCount(); ++f) {
    const TFlowInstance& flow_instance = *group_plan.GetFlowInstance(f);
    if (first_matched == nullptr || !flow_instance.IsConnected(first_matched, false)) {
      std::unique_ptr<TInstanceObject> made = flow_instance.CreateCopy(copy.get());
      copy->AddFlowInstance(std::unique_ptr<TFlowInstance>(static_cast<TFlowInstance*>(made.release())));
      continue;
    }
    TFlowInstance* merged = copy->AddFlowInstance(std::make_unique<TFlowInstance>(copy.get()));
    merged->SetColor(flow_instance.GetColor());
    merged->SetBroken(flow_instance.IsBroken());
    merged->SetFlow(flow_instance.GetFlow());
    for (TBasicProcessInstance* material : materials) merged->Connect(material, TFIPointType::FISource, false, false);
    for (int p = 0; p < flow_instance.GetPointCount(); ++p) {
      const TFIPoint* point = flow_instance.GetPoint(p);
      if (point->PointType != TFIPointType::FISink || point->ProcessInstance == nullptr) continue;
      const std::string sink_name = point->ProcessInstance->GetDisplayName();
      for (int i = 0; i < copy->GetProcessInstanceCount(); ++i)
        if (copy->GetProcessInstance(i)->GetDisplayName() == sink_name) {
          merged->Connect(copy->GetProcessInstance(i), TFIPointType::FISink, false, false);
          break;
        }
    }
  }
  RepointInstances(*copy, group_plan);
  return copy;
}

bool ActivateReducedModel(TPlan2ReplacementList& list, const TSearchTreeNode* master_tree,
                          const TSearchTreeNode& used_tree) {
  IPlanReplacementEnvironment* environment = list.Environment();
  if (environment == nullptr) return false;
  auto* root = dynamic_cast<TPlan2*>(environment->GetBasicObject());
  if (root == nullptr || master_tree == nullptr) return false;
  const TSearchTreeNode* material_node = master_tree->FindGroupingByName(kMaterialSpecificSettings);
  if (material_node == nullptr) return false;
  TPlan2* reduced = ReduceRootPlan(list, *root, *material_node, used_tree);
  environment->SetBasicObject(reduced);
  list.Activate();
  return true;
}

}  // namespace kuvo
