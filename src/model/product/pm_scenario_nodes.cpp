#include "model/product/pm_scenario_nodes.h"

#include "model/core/model_utils.h"
#include "model/flows/flow_base.h"
#include "model/product/pm_part.h"
#include "model/product/product_model.h"

namespace kuvo {

// ---------------------------------------------------------------- parts

TPMPart* TPMPartNode::OwnerOf(const IScenarioPMNode* node) {
  const auto* face = dynamic_cast<const TPMPartNode*>(node);
  return face != nullptr ? face->FOwner : nullptr;
}

std::string TPMPartNode::GetPartName() const { return FOwner->GetName(); }

int32_t TPMPartNode::GetChildPartCount() const { return FOwner->GetChildCount(); }

IScenarioPMNode* TPMPartNode::GetChildPart(int32_t index) const {
  if (index < 0 || index >= FOwner->GetChildCount()) return nullptr;
  const auto* child = dynamic_cast<const TPMPart*>(FOwner->GetChild(index));
  return child != nullptr ? child->GetScenarioNode() : nullptr;
}

int32_t TPMPartNode::GetMaterialCount() const { return FOwner->GetMaterialCount(); }

IScenarioPMNode* TPMPartNode::GetMaterial(int32_t index) const {
  const TPMMaterial* material = FOwner->GetMaterial(index);
  return material != nullptr ? material->GetScenarioNode() : nullptr;
}

int32_t TPMPartNode::GetLubricantCount() const { return FOwner->GetLubricantCount(); }

IScenarioPMNode* TPMPartNode::GetLubricant(int32_t index) const {
  const TPMLubricant* lubricant = FOwner->GetLubricant(index);
  return lubricant != nullptr ? lubricant->GetScenarioNode() : nullptr;
}

IScenarioPMNode* TPMPartNode::GetModuleChain() const {
  const TPMModuleChain* chain = FOwner->GetModuleChain();
  return chain != nullptr ? chain->GetScenarioNode() : nullptr;
}

double TPMPartNode::GetAmount() const { return FOwner->GetNumber(); }

void TPMPartNode::SetAmount(double value) {
  if (CompareValues(FOwner->GetNumber(), value) == 0) return;
  FOwner->SetNumber(value);
  if (TPMModuleChain* chain = FOwner->GetModuleChain()) chain->NoteChanged();
  if (TProductModel* model = FOwner->GetProductModel()) model->SetDisassemblyState(1);
}

// ---------------------------------------------------------------- materials and lubricants

TPMMatLub* TPMItemNode::OwnerOf(const IScenarioPMNode* node) {
  const auto* face = dynamic_cast<const TPMItemNode*>(node);
  return face != nullptr ? face->FOwner : nullptr;
}

TPMNodeKind TPMItemNode::GetNodeKind() const {
  return dynamic_cast<const TPMLubricant*>(FOwner) != nullptr ? TPMNodeKind::Lubricant : TPMNodeKind::Material;
}

IScenarioPMNode* TPMItemNode::GetModuleChain() const { return FOwner->GetModuleChain().GetScenarioNode(); }

TKuvoObject* TPMItemNode::GetFlow() const { return FOwner->GetFlow(); }

TKuvoObject* TPMItemNode::GetModule() const { return FOwner->GetModuleChain().GetResolvedModule(); }

IScenarioPMNode* TPMItemNode::GetModuleLink() const {
  if (GetNodeKind() != TPMNodeKind::Lubricant) return nullptr;
  const TPMModuleLink* link = FOwner->GetEffectiveLink();
  return link != nullptr ? link->GetScenarioNode() : nullptr;
}

double TPMItemNode::GetAmount() const { return FOwner->GetAmount(); }

void TPMItemNode::SetAmount(double value) { FOwner->SetAmount(value); }

// ---------------------------------------------------------------- chains and links

TPMModuleChain* TPMChainNode::OwnerOf(const IScenarioPMNode* node) {
  const auto* face = dynamic_cast<const TPMChainNode*>(node);
  return face != nullptr ? face->FOwner : nullptr;
}

TKuvoObject* TPMChainNode::GetModule() const { return FOwner->GetResolvedModule(); }

int32_t TPMChainNode::GetLinkCount() const { return FOwner->GetLinkCount(); }

IScenarioPMNode* TPMChainNode::GetLink(int32_t index) const {
  const TPMModuleLink* link = FOwner->GetLink(index);
  return link != nullptr ? link->GetScenarioNode() : nullptr;
}

TPMModuleLink* TPMLinkNode::OwnerOf(const IScenarioPMNode* node) {
  const auto* face = dynamic_cast<const TPMLinkNode*>(node);
  return face != nullptr ? face->FOwner : nullptr;
}

TKuvoObject* TPMLinkNode::GetModule() const { return FOwner->GetModule(); }

TObjectParameter* TPMLinkNode::GetOrAddParameter(std::string_view name) { return FOwner->GetParameter(name); }

void TPMLinkNode::SetModule(TKuvoObject* module) {
  FOwner->SetModule(dynamic_cast<TParametrizedKuvoObject*>(module));
}

}  // namespace kuvo
