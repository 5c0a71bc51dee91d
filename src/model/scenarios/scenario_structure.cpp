#include "model/scenarios/scenario_structure.h"

#include <map>
#include <tuple>

#include "model/core/kuvo_object.h"
#include "model/core/remembered_cast.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/plan.h"

namespace kuvo {

TKuvoObject* TPathNode::Object() const { return RememberedCast<TKuvoObject>(Root); }

TBasicProcessInstance* TPathNode::Instance() const { return RememberedCast<TBasicProcessInstance>(Root); }

IScenarioProductModel* TPathNode::ProductModel() const { return RememberedCast<IScenarioProductModel>(Root); }

bool TPathNode::IsNodeOf(TPMNodeKind kind) const { return Node != nullptr && Node->GetNodeKind() == kind; }

namespace {

// A material's or lubricant's module chain child, a link's module.
TPathNode NodeChild(IScenarioPMNode& node, int32_t index) {
  switch (node.GetNodeKind()) {
    case TPMNodeKind::Part: {
      int32_t i = index;
      if (i < node.GetChildPartCount()) return node.GetChildPart(i);
      i -= node.GetChildPartCount();
      if (i < node.GetMaterialCount()) return node.GetMaterial(i);
      i -= node.GetMaterialCount();
      if (i < node.GetLubricantCount()) return node.GetLubricant(i);
      i -= node.GetLubricantCount();
      if (i == 0 && node.GetModuleChain() != nullptr) return node.GetModuleChain();
      return {};
    }
    case TPMNodeKind::Material:
    case TPMNodeKind::Lubricant:
      return index == 0 ? TPathNode(node.GetModuleChain()) : TPathNode();
    case TPMNodeKind::ModuleChain:
      return node.GetLink(index);
    case TPMNodeKind::ModuleLink:
      return index == 0 ? TPathNode(static_cast<TKuvoRootObject*>(node.GetModule())) : TPathNode();
  }
  return {};
}

int32_t NodeChildCount(IScenarioPMNode& node) {
  switch (node.GetNodeKind()) {
    case TPMNodeKind::Part:
      return node.GetChildPartCount() + node.GetMaterialCount() + node.GetLubricantCount() +
             (node.GetModuleChain() != nullptr ? 1 : 0);
    case TPMNodeKind::Material:
    case TPMNodeKind::Lubricant:
      return node.GetModuleChain() != nullptr ? 1 : 0;
    case TPMNodeKind::ModuleChain:
      return node.GetLinkCount();
    case TPMNodeKind::ModuleLink:
      return node.GetModule() != nullptr ? 1 : 0;
  }
  return 0;
}

// A process instance stands for its referenced object.
TPathNode Walked(const TPathNode& node) {
  if (TBasicProcessInstance* instance = node.Instance())
    return TPathNode(static_cast<TKuvoRootObject*>(instance->GetReferencedObject()));
  return node;
}

}  // namespace

int32_t GetStructureChildCount(const TPathNode& start) {
  const TPathNode node = Walked(start);
  if (node.Node != nullptr) return NodeChildCount(*node.Node);
  if (auto* plan = RememberedCast<TPlan2>(node.Root)) return plan->GetProcessInstanceCount();
  if (IScenarioProductModel* model = node.ProductModel())
    return model->GetRootPartCount() + (model->GetUsePhasePlan() != nullptr ? 1 : 0) +
           (model->GetDisassemblyPlan() != nullptr ? 1 : 0);
  return 0;
}

TPathNode GetStructureChild(const TPathNode& start, int32_t index) {
  const TPathNode node = Walked(start);
  if (index < 0) return {};
  if (node.Node != nullptr) return NodeChild(*node.Node, index);
  if (auto* plan = RememberedCast<TPlan2>(node.Root)) return plan->GetProcessInstance(index);
  if (IScenarioProductModel* model = node.ProductModel()) {
    if (index < model->GetRootPartCount()) return model->GetRootPart(index);
    int32_t i = index - model->GetRootPartCount();
    for (TKuvoObject* plan : {model->GetUsePhasePlan(), model->GetDisassemblyPlan()}) {
      if (plan == nullptr) continue;
      if (i == 0) return static_cast<TKuvoRootObject*>(plan);
      --i;
    }
  }
  return {};
}

int32_t InstanceOccurrenceNumber(const TBasicProcessInstance& instance) {
  const TPlan2* plan = instance.GetOwningPlan();
  if (plan == nullptr) return 1;
  const TKuvoObject* referenced = instance.GetReferencedObject();
  int32_t occurrence = 1;
  for (int i = 0; i < plan->GetProcessInstanceCount(); ++i) {
    const TBasicProcessInstance* other = plan->GetProcessInstance(i);
    if (other == &instance) break;
    const TKuvoObject* other_referenced = other->GetReferencedObject();
    if (referenced == nullptr) {
      if (other_referenced == nullptr && other->GetEndOfLifeType() == instance.GetEndOfLifeType()) ++occurrence;
    } else if (other_referenced != nullptr && other_referenced->GetId() == referenced->GetId() &&
               other_referenced->GetSTypeId() == referenced->GetSTypeId()) {
      ++occurrence;
    }
  }
  return occurrence;
}

std::vector<int32_t> InstanceOccurrenceNumbers(const TPathNode& start) {
  const auto* plan = RememberedCast<TPlan2>(Walked(start).Root);
  std::vector<int32_t> numbers;
  if (plan == nullptr) return numbers;
  // Keyed as InstanceOccurrenceNumber counts: referenced id and short type,
  // or the end-of-life kind of an instance that refers to nothing.
  std::map<std::tuple<bool, int32_t, int32_t>, int32_t> seen;
  numbers.reserve(static_cast<size_t>(plan->GetProcessInstanceCount()));
  for (int i = 0; i < plan->GetProcessInstanceCount(); ++i) {
    const TBasicProcessInstance* instance = plan->GetProcessInstance(i);
    const TKuvoObject* referenced = instance->GetReferencedObject();
    const auto key = referenced != nullptr ? std::make_tuple(true, referenced->GetId(), referenced->GetSTypeId())
                                           : std::make_tuple(false, int32_t{instance->GetEndOfLifeType()}, 0);
    numbers.push_back(++seen[key]);
  }
  return numbers;
}

bool IsValidIdent(std::string_view text) {
  if (text.empty()) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(text[0])) return false;
  for (char c : text.substr(1))
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

}  // namespace kuvo
